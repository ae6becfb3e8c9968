#include "core/config/records/global_hotkeys.h"

#include <array>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::member_field;

constexpr std::array<FieldReader<GlobalHotkeys>, 4> kHotkeyFields{{
    member_field<&GlobalHotkeys::hotkey_show_clipboard>("HotkeyShowClipboard"),
    member_field<&GlobalHotkeys::hotkey_favor_toggle>("HotkeyFavorToggle"),
    member_field<&GlobalHotkeys::hotkey_quick_paste>("HotkeyQuickPaste"),
    member_field<&GlobalHotkeys::hotkey_super_menu>("HotkeySuperMenu"),
}};

}  // namespace

Expected<GlobalHotkeys, std::string> deserialize_global_hotkeys(const Json& value) {
    return record_json::read_record_fields(
        value, kHotkeyFields, GlobalHotkeys{},
        record_json::SettingsWording{"struct GlobalHotkeys",
                                     "struct GlobalHotkeys with 4 elements"});
}

Json global_hotkeys_json_fields(const GlobalHotkeys& hotkeys) {
    Json object = Json::object();
    object["HotkeyShowClipboard"] = hotkeys.hotkey_show_clipboard;
    object["HotkeyFavorToggle"] = hotkeys.hotkey_favor_toggle;
    object["HotkeyQuickPaste"] = hotkeys.hotkey_quick_paste;
    object["HotkeySuperMenu"] = hotkeys.hotkey_super_menu;
    return object;
}

}  // namespace qm
