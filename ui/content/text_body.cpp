/*
 * Draws a text with links, highlights and colour literals as an element tree limited to a style's
 * width and line count. A long text is first cut to a prefix that depends on the style, and its
 * links and highlights are clipped with it. The result is then drawn in one of two ways: as inline
 * fragments with swatches when colour literals decide so, otherwise as the framework's styled text
 * wrapped in an element that adds a hover button for links. Both ways split the text at the same
 * kind of cut list, so a segment lies wholly inside or outside each range.
 */
#include "ui/content/text_body.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/util/utf.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Bounds;
using uikit::Window;

// A text under this size decides between the two renderings on all of its colour literals,
// also those past what the body can show, so that it looks exactly as if it were laid out
// whole; a larger one decides on the part it shows.
constexpr std::size_t kLiteralProbeBytes = 64 * 1024;

// Rows of the byte budget are counted at least this many bytes wide, whatever the width says.
constexpr std::size_t kMinRowBytes = 1024;
// Bytes per pixel of width in a row: 4 bytes a character, characters at least half a pixel
// wide on average (Latin letters take 3 px and more, ideographs 13 px for 3 bytes, emoji
// sequences about 1.5 bytes a pixel).
constexpr float kRowBytesPerPixel = 8;
// More lines than this are never laid out by one body.
constexpr std::uint64_t kMaxBodyLines = std::uint64_t{1} << 20;

std::uint64_t shown_lines(const InlineFlowStyle& style) {
    // A max_lines of zero counts as one line, so neither the byte budget nor the maximum height
    // drops to zero.
    return std::max<std::uint64_t>(style.max_lines, 1);
}

// The end of the part of `text` a body of `style` can show (see visible_text_prefix).
std::size_t visible_prefix_end(std::string_view text, const InlineFlowStyle& style) {
    // The cap keeps the product below bounded: at most 100,000 px x 8 = 800,000 bytes a row, times
    // 1,048,576 rows.
    const std::uint64_t lines = std::min(shown_lines(style), kMaxBodyLines);
    // A NaN or infinite width would make the cast to an integer undefined, so it becomes 1 px and
    // the row falls back to kMinRowBytes.
    const float width =
        std::isfinite(style.width) ? std::clamp(style.width, 1.0f, 100000.0f) : 1.0f;
    const auto row_bytes =
        std::max(static_cast<std::size_t>(std::ceil(width * kRowBytesPerPixel)), kMinRowBytes);
    // The budget is shared by all lines, not given per line. With a width of 300 px a row is 2,400
    // bytes, so three lines may hold 7,200 bytes in total, even if one long paragraph takes them
    // all. At 100 px the 800 bytes are raised to 1,024.
    std::size_t budget = row_bytes * static_cast<std::size_t>(lines);
    std::uint64_t taken = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Only the bytes the budget still allows are looked at.
        const std::size_t window_end = std::min(text.size(), at + budget + 1);
        std::size_t i = at;
        std::size_t length = 0;
        // Ends in one of three ways: at a line break (length is not zero), after budget + 1 bytes
        // without a break, or at the end of the text. The extra byte lets a break that comes
        // exactly when the budget is used up still be found.
        for (; i < window_end; ++i) {
            length = line_break_length(text, i);
            if (length != 0)
                break;
        }
        if (i - at > budget) {
            // The cut moves back to a character boundary so that no UTF-8 sequence is split, but
            // never before the start of this line, which the earlier lines have already paid for.
            return std::max(at, utf8_boundary_at_or_before(text, at + budget));
        }
        if (length == 0)
            return text.size();
        // Only the bytes of the line are charged, not its break. The budget can reach zero here;
        // the next round then looks at a single byte and ends the prefix unless that byte starts
        // another break.
        budget -= i - at;
        at = i + length;
        // The prefix keeps the break that ends the last allowed line. With two lines, "a\nb\nc" is
        // cut after the second break, giving "a\nb\n".
        if (++taken == lines)
            return at;
    }
    return text.size();
}

