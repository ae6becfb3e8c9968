#pragma once
// The launcher link's server: one listening Unix socket per pipe name in the program's private
// runtime folder, served by one thread, "stowlark-verb-rpc" (the one worker of a runtime of its
// own), whose accept loops hand each connection of this user to a pipe session (at most 16 per
// name at a time; a later client is accepted and waits until one ends, and while it waits the
// oldest connection that has not answered the readiness ping 2 s after its accept is ended to
// make room, so silent clients cannot keep a launcher out; a launcher that answered is never
// ended for a newcomer). The link's stop wakes the accept loops and the connections at once
// (nothing looks at it on a period); the first accept loop that fails ends the server for every
// name, after the line "[stowlark-veyro] verb RPC: <text>" on standard error. Once ended, every launcher
// session is closed, the listener-ready flag cleared and the server's sockets removed.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher/link/launcher_link.h"
#include "core/launcher/server/pipe_session.h"
#include "core/util/expected.h"

namespace qm {

// The variable that switches the server: exactly "1" on, exactly "0" off; anything else (or
// unset) leaves the default, which is on unless the process runs headless.
inline constexpr std::string_view kVerbPipeVariable = "STOWLARK_VEYRO_VERB_PIPE";
// The standard-error prefix of a server that failed while serving.
inline constexpr std::string_view kVerbRpcErrorPrefix = "[stowlark-veyro] verb RPC: ";
// The name of the server's thread.
inline constexpr std::string_view kVerbRpcThreadName = "stowlark-verb-rpc";
// How many sessions of one pipe name run at once.
inline constexpr std::size_t kSessionsPerPipeName = 16;
// The older edition's pipe names, which this edition never listens on.
inline constexpr std::string_view kRefusedPipeNames[] = {"Galvorine_StowLark_PipeRpc_KRWM2026",
                                                         "Galvorine_StowLark_PipeRpc_V2_KRWM2026"};

// Whether the server runs, from the variable's value (none when unset) and the headless state.
bool verb_rpc_enabled(std::optional<std::string_view> variable, bool headless);

struct PipeRpcServerOptions {
    std::vector<std::string> pipe_names;  // in order; the first is the primary name
    std::filesystem::path runtime_folder;
    std::string instance_tag;              // empty for the ordinary instance
    std::optional<std::string> verb_pipe;  // the variable's value, none when unset
    bool headless = false;
    std::shared_ptr<LauncherLink> link;  // registry and the two flags
    PipeRequestHandler handler;          // answers the launcher's requests
};

// A started server, held only by whoever wants to know when it has ended (the program drops it
// at once: nothing ever joins the server).
class PipeRpcServerThread {
public:
    struct Ending;
    explicit PipeRpcServerThread(std::shared_ptr<Ending> ending);
    // Waits at most `limit` for the server to end (its sessions closed, its runtime dropped);
    // whether it has.
    bool wait_until_ended(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<Ending> ending_;
};

// Starts the server: refuses the older edition's names (before anything else), then returns no
// thread when the switch is off (nothing created, no flag touched); else binds every socket (the
// system's text, e.g. "Address already in use (os error 98)" while another server holds a name,
// with the sockets bound so far removed), sets the listener-ready flag and starts the thread.
Expected<std::vector<PipeRpcServerThread>, std::string> start_pipe_rpc_server(
    PipeRpcServerOptions options);

}  // namespace qm
