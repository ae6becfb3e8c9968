#pragma once
// The in-memory desktop's process table and program starts: tests run processes (with or
// without an executable path the program may read) and read which programs the code started.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/processes.h"

namespace qm::platform {

// A program the code under test started, with its arguments.
struct SimStartedProgram {
    std::string program;
    std::vector<std::string> arguments;

    bool operator==(const SimStartedProgram&) const = default;
};

class SimProcesses final : public Processes {
public:
    // Adds a running process (after the ones already listed); `path` none: it may not be
    // examined.
    void add_process(RunningProcess process, std::optional<std::string> path);
    // Removes every process with the id.
    void remove_process(ProcessId id);
    // The next starts fail with this text (none: they succeed).
    void set_start_failure(std::optional<std::string> failure);
    // The programs started so far, in order.
    std::vector<SimStartedProgram> started_programs() const;
    // Waits until at least `count` programs were started; false after `limit` (a safety net for
    // a hung test, not a timing check).
    bool wait_for_starts(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    std::vector<RunningProcess> running_processes() const override;
    std::optional<std::string> executable_path(ProcessId process) const override;
    Expected<void, std::string> start_program(std::string_view program,
                                              std::span<const std::string> arguments) override;

private:
    struct Entry {
        RunningProcess process;
        std::optional<std::string> path;
    };
    mutable std::mutex lock_;
    mutable std::condition_variable started_changed_;
    std::vector<Entry> processes_;
    std::optional<std::string> start_failure_;
    std::vector<SimStartedProgram> started_;
};

}  // namespace qm::platform
