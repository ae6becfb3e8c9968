#include "core/favorites/records/favorite_records_cache.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

Expected<FavoriteRevisionItems, std::string> write_revision_items(
    std::span<const FavorRecord> records) {
    auto written = FavoritesRevisionItems::of(records);
    if (!written) {
        return std::unexpected(std::move(written.error()));
    }
    return std::make_shared<const FavoritesRevisionItems>(std::move(*written));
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
    auto items = revision_items(records);
    if (!items) {
        return std::unexpected(std::move(items.error()));
    }
    std::string computed = (*items)->revision(root_order);
    std::scoped_lock lock(mutex_);
    if (entry_ && entry_->records == records) {
        entry_->revision_roots.emplace(root_order.begin(), root_order.end());
        entry_->revision = computed;
    }
    return computed;
}

Expected<FavoriteRevisionItems, std::string> FavoriteRecordsCache::revision_items(
    const FavoriteRecords& records) {
    {
        std::scoped_lock lock(mutex_);
        if (entry_ && entry_->records == records && entry_->items) {
            return entry_->items;
        }
    }
    auto items = write_revision_items(*records);
    if (!items) {
        return items;
    }
    std::scoped_lock lock(mutex_);
    if (entry_ && entry_->records == records) {
        entry_->items = *items;
    }
    return items;
}

void FavoriteRecordsCache::adopt(StoreConnection& store, FavoriteRecords records,
                                 std::vector<std::string> root_order, std::string revision,
                                 FavoriteRevisionItems items) {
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
                   .revision = std::move(revision),
                   .items = std::move(items)};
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
Expected<FavoriteRevisionItems, std::string> favorite_revision_items(const FavoriteRecords& records,
                                                                     FavoriteRecordsCache* cache) {
    if (cache != nullptr) {
        return cache->revision_items(records);
    }
    return write_revision_items(*records);
}

Result<FavoriteRecords> reread_favorite_rows(StoreConnection& store, const FavoriteRecords& before,
                                             const std::vector<std::string>& rewritten) {
    if (rewritten.empty()) {
        return before;
    }
    auto rows = select_favor_items_by_ids(store, rewritten);
    if (!rows) {
        return std::unexpected(std::move(rows.error()));
    }
    std::unordered_map<std::string_view, FavorRecord*> by_id;
    by_id.reserve(rows->size());
    for (FavorRecord& row : *rows) {
        by_id.emplace(row.id, &row);
    }
    const std::unordered_set<std::string_view> wanted(rewritten.begin(), rewritten.end());
    std::vector<FavorRecord> records;
    records.reserve(before->size());
    std::size_t placed = 0;
    for (const FavorRecord& record : *before) {
        if (!wanted.contains(record.id)) {
            records.push_back(record);
            continue;
        }
        const auto found = by_id.find(record.id);
        if (found == by_id.end()) {
            continue;  // deleted
        }
        if (found->second == nullptr) {
            return read_from_store(store);  // an id twice: leave the order to the store
        }
        records.push_back(std::move(*found->second));
        found->second = nullptr;
        ++placed;
    }
    if (placed != rows->size()) {
        return read_from_store(store);  // a new row: its place among equal times is the store's
    }
    return std::make_shared<const std::vector<FavorRecord>>(std::move(records));
}

}  // namespace qm
