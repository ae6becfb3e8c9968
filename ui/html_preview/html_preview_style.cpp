/*
 * Turns one element's tag, attributes and inline CSS into a text style, starting from the style of
 * its parent. compute_html_text_style drives it: the parent's style is copied, then the tag rules,
 * the presentational attributes and the style attribute write over it in that order, so the later
 * source wins. The value parsers return an empty optional for text they can't read, and most
 * callers then keep what the style already held. Keywords are compared exactly, so text has to be
 * lowered before it reaches them. Nothing is shared between calls beyond constant tables, so a
 * tree has to be styled from parent to child.
 */
#include "ui/html_preview/html_preview_style.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

float clamp_font_size(float size) {
    return std::clamp(size, kHtmlMinFontSize, kHtmlMaxFontSize);
}

// Relative sizes need a number even when no ancestor set one, hence the fallback to the preview's
// base size.
float base_font_size(const HtmlTextStyle& parent) {
    return parent.font_size.value_or(kHtmlBaseFontSize);
}

// A 32-bit float as the standard reader spells it (an optional sign, decimal or exponent
// notation), the whole text and nothing else. A value beyond the range of a double is refused;
// one beyond a float's range becomes infinite or zero, which the callers' range check refuses.
std::optional<float> parse_float_text(std::string_view text) {
    // from_chars refuses a leading "+"; a second sign after it stays refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        // "+12" becomes "12", while "+-5" keeps its plus and is refused below.
        text.remove_prefix(1);
    }
    // A bare unit such as "px" arrives here as empty text once its suffix is cut off.
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // Requiring the parse to end at the last character refuses leftovers such as "12abc", or "12 "
    // from "12 px".
    if (error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

struct SizeKeyword {
    std::string_view name;
    float size;
};

// Absolute pixel sizes, independent of the parent's size. The names are matched exactly, in lower
// case.
constexpr std::array<SizeKeyword, 7> kSizeKeywords{{
    {"xx-small", 9.0f},
    {"x-small", 10.0f},
    {"small", 12.0f},
    {"medium", 14.0f},
    {"large", 18.0f},
    {"x-large", 24.0f},
    {"xx-large", 32.0f},
}};

// A suffix and how the number before it is scaled; parse_css_font_size holds the arithmetic for
// each kind.
struct SizeUnit {
    std::string_view suffix;
    enum class Kind : std::uint8_t { Rem, Em, Percent, Point, Pixel } kind;
};

// Tried in this order: "rem" before "em", which it ends with.
constexpr std::array<SizeUnit, 5> kSizeUnits{{
    {"rem", SizeUnit::Kind::Rem},
    {"em", SizeUnit::Kind::Em},
    {"%", SizeUnit::Kind::Percent},
    {"pt", SizeUnit::Kind::Point},
    {"px", SizeUnit::Kind::Pixel},
}};

// The pixel sizes of a `font` element's size 1..7.
constexpr std::array<float, 7> kFontElementSizes{10.0f, 13.0f, 16.0f, 18.0f, 24.0f, 32.0f, 48.0f};

// h1 .. h6 as multiples of the parent's size.
constexpr std::array<float, 6> kHeadingScales{2.0f, 1.5f, 1.17f, 1.0f, 0.83f, 0.67f};

// The heading level of h1 .. h6, or 0.
int heading_level(std::string_view tag) {
    // The digit test keeps other two-letter tags such as "hr" out; "h3" gives 3.
    if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
        return tag[1] - '0';
    }
    return 0;
}

bool is_one_of(std::string_view tag, std::initializer_list<std::string_view> names) {
    return std::ranges::find(names, tag) != names.end();
}

