#pragma once
// Text elements: a string drawn in the text style inherited from the enclosing elements
// (`window.text_style()`), wrapped to the width the layout gives it (or kept on one row with
// whitespace_nowrap), cut with an ellipsis and clamped to a number of lines as that style says.
// Highlights restyle byte ranges (colour, background, weight, italic, underline, strikethrough)
// on top of the inherited style. After layout the element's TextLayout answers where an index
// is drawn and which index lies under a point.
//
// Positions are UTF-8 byte offsets into the text; a range boundary inside a code point is
// rounded down to its start.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/style.h"
#include "uikit/text_system.h"

namespace qm::uikit {

// The fields a highlight changes; unset fields keep the base style's.
struct HighlightStyle {
    std::optional<Rgba> color;
    std::optional<Rgba> background_color;
    std::optional<FontWeight> font_weight;
    std::optional<FontStyle> font_style;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;

    bool operator==(const HighlightStyle&) const = default;
};

// A highlighted byte range [begin, end). Where highlights overlap, the later one's fields win.
struct TextHighlight {
    std::size_t begin = 0;
    std::size_t end = 0;
    HighlightStyle style;

    bool operator==(const TextHighlight&) const = default;
};

// The runs of `text` drawn in `base` with `highlights` merged onto it (adjacent equal runs
// joined). Used by StyledText; exposed for elements that shape text themselves.
std::vector<TextRun> highlight_runs(std::string_view text, const TextStyle& base,
                                    std::span<const TextHighlight> highlights);

// Where a text element's text was laid out in the last frame it was prepainted in. A shared
// handle: copies read the same layout; empty until the element's prepaint. All points and
// bounds are in window coordinates.
class TextLayout {
public:
    TextLayout();

    // True once the element has been laid out and prepainted.
    bool is_laid_out() const;
    // The element's bounds.
    std::optional<Bounds> bounds() const;
    // The size of the text's rows (may be smaller than the bounds).
    Size size() const;
    float line_height() const;
    const std::string& text() const;
    // The rows as shaped.
    const WrappedText* wrapped() const;

    // Top-left of the caret before byte `index`.
    std::optional<Point> position_for_index(std::size_t index) const;
    // The caret index at `position`; nullopt outside the rows.
    std::optional<std::size_t> index_for_position(Point position) const;
    // The caret index nearest to `position`.
    std::optional<std::size_t> closest_index_for_position(Point position) const;
    // One rectangle per row the byte range [begin, end) covers.
    std::vector<Bounds> bounds_for_range(std::size_t begin, std::size_t end) const;

    struct Data;
    std::shared_ptr<Data> data() const { return data_; }

private:
    std::shared_ptr<Data> data_;
};

// A text element: the text, drawn in the inherited style with optional highlights or runs.
class StyledText : public Element {
public:
    explicit StyledText(std::string text);
    StyledText(StyledText&&) noexcept;
    StyledText& operator=(StyledText&&) noexcept;
    ~StyledText() override;

    // Restyles byte ranges on top of the inherited style.
    StyledText& with_highlights(std::vector<TextHighlight> highlights) &;
    StyledText&& with_highlights(std::vector<TextHighlight> highlights) && {
        return std::move(with_highlights(std::move(highlights)));
    }
    // Draws the text with these runs (fonts and colours as given) instead of the inherited
    // style's; the font size, line height, wrapping and alignment still come from the style.
    StyledText& with_runs(std::vector<TextRun> runs) &;
    StyledText&& with_runs(std::vector<TextRun> runs) && {
        return std::move(with_runs(std::move(runs)));
    }

    const std::string& text() const { return text_; }
    // The layout handle, readable after this element's prepaint.
    const TextLayout& layout() const { return layout_; }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    struct Frame;

private:
    std::string text_;
    std::vector<TextHighlight> highlights_;
    std::optional<std::vector<TextRun>> runs_;
    TextLayout layout_;
    std::shared_ptr<Frame> frame_;
};

// A text element in the inherited style.
StyledText text(std::string text);

}  // namespace qm::uikit
