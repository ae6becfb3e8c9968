/*
 * Parses CSS colours and finds colour literals inside longer text. For a functional colour,
 * parse_css_color strips comments, splits the inside into tokens, reads the alpha and then
 * computes the channels as rgb or hsl; a hex colour goes to parse_html_color. The finders decide
 * by shape alone and then call the same parser, so a literal with a fitting shape but bad values
 * is still reported, with an empty colour. Positions are byte offsets into the text the caller
 * passed, and a stage that cannot read its input returns nothing, which ends the parse.
 */
#include "ui/content/content_colors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/util/color_text.h"
#include "core/util/hex.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/html_values/html_values.h"

namespace qm {
namespace {

constexpr std::size_t kColorsNotFound = std::string_view::npos;

// ---- Character classes -----------------------------------------------------------------------

// The white space of CSS: tab, line feed, form feed, carriage return, space (no vertical tab).
constexpr bool is_css_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Only ASCII counts, so a byte of a multi-byte character ends a hex literal just as a blank does.
constexpr bool is_word_byte(char c) {
    return c == '_' || is_ascii_digit(static_cast<unsigned char>(c)) ||
           is_ascii_letter(static_cast<unsigned char>(c));
}

std::string_view trim_ascii_whitespace(std::string_view text) {
    while (!text.empty() && is_css_whitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_css_whitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether `text` is "#" and exactly 3, 6 or 8 hex digits (the four-digit form is no colour
// literal here).
bool has_hex_color_shape(std::string_view text) {
    return text.size() != 5 && text.starts_with('#') &&
           parse_css_hex_color_digits(text.substr(1)).has_value();
}

// The length of "rgb(", "rgba(", "hsl(" or "hsla(" (any ASCII case) at `position`.
std::optional<std::size_t> match_color_function_prefix(std::string_view text,
                                                       std::size_t position) {
    // The position may equal the text's size but not pass it, since substr throws beyond the end.
    const std::string_view rest = text.substr(position);
    // Each prefix includes its parenthesis, so "rgb(" cannot match the start of "rgba(" and the
    // order of the list does not matter.
    for (const std::string_view prefix : {"rgba(", "hsla(", "rgb(", "hsl("}) {
        if (starts_with_ascii_ci(rest, prefix)) {
            return prefix.size();
        }
    }
    return std::nullopt;
}

// ---- Numbers and components ------------------------------------------------------------------

// The decimal exponent of the leading digit of a well-formed number (digits, fraction,
// exponent): positive for magnitudes of one and above. Tells an overflow from an underflow.
long long decimal_magnitude(std::string_view integer, std::string_view fraction,
                            long long exponent) {
    // Leading zeros do not count: 1234 gives 4, 007e2 gives 3, 0.5 gives 0 and 0.05 gives -1.
    const auto first = integer.find_first_not_of('0');
    if (first != kColorsNotFound) {
        return static_cast<long long>(integer.size() - first) + exponent;
    }
    const auto nonzero = fraction.find_first_not_of('0');
    if (nonzero == kColorsNotFound) {
        return std::numeric_limits<long long>::min();  // zero
    }
    return exponent - static_cast<long long>(nonzero);
}

// Checks the form by hand before from_chars converts it, because from_chars is more lenient: "5."
// and "inf" are refused here, while ".5", "+5" and "1e3" pass.
std::optional<double> parse_css_number(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    // from_chars accepts no leading plus, so the sign is taken off here and applied to the
    // finished value.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t number_start = i;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && is_ascii_digit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        return text.substr(start, i - start);
    };
    const std::string_view integer = digits();
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
        if (fraction.empty()) {
            return std::nullopt;
        }
    } else if (integer.empty()) {
        return std::nullopt;
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        const std::string_view exponent_digits = digits();
        if (exponent_digits.empty()) {
            return std::nullopt;
        }
        for (const char c : exponent_digits) {
            // The cap applies at each digit, so a long exponent cannot overflow: the sum is at
            // most 10,000,000,009 before it is cut. This exponent serves decimal_magnitude only;
            // the value itself comes from from_chars.
            exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }
    // Anything left over, such as a unit or an inner blank, means the text is not a number.
    if (i != text.size()) {
        return std::nullopt;
    }
    const std::string_view unsigned_text = text.substr(number_start);
    double value = 0;
    const auto [end, error] =
        std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
    // from_chars reports the same error for 1e999 and 1e-999 and leaves the value untouched, so
    // the magnitude has to decide: 1000 for the first refuses it, -998 for the second gives zero.
    if (error == std::errc::result_out_of_range) {
        // Too small to represent is zero; too large is refused (the value must be finite).
        if (decimal_magnitude(integer, fraction, exponent) > 0) {
            return std::nullopt;
        }
        value = 0;
    } else if (error != std::errc{} || end != unsigned_text.data() + unsigned_text.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// One parsed component. With `none` set, the value is 0 and the percent flag is off.
struct ColorComponent {
    double value = 0;
    bool percent = false;
    bool none = false;
};

// The keyword none exists in the space syntax only; in the comma syntax it falls through to the
// number parser, which refuses it, as it does an empty token or a lone percent sign.
std::optional<ColorComponent> parse_color_component(std::string_view token, bool space_syntax) {
    if (space_syntax && equals_ascii_ci(token, "none")) {
        return ColorComponent{0, false, true};
    }
    const bool percent = token.ends_with('%');
    const auto number = parse_css_number(percent ? token.substr(0, token.size() - 1) : token);
    if (!number) {
        return std::nullopt;
    }
    return ColorComponent{*number, percent, false};
}

// Brings a hue of any unit and sign into one turn, in degrees: 450deg gives 90, -90 gives 270 and
// 0.5turn gives 180.
std::optional<double> parse_hue(std::string_view token, bool space_syntax) {
    if (space_syntax && equals_ascii_ci(token, "none")) {
        return 0.0;
    }
    // The view below points into this string, so the lowered copy has to live until the number is
    // parsed.
    const std::string lower = ascii_lower(token);
    std::string_view number = lower;
    double factor = 1;
    struct Unit {
        std::string_view suffix;
        double factor;
    };
    // "grad" before "rad", so that 100grad is not read as "100g" radians.
    for (const Unit unit : {Unit{"grad", 0.9}, Unit{"turn", 360.0}, Unit{"deg", 1.0},
                            Unit{"rad", 180.0 / std::numbers::pi}}) {
        // A bare number matches no suffix and keeps the factor 1, so it counts as degrees.
        if (number.ends_with(unit.suffix)) {
            number.remove_suffix(unit.suffix.size());
            factor = unit.factor;
            break;
        }
    }
    const auto value = parse_css_number(number);
    if (!value) {
        return std::nullopt;
    }
    const double degrees = *value * factor;
    // A finite number can still overflow through its factor, as 1e308turn does, and fmod of an
    // infinity is not a number.
    if (!std::isfinite(degrees)) {
        return std::nullopt;
    }
    double hue = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its first operand, so a negative angle needs one turn added.
    if (hue < 0) {
        hue += 360.0;
    }
    return hue;
}

// Comparing with the first is enough: components that all agree with it agree with each other.
bool components_mix_units(std::span<const ColorComponent> components) {
    return std::ranges::any_of(components, [&](const ColorComponent& component) {
        return component.percent != components.front().percent;
    });
}

// Clamps before the cast, because converting a double outside the target's range is undefined. 300
// becomes 255, -4 becomes 0 and 127.5 rounds up to 128.
std::uint8_t to_channel(double value) {
    return static_cast<std::uint8_t>(std::round(std::clamp(value, 0.0, 255.0)));
}

// ---- The functional form ---------------------------------------------------------------------

// The inner text with every comment replaced by one space; nothing for an unclosed comment.
std::optional<std::string> strip_comments(std::string_view inner) {
    std::string out;
    out.reserve(inner.size());
    std::size_t i = 0;
    while (true) {
        const std::size_t open = inner.find("/*", i);
        if (open == kColorsNotFound) {
            out.append(inner.substr(i));
            return out;
        }
        const std::size_t close = inner.find("*/", open + 2);
        if (close == kColorsNotFound) {
            return std::nullopt;
        }
        out.append(inner.substr(i, open - i));
        out.push_back(' ');
        i = close + 2;
    }
}

// The three component tokens and the alpha token of the inner text, or nothing when neither
// syntax fits.
struct ColorTokens {
    // These are views into the text given to split_color_tokens, which has to outlive them;
    // parse_css_color keeps that string in a local until the colour is computed.
    std::vector<std::string_view> components;
    // Stays unset when no alpha was written, which parse_alpha reads as opaque.
    std::optional<std::string_view> alpha;
    bool space_syntax = false;
};

// A comma anywhere selects the comma syntax, in which a slash is refused; otherwise blanks
// separate the components and a slash introduces the alpha. "1, 2, 3, 0.5" and "1 2 3 / 0.5" give
// the same tokens, while "1 2, 3" fails with only two parts.
std::optional<ColorTokens> split_color_tokens(std::string_view inner) {
    ColorTokens tokens;
    if (inner.find(',') != kColorsNotFound) {
        if (inner.find('/') != kColorsNotFound) {
            return std::nullopt;
        }
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = inner.find(',', start);
            // An empty part is kept as an empty token, so "1,,3" has three parts here and is
            // refused later by the number parser.
            parts.push_back(
                trim_ascii_whitespace(inner.substr(start, comma == kColorsNotFound ? kColorsNotFound : comma - start)));
            // Stopping at the fifth part bounds the work on a long run of commas.
            if (parts.size() > 4) {
                return std::nullopt;
            }
            if (comma == kColorsNotFound) {
                break;
            }
            start = comma + 1;
        }
        if (parts.size() < 3) {
            return std::nullopt;
        }
        if (parts.size() == 4) {
            tokens.alpha = parts[3];
            parts.pop_back();
        }
        tokens.components = std::move(parts);
        return tokens;
    }
    tokens.space_syntax = true;
    const std::size_t slash = inner.find('/');
    if (slash != kColorsNotFound) {
        if (inner.find('/', slash + 1) != kColorsNotFound) {
            return std::nullopt;
        }
        const std::string_view alpha = trim_ascii_whitespace(inner.substr(slash + 1));
        if (alpha.empty()) {
            return std::nullopt;
        }
        tokens.alpha = alpha;
    }
    // With no slash the position is npos, and substr then takes the whole text.
    const std::string_view first = inner.substr(0, slash);
    std::size_t i = 0;
    while (i < first.size()) {
        if (is_css_whitespace(first[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < first.size() && !is_css_whitespace(first[i])) {
            ++i;
        }
        tokens.components.push_back(first.substr(start, i - start));
        if (tokens.components.size() > 3) {
            return std::nullopt;
        }
    }
    if (tokens.components.size() != 3) {
        return std::nullopt;
    }
    return tokens;
}

// Both 0.5 and 50% give 128, as 127.5 rounds up. Values outside 0 to 1 are clamped and not
// refused, so an alpha of 2 is opaque.
std::optional<std::uint8_t> parse_alpha(const ColorTokens& tokens) {
    if (!tokens.alpha) {
        return 255;
    }
    std::string_view alpha = *tokens.alpha;
    if (tokens.space_syntax && equals_ascii_ci(alpha, "none")) {
        return 0;
    }
    const bool percent = alpha.ends_with('%');
    if (percent) {
        alpha.remove_suffix(1);
    }
    const auto value = parse_css_number(alpha);
    if (!value) {
        return std::nullopt;
    }
    return to_channel((percent ? *value / 100.0 : *value) * 255.0);
}

std::optional<Rgba8> rgb_color(const ColorTokens& tokens, std::uint8_t alpha) {
    std::vector<ColorComponent> components;
    for (const std::string_view token : tokens.components) {
        const auto component = parse_color_component(token, tokens.space_syntax);
        if (!component) {
            return std::nullopt;
        }
        components.push_back(*component);
    }
    // The comma syntax wants one unit for all three, so rgb(10%, 20, 30) is refused; the space
    // syntax may mix them, and each is then scaled by its own unit.
    if (!tokens.space_syntax && components_mix_units(components)) {
        return std::nullopt;
    }
    const auto channel = [](const ColorComponent& component) {
        if (component.none) {
            return std::uint8_t{0};
        }
        return to_channel(component.percent ? component.value / 100.0 * 255.0 : component.value);
    };
    return Rgba8{channel(components[0]), channel(components[1]), channel(components[2]), alpha};
}

// For hsl(30, 100%, 50%), h is 0.5 in sector 0, c is 1, second is 0.5 and m is 0, which gives the
// channels 255, 128 and 0.
std::optional<Rgba8> hsl_color(const ColorTokens& tokens, std::uint8_t alpha) {
    const auto hue = parse_hue(tokens.components[0], tokens.space_syntax);
    const auto saturation = parse_color_component(tokens.components[1], tokens.space_syntax);
    const auto lightness = parse_color_component(tokens.components[2], tokens.space_syntax);
    if (!hue || !saturation || !lightness) {
        return std::nullopt;
    }
    // The comma syntax insists on percent signs. The space syntax also takes bare numbers and
    // reads them on the same scale, so 50 equals 50%.
    if (!tokens.space_syntax && (!saturation->percent || !lightness->percent)) {
        return std::nullopt;
    }
    const double s = std::clamp(saturation->value / 100.0, 0.0, 1.0);
    const double l = std::clamp(lightness->value / 100.0, 0.0, 1.0);
    const double h = *hue / 60.0;
    double x = std::fmod(h, 2.0);
    if (x < 0) {
        x += 2.0;
    }
    const int sector = static_cast<int>(std::floor(h));
    // c is the distance between the largest and the smallest channel, second is how far the middle
    // one lies above the smallest, and m is the smallest itself, added to all three at the end.
    const double c = (1.0 - std::abs(2.0 * l - 1.0)) * s;
    const double second = c * (1.0 - std::abs(x - 1.0));
    const double m = l - c / 2.0;
    double r = 0;
    double g = 0;
    double b = 0;
    // Each sector covers 60 degrees and decides which channel gets c and which gets second; the
    // remaining one stays 0 until m is added.
    switch (sector) {
        case 0:
            r = c, g = second;
            break;
        case 1:
            r = second, g = c;
            break;
        case 2:
            g = c, b = second;
            break;
        case 3:
            g = second, b = c;
            break;
        case 4:
            r = second, b = c;
            break;
        // Covers sector 5, and also 6, which arises when a tiny negative hue plus 360 rounds to
        // exactly 360; second is then 0, so the result equals that of hue 0.
        default:
            r = c, b = second;
            break;
    }
    return Rgba8{to_channel((r + m) * 255.0), to_channel((g + m) * 255.0),
                 to_channel((b + m) * 255.0), alpha};
}

// ---- Finders ---------------------------------------------------------------------------------

ColorLiteral make_color_literal(std::string_view text, std::size_t start, std::size_t end) {
    std::string copy(trim_whitespace_and_bom(text.substr(start, end - start)));
    // Parsed before the copy is moved into the result. The colour stays empty when the values do
    // not fit, as in rgb(1), while the positions are still reported.
    auto color = parse_css_color(copy);
    return ColorLiteral{std::move(copy), start, end, color};
}

// The end of a hex literal at `position` (a "#"): the first of 3, 6 and 8 digits that is
// followed by the end of the text or a non-word byte.
std::optional<std::size_t> match_hex_literal(std::string_view text, std::size_t position) {
    // In "#12345678" the runs of 3 and 6 are each followed by another digit, so only 8 matches;
    // "#1234" matches at no length.
    for (const std::size_t digits : {3U, 6U, 8U}) {
        const std::size_t end = position + 1 + digits;
        if (end > text.size()) {
            break;
        }
        const std::string_view run = text.substr(position + 1, digits);
        if (!std::ranges::all_of(run, [](char c) { return is_hex_digit(c); })) {
            // A shorter run already failed to be all digits; longer ones contain it.
            break;
        }
        if (end == text.size() || !is_word_byte(text[end])) {
            return end;
        }
    }
    return std::nullopt;
}

// A UTF-8 continuation byte has 10 as its top two bits, which is what the mask tests; cutting the
// text there would split a character.
bool is_character_boundary(std::string_view text, std::size_t offset) {
    return offset == 0 || offset == text.size() ||
           (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

}  // namespace

// Takes the whole text as one colour, ignoring white space and a byte order mark around it.
std::optional<Rgba8> parse_css_color(std::string_view text) {
    const std::string_view trimmed = trim_whitespace_and_bom(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    if (has_hex_color_shape(trimmed)) {
        return parse_html_color(trimmed);
    }
    const auto prefix = match_color_function_prefix(trimmed, 0);
    // With "(" ending the prefix and ")" ending the text, the text is at least one byte longer
    // than the prefix, so the length computed below cannot wrap around.
    if (!prefix || trimmed.back() != ')') {
        return std::nullopt;
    }
    // Only the first three letters choose the model. The trailing a has no effect: rgb(1, 2, 3,
    // 0.5) carries an alpha and rgba(1, 2, 3) is opaque.
    const bool hsl = starts_with_ascii_ci(trimmed, "hsl");
    const auto inner = strip_comments(trimmed.substr(*prefix, trimmed.size() - *prefix - 1));
    if (!inner) {
        return std::nullopt;
    }
    const auto tokens = split_color_tokens(*inner);
    if (!tokens) {
        return std::nullopt;
    }
    const auto alpha = parse_alpha(*tokens);
    if (!alpha) {
        return std::nullopt;
    }
    return hsl ? hsl_color(*tokens, *alpha) : rgb_color(*tokens, *alpha);
}

// Walks the text from left to right and jumps past each match, so the literals come out in order
// and never overlap.
std::vector<ColorLiteral> find_color_literals(std::string_view text) {
    std::vector<ColorLiteral> literals;
    // The first ")" at or after the last searched position. Positions only grow, so a search
    // that found nothing holds for the rest of the text and a found ")" holds until it is
    // passed: a line of many unclosed "rgb(" stays one pass.
    std::size_t close = 0;
    bool searched = false;
    const auto find_close = [&](std::size_t from) {
        if (!searched || (close != kColorsNotFound && close < from)) {
            close = text.find(')', from);
            searched = true;
        }
        return close;
    };
    std::size_t p = 0;
    while (p < text.size()) {
        if (text[p] == '#') {
            if (const auto end = match_hex_literal(text, p)) {
                literals.push_back(make_color_literal(text, p, *end));
                p = *end;
            } else {
                ++p;
            }
            continue;
        }
        // Nothing is asked of the byte before the name, so "xrgb(1,2,3)" yields a literal that
        // starts at the r.
        if (const auto prefix = match_color_function_prefix(text, p)) {
            const std::size_t found = find_close(p + *prefix);
            // Without a closing parenthesis the prefix is ordinary text, and the walk moves on by
            // one character, so a hex literal after it is still found.
            if (found != kColorsNotFound) {
                literals.push_back(make_color_literal(text, p, found + 1));
                p = found + 1;
                continue;
            }
        }
        // Steps by whole characters so that each test starts on a character boundary.
        p += decode_utf8_at(text, p).length;
    }
    return literals;
}

// Searches each piece between neighbouring offsets by itself, so no literal spans an offset. With
// offset 2, "#fff" yields nothing; with offset 4, "#fffab" yields "#fff", which the undivided text
// would not.
std::vector<ColorLiteral> find_color_literals_in_segments(std::string_view text,
                                                          std::span<const std::size_t> offsets) {
    // Both ends are included so that the pieces cover the whole text. Offsets may come unsorted or
    // repeated, and those past the end or inside a character are ignored.
    std::vector<std::size_t> bounds{0, text.size()};
    for (const std::size_t offset : offsets) {
        if (offset <= text.size() && is_character_boundary(text, offset)) {
            bounds.push_back(offset);
        }
    }
    // unique removes neighbouring duplicates only, so the sort has to come first. For an empty
    // text the two ends collapse into one bound and the loop below does not run.
    std::ranges::sort(bounds);
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<ColorLiteral> literals;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::size_t start = bounds[i];
        for (ColorLiteral& literal :
             find_color_literals(text.substr(start, bounds[i + 1] - start))) {
            // The finder counts from the start of its piece, so the piece's own start is added to
            // get positions in the whole text.
            literal.start += start;
            literal.end += start;
            literals.push_back(std::move(literal));
        }
    }
    return literals;
}

// Matches when the trimmed text has the shape of a single literal. White space inside rules it
// out: "rgb(1,2,3)" matches and "rgb(1, 2, 3)" does not, although parse_css_color reads both.
std::optional<ColorLiteral> match_whole_text_color(std::string_view text) {
    const std::string_view trimmed = trim_whitespace_and_bom(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < trimmed.size();) {
        const Utf8Char ch = decode_utf8_at(trimmed, i);
        if (is_trimmed_with_bom(ch.code_point)) {
            return std::nullopt;
        }
        i += ch.length;
    }
    const bool functional =
        match_color_function_prefix(trimmed, 0).has_value() && trimmed.back() == ')';
    if (!has_hex_color_shape(trimmed) && !functional) {
        return std::nullopt;
    }
    // The trimmed view points into the same text, so the pointer difference is the number of bytes
    // cut from the front: two blanks before "#fff" give start 2 and end 6.
    const auto start = static_cast<std::size_t>(trimmed.data() - text.data());
    return ColorLiteral{std::string(trimmed), start, start + trimmed.size(),
                        parse_css_color(trimmed)};
}

}  // namespace qm
