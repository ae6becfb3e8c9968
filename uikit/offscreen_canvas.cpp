/*
 * Lays out and measures UTF-8 text with Qt and paints text, shapes and pictures into an in-memory
 * premultiplied ARGB image. A text layout is built once in its constructor: the text becomes
 * UTF-16 with boundary tables, the colour ranges become Qt formats, and a temporary Qt layout is
 * measured into lines and caret positions. Hit tests and range boxes then read those stored
 * numbers alone, while drawing builds a fresh Qt layout from the same stored inputs. Callers speak
 * in byte offsets and Qt in UTF-16 units, so offsets passing between the two go through the
 * boundary tables. The canvas keeps just its image and clip; each drawing call opens its own
 * painter and applies the clip again.
 */
#include "uikit/offscreen_canvas.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "core/util/utf.h"
#include "uikit/detail/font_families.h"
#include "uikit/laid_out_texts.h"

namespace qm::uikit {

// The canvas hands out QImage's ARGB32 premultiplied words as bytes: B, G, R, A only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace detail {

struct CanvasTextLayoutData {
    std::string text;
    // The text as the layout holds it, with the code-point boundaries in bytes and in UTF-16
    // units (both ending with the end).
    QString utf16;
    // `bytes` and `units` run in parallel: entry i of both is the start of code point i. For "aé😀"
    // bytes is 0, 1, 3, 7 and units is 0, 1, 2, 4. Both are ascending, which the binary searches
    // need.
    std::vector<std::uint32_t> bytes;
    std::vector<std::uint32_t> units;
    // What a Qt layout is made from. None is kept: Qt's font engines live in per-thread caches
    // (FreeType faces included) that end with their thread, so a kept layout could not be
    // drawn, nor even destroyed, once the thread that made it ended. Drawing makes its own.
    QFont font;
    // Covers the whole of utf16 without gaps or overlaps; empty when the text is empty.
    QList<QTextLayout::FormatRange> formats;
    bool wraps = false;
    qreal line_width = 0;
    // `lines`, `caret_bytes` and `caret_x` share one index: entry i of each describes line i, so
    // they must grow together.
    std::vector<CanvasTextLine> lines;
    // Per line: the bytes of its code-point boundaries (from its start to its end) and the x
    // of the caret before each.
    std::vector<std::vector<std::size_t>> caret_bytes;
    std::vector<std::vector<float>> caret_x;
    Size size;

    // A Qt layout of the text, for the calling thread only.
    std::unique_ptr<QTextLayout> make_qt_layout() const;
    // The x of the caret before byte `byte` (a code-point boundary of the line).
    float x_of(std::size_t line, std::size_t byte) const;

    // A byte inside a code point gives the unit where that code point starts; a byte past the end
    // gives the end unit.
    int unit_for_byte(std::size_t byte) const;
    std::size_t byte_for_unit(int unit) const;
    // The line whose box holds y, or none.
    std::optional<std::size_t> line_at(float y) const;
};

// The clip lives here and not in a painter, because a painter lasts for one drawing call only.
struct OffscreenCanvasData {
    QImage image;
    std::optional<QRectF> clip;
};

}  // namespace detail

