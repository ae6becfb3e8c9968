/*
 * Answers the panel page's read requests by combining the stored favorites, the panel settings and
 * the configured icons, and passing them to the builders that produce the JSON. The catalog and
 * the layout also bring the saved root order in step first, so these reads can write the favorites
 * configuration; a single page does not. The context menu acknowledgement only checks its
 * parameters.
 */
#include "core/favorites/panel/service/favorite_panel_pages.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/favorites/context/favorites_context.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/panel/panel_pages.h"
#include "core/favorites/panel/panel_presentation.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/util/text.h"

namespace qm {
namespace {

OperationResult<FavoriteRecords> read_records(const FavoritesContext& favorites) {
    auto records = read_stored_favorites(favorites);
    if (!records) {
        return std::unexpected(OperationError::from_core(records.error()));
    }
    return std::move(*records);
}

UserIcon copy_user_icons(const FavoritesContext& favorites) {
    return favorites.host->favor_settings().user_icon;
}

// A member's text; a member that is not a text is the empty text.
std::optional<std::string> text_or_empty(const Json& params, std::string_view key) {
    if (!params.is_object()) {
        return std::nullopt;
    }
    const auto member = params.find(key);
    if (member == params.end()) {
        return std::nullopt;
    }
    // Present but not a text differs from missing: {"favorId": 5, "folderId": "x"} gives an empty
    // favorId, so get_panel_page does not fall back to folderId for it.
    return member->is_string() ? member->get<std::string>() : std::string();
}

}  // namespace

OperationResult<Json> get_panel_catalog(const FavoritesContext& favorites) {
    auto records = read_records(favorites);
    if (!records) {
        return std::unexpected(std::move(records.error()));
    }
    // The records are read first because the order is derived from them; this call takes the drag
    // lock and may save the order.
    const std::vector<std::string> order =
        load_panel_root_order(favorites, **records);
    return build_panel_catalog(**records, order, copy_user_icons(favorites));
}

OperationResult<Json> get_panel_layout(const FavoritesContext& favorites) {
    const std::string default_id = favorites.host->panel_settings().default_panel_favor_id;
    auto records = read_records(favorites);
    if (!records) {
        return std::unexpected(std::move(records.error()));
    }
    const std::vector<std::string> order =
        load_panel_root_order(favorites, **records);
    std::optional<Json> layout =
        build_panel_layout(**records, order, default_id, copy_user_icons(favorites));
    // No layout is reported as not found, apart from a failed read, which keeps the error made
    // from the core one.
    if (!layout) {
        return std::unexpected(OperationError::not_found(std::string(kPanelLayoutNotFound)));
    }
    return std::move(*layout);
}

OperationResult<Json> get_panel_page(const FavoritesContext& favorites, const Json& params) {
    std::optional<std::string> favor_id = text_or_empty(params, "favorId");
    if (!favor_id) {
        favor_id = text_or_empty(params, "folderId");
    }
    // Kept apart from favor_id, which may have taken the same value: here a folderId that is not a
    // text counts as absent rather than empty, and the page builder receives both.
    std::optional<std::string> folder_id;
    if (params.is_object()) {
        if (const auto member = params.find("folderId");
            member != params.end() && member->is_string()) {
            folder_id = member->get<std::string>();
        }
    }
    const Json appearance = build_panel_appearance(favorites.host->panel_settings());
    auto records = read_records(favorites);
    if (!records) {
        return std::unexpected(std::move(records.error()));
    }
    auto page = build_panel_page(**records, favor_id.value_or(""), folder_id, appearance,
                                 copy_user_icons(favorites));
    if (!page) {
        // The builder's own message becomes the text of the not-found error.
        return std::unexpected(OperationError::not_found(std::move(page.error())));
    }
    return std::move(*page);
}

OperationResult<Json> acknowledge_panel_context_menu(const FavoritesContext& /*favorites*/,
                                                     const Json& params) {
    // Only a null body gets this message; an array or a number passes on and is refused below for
    // its missing favorId.
    if (params.is_null()) {
        return std::unexpected(OperationError::invalid_params("Request body is required."));
    }
    // Views the string inside params without copying it, so it is valid only while params lives.
    std::string_view id;
    if (params.is_object()) {
        for (const char* key : {"favorId", "FavorId"}) {
            const auto member = params.find(key);
            // A favorId that is not a text lets "FavorId" be tried, but a blank text ends the
            // search and is refused below.
            if (member != params.end() && member->is_string()) {
                id = member->get_ref<const std::string&>();
                break;
            }
        }
    }
    if (trim_unicode(id).empty()) {
        return std::unexpected(OperationError::invalid_params("favorId is required."));
    }
    return Json{{"ok", true}};
}

}  // namespace qm
