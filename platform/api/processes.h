#pragma once
// The running processes as the pin tools need them, and starting another program: which
// processes run (by id, with the file name of their executable), the full path of one's
// executable, and starting a program with an argument list (never through a shell).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm::platform {

// One running process: its id and the file name of its executable (no folder).
struct RunningProcess {
    ProcessId id = 0;
    std::string executable_name;

    bool operator==(const RunningProcess&) const = default;
};

class Processes {
public:
    virtual ~Processes();

    // The processes running now, in the order the system lists them.
    virtual std::vector<RunningProcess> running_processes() const = 0;
    // The full path of the process's executable; none when the process is gone or may not be
    // examined.
    virtual std::optional<std::string> executable_path(ProcessId process) const = 0;
    // Starts `program` (an absolute path, or a name looked up in the folders of PATH) with the
    // arguments, detached from this process; the error text when it could not be started.
    virtual Expected<void, std::string> start_program(std::string_view program,
                                                      std::span<const std::string> arguments) = 0;
};

// The executable of the first running process whose executable name has the stem of `name`
// (the name without its last extension; ASCII letter case ignored): "Snipaste.exe" finds a
// running "snipaste". The first match decides, also when it cannot be examined (none then).
std::optional<std::string> find_process_image_path(const Processes& processes,
                                                   std::string_view name);

}  // namespace qm::platform
