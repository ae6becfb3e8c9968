#include "ui/widgets/native_canvas_layout.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>
#include <variant>
#include <vector>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "core/util/color_text.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/html_document/html_table_cells.h"
#include "ui/theme/theme_colors.h"

namespace qm::widgets {

namespace {

struct LayoutRgba {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
};

uikit::Hsla layout_to_hsla(const LayoutRgba& c) {
    auto clamp01 = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return rgb_to_hsla(clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
}

std::optional<LayoutRgba> layout_named_color(std::string_view name) {
    struct Named {
        std::string_view name;
        std::uint32_t rgb;
    };
    static constexpr Named kNames[] = {
        {"red", 0xFF0000},   {"blue", 0x0000FF},  {"gray", 0x808080},  {"grey", 0x808080},
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"green", 0x008000}, {"yellow", 0xFFFF00},
    };
    if (name == "transparent")
        return LayoutRgba{0, 0, 0, 0};
    for (const Named& n : kNames) {
        if (n.name == name)
            return LayoutRgba{((n.rgb >> 16) & 0xFF) / 255.0, ((n.rgb >> 8) & 0xFF) / 255.0,
                              (n.rgb & 0xFF) / 255.0, 1};
    }
    return std::nullopt;
}

std::optional<LayoutRgba> layout_hex_color(std::string_view digits) {
    const std::optional<Rgba8> color = parse_css_hex_color_digits(digits);
    if (!color)
        return std::nullopt;
    return LayoutRgba{color->r / 255.0, color->g / 255.0, color->b / 255.0, color->a / 255.0};
}

std::optional<double> layout_plain_number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+')
        ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> layout_channel(std::string_view component) {
    std::string_view c = trim_unicode(component);
    if (!c.empty() && c.back() == '%') {
        auto v = layout_plain_number(c.substr(0, c.size() - 1));
        if (!v)
            return std::nullopt;
        return *v / 100.0;
    }
    auto v = layout_plain_number(c);
    if (!v)
        return std::nullopt;
    return *v / 255.0;
}

std::optional<LayoutRgba> layout_functional_color(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("rgba("))
        rest = text.substr(5);
    else if (text.starts_with("rgb("))
        rest = text.substr(4);
    else
        return std::nullopt;
    if (!rest.ends_with(')'))
        return std::nullopt;
    std::string_view inner = rest.substr(0, rest.size() - 1);
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        std::size_t comma = inner.find(',', from);
        parts.push_back(
            inner.substr(from, comma == std::string_view::npos ? inner.npos : comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    LayoutRgba out;
    double* channels[] = {&out.r, &out.g, &out.b};
    for (std::size_t i = 0; i < 3; ++i) {
        auto v = layout_channel(parts[i]);
        if (!v)
            return std::nullopt;
        *channels[i] = *v;
    }
    if (parts.size() == 4) {
        // The alpha is the text after the last comma of the whole colour, its closing
        // parentheses dropped.
        std::string_view after_comma = text.substr(text.rfind(',') + 1);
        auto alpha = layout_plain_number(trim_trailing_close_parens(trim_unicode(after_comma)));
        if (!alpha)
            return std::nullopt;
        out.a = *alpha;
    }
    return out;
}

}  // namespace

std::optional<uikit::Hsla> parse_canvas_css_color(std::string_view text) {
    std::string lowered = ascii_lower(trim_unicode(text));
    std::optional<LayoutRgba> color;
    if (lowered.starts_with('#'))
        color = layout_hex_color(std::string_view(lowered).substr(1));
    else if (lowered.starts_with("rgb"))
        color = layout_functional_color(lowered);
    else
        color = layout_named_color(lowered);
    if (!color)
        return std::nullopt;
    return layout_to_hsla(*color);
}

std::optional<std::pair<float, float>> fit_natural_size(float width, float height, float max_width,
                                                        float max_height, bool use_max_height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0)
        return std::nullopt;
    double f = 1;
    if (width > 0)
        f = std::min(static_cast<double>(max_width) / width, 1.0);
    if (use_max_height && height > 0)
        f = std::min(f, static_cast<double>(max_height) / height);
    const double w = f * width;
    const double h = f * height;
    constexpr double kMax = std::numeric_limits<float>::max();
    if (!std::isfinite(w) || !std::isfinite(h) || w > kMax || h > kMax)
        return std::nullopt;
    return std::pair{static_cast<float>(w), static_cast<float>(h)};
}

std::string replace_chars(std::string_view text, char32_t a, char32_t b, char replacement) {
    return replace_chars_with(text, a, b, static_cast<unsigned char>(replacement));
}

std::string_view trim_trailing_close_parens(std::string_view text) {
    while (!text.empty() && text.back() == ')')
        text.remove_suffix(1);
    return text;
}

std::string canvas_label_line(std::string_view label) {
    return replace_chars(replace_all(label, "\r\n", " "), U'\r', U'\n', ' ');
}

float canvas_block_indent(const std::optional<HtmlBlock>& block) {
    if (!block)
        return 0;
    float indent = 16.0f * static_cast<float>(block->indent);
    if (block->in_blockquote)
        indent += 10;
    if (block->list != kHtmlListNone)
        indent += 24;
    return indent;
}

float canvas_block_font_size(const std::optional<HtmlBlock>& block, float base_size) {
    if (block && block->kind == kHtmlBlockHeading)
        return kCanvasHeadingBaseSize - 2.0f * static_cast<float>(block->heading_level);
    return base_size;
}

namespace {

// ----- Node positions through a running composition

struct LayoutRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

LayoutRange layout_mapped(const NativeCanvas& canvas, std::size_t start, std::size_t end) {
    if (!canvas.composition)
        return {start, end};
    return {map_region_start(*canvas.composition, start), map_region_end(*canvas.composition, end)};
}

// An object the composition overlaps is left out of the layout.
bool layout_object_kept(const NativeCanvas& canvas, const CanvasObject& object) {
    if (!canvas.composition)
        return true;
    return object.start >= canvas.composition->old_end ||
           object.end <= canvas.composition->old_start;
}

bool layout_block_holds(LayoutRange r, std::size_t pos) {
    return r.start <= pos && (pos < r.end || r.start >= r.end);
}

const CanvasSpan* layout_span_at(const NativeCanvas& canvas, std::size_t pos) {
    for (const CanvasSpan& span : canvas.spans) {
        const LayoutRange r = layout_mapped(canvas, span.start, span.end);
        if (r.start <= pos && pos < r.end)
            return &span;
    }
    return nullptr;
}

// A canvas without nodes: its paragraphs are laid out independently (marked text touches only
// the paragraphs under it, and a composition has no node to map).
bool layout_plain(const NativeCanvas& canvas) {
    return canvas.spans.empty() && canvas.objects.empty() && canvas.blocks.empty();
}

uikit::Rgba layout_default_text_color(const NativeCanvas& canvas) {
    return canvas.colors.text.to_rgba();
}

}  // namespace

std::optional<HtmlBlock> canvas_block_at(const NativeCanvas& canvas, std::size_t position) {
    for (const CanvasBlock& block : canvas.blocks) {
        if (!block.block)
            continue;
        if (layout_block_holds(layout_mapped(canvas, block.start, block.end), position))
            return block.block;
    }
    return std::nullopt;
}

std::optional<HtmlInlineStyle> canvas_span_style_at(const NativeCanvas& canvas,
                                                    std::size_t position) {
    if (const CanvasSpan* span = layout_span_at(canvas, position))
        return span->style;
    return std::nullopt;
}

namespace {

uikit::TextRun layout_text_run(const NativeCanvas& canvas, const HtmlInlineStyle* style,
                               std::size_t start, std::size_t end, bool heading, bool code) {
    const bool bold = style ? style->bold : heading;
    const bool is_code = style ? style->code : code;
    uikit::TextRun run;
    run.len = end >= start ? end - start : 0;
    if (canvas.monospace || is_code)
        run.font.family = std::string(kCanvasMonospaceFamily);
    else
        run.font.family = canvas.theme.typography.font_family;
    run.font.weight = bold ? uikit::FontWeight::Bold : uikit::FontWeight::Normal;
    run.font.style = style && style->italic ? uikit::FontStyle::Italic : uikit::FontStyle::Normal;
    std::optional<uikit::Hsla> color;
    if (style && style->color)
        color = parse_canvas_css_color(*style->color);
    run.color = color ? color->to_rgba() : layout_default_text_color(canvas);
    if (style && style->background) {
        if (std::optional<uikit::Hsla> bg = parse_canvas_css_color(*style->background))
            run.background = bg->to_rgba();
    }
    const std::optional<ByteRange>& marked = canvas.edit.marked_range;
    const bool in_marked = marked && start < marked->end && end > marked->start;
    if ((style && (style->underline || style->href)) || in_marked)
        run.underline = uikit::UnderlineStyle{run.color, 1, false};
    if (style && style->strike)
        run.strikethrough = uikit::StrikethroughStyle{run.color, 1};
    return run;
}

}  // namespace

uikit::TextRun canvas_text_run(const NativeCanvas& canvas, std::size_t start, std::size_t end,
                               bool heading, bool code) {
    const CanvasSpan* span = layout_span_at(canvas, start);
    return layout_text_run(canvas, span ? &span->style : nullptr, start, end, heading, code);
}

void CanvasRangeIndex::add(std::size_t start, std::size_t end, std::size_t index) {
    // An empty range holds every position from its start on: searched from the front.
    if (start >= end || (!entries_.empty() && start < entries_.back().end))
        ordered_ = false;
    entries_.push_back({start, end, index});
}

std::optional<std::size_t> CanvasRangeIndex::find(std::size_t position) const {
    if (!ordered_) {
        for (const Entry& entry : entries_) {
            if (layout_block_holds({entry.start, entry.end}, position))
                return entry.index;
        }
        return std::nullopt;
    }
    // Ordered and disjoint: only the last entry starting at or before `position` can hold it.
    const auto after =
        std::upper_bound(entries_.begin(), entries_.end(), position,
                         [](std::size_t pos, const Entry& entry) { return pos < entry.start; });
    if (after == entries_.begin())
        return std::nullopt;
    const Entry& entry = *std::prev(after);
    if (position < entry.end)
        return entry.index;
    return std::nullopt;
}

CanvasSpanLookup::CanvasSpanLookup(const NativeCanvas& canvas) : canvas_(&canvas) {
    index_.reserve(canvas.spans.size());
    for (std::size_t i = 0; i < canvas.spans.size(); ++i) {
        const LayoutRange r = layout_mapped(canvas, canvas.spans[i].start, canvas.spans[i].end);
        if (r.start >= r.end)
            continue;  // holds no position
        index_.add(r.start, r.end, i);
    }
}

const CanvasSpan* CanvasSpanLookup::at(std::size_t position) const {
    const std::optional<std::size_t> found = index_.find(position);
    return found ? &canvas_->spans[*found] : nullptr;
}

CanvasBlockLookup::CanvasBlockLookup(const NativeCanvas& canvas) : canvas_(&canvas) {
    index_.reserve(canvas.blocks.size());
    for (std::size_t i = 0; i < canvas.blocks.size(); ++i) {
        if (!canvas.blocks[i].block)
            continue;
        const LayoutRange r = layout_mapped(canvas, canvas.blocks[i].start, canvas.blocks[i].end);
        index_.add(r.start, r.end, i);
    }
}

const CanvasBlock* CanvasBlockLookup::at(std::size_t position) const {
    const std::optional<std::size_t> found = index_.find(position);
    return found ? &canvas_->blocks[*found] : nullptr;
}

uikit::TextRun canvas_text_run(const NativeCanvas& canvas, const CanvasSpanLookup& spans,
                               std::size_t start, std::size_t end, bool heading, bool code) {
    const CanvasSpan* span = spans.at(start);
    return layout_text_run(canvas, span ? &span->style : nullptr, start, end, heading, code);
}

CanvasLayout clone_canvas_layout(const CanvasLayout& layout) {
    // The items' runs are immutable and shared: a copy of the lists is a deep copy.
    return layout;
}

uikit::ShapedLine canvas_item_line(const CanvasLayout& layout, std::string_view text,
                                   const LayoutTextItem& item) {
    if (!item.run || item.end > text.size() || item.end < item.start)
        return {};
    uikit::TextRun run = *item.run;
    run.len = item.end - item.start;
    return layout.shaper.shape_line(text.substr(item.start, run.len), item.font_size,
                                    std::span(&run, 1));
}

namespace {

// ----- The cluster boundaries of one segment

// One grapheme break iterator for a whole layout, pointed at each segment in turn.
class LayoutClusters {
public:
    LayoutClusters() {
        UErrorCode status = U_ZERO_ERROR;
        breaks_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status) && breaks_ != nullptr) {
            ubrk_close(breaks_);
            breaks_ = nullptr;
        }
    }
    ~LayoutClusters() {
        if (breaks_ != nullptr)
            ubrk_close(breaks_);
        if (utext_ != nullptr)
            utext_close(utext_);
    }
    LayoutClusters(const LayoutClusters&) = delete;
    LayoutClusters& operator=(const LayoutClusters&) = delete;

