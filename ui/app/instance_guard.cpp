#include "ui/app/instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/file_modes.h"
#include "core/util/hash.h"
#include "core/util/unique_fd.h"
#include "core/util/unix_socket.h"
#include "core/util/utf.h"

namespace qm {

// The activation channel: the requests not yet taken (each the arguments the later start was
// given) and the number of live senders.
struct ActivationReceiver::Channel {
    std::mutex lock;
    std::deque<std::vector<std::string>> pending;
    std::size_t senders = 0;
    // Marked after every request and when the last sender goes, so that the receiver may wait.
    WakeSignal wake;
};

namespace {

using Clock = std::chrono::steady_clock;
using Channel = ActivationReceiver::Channel;

constexpr std::string_view kNotifyFailedPrefix = "Single-instance notification window failed: ";
constexpr std::string_view kLockFailedPrefix = "Cannot establish product single instance: ";
// The notifier thread's name, cut to the 15 bytes Linux keeps.
constexpr const char* kNotifierThreadName = "stowlark-instan";
constexpr std::size_t kFrameHeaderBytes = 8;
// How often a start opens the lock file again when it was removed before the lock was taken.
constexpr int kLockAttempts = 8;
// How often, and after what pause, a held lock is looked at again before it counts as a running
// instance's.
constexpr int kHeldLockChecks = 3;
constexpr std::chrono::milliseconds kHeldLockPause{1};
// How old a socket under a start's temporary name must be to count as dead when nobody listens.
constexpr std::chrono::seconds kTemporarySocketAge{60};

// The sending end of the activation channel; the channel reads closed once every sender is gone.
class ActivationSender {
public:
    explicit ActivationSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {
        const std::lock_guard guard(channel_->lock);
        ++channel_->senders;
    }
    ActivationSender(ActivationSender&& other) noexcept : channel_(std::move(other.channel_)) {}
    ActivationSender(const ActivationSender&) = delete;
    ActivationSender& operator=(const ActivationSender&) = delete;
    ActivationSender& operator=(ActivationSender&&) = delete;
    ~ActivationSender() {
        if (channel_) {
            const std::lock_guard guard(channel_->lock);
            --channel_->senders;
            channel_->wake.notify();
        }
    }

    void send(std::vector<std::string> arguments) {
        const std::lock_guard guard(channel_->lock);
        channel_->pending.push_back(std::move(arguments));
        channel_->wake.notify();
    }

private:
    std::shared_ptr<Channel> channel_;
};

std::string random_suffix() {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(kAlphabet[pick(device)]);
    }
    return suffix;
}

std::uint32_t read_le32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

void append_le32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `size` bytes from a connection before the deadline; false when the peer closed,
// the time ran out, the read failed or the notifier is being stopped (`wake_fd` readable).
bool read_exact(int fd, int wake_fd, char* out, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wake_fd, POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (fds[1].revents & POLLIN) != 0) {
            return false;
        }
        const ssize_t got = ::recv(fd, out, size, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void send_reply(int fd, char value) {
    (void)::send(fd, &value, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// One connection to the notifier: one activation request, answered after it was handled.
void handle_connection(int fd, int wake_fd, ActivationSender& sender) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kActivationSendTimeoutMs);
    std::array<unsigned char, kFrameHeaderBytes> header{};
    if (!read_exact(fd, wake_fd, reinterpret_cast<char*>(header.data()), header.size(), deadline)) {
        return;
    }
    const std::uint32_t tag = read_le32(header.data());
    const std::uint32_t size = read_le32(header.data() + 4);
    if (tag != kActivationRequestTag) {
        send_reply(fd, 0);
        return;
    }
    // The byte count is checked before anything is read, so no request allocates more than the
    // largest valid one.
    if (size < 1 || size > kMaxActivationRequestBytes) {
        send_reply(fd, 1);
        return;
    }
    std::string data(size, '\0');
    if (!read_exact(fd, wake_fd, data.data(), data.size(), deadline)) {
        return;
    }
    if (activation_request_signals(tag, data)) {
        sender.send(activation_request_arguments(data));
    }
    send_reply(fd, 1);
}

void run_instance_notifier(int listen_fd, int wake_fd, ActivationSender sender,
                           std::promise<void> ready) {
    ::pthread_setname_np(::pthread_self(), kNotifierThreadName);
    ready.set_value();
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{listen_fd, POLLIN, 0}, pollfd{wake_fd, POLLIN, 0}};
        const int result = ::poll(fds.data(), fds.size(), -1);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const UniqueFd connection(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) {
            handle_connection(connection.get(), wake_fd, sender);
        }
    }
}

