#include "core/host/service/log_export.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/local_time.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "core/util/utf.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogExtension = ".log";

// Whether a file name (valid UTF-8) names a log file: kLogBaseName ... ".log" in any ASCII case.
bool is_log_file_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    return lower.size() >= kLogBaseName.size() && lower.starts_with(kLogBaseName) &&
           lower.ends_with(kLogExtension);
}

// "2026-12-15 18:20:00 +08:00": the wall time of the local zone with its offset.
std::string local_time_stamp(Instant instant) {
    const LocalDateTime local = utc_to_local(instant);
    const int offset = local_utc_offset_seconds(instant);
    const int offset_minutes = std::abs(offset) / 60;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}{:02}:{:02}", local.year, local.month,
                       local.day, local.hour, local.minute, local.second, offset < 0 ? '-' : '+',
                       offset_minutes / 60, offset_minutes % 60);
}

// Everything from the current position to the end of the file.
Expected<std::string, std::string> read_to_end(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) {
            return bytes;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(os_error_text(errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace

fs::path log_file_path(const fs::path& logs_folder) {
    return logs_folder / (std::string(kLogBaseName) + std::string(kLogExtension));
}

std::optional<fs::path> find_newest_log_file(const fs::path& logs_folder) {
    std::error_code error;
    fs::directory_iterator entries(logs_folder, error);
    if (error) {
        return std::nullopt;
    }
    std::optional<fs::path> newest;
    fs::file_time_type newest_time;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        const fs::directory_entry& entry = *entries;
        std::error_code entry_error;
        if (!entry.is_regular_file(entry_error) || entry_error) {
            continue;
        }
        const std::string name = entry.path().filename().native();
        if (!is_valid_utf8(name) || !is_log_file_name(name)) {
            continue;
        }
        const fs::file_time_type time = entry.last_write_time(entry_error);
        if (entry_error) {
            continue;
        }
        if (!newest || time > newest_time) {
            newest = entry.path();
            newest_time = time;
        }
    }
    return newest;
}

Expected<LogExportText, std::string> read_log_for_export(const fs::path& logs_folder,
                                                         Instant exported_at) {
    const std::optional<fs::path> file = find_newest_log_file(logs_folder);
    if (!file) {
        return std::unexpected(std::string(kLogFileNotFoundText.shown()) +
                               path_utf8_text(logs_folder));
    }
    std::string text = "// Log file: " + path_utf8_text(*file) +
                       "\r\n// Exported: " + local_time_stamp(exported_at) + "\r\n\r\n";

    // A plain read-only open leaves the logger free to go on appending.
    const UniqueFd fd(::open(file->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::unexpected(os_error_text(errno));
    }
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0) {
        return std::unexpected(os_error_text(errno));
    }
    const auto size = static_cast<std::uint64_t>(end);
    const bool truncated = size > kLogExportTailBytes;
    const auto start = static_cast<off_t>(truncated ? size - kLogExportTailBytes : 0);
    if (::lseek(fd.get(), start, SEEK_SET) < 0) {
        return std::unexpected(os_error_text(errno));
    }
    auto bytes = read_to_end(fd.get());
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    if (truncated) {
        // The cut may fall inside a character; its remains decode as U+FFFD.
        text += fmt::format("// [Truncated: last ~{}KB of {}KB]\r\n\r\n",
                            kLogExportTailBytes / 1024, size / 1024);
        text += to_valid_utf8(*bytes);
    } else {
        text += to_valid_utf8(without_utf8_bom(*bytes));
    }
    return LogExportText{std::move(text), *file, truncated};
}

Expected<LogExportText, std::string> read_log_for_export(const fs::path& logs_folder) {
    return read_log_for_export(logs_folder, now_utc());
}

Expected<Json, std::string> export_latest_log(const HostCore& host) {
    const fs::path logs_folder = host.layout->logs;
    auto exported = read_log_for_export(logs_folder);
    if (!exported) {
        return std::unexpected(std::move(exported.error()));
    }
    Json result = Json::object();
    result["path"] = path_utf8_text(exported->path);
    result["text"] = std::move(exported->text);
    result["truncated"] = exported->truncated;
    return result;
}

}  // namespace qm
