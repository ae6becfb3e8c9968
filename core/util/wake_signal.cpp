#include "core/util/wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace qm {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeSignal::notify() const {
    if (!fd_) {
        return;
    }
    // The only refusal of a non-blocking eventfd write is a counter about to overflow, and a
    // counter that high is marked already.
    const std::uint64_t one = 1;
    (void)!::write(fd_.get(), &one, sizeof one);
}

bool WakeSignal::take() const {
    if (!fd_) {
        return false;
    }
    std::uint64_t count = 0;
    return ::read(fd_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

}  // namespace qm
