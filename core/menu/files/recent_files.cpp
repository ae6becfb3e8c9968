#include "core/menu/files/recent_files.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>
#include <utility>

#include "core/menu/files/bounded_probe.h"
#include "core/util/path.h"
#include "core/util/percent.h"
#include "core/util/regular_file.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "core/util/utf.h"

namespace qm::menu_files {

namespace {

constexpr std::string_view kXbelFileName = "recently-used.xbel";

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text of an attribute value with the five named entities and numeric references decoded;
// none for an unknown or malformed reference.
std::optional<std::string> decode_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        if (name == "amp") {
            out.push_back('&');
        } else if (name == "lt") {
            out.push_back('<');
        } else if (name == "gt") {
            out.push_back('>');
        } else if (name == "quot") {
            out.push_back('"');
        } else if (name == "apos") {
            out.push_back('\'');
        } else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) {
                return std::nullopt;
            }
            std::uint32_t value = 0;
            for (char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9') {
                    digit = c - '0';
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = c - 'a' + 10;
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = c - 'A' + 10;
                }
                if (digit < 0) {
                    return std::nullopt;
                }
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
                return std::nullopt;
            }
            append_utf8(out, static_cast<char32_t>(value));
        } else {
            return std::nullopt;
        }
        i = end;
    }
    return out;
}

// The attributes of one start tag (the text between the element name and ">"); none when it
// is malformed.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> parse_attributes(
    std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && is_xml_space(text[i])) {
            ++i;
        }
        if (i >= text.size() || text[i] == '/') {
            return attributes;
        }
        const std::size_t name_start = i;
        while (i < text.size() && text[i] != '=' && !is_xml_space(text[i])) {
            ++i;
        }
        const std::string_view name = text.substr(name_start, i - name_start);
        while (i < text.size() && is_xml_space(text[i])) {
            ++i;
        }
        if (name.empty() || i >= text.size() || text[i] != '=') {
            return std::nullopt;
        }
        ++i;
        while (i < text.size() && is_xml_space(text[i])) {
            ++i;
        }
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
            return std::nullopt;
        }
        const char quote = text[i++];
        const std::size_t end = text.find(quote, i);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        attributes.emplace_back(name, text.substr(i, end - i));
        i = end + 1;
    }
}

std::int64_t parse_xbel_time(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    auto instant = parse_rfc3339(text);
    if (!instant) {
        return 0;
    }
    return instant->seconds * 1'000'000'000 + instant->nanos;
}

