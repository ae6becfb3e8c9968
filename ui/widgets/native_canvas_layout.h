#pragma once
// The text canvas laid out: its text cut into visual lines for one width, each line holding
// positioned items (runs of shaped text of one style, and the boxes of inline objects), with
// list markers, block indents, heading sizes, sub- and superscript, image and label-chip boxes
// and the vertical metrics that painting, caret geometry and hit tests read.
//
// The layout is a value computed from the canvas alone (layout_canvas and its readers are
// declared with the canvas in native_canvas.h); the canvas caches it until its text, an image
// size or its width changes. While a composition is open the node lists still hold the offsets
// of the text before it: every node position is read through the composition's mapping, and
// the objects the composition overlaps are left out.
//
// Long text stays bounded per step: a run of text is shaped in segments of at most
// kCanvasSegmentBytes, so one shaping call and one grapheme scan never cover more, and the
// cluster that ends a wrapped line is found by bisection over the segment's cluster boundaries
// (their x grows with the offset in left-to-right text).
//
// A canvas without nodes (spans, objects, blocks) can be laid out in parts
// (layout_canvas_partially, extend_canvas_layout): its paragraphs do not depend on each other, so
// the first paragraphs laid out are exactly those of the whole layout, and the rest follow in later
// steps.
//
// Also the small helpers the label boxes and the colour reader are made of.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/native_canvas.h"

namespace qm::widgets {

// The most bytes one text segment (one shaping call) covers.
inline constexpr std::size_t kCanvasSegmentBytes = 4096;
// A heading of level n is laid out at 24 - 2 x n px whatever the base size.
inline constexpr float kCanvasHeadingBaseSize = 24;
// The line box of a run: its font size plus this.
inline constexpr float kCanvasLineBoxExtra = 6;

// The indent of a block's content: 16 per indent level, 10 inside a quote, 24 for a list item.
float canvas_block_indent(const std::optional<HtmlBlock>& block);
// The font size of a block's text: the heading size for headings, else `base_size`.
float canvas_block_font_size(const std::optional<HtmlBlock>& block, float base_size);

// The composition-mapped ranges of one of a canvas's node lists, for the lookups below: each
// kept node's range and its index in the list, in list order. Ranges that follow each other
// without overlap are searched by bisection; any other list (or one with an empty range, which
// holds every position from its start on) from the front.
class CanvasRangeIndex {
public:
    void reserve(std::size_t count) { entries_.reserve(count); }
    void add(std::size_t start, std::size_t end, std::size_t index);
    // The list index of the first entry whose range holds `position`.
    std::optional<std::size_t> find(std::size_t position) const;

private:
    struct Entry {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t index = 0;
    };
    std::vector<Entry> entries_;
    // The entries' ranges are not empty, grow and do not overlap.
    bool ordered_ = true;
};

// The canvas's spans by position, for many lookups over one unchanged canvas: at() gives what
// canvas_span_style_at gives (the first span, in list order, whose composition-mapped range
// holds the position). Spans that follow each other without overlap, as the rich editor's do,
// are found by bisection; any other list is searched from the front.
class CanvasSpanLookup {
public:
    explicit CanvasSpanLookup(const NativeCanvas& canvas);
    const CanvasSpan* at(std::size_t position) const;

private:
    const NativeCanvas* canvas_ = nullptr;
    // The spans with a non-empty mapped range.
    CanvasRangeIndex index_;
};

// The canvas's present blocks by position, the same way: at() gives the block canvas_block_at
// gives. Non-empty blocks that follow each other without overlap are found by bisection; any
// other list is searched from the front.
class CanvasBlockLookup {
public:
    explicit CanvasBlockLookup(const NativeCanvas& canvas);
    const CanvasBlock* at(std::size_t position) const;

private:
    const NativeCanvas* canvas_ = nullptr;
    // The blocks with a value.
    CanvasRangeIndex index_;
};

// canvas_text_run with the span looked up in `spans` (made from the same canvas).
uikit::TextRun canvas_text_run(const NativeCanvas& canvas, const CanvasSpanLookup& spans,
                               std::size_t start, std::size_t end, bool heading, bool code);

// What the layouts of one canvas remember of their paragraphs, so that the next layout lays out
// again only the paragraphs that changed. A paragraph is taken from the memo only when
// everything its layout reads is equal (its bytes, the nodes over it, the marked text, the
// block at its start, the sizes of its images, the width, fonts and colours), so the result is
// exactly that of layout_canvas. Each layout keeps only the paragraphs of the text it laid out.
struct CanvasParagraphMemo;
struct CanvasLayoutMemo {
    std::shared_ptr<CanvasParagraphMemo> paragraphs;
    // Paragraphs the last layout took from the memo, and laid out afresh.
    std::size_t reused = 0;
    std::size_t laid_out = 0;
    // The owner hands each layout back when it drops it (give_canvas_layout_back), as the
    // canvas does: the memo then keeps no copy of its own, and takes the lines it keeps from the
    // layout handed back (a layout it was not given back is laid out afresh).
    bool takes_layouts_back = false;
};

// A layout that came through `memo`, handed back when its owner drops it: the memo's next
// layout takes its kept lines from it instead of from a copy. A layout the memo has no record
// of (or has its own copy of) is just destroyed.
void give_canvas_layout_back(CanvasLayoutMemo& memo, CanvasLayout&& layout);

// layout_canvas through `memo`.
CanvasLayout layout_canvas_memoised(const NativeCanvas& canvas, CanvasLayoutMemo& memo,
                                    uikit::TextSystem& text_system, float width);

// The text a frame lays out beyond what it needs, while a layout holds only its first lines.
inline constexpr std::size_t kCanvasLayoutFrameBytes = 16 * 1024;

// layout_canvas_memoised that may stop after the paragraphs `goal` asks for: the layout then
// holds the first lines of the whole layout and says where the rest begins. Only a canvas
// without nodes (marked text is fine) is laid out in parts (its paragraphs do not depend on each
// other); any other canvas is laid out whole.
CanvasLayout layout_canvas_partially(const NativeCanvas& canvas, CanvasLayoutMemo& memo,
                                     uikit::TextSystem& text_system, float width,
                                     const CanvasLayoutGoal& goal);
// Lays out more of `layout`, a partial layout of `canvas` as it is, until `goal` is met; with
// `memo` (the one the layout came through) the memo learns the new lines too. Lines already laid
// out do not change.
void extend_canvas_layout(const NativeCanvas& canvas, CanvasLayout& layout,
                          uikit::TextSystem& text_system, const CanvasLayoutGoal& goal,
                          CanvasLayoutMemo* memo = nullptr);

// Every occurrence of the character `a` or `b` replaced by the ASCII byte `replacement`.
std::string replace_chars(std::string_view text, char32_t a, char32_t b, char replacement);

// The text without the ")" characters it ends with.
std::string_view trim_trailing_close_parens(std::string_view text);

// An object label as one line: "\r\n" becomes one space, then every other CR or LF one space.
std::string canvas_label_line(std::string_view label);

}  // namespace qm::widgets
