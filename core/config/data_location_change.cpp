#include "core/config/data_location_change.h"

#include <system_error>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/file_modes.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The data location's own messages are Chinese only; those of the move and of the command-line
// root, which the settings page shows, are chosen by the UI language when they are made.
constexpr std::string_view kOverrideInEffect = "环境变量已覆盖数据路径，无法在界面修改。";

std::string data_move_unavailable() {
    return process_ui_string("数据迁移不可用，数据位置未更改。",
                             "Moving data is not available; the data location is unchanged.");
}

std::string data_move_failed(std::string_view error) {
    return process_ui_string("数据迁移失败，数据位置未更改：",
                             "Moving the data failed; the data location is unchanged: ") +
           std::string(error);
}

std::string command_line_root_in_effect() {
    return process_ui_string(
        "数据位置由命令行参数 --data-root 指定，无法在界面修改。",
        "The data location is set by the --data-root command-line option and cannot be changed "
        "here.");
}

// The kinds of a failed update: what the client asked is refused, or something failed.
std::unexpected<OperationError> refused(std::string_view text) {
    return std::unexpected(OperationError::invalid_params(std::string(text)));
}

std::unexpected<OperationError> not_carried_out(std::string_view text) {
    return std::unexpected(OperationError::not_supported(std::string(text)));
}

std::unexpected<OperationError> failed(std::string text) {
    return std::unexpected(OperationError::failed(std::move(text)));
}

// The first present of the folder keys.
const Json* folder_value(const Json& values) {
    for (const char* key : {"dataFolder", "overrideDataRoot", "DataRoot"}) {
        const auto found = values.find(key);
        if (found != values.end()) {
            return &*found;
        }
    }
    return nullptr;
}

// The requested root of a change: a folder, or none for the built-in default.
struct Request {
    std::optional<fs::path> folder;
    bool legacy = false;
};

// Whether the data-root file already says what is requested.
Expected<bool, std::string> already_configured(const DataLocationSettings& settings,
                                               const Request& request) {
    const auto config = read_data_root_config(settings);
    if (!config) {
        return std::unexpected(config.error());
    }
    const bool file_names_default = !*config || (*config)->use_default;
    if (!request.folder) {
        return file_names_default;
    }
    if (file_names_default) {
        return false;
    }
    const auto configured = validate_data_folder(settings, (*config)->path.native());
    return configured && same_data_path(*configured, *request.folder);
}

// Puts the data-root file back as it was; the message for the user, which the restart's
// reason follows.
std::string restore_after_failed_restart(const DataLocationSettings& settings,
                                         const std::optional<std::string>& previous) {
    const auto file = data_root_config_path(settings);
    Expected<void, std::string> restored;
    if (!file) {
        restored = std::unexpected(file.error());
    } else if (previous) {
        restored = write_file_atomically(*file, *previous);
    } else {
        std::error_code error;
        fs::remove(*file, error);
        if (error) {
            restored = std::unexpected(os_error_text(error.value()));
        }
    }
    if (!restored) {
        return process_ui_string("数据已复制到新位置，但重启失败，且无法恢复原数据位置设置（",
                                 "The data was copied to the new location, but the restart "
                                 "failed and the previous data location setting could not be "
                                 "restored (") +
               restored.error() +
               process_ui_string("）。请手动重启。", "). Please restart by hand. ");
    }
    return process_ui_string(
        "数据已复制到新位置，但重启失败，数据位置未更改，当前程序继续使用原位置。",
        "The data was copied to the new location, but the restart failed; the data location is "
        "unchanged and the program goes on using the current one. ");
}

std::string no_restart_here() {
    return process_ui_string("当前运行环境未执行重启。", "This environment did not restart.");
}

}  // namespace

std::string data_location_question(bool legacy) {
    if (legacy) {
        return process_ui_string(
            "数据文件夹已修改。保存后需重启本程序才能使用新位置（不会自动迁移已有数据）。\n\n"
            "是否保存并立即重启？",
            "The data folder has changed. Quillmarsh must restart to use the new location "
            "(existing data is not moved).\n\nSave and restart now?");
    }
    return process_ui_string(
        "数据文件夹已修改。保存后需重启本程序才能使用新位置（已有数据会复制到新位置，原位置保留一"
        "份）。\n\n是否保存并立即重启？",
        "The data folder has changed. Quillmarsh must restart to use the new location (existing "
        "data is copied there and a copy stays in the current one).\n\nSave and restart now?");
}

MessageBoxes::~MessageBoxes() = default;

void MessageBoxesSlot::install(std::shared_ptr<MessageBoxes> boxes) {
    const std::lock_guard lock(mutex_);
    installed_ = std::move(boxes);
}

DialogAnswer MessageBoxesSlot::ask_yes_no(const QuestionBox& box) {
    std::shared_ptr<MessageBoxes> boxes;
    {
        const std::lock_guard lock(mutex_);
        boxes = installed_;
    }
    // Asked without the lock: the question blocks until the user answers.
    return boxes ? boxes->ask_yes_no(box) : DialogAnswer::NotAnswered;
}

