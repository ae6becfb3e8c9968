#include "core/menu/file_nodes/path_nodes.h"

#include <cstdlib>
#include <utility>

#include "core/menu/files/path_presentation.h"
#include "core/util/text.h"

namespace qm {

namespace {

using menu_files::FileFacts;
using menu_files::PathState;

Json hidden_visual() {
    Json visual = Json::object();
    visual["opacity"] = 0.5;
    return visual;
}

void disable(MenuNode& node) {
    node.is_enabled = false;
    node.invoke_mode = MenuInvokeMode::None;
}

// A directory becomes an expandable folder listing its entries, an empty one too (it opens on
// the empty page: what it holds is not known before it is opened, and a folder drawn as a file
// misleads); anything else a command. The caller sets description, context menu and visual.
MenuNode present_node_shape(std::string_view path, bool is_directory, std::string&& title,
                            std::string role, Json payload, std::string icon) {
    if (is_directory) {
        MenuNode node =
            new_folder_node_owned(std::move(title), std::move(role), std::move(payload),
                                  std::move(icon), menu_loaders::FolderListing{std::string(path)});
        node.invoke_mode = MenuInvokeMode::InvokeAndExpand;
        return node;
    }
    return new_command_node_owned_with_icon(std::move(title), std::move(role), std::move(payload),
                                            std::move(icon));
}

// The title and icon of a present path from one answer to whether it is a directory (the same
// texts path_display_name and path_icon_spec give, which would each ask again).
std::string present_title(std::string_view path, bool is_directory, bool show_extension,
                          const FileFacts& facts) {
    if (auto label = menu_files::drive_label(path, facts.drives)) {
        return std::move(*label);
    }
    return menu_files::file_display_name(path, is_directory, show_extension);
}

std::string present_icon(std::string_view path, bool is_directory) {
    return is_blank(path) || is_directory ? "icon:." : menu_files::quick_path_icon_spec(path);
}

}  // namespace

menu_files::FileFacts read_live_file_facts() {
    menu_files::DriveSources sources;
    if (const char* home = std::getenv("HOME")) {
        sources.home = home;
    }
    return menu_files::read_file_facts(sources);
}

Json menu_path_payload(std::string_view path) {
    Json payload = Json::object();
    payload["path"] = std::string(path);
    return payload;
}

Json opened_folder_payload(const ExplorerWindowEntry& entry) {
    Json payload = Json::object();
    payload["path"] = entry.path;
    payload["windowHandle"] = entry.handle;
    return payload;
}

MenuNode build_path_node(std::string_view path, bool show_extension, const FileFacts& facts) {
    return build_path_node_with_state(path, menu_files::probe_path_state(path), show_extension,
                                      facts);
}

MenuNode build_path_node(std::string_view path, bool show_extension) {
    return build_path_node(path, show_extension, read_live_file_facts());
}

MenuNode build_path_node_with_state(std::string_view path, PathState state, bool show_extension,
                                    const FileFacts& facts) {
    const bool network = menu_files::is_network_path(path, facts);
    if (state == PathState::Missing && !network) {
        MenuNode node = new_menu_node();
        node.title = menu_files::path_last_component(path);
        disable(node);
        return node;
    }
    if (state == PathState::Present) {
        const bool is_directory = menu_files::menu_path_is_directory(path, facts);
        return build_present_path_node(
            path, is_directory, present_title(path, is_directory, show_extension, facts),
            present_icon(path, is_directory), menu_files::menu_path_is_hidden(path, facts));
    }
    // No answer in time, or a share that says the path is gone: shown from its text alone.
    MenuNode node = new_command_node_owned_with_icon(menu_files::path_last_component(path), "file",
                                                     menu_path_payload(path),
                                                     menu_files::quick_path_icon_spec(path));
    node.description = std::string(path);
    node.has_context_menu = true;
    if (state == PathState::Missing) {
        disable(node);
    }
    return node;
}

MenuNode build_listed_path_node(const menu_files::FolderEntry& entry, bool is_directory,
                                bool show_extension, const FileFacts& facts) {
    // The listing kept only entries whose metadata it read, so the hidden attribute is the name's.
    const bool hidden = !menu_files::drive_label(entry.path, facts.drives).has_value() &&
                        menu_files::path_last_component(entry.path).starts_with('.');
    std::string title = present_title(entry.path, is_directory, show_extension, facts);
    std::string icon = present_icon(entry.path, is_directory);
    MenuNode node =
        is_directory
            ? new_folder_node_owned(std::move(title), "file", menu_path_payload(entry.path),
                                    std::move(icon), menu_loaders::FolderListing{entry.path})
            : new_command_node_owned_with_icon(std::move(title), "file",
                                               menu_path_payload(entry.path), std::move(icon));
    if (node.kind == MenuNodeKind::Folder) {
        node.invoke_mode = MenuInvokeMode::InvokeAndExpand;
    }
    node.description = entry.path;
    node.has_context_menu = true;
    if (hidden) {
        node.visual = hidden_visual();
    }
    return node;
}

MenuNode build_present_path_node(std::string_view path, bool is_directory, std::string title,
                                 std::string icon, bool hidden) {
    MenuNode node = present_node_shape(path, is_directory, std::move(title), "file",
                                       menu_path_payload(path), std::move(icon));
    node.description = std::string(path);
    node.has_context_menu = true;
    if (hidden) {
        node.visual = hidden_visual();
    }
    return node;
}

MenuNode build_opened_folder_node(const ExplorerWindowEntry& entry, bool show_extension,
                                  const FileFacts& facts) {
    const std::string& path = entry.path.empty() ? entry.title : entry.path;
    if (is_blank(path)) {
        MenuNode node =
            new_command_node_owned_with_icon(std::string(entry.title), "opened-folder",
                                             opened_folder_payload(entry), "fa:Light_FolderOpen");
        node.has_context_menu = true;
        return node;
    }
    const bool is_directory = menu_files::menu_path_is_directory(path, facts);
    MenuNode node = present_node_shape(
        path, is_directory, menu_files::path_display_name(path, show_extension, facts),
        "opened-folder", opened_folder_payload(entry), menu_files::path_icon_spec(path, facts));
    node.description = path;
    node.has_context_menu = true;
    if (menu_files::menu_path_is_hidden(path, facts)) {
        node.visual = hidden_visual();
    }
    const bool exists =
        menu_files::is_network_path(path, facts)
            ? menu_files::probe_path_exists(path, menu_files::kExistenceProbeBound)
            : menu_files::is_directory_now(path) || menu_files::is_regular_file_now(path);
    if (!exists) {
        disable(node);
    }
    return node;
}

}  // namespace qm
