#pragma once
// The bounds the connection layer keeps on every client: how long a request may take to
// arrive, how long a connection may sit idle, and how many connections stay open at once.

#include <chrono>
#include <cstddef>

namespace qm::http {

// The product's bounds. A request arrives in well under a second over loopback, so they only
// ever cut clients that stalled; idle keep-alive connections outlive a browser's pause
// between requests.
inline constexpr std::chrono::milliseconds kDefaultHeaderTimeout{10'000};
inline constexpr std::chrono::milliseconds kDefaultBodyTimeout{30'000};
inline constexpr std::chrono::milliseconds kDefaultIdleTimeout{60'000};
// A reply under way when serving ends is over in milliseconds; the bound only keeps a handler
// that never ends from holding the process's exit.
inline constexpr std::chrono::milliseconds kDefaultDrainTimeout{2'000};
// Well below the usual open-file limit of 1024, which the process shares with its store, its
// windows and the LAN listener.
inline constexpr std::size_t kDefaultMaxConnections = 256;

struct HttpServerOptions {
    // From the connection's start (or a request's first byte) to the end of the request's
    // header block; on HTTP/2, to the client's preface and SETTINGS frame.
    std::chrono::milliseconds header_timeout = kDefaultHeaderTimeout;
    // From the end of the header block to the end of the body (on HTTP/2: a stream's whole
    // request, after the header bound).
    std::chrono::milliseconds body_timeout = kDefaultBodyTimeout;
    // A connection with no request in progress (HTTP/1.1 between requests, HTTP/2 with no open
    // stream), or a reply the client does not take (a write that does not complete; on HTTP/2
    // also reply bytes that wait so long for flow-control window), is closed after this long.
    std::chrono::milliseconds idle_timeout = kDefaultIdleTimeout;
    // When serving ends, how long the requests under way have to be answered before their
    // connections are closed unanswered.
    std::chrono::milliseconds drain_timeout = kDefaultDrainTimeout;
    // Past this many open connections, a new one closes the oldest idle ones (then the oldest
    // still sending a request, then the oldest of all), so that a fresh client is answered.
    std::size_t max_connections = kDefaultMaxConnections;
};

}  // namespace qm::http
