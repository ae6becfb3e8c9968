#include "core/commands/menu_actions.h"

#include <utility>

namespace qm {

MenuActionResult build_menu_action_result(bool close_menu, std::string_view refresh,
                                          Json patched_item) {
    Json result = Json::object();
    result["closeMenu"] = close_menu;
    result["refresh"] = std::string(refresh);
    result["patchedItem"] = std::move(patched_item);
    result["message"] = "";
    return result;
}

void append_folder_choices(std::string_view parent, std::int32_t depth,
                           const std::vector<std::string>& path, const FolderTree& tree,
                           std::vector<Json>& out) {
    const auto children = tree.find(parent);
    if (children == tree.end()) {
        return;
    }
    for (const FolderTreeChild& child : children->second) {
        std::vector<std::string> child_path = path;
        child_path.push_back(child.title);
        Json label = nullptr;
        if (!path.empty()) {
            std::string joined = child_path.front();
            for (std::size_t i = 1; i < child_path.size(); ++i) {
                joined += " / ";
                joined += child_path[i];
            }
            label = std::move(joined);
        }
        Json choice = Json::object();
        choice["id"] = child.id;
        choice["title"] = child.title;
        choice["depth"] = depth;
        choice["pathLabel"] = std::move(label);
        out.push_back(std::move(choice));
        append_folder_choices(child.id, depth + 1, child_path, tree, out);
    }
}

}  // namespace qm
