#pragma once
// The recently used files of the desktop: the freedesktop recently-used.xbel list (in
// $XDG_DATA_HOME, else ~/.local/share), newest first, with a process-wide cache that a watcher
// thread ("stowlark-recent-files") refreshes when the file changes. Reading the cache never
// touches the disk.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::menu_files {

// The list is read only up to this size; a larger file gives no list.
inline constexpr std::uint64_t kMaxRecentFileBytes = 8u << 20;
// What a rebuild keeps and looks at.
inline constexpr std::size_t kRecentFilesMaxItems = 50;
inline constexpr std::size_t kRecentFilesMaxExamined = 120;
// A cached list older than this is rebuilt at the next read.
inline constexpr std::chrono::seconds kRecentFilesMaxAge{180};
// The watcher thread's name.
inline constexpr std::string_view kRecentFilesThreadName = "stowlark-recent-files";

// One bookmark of the list: the local path its file URI names and its newest time (modified or
// visited, else added; 0 when none is readable), in nanoseconds since 1970.
struct RecentEntry {
    std::string path;
    std::int64_t time = 0;
    bool operator==(const RecentEntry&) const = default;
};

// The bookmarks of an xbel text in document order. Bookmarks whose href is not a file URI of
// this machine, does not decode to a path (bad escape, NUL byte) or is not absolute are skipped.
// A text that is not an xbel document gives the error text.
std::optional<std::vector<RecentEntry>> parse_recently_used_xbel(std::string_view text,
                                                                 std::string* error = nullptr);

// Where the list is: $XDG_DATA_HOME/recently-used.xbel when that is an absolute path, else
// $HOME/.local/share/recently-used.xbel; empty when neither is known.
std::string recent_files_xbel_path(std::string_view xdg_data_home, std::string_view home);

// The list of recent paths from the xbel file: newest first, at most `max_examined` bookmarks
// looked at, paths that no longer exist (or whose existence probe does not answer) dropped,
// repeats dropped, at most `max_items` kept. A missing file gives an empty list; an unreadable,
// oversized or malformed one gives none (the caller keeps what it had).
std::optional<std::vector<std::string>> build_recent_file_list(const std::string& xbel_path,
                                                               std::size_t max_items,
                                                               std::size_t max_examined);

// How an index is made.
struct RecentFilesOptions {
    std::string xbel_path;
    bool headless = false;  // no watcher
    // The monotonic clock (tests move it).
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
};

// The cache of recent paths with its watcher and rebuild worker.
class RecentFilesIndex {
public:
    // Starts the watcher (unless headless or the list's folder does not exist) and the first
    // rebuild.
    static std::shared_ptr<RecentFilesIndex> create(RecentFilesOptions options);
    ~RecentFilesIndex();  // stops the watcher and waits for a running rebuild
    RecentFilesIndex(const RecentFilesIndex&) = delete;
    RecentFilesIndex& operator=(const RecentFilesIndex&) = delete;

    // The cached list (empty before the first build); starts a rebuild when there is none yet
    // or it is older than kRecentFilesMaxAge (the old copy is returned either way).
    std::vector<std::string> get_recent_files();
    // Without a list yet, waits once for a rebuild to finish or for the timeout.
    void wait_for_recent_files(std::chrono::milliseconds timeout);
    // Starts a rebuild worker unless one runs.
    void schedule_rebuild();

    // Whether the watcher thread runs.
    bool watching() const;
    // How many rebuilds have finished; waits until at least `count` have, or the timeout passed.
    std::uint64_t wait_for_rebuilds(std::uint64_t count, std::chrono::milliseconds timeout);
    std::uint64_t rebuilds_started() const;

    struct State;

private:
    explicit RecentFilesIndex(RecentFilesOptions options);
    void start_watcher();

    std::shared_ptr<State> state_;
    std::thread watcher_;
    int stop_fd_ = -1;  // eventfd that ends the watcher
};

// The process-wide index: the first call creates it with its options; later calls return it.
std::shared_ptr<RecentFilesIndex> recent_files_index(const RecentFilesOptions& options);

}  // namespace qm::menu_files
