/*
 * Turns colour and image-source text taken from HTML into checked values, with an empty optional
 * or an explicit unsupported result for input it can't use. Colours are trimmed and lower-cased,
 * then read as hex digits, an rgb()/rgba() call or a name. Image sources go in two steps:
 * resolve_html_image_source sorts the text into data, local, relative or unsupported without
 * decoding a data: payload, and decode_data_uri_image later produces the bytes from a data result.
 * The functions share no mutable state, so the order that matters is that of the checks inside
 * each one.
 */
#include "ui/html_values/html_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/base64.h"
#include "core/util/path.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// ---- Colours ---------------------------------------------------------------------------------

struct NamedColor {
    std::string_view name;
    Rgba8 color;
};

// Names must be in lower case, because parse_html_color lower-cases its input and compares
// exactly. The size is written out, so it has to change along with the entries.
constexpr std::array<NamedColor, 26> kNamedColors{{
    {"black", {0, 0, 0, 255}},
    {"white", {255, 255, 255, 255}},
    {"red", {255, 0, 0, 255}},
    {"green", {0, 128, 0, 255}},
    {"blue", {0, 0, 255, 255}},
    {"lime", {0, 255, 0, 255}},
    {"navy", {0, 0, 128, 255}},
    {"teal", {0, 128, 128, 255}},
    {"aqua", {0, 255, 255, 255}},
    {"cyan", {0, 255, 255, 255}},
    {"olive", {128, 128, 0, 255}},
    {"yellow", {255, 255, 0, 255}},
    {"silver", {192, 192, 192, 255}},
    {"gray", {128, 128, 128, 255}},
    {"grey", {128, 128, 128, 255}},
    {"darkgray", {169, 169, 169, 255}},
    {"darkgrey", {169, 169, 169, 255}},
    {"lightgray", {211, 211, 211, 255}},
    {"lightgrey", {211, 211, 211, 255}},
    {"maroon", {128, 0, 0, 255}},
    {"purple", {128, 0, 128, 255}},
    {"fuchsia", {255, 0, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
    {"orange", {255, 165, 0, 255}},
    {"rebeccapurple", {102, 51, 153, 255}},
    {"transparent", {0, 0, 0, 0}},
}};

// A number as the platform's 32-bit float reader takes it (an optional sign, decimal or
// exponent notation); nothing unless the whole text is one finite number.
std::optional<float> parse_float_number(std::string_view text) {
    // from_chars refuses a leading "+"; a second sign after it stays refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Read as a double and narrowed, so that a value too small for a float becomes zero
    // instead of an error, while one too large becomes infinite and is refused.
    double value = 0;
    // from_chars skips no white space and may stop early, so the end check is what refuses "12px".
    // It also reads "inf" and "nan", which the finite check below turns away.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    const auto narrowed = static_cast<float>(value);
    if (!std::isfinite(narrowed)) {
        return std::nullopt;
    }
    return narrowed;
}

// Clamping comes before the cast because converting an out-of-range double to a byte is undefined.
// Halves round away from zero, so 127.5 gives 128. The value must not be NaN; callers pass only
// numbers that parse_float_number found finite.
std::uint8_t clamp_to_byte(double value) {
    return static_cast<std::uint8_t>(std::round(std::clamp(value, 0.0, 255.0)));
}

// The alpha piece of rgb()/rgba(): a fraction of 1, or a percentage.
std::optional<std::uint8_t> parse_alpha_piece(std::string_view text) {
    const bool percent = text.ends_with('%');
    const auto number = parse_float_number(percent ? text.substr(0, text.size() - 1) : text);
    if (!number) {
        return std::nullopt;
    }
    // A bare number here is a fraction, unlike in parse_rgb_channel: "1" means 255 and "0.5" means
    // 127.5, rounded to 128. Values outside the range are clamped, so "2" is also 255.
    const double value = percent ? *number * 255.0 / 100.0 : *number * 255.0;
    return clamp_to_byte(value);
}

// Takes the text between the parentheses. Spaces, commas and slashes all separate, and a run of
// them counts as one, so "255, 0, 0 / 50%" gives four pieces and an alpha of 128. Three pieces
// mean opaque, whether the call was rgb() or rgba().
std::optional<Rgba8> parse_rgb_function(std::string_view inner) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        // The loop runs one step past the last character so that the final piece is closed without
        // a separator after it; the size test must come first to keep inner[i] in range.
        if (i == inner.size() || inner[i] == ' ' || inner[i] == ',' || inner[i] == '/') {
            if (i > start) {
                pieces.push_back(inner.substr(start, i - start));
                if (pieces.size() > 4) {
                    return std::nullopt;
                }
            }
            start = i + 1;
        }
    }
    if (pieces.size() != 3 && pieces.size() != 4) {
        return std::nullopt;
    }
    const auto r = parse_rgb_channel(pieces[0]);
    const auto g = parse_rgb_channel(pieces[1]);
    const auto b = parse_rgb_channel(pieces[2]);
    if (!r || !g || !b) {
        return std::nullopt;
    }
    std::uint8_t a = 255;
    if (pieces.size() == 4) {
        const auto alpha = parse_alpha_piece(pieces[3]);
        if (!alpha) {
            return std::nullopt;
        }
        a = *alpha;
    }
    return Rgba8{*r, *g, *b, a};
}

