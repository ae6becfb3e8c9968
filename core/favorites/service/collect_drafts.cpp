#include "core/favorites/service/collect_drafts.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/menu_actions.h"
#include "core/config/data_layout.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/drafts/collect_draft_table.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/history/items/item_requests.h"
#include "core/model/favor_item_views.h"
#include "core/model/tables/favor_table.h"
#include "core/search/matching/text_match.h"
#include "core/store/store_connection.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/uuid.h"

namespace qm {
namespace {

// The draft id of a request: a non-empty "draftId", else the item id members.
OperationResult<std::string> read_draft_id(const Json& request) {
    if (std::optional<std::string> id = non_empty_string_member(request, "draftId")) {
        return std::move(*id);
    }
    return require_item_id(request);
}

OperationError draft_not_found() {
    return OperationError::not_found(std::string(kDraftNotFoundMessage));
}

// The folders of the tree, grouped by parent ("" for the top level), each group by name
// lower-cased and compared byte-wise, equal names in store order.
FolderTree build_folder_tree(const std::vector<FavorRecord>& records) {
    std::map<std::string, std::vector<std::pair<std::string, const FavorRecord*>>, std::less<>>
        groups;
    for (const FavorRecord& record : records) {
        if (record.is_folder) {
            groups[record.parent_id.value_or(std::string())].emplace_back(
                lower_case_chars(record.name), &record);
        }
    }
    FolderTree tree;
    for (auto& [parent, folders] : groups) {
        std::ranges::stable_sort(folders, {}, &std::pair<std::string, const FavorRecord*>::first);
        std::vector<FolderTreeChild>& children = tree[parent];
        for (const auto& [name, folder] : folders) {
            children.push_back(FolderTreeChild{folder->id, folder->name});
        }
    }
    return tree;
}

bool takes_content(ClipKind kind) {
    return kind == ClipKind::TextClipItem || kind == ClipKind::HtmlClipItem ||
           kind == ClipKind::QQRichTextItem;
}

// The request's edits of the draft's name, icon and body.
void apply_commit_edits(const Json& request, FavorRecord& record) {
    const std::optional<std::string> title = string_member(request, "title");
    record.name = title ? std::string(trim_unicode(*title)) : std::string();
    if (const Json* icon = json_member(request, "icon"); icon != nullptr && !icon->is_null()) {
        record.icon = icon->is_string() ? icon->get<std::string>() : std::string();
    }
    if (takes_content(record.kind)) {
        record.body_text = string_member(request, "content").value_or(std::string());
    }
}

// The stored id of the folder the commit names: the record with that exact id, which must be a
// folder; else the first folder whose id equals it ignoring ASCII case.
OperationResult<std::string> resolve_draft_parent(const FavoritesContext& favorites,
                                                  StoreConnection& store,
                                                  const std::string& parent_id) {
    if (auto found = select_favor_item_by_id(store, parent_id)) {
        if (!found->is_folder) {
            return std::unexpected(OperationError::failed(std::string(kInvalidDraftParentMessage)));
        }
        return std::move(found->id);
    }
    auto all = read_favorite_records(store, favorites.records.get());
    if (!all) {
        return std::unexpected(OperationError::from_core(all.error()));
    }
    for (const FavorRecord& record : **all) {
        if (record.is_folder && equals_ascii_ci(record.id, parent_id)) {
            return record.id;
        }
    }
    return std::unexpected(OperationError::failed(std::string(kInvalidDraftParentMessage)));
}

}  // namespace

std::string create_collect_draft(const FavoritesContext& favorites, FavorRecord record) {
    std::string id = new_uuid_hex();
    favorites.collect_drafts->lock().put(id, std::move(record));
    return id;
}

OperationResult<Json> get_collect_draft(const FavoritesContext& favorites, const Json& request) {
    QM_ASSIGN_OR_RETURN(const std::string draft_id, read_draft_id(request));
    std::optional<FavorRecord> record;
    {
        auto drafts = favorites.collect_drafts->lock();
        drafts.sweep();
        record = drafts.renew(draft_id);
    }
    if (!record) {
        return std::unexpected(draft_not_found());
    }
    const SharedStore store = favorites.store;
    auto all = [&] { return read_favorite_records(*store->lock(), favorites.records.get()); }();
    if (!all) {
        return std::unexpected(OperationError::from_core(all.error()));
    }
    std::vector<Json> choices;
    append_folder_choices("", 0, {}, build_folder_tree(**all), choices);
    Json reply = Json::object();
    reply["detail"] = build_favor_item_detail(*record);
    reply["folderChoices"] = Json(std::move(choices));
    return reply;
}

OperationResult<Json> commit_collect_draft(const FavoritesContext& favorites, const Json& request) {
    QM_ASSIGN_OR_RETURN(const std::string draft_id, read_draft_id(request));
    const std::optional<std::string> parent_id = trimmed_string_member(request, "parentId");
    if (!parent_id) {
        return std::unexpected(OperationError::invalid_params("parentId is required."));
    }
    const std::int32_t index = read_request_insert_position(request, 0);

    // The table stays locked until the draft is stored and dropped, so that it is stored once.
    auto drafts = favorites.collect_drafts->lock();
    drafts.sweep();
    std::optional<FavorRecord> record = drafts.renew(draft_id);
    if (!record) {
        return std::unexpected(draft_not_found());
    }
    apply_commit_edits(request, *record);
    {
        const SharedStore store = favorites.store;
        auto access = store->lock();
        QM_ASSIGN_OR_RETURN(record->parent_id,
                            resolve_draft_parent(favorites, *access, *parent_id));
        if (auto inserted = insert_favor_items(*access, std::span(&*record, 1), index); !inserted) {
            return std::unexpected(OperationError::from_core(inserted.error()));
        }
    }
    (void)drafts.remove(draft_id);
    const std::string ids[] = {record->id};
    emit_favorites_changed(favorites, ids);
    return Json{{"ok", true}};
}

OperationResult<Json> discard_collect_draft(const FavoritesContext& favorites,
                                            const Json& request) {
    QM_ASSIGN_OR_RETURN(const std::string draft_id, read_draft_id(request));
    (void)favorites.collect_drafts->lock().remove(draft_id);
    return Json{{"ok", true}};
}

}  // namespace qm
