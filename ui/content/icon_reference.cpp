#include "ui/content/icon_reference.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kDefaultIcon = "fa:Light_ListOl";
constexpr std::string_view kFontPrefix = "fa:";

bool is_name_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '_' || is_ascii_letter(u) || is_ascii_digit(u);
}

// Whether the text (after an optional "fa:") names a glyph: style "_" name, optionally
// followed by one ":" and an unchecked rest such as a colour.
bool is_font_icon(std::string_view text) {
    std::string_view body = starts_with_ascii_ci(text, kFontPrefix) ? text.substr(3) : text;
    const std::size_t cut = body.find(':');
    if (cut != std::string_view::npos) {
        if (cut + 1 == body.size() || body.find(':', cut + 1) != std::string_view::npos) {
            return false;
        }
        body = body.substr(0, cut);
    }
    const std::size_t underscore = body.find('_');
    if (underscore == std::string_view::npos) {
        return false;
    }
    const std::string_view style = body.substr(0, underscore);
    const std::string_view name = body.substr(underscore + 1);
    constexpr std::array<std::string_view, 4> kStyles{"regular", "brands", "solid", "light"};
    const bool known_style = std::ranges::any_of(
        kStyles, [&](std::string_view known) { return equals_ascii_ci(style, known); });
    return known_style && !name.empty() && std::ranges::all_of(name, is_name_byte);
}

}  // namespace

IconSpec parse_icon_spec(std::string_view text) {
    const std::string_view trimmed = trim_whitespace_and_bom(text);
    if (trimmed.empty()) {
        return {IconSpecKind::FontIcon, std::string(kDefaultIcon)};
    }
    if (is_font_icon(trimmed)) {
        return {IconSpecKind::FontIcon, starts_with_ascii_ci(trimmed, kFontPrefix)
                                            ? std::string(trimmed)
                                            : std::string(kFontPrefix) + std::string(trimmed)};
    }
    std::string_view address = trimmed;
    if (starts_with_ascii_ci(address, "url:")) {
        address = trim_whitespace_and_bom(address.substr(4));
    }
    // Only the lower-case schemes are addresses; anything else is a local name.
    if (address.starts_with("http://") || address.starts_with("https://")) {
        return {IconSpecKind::Remote, std::string(address)};
    }
    if (address.starts_with("//")) {
        return {IconSpecKind::Remote, "https:" + std::string(address)};
    }
    if (starts_with_ascii_ci(trimmed, "icon:")) {
        return {IconSpecKind::Local, std::string(trim_whitespace_and_bom(trimmed.substr(5)))};
    }
    return {IconSpecKind::Local, std::string(trimmed)};
}

}  // namespace qm