namespace {

// Index of the last boundary <= value in a sorted boundary table.
std::size_t canvas_boundary_before(const std::vector<std::uint32_t>& table, std::size_t value) {
    // upper_bound finds the first boundary greater than the value, so the one before it is the
    // answer. With the table 0, 1, 3, 7 and the value 2 it stops at 3 (index 2), and the result is
    // index 1.
    auto it = std::upper_bound(table.begin(), table.end(), value);
    if (it == table.begin())
        return 0;
    return static_cast<std::size_t>(it - table.begin()) - 1;
}

QColor canvas_qcolor(const Rgba& c) {
    // Clamped first because QColor does not take every value outside 0..1 as an ordinary colour;
    // an alpha out of range would make the whole colour invalid.
    return QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                            std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

float canvas_font_size(float size) {
    // NaN, infinities and sizes below 1 all become 1. The cap and the rounding give a whole number
    // that converts to the int pixel size without overflow: 12.5 becomes 13.
    if (!std::isfinite(size) || size < 1)
        return 1;
    return std::round(std::min(size, 10000.0f));
}

// Fills the layout's text and boundary tables. Malformed bytes read as U+FFFD. Line ends
// become line separators for the layout, unit for unit: "\n" and a lone "\r" one each; in
// "\r\n" the "\r" becomes a zero-width space, so the break comes after the pair.
void set_canvas_layout_text(detail::CanvasTextLayoutData& data) {
    const std::string_view text = data.text;
    // The byte count is enough room for the UTF-16 text, as a code point never takes more units
    // than it has UTF-8 bytes. The tables need one entry more, for the end boundary.
    data.utf16.reserve(static_cast<qsizetype>(text.size()));
    data.bytes.reserve(text.size() + 1);
    data.units.reserve(text.size() + 1);
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Utf8Char c = decode_utf8_at(text, offset);
        // Both boundaries are recorded before the character is appended, so they mark its start.
        data.bytes.push_back(static_cast<std::uint32_t>(offset));
        data.units.push_back(static_cast<std::uint32_t>(data.utf16.size()));
        char32_t cp = c.code_point;
        if (cp == U'\r')
            cp = offset + 1 < text.size() && text[offset + 1] == '\n' ? U'\u200B' : U'\u2028';
        else if (cp == U'\n')
            cp = U'\u2028';
        // A code point beyond the 16-bit range takes two units but gets one boundary, so a lookup
        // never lands between its surrogates.
        if (cp > 0xFFFF) {
            data.utf16.append(QChar(high_surrogate_of(cp)));
            data.utf16.append(QChar(low_surrogate_of(cp)));
        } else {
            data.utf16.append(QChar(static_cast<char16_t>(cp)));
        }
        offset += c.length;
    }
    // The closing entries let the end of the text be looked up like any other boundary. For an
    // empty text they are the only ones, so neither table is ever empty once filled.
    data.bytes.push_back(static_cast<std::uint32_t>(text.size()));
    data.units.push_back(static_cast<std::uint32_t>(data.utf16.size()));
}

// The colour ranges as non-overlapping formats over the whole text (later ranges win).
QList<QTextLayout::FormatRange> make_canvas_formats(const detail::CanvasTextLayoutData& data,
                                                    const QFont& font, Rgba color,
                                                    const std::vector<CanvasTextRange>& ranges) {
    const int length = static_cast<int>(data.utf16.size());
    // Style index per UTF-16 unit: 0 is the layout's colour, i + 1 is ranges[i].
    std::vector<std::size_t> style(static_cast<std::size_t>(length), 0);
    // Painting the ranges in order, unit by unit, is what lets later ones win. On "abcde" the
    // ranges 0..3 and 2..5 give the styles 1 1 2 2 2, which the loop below joins into the runs
    // 0..2 and 2..5. A range whose end is not after its begin paints nothing.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const int begin = data.unit_for_byte(ranges[i].begin);
        const int end = data.unit_for_byte(ranges[i].end);
        for (int u = begin; u < end; ++u)
            style[static_cast<std::size_t>(u)] = i + 1;
    }
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    while (start < length) {
        int end = start + 1;
        while (end < length && style[static_cast<std::size_t>(end)] == style[std::size_t(start)])
            ++end;
        const std::size_t s = style[static_cast<std::size_t>(start)];
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        range.format.setFont(font);
        range.format.setForeground(canvas_qcolor(s == 0 ? color : ranges[s - 1].color));
        // Must come after setFont, which writes the font's own underline setting into the format
        // and would undo this one.
        if (s != 0 && ranges[s - 1].underline)
            range.format.setFontUnderline(true);
        formats.append(range);
        start = end;
    }
    return formats;
}

