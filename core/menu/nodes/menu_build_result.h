#pragma once
// What every root, child and context-menu builder of the super menu gives.

#include <string>
#include <vector>

#include "core/menu/nodes/menu_node.h"

namespace qm {

struct MenuBuildResult {
    std::vector<MenuNode> items;  // the nodes of the list, in display order
    // Nodes built at once that are not items of the list (the descendants of a folder built
    // with it); the session adds them to its table so that their ids resolve.
    MenuNodeTable extra_nodes;
    std::string message;  // the page's message; only root pages show one
};

}  // namespace qm
