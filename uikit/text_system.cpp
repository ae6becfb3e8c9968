/*
 * Shapes UTF-8 text into single lines and wrapped rows with Qt's QTextLayout, caches the results
 * and paints them. A request goes from TextSystem to the shared TextCache, which fits the runs to
 * the text, converts it to UTF-16 with matching boundary tables, lays it out and hands back a
 * ShapedLine; shape_text does this paragraph by paragraph, then adds ellipses and alignment.
 * Callers count in bytes and Qt in UTF-16 units, so positions pass through those tables in both
 * directions. Cache entries age by calls to finish_frame. A line shaped alone may drop its Qt
 * layout and tables, so code that reads them calls shaped() first.
 */
#include "uikit/text_system.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/util/text.h"
#include "core/util/utf.h"
#include "uikit/detail/font_families.h"
#include "uikit/detail/qt_text.h"
#include "uikit/laid_out_texts.h"

namespace qm::uikit {

namespace {

// Runs are measured in bytes, so a run that covers this takes its length from size(), not 1.
constexpr std::string_view kEllipsis = "\u2026";
// Qt draws fonts at whole pixel sizes only: sizes are rounded, and kept at least 1 px.
float sanitize_font_size(float size) {
    // Infinity ends up at 1 here along with NaN, zero and negative sizes; only finite sizes reach
    // the upper limit below.
    if (!std::isfinite(size) || size < 1)
        return 1;
    // 13.4 gives 13, 13.5 gives 14 and 20000 gives 10000. Cache keys are built from the result, so
    // 13.6 and 14.2 share one entry.
    return std::round(std::min(size, 10000.0f));
}

// Hashing of the cache keys. -0.0 and 0.0 compare equal, so they must hash alike.
std::size_t hash_float(float value) {
    // Adding 0.0f turns -0.0 into +0.0 and leaves other numbers as they are, so the bit patterns
    // of equal values agree.
    return std::hash<std::uint32_t>{}(std::bit_cast<std::uint32_t>(value + 0.0f));
}

void hash_combine(std::size_t& seed, std::size_t value) {
    // The old seed is mixed into the new one, so the order of the calls matters: every hash over
    // the same key has to combine its fields in the same order.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void hash_rgba(std::size_t& seed, const Rgba& c) {
    hash_combine(seed, hash_float(c.r));
    hash_combine(seed, hash_float(c.g));
    hash_combine(seed, hash_float(c.b));
    hash_combine(seed, hash_float(c.a));
}

void hash_font(std::size_t& seed, const Font& font) {
    hash_combine(seed, std::hash<std::string_view>{}(font.family));
    hash_combine(seed, static_cast<std::size_t>(font.weight));
    hash_combine(seed, static_cast<std::size_t>(font.style));
}

// Leaves out the details of underline and strikethrough, and does not mark a missing background.
// That is allowed because equal keys still hash alike; runs that differ only there collide and are
// told apart by same_line. Whatever is added here must also take part in that comparison, or equal
// keys could land in different buckets.
std::size_t hash_runs(std::string_view text, float font_size, std::span<const TextRun> runs) {
    std::size_t seed = std::hash<std::string_view>{}(text);
    hash_combine(seed, hash_float(font_size));
    for (const TextRun& run : runs) {
        hash_combine(seed, run.len);
        hash_font(seed, run.font);
        hash_rgba(seed, run.color);
        if (run.background)
            hash_rgba(seed, *run.background);
        hash_combine(seed, run.underline.has_value());
        hash_combine(seed, run.strikethrough.has_value());
    }
    return seed;
}

// The size is compared exactly, so it should already have gone through sanitize_font_size;
// otherwise sizes that draw the same would get entries of their own.
struct FontKey {
    Font font;
    float size = 0;

    bool operator==(const FontKey&) const = default;
};

struct FontKeyHash {
    std::size_t operator()(const FontKey& key) const {
        std::size_t seed = hash_float(key.size);
        hash_font(seed, key.font);
        return seed;
    }
};

// The key of a shaped line; the view form lets a lookup go without copying the text.
struct LineKey {
    std::string text;
    float font_size = 0;
    std::vector<TextRun> runs;
};

// Borrows the text and the runs, so it is for lookups only and must not outlive the caller's
// buffers. Keys that stay in a map are stored in the owning form.
struct LineKeyView {
    std::string_view text;
    float font_size = 0;
    std::span<const TextRun> runs;
};

struct WrapKey {
    LineKey line;
    std::optional<float> wrap_width;
    float line_height = 0;
    TextWrapOptions options;
};

struct WrapKeyView {
    LineKeyView line;
    std::optional<float> wrap_width;
    float line_height = 0;
    TextWrapOptions options;
};

// These overloads bring stored keys, lookup keys and cached lines to one view type, so the hash
// and the comparison are written once. A lookup by view finds a stored entry only because both
// sides go through the same code.
LineKeyView view_of(const LineKeyView& key) {
    return key;
}
LineKeyView view_of(const LineKey& key) {
    return {key.text, key.font_size, key.runs};
}
// A cached line is its own key: its text, size and (normalised) runs.
LineKeyView view_of(const ShapedLine& line) {
    // Reads data() rather than shaped(): text, size and runs stay when a layout is let go, so
    // hashing or comparing a cached line never has to lay it out again.
    const detail::ShapedLineData& data = line.data();
    return {data.text, data.font_size, data.runs};
}
WrapKeyView view_of(const WrapKeyView& key) {
    return key;
}
WrapKeyView view_of(const WrapKey& key) {
    return {view_of(key.line), key.wrap_width, key.line_height, key.options};
}

bool same_line(const LineKeyView& a, const LineKeyView& b) {
    // The four-iterator form of std::equal also returns false when the run counts differ, so
    // neither list is read past its end.
    return a.text == b.text && a.font_size == b.font_size &&
           std::equal(a.runs.begin(), a.runs.end(), b.runs.begin(), b.runs.end());
}

// is_transparent has to be present on both the hash and the equality type, or the unordered
// containers do not accept a view in find().
struct LineKeyHash {
    using is_transparent = void;
    template <class K>
    std::size_t operator()(const K& key) const {
        LineKeyView v = view_of(key);
        return hash_runs(v.text, v.font_size, v.runs);
    }
};

struct LineKeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return same_line(view_of(a), view_of(b));
    }
};

