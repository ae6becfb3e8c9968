#include "platform/x11/x11_client_processes.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::platform::x11 {
namespace {

// The head of a /proc status file as Linux writes it, for a process in `state`; `memory`
// adds the lines of an address space.
std::string status(const std::string& state, ProcessId tgid, ProcessId pid, bool memory) {
    std::string text = "Name:\txclip\nUmask:\t0022\nState:\t" + state + "\nTgid:\t" +
                       std::to_string(tgid) + "\nNgid:\t0\nPid:\t" + std::to_string(pid) +
                       "\nPPid:\t1\nTracerPid:\t0\n";
    if (memory) {
        text += "VmPeak:\t   12000 kB\nVmSize:\t   11000 kB\nVmRSS:\t    4000 kB\n";
    }
    return text + "Threads:\t1\n";
}

TEST(X11ClientProcesses, APlainProcessIsRunning) {
    EXPECT_TRUE(status_shows_running_process(status("S (sleeping)", 700, 700, true), 700));
    EXPECT_TRUE(status_shows_running_process(status("R (running)", 700, 700, true), 700));
}

TEST(X11ClientProcesses, AProcessThatGaveUpItsMemoryIsEndingThoughItReadsAsRunning) {
    // A forking xclip's parent on a loaded machine: still "running" while it closes its files,
    // but without an executable to be named by; the child it forked holds the connection.
    EXPECT_FALSE(status_shows_running_process(status("R (running)", 700, 700, false), 700));
    EXPECT_FALSE(status_shows_running_process(status("D (disk sleep)", 700, 700, false), 700));
}

TEST(X11ClientProcesses, ZombiesDeadProcessesAndThreadsAreNotRunningProcesses) {
    EXPECT_FALSE(status_shows_running_process(status("Z (zombie)", 700, 700, false), 700));
    EXPECT_FALSE(status_shows_running_process(status("X (dead)", 700, 700, false), 700));
    // A thread of process 700 answers for its own id 701 too.
    EXPECT_FALSE(status_shows_running_process(status("S (sleeping)", 700, 701, true), 701));
    EXPECT_FALSE(status_shows_running_process("", 700));
}

}  // namespace
}  // namespace qm::platform::x11
