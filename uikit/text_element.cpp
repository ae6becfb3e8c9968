#include "uikit/text_element.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/util/text.h"
#include "core/util/utf.h"

#include "uikit/app.h"
#include "uikit/detail/qt_text.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// The start of the code point that byte `i` of `text` belongs to, counted as the text system
// counts them: a stray continuation byte, or a sequence cut short, is a code point of its own.
std::size_t code_point_start(std::string_view text, std::size_t i) {
    i = std::min(i, text.size());
    if (i == text.size())
        return i;
    // Only a lead byte starts a sequence of more than one byte, and it lies at most three bytes
    // back; byte i belongs to it when the sequence decoded from there reaches past i.
    std::size_t lead = i;
    while (lead > 0 && i - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < i && lead + decode_utf8_at(text, lead).length > i)
        return lead;
    return i;
}

TextRun base_run(const TextStyle& style, std::size_t len) {
    TextRun run;
    run.len = len;
    run.font = style.font;
    run.color = style.color;
    run.background = style.background;
    run.underline = style.underline;
    run.strikethrough = style.strikethrough;
    return run;
}

void apply_highlight(TextRun& run, const HighlightStyle& style) {
    if (style.color)
        run.color = *style.color;
    if (style.background_color)
        run.background = *style.background_color;
    if (style.font_weight)
        run.font.weight = *style.font_weight;
    if (style.font_style)
        run.font.style = *style.font_style;
    if (style.underline)
        run.underline = *style.underline;
    if (style.strikethrough)
        run.strikethrough = *style.strikethrough;
}

bool same_style(const TextRun& a, const TextRun& b) {
    return a.font == b.font && a.color == b.color && a.background == b.background &&
           a.underline == b.underline && a.strikethrough == b.strikethrough;
}

constexpr float kWidthEpsilon = 0.01f;

bool has_truncated_row(const WrappedText& text) {
    return std::any_of(text.rows().begin(), text.rows().end(),
                       [](const WrappedRow& row) { return row.truncated; });
}

// Whether left-aligned rows shaped at `wrap` (nullopt: unconstrained) are the rows wrapping at
// `width` gives: shaped at least that wide, none cut off, all fitting the width.
bool rows_fit_width(std::optional<float> wrap, const WrappedText& text, float width) {
    return (!wrap || *wrap >= width) && !has_truncated_row(text) &&
           text.size().width <= width + kWidthEpsilon;
}

// The widest piece of `line` between two line-break opportunities (trailing white space not
// counted): the narrowest the text wraps to without breaking a word.
float widest_unbreakable(const ShapedLine& line) {
    const std::string& text = line.text();
    // Break opportunities lie on code-point boundaries, which the shaped line maps back to bytes.
    const std::u16string units = to_utf16(text);
    QString string(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, string);
    float widest = 0;
    std::size_t start = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        std::size_t end = line.data().byte_for_utf16(static_cast<int>(at));
        std::size_t trimmed = end;
        while (trimmed > start && is_ascii_white_space(text[trimmed - 1]))
            --trimmed;
        widest = std::max(widest, line.x_for_index(trimmed) - line.x_for_index(start));
        start = end;
    }
    return widest;
}

}  // namespace

std::vector<TextRun> highlight_runs(std::string_view text, const TextStyle& base,
                                    std::span<const TextHighlight> highlights) {
    struct Range {
        std::size_t begin;
        std::size_t end;
        const HighlightStyle* style;
    };
    std::vector<Range> ranges;
    std::vector<std::size_t> cuts{0, text.size()};
    for (const TextHighlight& h : highlights) {
        std::size_t begin = code_point_start(text, h.begin);
        std::size_t end = code_point_start(text, h.end);
        if (begin >= end)
            continue;
        ranges.push_back({begin, end, &h.style});
        cuts.push_back(begin);
        cuts.push_back(end);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<TextRun> runs;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::size_t begin = cuts[i];
        std::size_t end = cuts[i + 1];
        TextRun run = base_run(base, end - begin);
        for (const Range& r : ranges) {
            if (r.begin <= begin && r.end >= end)
                apply_highlight(run, *r.style);
        }
        if (!runs.empty() && same_style(runs.back(), run)) {
            runs.back().len += run.len;
        } else {
            runs.push_back(std::move(run));
        }
    }
    if (runs.empty())
        runs.push_back(base_run(base, 0));
    return runs;
}

// ----- TextLayout

struct TextLayout::Data {
    std::optional<WrappedText> wrapped;
    std::optional<Bounds> bounds;
    float line_height = 0;
};

TextLayout::TextLayout() : data_(std::make_shared<Data>()) {}

bool TextLayout::is_laid_out() const {
    return data_->wrapped && data_->bounds;
}
std::optional<Bounds> TextLayout::bounds() const {
    return data_->bounds;
}
Size TextLayout::size() const {
    return data_->wrapped ? data_->wrapped->size() : Size{};
}
float TextLayout::line_height() const {
    return data_->line_height;
}

const std::string& TextLayout::text() const {
    static const std::string kEmpty;
    return data_->wrapped ? data_->wrapped->text() : kEmpty;
}

const WrappedText* TextLayout::wrapped() const {
    return data_->wrapped ? &*data_->wrapped : nullptr;
}

std::optional<Point> TextLayout::position_for_index(std::size_t index) const {
    if (!is_laid_out())
        return std::nullopt;
    return data_->bounds->origin + data_->wrapped->position_for_index(index);
}

std::optional<std::size_t> TextLayout::index_for_position(Point position) const {
    if (!is_laid_out())
        return std::nullopt;
    return data_->wrapped->index_for_position(position - data_->bounds->origin);
}