bool is_canvas_line_end(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

namespace detail {

int CanvasTextLayoutData::unit_for_byte(std::size_t byte) const {
    return static_cast<int>(units[canvas_boundary_before(bytes, byte)]);
}

std::size_t CanvasTextLayoutData::byte_for_unit(int unit) const {
    // Also keeps a negative unit from turning into a huge unsigned value in the cast below.
    if (unit <= 0)
        return 0;
    return bytes[canvas_boundary_before(units, static_cast<std::size_t>(unit))];
}

std::unique_ptr<QTextLayout> CanvasTextLayoutData::make_qt_layout() const {
    auto made = std::make_unique<QTextLayout>(utf16, font);
    QTextOption option;
    // Without wrapping, lines still end at the line separators put into utf16. With it, a word too
    // long for the line is broken inside rather than left to run over.
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    made->setTextOption(option);
    made->setCacheEnabled(true);
    made->setFormats(formats);
    made->beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = made->createLine();
        if (!line.isValid())
            break;
        // The width comes before the height is read: setting it is what makes Qt fill the line
        // with text, and the height depends on what the line holds.
        line.setLineWidth(line_width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    made->endLayout();
    return made;
}

// A byte that is not a caret stop uses the nearest stop before it, and one past the line's end
// uses the last caret. The constructor gives every line at least one caret, so the index is valid
// even for an empty line.
float CanvasTextLayoutData::x_of(std::size_t line, std::size_t byte) const {
    const std::vector<std::size_t>& at = caret_bytes[line];
    auto it = std::upper_bound(at.begin(), at.end(), byte);
    const std::size_t i = it == at.begin() ? 0 : static_cast<std::size_t>(it - at.begin()) - 1;
    return caret_x[line][i];
}

std::optional<std::size_t> CanvasTextLayoutData::line_at(float y) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Bounds& b = lines[i].bounds;
        // The box is half open, so a y on the border of two lines belongs to the lower one. A NaN
        // matches no line.
        if (y >= b.top() && y < b.bottom())
            return i;
    }
    return std::nullopt;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// CanvasTextLayout

CanvasTextLayout::CanvasTextLayout(std::string text, const CanvasFont& font,
                                   std::optional<float> wrap_width, Rgba color,
                                   std::vector<CanvasTextRange> ranges)
    : data_(std::make_shared<detail::CanvasTextLayoutData>()) {
    detail::CanvasTextLayoutData& data = *data_;
    data.text = std::move(text);
    note_laid_out_text(data.text);
    // Has to run before the formats are made and the Qt layout is built: both read the UTF-16
    // text, and the formats look up their byte offsets in the tables.
    set_canvas_layout_text(data);

    QFont qfont;
    qfont.setFamilies(detail::font_family_list(font.family));
    qfont.setPixelSize(static_cast<int>(canvas_font_size(font.size)));
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(font.weight), 1, 1000)));

    // A NaN or infinite wrap width counts as no wrapping, and a negative one becomes 0. Unwrapped
    // text gets a line width so large that only line ends break it.
    data.wraps = wrap_width.has_value() && std::isfinite(*wrap_width);
    data.line_width = data.wraps ? std::max(static_cast<qreal>(*wrap_width), qreal{0})
                                 : static_cast<qreal>(std::numeric_limits<int>::max());
    data.font = qfont;
    data.formats = make_canvas_formats(data, qfont, color, ranges);
    const std::unique_ptr<QTextLayout> made = data.make_qt_layout();
    const QTextLayout& qt_layout = *made;

    float widest = 0;
    for (int i = 0; i < qt_layout.lineCount(); ++i) {
        const QTextLine line = qt_layout.lineAt(i);
        CanvasTextLine out;
        out.start = data.byte_for_unit(line.textStart());
        std::size_t end = data.byte_for_unit(line.textStart() + line.textLength());
        // Qt counts the line end as part of the line, but the stored range leaves it out. In
        // "ab\r\ncd" the first line reaches byte 4 and is cut back to 2, while the next still
        // starts at 4. Stopping at out.start gives a blank line the length 0.
        while (end > out.start && is_canvas_line_end(data.text[end - 1]))
            --end;
        out.len = end - out.start;
        // The spaces a wrapped line broke at hang past its advance: the line ends at its last
        // caret, so that widths and hit tests agree.
        const float advance =
            std::max(static_cast<float>(line.horizontalAdvance()),
                     static_cast<float>(line.cursorToX(data.unit_for_byte(end)) - line.x()));
        out.bounds =
            Bounds{{0, static_cast<float>(line.y())}, {advance, static_cast<float>(line.height())}};
        widest = std::max(widest, advance);
        data.lines.push_back(out);
        std::vector<std::size_t> bytes_at;
        std::vector<float> xs;
        // Steps by whole code points, so the carets sit on character boundaries. The caret at the
        // end is added after the loop, which makes one more caret than characters: "ab" gets the
        // bytes 0, 1, 2.
        for (std::size_t b = out.start; b < end; b += decode_utf8_at(data.text, b).length) {
            bytes_at.push_back(b);
            xs.push_back(static_cast<float>(line.cursorToX(data.unit_for_byte(b)) - line.x()));
        }
        bytes_at.push_back(end);
        xs.push_back(static_cast<float>(line.cursorToX(data.unit_for_byte(end)) - line.x()));
        data.caret_bytes.push_back(std::move(bytes_at));
        data.caret_x.push_back(std::move(xs));
    }
    const float height = data.lines.empty() ? 0 : data.lines.back().bounds.bottom();
    data.size = Size{widest, height};
}

