#include "core/host/files/pickers.h"

#include <utility>
#include <vector>

#include "core/host/files/background_image.h"
#include "core/host/state/host_core.h"
#include "core/host/state/process_mode.h"
#include "core/shell/file_dialogs/file_dialogs.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The dialogs a picker may show now: none when the process may not show native dialogs (or
// has no dialog backend), so the picker answers as cancelled without touching anything.
platform::FileDialogs* allowed_dialogs(const HostCore& host) {
    if (!host.process_mode || !host.process_mode->native_dialogs_enabled()) {
        return nullptr;
    }
    if (!host.platform || !host.platform->file_dialogs) {
        return nullptr;
    }
    return host.platform->file_dialogs.get();
}

std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return std::string_view(*text);
}

}  // namespace

std::optional<std::string> read_initial_path(const Json& params) {
    if (!params.is_object()) {
        return std::nullopt;
    }
    auto found = params.find("initialPath");
    if (found == params.end()) {
        found = params.find("InitialPath");
    }
    if (found == params.end() || !found->is_string()) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_unicode(found->get_ref<const std::string&>());
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

Json single_path_reply(const std::optional<std::string>& path) {
    Json reply = Json::object();
    reply["path"] = path ? Json(to_valid_utf8(*path)) : Json(nullptr);
    reply["cancelled"] = !path.has_value();
    return reply;
}

Json multi_path_reply(std::span<const std::string> paths) {
    Json list = Json::array();
    for (const auto& path : paths) {
        list.push_back(to_valid_utf8(path));
    }
    Json reply = Json::object();
    reply["paths"] = std::move(list);
    reply["cancelled"] = paths.empty();
    return reply;
}

Json pick_folder(const HostCore& host, const Json& params) {
    auto* dialogs = allowed_dialogs(host);
    if (dialogs == nullptr) {
        return single_path_reply(std::nullopt);
    }
    const WindowHandle owner = clipboard_window_handle(host).value_or(0);
    const auto initial = read_initial_path(params);
    return single_path_reply(browse_for_folder_dialog(*dialogs, true, as_view(initial), owner));
}

Json pick_files(const HostCore& host, const Json& params) {
    auto* dialogs = allowed_dialogs(host);
    if (dialogs == nullptr) {
        return multi_path_reply({});
    }
    const WindowHandle owner = clipboard_window_handle(host).value_or(0);
    const auto initial = read_initial_path(params);
    return multi_path_reply(pick_file_dialog(*dialogs, true, as_view(initial), owner));
}

Json pick_directories(const HostCore& host, const Json& params) {
    auto* dialogs = allowed_dialogs(host);
    if (dialogs == nullptr) {
        return multi_path_reply({});
    }
    const WindowHandle owner = clipboard_window_handle(host).value_or(0);
    const auto initial = read_initial_path(params);
    return multi_path_reply(pick_folder_dialog(*dialogs, true, as_view(initial), owner));
}

std::expected<Json, std::string> pick_background_image(const HostCore& host, const Json& params) {
    auto* dialogs = allowed_dialogs(host);
    if (dialogs == nullptr) {
        return single_path_reply(std::nullopt);
    }
    const WindowHandle owner = clipboard_window_handle(host).value_or(0);
    const auto initial = read_initial_path(params);
    const auto chosen = pick_background_image_dialog(*dialogs, true, as_view(initial), owner);
    if (!chosen) {
        return single_path_reply(std::nullopt);
    }
    const std::filesystem::path data_root = host.state->lock()->layout.root;
    auto staged = stage_background_image_file(data_root, *chosen);
    if (!staged) {
        return std::unexpected(std::move(staged.error()));
    }
    return single_path_reply(std::move(*staged));
}

}  // namespace qm
