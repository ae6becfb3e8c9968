/*
 * Turns a settings string into a colour by trimming it, widening it to UTF-16 and reading it two
 * units at a time. The shape is checked first, then each pair is read on its own, and one invalid
 * pair discards the whole colour for the fallback. Nothing is clamped, so a channel can come out
 * as low as -15.
 */
#include "ui/native/custom_theme.h"

#include <array>
#include <cstddef>
#include <string>

#include "core/util/hex.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

bool is_trimmed_unit(char16_t unit) {
    return is_trimmed_with_bom(unit);
}

int hex_unit_value(char16_t unit) {
    // The range test must precede the narrowing cast: U+0141 would otherwise be cut to 0x41 and
    // read as the digit A.
    return unit < 0x80 ? hex_digit_value(static_cast<char>(unit)) : -1;
}

}  // namespace

HexPairValue hex_pair_value(char16_t u0, char16_t u1) {
    const std::array<char16_t, 2> units{u0, u1};
    std::size_t at = 0;
    if (is_trimmed_unit(u0)) {
        if (is_trimmed_unit(u1))
            return {};
        at = 1;
    }
    int sign = 1;
    if (units[at] == u'-' || units[at] == u'+') {
        if (at != 0)
            return {};
        sign = units[at] == u'-' ? -1 : 1;
        at = 1;
    } else if (at == 0 && u0 == u'0' && (u1 == u'x' || u1 == u'X')) {
        return {};
    }
    const int first = hex_unit_value(units[at]);
    if (first < 0)
        return {};
    int value = first;
    // A second digit can exist only when the first one sat in u0: "a5" gives 10 * 16 + 5 = 165.
    if (at == 0) {
        if (const int second = hex_unit_value(u1); second >= 0)
            value = first * 16 + second;
    }
    return {true, sign * value};
}

CustomThemeColor parse_custom_theme_color(std::optional<std::string_view> text,
                                          CustomThemeColor fallback) {
    if (!text)
        return fallback;
    const std::u16string trimmed = to_utf16(trim_whitespace_and_bom(*text));
    if (trimmed.empty() || trimmed.front() != u'#')
        return fallback;
    const std::u16string_view rest = std::u16string_view(trimmed).substr(1);
    if (rest.size() != 6 && rest.size() != 8)
        return fallback;
    std::array<double, 4> pairs{};
    const std::size_t count = rest.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const HexPairValue pair = hex_pair_value(rest[2 * i], rest[2 * i + 1]);
        if (!pair.valid)
            return fallback;
        pairs[i] = pair.value;
    }
    if (count == 3)
        return {pairs[0], pairs[1], pairs[2], 255};
    // The first pair is alpha and moves to the last field: "#80FF0000" gives r 255, g 0, b 0, a
    // 128.
    return {pairs[1], pairs[2], pairs[3], pairs[0]};
}

}  // namespace qm