std::optional<std::size_t> TextLayout::closest_index_for_position(Point position) const {
    if (!is_laid_out())
        return std::nullopt;
    return data_->wrapped->closest_index_for_position(position - data_->bounds->origin);
}

std::vector<Bounds> TextLayout::bounds_for_range(std::size_t begin, std::size_t end) const {
    if (!is_laid_out())
        return {};
    std::vector<Bounds> out = data_->wrapped->bounds_for_range(begin, end);
    for (Bounds& b : out)
        b = b.offset(data_->bounds->origin);
    return out;
}

// ----- StyledText

// What one frame's layout of the text needs; shared with the measure callback, which the
// layout engine may call several times with different widths.
struct StyledText::Frame {
    TextSystem* text_system = nullptr;
    std::string text;
    std::vector<TextRun> runs;
    float font_size = 16;
    float line_height = 0;
    TextWrapOptions options;
    // Layouts shaped this frame by wrap width (nullopt: unconstrained).
    std::vector<std::pair<std::optional<float>, WrappedText>> shaped;
    std::optional<float> min_content;

    // The min-content width: the widest word for wrapping text; nothing for text that ends
    // with an ellipsis (it fits any width); the whole width for text that never wraps.
    float min_content_width() {
        if (!min_content) {
            if (options.overflow == TextOverflow::Ellipsis) {
                min_content = 0.0f;
            } else if (options.white_space == WhiteSpace::Nowrap) {
                min_content = shape(std::nullopt).size().width;
            } else {
                min_content = widest_unbreakable(text_system->shape_line(text, font_size, runs));
            }
        }
        return *min_content;
    }

    const WrappedText& shape(std::optional<float> wrap_width) {
        for (const auto& [width, text_layout] : shaped) {
            if (width.has_value() == wrap_width.has_value() &&
                (!width || std::abs(*width - *wrap_width) < kWidthEpsilon)) {
                return text_layout;
            }
        }
        if (wrap_width && options.align == TextAlign::Left) {
            // Wrapping left-aligned text at a width its unwrapped rows fit gives those rows: a
            // shrink-to-fit parent measures at the max-content width it was just told.
            for (const auto& [width, text_layout] : shaped) {
                if (!width && rows_fit_width(width, text_layout, *wrap_width))
                    return text_layout;
            }
        }
        if (shaped.size() >= 4)
            shaped.erase(shaped.begin());
        shaped.emplace_back(wrap_width, text_system->shape_text(text, font_size, runs, wrap_width,
                                                                line_height, options));
        return shaped.back().second;
    }

    // The rows for a final width: an earlier layout whose rows all fit is reused when rows are
    // left-aligned (wrapping at the final width would give the same rows).
    const WrappedText& for_width(float width) {
        if (options.align == TextAlign::Left) {
            for (const auto& [wrap, text_layout] : shaped) {
                if (wrap && std::abs(*wrap - width) < kWidthEpsilon)
                    return text_layout;
                if (rows_fit_width(wrap, text_layout, width))
                    return text_layout;
            }
        }
        return shape(width);
    }
};

StyledText::StyledText(std::string text) : text_(std::move(text)) {}
StyledText::StyledText(StyledText&&) noexcept = default;
StyledText& StyledText::operator=(StyledText&&) noexcept = default;
StyledText::~StyledText() = default;

StyledText& StyledText::with_highlights(std::vector<TextHighlight> highlights) & {
    highlights_ = std::move(highlights);
    return *this;
}

StyledText& StyledText::with_runs(std::vector<TextRun> runs) & {
    runs_ = std::move(runs);
    return *this;
}

LayoutId StyledText::request_layout(Window& window, App& app) {
    const TextStyle style = window.text_style();
    auto frame = std::make_shared<Frame>();
    frame->text_system = &app.text_system();
    frame->text = text_;
    frame->runs = runs_ ? *runs_ : highlight_runs(text_, style, highlights_);
    frame->font_size = style.font_size;
    frame->line_height = style.line_height_px(window.rem_size());
    frame->options = {style.align, style.white_space, style.overflow, style.line_clamp};
    frame_ = frame;
    return window.request_measured_layout(Style{}, [frame](const MeasureInput& input) {
        std::optional<float> width = input.known_width;
        if (!width && input.available_width.is_definite())
            width = input.available_width.value;
        if (!width && input.available_width.kind == AvailableSpace::Kind::MinContent) {
            // A hair wider, so that rounding never breaks the widest word itself.
            width = frame->min_content_width() + 0.5f;
        }
        const WrappedText& laid = frame->shape(width);
        MeasureResult result{laid.size(), std::nullopt};
        if (!laid.rows().empty()) {
            const WrappedRow& row = laid.rows().front();
            result.baseline = row.origin.y + row.line.baseline_offset(frame->line_height);
        }
        return result;
    });
}

void StyledText::prepaint(Bounds bounds, Window&, App&) {
    if (!frame_)
        return;
    TextLayout::Data& data = *layout_.data();
    data.wrapped = frame_->for_width(bounds.size.width);
    data.bounds = bounds;
    data.line_height = frame_->line_height;
}

void StyledText::paint(Bounds bounds, Window& window, App&) {
    const TextLayout::Data& data = *layout_.data();
    if (!frame_ || !data.wrapped)
        return;
    for (const WrappedRow& row : data.wrapped->rows()) {
        if (row.line.len() == 0)
            continue;
        window.paint_text_line(row.line, bounds.origin + row.origin, frame_->line_height);
    }
    window.inspector_add_text(text_);
}

StyledText text(std::string text) {
    return StyledText(std::move(text));
}

}  // namespace qm::uikit
