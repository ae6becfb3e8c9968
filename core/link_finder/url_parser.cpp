/*
 * Reads an absolute http, https or file URL into a ParsedUrl and writes one back as text.
 * parse_url strips the input and splits off the scheme; file URLs then go through parse_file_url,
 * web URLs through parse_authority, and both hand the remainder to parse_path_query_fragment.
 * Every host passes through parse_host, which tries an IPv6 literal, then an ASCII domain, then
 * IPv4 if that domain ends in a number. Encoding happens while parsing, so the serialisers only
 * join the stored parts. A failure at any stage travels up as an empty optional or false, and the
 * half-filled ParsedUrl is dropped. The ICU handle in url_idna is the one object kept between
 * calls.
 */
#include "core/link_finder/url_parser.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/hex.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// ---- Characters ----------------------------------------------------------------------------

// The percent-encode sets of the standard, over bytes: every byte of a non-ASCII character is
// above 0x7E and so always encoded.
enum class EncodeSet { Fragment, SpecialQuery, Path, Userinfo };

// "%" is in none of the sets, so an escape already present in the input is kept: "%20" does not
// turn into "%2520".
bool in_encode_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) {
        return true;
    }
    switch (set) {
        case EncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::SpecialQuery:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
        case EncodeSet::Path:
        case EncodeSet::Userinfo:
            break;
    }
    // The user information set is the path set plus the characters in the last return, so both
    // cases share this test.
    const bool in_path = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
                         c == '`' || c == '{' || c == '}';
    if (set == EncodeSet::Path) {
        return in_path;
    }
    return in_path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' ||
           c == '\\' || c == ']' || c == '^' || c == '|';
}

// Appends to what `out` already holds and works byte by byte: "é" is the bytes C3 A9 and becomes
// "%C3%A9".
void percent_encode_append(std::string& out, std::string_view text, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative, and the shift below would
        // index before the start of kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (in_encode_set(c, set)) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        } else {
            out.push_back(ch);
        }
    }
}

// ---- IPv4 ----------------------------------------------------------------------------------

// A number of an IPv4 address part ("0x" hexadecimal, leading "0" octal, else decimal), held
// at 2^32 when larger (every such value fails the address anyway); none when malformed.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // The prefix picks the radix, so "10" is 10, "010" is 8 and "0x10" is 16. A lone "0" is too
    // short for the octal case and is read as decimal; a bare "0x" leaves no digits and counts as
    // 0.
    unsigned radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t kCap = std::uint64_t{1} << 32;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (radix == 16 && is_hex_digit(c)) {
            digit = static_cast<unsigned>(hex_digit_value(c));
        } else if (radix == 10 && is_ascii_digit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (radix == 8 && c >= '0' && c <= '7') {
            digit = static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
        // Clamping at every step keeps the product at or just above 2^36 at most, so the 64-bit
        // value cannot wrap however many digits follow.
        value = std::min(kCap, value * radix + digit);
    }
    return value;
}

// Decides whether parse_host must read the name as IPv4. One trailing dot is ignored, so
// "1.2.3.4." counts, while "1.." still has an empty last part and does not.
bool ends_in_a_number(std::string_view domain) {
    std::vector<std::string_view> parts = split_on_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, the last of which fills all the bytes the others leave. "127.1" gives
// 1 + (127 << 24), which is 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    std::vector<std::string_view> parts = split_on_dots(text);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const std::optional<std::uint64_t> number = parse_ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // The size is 1 to 4 here, so the shift is between 8 and 32 bits. With three parts the last
    // may take two bytes, and the limit is 2^16.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) {
        return std::nullopt;
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) {
            out.push_back('.');
        }
    }
    return out;
}

// ---- IPv6 ----------------------------------------------------------------------------------

using Ipv6Address = std::array<std::uint16_t, 8>;

