#pragma once
// Starting a program of the system (found on PATH) from a test, and telling how it ended.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::test {

// Starts the program with these arguments (the first names it); its process id, or -1.
inline pid_t start_system_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    return ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? child
                                                                                        : -1;
}

// Whether the started program ended with status 0; `wait`: wait for it, else only look (none
// while it runs).
inline std::optional<bool> system_program_ended(pid_t child, bool wait) {
    int status = 0;
    const pid_t got = ::waitpid(child, &status, wait ? 0 : WNOHANG);
    if (got == 0) {
        return std::nullopt;
    }
    return got == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the program to its end; whether it ended with status 0.
inline bool run_system_program(const std::vector<std::string>& args) {
    const pid_t child = start_system_program(args);
    return child > 0 && system_program_ended(child, true).value_or(false);
}

}  // namespace qm::test
