#pragma once
// The settings form that writes each record of a numeric setting, for the range tables of the
// service and window tests.

#include <string_view>

#include "core/config/forms/setting_ranges.h"

namespace qm::test {

inline std::string_view form_id_of(SettingRecord record) {
    switch (record) {
        case SettingRecord::Clip:
            return "clip";
        case SettingRecord::QuickPaste:
            return "quickPaste";
        case SettingRecord::GlobalApp:
            return "global";
        case SettingRecord::User:
            return "user";
        case SettingRecord::Menu:
            return "menu_global";
        case SettingRecord::Panel:
            return "panel";
        case SettingRecord::FileMenu:
            return "menu_file";
    }
    return "";
}

}  // namespace qm::test
