#include "platform/linux/quiet_program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "core/util/file_modes.h"
#include "tests/support/scoped_umask.h"

namespace qm::platform {
namespace {

// Runs the program with its output on a pipe; what it wrote and its exit status.
std::pair<std::string, int> run_and_read(std::vector<std::string> argv) {
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const auto pid = spawn_program(std::move(argv), {-1, out[1], -1});
    ::close(out[1]);
    EXPECT_TRUE(pid.has_value());
    std::string text;
    char buffer[256];
    for (ssize_t got = 0; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = -1;
    if (pid) {
        ::waitpid(*pid, &status, 0);
    }
    return {text, status};
}

// A program the user starts through this one must not inherit the private umask: what it
// writes is the user's, with the rights the user gives new files.
TEST(SpawnProgram, AStartedProgramGetsTheUsersUmaskBack) {
    for (const mode_t user : {mode_t{022}, mode_t{027}, mode_t{002}}) {
        const test::ScopedPrivateProcess process(user);
        ASSERT_EQ(user_umask(), user);
        const mode_t now = ::umask(077);
        EXPECT_EQ(now, 077u);  // this process stays private
        const auto [text, status] = run_and_read({"/bin/sh", "-c", "umask"});
        char expected[8];
        std::snprintf(expected, sizeof expected, "%04o\n", static_cast<unsigned>(user));
        EXPECT_EQ(text, expected);
        EXPECT_EQ(status, 0);
    }
}

// A descriptor this process opened without close-on-exec (a socket a library made, an inherited
// lock) does not reach the program: it could otherwise keep a port or a lock of this process
// alive after it ends.
TEST(SpawnProgram, AStartedProgramInheritsNoDescriptorBeyondItsStreams) {
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const std::string probe = "/proc/self/fd/" + std::to_string(leaked);
    const auto [out, status] = run_and_read(
        {"/bin/sh", "-c", "if [ -e " + probe + " ]; then echo open; else echo closed; fi"});
    ::close(leaked);
    EXPECT_EQ(out, "closed\n");
    EXPECT_EQ(status, 0);
}

// The kernel's action record of a signal: handler, flags, restorer, an 8-byte mask.
struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

// This process blocks the exit signals for its own threads and ignores some others (a parent
// that started it through posix_spawn leaves even the C library's reserved signal 32 ignored); a
// program it starts must not keep that: it would ignore kill, Ctrl+C and the end of the session.
TEST(SpawnProgram, AStartedProgramBlocksAndIgnoresNoSignal) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction pipe_before {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &pipe_before), 0);
    constexpr int kReserved = 32;
    const KernelAction ignore_reserved{SIG_IGN, 0, nullptr, 0};
    KernelAction reserved_before{};
    ASSERT_EQ(::syscall(SYS_rt_sigaction, kReserved, &ignore_reserved, &reserved_before,
                        sizeof reserved_before.mask),
              0);
    const auto [text, status] =
        run_and_read({"/bin/grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"});
    ::syscall(SYS_rt_sigaction, kReserved, &reserved_before, nullptr, sizeof reserved_before.mask);
    ::sigaction(SIGPIPE, &pipe_before, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(SpawnProgram, AProgramThatCannotStartIsReportedWithItsError) {
    const auto missing = spawn_quiet_program({"/nonexistent/program"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ENOENT);
    const auto not_a_program = spawn_quiet_program({"/dev/null"});
    ASSERT_FALSE(not_a_program.has_value());
    EXPECT_EQ(not_a_program.error(), EACCES);

    // a started one has its arguments as given and its streams where they were asked
    const auto [text, status] =
        run_and_read({"/bin/sh", "-c", "printf '%s|' \"$0\" \"$1\"", "a b", "|c"});
    EXPECT_EQ(text, "a b||c|");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace qm::platform