struct WrapKeyHash {
    using is_transparent = void;
    template <class K>
    std::size_t operator()(const K& key) const {
        WrapKeyView v = view_of(key);
        std::size_t seed = hash_runs(v.line.text, v.line.font_size, v.line.runs);
        hash_combine(seed, v.wrap_width ? hash_float(*v.wrap_width) : 1);
        hash_combine(seed, hash_float(v.line_height));
        hash_combine(seed, static_cast<std::size_t>(v.options.align));
        hash_combine(seed, static_cast<std::size_t>(v.options.white_space));
        hash_combine(seed, static_cast<std::size_t>(v.options.overflow));
        hash_combine(seed, v.options.line_clamp ? *v.options.line_clamp : ~std::size_t{0});
        return seed;
    }
};

struct WrapKeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        WrapKeyView x = view_of(a);
        WrapKeyView y = view_of(b);
        return same_line(x.line, y.line) && x.wrap_width == y.wrap_width &&
               x.line_height == y.line_height && x.options == y.options;
    }
};

QColor to_qcolor(const Rgba& c) {
    // QColor::fromRgbF takes components from 0 to 1, so a value such as 1.2 is brought back to 1
    // first.
    return QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                            std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

// Text as QTextLayout takes it, with the code-point boundaries in bytes and in UTF-16 units
// (both ending with the end). Built from our own decoding so that a malformed byte maps to one
// U+FFFD in both counts. Line and paragraph separators become spaces: only "\n" breaks lines,
// and wrapped text splits at it before shaping.
struct LayoutText {
    QString utf16;
    std::vector<std::uint32_t> bytes;
    std::vector<std::uint32_t> units;
};

// Each code point adds one entry to both tables, so the same index means the same boundary in
// each. For "aé😀" bytes is {0, 1, 3, 7} and units is {0, 1, 2, 4}: é takes two bytes but one unit,
// the emoji four bytes and two units. Empty text gives {0} and {0}, so the tables are never empty.
// The loop relies on decode_utf8_at returning a length above zero.
LayoutText make_layout_text(std::string_view text) {
    LayoutText out;
    out.utf16.reserve(static_cast<qsizetype>(text.size()));
    out.bytes.reserve(text.size() + 1);
    out.units.reserve(text.size() + 1);
    std::size_t offset = 0;
    while (offset < text.size()) {
        Utf8Char c = decode_utf8_at(text, offset);
        out.bytes.push_back(static_cast<std::uint32_t>(offset));
        out.units.push_back(static_cast<std::uint32_t>(out.utf16.size()));
        char32_t cp = c.code_point;
        if (cp == 0x2028 || cp == 0x2029)
            cp = U' ';
        if (cp > 0xFFFF) {
            out.utf16.append(QChar(high_surrogate_of(cp)));
            out.utf16.append(QChar(low_surrogate_of(cp)));
        } else {
            out.utf16.append(QChar(static_cast<char16_t>(cp)));
        }
        offset += c.length;
    }
    out.bytes.push_back(static_cast<std::uint32_t>(text.size()));
    out.units.push_back(static_cast<std::uint32_t>(out.utf16.size()));
    return out;
}

// Index of the last boundary <= value in a sorted boundary table.
std::size_t boundary_at_or_before(const std::vector<std::uint32_t>& table, std::size_t value) {
    // With the table {0, 1, 3, 7}, value 2 gives index 1 and value 9 gives index 3. An offset
    // inside a code point therefore falls back to its start, and one past the end becomes the end.
    auto it = std::upper_bound(table.begin(), table.end(), value);
    if (it == table.begin())
        return 0;
    return static_cast<std::size_t>(it - table.begin()) - 1;
}

// The runs cut or stretched to cover exactly `len` bytes (see TextRun); zero-length runs are
// dropped, except that an empty text keeps one run for its font.
std::vector<TextRun> normalize_runs(std::span<const TextRun> runs, std::size_t len) {
    // With len 6, runs of 3 and 5 bytes become 3 and 3, and a single run of 3 is stretched to 6.
    // When no run has a length, the last one's style covers the text, and with no runs at all a
    // default TextRun does. The result always holds at least one run, which layout() and run_at()
    // rely on.
    std::vector<TextRun> out;
    std::size_t covered = 0;
    for (const TextRun& run : runs) {
        if (covered >= len)
            break;
        std::size_t take = std::min(run.len, len - covered);
        if (take == 0)
            continue;
        out.push_back(run);
        out.back().len = take;
        covered += take;
    }
    if (covered < len) {
        if (out.empty()) {
            out.push_back(runs.empty() ? TextRun{} : runs.back());
            out.back().len = 0;
        }
        out.back().len += len - covered;
    }
    if (out.empty()) {
        out.push_back(runs.empty() ? TextRun{} : runs.front());
        out.back().len = 0;
    }
    return out;
}

// The runs covering bytes [begin, end) of normalised runs.
std::vector<TextRun> slice_runs(std::span<const TextRun> runs, std::size_t begin, std::size_t end) {
    // Runs of 4 and 4 bytes sliced at [2, 6) give 2 and 2.
    std::vector<TextRun> out;
    std::size_t pos = 0;
    for (const TextRun& run : runs) {
        std::size_t run_end = pos + run.len;
        std::size_t from = std::max(pos, begin);
        std::size_t to = std::min(run_end, end);
        if (from < to) {
            out.push_back(run);
            out.back().len = to - from;
        }
        pos = run_end;
        if (pos >= end)
            break;
    }
    if (out.empty()) {
        // An empty slice keeps the style in force at `begin`.
        pos = 0;
        const TextRun* style = runs.empty() ? nullptr : &runs.back();
        for (const TextRun& run : runs) {
            // At a border between two runs the one that starts there wins: with runs of 4 and 4,
            // an empty slice at 4 takes the second run's style. A `begin` at or past the end keeps
            // the last run's.
            if (begin < pos + run.len) {
                style = &run;
                break;
            }
            pos += run.len;
        }
        out.push_back(style ? *style : TextRun{});
        out.back().len = 0;
    }
    return out;
}

// The run style at byte `index` of normalised runs (the last run past the end).
const TextRun& run_at(std::span<const TextRun> runs, std::size_t index) {
    // The runs must not be empty, since the fallback reads the last one. Output of normalize_runs
    // meets this.
    std::size_t pos = 0;
    for (const TextRun& run : runs) {
        if (index < pos + run.len)
            return run;
        pos += run.len;
    }
    return runs.back();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Internal data

namespace detail {

// Goes through shaped() because the tables are dropped together with the layout. The result counts
// from the start of the line, so a Qt cursor needs utf16_start added to it. A byte inside a code
// point maps to the start of that code point.
int ShapedLineData::utf16_for_byte(std::size_t byte) const {
    const ShapedLineData& line = shaped();
    return static_cast<int>(line.boundary_utf16[boundary_at_or_before(line.boundary_bytes, byte)]);
}

std::size_t ShapedLineData::byte_for_utf16(int utf16) const {
    // Answers before shaped() is called, so the start of the line never costs a new layout. A unit
    // in the middle of a surrogate pair maps to the first byte of its code point.
    if (utf16 <= 0)
        return 0;
    const ShapedLineData& line = shaped();
    return line.boundary_bytes[boundary_at_or_before(line.boundary_utf16,
                                                     static_cast<std::size_t>(utf16))];
}

struct FontEntry {
    QFont font;
    FontMetrics metrics;
    RunDecorationMetrics decorations;
};

// How many lines shaped alone keep their Qt layout: far more than a frame shows, so what is on
// screen is made once, while a text of a few hundred thousand lines holds a few MiB of layouts.
constexpr std::size_t kKeptLineLayouts = 1024;

// Lines shaped alone point back to this object weakly. The cache holds lines itself, so a strong
// pointer back would keep both alive for good. The object has to be owned by a shared_ptr, because
// weak_from_this() yields nothing usable otherwise.
struct TextCache : std::enable_shared_from_this<TextCache> {
    std::unordered_map<std::string, std::string> resolved_families;
    std::unordered_map<std::string, QStringList> family_lists;
    std::unordered_map<FontKey, FontEntry, FontKeyHash> fonts;
    // Two generations: what this frame used and what the previous one did.
    // Keyed by the lines' own text, size and normalised runs, so that a text of many lines is
    // not held a second time by the cache while its lines are in it.
    std::unordered_set<ShapedLine, LineKeyHash, LineKeyEqual> lines;
    // A hit here moves the entry into the current generation, so whatever is used in every frame
    // stays cached, and the rest is discarded when finish_frame overwrites this set.
    std::unordered_set<ShapedLine, LineKeyHash, LineKeyEqual> previous_lines;
    std::unordered_map<WrapKey, WrappedText, WrapKeyHash, WrapKeyEqual> wraps;
    std::unordered_map<WrapKey, WrappedText, WrapKeyHash, WrapKeyEqual> previous_wraps;
    // The lines shaped alone whose layout was made, oldest first, each with the stamp of that
    // layout: a line whose layout was let go and made again has a newer entry further back.
    std::deque<std::pair<std::weak_ptr<const ShapedLineData>, std::uint64_t>> kept_layouts;
    // Counts up and never repeats within one cache, so an entry in kept_layouts can tell whether
    // it still describes the layout its line holds now.
    std::uint64_t layout_stamps = 0;

    std::string resolve_family(std::string_view name) {
        std::string key(name);
        auto it = resolved_families.find(key);
        if (it != resolved_families.end())
            return it->second;
        std::string resolved = resolve_installed_family(name);
        resolved_families.emplace(std::move(key), resolved);
        return resolved;
    }

    const QStringList& families(const std::string& name) {
        auto it = family_lists.find(name);
        if (it != family_lists.end())
            return it->second;
        QStringList list = font_family_list(resolve_family(name));
        return family_lists.emplace(name, std::move(list)).first->second;
    }

    // The returned reference stays valid while further fonts are added: unordered_map does not
    // move its elements on a rehash, and nothing here erases them. `size` is expected to be whole
    // and at least 1, as setPixelSize takes an int and rejects values that are not positive.
    const FontEntry& font(const Font& font, float size) {
        FontKey key{font, size};
        auto it = fonts.find(key);
        if (it != fonts.end())
            return it->second;
        QFont f;
        f.setFamilies(families(font.family));
        f.setPixelSize(static_cast<int>(size));
        // Qt accepts weights from 1 to 1000, so the number is brought into that range before the
        // cast.
        f.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(font.weight), 1, 1000)));
        f.setItalic(font.style == FontStyle::Italic);
        QFontMetricsF fm(f);
        FontEntry entry;
        entry.font = f;
        entry.metrics =
            FontMetrics{static_cast<float>(fm.ascent()), static_cast<float>(fm.descent()),
                        static_cast<float>(fm.leading()), static_cast<float>(fm.xHeight()),
                        static_cast<float>(fm.capHeight())};
        entry.decorations = RunDecorationMetrics{static_cast<float>(fm.underlinePos()),
                                                 static_cast<float>(fm.strikeOutPos())};
        return fonts.emplace(std::move(key), std::move(entry)).first->second;
    }

    // Lays out `text` styled by normalised `runs`: one line when `wrap_width` is absent, else
    // lines wrapped at word boundaries (anywhere inside a word longer than the width), at most
    // `max_lines` of them (the text after them is not laid out).
    std::shared_ptr<const QTextLayout> layout(const LayoutText& text, std::span<const TextRun> runs,
                                              float size, std::optional<float> wrap_width,
                                              std::size_t max_lines = SIZE_MAX) {
        // The first run's font is the base font of the layout, which gives an empty text a height.
        // `runs` must therefore hold at least one run, even one of zero length.
        auto layout = std::make_shared<QTextLayout>(text.utf16, font(runs.front().font, size).font);
        QTextOption option;
        option.setWrapMode(wrap_width ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                      : QTextOption::NoWrap);
        option.setUseDesignMetrics(true);
        layout->setTextOption(option);
        // Without this Qt keeps the full layout data only until endLayout(), while carets, hit
        // tests and glyph runs are asked for long afterwards.
        layout->setCacheEnabled(true);
        QList<QTextLayout::FormatRange> formats;
        std::size_t pos = 0;
        for (const TextRun& run : runs) {
            if (run.len == 0)
                continue;
            QTextLayout::FormatRange range;
            // Both ends of a run round down to a code-point start in the same way. If a border
            // falls inside a code point, this run's end and the next run's start agree, so the
            // ranges neither overlap nor leave a gap.
            int begin = static_cast<int>(text.units[boundary_at_or_before(text.bytes, pos)]);
            int end =
                static_cast<int>(text.units[boundary_at_or_before(text.bytes, pos + run.len)]);
            range.start = begin;
            range.length = end - begin;
            range.format.setFont(font(run.font, size).font);
            range.format.setForeground(to_qcolor(run.color));
            if (range.length > 0)
                formats.append(range);
            pos += run.len;
        }
        layout->setFormats(formats);
        layout->beginLayout();
        // createLine() returns an invalid line once the text is used up, which ends the loop below
        // the limit. It gives one valid line even for empty text, and that is how blank paragraphs
        // get their row.
        for (std::size_t count = 0; count < max_lines; ++count) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(wrap_width ? std::max(*wrap_width, 0.0f)
                                         : static_cast<qreal>(std::numeric_limits<int>::max()));
            // All lines sit at the same spot inside the Qt layout. The vertical place of a row
            // comes from WrappedRow::origin, so painting and hit testing can treat every line as
            // if it started at the top.
            line.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        return layout;
    }

    // The line's code-point tables from boundaries first..last of its layout text.
    static void fill_boundaries(const ShapedLineData& data, const LayoutText& layout_text,
                                std::size_t first, std::size_t last) {
        // utf16_start is the offset within the Qt layout, while the table entries count from the
        // start of the line: a line starting at byte 6 and unit 5 stores 0 for both and 5 as its
        // start. Entries are appended, so the tables must be empty on entry, and `last` is
        // included so that they end with the line's end.
        data.utf16_start = static_cast<int>(layout_text.units[first]);
        data.boundary_bytes.reserve(last - first + 1);
        data.boundary_utf16.reserve(last - first + 1);
        for (std::size_t i = first; i <= last; ++i) {
            data.boundary_bytes.push_back(layout_text.bytes[i] - layout_text.bytes[first]);
            data.boundary_utf16.push_back(layout_text.units[i] - layout_text.units[first]);
        }
    }

    // Records that `line` holds a layout made now, and lets the layouts of the lines recorded
    // longest ago go while more than kKeptLineLayouts are kept.
    void keep_layout(const ShapedLineData& line) {
        // The stamp is written on the line and into its entry. When the line is laid out again its
        // stamp moves on, and the older entry no longer matches it.
        line.layout_stamp = ++layout_stamps;
        kept_layouts.emplace_back(line.weak_from_this(), line.layout_stamp);
        while (kept_layouts.size() > kKeptLineLayouts) {
            auto [weak, stamp] = std::move(kept_layouts.front());
            kept_layouts.pop_front();
            std::shared_ptr<const ShapedLineData> old = weak.lock();
            // The line is gone, or it has been laid out again since and a later entry stands for
            // it. Releasing it here would throw away the newer layout.
            if (!old || old->layout_stamp != stamp)
                continue;
            old->layout.reset();
            old->paint_list.reset();
            // Swapping with an empty vector frees the memory, which clear() would not. Text, runs,
            // widths and metrics remain, so width() and the cache lookups still work. A reference
            // into the tables or the paint list of a line shaped alone must not be held while
            // other lines are shaped, as that can lead here.
            std::vector<std::uint32_t>().swap(old->boundary_bytes);
            std::vector<std::uint32_t>().swap(old->boundary_utf16);
        }
    }

    // Makes again the layout and tables `line` (shaped alone) let go, as shape() made them.
    void reshape(const ShapedLineData& line) {
        // Uses the stored text, size and normalised runs with no wrap width, the same input as the
        // first time, so the widths already stored on the line still fit the new layout.
        LayoutText layout_text = make_layout_text(line.text);
        line.layout = layout(layout_text, line.runs, line.font_size, std::nullopt);
        fill_boundaries(line, layout_text, 0, layout_text.bytes.size() - 1);
        keep_layout(line);
    }

    // The shaped line of QTextLine `line_index` of `layout`, covering bytes [begin, end) of
    // `text` (whose layout form is `layout_text`). A line shaped `alone` (its layout holds it
    // alone) may let its layout go and make it again.
    ShapedLine make_line(std::shared_ptr<const QTextLayout> layout, int line_index,
                         std::string_view text, const LayoutText& layout_text, std::size_t begin,
                         std::size_t end, std::span<const TextRun> runs, float size,
                         bool alone = false) {
        // make_shared matters here: keep_layout() takes a weak pointer from the object, which
        // needs a shared_ptr to own it already.
        auto data = std::make_shared<detail::ShapedLineData>();
        data->text.assign(text.substr(begin, end - begin));
        data->runs = slice_runs(runs, begin, end);
        data->font_size = size;
        std::size_t first = boundary_at_or_before(layout_text.bytes, begin);
        std::size_t last = boundary_at_or_before(layout_text.bytes, end);
        fill_boundaries(*data, layout_text, first, last);
        // The line is as tall as its tallest run. `decorations` gets one entry per run in the same
        // order, because build_paint_list reads both with one index.
        for (const TextRun& run : data->runs) {
            const FontEntry& entry = font(run.font, size);
            data->ascent = std::max(data->ascent, entry.metrics.ascent);
            data->descent = std::max(data->descent, entry.metrics.descent);
            data->decorations.push_back(entry.decorations);
        }
        QTextLine line = layout->lineAt(line_index);
        data->width = static_cast<float>(line.horizontalAdvance());
        // The spaces a wrapped line broke at hang past its advance: the line ends at its last
        // caret, so that carets, width and hit tests agree.
        const int end_cursor = data->utf16_start + static_cast<int>(data->boundary_utf16.back());
        data->width =
            std::max(data->width, static_cast<float>(line.cursorToX(end_cursor) - line.x()));
        // Row widths, alignment and the test for rows that are too wide use this value; carets and
        // hit tests use `width`.
        data->natural_width = static_cast<float>(line.naturalTextWidth());
        data->layout = std::move(layout);
        data->line_index = line_index;
        // Rows of a wrapped paragraph share one QTextLayout and skip this step, so they keep their
        // layout for as long as they live. Only a line that has its layout to itself can be
        // rebuilt from its own text.
        if (alone) {
            data->shaper = weak_from_this();
            data->releasable = true;
            keep_layout(*data);
        }
        return ShapedLine(std::move(data));
    }

    ShapedLine shape(std::string_view text, float size, std::span<const TextRun> runs) {
        LayoutText layout_text = make_layout_text(text);
        std::vector<TextRun> normal = normalize_runs(runs, text.size());
        auto qt_layout = layout(layout_text, normal, size, std::nullopt);
        return make_line(std::move(qt_layout), 0, text, layout_text, 0, text.size(), normal, size,
                         true);
    }

    // Runs that normalise alike shape alike, so the cache looks lines up by the normalised runs.
    // A line shaped without `keep` does not enter the cache.
    ShapedLine cached_line(std::string_view text, float size, std::span<const TextRun> runs,
                           bool keep = true) {
        // Normalising before the lookup lets runs that overshoot the text, or stop short of it,
        // find the same entry as exact ones. The key borrows `normal` and `text`, both of which
        // outlive the two lookups.
        const std::vector<TextRun> normal = normalize_runs(runs, text.size());
        LineKeyView key{text, size, normal};
        if (auto it = lines.find(key); it != lines.end())
            return *it;
        if (auto it = previous_lines.find(key); it != previous_lines.end()) {
            // Moving the node avoids copying the entry. The insertion cannot meet an equal line,
            // since the search in `lines` has just failed.
            auto node = previous_lines.extract(it);
            return *lines.insert(std::move(node)).position;
        }
        ShapedLine line = shape(text, size, normal);
        if (keep)
            lines.insert(line);
        return line;
    }
};

