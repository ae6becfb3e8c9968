#pragma once
// The one-shot job that ends a running sequential paste because a new copy arrived. The copy
// path reads the session's generation and posts the job to a worker, so the capture never waits
// for the HostState lock or the cancel toast.

#include <cstdint>
#include <optional>

#include "core/host/host_handle.h"

namespace qm {

struct CancelSequentialPasteOnNewCopy {
    HostCore host;
    // The sequential-paste generation the copy interrupted; none when no session was running.
    std::optional<std::uint64_t> generation;
};

// Runs the job: with a generation, cancels the sequential paste of that generation with the
// reason "new-copy" (a newer session is left alone); without one, does nothing. The job's host
// handle is released when it returns.
void cancel_sequential_paste_on_new_copy(CancelSequentialPasteOnNewCopy job);

}  // namespace qm
