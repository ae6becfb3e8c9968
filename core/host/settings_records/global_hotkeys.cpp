#include "core/host/settings_records/global_hotkeys.h"

#include <array>

#include "core/host/settings_records/json_field_reader.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::read_into;

constexpr std::array<FieldReader<GlobalHotkeys>, 4> kHotkeyFields{{
    {"HotkeyShowClipboard",
     {},
     [](auto& r, const Json& v) { return read_into(r.hotkey_show_clipboard, v); }},
    {"HotkeyFavorToggle",
     {},
     [](auto& r, const Json& v) { return read_into(r.hotkey_favor_toggle, v); }},
    {"HotkeyQuickPaste",
     {},
     [](auto& r, const Json& v) { return read_into(r.hotkey_quick_paste, v); }},
    {"HotkeySuperMenu",
     {},
     [](auto& r, const Json& v) { return read_into(r.hotkey_super_menu, v); }},
}};

}  // namespace

std::expected<GlobalHotkeys, std::string> deserialize_global_hotkeys(const Json& value) {
    GlobalHotkeys hotkeys;
    std::vector<bool> seen;
    if (value.is_object()) {
        if (auto read =
                record_json::read_object_fields<GlobalHotkeys>(value, kHotkeyFields, hotkeys, seen);
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        return hotkeys;
    }
    if (value.is_array()) {
        if (auto read = record_json::read_array_fields<GlobalHotkeys>(
                value, kHotkeyFields, hotkeys, seen, "struct GlobalHotkeys with 4 elements");
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        return hotkeys;
    }
    return std::unexpected(record_json::type_error(value, "struct GlobalHotkeys"));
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