const ShapedLineData& ShapedLineData::shaped() const {
    // A line that has no layout and is not releasable is the shared empty line. It is returned as
    // it is, so callers still check `layout` before using it.
    if (layout || !releasable)
        return *this;
    std::shared_ptr<TextCache> cache = shaper.lock();
    if (!cache)
        cache = std::make_shared<TextCache>();
    // If the text system is gone, a temporary cache does the work and is destroyed on return.
    // Nothing tracks the line any more after that, so it keeps this layout until it is destroyed.
    cache->reshape(*this);
    return *this;
}

// What painting a line draws, in line coordinates (x from the line's left, y from the top of
// its QTextLine box); built on the first paint and kept with the line.
struct LinePaintList {
    struct Fill {
        float left = 0;
        float right = 0;
        QColor color;
    };
    struct Decoration {
        float left = 0;
        float right = 0;
        float offset = 0;  // from the baseline, downwards
        float thickness = 0;
        bool wavy = false;
        QColor color;
    };
    std::vector<Fill> backgrounds;
    std::vector<std::pair<QGlyphRun, QColor>> glyphs;
    std::vector<Decoration> decorations;
    // Subtracted from the wanted baseline when painting, to find the origin at which to draw the
    // glyph runs.
    float line_ascent = 0;  // of the QTextLine: where its glyph runs put the baseline
};

