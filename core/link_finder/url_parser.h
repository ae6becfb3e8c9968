#pragma once
// Absolute web and file URLs read and written the way browsers do (the WHATWG URL Standard's
// basic parser and serialiser, for the schemes "http", "https" and "file" without a base URL).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What the host of a parsed URL is.
enum class UrlHostKind {
    Empty,   // a file URL without host ("file:///...")
    Domain,  // a domain name in its ASCII form (lower case, "xn--" labels for others)
    Ipv4,    // a dotted IPv4 address
    Ipv6,    // a bracketed IPv6 address in its compressed form
};

// A parsed URL, every part already in its serialised form (percent-encoded where it must be).
struct ParsedUrl {
    std::string scheme;  // "http", "https" or "file"
    std::string username;
    std::string password;
    UrlHostKind host_kind = UrlHostKind::Empty;
    std::string host;                     // the host as written in the URL ("" when Empty)
    std::optional<std::uint16_t> port;    // none for the scheme's default port
    std::vector<std::string> path;        // the path segments
    std::optional<std::string> query;     // after "?", without it
    std::optional<std::string> fragment;  // after "#", without it

    bool operator==(const ParsedUrl&) const = default;
};

// Parses an absolute URL of one of the three schemes (ASCII case of the scheme ignored); none
// when the text is no such URL or the standard's parser fails on it.
std::optional<ParsedUrl> parse_url(std::string_view input);

// The URL's serialisation ("href"), e.g. "https://www.example.com/".
std::string serialize_url(const ParsedUrl& url);

// The URL's path as serialised: "/" before each segment.
std::string serialize_url_path(const ParsedUrl& url);
// The parts of a text between its dots (a host's labels), empty parts included.
std::vector<std::string_view> split_on_dots(std::string_view text);

}  // namespace qm
