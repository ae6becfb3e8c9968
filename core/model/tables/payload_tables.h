#pragma once
// The small side tables kept for other areas: LAN messages (opaque JSON payloads), the folders
// recently open in the file manager, and the executable whose icon stands for a process. Also
// the rule that turns a usage row's time and count into an optional last-use time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/core_error.h"
#include "core/util/time.h"

namespace qm {

struct StoreConnection;

// The payload column of every row of `table` (a table name of the program itself, never outside
// input), in the database's order. Rows whose value is not valid text are left out; a failure
// while stepping ends the list early.
Result<std::vector<std::string>> select_table_payloads(StoreConnection& store,
                                                       std::string_view table);

// Whether a LAN message with the id is stored.
Result<bool> count_lan_message(StoreConnection& store, std::string_view id);
// Stores a new LAN message stamped with the current time; an existing id fails.
Result<void> insert_lan_message_row(StoreConnection& store, std::string_view id,
                                    std::string_view conversation_id, std::string_view payload);
// The payload of the LAN message with the id; no row fails (it is never an empty text).
Result<std::string> select_lan_message_payload(StoreConnection& store, std::string_view id);
// The payloads of one conversation, oldest first (under the list-read rules above).
Result<std::vector<std::string>> select_lan_messages_by_conversation(
    StoreConnection& store, std::string_view conversation_id);

// The folders recently seen open, most recent first (under the list-read rules above).
Result<std::vector<std::string>> select_explorer_record_paths(StoreConnection& store);

// The most rows of closed folders kept, and the fewest.
inline constexpr std::uint32_t kMaxExplorerRecords = 2000;
// Records a closed folder (trimmed; a blank one is ignored) as the newest row: its time is now
// in Unix milliseconds, or 1 ms above the newest row when that is later (so times only grow,
// even when the clock was set back); a folder recorded before moves to the front. Then only the
// `history_limit` newest rows are kept (0 keeps 1, more than 2000 keeps 2000). The first failing
// statement ends the recording with its error.
Result<void> record_explorer_folder(StoreConnection& store, std::string_view path,
                                    std::uint32_t history_limit);

// The stored executable of a process when it still names an existing file.
Result<std::optional<std::string>> select_process_icon_exe_path(StoreConnection& store,
                                                                std::string_view process_name);
// Remembers the executable of a process (made absolute); a blank name or a path that is not an
// existing file is ignored. The same path in another ASCII letter case only refreshes the time.
Result<void> remember_process_icon_path(StoreConnection& store, std::string_view process_name,
                                        std::string_view exe_path);

// The last-use time of a usage row: absent when both values are 0 or the time lies outside the
// record date range; the Unix epoch for a time of 0 with a non-zero count.
std::optional<Instant> last_use_time_from_millis(std::int64_t millis, std::int32_t usage_count);

}  // namespace qm
