#include "ui/editor/model/editor_controls_model.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ui/theme/theme_colors.h"

namespace qm {

CharLineCount count_chars_and_lines(std::string_view text) {
    if (text.empty())
        return {};
    CharLineCount count{0, 1};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80)
            ++count.chars;
        if (byte == '\n') {
            ++count.lines;
        } else if (byte == '\r') {
            // A CR LF pair is one break: the LF that follows counts it.
            if (i + 1 >= text.size() || text[i + 1] != '\n')
                ++count.lines;
        }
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
