#include "core/favorites/panel/service/items/panel_items.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/config/config_writers.h"
#include "core/config/data_layout.h"
#include "core/config/files/global_config_set.h"
#include "core/config/forms/item_actions.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/panel/panel_pages.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/service/favorite_copy_paste.h"
#include "core/favorites/service/favorite_menu_node_actions.h"
#include "core/favorites/tree/favorite_tree_order.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_favorites_context.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/service/open_in_window.h"
#include "core/store/store_connection.h"
#include "core/util/numeric.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kItemOperationFailed = "Operation failed.";

std::unexpected<OperationError> item_failed(std::string text) {
    return std::unexpected(OperationError::failed(std::move(text)));
}

OperationResult<std::string> required_item_text(const Json& params, std::string_view key) {
    auto text = require_non_empty_string_member(params, key);
    if (!text) {
        return std::unexpected(OperationError::invalid_params(std::move(text.error())));
    }
    return std::move(*text);
}

Json invoke_executed_reply() {
    Json reply = Json::object();
    reply["action"] = "executed";
    reply["navigateFolderId"] = nullptr;
    return reply;
}

// One key's reading of a handle: a number, none to pass to the next key (a value of another
// type, a blank or lone-sign text, an integer out of range), or 0 for a malformed text.
std::optional<std::int64_t> handle_member(const Json& value) {
    if (!value.is_string()) {
        return integer_in_range<std::int64_t>(value);
    }
    const std::string_view text = value.get_ref<const std::string&>();
    if (text.empty() || text == "+" || text == "-") {
        return std::nullopt;
    }
    return parse_decimal<std::int64_t>(text).value_or(0);
}

