#include "platform/linux/quiet_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "core/util/file_modes.h"
#include "core/util/unique_fd.h"

extern char** environ;

namespace qm::platform {
namespace {

// What the child reports before it gives up: the error number, or nothing once exec succeeded
// (the report pipe is closed on exec).
// The C library keeps two signals below SIGRTMIN for itself and refuses to change them, but a
// process started through its posix_spawn while its parent handled them begins with them
// ignored, and an ignored signal stays ignored across exec: the kernel's call sets the default.
// Its action record is the handler, the flags, the restorer and the mask, of 8 bytes here.
void reset_reserved_signal(int signal) {
    struct KernelAction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        std::uint64_t mask;
    };
    const KernelAction action{SIG_DFL, 0, nullptr, 0};
    (void)::syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
}

[[noreturn]] void report_and_exit(int report_fd) {
    const int error = errno;
    (void)::write(report_fd, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

// posix_spawn cannot set the child's umask, so the child is forked and only calls functions
// that are safe after a fork in a threaded process (umask, sigaction, rt_sigaction, sigprocmask,
// dup2, fcntl, execve, write, _exit) before it becomes the program; everything it needs is prepared
// before the fork.
Expected<pid_t, int> spawn_program(std::vector<std::string> argv, std::array<int, 3> streams) {
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (std::string& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    const UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null) {
        return std::unexpected(errno);
    }
    for (int& stream : streams) {
        if (stream < 0) {
            stream = null.get();
        }
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    UniqueFd report_read(report[0]);
    UniqueFd report_write(report[1]);
    const mode_t mask = user_umask();

    const pid_t pid = ::fork();
    if (pid < 0) {
        return std::unexpected(errno);
    }
    if (pid == 0) {
        ::umask(mask);
        // This process blocks the exit signals in every thread (its signal forwarder takes
        // them) and may ignore others; the program gets the defaults, or it would ignore kill,
        // Ctrl+C and the end of the session. A disposition that is a handler is reset by exec.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) {
            if (signal != SIGKILL && signal != SIGSTOP &&
                ::sigaction(signal, &default_action, nullptr) != 0) {
                reset_reserved_signal(signal);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Nothing this process holds open (its listening sockets, its instance lock, the X
        // connection) may outlive it in the program: every descriptor above the standard
        // streams is closed on exec, whether or not it was opened with that flag. (A kernel
        // without the flag leaves them as they were opened.)
        (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        for (int target = 0; target < 3; ++target) {
            const int source = streams[static_cast<std::size_t>(target)];
            // dup2 onto itself keeps close-on-exec set, so that case clears the flag instead.
            if (source == target ? ::fcntl(target, F_SETFD, 0) != 0 : ::dup2(source, target) < 0) {
                report_and_exit(report_write.get());
            }
        }
        ::execve(raw.front(), raw.data(), environ);
        report_and_exit(report_write.get());
    }
    report_write.reset();
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report_read.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(error);
    }
    return pid;
}

Expected<pid_t, int> spawn_quiet_program(std::vector<std::string> argv) {
    return spawn_program(std::move(argv), {-1, -1, -1});
}

void reap_in_background(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace qm::platform
