/*
 * Carries out the panel's commands by reading the stored favorites, working out which folder is
 * meant, and then changing the host state, the panel state and the surface request queue under
 * nested locks. Showing and moving both go through load_panel_root_order, which settles a pending
 * drag journal before it trusts or rewrites the saved order. A command finishes its store and
 * drag-lock work before it takes the HostState lock. Verbs come in through show_panel_for_verb,
 * which resolves an argument to an id and hands it to show_favor_panel.
 */
#include "core/favorites/panel/service/favorite_panel.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <unordered_set>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/config/config_writers.h"
#include "core/config/data_layout.h"
#include "core/config/files/global_config_set.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/drag/drag_journal.h"
#include "core/favorites/panel/panel_pages.h"
#include "core/favorites/panel/service/favor_panel_page.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/tree/favorite_tree_order.h"
#include "core/favorites/tree/favorite_tree_snapshot.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_favorites_context.h"
#include "core/host/service/notice_toasts.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/surface/surface_queue.h"
#include "core/surface/surface_requests.h"
#include "core/util/json_params.h"
#include "core/util/numeric.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kOperationFailed = "Operation failed.";

std::unexpected<OperationError> failed(std::string text) {
    return std::unexpected(OperationError::failed(std::move(text)));
}

// "root" in any ASCII letter case, or the detached favorites' page.
bool is_reserved_folder_ref(std::string_view id) {
    return id == kDetachedOrphansPage || equals_ascii_ci(id, "root");
}

// A failed read gives the same empty id as having no default folder. show_favor_panel ignores a
// blank id and reads the favorites again, so a lasting read error is reported there.
std::string default_folder_id(const FavoritesContext& favorites) {
    const auto records = read_stored_favorites(favorites);
    if (!records) {
        return {};
    }
    const FavorRecord* folder = pick_default_favorite_folder(**records);
    return folder ? folder->id : std::string();
}

// The id is encoded because it becomes a query value: "a&b" gives "/panel?favorId=a%26b&embed=1",
// where a bare "&" would end the parameter after "a". A blank folder gives the plain "/panel".
std::string panel_route(std::string_view folder) {
    const std::string_view trimmed = trim_unicode(folder);
    if (trimmed.empty()) {
        return "/panel";
    }
    return "/panel?favorId=" + percent_encode_component(trimmed) + "&embed=1";
}

}  // namespace

// With no journal path it succeeds at once, without needing an open store and without refreshing
// the host's cached settings.
OperationResult<void> settle_root_order_journal(const FavoritesContext& favorites) {
    if (!favorite_drag_journal_path(favorites.layout->root)) {
        return {};
    }
    if (!favorites.store) {
        return failed(display_core_error(CoreError::io("the store is not open")));
    }
    FavorSettings settled;
    // The store lock is a temporary inside the lambda, so it is released before the host's copy is
    // replaced below.
    if (auto done =
            [&] {
                return settle_favorite_drag_journal_for_new_order(*favorites.store->lock(),
                                                                  *favorites.layout, settled);
            }();
        !done) {
        return failed(std::move(done.error()));
    }
    // Reached only once the journal is settled; a failure above leaves the host's copy as it was.
    favorites.host->replace_favor_settings(std::move(settled));
    return {};
}

