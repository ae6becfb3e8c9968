#include "core/config/files/readable_members.h"

#include <cstddef>

namespace qm {

std::string shown_member_value(const Json& value) {
    std::string text = dump_json_compact(value);
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown) {
        return text;
    }
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut) + "…";
}

SettingRepair unreadable_member_repair(std::string_view file, const std::string& key,
                                       const Json& value, const Json& fallback) {
    const std::string shown = shown_member_value(value);
    const std::string used = shown_member_value(fallback);
    return SettingRepair{
        .file = std::string(file),
        .key = key,
        .english = std::string(file) + ": " + key + " " + shown + " cannot be read; " + used +
                   " is used instead.",
        .chinese = std::string(file) + "：" + key + " 的值 " + shown + " 无法读取，本次改用 " +
                   used + "。",
    };
}

}  // namespace qm
