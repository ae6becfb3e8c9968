#include "core/lan/client/peer_https_client.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/tls1.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>
#include <cerrno>
#include <charconv>
#include <exception>
#include <memory>
#include <system_error>

#include "core/lan/client/delivery_cancel.h"
#include "core/lan/client/fingerprint_pin.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/regular_file.h"
#include "core/util/system_error_text.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "core/util/utf.h"

namespace qm {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using boost::system::error_code;
using tcp = asio::ip::tcp;
using Milliseconds = std::chrono::milliseconds;
using TlsStream = ssl::stream<tcp::socket>;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kHeadEnd = "\r\n\r\n";

std::string error_text(const error_code& error) {
    if (error.category() == boost::system::system_category() ||
        error.category() == boost::system::generic_category()) {
        return format_system_error(error.value());
    }
    return error.message();
}

std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

// A decimal number with at most one leading "+", as the wire forms of lengths and ports are
// read.
template <typename T>
std::optional<T> parse_plus_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    T value{};
    const auto* end = text.data() + text.size();
    const auto [stop, code] = std::from_chars(text.data(), end, value);
    if (code != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_white_space(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_white_space(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// How often a waiting step looks at the delivery's cancel and stop flags.
constexpr Milliseconds kCancelLookInterval{100};

// Runs the asynchronous steps of one request on its own io_context. Each step ends by its own
// bound (shortened by the request's time-out) and by the request's deadline; a step still
// running then is cut and reported as timed out. While it waits, the delivery's cancel and
// stop flags are looked at, so that a cancel or a quit does not wait for the bound.
// A step is cut by closing the socket, not by cancelling what waits on it: a cancel reaches
// only the operation waiting at that moment, and a step cut before it ran (its bound passed, or
// a flag was raised, as it began) has its first write done and that completion queued, which
// then starts the handshake's read; on a silent peer that read would wait for ever. On a closed
// socket every later operation fails at once. The request ends with the step.
class StepRunner {
public:
    StepRunner(asio::io_context& io, tcp::socket& socket, const PeerRequest& request)
        : io_(io), socket_(socket), timeout_(request.timeout), deadline_(request.deadline) {}

    struct Outcome {
        error_code error;
        std::size_t bytes = 0;
        std::optional<std::string> canceled;  // the cancel check's text, when it ended the step
        bool failed() const { return error || canceled; }
        std::string text() const { return canceled ? *canceled : error_text(error); }
    };

    template <typename Initiate>
    Outcome run(Initiate&& initiate, Milliseconds bound) {
        Outcome outcome;
        bool done = false;
        auto on_done = [&outcome, &done](const error_code& error, auto... rest) {
            outcome.error = error;
            if constexpr (sizeof...(rest) == 1) {
                outcome.bytes = static_cast<std::size_t>((rest, ...));
            }
            done = true;
        };
        const Clock::time_point end = step_end(bound);
        initiate(on_done);
        while (!done) {
            const Clock::time_point now = Clock::now();
            if (now >= end) {
                break;
            }
            if (auto checked = check_delivery_canceled(); !checked) {
                outcome.canceled = std::move(checked.error());
                break;
            }
            io_.restart();
            io_.run_for(std::min<Clock::duration>(kCancelLookInterval, end - now));
        }
        if (!done) {
            error_code ignored;
            socket_.close(ignored);
            io_.restart();
            io_.run();
            outcome.error = asio::error::timed_out;
        }
        return outcome;
    }

private:
    Clock::time_point step_end(Milliseconds bound) const {
        if (timeout_) {
            bound = std::min(bound, *timeout_);
        }
        const Clock::time_point end = Clock::now() + bound;
        return deadline_ ? std::min(end, *deadline_) : end;
    }

    asio::io_context& io_;
    tcp::socket& socket_;
    std::optional<Milliseconds> timeout_;
    std::optional<PeerDeadline> deadline_;
};

// Writes the bytes in pieces, each of which must move within the idle bound: a peer that keeps
// taking bytes keeps the write alive, one that stalls is cut.
Expected<void, std::string> write_bounded(StepRunner& runner, TlsStream& stream, const char* data,
                                          std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const auto outcome = runner.run(
            [&](auto&& handler) {
                stream.async_write_some(asio::buffer(data + written, size - written), handler);
            },
            kPeerIdleTimeout);
        if (outcome.failed()) {
            return std::unexpected(outcome.text());
        }
        written += outcome.bytes;
    }
    return {};
}

std::string request_head(const PeerRequest& request, std::uint64_t body_length) {
    const bool ipv6 = request.host.find(':') != std::string::npos;
    std::string head;
    head.reserve(256);
    head += request.method;
    head += ' ';
    head += request.path;
    head += " HTTP/1.1\r\nHost: ";
    head += ipv6 ? "[" + request.host + "]" : request.host;
    head += ':';
    head += std::to_string(request.port);
    head += "\r\nContent-Type: ";
    head += request.content_type;
    head += "\r\nContent-Length: ";
    head += std::to_string(body_length);
    head += "\r\nConnection: close\r\n";
    for (const auto& [name, value] : request.headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    head += "\r\n";
    return head;
}

bool head_is_safe(const PeerRequest& request) {
    if (request.method.empty() || has_line_break(request.method) ||
        request.method.find(' ') != std::string::npos || has_line_break(request.path) ||
        request.path.find(' ') != std::string::npos || has_line_break(request.content_type)) {
        return false;
    }
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || has_line_break(name) || name.find(':') != std::string::npos ||
            has_line_break(value)) {
            return false;
        }
    }
    return true;
}

// The TLS settings of one request: TLS 1.2 and 1.3, the pin as the only certificate check, no
// client certificate.
Expected<std::unique_ptr<ssl::context>, std::string> make_tls_context(const FingerprintPin& pin) {
    try {
        auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
        SSL_CTX* native = context->native_handle();
        if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) != 1) {
            return std::unexpected(error_text(
                error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category())));
        }
        pin.install(native);
        return context;
    } catch (const boost::system::system_error& error) {
        return std::unexpected(error_text(error.code()));
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

Expected<void, std::string> connect_to_peer(asio::io_context& io, tcp::socket& socket,
                                            const PeerRequest& request) {
    tcp::resolver resolver(io);
    error_code error;
    const auto addresses = resolver.resolve(request.host, std::to_string(request.port),
                                            tcp::resolver::numeric_service, error);
    if (error) {
        return std::unexpected(error_text(error));
    }
    std::optional<std::string> last_failure;
    StepRunner runner(io, socket, request);
    for (const auto& entry : addresses) {
        const tcp::endpoint endpoint = entry.endpoint();
        error_code ignored;
        socket.close(ignored);
        if (socket.open(endpoint.protocol(), error)) {
            last_failure = error_text(error);
            continue;
        }
        const auto outcome = runner.run(
            [&](auto&& handler) { socket.async_connect(endpoint, handler); }, kPeerConnectTimeout);
        if (!outcome.failed()) {
            return {};
        }
        last_failure = outcome.text();
        if (outcome.canceled) {
            break;
        }
    }
    socket.close(error);
    return std::unexpected(last_failure.value_or(lan_ui_text(kLanNoPeerAddressText)));
}

// Writes the file in chunks of at most 1 MiB, never more than the length the head announced.
Expected<void, std::string> write_file_body(StepRunner& runner, TlsStream& stream,
                                            const PeerRequest& request,
                                            const std::filesystem::path& path,
                                            std::uint64_t length) {
    // The file was a regular file when its length was taken; whatever stands under its name
    // now is read only if it still is one.
    auto opened = open_regular_file(path);
    if (!opened) {
        return std::unexpected(opened.error() == kNotRegularFileError
                                   ? regular_file_error_text(opened.error())
                                   : format_system_error(opened.error()));
    }
    UniqueFd file = std::move(*opened);
    std::string buffer(kPeerUploadChunkBytes, '\0');
    std::uint64_t total = 0;
    while (true) {
        QM_TRY(check_delivery_canceled());
        const std::uint64_t left = length - total;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (want == 0) {
            return {};
        }
        ssize_t got = 0;
        do {
            got = ::read(file.get(), buffer.data(), want);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return std::unexpected(format_system_error(errno));
        }
        if (got == 0) {
            // The peer waits for the announced length; a shorter file would leave both sides
            // waiting.
            return failure(lan_ui_text(lan_texts::kFileShrank));
        }
        QM_TRY(write_bounded(runner, stream, buffer.data(), static_cast<std::size_t>(got)));
        total += static_cast<std::uint64_t>(got);
        if (request.progress) {
            request.progress(total);
        }
    }
}

Expected<std::string, std::string> read_response(StepRunner& runner, TlsStream& stream) {
    std::string received;
    std::string chunk(kPeerResponseReadBytes, '\0');
    while (!peer_response_complete(received)) {
        // The peer may think a while before its reply begins; then the bytes must keep coming.
        const Milliseconds bound = received.empty() ? kPeerReplyWaitTimeout : kPeerIdleTimeout;
        const auto outcome = runner.run(
            [&](auto&& handler) {
                stream.async_read_some(asio::buffer(chunk.data(), chunk.size()), handler);
            },
            bound);
        if (outcome.canceled) {
            return std::unexpected(*outcome.canceled);
        }
        received.append(chunk.data(), outcome.bytes);
        if (received.size() > kPeerResponseMaxBytes) {
            return failure(lan_ui_text(kLanResponseTooLargeText));
        }
        if (!outcome.error) {
            continue;
        }
        // The peer's TLS closing message: what arrived is the reply, even when shorter than
        // announced.
        if (outcome.error == asio::error::eof) {
            return received;
        }
        if (peer_response_complete(received)) {
            return received;
        }
        return std::unexpected(error_text(outcome.error));
    }
    return received;
}

Json json_or_raw(const std::string& body) {
    auto parsed = parse_json(body, DuplicateKeys::KeepLast);
    if (parsed) {
        return std::move(*parsed);
    }
    Json raw = Json::object();
    raw["raw"] = body;
    return raw;
}

}  // namespace