// Cuts the text at byte `end`, which must be a character boundary, and limits the ranges to it. A
// link that crosses the cut keeps its whole target and only its range gets shorter: with end 10, a
// link over 6..14 becomes 6..10.
LinkedText clip_linked_text(const LinkedText& text, std::size_t end) {
    if (end >= text.text.size())
        return text;
    LinkedText clipped;
    clipped.text = text.text.substr(0, end);
    for (const ContentLink& link : text.links) {
        // Stopping here relies on links being sorted by start. The highlights below are tested one
        // by one and need no order for this step.
        if (link.start >= end)
            break;
        ContentLink kept = link;
        kept.end = std::min(kept.end, end);
        clipped.links.push_back(std::move(kept));
    }
    for (const auto& [start, stop] : text.highlights) {
        if (start < end)
            clipped.highlights.emplace_back(start, std::min(stop, end));
    }
    return clipped;
}

// 0, the text length and the given ranges' ends, sorted and de-duplicated, none past the text.
std::vector<std::size_t> boundaries(const LinkedText& text,
                                    std::span<const ColorLiteral> literals) {
    std::vector<std::size_t> cuts;
    cuts.reserve(2 + 2 * (text.links.size() + text.highlights.size() + literals.size()));
    cuts.push_back(0);
    cuts.push_back(text.text.size());
    for (const ContentLink& link : text.links) {
        cuts.push_back(link.start);
        cuts.push_back(link.end);
    }
    for (const auto& [start, end] : text.highlights) {
        cuts.push_back(start);
        cuts.push_back(end);
    }
    for (const ColorLiteral& literal : literals) {
        cuts.push_back(literal.start);
        cuts.push_back(literal.end);
    }
    // Clamping comes before sorting and removing duplicates, so that ends past the text merge with
    // the text length. For 10 bytes with a link 2..5 and a highlight 4..12 the cuts are 0, 2, 4,
    // 5, 10. An empty text leaves the single cut 0, which makes no segment.
    for (std::size_t& cut : cuts)
        cut = std::min(cut, text.text.size());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// Walks ranges sorted by start: the index of the first range containing each ascending offset.
template <class Range, class Start, class End>
class ContainingRange {
public:
    // The ranges are borrowed, so the text they come from must outlive this object.
    ContainingRange(std::span<const Range> ranges, Start start, End end)
        : ranges_(ranges), start_(start), end_(end) {}
    // Offsets must not decrease from one call to the next, since skipped ranges are not looked at
    // again. Ranges are half-open: a range 2..5 contains 2 and 4 but not 5. When ranges overlap,
    // the one with the lower index wins.
    std::optional<std::size_t> at(std::size_t offset) {
        while (next_ < ranges_.size() && end_(ranges_[next_]) <= offset)
            ++next_;
        // Ranges before `next_` end at or before the offset; a later one may still start past
        // an empty or overlapping one, so look on until the starts pass the offset.
        for (std::size_t i = next_; i < ranges_.size() && start_(ranges_[i]) <= offset; ++i) {
            if (offset < end_(ranges_[i]))
                return i;
        }
        return std::nullopt;
    }

private:
    std::span<const Range> ranges_;
    Start start_;
    End end_;
    // Only moves forward, which makes a whole pass over ascending offsets linear in the number of
    // ranges.
    std::size_t next_ = 0;
};

// The span is written out because the class deduces its range type from a span parameter, and a
// vector would not match it.
auto link_finder(const LinkedText& text) {
    return ContainingRange(
        std::span<const ContentLink>(text.links), [](const ContentLink& l) { return l.start; },
        [](const ContentLink& l) { return l.end; });
}

auto highlight_finder(const LinkedText& text) {
    using Pair = std::pair<std::size_t, std::size_t>;
    return ContainingRange(
        std::span<const Pair>(text.highlights), [](const Pair& p) { return p.first; },
        [](const Pair& p) { return p.second; });
}

// The text's colour literals, none crossing a link or highlight boundary.
std::vector<ColorLiteral> literals_between_cuts(const LinkedText& text) {
    const std::vector<std::size_t> cuts = boundaries(text, {});
    return find_color_literals_in_segments(text.text, cuts);
}

const ThemeTokens& palette_of(const ThemeVariants& themes, bool dark) {
    return dark ? themes.dark : themes.light;
}

// The two renderings pass different prefixes, and the suffix keeps a primary and a secondary body
// with the same id apart: prefix "native-inline-" and id "a" give "native-inline-a-primary".
std::string body_id(std::string_view prefix, std::string_view id, bool secondary) {
    std::string out(prefix);
    out.append(id);
    out.append(secondary ? "-secondary" : "-primary");
    return out;
}

// line_height is a multiple of the font size, not pixels: a 14 px font at 1.5 with three lines
// gives 63 px.
float body_max_height(const InlineFlowStyle& style) {
    return style.font_size * style.line_height * static_cast<float>(shown_lines(style));
}

// ----- the swatch rendering

AnyElement swatch_rendering(std::string_view id, bool secondary, const LinkedText& text,
                            std::span<const ColorLiteral> literals, const InlineFlowStyle& style,
                            const ThemeVariants& themes, bool dark, LinkOpenCallback open,
                            HoverTargetSinkPtr sink) {
    const ThemeTokens& theme = palette_of(themes, dark);
    const float max_height = body_max_height(style);
    InlineFlowArgs args;
    args.id = uikit::element_id("inline-flow");
    args.fragments = build_color_inline_fragments(text, literals);
    args.style = style;
    args.colors.text = theme_color_hsla(secondary ? theme.text_secondary : theme.text);
    args.colors.link = theme_color_hsla(theme.accent);
    args.colors.highlight = theme_color_hsla(theme.selected);
    args.colors.button_text = theme_color_hsla(theme.surface);
    uikit::Hsla border = theme_color_hsla(theme.border_secondary);
    border.a *= 0.55f;
    args.colors.swatch_border = border;
    // The same height goes to the flow and to the div around it, so the ellipsis and the clipping
    // go by one limit.
    args.max_height = max_height;
    args.preserve_whitespace = true;
    args.ellipsis = true;
    InlineLinkActions actions;
    actions.text = text.text;
    // Targets are pushed in the order of text.links because the fragments refer to a link by its
    // index there. Skipping or sorting entries here would open the wrong target.
    actions.targets.reserve(text.links.size());
    for (const ContentLink& link : text.links)
        actions.targets.push_back({link.kind, link.target});
    actions.open = std::move(open);
    args.link_actions = std::move(actions);
    args.sink = std::move(sink);
    args.themes = themes;
    args.dark = dark;
    return uikit::div()
        .id(body_id("native-color-inline-", id, secondary))
        .w_full()
        .text_size(style.font_size)
        .line_height(style.line_height)
        .max_h(uikit::px(max_height))
        .overflow_hidden()
        .child(inline_flow_element(std::move(args)));
}

// ----- the plain rendering

// Element state of a plain body: the text it was hovered in and the hovered link.
struct LinkState {
    // Compared on each prepaint; a different text clears the hovered index, which would otherwise
    // point at an unrelated link of the new text.
    std::string text;
    // Held through a shared pointer so that the element state and the hover listener set up in
    // paint work on the same cell.
    HoveredLinkCell hovered = std::make_shared<std::optional<std::size_t>>();
};

// The framework's text element of a body with the hovered link's "Open" button over it.
class InlineLinkElement final : public uikit::Element {
public:
    InlineLinkElement(uikit::ElementId id, AnyElement body, uikit::TextLayout layout,
                      std::string text, std::vector<ContentLink> links, uikit::Rgba link_color,
                      uikit::Rgba button_text, LinkOpenCallback open, HoverTargetSinkPtr sink)
        : id_(std::move(id)),
          body_(std::move(body)),
          layout_(std::move(layout)),
          text_(std::move(text)),
          links_(std::move(links)),
          link_color_(link_color),
          button_text_(button_text),
          open_(std::move(open)),
          sink_(std::move(sink)) {}

    std::optional<uikit::ElementId> id() const override { return id_; }

    uikit::LayoutId request_layout(Window& window, App& app) override {
        return body_.request_layout(window, app);
    }

    // Decides whether this frame has an "Open" button and places it at the start of the hovered
    // link. The body goes first because the position of the link is read from its layout.
    void prepaint(Bounds bounds, Window& window, App& app) override {
        body_.prepaint(window, app);
        auto state = window.element_state<LinkState>(window.global_element_id());
        if (state->text != text_) {
            state->text = text_;
            *state->hovered = std::nullopt;
        }
        hovered_ = state->hovered;
        // Cleared before the early returns below, so that each of them leaves the frame without a
        // button.
        button_ = AnyElement();
        button_bounds_.reset();
        const std::optional<std::size_t> link = *hovered_;
        // The index is checked even though a changed text resets it: the same text may come back
        // with fewer links.
        if (!link || *link >= links_.size())
            return;
        const std::optional<uikit::Point> at = layout_.position_for_index(links_[*link].start);
        if (!at)
            return;
        // At most 40 px wide but no wider than the body, and at least 18 px high: a 30 px body
        // with 21 px lines gets a button of 30 x 21.
        const uikit::Size size{std::min(bounds.size.width, 40.0f),
                               std::max(layout_.line_height(), 18.0f)};
        const Bounds button{*at, size};
        // A link that starts outside the body's bounds, for example below the last visible line,
        // gets no button.
        if (!button.intersects(bounds))
            return;
        // The request holds its own copy of the target and text, and the callback is copied too,
        // so the click handler does not refer back to this element.
        LinkOpenRequest request{links_[*link].kind, links_[*link].target, text_};
        button_ = link_open_button(uikit::element_id("open-inline-link", *link), size, link_color_,
                                   button_text_,
                                   [open = open_, request = std::move(request)](Window& w, App& a) {
                                       if (open)
                                           open(request, w, a);
                                   });
        button_bounds_ = button;
        button_.prepaint_as_root(button.origin, size, window, app);
    }

    // The body is painted first and the button last, so that the button covers the text. Relies on
    // prepaint of the same frame for the hover cell, the button and its bounds.
    void paint(Bounds bounds, Window& window, App& app) override {
        body_.paint(window, app);
        if (sink_ && layout_.is_laid_out()) {
            // Only the part inside the current clip is reported, and nothing when that part has no
            // area.
            const Bounds visible = layout_.bounds()->intersect(window.content_mask().bounds);
            if (visible.size.width > 0 && visible.size.height > 0)
                sink_->report_hover_target("step-text", 0, true, visible);
        }
        if (!links_.empty()) {
            std::vector<LinkHitRegion> regions;
            // A link can cover several boxes, for instance when it wraps; each box carries the
            // same link index, so hovering one of them means the whole link.
            for (std::size_t i = 0; i < links_.size(); ++i) {
                for (const Bounds& b : layout_.bounds_for_range(links_[i].start, links_[i].end))
                    regions.push_back({b, i});
            }
            listen_link_hover(window, std::move(regions), hovered_, bounds, button_bounds_);
        }
        if (!button_.is_empty())
            button_.paint(window, app);
    }

private:
    uikit::ElementId id_;
    AnyElement body_;
    uikit::TextLayout layout_;
    std::string text_;
    std::vector<ContentLink> links_;
    uikit::Rgba link_color_;
    uikit::Rgba button_text_;
    LinkOpenCallback open_;
    HoverTargetSinkPtr sink_;
    // This frame's hover cell and button.
    HoveredLinkCell hovered_;
    AnyElement button_;
    // Set only together with button_, and passed to the hover listener along with the link
    // regions.
    std::optional<Bounds> button_bounds_;
};

AnyElement plain_rendering(std::string_view id, bool secondary, const LinkedText& text,
                           const InlineFlowStyle& style, const ThemeVariants& themes, bool dark,
                           LinkOpenCallback open, HoverTargetSinkPtr sink) {
    const ThemeTokens& theme = palette_of(themes, dark);
    const uikit::Rgba accent = theme_color_hsla(theme.accent);
    const uikit::Rgba selected = theme_color_hsla(theme.selected);
    std::vector<uikit::TextHighlight> highlights;
    for (const LinkRun& run : build_link_runs(text)) {
        // Plain runs need no entry; they keep the style inherited from the container.
        if (!run.linked && !run.highlighted)
            continue;
        uikit::HighlightStyle look;
        if (run.linked) {
            look.color = accent;
            look.underline = uikit::UnderlineStyle{accent, 1, false};
        }
        // Not an alternative to the link look: a run that is both linked and highlighted gets
        // accent colour, underline and background.
        if (run.highlighted)
            look.background_color = selected;
        highlights.push_back({run.start, run.end, look});
    }
    uikit::StyledText body = uikit::text(text.text).with_highlights(std::move(highlights));
    // Taken before the body is moved into the container. The element needs this handle later to
    // find link positions and boxes.
    uikit::TextLayout layout = body.layout();
    // Limited before narrowing, since a plain cast would wrap: 4,294,967,296 lines would turn into
    // a clamp of 0.
    const auto clamp = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(shown_lines(style), std::numeric_limits<std::uint32_t>::max()));
    // A column: the text takes the body's width and wraps to it (a word longer than the width
    // wraps anywhere) instead of asking for its widest word.
    AnyElement container(uikit::div()
                             .flex()
                             .flex_col()
                             .text_size(style.font_size)
                             .line_height(style.line_height)
                             .line_clamp(clamp)
                             .max_h(uikit::px(body_max_height(style)))
                             .overflow_hidden()
                             .child(std::move(body)));
    return InlineLinkElement(uikit::element_id(body_id("native-inline-", id, secondary)),
                             std::move(container), std::move(layout), text.text, text.links, accent,
                             theme_color_hsla(theme.surface), std::move(open), std::move(sink));
}

