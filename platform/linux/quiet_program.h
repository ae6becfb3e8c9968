#pragma once
// Starting a helper program whose output nobody reads (the default opener, the trash, a pin
// tool): posix_spawn with an argument list (never a shell) and the standard streams on
// /dev/null. A started program's exit must be collected, by waiting for it or by
// reap_in_background, so that it leaves no zombie.

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/util/expected.h"

namespace qm::platform {

// Starts argv[0] (an absolute path) with the rest of `argv` as its arguments; its process id,
// or posix_spawn's error number when it could not be started.
Expected<pid_t, int> spawn_quiet_program(std::vector<std::string> argv);

// Collects the program's exit on a thread of its own.
void reap_in_background(pid_t pid);

}  // namespace qm::platform