namespace {

// Walks the runs in byte order and turns each into rectangles, coloured glyph runs and
// decorations. Positions do not include the line's origin, so one list serves wherever the line is
// drawn.
LinePaintList build_paint_list(const ShapedLine& line) {
    const ShapedLineData& data = line.data().shaped();
    LinePaintList list;
    QTextLine qt_line = data.layout->lineAt(data.line_index);
    list.line_ascent = static_cast<float>(qt_line.ascent() + qt_line.y());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < data.runs.size(); ++i) {
        const TextRun& run = data.runs[i];
        std::size_t end = pos + run.len;
        if (run.len > 0) {
            float a = line.x_for_index(pos);
            float b = line.x_for_index(end);
            // In right-to-left text the later byte lies further left, so the ends are put in order
            // before they serve as left and right.
            if (b < a)
                std::swap(a, b);
            if (run.background && !run.background->is_transparent())
                list.backgrounds.push_back({a, b, to_qcolor(*run.background)});
            int from = data.utf16_for_byte(pos);
            int to = data.utf16_for_byte(end);
            QColor color = to_qcolor(run.color);
            for (QGlyphRun& glyphs : qt_line.glyphRuns(data.utf16_start + from, to - from))
                list.glyphs.emplace_back(std::move(glyphs), color);
            if (run.underline) {
                list.decorations.push_back({a, b, data.decorations[i].underline_offset,
                                            run.underline->thickness, run.underline->wavy,
                                            to_qcolor(run.underline->color)});
            }
            if (run.strikethrough) {
                float t = run.strikethrough->thickness;
                // The font gives the strike position as a distance above the baseline, while
                // offsets here grow downwards. For a position of 4 and a thickness of 2 the top is
                // -4 - 1 = -5, so the bar covers -5 to -3 and is centred on -4.
                list.decorations.push_back({a, b, -data.decorations[i].strikethrough_offset - t / 2,
                                            t, false, to_qcolor(run.strikethrough->color)});
            }
        }
        pos = end;
    }
    return list;
}

