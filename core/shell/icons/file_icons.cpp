#include "core/shell/icons/file_icons.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/shell/icons/fa_icon_names.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kFolderKey = "$dir|true";
constexpr std::string_view kIconPrefix = "icon:";

bool names_folder(std::string_view path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), error);
}

bool names_regular_file(std::string_view path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

bool is_dot_folder(std::string_view text) {
    return text == "." || text == "..";
}

// An extension as the cache keys it: a leading "." and no "/", "\" or ":".
bool is_key_extension(std::string_view text) {
    return text.starts_with('.') && text.find_first_of("/\\:") == std::string_view::npos;
}

// An extension as the extraction treats it: a leading "." and no "/" or "\".
bool is_extension(std::string_view text) {
    return text.starts_with('.') && text.find_first_of("/\\") == std::string_view::npos;
}

std::optional<std::int32_t> parse_icon_index(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
        if (value > std::int64_t{1} << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::uint32_t clamp_icon_size(std::uint32_t size) {
    return std::clamp(size, kMinSizedIcon, kMaxSizedIcon);
}

}  // namespace

FileIconRenderer::~FileIconRenderer() = default;

std::optional<IconLocation> parse_icon_location(std::string_view text) {
    const std::size_t comma = text.rfind(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == text.size())
        return std::nullopt;
    const std::string_view file = trim_unicode(text.substr(0, comma));
    const auto index = parse_icon_index(trim_unicode(text.substr(comma + 1)));
    if (!index || !names_regular_file(file))
        return std::nullopt;
    return IconLocation{std::string(file), *index};
}

std::string icon_cache_key(std::string_view path) {
    if (is_dot_folder(path))
        return std::string(kFolderKey);
    if (is_key_extension(path))
        return ascii_lower(path) + "|true";
    if (names_folder(path))
        return std::string(kFolderKey);
    return ascii_lower(path);
}

std::string expand_environment_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '%') {
            out += text[at++];
            continue;
        }
        const std::size_t close = text.find('%', at + 1);
        if (close != std::string_view::npos && close > at + 1) {
            const std::string name(text.substr(at + 1, close - at - 1));
            if (name.find('=') == std::string::npos) {
                if (const char* value = std::getenv(name.c_str());
                    value != nullptr && is_valid_utf8(value)) {
                    out += value;
                    at = close + 1;
                    continue;
                }
            }
        }
        out += '%';
        ++at;
    }
    return out;
}

std::optional<std::string> parse_shell_icon_spec(std::string_view text) {
    std::string_view spec = trim_unicode(text);
    if (spec.empty())
        return std::nullopt;
    if (starts_with_ascii_ci(spec, kIconPrefix)) {
        spec = trim_unicode(spec.substr(kIconPrefix.size()));
        if (spec.empty())
            return std::nullopt;
    }
    for (const std::string_view other : {"fa:", "text:", "url:", "http://", "https://"}) {
        if (starts_with_ascii_ci(spec, other))
            return std::nullopt;
    }
    if (is_vector_icon_name(spec))
        return std::nullopt;
    return expand_environment_references(spec);
}

FileIconLoader::FileIconLoader(std::shared_ptr<const FileIconRenderer> renderer, Clock clock)
    : renderer_(renderer ? std::move(renderer)
                         : std::make_shared<const UnavailableFileIconRenderer>()),
      clock_(clock ? std::move(clock) : Clock([] { return IconClock::now(); })) {}

std::size_t FileIconLoader::cached_entries() const {
    const std::lock_guard lock(cache_mutex_);
    return cache_.size();
}

std::shared_ptr<std::mutex> FileIconLoader::key_lock(const std::string& key) const {
    const std::lock_guard lock(in_flight_mutex_);
    std::erase_if(in_flight_, [](const auto& entry) { return entry.second.expired(); });
    if (const auto found = in_flight_.find(key); found != in_flight_.end()) {
        if (auto live = found->second.lock())
            return live;
    }
    auto created = std::make_shared<std::mutex>();
    in_flight_.insert_or_assign(key, created);
    return created;
}

template <class Extract>
Expected<std::string, std::string> FileIconLoader::load_through_cache(const std::string& key,
                                                                      Extract extract) const {
    {
        const std::lock_guard lock(cache_mutex_);
        if (auto hit = cache_.lookup(key, clock_()))
            return std::move(*hit);
    }
    const std::shared_ptr<std::mutex> per_key = key_lock(key);
    const std::lock_guard key_held(*per_key);
    {
        // Another caller of the key may have stored the image while this one waited.
        const std::lock_guard lock(cache_mutex_);
        if (auto hit = cache_.lookup(key, clock_()))
            return std::move(*hit);
    }
    std::optional<std::string> png = extract();
    if (!png)
        return std::unexpected(std::string(kNoIconText));
    {
        const std::lock_guard lock(cache_mutex_);
        cache_.store(key, *png, clock_());
    }
    return std::move(*png);
}

Expected<std::string, std::string> FileIconLoader::load_file_icon_cached(
    std::string_view path) const {
    return load_through_cache(icon_cache_key(path), [&] { return extract_file_icon_png(path); });
}

Expected<std::string, std::string> FileIconLoader::load_file_icon_cached_at_size(
    std::string_view path, std::uint32_t size) const {
    const std::uint32_t side = clamp_icon_size(size);
    return load_through_cache(icon_cache_key(path) + "|" + std::to_string(side) + "px",
                              [&] { return extract_sized_icon_png(path, side); });
}

Expected<std::string, std::string> FileIconLoader::resolve_icon_request(
    std::string_view path, std::string_view spec) const {
    std::string resolved;
    if (!trim_unicode(spec).empty()) {
        auto named = parse_shell_icon_spec(spec);
        if (!named)
            return std::unexpected(std::string(kNotShellIconPathText));
        resolved = std::move(*named);
    } else if (const std::string_view trimmed = trim_unicode(path); !trimmed.empty()) {
        resolved = parse_shell_icon_spec(trimmed).value_or(std::string(trimmed));
    } else {
        return std::unexpected(std::string(kIconRequestEmptyText));
    }
    return load_file_icon_cached(resolved);
}

std::optional<std::string> FileIconLoader::shell_file_icon_png(std::string_view name,
                                                               bool is_folder,
                                                               bool by_attributes) const {
    const std::lock_guard lock(shell_icon_mutex_);
    return renderer_->file_icon_png(name, is_folder, by_attributes, kStandardIconSize);
}

std::optional<std::string> FileIconLoader::extract_file_icon_png(std::string_view text) const {
    if (const auto location = parse_icon_location(text)) {
        if (auto png =
                renderer_->icon_location_png(location->file, location->index, kStandardIconSize))
            return png;
    }
    if (is_dot_folder(text))
        return shell_file_icon_png("folder", true, true);
    if (is_extension(text))
        return shell_file_icon_png(text, false, true);
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(text), error);
    if (!text.empty() && !error &&
        (std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status))) {
        return shell_file_icon_png(text, std::filesystem::is_directory(status), false);
    }
    return std::nullopt;
}

std::optional<std::string> FileIconLoader::extract_sized_icon_png(std::string_view path,
                                                                  std::uint32_t size) const {
    const auto location = parse_icon_location(path);
    const std::string_view file = location ? std::string_view(location->file) : path;
    if (names_regular_file(file)) {
        // An explicit location names a picture of its file; a plain file shows its own icon.
        auto png = location ? renderer_->icon_location_png(file, location->index, size)
                            : renderer_->file_icon_png(file, false, false, size);
        if (png)
            return png;
    }
    return extract_file_icon_png(path);
}

}  // namespace qm
