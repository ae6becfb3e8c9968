#include "core/menu/nodes/menu_node.h"

#include <utility>
#include <variant>

#include "core/util/uuid.h"

namespace qm {

static_assert(std::variant_size_v<MenuNodeLoader> == 17);
static_assert(
    std::is_same_v<std::variant_alternative_t<16, MenuNodeLoader>, menu_loaders::TextActions>);

bool is_slow_menu_node_loader(MenuNodeLoaderKind kind) {
    switch (kind) {
        case MenuNodeLoaderKind::FolderListing:
        case MenuNodeLoaderKind::RecentFiles:
        case MenuNodeLoaderKind::WindowActions:
        case MenuNodeLoaderKind::WindowList:
        case MenuNodeLoaderKind::WindowMoreActions:
            return true;
        default:
            return false;
    }
}

std::string_view menu_node_kind_text(MenuNodeKind kind) {
    switch (kind) {
        case MenuNodeKind::Command:
            return "Command";
        case MenuNodeKind::Folder:
            return "Folder";
        case MenuNodeKind::Separator:
            return "Separator";
        case MenuNodeKind::Check:
            return "Check";
        case MenuNodeKind::Value:
            return "Value";
    }
    return "Command";
}

std::string_view menu_invoke_mode_text(MenuInvokeMode mode) {
    switch (mode) {
        case MenuInvokeMode::Invoke:
            return "Invoke";
        case MenuInvokeMode::None:
            return "None";
        case MenuInvokeMode::InvokeAndExpand:
            return "InvokeAndExpand";
        case MenuInvokeMode::Expand:
            return "Expand";
    }
    return "Invoke";
}

MenuNode new_menu_node() {
    MenuNode node;
    node.id = new_uuid_hex();
    return node;
}

MenuNode new_command_node(std::string_view title, std::string role, Json payload) {
    return new_command_node_owned(std::string(title), std::move(role), std::move(payload));
}

MenuNode new_command_node_with_icon(std::string_view title, std::string role, Json payload,
                                    std::string icon) {
    return new_command_node_owned_with_icon(std::string(title), std::move(role), std::move(payload),
                                            std::move(icon));
}

MenuNode new_command_node_owned(std::string&& title, std::string role, Json payload) {
    MenuNode node = new_menu_node();
    node.kind = MenuNodeKind::Command;
    node.title = std::move(title);
    node.role = std::move(role);
    node.payload = std::move(payload);
    return node;
}

MenuNode new_command_node_owned_with_icon(std::string&& title, std::string role, Json payload,
                                          std::string icon) {
    MenuNode node = new_command_node_owned(std::move(title), std::move(role), std::move(payload));
    node.icon = std::move(icon);
    return node;
}

MenuNode new_separator_node() {
    MenuNode node = new_menu_node();
    node.kind = MenuNodeKind::Separator;
    node.is_enabled = false;
    node.invoke_mode = MenuInvokeMode::None;
    return node;
}

MenuNode new_folder_node(std::string_view title, std::string role, Json payload, std::string icon,
                         std::optional<MenuNodeLoader> loader) {
    return new_folder_node_owned(std::string(title), std::move(role), std::move(payload),
                                 std::move(icon), std::move(loader));
}

MenuNode new_folder_node_owned(std::string&& title, std::string role, Json payload,
                               std::string icon, std::optional<MenuNodeLoader> loader) {
    MenuNode node = new_menu_node();
    node.kind = MenuNodeKind::Folder;
    node.title = std::move(title);
    node.role = std::move(role);
    node.payload = std::move(payload);
    node.icon = std::move(icon);
    node.invoke_mode = MenuInvokeMode::None;
    node.keep_open_on_invoke = true;
    node.has_children = true;
    node.loader = std::move(loader);
    return node;
}

Json write_menu_node_json(const MenuNode& node) {
    Json out = Json::object();
    out["id"] = node.id;
    out["kind"] = menu_node_kind_text(node.kind);
    out["title"] = node.title;
    out["description"] = node.description;
    out["icon"] = node.icon;
    out["isEnabled"] = node.is_enabled;
    out["invokeMode"] = menu_invoke_mode_text(node.invoke_mode);
    out["keepOpenOnInvoke"] = node.keep_open_on_invoke;
    out["hasChildren"] = node.has_children;
    out["hasContextMenu"] = node.has_context_menu;
    out["role"] = optional_to_json(node.role);
    out["payload"] = node.payload;
    if (node.is_checked) {
        Json check = Json::object();
        check["isChecked"] = *node.is_checked;
        out["check"] = std::move(check);
    }
    if (node.slider) {
        Json value = Json::object();
        value["min"] = finite_number_or_null(node.slider->min);
        value["max"] = finite_number_or_null(node.slider->max);
        value["step"] = finite_number_or_null(node.slider->step);
        value["current"] = finite_number_or_null(node.slider->current);
        out["value"] = std::move(value);
    }
    if (node.visual) {
        out["visual"] = *node.visual;
    }
    return out;
}

}  // namespace qm