// The notifier: the listening socket and the thread that serves it.
class Notifier {
public:
    // Binds a socket under a unique temporary name beside the well-known one and starts the
    // thread; returns once the thread runs.
    static Expected<std::unique_ptr<Notifier>, std::string> start(
        const std::filesystem::path& runtime_folder, std::string_view identifier,
        ActivationSender sender) {
        auto notifier = std::unique_ptr<Notifier>(new Notifier());
        notifier->listen_fd_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!notifier->listen_fd_) {
            return std::unexpected(os_error_text(errno));
        }
        const std::string stem = std::string(identifier) + "-sic.";
        int listen_error = 0;
        for (int attempt = 0;; ++attempt) {
            std::filesystem::path candidate = runtime_folder / (stem + random_suffix());
            const auto address = unix_socket_address(candidate);
            if (!address) {
                return std::unexpected(address.error());
            }
            if (::bind(notifier->listen_fd_.get(), reinterpret_cast<const sockaddr*>(&*address),
                       sizeof *address) == 0) {
                notifier->temp_path_ = std::move(candidate);
                // At once, so that a start clearing dead sockets sees this one answer.
                listen_error = ::listen(notifier->listen_fd_.get(), SOMAXCONN) == 0 ? 0 : errno;
                break;
            }
            if (errno != EADDRINUSE || attempt >= 8) {
                return std::unexpected(os_error_text(errno));
            }
        }
        // The file's identity is taken first, so every failure below still removes it.
        struct stat info {};
        if (::lstat(notifier->temp_path_.c_str(), &info) != 0) {
            const int error = errno;
            ::unlink(notifier->temp_path_.c_str());  // just made under a fresh random name
            return std::unexpected(os_error_text(error));
        }
        notifier->device_ = info.st_dev;
        notifier->inode_ = info.st_ino;
        notifier->bound_ = true;
        // Only this user may connect, also when the folder is the shared temp folder.
        if (::chmod(notifier->temp_path_.c_str(), 0600) != 0) {
            return std::unexpected(os_error_text(errno));
        }
        if (listen_error != 0) {
            return std::unexpected(os_error_text(listen_error));
        }
        notifier->wake_fd_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
        if (!notifier->wake_fd_) {
            return std::unexpected(os_error_text(errno));
        }
        std::promise<void> ready;
        std::future<void> started = ready.get_future();
        try {
            notifier->thread_ =
                std::thread(run_instance_notifier, notifier->listen_fd_.get(),
                            notifier->wake_fd_.get(), std::move(sender), std::move(ready));
        } catch (const std::system_error& error) {
            return std::unexpected(std::string(error.what()));
        }
        try {
            started.get();
        } catch (const std::future_error&) {
            return std::unexpected(std::string("the notifier thread ended without a report"));
        }
        return notifier;
    }

    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    ~Notifier() { stop(); }

    // Moves the socket onto the well-known name, replacing what is there.
    Expected<void, std::string> publish(const std::filesystem::path& well_known) {
        if (const auto address = unix_socket_address(well_known); !address) {
            return std::unexpected(address.error());
        }
        if (::rename(temp_path_.c_str(), well_known.c_str()) != 0) {
            return std::unexpected(os_error_text(errno));
        }
        temp_path_ = well_known;
        return {};
    }

    // Wakes and joins the thread, closes the socket and removes its file while the file is
    // still this socket (a later instance may have put its own socket there).
    void stop() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)::write(wake_fd_.get(), &one, sizeof one);
            thread_.join();
        }
        listen_fd_.reset();
        wake_fd_.reset();
        if (bound_) {
            bound_ = false;
            struct stat info {};
            if (::lstat(temp_path_.c_str(), &info) == 0 && info.st_dev == device_ &&
                info.st_ino == inode_) {
                ::unlink(temp_path_.c_str());
            }
        }
    }

