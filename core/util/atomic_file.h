#pragma once
// Safe replacement of files: the new bytes go into a temporary file in the target's own folder,
// are flushed to the disk, and the temporary file is then renamed over the target, so a target
// holds at every moment either its complete old or its complete new content.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The system's text for an error number: format_system_error (core/util/system_error_text.h).
std::string os_error_text(int error_number);

// Appends what is left to read from an open file to `out`, retrying a read a signal interrupted;
// the system's error text when a read fails (`out` then keeps what was read before).
Expected<void, std::string> append_rest_of_file(int fd, std::string& out);

// The whole content of a regular file; none when it does not exist; else the error's text (a
// FIFO, device, socket or folder at the path is refused without waiting on it:
// core/util/regular_file.h).
Expected<std::optional<std::string>, std::string> read_file_if_exists(
    const std::filesystem::path& path);

// A temporary file named ".tmp" and 6 random letters or digits. It is deleted when dropped,
// unless it was moved into place by replace_file_with_retry or kept with keep().
class TempFile {
public:
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }
    // False once the file was moved into place, kept or removed.
    bool owned() const { return owned_; }
    // Leaves the file where it is when dropped (a backup that must survive).
    void keep() { owned_ = false; }
    // Deletes the file now; the system's error text when that fails.
    Expected<void, std::string> remove();

private:
    friend Expected<TempFile, std::string> write_temp_file_filled_by(
        const std::filesystem::path& target, const std::function<int(int fd)>& fill);
    explicit TempFile(std::filesystem::path path) : path_(std::move(path)), owned_(true) {}

    std::filesystem::path path_;
    bool owned_ = false;
};

// Creates the target's folder with its missing parents (each new one 0700; the current folder
// for a bare file name), creates a new temporary file there with the access rights of an
// existing target (0600 when there is none, whatever the umask), writes
// the bytes and flushes them to the disk. Fails with the system's error text; no temporary file
// remains then.
Expected<TempFile, std::string> write_temp_file_beside(const std::filesystem::path& target,
                                                       std::string_view bytes);
// The same with the content written by `fill` into the new file, open for reading and writing at
// offset 0 (it may write in pieces, seek and read back what it wrote); it returns 0 or the
// error number of what failed. For content too large to be put together in memory first.
Expected<TempFile, std::string> write_temp_file_filled_by(const std::filesystem::path& target,
                                                          const std::function<int(int fd)>& fill);

// The file operations of a replacement. The defaults rename and sleep; tests substitute them
// to make a move fail or to count the waits.
struct ReplaceOps {
    // Renames `from` onto `to`, replacing it; 0 or the error number.
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> move;
    // Waits between two attempts.
    std::function<void(std::chrono::milliseconds)> wait;
};
ReplaceOps system_replace_ops();

inline constexpr int kReplaceAttempts = 9;
inline constexpr std::chrono::milliseconds kReplaceRetryDelay{50};

// Whether a failed move is retried: only a file that is busy (EBUSY, ETXTBSY) may become free;
// missing rights and every other error are reported at once.
bool is_retryable_replace_error(int error_number);

// Moves the temporary file over the target, replacing it. Retries a retryable failure after
// 50 ms, at most 9 attempts in all. On success the temporary file is consumed; on failure it
// still exists and the system's error text is returned.
Expected<void, std::string> replace_file_with_retry(TempFile& temp,
                                                    const std::filesystem::path& target);
Expected<void, std::string> replace_file_with_retry(TempFile& temp,
                                                    const std::filesystem::path& target,
                                                    const ReplaceOps& ops);

// Replaces the target's content with the bytes safely (temporary file, flush, rename with
// retries); the target keeps its old content when this fails.
Expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                  std::string_view bytes);
// The same with the content written by `fill`, as write_temp_file_filled_by takes it.
Expected<void, std::string> write_file_filled_by_atomically(const std::filesystem::path& target,
                                                            const std::function<int(int fd)>& fill);

}  // namespace qm
