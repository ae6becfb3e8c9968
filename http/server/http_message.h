#pragma once
// One HTTP exchange as the loopback API's routes see it, whatever the protocol the client
// spoke (HTTP/1.1 or cleartext HTTP/2): the request with its whole body already read (up to
// the body limit) and the reply, either complete or streamed (the event stream).

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::http {

// Request bodies are read up to this many bytes; a longer body is cut and marked.
inline constexpr std::size_t kMaxRequestBodyBytes = 2097152;

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

// Header lookup and replacement; names compare without regard to ASCII case.
std::optional<std::string_view> find_header(const std::vector<HttpHeader>& headers,
                                            std::string_view name);
// Replaces every header of that name by one with `value` (added when missing).
void set_header(std::vector<HttpHeader>& headers, std::string_view name, std::string value);
void remove_header(std::vector<HttpHeader>& headers, std::string_view name);

struct HttpRequest {
    std::string method;  // as sent, e.g. "GET"
    std::string target;  // path and query as sent, e.g. "/api/health?x=1" ("*" or "" possible)
    std::vector<HttpHeader> headers;
    std::string body;             // at most kMaxRequestBodyBytes
    bool body_too_large = false;  // the client sent more than kMaxRequestBodyBytes
    // Set when the connection failed while the body was read (HTTP/1.1 only): its cause.
    std::optional<std::string> body_error;
    int http_version = 11;  // 11 or 20
    // Turns true once the request's client has gone (HTTP/1.1: the connection closed; HTTP/2:
    // the stream was reset or the connection closed), so that work not yet started can be
    // skipped. Never null; a request built by hand gets a flag of its own that stays false.
    std::shared_ptr<const std::atomic<bool>> client_gone =
        std::make_shared<const std::atomic<bool>>(false);
    // The segments that the braced parts of the matched route's path captured, by name, still
    // percent-encoded; set by the router.
    std::vector<HttpHeader> path_values;
};

// The chunks of a streamed reply body. next() yields the next chunk, or none when the stream
// ends; the connection stops asking (and drops the stream) when the client goes away.
class ResponseStream {
public:
    virtual ~ResponseStream() = default;
    virtual boost::asio::awaitable<std::optional<std::string>> next() = 0;
};

struct HttpResponse {
    int status = 200;
    // Content-Length is the connection's business, except that a reply to HEAD with an empty
    // body may name the length of the full reply (head_reply_length).
    std::vector<HttpHeader> headers;
    std::string body;
    // When set, the body is streamed from it instead of `body` (no Content-Length; chunked on
    // HTTP/1.1, DATA frames on HTTP/2).
    std::shared_ptr<ResponseStream> stream;
};

// A reply with a JSON body and "application/json" (the middleware adds the charset).
HttpResponse json_response(int status, std::string body);
// A reply with a plain-text body and "text/plain; charset=utf-8".
HttpResponse text_response(int status, std::string body);

// What the server calls for every request; runs on the runtime's workers and must not block.
using HttpHandler = std::function<boost::asio::awaitable<HttpResponse>(HttpRequest)>;

}  // namespace qm::http
