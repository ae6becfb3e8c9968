#pragma once
// The running processes of a Linux system, read from /proc, and starting programs with an
// argument list (never a shell; quiet_program.h).

#include <memory>
#include <string>
#include <string_view>

#include "platform/api/processes.h"
#include "platform/api/system_info.h"

namespace qm::platform {

class ProcProcesses final : public Processes {
public:
    // Reads PATH from `system` at each start; without PATH only absolute programs start.
    explicit ProcProcesses(std::shared_ptr<const SystemInfo> system,
                           std::string proc_root = "/proc");

    // Each numeric entry of /proc in ascending id, named by the file name of its `exe` link
    // (or, where that link may not be read, its `comm` name).
    std::vector<RunningProcess> running_processes() const override;
    // The target of /proc/<id>/exe; none when the link cannot be read or its file is deleted.
    std::optional<std::string> executable_path(ProcessId process) const override;
    // An absolute program as it is; a bare name from the absolute folders of PATH; standard
    // input and output go to /dev/null and the child's exit is collected on a thread of its own.
    Expected<void, std::string> start_program(std::string_view program,
                                              std::span<const std::string> arguments) override;

private:
    std::shared_ptr<const SystemInfo> system_;
    std::string proc_root_;
};

}  // namespace qm::platform
