#pragma once
// Collect drafts on the host: the collect verb parks a favorite built from captured content as a
// draft; the new-favorite page reads it with the folders it may go into and commits it to one
// of them (or discards it). Drafts live in HostCore::collect_drafts, 30 minutes from their last
// use. Lock order: the draft table, then the HostState lock, then the store.

#include <string>

#include "core/model/favor_record.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;

inline constexpr std::string_view kDraftNotFoundMessage = "Draft not found or expired.";
inline constexpr std::string_view kInvalidDraftParentMessage = "Invalid parent folder.";

// Keeps the record as a new draft; the draft's id (32 lower-case hex digits).
std::string create_collect_draft(const FavoritesContext& favorites, FavorRecord record);

// favor.collectDraft.get: {draftId (else id, itemId, endId)}. Renews the draft and replies
// {"detail": its favorite's detail, "folderChoices": every folder reachable from the top level,
// depth first, siblings by name ignoring case}.
OperationResult<Json> get_collect_draft(const FavoritesContext& favorites, const Json& request);

// favor.collectDraft.commit: {draftId, parentId, title, icon, content, insertIndex (default
// 0)}. Stores the draft (its name, icon and, for text kinds, body as the request gives them) in
// the folder, drops it and queues "favoritesChanged". The checks come in this order: the draft
// id, "parentId is required.", kDraftNotFoundMessage, kInvalidDraftParentMessage; a failure
// after the draft was found keeps it for another try. Replies {"ok": true}.
OperationResult<Json> commit_collect_draft(const FavoritesContext& favorites, const Json& request);

// favor.collectDraft.discard: {draftId (else the item id)}. Drops the draft when there is one;
// replies {"ok": true} either way.
OperationResult<Json> discard_collect_draft(const FavoritesContext& favorites, const Json& request);

}  // namespace qm