    // Every cluster start of `text`, then its length.
    const std::vector<std::size_t>& boundaries(std::string_view text) {
        boundaries_.clear();
        UErrorCode status = U_ZERO_ERROR;
        if (breaks_ != nullptr) {
            utext_ =
                utext_openUTF8(utext_, text.data(), static_cast<int64_t>(text.size()), &status);
            if (U_SUCCESS(status))
                ubrk_setUText(breaks_, utext_, &status);
        }
        if (breaks_ != nullptr && U_SUCCESS(status)) {
            for (int32_t at = ubrk_first(breaks_); at != UBRK_DONE; at = ubrk_next(breaks_))
                boundaries_.push_back(static_cast<std::size_t>(at));
        } else {
            // Without ICU: code points.
            for (std::size_t i = 0; i < text.size(); i += decode_utf8_at(text, i).length)
                boundaries_.push_back(i);
        }
        if (boundaries_.empty() || boundaries_.back() != text.size())
            boundaries_.push_back(text.size());
        return boundaries_;
    }

private:
    UText* utext_ = nullptr;
    UBreakIterator* breaks_ = nullptr;
    std::vector<std::size_t> boundaries_;
};

// ----- The builder

struct LayoutObjectRef {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t index = 0;
};

struct LayoutBox {
    float width = 0;
    float height = 0;
};

// One "\n"-separated paragraph [start, end) (end: its line feed, or the text end) with the
// spans and objects its layout can read, in list order.
struct LayoutParagraph {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::size_t> spans;    // into the builder's mapped spans
    std::vector<std::size_t> objects;  // into the builder's kept objects
};

// What a paragraph's layout reads, in offsets relative to the paragraph start.
struct LayoutParagraphSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    HtmlInlineStyle style;
    bool operator==(const LayoutParagraphSpan&) const = default;
};
struct LayoutParagraphObject {
    std::size_t start = 0;
    std::size_t end = 0;
    CanvasObject object;  // with offsets relative to the paragraph
    std::optional<std::pair<float, float>> natural;
    bool operator==(const LayoutParagraphObject&) const = default;
};
// What a paragraph's layout reads of its block record (its place in the source, its items, do
// not change the lines; the lines' copy of the record is the current one's).
struct LayoutBlockShape {
    std::uint8_t kind = 0;
    std::uint8_t heading_level = 0;
    bool in_blockquote = false;
    bool preformatted = false;
    std::uint8_t list = 0;
    std::uint8_t indent = 0;
    // A table cell's column, the table's column count and the header flag: where and how its
    // lines are drawn (the row and the cells before it only move them down).
    std::optional<std::tuple<std::size_t, std::size_t, bool>> cell;
    bool operator==(const LayoutBlockShape&) const = default;
};

std::optional<LayoutBlockShape> layout_block_shape(const CanvasBlock* block) {
    if (block == nullptr || !block->block)
        return std::nullopt;
    const HtmlBlock& b = *block->block;
    LayoutBlockShape shape{b.kind,         b.heading_level, b.in_blockquote,
                           b.preformatted, b.list,          b.indent};
    if (block->cell)
        shape.cell = std::tuple{block->cell->column, block->cell->columns, block->cell->header};
    return shape;
}

struct LayoutParagraphKey {
    std::string text;
    bool line_feed = false;  // a line feed follows
    std::optional<LayoutBlockShape> block;
    std::size_t ordinal = 0;  // the number of an ordered-list item, else 0
    std::vector<LayoutParagraphSpan> spans;
    std::vector<LayoutParagraphObject> objects;
    std::optional<std::pair<std::size_t, std::size_t>> marked;
    bool operator==(const LayoutParagraphKey&) const = default;
};

// A paragraph's lines and items with offsets relative to its start, item indexes relative to
// its first item, object indexes as positions in its object list, and the vertical terms that
// place them under any top.
struct LayoutParagraphLines {
    std::vector<LayoutLine> lines;
    std::vector<float> line_ascents;
    std::vector<LayoutItem> items;
    std::vector<float> item_drops;  // item y = (line top + line ascent) - drop
};

// A paragraph of the last layout: what its layout read, and where its lines are. A memo whose
// owner hands its layouts back keeps no lines of its own: they are the ones of the layout the
// owner handed back, from `first_line` and `first_item` on, with offsets from `start` and the
// objects it drew as `object_indexes` (the canvas's object indexes then, in the paragraph's
// order). Any other memo keeps its own copy in `copy`.
struct LayoutParagraphEntry {
    std::shared_ptr<const LayoutParagraphKey> key;
    std::shared_ptr<const LayoutParagraphLines> copy;
    std::size_t start = 0;
    std::size_t first_line = 0;
    std::size_t line_count = 0;
    std::size_t first_item = 0;
    std::vector<std::size_t> object_indexes;
};

}  // namespace

// What every paragraph's layout reads alike.
struct LayoutMemoSettings {
    float width = 0;
    float base_size = 0;
    std::string family;
    bool monospace = false;
    uikit::Rgba text_color;
    bool operator==(const LayoutMemoSettings&) const = default;
};

// The last layout of a canvas without nodes, with the text (and marked text) it was made for and
// the vertical terms of its lines and items.
struct LayoutPlainSnapshot {
    std::string text;
    bool terminal_newline = false;
    // The memo's copy of the layout, or the layout its owner handed back; absent while the
    // owner holds it.
    std::optional<CanvasLayout> layout;
    std::vector<float> line_ascents;
    std::vector<float> item_drops;
    // The record's id, which the layout it describes carries as its memo_id.
    std::uint64_t id = 0;
    // The marked text the layout was made with.
    std::optional<ByteRange> marked;
};

namespace {

std::uint64_t layout_next_memo_id() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

struct CanvasParagraphMemo {
    LayoutMemoSettings settings;
    std::optional<LayoutPlainSnapshot> plain;
    // In text order.
    std::vector<LayoutParagraphEntry> entries;
    std::size_t lines = 0;
    std::size_t items = 0;
    // With a memo that takes layouts back: the id of the layout the entries' lines are in, that
    // layout once its owner handed it back, and the vertical terms of its lines and items.
    std::uint64_t layout_id = 0;
    std::optional<CanvasLayout> layout;
    std::vector<float> line_ascents;
    std::vector<float> item_drops;
};

namespace {

// How many text lines one layout step shapes into the frame cache, the rest being measured only:
// far more than a window shows, and enough that laying a text of a few MiB out again (another
// width) finds its lines there, while a table of half a million cells holds a few MiB of them
// until the cache turns over, not every line.
constexpr std::size_t kCanvasKeptItemLines = 32768;

class CanvasLayoutBuilder {
public:
    CanvasLayoutBuilder(const NativeCanvas& canvas, uikit::TextSystem& text_system, float width)
        : canvas_(canvas),
          text_(canvas.edit.text),
          text_system_(text_system),
          width_(width),
          base_size_(canvas.theme.typography.font_size),
          span_lookup_(canvas),
          block_lookup_(canvas) {
        out_.shaper = text_system.line_shaper();
        right_ = width;
        for (std::size_t i = 0; i < canvas.objects.size(); ++i) {
            const CanvasObject& object = canvas.objects[i];
            if (!layout_object_kept(canvas, object))
                continue;
            const LayoutRange r = layout_mapped(canvas, object.start, object.end);
            objects_.push_back({r.start, r.end, i});
        }
        spans_.reserve(canvas.spans.size());
        for (const CanvasSpan& span : canvas.spans)
            spans_.push_back(layout_mapped(canvas, span.start, span.end));
    }

