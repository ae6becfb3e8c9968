#pragma once
// The process's loggers. Before the host starts, the process logs through a minimal logger that
// lets only warnings and errors through to standard error. The host start replaces it with the
// native host log: standard error plus the log file in the logs folder (or standard output alone
// when the file cannot be opened), filtered by SPDLOG_LEVEL.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace qm {

// The name of the native host logger, shown as the target of its lines.
inline constexpr std::string_view kHostLoggerName = "stowlark-host";
// The variable whose level directives filter the native host log.
inline constexpr std::string_view kLogFilterVariable = "SPDLOG_LEVEL";

// A logger that writes "WARN: message" and "ERROR: message" lines (one write per record) to
// `stream` and drops every record below warning.
std::shared_ptr<spdlog::logger> make_stderr_logger(std::FILE* stream);

// Installs make_stderr_logger(stderr) as spdlog's default logger.
void install_stderr_logger();

// The native host log file: the logs folder joined with "stowlark-host.log".
std::filesystem::path host_log_file_path(const std::filesystem::path& logs_folder);

// The log is rotated by size, so that no client can fill the disk through it: before a line
// would take the file past kHostLogMaxFileBytes, the file becomes "stowlark-host.1.log" (the
// older copies move up to ".2", the oldest is dropped) and a fresh "stowlark-host.log" is begun
// with the same permissions. So the logs folder holds at most 1 + kHostLogRotatedFiles files of
// at most 5 MiB each (15 MiB).
inline constexpr std::uint64_t kHostLogMaxFileBytes = 5 * 1024 * 1024;
inline constexpr std::size_t kHostLogRotatedFiles = 2;

// The name of the index-th older copy of the log (1 is the newest of them):
// "stowlark-host.1.log", the form spdlog's rotating file sink gives.
std::filesystem::path rotated_host_log_file_path(const std::filesystem::path& logs_folder,
                                                 std::size_t index);

// The level an SPDLOG_LEVEL value gives the native host logger: comma-separated directives,
// each a level name ("trace", "debug", "info", "warn", "err", "critical", "off", ...) or
// "logger=level"; the directive naming the host logger wins over an unnamed one. Info when the
// value is absent, empty, names no level for this logger, or any directive does not parse.
spdlog::level::level_enum host_log_level(std::optional<std::string_view> filter);

// What make_native_host_logger needs from the process, so tests can give their own streams.
struct HostLogSettings {
    std::optional<std::string> filter;  // the SPDLOG_LEVEL value
    bool colour = true;                 // colour codes on the console stream
    std::FILE* standard_output = stdout;
    std::FILE* standard_error = stderr;
    std::uint64_t max_file_bytes = kHostLogMaxFileBytes;
    std::size_t rotated_files = kHostLogRotatedFiles;
};

// Builds the native host logger: appends to host_log_file_path(logs_folder) (created when
// missing; no colour codes there; rotated by the settings' size) and writes to standard error; when
// the file cannot be opened, writes to standard output only and logs one WARN line naming the error
// and the path. Logs the INFO start line either way. Does not install the logger.
std::shared_ptr<spdlog::logger> make_native_host_logger(const std::filesystem::path& logs_folder,
                                                        const HostLogSettings& settings);

// make_native_host_logger with the process's SPDLOG_LEVEL and NO_COLOR (colour unless it is
// set and non-empty), installed as spdlog's default logger; returns it for the host to hold.
std::shared_ptr<spdlog::logger> init_native_host_logging(const std::filesystem::path& logs_folder);

}  // namespace qm
