/*
 * Turns pointer, button, focus and window events into one colour read from a frozen picture of the
 * screen, and draws the magnifier as plain RGB pixels without calling the X server.
 * handle_picker_input drives a pick: it moves the pointer and the panel through
 * track_picker_pointer and ends through accept_picked_color or cancel_color_pick. Progress lives
 * in the caller's ColorPickerState, whose closing flag is set once and not cleared here. Layout
 * and painting both take their measures from a MagnifierGeometry, so they must be given the same
 * one for the panel to fit its rectangle.
 */
#include "platform/x11/x11_color_picker_state.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace qm::platform::x11 {
namespace {

constexpr float kMinScale = 1.0f;
constexpr float kMaxScale = 4.0f;

// The label's face: the 17 characters of a colour text, 5 x 7 dots each (a row's bits from the
// left, 0x10 first), drawn in squares of font_height / 8 pixels.
constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;
// Rows run from top to bottom and use the low five bits. In '1', the second row 0x0C lights
// columns 1 and 2, as 0x10 >> 1 and 0x10 >> 2 are the bits set.
struct Glyph {
    char c;
    std::array<std::uint8_t, kGlyphRows> rows;
};
constexpr std::array<Glyph, 17> kGlyphs{{
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
}};
// "#RRGGBB"
constexpr int kLabelCharacters = 7;

// The integer division keeps dots whole: a font height of 16 gives 2 pixels, and 20 still gives 2.
// The floor of 1 keeps the text visible for heights below 8.
int glyph_dot(const MagnifierGeometry& geometry) {
    return std::max(1, geometry.font_height / 8);
}

// Only uppercase hex digits and '#' are found; for another character the null result makes
// paint_magnifier leave a gap.
const Glyph* glyph_of(char c) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == c) {
            return &glyph;
        }
    }
    return nullptr;
}

int truncated_at_least_one(float value) {
    return std::max(1, static_cast<int>(value));
}

// The test for zero ends the loop for an empty mask, which has no set bit to stop at. 0x00ff00
// gives 8.
int pick_mask_shift(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Widens or narrows a channel to 0..255, rounding to nearest by adding half of max. With mask
// 0xf800, max is 31 and a raw 16 becomes (4080 + 15) / 31 = 132. The mask must be one unbroken run
// of bits, so that max is its largest value; an empty one returns early, before the division by
// max.
std::uint8_t channel_of(std::uint32_t word, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = pick_mask_shift(mask);
    const std::uint32_t max = mask >> shift;
    return static_cast<std::uint8_t>((((word & mask) >> shift) * 255 + max / 2) / max);
}

// The reverse of channel_of, also rounding to nearest: 132 under mask 0xf800 gives (4092 + 127) /
// 255 = 16, the raw value it came from.
std::uint32_t word_of_channel(std::uint8_t value, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = pick_mask_shift(mask);
    const std::uint32_t max = mask >> shift;
    return (((static_cast<std::uint32_t>(value) * max + 127) / 255) << shift) & mask;
}

}  // namespace

// Right and bottom edges are exclusive, so a rectangle ending at x = 10 does not meet one starting
// there. An empty rectangle meets nothing, even when it lies inside the other.
bool PickRect::intersects(const PickRect& other) const {
    return width > 0 && height > 0 && other.width > 0 && other.height > 0 &&
           x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
           other.y < y + height;
}

float effective_picker_scale(float scale) {
    // NaN would pass through std::clamp unchanged and then be cast to int by the geometry, which
    // is undefined.
    if (!std::isfinite(scale)) {
        return kMinScale;
    }
    return std::clamp(scale, kMinScale, kMaxScale);
}

float picker_scale_of_dpi(std::uint32_t dpi) {
    if (dpi == 0) {
        return kMinScale;
    }
    // 144 DPI gives 1.5, while 72 gives 0.75 and is raised to 1.
    return effective_picker_scale(static_cast<float>(dpi) / 96.0f);
}