OperationResult<DataLocationUpdate> update_data_location(
    const DataLocationSettings& settings, const Json& values, const fs::path& current_root,
    const DataLocationChangeContext& context) {
    if (!values.is_object()) {
        return DataLocationUpdate::Unchanged;
    }
    bool use_legacy = false;
    if (const auto flag = values.find("useLegacyDataRoot"); flag != values.end()) {
        if (!flag->is_boolean()) {
            return refused("旧版数据目录选项必须是布尔值。");
        }
        use_legacy = flag->get<bool>();
    }
    const Json* folder = folder_value(values);
    if (!use_legacy && folder == nullptr) {
        return DataLocationUpdate::Unchanged;
    }
    // The override variable wins at every start, so the form must not pretend to change it.
    if (settings.override_root) {
        return not_carried_out(kOverrideInEffect);
    }
    // A restart hands the same arguments on, so the new folder would never be used.
    if (settings.command_line_root) {
        return not_carried_out(command_line_root_in_effect());
    }

    Request request;
    if (use_legacy) {
        const auto found = detect_legacy_data_root(settings);
        if (!found) {
            return failed(std::move(found.error()));
        }
        if (!*found) {
            return std::unexpected(
                OperationError::not_found("没有检测到含 userdata.db 的旧版数据目录。"));
        }
        if (is_same_data_folder(settings, **found, current_root)) {
            return DataLocationUpdate::Unchanged;
        }
        request = {**found, true};
    } else {
        if (!folder->is_string()) {
            return refused("数据文件夹必须是路径文本。");
        }
        const std::string_view text = trim_unicode(folder->get_ref<const std::string&>());
        if (!text.empty()) {
            auto validated = validate_data_folder(settings, text);
            if (!validated) {
                return refused(validated.error());
            }
            request.folder = std::move(*validated);
        }
    }

    const auto configured = already_configured(settings, request);
    if (!configured) {
        return failed(std::move(configured.error()));
    }
    if (*configured) {
        return DataLocationUpdate::Unchanged;
    }

    // Until a UI answers, a change is never taken as confirmed.
    if (!context.native_dialogs_enabled || context.message_boxes == nullptr) {
        return DataLocationUpdate::Cancelled;
    }
    const QuestionBox box{context.owner_window, std::string(kDataLocationDialogCaption),
                          data_location_question(request.legacy)};
    if (context.message_boxes->ask_yes_no(box) != DialogAnswer::Yes) {
        return DataLocationUpdate::Cancelled;
    }

    // What the data-root file says now, to put back when the data was copied but the restart
    // fails: the running program keeps writing into the current folder, so the next start must
    // not take up the copy, which lacks what comes after it.
    std::optional<std::optional<std::string>> previous_file;
    if (request.legacy) {
        if (const auto checked = check_legacy_data_folder(*request.folder); !checked) {
            return failed(checked.error());
        }
    } else {
        const auto file = data_root_config_path(settings);
        if (!file) {
            return failed(file.error());
        }
        auto content = read_file_if_exists(*file);
        if (!content) {
            return failed(std::move(content.error()));
        }
        previous_file = std::move(*content);
        // The data goes first: the data-root file names the new folder only once it holds a
        // checked copy of everything.
        const std::optional<fs::path> target =
            request.folder ? request.folder : settings.default_root;
        if (!target) {
            return failed(data_folder_place_unknown_text());
        }
        if (!context.move_data) {
            return failed(data_move_unavailable());
        }
        if (const auto moved = context.move_data(*target); !moved) {
            return failed(data_move_failed(moved.error()));
        }
    }
    if (const auto saved = save_data_root_choice(settings, request.folder); !saved) {
        return failed(saved.error());
    }
    const auto restarting = restart_for_data_location(context.restart_host_process);
    if (!previous_file) {
        if (!restarting) {
            return failed(restart_failed_message(restarting.error()));
        }
        return *restarting ? DataLocationUpdate::SavedAndRestarting
                           : DataLocationUpdate::SavedWithoutRestart;
    }
    // After a copy this process must not run on: it keeps writing into the current folder, so
    // a later start would take up a copy that lacks what comes after it.
    if (!restarting || !*restarting) {
        return failed(restore_after_failed_restart(settings, *previous_file) +
                      (restarting ? no_restart_here() : restarting.error()));
    }
    return DataLocationUpdate::MovedAndRestarting;
}

Expected<void, std::string> save_data_root_choice(const DataLocationSettings& settings,
                                                  const std::optional<fs::path>& folder) {
    if (const auto file = data_root_config_path(settings); !file) {
        return std::unexpected(file.error());
    }
    if (!folder) {
        const auto validated = validate_data_folder(settings, settings.default_root->native());
        if (!validated) {
            return std::unexpected(validated.error());
        }
        const auto written = write_data_root_config(settings, *settings.default_root, true);
        if (!written) {
            return std::unexpected("恢复默认数据位置失败: " + written.error());
        }
        return {};
    }

    const auto validated = validate_data_folder(settings, folder->native());
    if (!validated) {
        return std::unexpected(validated.error());
    }
    if (auto made = create_private_folders(*validated); !made) {
        return std::unexpected("无法创建数据文件夹 " + path_utf8_text(*validated) + ": " +
                               os_error_text(made.error().value()));
    }
    // A folder that exists but takes no files (read-only medium, no rights) is refused now
    // rather than at the next start.
    auto probe = write_temp_file_beside(*validated / "probe", {});
    if (!probe) {
        return std::unexpected("数据文件夹不可写 " + path_utf8_text(*validated) + ": " +
                               probe.error());
    }
    if (const auto removed = probe->remove(); !removed) {
        return std::unexpected("数据文件夹不可写 " + path_utf8_text(*validated) + ": " +
                               removed.error());
    }
    return write_data_root_config(settings, *validated, std::nullopt);
}

std::string restart_failed_message(std::string_view error) {
    return "数据位置已保存，但重启失败，当前程序继续使用原位置。请手动重启。" + std::string(error);
}

}  // namespace qm
