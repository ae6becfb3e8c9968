#pragma once
// Editing one stored favorite: its title and the content members that fit its kind, guarded by
// the revision the caller read.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;

// Updates the favorite named by id (else itemId, else endId): title (or name when there is no
// title member) for every favorite; for items that are not favorites entries, the content
// members of its kind (bodyText or content, htmlData, htmlSourceUrl, qqRichText, filePaths,
// stepData, command, executeParam, linkUrl, linkTitle); always updateTime. A string
// expectedRevision other than the stored revision is refused as a write conflict and nothing is
// written. Answers the detail object of the favorite as stored and queues "favoritesChanged"
// for its id.
OperationResult<Json> update_favor_item(const FavoritesContext& favorites, const Json& params);

}  // namespace qm
