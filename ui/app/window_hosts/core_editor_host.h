#pragma once
// The editor windows' host operations in the process: each typed operation makes the host call
// the windows made themselves before they had a host of their own, so that the replies, the
// stored records and the notices stay the host's.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/editor/editor_host.h"

namespace qm {

// The operations of `host` as the editor windows, their loads and their write workers call them;
// built once by the composition (tests build one over their own host).
std::shared_ptr<const EditorHost> core_editor_host(const HostCore& host);

}  // namespace qm