// At most one branch applies to a tag. The branches only switch things on or replace a value, so
// an element inside bold or italic text keeps what it inherited. `base` is the parent's size, not
// one already changed on this element.
void apply_tag_rules(std::string_view tag, float base, HtmlTextStyle& style) {
    if (is_one_of(tag, {"b", "strong", "th"})) {
        style.weight = 700;
    } else if (is_one_of(tag, {"i", "em", "dfn", "var", "cite"})) {
        style.italic = true;
    } else if (is_one_of(tag, {"u", "ins"})) {
        style.underline = true;
    } else if (is_one_of(tag, {"s", "del", "strike"})) {
        style.strikethrough = true;
    } else if (tag == "pre") {
        style.white_space = WhiteSpaceMode::Pre;
    } else if (const int level = heading_level(tag); level != 0) {
        // Level 2 reads index 1: under a 16 pixel parent an h2 gets 16 * 1.5 = 24 pixels before
        // clamping.
        style.font_size =
            clamp_font_size(base * kHeadingScales[static_cast<std::size_t>(level - 1)]);
        style.weight = 700;
    } else if (tag == "big") {
        style.font_size = parse_css_font_size("larger", base);
    } else if (tag == "small") {
        style.font_size = parse_css_font_size("smaller", base);
    } else if (tag == "mark") {
        style.background = Rgba8{255, 255, 0, 255};
    } else if (tag == "center") {
        style.align = TextAlign::Center;
    }
}

// A `font` element's size: 1..7, or relative to 3 when signed.
std::optional<float> font_element_size(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    const auto number = parse_decimal<std::int32_t>(trimmed);
    if (!number) {
        return std::nullopt;
    }
    std::int32_t level = *number;
    // The sign has to be read from the text, since the parsed number can't tell "+2" from "2". A
    // parsed -1 becomes level 2, which is 13 pixels.
    if (trimmed.starts_with('+') || trimmed.starts_with('-')) {
        // Adding 3 close to the top of the 32-bit range would be signed overflow, which is
        // undefined, so the sum saturates. Negative numbers can't overflow here.
        level = level > std::numeric_limits<std::int32_t>::max() - 3
                    ? std::numeric_limits<std::int32_t>::max()
                    : level + 3;
    }
    // Out-of-range levels go to the nearest end, 0 to 1 and 9 to 7, which also keeps the table
    // index valid.
    level = std::clamp(level, 1, 7);
    return kFontElementSizes[static_cast<std::size_t>(level - 1)];
}

void apply_font_element(const HtmlElement& element, HtmlTextStyle& style) {
    if (const auto color = html_attribute(element, "color")) {
        if (const auto parsed = parse_html_color(*color)) {
            style.color = parsed;
        }
    }
    if (const auto face = html_attribute(element, "face")) {
        // Assigned without a check, unlike color and size: a face that yields no usable name
        // clears the inherited family.
        style.font_family = parse_font_family(*face);
    }
    if (const auto size = html_attribute(element, "size")) {
        if (const auto pixels = font_element_size(*size)) {
            style.font_size = pixels;
        }
    }
}

// "bolder" and "lighter" give fixed weights and don't look at the parent's. Numbers outside 1 to
// 1000 are refused, which leaves the current weight in place.
std::optional<std::uint16_t> parse_font_weight(std::string_view value) {
    if (value == "bold" || value == "bolder") {
        return 700;
    }
    if (value == "normal") {
        return 400;
    }
    if (value == "lighter") {
        return 300;
    }
    const auto number = parse_decimal<std::uint16_t>(value);
    if (number && *number >= 1 && *number <= 1000) {
        return number;
    }
    return std::nullopt;
}

// The tokens of `text` between runs of Unicode white space, handed to `visit` in order.
template <typename Visit>
void for_each_token(std::string_view text, Visit&& visit) {
    // `start` is where the current token began. For "a  b" the first space hands over "a" and
    // moves `start` to 2; at the second space `i` equals `start`, so no empty token is reported.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Char ch = decode_utf8_at(text, i);
        if (is_unicode_whitespace(ch.code_point)) {
            if (i > start) {
                visit(text.substr(start, i - start));
            }
            start = i + ch.length;
        }
        i += ch.length;
    }
    // The last token has no white space after it to trigger the visit in the loop.
    if (text.size() > start) {
        visit(text.substr(start));
    }
}

