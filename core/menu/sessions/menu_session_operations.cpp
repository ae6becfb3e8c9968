#include "core/menu/sessions/menu_session_operations.h"

#include <utility>

#include "core/commands/menu_sessions.h"
#include "core/menu/nodes/menu_node_page.h"
#include "core/menu/sessions/menu_session_access.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/util/uuid.h"

namespace qm {

Expected<MenuSessionState*, std::string> find_menu_session_state(MenuSessionTables& tables,
                                                                 std::string_view session_id) {
    const auto found = tables.states.find(session_id);
    if (found == tables.states.end()) {
        return std::unexpected(std::string(kMenuSessionNotFoundText));
    }
    return &found->second;
}

Expected<MenuNode*, std::string> find_menu_session_state_node(MenuSessionTables& tables,
                                                              std::string_view session_id,
                                                              std::string_view node_id) {
    QM_ASSIGN_OR_RETURN(MenuSessionState * state, find_menu_session_state(tables, session_id));
    const auto found = state->nodes.find(node_id);
    if (found == state->nodes.end()) {
        return std::unexpected(std::string(kMenuNodeNotFoundText));
    }
    return &found->second;
}

Expected<MenuNode, std::string> copy_menu_session_node(MenuSessionTables& tables,
                                                       std::string_view session_id,
                                                       std::string_view node_id) {
    QM_ASSIGN_OR_RETURN(MenuNode * node, find_menu_session_state_node(tables, session_id, node_id));
    return *node;
}

Json create_menu_session(MenuSessionRegistry& registry, std::string_view action, Json style,
                         MenuBuildContext context, const MenuRootBuilders& builders) {
    // The snapshot as the session keeps it; the builders see the same.
    context.file_menu = clone_file_menu_config(context.file_menu);
    context.custom_paths = parse_custom_path_lines(context.custom_path_lines);

    MenuBuildResult root = build_menu_root(action, context, builders);

    MenuSessionState state;
    state.session_id = new_uuid_hex();
    state.action = std::string(action);
    state.root_message = std::move(root.message);
    state.nodes = std::move(root.extra_nodes);
    state.root_items.reserve(root.items.size());
    for (MenuNode& item : root.items) {
        state.root_items.push_back(item.id);
        std::string id = item.id;
        state.nodes.insert_or_assign(std::move(id), std::move(item));
    }
    state.source_window = context.source_window;
    state.target_window = context.target_window;
    state.context = std::move(context);

    Json reply = Json::object();
    reply["sessionId"] = state.session_id;
    reply["action"] = action;
    reply["style"] = std::move(style);
    reply["root"] = write_menu_node_page(state.nodes, state.root_items, state.root_message, false,
                                         std::nullopt);
    reply["message"] = state.root_message;

    auto session = std::make_shared<SuperMenuSession>(std::string(action));
    std::string id = state.session_id;
    {
        auto tables = session->tables().lock();
        tables->states.emplace(id, std::move(state));
    }
    registry.insert(std::move(id), std::move(session));
    return reply;
}

bool close_menu_session(MenuSessionRegistry& registry, std::string_view session_id) {
    std::shared_ptr<SuperMenuSession> session = registry.remove(session_id);
    if (!session) {
        return false;
    }
    session->mark_closed();
    return true;
}

Expected<MenuNode, std::string> find_menu_session_node(MenuSessionRegistry& registry,
                                                       std::string_view session_id,
                                                       std::string_view node_id) {
    return with_menu_session(registry, session_id, [&](MenuSessionTables& tables) {
        return copy_menu_session_node(tables, session_id, node_id);
    });
}

WindowHandle get_menu_session_target_window(MenuSessionRegistry& registry,
                                            std::string_view session_id) {
    const auto target =
        with_menu_session(registry, session_id,
                          [&](MenuSessionTables& tables) -> Expected<WindowHandle, std::string> {
                              QM_ASSIGN_OR_RETURN(MenuSessionState * state,
                                                  find_menu_session_state(tables, session_id));
                              return state->target_window;
                          });
    return target.value_or(0);
}

MenuSessionFolders get_menu_session_folders(MenuSessionRegistry& registry,
                                            std::string_view session_id) {
    auto folders = with_menu_session(
        registry, session_id,
        [&](MenuSessionTables& tables) -> Expected<MenuSessionFolders, std::string> {
            QM_ASSIGN_OR_RETURN(MenuSessionState * state,
                                find_menu_session_state(tables, session_id));
            return MenuSessionFolders{state->context.explorer_folders,
                                      state->context.recently_closed_folders};
        });
    return folders ? std::move(*folders) : MenuSessionFolders{};
}

void set_menu_session_windows(MenuSessionRegistry& registry, std::string_view session_id,
                              WindowHandle source, WindowHandle target) {
    (void)with_menu_session(registry, session_id,
                            [&](MenuSessionTables& tables) -> Expected<void, std::string> {
                                QM_ASSIGN_OR_RETURN(MenuSessionState * state,
                                                    find_menu_session_state(tables, session_id));
                                if (source != 0) {
                                    state->source_window = source;
                                }
                                if (target != 0) {
                                    state->target_window = target;
                                }
                                return {};
                            });
}

Expected<Json, std::string> set_menu_node_checked(MenuSessionRegistry& registry,
                                                  std::string_view session_id,
                                                  std::string_view node_id, bool checked) {
    return with_menu_session(
        registry, session_id, [&](MenuSessionTables& tables) -> Expected<Json, std::string> {
            QM_ASSIGN_OR_RETURN(MenuNode * node,
                                find_menu_session_state_node(tables, session_id, node_id));
            node->is_checked = checked;
            return write_menu_node_json(*node);
        });
}

Expected<Json, std::string> set_menu_node_current(MenuSessionRegistry& registry,
                                                  std::string_view session_id,
                                                  std::string_view node_id, double value) {
    return with_menu_session(
        registry, session_id, [&](MenuSessionTables& tables) -> Expected<Json, std::string> {
            QM_ASSIGN_OR_RETURN(MenuNode * node,
                                find_menu_session_state_node(tables, session_id, node_id));
            if (node->slider) {
                node->slider->current = value;
            }
            return write_menu_node_json(*node);
        });
}

}  // namespace qm
