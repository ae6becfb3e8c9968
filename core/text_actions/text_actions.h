#pragma once
// The text-action list as clients and the pages see it: the view of a stored action, its
// one-line summary, the upsert that turns a request into a stored action, lookup and removal by
// id, the writer of TextActionData.json and the catalogue (the views plus the editor's fixed
// vocabularies). An action's id is its position in the list, in decimal; nothing here locks:
// callers work on a copy of the host's list or hold the host-state lock.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The English message of an id that names no action (delete, editor lookup).
inline constexpr std::string_view kTextActionNotFound = "Text action not found.";
// That message in the UI language ("未找到该文本操作。" in Chinese).
std::string text_action_not_found_text();

// The label of a type name in the UI language ("单次替换" / "Find and replace" for
// "SingleReplace"); empty for any other name.
std::string_view text_action_type_label(std::string_view type_name);
// The label of a built-in operation of an Internal action in the UI language ("去除空行" /
// "Remove empty lines" for "RemoveEmptyLine"); empty for any other name.
std::string_view internal_text_action_label(std::string_view operation);
// The label of a regular-expression option the editor offers in the UI language ("忽略大小写" /
// "Ignore case" for "IgnoreCase"); empty for any other name.
std::string_view regex_option_label(std::string_view option);

// The position an id text names in a list of `count` actions: Unicode white space trimmed, one
// optional "+", then ASCII digits fitting 64 unsigned bits, smaller than `count`; none
// otherwise.
std::optional<std::size_t> text_action_position(std::string_view id, std::size_t count);

// The line that describes an action of the type in menus and lists: Pair "Prefix…Suffix",
// Send its "Text", SingleReplace its non-empty "Pattern", Internal its operation's label (an
// unknown operation name as it is), else the type label.
std::string text_action_summary(const Json& data, std::string_view type_name,
                                std::string_view type_label);

// The view of a stored action (camelCase keys: id, title, description, type, typeLabel,
// simulate, simulateDelay, group, summary, needInput, data) with the given id text. Each member
// is read from its PascalCase key, else its camelCase one; a value of the wrong kind gives the
// default, never a failure.
Json text_action_view_json(const Json& action, std::string_view id);

// Adds or replaces the action the request describes (camelCase keys first, PascalCase second)
// and answers its view. A request whose type is none of the six names fails with
// "不支持的文本操作类型：" / "Unsupported text action type: " (by the UI language) and the trimmed
// type text, and the list is left unchanged; so does one whose data is no object (null counts as
// none) and an Internal action whose data names no built-in operation.
// A string "id" naming a position replaces that action; anything else appends.
Expected<Json, std::string> upsert_text_action(std::vector<Json>& actions, const Json& request);

// The stored action the id names, or null.
const Json* find_text_action(std::span<const Json> actions, std::string_view id);

// Removes the action the id names, later actions moving down one place;
// text_action_not_found_text() when the id names none.
Expected<void, std::string> remove_text_action(std::vector<Json>& actions, std::string_view id);

// Writes the whole list as TextActionData.json's "Actions" through the configuration writer:
// the file's other top-level keys are kept, a file that cannot be understood is refused and left
// as it is, and the file is replaced through a temporary file.
Expected<void, std::string> write_text_action_data(const std::filesystem::path& path,
                                                   std::span<const Json> actions);

// The catalogue: {"actions": the view of every action with its position as id, "types",
// "internalTypes", "regexOptions"}. Its labels and summaries are in the UI language of the call;
// a window that keeps the catalogue draws the labels again from the ids (the functions above).
Json text_actions_catalog_json(std::span<const Json> actions);

// The six action types: [{"id", "label", "needInput"}], in the type table's order.
Json text_action_types_json();
// The five built-in operations of an Internal action: [{"id", "label"}].
Json internal_text_action_types_json();
// The regular-expression options the editor offers: [{"id", "label"}].
Json regex_options_json();

}  // namespace qm
