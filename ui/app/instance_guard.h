#pragma once
// One host per user session and data root.
//
// The guard has three parts, in this order of creation:
// - the notifier: a Unix domain socket served by the thread "stowlark-instance". A later start
//   connects to it and hands it an activation request;
// - the lock: a lock file "<identifier>-sim.lock" held with flock(2). Whoever holds it is the
//   running instance; the kernel drops it when the process ends, so a crash leaves no stale lock;
// - the activation channel: each valid request received by the notifier becomes one signal that
//   the host's tick task picks up.
// Both files live in the runtime folder (instance_runtime_folder), which only this user may use.
// A start that takes the lock removes what dead instances left there: lock files nobody holds
// and sockets nobody listens on. A lock file is removed only by whoever holds its lock, and a
// start that took a lock checks that the file is still the one at the name, so a removal can
// never let two instances run.
//
// A running instance's notifier must be reachable whenever its lock is held, and a second start
// must never disturb it. So the notifier socket is bound under a unique temporary name first,
// then the lock is taken, and only then is the socket renamed onto the well-known name
// "<identifier>-sic.sock" (replacing a stale one a crashed instance left). A start that finds
// the lock taken closes and unlinks its own temporary socket before it connects to the
// well-known one, so it can never talk to itself.
//
// Activation request on the socket: 4-byte little-endian tag (1542), 4-byte little-endian byte
// count, then that many bytes: UTF-8 text "cwd|arg0|arg1..." and one NUL. The notifier answers
// every request with one byte (1 for the tag 1542, else 0) after handling it, and the sender
// waits at most 2000 ms for that answer.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/util/expected.h"
#include "core/util/wake_signal.h"

namespace qm {

// The fixed application identifier: the instance identifier of an ordinary instance.
inline constexpr std::string_view kApplicationIdentifier = "com.galvorine.stowlark";
// The error of a start that found another instance running; callers test the prefix.
inline constexpr std::string_view kExistingInstanceError =
    "EXISTING_INSTANCE: product host is already running";
inline constexpr std::string_view kExistingInstancePrefix = "EXISTING_INSTANCE:";
// What the terminal shows for a start that found another instance running: no failure, so a
// plain sentence in the UI language, while the log keeps kExistingInstanceError.
inline constexpr UiTextPair kRequestSentNotice{"Quillmarsh 已在运行，已把请求交给它。",
                                               "Quillmarsh is already running; the request was "
                                               "sent to it."};
// The same for a --background start, which sends the running instance nothing.
inline constexpr UiTextPair kAlreadyRunningNotice{"Quillmarsh 已在运行。",
                                                  "Quillmarsh is already running."};
// The tag of an activation request and the bounds of its byte count (NUL included).
inline constexpr std::uint32_t kActivationRequestTag = 1542;
inline constexpr std::size_t kMaxActivationRequestBytes = 131072;
// How long a second start waits for the running instance to take its request.
inline constexpr int kActivationSendTimeoutMs = 2000;

// The instance identifier: the application identifier; for an isolated test instance's data
// root, + ".isolated." + the first 16 hex digits of BLAKE3 of the root's path as UTF-8 (invalid
// bytes as U+FFFD), fully lower-cased (roots differing only in letter case share one instance).
std::string instance_identifier(const std::optional<std::filesystem::path>& isolated_data_root);

// Whether a start error means that another instance is running.
bool is_existing_instance_error(std::string_view error);

// The terminal's line for such a start, in the UI language: kAlreadyRunningNotice for a
// --background start, kRequestSentNotice otherwise.
std::string_view existing_instance_notice(bool background);

// Where the runtime folder may be: $XDG_RUNTIME_DIR (none when unset or empty), the user's
// cache folder ($XDG_CACHE_HOME when absolute, else ~/.cache) and the temp folder.
struct RuntimeFolderPlaces {
    std::optional<std::filesystem::path> runtime_dir;
    std::filesystem::path cache_folder;
    std::filesystem::path temp_folder;
};
// The places of this process's environment.
RuntimeFolderPlaces runtime_folder_places();

// The name under the cache folder that records the private temp runtime folder.
inline constexpr std::string_view kRuntimeFolderRecord = "StowLark/runtime-folder";

// The folder of the lock file and the notifier socket: the runtime dir when it is a private
// folder of this user; else a private folder of the temp folder that nobody else can have made
// first: "stowlark-" and six random characters, made by mkdtemp, its path recorded in
// kRuntimeFolderRecord under the cache folder so that every start of this user finds it, and
// used again while it is still a private folder of this user (else a new one is made and
// recorded). The reason when none can be had.
Expected<std::filesystem::path, std::string> instance_runtime_folder(
    const RuntimeFolderPlaces& places);
// The same for runtime_folder_places().
Expected<std::filesystem::path, std::string> instance_runtime_folder();

// Whether the path is a folder (not a link to one) that this user owns and nobody else may
// enter or change.
bool is_private_folder(const std::filesystem::path& folder);

// The lock file and the notifier socket of an identifier in a runtime folder.
std::filesystem::path instance_lock_path(const std::filesystem::path& runtime_folder,
                                         std::string_view identifier);
std::filesystem::path instance_socket_path(const std::filesystem::path& runtime_folder,
                                           std::string_view identifier);

// Whether an activation request yields a signal: the tag is 1542; the data holds 1 to 131072
// bytes ending in NUL; the bytes before the NUL are valid UTF-8; no "|"-separated field of the
// text is exactly "--background".
bool activation_request_signals(std::uint32_t tag, std::string_view data);
// The arguments a later start was given after its program path, read from the data of its
// activation request (the "|"-separated fields after the first two).
std::vector<std::string> activation_request_arguments(std::string_view data);

// The receiving end of the activation channel, handed to the host's tick task.
class ActivationReceiver {
public:
    enum class ActivationRead {
        Signal,  // one activation request arrived
        Empty,   // nothing now; more may come
        Closed,  // nothing now and never again (no notifier, or it has stopped)
    };