    CanvasLayout build(CanvasLayoutMemo* memo);
    // Layouts of a canvas without nodes may stop after the paragraphs `goal` asks for.
    void set_goal(const CanvasLayoutGoal* goal) { goal_ = goal; }
    // Lays out the paragraphs of a partial plain layout from its rest on (until the goal).
    void extend(CanvasLayout& layout, CanvasLayoutMemo* memo);
    // A canvas without nodes: the text's common prefix and suffix with the last
    // layout's text keep their lines; only the paragraphs between them are laid out.
    CanvasLayout build_plain(CanvasLayoutMemo& memo);

private:
    // The goal is met before the paragraph at `start` (laid out from goal_from_ on).
    bool goal_met_before(std::size_t start) const {
        return goal_ != nullptr && y_ > goal_->through_y && start > goal_->through_offset &&
               start - goal_from_ >= goal_->budget_bytes;
    }
    // Lays out the paragraphs from `start` until the text ends, the paragraph whose line feed
    // is at or after `stop` is done, or the goal is met (out_.rest then set); false when it
    // stopped for the goal.
    bool lay_out_paragraphs_from(std::size_t start, std::optional<std::size_t> stop,
                                 std::size_t& laid_out);
    // The paragraphs with their nodes; false when an object runs over a line feed (the
    // paragraphs then are not independent and the text is laid out in one pass).
    bool scan_paragraphs();
    void build_in_one_pass();
    void lay_out_paragraph(std::size_t start);
    // The lines of the paragraph started at pos_, through its line feed or the text end.
    void lay_out_paragraph_lines();
    LayoutParagraphKey paragraph_key(const LayoutParagraph& paragraph) const;
    // The paragraph's layout would read exactly what `key` holds (compared in place).
    bool key_matches(const LayoutParagraphKey& key, const LayoutParagraph& paragraph) const;
    LayoutMemoSettings memo_settings() const;
    // Appends the paragraph's lines from `entry`, of `from` (the memo the entry is of).
    void append_entry(const LayoutParagraphEntry& entry, const CanvasParagraphMemo& from,
                      const LayoutParagraph& paragraph);
    // The entry of a paragraph just laid out (lines from `first_line`, items from `first_item`):
    // a copy of its lines, or with `in_layout` where they are in the layout being built.
    LayoutParagraphEntry take_entry(std::shared_ptr<const LayoutParagraphKey> key,
                                    const LayoutParagraph& paragraph, std::size_t first_line,
                                    std::size_t first_item, bool in_layout);
    // The entry of a paragraph appended from an entry: it shares that entry's key and copy, and
    // without a copy says where the lines now are.
    LayoutParagraphEntry moved_entry(const LayoutParagraphEntry& entry,
                                     const LayoutParagraph& paragraph, std::size_t first_line,
                                     std::size_t first_item) const;

    void start_paragraph(std::size_t pos);
    // The table cell the paragraph at `pos` is drawn in, or null.
    const CanvasTableCell* cell_at(std::size_t pos) const {
        const CanvasBlock* block = block_lookup_.at(pos);
        return block != nullptr && block->cell ? &*block->cell : nullptr;
    }
    // Puts the paragraph that starts at `pos` into its table cell: a new table, row or cell
    // when it starts one, its top at the cell's next line and its lines within the cell's
    // column; outside tables it ends the table laid out last.
    void enter_table_cell(std::size_t pos);
    // After a paragraph of a cell: the cell's next line and the row's bottom.
    void leave_table_cell();
    // Ends the row laid out last: every cell box of it takes the row's height.
    void finish_table_row();
    // Ends the table laid out last: the next line starts under its last row.
    void finish_table();
    // Numbers the paragraph that starts at `pos` (list_number_) and moves the list counters on.
    void number_paragraph(std::size_t pos);
    void start_line(std::size_t pos, bool first_of_paragraph);
    // Finishes the current line at `end` and adds its height to y.
    void finish_line(std::size_t end);
    float finish_canvas_line(std::size_t line_start, std::size_t line_end, std::size_t first_item,
                             float top);
    void place_object(const LayoutObjectRef& object);
    LayoutBox object_box(const CanvasObject& object, float available);
    std::optional<LayoutBox> css_box(const ObjectSizing& sizing, float available,
                                     const CanvasImageSize* natural);
    LayoutBox fallback_box(const CanvasObject& object, float available);
    const LayoutObjectRef* object_starting_at(std::size_t pos) const;
    std::size_t segment_end(std::size_t pos) const;
    // Lays out the text segment from pos up to `end` (steps of wrapping included).
    void place_segment(std::size_t end);
    // A text item's line (or a segment measured for one), shaped as the item will shape it.
    uikit::ShapedLine shape_item_line(std::string_view text, float size, const uikit::TextRun& run);
    // The shared copy of a text item's run (its length dropped).
    std::shared_ptr<const uikit::TextRun> shared_item_run(const uikit::TextRun& run);
    const CanvasSpan* span_at(std::size_t pos) const;
    // canvas_text_run through the builder's span lookup.
    // canvas_block_at through the builder's block lookup.
    std::optional<HtmlBlock> block_at(std::size_t pos) const {
        const CanvasBlock* block = block_lookup_.at(pos);
        return block != nullptr ? block->block : std::nullopt;
    }
    uikit::TextRun text_run(std::size_t start, std::size_t end, bool heading, bool code) const {
        return canvas_text_run(canvas_, span_lookup_, start, end, heading, code);
    }

    template <class F>
    void for_each_span(F&& fn) const {
        if (paragraph_ == nullptr) {
            for (std::size_t i = 0; i < spans_.size(); ++i)
                fn(i);
        } else {
            for (std::size_t i : paragraph_->spans)
                fn(i);
        }
    }
    template <class F>
    void for_each_object(F&& fn) const {
        if (paragraph_ == nullptr) {
            for (std::size_t i = 0; i < objects_.size(); ++i)
                fn(i);
        } else {
            for (std::size_t i : paragraph_->objects)
                fn(i);
        }
    }

    const NativeCanvas& canvas_;
    const CanvasLayoutGoal* goal_ = nullptr;
    std::size_t goal_from_ = 0;
    std::string_view text_;
    uikit::TextSystem& text_system_;
    float width_;
    float base_size_;
    CanvasSpanLookup span_lookup_;
    CanvasBlockLookup block_lookup_;
    std::vector<LayoutObjectRef> objects_;
    std::vector<LayoutRange> spans_;
    std::vector<LayoutParagraph> paragraphs_;
    LayoutClusters clusters_;
    // The kept lines after a plain change, taken from the last layout.
    std::vector<LayoutLine> suffix_lines_;
    std::vector<float> suffix_ascents_;
    std::vector<LayoutItem> suffix_items_;
    std::vector<float> suffix_drops_;
    std::size_t suffix_first_item_ = 0;
    // The paragraph being laid out (its node lists); none in a one-pass layout.
    const LayoutParagraph* paragraph_ = nullptr;
    // The vertical terms of every line and item laid out, for the memo.
    std::vector<float> line_ascents_;
    std::vector<float> item_drops_;
    // The runs the items of this step were given, newest last, each shared by the items of
    // its style (a table's cells mostly share one).
    std::vector<std::shared_ptr<const uikit::TextRun>> item_runs_;
    // The lines this step shaped into the frame cache.
    std::size_t shaped_items_ = 0;

