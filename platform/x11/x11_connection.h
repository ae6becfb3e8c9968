#pragma once
// One connection to the X server shared by the desktop backends: the screen's root window, atoms
// by name, property reads, and an event thread that hands every event to the subscribers. The
// thread blocks in xcb until an event arrives; nothing polls.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm::platform::x11 {

// A callback that sees every event of the connection, on the event thread.
using EventHandler = std::function<void(const xcb_generic_event_t& event)>;

// A property's raw value: its type, item format (8, 16 or 32) and bytes.
struct PropertyValue {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::vector<std::uint8_t> bytes;

    // The 32-bit items of a format-32 value (empty for other formats).
    std::vector<std::uint32_t> cardinals() const;
    // The bytes as text.
    std::string text() const;
};

// A bare connection to the X server, for a thread that reads its own events: no event thread and
// no hidden window. The caller disconnects it.
struct DisplayLink {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    int screen_number = 0;
    // The display it was opened on (the DISPLAY value when none was named).
    std::string display_name;
};

// Connects to `display_name` (the DISPLAY variable when empty); the error text when no X server
// answers there.
Expected<DisplayLink, std::string> connect_to_display(std::string_view display_name);

// The property of the window (any type, the whole value) read on `connection`; none when unset
// or no window.
std::optional<PropertyValue> read_property(xcb_connection_t* connection, xcb_window_t window,
                                           xcb_atom_t property);

class X11Connection {
public:
    // Connects to `display_name` (the DISPLAY variable when empty) and starts the event thread;
    // the error text when no X server answers there.
    static Expected<std::shared_ptr<X11Connection>, std::string> open(
        std::string_view display_name = {});

    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* raw() const;
    // The display this connection was opened on (the DISPLAY value when none was named).
    const std::string& display_name() const;
    xcb_window_t root() const;
    xcb_screen_t* screen() const;
    // A hidden window of ours, for server timestamps and messages to ourselves.
    xcb_window_t own_window() const;

    // The atom of the name (interned once, then cached).
    xcb_atom_t atom(std::string_view name) const;
    // The property of the window (any type, the whole value); none when unset or no window.
    std::optional<PropertyValue> property(xcb_window_t window, xcb_atom_t property) const;
    // The properties of the window, in the order asked, read in one exchange with the server
    // (every request sent before the first reply is awaited).
    std::vector<std::optional<PropertyValue>> properties(
        xcb_window_t window, std::span<const xcb_atom_t> properties) const;
    // The first item of a format-32 property; none when unset.
    std::optional<std::uint32_t> cardinal(xcb_window_t window, std::string_view name) const;
    // Text of a UTF8_STRING or STRING property; none when unset.
    std::optional<std::string> text_property(xcb_window_t window, std::string_view name) const;

    // Calls `handler` with every event from now on, until the returned token is dropped.
    std::shared_ptr<void> subscribe(EventHandler handler);
    // The server's current time, taken from a property change on our own window.
    xcb_timestamp_t server_time() const;

    struct State;

private:
    explicit X11Connection(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qm::platform::x11
