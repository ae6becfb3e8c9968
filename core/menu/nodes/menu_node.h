#pragma once
// One entry of the super menu, at every depth and in every category: the record the builders
// make with the constructors below, the sessions keep by id, and the pages hand out as JSON.
// The JSON form is what the super-menu window and the loopback menu routes read; the loader
// and the child lists are the session's own bookkeeping and are never written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/menu/nodes/menu_node_loader.h"
#include "core/util/json.h"

namespace qm {

// The node's shape for the window.
enum class MenuNodeKind : std::uint8_t { Command, Folder, Separator, Check, Value };
// What invoking the entry means to the window.
enum class MenuInvokeMode : std::uint8_t { Invoke, None, InvokeAndExpand, Expand };

// "Command", "Folder", "Separator", "Check", "Value".
std::string_view menu_node_kind_text(MenuNodeKind kind);
// "Invoke", "None", "InvokeAndExpand", "Expand".
std::string_view menu_invoke_mode_text(MenuInvokeMode mode);

// A slider entry's bounds and the value shown.
struct MenuSlider {
    double min = 0;
    double max = 0;
    double step = 0;
    double current = 0;
    bool operator==(const MenuSlider&) const = default;
};

struct MenuNode {
    // Unique within the session; every constructor draws a new random id (a default-built
    // record has none until one is given).
    std::string id;
    MenuNodeKind kind = MenuNodeKind::Command;
    std::string title;
    std::string description;
    std::string icon;  // "fa:Style_Name[:#colour]" or "icon:<program path>"; empty: none
    bool is_enabled = true;
    MenuInvokeMode invoke_mode = MenuInvokeMode::Invoke;
    bool keep_open_on_invoke = false;
    bool has_children = false;
    bool has_context_menu = false;
    std::optional<std::string> role;   // the action identity the handlers dispatch on
    Json payload;                      // the data the action needs; null when none
    std::optional<bool> is_checked;    // check entries only
    std::optional<MenuSlider> slider;  // slider entries only
    std::optional<Json> visual;        // presentation hints, such as {"opacity": 0.5}

    // Not written: how the children are produced and what was loaded of them.
    std::optional<MenuNodeLoader> loader;
    std::vector<std::string> children;
    std::vector<std::string> context_items;
    // Texts a builder attaches; while not empty, paging reports more after the last child.
    std::vector<std::string> pending_children;
    std::uint64_t page_offset = 0;

    bool operator==(const MenuNode&) const = default;
};

// Heterogeneous look-up by a text view.
struct MenuNodeIdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const noexcept {
        return std::hash<std::string_view>{}(id);
    }
};
// Every node of a session by id.
using MenuNodeTable = std::unordered_map<std::string, MenuNode, MenuNodeIdHash, std::equal_to<>>;

// Constructors. Each starts from new_menu_node, so every node gets a new random id; a field not
// named keeps the record's default.
MenuNode new_menu_node();
// Kind Command with the role.
MenuNode new_command_node(std::string_view title, std::string role, Json payload);
MenuNode new_command_node_with_icon(std::string_view title, std::string role, Json payload,
                                    std::string icon);
// The same, taking over the title.
MenuNode new_command_node_owned(std::string&& title, std::string role, Json payload);
MenuNode new_command_node_owned_with_icon(std::string&& title, std::string role, Json payload,
                                          std::string icon);
// Kind Separator, disabled, invoke mode None.
MenuNode new_separator_node();
// Kind Folder, invoke mode None, kept open on invoke, with children, the role and the loader.
MenuNode new_folder_node(std::string_view title, std::string role, Json payload, std::string icon,
                         std::optional<MenuNodeLoader> loader);
MenuNode new_folder_node_owned(std::string&& title, std::string role, Json payload,
                               std::string icon, std::optional<MenuNodeLoader> loader);

// The node JSON, keys in this order: "id", "kind", "title", "description", "icon",
// "isEnabled", "invokeMode", "keepOpenOnInvoke", "hasChildren", "hasContextMenu", "role" (null
// when absent), "payload"; then "check": {"isChecked"} when the check state is present,
// "value": {"min", "max", "step", "current"} (a number that is not finite as null) when the
// slider is present, "visual" when present.
Json write_menu_node_json(const MenuNode& node);

}  // namespace qm