private:
    Notifier() = default;

    UniqueFd listen_fd_;
    UniqueFd wake_fd_;
    std::thread thread_;
    std::filesystem::path temp_path_;  // where the socket file is now
    bool bound_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The process's arguments as it was invoked, the program path first; none when they cannot be
// read. The file is opened close-on-exec like every other descriptor of the guard.
std::vector<std::string> process_arguments() {
    std::string bytes;
    const UniqueFd in(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
    if (in) {
        std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        args.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// "cwd|arg0|arg1..." as UTF-8 (unreadable bytes as U+FFFD) and one NUL.
std::string activation_request_text() {
    std::string text;
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (!error) {
        text = cwd.native();
    }
    for (const std::string& arg : process_arguments()) {
        text.push_back('|');
        text += arg;
    }
    text = to_valid_utf8(text);
    text.push_back('\0');
    return text;
}

// Hands the running instance an activation request and waits at most 2000 ms for its answer.
// Any failure means only that the running instance was not reached.
void send_activation_request(const std::filesystem::path& socket_path) {
    const auto address = unix_socket_address(socket_path);
    if (!address) {
        return;
    }
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        return;
    }
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kActivationSendTimeoutMs);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return;  // no notifier there (a headless or crashed instance), or its backlog is full
    }
    const std::string text = activation_request_text();
    std::string frame;
    append_le32(frame, kActivationRequestTag);
    append_le32(frame, static_cast<std::uint32_t>(text.size()));
    frame += text;
    std::string_view left = frame;
    while (!left.empty()) {
        pollfd out{fd.get(), POLLOUT, 0};
        const int ready = ::poll(&out, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;
        }
        const ssize_t sent = ::send(fd.get(), left.data(), left.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (sent <= 0) {
            return;
        }
        left.remove_prefix(static_cast<std::size_t>(sent));
    }
    for (;;) {
        pollfd in{fd.get(), POLLIN, 0};
        const int ready = ::poll(&in, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;
        }
        char answer = 0;
        const ssize_t got = ::recv(fd.get(), &answer, 1, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return;
    }
}

// The user's home folder: $HOME when absolute, else the password database's entry.
std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && *found->pw_dir == '/') {
        return found->pw_dir;
    }
    return "/";
}

