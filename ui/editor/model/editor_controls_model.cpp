#include "ui/editor/model/editor_controls_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ui/theme/theme_colors.h"

namespace qm {

CharLineCount count_chars_and_lines(std::string_view text) {
    if (text.empty())
        return {};
    // Counted eight bytes at a time: the counter is redrawn with every frame of a text that can
    // hold megabytes. A scalar value starts at every byte that is not a continuation byte
    // (10xxxxxx: the top bit set and the next one clear). Each step adds its continuation bytes
    // and its line feeds to two sets of eight byte-wide lanes, which are summed before any lane
    // can overflow.
    constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
    constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kEvenLanes = 0x00FF00FF00FF00FFULL;
    const auto sum_lanes = [&](std::uint64_t lanes) {
        const std::uint64_t pairs = (lanes & kEvenLanes) + ((lanes >> 8) & kEvenLanes);
        return static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
    };
    std::size_t continuation = 0;
    std::size_t line_feeds = 0;
    std::uint64_t continuation_lanes = 0;
    std::uint64_t line_feed_lanes = 0;
    int steps = 0;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        continuation_lanes += ((word & ~(word << 1)) >> 7) & kLowBits;
        // A byte of `feeds` is zero exactly where the text has a line feed; its top bit stays
        // clear only there.
        const std::uint64_t feeds = word ^ (kLowBits * '\n');
        line_feed_lanes += (~(((feeds & kLowSeven) + kLowSeven) | feeds) >> 7) & kLowBits;
        if (++steps == 255) {
            continuation += sum_lanes(continuation_lanes);
            line_feeds += sum_lanes(line_feed_lanes);
            continuation_lanes = line_feed_lanes = 0;
            steps = 0;
        }
    }
    continuation += sum_lanes(continuation_lanes);
    line_feeds += sum_lanes(line_feed_lanes);
    for (; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        continuation += (byte & 0xC0) == 0x80;
        line_feeds += byte == '\n';
    }
    CharLineCount count{text.size() - continuation, 1 + line_feeds};
    // A CR alone breaks a line too; in a CR LF pair the LF counted it.
    for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
         cr = text.find('\r', cr + 1)) {
        if (cr + 1 >= text.size() || text[cr + 1] != '\n')
            ++count.lines;
    }
    return count;
}

std::string_view clip_kind_icon(std::string_view kind) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kIcons{{
        {"TextClipItem", "text.svg"},
        {"HtmlClipItem", "code.svg"},
        {"CmdClipItem", "code.svg"},
        {"FileClipItem", "file.svg"},
        {"ImageClipItem", "image.svg"},
        {"LinkClipItem", "link.svg"},
        {"StepClipItem", "list.svg"},
        {"ActionClipItem", "play.svg"},
        {"FavoriteClipItem", "folder-closed.svg"},
    }};
    for (const auto& [name, icon] : kIcons) {
        if (name == kind)
            return icon;
    }
    return "clipboard.svg";
}

uikit::Hsla hover_fade_background(uikit::Hsla base, uikit::Hsla hover, float fade) {
    return lerp_hsla(base, hover, std::clamp(fade, 0.0f, 1.0f));
}

uikit::Hsla lighten_for_hover(uikit::Hsla color) {
    const uikit::Rgba rgb = color.to_rgba();
    const auto lift = [](float channel) {
        return std::min(std::clamp(channel, 0.0f, 1.0f) * 1.08f, 1.0f);
    };
    return rgb_to_hsla(lift(rgb.r), lift(rgb.g), lift(rgb.b), color.a);
}

}  // namespace qm
