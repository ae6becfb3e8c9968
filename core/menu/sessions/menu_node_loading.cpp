#include "core/menu/sessions/menu_node_loading.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/commands/menu_sessions.h"
#include "core/config/ui_language/unavailable.h"
#include "core/menu/nodes/menu_node_page.h"
#include "core/menu/sessions/menu_session_access.h"
#include "core/menu/sessions/menu_session_operations.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::int32_t kMinMenuPageSize = 5;
constexpr std::int32_t kMaxMenuPageSize = 50;

bool is_slow_context_role(const MenuSessionState& state, const MenuNode& node) {
    if (!node.role) {
        return false;
    }
    const std::string& role = *node.role;
    if (role == "window-group" || role == "window") {
        return true;
    }
    return state.target_window != 0 && (role == "file" || role == "reopen" ||
                                        role == "recent-files" || role == "opened-folder");
}

Expected<MenuBuildResult, std::string> run_menu_node_builder(const MenuNodeLoadFunction& load,
                                                             const MenuNodeLoad& request) {
    if (!load) {
        return std::unexpected(operation_unavailable_message("Loading menu entries"));
    }
    return load(request);
}

MenuNodeLoad make_menu_node_load(const MenuSessionState& state, const MenuNode& node,
                                 bool context_menu) {
    return MenuNodeLoad{context_menu ? MenuLoadPurpose::ContextMenu : MenuLoadPurpose::Children,
                        node, snapshot_menu_build_context(state, node)};
}

// Puts the builder's nodes into the session's table (the direct ones, then the further ones;
// an id already there is replaced) and makes the direct ones the node's children or context
// items.
Expected<void, std::string> apply_menu_node_result(MenuSessionState& state,
                                                   std::string_view node_id, bool context_menu,
                                                   MenuBuildResult&& result) {
    std::vector<std::string> ids;
    ids.reserve(result.items.size());
    for (MenuNode& item : result.items) {
        ids.push_back(item.id);
        std::string id = item.id;
        state.nodes.insert_or_assign(std::move(id), std::move(item));
    }
    for (auto& [id, extra] : result.extra_nodes) {
        state.nodes.insert_or_assign(id, std::move(extra));
    }
    // Looked up again: the inserts may have moved the table's entries.
    const auto found = state.nodes.find(node_id);
    if (found == state.nodes.end()) {
        return std::unexpected(std::string(kMenuNodeNotFoundText));
    }
    MenuNode& node = found->second;
    if (context_menu) {
        node.has_context_menu = !ids.empty();
        node.context_items = std::move(ids);
    } else {
        node.has_children = !ids.empty();
        node.children = std::move(ids);
        node.pending_children.clear();
    }
    return {};
}

Json context_menu_page(const MenuSessionState& state, const MenuNode& node) {
    return write_menu_node_page(state.nodes, node.context_items, "", false, std::nullopt);
}

Json root_menu_page(const MenuSessionState& state) {
    return write_menu_node_page(state.nodes, state.root_items, state.root_message, false,
                                std::nullopt);
}

// The page of a node whose builder has run (or was not needed).
Expected<Json, std::string> menu_node_page_after_load(MenuSessionTables& tables,
                                                      std::string_view session_id,
                                                      std::string_view node_id, bool context_menu,
                                                      bool first_page) {
    if (!context_menu) {
        return next_menu_children_page(tables, session_id, node_id, first_page);
    }
    QM_ASSIGN_OR_RETURN(MenuSessionState * state, find_menu_session_state(tables, session_id));
    QM_ASSIGN_OR_RETURN(MenuNode * node, find_menu_session_state_node(tables, session_id, node_id));
    return context_menu_page(*state, *node);
}

// What the unlocked half of a slow load runs on.
struct UnlockedMenuLoad {
    MenuLoadKey key;
    std::uint64_t generation = 0;
    bool first_page = false;
    MenuNodeLoad request;
};

// Applies a slow load's result when its generation is still the newest of its key.
Expected<Json, std::string> apply_menu_node_load(MenuSessionTables& tables,
                                                 const UnlockedMenuLoad& load,
                                                 MenuBuildResult&& result) {
    QM_ASSIGN_OR_RETURN(MenuSessionState * state,
                        find_menu_session_state(tables, load.key.session_id));
    QM_TRY(find_menu_session_state_node(tables, load.key.session_id, load.key.node_id));
    const auto generation = tables.load_generations.find(load.key);
    if (generation == tables.load_generations.end() || generation->second != load.generation) {
        return std::unexpected(std::string(kMenuNodeLoadSupersededText));
    }
    QM_TRY(
        apply_menu_node_result(*state, load.key.node_id, load.key.context_menu, std::move(result)));
    return menu_node_page_after_load(tables, load.key.session_id, load.key.node_id,
                                     load.key.context_menu, load.first_page);
}

}  // namespace

std::size_t menu_children_page_size(const MenuGlobalSettings& settings) {
    if (settings.quick_load_submenu) {
        return kMenuQuickLoadPageSize;
    }
    return static_cast<std::size_t>(
        std::clamp(settings.max_single_load_count, kMinMenuPageSize, kMaxMenuPageSize));
}

bool is_first_menu_page_request(std::optional<std::string_view> cursor) {
    return !cursor || trim_unicode(*cursor).empty();
}

bool is_menu_root_node_id(std::string_view node_id) {
    return node_id.empty() || equals_ascii_ci(node_id, "root");
}

