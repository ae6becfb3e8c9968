#pragma once
// The user's text actions as their readers see them: the six action types, the default data
// object of each, whether an action works on a selection at all, and the prefix-and-suffix
// transform. A stored action is a JSON object (PascalCase keys, camelCase accepted) addressed by
// its position in the list; readers never trust its "Type" and make it canonical first.

#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// The type names as stored actions and their readers write them.
inline constexpr std::string_view kTextActionInternal = "Internal";
inline constexpr std::string_view kTextActionSingleReplace = "SingleReplace";
inline constexpr std::string_view kTextActionZExpression = "ZExpression";
inline constexpr std::string_view kTextActionUlvoranAction = "UlvoranAction";
inline constexpr std::string_view kTextActionPair = "Pair";
inline constexpr std::string_view kTextActionSend = "Send";

// The expression of a ZExpression action without one: the whole input.
inline constexpr std::string_view kDefaultTextExpression = "$={text}";

// An action's member under the first of two keys present (a stored action spells its keys
// either way, e.g. "Data" or "data"), or null; null too when `object` is not an object.
const Json* first_member(const Json& object, std::string_view first, std::string_view second);

// The type a stored value names: a JSON number 1, 2, 4, 5, 6 or 7 (an integer read by its low
// 32 bits), or one of the six names with ASCII letters compared case-blind and nothing trimmed;
// anything else, a missing value (null pointer) included, is "SingleReplace".
std::string_view canonical_text_action_type(const Json* value);

// The canonical type of an action's "Type", else "type", else of nothing.
std::string_view text_action_type_of(const Json& action);

// The default data object of a type name (compared exactly): "ObjType" first, then the type's
// keys with their defaults; any other name gives {"ObjType": 2, "Pattern": "", "ReplaceMent": ""}.
Json default_text_action_data(std::string_view type_name);

// The expression of a ZExpression action's data: the first of "Expresstion", "Expression",
// "expresstion" that is present, when it is a text; "$={text}" otherwise.
std::string text_action_expression(const Json& data);

// Whether running the action needs the selection: never for Send; for ZExpression only when its
// expression mentions "{text}" or "{list}"; always for the other types.
bool text_action_needs_selection(const Json& action);

// The Pair transform: "Prefix" + text + "Suffix" (texts, else empty); "Trim" true trims the
// input's Unicode white space first; "MultiLines" true wraps every non-empty piece between CR
// and LF characters and joins them with CR LF. Data that is not an object leaves the text as it
// is.
std::string apply_affix_text_action(const Json& data, std::string_view text);

}  // namespace qm
