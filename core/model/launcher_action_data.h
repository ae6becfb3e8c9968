#pragma once
// The outside launcher's action data kept in the body text of action items.
// Its messages are chosen by the UI language when they are made.

#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct ActionItemData {
    std::string id;  // trimmed; empty when the data has none
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> icon;
    std::optional<std::string> template_id;
    std::optional<std::string> shared_action_id;

    bool operator==(const ActionItemData&) const = default;
};

// Reads action data: a bare id, or a JSON object (the action itself or an envelope holding it
// under action/actionItem); keys match in any ASCII letter case. Fails with a message text.
Expected<ActionItemData, std::string> parse_action_item_data(std::string_view text);
// The string under inner of the object under outer (first matching keys), if any.
std::optional<std::string> find_nested_action_text(const Json& object, std::string_view outer,
                                                   std::string_view inner);
// Whether an id can be used to run or show an action; the message says why not.
Expected<void, std::string> validate_action_id(std::string_view id);
// The validated action id of action data, or the parser's or validator's message.
Expected<std::string, std::string> parse_launcher_action_id(std::string_view data);

}  // namespace qm
