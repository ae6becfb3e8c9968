#include "core/menu/file_nodes/reopen_nodes.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/files/bounded_probe.h"
#include "core/menu/files/path_presentation.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The default file-menu settings show extensions, and this list always uses them.
constexpr bool kOpenFolderShowExtension = true;

bool is_usable_open_folder(const ExplorerWindowEntry& entry) {
    if (entry.handle == 0 || is_blank(entry.path)) {
        return false;
    }
    const std::string_view path = trim_unicode(entry.path);
    return !menu_files::is_shell_namespace_path(path) &&
           menu_files::probe_path_state(path) != menu_files::PathState::Missing;
}

}  // namespace

std::optional<MenuNode> next_opened_folder_node(std::span<const ExplorerWindowEntry> entries,
                                                std::size_t& position,
                                                const menu_files::FileFacts& facts) {
    while (position < entries.size()) {
        const ExplorerWindowEntry& entry = entries[position++];
        if (is_usable_open_folder(entry)) {
            return build_opened_folder_node(entry, kOpenFolderShowExtension, facts);
        }
    }
    return std::nullopt;
}

std::vector<MenuNode> build_usable_opened_folder_nodes(std::span<const ExplorerWindowEntry> entries,
                                                       const menu_files::FileFacts& facts) {
    std::vector<MenuNode> nodes;
    std::size_t position = 0;
    while (auto node = next_opened_folder_node(entries, position, facts)) {
        nodes.push_back(std::move(*node));
    }
    return nodes;
}

std::optional<MenuNode> next_reopen_node(std::span<const std::string> paths,
                                         std::size_t& position) {
    while (position < paths.size()) {
        const std::string& path = paths[position++];
        if (is_blank(path)) {
            continue;
        }
        Json payload = Json::object();
        payload["path"] = path;
        MenuNode node =
            new_command_node_owned(menu_files::path_last_component(path), "reopen", payload);
        if (!menu_files::is_shell_or_present_path(path)) {
            node.is_enabled = false;
            node.invoke_mode = MenuInvokeMode::None;
        }
        return node;
    }
    return std::nullopt;
}

std::vector<MenuNode> build_reopen_nodes(std::span<const std::string> paths) {
    std::vector<MenuNode> nodes;
    std::size_t position = 0;
    while (auto node = next_reopen_node(paths, position)) {
        nodes.push_back(std::move(*node));
    }
    return nodes;
}

MenuNode build_reopen_root_node(std::span<const std::string> paths) {
    std::optional<std::string> first;
    for (const std::string& path : paths) {
        if (!is_blank(path)) {
            first = std::string(trim_unicode(path));
            break;
        }
    }
    std::string title = first ? std::string(process_ui_text("重开：", "Reopen: ")) +
                                    menu_files::path_last_component(*first)
                              : process_ui_string("重开", "Reopen");
    Json payload = Json::object();
    payload["path"] = first.value_or("");
    MenuNode node = new_folder_node_owned(std::move(title), "reopen-root", std::move(payload),
                                          "fa:Light_ArrowAltToLeft", menu_loaders::ReopenHistory{});
    node.invoke_mode = MenuInvokeMode::InvokeAndExpand;
    node.has_context_menu = true;
    node.is_enabled = first.has_value();
    node.has_children = !paths.empty();
    return node;
}

}  // namespace qm