// `swatches` is separate from `literals` because it can be true while `literals` is empty, when
// the only literals of the text lie past the cut.
AnyElement render_shown_text(std::string_view id, bool secondary, const LinkedText& shown,
                             std::span<const ColorLiteral> literals, bool swatches,
                             const InlineFlowStyle& style, const ThemeVariants& themes, bool dark,
                             LinkOpenCallback open, HoverTargetSinkPtr sink) {
    if (swatches)
        return swatch_rendering(id, secondary, shown, literals, style, themes, dark,
                                std::move(open), std::move(sink));
    return plain_rendering(id, secondary, shown, style, themes, dark, std::move(open),
                           std::move(sink));
}

}  // namespace

// Uses the same cut as render_text_body, so for an equal text and style it returns exactly the
// text that body lays out.
LinkedText visible_text_prefix(const LinkedText& text, const InlineFlowStyle& style) {
    return clip_linked_text(text, visible_prefix_end(text.text, style));
}

AnyElement render_text_body(std::string_view id, bool secondary, const LinkedText& text,
                            const InlineFlowStyle& style, const ThemeVariants& themes, bool dark,
                            LinkOpenCallback open, HoverTargetSinkPtr sink) {
    const std::size_t end = visible_prefix_end(text.text, style);
    if (end >= text.text.size())
        return render_text_body_uncut(id, secondary, text, style, themes, dark, std::move(open),
                                      std::move(sink));
    const LinkedText shown = clip_linked_text(text, end);
    // Searched in the clipped text, so that the offsets fit it and no literal reaches past its
    // end.
    const std::vector<ColorLiteral> literals = literals_between_cuts(shown);
    bool swatches = !literals.empty();
    // A 40 KiB text whose only literal lies past the cut still gets the swatch rendering, just
    // without a swatch; a 100 KiB one gets the plain rendering. The search of the whole text is
    // skipped once the shown part has a literal.
    if (!swatches && text.text.size() <= kLiteralProbeBytes)
        swatches = !literals_between_cuts(text).empty();
    return render_shown_text(id, secondary, shown, literals, swatches, style, themes, dark,
                             std::move(open), std::move(sink));
}

