/*
 * Passes a data root from a running process to its replacement without overlap. In the old
 * process, ReplacementLauncher::launch rebuilds its own command line, drops earlier hand-off
 * arguments and appends its id and creation time. In the new one, wait_for_restart_parent applies
 * the handed-over environment, parses that pair and waits on a pidfd until the process has ended.
 * Both sides build the creation time from the same two /proc readers, start_ticks and
 * boot_id_bits, and compare it for equality, so a change to the packing must reach both.
 */
#include "ui/app/restart_handoff.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/atomic_file.h"
#include "core/util/system_error_text.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "platform/linux/quiet_program.h"
#include "ui/app/restart_environment.h"

namespace qm {
namespace {

// 40 bits of ticks and 24 bits of boot id fill a 64-bit value exactly. A boot id beginning
// "00000a" and 500 ticks give (10 << 40) | 500 = 10995116278260.
constexpr int kStartTimeBits = 40;
constexpr std::uint64_t kStartTimeMask = (std::uint64_t{1} << kStartTimeBits) - 1;
constexpr std::string_view kIdentifyFailure = "Cannot identify restart parent: ";
// (The C library's pidfd_open declaration is not usable from C++ here, so the system call is
// made directly.)

// One unsigned decimal with an optional "+", nothing else, within `max`; none otherwise.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // Runs after one '+' is removed, so "+" alone and "++5" are refused. It also keeps out the
    // blanks and signs that a number parser might take.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return is_ascii_digit(c); })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits arrives as an error from from_chars; `max` narrows the range
    // further for the caller.
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

// The first 24 bits of the boot id, from its first six hexadecimal digits.
Expected<std::uint64_t, std::string> boot_id_bits(const std::filesystem::path& proc_root) {
    auto text = read_file_if_exists(proc_root / "sys/kernel/random/boot_id");
    if (!text) {
        return std::unexpected(std::string(kIdentifyFailure) + text.error());
    }
    std::uint64_t bits = 0;
    // A missing file becomes an empty text and fails the length check below, so it is reported as
    // unreadable and never as zero bits.
    const std::string_view id = *text ? std::string_view(**text) : std::string_view();
    // from_chars stops at the first character that is no hexadecimal digit, so the end pointer
    // shows whether all six were used: "12-456" stops after two and is refused.
    if (id.size() < 6 || std::from_chars(id.data(), id.data() + 6, bits, 16).ptr != id.data() + 6) {
        return std::unexpected(std::string(kIdentifyFailure) + "the boot id is unreadable");
    }
    return bits;
}

// Field 22 of /proc/PID/stat (the start time in clock ticks since boot); the fields are counted
// after the command name's closing parenthesis, since the name itself may hold blanks and
// parentheses. ENOENT when the process is gone.
Expected<std::uint64_t, int> start_ticks(pid_t process, const std::filesystem::path& proc_root) {
    auto text = read_file_if_exists(proc_root / std::to_string(process) / "stat");
    if (!text) {
        return std::unexpected(EIO);
    }
    if (!*text) {
        return std::unexpected(ENOENT);
    }
    const std::string_view stat = **text;
    // The last parenthesis is the one that counts: in "42 (a) b) S 1 ..." the name is "a) b", and
    // searching for the first would shift every field after it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) {
        return std::unexpected(EIO);
    }
    std::string_view rest = stat.substr(close + 1);
    // Fields 3 (state) to 22 follow; the start time is the twentieth of them.
    for (int field = 3; field <= 22; ++field) {
        // With no text left the searches return npos, which min turns into the length. A line that
        // is too short therefore yields empty fields, and field 22 then fails to parse instead of
        // reading past the end.
        rest = rest.substr(std::min(rest.find_first_not_of(' '), rest.size()));
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (field == 22) {
            // The mask is also the upper limit: a larger tick count would spill into the boot id
            // bits.
            const auto ticks = parse_unsigned(rest.substr(0, end), kStartTimeMask);
            if (!ticks) {
                return std::unexpected(EIO);
            }
            return *ticks;
        }
        rest = rest.substr(end);
    }
    return std::unexpected(EIO);
}

std::string wait_failure(std::string_view what, int error_number) {
    return std::string(what) + format_system_error(error_number);
}

// Whether the process named by `parent` still runs as that process: its pidfd, or none when it
// is gone or the id belongs to another process now.
Expected<std::optional<UniqueFd>, std::string> open_parent(const RestartParent& parent,
                                                           const std::filesystem::path& proc_root) {
    // The descriptor is opened first, so the identity read after it is that of the process the
    // descriptor refers to, or of a later one (a mismatch, which means the parent is gone).
    UniqueFd pidfd(
        static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(parent.process_id), 0)));
    if (!pidfd) {
        if (errno == ESRCH) {
            return std::nullopt;
        }
        return std::unexpected(wait_failure("Cannot wait for restart parent: ", errno));
    }
    const auto ticks = start_ticks(static_cast<pid_t>(parent.process_id), proc_root);
    if (!ticks) {
        // The process may end between opening the descriptor and reading its stat file; that
        // counts as gone, not as a failure.
        if (ticks.error() == ENOENT) {
            return std::nullopt;
        }
        return std::unexpected(std::string(kIdentifyFailure) + format_system_error(ticks.error()));
    }
    auto boot = boot_id_bits(proc_root);
    if (!boot) {
        return std::unexpected(std::move(boot.error()));
    }
    if (((*boot << kStartTimeBits) | *ticks) != parent.creation_time) {
        return std::nullopt;
    }
    // The caller now owns the descriptor and must keep it open for as long as it waits.
    return std::optional<UniqueFd>(std::move(pidfd));
}

}  // namespace