const std::string& CanvasTextLayout::text() const {
    return data_->text;
}

std::span<const CanvasTextLine> CanvasTextLayout::lines() const {
    return data_->lines;
}

Size CanvasTextLayout::size() const {
    return data_->size;
}

std::optional<std::size_t> CanvasTextLayout::character_at(Point point) const {
    const detail::CanvasTextLayoutData& data = *data_;
    const std::optional<std::size_t> index = data.line_at(point.y);
    // Written as a negated comparison so that a NaN x is turned away together with negative ones.
    if (!index || !(point.x >= 0))
        return std::nullopt;
    const std::vector<std::size_t>& bytes = data.caret_bytes[*index];
    const std::vector<float>& xs = data.caret_x[*index];
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        // In right-to-left text the caret moves left as the bytes advance, hence the min and max.
        // With carets at 0, 8 and 15, x = 8 hits the second character and x = 15 none. A character
        // without width of its own is never hit.
        const float a = std::min(xs[i], xs[i + 1]);
        const float b = std::max(xs[i], xs[i + 1]);
        if (point.x >= a && point.x < b)
            return bytes[i];
    }
    return std::nullopt;
}

// Gives one box for each line the range touches, cut to that line's text. For "ab\ncd" the range
// 1..4 gives the box of "b" and the box of "c"; the range 2..3, just the line end, gives none.
std::vector<Bounds> CanvasTextLayout::range_bounds(std::size_t begin, std::size_t end) const {
    const detail::CanvasTextLayoutData& data = *data_;
    std::vector<Bounds> out;
    if (begin >= end)
        return out;
    for (std::size_t i = 0; i < data.lines.size(); ++i) {
        const CanvasTextLine& line = data.lines[i];
        const std::size_t from = std::max(begin, line.start);
        const std::size_t to = std::min(end, line.start + line.len);
        if (from >= to)
            continue;
        float left = data.x_of(i, from);
        float right = data.x_of(i, to);
        // The later byte lies further left in right-to-left text; without the swap the box would
        // get a negative width.
        if (right < left)
            std::swap(left, right);
        out.push_back(Bounds{{left, line.bounds.top()}, {right - left, line.bounds.size.height}});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// OffscreenCanvas

namespace {

// Every drawing call passes its new painter through here, since hints and clip do not outlast a
// painter. Returning the painter lets the call be chained.
QPainter& prepare_canvas_painter(QPainter& painter, const detail::OffscreenCanvasData& data) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    if (data.clip)
        painter.setClipRect(*data.clip);
    return painter;
}

QRectF canvas_qrect(const Bounds& b) {
    return QRectF(b.left(), b.top(), b.size.width, b.size.height);
}

QPainterPath canvas_rounded_path(const Bounds& rect, float radius) {
    QPainterPath path;
    // The radius is limited to half the shorter side: 8 on a 40 x 10 rectangle becomes 5. The size
    // must not be negative, or the clamp's upper limit would fall below its lower one; callers
    // return early on empty sizes.
    const float r = std::clamp(radius, 0.0f, std::min(rect.size.width, rect.size.height) / 2);
    path.addRoundedRect(canvas_qrect(rect), r, r);
    return path;
}

}  // namespace

OffscreenCanvas::OffscreenCanvas(std::unique_ptr<detail::OffscreenCanvasData> data)
    : data_(std::move(data)) {}
// After a move the source has no data left, and the other methods use the data unchecked, so it
// may only be assigned to or destroyed.
OffscreenCanvas::OffscreenCanvas(OffscreenCanvas&&) noexcept = default;
OffscreenCanvas& OffscreenCanvas::operator=(OffscreenCanvas&&) noexcept = default;
OffscreenCanvas::~OffscreenCanvas() = default;

Expected<OffscreenCanvas, std::string> OffscreenCanvas::create(int width, int height) {
    if (width <= 0 || height <= 0)
        return std::unexpected("canvas size must be positive, not " + std::to_string(width) +
                               " x " + std::to_string(height));
    auto data = std::make_unique<detail::OffscreenCanvasData>();
    data->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a size it cannot allocate by being null, not by throwing.
    if (data->image.isNull())
        return std::unexpected("cannot allocate a canvas of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels");
    // A new QImage's pixels are uninitialised, so they are set before anyone can read or blend
    // with them.
    data->image.fill(Qt::transparent);
    return OffscreenCanvas(std::move(data));
}

int OffscreenCanvas::width() const {
    return data_->image.width();
}

int OffscreenCanvas::height() const {
    return data_->image.height();
}

std::size_t OffscreenCanvas::stride() const {
    return static_cast<std::size_t>(data_->image.bytesPerLine());
}

// The bytes are the image itself, so writes show up at once and must keep the premultiplied form,
// with no colour value above its alpha. Rows are stride() bytes apart. bits() first makes the
// image's data its own if it is shared; the const overload never copies.
std::span<std::uint8_t> OffscreenCanvas::pixels() {
    return {data_->image.bits(), static_cast<std::size_t>(data_->image.sizeInBytes())};
}

std::span<const std::uint8_t> OffscreenCanvas::pixels() const {
    return {data_->image.constBits(), static_cast<std::size_t>(data_->image.sizeInBytes())};
}

// Replaces the earlier clip rather than intersecting with it, and applies to every later drawing
// call, clear() included.
void OffscreenCanvas::set_clip(std::optional<Bounds> clip) {
    if (clip)
        data_->clip = canvas_qrect(*clip);
    else
        data_->clip.reset();
}

void OffscreenCanvas::clear(Rgba color) {
    // Source mode overwrites pixels, alpha included. With the default blending, clearing to a
    // transparent colour would change nothing.
    QPainter painter(&data_->image);
    prepare_canvas_painter(painter, *data_).setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(data_->image.rect(), canvas_qcolor(color));
}

void OffscreenCanvas::fill_rect(Bounds rect, Rgba color) {
    QPainter painter(&data_->image);
    prepare_canvas_painter(painter, *data_).fillRect(canvas_qrect(rect), canvas_qcolor(color));
}

void OffscreenCanvas::fill_rounded_rect(Bounds rect, float radius, Rgba color) {
    if (rect.size.is_empty())
        return;
    QPainter painter(&data_->image);
    prepare_canvas_painter(painter, *data_)
        .fillPath(canvas_rounded_path(rect, radius), canvas_qcolor(color));
}

// The stroke lies wholly inside the rectangle, as the area between its outline and an inset one.
// The inner radius shrinks by the stroke width to keep the band even at the corners: radius 8 and
// width 2 give 6. When the stroke leaves no inside, the whole shape is filled.
void OffscreenCanvas::stroke_rounded_rect(Bounds rect, float radius, float width, Rgba color) {
    if (rect.size.is_empty() || !(width > 0))
        return;
    QPainterPath ring = canvas_rounded_path(rect, radius);
    const Bounds inner = rect.inset(width);
    if (!inner.size.is_empty())
        ring.addPath(canvas_rounded_path(inner, std::max(radius - width, 0.0f)));
    // Points inside both outlines are crossed twice and stay empty. The winding rule would fill
    // them, as both outlines run the same way.
    ring.setFillRule(Qt::OddEvenFill);
    QPainter painter(&data_->image);
    prepare_canvas_painter(painter, *data_).fillPath(ring, canvas_qcolor(color));
}

Expected<void, std::string> OffscreenCanvas::draw_picture(Bounds dest, const BgraPixels& picture) {
    if (picture.width <= 0 || picture.height <= 0)
        return std::unexpected(std::string("picture has no pixels"));
    // Widened before multiplying, so that a large picture does not overflow int. Rows must be
    // packed without padding: 3 x 2 pixels need exactly 24 bytes.
    const std::size_t expected =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4;
    if (picture.bytes.size() != expected)
        return std::unexpected("picture of " + std::to_string(picture.width) + " x " +
                               std::to_string(picture.height) + " pixels needs " +
                               std::to_string(expected) + " bytes, not " +
                               std::to_string(picture.bytes.size()));
    // Comes after the checks above, so a malformed picture is reported even when nothing would be
    // drawn.
    if (dest.size.is_empty())
        return {};
    // Wraps the caller's bytes without copying them, which is why their count has to be checked
    // first and why the image is not kept beyond this call.
    const QImage source(picture.bytes.data(), picture.width, picture.height, picture.width * 4,
                        QImage::Format_ARGB32_Premultiplied);
    // Scaling to whole pixels first averages every source pixel (a painter's smooth transform
    // only samples, which aliases a picture shrunk a lot).
    const int w = std::max(1, static_cast<int>(std::lround(dest.size.width)));
    const int h = std::max(1, static_cast<int>(std::lround(dest.size.height)));
    const QImage scaled =
        (w == picture.width && h == picture.height)
            ? source
            : source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The painter covers what rounding left over: a picture for a width of 10.4 is scaled to 10
    // pixels and then stretched to 10.4 here.
    QPainter painter(&data_->image);
    prepare_canvas_painter(painter, *data_).drawImage(canvas_qrect(dest), scaled);
    return {};
}

void OffscreenCanvas::draw_text(const CanvasTextLayout& layout, Point origin) {
    QPainter painter(&data_->image);
    prepare_canvas_painter(painter, *data_);
    // Laid out again on the calling thread from the stored font, formats and width, so the lines
    // break as they were measured. The origin is the top left corner of the first line's box, not
    // its baseline, and the colours come from the formats.
    layout.data().make_qt_layout()->draw(&painter, QPointF(origin.x, origin.y));
}

Expected<void, std::string> OffscreenCanvas::save_png(const std::string& path) const {
    // The format is named outright, so the file is a PNG whatever extension the path has.
    if (!data_->image.save(QString::fromStdString(path), "PNG"))
        return std::unexpected("cannot write PNG file " + path);
    return {};
}

}  // namespace qm::uikit
