#pragma once
// The favorites of the last full read, kept per host and shared by every reader while the store
// still has the change stamp they were read at (rows changed through the connection and
// "PRAGMA main.data_version", which moves when another program commits, and on an older
// edition's file when its documents change). A write through any operation or by another
// program therefore makes the next read go to the store again.
//
// Every call runs with the store lock held by the caller, so that the stamp, the rows and the
// swap belong together. An entry is only kept from a read outside a transaction: rows read
// after a write inside one would outlive a rollback, which leaves the stamp where it was.

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/favorites/tree/favorites_revision.h"
#include "core/model/favor_record.h"
#include "core/store/store_change_journal.h"
#include "core/util/core_error.h"
#include "core/util/expected.h"

namespace qm {

struct StoreConnection;

// Every stored favorite, in the order select_all_favor_items gives them. Never changed.
using FavoriteRecords = std::shared_ptr<const std::vector<FavorRecord>>;
// The revision items of one FavoriteRecords. Never changed.
using FavoriteRevisionItems = std::shared_ptr<const FavoritesRevisionItems>;

class FavoriteRecordsCache {
public:
    // Every stored favorite: the kept copy while the store has its stamp, else read afresh
    // (and kept, outside a transaction, when nothing moved the store while it was read).
    Result<FavoriteRecords> read(StoreConnection& store);

    // The drag revision of `records` (from read or adopt) with `root_order`, computed once per
    // kept copy and order.
    Expected<std::string, std::string> revision(const FavoriteRecords& records,
                                                std::span<const std::string> root_order);

    // The revision items of `records` (from read or adopt), written once per kept copy.
    Expected<FavoriteRevisionItems, std::string> revision_items(const FavoriteRecords& records);

    // Keeps `records`, which the caller knows the store holds now (read after its last
    // favorites write of a transaction it committed since), with their revision under
    // `root_order` and, when given, their revision items. Nothing is kept when the stamp cannot
    // be read or a transaction is open.
    void adopt(StoreConnection& store, FavoriteRecords records, std::vector<std::string> root_order,
               std::string revision, FavoriteRevisionItems items = nullptr);

private:
    struct Entry {
        StoreChangeStamp stamp{};
        FavoriteRecords records;
        // The last revision computed for these records, with the order it was computed for.
        std::optional<std::vector<std::string>> revision_roots;
        std::string revision;
        FavoriteRevisionItems items;  // written when first asked for
    };

    std::mutex mutex_;
    std::optional<Entry> entry_;
};

// The favorites through `cache` when there is one, else read from the store.
Result<FavoriteRecords> read_favorite_records(StoreConnection& store,
                                              FavoriteRecordsCache* cache);

// The drag revision of `records` with `root_order`: through `cache` when there is one (once per
// kept copy and order), else computed.
Expected<std::string, std::string> favorite_records_revision(
    const FavoriteRecords& records, std::span<const std::string> root_order,
    FavoriteRecordsCache* cache);
// The revision items of `records`: through `cache` when there is one, else written.
Expected<FavoriteRevisionItems, std::string> favorite_revision_items(const FavoriteRecords& records,
                                                                     FavoriteRecordsCache* cache);

// Every stored favorite after writes of the caller's open transaction, when `before` was every
// stored favorite before them and the writes changed only the rows of `rewritten` (updated,
// inserted or deleted): `before` with those rows read again in place. Rows keep their place in
// the full read's order (creation time, then the order rows were first stored in: an update
// never moves a row), so the copy equals a full read; a row that is new to `before` makes it a
// full read.
Result<FavoriteRecords> reread_favorite_rows(StoreConnection& store, const FavoriteRecords& before,
                                             const std::vector<std::string>& rewritten);


}  // namespace qm
