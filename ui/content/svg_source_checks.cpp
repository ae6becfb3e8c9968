/*
 * Finds the root start tag of an icon source behind its prolog, and turns a width or height value
 * into a usable number. parse_svg_number is the shared base: it takes the whole text or nothing,
 * so parse_svg_dimension strips a percent sign or "px" before calling it and applies the range
 * check afterwards. Refusals travel as messages, whereas a text that is no number is simply none.
 */
#include "ui/content/svg_source_checks.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view skip_xml_white_space(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_xml_white_space(text[at]))
        ++at;
    return text.substr(at);
}

// What an out-of-range parse stands for: beyond the largest double (infinity, with the
// mantissa's sign) or below the smallest (zero).
double out_of_range_value(std::string_view text) {
    // from_chars leaves its output untouched when a number is out of range, so the signs are read
    // back from the text: "-1e400" gives minus infinity, "1e-400" gives zero.
    const bool negative = text.starts_with('-');
    const std::size_t exponent = text.find_first_of("eE");
    if (exponent != std::string_view::npos && exponent + 1 < text.size() &&
        text[exponent + 1] == '-') {
        return negative ? -0.0 : 0.0;
    }
    const double huge = std::numeric_limits<double>::infinity();
    return negative ? -huge : huge;
}

}  // namespace

std::unexpected<std::string> svg_refusal(std::string_view message) {
    return std::unexpected(std::string(message));
}

std::string_view trim_xml_white_space(std::string_view text) {
    text = skip_xml_white_space(text);
    // The emptiness test has to come first, because back() on an empty view is undefined.
    while (!text.empty() && is_xml_white_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> parse_svg_number(std::string_view text) {
    std::string_view digits = text;
    // from_chars takes no leading plus; the standard text form does.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        // from_chars would accept the minus in "+-5", so a second sign is refused here.
        if (digits.starts_with('-') || digits.starts_with('+'))
            return std::nullopt;
    }
    if (digits.empty())
        return std::nullopt;
    double value = 0;
    const char* const last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(digits.data(), last, value);
    // This test precedes the range test, so "1e400px" is refused for its trailing text and only a
    // fully consumed number can become infinity or zero.
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return out_of_range_value(digits);
    if (error != std::errc{})
        return std::nullopt;
    return value;
}

Expected<std::string_view, std::string> locate_svg_root(std::string_view source) {
    // The size is tested first, so an oversized source is never scanned.
    if (source.empty() || source.size() > kSvgSourceLimit)
        return svg_refusal("SVG icon source exceeds the 8 MiB limit");
    if (!is_valid_utf8(source))
        return svg_refusal("SVG icon must be UTF-8");
    std::string_view rest = source;
    while (rest.starts_with(kByteOrderMark))
        rest.remove_prefix(kByteOrderMark.size());
    rest = skip_xml_white_space(rest);
    // The white space after "<?xml" keeps "<?xml-stylesheet ...?>" from passing as the
    // declaration; the size test makes rest[5] valid.
    if (rest.size() > 5 && rest.starts_with("<?xml") && is_xml_white_space(rest[5])) {
        const std::size_t end = rest.find("?>");
        if (end == std::string_view::npos)
            return svg_refusal("Incomplete SVG XML declaration");
        rest = skip_xml_white_space(rest.substr(end + 2));
    }
    while (rest.size() > 3) {
        if (rest.starts_with("<!--")) {
            // Searching from the comment's own "<" lets "<!-->" close itself.
            const std::size_t end = rest.find("-->");
            if (end == std::string_view::npos)
                return svg_refusal("Incomplete SVG leading comment");
            rest = skip_xml_white_space(rest.substr(end + 3));
            continue;
        }
        // The byte after the name must end it, so "<svgx>" is no root. The match is
        // case-sensitive, and anything else here, such as a doctype, leads to the refusal below.
        if (rest.size() > 4 && rest.starts_with("<svg") &&
            (is_xml_white_space(rest[4]) || rest[4] == '/' || rest[4] == '>')) {
            return rest;
        }
        break;
    }
    return svg_refusal("Image source has no SVG root");
}

Expected<std::optional<double>, std::string> parse_svg_dimension(std::string_view value) {
    const std::string_view trimmed = trim_xml_white_space(value);
    if (trimmed.ends_with('%')) {
        const std::optional<double> percent =
            parse_svg_number(trimmed.substr(0, trimmed.size() - 1));
        if (percent && *percent == 100.0)
            return std::optional<double>();
        return svg_refusal("SVG percentage dimensions require the generic fallback");
    }
    std::string lowered = ascii_lower(trimmed);
    // " 24PX " gives 24, but "24 px" is refused: the blank left before the removed unit is not
    // part of a number.
    if (lowered.size() >= 2 && lowered.ends_with("px"))
        lowered.resize(lowered.size() - 2);
    const std::optional<double> number = parse_svg_number(lowered);
    if (!number)
        return svg_refusal("SVG CSS/unit dimensions require the generic fallback");
    auto checked = check_intrinsic_dimension(*number);
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    return std::optional<double>(*checked);
}

Expected<double, std::string> check_intrinsic_dimension(double value) {
    // The negated comparison also refuses not-a-number, for which "greater than 0" is false.
    if (!(value > 0.0) || !std::isfinite(value) || value > kSvgDimensionLimit)
        return svg_refusal("SVG intrinsic dimensions must be positive and finite");
    return value;
}

}  // namespace qm
