#pragma once
// A configuration file whose members a hand edit got wrong: each member the record's reader
// refuses on its own (a text where a number belongs, a fraction, null) takes the default's value
// for this run, and a repair names it, so that one bad field costs neither the whole file nor
// the start. The file itself is left as it is.

#include <string>
#include <string_view>
#include <vector>

#include "core/config/forms/setting_ranges.h"
#include "core/util/json.h"

namespace qm {

// A member's value as the start-up names it: compact JSON, cut to about 40 bytes on a character
// boundary.
std::string shown_member_value(const Json& value);

// The repair of member `key` of `file`, whose `value` could not be read and gives way to
// `fallback`.
SettingRepair unreadable_member_repair(std::string_view file, const std::string& key,
                                       const Json& value, const Json& fallback);

// Puts the default's value in place of each member of `value` (an object; anything else is left
// alone) that `read` (Json -> Expected<Record, std::string>) refuses when it stands alone among
// the defaults, and adds a repair for it to `found`. Members the defaults do not know stay.
template <typename Reader>
void keep_readable_members(Json& value, const Json& defaults, std::string_view file,
                           const Reader& read, std::vector<SettingRepair>& found) {
    if (!value.is_object()) {
        return;
    }
    for (auto member : value.items()) {
        const auto fallback = defaults.find(member.key());
        if (fallback == defaults.end()) {
            continue;
        }
        Json alone = defaults;
        alone[member.key()] = member.value();
        if (read(alone)) {
            continue;
        }
        found.push_back(unreadable_member_repair(file, member.key(), member.value(), *fallback));
        member.value() = *fallback;
    }
}

}  // namespace qm