// The temp folder is shared by every user, so any fixed name in it may have been taken by
// someone else first. The folder is made under a name nobody can predict and its path kept in
// this user's own cache folder, where later starts read it. The record is read and written
// under a lock of its own, so that two starts at once agree on one folder.
Expected<std::filesystem::path, std::string> private_temp_runtime_folder(
    const RuntimeFolderPlaces& places) {
    const std::filesystem::path record = places.cache_folder / kRuntimeFolderRecord;
    if (auto made = create_private_folders(record.parent_path()); !made) {
        return std::unexpected(record.parent_path().string() + ": " +
                               os_error_text(made.error().value()));
    }
    const std::filesystem::path lock_path = record.native() + ".lock";
    const UniqueFd lock(
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
    if (!lock) {
        return std::unexpected(lock_path.string() + ": " + os_error_text(errno));
    }
    int locked = 0;
    do {
        locked = ::flock(lock.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        return std::unexpected(lock_path.string() + ": " + os_error_text(errno));
    }

    if (const auto recorded = read_file_if_exists(record); recorded && recorded->has_value()) {
        std::string text = **recorded;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        const std::filesystem::path folder(text);
        if (folder.is_absolute() && is_private_folder(folder)) {
            return folder;
        }
    }
    std::string pattern = (places.temp_folder / "stowlark-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::unexpected(places.temp_folder.string() + ": " + os_error_text(errno));
    }
    if (auto written = write_file_atomically(record, pattern + "\n"); !written) {
        ::rmdir(pattern.c_str());
        return std::unexpected(record.string() + ": " + written.error());
    }
    return std::filesystem::path(pattern);
}

// Whether the file at `path` is the one open at `fd` (it was not removed or replaced).
bool names_open_file(const std::filesystem::path& path, int fd) {
    struct stat at_path {};
    struct stat open {};
    return ::lstat(path.c_str(), &at_path) == 0 && ::fstat(fd, &open) == 0 &&
           at_path.st_dev == open.st_dev && at_path.st_ino == open.st_ino;
}

// Takes the lock of the lock file at `path`: its open descriptor, or the error number
// (EWOULDBLOCK when another instance holds it). A start that clears dead instances' files may
// hold a free lock for a moment, and removes the file while it holds it: a held lock is looked
// at again after short pauses (a running instance holds it for good), and a lock on a file that
// no longer has the name counts for nothing, so the name is opened again.
Expected<UniqueFd, int> take_instance_lock(const std::filesystem::path& path) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        UniqueFd lock(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
        if (!lock) {
            return std::unexpected(errno);
        }
        int error = 0;
        for (int check = 0;; ++check) {
            int locked = 0;
            do {
                locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
            } while (locked != 0 && errno == EINTR);
            error = locked == 0 ? 0 : errno;
            if (error != EWOULDBLOCK || check >= kHeldLockChecks ||
                !names_open_file(path, lock.get())) {
                break;
            }
            std::this_thread::sleep_for(kHeldLockPause);
        }
        if (error != 0 && error != EWOULDBLOCK) {
            return std::unexpected(error);
        }
        if (names_open_file(path, lock.get())) {
            if (error == 0) {
                return lock;
            }
            return std::unexpected(EWOULDBLOCK);
        }
    }
    return std::unexpected(EAGAIN);
}

// A lock file whose lock nobody holds: removed while this start holds it, so that a start that
// opened it meanwhile finds the name gone once it has the lock and tries again.
void remove_lock_file_if_free(const std::filesystem::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    if (names_open_file(path, fd.get())) {
        ::unlink(path.c_str());
    }
}

// A socket file nobody listens on. A notifier listens right after it is bound (the two calls
// follow each other), so a live instance's socket, published or not yet, answers.
void remove_socket_if_dead(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return;
    }
    // A socket under a start's temporary name is bound a moment before it listens; a start
    // still running has it for a few milliseconds only, so only one left for a while is dead.
    if (!path.native().ends_with("-sic.sock") &&
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime) <
            kTemporarySocketAge) {
        return;
    }
    const auto address = unix_socket_address(path);
    if (!address) {
        return;
    }
    if (unix_socket_is_stale(*address)) {
        ::unlink(path.c_str());
    }
}

// What dead instances of any identifier left in the runtime folder, which may be shared with
// other programs ($XDG_RUNTIME_DIR): only names of this program's own instances are looked at,
// and this start's own files are left alone.
void remove_stale_instance_files(const std::filesystem::path& runtime_folder,
                                 std::string_view identifier) {
    const std::string own_lock = instance_lock_path(runtime_folder, identifier).filename().native();
    std::error_code error;
    std::filesystem::directory_iterator entries(runtime_folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().native();
        if (!name.starts_with(kApplicationIdentifier)) {
            continue;
        }
        if (name.ends_with("-sim.lock")) {
            if (name != own_lock) {
                remove_lock_file_if_free(entries->path());
            }
        } else if (name.find("-sic.") != std::string::npos) {
            // This start's own socket listens, so it is never taken for a dead one.
            remove_socket_if_dead(entries->path());
        }
    }
}

}  // namespace

