/*
 * Finds the web links of a preview text, lays the text out with them coloured and underlined, and
 * maps a point back to a link. The text is converted to UTF-8 and searched once, and each link is
 * recorded twice: in UTF-16 units for callers and in bytes for the canvas. Measuring tests for
 * links first, then builds layouts until one fits. The last layout built stays in the caller's
 * state, and that is the one hit-testing reads.
 */
#include "ui/native_popup/hover_text_links.h"

#include <algorithm>
#include <cmath>

#include "core/link_finder/link_finder.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

struct FoundLinks {
    std::vector<HoverLink> links;
    std::vector<std::pair<std::size_t, std::size_t>> bytes;
};

// The links of the UTF-8 form of a preview text, with their byte ranges in it.
FoundLinks find_links_in(const std::string& utf8, bool truncated) {
    // Links must end at or before this byte. In a truncated text whose last white space is the
    // single byte 13, the boundary is 14: a link ending at 13 stays, while one ending at 24 may be
    // cut short and is dropped.
    std::size_t boundary = utf8.size();
    if (truncated) {
        boundary = 0;
        for (std::size_t i = 0; i < utf8.size();) {
            const Utf8Char c = decode_utf8_at(utf8, i);
            i += c.length;
            if (is_unicode_whitespace(c.code_point))
                boundary = i;
        }
    }
    FoundLinks found;
    for (ContentLink& link : find_content_links(utf8)) {
        if (link.kind != ContentLinkKind::Web || link.end > boundary)
            continue;
        // Bytes and UTF-16 units drift apart after non-ASCII text: behind one emoji of 4 bytes and
        // 2 units, a link at byte 4 starts at unit 2.
        const std::size_t start = utf16_length(std::string_view(utf8).substr(0, link.start));
        const std::size_t length =
            utf16_length(std::string_view(utf8).substr(link.start, link.end - link.start));
        found.bytes.emplace_back(link.start, link.end);
        found.links.push_back(HoverLink{std::move(link.target), static_cast<std::uint32_t>(start),
                                        static_cast<std::uint32_t>(length)});
    }
    return found;
}

// NaN and infinity give `at_least`. The upper clamp comes before the cast because converting an
// out-of-range double to an integer is undefined. With `at_least` 16, 12.2 gives 16 and 40.1 gives
// 41.
std::int32_t round_up_to_int(float value, std::int32_t at_least) {
    if (!std::isfinite(value))
        return at_least;
    const double up = std::ceil(static_cast<double>(value));
    return std::max(at_least, static_cast<std::int32_t>(std::min(up, 2147483647.0)));
}

}  // namespace

std::vector<HoverLink> find_hover_links(std::u16string_view text, bool truncated) {
    return find_links_in(to_utf8(text), truncated).links;
}

uikit::Rgba hover_text_color(bool dark) {
    return dark ? uikit::Rgba{0.94f, 0.94f, 0.94f, 1} : uikit::Rgba{0.11f, 0.11f, 0.11f, 1};
}

uikit::Rgba hover_link_color(bool dark) {
    return dark ? uikit::Rgba{0.4f, 0.7f, 1.0f, 1} : uikit::Rgba{0, 0.35f, 0.8f, 1};
}

bool hover_text_has_links(HoverLinkTextState& state, std::u16string_view text, bool truncated) {
    // A kept "no links" counts as an answer too, so a plain text is not searched again on every
    // call.
    if (state.link_test && state.link_test->truncated == truncated && state.link_test->text == text)
        return state.link_test->has_links;
    HoverLinkTextState::LinkTest test{std::u16string(text), truncated, false};
    test.has_links = !find_hover_links(text, truncated).empty();
    state.link_test = std::move(test);
    return state.link_test->has_links;
}

