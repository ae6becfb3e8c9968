#pragma once
// Global hotkeys on an X server: a chord is a passive key grab on the root window, taken for
// every combination of the lock keys (Caps, Num, Scroll Lock), so that it fires whatever lock is
// on. A press of a grabbed chord is posted as kHotkeyMessage to the owner thread's queue.

#include <cstdint>
#include <memory>

#include "platform/api/hotkey_registrar.h"
#include "platform/api/thread_messages.h"
#include "platform/x11/x11_connection.h"

namespace qm::platform::x11 {

// The error of a chord the current keyboard cannot type: its key has no keycode, or a modifier
// sits on no modifier bit (ERROR_INVALID_PARAMETER, so the notice names a cause of its own).
inline constexpr std::uint32_t kHotkeyKeyNotOnKeyboard = 87;

class X11HotkeyRegistrar final : public HotkeyRegistrar {
public:
    // Grabs on `connection` (whose event thread then sees the presses) and posts them through
    // `messages`.
    X11HotkeyRegistrar(std::shared_ptr<X11Connection> connection,
                       std::shared_ptr<ThreadMessages> messages);
    ~X11HotkeyRegistrar() override;
    X11HotkeyRegistrar(const X11HotkeyRegistrar&) = delete;
    X11HotkeyRegistrar& operator=(const X11HotkeyRegistrar&) = delete;

    // 0, kHotkeyAlreadyRegistered (the chord is registered here or grabbed by another client:
    // the server refused a grab with BadAccess, and the variants already grabbed are released
    // again), or kHotkeyKeyNotOnKeyboard. A closed owner queue is only noticed at the next press
    // (the post fails): the owner's hotkeys are then released.
    std::uint32_t register_hotkey(ThreadId owner, std::uint32_t id, HotkeyChord chord) override;
    bool unregister_hotkey(ThreadId owner, std::uint32_t id) override;

    struct State;

private:
    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<State> state_;
    std::shared_ptr<void> subscription_;
};

}  // namespace qm::platform::x11
