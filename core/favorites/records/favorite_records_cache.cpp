#include "core/favorites/records/favorite_records_cache.h"

#include <algorithm>
#include <utility>

#include "core/favorites/tree/favorites_revision.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"

namespace qm {

namespace {

Result<FavoriteRecords> read_from_store(StoreConnection& store) {
    auto records = select_all_favor_items(store);
    if (!records) {
        return std::unexpected(std::move(records.error()));
    }
    return std::make_shared<const std::vector<FavorRecord>>(std::move(*records));
}

}  // namespace

Result<FavoriteRecords> FavoriteRecordsCache::read(StoreConnection& store) {
    auto before = read_store_change_stamp(store);
    if (!before) {
        return std::unexpected(std::move(before.error()));
    }
    {
        std::scoped_lock lock(mutex_);
        if (entry_ && entry_->stamp == *before) {
            return entry_->records;
        }
    }
    auto records = read_from_store(store);
    if (!records) {
        return records;
    }
    auto after = read_store_change_stamp(store);
    // Only the read itself may have changed rows in between (an older edition's file is
    // projected again when another program changed it); a commit by another program during
    // the read moves the data version, and then nothing is kept.
    if (after && after->second == before->second && !store_transaction_open(store)) {
        Entry replaced;
        {
            std::scoped_lock lock(mutex_);
            if (entry_) {
                replaced = std::move(*entry_);
            }
            entry_ = Entry{.stamp = *after, .records = *records};
        }
    }
    return records;
}

Expected<std::string, std::string> FavoriteRecordsCache::revision(
    const FavoriteRecords& records, std::span<const std::string> root_order) {
    {
        std::scoped_lock lock(mutex_);
        if (entry_ && entry_->records == records && entry_->revision_roots &&
            std::ranges::equal(*entry_->revision_roots, root_order)) {
            return entry_->revision;
        }
    }
    auto computed = compute_favorites_revision(*records, root_order);
    if (!computed) {
        return computed;
    }
    std::scoped_lock lock(mutex_);
    if (entry_ && entry_->records == records) {
        entry_->revision_roots.emplace(root_order.begin(), root_order.end());
        entry_->revision = *computed;
    }
    return computed;
}

void FavoriteRecordsCache::adopt(StoreConnection& store, FavoriteRecords records,
                                 std::vector<std::string> root_order, std::string revision) {
    auto stamp = read_store_change_stamp(store);
    Entry replaced;
    std::scoped_lock lock(mutex_);
    if (entry_) {
        replaced = std::move(*entry_);
        entry_.reset();
    }
    if (!stamp || store_transaction_open(store)) {
        return;
    }
    entry_ = Entry{.stamp = *stamp,
                   .records = std::move(records),
                   .revision_roots = std::move(root_order),
                   .revision = std::move(revision)};
}

Result<FavoriteRecords> read_favorite_records(StoreConnection& store,
                                              FavoriteRecordsCache* cache) {
    if (cache != nullptr) {
        return cache->read(store);
    }
    return read_from_store(store);
}

Expected<std::string, std::string> favorite_records_revision(
    const FavoriteRecords& records, std::span<const std::string> root_order,
    FavoriteRecordsCache* cache) {
    if (cache != nullptr) {
        return cache->revision(records, root_order);
    }
    return compute_favorites_revision(*records, root_order);
}

}  // namespace qm
