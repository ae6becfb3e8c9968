#pragma once
// The host's side of the launcher's request to end the program.

namespace qm {

struct HostCore;

// Saves the final window state, queues the host event "hostShutdown" with {"source":
// "verb-rpc"}, then queues the request that makes the windows quit (the one the host command
// "exit" queues), taking the HostState lock once for each. Returns at once without waiting for
// the windows; a request that no window layer takes is logged, never reported.
void shutdown_from_pipe_request(const HostCore& host);

}  // namespace qm
