#include "ui/favorites/favorites_page_report.h"

#include <cstddef>
#include <string>
#include <variant>

#include "ui/favorites/favorite_row_render.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_sidebar.h"
#include "ui/favorites/favorites_view_state.h"

namespace qm {
namespace {

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json dialog_kind(const FavoritesDialog& dialog) {
    struct Kind {
        Json operator()(const FavoritesDialog::None&) const { return nullptr; }
        Json operator()(const FavoritesDialog::NewFolder&) const { return "newFolder"; }
        Json operator()(const FavoritesDialog::Rename&) const { return "rename"; }
        Json operator()(const FavoritesDialog::AddText&) const { return "addText"; }
        Json operator()(const FavoritesDialog::Collect&) const { return "collect"; }
        Json operator()(const FavoritesDialog::Delete&) const { return "delete"; }
        Json operator()(const FavoritesDialog::Move&) const { return "move"; }
    };
    return std::visit(Kind{}, dialog.state);
}

// The drop location a drag indicates now (its marker); null while none.
Json indicated_drop(const NativeFavoritesView& view) {
    if (!view.indicated_target)
        return nullptr;
    const FavoriteDropTarget& target = view.indicated_target->target;
    Json drop = Json::object();
    drop["folder"] = optional_text(target.folder);
    drop["anchor"] = optional_text(target.anchor);
    drop["placement"] = std::string(drop_placement_name(target.placement));
    return drop;
}

}  // namespace

Json favorites_page_state(const NativeFavoritesView& view) {
    Json state = Json::object();
    state["active"] = view.page_active;
    state["openFolder"] = optional_text(view.list.open_folder_id);
    state["navigationPath"] = view.list.navigation_path;
    state["search"] = view.list.search_text;
    state["selectedId"] = view.selected_id;
    state["layout"] = view.list.layout;
    state["category"] = view.list.category_filter;
    state["busy"] = view.busy;
    state["loading"] = view.in_flight;
    state["notice"] = optional_text(view.notice);
    state["dialog"] = dialog_kind(view.dialog);
    state["total"] = view.total;
    state["hasMore"] = view.has_more;
    Json rows = Json::array();
    for (std::size_t index = 0; index < view.list.rows.size(); ++index) {
        const FavorItemDto& row = view.list.rows[index];
        Json entry = Json::object();
        entry["id"] = row.id;
        // The row's element, as the page draws it.
        entry["element"] = "favorite-" + favorite_row_path_key(row_context_path(view, index));
        entry["title"] = strip_favorites_add_marker(row.title);
        entry["isFolder"] = row.is_folder;
        rows.push_back(std::move(entry));
    }
    state["rows"] = std::move(rows);
    state["drop"] = indicated_drop(view);
    // The folder sidebar's entries as it draws them ("favorite-folder" with their index).
    Json sidebar = Json::array();
    const auto sidebar_rows = compute_favorites_sidebar_rows(view.tree, view.sidebar_expanded);
    for (std::size_t index = 0; index < sidebar_rows.size(); ++index) {
        Json entry = Json::object();
        entry["id"] = sidebar_rows[index].id;
        entry["title"] = sidebar_rows[index].title;
        entry["element"] = "favorite-folder." + std::to_string(index);
        sidebar.push_back(std::move(entry));
    }
    state["sidebar"] = std::move(sidebar);
    return state;
}

std::optional<uikit::AnyWindowHandle> favorites_menu_window(const NativeFavoritesView& view,
                                                            const uikit::App& app) {
    if (!view.menu_open || !context_menu_popup_shown(view.menu_slot, app) || !view.menu_slot.window)
        return std::nullopt;
    return uikit::AnyWindowHandle(*view.menu_slot.window);
}

}  // namespace qm
