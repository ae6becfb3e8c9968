// Fuzz target: what a device on the network sends on one LAN connection after the TLS
// handshake (any number of pipelined requests, peer or phone-sync, or garbage), then the end of
// its writing. The first byte picks how many bytes each read gets. The request layer must hand
// on only requests that keep its framing rules, and write nothing but whole replies with the
// port's fixed head, the last one closing when the connection ends on it.

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/host/host_handle.h"
#include "core/lan/peers/lan_state.h"
#include "core/runtime/async_runtime.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "fuzz/fuzz_target.h"
#include "http/lan/peer/lan_connection.h"
#include "http/lan/wire/lan_request_reader.h"

namespace qm::fuzz {

namespace asio = boost::asio;

std::vector<std::string> generated_inputs() {
    // A head just over the limit without its blank line, one of exactly the limit, and a
    // hundred pipelined requests with bodies.
    std::string too_long = "\x07GET / HTTP/1.1\r\nX-Pad: " + std::string(70000, 'p');
    const std::string start = "GET /big HTTP/1.1\r\nX-Pad: ";
    std::string at_limit = "\x40" + start + std::string(65536 - start.size() - 4, 'p') + "\r\n\r\n";
    std::string pipelined = "\x61";
    for (int i = 0; i < 100; ++i) {
        pipelined += "POST /wyndlace/v1/messages/text HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    }
    return {too_long, at_limit, pipelined};
}

namespace {

// The connection's bytes, handed out `step` at a time, then the end of the stream.
class ScriptedStream final : public http::LanByteStream {
public:
    ScriptedStream(std::string_view input, std::size_t step) : input_(input), step_(step) {}

    asio::awaitable<Expected<std::size_t, boost::system::error_code>> read_some(
        std::span<char> buffer) override {
        const std::size_t count = std::min({buffer.size(), step_, input_.size() - offset_});
        std::copy_n(input_.data() + offset_, count, buffer.data());
        offset_ += count;
        co_return count;
    }
    asio::awaitable<boost::system::error_code> write_all(std::string_view bytes) override {
        output.append(bytes);
        co_return boost::system::error_code{};
    }
    asio::awaitable<boost::system::error_code> flush() override {
        co_return boost::system::error_code{};
    }
    void cancel() override {}

    std::string output;

private:
    std::string_view input_;
    std::size_t step_;
    std::size_t offset_ = 0;
};

// What every request handed on must be: an upper-case method, a valid UTF-8 path, unique
// header names, and a body no longer than its declaration (whole when it says so).
void check_request(const http::LanHttpRequest& request) {
    if (request.method != ascii_upper(request.method)) {
        fail("a method was handed on in lower case", request.method.c_str());
    }
    if (!is_valid_utf8(request.path) || !is_valid_utf8(request.query)) {
        fail("a path or query was handed on as invalid UTF-8");
    }
    for (std::size_t i = 0; i < request.headers.size(); ++i) {
        for (std::size_t j = i + 1; j < request.headers.size(); ++j) {
            if (equals_ascii_ci(request.headers[i].name, request.headers[j].name)) {
                fail("a header name was handed on twice", request.headers[i].name.c_str());
            }
        }
    }
    if (request.body.size() > request.declared_length ||
        (request.body_complete != (request.body.size() == request.declared_length))) {
        fail("a body disagrees with its declared length");
    }
}

http::LanHttpResponse peer_handler(const LanContext&, const http::LanHttpRequest& request,
                                   std::optional<std::string_view>) {
    check_request(request);
    if (http::is_sync_path(request.path)) {
        fail("a phone-sync request reached the peer handler", request.path.c_str());
    }
    if (request.declared_length > 1572864 &&
        !(request.method == "PUT" && request.path.find("/attachments/") != std::string::npos)) {
        fail("a peer body over the limit was read");
    }
    Json echo = Json::object();
    echo["path"] = request.path;
    echo["bytes"] = request.body.size();
    return http::lan_json_response(echo);
}

class FuzzSyncEndpoints final : public http::LanSyncEndpoints {
public:
    Expected<void, std::string> verify_client(
        std::optional<std::string_view> device,
        std::optional<std::string_view> authorization) override {
        if (device == "phone" && authorization == "Bearer ok") {
            return {};
        }
        return std::unexpected(std::string("Invalid sync credentials."));
    }
    asio::awaitable<Expected<http::SyncReply, http::SyncFailure>> handle(
        http::LanHttpRequest request) override {
        check_request(request);
        if (!http::is_sync_path(request.path) || !request.body_complete ||
            request.declared_length > http::sync_body_limit(request.method, request.path)) {
            fail("the phone-sync handler got a request the layer must refuse");
        }
        if (request.path.ends_with("/fail")) {
            co_return std::unexpected(http::SyncFailure{.status = 409, .message = "no"});
        }
        co_return http::SyncJsonReply{.status = 200, .document = Json::object()};
    }
};

// The written bytes must be whole replies, each head exactly the port's, and only the last may
// close the connection.
void check_output(std::string_view output) {
    while (!output.empty()) {
        const std::size_t end = output.find("\r\n\r\n");
        if (end == std::string_view::npos || !output.starts_with("HTTP/1.1 ")) {
            fail("the connection wrote something that is no reply head");
        }
        const std::string_view head = output.substr(0, end + 4);
        const std::size_t type = head.find("\r\nContent-Type: ");
        const std::size_t length = head.find("\r\nContent-Length: ");
        constexpr std::string_view kTail = "\r\nCache-Control: no-store\r\nConnection: ";
        const std::size_t cache = head.find(kTail);
        if (type == std::string_view::npos || length == std::string_view::npos ||
            cache == std::string_view::npos || !(type < length && length < cache)) {
            fail("a reply head lacks one of its four headers");
        }
        const std::size_t digits = length + std::string_view("\r\nContent-Length: ").size();
        const auto declared =
            http::parse_decimal_u64(head.substr(digits, head.find("\r\n", digits) - digits));
        if (!declared || *declared > output.size() - head.size()) {
            fail("a reply's body is shorter than its Content-Length");
        }
        const std::size_t value = cache + kTail.size();
        const std::string_view connection = head.substr(value, head.size() - 4 - value);
        output.remove_prefix(head.size() + *declared);
        if (connection == "close") {
            if (!output.empty()) {
                fail("bytes follow a reply that closed the connection");
            }
        } else if (connection != "keep-alive") {
            fail("a reply names neither keep-alive nor close");
        }
    }
}

// A LAN context with its state at the defaults (the upload limit is read from it).
LanContext make_host() {
    return LanContext();
}

// Serves one connection of the input's bytes and checks what it wrote.
void serve_one(std::string_view bytes) {
    // One runtime for the whole run, as the program has one for its life.
    static const std::unique_ptr<runtime::AsyncRuntime> runtime =
        std::move(runtime::AsyncRuntime::start({.workers = 1}).value());
    static const auto sync = std::make_shared<FuzzSyncEndpoints>();
    static const LanContext host = make_host();

    const std::size_t step = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 200;
    ScriptedStream stream(bytes.empty() ? bytes : bytes.substr(1), step);
    std::promise<void> done;
    auto serve = [&]() -> asio::awaitable<void> {
        try {
            // A named argument: GCC 12 destroys a converted coroutine argument twice.
            std::optional<std::string> remote("192.0.2.1");
            co_await http::serve_lan_connection(
                stream, host, std::move(remote), sync, *runtime,
                {.request_deadline = std::chrono::hours(1), .peer_handler = &peer_handler});
        } catch (const std::exception& error) {
            fail("the connection threw", error.what());
        }
        done.set_value();
    };
    runtime->spawn(std::move(serve));
    done.get_future().wait();
    check_output(stream.output);
}

}  // namespace

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::fuzz::serve_one(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