Expected<void, std::string> validate_peer_endpoint(std::string_view base_url,
                                                   std::string_view fingerprint) {
    if (is_blank(base_url)) {
        return failure(lan_ui_text(kLanEmptyPeerAddressText));
    }
    const auto address = parse_lan_base_url(base_url);
    if (!address || address->port == 443) {
        return failure(kPeerBaseUrlInvalid);
    }
    if (fingerprint.size() != 64) {
        return failure(lan_ui_text(kLanInvalidFingerprintText));
    }
    for (const char c : fingerprint) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return failure(lan_ui_text(kLanInvalidFingerprintText));
        }
    }
    return {};
}

bool is_valid_peer_dns_name(std::string_view host) {
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    if (host.empty() || host.size() > 253) {
        return false;
    }
    std::string_view last_label;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view label = host.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            if (!is_ascii_letter(static_cast<unsigned char>(c)) &&
                !is_ascii_digit(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
                return false;
            }
        }
        last_label = label;
        if (dot == std::string_view::npos) {
            break;
        }
        host.remove_prefix(dot + 1);
    }
    for (const char c : last_label) {
        if (!is_ascii_digit(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}

bool peer_response_complete(std::string_view received) {
    if (received.size() < 4) {
        return false;
    }
    const std::size_t head_end = received.find(kHeadEnd);
    if (head_end == std::string_view::npos) {
        return false;
    }
    std::string_view head = received.substr(0, head_end);
    const std::size_t body_length = received.size() - head_end - kHeadEnd.size();
    while (!head.empty()) {
        const std::size_t newline = head.find('\n');
        std::string_view line = head.substr(0, newline);
        head = newline == std::string_view::npos ? std::string_view() : head.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            !equals_ascii_ci(trim_ascii(line.substr(0, colon)), "content-length")) {
            continue;
        }
        const auto expected = parse_plus_decimal<std::uint64_t>(trim_ascii(line.substr(colon + 1)));
        if (expected) {
            return body_length >= *expected;
        }
    }
    return true;
}

Expected<PeerResponse, std::string> parse_peer_response(std::string_view received) {
    const std::size_t head_end = received.find(kHeadEnd);
    if (head_end == std::string_view::npos) {
        return failure(lan_ui_text(kLanIncompleteResponseText));
    }
    std::string_view head = received.substr(0, head_end);
    PeerResponse response;
    // The second white-space separated token of the head: the status line's code.
    std::string_view rest = head;
    std::optional<std::string_view> token;
    for (int index = 0; index < 2; ++index) {
        while (!rest.empty() && is_ascii_white_space(static_cast<unsigned char>(rest.front()))) {
            rest.remove_prefix(1);
        }
        std::size_t end = 0;
        while (end < rest.size() && !is_ascii_white_space(static_cast<unsigned char>(rest[end]))) {
            ++end;
        }
        if (end == 0) {
            token.reset();
            break;
        }
        token = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    if (token) {
        response.status = parse_plus_decimal<std::uint16_t>(*token).value_or(0);
    }
    response.body = to_valid_utf8(received.substr(head_end + kHeadEnd.size()));
    return response;
}

Expected<PeerResponse, std::string> send_peer_request(const PeerRequest& request) {
    // 1. A canceled delivery makes no request.
    QM_TRY(check_delivery_canceled());
    if (!head_is_safe(request)) {
        return failure(lan_ui_text(lan_texts::kInvalidRequestHeader));
    }

    // 2. The body's length.
    std::uint64_t body_length = 0;
    if (const auto* file = std::get_if<PeerFileBody>(&request.body)) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file->path, error);
        if (error) {
            return std::unexpected(format_system_error(error.value()));
        }
        body_length = size;
    } else {
        body_length = std::get<std::string>(request.body).size();
    }

    // 3. TLS settings and the server name.
    const FingerprintPin pin(request.pinned_fingerprint);
    QM_ASSIGN_OR_RETURN(auto context, make_tls_context(pin));
    error_code address_error;
    (void)asio::ip::make_address(request.host, address_error);
    const bool is_ip = !address_error;
    if (!is_ip && !is_valid_peer_dns_name(request.host)) {
        return failure(lan_ui_text(kLanInvalidDnsNameText));
    }

    asio::io_context io(1);
    TlsStream stream(io, *context);
    if (!is_ip && SSL_set_tlsext_host_name(stream.native_handle(), request.host.c_str()) != 1) {
        return failure(lan_ui_text(kLanInvalidDnsNameText));
    }

    // 4. Resolve and connect.
    QM_TRY(connect_to_peer(io, stream.next_layer(), request));
    StepRunner runner(io, stream.next_layer(), request);

    // 5. The handshake (the pin decides here), then the head.
    const auto handshake = runner.run(
        [&](auto&& handler) { stream.async_handshake(ssl::stream_base::client, handler); },
        kPeerHandshakeTimeout);
    if (handshake.failed()) {
        return std::unexpected(handshake.text());
    }
    const std::string head = request_head(request, body_length);
    QM_TRY(write_bounded(runner, stream, head.data(), head.size()));

    // 6. The body.
    if (const auto* file = std::get_if<PeerFileBody>(&request.body)) {
        QM_TRY(write_file_body(runner, stream, request, file->path, body_length));
    } else if (const auto& bytes = std::get<std::string>(request.body); !bytes.empty()) {
        QM_TRY(write_bounded(runner, stream, bytes.data(), bytes.size()));
    }

    // 7-9. The reply, split; the connection closes with the stream.
    QM_ASSIGN_OR_RETURN(const std::string received, read_response(runner, stream));
    return parse_peer_response(received);
}