// ---- Image sources ---------------------------------------------------------------------------

constexpr bool is_control_code_point(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Works on code points, not bytes: the range 0x80 to 0x9F also holds UTF-8 continuation bytes, so
// a byte scan would refuse "À" (C3 80).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        if (is_control_code_point(ch.code_point)) {
            return true;
        }
        i += ch.length;
    }
    return false;
}

// Whether the text, with every backslash read as a slash, begins with two slashes: a network
// path or a protocol-relative address.
bool begins_with_two_slashes(std::string_view text) {
    const auto slash = [](char c) { return c == '/' || c == '\\'; };
    return text.size() > 1 && slash(text[0]) && slash(text[1]);
}

HtmlImageSource unsupported(std::string_view source, UnsupportedImageReason reason) {
    return HtmlImageUnsupported{std::string(source), reason};
}

// The lower-cased header of a data: URI (the text between "data:" and the first ","), and
// the position of that ","; nothing without a ",".
struct DataUriHeader {
    std::string header;
    std::size_t comma = 0;
};

// The text must already be known to start with "data:", whose length is the 5. For
// "data:image/PNG;base64,AAAA" the header is "image/png;base64" and the comma is at 21. Only the
// header is lower-cased, since base64 digits depend on case.
std::optional<DataUriHeader> read_data_uri_header(std::string_view uri) {
    const std::size_t comma = uri.find(',', 5);
    if (comma == kNone) {
        return std::nullopt;
    }
    return DataUriHeader{ascii_lower(uri.substr(5, comma - 5)), comma};
}

// Returns a view into the header, which must outlive it. Without a ";" find gives npos and the
// whole header is the piece.
std::string_view first_header_piece(std::string_view header) {
    return header.substr(0, header.find(';'));
}

// Compares whole pieces between semicolons, so "base64" may stand at any position but "xbase64" or
// " base64" doesn't count. Expects the lower-cased header.
bool header_declares_base64(std::string_view header) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = header.find(';', start);
        if (header.substr(start, end == kNone ? kNone : end - start) == "base64") {
            return true;
        }
        if (end == kNone) {
            return false;
        }
        start = end + 1;
    }
}