std::optional<std::string> local_path_of(std::string_view href) {
    if (href.size() < 5 || !starts_with_ascii_ci(href, "file:")) {
        return std::nullopt;
    }
    const auto encoded = local_file_url_path(href.substr(5));
    if (!encoded) {
        return std::nullopt;
    }
    // A query or fragment is no part of the path.
    const std::string_view path_part = encoded->substr(0, encoded->find_first_of("?#"));
    auto decoded = percent_decode_strict(path_part);
    if (!decoded || decoded->empty() || decoded->front() != '/' ||
        decoded->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return decoded;
}

bool folder_exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::optional<std::vector<RecentEntry>> parse_recently_used_xbel(std::string_view text,
                                                                 std::string* error) {
    const auto fail = [&](std::string message) -> std::optional<std::vector<RecentEntry>> {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return std::nullopt;
    };
    const std::size_t root = text.find("<xbel");
    if (root == std::string_view::npos ||
        (root + 5 < text.size() && !is_xml_space(text[root + 5]) && text[root + 5] != '>')) {
        return fail("not an xbel document");
    }
    const std::size_t close = text.rfind("</xbel>");
    if (close == std::string_view::npos || close < root) {
        return fail("the xbel document is not closed");
    }
    std::vector<RecentEntry> entries;
    std::size_t at = root;
    while (true) {
        const std::size_t open = text.find('<', at + 1);
        if (open == std::string_view::npos || open >= close) {
            break;
        }
        if (text.substr(open).starts_with("<!--")) {
            const std::size_t end = text.find("-->", open + 4);
            if (end == std::string_view::npos) {
                return fail("an unclosed comment");
            }
            at = end + 2;
            continue;
        }
        const std::size_t end = find_unquoted_tag_close(text, open);
        if (end == std::string_view::npos || end > close) {
            return fail("an unclosed tag");
        }
        at = end;
        const std::string_view tag = text.substr(open + 1, end - open - 1);
        if (!tag.starts_with("bookmark") || tag.size() == 8 || !is_xml_space(tag[8])) {
            continue;
        }
        const auto attributes = parse_attributes(tag.substr(8));
        if (!attributes) {
            return fail("a malformed bookmark");
        }
        std::optional<std::string> href;
        std::int64_t added = 0, modified = 0, visited = 0;
        for (const auto& [name, value] : *attributes) {
            auto decoded = decode_xml_text(value);
            if (!decoded) {
                return fail("a malformed character reference");
            }
            if (name == "href") {
                href = std::move(decoded);
            } else if (name == "added") {
                added = parse_xbel_time(*decoded);
            } else if (name == "modified") {
                modified = parse_xbel_time(*decoded);
            } else if (name == "visited") {
                visited = parse_xbel_time(*decoded);
            }
        }
        if (!href) {
            continue;
        }
        auto path = local_path_of(*href);
        if (!path) {
            continue;
        }
        const std::int64_t newest = std::max(modified, visited);
        entries.push_back(
            RecentEntry{.path = std::move(*path), .time = newest != 0 ? newest : added});
    }
    return entries;
}

std::string recent_files_xbel_path(std::string_view xdg_data_home, std::string_view home) {
    std::string folder;
    if (xdg_data_home.starts_with('/')) {
        folder = xdg_data_home;
    } else if (home.starts_with('/')) {
        folder = std::string(home);
        if (folder.back() != '/') {
            folder.push_back('/');
        }
        folder += ".local/share";
    } else {
        return {};
    }
    if (folder.back() != '/') {
        folder.push_back('/');
    }
    return folder + std::string(kXbelFileName);
}

std::optional<std::vector<std::string>> build_recent_file_list(const std::string& xbel_path,
                                                               std::size_t max_items,
                                                               std::size_t max_examined) {
    if (max_items == 0) {
        return std::vector<std::string>{};
    }
    const auto file = file_system_path(xbel_path);
    if (!file || xbel_path.empty()) {
        return std::vector<std::string>{};  // no list is an empty list
    }
    const auto read = read_regular_file(*file, kMaxRecentFileBytes);
    if (!read) {
        if (read.error().refusal == FileReadRefusal::Missing) {
            return std::vector<std::string>{};
        }
        return std::nullopt;
    }
    const std::string& text = *read;
    if (text.empty()) {
        return std::vector<std::string>{};
    }
    auto entries = parse_recently_used_xbel(text);
    if (!entries) {
        return std::nullopt;
    }
    std::stable_sort(entries->begin(), entries->end(),
                     [](const RecentEntry& a, const RecentEntry& b) { return a.time > b.time; });
    if (entries->size() > max_examined) {
        entries->resize(max_examined);
    }
    std::vector<std::string> paths;
    std::unordered_set<std::string> taken;
    for (RecentEntry& entry : *entries) {
        if (paths.size() >= max_items) {
            break;
        }
        if (taken.contains(entry.path) || probe_path_state(entry.path) != PathState::Present) {
            continue;
        }
        taken.insert(entry.path);
        paths.push_back(std::move(entry.path));
    }
    return paths;
}

// The index's shared state: the watcher and the rebuild worker hold it too.
struct RecentFilesIndex::State {
    RecentFilesOptions options;
    mutable std::mutex mutex;
    std::condition_variable list_ready;
    std::optional<std::vector<std::string>> list;
    std::chrono::steady_clock::time_point refreshed_at{};
    bool rebuilding = false;
    // The file changed while a rebuild ran (which may have read it before the change): the
    // worker runs once more.
    bool changed_meanwhile = false;
    std::uint64_t started = 0;
    std::uint64_t finished = 0;
};

namespace {

void run_rebuild(const std::shared_ptr<RecentFilesIndex::State>& state) {
    while (true) {
        auto built = build_recent_file_list(state->options.xbel_path, kRecentFilesMaxItems,
                                            kRecentFilesMaxExamined);
        const auto now = state->options.now();
        bool again = false;
        {
            std::lock_guard lock(state->mutex);
            if (built) {
                state->list = std::move(*built);
            } else if (!state->list) {
                state->list.emplace();  // a bad file on the first build: an empty list
            }
            state->refreshed_at = now;
            ++state->finished;
            again = std::exchange(state->changed_meanwhile, false);
            if (again) {
                ++state->started;
            } else {
                state->rebuilding = false;
            }
        }
        state->list_ready.notify_all();
        if (!again) {
            return;
        }
    }
}

void start_rebuild(const std::shared_ptr<RecentFilesIndex::State>& state,
                   bool file_changed = false) {
    {
        std::lock_guard lock(state->mutex);
        if (state->rebuilding) {
            state->changed_meanwhile = state->changed_meanwhile || file_changed;
            return;
        }
        state->rebuilding = true;
        ++state->started;
    }
    try {
        std::thread([state] { run_rebuild(state); }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(state->mutex);
            state->rebuilding = false;
        }
        state->list_ready.notify_all();
    }
}

}  // namespace

RecentFilesIndex::RecentFilesIndex(RecentFilesOptions options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
}

std::shared_ptr<RecentFilesIndex> RecentFilesIndex::create(RecentFilesOptions options) {
    std::shared_ptr<RecentFilesIndex> index(new RecentFilesIndex(std::move(options)));
    if (!index->state_->options.headless) {
        index->start_watcher();
    }
    index->schedule_rebuild();
    return index;
}

RecentFilesIndex::~RecentFilesIndex() {
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
        watcher_.join();
    }
    if (stop_fd_ >= 0) {
        ::close(stop_fd_);
    }
    std::unique_lock lock(state_->mutex);
    state_->list_ready.wait(lock, [&] { return !state_->rebuilding; });
}

