/*
 * Finds web addresses and Windows paths in a text and reports each with its byte range. The text
 * is cut into lines, a line at its Markdown links, and what lies between them at paired emphasis
 * markers; five independent passes then search each segment and append to one list. Their links
 * may overlap, which find_content_links settles at the end by sorting and keeping the first. Piece
 * carries the offset through all the cuts. A cheaper line test answers the yes-or-no question
 * early, and it shares with the domain pass a table of top-level domains loaded on first use.
 */
#include "core/link_finder/link_finder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/link_finder/domain_rules.h"
#include "core/link_finder/url_parser.h"
#include "core/util/json.h"
#include "core/util/path.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// The host part is measured before any parsing, so a very long run of letters and dots is turned
// down cheaply. 253 and 63 are the DNS limits for a whole name and for one label.
constexpr std::size_t kMaxHostPartBytes = 1024;
constexpr std::size_t kMaxDomainLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

// ---- Character classes ---------------------------------------------------------------------

constexpr bool is_link_whitespace_slow(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Full-width and CJK marks count as boundaries because no space need stand beside them: an address
// can start right after a full-width colon (U+FF1A), and an ideographic full stop (U+3002) ends
// it.
constexpr bool is_word_boundary_slow(char32_t c) {
    if (is_link_whitespace_slow(c)) {
        return true;
    }
    switch (c) {
        case U'"':
        case U'\'':
        case U'<':
        case U'>':
        case U'`':
        case 0x2018:
        case 0x2019:
        case 0x201C:
        case 0x201D:
        case 0x3001:
        case 0x3002:
        case 0x3008:
        case 0x3009:
        case 0x300A:
        case 0x300B:
        case 0x3010:
        case 0x3011:
        case 0xFF01:
        case 0xFF08:
        case 0xFF09:
        case 0xFF0C:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF1F:
            return true;
        default:
            return false;
    }
}

constexpr bool is_bracket(char32_t c) {
    return c == U'(' || c == U')' || c == U'[' || c == U']' || c == U'{' || c == U'}';
}

// The classes of the ASCII characters, looked up instead of tested one by one: every
// character of a text goes through them.
enum AsciiClass : std::uint8_t {
    kWhitespaceClass = 1,
    kBoundaryClass = 2,
    kDelimiterClass = 4,
    kTerminatorClass = 8,
};

// Built at compile time from the slow functions, so the table and they cannot disagree about an
// ASCII character. The classes nest: a space sets all four bits, "(" the delimiter and terminator
// bits, "," the delimiter bit alone. A comma may therefore stand before a link without ending one:
// "x.com/a,b" stays whole.
constexpr std::array<std::uint8_t, 128> kAsciiClasses = [] {
    std::array<std::uint8_t, 128> table{};
    for (char32_t c = 0; c < 128; ++c) {
        std::uint8_t bits = 0;
        if (is_link_whitespace_slow(c)) {
            bits |= kWhitespaceClass;
        }
        if (is_word_boundary_slow(c)) {
            bits |= kBoundaryClass | kDelimiterClass | kTerminatorClass;
        }
        if (is_bracket(c)) {
            bits |= kDelimiterClass | kTerminatorClass;
        }
        if (c == U'!' || c == U',' || c == U';' || c == U'?') {
            bits |= kDelimiterClass;
        }
        table[c] = bits;
    }
    return table;
}();

bool is_link_whitespace(char32_t c) {
    return c < 128 ? (kAsciiClasses[c] & kWhitespaceClass) != 0 : is_link_whitespace_slow(c);
}

bool is_word_boundary(char32_t c) {
    return c < 128 ? (kAsciiClasses[c] & kBoundaryClass) != 0 : is_word_boundary_slow(c);
}

// Word boundaries, brackets, "!", ",", ";" and "?".
bool is_link_delimiter(char32_t c) {
    // The slow path asks only for a word boundary, since the marks that delimiters add are all
    // ASCII. A non-ASCII delimiter would have to be handled here as well as in the table.
    return c < 128 ? (kAsciiClasses[c] & kDelimiterClass) != 0 : is_word_boundary_slow(c);
}

// Word boundaries and brackets.
bool is_url_terminator(char32_t c) {
    return c < 128 ? (kAsciiClasses[c] & kTerminatorClass) != 0 : is_word_boundary_slow(c);
}

// Characters that mark a word as part of a URL, a path or a mail address. Once one has passed, no
// bare domain, Markdown link or emphasis pair may begin later in that word, so "/(b.com)" gives no
// domain link.
bool is_url_ish(char32_t c) {
    return c == U'%' || c == U'/' || c == U':' || c == U'@' || c == U'\\';
}

bool is_web_trailing(char c) {
    return c == ',' || c == '.' || c == '!' || c == ':' || c == ';' || c == '?';
}

// Wider than the web set because brackets do not end a path: the ")" of "(C:\a.txt)" is read along
// with the path and has to be trimmed afterwards.
bool is_path_trailing(char c) {
    return c == '!' || c == ')' || c == ',' || c == '.' || c == ':' || c == ';' || c == '>' ||
           c == '?' || c == ']' || c == '}';
}

bool is_path_forbidden(char32_t c) {
    return c < 0x20 || c == U'"' || c == U'*' || c == U':' || c == U'<' || c == U'>' || c == U'?' ||
           c == U'|';
}

bool is_line_end(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

bool is_separator(char32_t c) {
    return c == U'/' || c == U'\\';
}

bool is_ascii_alnum(char32_t c) {
    return is_ascii_letter(c) || is_ascii_digit(c);
}

// The first position at or after `from` that holds either byte; none when there is none.
std::size_t find_either(std::string_view text, char a, char b, std::size_t from) {
    for (std::size_t p = from; p < text.size(); ++p) {
        if (text[p] == a || text[p] == b) {
            return p;
        }
    }
    return kNone;
}

// The character that ends right before byte `p` (p > 0) of the text.
Utf8Char char_before(std::string_view text, std::size_t p) {
    // Steps back over at most three continuation bytes, the most a UTF-8 character has, then
    // decodes forward and accepts the result only if it ends exactly at p. For the bytes C3 A9 and
    // p = 2 it goes back to byte 0 and decodes two bytes.
    std::size_t start = p - 1;
    while (start > 0 && p - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    const Utf8Char decoded = decode_utf8_at(text, start);
    if (start + decoded.length == p) {
        return decoded;
    }
    return {0xFFFD, 1};  // a stray byte: one unknown character
}

std::size_t skip_link_whitespace(std::string_view text, std::size_t p) {
    while (p < text.size()) {
        const Utf8Char c = decode_utf8_at(text, p);
        if (!is_link_whitespace(c.code_point)) {
            break;
        }
        p += c.length;
    }
    return p;
}

// The text without its trailing path-trailing characters.
std::string_view trim_link_trailing(std::string_view text) {
    while (!text.empty() && is_path_trailing(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// ---- Collecting ----------------------------------------------------------------------------

// A piece of the text being searched: its bytes and the offset of its first byte in the text
// given to find_content_links.
struct Piece {
    std::string_view text;
    std::size_t offset = 0;

    // Offsets add up, so nested cuts still give places in the whole text: in a piece at offset 10,
    // sub(4, 9) begins at 14. Callers must keep begin <= end, or the length wraps round.
    Piece sub(std::size_t begin, std::size_t end) const {
        return {text.substr(begin, end - begin), offset + begin};
    }
};

// Takes places relative to the piece and stores absolute ones, so a pass must not add the offset
// itself.
void add_link(std::vector<ContentLink>& out, ContentLinkKind kind, std::string target,
              const Piece& piece, std::size_t begin, std::size_t end) {
    out.push_back({kind, std::move(target), piece.offset + begin, piece.offset + end});
}

// ---- Paths ---------------------------------------------------------------------------------

std::optional<std::string> normalize_windows_path(std::string_view text) {
    // Trimming comes before the checks because the trailing marks include ":" and "?", which would
    // otherwise make the whole path fail as forbidden characters.
    text = trim_link_trailing(text);
    if (text.empty()) {
        return std::nullopt;
    }
    std::string path(text);
    std::replace(path.begin(), path.end(), '/', '\\');
    const auto has_forbidden_from = [&](std::size_t from) {
        // Testing single bytes is enough: the forbidden characters are all ASCII, and each byte of
        // a longer UTF-8 character is 0x80 or above.
        return std::any_of(path.begin() + static_cast<std::ptrdiff_t>(from), path.end(),
                           [](char c) { return is_path_forbidden(static_cast<unsigned char>(c)); });
    };
    if (has_drive_root(path)) {
        // The test starts at 3 to step over the drive root, whose colon is itself a forbidden
        // character.
        return has_forbidden_from(3) ? std::nullopt : std::optional<std::string>(path);
    }
    if (path.starts_with("\\\\")) {
        const std::string_view rest = std::string_view(path).substr(2);
        const std::size_t first_end = rest.find('\\');
        if (first_end == 0 || first_end == kNone) {
            return std::nullopt;
        }
        const std::size_t second_end = rest.find('\\', first_end + 1);
        // For "\\srv\share\x" the rest is "srv\share\x": first_end is 3, second_end is 9 and the
        // share length 9 - 4 = 5. For "\\srv\" the length is 0, and the path is refused.
        const std::size_t share_length =
            (second_end == kNone ? rest.size() : second_end) - (first_end + 1);
        if (share_length == 0 || has_forbidden_from(2)) {
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

// Pass D: drive paths such as C:\dir\file.txt, running on through spaces up to a line end or a
// character a path cannot hold.
void find_drive_paths(const Piece& piece, std::vector<ContentLink>& out) {
    const std::string_view text = piece.text;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto letter = static_cast<unsigned char>(text[i]);
        if (!is_ascii_letter(letter) || text[i + 1] != ':' ||
            !is_separator(static_cast<unsigned char>(text[i + 2]))) {
            continue;
        }
        if (i > 0 && is_ascii_alnum(static_cast<unsigned char>(text[i - 1]))) {
            continue;
        }
        // The target is rebuilt, not copied: the drive letter is upper-cased, either slash becomes
        // a backslash and a run between two names shrinks to one, so "c:/a//b" gives "C:\a\b". The
        // range still covers the text as written.
        std::string target;
        target.push_back(static_cast<char>(letter >= 'a' ? letter - ('a' - 'A') : letter));
        target += ":\\";
        std::size_t p = i + 3;
        bool in_separator_run = false;
        while (p < text.size()) {
            const Utf8Char c = decode_utf8_at(text, p);
            if (is_line_end(c.code_point) || is_path_forbidden(c.code_point)) {
                break;
            }
            if (is_separator(c.code_point)) {
                if (!in_separator_run) {
                    target.push_back('\\');
                }
                in_separator_run = true;
            } else {
                target.append(text.substr(p, c.length));
                in_separator_run = false;
            }
            p += c.length;
        }
        while (target.ends_with('\\')) {
            target.pop_back();
        }
        if (std::optional<std::string> path = normalize_windows_path(target)) {
            add_link(out, ContentLinkKind::Path, std::move(*path), piece, i, p);
        }
    }
}

// Pass E: UNC paths, two backslashes, a server, a share and further names.
void find_unc_paths(const Piece& piece, std::vector<ContentLink>& out) {
    const std::string_view text = piece.text;
    const std::size_t n = text.size();
    const auto stops_name = [](char32_t c) { return is_line_end(c) || is_path_forbidden(c); };
    // Steps over one name up to the next separator (or the end); false when a character no
    // name may hold ends it first.
    const auto read_name = [&](std::size_t& p) {
        while (p < n) {
            const Utf8Char c = decode_utf8_at(text, p);
            if (is_separator(c.code_point)) {
                return true;
            }
            if (stops_name(c.code_point)) {
                return false;
            }
            p += c.length;
        }
        return true;
    };
    const auto skip_separators = [&](std::size_t& p) {
        while (p < n && is_separator(static_cast<unsigned char>(text[p]))) {
            ++p;
        }
    };
    std::size_t search = 0;
    while (true) {
        const std::size_t start = text.find("\\\\", search);
        if (start == kNone) {
            return;
        }
        search = start + 1;  // where a rejected occurrence goes on
        std::size_t p = start + 2;
        const std::size_t server_start = p;
        // The server must be non-empty and followed by a separator. With three backslashes in a
        // row the first try meets an empty server and is rejected; the next, one byte further on,
        // can succeed.
        if (!read_name(p) || p >= n || p == server_start) {
            continue;
        }
        const std::size_t run_start = p;
        skip_separators(p);
        // Two separators after the server leave an empty share, which no path may have: known
        // now, before the rest is read (which would make a run of such names cost n squared).
        if (p >= n || p - run_start > 1 || stops_name(decode_utf8_at(text, p).code_point)) {
            continue;
        }
        // The share, then any further names, each after a run of separators.
        while (read_name(p) && p < n) {
            // read_name returned true before the end, so p stands on a separator. Each round thus
            // moves p on, and the loop ends.
            skip_separators(p);
        }
        if (std::optional<std::string> path =
                normalize_windows_path(text.substr(start, p - start))) {
            add_link(out, ContentLinkKind::Path, std::move(*path), piece, start, p);
            search = p;
        }
    }
}

// ---- Scheme links --------------------------------------------------------------------------

// Where a URL token that starts at `start` ends. Bracket mode (scheme URLs, `prefix` bytes of
// scheme and "//" stepped over) lets an address literal through; plain mode (domains) ends at
// the first URL terminator.
std::size_t url_token_end(std::string_view text, std::size_t start, std::size_t prefix,
                          bool bracket_mode) {
    std::size_t p = start + prefix;
    const std::size_t authority_start = p;
    bool in_authority = bracket_mode;
    bool literal_open = false;
    while (p < text.size()) {
        const Utf8Char c = decode_utf8_at(text, p);
        if (bracket_mode) {
            // The first "/", "?" or "#" ends the authority for good; from then on any "[" ends the
            // token.
            if (in_authority &&
                (c.code_point == U'/' || c.code_point == U'?' || c.code_point == U'#')) {
                in_authority = false;
            } else if (c.code_point == U'[') {
                if (!in_authority || !(p == authority_start || text[p - 1] == '@')) {
                    return p;
                }
                literal_open = true;
            } else if (c.code_point == U']') {
                if (!literal_open) {
                    return p;
                }
                literal_open = false;
            } else if (is_url_terminator(c.code_point)) {
                return p;
            }
        } else if (is_url_terminator(c.code_point)) {
            return p;
        }
        p += c.length;
    }
    return text.size();
}

std::size_t cut_web_trailing(std::string_view text, std::size_t start, std::size_t end) {
    while (end > start && is_web_trailing(text[end - 1])) {
        --end;
    }
    return end;
}

// Pass A: http and https URLs wherever they begin.
void find_web_scheme_links(const Piece& piece, std::vector<ContentLink>& out) {
    const std::string_view text = piece.text;
    // With no "h" left, find_either gives npos, which fails the loop condition.
    std::size_t i = find_either(text, 'h', 'H', 0);
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        std::size_t prefix = 0;
        if (starts_with_ascii_ci(rest, "http://")) {
            prefix = 7;
        } else if (starts_with_ascii_ci(rest, "https://")) {
            prefix = 8;
        } else {
            i = find_either(text, 'h', 'H', i + 1);
            continue;
        }
        const std::size_t end = url_token_end(text, i, prefix, true);
        const std::size_t cut = cut_web_trailing(text, i, end);
        // The target is the parser's serialised form and the range is the text as typed, so the
        // two can differ in length.
        if (const std::optional<ParsedUrl> url = parse_url(text.substr(i, cut - i))) {
            add_link(out, ContentLinkKind::Web, serialize_url(*url), piece, i, cut);
        }
        i = end;
    }
}

// The path of a file URL decoded: "%XX" to its byte, "+" to a space; none when a "%" is not
// followed by two hexadecimal digits or the bytes are not UTF-8.
std::optional<std::string> decode_file_url_path(std::string_view path) {
    std::optional<std::string> decoded = percent_decode_strict(path, {.plus_is_space = true});
    if (!decoded || !is_valid_utf8(*decoded)) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<std::string> file_url_target(std::string_view token) {
    const std::optional<ParsedUrl> url = parse_url(trim_link_trailing(token));
    if (!url || url->scheme != "file") {
        return std::nullopt;
    }
    std::optional<std::string> path = decode_file_url_path(serialize_url_path(*url));
    if (!path) {
        return std::nullopt;
    }
    // The drive form is read before any "/" is turned round, so an escaped backslash ("%5C")
    // does not count as a separator.
    const bool is_drive = path->size() >= 4 && (*path)[0] == '/' &&
                          is_ascii_letter(static_cast<unsigned char>((*path)[1])) &&
                          (*path)[2] == ':' && (*path)[3] == '/';
    // Slashes are turned only now. "/C:/a" becomes "\C:\a" and loses its first character; without
    // a drive, the host "srv" and the path "/d/x" give "\\srv\d\x". With neither a drive nor a
    // host there is no Windows path to name.
    std::replace(path->begin(), path->end(), '/', '\\');
    if (is_drive) {
        return path->substr(1);
    }
    if (!url->host.empty()) {
        return "\\\\" + url->host + *path;
    }
    return std::nullopt;
}

// Pass B: "file://" URLs that name a drive or UNC path.
void find_file_scheme_links(const Piece& piece, std::vector<ContentLink>& out) {
    const std::string_view text = piece.text;
    std::size_t i = find_either(text, 'f', 'F', 0);
    while (i < text.size()) {
        if (!starts_with_ascii_ci(text.substr(i), "file://")) {
            i = find_either(text, 'f', 'F', i + 1);
            continue;
        }
        std::size_t end = i;
        // Only whitespace, ASCII quotes and angle brackets end this token, so commas and round
        // brackets within a file name stay in it; file_url_target trims those at the tail.
        while (end < text.size()) {
            const Utf8Char c = decode_utf8_at(text, end);
            if (is_link_whitespace(c.code_point) || c.code_point == U'"' || c.code_point == U'\'' ||
                c.code_point == U'<' || c.code_point == U'>') {
                break;
            }
            end += c.length;
        }
        if (std::optional<std::string> target = file_url_target(text.substr(i, end - i))) {
            add_link(out, ContentLinkKind::Path, std::move(*target), piece, i, end);
        }
        i = end;
    }
}

// ---- Domains -------------------------------------------------------------------------------

bool is_domain_label(std::string_view label) {
    if (label.empty() || label.size() > kMaxLabelLength || label.front() == '-' ||
        label.back() == '-') {
        return false;
    }
    return std::all_of(label.begin(), label.end(), [](char c) {
        return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

// The web link a "www." host or a bare domain stands for; none when it breaks a rule.
std::optional<std::string> domain_candidate_target(std::string_view candidate, bool is_www) {
    const std::string_view host_part = candidate.substr(0, candidate.find_first_of("/?#"));
    if (host_part.size() > kMaxHostPartBytes) {
        return std::nullopt;
    }
    bool has_dot = false;
    for (const char ch : host_part) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            if (!is_www) {
                return std::nullopt;
            }
        } else if (c == '.') {
            has_dot = true;
        } else if (!is_ascii_alnum(c) && c != '-' && c != ':') {
            return std::nullopt;
        }
    }
    if (!has_dot) {
        return std::nullopt;
    }
    const std::size_t colon = host_part.find(':');
    const TldTable& table = tld_table();
    if (const std::string_view host = host_part.substr(0, colon);
        std::all_of(host.begin(), host.end(), [](char c) { return (c & 0x80) == 0; })) {
        // An ASCII host keeps its last label through parsing, lower-cased: most words with a
        // full stop end here, before any URL is parsed.
        if (!table.tlds.contains(ascii_lower(host.substr(host.rfind('.') + 1)))) {
            return std::nullopt;
        }
    }
    if (colon != kNone) {
        const std::string_view port = host_part.substr(colon + 1);
        // A second colon lands in the port text and fails the digit test.
        if (port.empty() || port.find_first_not_of("0123456789") != kNone) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (const char c : port) {
            // Clamping after each digit keeps a long port from overflowing and leaves it out of
            // range: "99999" grows as 9, 99, 999, 9999, then 65536, and is refused, while "0080"
            // gives 80.
            value =
                std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
        }
        if (value < 1 || value > 65535) {
            return std::nullopt;
        }
    }
    // The candidate has no scheme of its own, so one is supplied for the parser; this is why a
    // bare "x.com" gives an https target.
    std::string address = "https://";
    address += candidate;
    const std::optional<ParsedUrl> url = parse_url(address);
    if (!url || !url->username.empty() || !url->password.empty() ||
        url->host_kind != UrlHostKind::Domain || url->host.size() > kMaxDomainLength) {
        return std::nullopt;
    }
    const std::vector<std::string_view> labels = split_on_dots(url->host);
    if (labels.size() < (is_www ? 3u : 2u) ||
        !std::all_of(labels.begin(), labels.end(), is_domain_label)) {
        return std::nullopt;
    }
    const std::string last(labels.back());
    if (!table.tlds.contains(last) || (!is_www && table.ambiguous_file_suffixes.contains(last))) {
        return std::nullopt;
    }
    return serialize_url(*url);
}

// Pass C: "www." hosts and bare domains, one candidate per word at most.
void find_domain_links(const Piece& piece, std::vector<ContentLink>& out) {
    const std::string_view text = piece.text;
    // These flags describe the current word, the run between two word boundaries. Brackets and
    // commas do not end a word, so the flags outlive them.
    bool in_word = false;
    bool word_has_backslash = false;
    bool word_url_ish = false;
    bool word_had_candidate = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Char c = decode_utf8_at(text, i);
        if (is_word_boundary(c.code_point)) {
            in_word = false;
            i += c.length;
            continue;
        }
        if (!in_word) {
            in_word = true;
            word_url_ish = false;
            word_had_candidate = false;
            word_has_backslash = false;
            // Looks through the word for a backslash before anything in it is tried, so that the
            // names in "a.com\b" are not taken for domains. This happens once per word, which
            // keeps the pass linear.
            for (std::size_t p = i; p < text.size();) {
                const Utf8Char w = decode_utf8_at(text, p);
                if (is_word_boundary(w.code_point)) {
                    break;
                }
                if (w.code_point == U'\\') {
                    word_has_backslash = true;
                    break;
                }
                p += w.length;
            }
        }
        // A candidate starts at the beginning of the piece or after a delimiter, as in "(x.com)".
        // A failed candidate uses up the word's one chance too: in "me,x.com" the token from "me"
        // is refused for its comma, and "x.com" is not tried.
        if (is_ascii_alnum(c.code_point) && !word_had_candidate && !word_url_ish &&
            !word_has_backslash && (i == 0 || is_link_delimiter(char_before(text, i).code_point))) {
            word_had_candidate = true;
            const std::size_t end = url_token_end(text, i, 0, false);
            const std::size_t cut = cut_web_trailing(text, i, end);
            const std::string_view candidate = text.substr(i, cut - i);
            if (std::optional<std::string> target =
                    domain_candidate_target(candidate, starts_with_ascii_ci(candidate, "www."))) {
                add_link(out, ContentLinkKind::Web, std::move(*target), piece, i, cut);
                // The word's flags stay set after the jump, so only a boundary makes room for
                // another candidate: "(a.com)(b.com)" yields a.com alone.
                i = end;
                continue;
            }
        }
        if (is_url_ish(c.code_point)) {
            word_url_ish = true;
        }
        i += c.length;
    }
}

// The five passes over one stretch of text, in their order.
void find_links_in_segment(const Piece& piece, std::vector<ContentLink>& out) {
    // Each pass reads the whole segment, so the list is not in text order as a whole. For two
    // links with the same range the earlier pass wins, because find_content_links sorts stably and
    // keeps the first.
    find_web_scheme_links(piece, out);
    find_file_scheme_links(piece, out);
    find_domain_links(piece, out);
    find_drive_paths(piece, out);
    find_unc_paths(piece, out);
}

// ---- Emphasis markers ----------------------------------------------------------------------

// Index of an emphasis marker (two asterisks, two low lines, two tildes) at p, or none.
std::optional<std::size_t> emphasis_marker_at(std::string_view text, std::size_t p) {
    if (p + 1 >= text.size() || text[p] != text[p + 1]) {
        return std::nullopt;
    }
    switch (text[p]) {
        case '*':
            return 0;
        case '_':
            return 1;
        case '~':
            return 2;
        default:
            return std::nullopt;
    }
}

// Cuts the paired markers out and searches the stretches between them separately, so that
// "**x.com**" yields x.com without the asterisks. Without a doubled marker the piece goes to the
// passes uncut.
void find_links_outside_emphasis(const Piece& piece, std::vector<ContentLink>& out) {
    const std::string_view text = piece.text;
    const std::size_t n = text.size();
    bool has_marker = false;
    for (std::size_t p = 0; p + 1 < n && !has_marker; ++p) {
        const char c = text[p];
        has_marker = (c == '*' || c == '_' || c == '~') && text[p + 1] == c;
    }
    if (!has_marker) {
        find_links_in_segment(piece, out);
        return;
    }
    // For each marker kind, open holds the place of the latest opener still waiting, and cuts
    // collects both places of each finished pair. An opener that finds no closer is not cut and
    // stays in the text.
    std::array<std::optional<std::size_t>, 3> open;
    std::vector<std::size_t> cuts;
    bool in_word = false;
    bool word_has_backslash = false;
    std::size_t word_first_url_ish = kNone;
    std::size_t p = 0;
    while (p + 2 <= n) {
        const Utf8Char c = decode_utf8_at(text, p);
        if (is_word_boundary(c.code_point)) {
            in_word = false;
            p += c.length;
            continue;
        }
        if (!in_word) {
            in_word = true;
            word_has_backslash = false;
            word_first_url_ish = kNone;
            for (std::size_t q = p; q < n;) {
                const Utf8Char w = decode_utf8_at(text, q);
                if (is_word_boundary(w.code_point)) {
                    break;
                }
                if (w.code_point == U'\\') {
                    word_has_backslash = true;
                }
                if (is_url_ish(w.code_point) && word_first_url_ish == kNone) {
                    word_first_url_ish = q;
                }
                q += w.length;
            }
        }
        const std::optional<std::size_t> kind = emphasis_marker_at(text, p);
        if (!kind) {
            p += c.length;
            continue;
        }
        const std::size_t after = p + 2;
        const std::optional<std::size_t> opened = open[*kind];
        // A closer needs text between it and the opener, no whitespace right before it, and after
        // it the end of the piece, a delimiter, ":" or ".". In "**x.com**" the opener is at 0 and
        // the closer at 7, so the stretch from 2 to 7 is searched.
        if (opened && *opened + 2 < p && !is_link_whitespace(char_before(text, p).code_point)) {
            const char32_t next = after < n ? decode_utf8_at(text, after).code_point : 0;
            if (after == n || is_link_delimiter(next) || next == U':' || next == U'.') {
                cuts.push_back(*opened);
                cuts.push_back(p);
                open[*kind].reset();
                p = after;
                continue;
            }
        }
        const bool after_delimiter = p == 0 || is_link_delimiter(char_before(text, p).code_point);
        if (after_delimiter && after < n &&
            !is_link_whitespace(decode_utf8_at(text, after).code_point) && !word_has_backslash &&
            (word_first_url_ish == kNone || p < word_first_url_ish)) {
            // A marker that could not close may open instead, and then replaces an earlier opener
            // of its kind.
            open[*kind] = p;
        }
        p = after;
    }
    // Pairs of different kinds can nest or cross, and each is stored when it closes: "**a __b c**
    // d__" records 0, 9, 4, 13. The loop below needs the places in ascending order.
    std::sort(cuts.begin(), cuts.end());
    std::size_t start = 0;
    for (const std::size_t cut : cuts) {
        // Adjacent markers leave nothing between them, and such an empty stretch is skipped. The 2
        // added below is the length of a marker.
        if (cut > start) {
            find_links_in_segment(piece.sub(start, cut), out);
        }
        start = cut + 2;
    }
    if (start < n) {
        find_links_in_segment(piece.sub(start, n), out);
    }
}

// ---- Markdown inline links -----------------------------------------------------------------

struct MarkdownLink {
    std::size_t open;  // the "["
    std::size_t end;   // after the ")"
    // Half-open, and without the angle brackets if there are any. For "[a](b.com)" open is 0, the
    // destination runs from 4 to 9, and end is 10.
    std::size_t destination_start;
    std::size_t destination_end;
};

// The character after a backslash at p is literal: the position after both.
std::size_t skip_escaped(std::string_view text, std::size_t p) {
    // Steps over a whole character, so p never lands inside a UTF-8 sequence. A backslash at the
    // very end gives the size of the text.
    ++p;
    if (p < text.size()) {
        p += decode_utf8_at(text, p).length;
    }
    return p;
}

// Tries the link syntax that follows the "]" at `close`; on failure, `furthest` is the last
// position looked at.
std::optional<MarkdownLink> try_markdown_link(std::string_view text, std::size_t open,
                                              std::size_t close, std::size_t& furthest) {
    const std::size_t n = text.size();
    std::size_t p = close + 1;
    const auto fail = [&](std::size_t at) {
        furthest = at;
        return std::nullopt;
    };
    // The "(" must follow the "]" directly; a space between them makes this no link.
    if (p >= n || text[p] != '(') {
        return fail(p);
    }
    p = skip_link_whitespace(text, p + 1);
    std::size_t destination_start = p;
    std::size_t destination_end = p;
    // Between angle brackets the destination may hold spaces. An unescaped "<" or the end of the
    // text before the ">" refuses the link.
    if (p < n && text[p] == '<') {
        ++p;
        destination_start = p;
        while (true) {
            if (p >= n) {
                return fail(n);
            }
            if (text[p] == '\\') {
                p = skip_escaped(text, p);
            } else if (text[p] == '>') {
                destination_end = p;
                ++p;
                break;
            } else if (text[p] == '<') {
                return fail(p);
            } else {
                p += decode_utf8_at(text, p).length;
            }
        }
    } else {
        // Without angle brackets the destination runs to whitespace or to the ")" that has no "("
        // of its own. In "(x.com/a_(b))" the inner pair takes depth to 1 and back to 0, and the
        // last ")" ends it. A "(" left open refuses the link.
        int depth = 0;
        while (p < n) {
            const Utf8Char c = decode_utf8_at(text, p);
            if (is_link_whitespace(c.code_point)) {
                break;
            }
            if (c.code_point == U'\\') {
                p = skip_escaped(text, p);
                continue;
            }
            if (c.code_point == U'(') {
                ++depth;
            } else if (c.code_point == U')') {
                if (depth == 0) {
                    break;
                }
                --depth;
            }
            p += c.length;
        }
        if (depth != 0) {
            return fail(std::min(p, n));
        }
        destination_end = std::min(p, n);
        p = destination_end;
    }
    const std::size_t white_start = p;
    p = skip_link_whitespace(text, p);
    if (p < n && text[p] == ')') {
        return MarkdownLink{open, p + 1, destination_start, destination_end};
    }
    // Only a title may still follow, and it needs whitespace before it; p == white_start means
    // there was none.
    if (p == white_start || p >= n || (text[p] != '"' && text[p] != '\'' && text[p] != '(')) {
        return fail(p);
    }
    const char opener = text[p];
    // A title ends at the quote that opened it, or at ")" if it began with "(", and then it cannot
    // hold a further unescaped "(". Its text is only stepped over, never returned.
    const char closer = opener == '(' ? ')' : opener;
    ++p;
    while (true) {
        if (p >= n) {
            return fail(n);
        }
        if (text[p] == '\\') {
            p = skip_escaped(text, p);
        } else if (text[p] == closer) {
            ++p;
            break;
        } else if (opener == '(' && text[p] == '(') {
            return fail(p);
        } else {
            p += decode_utf8_at(text, p).length;
        }
    }
    p = skip_link_whitespace(text, p);
    if (p < n && text[p] == ')') {
        return MarkdownLink{open, p + 1, destination_start, destination_end};
    }
    return fail(std::min(p, n));
}

// Returns the inline links in text order, none overlapping another. Brackets are paired in a first
// walk, so the second knows at each "[" where its label ends without reading ahead.
std::vector<MarkdownLink> find_markdown_links(std::string_view text) {
    const std::size_t n = text.size();
    // Pair the brackets first: each "]" closes the latest unmatched "[".
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<std::size_t> stack;
    for (std::size_t p = 0; p < n;) {
        if (text[p] == '\\') {
            p = skip_escaped(text, p);
            continue;
        }
        if (text[p] == '[') {
            stack.push_back(p);
        } else if (text[p] == ']' && !stack.empty()) {
            pairs.emplace_back(stack.back(), p);
            stack.pop_back();
        }
        ++p;
    }
    std::vector<MarkdownLink> links;
    if (pairs.empty()) {
        return links;
    }
    // Pairs are stored as they close, the inner before the outer: "[a[b]]" gives (2, 4), then (0,
    // 5). The binary search in partner needs them ordered by opening place.
    std::sort(pairs.begin(), pairs.end());
    const auto partner = [&](std::size_t open) -> std::size_t {
        const auto it = std::lower_bound(pairs.begin(), pairs.end(),
                                         std::pair<std::size_t, std::size_t>{open, 0});
        return it != pairs.end() && it->first == open ? it->second : kNone;
    };
    bool url_ish = false;
    // A "[" before the watermark lies in text that a failed attempt has already read, and is not
    // tried. Without this, a line full of unfinished links could be read again for each of them.
    std::size_t watermark = 0;
    std::size_t p = 0;
    const auto note_char = [&](char32_t c) {
        if (is_word_boundary(c)) {
            url_ish = false;
        } else if (is_url_ish(c)) {
            url_ish = true;
        }
    };
    while (p < n) {
        const Utf8Char c = decode_utf8_at(text, p);
        if (c.code_point == U'\\') {
            // The backslash makes the word URL-ish, and the character after it is stepped over, so
            // an escaped "[" opens nothing. That character may still be a boundary and end the
            // word.
            note_char(c.code_point);
            ++p;
            if (p < n) {
                const Utf8Char escaped = decode_utf8_at(text, p);
                note_char(escaped.code_point);
                p += escaped.length;
            }
            continue;
        }
        if (c.code_point == U'[' && !url_ish && p >= watermark) {
            if (const std::size_t close = partner(p); close != kNone) {
                std::size_t furthest = 0;
                if (const std::optional<MarkdownLink> link =
                        try_markdown_link(text, p, close, furthest)) {
                    links.push_back(*link);
                    p = link->end;
                    // What follows a link counts as a fresh word here, so a second link may begin
                    // right after the first.
                    url_ish = false;
                    continue;
                }
                watermark = std::max(watermark, furthest);
            }
        }
        note_char(c.code_point);
        p += c.length;
    }
    return links;
}

// For each Markdown link, whether the word that ends right before its "[" holds no URL-ish
// character; one pass over the line (a walk back from each link would cost n squared on a line
// of links).
std::vector<bool> words_before_are_free(std::string_view text,
                                        const std::vector<MarkdownLink>& links) {
    std::vector<bool> free(links.size(), true);
    std::size_t word_start = 0;
    std::size_t last_url_ish = kNone;
    std::size_t k = 0;
    for (std::size_t p = 0; p < text.size() && k < links.size();) {
        if (p == links[k].open) {
            // A URL-ish character counts only at word_start or later. Those inside an earlier link
            // count as well: in "[a](/b)[c](d.com)" the slash at 4 lies in the same word, so the
            // second link is not free.
            free[k] = last_url_ish == kNone || last_url_ish < word_start;
            ++k;
        }
        const Utf8Char c = decode_utf8_at(text, p);
        if (is_word_boundary(c.code_point)) {
            word_start = p + c.length;
        } else if (is_url_ish(c.code_point)) {
            last_url_ish = p;
        }
        p += c.length;
    }
    return free;
}

// Whether the word that begins right after a Markdown link's ")" (not reaching the next link)
// holds no backslash.
bool word_after_is_free(std::string_view text, const MarkdownLink& link, std::size_t next_open) {
    for (std::size_t p = link.end; p < next_open;) {
        const Utf8Char c = decode_utf8_at(text, p);
        if (is_word_boundary(c.code_point)) {
            break;
        }
        if (c.code_point == U'\\') {
            return false;
        }
        p += c.length;
    }
    return true;
}

// Walks the line from one Markdown link to the next. previous_end marks where the text not yet
// handled begins, so a label or a title is never searched.
void find_links_in_line(const Piece& line, std::vector<ContentLink>& out) {
    const std::string_view text = line.text;
    const std::vector<MarkdownLink> links = find_markdown_links(text);
    const std::vector<bool> free_before = words_before_are_free(text, links);
    std::size_t previous_end = 0;
    for (std::size_t k = 0; k < links.size(); ++k) {
        const MarkdownLink& link = links[k];
        // Text between links goes through the emphasis cut, but a destination does not, so a "__"
        // in it stays part of the address.
        if (link.open > previous_end) {
            find_links_outside_emphasis(line.sub(previous_end, link.open), out);
        }
        // Only the destination can hold a link, and only a web link that fills its start.
        const Piece destination = line.sub(link.destination_start, link.destination_end);
        const std::string_view destination_text = destination.text;
        const bool scheme = starts_with_ascii_ci(destination_text, "http://") ||
                            starts_with_ascii_ci(destination_text, "https://");
        const std::size_t next_open = k + 1 < links.size() ? links[k + 1].open : text.size();
        // A destination with a scheme speaks for itself. One without, such as "x.com", is searched
        // only if the word before the link holds no URL-ish character and the word after it no
        // backslash.
        if (!destination_text.empty() &&
            (scheme || (free_before[k] && word_after_is_free(text, link, next_open)))) {
            std::vector<ContentLink> found;
            find_links_in_segment(destination, found);
            for (ContentLink& candidate : found) {
                // Links carry absolute places, so the start is compared with destination.offset
                // and not with 0.
                if (candidate.kind == ContentLinkKind::Web &&
                    candidate.start == destination.offset) {
                    out.push_back(std::move(candidate));
                }
            }
        }
        previous_end = link.end;
    }
    if (previous_end < text.size()) {
        find_links_outside_emphasis(line.sub(previous_end, text.size()), out);
    }
}

// Calls `visit` with each non-empty line of the text (lines end at LF, CR, U+2028, U+2029) and
// stops when it returns true; whether it did.
template <typename Visit>
bool for_each_line(std::string_view text, Visit visit) {
    std::size_t line_start = 0;
    std::size_t p = 0;
    while (p < text.size()) {
        const auto byte = static_cast<unsigned char>(text[p]);
        std::size_t break_length = 0;
        if (byte == '\n' || byte == '\r') {
            break_length = 1;
        } else if (byte == 0xE2 && p + 2 < text.size() &&
                   static_cast<unsigned char>(text[p + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[p + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[p + 2]) == 0xA9)) {
            // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9. E2 only ever begins a UTF-8
            // character, so in valid text the walk by bytes cannot match inside another one.
            break_length = 3;
        }
        if (break_length == 0) {
            ++p;
            continue;
        }
        // CR LF makes two breaks; the empty stretch between them fails p > line_start and is not
        // visited.
        if (p > line_start && visit(Piece{text.substr(line_start, p - line_start), line_start})) {
            return true;
        }
        p += break_length;
        line_start = p;
    }
    // The last line need not end with a break. After a final break nothing is left, and the result
    // is false.
    return text.size() > line_start && visit(Piece{text.substr(line_start), line_start});
}

// Whether a line can hold a web link at all. Every web link the passes find is an "http://" or
// "https://" URL, a "www." host, or a bare domain whose last label, right after a full stop, is
// a known top-level domain written in ASCII letters, digits and hyphens; that label is a prefix
// of the run of such characters after its full stop (whatever ends the host, and a Markdown or
// emphasis cut, falls on another character). Most lines with a full stop hold one only at the
// end of a sentence, in a number or before a file extension: ruled out here, they cost a scan
// instead of every pass.
bool line_may_hold_web_link(std::string_view line) {
    for (std::size_t p = find_either(line, 'h', 'H', 0); p != kNone;
         p = find_either(line, 'h', 'H', p + 1)) {
        const std::string_view rest = line.substr(p);
        // "https:/" is looser than the scheme pass, which wants both slashes. A false alarm only
        // costs the full search, while a "no" here ends the matter, so this test may be too
        // generous but never too strict.
        if (starts_with_ascii_ci(rest, "http://") || starts_with_ascii_ci(rest, "https:/")) {
            return true;
        }
    }
    const TldTable& table = tld_table();
    std::string label;
    for (std::size_t dot = line.find('.'); dot != kNone; dot = line.find('.', dot + 1)) {
        if (dot >= 3 && starts_with_ascii_ci(line.substr(dot - 3), "www.")) {
            return true;
        }
        label.clear();
        // The label grows by one character and is looked up at each step, since its true end is
        // not known here: "x.com" asks for "c", "co", "com" until one is listed. The length bound
        // keeps this to 63 lookups per full stop.
        for (std::size_t p = dot + 1; p < line.size() && label.size() < kMaxLabelLength; ++p) {
            const auto c = static_cast<unsigned char>(line[p]);
            if (!is_ascii_alnum(c) && c != '-') {
                break;
            }
            label.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
            if (table.tlds.contains(label)) {
                return true;
            }
        }
    }
    return false;
}

TldTable read_tld_table() {
    const Result<Json> document = parse_json_strict(domain_rule_document());
    TldTable table;
    const auto read_set = [&](const char* key, std::unordered_set<std::string>& set) {
        const auto it = document->find(key);
        if (it == document->end() || !it->is_array()) {
            return false;
        }
        for (const Json& entry : *it) {
            // One entry that is not a string fails the whole table; it is not skipped.
            if (!entry.is_string()) {
                return false;
            }
            set.insert(entry.get<std::string>());
        }
        return true;
    };
    // The order matters: read_set reads through document, so the checks that it was parsed and is
    // an object must come first.
    if (!document || !document->is_object() || !read_set("tlds", table.tlds) ||
        !read_set("ambiguousFileSuffixes", table.ambiguous_file_suffixes)) {
        // The document is part of the program: a damaged one is a broken build.
        std::fputs("checked-in IANA domain rules\n", stderr);
        std::abort();
    }
    return table;
}

}  // namespace

std::vector<ContentLink> find_content_links(std::string_view text) {
    std::vector<ContentLink> found;
    for_each_line(text, [&](const Piece& line) {
        find_links_in_line(line, found);
        // Returning false sends for_each_line on to the next line, so the whole text is searched.
        return false;
    });
    // Earliest first and, for the same start, longest first, so that the loop below keeps the
    // widest of the links that begin together.
    std::stable_sort(found.begin(), found.end(), [](const ContentLink& a, const ContentLink& b) {
        if (a.start != b.start) {
            return a.start < b.start;
        }
        return a.end - a.start > b.end - b.start;
    });
    std::vector<ContentLink> kept;
    for (ContentLink& link : found) {
        if (kept.empty() || link.start >= kept.back().end) {
            kept.push_back(std::move(link));
        }
    }
    return kept;
}

bool text_contains_link(std::string_view text) {
    // What the line test looks for never holds a line break, so a text in which it finds nothing
    // has no line that could hold a link: most texts are ruled out in one pass, unsplit.
    if (!line_may_hold_web_link(text)) {
        return false;
    }
    return for_each_line(text, [](const Piece& line) {
        if (!line_may_hold_web_link(line.text)) {
            return false;
        }
        // The full search is needed because a web address covered by a path link must not count.
        // Its places are relative to this line, which does no harm as only the kinds are used.
        const std::vector<ContentLink> links = find_content_links(line.text);
        return std::any_of(links.begin(), links.end(), [](const ContentLink& link) {
            return link.kind == ContentLinkKind::Web;
        });
    });
}

// Turns half-open ranges of UTF-16 units into byte ranges of the UTF-8 text by way of a list of
// each character's two spans. The result is sorted and merged, so it need not match the input in
// order or number.
std::vector<std::pair<std::size_t, std::size_t>> map_utf16_ranges_to_bytes(
    std::string_view text, const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) {
    struct CharSpan {
        std::size_t utf16_start;
        std::size_t utf16_end;
        std::size_t byte_start;
        std::size_t byte_end;
    };
    std::vector<CharSpan> chars;
    std::size_t units = 0;
    for (std::size_t p = 0; p < text.size();) {
        const Utf8Char c = decode_utf8_at(text, p);
        // A character above U+FFFF is a surrogate pair in UTF-16 and takes two units.
        const std::size_t width = c.code_point > 0xFFFF ? 2 : 1;
        chars.push_back({units, units + width, p, p + c.length});
        units += width;
        p += c.length;
    }
    std::vector<std::pair<std::size_t, std::size_t>> bytes;
    for (const auto& [range_start, range_end] : ranges) {
        // Negative ends become 0 before the cast, which would turn them into huge numbers, and
        // both ends are capped at the length of the text. Empty and reversed ranges are then
        // skipped.
        const std::size_t end =
            std::min(units, static_cast<std::size_t>(std::max<std::int32_t>(range_end, 0)));
        const std::size_t start =
            std::min(units, static_cast<std::size_t>(std::max<std::int32_t>(range_start, 0)));
        if (start >= end) {
            continue;
        }
        // Finds the first character that ends after start and, below, the one past the last that
        // begins before end. Half a surrogate pair thus takes in the whole character: in "a",
        // U+1F600, "b" the units 2 to 3 give bytes 1 to 5. Both exist because start < end <=
        // units.
        const auto first = std::partition_point(
            chars.begin(), chars.end(), [&](const CharSpan& c) { return c.utf16_end <= start; });
        const auto last = std::partition_point(
            chars.begin(), chars.end(), [&](const CharSpan& c) { return c.utf16_start < end; });
        bytes.emplace_back(first->byte_start, std::prev(last)->byte_end);
    }
    std::sort(bytes.begin(), bytes.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& range : bytes) {
        // Ranges that only touch are joined too: 0 to 3 and 3 to 5 become 0 to 5. The maximum is
        // needed because the later range may end inside the earlier one.
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

const TldTable& tld_table() {
    // Built on the first call and shared by later ones. C++ makes other threads wait while the
    // first one initialises a function's static variable, so no lock is needed here.
    static const TldTable table = read_tld_table();
    return table;
}

}  // namespace qm
