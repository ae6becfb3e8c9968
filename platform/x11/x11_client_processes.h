#pragma once
// The processes behind the X server's clients where the server's own answer falls short: it
// names the process that opened a connection, which is not the one holding it once a program
// forks into the background after connecting and its parent exits (xclip does, to serve a copy).

#include <string_view>
#include <vector>

#include "platform/api/handles.h"

namespace qm::platform::x11 {

// Whether the id is a running process: not one of the threads /proc also answers for, not one
// that is ending (it has given up its memory and its executable, and still reads as running
// until it has closed its files, which can take a while on a loaded machine), and not one that
// has exited and waits for its parent to collect it (a zombie keeps its /proc entry, but no
// executable, files or connection).
bool is_running_process(ProcessId id);
// The same read from the text of the process's /proc status file.
bool status_shows_running_process(std::string_view status, ProcessId id);

// The process that holds the X connection of a client whose own process has ended. A program
// that forks into the background after connecting (xclip does, to serve its copy) leaves the
// server naming the parent that exited; its child has the connection. It is the first process
// after the parent's pid (threads aside) that holds a connection to this display and that the
// server names for none of its clients (a connection of its own would name it), however many
// pids other processes took in between. 0 when none is found.
ProcessId forked_successor(ProcessId gone, std::string_view display,
                           const std::vector<ProcessId>& client_processes);

}  // namespace qm::platform::x11
