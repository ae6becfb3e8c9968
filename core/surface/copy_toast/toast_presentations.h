#pragma once
// The copy toast's registered presentation: which toast window (with which presentation flag)
// is the live copy toast. Its lock is taken after the HostState lock and after the toast's state
// lock, and is never held while calling out. The flag is held weakly: the registration never
// keeps a presentation alive, and the flag is set false when the registration goes (the toast
// was dismissed, or another window registered), which stops whatever the presentation still runs.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/util/guarded.h"
#include "core/util/lock_rank.h"

namespace qm {

// One window's registration as the live toast.
struct CopyToastRegistration {
    std::weak_ptr<std::atomic<bool>> presentation;
    std::uint64_t window = 0;
};

// The registration in force; none before the first and after a dismissal.
struct CopyToastPresentations {
    std::shared_ptr<CopyToastRegistration> current;
};

template <>
struct GuardedLock<CopyToastPresentations> {
    using type = RankedMutex<lock_ranks::kCopyToastPresentations>;
};

}  // namespace qm