// Expects the text between the brackets. `piece` is the index of the next 16-bit group to fill,
// and `compress` remembers the index just after the "::" so that the groups behind it can be moved
// to the end afterwards.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Reading past the end yields '\0', which makes look-ahead possible without a bounds check. A
    // NUL inside the input looks the same, so the code asks at_end where the difference matters.
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto at_end = [&](std::size_t i) { return i >= input.size(); };
    // A leading colon is valid only as part of "::". Skipping to piece 1 leaves address[0] at zero
    // as part of the gap.
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return std::nullopt;
        }
        p += 2;
        ++piece;
        compress = piece;
    }
    while (!at_end(p)) {
        // Keeps every address[piece] below inside the array, and refuses a ninth group.
        if (piece == 8) {
            return std::nullopt;
        }
        if (at(p) == ':') {
            // A second "::" would leave the length of both gaps undefined.
            if (compress) {
                return std::nullopt;
            }
            // One colon is enough here, because the first colon of the "::" was consumed as the
            // separator after the previous group or by the leading-colon case.
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Stops after four digits. A fifth one is then neither ".", ":" nor the end, so "12345::"
        // fails further down.
        while (length < 4 && !at_end(p) && is_hex_digit(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_digit_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.' && !at_end(p)) {
            if (length == 0) {
                return std::nullopt;
            }
            // The digits just read as hexadecimal are really the first decimal number of a dotted
            // IPv4 tail, so they are stepped over backwards and read again. The tail fills two
            // groups, hence piece may be 6 at most.
            p -= length;
            if (piece > 6) {
                return std::nullopt;
            }
            int numbers_seen = 0;
            while (!at_end(p)) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at_end(p) || !is_ascii_digit(at(p))) {
                    return std::nullopt;
                }
                while (!at_end(p) && is_ascii_digit(at(p))) {
                    const auto number = static_cast<unsigned>(at(p) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    ++p;
                }
                // Two numbers share one group: for "1.2" the group holds 1 first, then 1 * 256 + 2
                // = 258 (0x0102). That is why `piece` moves on after the second and fourth number.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        if (!at_end(p) && at(p) == ':') {
            ++p;
            // A single trailing colon as in "1:" fails. In "1::" the second colon is still unread
            // at this point and the next round takes it as the gap.
            if (at_end(p)) {
                return std::nullopt;
            }
        } else if (!at_end(p)) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the groups behind the gap to the end, last one first; the zeros they swap with
        // fill the gap. For "::1", compress is 1 and piece is 2, so one swap exchanges address[7]
        // with address[1] and the 1 lands in the last group.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    // Starting at 1 keeps a lone zero group from being shortened, and the strict comparison below
    // lets the earlier of two equally long runs win.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_length) {
            best_length = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        if (compress == i) {
            // A group before the run has already written its own colon, so only one more is
            // needed; at the start of the address both must be written here.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string digits;
        unsigned value = address[i];
        // Runs at least once so that a zero group outside the shortened run is written as "0";
        // leading zeros are not written.
        do {
            digits.insert(digits.begin(), kHex[value & 0xF]);
            value >>= 4;
        } while (value != 0);
        out += digits;
        if (i != 7) {
            out.push_back(':');
        }
    }
    out.push_back(']');
    return out;
}

// ---- Domains -------------------------------------------------------------------------------

bool is_forbidden_domain_byte(unsigned char c) {
    // Applied to the name after percent-decoding and IDNA mapping, so "a%2Fb" is refused once it
    // has become "a/b". A character that would end the host early can therefore not reach the
    // serialised URL.
    if (c <= 0x20 || c == 0x7F) {
        return true;
    }
    switch (c) {
        case '#':
        case '%':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Makes unique_ptr release the ICU handle through uidna_close rather than delete.
struct UidnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS 46 processing as browsers apply it to host names: non-transitional, bidi and joiner
// rules checked, hyphen positions and DNS lengths not checked, STD3 rules off.
const UIDNA* url_idna() {
    // Opened once, on the first call. If opening fails the pointer stays null for the life of the
    // process; domain_to_ascii then refuses names that need ICU, while plain ASCII names still
    // work.
    static const std::unique_ptr<UIDNA, UidnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* created =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return std::unique_ptr<UIDNA, UidnaCloser>(U_SUCCESS(status) ? created : nullptr);
    }();
    return idna.get();
}

bool has_xn_label(std::string_view domain) {
    for (const std::string_view label : split_on_dots(domain)) {
        if (starts_with_ascii_ci(label, "xn--")) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    const bool is_ascii =
        std::all_of(domain.begin(), domain.end(), [](char c) { return (c & 0x80) == 0; });
    // Plain ASCII names only need lower-casing. A name with an "xn--" label takes the ICU route
    // although it is ASCII, because the encoded label has to be checked.
    if (is_ascii && !has_xn_label(domain)) {
        result = ascii_lower(domain);
    } else {
        const UIDNA* idna = url_idna();
        if (idna == nullptr || !is_valid_utf8(domain) ||
            domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
            return std::nullopt;
        }
        // These findings concern only empty labels, lengths and hyphen positions, which the ASCII
        // branch does not check either, so both branches accept the same shapes of name.
        constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                           UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                           UIDNA_ERROR_LEADING_HYPHEN |
                                           UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
        std::string out(domain.size() * 4 + 64, '\0');
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
            // Mappings may lengthen a name many times over; ask again with the size it needs.
            out.assign(static_cast<std::size_t>(length), '\0');
            info = UIDNA_INFO_INITIALIZER;
            status = U_ZERO_ERROR;
            length = uidna_nameToASCII_UTF8(idna, domain.data(),
                                            static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
        }
        // ICU reports on two channels: `status` says whether the call itself worked, `info.errors`
        // which rules the name breaks. Both must be looked at, since a bad label leaves `status`
        // successful.
        if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) {
            return std::nullopt;
        }
        // Cuts off the unused zero bytes, which the forbidden-byte check below would otherwise
        // reject.
        out.resize(static_cast<std::size_t>(length));
        result = std::move(out);
    }
    // IDNA mapping removes some characters altogether, so a host made only of soft hyphens ends up
    // empty here.
    if (result.empty()) {
        return std::nullopt;
    }
    for (const char c : result) {
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    return result;
}

// `text` is ready to be written into the URL: brackets included for IPv6, dotted decimal for IPv4.
struct Host {
    UrlHostKind kind = UrlHostKind::Empty;
    std::string text;
};

std::optional<Host> parse_host(std::string_view input) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) {
            return std::nullopt;
        }
        // The different first and last characters prove a length of two or more, so the
        // subtraction cannot wrap; "[]" passes an empty text, which parse_ipv6 refuses.
        const std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::nullopt;
        }
        return Host{UrlHostKind::Ipv6, serialize_ipv6(*address)};
    }
    // Decoding comes before all other checks, so "%65xample.com" and "example.com" give the same
    // host, and escapes cannot hide malformed UTF-8.
    const std::string decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) {
        return std::nullopt;
    }
    std::optional<std::string> ascii = domain_to_ascii(decoded);
    if (!ascii) {
        return std::nullopt;
    }
    // Tested on the ASCII form, so that full-width digits, which IDNA maps to ordinary ones, are
    // recognised too. Once the name ends in a number there is no way back to a domain: "example.1"
    // fails.
    if (ends_in_a_number(*ascii)) {
        const std::optional<std::uint32_t> address = parse_ipv4(*ascii);
        if (!address) {
            return std::nullopt;
        }
        return Host{UrlHostKind::Ipv4, serialize_ipv4(*address)};
    }
    return Host{UrlHostKind::Domain, std::move(*ascii)};
}

