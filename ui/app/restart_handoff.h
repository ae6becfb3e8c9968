#pragma once
// The restart hand-off: the running process launches its replacement with the same arguments
// and a restart-parent argument that names it, and the replacement, before anything else of a
// live start, waits until that process is gone, so that two instances never work on one data
// root at once.
//
// A process is named by its id and its creation time. On Linux the creation time is the start
// time in clock ticks since boot (field 22 of /proc/PID/stat) in the low 40 bits, with the first
// 24 bits of the boot id (/proc/sys/kernel/random/boot_id) above them, so an id that the system
// has given to another process, in this boot or after a reboot, never matches.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

inline constexpr std::string_view kRestartParentPrefix = "--stowlark-restart-parent=";
inline constexpr std::string_view kDemoteAttemptedArgument = "--stowlark-demote-attempted";
// How long a replacement waits for the process it replaces.
inline constexpr std::chrono::milliseconds kRestartParentWait{30000};

inline constexpr std::string_view kDuplicateRestartParent = "Duplicate restart parent argument.";
inline constexpr std::string_view kInvalidRestartParent = "Invalid restart parent argument.";
inline constexpr std::string_view kRestartParentDidNotExit =
    "Previous StowLark did not exit; replacement was not started.";
// The refusal of a restart with ordinary permissions, in the UI language: on this desktop the
// program already runs with the user's own rights, and there is no lesser start to hand over to.
std::string ordinary_restart_unavailable_text();

// The process a restart-parent argument names.
struct RestartParent {
    std::uint32_t process_id = 0;
    std::uint64_t creation_time = 0;
    bool operator==(const RestartParent&) const = default;
};

// The value after the prefix: "ID:TIME", each an unsigned decimal with an optional "+", the id
// within 32 bits, the time within 64, neither zero; none otherwise.
std::optional<RestartParent> parse_restart_parent(std::string_view value);

// The arguments handed on to a replacement: all of `arguments` (those after the program path)
// but the restart-parent and restart-environment arguments (exact prefixes) and the
// demote marker (any letter case).
std::vector<std::string> forwarded_arguments(std::span<const std::string> arguments);

// The creation time of a running process as described above; "Cannot identify restart parent: "
// and the system's text when it cannot be read. `proc_root` is "/proc" outside tests.
Expected<std::uint64_t, std::string> process_creation_time(pid_t process,
                                                           const std::filesystem::path& proc_root);

// Waits for the process named by the restart-parent argument among `arguments` (those after the
// program path), after applying a handed-over environment (restart_environment.h): success at
// once without the argument, when no process has that id or when its creation time differs;
// success when it ends within `limit`; else the error text, which ends the start.
Expected<void, std::string> wait_for_restart_parent(std::span<const std::string_view> arguments,
                                                    std::chrono::milliseconds limit,
                                                    const std::filesystem::path& proc_root);

// What a launch works with: the running executable, its arguments after the program path, this
// process's id, and the start of a detached process (its id, or the error number).
struct ReplacementSource {
    std::function<Expected<std::string, std::string>()> executable_path;
    std::function<std::vector<std::string>()> arguments;
    pid_t process_id = 0;
    std::filesystem::path proc_root = "/proc";
    std::function<Expected<pid_t, int>(std::vector<std::string> argv)> start;
};

// This process as /proc/self tells it, started through the program launcher of platform/linux
// (streams on /dev/null, the user's umask, the working folder and environment inherited).
ReplacementSource running_process_source();

// Launches at most one replacement per process; a request that comes while another launch runs
// waits for it, and after a successful launch every further request succeeds without launching.
class ReplacementLauncher {
public:
    explicit ReplacementLauncher(ReplacementSource source) : source_(std::move(source)) {}

    // None once the replacement runs (or ran before), else the error text, and the process goes
    // on. An ordinary-permission launch does not exist on this desktop and is always refused
    // with ordinary_restart_unavailable_text().
    std::optional<std::string> launch(bool ordinary_permissions);

private:
    ReplacementSource source_;
    std::mutex mutex_;
    bool launched_ = false;
};

}  // namespace qm