std::vector<std::string> load_panel_root_order(const FavoritesContext& favorites,
                                               std::span<const FavorRecord> records) {
    // Held to the end, so that settling, comparing, saving and replacing the order are one step to
    // other holders of the drag lock. A caller must not already hold it, nor the HostState or
    // store lock.
    std::lock_guard drag(*favorites.drag_lock);
    if (auto settled = settle_root_order_journal(favorites); !settled) {
        if (favorites.log) {
            favorites.log->warn("could not settle the favorites drag journal: {}",
                                settled.error().message);
        }
        // With the journal unsettled, the order is worked out from the cached settings for this
        // caller only; nothing is written, since a writer of the order has to settle the journal
        // first.
        return ordered_root_folders(records, favorites.host->favor_settings().root_children);
    }
    const std::filesystem::path path = favor_config_file(*favorites.layout);
    // Read after settling, which may just have replaced the host's settings; an earlier copy could
    // write an outdated order back.
    FavorSettings settings = favorites.host->favor_settings();
    // With A, B, C saved, C gone and D new, this gives A, B, D; that differs from the saved list,
    // so it is written below. An unchanged list returns without touching the file.
    std::vector<std::string> derived = ordered_root_folders(records, settings.root_children);
    if (derived == settings.root_children) {
        return derived;
    }
    settings.root_children = derived;
    // The file is written before the host's copy changes. After a failed write the copy still
    // holds the old list, so the next call finds the difference again and retries the save.
    if (auto saved = save_favor_config(path, settings); !saved) {
        if (favorites.log) {
            favorites.log->warn("could not save derived panel root order: {}", saved.error());
        }
        return derived;
    }
    favorites.host->replace_favor_settings(std::move(settings));
    return derived;
}

OperationResult<Json> show_favor_panel(const HostCore& host, const Json& params) {
    const std::optional<std::string> favor_id = trimmed_string_member(params, "favorId");
    const std::optional<std::string> folder_id = trimmed_string_member(params, "folderId");
    const FavoritesContext& favorites = favorites_context(host);
    auto records = read_stored_favorites(favorites);
    if (!records) {
        return failed(display_core_error(records.error()));
    }
    // Called before the HostState lock is taken further down, because it takes the drag lock,
    // which comes first in the lock order.
    const std::vector<std::string> order = load_panel_root_order(favorites, **records);

    std::string root;
    std::string opened;
    // Both pointers lead into the records read above, which live until the function returns.
    // folder_favorite is dereferenced whenever folder_root is set, so find_panel_root has to give
    // both or neither.
    const auto [folder_root, folder_favorite] =
        folder_id ? find_panel_root(**records, *folder_id)
                  : std::pair<const FavorRecord*, const FavorRecord*>{nullptr, nullptr};
    const auto named_folder = [&]() -> const FavorRecord* {
        if (!favor_id) {
            return nullptr;
        }
        for (const FavorRecord& record : **records) {
            if (record.id == *favor_id) {
                // An id that names a favorite which is not a folder counts as not given, and the
                // first panel root is opened instead.
                return record.is_folder ? &record : nullptr;
            }
        }
        return nullptr;
    }();
    // folderId wins over favorId. With folder S inside root R, folderId S gives root R and opened
    // S, while favorId S alone gives S for both.
    if (folder_root) {
        root = folder_root->id;
        opened = folder_favorite->id;
    } else if (named_folder) {
        root = opened = named_folder->id;
    } else {
        const std::vector<const FavorRecord*> roots =
            sort_panel_roots(list_top_level_folders(**records), order);
        if (roots.empty()) {
            // Returns before the host or panel state is touched, so a panel already on screen
            // keeps its folder and route.
            return failed(std::string(kPanelNotFound));
        }
        root = opened = roots.front()->id;
    }

    {
        auto state = host.state->lock();
        const SurfaceRequests& surfaces = *host.services->surfaces;
        // Drops panel requests still waiting in the queue, so that an earlier hide is not carried
        // out after this showing.
        surfaces.discard_surface_requests(*state, kPanelSurfaceName);
        // Queued before the panel is marked shown, so that a process without the panel window
        // refuses the request and leaves the panel's state as it was.
        if (auto pushed = surfaces.push_surface_request(
                *state, {.kind = kind_byte(SurfaceRequestKind::ShowPanel),
                         .name = "The favorite panel's showing"});
            !pushed) {
            return failed(std::move(pushed.error()));
        }
        // Taken inside the HostState lock, as the panel's lock order demands; the routing fields,
        // the route and the queued request then change together for code holding the HostState
        // lock.
        auto panel = host.panel->lock();
        panel->window_visible = true;
        // A new generation lets a press recorded before this showing be told from one made during
        // it.
        ++panel->presentation_generation;
        panel->folder_id = opened;
        panel->shown_without_focus = true;
        panel->fake_focus = true;
        state->last_host_command = "openPanel";
        state->surface_routes[std::string(kPanelSurfaceName)] = panel_route(opened);
        // A location the panel verb already chose is kept; the configured one only fills the gap.
        if (!panel->pending_location) {
            panel->pending_location = state->global_config.panel.show_window_location1;
        }
    }
    Json reply = Json::object();
    reply["ok"] = true;
    reply["shown"] = true;
    // favorId answers with the panel root and folderId with the folder opened inside it; they are
    // equal when the root itself is opened.
    reply["favorId"] = root;
    reply["folderId"] = opened;
    return reply;
}

