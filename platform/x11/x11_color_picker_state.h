#pragma once
// What one screen colour pick holds apart from the X server: the frozen picture of the screen,
// the magnifier panel's geometry and pixels, and the picker's state as its input moves it. The
// X11 picker (x11_screen_color_pick.h) feeds its events in here and shows what comes out.
//
// The panel, for a scale s (the desktop's DPI / 96, 1.0 to 4.0; each value truncated, at least
// 1): cells of 10s pixels, a pad of 2s, a label row of 24s, W = 11 cells + 2 pads wide and
// W + label high. It shows the 11 x 11 pixels around the pointer and the centre's colour as
// "#RRGGBB", and sits below and to the right of the pointer, or above / to the left where the
// screen ends.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/api/screen_color_pick.h"

namespace qm::platform::x11 {

// The pixels on each side of the panel's grid, and the grid's centre.
inline constexpr int kMagnifierSamples = 11;
inline constexpr int kMagnifierCentre = kMagnifierSamples / 2;
// The largest screen picked from: each side 1..kMaxPickSide, at most kMaxPickPixels in all.
inline constexpr std::int64_t kMaxPickSide = 65536;
inline constexpr std::int64_t kMaxPickPixels = 268435456;
// The panel's inner background.
inline constexpr Rgb8 kMagnifierBackground{28, 28, 28};

// A rectangle of the screen (x, y its top-left corner).
struct PickRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool intersects(const PickRect& other) const;
    bool operator==(const PickRect&) const = default;
};

// The panel's measures for one scale.
struct MagnifierGeometry {
    int cell = 0;
    int pad = 0;
    int label = 0;
    int font_height = 0;
    int width = 0;
    int height = 0;

    bool operator==(const MagnifierGeometry&) const = default;
};

// A scale as it is used: not finite counts as 1.0, anything else is clamped to 1.0..4.0.
float effective_picker_scale(float scale);
// The scale of a DPI: DPI / 96, clamped; 0 gives 1.0.
float picker_scale_of_dpi(std::uint32_t dpi);
MagnifierGeometry magnifier_geometry(float scale);
// The largest panel (scale 4): 456 x 552.
MagnifierGeometry largest_magnifier_geometry();

// Whether a screen of this size is picked from (see kMaxPickSide).
bool pick_extent_valid(std::int64_t width, std::int64_t height);

// "#RRGGBB", uppercase.
std::string format_picker_color(Rgb8 color);
// Whether the centre cell's frame is black: (299 R + 587 G + 114 B) / 1024 above 124.
bool picker_frame_is_black(Rgb8 centre);

// How the server lays out a 32-bit pixel of the screen's visual.
struct PickPixelFormat {
    bool msb_first = false;
    std::uint32_t red_mask = 0xff0000;
    std::uint32_t green_mask = 0x00ff00;
    std::uint32_t blue_mask = 0x0000ff;
};

// The frozen picture of the screen: width x height pixels of 4 bytes as the server sends them.
// Its bytes are overwritten with zeros when it goes.
class PickCapture {
public:
    // Throws std::bad_alloc when the pixels cannot be held.
    PickCapture(int width, int height, PickPixelFormat format);
    ~PickCapture();
    PickCapture(const PickCapture&) = delete;
    PickCapture& operator=(const PickCapture&) = delete;
    PickCapture(PickCapture&&) noexcept = default;

    int width() const { return width_; }
    int height() const { return height_; }
    const PickPixelFormat& format() const { return format_; }
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }
    // The rows from `y` on, as the server sends them.
    std::uint8_t* row(int y) { return bytes_.data() + stride() * static_cast<std::size_t>(y); }

    // The pixel at (x, y); none outside the picture.
    std::optional<Rgb8> color(int x, int y) const;
    // A colour as the server's 32-bit pixel, in the server's byte order.
    void store(std::uint8_t* out, Rgb8 color) const;

private:
    int width_;
    int height_;
    PickPixelFormat format_;
    std::vector<std::uint8_t> bytes_;
};

// The panel at the pointer (x, y) on a screen of `width` x `height`: at (x + label, y + label),
// moved to the other side of the pointer where it would pass the right or the bottom edge, and
// then clamped into the screen.
PickRect layout_magnifier_panel(int width, int height, const MagnifierGeometry& geometry, int x,
                                int y);

// The panel's pixels (row by row, geometry.width x geometry.height) for the pointer at (x, y):
// a black outline, a white frame, the grid of the 11 x 11 pixels around the pointer (clamped
// into the picture, so edge pixels repeat; black where none can be read), the centre cell's
// one-pixel frame and the label in white.
std::vector<Rgb8> paint_magnifier(const PickCapture& capture, const MagnifierGeometry& geometry,
                                  int x, int y);

// The rectangle the label's text covers inside a panel of `geometry` (for the tests).
PickRect magnifier_label_text_box(const MagnifierGeometry& geometry);

// One pick.
struct ColorPickerState {
    int width = 0;  // the screen, 0, 0 at its top-left
    int height = 0;
    std::uint32_t dpi = 96;  // the desktop's DPI, the same on every monitor
    float scale = 1.0f;
    std::optional<std::pair<int, int>> pointer;
    std::optional<PickRect> panel;
    std::optional<Rgb8> result;
    bool left_pressed = false;
    bool right_pressed = false;
    bool activated = false;  // the picker held the keyboard and the pointer
    bool return_focus = false;
    bool closing = false;
};

// What reaches the picker.
enum class PickerInput : std::uint8_t {
    Motion,
    LeftDown,
    LeftUp,
    RightDown,
    RightUp,
    Escape,
    Activated,
    Deactivated,  // the keyboard or the pointer was taken away, or the window unmapped
    Close,        // the window is going
};

void update_picker_dpi_scale(ColorPickerState& state, int x, int y);
// Clamps (x, y) into the screen, stores it as the pointer and lays the panel out for it; the
// rectangles to show again: the old panel's (if any) and the new one's.
std::vector<PickRect> track_picker_pointer(ColorPickerState& state, int x, int y);
// The picture's pixel under a valid pointer becomes the result, and the pick closes returning
// the focus; nothing without a valid pointer.
void accept_picked_color(ColorPickerState& state, const PickCapture& capture);
// Closes the pick (once) with the given return-focus flag.
void cancel_color_pick(ColorPickerState& state, bool return_focus);

// One input: a left release picks only after a left press in the picker, a right release
// cancels only after a right press there, Escape cancels returning the focus, losing the
// keyboard or the pointer once activated cancels without, and a closing window closes without.
// Nothing changes once closing. The rectangles to show again.
std::vector<PickRect> handle_picker_input(ColorPickerState& state, const PickCapture& capture,
                                          PickerInput input, int x = 0, int y = 0);

}  // namespace qm::platform::x11
