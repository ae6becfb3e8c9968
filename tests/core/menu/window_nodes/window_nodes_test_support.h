#pragma once
// The in-memory desktop the window node tests build on: programs with their paths and windows
// stacked front-most last added, and the node JSON with its random id blanked.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/menu/nodes/menu_node.h"
#include "core/menu/windows/window_desktop.h"
#include "core/util/json.h"
#include "platform/sim/sim_desktop.h"

namespace qm::window_nodes_test {

class SimWindows {
public:
    // A program whose image is at `path` (its process name is the path's stem).
    void add_process(platform::ProcessId id, const std::string& path) {
        sim_.processes().add_process({id, path.substr(path.rfind('/') + 1)}, path);
    }
    // A shown, titled top-level window in front of the others, changed by `edit` first.
    void add(platform::WindowId handle, platform::ProcessId process, std::string title,
             std::string class_name = "App",
             const std::function<void(platform::SimWindow&)>& edit = {}) {
        platform::SimWindow window{.handle = handle,
                                   .rect = {10, 20, 410, 320},
                                   .process_id = process,
                                   .class_name = std::move(class_name),
                                   .title = std::move(title)};
        if (edit) {
            edit(window);
        }
        sim_.add_window(std::move(window));
    }
    void add_window(platform::SimWindow window) { sim_.add_window(std::move(window)); }
    WindowDesktop desktop(bool headless = false) const {
        return WindowDesktop::of(*sim_.platform(), headless);
    }
    platform::SimDesktop& sim() { return sim_; }

private:
    platform::SimDesktop sim_;
};

// The node's JSON text with the id written as "n".
inline std::string node_json(const MenuNode& node) {
    Json json = write_menu_node_json(node);
    json["id"] = "n";
    return dump_json_compact(json);
}

inline std::vector<std::string> node_titles(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> titles;
    for (const MenuNode& node : nodes) {
        titles.push_back(node.title);
    }
    return titles;
}

inline std::vector<std::string> node_roles(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> roles;
    for (const MenuNode& node : nodes) {
        roles.push_back(node.role.value_or(""));
    }
    return roles;
}

}  // namespace qm::window_nodes_test