MagnifierGeometry magnifier_geometry(float scale) {
    // Clamped here too, so a caller may pass a raw scale. For 1.5 the cell is 15, the pad 3, the
    // label 36 and the font height 24, which makes the panel 171 wide and 207 high.
    const float s = effective_picker_scale(scale);
    MagnifierGeometry g;
    g.cell = truncated_at_least_one(10 * s);
    g.pad = truncated_at_least_one(2 * s);
    g.label = truncated_at_least_one(24 * s);
    g.font_height = truncated_at_least_one(16 * s);
    g.width = kMagnifierSamples * g.cell + 2 * g.pad;
    g.height = g.width + g.label;
    return g;
}

MagnifierGeometry largest_magnifier_geometry() {
    return magnifier_geometry(kMaxScale);
}

bool pick_extent_valid(std::int64_t width, std::int64_t height) {
    // The sides are tested before they are multiplied, so the product stays at or below 2^32 and
    // cannot overflow. 65536 x 4096 is just accepted; one more row is not.
    return width >= 1 && width <= kMaxPickSide && height >= 1 && height <= kMaxPickSide &&
           width * height <= kMaxPickPixels;
}

std::string format_picker_color(Rgb8 color) {
    // The digits must stay uppercase, because the label's glyph table has no lowercase letters.
    // {255, 0, 28} becomes "#FF001C".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "#";
    for (const std::uint8_t byte : {color.r, color.g, color.b}) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0xF]);
    }
    return text;
}

bool picker_frame_is_black(Rgb8 centre) {
    // The division drops the fraction, so the weighted sum must reach 128000. Grey 128 gives
    // exactly 125 and a black frame; grey 127 gives 124 and a white one.
    return (299 * centre.r + 587 * centre.g + 114 * centre.b) / 1024 > 124;
}

// The sizes are not checked here, so they must already have passed pick_extent_valid; a negative
// one would turn into a huge std::size_t. The pixels start as zeros.
PickCapture::PickCapture(int width, int height, PickPixelFormat format)
    : width_(width),
      height_(height),
      format_(format),
      bytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {}

PickCapture::~PickCapture() {
    // The picture may show anything that was on the screen.
    if (!bytes_.empty()) {
        // explicit_bzero is not optimised away, as a plain memset just before the memory is freed
        // could be. A moved-from capture has no bytes left, so the wipe falls to the object that
        // took them.
        explicit_bzero(bytes_.data(), bytes_.size());
    }
}

std::optional<Rgb8> PickCapture::color(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return std::nullopt;
    }
    const std::uint8_t* p =
        bytes_.data() + stride() * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 4;
    // The word is built by shifts in the server's byte order, so the masks select the same
    // channels whatever the byte order of this machine.
    const std::uint32_t word = format_.msb_first
                                   ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                         (std::uint32_t{p[2]} << 8) | p[3]
                                   : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                                         (std::uint32_t{p[1]} << 8) | p[0];
    return Rgb8{channel_of(word, format_.red_mask), channel_of(word, format_.green_mask),
                channel_of(word, format_.blue_mask)};
}

// Writes four bytes at `out`, with zeros in bits that no mask covers. It must keep the same byte
// order as color(), or a stored pixel would read back with its channels mixed up.
void PickCapture::store(std::uint8_t* out, Rgb8 color) const {
    const std::uint32_t value = word_of_channel(color.r, format_.red_mask) |
                                word_of_channel(color.g, format_.green_mask) |
                                word_of_channel(color.b, format_.blue_mask);
    if (format_.msb_first) {
        out[0] = static_cast<std::uint8_t>(value >> 24);
        out[1] = static_cast<std::uint8_t>(value >> 16);
        out[2] = static_cast<std::uint8_t>(value >> 8);
        out[3] = static_cast<std::uint8_t>(value);
    } else {
        out[0] = static_cast<std::uint8_t>(value);
        out[1] = static_cast<std::uint8_t>(value >> 8);
        out[2] = static_cast<std::uint8_t>(value >> 16);
        out[3] = static_cast<std::uint8_t>(value >> 24);
    }
}