// One declaration of the style attribute. `raw` is the value in its own letter case (only the
// family reads it); `value` is the same lowered.
void apply_declaration(std::string_view property, std::string_view raw, std::string_view value,
                       float base, HtmlTextStyle& style) {
    // An unknown property falls through without effect, and a value its parser refuses leaves the
    // earlier setting standing.
    if (property == "color") {
        if (const auto color = parse_html_color(value)) {
            style.color = color;
        }
    } else if (property == "background" || property == "background-color") {
        if (const auto color = parse_html_color(value)) {
            style.background = color;
        }
    } else if (property == "display") {
        // Any other display value leaves the flag as it is, so what lies inside a hidden element
        // stays hidden.
        if (value == "none") {
            style.hidden = true;
        }
    } else if (property == "visibility") {
        if (value == "hidden" || value == "collapse") {
            style.hidden = true;
        }
    } else if (property == "font-size") {
        if (const auto size = parse_css_font_size(value, base)) {
            style.font_size = size;
        }
    } else if (property == "font-style") {
        if (value == "italic" || value == "oblique") {
            style.italic = true;
        } else if (value == "normal") {
            style.italic = false;
        }
    } else if (property == "font-weight") {
        if (const auto weight = parse_font_weight(value)) {
            style.weight = *weight;
        }
    } else if (property == "font-family") {
        // An unusable name clears the family here too, as with a font element's face.
        style.font_family = parse_font_family(raw);
    } else if (property == "text-align") {
        if (const auto align = parse_text_align(value)) {
            style.align = *align;
        }
    } else if (property == "white-space") {
        // The wrapping differences between these values are not kept; what counts is that white
        // space is preserved.
        if (value == "pre" || value == "pre-wrap" || value == "break-spaces") {
            style.white_space = WhiteSpaceMode::Pre;
        } else if (value == "pre-line") {
            style.white_space = WhiteSpaceMode::PreLine;
        } else if (value == "normal" || value == "nowrap") {
            style.white_space = WhiteSpaceMode::Normal;
        }
    } else if (property == "text-decoration" || property == "text-decoration-line") {
        // The value may list several words, as in "underline line-through"; words for a colour or
        // a line style are passed over.
        for_each_token(value, [&](std::string_view token) {
            if (token == "underline") {
                style.underline = true;
            } else if (token == "line-through") {
                style.strikethrough = true;
            }
        });
    }
}

// The declarations of a style attribute, separated by ";", each "property: value"; one
// without ":" is skipped and a later one overrides an earlier one.
void apply_style_attribute(std::string_view text, float base, HtmlTextStyle& style) {
    constexpr std::string_view kImportant = "!important";
    while (true) {
        const std::size_t semicolon = text.find(';');
        const std::string_view declaration = text.substr(0, semicolon);
        // Splitting at the first colon lets the value itself contain more of them.
        if (const std::size_t colon = declaration.find(':'); colon != std::string_view::npos) {
            std::string_view raw = trim_unicode(declaration.substr(colon + 1));
            // The value parsers compare whole words, so the mark has to go first: "bold
            // !important" becomes "bold" after the second trim.
            if (raw.ends_with(kImportant)) {
                raw = trim_unicode(raw.substr(0, raw.size() - kImportant.size()));
            }
            const std::string property = ascii_lower(trim_unicode(declaration.substr(0, colon)));
            apply_declaration(property, raw, ascii_lower(raw), base, style);
        }
        // The last declaration needs no ";" after it. Leaving here is also what ends the loop:
        // npos + 1 wraps to 0, so the line below would remove nothing and the same text would be
        // read forever.
        if (semicolon == std::string_view::npos) {
            break;
        }
        text.remove_prefix(semicolon + 1);
    }
}

// The control characters a family name may not hold: C0, DEL and C1.
constexpr bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

// Returns the first attribute with exactly this name. An attribute with an empty value is still
// found, which differs from a missing one. The view points into the element and is valid only
// while that attribute stays unchanged.
std::optional<std::string_view> html_attribute(const HtmlElement& element, std::string_view name) {
    for (const HtmlPreviewAttribute& attribute : element.attributes) {
        if (attribute.local_name == name) {
            return std::string_view(attribute.value);
        }
    }
    return std::nullopt;
}