void hide_favor_panel(const HostCore& host) {
    auto state = host.state->lock();
    const SurfaceRequests& surfaces = *host.services->surfaces;
    surfaces.discard_surface_requests(*state, kPanelSurfaceName);
    // The panel lock lasts for this statement only. folder_id and the stored route are left alone,
    // so they still name the folder last opened.
    host.panel->lock()->mark_hidden();
    // A hide needs nothing where no panel window exists: a refusal is dropped.
    (void)surfaces.push_surface_request(*state, {.kind = kind_byte(SurfaceRequestKind::HidePanel),
                                                 .name = "The favorite panel's hiding"});
}

std::string resolve_verb_favorite_id(const FavoritesContext& favorites, std::string_view argument) {
    const std::string_view trimmed = trim_unicode(argument);
    if (trimmed.empty()) {
        return default_folder_id(favorites);
    }
    // Only an argument that parses as a 32-bit integer is checked against the store; other text,
    // such as "abc", is passed on unchecked.
    if (!parse_decimal<std::int32_t>(trimmed)) {
        return std::string(trimmed);
    }
    if (favorites.store && select_favor_item_by_id(*favorites.store->lock(), trimmed)) {
        return std::string(trimmed);
    }
    // The lookup's store lock ended with the condition above, so default_folder_id can take it
    // again. A closed store or a failed lookup also ends here.
    return default_folder_id(favorites);
}

// An unknown id is not a failure here, since show_favor_panel falls back to the first panel root.
// The toast appears when the favorites cannot be read, there is no root, or the window request is
// refused.
Json show_panel_for_verb(const HostCore& host, std::string_view argument) {
    const std::string id = resolve_verb_favorite_id(favorites_context(host), argument);
    auto shown = show_favor_panel(host, Json{{"favorId", id}, {"folderId", id}});
    if (shown) {
        return std::move(*shown);
    }
    show_warning_toast(host, panel_page_missing_text(host));
    Json reply = Json::object();
    // ok stays true although nothing was shown, so a caller has to read "shown" to learn the
    // outcome.
    reply["ok"] = true;
    reply["shown"] = false;
    return reply;
}