namespace {

// A request with an in-memory body and no time-out; the caller sets both.
PeerRequest peer_request(std::string_view host, std::uint16_t port, std::string_view method,
                         std::string_view path, std::string_view pinned_fingerprint,
                         const PeerHeaderList& headers) {
    PeerRequest request;
    request.host = std::string(host);
    request.port = port;
    request.method = std::string(method);
    request.path = std::string(path);
    request.pinned_fingerprint = std::string(pinned_fingerprint);
    request.body = std::string();
    request.content_type = "application/octet-stream";
    request.headers = headers;
    return request;
}

// The reply to the request; a status of 400 or more fails with its description.
Expected<PeerResponse, std::string> send_for_success(const PeerRequest& request) {
    QM_ASSIGN_OR_RETURN(auto response, send_peer_request(request));
    if (response.status >= 400) {
        return std::unexpected(describe_peer_http_status_text(response.status, response.body));
    }
    return response;
}

}  // namespace

Expected<PeerJsonReply, std::string> post_json_to_peer(std::string_view host, std::uint16_t port,
                                                       std::string_view path,
                                                       std::string_view pinned_fingerprint,
                                                       const Json& body,
                                                       const PeerHeaderList& headers,
                                                       std::optional<PeerDeadline> deadline) {
    PeerRequest request = peer_request(host, port, "POST", path, pinned_fingerprint, headers);
    request.deadline = deadline;
    request.body = dump_json_compact(body);
    request.content_type = "application/json; charset=utf-8";
    QM_ASSIGN_OR_RETURN(auto response, send_peer_request(request));
    return PeerJsonReply{.status = response.status, .body = json_or_raw(response.body)};
}

Expected<Json, std::string> get_json_from_peer(std::string_view host, std::uint16_t port,
                                               std::string_view path,
                                               std::string_view pinned_fingerprint,
                                               const PeerHeaderList& headers) {
    PeerRequest request = peer_request(host, port, "GET", path, pinned_fingerprint, headers);
    request.timeout = std::chrono::seconds(2);
    QM_ASSIGN_OR_RETURN(auto response, send_for_success(request));
    return json_or_raw(response.body);
}

Expected<Json, std::string> post_empty_to_peer(std::string_view host, std::uint16_t port,
                                               std::string_view path,
                                               std::string_view pinned_fingerprint,
                                               const PeerHeaderList& headers,
                                               std::optional<std::chrono::milliseconds> timeout) {
    PeerRequest request = peer_request(host, port, "POST", path, pinned_fingerprint, headers);
    request.timeout = timeout;
    QM_ASSIGN_OR_RETURN(auto response, send_for_success(request));
    if (response.body.empty()) {
        Json ok = Json::object();
        ok["ok"] = true;
        return ok;
    }
    return json_or_raw(response.body);
}

}  // namespace qm
