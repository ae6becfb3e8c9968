#include "ui/drag_drop/launcher_drop_formats.h"

#include <algorithm>

#include "core/clipboard/capture/capture_services.h"
#include "core/model/launcher_action_data.h"
#include "core/util/text.h"
#include "ui/drag_drop/drop_formats.h"
#include "uikit/drag_drop.h"

namespace qm {
namespace {

constexpr std::string_view kBudgetExceeded = kDropBudgetExceededText;
constexpr std::string_view kInvalidSize = kDropFormatSizeText;

bool qualifies_as_action_format(std::string_view name) {
    if (equals_ascii_ci(name, kLauncherStepsDropFormat)) {
        return false;
    }
    const std::string lowered = ascii_lower(name);
    return lowered.find("ulvoran-action") != std::string::npos ||
           lowered.find("actionitemdrag") != std::string::npos;
}

// The action data that the payload decoders find in one read's bytes, or the reason why not.
Expected<std::string, std::string> action_of(std::string_view bytes,
                                             const CaptureServices& services) {
    if (bytes.empty() || bytes.size() > kDropFormatByteLimit) {
        return std::unexpected(std::string(kInvalidSize));
    }
    auto parsed = services.parse_action_object(bytes);
    if (!parsed) {
        return std::unexpected(std::move(parsed).error());
    }
    // Launcher action data is kept only with an id that can run the action.
    if (!*parsed || !parse_launcher_action_id(**parsed)) {
        return std::unexpected(std::string("Invalid Ulvoran action drag format."));
    }
    return **std::move(parsed);
}

}  // namespace

std::vector<std::string> list_launcher_drop_formats(std::span<const std::string> offered) {
    std::vector<std::string> formats(kLauncherActionDropFormats.begin(),
                                     kLauncherActionDropFormats.end());
    const std::size_t looked_at = std::min(offered.size(), kLauncherFormatScanLimit);
    for (const std::string& name : offered.first(looked_at)) {
        if (!qualifies_as_action_format(name) ||
            std::find(formats.begin(), formats.end(), name) != formats.end()) {
            continue;
        }
        formats.push_back(name);
    }
    return formats;
}

Expected<std::vector<LauncherFormatRead>, std::string> read_launcher_drop_formats(
    uikit::DropDataReader& reader, std::size_t& remaining_budget) {
    std::vector<LauncherFormatRead> reads;
    for (std::string& name : list_launcher_drop_formats(reader.offered_formats())) {
        auto bytes = read_drop_format(reader, name, remaining_budget);
        if (!bytes) {
            if (bytes.error() == kBudgetExceeded) {
                return std::unexpected(std::move(bytes).error());
            }
            reads.push_back({std::move(name), std::unexpected(std::move(bytes).error())});
            continue;
        }
        if (*bytes) {
            reads.push_back({std::move(name), **std::move(bytes)});
        }
    }
    return reads;
}

Expected<std::optional<std::string>, std::string> resolve_launcher_action_drop(
    std::span<const LauncherFormatRead> reads, const CaptureServices& services) {
    if (reads.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> contributions;
    for (const LauncherFormatRead& read : reads) {
        auto action =
            read.content
                ? action_of(*read.content, services)
                : Expected<std::string, std::string>(std::unexpected(read.content.error()));
        if (action) {
            return *std::move(action);
        }
        contributions.push_back(read.name + ": " + action.error());
    }
    return std::unexpected("No valid Ulvoran action drag format. " + join(contributions, "; "));
}

Expected<std::optional<std::string>, std::string> decode_launcher_steps_drop(
    const std::optional<std::string>& bytes, const CaptureServices& services) {
    if (!bytes) {
        return std::nullopt;
    }
    const auto invalid = std::unexpected(std::string("Invalid Ulvoran steps drag format."));
    if (bytes->empty() || bytes->size() > kDropFormatByteLimit) {
        return invalid;
    }
    auto text = services.decode_payload_text(*bytes);
    if (!text) {
        return std::unexpected(std::move(text).error());
    }
    if (!*text || (*text)->empty()) {
        return invalid;
    }
    return *std::move(text);
}

}  // namespace qm