    struct Channel;
    explicit ActivationReceiver(std::shared_ptr<Channel> channel);
    ActivationReceiver(ActivationReceiver&&) noexcept;
    ActivationReceiver& operator=(ActivationReceiver&&) noexcept;
    ActivationReceiver(const ActivationReceiver&) = delete;
    ActivationReceiver& operator=(const ActivationReceiver&) = delete;
    ~ActivationReceiver();

    // Takes one signal without waiting; with `arguments`, stores there the arguments the later
    // start was given (empty for a plain start).
    ActivationRead try_receive(std::vector<std::string>* arguments = nullptr);
    // Marked after each request and once the channel closes (taking the mark is the waiter's);
    // none without a channel.
    const WakeSignal* wake() const;

private:
    std::shared_ptr<Channel> channel_;
};
using ActivationRead = ActivationReceiver::ActivationRead;

// The held single instance. Dropping it stops the notifier (its thread is woken and joined and
// the well-known socket file removed while it is still this guard's), then releases the lock.
class InstanceGuard {
public:
    struct Parts;
    explicit InstanceGuard(std::unique_ptr<Parts> parts);
    InstanceGuard(InstanceGuard&&) noexcept;
    InstanceGuard& operator=(InstanceGuard&&) noexcept;
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;
    ~InstanceGuard();

    const std::string& identifier() const;
    // Moves the receiving end out of the guard; a second call gets a closed receiver.
    ActivationReceiver take_activation_receiver();

private:
    std::unique_ptr<Parts> parts_;
};

// Takes the single instance of `identifier` in `runtime_folder`. `notify` (false when headless)
// starts the notifier; `background` (a start at sign-in) keeps a second start from asking the
// running instance to show itself. Fails with kExistingInstanceError when another instance
// holds the lock (after sending it an activation request unless `notify` is false or
// `background` is true), with "Single-instance notification window failed: " + detail when the
// notifier cannot start, or with "Cannot establish product single instance: " + the system's
// text when the lock file cannot be used.
Expected<InstanceGuard, std::string> acquire_single_instance(
    const std::string& identifier, bool notify, bool background,
    const std::filesystem::path& runtime_folder);
// The same in instance_runtime_folder(); its reason, after "Cannot establish product single
// instance: ", when there is none.
Expected<InstanceGuard, std::string> acquire_single_instance(const std::string& identifier,
                                                             bool notify, bool background);

}  // namespace qm
