#pragma once
// The key events this process sent through XTEST that the input hooks have not seen yet. X11
// carries no sender's mark on an event, and the XTEST input of every client comes from the same
// device, so the hooks tell the program's own simulated keys from another program's (xdotool, an
// on-screen keyboard) by matching that device's events against what the sender noted.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace qm::platform::x11 {

class OwnInputLedger {
public:
    // How long a noted event waits for the hooks; one the server never delivered is forgotten
    // after that.
    static constexpr std::chrono::milliseconds kHold{2000};

    // Notes a key event about to be sent.
    void note(std::uint8_t keycode, bool pressed);
    // Whether an event of the XTEST device is one the sender noted; a match is used up, so each
    // noted event answers for one delivered event.
    bool take(std::uint8_t keycode, bool pressed);

private:
    struct Entry {
        std::uint8_t keycode = 0;
        bool pressed = false;
        std::chrono::steady_clock::time_point noted;
    };

    std::mutex lock_;
    std::deque<Entry> pending_;
};

}  // namespace qm::platform::x11
