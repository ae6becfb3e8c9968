#include "ui/app/process_logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "core/host/service/log_export.h"
#include "core/util/atomic_file.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The logger of the process before the host starts: warnings and errors only, each as one line
// "WARN: message" or "ERROR: message" written at once.
class StderrSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit StderrSink(std::FILE* stream) : stream_(stream) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string_view name;
        switch (msg.level) {
            case spdlog::level::warn:
                name = "WARN";
                break;
            case spdlog::level::err:
            case spdlog::level::critical:
                name = "ERROR";
                break;
            default:
                return;
        }
        std::string line;
        line.reserve(name.size() + 2 + msg.payload.size() + 1);
        line.append(name).append(": ");
        line.append(msg.payload.data(), msg.payload.size());
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stream_);
    }

    void flush_() override {}

private:
    std::FILE* stream_;
};

std::uint64_t file_size(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// The host log file: each formatted line goes to the file in one append, under the sink's lock,
// so lines of different threads never interleave and a reader sees every line written so far.
// A line that would take the file past its bound rotates it first (process_logging.h); a line
// longer than the bound on its own still goes whole into a fresh file.
class HostLogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    HostLogFileSink(std::filesystem::path logs_folder, int fd, std::uint64_t max_bytes,
                    std::size_t rotated_files)
        : logs_folder_(std::move(logs_folder)),
          fd_(fd),
          size_(file_size(fd)),
          max_bytes_(max_bytes),
          rotated_files_(rotated_files) {}
    ~HostLogFileSink() override { ::close(fd_); }
    HostLogFileSink(const HostLogFileSink&) = delete;
    HostLogFileSink& operator=(const HostLogFileSink&) = delete;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        if (size_ > 0 && size_ + formatted.size() > max_bytes_) {
            rotate();
        }
        const char* data = formatted.data();
        std::size_t left = formatted.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;  // a full disk must not take the host down; the line is lost
            }
            data += written;
            left -= static_cast<std::size_t>(written);
            size_ += static_cast<std::uint64_t>(written);
        }
    }

    void flush_() override {}

private:
    // Moves every copy one place up (the oldest is replaced), the current file to the first
    // place, and goes on in a fresh file with the current file's permissions. When the current
    // file cannot be moved or a fresh one cannot be made, the current file is written on, and
    // the next try comes after another bound's worth of lines.
    void rotate() {
        struct stat status {};
        const mode_t mode =
            ::fstat(fd_, &status) == 0 ? (status.st_mode & 07777) : (S_IRUSR | S_IWUSR);
        const std::filesystem::path current = host_log_file_path(logs_folder_);
        std::error_code error;
        if (rotated_files_ == 0) {
            std::filesystem::remove(current, error);
        } else {
            for (std::size_t index = rotated_files_; index > 1; --index) {
                std::filesystem::rename(rotated_host_log_file_path(logs_folder_, index - 1),
                                        rotated_host_log_file_path(logs_folder_, index), error);
            }
            std::filesystem::rename(current, rotated_host_log_file_path(logs_folder_, 1), error);
        }
        // A file removed by another program leaves nothing to move; a fresh one is begun.
        if (error && error != std::errc::no_such_file_or_directory) {
            size_ = 0;
            return;
        }
        const int fresh = ::open(current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
        if (fresh < 0) {
            size_ = 0;
            return;
        }
        (void)::fchmod(fresh, mode);  // the process's umask narrowed the mode at creation
        ::close(fd_);
        fd_ = fresh;
        size_ = file_size(fd_);
    }

    std::filesystem::path logs_folder_;
    int fd_;
    std::uint64_t size_;
    std::uint64_t max_bytes_;
    std::size_t rotated_files_;
};

