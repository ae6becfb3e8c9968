/*
 * Wraps a mix of text, images, chips and colour swatches to a width, cuts it to a height with an
 * ellipsis when asked, and shows an open button over a hovered link. Measuring stores a layout in
 * a shared cell; prepaint reuses it while content and width still match, then builds a paint list
 * and link hit regions from it. Paint draws that list clipped to the box and hands the regions to
 * a mouse listener, so prepaint has to run before each paint. The listener writes the hovered link
 * into a shared cell and asks for a redraw, and the next prepaint reads the cell to place the
 * button. With an id, layout and hover live in element state across frames.
 */
#include "ui/content/inline_flow_element.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/hash.h"
#include "ui/preview/layout_tokens.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tooltip.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Bounds;
using uikit::Point;
using uikit::Rgba;
using uikit::Size;
using uikit::Window;

// Run lengths count bytes, so code that draws this passes its size(), three bytes in UTF-8, and
// not one character.
constexpr std::string_view kEllipsis = "…";

// All four edges count as inside, so two touching boxes both contain a point on their shared edge;
// callers that search a list take the first match.
bool contains_inclusive(const Bounds& bounds, Point p) {
    return p.x >= bounds.left() && p.x <= bounds.right() && p.y >= bounds.top() &&
           p.y <= bounds.bottom();
}

// Intersecting with a mask can leave nothing; a NaN size also fails both comparisons and counts as
// no area.
bool has_area(const Bounds& bounds) {
    return bounds.size.width > 0 && bounds.size.height > 0;
}

