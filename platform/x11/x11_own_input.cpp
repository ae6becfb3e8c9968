#include "platform/x11/x11_own_input.h"

#include <algorithm>

namespace qm::platform::x11 {

void OwnInputLedger::note(std::uint8_t keycode, bool pressed) {
    const std::scoped_lock guard(lock_);
    pending_.push_back({keycode, pressed, std::chrono::steady_clock::now()});
}

bool OwnInputLedger::take(std::uint8_t keycode, bool pressed) {
    const std::scoped_lock guard(lock_);
    const auto expired = std::chrono::steady_clock::now() - kHold;
    while (!pending_.empty() && pending_.front().noted < expired) {
        pending_.pop_front();
    }
    const auto match = std::ranges::find_if(pending_, [&](const Entry& entry) {
        return entry.keycode == keycode && entry.pressed == pressed;
    });
    if (match == pending_.end()) {
        return false;
    }
    pending_.erase(match);
    return true;
}

}  // namespace qm::platform::x11