    CanvasLayout out_;
    float y_ = 0;
    // Ordered-list numbering, paragraph by paragraph: the count of each open list level (by
    // indent), the block the last number went to, that number, and the current paragraph's.
    std::vector<std::size_t> list_counters_;
    const CanvasBlock* numbered_block_ = nullptr;
    std::size_t block_number_ = 0;
    std::size_t list_number_ = 0;
    std::size_t pos_ = 0;
    std::optional<HtmlBlock> block_;
    float font_size_ = 0;
    float line_box_ = 0;
    float indent_ = 0;
    // The current line.
    std::size_t line_start_ = 0;
    std::size_t line_items_ = 0;
    bool first_line_ = true;
    float x_ = 0;
    // The end of a segment that a wrap cut: its rest goes on the next line as it is.
    std::optional<std::size_t> pending_segment_end_;
    // Where the current paragraph's lines end on the right: the wrap width, or a cell's column.
    float right_ = 0;
    // The table being laid out: the cell last entered, its row's top and bottom, the next line's
    // top within the cell, and the first cell box of the row.
    std::optional<CanvasTableCell> table_cell_;
    std::optional<std::pair<float, float>> cell_columns_;
    float row_top_ = 0;
    float row_bottom_ = 0;
    float cell_y_ = 0;
    std::size_t row_first_box_ = 0;
};

// The space between a table cell's grid lines and its text.
constexpr float kCanvasTableCellPadding = 6;

void CanvasLayoutBuilder::enter_table_cell(std::size_t pos) {
    const CanvasTableCell* cell = cell_at(pos);
    if (cell == nullptr) {
        finish_table();
        right_ = width_;
        cell_columns_.reset();
        return;
    }
    if (!table_cell_ || table_cell_->table != cell->table) {
        finish_table();
        row_top_ = y_;
        row_bottom_ = y_ + 2 * kCanvasTableCellPadding;
        row_first_box_ = out_.cells.size();
    } else if (table_cell_->row != cell->row) {
        finish_table_row();
        row_top_ = row_bottom_;
        row_bottom_ = row_top_ + 2 * kCanvasTableCellPadding;
        row_first_box_ = out_.cells.size();
    }
    const HtmlTableColumns columns = html_table_columns(width_, cell->columns);
    const float left = static_cast<float>(cell->column) * columns.share;
    const float cell_right = left + columns.width;
    if (!table_cell_ || table_cell_->table != cell->table || table_cell_->row != cell->row ||
        table_cell_->cell != cell->cell) {
        cell_y_ = row_top_ + kCanvasTableCellPadding;
        out_.cells.push_back(LayoutTableCellBox{pos, pos, left, row_top_, columns.width, 0});
    }
    table_cell_ = *cell;
    cell_columns_ = std::pair{left, cell_right};
    y_ = cell_y_;
    indent_ += left + kCanvasTableCellPadding;
    right_ = std::max(indent_ + 1, cell_right - kCanvasTableCellPadding);
}

void CanvasLayoutBuilder::leave_table_cell() {
    if (!cell_columns_)
        return;
    cell_y_ = y_;
    row_bottom_ = std::max(row_bottom_, y_ + kCanvasTableCellPadding);
    if (!out_.cells.empty() && !out_.lines.empty())
        out_.cells.back().end = out_.lines.back().end;
}

void CanvasLayoutBuilder::finish_table_row() {
    for (std::size_t i = row_first_box_; i < out_.cells.size(); ++i)
        out_.cells[i].height = row_bottom_ - row_top_;
}

void CanvasLayoutBuilder::finish_table() {
    if (!table_cell_)
        return;
    finish_table_row();
    y_ = row_bottom_;
    table_cell_.reset();
    cell_columns_.reset();
}

const CanvasSpan* CanvasLayoutBuilder::span_at(std::size_t pos) const {
    const CanvasSpan* found = nullptr;
    auto check = [&](std::size_t i) {
        if (found == nullptr && spans_[i].start <= pos && pos < spans_[i].end)
            found = &canvas_.spans[i];
    };
    for_each_span(check);
    return found;
}

void CanvasLayoutBuilder::start_paragraph(std::size_t pos) {
    block_ = block_at(pos);
    font_size_ = canvas_block_font_size(block_, base_size_);
    line_box_ = font_size_ + kCanvasLineBoxExtra;
    indent_ = canvas_block_indent(block_);
}

// A numbered item counts the items before it at its level: the run of list paragraphs it belongs
// to, back to the last paragraph outside a list, a bullet item of the same level or a shallower
// one (a sublist starts at 1 under each item). A block shown on several paragraphs (a line
// break inside an item) keeps one number.
void CanvasLayoutBuilder::number_paragraph(std::size_t pos) {
    const CanvasBlock* block = block_lookup_.at(pos);
    const HtmlBlock* record = block != nullptr && block->block ? &*block->block : nullptr;
    list_number_ = 0;
    if (record == nullptr || record->list == kHtmlListNone) {
        list_counters_.clear();
        numbered_block_ = nullptr;
        return;
    }
    if (block == numbered_block_) {
        list_number_ = block_number_;
        return;
    }
    numbered_block_ = block;
    list_counters_.resize(std::size_t{record->indent} + 1, 0);
    std::size_t& count = list_counters_.back();
    if (record->list == kHtmlListOrdered) {
        list_number_ = ++count;
    } else {
        count = 0;
    }
    block_number_ = list_number_;
}

void CanvasLayoutBuilder::start_line(std::size_t pos, bool first_of_paragraph) {
    line_start_ = pos;
    line_items_ = out_.items.size();
    first_line_ = first_of_paragraph;
    x_ = indent_;
}

void CanvasLayoutBuilder::finish_line(std::size_t end) {
    y_ += finish_canvas_line(line_start_, end, line_items_, y_);
}

bool CanvasLayoutBuilder::scan_paragraphs() {
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = text_.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text_.size() : newline;
        paragraphs_.push_back(LayoutParagraph{start, end, {}, {}});
        if (newline == std::string_view::npos)
            break;
        start = newline + 1;
    }
    // The paragraph holding offset p (the one whose line feed p is, for a line feed).
    auto paragraph_of = [this](std::size_t p) {
        auto it = std::upper_bound(
            paragraphs_.begin(), paragraphs_.end(), p,
            [](std::size_t v, const LayoutParagraph& para) { return v < para.start; });
        return static_cast<std::size_t>(it - paragraphs_.begin()) - 1;
    };
    for (std::size_t k = 0; k < objects_.size(); ++k) {
        const LayoutObjectRef& object = objects_[k];
        if (object.start >= text_.size())
            continue;
        LayoutParagraph& para = paragraphs_[paragraph_of(object.start)];
        if (object.start >= para.end)
            continue;  // on the line feed: never placed
        if (para.end < text_.size() && object.end > para.end)
            return false;
        para.objects.push_back(k);
    }
    for (std::size_t j = 0; j < spans_.size(); ++j) {
        const LayoutRange r = spans_[j];
        const std::size_t lo = std::min({r.start, r.end, text_.size()});
        const std::size_t hi = std::min(std::max(r.start, r.end), text_.size());
        for (std::size_t i = paragraph_of(lo); i < paragraphs_.size(); ++i) {
            LayoutParagraph& para = paragraphs_[i];
            if (para.start > hi)
                break;
            const bool covers = r.start < r.end && r.start < para.end && r.end > para.start;
            const bool bounds_inside = (r.start > para.start && r.start < para.end) ||
                                       (r.end > para.start && r.end < para.end);
            if (covers || bounds_inside)
                para.spans.push_back(j);
        }
    }
    return true;
}

void CanvasLayoutBuilder::build_in_one_pass() {
    number_paragraph(0);
    lay_out_paragraph(0);
    // Each paragraph but the last ends at its line feed: the next one starts after it.
    while (pos_ < text_.size()) {
        ++pos_;
        number_paragraph(pos_);
        lay_out_paragraph(pos_);
    }
    finish_table();
}

void CanvasLayoutBuilder::lay_out_paragraph(std::size_t start) {
    pos_ = start;
    start_paragraph(pos_);
    enter_table_cell(pos_);
    start_line(pos_, true);
    lay_out_paragraph_lines();
    leave_table_cell();
}

void CanvasLayoutBuilder::lay_out_paragraph_lines() {
    while (true) {
        if (pos_ >= text_.size()) {
            if (!(canvas_.terminal_newline && !text_.empty() && text_.back() == '\n'))
                finish_line(pos_);
            return;
        }
        const char c = text_[pos_];
        if (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
            ++pos_;
            continue;
        }
        if (c == '\n') {
            finish_line(pos_);
            return;
        }
        if (const LayoutObjectRef* object = object_starting_at(pos_)) {
            place_object(*object);
            continue;
        }
        place_segment(pending_segment_end_ ? *pending_segment_end_ : segment_end(pos_));
    }
}

LayoutParagraphKey CanvasLayoutBuilder::paragraph_key(const LayoutParagraph& para) const {
    LayoutParagraphKey key;
    key.text = std::string(text_.substr(para.start, para.end - para.start));
    key.line_feed = para.end < text_.size();
    key.block = layout_block_shape(block_lookup_.at(para.start));
    key.ordinal = list_number_;
    auto relative = [&para](std::size_t p) {
        return std::clamp(p, para.start, para.end) - para.start;
    };
    for (std::size_t j : para.spans)
        key.spans.push_back(
            {relative(spans_[j].start), relative(spans_[j].end), canvas_.spans[j].style});
    for (std::size_t k : para.objects) {
        const LayoutObjectRef& ref = objects_[k];
        LayoutParagraphObject object;
        object.start = ref.start - para.start;
        object.end = ref.end - para.start;
        object.object = canvas_.objects[ref.index];
        object.object.start = 0;
        object.object.end = 0;
        if (object.object.image_path) {
            auto found = canvas_.image_sizes.find(*object.object.image_path);
            if (found != canvas_.image_sizes.end())
                object.natural = std::pair{found->second.width, found->second.height};
        }
        key.objects.push_back(std::move(object));
    }
    if (const std::optional<ByteRange>& marked = canvas_.edit.marked_range)
        key.marked = std::pair{relative(marked->start), relative(marked->end)};
    return key;
}

bool CanvasLayoutBuilder::key_matches(const LayoutParagraphKey& key,
                                      const LayoutParagraph& para) const {
    if (key.text != text_.substr(para.start, para.end - para.start) ||
        key.line_feed != (para.end < text_.size()) || key.spans.size() != para.spans.size() ||
        key.objects.size() != para.objects.size())
        return false;
    auto relative = [&para](std::size_t p) {
        return std::clamp(p, para.start, para.end) - para.start;
    };
    const std::optional<ByteRange>& marked = canvas_.edit.marked_range;
    if (marked.has_value() != key.marked.has_value() ||
        (marked && *key.marked != std::pair{relative(marked->start), relative(marked->end)}))
        return false;
    for (std::size_t n = 0; n < para.spans.size(); ++n) {
        const std::size_t j = para.spans[n];
        const LayoutParagraphSpan& span = key.spans[n];
        if (span.start != relative(spans_[j].start) || span.end != relative(spans_[j].end) ||
            span.style != canvas_.spans[j].style)
            return false;
    }
    for (std::size_t n = 0; n < para.objects.size(); ++n) {
        const LayoutObjectRef& ref = objects_[para.objects[n]];
        const LayoutParagraphObject& object = key.objects[n];
        const CanvasObject& now = canvas_.objects[ref.index];
        if (object.start != ref.start - para.start || object.end != ref.end - para.start ||
            object.object.label != now.label || object.object.image_path != now.image_path ||
            object.object.sizing != now.sizing || object.object.role != now.role)
            return false;
        std::optional<std::pair<float, float>> natural;
        if (now.image_path) {
            auto found = canvas_.image_sizes.find(*now.image_path);
            if (found != canvas_.image_sizes.end())
                natural = std::pair{found->second.width, found->second.height};
        }
        if (natural != object.natural)
            return false;
    }
    const std::optional<LayoutBlockShape> block = layout_block_shape(block_lookup_.at(para.start));
    if (block != key.block)
        return false;
    return list_number_ == key.ordinal;
}

LayoutMemoSettings CanvasLayoutBuilder::memo_settings() const {
    return LayoutMemoSettings{width_, base_size_, canvas_.theme.typography.font_family,
                              canvas_.monospace, layout_default_text_color(canvas_)};
}

void CanvasLayoutBuilder::append_entry(const LayoutParagraphEntry& entry,
                                       const CanvasParagraphMemo& from,
                                       const LayoutParagraph& para) {
    const std::size_t first_item = out_.items.size();
    // The lines carry the paragraph's block record as it is now.
    const std::optional<HtmlBlock> block = block_at(para.start);
    const LayoutParagraphLines* copy = entry.copy.get();
    // Without a copy the lines and items are those of the layout handed back, with their offsets,
    // item indexes and object indexes as they were there.
    const CanvasLayout* layout = copy != nullptr ? nullptr : &*from.layout;
    const std::size_t line_count = copy != nullptr ? copy->lines.size() : entry.line_count;
    const std::size_t item_base = copy != nullptr ? 0 : entry.first_item;
    for (std::size_t i = 0; i < line_count; ++i) {
        LayoutLine line = copy != nullptr ? copy->lines[i] : layout->lines[entry.first_line + i];
        line.block = block;
        const float ascent =
            copy != nullptr ? copy->line_ascents[i] : from.line_ascents[entry.first_line + i];
        line.start = line.start - entry.start + para.start;
        line.end = line.end - entry.start + para.start;
        line.top = y_;
        line.baseline = y_ + ascent;
        for (std::size_t j = line.items_start; j < line.items_end; ++j) {
            LayoutItem item = copy != nullptr ? copy->items[j] : layout->items[j];
            const float drop = copy != nullptr ? copy->item_drops[j] : from.item_drops[j];
            std::visit(
                [&](auto& it) {
                    it.start = it.start - entry.start + para.start;
                    it.end = it.end - entry.start + para.start;
                    it.y = y_ + ascent - drop;
                },
                item);
            if (auto* object = std::get_if<LayoutObjectItem>(&item)) {
                std::size_t n = object->object_index;
                if (copy == nullptr) {
                    n = static_cast<std::size_t>(
                        std::find(entry.object_indexes.begin(), entry.object_indexes.end(), n) -
                        entry.object_indexes.begin());
                }
                object->object_index = objects_[para.objects[n]].index;
            }
            out_.items.push_back(std::move(item));
            item_drops_.push_back(drop);
        }
        line.items_start = line.items_start - item_base + first_item;
        line.items_end = line.items_end - item_base + first_item;
        line_ascents_.push_back(ascent);
        y_ += line.height;
        out_.lines.push_back(std::move(line));
    }
}

LayoutParagraphEntry CanvasLayoutBuilder::moved_entry(const LayoutParagraphEntry& entry,
                                                      const LayoutParagraph& para,
                                                      std::size_t first_line,
                                                      std::size_t first_item) const {
    if (entry.copy != nullptr)
        return entry;
    LayoutParagraphEntry moved;
    moved.key = entry.key;
    moved.start = para.start;
    moved.first_line = first_line;
    moved.line_count = out_.lines.size() - first_line;
    moved.first_item = first_item;
    for (std::size_t k : para.objects)
        moved.object_indexes.push_back(objects_[k].index);
    return moved;
}

LayoutParagraphEntry CanvasLayoutBuilder::take_entry(std::shared_ptr<const LayoutParagraphKey> key,
                                                     const LayoutParagraph& para,
                                                     std::size_t first_line, std::size_t first_item,
                                                     bool in_layout) {
    LayoutParagraphEntry taken;
    taken.key = std::move(key);
    if (in_layout) {
        taken.start = para.start;
        taken.first_line = first_line;
        taken.line_count = out_.lines.size() - first_line;
        taken.first_item = first_item;
        for (std::size_t k : para.objects)
            taken.object_indexes.push_back(objects_[k].index);
        return taken;
    }
    auto entry = std::make_shared<LayoutParagraphLines>();
    for (std::size_t i = first_item; i < out_.items.size(); ++i) {
        LayoutItem item = out_.items[i];
        std::visit(
            [&](auto& it) {
                it.start -= para.start;
                it.end -= para.start;
                it.y = 0;
            },
            item);
        if (auto* object = std::get_if<LayoutObjectItem>(&item)) {
            for (std::size_t n = 0; n < para.objects.size(); ++n) {
                if (objects_[para.objects[n]].index == object->object_index) {
                    object->object_index = n;
                    break;
                }
            }
        }
        entry->items.push_back(std::move(item));
        entry->item_drops.push_back(item_drops_[i]);
    }
    for (std::size_t i = first_line; i < out_.lines.size(); ++i) {
        LayoutLine line = out_.lines[i];
        line.start -= para.start;
        line.end -= para.start;
        line.items_start -= first_item;
        line.items_end -= first_item;
        line.top = 0;
        line.baseline = 0;
        line.block.reset();  // the current record goes in when the entry is used
        entry->lines.push_back(std::move(line));
        entry->line_ascents.push_back(line_ascents_[i]);
    }
    taken.copy = std::move(entry);
    return taken;
}

CanvasLayout CanvasLayoutBuilder::build_plain(CanvasLayoutMemo& memo) {
    out_.width = width_;
    // The last layout is taken over: its kept lines stay where they are or are moved, not copied.
    std::shared_ptr<CanvasParagraphMemo> previous = std::move(memo.paragraphs);
    if (previous && previous.use_count() > 1)
        previous = std::make_shared<CanvasParagraphMemo>(*previous);
    auto next = std::make_shared<CanvasParagraphMemo>();
    next->settings = memo_settings();
    LayoutPlainSnapshot* old = nullptr;
    if (previous && previous->settings == next->settings && previous->plain &&
        previous->plain->layout && previous->plain->terminal_newline == canvas_.terminal_newline)
        old = &*previous->plain;
    // A partial last layout knows the lines above its rest only.
    const bool old_partial = old != nullptr && old->layout->rest.has_value();
    const std::size_t old_rest = old_partial ? *old->layout->rest : 0;
    std::size_t kept = 0;
    std::size_t laid_out = 0;
    // Where the paragraphs to lay out begin (a) and where the kept ones after them begin (c).
    std::size_t a = 0;
    std::optional<std::size_t> c;
    std::ptrdiff_t delta = 0;
    const std::vector<LayoutLine>* old_lines = nullptr;
    if (old != nullptr) {
        const std::string_view before = old->text;
        const std::size_t common = std::min(before.size(), text_.size());
        const std::size_t prefix = static_cast<std::size_t>(
            std::mismatch(text_.begin(), text_.begin() + common, before.begin()).first -
            text_.begin());
        // The common suffix, not overlapping the prefix: whole blocks first, then bytes.
        const std::size_t room = common - prefix;
        std::size_t suffix = 0;
        constexpr std::size_t kBlock = 4096;
        while (suffix + kBlock <= room &&
               std::memcmp(text_.data() + text_.size() - suffix - kBlock,
                           before.data() + before.size() - suffix - kBlock, kBlock) == 0)
            suffix += kBlock;
        while (suffix < room &&
               text_[text_.size() - 1 - suffix] == before[before.size() - 1 - suffix])
            ++suffix;
        if (prefix > 0) {
            const std::size_t feed = text_.rfind('\n', prefix - 1);
            a = feed == std::string_view::npos ? 0 : feed + 1;
        }
        delta =
            static_cast<std::ptrdiff_t>(text_.size()) - static_cast<std::ptrdiff_t>(before.size());
        const std::size_t feed = text_.find('\n', text_.size() - suffix);
        if (feed != std::string_view::npos && feed + 1 <= text_.size())
            c = feed;
        // Marked text cuts the segments and underlines the runs of the paragraphs it touches:
        // those of the last layout's marked text and of the current one are laid out again
        // (with an unchanged text, only those).
        const std::optional<ByteRange>& marked = canvas_.edit.marked_range;
        if (marked || old->marked) {
            constexpr std::size_t npos = std::string_view::npos;
            // Nothing else to lay out when the text is the same.
            bool none_yet = prefix == text_.size() && prefix == before.size();
            if (none_yet)
                a = text_.size();
            // The paragraphs holding `from` through `to` join the ones to lay out.
            auto cover = [&](std::size_t from, std::size_t to) {
                from = std::min(from, text_.size());
                to = std::min(to, text_.size());
                const std::size_t before_from = from > 0 ? text_.rfind('\n', from - 1) : npos;
                a = std::min(a, before_from == npos ? std::size_t{0} : before_from + 1);
                if (none_yet || (c && *c < to)) {
                    const std::size_t after_to = text_.find('\n', to);
                    if (after_to == npos)
                        c.reset();
                    else
                        c = after_to;
                    none_yet = false;
                }
            };
            // An old offset in the new text: unchanged before the change, moved after it.
            auto moved = [&](std::size_t p) {
                if (p <= prefix)
                    return p;
                if (p >= before.size() - suffix)
                    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + delta);
                return prefix;
            };
            if (marked)
                cover(marked->start, marked->end);
            if (old->marked)
                cover(moved(old->marked->start), moved(old->marked->end));
        }
        // The rest of a partial layout starts a paragraph in both texts when it lies in the
        // common prefix.
        if (old_partial)
            a = std::min(a, old_rest);
        // Kept lines after the change exist only when the change ends above the rest.
        if (c && old_partial &&
            static_cast<std::ptrdiff_t>(*c + 1) - delta > static_cast<std::ptrdiff_t>(old_rest))
            c.reset();
        old_lines = &old->layout->lines;
        // The kept lines before: those starting before a; after: from the paragraph after c.
        const std::size_t prefix_lines = static_cast<std::size_t>(
            std::partition_point(old_lines->begin(), old_lines->end(),
                                 [a](const LayoutLine& line) { return line.start < a; }) -
            old_lines->begin());
        std::size_t suffix_line = old_lines->size();
        if (c) {
            const std::size_t old_start =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*c + 1) - delta);
            suffix_line =
                static_cast<std::size_t>(std::partition_point(old_lines->begin(), old_lines->end(),
                                                              [old_start](const LayoutLine& line) {
                                                                  return line.start < old_start;
                                                              }) -
                                         old_lines->begin());
        }
        auto first_item_of = [&](std::size_t line) {
            return line < old_lines->size() ? (*old_lines)[line].items_start
                                            : old->layout->items.size();
        };
        const std::size_t prefix_items = first_item_of(prefix_lines);
        const std::size_t suffix_item = first_item_of(suffix_line);
        auto take_tail = [](auto& from, std::size_t at) {
            std::decay_t<decltype(from)> tail(std::make_move_iterator(from.begin() + at),
                                              std::make_move_iterator(from.end()));
            return tail;
        };
        suffix_lines_ = take_tail(old->layout->lines, suffix_line);
        suffix_ascents_ = take_tail(old->line_ascents, suffix_line);
        suffix_items_ = take_tail(old->layout->items, suffix_item);
        suffix_drops_ = take_tail(old->item_drops, suffix_item);
        suffix_first_item_ = suffix_item;
        out_.lines = std::move(old->layout->lines);
        out_.lines.erase(out_.lines.begin() + prefix_lines, out_.lines.end());
        out_.items = std::move(old->layout->items);
        out_.items.erase(out_.items.begin() + prefix_items, out_.items.end());
        line_ascents_ = std::move(old->line_ascents);
        line_ascents_.resize(prefix_lines);
        item_drops_ = std::move(old->item_drops);
        item_drops_.resize(prefix_items);
        old_lines = nullptr;
        y_ = prefix_lines > 0 ? out_.lines.back().top + out_.lines.back().height : 0;
        kept += prefix_lines;
    }
    // The paragraphs from a up to c (or the end), laid out afresh.
    const bool whole = lay_out_paragraphs_from(a, c, laid_out);
    // The kept lines after, moved by the change's length and stacked under the new ones; a
    // layout that stopped for its goal keeps none (they lie below its rest).
    if (old != nullptr && c && whole) {
        if (old_partial)
            out_.rest = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_rest) + delta);
        const std::size_t first_item = out_.items.size();
        for (std::size_t i = 0; i < suffix_lines_.size(); ++i) {
            LayoutLine& line = suffix_lines_[i];
            const float ascent = suffix_ascents_[i];
            line.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line.start) + delta);
            line.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line.end) + delta);
            line.top = y_;
            line.baseline = y_ + ascent;
            for (std::size_t j = line.items_start; j < line.items_end; ++j) {
                LayoutItem& item = suffix_items_[j - suffix_first_item_];
                const float drop = suffix_drops_[j - suffix_first_item_];
                std::visit(
                    [&](auto& it) {
                        it.start =
                            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(it.start) + delta);
                        it.end =
                            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(it.end) + delta);
                        it.y = y_ + ascent - drop;
                    },
                    item);
                out_.items.push_back(std::move(item));
                item_drops_.push_back(drop);
            }
            line.items_start = line.items_start - suffix_first_item_ + first_item;
            line.items_end = line.items_end - suffix_first_item_ + first_item;
            line_ascents_.push_back(ascent);
            y_ += line.height;
            out_.lines.push_back(std::move(line));
            ++kept;
        }
    }
    out_.height = y_;
    out_.memo_id = layout_next_memo_id();
    next->plain = LayoutPlainSnapshot{
        std::string(text_),
        canvas_.terminal_newline,
        memo.takes_layouts_back ? std::nullopt : std::optional<CanvasLayout>(out_),
        line_ascents_,
        item_drops_,
        out_.memo_id,
        canvas_.edit.marked_range};
    memo.paragraphs = std::move(next);
    memo.reused = kept;
    memo.laid_out = laid_out;
    return std::move(out_);
}

