#pragma once
// The process's launcher link: the one LauncherLink the host's launcher sessions and the socket
// server share, the server's start at host start-up and the exit path's stop.
//
// Sockets (in the private runtime folder of the single-instance guard, instance_runtime_folder):
// the ordinary instance listens on "<runtime folder>/<pipe name>.sock" for each of the two pipe
// names; an isolated test instance on "<runtime folder>/<tag>.<pipe name>.sock", its tag the 16
// hexadecimal digits that make its instance identifier its own (launcher_instance_tag).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/host/host_handle.h"
#include "core/launcher/link/launcher_link.h"
#include "core/util/expected.h"

namespace qm {

// "" for the ordinary instance's identifier, else its last "."-separated part.
std::string launcher_instance_tag(std::string_view instance_identifier);

// The socket of a pipe name for the instance of `instance_identifier` in `runtime_folder`.
std::filesystem::path launcher_instance_socket(const std::filesystem::path& runtime_folder,
                                               std::string_view instance_identifier,
                                               std::string_view pipe_name);

// Clears the stop flag and starts the server on both pipe names, its sessions' requests answered
// for `host`; the server thread is left to run (nothing joins it). The server's own switch
// decides whether it listens: STOWLARK_VEYRO_VERB_PIPE "1" or "0", else on unless the instance is
// headless or, with `pipe_link_enabled` false, isolated (off by default like a headless one). The
// server's text on failure.
Expected<void, std::string> start_host_pipe_rpc(const HostCore& host,
                                                const std::shared_ptr<LauncherLink>& link,
                                                const std::filesystem::path& runtime_folder,
                                                std::string_view instance_identifier,
                                                bool pipe_link_enabled);

// The exit path: sets the stop flag, clears the listener-ready flag and closes every launcher
// session, without waiting for the server.
void stop_host_pipe_rpc(LauncherLink& link);

}  // namespace qm
