#pragma once
// Remote step icons: an icon text may name a picture on the web by an http or https address.
// fetch_remote_icon downloads one such picture with a blocking HTTP GET (libcurl) under a strict
// time budget: redirects followed by hand (at most four), the response headers and the body
// capped, the body returned decompressed, TLS certificates checked against the system's CA
// store. Every failure is a text that the caller never shows (it draws the default glyph
// instead). It blocks its thread for at most the budget: call it from a background task, never
// from the UI thread. Thread-safe.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/link_finder/url_parser.h"
#include "core/util/expected.h"

namespace qm {

inline constexpr std::chrono::milliseconds kRemoteIconBudget{15'000};
// The time-outs of resolving the host and connecting to it.
inline constexpr std::chrono::milliseconds kRemoteIconConnectTimeout{4'000};
// The first request and up to four redirects.
inline constexpr int kRemoteIconMaxRequests = 5;
// The longest URL or Location accepted, after trimming.
inline constexpr std::size_t kRemoteIconMaxUrlBytes = 16'384;
// The most bytes of one response's header lines.
inline constexpr std::size_t kRemoteIconMaxHeaderBytes = 65'536;
// The largest body, declared (Content-Length) and received (after decompression).
inline constexpr std::uint64_t kRemoteIconMaxBodyBytes = 8'388'608;
inline constexpr std::string_view kRemoteIconUserAgent = "StowLark/StepIcon";

// The failure texts the behaviour fixes.
inline constexpr std::string_view kRemoteIconDeadlineText =
    "Remote icon download deadline exceeded";
inline constexpr std::string_view kInvalidRemoteIconUrlText = "Invalid remote icon URL";
inline constexpr std::string_view kRemoteIconSchemeText =
    "Remote icons require an HTTP or HTTPS URL";
inline constexpr std::string_view kRemoteIconCredentialsText =
    "Remote icon URL credentials are unsupported";
inline constexpr std::string_view kRemoteIconNoLocationText =
    "Remote icon redirect has no Location";
inline constexpr std::string_view kRemoteIconRedirectLimitText =
    "Remote icon redirect limit exceeded";
inline constexpr std::string_view kInvalidRemoteIconRedirectText = "Invalid remote icon redirect";
inline constexpr std::string_view kInvalidRemoteIconContentLengthText =
    "Invalid remote icon Content-Length";
inline constexpr std::string_view kRemoteIconTooLargeText = "Remote icon exceeds 8 MiB";
inline constexpr std::string_view kRemoteIconHeaderLimitText =
    "Remote icon response header exceeds limit";
inline constexpr std::string_view kRemoteIconAllocationText = "Remote icon allocation failed";

// The time a download may take: from its start, `total` long.
struct RemoteIconBudget {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::milliseconds total = kRemoteIconBudget;
};

// The time left of the budget (at least 1 ms), or the deadline text once none is left.
Expected<std::chrono::milliseconds, std::string> remote_icon_time_left(
    const RemoteIconBudget& budget);

// A URL accepted for a download: trimmed; "https:" put before a text starting with "//";
// parsed by the WHATWG URL rules; http or https with a host, without user name or password.
Expected<ParsedUrl, std::string> parse_remote_icon_url(std::string_view text);

// The URL a redirect's Location names, resolved against the current URL (relative references
// allowed) and accepted as above; "Invalid remote icon redirect" for a Location that is empty,
// too long, holds a NUL byte or does not resolve.
Expected<ParsedUrl, std::string> resolve_remote_icon_redirect(const ParsedUrl& current,
                                                              std::string_view location);

// A Content-Length value: trimmed, decimal digits after an optional "+", within 64 bits;
// "Invalid remote icon Content-Length" otherwise.
Expected<std::uint64_t, std::string> parse_remote_icon_content_length(std::string_view text);

// The body of the picture at `url` (after transfer decompression), or the failure text. The
// budget starts when the call does; tests shorten it.
Expected<std::vector<std::uint8_t>, std::string> fetch_remote_icon(
    std::string_view url, std::chrono::milliseconds budget = kRemoteIconBudget);

}  // namespace qm
