/*
 * Finds the local file behind a hover image's address and makes the key its decoded picture is
 * cached under. resolve_hover_image_path parses the address, with a loopback base added when it
 * does not parse alone, and goes by the path: one route names a file in its query, the other a
 * stored item whose path the host supplies. The parser works in stages, from trimming through
 * scheme, query and authority to the folded path, and each stage relies on the earlier ones having
 * cut their part away.
 */
#include "ui/native_popup/hover_image_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/shell/open_paths/local_image_file.h"
#include "core/util/hex.h"
#include "core/util/percent.h"
#include "core/util/utf.h"
#include "ui/native_popup/hover_popup_host.h"

namespace qm {
namespace {

// The parts of an absolute URL the image addresses use. The parser follows the web's URL rules
// as far as these addresses need them (tab and newline removal, special schemes with "\" as a
// separator, hosts and ports checked, dot segments folded) and refuses what it does not
// understand rather than guessing.
struct ParsedUrl {
    // Escapes are left as written, apart from dot segments folded away. Scheme and host are
    // checked but not kept, so callers go by path and query alone.
    std::string path;
    std::optional<std::string> query;
};

// These helpers compare ranges directly, so the locale has no effect, and bytes above 0x7F simply
// count as neither letter nor digit.
bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// One form-encoded name or value: "+" is a space, escapes are decoded, and the bytes are read
// as UTF-8 with malformed sequences replaced.
std::string form_decode(std::string_view text) {
    // Escapes come first, because decoding them can produce the malformed bytes that the second
    // step replaces, as %FF does.
    return to_valid_utf8(percent_decode(text, {.plus_is_space = true}));
}

// The name and value pairs of a form-encoded query, in order; empty sequences are skipped.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // An empty query makes one turn with an empty sequence and yields nothing. After the last
    // sequence start is size + 1, which ends the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view sequence = query.substr(start, end - start);
        if (!sequence.empty()) {
            // Only the first equals sign divides, so path=/x=y has the value /x=y.
            const std::size_t equals = sequence.find('=');
            if (equals == std::string_view::npos) {
                pairs.emplace_back(form_decode(sequence), std::string());
            } else {
                pairs.emplace_back(form_decode(sequence.substr(0, equals)),
                                   form_decode(sequence.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

bool is_dot_segment(std::string_view segment) {
    // An escaped dot counts as a dot whatever its case, so %2E is folded like a plain one.
    std::string lower;
    for (const char c : segment)
        lower.push_back(ascii_lower(c));
    return lower == "." || lower == "%2e";
}
bool is_double_dot_segment(std::string_view segment) {
    std::string lower;
    for (const char c : segment)
        lower.push_back(ascii_lower(c));
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A hierarchical path (starting with "/") with "." and ".." segments folded away.
std::string fold_path(std::string_view path) {
    std::vector<std::string_view> segments;
    // Starts after the leading slash, which the caller has to guarantee. The segments are views
    // into path, joined before this function returns.
    std::size_t start = 1;
    while (true) {
        std::size_t end = path.find('/', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (is_double_dot_segment(segment)) {
            // At the root there is nothing to go up from, and the segment is dropped: /../a
            // becomes /a.
            if (!segments.empty())
                segments.pop_back();
            // A closing dot segment stands for a directory, so an empty segment keeps the final
            // slash: /a/b/.. becomes /a/.
            if (last)
                segments.emplace_back();
        } else if (is_dot_segment(segment)) {
            if (last)
                segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (last)
            break;
        start = end + 1;
    }
    std::string folded;
    for (const std::string_view segment : segments) {
        folded.push_back('/');
        folded.append(segment);
    }
    return folded.empty() ? std::string("/") : folded;
}

// A dotted host whose last label is a number is an IPv4 address and must be a valid one.
std::optional<std::string> check_ipv4(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    const std::string_view last = parts.back();
    // No value means no objection: a host such as 1.example is a name, not an address, and passes.
    if (last.empty() || !std::ranges::all_of(last, is_ascii_digit))
        return std::nullopt;
    if (parts.size() > 4)
        return std::string("invalid IPv4 address");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // Ten digits at most, so std::stoull below can neither fail nor overflow.
        if (part.empty() || part.size() > 10 || !std::ranges::all_of(part, is_ascii_digit))
            return std::string("invalid IPv4 address");
        const std::uint64_t value = std::stoull(std::string(part));
        const std::uint64_t limit =
            i + 1 < parts.size() ? 255 : (std::uint64_t{1} << (8 * (5 - parts.size()))) - 1;
        if (value > limit)
            return std::string("invalid IPv4 address");
    }
    return std::nullopt;
}

std::optional<std::string> check_host(std::string_view host, bool special, bool file) {
    if (host.starts_with('[')) {
        if (!host.ends_with(']') || host.size() < 3)
            return std::string("invalid IPv6 address");
        for (const char c : host.substr(1, host.size() - 2)) {
            if (!is_hex_digit(c) && c != ':' && c != '.')
                return std::string("invalid IPv6 address");
        }
        return std::nullopt;
    }
    if (!special) {
        for (const char c : host) {
            if (static_cast<unsigned char>(c) < 0x20 || std::strchr(" #/:<>?@[\\]^|", c) != nullptr)
                return std::string("invalid domain character");
        }
        return std::nullopt;
    }
    // Decoded first, so an escaped separator is judged as what it stands for: %2F is seen as a
    // slash and refused.
    const std::string decoded = percent_decode(host);
    if (decoded.empty())
        return file ? std::nullopt : std::optional<std::string>("empty host");
    for (const char c : decoded) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return std::string("invalid international domain name");
        if (byte < 0x21 || byte == 0x7F || std::strchr("#%/:<>?@[\\]^|", c) != nullptr)
            return std::string("invalid domain character");
    }
    return check_ipv4(decoded);
}

// Checks "[userinfo@]host[:port]".
std::optional<std::string> check_authority(std::string_view authority, bool special, bool file) {
    // Cuts at the last @, so an earlier one stays in the user part and out of the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon inside brackets belongs to the address: [::1] has no port, while [::1]:80 divides
    // into [::1] and 80.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!port.empty()) {
        if (!std::ranges::all_of(port, is_ascii_digit))
            return std::string("invalid port number");
        // Leading zeros do not count towards the length, so 00080 is 80. At most five digits reach
        // std::stoul, which therefore cannot overflow. A port of zeros only passes.
        std::size_t digits = port.find_first_not_of('0');
        if (digits != std::string_view::npos && port.size() - digits > 5)
            return std::string("invalid port number");
        if (digits != std::string_view::npos &&
            std::stoul(std::string(port.substr(digits))) > 65535)
            return std::string("invalid port number");
        if (file)
            return std::string("invalid port number");
    }
    if (host.empty() && special && !file)
        return std::string("empty host");
    return check_host(host, special, file);
}

Expected<ParsedUrl, std::string> parse_absolute_url(std::string_view raw) {
    // Spaces and control bytes are taken off both ends; the loop after that removes tabs and line
    // breaks anywhere, even inside the scheme.
    std::size_t first = 0;
    std::size_t last = raw.size();
    while (first < last && static_cast<unsigned char>(raw[first]) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 0x20)
        --last;
    std::string input;
    for (const char c : raw.substr(first, last - first)) {
        if (c != '\t' && c != '\n' && c != '\r')
            input.push_back(c);
    }

    std::size_t colon = 0;
    // An address that begins with a slash ends here, which sends parse_image_address on to its
    // second try.
    if (input.empty() || !is_ascii_alpha(input[0]))
        return std::unexpected(std::string("relative URL without a base"));
    while (colon < input.size() &&
           (is_ascii_alpha(input[colon]) || is_ascii_digit(input[colon]) || input[colon] == '+' ||
            input[colon] == '-' || input[colon] == '.')) {
        ++colon;
    }
    if (colon >= input.size() || input[colon] != ':')
        return std::unexpected(std::string("relative URL without a base"));
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i)
        scheme.push_back(ascii_lower(input[i]));
    const bool special = is_special_scheme(scheme);
    const bool file = scheme == "file";
    std::string rest = input.substr(colon + 1);
    if (special) {
        for (char& c : rest) {
            if (c == '\\')
                c = '/';
        }
    }

    // The fragment never matters; the query runs from the first "?" before it.
    if (const std::size_t hash = rest.find('#'); hash != std::string::npos)
        rest.resize(hash);
    ParsedUrl url;
    if (const std::size_t question = rest.find('?'); question != std::string::npos) {
        url.query = rest.substr(question + 1);
        rest.resize(question);
    }

    // Special schemes other than file take any run of slashes before the host; file and the
    // other schemes have a host only after "//".
    std::string_view remaining = rest;
    bool has_authority = false;
    if (special && !file) {
        while (remaining.starts_with('/'))
            remaining.remove_prefix(1);
        has_authority = true;
    } else if (remaining.starts_with("//")) {
        remaining.remove_prefix(2);
        has_authority = true;
    }
    if (has_authority) {
        const std::size_t slash = remaining.find('/');
        const std::string_view authority = remaining.substr(0, slash);
        if (auto error = check_authority(authority, special, file))
            return std::unexpected(std::move(*error));
        remaining = slash == std::string_view::npos ? std::string_view() : remaining.substr(slash);
    }
    if (remaining.starts_with('/')) {
        url.path = fold_path(remaining);
    } else if (special) {
        // A special scheme has a path from the root even if none was written: file:a.png gives
        // /a.png.
        url.path = fold_path("/" + std::string(remaining));
    } else {
        url.path = std::string(remaining);  // an opaque path such as "mailto:someone"
    }
    return url;
}

Expected<ParsedUrl, std::string> parse_image_address(std::uint16_t api_port,
                                                     std::string_view address) {
    // A failure of whatever kind leads to the second try, and the message returned is then the
    // second parse's.
    if (auto absolute = parse_absolute_url(address))
        return absolute;
    // Nothing is put between port and address, so the address must bring its own slash: with port
    // 8080, api/x would make the port 8080api, which is refused.
    std::string joined = "http://127.0.0.1:" + std::to_string(api_port);
    joined.append(address);
    return parse_absolute_url(joined);
}

std::vector<std::string_view> split_at_slashes(std::string_view path) {
    // A leading slash gives an empty first segment, so /api/clip/items/7/image has six. The views
    // point into path, which has to outlive them.
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            segments.push_back(path.substr(start));
            return segments;
        }
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

std::string errno_text(int error) {
    return std::string(std::strerror(error));
}

}  // namespace

Expected<std::string, std::string> decode_hover_image_id(std::string_view segment) {
    // The segment is read as the value of a form-encoded query member: it ends at the first
    // "&" or "#" like one would.
    std::string_view value = segment;
    if (const std::size_t hash = value.find('#'); hash != std::string_view::npos)
        value = value.substr(0, hash);
    if (const std::size_t amp = value.find('&'); amp != std::string_view::npos)
        value = value.substr(0, amp);
    // The path was split before this decoding, so an id with %2F keeps its slash without adding a
    // segment.
    std::string id = form_decode(value);
    if (id.empty())
        return std::unexpected(std::string(kMissingImageIdText));
    return id;
}

Expected<std::string, std::string> resolve_hover_image_path(const HoverPopupHost& host,
                                                            std::uint16_t api_port,
                                                            std::string_view address) {
    auto url = parse_image_address(api_port, address);
    if (!url)
        return std::unexpected(std::move(url.error()));
    std::string_view path = url->path;
    // Taken off once; what is left must still begin with a slash to match either route.
    if (path.starts_with(kLegacyProxyPrefix))
        path.remove_prefix(kLegacyProxyPrefix.size());

    if (path == "/api/clip/local-image") {
        // The first pair named path decides, even if its file cannot be resolved. The pairs own
        // their text, so the temporary query string need not outlive the call.
        for (const auto& [name, value] : form_pairs(url->query.value_or(""))) {
            if (name != "path")
                continue;
            std::optional<std::string> file = resolve_local_image_file(value);
            if (!file)
                return std::unexpected(std::string(kHoverImageUnavailableText));
            return std::move(*file);
        }
        return std::unexpected(std::string(kMissingImagePathText));
    }

    const std::vector<std::string_view> segments = split_at_slashes(path);
    // The count is exact: a closing slash makes a seventh segment, and the address is refused.
    if (segments.size() != 6 || !segments[0].empty() || segments[1] != "api" ||
        segments[2] != "clip" || segments[5] != "image") {
        return std::unexpected(std::string(kUnsupportedHoverImageText));
    }
    const std::string_view collection = segments[3];
    if (collection != "items" && collection != "favorites")
        return std::unexpected(std::string(kUnsupportedHoverImageText));
    auto id = decode_hover_image_id(segments[4]);
    if (!id)
        return std::unexpected(std::move(id.error()));
    return host.item_image_path(*id, collection == "favorites");
}

Expected<std::string, std::string> hover_image_file_key(std::string_view path, bool dark) {
    struct stat info {};
    // c_str() would end at the zero byte and stat would look at a shorter path, so this is
    // answered as a file that does not exist.
    if (path.find('\0') != std::string_view::npos)
        return std::unexpected(errno_text(ENOENT));
    if (::stat(std::string(path).c_str(), &info) != 0)
        return std::unexpected(errno_text(errno));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kHoverImageDecodeBudget)
        return std::unexpected(std::string(kHoverImageOverBudgetText));
    // The theme belongs in the key because its grey is already mixed into the decoded pixels. For
    // the dark theme, /tmp/a.png with 2048 bytes, changed 5 ns after second 100, gives
    // true:/tmp/a.png:2048:100.000000005.
    std::string key = dark ? "true:" : "false:";
    key.append(path);
    key.push_back(':');
    key.append(std::to_string(size));
    key.push_back(':');
    std::string nanos = std::to_string(info.st_mtim.tv_nsec);
    key.append(std::to_string(info.st_mtim.tv_sec));
    key.push_back('.');
    // Pads the nanoseconds to nine digits, so 5 becomes 000000005; std::min keeps the unsigned
    // subtraction from wrapping.
    key.append(9 - std::min<std::size_t>(9, nanos.size()), '0');
    key.append(nanos);
    return key;
}

}  // namespace qm
