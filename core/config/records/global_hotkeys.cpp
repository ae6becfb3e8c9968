#include "core/config/records/global_hotkeys.h"

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

// GlobalConfig.json keeps the show-clipboard hotkey under its older name; the compatibility
// pass renames it when the file is read.
constexpr std::string_view kGlobalConfigShowClipboardKey = "HotkeyClipToggle";

}  // namespace

Expected<GlobalHotkeys, std::string> deserialize_global_hotkeys(const Json& value) {
    return record_json::read_settings_record(value, kGlobalHotkeyFields, GlobalHotkeys{},
                                             record_json::SettingsWording{"struct GlobalHotkeys"});
}

Json global_hotkeys_json_fields(const GlobalHotkeys& hotkeys) {
    return record_json::to_json_object<record_json::SettingsForm>(hotkeys, kGlobalHotkeyFields);
}

Json global_config_hotkey_members(const GlobalHotkeys& hotkeys) {
    Json members = Json::object();
    for (const auto& field : kGlobalHotkeyFields) {
        const bool older_name = field.member == &GlobalHotkeys::hotkey_show_clipboard;
        members[std::string(older_name ? kGlobalConfigShowClipboardKey : field.key)] =
            hotkeys.*field.member;
    }
    return members;
}

}  // namespace qm