struct InstanceGuard::Parts {
    std::unique_ptr<Notifier> notifier;
    UniqueFd lock;
    std::filesystem::path lock_path;
    std::string identifier;
    std::optional<ActivationReceiver> receiver;
};

std::string instance_identifier(const std::optional<std::filesystem::path>& isolated_data_root) {
    std::string identifier(kApplicationIdentifier);
    if (!isolated_data_root) {
        return identifier;
    }
    const std::string utf8 = to_valid_utf8(isolated_data_root->native());
    std::string lowered;
    icu::UnicodeString::fromUTF8(utf8).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    identifier += ".isolated.";
    identifier += blake3_hex(lowered).substr(0, 16);
    return identifier;
}

bool is_existing_instance_error(std::string_view error) {
    return error.starts_with(kExistingInstancePrefix);
}

std::string_view existing_instance_notice(bool background) {
    return background ? kAlreadyRunningNotice : kRequestSentNotice;
}

RuntimeFolderPlaces runtime_folder_places() {
    RuntimeFolderPlaces places;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime != '\0') {
        places.runtime_dir = std::filesystem::path(runtime);
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && *cache == '/') {
        places.cache_folder = cache;
    } else {
        places.cache_folder = home_folder() / ".cache";
    }
    std::error_code error;
    places.temp_folder = std::filesystem::temp_directory_path(error);
    if (error) {
        places.temp_folder = "/tmp";
    }
    return places;
}

bool is_private_folder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

Expected<std::filesystem::path, std::string> instance_runtime_folder(
    const RuntimeFolderPlaces& places) {
    if (places.runtime_dir && is_private_folder(*places.runtime_dir)) {
        return *places.runtime_dir;
    }
    return private_temp_runtime_folder(places);
}

Expected<std::filesystem::path, std::string> instance_runtime_folder() {
    return instance_runtime_folder(runtime_folder_places());
}

std::filesystem::path instance_lock_path(const std::filesystem::path& runtime_folder,
                                         std::string_view identifier) {
    return runtime_folder / (std::string(identifier) + "-sim.lock");
}

std::filesystem::path instance_socket_path(const std::filesystem::path& runtime_folder,
                                           std::string_view identifier) {
    return runtime_folder / (std::string(identifier) + "-sic.sock");
}

bool activation_request_signals(std::uint32_t tag, std::string_view data) {
    if (tag != kActivationRequestTag || data.empty() || data.size() > kMaxActivationRequestBytes ||
        data.back() != '\0') {
        return false;
    }
    const std::string_view text = data.substr(0, data.size() - 1);
    if (!is_valid_utf8(text)) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        if (text.substr(start, bar == std::string_view::npos ? bar : bar - start) ==
            "--background") {
            return false;
        }
        if (bar == std::string_view::npos) {
            return true;
        }
        start = bar + 1;
    }
}

