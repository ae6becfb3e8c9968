#pragma once
// Text shaping and measuring: one line of styled runs (width, caret positions, hit testing) and
// text wrapped into rows at a width, with font metrics and a per-frame cache of shaped lines.
//
// Positions are UTF-8 byte offsets into the text, on code-point boundaries; an offset inside a
// code point is rounded down to its start. Hit testing returns caret positions, which lie on
// grapheme boundaries (an emoji with its modifiers or a letter with its combining marks is one
// caret step).
//
// Thread affinity: the UI thread only. Shaped lines keep the shaper's state and are read (and
// painted) without locks; do not shape, read or paint them on other threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/color.h"
#include "uikit/geometry.h"
#include "uikit/style.h"

namespace qm::uikit {

namespace detail {
struct ShapedLineData;
struct TextCache;
}  // namespace detail

// A stretch of `len` bytes drawn in one style. The runs of a text follow each other from byte 0;
// when their lengths add up to less than the text, the rest is drawn in the last run's style
// (and in the default style when there is no run); lengths past the end are cut off.
struct TextRun {
    std::size_t len = 0;
    Font font;
    Rgba color = kBlack;
    std::optional<Rgba> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;

    bool operator==(const TextRun&) const = default;
};

// Vertical metrics of a font in pixels at the size asked (all positive; descent below the
// baseline).
struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float line_gap = 0;
    float x_height = 0;
    float cap_height = 0;

    bool operator==(const FontMetrics&) const = default;
};

// One line of shaped text: immutable and cheap to copy (shared). A default-constructed line is
// empty. `\n` is not a line break here (wrapped text splits at it before shaping).
class ShapedLine {
public:
    ShapedLine();
    explicit ShapedLine(std::shared_ptr<const detail::ShapedLineData> data);

    const std::string& text() const;
    std::size_t len() const;  // bytes
    // Advance width of the whole line, trailing white space included.
    float width() const;
    // The largest ascent and descent of the runs' fonts (fallback fonts do not move the baseline).
    float ascent() const;
    float descent() const;
    float font_size() const;
    // The runs, normalised: their lengths add up to len() (see TextRun).
    std::span<const TextRun> runs() const;

    // The x of the caret before byte `index` (0 at 0, width() at len() and past it).
    float x_for_index(std::size_t index) const;
    // The caret position nearest to x; nullopt when x is past the end of the line (x >= width())
    // and 0 for x left of the line.
    std::optional<std::size_t> index_for_x(float x) const;
    // The caret position nearest to x, clamped to [0, len()].
    std::size_t closest_index_for_x(float x) const;

    // The y of the baseline below the top of a line box `line_height` high: the text is centred
    // vertically in its line.
    float baseline_offset(float line_height) const;

    // For painting inside uikit.
    const detail::ShapedLineData& data() const { return *data_; }

private:
    std::shared_ptr<const detail::ShapedLineData> data_;
};

// How text wraps into rows.
struct TextWrapOptions {
    // Shifts each row within the wrap width (within the widest row without a wrap width).
    TextAlign align = TextAlign::Left;
    // Nowrap: one row per paragraph whatever the width.
    WhiteSpace white_space = WhiteSpace::Normal;
    // Ellipsis: a row that does not fit the wrap width (and the last row shown under a line
    // clamp that hides more text) is cut and ends with "…".
    TextOverflow overflow = TextOverflow::Clip;
    // At most this many rows are kept.
    std::optional<std::uint32_t> line_clamp;

    bool operator==(const TextWrapOptions&) const = default;
};

// One row of wrapped text.
struct WrappedRow {
    // The row as drawn (for a truncated row: the text kept plus "…").
    ShapedLine line;
    // Byte offset of the row's first byte in the whole text.
    std::size_t start = 0;
    // Bytes of the whole text the row shows (the trailing "\n" excluded; for a truncated row the
    // bytes kept before the "…").
    std::size_t len = 0;
    // Top-left of the row relative to the text's top-left: y = row index * line height, x from
    // the alignment.
    Point origin;
    // Width of the row without its trailing white space (what alignment uses).
    float width = 0;
    // True when the row was cut and ends with "…".
    bool truncated = false;
};

// Text laid out in rows: "\n" starts a new row (a text ending in "\n" has an empty last row,
// an empty text one empty row); long rows wrap at word boundaries, or anywhere in a word longer
// than the width. Immutable and cheap to copy (shared), like ShapedLine.
class WrappedText {
public:
    WrappedText();
    WrappedText(std::string text, std::vector<WrappedRow> rows, float line_height, Size size);