bool CanvasLayoutBuilder::lay_out_paragraphs_from(std::size_t start,
                                                  std::optional<std::size_t> stop,
                                                  std::size_t& laid_out) {
    // Without blocks no paragraph shows a number.
    list_number_ = 0;
    goal_from_ = start;
    while (true) {
        if (start > 0 && start >= text_.size() && canvas_.terminal_newline)
            return true;
        if (goal_met_before(start)) {
            out_.rest = start;
            return false;
        }
        lay_out_paragraph(start);
        ++laid_out;
        const std::size_t feed = text_.find('\n', start);
        if (feed == std::string_view::npos || (stop && feed >= *stop))
            return true;
        start = feed + 1;
    }
}

void CanvasLayoutBuilder::extend(CanvasLayout& layout, CanvasLayoutMemo* memo) {
    // The memo's snapshot goes on with the layout when it is the snapshot of this very layout.
    LayoutPlainSnapshot* snapshot = nullptr;
    if (memo != nullptr && memo->paragraphs && memo->paragraphs->plain) {
        const LayoutPlainSnapshot& known = *memo->paragraphs->plain;
        if (layout.memo_id != 0 && known.id == layout.memo_id &&
            memo->paragraphs->settings == memo_settings() &&
            known.terminal_newline == canvas_.terminal_newline &&
            known.line_ascents.size() == layout.lines.size() &&
            known.item_drops.size() == layout.items.size()) {
            if (memo->paragraphs.use_count() > 1)
                memo->paragraphs = std::make_shared<CanvasParagraphMemo>(*memo->paragraphs);
            snapshot = &*memo->paragraphs->plain;
            line_ascents_ = std::move(snapshot->line_ascents);
            item_drops_ = std::move(snapshot->item_drops);
        }
    }
    const std::size_t start = *layout.rest;
    out_ = std::move(layout);
    out_.rest.reset();
    y_ = out_.height;
    std::size_t laid_out = 0;
    (void)lay_out_paragraphs_from(start, std::nullopt, laid_out);
    out_.height = y_;
    // The layout changed: only a record that goes on with it still describes it.
    out_.memo_id = 0;
    if (snapshot != nullptr) {
        out_.memo_id = layout_next_memo_id();
        snapshot->id = out_.memo_id;
        if (memo->takes_layouts_back)
            snapshot->layout.reset();
        else
            snapshot->layout = out_;
        snapshot->line_ascents = std::move(line_ascents_);
        snapshot->item_drops = std::move(item_drops_);
    }
    layout = std::move(out_);
}

