/*
 * Reads the process table from a proc file system and starts programs with an argument list. Both
 * queries rest on each process's `exe` link, but they treat a deleted file differently: the
 * listing still derives a name from it, while executable_path gives none. start_program resolves a
 * bare name through PATH before it spawns, then hands the child to a background thread that
 * collects its exit.
 */
#include "platform/linux/proc_processes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/linux/desktop_file_dialogs.h"
#include "platform/linux/quiet_program.h"

namespace qm::platform {
namespace {

// The kernel appends this text to the target of an `exe` link once the program's file has been
// unlinked.
constexpr std::string_view kDeletedSuffix = " (deleted)";

// The whole name must parse: "123" gives 123, while "12a" stops before its end and "self" does not
// start, so both give none.
std::optional<ProcessId> process_id_of(std::string_view name) {
    ProcessId id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error != std::errc() || end != name.data() + name.size() || name.empty()) {
        return std::nullopt;
    }
    return id;
}

std::optional<std::string> read_link(const std::filesystem::path& link) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(link, error);
    if (error) {
        return std::nullopt;
    }
    return target.string();
}

// A file that cannot be opened, as when the process has just ended, leaves the name empty.
std::string comm_name(const std::filesystem::path& folder) {
    std::ifstream file(folder / "comm");
    std::string name;
    std::getline(file, name);
    return name;
}

}  // namespace

ProcProcesses::ProcProcesses(std::shared_ptr<const SystemInfo> system, std::string proc_root)
    : system_(std::move(system)), proc_root_(std::move(proc_root)) {}

std::vector<RunningProcess> ProcProcesses::running_processes() const {
    std::vector<RunningProcess> result;
    std::error_code error;
    // With the error code, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(proc_root_, error)) {
        const auto id = process_id_of(entry.path().filename().string());
        if (!id) {
            continue;
        }
        std::string name;
        if (auto exe = read_link(entry.path() / "exe")) {
            // "/usr/bin/tool (deleted)" is listed as "tool", so a program replaced by an update
            // keeps its name while it runs.
            if (exe->ends_with(kDeletedSuffix)) {
                exe->resize(exe->size() - kDeletedSuffix.size());
            }
            name = std::filesystem::path(*exe).filename().string();
        } else {
            name = comm_name(entry.path());
        }
        result.push_back(RunningProcess{*id, std::move(name)});
    }
    std::ranges::sort(result, {}, &RunningProcess::id);
    return result;
}

std::optional<std::string> ProcProcesses::executable_path(ProcessId process) const {
    if (process == 0) {
        return std::nullopt;
    }
    auto exe = read_link(std::filesystem::path(proc_root_) / std::to_string(process) / "exe");
    if (!exe || exe->ends_with(kDeletedSuffix) || !exe->starts_with('/')) {
        return std::nullopt;
    }
    return exe;
}

Expected<void, std::string> ProcProcesses::start_program(std::string_view program,
                                                         std::span<const std::string> arguments) {
    std::string program_text(program);
    if (!program_text.starts_with('/')) {
        const std::string path_variable = system_->environment_variable("PATH").value_or("");
        auto found = find_program(path_variable, program_text);
        if (!found) {
            return std::unexpected(program_text + " was not found");
        }
        program_text = std::move(*found);
    }
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    // The program sees its resolved path as argv[0]; the caller's arguments follow from argv[1].
    argv.push_back(program_text);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto started = spawn_quiet_program(std::move(argv));
    if (!started) {
        return std::unexpected(program_text + ": " + std::strerror(started.error()));
    }
    // The tool hands the request to its running instance and ends, or keeps running; either way
    // its exit is collected so that it leaves no zombie.
    reap_in_background(*started);
    return {};
}

}  // namespace qm::platform