PickRect layout_magnifier_panel(int width, int height, const MagnifierGeometry& g, int x, int y) {
    int left = x + g.label;
    int top = y + g.label;
    // Each axis flips on its own. On a 1920 x 1080 screen at scale 1 the panel is 114 x 138: for a
    // pointer at (1900, 500), left would be 1924, so it becomes 1900 - 24 - 114 = 1762, while top
    // stays 524.
    if (left + g.width > width) {
        left = x - g.label - g.width;
    }
    if (top + g.height > height) {
        top = y - g.label - g.height;
    }
    // The limit at 0 is applied last, so on a screen smaller than the panel the top-left part of
    // the panel is what shows.
    left = std::max(std::min(left, width - g.width), 0);
    top = std::max(std::min(top, height - g.height), 0);
    return {left, top, g.width, g.height};
}

PickRect magnifier_label_text_box(const MagnifierGeometry& g) {
    const int dot = glyph_dot(g);
    const int advance = (kGlyphColumns + 1) * dot;
    // The last character has no gap after it, hence the dot taken off. At scale 1 the dot is 2,
    // the text 7 * 12 - 2 = 82 wide and 14 high, and its box starts at (16, 117).
    const int text_width = kLabelCharacters * advance - dot;
    const int text_height = kGlyphRows * dot;
    const int box_left = g.pad;
    const int box_top = g.pad + kMagnifierSamples * g.cell;
    const int box_width = g.width - 2 * g.pad;
    return {box_left + (box_width - text_width) / 2, box_top + (g.label - text_height) / 2,
            text_width, text_height};
}

std::vector<Rgb8> paint_magnifier(const PickCapture& capture, const MagnifierGeometry& g, int x,
                                  int y) {
    const int w = g.width;
    const int h = g.height;
    std::vector<Rgb8> panel(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Right and bottom are exclusive. Clipping to the panel keeps the writes inside the vector,
    // and a rectangle left empty by it draws nothing.
    const auto fill = [&](int left, int top, int right, int bottom, Rgb8 color) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, w);
        bottom = std::min(bottom, h);
        for (int j = top; j < bottom; ++j) {
            std::fill_n(panel.begin() + static_cast<std::ptrdiff_t>(j) * w + left,
                        std::max(right - left, 0), color);
        }
    };
    // Each fill covers the middle of the one before, which leaves the outer pixel black and the
    // rest of the pad white. At scale 1, with a pad of 2, both are one pixel wide.
    fill(0, 0, w, h, Rgb8{0, 0, 0});
    fill(1, 1, w - 1, h - 1, Rgb8{255, 255, 255});
    fill(g.pad, g.pad, w - g.pad, h - g.pad, kMagnifierBackground);

    const auto sample = [&](int dx, int dy) {
        // The inner std::max keeps the upper limit from falling below the lower one for an empty
        // picture, which std::clamp does not allow.
        const int sx = std::clamp(x + dx, 0, std::max(capture.width() - 1, 0));
        const int sy = std::clamp(y + dy, 0, std::max(capture.height() - 1, 0));
        return capture.color(sx, sy).value_or(Rgb8{0, 0, 0});
    };
    for (int j = 0; j < kMagnifierSamples; ++j) {
        for (int i = 0; i < kMagnifierSamples; ++i) {
            const int left = g.pad + i * g.cell;
            const int top = g.pad + j * g.cell;
            fill(left, top, left + g.cell, top + g.cell,
                 sample(i - kMagnifierCentre, j - kMagnifierCentre));
        }
    }

    // The frame, the label and the middle cell come from the same sample, so the text names the
    // colour shown in the frame.
    const Rgb8 centre = sample(0, 0);
    const Rgb8 frame = picker_frame_is_black(centre) ? Rgb8{0, 0, 0} : Rgb8{255, 255, 255};
    // At scale 1 the centre cell spans 52 to 62 on both axes. The strips lie inside it and hide no
    // neighbouring pixel, but they must be drawn after the grid.
    const int l = g.pad + kMagnifierCentre * g.cell;
    const int t = l;
    const int r = l + g.cell;
    const int b = t + g.cell;
    fill(l, t, r, t + 1, frame);
    fill(l, b - 1, r, b, frame);
    fill(l, t, l + 1, b, frame);
    fill(r - 1, t, r, b, frame);

    const std::string label = format_picker_color(centre);
    const PickRect box = magnifier_label_text_box(g);
    const int dot = glyph_dot(g);
    for (std::size_t n = 0; n < label.size(); ++n) {
        const Glyph* glyph = glyph_of(label[n]);
        if (glyph == nullptr) {
            continue;
        }
        const int glyph_left = box.x + static_cast<int>(n) * (kGlyphColumns + 1) * dot;
        for (int row = 0; row < kGlyphRows; ++row) {
            for (int column = 0; column < kGlyphColumns; ++column) {
                // Column 0 tests bit 0x10, the leftmost dot.
                if ((glyph->rows[static_cast<std::size_t>(row)] & (0x10 >> column)) != 0) {
                    const int left = glyph_left + column * dot;
                    const int top = box.y + row * dot;
                    fill(left, top, left + dot, top + dot, Rgb8{255, 255, 255});
                }
            }
        }
    }
    return panel;
}