// Applies no byte budget: the whole text goes into the layout and only the line and height limits
// restrict what is seen. Meant for text already known to be short enough, as when render_text_body
// finds nothing to cut.
AnyElement render_text_body_uncut(std::string_view id, bool secondary, const LinkedText& text,
                                  const InlineFlowStyle& style, const ThemeVariants& themes,
                                  bool dark, LinkOpenCallback open, HoverTargetSinkPtr sink) {
    const std::vector<ColorLiteral> literals = literals_between_cuts(text);
    return render_shown_text(id, secondary, text, literals, !literals.empty(), style, themes, dark,
                             std::move(open), std::move(sink));
}

// Turns each segment between two cuts into a swatch, a linked text or plain text with explicit
// breaks. Literals must be sorted by start. For "a #fff b" with a literal at 2..6 the cuts are 0,
// 2, 6, 8 and the fragments are "a ", a swatch and " b".
std::vector<InlineFragment> build_color_inline_fragments(const LinkedText& text,
                                                         std::span<const ColorLiteral> literals) {
    const std::vector<std::size_t> cuts = boundaries(text, literals);
    auto links = link_finder(text);
    auto highlights = highlight_finder(text);
    std::size_t next_literal = 0;
    std::vector<InlineFragment> fragments;
    const std::string_view body = text.text;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const std::size_t a = cuts[i];
        const std::size_t b = cuts[i + 1];
        // Looking up the segment's first byte is enough, because every range start and end is a
        // cut and so nothing changes inside a segment.
        const std::optional<std::size_t> link = links.at(a);
        const bool highlighted = highlights.at(a).has_value();
        // Segments ascend, so a literal that starts before this one cannot match a later segment
        // either.
        while (next_literal < literals.size() && literals[next_literal].start < a)
            ++next_literal;
        const ColorLiteral* literal = nullptr;
        for (std::size_t l = next_literal; l < literals.size() && literals[l].start == a; ++l) {
            // Only a literal that fills the segment exactly becomes a swatch. One split by a link
            // or highlight boundary has no such segment and stays text.
            if (literals[l].end == b) {
                literal = &literals[l];
                break;
            }
        }
        const std::string_view segment = body.substr(a, b - a);
        if (literal != nullptr) {
            fragments.emplace_back(InlineAtomicFragment{
                link, highlighted, InlineSwatchAtom{literal->text, a, b, literal->color}});
        } else if (link) {
            // A linked segment never holds a line break.
            fragments.emplace_back(
                InlineTextFragment{link, highlighted, collapse_ascii_whitespace(segment)});
        } else {
            // Splits plain text at its line breaks: "ab\n\ncd" gives "ab", two breaks and "cd". No
            // empty text fragment is made between neighbouring breaks or at either end.
            std::size_t start = 0;
            std::size_t at = 0;
            while (at < segment.size()) {
                const std::size_t length = line_break_length(segment, at);
                if (length == 0) {
                    ++at;
                    continue;
                }
                if (at > start)
                    fragments.emplace_back(InlineTextFragment{
                        std::nullopt, highlighted, std::string(segment.substr(start, at - start))});
                fragments.emplace_back(InlineLineBreak{});
                at += length;
                start = at;
            }
            if (start < segment.size())
                fragments.emplace_back(InlineTextFragment{std::nullopt, highlighted,
                                                          std::string(segment.substr(start))});
        }
    }
    return fragments;
}

// The runs cover the text in order without gaps, and an empty text has none. For 10 bytes with a
// link 2..5 and a highlight 4..8 they are 0..2 plain, 2..4 linked, 4..5 both, 5..8 highlighted and
// 8..10 plain.
std::vector<LinkRun> build_link_runs(const LinkedText& text) {
    const std::vector<std::size_t> cuts = boundaries(text, {});
    auto links = link_finder(text);
    auto highlights = highlight_finder(text);
    std::vector<LinkRun> runs;
    runs.reserve(cuts.size());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const std::size_t a = cuts[i];
        runs.push_back({a, cuts[i + 1], links.at(a).has_value(), highlights.at(a).has_value()});
    }
    return runs;
}

}  // namespace qm