MenuBuilderContext snapshot_menu_build_context(const MenuSessionState& state,
                                               const MenuNode& node) {
    return MenuBuilderContext{state.context, node.payload, node.children, state.source_window,
                              state.target_window};
}

bool menu_load_runs_unlocked(const MenuSessionState& state, const MenuNode& node, bool context_menu,
                             bool first_page) {
    if (context_menu) {
        return node.context_items.empty() && is_slow_context_role(state, node);
    }
    return node.loader && is_slow_menu_node_loader(menu_node_loader_kind(*node.loader)) &&
           (first_page || node.children.empty());
}

Expected<Json, std::string> next_menu_children_page(MenuSessionTables& tables,
                                                    std::string_view session_id,
                                                    std::string_view node_id, bool reset) {
    QM_ASSIGN_OR_RETURN(MenuSessionState * state, find_menu_session_state(tables, session_id));
    QM_ASSIGN_OR_RETURN(MenuNode * node, find_menu_session_state_node(tables, session_id, node_id));
    const std::size_t count = node->children.size();
    if (reset) {
        node->page_offset = 0;
    }
    const std::size_t start = static_cast<std::size_t>(
        std::min<std::uint64_t>(node->page_offset, static_cast<std::uint64_t>(count)));
    const std::size_t end = std::min(count, start + menu_children_page_size(state->context.menu));
    node->page_offset = end;
    const bool has_more = end < count || !node->pending_children.empty();
    const std::span<const std::string> ids(node->children.data() + start, end - start);
    return write_menu_node_page(state->nodes, ids, "", has_more,
                                has_more ? std::optional(kMenuPageMoreCursor) : std::nullopt);
}

Expected<Json, std::string> load_menu_node_locked(MenuSessionTables& tables,
                                                  std::string_view session_id,
                                                  std::string_view node_id, bool context_menu,
                                                  std::optional<std::string_view> cursor,
                                                  const MenuNodeLoadFunction& load) {
    QM_ASSIGN_OR_RETURN(MenuSessionState * state, find_menu_session_state(tables, session_id));
    if (is_menu_root_node_id(node_id)) {
        return root_menu_page(*state);
    }
    QM_ASSIGN_OR_RETURN(MenuNode * node, find_menu_session_state_node(tables, session_id, node_id));
    const bool first_page = is_first_menu_page_request(cursor);
    const bool needs_build =
        context_menu ? node->context_items.empty()
                     : (first_page || node->children.empty()) && node->loader.has_value();
    if (needs_build) {
        QM_ASSIGN_OR_RETURN(
            MenuBuildResult result,
            run_menu_node_builder(load, make_menu_node_load(*state, *node, context_menu)));
        QM_TRY(apply_menu_node_result(*state, node_id, context_menu, std::move(result)));
    }
    return menu_node_page_after_load(tables, session_id, node_id, context_menu, first_page);
}

Expected<Json, std::string> expand_menu_node(MenuSessionRegistry& registry,
                                             std::string_view session_id, std::string_view node_id,
                                             bool context_menu,
                                             std::optional<std::string_view> cursor,
                                             const MenuNodeLoadFunction& load) {
    QM_ASSIGN_OR_RETURN(std::shared_ptr<SuperMenuSession> session,
                        lookup_menu_session(registry, session_id));

    // First half under the session lock: the locked path whole, or the slow path's generation
    // and the copies its builder needs.
    std::optional<UnlockedMenuLoad> unlocked;
    {
        auto page = with_locked_menu_session(
            *session, [&](MenuSessionTables& tables) -> Expected<std::optional<Json>, std::string> {
                QM_ASSIGN_OR_RETURN(MenuSessionState * state,
                                    find_menu_session_state(tables, session_id));
                const bool first_page = is_first_menu_page_request(cursor);
                if (!is_menu_root_node_id(node_id)) {
                    QM_ASSIGN_OR_RETURN(MenuNode * node,
                                        find_menu_session_state_node(tables, session_id, node_id));
                    if (menu_load_runs_unlocked(*state, *node, context_menu, first_page)) {
                        MenuLoadKey key{std::string(session_id), std::string(node_id),
                                        context_menu};
                        std::uint64_t& generation =
                            tables.load_generations.try_emplace(key, 0).first->second;
                        if (generation == std::numeric_limits<std::uint64_t>::max()) {
                            return std::unexpected(std::string(kMenuLoadGenerationExhaustedText));
                        }
                        ++generation;
                        unlocked =
                            UnlockedMenuLoad{std::move(key), generation, first_page,
                                             make_menu_node_load(*state, *node, context_menu)};
                        return std::optional<Json>();
                    }
                }
                QM_ASSIGN_OR_RETURN(
                    Json locked_page,
                    load_menu_node_locked(tables, session_id, node_id, context_menu, cursor, load));
                return std::optional<Json>(std::move(locked_page));
            });
        if (!page) {
            return std::unexpected(std::move(page.error()));
        }
        if (*page) {
            return std::move(**page);
        }
    }

    // The builder runs with no lock held.
    Expected<MenuBuildResult, std::string> result = run_menu_node_builder(load, unlocked->request);

    // Second half: applied only while the session lives and this load is still the newest.
    return with_locked_menu_session(
        *session, [&](MenuSessionTables& tables) -> Expected<Json, std::string> {
            if (!result) {
                return std::unexpected(std::move(result.error()));
            }
            return apply_menu_node_load(tables, *unlocked, std::move(*result));
        });
}

}  // namespace qm
