#pragma once
// The overlay scrollbar of long lists: a thin thumb over the list's right edge that stays
// hidden while nothing happens, fades in on scrolling or hovering, widens while the pointer is
// over it, and can be dragged or clicked (a track click moves one viewport). It scrolls a
// virtual list (ListState, UniformListState) or a scroll container (a ScrollHandle), and gives
// virtual lists their smooth wheel: wheel lines over the list move a target that the bar's
// per-frame step approaches.
//
// For a virtual list whose row heights are not all known the bar works in rows, not pixels: it
// switches to pixels once every row of a short list (at most 512 rows, seen from its top) has
// been measured, for as long as the row count and the viewport width stay the same.
//
// UI thread only. The state lives in a shared cell owned by the list's owner and held by the
// bar's listeners and canvas; time is read through App::now().

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "ui/preview/design_tokens.h"
#include "ui/widgets/tween.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/list.h"
#include "uikit/scroll_handle.h"
#include "uikit/uniform_list.h"
#include "uikit/window.h"

namespace qm {

// What the bar scrolls: a virtual list of measured rows, a uniform list, or a scroll container.
using ScrollbarTarget =
    std::variant<uikit::ListState, uikit::UniformListState, uikit::ScrollHandle>;

// Place and size of the thumb on its track. Track, thumb length and thumb top are pixels; max
// offset, offset and viewport are in the geometry's unit.
struct ThumbMetrics {
    bool valid = false;
    float track = 0;
    float max_offset = 0;
    float offset = 0;
    float viewport = 0;
    float thumb_length = 0;
    float thumb_top = 0;

    bool operator==(const ThumbMetrics&) const = default;
};

enum class ScrollbarUnit : std::uint8_t { Pixels, Rows };

// The bar as the last prepaint measured it.
struct ScrollbarGeometry {
    ScrollbarUnit unit = ScrollbarUnit::Pixels;
    float row_height = 0;          // the first visible row's height (places fractional rows)
    std::uint64_t item_count = 0;  // rows of the list in that frame
    ThumbMetrics metrics;
};

// A thumb drag in progress.
struct ScrollbarDrag {
    ScrollbarTarget target;
    ScrollbarGeometry geometry;  // at the press; its offset and thumb top follow the drag
    std::uint64_t owner_token = 0;
    std::uint64_t item_count = 0;  // rows (or children) at the press
    float viewport_width = 0;      // at the press
    float grab_offset = 0;         // pointer minus thumb top at the press, px
};

// The smooth wheel of a virtual list.
struct ScrollbarWheelAnimation {
    uikit::Instant last_frame{};
    float target = 0;
    float current = 0;
};

// Keys of the bar's fades.
inline constexpr std::uint8_t kScrollbarExpansionFade = 0;
inline constexpr std::uint8_t kScrollbarVisibilityFade = 1;
// The smallest thumb, the fade durations and the pixels of one wheel line on the strip.
inline constexpr float kMinThumbPx = 24;
inline constexpr std::chrono::milliseconds kScrollbarFadeIn{90};
inline constexpr std::chrono::milliseconds kScrollbarFadeOut{240};
inline constexpr std::chrono::milliseconds kScrollbarExpand{120};
inline constexpr float kStripWheelLinePx = 20;

// One list's bar state, created empty by the list's owner.
struct OverlayScrollbarState {
    bool bound = false;
    std::uint64_t owner_token = 0;  // generation of the list content the state belongs to
    // Every row was verified measured for this (row count, viewport width).
    std::optional<std::pair<std::uint64_t, float>> measured_marker;
    std::optional<ScrollbarDrag> drag;
    std::optional<float> last_offset;
    std::optional<ScrollbarGeometry> geometry;
    std::optional<uikit::Instant> last_activity;
    std::optional<uikit::Instant> hide_deadline;
    std::optional<ScrollbarWheelAnimation> wheel_animation;
    KeyedTweens<std::uint8_t> keyed_fades;
    uikit::Bounds strip_bounds;
    bool thumb_hovered = false;
    bool bar_hovered = false;
    bool shown = false;
};

// How the owner wants the bar drawn, passed on every build.
struct ScrollbarAppearance {
    uikit::Rgba base_color;  // the palette's `text` colour
    // The design tokens' scrollbar record. `min_thumb`, `fade_in_ms` and `fade_out_ms` are
    // not read: the thumb's minimum is 24 px and the fades take 90 and 240 ms.
    ScrollbarTokens tokens;
    bool always_shown = false;
};

// Called after the bar moved the list, so that the owner re-renders.
using ScrollbarChange = std::function<void(uikit::Window&, uikit::App&)>;

// The strip element of the bar (give it its place and height: absolute over the list's right
// edge). Called in every render of the list; a new `owner_token` (new list content) clears the
// state. The thumb and the track are reported to inspection as "<id>/thumb" and "<id>/track".
uikit::Div build_overlay_scrollbar(const std::shared_ptr<OverlayScrollbarState>& state,
                                   uikit::ElementId id, ScrollbarTarget target,
                                   std::uint64_t owner_token, const ScrollbarAppearance& appearance,
                                   ScrollbarChange on_change);
// For owners that reload or replace their list's content.
void reset_list_scroll_state(OverlayScrollbarState& state);
// True while a thumb drag is in progress.
bool scrollbar_is_dragging(const OverlayScrollbarState& state);
// Clears the measured marker and drops the wheel animation (after an owner re-measured a row).
void invalidate_list_measurement(OverlayScrollbarState& state);

// The thumb for a track of `track` px over content scrolled `offset` of `max` with `viewport`
// visible; invalid when anything is not finite, the track or viewport is empty, or it all fits.
ThumbMetrics compute_thumb_metrics(float track, float max, float offset, float viewport);
// Moves a drag to the pointer (see the .cpp); false (and the drag cancelled) when no drag of
// this owner survives.
bool continue_thumb_drag(OverlayScrollbarState& state, std::uint64_t owner_token, bool pressed,
                         bool released, float pointer_y, uikit::Instant now);
// Scrolls `target` to `value` in the geometry's unit (clamped to its max offset).
void apply_scrollbar_offset(const ScrollbarTarget& target, const ScrollbarGeometry& geometry,
                            float value);

}  // namespace qm