void RecentFilesIndex::start_watcher() {
    const std::string folder = parent_folder(state_->options.xbel_path);
    if (state_->options.xbel_path.empty() || !folder_exists(folder)) {
        return;
    }
    const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd < 0) {
        return;
    }
    // The folder only: the desktop replaces the list by renaming a new file over it.
    if (::inotify_add_watch(inotify_fd, folder.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                IN_ONLYDIR) < 0) {
        ::close(inotify_fd);
        return;
    }
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0) {
        ::close(inotify_fd);
        return;
    }
    const std::string file_name = posix_path_file_name(state_->options.xbel_path);
    try {
        watcher_ = std::thread([state = state_, inotify_fd, stop_fd = stop_fd_, file_name] {
            alignas(inotify_event) char buffer[4096];
            while (true) {
                pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
                const int ready = ::poll(fds, 2, -1);
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                if (ready < 0 || (fds[1].revents & POLLIN) != 0 ||
                    (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                    break;
                }
                bool ours = false;
                while (true) {
                    const ssize_t got = ::read(inotify_fd, buffer, sizeof buffer);
                    if (got <= 0) {
                        break;
                    }
                    for (ssize_t at = 0; at < got;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                        if (event->len > 0 && file_name == event->name) {
                            ours = true;
                        }
                        if ((event->mask & IN_Q_OVERFLOW) != 0) {
                            ours = true;
                        }
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
                if (ours) {
                    start_rebuild(state, true);
                }
            }
            ::close(inotify_fd);
        });
        // Named before create() returns (Linux keeps 15 bytes of a name).
        ::pthread_setname_np(watcher_.native_handle(),
                             std::string(kRecentFilesThreadName.substr(0, 15)).c_str());
    } catch (const std::system_error&) {
        ::close(inotify_fd);
    }
}

bool RecentFilesIndex::watching() const {
    return watcher_.joinable();
}

std::vector<std::string> RecentFilesIndex::get_recent_files() {
    std::vector<std::string> copy;
    bool stale = false;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->list) {
            stale = true;
        } else {
            copy = *state_->list;
            const auto now = state_->options.now();
            const auto age = now > state_->refreshed_at ? now - state_->refreshed_at
                                                        : std::chrono::steady_clock::duration{};
            stale = age > kRecentFilesMaxAge;
        }
    }
    if (stale) {
        start_rebuild(state_);
    }
    return copy;
}

void RecentFilesIndex::wait_for_recent_files(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (state_->list) {
        return;
    }
    state_->list_ready.wait_for(lock, timeout);
}

void RecentFilesIndex::schedule_rebuild() {
    start_rebuild(state_);
}

std::uint64_t RecentFilesIndex::wait_for_rebuilds(std::uint64_t count,
                                                  std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    state_->list_ready.wait_for(lock, timeout, [&] { return state_->finished >= count; });
    return state_->finished;
}

std::uint64_t RecentFilesIndex::rebuilds_started() const {
    std::lock_guard lock(state_->mutex);
    return state_->started;
}

std::shared_ptr<RecentFilesIndex> recent_files_index(const RecentFilesOptions& options) {
    static std::once_flag once;
    static std::shared_ptr<RecentFilesIndex> index;
    std::call_once(once, [&] { index = RecentFilesIndex::create(options); });
    return index;
}

}  // namespace qm::menu_files