// ---- Paths ---------------------------------------------------------------------------------

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Accepts "C|" as well as "C:"; parse_path_query_fragment rewrites the bar to a colon when it
// stores the segment.
bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_letter(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

// An escaped dot counts as a dot, so "%2E%2e" climbs a level just as ".." does.
bool is_single_dot(std::string_view segment) {
    return segment == "." || equals_ascii_ci(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
    return segment == ".." || equals_ascii_ci(segment, ".%2e") ||
           equals_ascii_ci(segment, "%2e.") || equals_ascii_ci(segment, "%2e%2e");
}

// The path, query and fragment after the authority (`rest` starts at the path).
void parse_path_query_fragment(std::string_view rest, ParsedUrl& url) {
    const bool is_file = url.scheme == "file";
    // Whichever of the two comes first ends the path. A "?" after the "#" is thus plain fragment
    // text.
    const std::size_t path_end = rest.find_first_of("?#");
    std::string_view path = rest.substr(0, path_end);
    if (!path.empty() && is_separator(path.front())) {
        path.remove_prefix(1);
    }
    // Segments end at either separator; "." and ".." segments are resolved as they come.
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) {
            ++end;
        }
        const bool at_end = end == path.size();
        std::string segment;
        // The dot tests can run on the encoded text because this set leaves "." and "%" alone.
        percent_encode_append(segment, path.substr(start, end - start), EncodeSet::Path);
        if (is_double_dot(segment)) {
            // A file URL never climbs above its drive: in "C:/../x" the "C:" segment stays and the
            // result is "/C:/x".
            const bool keeps_drive = is_file && url.path.size() == 1 &&
                                     is_normalized_windows_drive_letter(url.path.front());
            if (!url.path.empty() && !keeps_drive) {
                url.path.pop_back();
            }
            // A path that ends in a dot segment names a directory, so an empty segment is added
            // for the final slash: "/a/b/.." becomes "/a/", not "/a".
            if (at_end) {
                url.path.emplace_back();
            }
        } else if (is_single_dot(segment)) {
            if (at_end) {
                url.path.emplace_back();
            }
        } else {
            // The "|" is not in the path encode set, so "C|" is still two characters long here and
            // can be changed in place. Only the first segment of a file URL is treated this way.
            if (is_file && url.path.empty() && is_windows_drive_letter(segment)) {
                segment[1] = ':';
            }
            url.path.push_back(std::move(segment));
        }
        if (at_end) {
            break;
        }
        start = end + 1;
    }
    if (path_end == std::string_view::npos) {
        return;
    }
    rest.remove_prefix(path_end);
    if (rest.front() == '?') {
        const std::size_t hash = rest.find('#');
        // Created even when nothing follows the "?", so that "x?" and "x" stay different URLs.
        url.query.emplace();
        percent_encode_append(
            *url.query,
            rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1),
            EncodeSet::SpecialQuery);
        if (hash == std::string_view::npos) {
            return;
        }
        rest.remove_prefix(hash);
    }
    url.fragment.emplace();
    percent_encode_append(*url.fragment, rest.substr(1), EncodeSet::Fragment);
}