std::optional<RestartParent> parse_restart_parent(std::string_view value) {
    // Splits at the first colon, so "1:2:3" fails because "2:3" is not a plain number.
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto id =
        parse_unsigned(value.substr(0, colon), std::numeric_limits<std::uint32_t>::max());
    const auto time =
        parse_unsigned(value.substr(colon + 1), std::numeric_limits<std::uint64_t>::max());
    if (!id || !time || *id == 0 || *time == 0) {
        return std::nullopt;
    }
    return RestartParent{static_cast<std::uint32_t>(*id), *time};
}

std::vector<std::string> forwarded_arguments(std::span<const std::string> arguments) {
    std::vector<std::string> kept;
    for (const std::string& argument : arguments) {
        // Old hand-off arguments must not travel on: after a second restart the replacement would
        // find two parent arguments and refuse to start.
        if (argument.starts_with(kRestartParentPrefix) ||
            argument.starts_with(kRestartEnvironmentPrefix) ||
            equals_ascii_ci(argument, kDemoteAttemptedArgument)) {
            continue;
        }
        kept.push_back(argument);
    }
    return kept;
}

Expected<std::uint64_t, std::string> process_creation_time(pid_t process,
                                                           const std::filesystem::path& proc_root) {
    // Unlike in open_parent, a process that is gone is an error here, since the caller needs a
    // value to pass on.
    const auto ticks = start_ticks(process, proc_root);
    if (!ticks) {
        return std::unexpected(std::string(kIdentifyFailure) + format_system_error(ticks.error()));
    }
    auto boot = boot_id_bits(proc_root);
    if (!boot) {
        return std::unexpected(std::move(boot.error()));
    }
    return (*boot << kStartTimeBits) | *ticks;
}

