#pragma once
// Legacy-mode operations on the older edition's document rows themselves: the revision check
// before an update, and the rewrite of a copied favorite's document from its source document.
// Both succeed at once and touch nothing in native mode.

#include <optional>
#include <string>
#include <string_view>

#include "core/model/favor_record.h"
#include "core/store/store_error.h"

namespace qm {

struct StoreConnection;

// Fails unless the legacy row of `table` ("clip_item" or "favor_item") with `id` still has the
// revision the caller read (`expected_revision`, the record's storageRevision).
StoreResult<void> check_legacy_revision(StoreConnection& connection, std::string_view table,
                                        std::string_view id,
                                        const std::optional<std::string>& expected_revision);

// Rewrites the legacy document of a favorite just copied from the item `source_id` of
// `source_table` ("clip_item" or "favor_item") so that it keeps everything of the source
// document, and refreshes the favorite's cache row.
StoreResult<void> write_back_favor_document(StoreConnection& connection,
                                            std::string_view source_table,
                                            std::string_view source_id,
                                            const FavorRecord& favorite);

}  // namespace qm
