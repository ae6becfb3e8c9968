#pragma once
// The text category of the super menu: the user's text actions with one folder per group
// name, the actions without a group directly in the list (or in a folder of their own when
// there are many groups), then the text-action settings entry.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node.h"
#include "core/util/json.h"

namespace qm {

// The folder that holds the ungrouped actions when there are kTextActionGroupsForUngroupedFolder
// groups or more (UI language); the asterisks belong to the name.
std::string_view ungrouped_text_actions_name();
inline constexpr std::size_t kTextActionGroupsForUngroupedFolder = 5;

// One action of the list with its position (counted from 0), which names it.
struct TextActionMember {
    std::size_t position = 0;
    const Json* action = nullptr;  // never null
};

// The group an action belongs to: the value of "Group" when the action is an object with that
// key, else of "group"; a group only when that value is a non-empty string (as stored, nothing
// trimmed). A "Group" that is present but unusable does not fall back to "group". Empty: none.
std::string_view text_action_group_name(const Json& action);

// The folder of one group: kind Folder, the name as title, icon "fa:Light_Text", invoke mode
// None, role "text", payload {"group": name}, children the nodes of the members in order (each
// added to `extra_nodes` under its id), children flagged when there is a member; not kept open,
// no context menu, no loader.
MenuNode build_text_action_group_node(std::string_view name,
                                      std::span<const TextActionMember> members,
                                      MenuNodeTable& extra_nodes);

// The text category's list of these actions: one folder per group in order of the names' first
// occurrence; the ungrouped actions directly in the list with four groups or fewer, else one
// ungrouped_text_actions_name() folder holding them (none when every action has a group); then a
// separator and the settings entry of page "textAction". The nodes inside the folders are the
// extra nodes; the message is empty. Also the children of a text favorite.
MenuBuildResult build_text_action_root(std::span<const Json> actions);

// The root builder of the action "text": build_text_action_root of the context's text actions.
MenuBuildResult build_text_menu_root(const MenuBuildContext& context);

}  // namespace qm
