#pragma once
// Drawing into memory on any thread: a buffer of BGRA pixels with filled and rounded
// rectangles, borders, pictures scaled into a rectangle and wrapped text, and the text layout
// that the drawing uses, which also answers which character lies under a point. For windows
// whose pixels are made away from the UI thread (a popup with a thread of its own).
//
// Threads: a canvas or a layout is used by one thread at a time; different canvases and layouts
// may be used on different threads at once, and a layout made on one thread may be measured,
// hit-tested and drawn on another, even after the first ended. Neither touches the UI thread's
// TextSystem. Fonts come from the process's font database, so a QGuiApplication (the App) must
// exist while text is laid out or drawn.
//
// Coordinates are buffer pixels (floats), y growing downwards. Text positions are UTF-8 byte
// offsets on code-point boundaries, as in text_system.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "uikit/color.h"
#include "uikit/geometry.h"
#include "uikit/style.h"

namespace qm::uikit {

namespace detail {
struct CanvasTextLayoutData;
struct OffscreenCanvasData;
}  // namespace detail

// The font of a laid-out text. The family is drawn as text_system.h says: the family when
// installed, else "DejaVu Sans"; characters it lacks come from "DejaVu Sans" and then Noto
// Sans CJK.
struct CanvasFont {
    std::string family;
    // Pixel size of the em square, rounded to whole pixels, at least 1.
    float size = 14;
    FontWeight weight = FontWeight::Normal;

    bool operator==(const CanvasFont&) const = default;
};

// The colour (and underline) of the bytes [begin, end) of a laid-out text. Where ranges
// overlap the later one wins; bytes outside every range take the layout's colour.
struct CanvasTextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    Rgba color;
    bool underline = false;

    bool operator==(const CanvasTextRange&) const = default;
};

// One line of a layout.
struct CanvasTextLine {
    // The line's bytes in the text: its first byte and its length (a line break excluded).
    std::size_t start = 0;
    std::size_t len = 0;
    // Relative to the layout's top-left: x 0, the top of the line, its advance width with
    // trailing white space, and its height (ascent plus descent of its fonts).
    Bounds bounds;
};

// Text laid out in lines: "\n", "\r\n" and a lone "\r" end a line; a line longer than the wrap
// width breaks at a word boundary, or anywhere inside a word longer than the width. Immutable
// once built and cheap to copy (shared). Its geometry is computed once; drawing shapes the text
// again on the drawing thread.
class CanvasTextLayout {
public:
    CanvasTextLayout(std::string text, const CanvasFont& font, std::optional<float> wrap_width,
                     Rgba color, std::vector<CanvasTextRange> ranges = {});

    const std::string& text() const;
    std::span<const CanvasTextLine> lines() const;
    // Width of the widest line with its trailing white space; height of all lines.
    Size size() const;
    // The first byte of the character whose box (its advance, the line's height; half-open)
    // contains the point, relative to the layout's top-left; none outside every character:
    // above or below the lines, left of a line or past its last character.
    std::optional<std::size_t> character_at(Point point) const;
    // One rectangle per line that the bytes [begin, end) cover, relative to the layout's
    // top-left, the line's height high; none for an empty range.
    std::vector<Bounds> range_bounds(std::size_t begin, std::size_t end) const;

    // For drawing inside uikit.
    const detail::CanvasTextLayoutData& data() const { return *data_; }

private:
    std::shared_ptr<detail::CanvasTextLayoutData> data_;
};

// A picture handed in as pixels: `width` x `height` pixels of 32-bit BGRA, premultiplied
// alpha, rows top to bottom without padding.
struct BgraPixels {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> bytes;
};

// A buffer of pixels to draw into, transparent when made. Pixels are 32-bit BGRA with
// premultiplied alpha, rows top to bottom, `stride()` bytes apart. Drawing blends source over
// the pixels, antialiased, inside the clip rectangle when one is set.
class OffscreenCanvas {
public:
    // A canvas of the size; an error text when a side is not positive or the pixels cannot be
    // allocated.
    static Expected<OffscreenCanvas, std::string> create(int width, int height);

    OffscreenCanvas(OffscreenCanvas&&) noexcept;
    OffscreenCanvas& operator=(OffscreenCanvas&&) noexcept;
    ~OffscreenCanvas();

    int width() const;
    int height() const;
    std::size_t stride() const;
    std::span<std::uint8_t> pixels();
    std::span<const std::uint8_t> pixels() const;

    // Drawing stays inside `clip` (none: the whole canvas).
    void set_clip(std::optional<Bounds> clip);
    // Every pixel inside the clip becomes the colour (no blending).
    void clear(Rgba color);
    void fill_rect(Bounds rect, Rgba color);
    void fill_rounded_rect(Bounds rect, float radius, Rgba color);
    // A border `width` px wide along the inside of the rounded rectangle.
    void stroke_rounded_rect(Bounds rect, float radius, float width, Rgba color);
    // The picture scaled (smoothly) to fill `dest`; an error text when its byte count does not
    // match its size.
    Expected<void, std::string> draw_picture(Bounds dest, const BgraPixels& picture);
    // The layout with its top-left at `origin`; underlined ranges are underlined in their colour.
    void draw_text(const CanvasTextLayout& layout, Point origin);

    // Writes the pixels as a PNG file.
    Expected<void, std::string> save_png(const std::string& path) const;

private:
    explicit OffscreenCanvas(std::unique_ptr<detail::OffscreenCanvasData> data);
    std::unique_ptr<detail::OffscreenCanvasData> data_;
};

}  // namespace qm::uikit
