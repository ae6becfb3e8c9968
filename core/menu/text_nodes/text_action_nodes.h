#pragma once
// The super-menu node of one stored text action: its title and one-line description read
// tolerantly from the stored record (PascalCase keys first, camelCase second), and a payload
// that names the action by its position in the list.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/menu/nodes/menu_node.h"
#include "core/util/json.h"

namespace qm {

// The title of an action whose description is empty (UI language).
std::string_view text_action_fallback_title();

// The description: "Description" (else "description") when it is a non-empty string, as it
// is; else "Tips" (else "tips") when it is a non-empty string; else the summary of the
// action's canonical type with its label and its "Data" (else "data"; the type's default data
// when the action has neither or is not an object). Of each pair the second key is read only
// when the first is absent: a first key of the wrong kind or empty is not passed over.
std::string text_action_description(const Json& action);

// The title: "Title" (else "title") when it is a non-empty string, as it is; else the first
// line of the description (up to the first line feed, a carriage return just before it
// removed), which may be empty; text_action_fallback_title() when the description is empty.
std::string text_action_title(const Json& action);

// A command node with role "text", the title and description above, no icon, a context menu,
// and the payload {"actionId": position in decimal}. The position is the action's place in
// the context's list, whatever id the action itself stores.
MenuNode build_text_action_node(std::size_t position, const Json& action);

}  // namespace qm