// The authority of an http or https URL: user information, host and port.
bool parse_authority(std::string_view authority, ParsedUrl& url) {
    // The last "@" separates user information from host: "a@b:c@host" has the host "host", the
    // user name "a%40b" and the password "c".
    const std::size_t at = authority.rfind('@');
    std::string_view host_port = authority;
    if (at != std::string_view::npos) {
        // Every "@" but the last belongs to the user information, written as "%40".
        const std::string userinfo = replace_all(authority.substr(0, at), "@", "%40");
        // Only the first colon splits name from password; later ones are encoded as "%3A" in the
        // password.
        const std::size_t colon = userinfo.find(':');
        percent_encode_append(url.username, std::string_view(userinfo).substr(0, colon),
                              EncodeSet::Userinfo);
        if (colon != std::string::npos) {
            percent_encode_append(url.password, std::string_view(userinfo).substr(colon + 1),
                                  EncodeSet::Userinfo);
        }
        host_port = authority.substr(at + 1);
    }
    // The port starts at the first colon outside an address literal.
    bool in_brackets = false;
    std::size_t colon = std::string_view::npos;
    // For "[::1]:8080" the colons between the brackets are skipped and the one before 8080 is
    // found.
    for (std::size_t i = 0; i < host_port.size(); ++i) {
        if (host_port[i] == '[') {
            in_brackets = true;
        } else if (host_port[i] == ']') {
            in_brackets = false;
        } else if (host_port[i] == ':' && !in_brackets) {
            colon = i;
            break;
        }
    }
    const std::string_view host_text = host_port.substr(0, colon);
    if (host_text.empty()) {
        return false;
    }
    std::optional<Host> host = parse_host(host_text);
    if (!host) {
        return false;
    }
    url.host_kind = host->kind;
    url.host = std::move(host->text);
    if (colon == std::string_view::npos) {
        return true;
    }
    const std::string_view port_text = host_port.substr(colon + 1);
    std::uint32_t port = 0;
    for (const char c : port_text) {
        if (!is_ascii_digit(c)) {
            return false;
        }
        // Clamping just above the valid range keeps a long run of digits from overflowing, and
        // still lets the check below refuse it. Leading zeros do no harm: "00080" is 80.
        port = std::min<std::uint32_t>(port * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
    }
    if (port > 65535) {
        return false;
    }
    const std::uint32_t default_port = url.scheme == "https" ? 443 : 80;
    if (!port_text.empty() && port != default_port) {
        url.port = static_cast<std::uint16_t>(port);
    }
    return true;
}

std::optional<ParsedUrl> parse_file_url(std::string_view rest, ParsedUrl url) {
    if (rest.empty() || !is_separator(rest.front())) {
        // "file:name": a path without any host.
        parse_path_query_fragment(rest, url);
        return url;
    }
    rest.remove_prefix(1);
    if (rest.empty() || !is_separator(rest.front())) {
        parse_path_query_fragment(rest, url);
        return url;
    }
    rest.remove_prefix(1);
    const std::size_t host_end = rest.find_first_of("/\\?#");
    const std::string_view host_text = rest.substr(0, host_end);
    // Must come before parse_host, which would refuse "C:" for its colon.
    if (is_windows_drive_letter(host_text)) {
        // "file://C:/x": the drive letter is the first path segment.
        parse_path_query_fragment(rest, url);
        return url;
    }
    if (!host_text.empty()) {
        std::optional<Host> host = parse_host(host_text);
        if (!host) {
            return std::nullopt;
        }
        if (host->text != "localhost") {
            url.host_kind = host->kind;
            url.host = std::move(host->text);
        }
    }
    rest.remove_prefix(host_text.size());
    parse_path_query_fragment(rest, url);
    return url;
}

}  // namespace

