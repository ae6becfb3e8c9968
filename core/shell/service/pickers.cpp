#include "core/shell/service/pickers.h"

#include <utility>
#include <vector>

#include "core/config/data_layout.h"
#include "core/host/process_mode.h"
#include "core/shell/context/shell_context.h"
#include "core/shell/context/shell_host_calls.h"
#include "core/shell/file_dialogs/file_dialogs.h"
#include "core/shell/service/background_image.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

// What a picker hands its dialog: the backend, the initial folder and the owner window.
struct PickerCall {
    platform::FileDialogs* dialogs = nullptr;
    std::optional<std::string> initial;
    platform::WindowId owner = 0;

    std::optional<std::string_view> start() const {
        return initial ? std::optional<std::string_view>(*initial) : std::nullopt;
    }
};

// The call of a picker: the history window owns the dialog; none when no dialog may be shown.
std::optional<PickerCall> picker_call(const ShellContext& shell, const Json& params) {
    platform::FileDialogs* dialogs = allowed_file_dialogs(shell);
    if (dialogs == nullptr) {
        return std::nullopt;
    }
    return PickerCall{dialogs, read_initial_path_param(params),
                      shell.host->history_window().value_or(0)};
}

}  // namespace

platform::FileDialogs* allowed_file_dialogs(const ShellContext& shell) {
    if (!shell.process_mode || !shell.process_mode->native_dialogs_enabled()) {
        return nullptr;
    }
    return shell.platform->file_dialogs.get();
}

std::optional<std::string> read_initial_path_param(const Json& params) {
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

Expected<Json, std::string> staged_path_reply(Expected<std::string, std::string> staged) {
    if (!staged) {
        return std::unexpected(std::move(staged.error()));
    }
    return single_path_reply(std::move(*staged));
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

Json pick_folder(const ShellContext& shell, const Json& params) {
    const auto call = picker_call(shell, params);
    if (!call) {
        return single_path_reply(std::nullopt);
    }
    return single_path_reply(
        browse_for_folder_dialog(*call->dialogs, true, call->start(), call->owner));
}

Json pick_files(const ShellContext& shell, const Json& params) {
    const auto call = picker_call(shell, params);
    if (!call) {
        return multi_path_reply({});
    }
    return multi_path_reply(pick_file_dialog(*call->dialogs, true, call->start(), call->owner));
}

Json pick_directories(const ShellContext& shell, const Json& params) {
    const auto call = picker_call(shell, params);
    if (!call) {
        return multi_path_reply({});
    }
    return multi_path_reply(pick_folder_dialog(*call->dialogs, true, call->start(), call->owner));
}

namespace {

Expected<Json, std::string> pick_for_window_command(const ShellContext& shell, OpenDialogKind kind,
                                                    platform::WindowId owner) {
    platform::FileDialogs* dialogs = allowed_file_dialogs(shell);
    if (dialogs == nullptr) {
        return multi_path_reply({});
    }
    QM_ASSIGN_OR_RETURN(const std::vector<std::string> paths,
                        pick_paths_for_command(*dialogs, true, kind, owner));
    return multi_path_reply(paths);
}

}  // namespace

Expected<Json, std::string> pick_files_for_window_command(const ShellContext& shell,
                                                          platform::WindowId owner) {
    return pick_for_window_command(shell, OpenDialogKind::Files, owner);
}

Expected<Json, std::string> pick_directories_for_window_command(const ShellContext& shell,
                                                                platform::WindowId owner) {
    return pick_for_window_command(shell, OpenDialogKind::Folders, owner);
}

Expected<Json, std::string> pick_background_image(const ShellContext& shell, const Json& params) {
    const auto call = picker_call(shell, params);
    const auto chosen =
        call ? pick_background_image_dialog(*call->dialogs, true, call->start(), call->owner)
             : std::nullopt;
    if (!chosen) {
        return single_path_reply(std::nullopt);
    }
    const std::filesystem::path data_root = shell.layout->root;
    return staged_path_reply(stage_background_image_file(data_root, *chosen));
}

}  // namespace qm