Expected<void, std::string> wait_for_restart_parent(std::span<const std::string_view> arguments,
                                                    std::chrono::milliseconds limit,
                                                    const std::filesystem::path& proc_root) {
    // Comes before the parent argument is looked at, so a refused environment ends the start
    // first, and an accepted one stays applied even if the parent argument then proves invalid.
    if (auto applied = apply_restart_environment(arguments); !applied) {
        return std::unexpected(std::move(applied.error()));
    }
    std::optional<RestartParent> parent;
    bool seen = false;
    for (const std::string_view argument : arguments) {
        if (!argument.starts_with(kRestartParentPrefix)) {
            continue;
        }
        // Tested before parsing, so a second argument is reported as a duplicate even when it is
        // malformed or equal to the first.
        if (seen) {
            return std::unexpected(std::string(kDuplicateRestartParent));
        }
        seen = true;
        parent = parse_restart_parent(argument.substr(kRestartParentPrefix.size()));
        if (!parent) {
            return std::unexpected(std::string(kInvalidRestartParent));
        }
    }
    if (!parent) {
        return {};
    }
    auto opened = open_parent(*parent, proc_root);
    if (!opened) {
        return std::unexpected(std::move(opened.error()));
    }
    if (!*opened) {
        return {};
    }
    // A pidfd becomes readable when its process terminates. `opened` keeps owning the descriptor
    // throughout the loop.
    pollfd waiting{(*opened)->get(), POLLIN, 0};
    // A fixed end time, so waits interrupted by signals do not add up to more than `limit`.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // poll takes a negative timeout as "wait forever", hence the floor of 0. With no time left
        // it still checks once, so a process that has just ended counts as success.
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (ready > 0) {
            return {};
        }
        if (ready == 0) {
            return std::unexpected(std::string(kRestartParentDidNotExit));
        }
        if (errno != EINTR) {
            return std::unexpected(wait_failure("Restart wait failed: ", errno));
        }
    }
}

ReplacementSource running_process_source() {
    ReplacementSource source;
    source.executable_path = []() -> Expected<std::string, std::string> {
        std::error_code error;
        std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            return std::unexpected(format_system_error(error.value()));
        }
        // An executable replaced on disk (an upgrade) is shown with this suffix; the
        // replacement is the program now at that path.
        std::string text = path.string();
        constexpr std::string_view kDeleted = " (deleted)";
        if (text.ends_with(kDeleted)) {
            text.resize(text.size() - kDeleted.size());
        }
        return text;
    };
    source.arguments = [] {
        std::vector<std::string> arguments;
        auto cmdline = read_file_if_exists("/proc/self/cmdline");
        if (!cmdline || !*cmdline) {
            return arguments;
        }
        // The arguments are separated by NUL bytes and the first is the program path, which is
        // skipped because executable_path supplies it. "p\0\0b\0" gives "" and "b": empty
        // arguments survive.
        std::string_view rest = **cmdline;
        bool program = true;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\0'), rest.size());
            if (!program) {
                arguments.emplace_back(rest.substr(0, end));
            }
            program = false;
            // The last argument may lack its NUL; the limit keeps the removal within the text.
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return arguments;
    };
    source.process_id = ::getpid();
    source.start = [](std::vector<std::string> argv) -> Expected<pid_t, int> {
        auto started = platform::spawn_quiet_program(std::move(argv));
        // The replacement is a child of this process while both run, so a successful start also
        // needs something to collect its exit status.
        if (started) {
            platform::reap_in_background(*started);
        }
        return started;
    };
    return source;
}

std::string ordinary_restart_unavailable_text() {
    return process_ui_string(
        "无法以普通权限重启 StowLark：它已以用户自己的权限运行；当前实例保留。",
        "Cannot restart StowLark with ordinary permissions: it already runs with the user's own "
        "rights; current instance retained.");
}

std::optional<std::string> ReplacementLauncher::launch(bool ordinary_permissions) {
    // Held for the whole launch, so a concurrent request waits and then sees the final value of
    // launched_.
    std::lock_guard lock(mutex_);
    if (launched_) {
        return std::nullopt;
    }
    auto executable = source_.executable_path();
    if (!executable) {
        return std::move(executable.error());
    }
    std::vector<std::string> argv = {*executable};
    for (std::string& argument : forwarded_arguments(source_.arguments())) {
        argv.push_back(std::move(argument));
    }
    // Read from /proc with the functions the replacement uses, so that both sides arrive at the
    // same number.
    const auto created = process_creation_time(source_.process_id, source_.proc_root);
    if (!created) {
        return created.error();
    }
    argv.push_back(std::string(kRestartParentPrefix) + std::to_string(source_.process_id) + ":" +
                   std::to_string(*created));
    if (ordinary_permissions) {
        // Rights are the user's own on this desktop: there is no elevated process to leave.
        return ordinary_restart_unavailable_text();
    }
    const auto started = source_.start(std::move(argv));
    if (!started) {
        return "Cannot launch replacement: " + format_system_error(started.error());
    }
    // Set after a successful start and nowhere else, so a failed launch can be tried again.
    launched_ = true;
    return std::nullopt;
}

}  // namespace qm
