#pragma once
// The process filter editor's host over the host's own operation: the source processes of the
// stored clips, as the router's method lists them.

#include <memory>

#include "core/host/host_handle.h"
#include "ui/process_filters/process_filter_host.h"

namespace qm {

// The source processes of `host`'s stored clips; built by the composition.
std::shared_ptr<const ProcessFilterHost> core_process_filter_host(const HostCore& host);

}  // namespace qm