    const std::string& text() const { return data_->text; }
    std::span<const WrappedRow> rows() const& { return data_->rows; }
    // Rows of a temporary would dangle: keep the WrappedText in a variable first.
    std::span<const WrappedRow> rows() const&& = delete;
    // Width of the widest row (trailing white space excluded), height rows * line height.
    Size size() const { return data_->size; }
    float line_height() const { return data_->line_height; }

    // Top-left of the caret before byte `index` (relative to the text's top-left). An index at a
    // soft wrap belongs to the start of the next row; an index hidden by a line clamp or an
    // ellipsis goes to the end of the last row shown.
    Point position_for_index(std::size_t index) const;
    // The caret position nearest to the point; nullopt when the point lies outside every row
    // (above, below, left of a row's origin or past its end).
    std::optional<std::size_t> index_for_position(Point position) const;
    // The caret position nearest to the point, clamped to the rows.
    std::size_t closest_index_for_position(Point position) const;
    // One rectangle per row the byte range [begin, end) covers, a row's line height high; a range
    // that continues on the next row extends to the end of the row.
    std::vector<Bounds> bounds_for_range(std::size_t begin, std::size_t end) const;

private:
    struct Data {
        std::string text;
        std::vector<WrappedRow> rows;
        float line_height = 0;
        Size size;
    };

    std::size_t row_for_index(std::size_t index) const;

    std::shared_ptr<const Data> data_;
};

// A handle on a text system's shaping: shapes a line as TextSystem::shape_line does, through
// that system's cache while it lives and alone after. For values that keep what their lines are
// made of (a text's bytes and a run) instead of the shaped lines, and make them again when they
// are measured or painted. Default-constructed, it shapes alone. UI thread only.
class LineShaper {
public:
    LineShaper() = default;

    ShapedLine shape_line(std::string_view text, float font_size,
                          std::span<const TextRun> runs) const;

private:
    friend class TextSystem;
    explicit LineShaper(std::weak_ptr<detail::TextCache> cache) : cache_(std::move(cache)) {}

    std::weak_ptr<detail::TextCache> cache_;
};

// Shapes and measures text; owns the cache of shaped lines. One per App; UI thread only, and
// only while a QGuiApplication exists (fonts come from Qt's font database). Font sizes are in
// pixels and are rounded to whole pixels (Qt draws fonts at whole pixel sizes), at least 1 px.
class TextSystem {
public:
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;
    TextSystem(TextSystem&&) noexcept;
    TextSystem& operator=(TextSystem&&) noexcept;

    // Shapes one line of text (font size in px). Served from the cache when the same text, size
    // and runs were shaped in this frame or the last one.
    ShapedLine shape_line(std::string_view text, float font_size, std::span<const TextRun> runs);
    // shape_line for a line that is measured now and shaped again when it is shown: served from
    // the cache when it is there, but a line shaped afresh does not enter it (the cache would
    // hold every line of a long layout until two frames later).
    ShapedLine shape_line_unkept(std::string_view text, float font_size,
                                 std::span<const TextRun> runs);
    // A handle that shapes lines through this system's cache (see LineShaper).
    LineShaper line_shaper() const;
    // Lays text out in rows of `line_height` px, wrapping at `wrap_width` (nullopt: only at "\n").
    WrappedText shape_text(std::string_view text, float font_size, std::span<const TextRun> runs,
                           std::optional<float> wrap_width, float line_height,
                           const TextWrapOptions& options = {});
    // Metrics of the font (its first available family) at `font_size` px.
    FontMetrics metrics(const Font& font, float font_size);
    // The family text asked in `name` is drawn with: `name` when installed, else "DejaVu Sans".
    // Characters the family lacks come from "DejaVu Sans" and then Noto Sans CJK (ideographs).
    std::string resolve_font_family(std::string_view name);

    // Ends a frame: lines not used since the previous finish_frame() leave the cache. Call it
    // once per frame of the whole app (after every window drew), not once per window.
    void finish_frame();
    // Number of shaped lines in the cache (for tests and benchmarks).
    std::size_t cached_line_count() const;

private:
    // Shared with the lines it shaped alone, which make their layout again through it.
    std::shared_ptr<detail::TextCache> cache_;
};

}  // namespace qm::uikit