void paint_decoration_line(QPainter& painter, float x0, float x1, float y, float thickness,
                           bool wavy, const QColor& color) {
    // Written as negated comparisons so that NaN is turned away together with empty spans and zero
    // thickness.
    if (!(x1 > x0) || !(thickness > 0))
        return;
    if (!wavy) {
        painter.fillRect(QRectF(x0, y, x1 - x0, thickness), color);
        return;
    }
    // A wave of quadratic arcs, each half a period of 2 * thickness (at least 2 px) long.
    float half = std::max(2.0f, 2 * thickness);
    // For a thickness of 1 the half period is 2 and the control points lie 1 px off the middle;
    // for 3 they are 6 and 3. The last arc is shortened to end at x1, so a span of 5 px at
    // thickness 1 has arcs of 2, 2 and 1.
    float amplitude = std::max(1.0f, thickness);
    float middle = y + thickness / 2;
    QPainterPath path(QPointF(x0, middle));
    float x = x0;
    bool up = true;
    while (x < x1) {
        float next = std::min(x + half, x1);
        path.quadTo(QPointF((x + next) / 2, middle + (up ? -amplitude : amplitude)),
                    QPointF(next, middle));
        x = next;
        up = !up;
    }
    QPen pen(color, thickness);
    // A flat cap ends the stroke at the path's ends, so the wave does not reach into the
    // neighbouring run.
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
}

}  // namespace

void paint_shaped_line(QPainter& painter, const ShapedLine& line, Point origin, float line_height,
                       float opacity) {
    // Brings back a layout that was let go. The paint list was dropped with it, so the check below
    // builds a new one when needed.
    const ShapedLineData& data = line.data().shaped();
    if (data.text.empty() || !data.layout || !(opacity > 0))
        return;
    // The list can be kept because a line's runs, and so its colours, do not change after shaping.
    // Origin, line height and opacity vary between calls and are applied below.
    if (!data.paint_list)
        data.paint_list = std::make_shared<const LinePaintList>(build_paint_list(line));
    const LinePaintList& list = *data.paint_list;

    painter.save();
    // Multiplies the painter's own opacity, so nested fading adds up: 0.5 on a painter already at
    // 0.5 draws at 0.25. The matching restore() puts the old value and pen back.
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0f));
    const float baseline = origin.y + line.baseline_offset(line_height);
    for (const LinePaintList::Fill& fill : list.backgrounds) {
        // Backgrounds fill the whole line height, not only the glyph box, so those of stacked rows
        // meet. They are drawn first so that glyphs and decorations lie on top.
        painter.fillRect(
            QRectF(origin.x + fill.left, origin.y, fill.right - fill.left, line_height),
            fill.color);
    }
    // The glyph runs already contain the distance from the layout's top to the baseline. With the
    // baseline at 24 and a line_ascent of 12 they are drawn from y = 12, which puts their baseline
    // at 24.
    const QPointF glyph_origin(origin.x, baseline - list.line_ascent);
    for (const auto& [glyphs, color] : list.glyphs) {
        painter.setPen(color);
        painter.drawGlyphRun(glyph_origin, glyphs);
    }
    for (const LinePaintList::Decoration& d : list.decorations) {
        paint_decoration_line(painter, origin.x + d.left, origin.x + d.right, baseline + d.offset,
                              d.thickness, d.wavy, d.color);
    }
    painter.restore();
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// ShapedLine

