#pragma once
// The history window's heartbeat: host events drained into one batch, applied with the host's
// window requests and the window's housekeeping in one update.

namespace qm {

struct HostTickState {};

}  // namespace qm
