#pragma once
// Inside uikit only: what a shaped line holds of Qt's text layout, and how the scene rasteriser
// paints one. UI thread only (QTextLayout is not thread-safe).

#include <QPainter>
#include <QTextLayout>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uikit/text_system.h"

namespace qm::uikit::detail {

// What the painting needs of a run's font: where its decorations go, in px from the baseline.
struct RunDecorationMetrics {
    float underline_offset = 0;      // below the baseline
    float strikethrough_offset = 0;  // above the baseline
};

struct LinePaintList;

struct TextCache;

// The state behind a ShapedLine. A line is one line (QTextLine) of a layout that may hold more
// lines (the rows of one wrapped paragraph share their paragraph's layout).
//
// A Qt layout costs several KiB however short its line, so a line shaped alone (not a row of a
// wrapped paragraph) keeps it only while it is among the last lines whose layout was made: the
// cache that shaped it lets the layout, the code-point tables and the paint list of older ones go,
// and the line makes them again, from the same text and runs and so the same, when it is next
// measured or painted. Its measures (width, ascent, descent) never change.
struct ShapedLineData : std::enable_shared_from_this<ShapedLineData> {
    std::string text;                               // the line's bytes
    std::vector<TextRun> runs;                      // normalised: lengths add up to text.size()
    std::vector<RunDecorationMetrics> decorations;  // one per run
    float font_size = 0;
    float width = 0;          // advance including trailing white space
    float natural_width = 0;  // without trailing white space
    float ascent = 0;
    float descent = 0;
    // Null for the empty default line, and for a line whose layout its cache let go.
    mutable std::shared_ptr<const QTextLayout> layout;
    int line_index = 0;
    mutable int utf16_start = 0;  // the line's first UTF-16 index in `layout`
    // Code-point boundaries of `text`: byte offsets and the matching UTF-16 offsets relative
    // to utf16_start, both ending with the line's end.
    mutable std::vector<std::uint32_t> boundary_bytes;
    mutable std::vector<std::uint32_t> boundary_utf16;
    // What painting draws (glyph runs, fills, decorations), made by the first paint: the line
    // is immutable for its users, this is a cache (UI thread only, like everything here).
    mutable std::shared_ptr<const LinePaintList> paint_list;
    // The cache that makes the layout again; empty for a line that keeps its layout.
    std::weak_ptr<TextCache> shaper;
    bool releasable = false;
    // Which of the cache's layouts this line's present one is.
    mutable std::uint64_t layout_stamp = 0;

    // The line with its layout and tables present (made again if they were let go).
    const ShapedLineData& shaped() const;
    // UTF-16 offset (relative to the line) of a byte offset, rounded down to a code point.
    int utf16_for_byte(std::size_t byte) const;
    // Byte offset of a UTF-16 offset relative to the line, rounded down to a code point.
    std::size_t byte_for_utf16(int utf16) const;
};

// Paints a shaped line whose line box (line_height px high) has its top-left at `origin`:
// run backgrounds fill the line box, glyphs sit on the line's baseline (text centred vertically
// in the box), then underlines and strikethroughs. `opacity` multiplies the painter's.
void paint_shaped_line(QPainter& painter, const ShapedLine& line, Point origin, float line_height,
                       float opacity);

}  // namespace qm::uikit::detail
