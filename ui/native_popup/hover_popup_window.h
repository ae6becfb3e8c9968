#pragma once
// The popup window's side of the hover previews, on the popup thread: the window state and the
// display model of the shown preview, the application of the service's pending command (hide,
// rekey, or size, place, paint and show), painting and presenting, and the window's events:
// the leave check that hides the preview 180 ms after the pointer left both the row and the
// popup, wheel scrolling with its fading indicator, the hand cursor over links, a link opened
// when it is pressed and released on the same link (on a short-lived thread, so the popup never
// waits for the desktop's opener), and the animation tick of animated images.
//
// While a preview is shown the window watches the pointer and the owner window: the leave check
// runs when the pointer moves (at most once every 50 ms while it keeps moving) or the owner
// changes, never on a period while nothing moves. Three timers, kept as deadlines in the window
// state and fired by the loop: 1 the leave check's next look (the end of the 180 ms countdown,
// or the next look at a pointer that keeps moving), 2 the animation's next frame change, 3 the
// scroll indicator's next fade step. Hiding stops all three and the watch.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/api/popup_window.h"
#include "ui/hover/hover_registry.h"
#include "ui/native_popup/hover_placement.h"
#include "ui/native_popup/hover_popup.h"
#include "ui/native_popup/hover_requests.h"
#include "ui/native_popup/hover_surface.h"

namespace spdlog {
class logger;
}

namespace qm {

// The popup's timers.
inline constexpr int kHoverLeaveTimer = 1;
inline constexpr int kHoverAnimationTimer = 2;
inline constexpr int kHoverIndicatorTimer = 3;

// The shortest time between two leave checks while the pointer keeps moving.
inline constexpr std::chrono::milliseconds kHoverLeaveCheckInterval{50};
// How long the pointer may be outside both the row and the popup before the preview hides.
inline constexpr std::chrono::milliseconds kHoverLeaveDelay{180};
// The shortest interval of the animation and indicator timers.
inline constexpr std::chrono::milliseconds kHoverTimerFloor{10};

inline constexpr std::string_view kHoverOpenUriThreadName = "hover-open-uri";
inline constexpr std::string_view kHoverOpenUriFailedText = "Opening hover URL failed: ";

// What the popup shows, under the display mutex.
struct HoverDisplayModel {
    std::uint64_t pressed_link_generation = 0;
    std::optional<std::string> pressed_link;
    std::optional<HoverClock::time_point> leave_since;
    std::optional<HoverClock::time_point> shown_at;  // the animation clock's origin
    std::optional<HoverClock::time_point> wheel_reference;
    std::shared_ptr<const HoverPopupContent> content;  // none: nothing shown
    WindowHandle owner = 0;
    HoverScreenRect anchor;
    double scale = 1;
    std::uint64_t generation = 0;
    std::int32_t image_width = 0;
    std::int32_t image_height = 0;
    std::uint64_t animation_frame = 0;
    HoverScrollState scroll;
    std::int32_t inset = 0;
};

// The popup's timers: each a deadline and the interval it repeats at until it is set again or
// killed. Popup thread only.
class HoverPopupTimers {
public:
    void set(int id, std::chrono::milliseconds interval, HoverClock::time_point now);
    void kill(int id);
    bool active(int id) const;
    // When the timer fires next; none while it is not running.
    std::optional<HoverClock::time_point> deadline(int id) const;
    // The interval the timer was last set to; none while it is not running.
    std::optional<std::chrono::milliseconds> interval(int id) const;
    std::optional<HoverClock::time_point> earliest() const;
    // The timers due at `now`, earliest deadline first; each goes on to its next deadline.
    std::vector<int> take_due(HoverClock::time_point now);

private:
    struct Slot {
        std::optional<HoverClock::time_point> deadline;
        std::chrono::milliseconds interval{0};
    };
    Slot* slot(int id);
    const Slot* slot(int id) const;
    std::array<Slot, 3> slots_;
};

// One per popup window; made by the popup thread before it opens the window. Lock order: the
// display mutex, then the surface mutex, then the service's state mutex.
struct HoverPopupWindowState {
    HoverPopupWindowState(std::shared_ptr<NativeHoverState> service_state,
                          std::function<HoverClock::time_point()> clock_source,
                          std::shared_ptr<spdlog::logger> logger);

    HoverClock::time_point now() const;

    std::shared_ptr<NativeHoverState> service;
    std::mutex display_mutex;
    HoverDisplayModel display;
    std::mutex surface_mutex;
    HoverSurface surface;

