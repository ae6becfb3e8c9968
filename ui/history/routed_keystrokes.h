#pragma once
// The keystrokes the hooks route to the history window come through the host's request queue,
// while the window's own pointer presses come from the X server: a key typed right after a click
// into a field could be applied before the click moved the focus there, and be lost. Each routed
// keystroke carries how many presses the hooks had seen over the window before it
// ("pressesBefore"); the window counts the left and right presses it handled, and a keystroke
// waits until the window has handled as many, or, for a press that never reached the window
// (one a popup's pointer grab took), until kRoutedKeystrokeGrace passed. Keystrokes are applied
// in the order they came.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "uikit/app.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {

inline constexpr std::chrono::milliseconds kRoutedKeystrokeGrace{500};

// The order of routed keystrokes after the window's presses, without the window.
class RoutedKeystrokeQueue {
public:
    using Clock = std::chrono::steady_clock;

    // The window handled a left or right press.
    void note_press() { ++handled_; }
    // A keystroke that came at `now` after `presses_before` presses over the window.
    void push(std::uint64_t presses_before, uikit::KeyDownEvent key, Clock::time_point now);
    // The keystrokes to apply now, in order: those at the front whose presses the window
    // handled, and one that waited out the grace (its presses then count as handled).
    std::vector<uikit::KeyDownEvent> take_ready(Clock::time_point now);
    // When the front keystroke's grace ends; none while none waits.
    std::optional<Clock::time_point> next_deadline() const;

private:
    struct Waiting {
        std::uint64_t presses_before = 0;
        uikit::KeyDownEvent key;
        Clock::time_point came;
    };
    std::uint64_t handled_ = 0;
    // What the hooks' count is ahead of (positive) or behind the window's: set at each applied
    // keystroke, so that a press only one side saw delays at most one keystroke.
    std::int64_t skew_ = 0;
    std::deque<Waiting> waiting_;
};

// A window's routed keystrokes: counts the window's presses from its creation and applies each
// keystroke to the window (a key press and its release) once the presses before it were handled.
class RoutedKeystrokes {
public:
    RoutedKeystrokes(uikit::Window& window, uikit::App& app);

    // Applies the routed keystroke `down` after the presses before it.
    void submit(std::uint64_t presses_before, uikit::KeyDownEvent down, uikit::App& app);

    struct State;

private:
    std::shared_ptr<State> state_;
    uikit::Subscription presses_;
};

}  // namespace qm