// The path a file favorite opens: its first non-blank path, else its body text, trimmed.
std::optional<std::string> favorite_file_to_open(const FavorRecord& favorite) {
    for (const std::string& path : favorite.file_paths) {
        if (const std::string_view trimmed = trim_unicode(path); !trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    if (favorite.body_text) {
        if (const std::string_view trimmed = trim_unicode(*favorite.body_text); !trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::nullopt;
}

// Opens or runs the favorite by its kind: files and links are opened with the shell, a
// favorites entry shows the panel of the favorite it names, everything else is pasted into the
// source window.
OperationResult<void> open_favorite(const HostCore& host, const FavorRecord& favorite,
                                    std::int64_t source) {
    switch (favorite.kind) {
        case ClipKind::FileClipItem: {
            const std::optional<std::string> path = favorite_file_to_open(favorite);
            if (!path) {
                return item_failed(no_favorite_files_text());
            }
            if (auto opened = open_external_target(*host.services->shell, host_opener(host), *path);
                !opened) {
                return item_failed(std::move(opened.error()));
            }
            return {};
        }
        case ClipKind::LinkClipItem: {
            const std::string link(trim_unicode(favorite.body_text.value_or("")));
            if (auto opened = open_external_target(*host.services->shell, host_opener(host), link);
                !opened) {
                return item_failed(std::move(opened.error()));
            }
            return {};
        }
        case ClipKind::FavoriteClipItem: {
            auto shown =
                show_favor_panel(host, Json{{"favorId", favorite.id}, {"folderId", favorite.id}});
            if (!shown) {
                return std::unexpected(std::move(shown.error()));
            }
            return {};
        }
        default: {
            auto pasted =
                paste_favor_item(host, Json{{"id", favorite.id}, {"sourceHandle", source}});
            if (!pasted) {
                return std::unexpected(std::move(pasted.error()));
            }
            return {};
        }
    }
}

// The ids of `wanted` that `allowed` holds, each once at its first occurrence.
std::vector<std::string> requested_order(const std::vector<std::string>& wanted,
                                         const std::unordered_set<std::string>& allowed) {
    std::vector<std::string> order;
    std::unordered_set<std::string> taken;
    for (const std::string& id : wanted) {
        if (allowed.contains(id) && taken.insert(id).second) {
            order.push_back(id);
        }
    }
    return order;
}

OperationResult<Json> reorder_top_level(const FavoritesContext& favorites,
                                        const std::vector<std::string>& wanted) {
    std::lock_guard drag(*favorites.drag_lock);
    QM_TRY(settle_root_order_journal(favorites));
    const std::filesystem::path path = favor_config_file(*favorites.layout);
    FavorSettings settings = favorites.host->favor_settings();
    auto records = read_stored_favorites(favorites);
    if (!records) {
        return item_failed(display_core_error(records.error()));
    }
    std::unordered_set<std::string> roots;
    for (const FavorRecord* folder : list_top_level_folders(**records)) {
        roots.insert(folder->id);
    }
    std::vector<std::string> order = requested_order(wanted, roots);
    if (order.empty()) {
        return item_failed(std::string(kItemOperationFailed));
    }
    const std::unordered_set<std::string> placed(order.begin(), order.end());
    for (std::string& id : ordered_root_folders(**records, settings.root_children)) {
        if (!placed.contains(id)) {
            order.push_back(std::move(id));
        }
    }
    settings.root_children = std::move(order);
    if (auto saved = save_favor_config(path, settings); !saved) {
        return item_failed(std::move(saved.error()));
    }
    favorites.host->replace_favor_settings(std::move(settings));
    emit_favorites_changed(favorites, wanted);
    return Json{{"ok", true}};
}

OperationResult<Json> reorder_folder(const FavoritesContext& favorites,
                                     const std::string& folder_id,
                                     const std::vector<std::string>& wanted) {
    if (!favorites.store) {
        return item_failed(display_core_error(CoreError::io("the store is not open")));
    }
    {
        auto store = favorites.store->lock();
        auto folder = select_favor_item_by_id(*store, folder_id);
        if (!folder) {
            return std::unexpected(describe_panel_folder_error(folder.error()));
        }
        if (!folder->is_folder || equals_ascii_ci(folder->id, "root") ||
            folder->id == kDetachedOrphansPage) {
            return item_failed(std::string(kItemOperationFailed));
        }
        const std::unordered_set<std::string> stored(folder->children.begin(),
                                                     folder->children.end());
        std::vector<std::string> order = requested_order(wanted, stored);
        if (order.empty()) {
            return item_failed(std::string(kItemOperationFailed));
        }
        std::unordered_set<std::string> placed(order.begin(), order.end());
        for (const std::string& id : folder->children) {
            if (placed.insert(id).second) {
                order.push_back(id);
            }
        }
        folder->children = std::move(order);
        if (auto written = update_favor_item_row(*store, *folder); !written) {
            return item_failed(display_core_error(written.error()));
        }
    }
    const std::vector<std::string> ids{folder_id};
    emit_favorites_changed(favorites, ids);
    return Json{{"ok", true}};
}

}  // namespace

std::int64_t read_source_window_handle(const Json& params) {
    if (!params.is_object()) {
        return 0;
    }
    for (const char* key : {"sourceWindowHandle", "SourceWindowHandle", "sourceHandle"}) {
        const auto member = params.find(key);
        if (member == params.end()) {
            continue;
        }
        if (const std::optional<std::int64_t> handle = handle_member(*member)) {
            return *handle;
        }
    }
    return 0;
}

OperationResult<Json> invoke_panel_item(const HostCore& host, const Json& params) {
    auto favor_id = required_item_text(params, "favorId");
    if (!favor_id) {
        return std::unexpected(std::move(favor_id.error()));
    }
    auto item_id = required_item_text(params, "itemId");
    if (!item_id) {
        return std::unexpected(std::move(item_id.error()));
    }
    if (!host.store) {
        return std::unexpected(describe_panel_item_error(CoreError::not_found(*item_id)));
    }
    Result<FavorRecord> favorite = select_favor_item_by_id(*host.store->lock(), *item_id);
    if (!favorite) {
        return std::unexpected(describe_panel_item_error(favorite.error()));
    }
    const auto [folder_action, file_action] = [&] {
        const auto state = host.state->lock();
        const PanelSettings& panel = state->global_config.panel;
        return std::pair{panel.folder_default_click_action, panel.file_default_click_action};
    }();
    const std::int64_t source = read_source_window_handle(params);
    const Json copy_request{{"id", *item_id}};

    if (favorite->is_folder) {
        if (normalize_item_action(folder_action) == "Copy") {
            auto copied = copy_favor_item(host, copy_request);
            if (!copied) {
                return std::unexpected(std::move(copied.error()));
            }
            return invoke_executed_reply();
        }
        Json reply = Json::object();
        reply["action"] = "navigate";
        reply["navigateFolderId"] = favorite->id;
        return reply;
    }
    const std::string_view action = normalize_item_action(file_action);
    if (action == "Copy") {
        auto copied = copy_favor_item(host, copy_request);
        if (!copied) {
            return std::unexpected(std::move(copied.error()));
        }
    } else if (action == "Paste") {
        auto pasted = paste_favor_item(host, Json{{"id", *item_id}, {"sourceHandle", source}});
        if (!pasted) {
            return std::unexpected(std::move(pasted.error()));
        }
    } else if (auto opened = open_favorite(host, *favorite, source); !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return invoke_executed_reply();
}

OperationResult<Json> reorder_panel_children(const FavoritesContext& favorites,
                                             const Json& params) {
    auto folder_id = required_item_text(params, "folderId");
    if (!folder_id) {
        return std::unexpected(std::move(folder_id.error()));
    }
    std::vector<std::string> wanted;
    if (const auto list = params.find("orderedChildIds");
        list != params.end() && list->is_array()) {
        for (const Json& id : *list) {
            if (id.is_string()) {
                wanted.push_back(id.get<std::string>());
            }
        }
    }
    if (wanted.empty() || *folder_id == kDetachedOrphansPage) {
        return item_failed(std::string(kItemOperationFailed));
    }
    if (equals_ascii_ci(*folder_id, "root")) {
        return reorder_top_level(favorites, wanted);
    }
    return reorder_folder(favorites, *folder_id, wanted);
}

}  // namespace qm