// Expects lower-case text. Relative forms scale `base`: with a base of 16, "150%" gives 24 and
// "1.5em" also 24. "12pt" gives 12 * 4 / 3 = 16 whatever the base, and a number without a unit
// counts as pixels.
std::optional<float> parse_css_font_size(std::string_view text, float base) {
    const std::string_view trimmed = trim_unicode(text);
    std::optional<float> size;
    if (trimmed == "smaller") {
        size = base * 0.8f;
    } else if (trimmed == "larger") {
        size = base * 1.2f;
    } else if (const auto keyword = std::ranges::find(kSizeKeywords, trimmed, &SizeKeyword::name);
               keyword != kSizeKeywords.end()) {
        size = keyword->size;
    } else {
        std::string_view number = trimmed;
        SizeUnit::Kind kind = SizeUnit::Kind::Pixel;
        for (const SizeUnit& unit : kSizeUnits) {
            if (trimmed.ends_with(unit.suffix)) {
                number = trimmed.substr(0, trimmed.size() - unit.suffix.size());
                kind = unit.kind;
                break;
            }
        }
        const auto value = parse_float_text(number);
        if (!value) {
            return std::nullopt;
        }
        switch (kind) {
            case SizeUnit::Kind::Rem:
                size = *value * kHtmlBaseFontSize;
                break;
            case SizeUnit::Kind::Em:
                size = *value * base;
                break;
            case SizeUnit::Kind::Percent:
                size = *value * base / 100.0f;
                break;
            case SizeUnit::Kind::Point:
                size = *value * 4.0f / 3.0f;
                break;
            case SizeUnit::Kind::Pixel:
                size = *value;
                break;
        }
    }
    // Has to come before the clamp, which would otherwise turn zero, negative or infinite sizes
    // into a usable limit. "0px" is therefore refused and doesn't become the minimum size.
    if (!size || !std::isfinite(*size) || !(*size > 0.0f)) {
        return std::nullopt;
    }
    return clamp_font_size(*size);
}

// "start" and "end" map to fixed sides, as in left-to-right text.
std::optional<TextAlign> parse_text_align(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed == "left" || trimmed == "start") {
        return TextAlign::Left;
    }
    if (trimmed == "center") {
        return TextAlign::Center;
    }
    if (trimmed == "right" || trimmed == "end") {
        return TextAlign::Right;
    }
    if (trimmed == "justify") {
        return TextAlign::Justify;
    }
    return std::nullopt;
}

// Keeps only the first name of a list: "'Fira Code', monospace" gives Fira Code. The result is an
// owned copy, so it may outlive the attribute text.
std::optional<std::string> parse_font_family(std::string_view text) {
    constexpr std::size_t kMaxFamilyBytes = 128;
    std::string_view family = trim_unicode(text.substr(0, text.find(',')));
    const auto is_quote = [](char c) { return c == '"' || c == '\''; };
    while (!family.empty() && is_quote(family.front())) {
        family.remove_prefix(1);
    }
    while (!family.empty() && is_quote(family.back())) {
        family.remove_suffix(1);
    }
    // The limit counts bytes, not characters. Validity is settled here, before the loop below
    // decodes the name.
    if (family.empty() || family.size() > kMaxFamilyBytes || !is_valid_utf8(family)) {
        return std::nullopt;
    }
    // Checked by code point and not by byte: the bytes 0x80 to 0x9F also occur inside ordinary
    // characters, such as the second byte of "É" (C3 89).
    for (std::size_t i = 0; i < family.size();) {
        const Utf8Char ch = decode_utf8_at(family, i);
        if (is_control(ch.code_point)) {
            return std::nullopt;
        }
        i += ch.length;
    }
    return std::string(family);
}

// A null element gives the parent's style unchanged. Every field starts out inherited, background
// and the hidden flag included.
HtmlTextStyle compute_html_text_style(const HtmlElement* element, const HtmlTextStyle& parent) {
    HtmlTextStyle style = parent;
    if (element == nullptr) {
        return style;
    }
    // Taken from the parent once and used by both the tag rules and the style attribute. An h1
    // with "font-size: 1.5em" under a 16 pixel parent thus becomes 24 pixels, not 1.5 times the
    // heading's own 32.
    const float base = base_font_size(parent);
    const std::string_view tag = element->local_name;
    apply_tag_rules(tag, base, style);
    // Presence alone decides; the value is not read, so hidden="false" hides as well.
    if (html_attribute(*element, "hidden")) {
        style.hidden = true;
    }
    if (const auto align = html_attribute(*element, "align")) {
        if (const auto parsed = parse_text_align(ascii_lower(*align))) {
            style.align = *parsed;
        }
    }
    if (tag == "font") {
        apply_font_element(*element, style);
    }
    // Applied last so that inline CSS overrides the tag's defaults and the older attributes, for
    // instance a normal font-weight on a b element.
    if (const auto declarations = html_attribute(*element, "style")) {
        apply_style_attribute(*declarations, base, style);
    }
    return style;
}

}  // namespace qm
