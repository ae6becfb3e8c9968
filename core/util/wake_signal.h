#pragma once
// A wake-up for a waiter that sleeps on a file descriptor: notify() marks the signal with one
// non-blocking write (so code inside a low-level hook callback may call it), and the descriptor
// stays readable until take() clears the mark. A waiter takes the mark before it looks for
// work, so a notify that comes after the look is never lost; notifies that come before a take
// cost the waiter one wake between them.

#include "core/util/unique_fd.h"

namespace qm {

class WakeSignal {
public:
    // Without a descriptor to be had (the process ran out of them) the signal has none: notify
    // does nothing and fd() is -1, so its waiter has to rely on a period of its own.
    WakeSignal();

    // Marks the signal; never blocks.
    void notify() const;
    // Clears the mark; whether it was set.
    bool take() const;
    // Readable while marked; -1 when the signal has no descriptor.
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

}  // namespace qm