CanvasLayout CanvasLayoutBuilder::build(CanvasLayoutMemo* memo) {
    out_.width = width_;
    if (memo != nullptr && layout_plain(canvas_))
        return build_plain(*memo);
    if (!scan_paragraphs()) {
        paragraphs_.clear();
        build_in_one_pass();
        if (memo != nullptr) {
            memo->paragraphs = std::make_shared<CanvasParagraphMemo>();
            memo->reused = 0;
            memo->laid_out = 0;
        }
        out_.height = y_;
        return std::move(out_);
    }
    std::shared_ptr<CanvasParagraphMemo> previous = memo ? memo->paragraphs : nullptr;
    auto next = memo ? std::make_shared<CanvasParagraphMemo>() : nullptr;
    // A memo whose owner hands layouts back keeps its entries' lines in the layout handed back.
    const bool in_layout = memo != nullptr && memo->takes_layouts_back;
    if (next) {
        next->settings = memo_settings();
        if (previous && !(previous->settings == next->settings))
            previous.reset();
        // Entries without lines of their own are of no use while their layout is not back.
        if (previous && !previous->entries.empty() && previous->entries.front().copy == nullptr &&
            !previous->layout)
            previous.reset();
        if (previous) {
            out_.lines.reserve(previous->lines);
            out_.items.reserve(previous->items);
            line_ascents_.reserve(previous->lines);
            item_drops_.reserve(previous->items);
            next->entries.reserve(previous->entries.size());
        }
    }
    std::size_t reused = 0;
    std::size_t laid_out = 0;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        const LayoutParagraph& para = paragraphs_[i];
        // The empty paragraph after a protected final line feed opens no line.
        if (i > 0 && para.start >= text_.size() && canvas_.terminal_newline)
            break;
        paragraph_ = &para;
        number_paragraph(para.start);
        const bool in_cell = cell_at(para.start) != nullptr;
        if (!in_cell)
            finish_table();
        if (memo == nullptr) {
            lay_out_paragraph(para.start);
            continue;
        }
        // An edit leaves the paragraphs before it in place and those after it at the same
        // distance from the end: the previous layout's paragraph at either position is the one
        // to compare.
        const LayoutParagraphEntry* entry = nullptr;
        if (previous) {
            const std::vector<LayoutParagraphEntry>& old = previous->entries;
            const std::size_t from_end = paragraphs_.size() - i;
            auto try_at = [&](std::size_t j) {
                if (entry == nullptr && j < old.size() && key_matches(*old[j].key, para))
                    entry = &old[j];
            };
            try_at(i);
            if (from_end <= old.size())
                try_at(old.size() - from_end);
        }
        const std::size_t first_line = out_.lines.size();
        const std::size_t first_item = out_.items.size();
        if (entry != nullptr) {
            // A cell's lines go where its row and the cells above it in its column leave room.
            if (in_cell)
                enter_table_cell(para.start);
            append_entry(*entry, *previous, para);
            if (in_cell)
                leave_table_cell();
            next->entries.push_back(moved_entry(*entry, para, first_line, first_item));
            ++reused;
        } else {
            lay_out_paragraph(para.start);
            next->entries.push_back(
                take_entry(std::make_shared<const LayoutParagraphKey>(paragraph_key(para)), para,
                           first_line, first_item, in_layout));
            ++laid_out;
        }
    }
    paragraph_ = nullptr;
    finish_table();
    if (memo != nullptr) {
        next->lines = out_.lines.size();
        next->items = out_.items.size();
        if (in_layout) {
            // The owner hands this layout back when it drops it (give_canvas_layout_back).
            out_.memo_id = layout_next_memo_id();
            next->layout_id = out_.memo_id;
            next->line_ascents = std::move(line_ascents_);
            next->item_drops = std::move(item_drops_);
        }
        memo->paragraphs = std::move(next);
        memo->reused = reused;
        memo->laid_out = laid_out;
    }
    out_.height = y_;
    return std::move(out_);
}