HtmlImageSource resolve_file_url(std::string_view source) {
    std::string_view rest = source.substr(5);
    if (rest.starts_with("//")) {
        const std::string_view authority = rest.substr(2);
        const std::size_t slash = authority.find('/');
        if (slash == kNone) {
            return unsupported(source, UnsupportedImageReason::Malformed);
        }
        const std::string_view host = authority.substr(0, slash);
        if (!host.empty() && !equals_ascii_ci(host, "localhost")) {
            return unsupported(source, UnsupportedImageReason::Remote);
        }
        rest = authority.substr(slash);
    }
    // The query and fragment are cut before decoding, so that an encoded "%23" or "%3F" stays part
    // of the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto decoded = percent_decode_strict(rest);
    // The caller's control character check saw only the encoded text; "%00" or "%0A" becomes
    // visible here.
    if (!decoded || !is_valid_utf8(*decoded) || has_control_character(*decoded)) {
        return unsupported(source, UnsupportedImageReason::Malformed);
    }
    std::string path = std::move(*decoded);
    if (path.size() >= 3 && path[0] == '/' && is_ascii_letter(path[1]) && path[2] == ':') {
        path.erase(0, 1);
    }
    // Has to follow the decoding, which can produce slashes or backslashes, and precede the
    // absolute path test, which would accept "//server/a.png" as local.
    if (begins_with_two_slashes(path)) {
        return unsupported(source, UnsupportedImageReason::Remote);
    }
    if (!is_absolute_image_path(path)) {
        return unsupported(source, UnsupportedImageReason::Malformed);
    }
    return HtmlImageLocal{std::move(path)};
}

}  // namespace

