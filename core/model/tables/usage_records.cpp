#include "core/model/tables/usage_records.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/model/tables/payload_tables.h"
#include "core/model/tables/table_support.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"

namespace qm {

using tables::store_failure;

Result<ItemUsage> select_usage_info(StoreConnection& store, std::string_view usage_key) {
    const std::array<SqlValue, 1> params = {std::string(usage_key)};
    auto row = tables::query_first_row(
        store, "SELECT last_use_time, usage_count FROM usage_info WHERE id=?1", params);
    if (!row) {
        return std::unexpected(std::move(row.error()));
    }
    if (!*row) {
        return ItemUsage{};
    }
    const SqliteStatement& query = **row;
    const std::int64_t last_use_millis = query.column_int64(0);
    const auto usage_count = static_cast<std::int32_t>(query.column_int64(1));
    return ItemUsage{last_use_time_from_millis(last_use_millis, usage_count), usage_count};
}

namespace {

// Records one use now (the journal entry is written by the caller).
Result<ItemUsage> write_item_usage(StoreConnection& store, std::string_view usage_key) {
    auto current = select_usage_info(store, usage_key);
    if (!current) {
        return current;
    }
    const auto count =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(current->usage_count) + 1U);
    const std::int64_t now = unix_millis(now_utc());
    const std::array<SqlValue, 3> params = {std::string(usage_key), now,
                                            static_cast<std::int64_t>(count)};
    auto executed = execute_store_statement(
        store,
        "INSERT INTO usage_info(id, last_use_time, usage_count) VALUES(?1,?2,?3)\n"
        "ON CONFLICT(id) DO UPDATE SET last_use_time=excluded.last_use_time, "
        "usage_count=excluded.usage_count",
        params);
    if (!executed) {
        return store_failure(executed.error());
    }
    return ItemUsage{from_unix_millis(now), count};
}

}  // namespace

Result<ItemUsage> record_item_usage(StoreConnection& store, std::string_view usage_key) {
    // A history item's usage is merged into its record: the journal names the item.
    std::vector<std::string> ids;
    if (usage_key.starts_with(kClipUsageKeyPrefix)) {
        ids.emplace_back(usage_key.substr(kClipUsageKeyPrefix.size()));
    }
    return journaled_clip_write(store, std::move(ids),
                                [&] { return write_item_usage(store, usage_key); });
}

void record_clip_item_use(const SharedStore& store, std::string_view item_id) {
    std::string usage_key(kClipUsageKeyPrefix);
    usage_key += item_id;
    auto connection = store->lock();
    (void)record_item_usage(*connection, usage_key);
}

}  // namespace qm