// Maps 0..255 to 0..1: 255 becomes exactly 1 and 51 becomes 0.2.
uikit::Rgba to_rgba(const Rgba8& color) {
    return {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

// Leaves underline and background unset; the ellipsis uses it directly, so that it doesn't look
// like part of a link or a highlight.
uikit::TextRun plain_run(const uikit::Font& font, std::size_t len, Rgba color) {
    uikit::TextRun run;
    run.len = len;
    run.font = font;
    run.color = color;
    return run;
}

// A run in the link or text colour, underlined when linked, on the highlight when hit.
uikit::TextRun styled_run(const uikit::Font& font, std::size_t len, bool linked,
                          std::optional<Rgba> background, Rgba text, Rgba link) {
    uikit::TextRun run = plain_run(font, len, linked ? link : text);
    if (linked)
        run.underline = uikit::UnderlineStyle{link, 1, false};
    run.background = background;
    return run;
}

// Reports the visible part of a range of a shaped line to the sink.
void report_line_range(HoverTargetSink& sink, std::size_t fragment, const uikit::ShapedLine& line,
                       Point origin, float line_height, std::size_t start, std::size_t end,
                       Window& window) {
    // In right-to-left text the end of a range can lie left of its start, hence the min and abs
    // below: positions 40 and 25 give a box at 25 that is 15 wide.
    const float left = line.x_for_index(start);
    const float right = line.x_for_index(end);
    // The box is as tall as the glyphs and centred in the line: a line height of 18 with ascent
    // plus descent of 14 starts it 2 below the line's top.
    const float height = line.ascent() + line.descent();
    const Bounds bounds{{origin.x + std::min(left, right), origin.y + (line_height - height) / 2},
                        {std::abs(right - left), height}};
    // Has to run while painting, when the content mask in force is the one that clips the line; a
    // range that is wholly clipped is not reported.
    const Bounds visible = bounds.intersect(window.content_mask().bounds);
    if (has_area(visible))
        sink.report_hover_target("step-text", fragment, true, visible);
}

// The first 8 bytes (little-endian) of the BLAKE3 digest of what the fragments show and link,
// so that a hovered link is forgotten when the content changes.
std::uint64_t content_hash(std::span<const InlineFragment> fragments) {
    // Narrower than inline_fragments_digest, which guards the layout: here a changed picture size
    // or chip label doesn't matter, because it need not end a hover.
    Blake3Hasher hasher;
    auto add_flags = [&hasher](bool highlighted, std::optional<std::size_t> link) {
        const char flag = highlighted ? 1 : 0;
        hasher.update(std::string_view(&flag, 1));
        // No link is written as all ones, so that it differs from link 0.
        std::uint64_t value = link ? static_cast<std::uint64_t>(*link) : ~std::uint64_t{0};
        char bytes[8];
        for (char& byte : bytes) {
            byte = static_cast<char>(value & 0xFF);
            value >>= 8;
        }
        hasher.update(std::string_view(bytes, 8));
    };
    for (const InlineFragment& fragment : fragments) {
        if (const auto* text = std::get_if<InlineTextFragment>(&fragment)) {
            hasher.update(text->text);
            add_flags(text->highlighted, text->link);
        } else if (const auto* atomic = std::get_if<InlineAtomicFragment>(&fragment)) {
            if (const auto* swatch = std::get_if<InlineSwatchAtom>(&atomic->kind)) {
                hasher.update(swatch->text);
                add_flags(atomic->highlighted, atomic->link);
            } else {
                // Images and chips add the same word whatever they show, so exchanging one picture
                // for another keeps the hovered link.
                hasher.update("object");
            }
        } else {
            hasher.update("\n");
        }
    }
    const std::string hex = hasher.finalize_hex();
    std::uint64_t hash = 0;
    // Goes from byte 7 down to byte 0, two hex digits each, so byte 0 ends up lowest: a digest
    // starting 0102030405060708 gives 0x0807060504030201.
    for (int i = 7; i >= 0; --i)
        hash =
            (hash << 8) | std::stoul(hex.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16);
    return hash;
}

// Element state of an inline-flow element: its last layout and what it was made from, so that
// a frame that draws the same content at the same width lays nothing out again.
struct InlineFlowLayoutState {
    // Both fields are shared cells because the measure callback fills them after request_layout
    // has returned; element and callback hold the same cells, so a new layout lands directly in
    // the element state. The two must be written together, or a layout would be taken for one made
    // from other inputs.
    std::shared_ptr<std::optional<InlineLayout>> layout =
        std::make_shared<std::optional<InlineLayout>>();
    std::shared_ptr<std::shared_ptr<const InlineLayoutInputs>> inputs =
        std::make_shared<std::shared_ptr<const InlineLayoutInputs>>();
};

// The slot's layout when it was made from `inputs` at width `width`.
const InlineLayout* kept_layout(const std::optional<InlineLayout>& layout,
                                const std::shared_ptr<const InlineLayoutInputs>& kept_inputs,
                                const InlineLayoutInputs* inputs, float width) {
    // Inputs are compared by value, since each frame builds a new inputs object. The width must
    // match exactly. An element without id passes null inputs and so gets no kept layout. The
    // pointer returned refers into the slot and is good until the slot is written again.
    if (!layout || inputs == nullptr || !kept_inputs || !(*kept_inputs == *inputs) ||
        layout->width != width)
        return nullptr;
    return &*layout;
}

// Element state of an inline-flow element: the hovered link and the content it was hovered in.
struct InlineFlowHoverState {
    // Shared with the mouse listener, which changes it between frames; it is emptied in place and
    // not replaced, so that both sides keep seeing the same cell.
    HoveredLinkCell hovered = std::make_shared<std::optional<std::size_t>>();
    // Empty at first, which differs from any hash, so the first prepaint sets it.
    std::optional<std::uint64_t> content_hash;
};

// ----- wrap_hover_target

class HoverTargetElement final : public uikit::Element {
public:
    // The sink must not be null, as paint uses it unchecked; wrap_hover_target sees to that by
    // returning the bare child when there is no sink.
    HoverTargetElement(AnyElement child, HoverTargetSinkPtr sink, std::string name,
                       std::size_t index, bool flag, ImageHolder image)
        : child_(std::move(child)),
          sink_(std::move(sink)),
          name_(std::move(name)),
          index_(index),
          flag_(flag),
          image_(std::move(image)) {}

    // Returns the child's own layout id, so the wrapper adds no box and doesn't disturb the layout
    // around it.
    uikit::LayoutId request_layout(Window& window, App& app) override {
        return child_.request_layout(window, app);
    }
    void prepaint(Bounds, Window& window, App& app) override { child_.prepaint(window, app); }
    void paint(Bounds bounds, Window& window, App& app) override {
        child_.paint(window, app);
        // Prefers the bounds the child reports for itself and falls back on those passed in when
        // it has none.
        const Bounds visible =
            child_.bounds().value_or(bounds).intersect(window.content_mask().bounds);
        if (!has_area(visible))
            return;
        // With an image the given flag is ignored: the sink hears whether the picture is in the
        // image cache, asked after the child has painted so that the answer reflects the state
        // this paint left.
        const bool flag = image_ ? app.image_cache().contains(image_->id()) : flag_;
        sink_->report_hover_target(name_, index_, flag, visible);
    }

private:
    AnyElement child_;
    HoverTargetSinkPtr sink_;
    std::string name_;
    std::size_t index_;
    bool flag_;
    ImageHolder image_;
};

// ----- ClampedTextElement

struct ClampedTextArgs {
    std::string text;
    float width = 0;
    float height = 0;
    // The defaults belong together, 13 × 1.35 = 17.55; a caller that sets one should set the
    // other, as atomic_child does.
    float font_size = 13;
    float line_height = 17.55f;
    uikit::Font font;
    Rgba text_color;
    Rgba link_color;
    bool linked = false;
    // The highlight behind the text; empty when the text is not highlighted.
    std::optional<Rgba> background;
    // Forces an ellipsis on the last line even when all lines fit.
    bool ellipsis = false;
    HoverTargetSinkPtr sink;
    // Index of the fragment the text came from, passed back to the sink with each reported line.
    std::size_t fragment = 0;
};

// A text block clamped to a box: cut into visual lines as swatch boxes are measured, at most as
// many lines as fit the height, the last one ending with "…" when lines were cut off or the
// ellipsis is asked for.
class ClampedTextElement final : public uikit::Element {
public:
    explicit ClampedTextElement(ClampedTextArgs args) : args_(std::move(args)) {}

    // The size is fixed by the arguments and doesn't depend on the text; prepaint fits the text to
    // it. Negative sizes become 0.
    uikit::LayoutId request_layout(Window& window, App&) override {
        const Size size{std::max(args_.width, 0.0f), std::max(args_.height, 0.0f)};
        return window.request_measured_layout(uikit::Style{}, [size](const uikit::MeasureInput&) {
            return uikit::MeasureResult{size, std::nullopt};
        });
    }

    void prepaint(Bounds bounds, Window&, App& app) override {
        lines_.clear();
        // Written as a negation so that a NaN height also draws nothing.
        if (!(args_.height > 0))
            return;
        const InlineMeasure measure{app.text_system(), args_.font};
        // A width below 1 is treated as 1, and a width that isn't finite as about 1, which breaks
        // the text almost everywhere instead of letting a line run on without end.
        const float limit =
            std::isfinite(args_.width) ? std::max(args_.width, 1.0f) + kInlineFitTolerance : 1.001f;
        const std::vector<InlineTextRange> lines =
            split_visual_lines(args_.text, measure, args_.font_size, limit);
        // One line is shown even when the box is lower than a line. Otherwise whole lines are
        // counted: height 36 at line height 17.55 gives 2.05, so 2. The float is compared with the
        // line count before the cast, because casting a value too large for size_t is undefined.
        std::size_t fit = 1;
        if (args_.line_height > 0) {
            const float rows = std::floor((args_.height + kInlineFitTolerance) / args_.line_height);
            if (rows > 1)
                fit = rows >= static_cast<float>(lines.size()) ? lines.size()
                                                               : static_cast<std::size_t>(rows);
        }
        const std::size_t visible = std::min(lines.size(), fit);
        const bool cut = visible < lines.size() || args_.ellipsis;
        for (std::size_t i = 0; i < visible; ++i) {
            // Line ranges are byte offsets into args_.text, and the segment is a view of it, so
            // the text must not change while this loop runs.
            std::string_view segment =
                std::string_view(args_.text).substr(lines[i].start, lines[i].end - lines[i].start);
            std::string shown(segment);
            std::vector<uikit::TextRun> runs;
            if (i + 1 == visible && cut) {
                // The ellipsis takes its width from the line first: in a box 84 wide with an
                // ellipsis of 11, the text gets 73. In a box narrower than the ellipsis the text
                // gets only the tolerance.
                const float ellipsis = measure_line_width(kEllipsis, measure, args_.font_size);
                const float room =
                    std::max(std::max(args_.width, 0.0f) - ellipsis, 0.0f) + kInlineFitTolerance;
                // Cuts between graphemes, so an accented letter or a joined emoji is not split.
                // The result can be 0, and then the ellipsis stands alone without an empty run
                // before it.
                const std::size_t kept =
                    fit_grapheme_prefix(segment, measure, args_.font_size, room);
                shown.assign(segment.substr(0, kept));
                if (kept > 0)
                    runs.push_back(styled_run(args_.font, kept, args_.linked, args_.background,
                                              args_.text_color, args_.link_color));
                shown.append(kEllipsis);
                // The runs together cover the shown string byte for byte: the kept prefix, then
                // the ellipsis in the plain text colour even inside a link.
                runs.push_back(plain_run(args_.font, kEllipsis.size(), args_.text_color));
            } else {
                runs.push_back(styled_run(args_.font, shown.size(), args_.linked, args_.background,
                                          args_.text_color, args_.link_color));
            }
            // Line i starts i line heights below the top of the box; origins are in window
            // coordinates, ready for paint.
            lines_.push_back(
                {app.text_system().shape_line(shown, args_.font_size, runs),
                 {bounds.origin.x, bounds.origin.y + args_.line_height * static_cast<float>(i)}});
        }
    }

    // Reports each line as one range from 0 to its full length, so an added ellipsis counts as
    // part of the fragment.
    void paint(Bounds, Window& window, App&) override {
        for (const auto& [line, origin] : lines_) {
            window.paint_text_line(line, origin, args_.line_height);
            window.inspector_add_text(line.text());
            if (args_.sink)
                report_line_range(*args_.sink, args_.fragment, line, origin, args_.line_height, 0,
                                  line.len(), window);
        }
    }

private:
    ClampedTextArgs args_;
    std::vector<std::pair<uikit::ShapedLine, Point>> lines_;
};

// ----- InlineFlowElement

// A shaped run of text pieces of one line and the piece ranges reported to the sink.
struct PaintedLine {
    uikit::ShapedLine line;
    // In window coordinates; the layout's pieces, by contrast, are relative to the element.
    Point origin;
    struct Range {
        // The index of the fragment, with start and end as byte offsets into the shaped text of
        // this line and not into the fragment's own text.
        std::size_t fragment;
        std::size_t start;
        std::size_t end;
    };
    std::vector<Range> ranges;
};

// Most fields are filled in one phase and read in a later one: request_layout sets the font and
// the cells, measuring fills the layout cell, prepaint makes the paint list, regions, hover cell
// and button, and paint consumes them.
class InlineFlowElement final : public uikit::Element {
public:
    // Relies on args_ being declared before fragments_: members are initialised in declaration
    // order, and the fragments are moved out of args_ here. From then on args_.fragments must not
    // be read; fragments_ holds the content and can be shared with the measure callback.
    explicit InlineFlowElement(InlineFlowArgs args)
        : args_(std::move(args)),
          fragments_(
              std::make_shared<const std::vector<InlineFragment>>(std::move(args_.fragments))),
          layout_(std::make_shared<std::optional<InlineLayout>>()) {}

    std::optional<uikit::ElementId> id() const override { return args_.id; }

    uikit::LayoutId request_layout(Window& window, App& app) override {
        // Resolved once per frame, so that measuring, cutting and shaping use the same font, and a
        // changed inherited font shows up in the layout inputs.
        font_ = args_.font ? *args_.font : window.text_style().font;
        // With an id the layout is kept across frames in the element state; without one it
        // lives for this frame.
        if (args_.id) {
            auto kept = window.element_state<InlineFlowLayoutState>(window.global_element_id());
            layout_ = kept->layout;
            layout_inputs_ = kept->inputs;
            // Hashes all fragments each frame, which is the price for skipping the layout. The
            // width is not part of the inputs; it is compared separately, against the layout's own
            // width.
            inputs_ = std::make_shared<const InlineLayoutInputs>(
                InlineLayoutInputs{inline_fragments_digest(*fragments_), args_.style, font_,
                                   args_.preserve_whitespace, args_.max_height});
        }
        // Holds copies and shared pointers and not `this`, so the callback doesn't depend on where
        // the element lives when it runs. It writes through layout_ and layout_inputs_, which is
        // how its result reaches prepaint.
        InlineFlowMeasure state{
            fragments_,         args_.style, args_.max_height, args_.preserve_whitespace,
            &app.text_system(), font_,       layout_,          inputs_,
            layout_inputs_};
        // The full width of a definite parent (the width the body wraps to); inside a parent
        // sized by its content the measure step falls back to the style's width.
        uikit::Style box;
        box.width = uikit::full();
        box.min_width = uikit::px(0);
        return window.request_measured_layout(
            box, [state = std::move(state)](const uikit::MeasureInput& input) {
                return uikit::MeasureResult{measure_inline_flow(state, input), std::nullopt};
            });
    }

    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    const ThemeTokens& palette() const {
        return args_.dark ? args_.themes.dark : args_.themes.light;
    }
    AnyElement atomic_child(const InlineAtomicPiece& piece, bool clamp_swatch_text, float L);
    // Pieces without a link add nothing, so the regions hold links only, in paint order; the first
    // region that matches wins later.
    void add_region(Bounds bounds, std::optional<std::size_t> link) {
        if (link)
            regions_.push_back({bounds, *link});
    }

    InlineFlowArgs args_;
    std::shared_ptr<const std::vector<InlineFragment>> fragments_;
    std::shared_ptr<std::optional<InlineLayout>> layout_;
    // This frame's layout inputs and the cell of the inputs the slot's layout was made from
    // (both empty for an element without id).
    std::shared_ptr<const InlineLayoutInputs> inputs_;
    // Must not be null, since prepaint dereferences it even without an id. It starts as an empty
    // cell of its own, and request_layout swaps in the one from the element state when there is an
    // id.
    std::shared_ptr<std::shared_ptr<const InlineLayoutInputs>> layout_inputs_ =
        std::make_shared<std::shared_ptr<const InlineLayoutInputs>>();
    uikit::Font font_;
    // Set by prepaint for paint, so that lines are drawn with the height they were placed with.
    float line_height_ = 0;
    // This frame's paint list, link regions, hover cell and button.
    std::vector<std::variant<AnyElement, PaintedLine>> paint_list_;
    // In window coordinates. Paint moves this list into the listener.
    std::vector<LinkHitRegion> regions_;
    HoveredLinkCell hovered_;
    AnyElement button_;
    std::optional<Bounds> button_bounds_;
};

// Builds the element for one placed box: image, chip or swatch. The piece must name an atomic
// fragment, or std::get throws. `L` is the height of one text line; it and `clamp_swatch_text`
// matter only for swatches.
AnyElement InlineFlowElement::atomic_child(const InlineAtomicPiece& piece, bool clamp_swatch_text,
                                           float L) {
    const auto& atomic = std::get<InlineAtomicFragment>((*fragments_)[piece.fragment]);
    const ThemeTokens& theme = palette();
    if (const auto* image = std::get_if<InlineImageAtom>(&atomic.kind)) {
        // The 4 of padding on each side is taken off the picture: a piece 108 wide shows a picture
        // 100 wide. The picture keeps a width of at least 1 in very narrow pieces.
        auto box =
            uikit::div().w(uikit::px(piece.width)).h(uikit::px(piece.height)).px_(uikit::px(4));
        if (image->image) {
            box.child(uikit::img(*image->image)
                          .w(uikit::px(std::max(piece.width - 8, 1.0f)))
                          .h(uikit::px(piece.height))
                          .rounded(4.0f)
                          .border(1.0f)
                          .border_color(theme_color_hsla(theme.border))
                          .with_fallback([] { return image_unavailable_placeholder(); }));
        } else {
            // A missing holder gets the same placeholder that a picture falls back on when it
            // can't be shown.
            box.child(image_unavailable_placeholder());
        }
        AnyElement shown(std::move(box));
        // The owner may replace or wrap the finished element, but just for images with an explicit
        // id. This comes before the hover wrapper, so what is reported is the box of whatever the
        // owner returned.
        if (args_.image_builder && image->explicit_id)
            shown = args_.image_builder(image->image_id, image->image, std::move(shown));
        // The `true` counts only when there is no holder; with one, the wrapper asks the image
        // cache instead.
        return wrap_hover_target(std::move(shown), args_.sink, "step-icon", piece.fragment, true,
                                 image->image);
    }
    if (const auto* chip = std::get_if<InlineChipAtom>(&atomic.kind)) {
        const Rgba label_color =
            theme_color_hsla(chip->placeholder ? theme.error : theme.text_secondary);
        auto inner = uikit::div()
                         .rounded(4.0f)
                         .pt(uikit::px(2))
                         .pb(uikit::px(2))
                         .px_(uikit::px(6))
                         .bg(theme_color_hsla(theme.tertiary))
                         .text_size(12.0f)
                         .line_height(1.35f)
                         .text_color(label_color)
                         .child(uikit::text(chip->label));
        // The id comes from the fragment index, so two chips with equal labels remain separate
        // elements.
        auto box = uikit::div()
                       .id(uikit::element_id("inline-chip", piece.fragment))
                       .w(uikit::px(piece.width))
                       .h(uikit::px(piece.height))
                       .px_(uikit::px(2))
                       .child(std::move(inner));
        if (chip->detail)
            box.tooltip(themed_tooltip(*chip->detail, tooltip_look(theme, LayoutTokens{})));
        return AnyElement(std::move(box));
    }
    const auto& swatch = std::get<InlineSwatchAtom>(atomic.kind);
    // A swatch without a parsed colour still shows its frame, around a transparent square.
    AnyElement square(uikit::div()
                          .w(uikit::px(12))
                          .h(uikit::px(12))
                          .flex_none()
                          .rounded(2.0f)
                          .border(1.0f)
                          .border_color(args_.colors.swatch_border)
                          .bg(swatch.color ? to_rgba(*swatch.color) : uikit::kTransparent));
    square = wrap_hover_target(std::move(square), args_.sink, "step-colour", piece.fragment, true);
    // 16 is the 12 of the square plus the gap of 4: a piece 116 wide leaves 100 for the text.
    const float text_width = std::max(piece.width - 16, 1.0f);
    ClampedTextArgs text;
    text.text = atomic.link ? collapse_ascii_whitespace(swatch.text) : swatch.text;
    text.width = text_width;
    text.height = piece.height;
    text.font_size = args_.style.font_size;
    text.line_height = L;
    text.font = font_;
    text.text_color = args_.colors.text;
    text.link_color = args_.colors.link;
    text.linked = atomic.link.has_value();
    if (atomic.highlighted)
        text.background = args_.colors.highlight;
    // Asks for an ellipsis only in swatches taller than one line: with L = 18, a piece 36 high
    // gets one and a piece 18 high doesn't, even if both stand on the same clamped line.
    text.ellipsis = clamp_swatch_text && piece.height > L + kInlineFitTolerance;
    text.sink = args_.sink;
    text.fragment = piece.fragment;
    auto box = uikit::div()
                   .id(uikit::element_id("inline-swatch", piece.fragment))
                   .w(uikit::px(piece.width))
                   .h(uikit::px(piece.height))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(uikit::px(4))
                   .child(std::move(square))
                   .child(uikit::div()
                              .w(uikit::px(text_width))
                              .min_w(uikit::px(0))
                              .child(ClampedTextElement(std::move(text))));
    // Painted on the whole box so that the square and the gap are covered too, not just the text.
    if (atomic.highlighted)
        box.bg(args_.colors.highlight);
    return AnyElement(std::move(box));
}

// Starts by clearing all that an earlier prepaint left, so that nothing is painted or hit twice.
void InlineFlowElement::prepaint(Bounds bounds, Window& window, App& app) {
    paint_list_.clear();
    regions_.clear();
    button_ = AnyElement();
    button_bounds_.reset();

    const float x0 = bounds.origin.x;
    const float y0 = bounds.origin.y;
    const float wb = bounds.size.width;
    const float hb = bounds.size.height;
    const InlineMeasure measure{app.text_system(), font_};
    const float font_size = args_.style.font_size;
    const float L = font_size * args_.style.line_height;
    line_height_ = L;

    // The measured layout, unless the final width differs from the one it was measured at (or
    // the slot holds a layout of other content, when two elements share an id).
    const float width = wb >= 1 ? wb : 1.0f;
    // Without an id inputs_ is null and the layout cell belongs to this element alone, so there is
    // nothing to compare.
    const bool same_inputs = !inputs_ || (*layout_inputs_ && **layout_inputs_ == *inputs_);
    // Allows a small difference, unlike the exact test when measuring, so that rounding in the
    // final bounds costs no second layout: 300.004 against 300 is kept, 299.5 is laid out again.
    // The inputs are stored along with the new layout to keep the pair matched. The box height
    // stays as given, and the new lines are cut to it below.
    if (!*layout_ || !same_inputs || std::abs((*layout_)->width - width) > 0.01f) {
        *layout_ = layout_inline_flow(*fragments_, args_.style, args_.preserve_whitespace, measure,
                                      width, args_.max_height);
        *layout_inputs_ = inputs_;
    }
    const InlineLayout& layout = **layout_;
    const float ellipsis_width = measure_line_width(kEllipsis, measure, font_size);

    // Counts lines that start above the bottom edge, even if they end below it. With tops at 0, 18
    // and 36, a box 36 high shows two lines and one 40 high shows three, the last clipped by the
    // content mask. Stopping at the first line below relies on the tops increasing.
    std::size_t visible = 0;
    while (visible < layout.lines.size() && layout.lines[visible].y < hb)
        ++visible;
    const bool truncating =
        args_.ellipsis && layout.height > hb + kInlineFitTolerance && visible > 0;
    // A swatch taller than one line draws the ellipsis inside its own text. When the last visible
    // line has such a swatch, the line itself is neither cut nor given a second ellipsis.
    bool swatch_clamped = false;
    if (truncating) {
        for (const InlinePlacedItem& item : layout.lines[visible - 1].items) {
            const auto* piece = std::get_if<InlineAtomicPiece>(&item);
            if (piece == nullptr || !(piece->height > L + kInlineFitTolerance))
                continue;
            const auto& atomic = std::get<InlineAtomicFragment>((*fragments_)[piece->fragment]);
            if (std::holds_alternative<InlineSwatchAtom>(atomic.kind))
                swatch_clamped = true;
        }
    }
    // The furthest x, relative to the box, at which the ellipsis may start: a box 300 wide with an
    // ellipsis of 11 gives 289. It is 0 when the box is narrower than the ellipsis.
    const float right_limit = std::max(wb - ellipsis_width, 0.0f);

    for (std::size_t l = 0; l < visible; ++l) {
        const InlineLine& line = layout.lines[l];
        const bool ellipsis_line = truncating && l + 1 == visible;
        const bool cut_line = ellipsis_line && !swatch_clamped;
        float end_x = 0;
        std::size_t last_fragment = 0;
        // There is no step in the loop header: a box advances j by one, and a text run moves it
        // past all its pieces.
        for (std::size_t j = 0; j < line.items.size();) {
            if (const auto* piece = std::get_if<InlineAtomicPiece>(&line.items[j])) {
                // Boxes can't be cut in the middle, so one that would reach under the ellipsis is
                // left out together with the rest of the line. With a limit of 289, a box from 280
                // to 295 goes.
                if (cut_line && piece->x + piece->width > right_limit + kInlineFitTolerance)
                    break;
                AnyElement child = atomic_child(*piece, ellipsis_line && swatch_clamped, L);
                // Turns the piece's place within the element into window coordinates, which both
                // the child and the hit region need.
                const Bounds at{{x0 + piece->x, y0 + piece->y}, {piece->width, piece->height}};
                child.prepaint_as_root(at.origin, at.size, window, app);
                paint_list_.emplace_back(std::move(child));
                add_region(at, std::get<InlineAtomicFragment>((*fragments_)[piece->fragment]).link);
                end_x = piece->x + piece->width;
                last_fragment = piece->fragment;
                ++j;
                continue;
            }
            // A run of text pieces up to the next box, shaped as one line.
            std::size_t k = j;
            std::string joined;
            // The pointers refer into the layout's items, which stay put because the layout isn't
            // changed in this loop. Offsets are where each piece starts in the joined text: "ab"
            // and "cde" get 0 and 2.
            std::vector<std::pair<const InlineTextPiece*, std::size_t>> pieces;  // piece, offset
            while (k < line.items.size() &&
                   std::holds_alternative<InlineTextPiece>(line.items[k])) {
                const auto& piece = std::get<InlineTextPiece>(line.items[k]);
                pieces.emplace_back(&piece, joined.size());
                joined.append(piece.text);
                ++k;
            }
            // The run has at least one piece: item j was not a box, and a line's items are boxes
            // or text pieces.
            const InlineTextPiece& first = *pieces.front().first;
            j = k;
            std::size_t kept = joined.size();
            if (cut_line) {
                // The space left between the start of this run and the ellipsis; a run that starts
                // beyond the limit gets only the tolerance.
                const float room = right_limit - first.x;
                const float limit = std::isfinite(room) ? std::max(room, 0.0f) + kInlineFitTolerance
                                                        : kInlineFitTolerance;
                kept = fit_grapheme_prefix(joined, measure, font_size, limit);
            }
            // Taken from the whole run before the cut, so the ellipsis is reported under the run's
            // last fragment even when the cut falls in an earlier one.
            last_fragment = pieces.back().first->fragment;
            // Nothing of the run fits, or it is empty. The ellipsis then goes where the run would
            // have started.
            if (kept == 0) {
                end_x = std::max(end_x, first.x);
                continue;
            }
            joined.resize(kept);
            std::vector<uikit::TextRun> runs;
            PaintedLine painted;
            for (const auto& [piece, offset] : pieces) {
                // Pieces wholly behind the cut get no run and no range, so the ranges match the
                // first pieces one to one; the link loop below depends on that when it uses one
                // index for both.
                if (offset >= kept)
                    break;
                // The piece the cut falls in is shortened: with kept = 4, "ab" at 0 gives 2 bytes
                // and "cde" at 2 gives 2. The lengths must add up to the joined text that is
                // shaped next.
                const std::size_t len = std::min(piece->text.size(), kept - offset);
                const auto& fragment = std::get<InlineTextFragment>((*fragments_)[piece->fragment]);
                runs.push_back(styled_run(font_, len, fragment.link.has_value(),
                                          fragment.highlighted
                                              ? std::optional<Rgba>(args_.colors.highlight)
                                              : std::nullopt,
                                          args_.colors.text, args_.colors.link));
                painted.ranges.push_back({piece->fragment, offset, offset + len});
            }
            painted.line = app.text_system().shape_line(joined, font_size, runs);
            painted.origin = {x0 + first.x, y0 + first.y};
            for (std::size_t p = 0; p < painted.ranges.size(); ++p) {
                const auto& fragment =
                    std::get<InlineTextFragment>((*fragments_)[pieces[p].first->fragment]);
                if (!fragment.link)
                    continue;
                // Measured on the shaped line, so the region matches the glyphs as drawn after any
                // cut. It is a full line high, which makes it easier to hit than the glyph box,
                // and its width is not allowed below 0.
                const float left = painted.line.x_for_index(painted.ranges[p].start);
                const float right = painted.line.x_for_index(painted.ranges[p].end);
                regions_.push_back({{{painted.origin.x + left, y0 + pieces[p].first->y},
                                     {std::max(right - left, 0.0f), L}},
                                    *fragment.link});
            }
            end_x = first.x + painted.line.width();
            // Only after the link loop, which reads the ranges; without a sink nothing else needs
            // them.
            if (!args_.sink)
                painted.ranges.clear();
            paint_list_.emplace_back(std::move(painted));
        }
        if (ellipsis_line) {
            if (cut_line) {
                PaintedLine painted;
                const uikit::TextRun run = plain_run(font_, kEllipsis.size(), args_.colors.text);
                painted.line =
                    app.text_system().shape_line(kEllipsis, font_size, std::span(&run, 1));
                // Directly after the last thing drawn, but no further right than right_limit. It
                // is centred in the line's height and raised if needed so that it lies wholly in
                // the box: with hb = 50 and L = 18 its top is at most 32.
                painted.origin = {
                    x0 + std::min(end_x, right_limit),
                    y0 + std::min(line.y + (line.height - L) / 2, std::max(hb - L, 0.0f))};
                if (args_.sink)
                    painted.ranges.push_back({last_fragment, 0, kEllipsis.size()});
                paint_list_.emplace_back(std::move(painted));
            }
            break;
        }
    }

    // The hovered link, forgotten when the content changed.
    if (args_.id) {
        auto state = window.element_state<InlineFlowHoverState>(window.global_element_id());
        const std::uint64_t hash = content_hash(*fragments_);
        // Must come before the cell is read below: the stored number is an index into the link
        // targets, and after a content change it could name another link.
        if (state->content_hash != hash) {
            *state->hovered = std::nullopt;
            state->content_hash = hash;
        }
        hovered_ = state->hovered;
    } else {
        // A new empty cell in each prepaint, so an element without id doesn't show the open
        // button.
        hovered_ = std::make_shared<std::optional<std::size_t>>();
    }

    const std::optional<std::size_t> link = *hovered_;
    // The index came from an earlier frame, so it is checked against the present targets before
    // use.
    if (!link || !args_.link_actions || *link >= args_.link_actions->targets.size())
        return;
    // A link broken over several lines has several regions; the button goes to the first one that
    // touches the box.
    const auto region = std::find_if(regions_.begin(), regions_.end(), [&](const LinkHitRegion& r) {
        return r.link == *link && r.bounds.intersects(bounds);
    });
    if (region == regions_.end())
        return;
    // At most 40 wide and at least 18 high, but no larger than the box. The position is then
    // pushed inside: in a box from 0 to 300, a link at 280 puts a button 40 wide at 260. The outer
    // max keeps the left and top edges inside as the final word.
    const float w = std::min(40.0f, wb);
    const float h = std::min(std::max(region->bounds.size.height, 18.0f), hb);
    const float x = std::max(std::min(region->bounds.origin.x, x0 + wb - w), x0);
    const float y = std::max(std::min(region->bounds.origin.y, y0 + hb - h), y0);
    const InlineLinkTarget& target = args_.link_actions->targets[*link];
    LinkOpenRequest request{target.kind, target.target, args_.link_actions->text};
    button_ = link_open_button(
        uikit::element_id("inline-color-open", *link), {w, h}, args_.colors.link,
        args_.colors.button_text,
        [open = args_.link_actions->open, request = std::move(request)](Window& win, App& a) {
            // An empty open function makes the click do nothing.
            if (open)
                open(request, win, a);
        });
    // Kept for the listener, so that moving onto the button doesn't end the hover that shows it.
    button_bounds_ = Bounds{{x, y}, {w, h}};
    button_.prepaint_as_root({x, y}, {w, h}, window, app);
}

void InlineFlowElement::paint(Bounds bounds, Window& window, App& app) {
    // Clips lines and boxes that stick out of the element, and makes report_line_range see the
    // same limit, so the sink hears only what can be seen.
    window.with_content_mask(uikit::ContentMask{bounds}, [&] {
        for (auto& item : paint_list_) {
            if (auto* child = std::get_if<AnyElement>(&item)) {
                child->paint(window, app);
                continue;
            }
            const PaintedLine& painted = std::get<PaintedLine>(item);
            window.paint_text_line(painted.line, painted.origin, line_height_);
            window.inspector_add_text(painted.line.text());
            if (args_.sink) {
                for (const PaintedLine::Range& range : painted.ranges)
                    report_line_range(*args_.sink, range.fragment, painted.line, painted.origin,
                                      line_height_, range.start, range.end, window);
            }
        }
        // Last, so that it lies on top of the text it covers.
        if (!button_.is_empty())
            button_.paint(window, app);
    });
    // The regions are moved out here, so each paint needs its own prepaint to have any. Without
    // link targets no listener is added.
    if (args_.link_actions && !args_.link_actions->targets.empty())
        listen_link_hover(window, std::move(regions_), hovered_, bounds, button_bounds_);
}

}  // namespace

// Identifies everything the layout and the kept frame depend on, so a field added to a fragment
// type has to be added here too, or a layout made from the old value would be reused.
std::string inline_fragments_digest(std::span<const InlineFragment> fragments) {
    Blake3Hasher hasher;
    auto add_u64 = [&hasher](std::uint64_t value) {
        // Always 8 bytes, lowest first, so fields can't run into each other and the result doesn't
        // depend on the machine's byte order.
        char bytes[8];
        for (char& byte : bytes) {
            byte = static_cast<char>(value & 0xFF);
            value >>= 8;
        }
        hasher.update(std::string_view(bytes, 8));
    };
    auto add_text = [&](std::string_view text) {
        // The length goes first so that borders between strings count: "ab" then "c" differs from
        // "a" then "bc".
        add_u64(text.size());
        hasher.update(text);
    };
    // Uses the bit pattern, so 0 and -0 differ, which costs no more than an extra layout, while an
    // unchanged NaN still matches itself.
    auto add_float = [&](float value) { add_u64(std::bit_cast<std::uint32_t>(value)); };
    auto add_link = [&](std::optional<std::size_t> link, bool highlighted) {
        add_u64(link ? static_cast<std::uint64_t>(*link) : ~std::uint64_t{0});
        add_u64(highlighted ? 1 : 0);
    };
    for (const InlineFragment& fragment : fragments) {
        // The kind goes first and acts as a tag for the fields that follow; a kind with no fields
        // is told apart by it alone.
        add_u64(fragment.index());
        if (const auto* text = std::get_if<InlineTextFragment>(&fragment)) {
            add_link(text->link, text->highlighted);
            add_text(text->text);
        } else if (const auto* atomic = std::get_if<InlineAtomicFragment>(&fragment)) {
            add_link(atomic->link, atomic->highlighted);
            add_u64(atomic->kind.index());
            if (const auto* image = std::get_if<InlineImageAtom>(&atomic->kind)) {
                add_u64(image->explicit_id ? 1 : 0);
                add_u64(image->image_id);
                // The holder's id stands for the picture; all ones means there is none.
                add_u64(image->image ? image->image->id() : ~std::uint64_t{0});
                add_float(image->natural_width);
                add_float(image->natural_height);
                add_float(image->width);
                add_float(image->height);
            } else if (const auto* chip = std::get_if<InlineChipAtom>(&atomic->kind)) {
                add_text(chip->label);
                // Tells a missing detail from an empty one, which would both add an empty string.
                add_u64(chip->detail ? 1 : 0);
                add_text(chip->detail.value_or(""));
                add_u64(chip->placeholder ? 1 : 0);
            } else if (const auto* swatch = std::get_if<InlineSwatchAtom>(&atomic->kind)) {
                add_text(swatch->text);
                add_u64(swatch->source_start);
                add_u64(swatch->source_end);
                // Bit 32 marks that a colour is present, so fully transparent black (0x100000000)
                // differs from no colour (0). Opaque black is 0x1000000FF.
                add_u64(swatch->color
                            ? (std::uint64_t{1} << 32) | (std::uint64_t{swatch->color->r} << 24) |
                                  (std::uint64_t{swatch->color->g} << 16) |
                                  (std::uint64_t{swatch->color->b} << 8) | swatch->color->a
                            : 0);
            }
        }
    }
    return hasher.finalize_hex();
}

// Picks the width from the known width, then a definite available width, then the style. It may be
// called with several widths; the cell then holds the layout measured last, which is why prepaint
// checks the width again.
uikit::Size measure_inline_flow(const InlineFlowMeasure& state, const uikit::MeasureInput& input) {
    float width = state.style.width;
    if (input.known_width)
        width = *input.known_width;
    else if (input.available_width.is_definite())
        width = input.available_width.value;
    // Raises small and negative widths to 1, and NaN as well, since it fails the comparison.
    width = width >= 1 ? width : 1.0f;
    if (state.layout && state.layout_inputs) {
        if (const InlineLayout* kept =
                kept_layout(*state.layout, *state.layout_inputs, state.inputs.get(), width))
            return {width, std::min(kept->height, state.max_height)};
    }
    // An empty list that outlives the call, so that the reference below has something to refer to
    // when there are no fragments.
    static const std::vector<InlineFragment> kNone;
    const std::vector<InlineFragment>& fragments = state.fragments ? *state.fragments : kNone;
    const InlineMeasure measure{*state.text_system, state.font};
    InlineLayout layout = layout_inline_flow(fragments, state.style, state.preserve_whitespace,
                                             measure, width, state.max_height);
    // Worked out before the layout is moved away. Only the returned height is capped, the stored
    // layout keeps its own: if that is 90 with a maximum of 54, prepaint gets a box of 54 and can
    // tell that it has to truncate.
    const float height = std::min(layout.height, state.max_height);
    if (state.layout) {
        *state.layout = std::move(layout);
        if (state.layout_inputs)
            *state.layout_inputs = state.inputs;
    }
    return {width, height};
}

void listen_link_hover(Window& window, std::vector<LinkHitRegion> regions, HoveredLinkCell hovered,
                       Bounds element, std::optional<Bounds> button) {
    window.on_mouse_event<uikit::MouseMoveEvent>(
        [regions = std::move(regions), hovered = std::move(hovered), element, button](
            const uikit::MouseMoveEvent& event, uikit::DispatchPhase phase, Window& w, App&) {
            // Acts in one dispatch phase only, so that a single move is not handled twice.
            if (phase != uikit::DispatchPhase::Bubble)
                return;
            // The button can reach beyond its link's region; leaving the cell alone while the
            // pointer is on it keeps it up long enough to be clicked.
            if (button && contains_inclusive(*button, event.position))
                return;
            std::optional<std::size_t> next;
            // Regions can extend past the element's box where lines are clipped, so a point
            // outside the box hits no link.
            if (contains_inclusive(element, event.position)) {
                for (const LinkHitRegion& region : regions) {
                    if (contains_inclusive(region.bounds, event.position)) {
                        next = region.link;
                        break;
                    }
                }
            }
            // Redraws only on a change; otherwise each mouse move over the element would cause a
            // new frame.
            if (next != *hovered) {
                *hovered = next;
                w.refresh();
            }
        });
}

// The left press stops here, so elements behind the button don't also react to it.
AnyElement link_open_button(uikit::ElementId id, Size size, Rgba background, Rgba text_color,
                            std::function<void(Window&, App&)> open) {
    return uikit::div()
        .id(std::move(id))
        .w(uikit::px(size.width))
        .h(uikit::px(size.height))
        .flex()
        .items_center()
        .justify_center()
        .rounded(3.0f)
        .bg(background)
        .cursor(uikit::CursorStyle::PointingHand)
        .text_size(10.0f)
        .line_height(1.0f)
        .text_color(text_color)
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, Window& w, App&) { w.stop_propagation(); })
        .on_click([open = std::move(open)](const uikit::ClickEvent& click, Window& w, App& a) {
            // The second click of a double click has a count of 2 and is ignored, so a double
            // click opens the link once.
            if (click.click_count() <= 1 && open)
                open(w, a);
        })
        .child(uikit::text(std::string(process_ui_text("打开", "Open"))));
}

AnyElement image_unavailable_placeholder() {
    // The text is looked up on each call, so a new placeholder follows the interface language then
    // in force.
    return uikit::text(std::string(process_ui_text("[图片不可用]", "[Image unavailable]")));
}

AnyElement wrap_hover_target(AnyElement child, HoverTargetSinkPtr sink, std::string name,
                             std::size_t index, bool flag, ImageHolder image) {
    // Without a sink there is nothing to report to, so the child goes back unwrapped and costs
    // nothing extra.
    if (!sink)
        return child;
    return HoverTargetElement(std::move(child), std::move(sink), std::move(name), index, flag,
                              std::move(image));
}

AnyElement inline_flow_element(InlineFlowArgs args) {
    return InlineFlowElement(std::move(args));
}

}  // namespace qm
