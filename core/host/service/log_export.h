#pragma once
// The log file's name and the export of the newest log: at most its last 512 KiB, read while
// the logger may still be writing it, with a short header naming the file and the export time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

struct HostCore;

// The log base name: the logger writes <logs>/stowlark-host.log (log_file_path), and the export
// takes every "stowlark-host*.log" of the logs folder (any ASCII letter case), so rotated copies
// qualify too.
inline constexpr std::string_view kLogBaseName = "stowlark-host";
// At most this many bytes from the end of the log are exported.
inline constexpr std::uint64_t kLogExportTailBytes = 524288;

// The logger's file: the logs folder joined with kLogBaseName + ".log".
std::filesystem::path log_file_path(const std::filesystem::path& logs_folder);

// The qualifying log file with the latest last-write time (the first listed on equal times);
// none when there is none or the folder cannot be listed.
std::optional<std::filesystem::path> find_newest_log_file(const std::filesystem::path& logs_folder);

// What an export without a log file says, followed by the logs folder.
inline constexpr UiTextPair kLogFileNotFoundText{"未找到日志文件。目录：",
                                                 "No log file was found. Folder: "};

// An exported log.
struct LogExportText {
    std::string text;  // header, truncation line when cut, then the file's content as UTF-8
    std::filesystem::path path;
    bool truncated = false;

    bool operator==(const LogExportText&) const = default;
};

// Reads the newest log for export, the header stamped with `exported_at` in local time
// ("%Y-%m-%d %H:%M:%S %:z"). Fails with kLogFileNotFoundText + the folder when no log file
// qualifies, or with the system's text when the file cannot be opened or read.
Expected<LogExportText, std::string> read_log_for_export(const std::filesystem::path& logs_folder,
                                                         Instant exported_at);
// The same, stamped with the current time.
Expected<LogExportText, std::string> read_log_for_export(const std::filesystem::path& logs_folder);

// The newest log of the host's logs folder as {"path", "text", "truncated"}, or the error text
// of read_log_for_export unchanged.
Expected<Json, std::string> export_latest_log(const HostCore& host);

}  // namespace qm
