#pragma once
// The one connection to userdata.db: opening it, deciding between the native schema and the
// older edition's documents (legacy mode), creating and migrating the native schema, and two
// small reads on the connection.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/sqlite_statement.h"
#include "core/store/store_change_journal.h"
#include "core/util/core_error.h"
#include "core/util/fair_mutex.h"
#include "core/util/guarded.h"

namespace qm {

// What a legacy-mode connection carries besides the database.
struct LegacyBridgePart {
    // The older edition's image folder: the database file's folder joined with "Image".
    std::filesystem::path legacy_data_folder;
    // True while legacy rows are projected into the cache tables; shared with the SQL function
    // that the cache triggers consult.
    std::shared_ptr<std::atomic<bool>> cache_loading;
    // The document tables that have a RowToken column, worked out by the bridge set-up (absent
    // before it). Fixed there like the triggers: a later change of the table by the other
    // program would leave those equally stale.
    std::optional<std::vector<std::string>> row_token_tables;
};

// A clip row of the older edition's file that a projection could not read and left out.
struct UnreadableLegacyRow {
    std::string table;    // the legacy table ("clip_item")
    std::string id;       // the row's Id; an Id that is not text in SQL literal form (X'..', NULL)
    std::string message;  // why the row could not be read

    bool operator==(const UnreadableLegacyRow&) const = default;
};

// The store connection; one per process, used by one thread at a time.
struct StoreConnection {
    // Absent: native mode; present: legacy mode. Never changes after the open.
    std::optional<LegacyBridgePart> legacy;
    SqliteDatabase db;
    // While present, every read, guarded write and transaction start fails with this text.
    std::optional<std::string> latched_failure;
    // The file's data version at the last projection; -1 until the first one.
    std::int64_t last_data_version = -1;
    // Set once the legacy bridge set-up has succeeded.
    bool bridge_ready = false;
    // The rows the last committed projection could not read (none of them is in the cache);
    // every committed projection replaces the list.
    std::vector<UnreadableLegacyRow> unreadable_legacy_rows;
    // The clip rows written through the clip table's own operations (native mode only).
    StoreChangeJournal change_journal;

    bool is_legacy() const { return legacy.has_value(); }
    sqlite3* handle() const { return db.get(); }
};

// The store serves the capture, the windows and the methods alike: its lock goes to the threads
// in the order they asked for it, so that a thread writing batch after batch never keeps a
// capture waiting for more than the write in progress.
template <>
struct GuardedLock<StoreConnection> {
    using type = FairMutex;
};

// Opens (creating when missing) the database file and its folder, decides the mode, and brings
// the native schema (or, in legacy mode, the cache and side tables) up to date.
Result<StoreConnection> open_store_connection(const std::filesystem::path& database_file);

// Adds the column to favor_item when the table has no column of exactly that name.
Result<void> ensure_favor_column(StoreConnection& connection, std::string_view column,
                                 std::string_view type);

// The row count of the file's own clip_item table (the document rows in legacy mode), read
// without cache refresh, name mapping or latched state.
Result<std::int64_t> count_legacy_clip_rows(StoreConnection& connection);

// The current stamp, read without cache refresh.
Result<StoreChangeStamp> read_store_change_stamp(StoreConnection& connection);

// Runs a write of clip rows (or of what is merged into them) and records the ids it touched in
// the change journal, with the stamps read right before and right after it; the caller holds
// the store lock. A failed write is recorded too: re-reading the ids finds whatever it left. In
// legacy mode projections also write the cache tables, so nothing is recorded there.
template <typename Write>
auto journaled_clip_write(StoreConnection& connection, std::vector<std::string> ids,
                          Write&& write) {
    std::optional<StoreChangeStamp> before;
    if (!connection.is_legacy()) {
        if (auto stamp = read_store_change_stamp(connection)) {
            before = *stamp;
        }
    }
    auto result = write();
    if (before) {
        if (auto after = read_store_change_stamp(connection)) {
            connection.change_journal.record(*before, *after, std::move(ids));
        } else {
            connection.change_journal.clear();
        }
    }
    return result;
}

}  // namespace qm