std::vector<std::string> activation_request_arguments(std::string_view data) {
    std::string_view text = data;
    if (text.ends_with('\0')) {
        text.remove_suffix(1);
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        fields.emplace_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    // The first field is the later start's working folder, the second its program path.
    if (fields.size() <= 2) {
        return {};
    }
    return {std::make_move_iterator(fields.begin() + 2), std::make_move_iterator(fields.end())};
}

ActivationReceiver::ActivationReceiver(std::shared_ptr<Channel> channel)
    : channel_(std::move(channel)) {}
ActivationReceiver::ActivationReceiver(ActivationReceiver&&) noexcept = default;
ActivationReceiver& ActivationReceiver::operator=(ActivationReceiver&&) noexcept = default;
ActivationReceiver::~ActivationReceiver() = default;

const WakeSignal* ActivationReceiver::wake() const {
    return channel_ ? &channel_->wake : nullptr;
}

ActivationRead ActivationReceiver::try_receive(std::vector<std::string>* arguments) {
    if (!channel_) {
        return ActivationRead::Closed;
    }
    const std::lock_guard guard(channel_->lock);
    if (!channel_->pending.empty()) {
        if (arguments != nullptr) {
            *arguments = std::move(channel_->pending.front());
        }
        channel_->pending.pop_front();
        return ActivationRead::Signal;
    }
    return channel_->senders == 0 ? ActivationRead::Closed : ActivationRead::Empty;
}

InstanceGuard::InstanceGuard(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
InstanceGuard::InstanceGuard(InstanceGuard&&) noexcept = default;

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
    if (this != &other) {
        InstanceGuard released(std::move(*this));
        parts_ = std::move(other.parts_);
    }
    return *this;
}

InstanceGuard::~InstanceGuard() {
    if (parts_) {
        // The notifier goes first, while the lock still keeps any other instance from putting
        // its socket onto the well-known name; then the lock file, removed while it is still
        // this guard's and locked (a start that opened it meanwhile sees the name gone once it
        // has the lock); then the rest.
        parts_->notifier.reset();
        if (parts_->lock && names_open_file(parts_->lock_path, parts_->lock.get())) {
            ::unlink(parts_->lock_path.c_str());
        }
        parts_->lock.reset();
    }
}

const std::string& InstanceGuard::identifier() const {
    return parts_->identifier;
}

ActivationReceiver InstanceGuard::take_activation_receiver() {
    if (!parts_->receiver) {
        return ActivationReceiver(nullptr);
    }
    ActivationReceiver receiver = std::move(*parts_->receiver);
    parts_->receiver.reset();
    return receiver;
}

Expected<InstanceGuard, std::string> acquire_single_instance(
    const std::string& identifier, bool notify, bool background,
    const std::filesystem::path& runtime_folder) {
    auto channel = std::make_shared<Channel>();
    ActivationReceiver receiver(channel);
    std::unique_ptr<Notifier> notifier;
    if (notify) {
        auto started = Notifier::start(runtime_folder, identifier, ActivationSender(channel));
        if (!started) {
            return std::unexpected(std::string(kNotifyFailedPrefix) + started.error());
        }
        notifier = std::move(*started);
    }

    const std::filesystem::path lock_path = instance_lock_path(runtime_folder, identifier);
    auto taken = take_instance_lock(lock_path);
    if (!taken) {
        const int error = taken.error();
        // This start's own socket goes before the search, so the request below can only reach
        // the running instance.
        notifier.reset();
        if (error != EWOULDBLOCK) {
            return std::unexpected(std::string(kLockFailedPrefix) + os_error_text(error));
        }
        if (notify && !background) {
            send_activation_request(instance_socket_path(runtime_folder, identifier));
        }
        return std::unexpected(std::string(kExistingInstanceError));
    }

    if (notifier) {
        if (auto published = notifier->publish(instance_socket_path(runtime_folder, identifier));
            !published) {
            notifier.reset();
            return std::unexpected(std::string(kNotifyFailedPrefix) + published.error());
        }
    }
    remove_stale_instance_files(runtime_folder, identifier);
    auto parts = std::make_unique<InstanceGuard::Parts>();
    parts->notifier = std::move(notifier);
    parts->lock = std::move(*taken);
    parts->lock_path = lock_path;
    parts->identifier = identifier;
    parts->receiver.emplace(std::move(receiver));
    return InstanceGuard(std::move(parts));
}

Expected<InstanceGuard, std::string> acquire_single_instance(const std::string& identifier,
                                                             bool notify, bool background) {
    const auto folder = instance_runtime_folder();
    if (!folder) {
        return std::unexpected(std::string(kLockFailedPrefix) + folder.error());
    }
    return acquire_single_instance(identifier, notify, background, *folder);
}

}  // namespace qm
