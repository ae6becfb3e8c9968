#pragma once
// Low-level hooks on an X server. XInput 2 raw events on the root window (keys, buttons, wheel,
// motion) feed the hook chain, newest hook first; the callbacks run on the connection's event
// thread, one at a time. Raw events are copies: the focused application gets the event as well,
// so a Swallow only holds where the swallow scope (InputHooks::set_swallow_scope) had the event
// grabbed before it happened: synchronous XInput 2 passive grabs on the root window, of the
// scope's key chords (with every lock-key variant), or of every key or every button for a session
// that owns the keyboard or the pointer. A grabbed event waits, its device frozen, for the hooks'
// verdict: swallowed it stays with us, passed it is replayed to the window it was meant for; a
// verdict that takes longer than a second comes too late and the event is replayed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/api/input_hooks.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_own_input.h"

namespace qm::platform::x11 {

class X11InputHooks final : public InputHooks {
public:
    // Listens on `connection`, which must be its own: the grabs of the swallow scope belong to
    // the connection's client, and the callbacks run on its event thread.
    explicit X11InputHooks(std::shared_ptr<X11Connection> connection);
    ~X11InputHooks() override;
    X11InputHooks(const X11InputHooks&) = delete;
    X11InputHooks& operator=(const X11InputHooks&) = delete;

    Expected<HookHandle, std::string> install_keyboard_hook(KeyHookCallback callback) override;
    // Raw motion is selected only while a hook that wants moves is installed.
    Expected<HookHandle, std::string> install_mouse_hook(
        MouseHookCallback callback, MouseMoves moves = MouseMoves::Wanted) override;
    // From the server's key state (QueryKeymap): the keys that produce the virtual key's keysym.
    bool is_key_down(std::uint32_t virtual_key) const override;
    void set_swallow_scope(const SwallowScope& scope) override;

    // The extra_info reported with the program's own events of the XTest device (its injected
    // input marker). X11 carries no value with an event: without a ledger every XTest event
    // counts as the program's; with one (set_own_input) only the events its sender noted do,
    // and another program's XTest keys carry extra_info 0 like the user's own.
    void set_xtest_extra_info(std::uint64_t marker);
    void set_own_input(std::shared_ptr<OwnInputLedger> own_input);

    struct State;

private:
    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<State> state_;
    std::shared_ptr<void> subscription_;
    std::thread watchdog_;  // replays a grabbed event the hooks took too long over
};

}  // namespace qm::platform::x11
