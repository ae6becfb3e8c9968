#include "core/config/config_writers.h"

#include <array>

#include "core/config/config_batch_writer.h"
#include "core/config/data_root.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"

namespace qm {
namespace {

// Every writer here saves exactly one file through the batch writer.
Expected<void, std::string> save_one(const std::filesystem::path& path, Json value) {
    const std::array<ConfigFileWrite, 1> batch{ConfigFileWrite{path, std::move(value)}};
    return save_config_files(batch);
}

}  // namespace

Expected<void, std::string> save_panel_config(const std::filesystem::path& path,
                                              const PanelSettings& settings) {
    return save_one(path, panel_settings_to_json(settings));
}

Expected<void, std::string> save_favor_config(const std::filesystem::path& path,
                                              const FavorSettings& settings) {
    return save_one(path, serialize_favor_settings(settings));
}

Expected<void, std::string> save_global_menu_config(const std::filesystem::path& path,
                                                    const MenuGlobalSettings& settings) {
    return save_one(path, menu_global_settings_to_json(settings));
}

Expected<void, std::string> save_ui_preferences(const std::filesystem::path& path,
                                                const UiPreferences& preferences) {
    const auto stored = read_file_if_exists(path);
    if (!stored) {
        return std::unexpected(process_ui_string("读取 ", "Reading ") + path.string() +
                               process_ui_string(" 失败: ", " failed: ") + stored.error());
    }
    Json object = Json::object();
    if (stored->has_value()) {
        // Only an object has members to keep; any other content was read as the defaults and
        // is replaced.
        if (auto existing = parse_json(**stored, DuplicateKeys::KeepLast);
            existing && existing->is_object()) {
            object = std::move(*existing);
        }
    }
    const Json fields = ui_preferences_to_json(preferences);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        object[it.key()] = it.value();
    }
    return save_one(path, std::move(object));
}

Json global_hotkeys_to_json(GlobalHotkeys hotkeys) {
    return global_hotkeys_json_fields(hotkeys);
}

bool matches_optional_data_path(const std::optional<std::filesystem::path>& candidate,
                                const std::filesystem::path& folder) {
    return candidate.has_value() && same_data_path(folder, *candidate);
}

Expected<bool, std::string> restart_for_data_location(
    const RestartHostProcess& restart_host_process) {
    const std::string kNoNewInstance =
        process_ui_string("无法启动新实例。", "The new instance could not be started.");
    if (!restart_host_process) {
        return std::unexpected(kNoNewInstance);
    }
    const Json reply = restart_host_process(false);
    if (!reply.is_object()) {
        return std::unexpected(kNoNewInstance);
    }
    const auto ok = reply.find("ok");
    if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
        const auto restart = reply.find("restart");
        return restart != reply.end() && restart->is_boolean() ? restart->get<bool>() : true;
    }
    const auto error = reply.find("error");
    if (error != reply.end() && error->is_string()) {
        return std::unexpected(error->get<std::string>());
    }
    return std::unexpected(kNoNewInstance);
}

std::string window_state_update_time_text(const OffsetDateTime& local_time) {
    // The offset is written as +HH:MM / -HH:MM; a zero offset is written as "Z", the form the
    // window-state files use for UTC.
    return local_time.offset_seconds == 0
               ? format_rfc3339_utc(local_time.instant)
               : format_rfc3339_offset(local_time.instant, local_time.offset_seconds);
}

void write_window_state_update_time(Json& object, const OffsetDateTime& local_time) {
    object["LastUpdateTime"] = window_state_update_time_text(local_time);
}

void write_window_state_physical_position(Json& object,
                                          const std::optional<PhysicalPoint>& position) {
    object["PhysicalPosition"] = position ? Json::array({position->x, position->y}) : Json(nullptr);
}

}  // namespace qm