std::optional<Rgba8> parse_html_color(std::string_view text) {
    const std::string lower = ascii_lower(trim_unicode(text));
    if (lower.empty()) {
        return std::nullopt;
    }
    const std::string_view value = lower;
    if (value.front() == '#') {
        return parse_css_hex_color_digits(value.substr(1));
    }
    if (value.ends_with(')')) {
        for (const std::string_view prefix : {"rgba(", "rgb("}) {
            if (value.starts_with(prefix)) {
                // The value starts with a prefix ending in "(" and ends with ")", so it is at
                // least one character longer than the prefix and the subtraction can't wrap.
                return parse_rgb_function(
                    value.substr(prefix.size(), value.size() - prefix.size() - 1));
            }
        }
    }
    for (const NamedColor& named : kNamedColors) {
        if (named.name == value) {
            return named.color;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> parse_rgb_channel(std::string_view text) {
    const bool percent = text.ends_with('%');
    const auto number = parse_float_number(percent ? text.substr(0, text.size() - 1) : text);
    if (!number) {
        return std::nullopt;
    }
    // A percentage of 255 (50% is 127.5 and rounds up), computed without the error that a
    // factor of 2.55 would bring in.
    return clamp_to_byte(percent ? *number * 255.0 / 100.0 : *number);
}

// An exact, case-sensitive match: callers pass the type from a lower-cased header, without
// parameters.
bool is_supported_image_mime(std::string_view mime) {
    constexpr std::array<std::string_view, 6> kSupported{"image/png",  "image/gif",  "image/bmp",
                                                         "image/jpeg", "image/webp", "image/tiff"};
    return std::ranges::find(kSupported, mime) != kSupported.end();
}

// Also true for a path that begins with two slashes, so callers rule out network paths with
// begins_with_two_slashes first.
bool is_absolute_image_path(std::string_view text) {
    return text.starts_with('/') || has_drive_root(text);
}

HtmlImageSource resolve_html_image_source(std::string_view src) {
    const std::string_view source = trim_unicode(src);
    if (source.empty()) {
        return unsupported({}, UnsupportedImageReason::Empty);
    }
    if (has_control_character(source)) {
        return unsupported(source, UnsupportedImageReason::Malformed);
    }
    if (starts_with_ascii_ci(source, "data:")) {
        const auto header = read_data_uri_header(source);
        if (!header) {
            return unsupported(source, UnsupportedImageReason::Malformed);
        }
        const std::string_view mime = first_header_piece(header->header);
        if (!is_supported_image_mime(mime)) {
            return unsupported(source, UnsupportedImageReason::UnsupportedScheme);
        }
        // Keeps the whole URI still encoded; a damaged payload is noticed only in
        // decode_data_uri_image.
        return HtmlImageData{std::string(mime), std::string(source)};
    }
    if (starts_with_ascii_ci(source, "file:")) {
        return resolve_file_url(source);
    }
    // Comes before the absolute path test, which would otherwise take "//host/a.png" for a local
    // file.
    if (begins_with_two_slashes(source) || starts_with_ascii_ci(source, "http:") ||
        starts_with_ascii_ci(source, "https:")) {
        return unsupported(source, UnsupportedImageReason::Remote);
    }
    // Must stay ahead of the search for ":", or a drive path such as "C:/a.png" would be refused
    // as an unknown scheme. Unlike a file: address, the path is kept as written: no percent
    // decoding and no cut at "?" or "#".
    if (is_absolute_image_path(source)) {
        return HtmlImageLocal{std::string(source)};
    }
    if (source.find(':') != kNone) {
        return unsupported(source, UnsupportedImageReason::UnsupportedScheme);
    }
    if (source.starts_with('#') || source.find_first_of("?#") != kNone) {
        return unsupported(source, UnsupportedImageReason::Malformed);
    }
    return HtmlImageRelative{std::string(source)};
}

// Checks the prefix, header and type again instead of relying on how the HtmlImageData was filled;
// the type in the URI must equal the stored one. Sources of the other kinds give nothing.
std::optional<DataUriImage> decode_data_uri_image(const HtmlImageSource& source) {
    const auto* data = std::get_if<HtmlImageData>(&source);
    if (data == nullptr) {
        return std::nullopt;
    }
    const std::string_view uri = data->uri;
    // Refused before any other work, so that one image's decode stays bounded.
    if (uri.size() > kMaxDataUriBytes || !starts_with_ascii_ci(uri, "data:")) {
        return std::nullopt;
    }
    const auto header = read_data_uri_header(uri);
    if (!header) {
        return std::nullopt;
    }
    const std::string_view mime = first_header_piece(header->header);
    if (!is_supported_image_mime(mime) || mime != data->mime) {
        return std::nullopt;
    }
    // Percent decoding comes before base64, so "%2B" and "%3D" reach the base64 reader as "+" and
    // "=". Without a base64 piece in the header, these decoded bytes are the image data.
    auto payload = percent_decode_strict(uri.substr(header->comma + 1));
    if (!payload) {
        return std::nullopt;
    }
    if (header_declares_base64(header->header)) {
        payload = decode_base64_payload(*payload);
        if (!payload) {
            return std::nullopt;
        }
    }
    return DataUriImage{std::move(*payload), std::string(mime)};
}

// Collects 6 bits per digit and emits a byte whenever 8 are present. "TWE=" has the digits 19, 22
// and 4: the second completes 77 ("M") and leaves 4 bits, the third completes 97 ("a") and leaves
// 2 zero bits. White space is skipped anywhere, padding may be absent, and empty input gives an
// empty string.
std::optional<std::string> decode_base64_payload(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int bit_count = 0;
    std::size_t data_chars = 0;
    int padding = 0;
    for (const char c : bytes) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            continue;
        }
        if (c == '=') {
            if (++padding > 2) {
                return std::nullopt;
            }
            continue;
        }
        const int value = base64_digit_value(c);
        // Once a "=" has been seen, only more padding or white space may follow.
        if (value < 0 || padding > 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            out.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
        }
        // Drops the bits already emitted. At most 6 remain, so the next shift can't overflow, and
        // after the loop this holds just the unused bits.
        bits &= (1U << bit_count) - 1;
        ++data_chars;
    }
    const std::size_t rest = data_chars % 4;
    // One leftover digit carries 6 bits, too few for a byte. Padding, when present, must complete
    // the group: one "=" after three digits, two after two. "TWFu=" is refused because its group
    // is already full.
    if (rest == 1 || (padding == 1 && rest != 3) || (padding == 2 && rest != 2)) {
        return std::nullopt;
    }
    // The bits of an incomplete last group that make no byte must be zero.
    if (bits != 0) {
        return std::nullopt;
    }
    return out;
}

}  // namespace qm