void update_picker_dpi_scale(ColorPickerState& state, int /*x*/, int /*y*/) {
    // An X desktop asks every program for one DPI, whichever monitor its windows are on.
    state.scale = picker_scale_of_dpi(state.dpi);
}

std::vector<PickRect> track_picker_pointer(ColorPickerState& state, int x, int y) {
    x = std::clamp(x, 0, std::max(state.width - 1, 0));
    y = std::clamp(y, 0, std::max(state.height - 1, 0));
    update_picker_dpi_scale(state, x, y);
    state.pointer = std::pair(x, y);
    std::vector<PickRect> invalid;
    // The old rectangle is saved before the panel is replaced; without it the magnifier's former
    // place would stay on the screen. A pointer that has not moved yields the same rectangle
    // twice.
    if (state.panel) {
        invalid.push_back(*state.panel);
    }
    state.panel =
        layout_magnifier_panel(state.width, state.height, magnifier_geometry(state.scale), x, y);
    invalid.push_back(*state.panel);
    return invalid;
}

void accept_picked_color(ColorPickerState& state, const PickCapture& capture) {
    if (!state.pointer) {
        return;
    }
    const std::optional<Rgb8> color = capture.color(state.pointer->first, state.pointer->second);
    // Without a readable pixel the pick stays open, so the user can try again or cancel.
    if (!color) {
        return;
    }
    if (state.closing) {
        return;
    }
    state.result = *color;
    state.closing = true;
    state.return_focus = true;
}

// The first close decides: a window close arriving after an accepted colour leaves the result and
// return_focus as they were.
void cancel_color_pick(ColorPickerState& state, bool return_focus) {
    if (state.closing) {
        return;
    }
    state.closing = true;
    state.return_focus = return_focus;
}

std::vector<PickRect> handle_picker_input(ColorPickerState& state, const PickCapture& capture,
                                          PickerInput input, int x, int y) {
    if (state.closing) {
        return {};
    }
    std::vector<PickRect> invalid;
    switch (input) {
        case PickerInput::Motion:
            invalid = track_picker_pointer(state, x, y);
            break;
        case PickerInput::LeftDown:
            invalid = track_picker_pointer(state, x, y);
            state.left_pressed = true;
            break;
        case PickerInput::LeftUp:
            // A release whose press was not seen here is ignored, so a button already held when
            // the pick began cannot choose a colour.
            if (state.left_pressed) {
                state.left_pressed = false;
                // Tracking comes first, so the colour is the one under the pointer at the release,
                // even if it was dragged since the press.
                invalid = track_picker_pointer(state, x, y);
                accept_picked_color(state, capture);
            }
            break;
        case PickerInput::RightDown:
            state.right_pressed = true;
            break;
        case PickerInput::RightUp:
            if (state.right_pressed) {
                state.right_pressed = false;
                cancel_color_pick(state, true);
            }
            break;
        case PickerInput::Escape:
            cancel_color_pick(state, true);
            break;
        case PickerInput::Activated:
            state.activated = true;
            break;
        case PickerInput::Deactivated:
            // Losing the keyboard or pointer counts only once both were held; an earlier notice
            // leaves the pick open.
            if (state.activated) {
                cancel_color_pick(state, false);
            }
            break;
        case PickerInput::Close:
            cancel_color_pick(state, false);
            break;
    }
    return invalid;
}

}  // namespace qm::platform::x11
