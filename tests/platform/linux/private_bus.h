#pragma once
// A private session bus for tests of D-Bus clients: a dbus-daemon of its own (any name may be
// owned, nothing is activated), and child processes (stand-in services in python3-dbus) with
// their standard output on a pipe, ended and reaped when dropped.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace qm::test {

inline constexpr std::string_view kPrivateBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// A child process with its standard output on a pipe; ended (SIGTERM) and reaped when dropped.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> args,
                          std::vector<std::string> extra_environment = {}) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            envp.push_back(*entry);
        }
        for (auto& entry : extra_environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0)
            << argv[0];
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~ChildProcess() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::fclose(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The next line the child prints, without its line break; waits for it ("" at its end).
    std::string read_line() {
        char buffer[4096];
        if (std::fgets(buffer, sizeof buffer, output_) == nullptr) {
            return "";
        }
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        return line;
    }

private:
    pid_t pid_ = 0;
    std::FILE* output_ = nullptr;
};

// A dbus-daemon of the test's own; its address is known once it runs.
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder) {
        write_test_file(folder / "bus.conf", kPrivateBusConfig);
        daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/dbus-daemon", "--config-file=" + (folder / "bus.conf").string(), "--nofork",
            "--print-address=1"});
        address_ = daemon_->read_line();
        EXPECT_FALSE(address_.empty()) << "dbus-daemon did not start";
    }

    const std::string& address() const { return address_; }

private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace qm::test
