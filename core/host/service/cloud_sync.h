#pragma once
// Favorites cloud sync is withdrawn: its entry points still answer well-formed, but no
// synchronisation runs. The log method returns where the cloud-sync log would be and the last
// entries of the in-memory log list; the launcher verb tells the user the feature is withdrawn.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The notice every withdrawn cloud-sync entry point gives.
inline constexpr UiTextPair kCloudSyncWithdrawnNotice{"云同步功能暂时下架。",
                                                      "Cloud sync is not available for now."};
// The slot the cloud-sync verb answers for when none is given.
inline constexpr std::string_view kCloudSyncDefaultSlot = "oru.favor";
// The cloud-sync log file's name in the logs folder (named, never opened).
inline constexpr std::string_view kCloudSyncLogFileName = "cloud-sync.jsonl";

// How many log entries a request asks for: its integer "limit" held to 1..500, else 200 (no
// params, not an object, no limit, a fraction, a text, an integer beyond 64 bits).
std::size_t cloud_sync_log_limit(const Json& params);

// {"logFilePath", "entries"}: the last `limit` entries of `log` (oldest of them first).
Json cloud_sync_logs_answer(std::string_view log_file_path, std::span<const Json> log,
                            const Json& params);

// The router method favor.cloudSync.logs.get. No operation appends to the cloud-sync log while
// the feature is withdrawn, so the entries are always empty; the path names the file in the
// host's logs folder.
Json get_cloud_sync_logs(const HostCore& host, const Json& params);

// The cloud-sync launcher verb: shows the withdrawn notice as a warning toast and answers
// {"slot": the slot or "oru.favor", "success": false, "message": the notice}.
Json run_cloud_sync_verb(const HostCore& host, std::optional<std::string_view> slot);

}  // namespace qm
