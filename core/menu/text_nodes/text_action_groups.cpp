#include "core/menu/text_nodes/text_action_groups.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/nodes/menu_settings_node.h"
#include "core/menu/text_nodes/text_action_nodes.h"

namespace qm {

namespace {

struct TextActionGroup {
    std::string_view name;
    std::vector<TextActionMember> members;
};

}  // namespace

std::string_view ungrouped_text_actions_name() {
    return process_ui_text("*未分组*", "*Ungrouped*");
}

std::string_view text_action_group_name(const Json& action) {
    if (!action.is_object()) {
        return {};
    }
    auto found = action.find("Group");
    if (found == action.end()) {
        found = action.find("group");
        if (found == action.end()) {
            return {};
        }
    }
    if (!found->is_string()) {
        return {};
    }
    return found->get_ref<const std::string&>();
}

MenuNode build_text_action_group_node(std::string_view name,
                                      std::span<const TextActionMember> members,
                                      MenuNodeTable& extra_nodes) {
    MenuNode folder = new_menu_node();
    folder.kind = MenuNodeKind::Folder;
    folder.title = std::string(name);
    folder.icon = "fa:Light_Text";
    folder.invoke_mode = MenuInvokeMode::None;
    folder.role = "text";
    folder.payload = Json{{"group", std::string(name)}};
    folder.children.reserve(members.size());
    for (const TextActionMember& member : members) {
        MenuNode node = build_text_action_node(member.position, *member.action);
        folder.children.push_back(node.id);
        extra_nodes.insert_or_assign(node.id, std::move(node));
    }
    folder.has_children = !members.empty();
    return folder;
}

MenuBuildResult build_text_action_root(std::span<const Json> actions) {
    std::vector<TextActionGroup> groups;
    std::vector<TextActionMember> ungrouped;
    for (std::size_t position = 0; position < actions.size(); ++position) {
        const TextActionMember member{position, &actions[position]};
        const std::string_view name = text_action_group_name(actions[position]);
        if (name.empty()) {
            ungrouped.push_back(member);
            continue;
        }
        auto group = std::ranges::find(groups, name, &TextActionGroup::name);
        if (group == groups.end()) {
            groups.push_back(TextActionGroup{name, {}});
            group = std::prev(groups.end());
        }
        group->members.push_back(member);
    }

    MenuBuildResult result;
    for (const TextActionGroup& group : groups) {
        result.items.push_back(
            build_text_action_group_node(group.name, group.members, result.extra_nodes));
    }
    if (groups.size() >= kTextActionGroupsForUngroupedFolder) {
        if (!ungrouped.empty()) {
            result.items.push_back(build_text_action_group_node(ungrouped_text_actions_name(),
                                                                ungrouped, result.extra_nodes));
        }
    } else {
        for (const TextActionMember& member : ungrouped) {
            result.items.push_back(build_text_action_node(member.position, *member.action));
        }
    }
    result.items.push_back(new_separator_node());
    result.items.push_back(build_menu_settings_node("textAction"));
    return result;
}

MenuBuildResult build_text_menu_root(const MenuBuildContext& context) {
    return build_text_action_root(context.text_actions);
}

}  // namespace qm
