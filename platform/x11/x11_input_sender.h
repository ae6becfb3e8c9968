#pragma once
// Simulated keyboard input on an X server through the XTEST extension. Virtual keys become the
// keys of the server's current keyboard map. A Unicode unit is typed with the key that yields
// its character (Shift added, or Caps Lock switched off, for that character alone); a character
// no key yields, or one a held Shift would change, is typed on a spare key given that character
// until another character needs the key (a client may look a key event up long after it came), and
// borrowed keys are cleared when the sender goes. The two surrogates of a character outside the Basic Multilingual Plane are joined
// into that character.
//
// X events carry no sender's marker: the low-level hooks tell these events by the XTEST device
// that XInput 2 names as their source and by the ledger of own input the sender keeps for them
// (OwnInputLedger); the marker of a batch goes nowhere.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/api/input_sender.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_own_input.h"

namespace qm::platform::x11 {

class X11InputSender final : public InputSender {
public:
    // How long a borrowed spare key keeps its character after its last use at least, when every
    // spare key is borrowed and a new character needs one.
    static constexpr std::chrono::milliseconds kBorrowHold{2000};

    // Every key event it sends is noted in `own_input` first (null: nowhere), for the hooks.
    explicit X11InputSender(std::shared_ptr<X11Connection> connection,
                            std::shared_ptr<OwnInputLedger> own_input = nullptr);
    // Releases what it still holds and clears the borrowed keys.
    ~X11InputSender() override;
    X11InputSender(const X11InputSender&) = delete;
    X11InputSender& operator=(const X11InputSender&) = delete;

    // Sends the batch and waits until the server has handled it (one round trip), so that what
    // the caller checks next sees the keys typed. Batches of several threads go one at a time.
    Expected<std::uint32_t, std::string> send_keyboard_input(
        std::span<const KeyboardInputEvent> events) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace qm::platform::x11