// Returns at least one part, even for an empty text, which is why callers may use back()
// unchecked. "a.b." gives "a", "b" and "". The parts are views into `text` and must not outlive
// it.
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

std::optional<ParsedUrl> parse_url(std::string_view input) {
    // Leading and trailing C0 controls and spaces go, and so does every tab and line break.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    // All views taken below point into this string. The ParsedUrl holds its own strings, so it may
    // leave the function after `cleaned` is gone.
    std::string cleaned;
    cleaned.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            cleaned.push_back(c);
        }
    }
    const std::string_view text = cleaned;
    if (text.empty() || !is_ascii_letter(text.front())) {
        return std::nullopt;
    }
    // The first character is known to be a letter, so the scan for the rest of the scheme starts
    // at the second.
    std::size_t colon = 1;
    while (colon < text.size() &&
           (is_ascii_letter(text[colon]) || is_ascii_digit(text[colon]) || text[colon] == '+' ||
            text[colon] == '-' || text[colon] == '.')) {
        ++colon;
    }
    if (colon == text.size() || text[colon] != ':') {
        return std::nullopt;
    }
    ParsedUrl url;
    url.scheme = ascii_lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (url.scheme == "file") {
        return parse_file_url(rest, std::move(url));
    }
    if (url.scheme != "http" && url.scheme != "https") {
        return std::nullopt;
    }
    // Any number of slashes or backslashes may follow a web scheme, including none:
    // "https:example.com" and "https:\\example.com" lead to the same URL.
    while (!rest.empty() && is_separator(rest.front())) {
        rest.remove_prefix(1);
    }
    const std::size_t authority_end = rest.find_first_of("/\\?#");
    if (!parse_authority(rest.substr(0, authority_end), url)) {
        return std::nullopt;
    }
    // Keeps the delimiter at the front of `rest`, since parse_path_query_fragment tells path,
    // query and fragment apart by it.
    rest.remove_prefix(authority_end == std::string_view::npos ? rest.size() : authority_end);
    parse_path_query_fragment(rest, url);
    return url;
}

// An empty last segment produces the trailing slash: the segments "a" and "" give "/a/".
std::string serialize_url_path(const ParsedUrl& url) {
    std::string out;
    for (const std::string& segment : url.path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string serialize_url(const ParsedUrl& url) {
    std::string out = url.scheme;
    out += "://";
    // A password without a user name is still written, as ":secret@"; with both empty the "@" goes
    // too.
    if (!url.username.empty() || !url.password.empty()) {
        out += url.username;
        if (!url.password.empty()) {
            out.push_back(':');
            out += url.password;
        }
        out.push_back('@');
    }
    out += url.host;
    if (url.port) {
        out.push_back(':');
        out += std::to_string(*url.port);
    }
    out += serialize_url_path(url);
    // Asks whether a query exists, not whether it has text, so an empty one still writes its "?".
    // The fragment below is handled the same way.
    if (url.query) {
        out.push_back('?');
        out += *url.query;
    }
    if (url.fragment) {
        out.push_back('#');
        out += *url.fragment;
    }
    return out;
}

}  // namespace qm