    // Popup thread only.
    HoverPopupTimers timers;
    // When the leave check last looked at the pointer; none until the first look of a preview.
    std::optional<HoverClock::time_point> leave_checked_at;
    HoverScreenRect bounds;  // where the popup was last put
    std::optional<platform::PopupCursor> cursor;
    std::vector<std::uint8_t> flattened;  // the opaque copy of the pixels for an opaque window
    std::function<HoverClock::time_point()> clock;
    std::shared_ptr<spdlog::logger> log;
};

// A link under the pointer of the shown preview.
struct HoverLinkHit {
    std::string url;
    std::shared_ptr<const HoverLinkOpener> opener;
    std::uint64_t generation = 0;
    WindowHandle owner = 0;
};

// Carries out the pending command of the service on the popup window.
void apply_hover_command(platform::PopupWindow& window, HoverPopupWindowState& state);
// Drops the shown content, stops the three timers and the watch of the pointer, and hides the
// window.
void hide_hover_popup(platform::PopupWindow& window, HoverPopupWindowState& state);
// Paints the shown preview into the surface and presents it (flattened onto the card's fill for
// a window that is not translucent); a preview gone stale or whose owner is hidden is dropped
// and the popup hidden instead.
void paint_hover_popup(platform::PopupWindow& window, HoverPopupWindowState& state);

// The premultiplied pixels composed over an opaque colour, alpha 255 (rows packed, width x 4
// bytes apart).
void flatten_hover_pixels(std::span<const std::uint8_t> pixels, std::int32_t width,
                          std::int32_t height, std::size_t stride, HoverRgb fill,
                          std::vector<std::uint8_t>& out);

// The link under a client point of a visible, current preview whose owner is visible.
std::optional<HoverLinkHit> hit_test_hover_link(platform::PopupWindow& window,
                                                HoverPopupWindowState& state, std::int32_t x,
                                                std::int32_t y);

// Scrolls the text by a wheel delta (120 a notch, 60 pixels a notch; positive towards the top;
// smaller deltas accumulate): whether the offset changed.
bool scroll_by_wheel(HoverDisplayModel& display, std::int16_t delta);

// The scroll indicator `elapsed_ms` after the wheel reference: its opacity, and the delay to its
// next step while it still changes or waits.
struct HoverIndicatorStep {
    double opacity = 0;
    std::optional<std::chrono::milliseconds> next_step;
};
HoverIndicatorStep scroll_indicator_opacity(double elapsed_ms);
// Starts timer 3 for the indicator's next step (at least 10 ms) or stops it.
void schedule_scroll_indicator(HoverPopupWindowState& state);

// A left press: remembers the link under the point with its preview's generation, or none.
void press_hover_link(platform::PopupWindow& window, HoverPopupWindowState& state, std::int32_t x,
                      std::int32_t y);
// A left release: opens the link under the point when it is the pressed one, of the same
// preview; the link it opened. The pressed link is gone afterwards either way.
std::optional<HoverLinkHit> release_hover_link(platform::PopupWindow& window,
                                               HoverPopupWindowState& state, std::int32_t x,
                                               std::int32_t y);

// Opens the link on a detached thread "hover-open-uri" while its preview is current and its
// owner visible; the opener's failure goes to the standard error stream.
void open_hover_link_async(HoverPopupWindowState& state, HoverLinkHit hit);

// Timer 2: shows the animation's frame for the time since the preview was shown and sets the
// timer for the next change (at least 10 ms), or stops it.
void advance_hover_animation(platform::PopupWindow& window, HoverPopupWindowState& state);
// The leave check (timer 1, the show, a move): hides the preview once the pointer has been
// outside both the row and the popup for 180 ms, or at once when the owner is hidden or the
// preview stale; while the countdown runs, timer 1 is set for its end, else stopped.
void check_hover_leave(platform::PopupWindow& window, HoverPopupWindowState& state);
// A `watched` event (the pointer moved, the owner changed): the leave check now, or at the end
// of the interval since the last one while the pointer keeps moving.
void follow_hover_pointer(platform::PopupWindow& window, HoverPopupWindowState& state);
// Runs the handler of a timer.
void fire_hover_timer(platform::PopupWindow& window, HoverPopupWindowState& state, int id);

// The window's handling of one event of the popup's loop: the end of the loop once the service
// is closed (no error), or when the display connection is gone (`closed`: its error); none to
// go on.
struct HoverLoopEnd {
    std::optional<std::string> error;
};
std::optional<HoverLoopEnd> handle_hover_popup_event(platform::PopupWindow& window,
                                                     HoverPopupWindowState& state,
                                                     const platform::PopupEvent& event);
// The popup's loop: waits for the earliest timer, fires the due timers in deadline order and
// hands every other event to handle_hover_popup_event; the loop's error, if any.
std::optional<std::string> run_hover_popup_loop(platform::PopupWindow& window,
                                                HoverPopupWindowState& state);

}  // namespace qm