const LayoutObjectRef* CanvasLayoutBuilder::object_starting_at(std::size_t pos) const {
    const LayoutObjectRef* found = nullptr;
    for_each_object([&](std::size_t k) {
        if (found == nullptr && objects_[k].start == pos)
            found = &objects_[k];
    });
    return found;
}

std::size_t CanvasLayoutBuilder::segment_end(std::size_t pos) const {
    std::size_t end = std::min(text_.size(), pos + kCanvasSegmentBytes);
    const std::size_t newline = text_.find('\n', pos);
    if (newline != std::string_view::npos) {
        std::size_t cut = newline;
        if (cut > pos && text_[cut - 1] == '\r')
            --cut;
        end = std::min(end, cut);
    }
    auto limit = [&](std::size_t candidate) {
        if (candidate > pos)
            end = std::min(end, candidate);
    };
    for_each_object([&](std::size_t k) { limit(objects_[k].start); });
    for_each_span([&](std::size_t j) {
        limit(spans_[j].start);
        limit(spans_[j].end);
    });
    if (const std::optional<ByteRange>& marked = canvas_.edit.marked_range) {
        limit(marked->start);
        limit(marked->end);
    }
    end = code_point_floor(text_, end);
    if (end <= pos)
        end = std::min(text_.size(), pos + decode_utf8_at(text_, pos).length);
    return end;
}

std::shared_ptr<const uikit::TextRun> CanvasLayoutBuilder::shared_item_run(
    const uikit::TextRun& run) {
    uikit::TextRun style = run;
    style.len = 0;
    // The few styles used last are looked at; an older one met again is kept once more.
    constexpr std::size_t kLooked = 16;
    const std::size_t from = item_runs_.size() > kLooked ? item_runs_.size() - kLooked : 0;
    for (std::size_t i = item_runs_.size(); i > from; --i) {
        if (*item_runs_[i - 1] == style)
            return item_runs_[i - 1];
    }
    item_runs_.push_back(std::make_shared<const uikit::TextRun>(std::move(style)));
    return item_runs_.back();
}

uikit::ShapedLine CanvasLayoutBuilder::shape_item_line(std::string_view text, float size,
                                                       const uikit::TextRun& run) {
    // The first lines a step shapes hold those a frame shows next (the top of a new layout, the
    // paragraph an edit changed), so they stay in the cache for the paint; the lines after them
    // are only measured and are shaped again if they come into view.
    if (shaped_items_ < kCanvasKeptItemLines) {
        ++shaped_items_;
        return text_system_.shape_line(text, size, std::span(&run, 1));
    }
    return text_system_.shape_line_unkept(text, size, std::span(&run, 1));
}

void CanvasLayoutBuilder::place_segment(std::size_t end) {
    pending_segment_end_.reset();
    const bool heading = block_ && block_->kind == kHtmlBlockHeading;
    const bool code = block_ && block_->preformatted;
    const CanvasSpan* span = span_at(pos_);
    const HtmlInlineStyle* style = span ? &span->style : nullptr;
    uikit::TextRun run = layout_text_run(canvas_, style, pos_, end, heading, code);
    if (cell_columns_ && table_cell_ && table_cell_->header)
        run.font.weight = uikit::FontWeight::Bold;
    // Backgrounds are painted as quads under the selection, not with the glyphs.
    run.background.reset();
    float size = font_size_;
    float shift = 0;
    if (style && style->subscript) {
        shift = 0.2f * size;
        size *= 0.8f;
    } else if (style && style->superscript) {
        shift = -0.2f * size;
        size *= 0.8f;
    }
    const std::string_view segment = text_.substr(pos_, end - pos_);
    uikit::ShapedLine shaped = shape_item_line(segment, size, run);
    const float remaining = std::max(right_ - x_, 0.0f);
    std::shared_ptr<const uikit::TextRun> item_run;

    auto place_item = [&](const uikit::ShapedLine& line, std::size_t length) {
        if (!item_run)
            item_run = shared_item_run(run);
        LayoutTextItem item;
        item.run = item_run;
        item.font_size = size;
        item.ascent = line.ascent();
        item.descent = line.descent();
        item.start = pos_;
        item.end = pos_ + length;
        item.x = x_;
        item.y = y_;
        item.width = line.width();
        item.height = line_box_;
        item.box_height = line_box_;
        item.baseline_shift = shift;
        x_ += item.width;
        pos_ = item.end;
        out_.items.emplace_back(std::move(item));
    };

    if (shaped.width() <= remaining) {
        place_item(shaped, segment.size());
        return;
    }
    const std::vector<std::size_t>& bounds = clusters_.boundaries(segment);
    // The last boundary whose x fits (boundary 0, at x 0, always does).
    std::size_t lo = 0;
    std::size_t hi = bounds.size();
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (shaped.x_for_index(bounds[mid]) <= remaining)
            lo = mid;
        else
            hi = mid;
    }
    std::size_t cut = bounds[lo];
    if (cut == 0) {
        if (x_ > indent_) {
            finish_line(pos_);
            start_line(pos_, false);
            pending_segment_end_ = end;
            return;
        }
        cut = bounds.size() > 1 ? bounds[1] : segment.size();
    } else {
        // Break after the last white space before the candidate, if any.
        std::size_t i = cut;
        while (i > 0) {
            const std::size_t start = utf8_boundary_at_or_before(segment, i - 1);
            if (is_unicode_whitespace(decode_utf8_at(segment, start).code_point)) {
                cut = start + decode_utf8_at(segment, start).length;
                break;
            }
            i = start;
        }
    }
    if (cut >= segment.size()) {
        // The segment is one cluster wider than the line: it stands alone and overflows. With
        // nothing left of the segment the line stays open, so that a following line feed or the
        // text end closes it and no empty line appears after it; the next segment finds no room
        // and starts the next line itself.
        place_item(shaped, segment.size());
        return;
    }
    uikit::TextRun part_run = run;
    part_run.len = cut;
    place_item(shape_item_line(segment.substr(0, cut), size, part_run), cut);
    finish_line(pos_);
    start_line(pos_, false);
    pending_segment_end_ = end;
}

// One length of an image's sizing: unusable (a negative or non-finite value, a percentage
// where there is no base for one, another kind), auto (or none: no pixels), or its pixels, a
// percentage counting from `percent_base`.
struct CssBoxLength {
    bool usable = true;
    std::optional<double> pixels;
};

CssBoxLength css_box_length(const CssLengthSpec& length, std::optional<double> percent_base) {
    using Kind = CssLengthSpec::Kind;
    const bool finite = std::isfinite(length.value) && length.value >= 0;
    switch (length.kind) {
        case Kind::Auto:
            return {};
        case Kind::Pixels:
            if (!finite)
                return {false, std::nullopt};
            return {true, length.value};
        case Kind::Percent:
            if (!percent_base || !finite)
                return {false, std::nullopt};
            return {true, *percent_base * length.value / 100.0};
        default:
            return {false, std::nullopt};
    }
}

LayoutBox CanvasLayoutBuilder::fallback_box(const CanvasObject& object, float available) {
    const float floor16 = std::max(available, 16.0f);
    if (object.image_path)
        return {std::min(floor16, 100.0f), 76};
    const std::string label = canvas_label_line(object.label);
    const LayoutRange r = layout_mapped(canvas_, object.start, object.end);
    uikit::TextRun run = text_run(r.start, r.end, false, false);
    run.len = label.size();
    run.background.reset();
    const uikit::ShapedLine shaped = text_system_.shape_line(label, font_size_, std::span(&run, 1));
    return {std::min(floor16, std::min(shaped.width() + 12, 240.0f)), line_box_ + 8};
}

std::optional<LayoutBox> CanvasLayoutBuilder::css_box(const ObjectSizing& sizing, float available,
                                                      const CanvasImageSize* natural) {
    auto usable = [](float v) { return std::isfinite(v) && v >= 0; };
    double a = std::max(available, 0.0f);
    if (!std::isfinite(a))
        return std::nullopt;
    // Percentages of the width and the max-width are of the available width; the heights take
    // none.
    const CssBoxLength width_length = css_box_length(sizing.width, a);
    const CssBoxLength height_length = css_box_length(sizing.height, std::nullopt);
    const CssBoxLength max_width = css_box_length(sizing.max_width, a);
    const CssBoxLength max_height = css_box_length(sizing.max_height, std::nullopt);
    if (!width_length.usable || !height_length.usable || !max_width.usable || !max_height.usable)
        return std::nullopt;
    const std::optional<double> width = width_length.pixels;
    const std::optional<double> height = height_length.pixels;
    if (max_width.pixels)
        a = std::min(*max_width.pixels, a);
    const std::optional<double> limit = max_height.pixels;
    const bool has_natural =
        natural != nullptr && usable(natural->width) && usable(natural->height);
    const double nw = has_natural ? natural->width : 0;
    const double nh = has_natural ? natural->height : 0;
    const double cap = limit ? *limit : std::numeric_limits<double>::infinity();
    double bw = 0;
    double bh = 0;
    if (width && height) {
        bw = std::min(*width, a);
        bh = std::min(*height, cap);
    } else if (width) {
        if (!has_natural || !(nw > 0))
            return std::nullopt;
        bw = std::min(*width, a);
        bh = std::min(nh * bw / nw, cap);
    } else if (height) {
        if (!has_natural || !(nh > 0))
            return std::nullopt;
        bh = std::min(*height, cap);
        bw = std::min(nw * bh / nh, a);
    } else {
        if (!has_natural)
            return std::nullopt;
        auto fitted =
            fit_natural_size(static_cast<float>(nw), static_cast<float>(nh), static_cast<float>(a),
                             limit ? static_cast<float>(*limit) : 0.0f, limit.has_value());
        if (!fitted)
            return std::nullopt;
        bw = fitted->first;
        bh = fitted->second;
    }
    constexpr double kMax = std::numeric_limits<float>::max();
    if (!std::isfinite(bw) || !std::isfinite(bh) || bw < 0 || bh < 0 || bw > kMax || bh > kMax)
        return std::nullopt;
    return LayoutBox{static_cast<float>(bw), static_cast<float>(bh)};
}