namespace {

// Keeps the rules that hold for shaped lines: at least one run, and tables that hold at least the
// 0 boundary. It has no layout, so the x and index functions answer 0 for it.
const std::shared_ptr<const detail::ShapedLineData>& empty_line_data() {
    // Immutable and shared by every default-constructed line.
    static const std::shared_ptr<const detail::ShapedLineData> data = [] {
        auto d = std::make_shared<detail::ShapedLineData>();
        d->runs.push_back(TextRun{});
        d->boundary_bytes = {0};
        d->boundary_utf16 = {0};
        return d;
    }();
    return data;
}

}  // namespace

ShapedLine::ShapedLine() : data_(empty_line_data()) {}

// A null pointer becomes the shared empty line, so data_ can be used without a check after
// construction.
ShapedLine::ShapedLine(std::shared_ptr<const detail::ShapedLineData> data)
    : data_(data ? std::move(data) : empty_line_data()) {}

const std::string& ShapedLine::text() const {
    return data_->text;
}
std::size_t ShapedLine::len() const {
    return data_->text.size();
}
float ShapedLine::width() const {
    return data_->width;
}
float ShapedLine::ascent() const {
    return data_->ascent;
}
float ShapedLine::descent() const {
    return data_->descent;
}
float ShapedLine::font_size() const {
    return data_->font_size;
}
std::span<const TextRun> ShapedLine::runs() const {
    return data_->runs;
}

float ShapedLine::x_for_index(std::size_t index) const {
    // This call also refills the boundary tables and sets data_->layout, which the lines after it
    // read directly. It has to come first.
    if (!data_->shaped().layout)
        return 0;
    QTextLine line = data_->layout->lineAt(data_->line_index);
    int cursor = data_->utf16_start + data_->utf16_for_byte(std::min(index, len()));
    return static_cast<float>(line.cursorToX(cursor) - line.x());
}

std::optional<std::size_t> ShapedLine::index_for_x(float x) const {
    // NaN also ends up here. An x left of the line is not rejected and gives the nearest caret, so
    // a caller that cares checks for negative x itself, as WrappedText::index_for_position does.
    if (!(x < width()))
        return std::nullopt;
    return closest_index_for_x(x);
}

std::size_t ShapedLine::closest_index_for_x(float x) const {
    if (!data_->shaped().layout || std::isnan(x))
        return 0;
    QTextLine line = data_->layout->lineAt(data_->line_index);
    // CursorBetweenCharacters picks the nearest gap between characters, so a point on the right
    // half of a letter gives the index after it in left-to-right text.
    int cursor = line.xToCursor(x + line.x(), QTextLine::CursorBetweenCharacters);
    int last = static_cast<int>(data_->boundary_utf16.back());
    // The Qt cursor counts from the start of the paragraph's layout. Subtracting utf16_start makes
    // it relative to this line, and the clamp keeps it within the line's own text.
    return data_->byte_for_utf16(std::clamp(cursor - data_->utf16_start, 0, last));
}

float ShapedLine::baseline_offset(float line_height) const {
    // Splits the spare height evenly above and below the glyph box. With line height 20, ascent 12
    // and descent 4 the result is (20 - 16) / 2 + 12 = 14. With line height 12 it is 10, so the
    // glyphs stick out equally on both sides.
    return (line_height - (ascent() + descent())) / 2 + ascent();
}

// ---------------------------------------------------------------------------------------------
// WrappedText

WrappedText::WrappedText() {
    // Immutable and shared by every default-constructed text.
    static const std::shared_ptr<const Data> empty = std::make_shared<const Data>();
    data_ = empty;
}

WrappedText::WrappedText(std::string text, std::vector<WrappedRow> rows, float line_height,
                         Size size)
    : data_(
          std::make_shared<const Data>(Data{std::move(text), std::move(rows), line_height, size})) {
}

// Finds the last row that starts at or before `index`, which needs the rows sorted by start. With
// rows starting at 0, 6 and 12, index 5 gives row 0, index 6 gives row 1 and index 100 gives row
// 2. An index where a line wraps therefore belongs to the start of the next row. With no rows it
// returns 0, so callers test for that first.
std::size_t WrappedText::row_for_index(std::size_t index) const {
    auto it = std::upper_bound(data_->rows.begin(), data_->rows.end(), index,
                               [](std::size_t i, const WrappedRow& row) { return i < row.start; });
    if (it == data_->rows.begin())
        return 0;
    return static_cast<std::size_t>(it - data_->rows.begin()) - 1;
}

Point WrappedText::position_for_index(std::size_t index) const {
    if (data_->rows.empty())
        return {};
    const WrappedRow& row = data_->rows[row_for_index(index)];
    // An index in text the row does not show, such as its "\n" or the part cut for an ellipsis, is
    // placed at the end of the row's own text.
    std::size_t local = index > row.start ? std::min(index - row.start, row.len) : 0;
    return {row.origin.x + row.line.x_for_index(local), row.origin.y};
}

std::optional<std::size_t> WrappedText::index_for_position(Point position) const {
    // These checks come before the cast below, because converting a negative or NaN float to an
    // unsigned type is undefined.
    if (data_->rows.empty() || !(data_->line_height > 0) || !(position.y >= 0))
        return std::nullopt;
    auto row_index = static_cast<std::size_t>(position.y / data_->line_height);
    if (row_index >= data_->rows.size())
        return std::nullopt;
    const WrappedRow& row = data_->rows[row_index];
    float x = position.x - row.origin.x;
    if (x < 0)
        return std::nullopt;
    std::optional<std::size_t> local = row.line.index_for_x(x);
    if (!local)
        return std::nullopt;
    // A truncated row's line also contains the "…", which is not part of the source text. A hit on
    // it is limited to the end of the kept text.
    return row.start + std::min(*local, row.len);
}

std::size_t WrappedText::closest_index_for_position(Point position) const {
    if (data_->rows.empty())
        return 0;
    std::size_t row_index = 0;
    if (data_->line_height > 0 && position.y > 0) {
        float r = std::floor(position.y / data_->line_height);
        // Compares as floats before casting, so a point far below the text gives the last row
        // instead of an overflowing conversion.
        row_index = r >= static_cast<float>(data_->rows.size()) ? data_->rows.size() - 1
                                                                : static_cast<std::size_t>(r);
    }
    const WrappedRow& row = data_->rows[row_index];
    std::size_t local = row.line.closest_index_for_x(position.x - row.origin.x);
    return row.start + std::min(local, row.len);
}

