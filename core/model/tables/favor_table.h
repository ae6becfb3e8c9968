#pragma once
// The typed operations on the favorites table favor_item: one column per FavorRecord field, the
// tree kept twice (each row's parent_id and each folder's ordered children list) and maintained
// together. In a native store a folder's list is its children column followed by the children
// appended since the column was last written (rows of favor_child_tail), so that adding at the
// end costs the rows it adds; the reads hand out the whole list. The operations are the same for a
// native store and for the older edition's documents (through the legacy cache, whose revision
// reads carry into the records).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/favor_record.h"
#include "core/util/core_error.h"

namespace qm {

struct StoreConnection;
class SqliteStatement;

// Stores a favorite and puts its id into its parent's children list at `position` (at the end
// when negative or past the end; left alone when already there). A parent without a row is not
// touched; the parent is not required to be a folder.
Result<void> insert_favor_item_row(StoreConnection& store, const FavorRecord& record,
                                   std::int32_t position);
// Stores the favorites in one transaction, the first at `position` and each next one after it.
// Each record's parent must be an existing folder (else the not-found error with its id).
Result<void> insert_favor_items(StoreConnection& store, std::span<const FavorRecord> records,
                                std::int32_t position);

// The favorite with the id; no row is the not-found error.
Result<FavorRecord> select_favor_item_by_id(StoreConnection& store, std::string_view id);
// Whether the favorite with the id is a folder, without reading its children; no row is the
// not-found error.
Result<bool> select_favor_item_is_folder(StoreConnection& store, std::string_view id);
// Every favorite, oldest first.
Result<std::vector<FavorRecord>> select_all_favor_items(StoreConnection& store);
// The favorites with the ids, each as select_all_favor_items reads it, in no particular order;
// ids without a row are left out.
Result<std::vector<FavorRecord>> select_favor_items_by_ids(StoreConnection& store,
                                                           const std::vector<std::string>& ids);

// Rewrites the favorite's row (all but its creation time); an id without a row is the not-found
// error. In legacy mode the record's storage revision must still be the document's.
Result<void> update_favor_item_row(StoreConnection& store, const FavorRecord& record);
// Rewrites every favorite in one transaction: all of them or none.
Result<void> update_favor_items(StoreConnection& store, std::span<const FavorRecord> records);
// The same inside the caller's open transaction (one statement for all rows); the caller's
// rollback undoes a failure's earlier rows.
Result<void> update_favor_items_in_transaction(StoreConnection& store,
                                               std::span<const FavorRecord> records);

// Deletes each favorite with everything below it and removes the deleted ids from the remaining
// children lists, in one transaction; returns the requested ids that had a row, in request order.
Result<std::vector<std::string>> delete_favor_subtrees(StoreConnection& store,
                                                       std::span<const std::string> ids);

// Maps the current row of a favorites read (the 20 columns that the reads above select, the
// last one being the legacy revision or NULL) to a record.
Result<FavorRecord> read_favor_item_row(const SqliteStatement& row);

}  // namespace qm
