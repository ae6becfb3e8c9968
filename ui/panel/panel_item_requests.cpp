#include "ui/panel/panel_item_requests.h"

#include "core/favorites/context/favorites_context.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/util/operation_error.h"

namespace qm {

Expected<Json, std::string> add_panel_text_items(const std::string& parent_id,
                                                 const std::string& text, bool line_by_line,
                                                 const FavoritesContext& favorites) {
    Json params = Json::object();
    params["parentId"] = parent_id;
    params["text"] = text;
    params["lineByLine"] = line_by_line;
    return with_error_text(add_favor_text_items(favorites, params));
}

Expected<Json, std::string> delete_panel_items(const std::vector<std::string>& ids,
                                               const FavoritesContext& favorites) {
    for (const std::string& id : ids) {
        Json params = Json::object();
        params["id"] = id;
        // Deletions already made stay: the panel reloads from what the service announces.
        if (auto deleted = with_error_text(delete_favor_item(favorites, params)); !deleted) {
            return std::unexpected(std::move(deleted.error()));
        }
    }
    return Json{{"ok", true}};
}

}  // namespace qm