// For "ab\ncd" and the range [1, 4), row 0 gives a rectangle from the caret at 1 to its right end,
// and row 1 one from its left edge to the caret after "c".
std::vector<Bounds> WrappedText::bounds_for_range(std::size_t begin, std::size_t end) const {
    if (begin > end)
        std::swap(begin, end);
    std::vector<Bounds> out;
    if (begin == end)
        return out;
    for (std::size_t i = 0; i < data_->rows.size(); ++i) {
        const WrappedRow& row = data_->rows[i];
        std::size_t row_end = row.start + row.len;
        // Bytes between this row's end and the next row's start (a "\n", hidden text) count
        // as the row's end.
        std::size_t next_start =
            i + 1 < data_->rows.size() ? data_->rows[i + 1].start : data_->text.size();
        if (end <= row.start || begin >= std::max(row_end, next_start))
            continue;
        // The range starts after this row's visible text, so there is nothing to mark. An empty
        // row is the exception: when the range starts exactly at it, it gives a rectangle of zero
        // width that still tells where the row is.
        if (begin >= row_end && begin != row.start)
            continue;
        float left = row.line.x_for_index(begin > row.start ? begin - row.start : 0);
        // A range that runs past the row's text takes the full line width, which includes the "…"
        // of a truncated row.
        float right = end > row_end ? row.line.width() : row.line.x_for_index(end - row.start);
        if (right < left)
            std::swap(left, right);
        out.push_back(
            Bounds{{row.origin.x + left, row.origin.y}, {right - left, data_->line_height}});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// TextSystem

TextSystem::TextSystem() : cache_(std::make_shared<detail::TextCache>()) {}
TextSystem::~TextSystem() = default;
// The cache itself stays in place when its owner moves, so lines and LineShapers that refer to it
// weakly go on working. The moved-from object has no cache left and can only be assigned to or
// destroyed.
TextSystem::TextSystem(TextSystem&&) noexcept = default;
TextSystem& TextSystem::operator=(TextSystem&&) noexcept = default;

ShapedLine TextSystem::shape_line(std::string_view text, float font_size,
                                  std::span<const TextRun> runs) {
    note_laid_out_text(text);
    return cache_->cached_line(text, sanitize_font_size(font_size), runs);
}

// A line already in the cache is still found and returned; only a newly shaped one is left out.
// This suits text that is not expected to be asked for again.
ShapedLine TextSystem::shape_line_unkept(std::string_view text, float font_size,
                                         std::span<const TextRun> runs) {
    note_laid_out_text(text);
    return cache_->cached_line(text, sanitize_font_size(font_size), runs, false);
}

LineShaper TextSystem::line_shaper() const {
    return LineShaper(cache_);
}

ShapedLine LineShaper::shape_line(std::string_view text, float font_size,
                                  std::span<const TextRun> runs) const {
    // Holds the cache for the length of the call. If the text system no longer exists the line is
    // shaped with a temporary cache, and nothing is remembered for the next call.
    std::shared_ptr<detail::TextCache> cache = cache_.lock();
    if (!cache)
        cache = std::make_shared<detail::TextCache>();
    return cache->cached_line(text, sanitize_font_size(font_size), runs);
}

namespace {

// Cuts a row so that its kept text plus "…" fits `limit` px (no limit: the whole row is kept).
// The kept text loses its trailing white space; when not even "…" fits, the row is "…" alone.
void truncate_row(detail::TextCache& cache, WrappedRow& row, std::string_view text,
                  std::span<const TextRun> runs, float size, std::optional<float> limit) {
    // `data` belongs to the row's present line and is used until the row gets its new one. It
    // comes from a wrapped paragraph, so shaping further lines below cannot release its layout.
    const detail::ShapedLineData& data = row.line.data().shaped();
    // The caret position before byte `byte` of the row (0 when there is none).
    auto caret_before = [&data](std::size_t byte) -> std::size_t {
        // Steps by Qt's cursor positions, so a base letter is not parted from its combining mark.
        // The layout holds the whole paragraph, so the step may land before this row; it is then
        // held at 0.
        int cursor = data.shaped().layout->previousCursorPosition(data.utf16_start +
                                                                  data.utf16_for_byte(byte)) -
                     data.utf16_start;
        std::size_t previous = data.byte_for_utf16(std::max(cursor, 0));
        // The result is always smaller than `byte`, or 0. Both loops below depend on this to come
        // to an end.
        return previous < byte ? previous : 0;
    };
    std::size_t keep = row.len;
    if (limit) {
        const TextRun& first = run_at(runs, row.start);
        // The run's own length does not matter, because cached_line fits it to the length of the
        // ellipsis.
        ShapedLine ellipsis = cache.cached_line(kEllipsis, size, std::span(&first, 1));
        // A first guess: with a limit of 100 and an ellipsis 12 wide, the caret nearest to 88. The
        // nearest caret may lie beyond 88, so the loop below steps back until both parts fit.
        keep = std::min(row.len, row.line.closest_index_for_x(*limit - ellipsis.width()));
        while (keep > 0 && row.line.x_for_index(keep) + ellipsis.width() > *limit)
            keep = caret_before(keep);
    }
    while (true) {
        std::string_view kept = trim_unicode_end(text.substr(row.start, keep));
        std::string shown(kept);
        shown += kEllipsis;
        std::vector<TextRun> shown_runs = slice_runs(runs, row.start, row.start + kept.size());
        // The "…" takes the style of the last byte kept, or of the row's first byte when nothing
        // is kept. That can differ from the style measured above, which is one reason the joined
        // line is measured again.
        TextRun ellipsis_style = run_at(runs, row.start + (kept.empty() ? 0 : kept.size() - 1));
        // For empty kept text slice_runs returns one zero-length run. It is dropped so that the
        // ellipsis run is the only one.
        if (shown_runs.size() == 1 && shown_runs.front().len == 0)
            shown_runs.clear();
        ellipsis_style.len = kEllipsis.size();
        shown_runs.push_back(ellipsis_style);
        ShapedLine line = cache.cached_line(shown, size, shown_runs);
        // Empty kept text is accepted even when it is too wide, which ends the loop when "…" alone
        // does not fit. The 0.001 absorbs rounding.
        if (!limit || line.width() <= *limit + 0.001f || kept.empty()) {
            row.width = line.data().natural_width;
            row.line = std::move(line);
            // len counts only source bytes, while the line's text also holds the "…". Index
            // functions on rows limit their results to len for this reason.
            row.len = kept.size();
            row.truncated = true;
            return;
        }
        // Shaping the shorter text came out wider than measured (kerning): one caret step back.
        keep = caret_before(kept.size());
    }
}

}  // namespace

WrappedText TextSystem::shape_text(std::string_view text, float font_size,
                                   std::span<const TextRun> runs, std::optional<float> wrap_width,
                                   float line_height, const TextWrapOptions& options) {
    note_laid_out_text(text);
    detail::TextCache& cache = *cache_;
    const float size = sanitize_font_size(font_size);
    // NaN is not equal to itself, so a key holding it could never be found again. It is treated as
    // no width.
    if (wrap_width && std::isnan(*wrap_width))
        wrap_width.reset();
    // Uses the runs as passed, so a hit skips normalising. The stored key below is built from the
    // same runs and has to stay that way for later lookups to match.
    WrapKeyView key{{text, size, runs}, wrap_width, line_height, options};
    if (auto it = cache.wraps.find(key); it != cache.wraps.end())
        return it->second;
    if (auto it = cache.previous_wraps.find(key); it != cache.previous_wraps.end()) {
        auto node = cache.previous_wraps.extract(it);
        return cache.wraps.insert(std::move(node)).position->second;
    }

    const std::vector<TextRun> normal = normalize_runs(runs, text.size());
    // With Nowrap or an infinite width each paragraph becomes one row. A finite width still counts
    // afterwards, as the limit for the ellipsis and as the box for alignment.
    const bool wrap =
        wrap_width && std::isfinite(*wrap_width) && options.white_space == WhiteSpace::Normal;
    const std::size_t max_rows =
        options.line_clamp ? static_cast<std::size_t>(*options.line_clamp) : SIZE_MAX;
    std::vector<WrappedRow> rows;
    bool hidden = false;  // the clamp hides text

    std::size_t paragraph_start = 0;
    while (true) {
        // "a\n" gives two rows, the second one empty, and empty text gives one. The "\n" itself
        // belongs to no row, so the next row starts one byte after the previous paragraph's end.
        std::size_t newline = text.find('\n', paragraph_start);
        std::size_t paragraph_end = newline == std::string_view::npos ? text.size() : newline;
        // More text follows but the rows are used up: "a\nb\nc" with a clamp of 2 stops here. For
        // "a\nb" the loop has already ended after the last paragraph, so nothing counts as hidden.
        if (rows.size() >= max_rows) {
            hidden = true;
            break;
        }
        std::string_view paragraph = text.substr(paragraph_start, paragraph_end - paragraph_start);
        std::vector<TextRun> paragraph_runs = slice_runs(normal, paragraph_start, paragraph_end);
        LayoutText layout_text = make_layout_text(paragraph);
        // Asks for one line more than may still be shown. With a clamp of 3 and one row placed
        // that is 3 lines: two to show, and a third whose mere presence tells that text is hidden.
        // Long paragraphs are not laid out beyond that.
        auto layout =
            cache.layout(layout_text, paragraph_runs, size, wrap ? wrap_width : std::nullopt,
                         max_rows == SIZE_MAX ? SIZE_MAX : max_rows - rows.size() + 1);
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (rows.size() >= max_rows) {
                hidden = true;
                break;
            }
            QTextLine qt_line = layout->lineAt(i);
            // Qt reports positions in UTF-16 units of the paragraph. They become paragraph bytes
            // here, and adding paragraph_start below turns them into offsets in the whole text.
            std::size_t begin = layout_text.bytes[boundary_at_or_before(
                layout_text.units, static_cast<std::size_t>(qt_line.textStart()))];
            std::size_t end = layout_text.bytes[boundary_at_or_before(
                layout_text.units,
                static_cast<std::size_t>(qt_line.textStart() + qt_line.textLength()))];
            WrappedRow row;
            row.line = cache.make_line(layout, i, paragraph, layout_text, begin, end,
                                       paragraph_runs, size);
            row.start = paragraph_start + begin;
            row.len = end - begin;
            row.width = row.line.data().natural_width;
            rows.push_back(std::move(row));
        }
        if (hidden || newline == std::string_view::npos)
            break;
        paragraph_start = newline + 1;
    }

    // The last row gets an ellipsis when the clamp hides text, even if it has room to spare. Other
    // rows get one only when they are wider than the limit, as unwrapped rows can be.
    if (options.overflow == TextOverflow::Ellipsis && !rows.empty()) {
        std::optional<float> limit = wrap_width && std::isfinite(*wrap_width)
                                         ? std::optional<float>(std::max(*wrap_width, 0.0f))
                                         : std::nullopt;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            bool last_shown = hidden && i + 1 == rows.size();
            bool too_wide = limit && rows[i].width > *limit + 0.001f;
            if (last_shown || too_wide)
                truncate_row(cache, rows[i], text, normal, size, limit);
        }
    }

    // Measured after truncation, since cutting a row changes its width.
    float widest = 0;
    for (const WrappedRow& row : rows)
        widest = std::max(widest, row.width);
    const float container =
        wrap_width && std::isfinite(*wrap_width) ? std::max(*wrap_width, 0.0f) : widest;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        WrappedRow& row = rows[i];
        // In a container of 200 a row 120 wide leaves 80: it starts at 40 when centred and at 80
        // when right-aligned. A row wider than the container has no free space and starts at 0 in
        // every alignment.
        float free = std::max(container - row.width, 0.0f);
        float x = options.align == TextAlign::Center  ? free / 2
                  : options.align == TextAlign::Right ? free
                                                      : 0;
        row.origin = Point{x, static_cast<float>(i) * line_height};
    }

    const Size size_of_text{widest, static_cast<float>(rows.size()) * line_height};
    WrappedText result(std::string(text), std::move(rows), line_height, size_of_text);
    // The key owns copies of the text and runs because the caller's buffers may not last. The
    // cached result and the returned one share the same immutable data.
    cache.wraps.emplace(WrapKey{LineKey{std::string(text), size, {runs.begin(), runs.end()}},
                                wrap_width, line_height, options},
                        result);
    return result;
}

FontMetrics TextSystem::metrics(const Font& font, float font_size) {
    return cache_->font(font, sanitize_font_size(font_size)).metrics;
}

std::string TextSystem::resolve_font_family(std::string_view name) {
    return cache_->resolve_family(name);
}

// Called between frames. An entry survives the first call after its last use and goes with the
// second, so something that is laid out every other frame is still shaped anew only if two calls
// pass without it.
void TextSystem::finish_frame() {
    cache_->previous_lines = std::move(cache_->lines);
    // A moved-from container is valid but its contents are unspecified, so it is cleared
    // explicitly.
    cache_->lines.clear();
    cache_->previous_wraps = std::move(cache_->wraps);
    cache_->wraps.clear();
}

// Counts wrapped texts as well as lines, in both generations. Rows inside a wrapped text are not
// counted one by one.
std::size_t TextSystem::cached_line_count() const {
    return cache_->lines.size() + cache_->previous_lines.size() + cache_->wraps.size() +
           cache_->previous_wraps.size();
}

}  // namespace qm::uikit
