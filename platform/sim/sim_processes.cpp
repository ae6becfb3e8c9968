#include "platform/sim/sim_processes.h"

#include <algorithm>

namespace qm::platform {

void SimProcesses::add_process(RunningProcess process, std::optional<std::string> path) {
    const std::lock_guard guard(lock_);
    processes_.push_back(Entry{std::move(process), std::move(path)});
}

void SimProcesses::remove_process(ProcessId id) {
    const std::lock_guard guard(lock_);
    std::erase_if(processes_, [&](const Entry& entry) { return entry.process.id == id; });
}

void SimProcesses::set_start_failure(std::optional<std::string> failure) {
    const std::lock_guard guard(lock_);
    start_failure_ = std::move(failure);
}

std::vector<SimStartedProgram> SimProcesses::started_programs() const {
    const std::lock_guard guard(lock_);
    return started_;
}

bool SimProcesses::wait_for_starts(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock guard(lock_);
    return started_changed_.wait_for(guard, limit, [&] { return started_.size() >= count; });
}

std::vector<RunningProcess> SimProcesses::running_processes() const {
    const std::lock_guard guard(lock_);
    std::vector<RunningProcess> result;
    result.reserve(processes_.size());
    for (const Entry& entry : processes_) {
        result.push_back(entry.process);
    }
    return result;
}

std::optional<std::string> SimProcesses::executable_path(ProcessId process) const {
    const std::lock_guard guard(lock_);
    const auto found = std::ranges::find_if(
        processes_, [&](const Entry& entry) { return entry.process.id == process; });
    if (found == processes_.end()) {
        return std::nullopt;
    }
    return found->path;
}

Expected<void, std::string> SimProcesses::start_program(std::string_view program,
                                                        std::span<const std::string> arguments) {
    const std::lock_guard guard(lock_);
    if (start_failure_) {
        return std::unexpected(*start_failure_);
    }
    started_.push_back(SimStartedProgram{
        std::string(program), std::vector<std::string>(arguments.begin(), arguments.end())});
    started_changed_.notify_all();
    return {};
}

}  // namespace qm::platform
