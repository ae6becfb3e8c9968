#pragma once
// Starting another program: an argument list (never a shell), the standard streams handed in or
// on /dev/null, and the user's own umask (core/util/file_modes), not the private one this
// process creates its files with, so that what the user's programs write is as the user set it.
// A started program's exit must be collected, by waiting for it or by reap_in_background, so
// that it leaves no zombie.

#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

#include "core/util/expected.h"

namespace qm::platform {

// Starts argv[0] (an absolute path) with the rest of `argv` as its arguments and the process's
// environment; `streams` are the descriptors that become its standard input, output and error
// (-1: /dev/null). Its process id, or the error number when it could not be started (the one
// exec failed with, as posix_spawn reports it).
Expected<pid_t, int> spawn_program(std::vector<std::string> argv, std::array<int, 3> streams);

// A helper program whose output nobody reads (the default opener, the trash, a pin tool): all
// three streams on /dev/null.
Expected<pid_t, int> spawn_quiet_program(std::vector<std::string> argv);

// Collects the program's exit on a thread of its own.
void reap_in_background(pid_t pid);

}  // namespace qm::platform