OperationResult<Json> move_favor_item(const FavoritesContext& favorites, const Json& params) {
    auto item_id = require_non_empty_string_member(params, "itemId");
    if (!item_id) {
        return std::unexpected(OperationError::invalid_params(std::move(item_id.error())));
    }
    auto target_id = require_non_empty_string_member(params, "targetFolderId");
    if (!target_id) {
        // parentId is tried when targetFolderId is missing or empty; if both fail, the error
        // returned is the one for parentId.
        target_id = require_non_empty_string_member(params, "parentId");
        if (!target_id) {
            return std::unexpected(OperationError::invalid_params(std::move(target_id.error())));
        }
    }
    // A reserved folder takes no items: the request asks for what cannot be.
    if (is_reserved_folder_ref(*target_id)) {
        return std::unexpected(OperationError::invalid_params(std::string(kOperationFailed)));
    }
    const std::optional<std::string> before_id = trimmed_string_member(params, "beforeItemId");
    if (!favorites.store) {
        return failed(display_core_error(CoreError::io("the store is not open")));
    }

    bool was_parentless = false;
    std::vector<FavorRecord> written;
    {
        // One hold of the store lock covers the checks and the write, so other holders cannot
        // change the folders in between. It ends with this block, before load_panel_root_order
        // takes the drag lock.
        auto store = favorites.store->lock();
        auto item = select_favor_item_by_id(*store, *item_id);
        if (!item) {
            return std::unexpected(describe_panel_item_error(item.error()));
        }
        auto target = select_favor_item_by_id(*store, *target_id);
        if (!target) {
            return std::unexpected(describe_panel_folder_error(target.error()));
        }
        if (!target->is_folder) {
            return failed(std::string(kOperationFailed));
        }
        // Only a folder can end up inside itself. The walk climbs from the target through its
        // parents: moving A into C, where C is in B and B is in A, visits C, B, then A and is
        // refused.
        if (item->is_folder) {
            std::optional<std::string> current = *target_id;
            std::unordered_set<std::string> visited;
            while (current) {
                if (*current == *item_id) {
                    return failed(std::string(move_into_itself_message()));
                }
                // Ends the walk when stored parents already form a loop that does not contain the
                // moved folder, such as X in Y and Y in X; without it the walk would never finish.
                if (!visited.insert(*current).second) {
                    return failed(std::string(move_cycle_message()));
                }
                auto ancestor = select_favor_item_by_id(*store, *current);
                if (!ancestor) {
                    return failed(display_core_error(ancestor.error()));
                }
                current = ancestor->parent_id;
            }
        }
        // Noted before parent_id is overwritten below, as it decides whether the root order needs
        // refreshing.
        was_parentless = !item->parent_id;
        // A move within the same folder skips this step; otherwise the folder would be written
        // twice, as old parent and as target, from two separately edited copies.
        if (item->parent_id && *item->parent_id != *target_id) {
            auto old_parent = select_favor_item_by_id(*store, *item->parent_id);
            if (old_parent) {
                std::erase(old_parent->children, *item_id);
                written.push_back(std::move(*old_parent));
            } else if (old_parent.error().kind != CoreErrorKind::NotFound) {
                return failed(display_core_error(old_parent.error()));
            }
        }
        reposition_child_id(target->children, *item_id, before_id);
        item->parent_id = *target_id;
        written.push_back(std::move(*target));
        written.push_back(std::move(*item));
        // The first write of the move: the refusals and read errors above leave the store as it
        // was.
        if (auto stored = update_favor_items(*store, written); !stored) {
            return failed(display_core_error(stored.error()));
        }
    }
    if (was_parentless) {
        // The item has left the top level, so the saved root order may still list it. The records
        // are read again to include the move, and the call below is made for its saving, not its
        // result.
        auto records = read_stored_favorites(favorites);
        if (!records) {
            return failed(display_core_error(records.error()));
        }
        (void)load_panel_root_order(favorites, **records);
    }
    std::vector<std::string> ids;
    for (const FavorRecord& record : written) {
        ids.push_back(record.id);
    }
    emit_favorites_changed(favorites, ids);
    return Json{{"ok", true}};
}

std::optional<std::string> read_parent_or_favor_id(const Json& params) {
    return trimmed_string(first_json_member(params, {"parentId", "favorId"}));
}

// Takes the store lock itself and releases it on return, so it is called with that lock free.
Result<FavoriteRecords> read_stored_favorites(const FavoritesContext& favorites) {
    if (!favorites.store) {
        return std::unexpected(CoreError::io("the store is not open"));
    }
    return read_favorite_records(*favorites.store->lock(), favorites.records.get());
}

std::string_view move_into_itself_message() {
    return process_ui_text("不能将收藏夹移动到自身或子文件夹中。",
                           "A folder cannot be moved into itself or one of its folders.");
}

// Given when the chain above the target repeats without reaching the moved folder; reaching it
// gives the message above instead.
std::string_view move_cycle_message() {
    return process_ui_text("目标收藏夹结构存在循环，无法移动。",
                           "The target folders form a loop, so nothing can be moved there.");
}

}  // namespace qm
