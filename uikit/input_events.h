#pragma once
// The input events a window dispatches to its elements: mouse buttons, moves, wheel, keys,
// modifier changes and external (system) drops. Positions are window-relative logical pixels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "uikit/geometry.h"
#include "uikit/keystroke.h"

namespace qm::uikit {

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

// Capture runs first (outermost to innermost), then bubble (innermost to outermost).
enum class DispatchPhase : std::uint8_t { Capture, Bubble };

struct MouseDownEvent {
    MouseButton button = MouseButton::Left;
    Point position;
    Modifiers modifiers;
    std::size_t click_count = 1;  // 2 for a double click, 3 for a triple click
    bool first_mouse = false;     // the press that activated an inactive window
};

struct MouseUpEvent {
    MouseButton button = MouseButton::Left;
    Point position;
    Modifiers modifiers;
    std::size_t click_count = 1;
};

struct MouseMoveEvent {
    Point position;
    std::optional<MouseButton> pressed_button;  // the button held during the move, if any
    Modifiers modifiers;
};

// The pointer left the window.
struct MouseExitEvent {
    Point position;
    Modifiers modifiers;
};

// How far a wheel or touchpad scrolled. Positive y moves towards the top of the content (a wheel
// turned away from the user); positive x towards its left. One wheel notch is one line.
struct ScrollDelta {
    enum class Kind : std::uint8_t { Lines, Pixels };
    Kind kind = Kind::Lines;
    Point delta;

    // The delta in pixels, counting a line as `line_height` pixels.
    Point pixel_delta(float line_height) const {
        return kind == Kind::Lines ? delta * line_height : delta;
    }
};

// A wheel turn as lines: each notch of 120 eighths of a degree moves `lines_per_notch` lines,
// the desktop's setting (3 when it gives none that is positive), as a notch does on other
// desktops.
inline ScrollDelta wheel_line_delta(Point angle_eighths, int lines_per_notch) {
    constexpr int kDefaultLinesPerNotch = 3;
    const float lines =
        static_cast<float>(lines_per_notch > 0 ? lines_per_notch : kDefaultLinesPerNotch);
    return ScrollDelta{ScrollDelta::Kind::Lines, angle_eighths * (lines / 120.0f)};
}

struct ScrollWheelEvent {
    Point position;
    ScrollDelta delta;
    Modifiers modifiers;
};

struct KeyDownEvent {
    Keystroke keystroke;
    bool is_held = false;  // an auto-repeat of a key already down
};

struct KeyUpEvent {
    Keystroke keystroke;
};

// A modifier key went down or up on its own (no other key with it).
struct ModifiersChangedEvent {
    Modifiers modifiers;
};

// Absolute paths of files dropped from another program (text/uri-list).
struct ExternalPaths {
    std::vector<std::string> paths;
};

// One format of an external drag's data: its MIME type and bytes.
struct DropFormat {
    std::string mime_type;
    std::string bytes;

    bool operator==(const DropFormat&) const = default;
};

// A drag from another program over the window: entered, moved, dropped or left. What the drag
// offers is given only in the formats the window accepts (`Window::set_accepted_drop_formats`):
// text/uri-list as local file paths, text/plain as text, any other accepted format as bytes.
// The other program is told that the drop was accepted only when a listener stopped the
// propagation of the Dropped event (or prevented its default).
struct FileDropEvent {
    enum class Phase : std::uint8_t { Entered, Moved, Dropped, Exited };
    Phase phase = Phase::Entered;
    Point position;
    ExternalPaths paths;
    std::optional<std::string> text;
    std::vector<DropFormat> formats;
    Modifiers modifiers;
};

using InputEvent =
    std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, MouseExitEvent, ScrollWheelEvent,
                 KeyDownEvent, KeyUpEvent, ModifiersChangedEvent, FileDropEvent>;

}  // namespace qm::uikit