std::optional<spdlog::level::level_enum> parse_level_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    if (lower == "trace") {
        return spdlog::level::trace;
    }
    if (lower == "debug") {
        return spdlog::level::debug;
    }
    if (lower == "info") {
        return spdlog::level::info;
    }
    if (lower == "warn" || lower == "warning") {
        return spdlog::level::warn;
    }
    if (lower == "err" || lower == "error") {
        return spdlog::level::err;
    }
    if (lower == "critical") {
        return spdlog::level::critical;
    }
    if (lower == "off") {
        return spdlog::level::off;
    }
    return std::nullopt;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::shared_ptr<spdlog::sinks::sink> console_sink(std::FILE* stream, bool colour) {
    if (colour) {
        return std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(
            stream, spdlog::color_mode::automatic);
    }
    return std::make_shared<spdlog::sinks::stdout_sink_base<spdlog::details::console_mutex>>(
        stream);
}

}  // namespace

std::shared_ptr<spdlog::logger> make_stderr_logger(std::FILE* stream) {
    auto logger =
        std::make_shared<spdlog::logger>("quillmarsh", std::make_shared<StderrSink>(stream));
    logger->set_level(spdlog::level::warn);
    return logger;
}

void install_stderr_logger() {
    spdlog::set_default_logger(make_stderr_logger(stderr));
}

std::filesystem::path host_log_file_path(const std::filesystem::path& logs_folder) {
    return log_file_path(logs_folder);
}

std::filesystem::path rotated_host_log_file_path(const std::filesystem::path& logs_folder,
                                                 std::size_t index) {
    return spdlog::sinks::rotating_file_sink_st::calc_filename(
        host_log_file_path(logs_folder).string(), index);
}

spdlog::level::level_enum host_log_level(std::optional<std::string_view> filter) {
    if (!filter) {
        return spdlog::level::info;
    }
    std::optional<spdlog::level::level_enum> unnamed;
    std::optional<spdlog::level::level_enum> named;
    std::string_view rest = *filter;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view directive = trim_ascii(rest.substr(0, comma));
        if (!directive.empty()) {
            const std::size_t equals = directive.find('=');
            if (equals == std::string_view::npos) {
                const auto level = parse_level_name(directive);
                if (!level) {
                    return spdlog::level::info;
                }
                unnamed = level;
            } else {
                const std::string_view target = trim_ascii(directive.substr(0, equals));
                const auto level = parse_level_name(trim_ascii(directive.substr(equals + 1)));
                if (target.empty() || !level) {
                    return spdlog::level::info;
                }
                if (target == kHostLoggerName) {
                    named = level;
                }
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return named.value_or(unnamed.value_or(spdlog::level::info));
}

std::shared_ptr<spdlog::logger> make_native_host_logger(const std::filesystem::path& logs_folder,
                                                        const HostLogSettings& settings) {
    const std::filesystem::path path = host_log_file_path(logs_folder);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    const int open_error = fd < 0 ? errno : 0;

    std::vector<spdlog::sink_ptr> sinks;
    if (fd >= 0) {
        sinks.push_back(console_sink(settings.standard_error, settings.colour));
        sinks.push_back(std::make_shared<HostLogFileSink>(logs_folder, fd, settings.max_file_bytes,
                                                          settings.rotated_files));
    } else {
        sinks.push_back(console_sink(settings.standard_output, settings.colour));
    }
    auto logger =
        std::make_shared<spdlog::logger>(std::string(kHostLoggerName), sinks.begin(), sinks.end());
    logger->set_level(host_log_level(as_view(settings.filter)));

    if (fd >= 0) {
        logger->info("Native host service starting without a web view");
    } else {
        logger->warn("Native host log file could not be opened error={} path={}",
                     json_quote(os_error_text(open_error)), json_quote(path.string()));
    }
    return logger;
}

std::shared_ptr<spdlog::logger> init_native_host_logging(const std::filesystem::path& logs_folder) {
    HostLogSettings settings;
    if (const char* filter = std::getenv(kLogFilterVariable.data())) {
        settings.filter = std::string(filter);
    }
    const char* no_colour = std::getenv("NO_COLOR");
    settings.colour = no_colour == nullptr || *no_colour == '\0';
    auto logger = make_native_host_logger(logs_folder, settings);
    spdlog::set_default_logger(logger);
    return logger;
}

}  // namespace qm
