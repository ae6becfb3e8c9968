#pragma once
// Low-level hooks on all keyboard and mouse input of the desktop. Each hook sees an event before
// the application under the pointer or with the focus does and may swallow it. Hooks form a
// chain: the most recently installed hook sees an event first, and the event goes down the chain
// until a hook swallows it or it reaches the application.
//
// Key codes are the Windows virtual-key numbers throughout the program (65 'A', 192 the
// backquote key, 0xA2/0xA3 left/right Ctrl, 0x5B/0x5C left/right Win); a backend maps its own
// key symbols to them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "platform/api/hotkey_registrar.h"

namespace qm::platform {

// What a hook does with an event.
enum class HookVerdict : std::uint8_t {
    Pass,     // hand it to the next hook and then to the application
    Swallow,  // stop it here; nobody else sees it
};

// The kinds of mouse event a low-level mouse hook sees.
enum class MouseMessage : std::uint8_t {
    Move,
    LeftDown,
    LeftUp,
    RightDown,
    RightUp,
    MiddleDown,
    MiddleUp,
    Wheel,            // vertical wheel
    HorizontalWheel,  // horizontal wheel (tilt)
    SideDown,         // a side ("X") button pressed
    SideUp,           // a side button released
};

// Whether a mouse hook is given pointer moves.
enum class MouseMoves : std::uint8_t { Wanted, Ignored };

// One mouse event.
struct MouseEvent {
    MouseMessage message = MouseMessage::Move;
    std::int32_t x = 0;  // screen point, physical pixels
    std::int32_t y = 0;
    // Wheel events: the signed delta (120 per notch, positive away from the user / to the
    // right). Side-button events: the button number, 1 for the first and 2 for the second.
    // Otherwise 0.
    std::int32_t data = 0;
    bool injected = false;  // sent by a program rather than by a device
    // The desktop's time of the event (milliseconds, as the window system stamps it and as the
    // windows that take the event see it); 0 when the desktop gives none.
    std::uint32_t time = 0;

    bool operator==(const MouseEvent&) const = default;
};

// One key event.
struct KeyEvent {
    std::uint32_t virtual_key = 0;  // Windows virtual-key number
    bool down = true;               // pressed (true) or released (false)
    bool system = false;    // a "system" key event: Alt is held or the key is F10 or Alt itself
    bool injected = false;  // sent by a program rather than by a device
    std::uint64_t extra_info = 0;  // the marker a sending program put into the event
    // What a press types with the modifiers and lock keys as they are (UTF-8): "a", "A", ":";
    // empty for a release, for a key that types nothing (arrows, Delete, modifiers) and where
    // the backend cannot tell. A window that takes keys without the focus types this text.
    std::string text;
    // The modifiers held with the key (kModAlt, kModControl, kModShift, kModWin), as a backend
    // that learns of events after they happened recorded them in the order of the events; a
    // later look at the key state would find a quick chord's modifier already let go. None
    // where the key state answers for the moment of the event (the sim: read it then).
    std::optional<std::uint32_t> modifiers;

    bool operator==(const KeyEvent&) const = default;
};

using KeyHookCallback = std::function<HookVerdict(const KeyEvent&)>;
using MouseHookCallback = std::function<HookVerdict(const MouseEvent&)>;

// An installed hook. Destroying the handle removes the hook (a failure is then ignored);
// remove() does it explicitly and reports a failure. Move-only.
class HookHandle {
public:
    using Remover = std::function<Expected<void, std::string>()>;

    HookHandle() = default;
    explicit HookHandle(Remover remover);
    HookHandle(HookHandle&& other) noexcept;
    HookHandle& operator=(HookHandle&& other) noexcept;
    HookHandle(const HookHandle&) = delete;
    HookHandle& operator=(const HookHandle&) = delete;
    ~HookHandle();

    // True while the handle holds a hook it has not removed.
    bool installed() const;
    // Removes the hook; the handle is empty afterwards, whatever the outcome. Removing an empty
    // handle succeeds.
    Expected<void, std::string> remove();

private:
    Remover remover_;
};

// The events the hooks may answer Swallow for from now on. A backend whose hooks see an event
// before anyone else (Windows, the sim) needs none of it; a backend that can only observe input
// (X11) holds exactly these events back until the hooks have decided, and cannot withhold any
// other event from the focused application.
struct SwallowScope {
    std::vector<HotkeyChord> key_chords;  // keys with exactly these modifiers (lock keys aside)
    bool keyboard = false;                // every key: a session that owns the keyboard
    bool pointer_buttons = false;         // every button and wheel event: one that owns the pointer

    bool operator==(const SwallowScope&) const = default;
};

// Installing low-level hooks. A callback must return quickly and never wait for a lock: the
// whole desktop's input waits for it. The backend calls a hook's callbacks one at a time (the
// Windows-like backends on the installing thread while it waits on its message queue; the sim
// on the thread that sends the event).
class InputHooks {
public:
    virtual ~InputHooks();

    // Installs a keyboard hook at the front of the chain; a text of the system error when the
    // system refuses it.
    virtual Expected<HookHandle, std::string> install_keyboard_hook(KeyHookCallback callback) = 0;
    // Installs a mouse hook at the front of the chain, ahead of every hook installed before,
    // ours or other programs'. Installing a new one and then removing the old one moves a
    // program's mouse hook back to the front. A hook installed with MouseMoves::Ignored is not
    // given pointer moves, so that a backend may stop listening for them while no hook wants them.
    virtual Expected<HookHandle, std::string> install_mouse_hook(
        MouseHookCallback callback, MouseMoves moves = MouseMoves::Wanted) = 0;
    // Whether the key is down at this moment (the asynchronous key state). The generic codes
    // 0x10 Shift, 0x11 Ctrl and 0x12 Alt are down when either side's key is; the pointer
    // buttons read as 0x01 left, 0x02 right and 0x04 middle.
    virtual bool is_key_down(std::uint32_t virtual_key) const = 0;
    // Replaces the scope of the events the hooks may swallow (see SwallowScope); by default
    // nothing needs to be done.
    virtual void set_swallow_scope(const SwallowScope& scope);
};

}  // namespace qm::platform