const HoverLinkLayout& build_hover_link_layout(HoverLinkTextState& state, std::u16string_view text,
                                               std::int32_t max_width, std::int32_t font_size,
                                               bool truncated, bool dark) {
    const std::int32_t width = std::max(max_width, 1);
    const std::int32_t size = std::max(font_size, 1);
    if (state.layout && state.layout->width == width && state.layout->font_size == size &&
        state.layout->truncated == truncated && state.layout->dark == dark &&
        state.layout->text == text)
        return *state.layout;

    std::string utf8 = to_utf8(text);
    std::vector<HoverLink> links;
    std::vector<std::pair<std::size_t, std::size_t>> bytes;
    // Only the width, size or theme changed, so the search is skipped. The links are copied, not
    // moved, because the old layout stays in the state until the new one is ready.
    if (state.layout && state.layout->truncated == truncated && state.layout->text == text) {
        links = state.layout->links;
        bytes = state.link_bytes;
    } else {
        FoundLinks found = find_links_in(utf8, truncated);
        links = std::move(found.links);
        bytes = std::move(found.bytes);
    }
    std::vector<uikit::CanvasTextRange> ranges;
    ranges.reserve(bytes.size());
    for (const auto& [begin, end] : bytes)
        ranges.push_back(uikit::CanvasTextRange{begin, end, hover_link_color(dark), true});
    uikit::CanvasTextLayout layout(
        std::move(utf8), uikit::CanvasFont{std::string(kHoverFontFamily), static_cast<float>(size)},
        static_cast<float>(width), hover_text_color(dark), std::move(ranges));
    // Taken now, as the layout is moved into the state below.
    const uikit::Size measured = layout.size();
    // `text` must not be a view of the old layout's own string: this destroys it before the text
    // is copied.
    state.layout.reset();
    state.layout.emplace(HoverLinkLayout{
        std::u16string(text), truncated, width, size, dark, std::move(links), std::move(layout),
        round_up_to_int(measured.width, size), round_up_to_int(measured.height, size)});
    state.link_bytes = std::move(bytes);
    return *state.layout;
}

std::optional<std::pair<std::int32_t, std::int32_t>> measure_hover_link_text(
    HoverLinkTextState& state, std::u16string_view text, std::int32_t max_width,
    std::int32_t font_size, bool truncated, bool dark) {
    if (!hover_text_has_links(state, text, truncated))
        return std::nullopt;
    const HoverLinkLayout& widest =
        build_hover_link_layout(state, text, max_width, font_size, truncated, dark);
    // Copied out now because `widest` refers to the state's single layout, which the next build
    // replaces.
    const std::int32_t wrapped = widest.measured_width;
    const std::size_t lines = widest.layout.lines().size();
    // A text measuring 180 under a limit of 400 gets 180. The measured width is never below the
    // font size, so the limit still has to cap it for very narrow popups.
    std::int32_t width = std::max(std::min(max_width, wrapped), 1);
    const HoverLinkLayout* layout =
        &build_hover_link_layout(state, text, width, font_size, truncated, dark);
    // Line breaking counts the overhang of a line's last glyph past its advance, so a text laid
    // out exactly as wide as it measured can break once more: widen it by the pixels that takes.
    for (std::int32_t extra = 0;
         extra < font_size && width < max_width && layout->layout.lines().size() > lines; ++extra)
        layout = &build_hover_link_layout(state, text, ++width, font_size, truncated, dark);
    // The state now holds the layout of exactly this width, so painting with the same arguments
    // reuses it.
    return std::pair{width, layout->measured_height};
}

// The pointer refers into the state's layout and is valid only until the next rebuild.
const HoverLink* hover_link_at(const HoverLinkTextState& state, uikit::Point point) {
    if (!state.layout)
        return nullptr;
    const uikit::CanvasTextLayout& layout = state.layout->layout;
    const std::optional<std::size_t> byte = layout.character_at(point);
    if (!byte)
        return nullptr;
    const std::size_t position = utf16_length(std::string_view(layout.text()).substr(0, *byte));
    for (const HoverLink& link : state.layout->links) {
        // The end is exclusive: start 5 and length 3 cover units 5 to 7. Adding as size_t keeps
        // the sum from wrapping at 32 bits where size_t is wider.
        if (link.start <= position && position < std::size_t(link.start) + link.length)
            return &link;
    }
    return nullptr;
}

}  // namespace qm