LayoutBox CanvasLayoutBuilder::object_box(const CanvasObject& object, float available) {
    const CanvasImageSize* natural = nullptr;
    if (object.image_path) {
        auto found = canvas_.image_sizes.find(*object.image_path);
        if (found != canvas_.image_sizes.end())
            natural = &found->second;
    }
    if (natural != nullptr && !object.sizing) {
        if (object.role != "image")
            return fallback_box(object, available);
        const double w = natural->width;
        const double h = natural->height;
        if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0 || !std::isfinite(available))
            return fallback_box(object, available);
        const double avail = std::max<double>(available - 2.0, 0.0);
        double scale = 1;
        if (w > 0)
            scale = std::min(avail / w, 1.0);
        if (h > 0)
            scale = std::min(scale, 90.0 / h);
        const double bw = w * scale + 2;
        const double bh = h * scale + 2;
        constexpr double kMax = std::numeric_limits<float>::max();
        if (!std::isfinite(bw) || !std::isfinite(bh) || bw > kMax || bh > kMax)
            return fallback_box(object, available);
        return {static_cast<float>(bw), static_cast<float>(bh)};
    }
    if (!object.sizing)
        return fallback_box(object, available);
    if (std::optional<LayoutBox> box = css_box(*object.sizing, available, natural))
        return *box;
    return fallback_box(object, available);
}

void CanvasLayoutBuilder::place_object(const LayoutObjectRef& ref) {
    const CanvasObject& object = canvas_.objects[ref.index];
    const LayoutBox box = object_box(object, right_ - indent_);
    if (x_ + box.width > width_ && x_ > indent_) {
        finish_line(pos_);
        start_line(pos_, false);
    }
    LayoutObjectItem item;
    item.start = ref.start;
    item.end = ref.end;
    item.x = x_;
    item.y = y_;
    item.width = box.width;
    item.height = box.height;
    item.object_index = ref.index;
    x_ += box.width;
    // A malformed object range (ending at or before its start, or inside a character) still
    // moves the layout on to a character boundary.
    std::size_t next = code_point_floor(text_, ref.end);
    if (next <= pos_)
        next = std::min(text_.size(), pos_ + decode_utf8_at(text_, pos_).length);
    pos_ = next;
    out_.items.emplace_back(item);
}

float CanvasLayoutBuilder::finish_canvas_line(std::size_t line_start, std::size_t line_end,
                                              std::size_t first_item, float top) {
    const bool heading = block_ && block_->kind == kHtmlBlockHeading;
    const bool code = block_ && block_->preformatted;
    const uikit::TextRun metrics_run = text_run(line_start, line_start, heading, code);
    const uikit::FontMetrics metrics = text_system_.metrics(metrics_run.font, font_size_);
    const float lb = line_box_;
    const float x_height = metrics.x_height;
    float ascent = metrics.ascent + (lb - metrics.ascent - metrics.descent) * 0.5f;
    float descent = lb - ascent;
    auto own_baseline = [](const LayoutTextItem& t) {
        const float a = t.ascent;
        const float d = t.descent;
        return a + (t.box_height - a - d) * 0.5f;
    };
    auto sized = [this](const LayoutObjectItem& o) {
        return o.object_index < canvas_.objects.size() &&
               canvas_.objects[o.object_index].sizing.has_value();
    };
    for (std::size_t i = first_item; i < out_.items.size(); ++i) {
        if (const auto* t = std::get_if<LayoutTextItem>(&out_.items[i])) {
            const float o = own_baseline(*t);
            ascent = std::max(ascent, o - t->baseline_shift);
            descent = std::max(descent, t->baseline_shift + t->box_height - o);
        } else {
            const auto& obj = std::get<LayoutObjectItem>(out_.items[i]);
            if (sized(obj)) {
                ascent = std::max(ascent, obj.height);
            } else {
                ascent = std::max(ascent, (x_height + obj.height) * 0.5f);
                descent = std::max(descent, (obj.height - x_height) * 0.5f);
            }
        }
    }
    for (std::size_t i = first_item; i < out_.items.size(); ++i) {
        if (auto* t = std::get_if<LayoutTextItem>(&out_.items[i])) {
            const float drop = own_baseline(*t);
            t->y = top + ascent - drop;
            item_drops_.push_back(drop);
        } else {
            auto& obj = std::get<LayoutObjectItem>(out_.items[i]);
            const float drop = sized(obj) ? obj.height : (x_height + obj.height) * 0.5f;
            obj.y = top + ascent - drop;
            item_drops_.push_back(drop);
        }
    }
    LayoutLine line;
    if (first_line_ && block_ && block_->list != kHtmlListNone) {
        const std::string marker = block_->list == kHtmlListBullet
                                       ? std::string("\u2022 ")
                                       : std::to_string(list_number_) + ". ";
        uikit::TextRun run;
        run.len = marker.size();
        run.font.family = canvas_.theme.typography.font_family;
        run.color = layout_default_text_color(canvas_);
        line.marker = text_system_.shape_line(marker, base_size_, std::span(&run, 1));
    }
    line.block = block_;
    line.start = line_start;
    line.end = line_end;
    line.items_start = first_item;
    line.items_end = out_.items.size();
    line.top = top;
    line.height = ascent + descent;
    line.x = indent_;
    line.width = x_;
    line.baseline = top + ascent;
    line.cell_columns = cell_columns_;
    out_.lines.push_back(std::move(line));
    line_ascents_.push_back(ascent);
    return ascent + descent;
}

}  // namespace

CanvasLayout layout_canvas(const NativeCanvas& canvas, uikit::TextSystem& text_system,
                           float width) {
    return CanvasLayoutBuilder(canvas, text_system, width).build(nullptr);
}

CanvasLayout layout_canvas_memoised(const NativeCanvas& canvas, CanvasLayoutMemo& memo,
                                    uikit::TextSystem& text_system, float width) {
    return CanvasLayoutBuilder(canvas, text_system, width).build(&memo);
}

CanvasLayout layout_canvas_partially(const NativeCanvas& canvas, CanvasLayoutMemo& memo,
                                     uikit::TextSystem& text_system, float width,
                                     const CanvasLayoutGoal& goal) {
    CanvasLayoutBuilder builder(canvas, text_system, width);
    builder.set_goal(&goal);
    return builder.build(&memo);
}

void extend_canvas_layout(const NativeCanvas& canvas, CanvasLayout& layout,
                          uikit::TextSystem& text_system, const CanvasLayoutGoal& goal,
                          CanvasLayoutMemo* memo) {
    if (layout.complete())
        return;
    if (!layout_plain(canvas)) {
        // Only a canvas without nodes is laid out in parts, and nodes come with a new layout.
        layout = layout_canvas(canvas, text_system, layout.width);
        return;
    }
    CanvasLayoutBuilder builder(canvas, text_system, layout.width);
    builder.set_goal(&goal);
    builder.extend(layout, memo);
}

void canvas_layout_through_offset(NativeCanvas& canvas, uikit::TextSystem& text_system,
                                  std::size_t offset) {
    if (!canvas.layout || canvas.layout->complete() || *canvas.layout->rest > offset)
        return;
    extend_canvas_layout(canvas, *canvas.layout, text_system, CanvasLayoutGoal{offset, 0, 0},
                         canvas.layout_memo.get());
}

void canvas_layout_through_y(NativeCanvas& canvas, uikit::TextSystem& text_system, float y) {
    if (!canvas.layout || canvas.layout->complete() || canvas.layout->height > y)
        return;
    extend_canvas_layout(canvas, *canvas.layout, text_system, CanvasLayoutGoal{0, y, 0},
                         canvas.layout_memo.get());
}

void give_canvas_layout_back(CanvasLayoutMemo& memo, CanvasLayout&& layout) {
    if (layout.memo_id == 0 || !memo.paragraphs)
        return;
    if (!memo.paragraphs->plain) {
        // A layout of paragraphs with nodes: the memo's entries keep their lines in it.
        if (memo.paragraphs->layout_id != layout.memo_id || memo.paragraphs->layout)
            return;
        if (memo.paragraphs.use_count() > 1)
            memo.paragraphs = std::make_shared<CanvasParagraphMemo>(*memo.paragraphs);
        memo.paragraphs->layout = std::move(layout);
        return;
    }
    if (memo.paragraphs->plain->id != layout.memo_id || memo.paragraphs->plain->layout)
        return;
    if (memo.paragraphs.use_count() > 1)
        memo.paragraphs = std::make_shared<CanvasParagraphMemo>(*memo.paragraphs);
    memo.paragraphs->plain->layout = std::move(layout);
}

void drop_canvas_layout(NativeCanvas& canvas) {
    if (canvas.layout && canvas.layout_memo)
        give_canvas_layout_back(*canvas.layout_memo, std::move(*canvas.layout));
    canvas.layout.reset();
}

void complete_canvas_layout(NativeCanvas& canvas, uikit::TextSystem& text_system) {
    if (!canvas.layout || canvas.layout->complete())
        return;
    extend_canvas_layout(
        canvas, *canvas.layout, text_system,
        CanvasLayoutGoal{canvas.edit.text.size(), std::numeric_limits<float>::infinity(), 0},
        canvas.layout_memo.get());
}

}  // namespace qm::widgets
