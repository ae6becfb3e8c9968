#include "http/server/http_server.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nghttp2/nghttp2.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "http/server/connection_common.h"
#include "tests/support/list_stream.h"
#include "tests/support/temp_folder.h"

namespace qm::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Generous bounds for waiting on the server; they only matter when something is broken.
constexpr auto kWaitBound = std::chrono::seconds(30);
constexpr int kSocketTimeoutSeconds = 30;

const std::string kFixedBody = "fixed body\n";

// The servers of this process listen on a loopback address of their own (127.0.0.2 to
// 127.0.0.251, by process id), not on 127.0.0.1: other tests running at the same time connect
// to ports of 127.0.0.1 that may have been freed and taken by one of these servers, and such a
// stray connection would count against a connection limit under test.
std::uint32_t server_address_value() {
    return (127U << 24) | (2U + static_cast<std::uint32_t>(::getpid()) % 250U);
}

std::string server_address_text() {
    return asio::ip::make_address_v4(server_address_value()).to_string();
}

// What the test handler saw, shared with the test thread.
struct Observed {
    std::mutex mutex;
    std::condition_variable changed;
    bool stream_destroyed = false;
    std::optional<HttpRequest> last_upload;
    std::size_t last_upload_capacity = 0;  // of the body as the server built it
    int slow_started = 0;
    int slow_finished = 0;
    std::shared_ptr<const std::atomic<bool>> waiting_client_gone;

    void record_upload(const HttpRequest& request) {
        const std::lock_guard lock(mutex);
        last_upload = request;
        last_upload_capacity = request.body.capacity();
        changed.notify_all();
    }
    void count(int& counter) {
        const std::lock_guard lock(mutex);
        ++counter;
        changed.notify_all();
    }
    bool wait_for(const int& counter, int value) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWaitBound, [&] { return counter >= value; });
    }
    bool wait_for_upload() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWaitBound, [&] { return last_upload.has_value(); });
    }
    bool wait_for_stream_destroyed() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWaitBound, [&] { return stream_destroyed; });
    }
};

// Yields one chunk, then waits for ever (until cancelled); says when it is destroyed.
class EndlessStream : public ResponseStream {
public:
    explicit EndlessStream(std::shared_ptr<Observed> observed) : observed_(std::move(observed)) {}
    ~EndlessStream() override {
        const std::lock_guard lock(observed_->mutex);
        observed_->stream_destroyed = true;
        observed_->changed.notify_all();
    }
    asio::awaitable<std::optional<std::string>> next() override {
        if (!sent_) {
            sent_ = true;
            co_return "data: first\n\n";
        }
        asio::steady_timer never(co_await asio::this_coro::executor,
                                 asio::steady_timer::time_point::max());
        co_await never.async_wait(asio::use_awaitable);
        co_return std::nullopt;
    }

private:
    std::shared_ptr<Observed> observed_;
    bool sent_ = false;
};

using Gate = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

std::string body_digest(std::string_view body) {
    return "size=" + std::to_string(body.size()) +
           " hash=" + std::to_string(std::hash<std::string_view>{}(body));
}

// The routes of the test server.
HttpHandler test_handler(std::shared_ptr<Observed> observed, std::shared_ptr<Gate> gate) {
    return [observed, gate](HttpRequest request) -> asio::awaitable<HttpResponse> {
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (path == "/echo") {
            const auto marker = find_header(request.headers, "x-test");
            co_return text_response(200, request.method + " " + request.target + "\n" +
                                             "x-test=" + std::string(marker.value_or("")) + "\n" +
                                             request.body);
        }
        if (path == "/fixed") {
            co_return text_response(200, kFixedBody);
        }
        if (path == "/large") {
            co_return text_response(200, std::string(1 << 20, 'l'));
        }
        if (path == "/upload") {
            observed->record_upload(request);
            if (request.body_too_large) {
                co_return text_response(413,
                                        "Failed to buffer the request body: length limit exceeded");
            }
            if (request.body_error) {
                co_return text_response(
                    400, "Failed to buffer the request body: " + *request.body_error);
            }
            co_return text_response(200, body_digest(request.body));
        }
        if (path == "/throw") {
            throw std::runtime_error("route failed");
        }
        if (path == "/stream") {
            HttpResponse response = text_response(200, "");
            set_header(response.headers, "Content-Type", "text/event-stream; charset=utf-8");
            response.stream = std::make_shared<test::ListStream>(
                std::vector<std::string>{"event: connected\n\n", "", "data: 1\n\n", "data: 2\n\n"});
            co_return response;
        }
        if (path == "/endless") {
            HttpResponse response = text_response(200, "");
            response.stream = std::make_shared<EndlessStream>(observed);
            co_return response;
        }
        if (path == "/slow") {
            // Answers only after /fast was handled: both must be in progress at once.
            observed->count(observed->slow_started);
            co_await gate->async_receive(asio::use_awaitable);
            observed->count(observed->slow_finished);
            co_return text_response(200, "slow");
        }
        if (path == "/fast") {
            gate->try_send(boost::system::error_code{});
            co_return text_response(200, "fast");
        }
        if (path == "/wait") {
            // Like /slow, and shows the test whether the server saw its client go.
            {
                const std::lock_guard lock(observed->mutex);
                observed->waiting_client_gone = request.client_gone;
            }
            observed->count(observed->slow_started);
            co_await gate->async_receive(asio::use_awaitable);
            co_return text_response(200, "waited");
        }
        if (path == "/host") {
            co_return text_response(
                200, std::string(find_header(request.headers, "host").value_or("(none)")));
        }
        co_return text_response(404, "not found");
    };
}

// serve_http on the process's loopback address with an ephemeral port, on an io_context run by two
// threads (or worker_threads_).
class HttpServerTest : public ::testing::Test {
protected:
    HttpServerTest()
        : work_(asio::make_work_guard(io_)),
          server_strand_(asio::make_strand(io_)),
          acceptor_(io_),
          observed_(std::make_shared<Observed>()),
          gate_(std::make_shared<Gate>(io_, 1)) {}

    ~HttpServerTest() override {
        if (outcome_.valid()) {
            // A test that ends with the server still serving: its outcome was not the point.
            (void)stop();
        }
        work_.reset();
        io_.stop();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    void start(bool listen = true) {
        acceptor_.open(tcp::v4());
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(tcp::endpoint(asio::ip::make_address_v4(server_address_value()), 0));
        if (listen) {
            acceptor_.listen();
        }
        port_ = acceptor_.local_endpoint().port();
        auto promise = std::make_shared<std::promise<Expected<void, std::string>>>();
        outcome_ = promise->get_future();
        asio::co_spawn(
            server_strand_, serve_http(acceptor_, test_handler(observed_, gate_), options_),
            asio::bind_cancellation_slot(
                cancel_.slot(),
                [promise](std::exception_ptr failure, Expected<void, std::string> outcome) {
                    if (failure) {
                        promise->set_exception(failure);
                    } else {
                        promise->set_value(std::move(outcome));
                    }
                }));
        for (int i = 0; i < worker_threads_; ++i) {
            threads_.emplace_back([this] { io_.run(); });
        }
    }

    // Closes the acceptor on the server's strand and returns how serving ended.
    Expected<void, std::string> stop() {
        asio::post(server_strand_, [this] {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
        });
        return wait_for_end();
    }

    // Cancels the serving task (as the runtime does when it shuts down).
    Expected<void, std::string> cancel() {
        asio::post(server_strand_, [this] { cancel_.emit(asio::cancellation_type::terminal); });
        return wait_for_end();
    }

    Expected<void, std::string> wait_for_end() {
        if (outcome_.wait_for(kWaitBound) != std::future_status::ready) {
            ADD_FAILURE() << "serving did not end";
            return std::unexpected("timeout");
        }
        return outcome_.get();
    }

    std::string url(std::string_view path) const {
        return "'http://" + server_address_text() + ":" + std::to_string(port_) +
               std::string(path) + "'";
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::strand<asio::io_context::executor_type> server_strand_;
    tcp::acceptor acceptor_;
    std::shared_ptr<Observed> observed_;
    std::shared_ptr<Gate> gate_;
    unsigned short port_ = 0;
    HttpServerOptions options_;  // set before start()
    int worker_threads_ = 2;     // set before start()
    asio::cancellation_signal cancel_;
    std::future<Expected<void, std::string>> outcome_;
    std::vector<std::thread> threads_;
};

struct CommandResult {
    int exit_code = -1;
    std::string output;
};

CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// curl with the given arguments; its standard output.
CommandResult curl(const std::string& arguments) {
    return run_command("curl -sS --noproxy '*' --max-time 30 " + arguments + " 2>&1");
}

// One transfer: the body, then the status and protocol version curl reports.
struct CurlReply {
    int exit_code = -1;
    std::string body;
    std::string status;   // e.g. "200"
    std::string version;  // "1.1" or "2"
};

CurlReply curl_one(const std::string& arguments) {
    const CommandResult result = curl(arguments + " -w '\\n@@%{http_code} %{http_version}'");
    CurlReply reply;
    reply.exit_code = result.exit_code;
    const auto mark = result.output.rfind("\n@@");
    if (mark == std::string::npos) {
        reply.body = result.output;
        return reply;
    }
    reply.body = result.output.substr(0, mark);
    const std::string tail = result.output.substr(mark + 3);
    reply.status = tail.substr(0, tail.find(' '));
    reply.version = tail.substr(tail.find(' ') + 1);
    return reply;
}

// A plain blocking TCP client for the exchanges curl cannot show byte for byte.
class RawClient {
public:
    explicit RawClient(unsigned short port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval timeout{kSocketTimeoutSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const int no_delay = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(server_address_value());
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot connect to port " << port;
        }
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                ADD_FAILURE() << "send failed";
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    void shutdown_send() { ::shutdown(fd_, SHUT_WR); }
    // Waits, reading nothing, until the server has closed its end of the connection; false
    // when it is still open after kWaitBound.
    bool wait_for_close_unread() const {
        pollfd entry{fd_, POLLRDHUP, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(kWaitBound / std::chrono::milliseconds(1)));
        return ready == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // Everything until the server closes the connection.
    std::string read_to_end() {
        std::string received;
        while (read_more(received)) {
        }
        return received;
    }
    // Reads until `marker` arrived (or the connection ended).
    std::string read_until(std::string_view marker) {
        std::string received;
        while (received.find(marker) == std::string::npos && read_more(received)) {
        }
        return received;
    }

    // The next bytes from the server; none when it closed the connection.
    std::optional<std::string> receive_some() {
        std::string received;
        if (!read_more(received)) {
            return std::nullopt;
        }
        return received;
    }

private:
    bool read_more(std::string& received) {
        char buffer[16384];
        const auto count = ::recv(fd_, buffer, sizeof buffer, 0);
        if (count < 0) {
            ADD_FAILURE() << "no answer from the server";
        }
        if (count <= 0) {
            return false;
        }
        received.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    int fd_ = -1;
};

// A small HTTP/2 client over one connection (prior knowledge), for what curl cannot do:
// several streams on one connection, cancelling a stream, going away in the middle of one.
class Http2Client {
public:
    struct Reply {
        std::string status;
        std::vector<HttpHeader> headers;
        std::string body;
        bool closed = false;
    };

    explicit Http2Client(unsigned short port) : socket_(port) {
        nghttp2_session_callbacks* callbacks = nullptr;
        nghttp2_session_callbacks_new(&callbacks);
        nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data);
        nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_close);
        nghttp2_session_client_new(&session_, callbacks, this);
        nghttp2_session_callbacks_del(callbacks);
        nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
    }
    ~Http2Client() { nghttp2_session_del(session_); }
    Http2Client(const Http2Client&) = delete;
    Http2Client& operator=(const Http2Client&) = delete;

    std::int32_t request(std::string method, std::string path, std::string scheme = "http",
                         std::string authority = "127.0.0.1",
                         std::vector<std::pair<std::string, std::string>> headers = {}) {
        std::vector<std::pair<std::string, std::string>> fields = {{":method", std::move(method)},
                                                                   {":path", std::move(path)},
                                                                   {":scheme", scheme},
                                                                   {":authority", authority}};
        fields.insert(fields.end(), headers.begin(), headers.end());
        std::vector<nghttp2_nv> nva;
        for (auto& [name, value] : fields) {
            nva.push_back(nghttp2_nv{reinterpret_cast<std::uint8_t*>(name.data()),
                                     reinterpret_cast<std::uint8_t*>(value.data()), name.size(),
                                     value.size(), NGHTTP2_NV_FLAG_NONE});
        }
        const std::int32_t id =
            nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), nullptr, nullptr);
        replies_[id];
        return id;
    }
    void cancel(std::int32_t id) {
        nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
        flush();
    }
    void close() { socket_.close(); }
    const RawClient& socket() const { return socket_; }
    // Sends what is queued, then shuts the write side: the client's end of the connection.
    void end_sending() {
        flush();
        socket_.shutdown_send();
    }
    // The server's bytes until it closes the connection, as they came.
    std::string read_raw_to_end() { return socket_.read_to_end(); }

    // Exchanges frames until `done` holds; false when the connection ended first.
    bool run_until(const std::function<bool()>& done) {
        for (;;) {
            flush();
            if (done()) {
                return true;
            }
            const std::optional<std::string> bytes = socket_.receive_some();
            if (!bytes) {
                return false;
            }
            if (nghttp2_session_mem_recv(session_,
                                         reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                         bytes->size()) < 0) {
                ADD_FAILURE() << "the server broke the HTTP/2 framing";
                return false;
            }
        }
    }
    bool wait_for_replies(const std::vector<std::int32_t>& ids) {
        return run_until([&] {
            return std::ranges::all_of(ids, [&](std::int32_t id) { return replies_[id].closed; });
        });
    }
    const Reply& reply(std::int32_t id) { return replies_[id]; }

private:
    void flush() {
        for (;;) {
            const std::uint8_t* data = nullptr;
            const auto count = nghttp2_session_mem_send(session_, &data);
            if (count <= 0) {
                return;
            }
            socket_.send(std::string_view(reinterpret_cast<const char*>(data),
                                          static_cast<std::size_t>(count)));
        }
    }

    static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                         std::size_t name_length, const std::uint8_t* value,
                         std::size_t value_length, std::uint8_t, void* user_data) {
        Reply& reply = static_cast<Http2Client*>(user_data)->replies_[frame->hd.stream_id];
        const std::string field(reinterpret_cast<const char*>(name), name_length);
        std::string text(reinterpret_cast<const char*>(value), value_length);
        if (field == ":status") {
            reply.status = std::move(text);
        } else {
            reply.headers.push_back(HttpHeader{field, std::move(text)});
        }
        return 0;
    }
    static int on_data(nghttp2_session*, std::uint8_t, std::int32_t stream_id,
                       const std::uint8_t* data, std::size_t length, void* user_data) {
        static_cast<Http2Client*>(user_data)->replies_[stream_id].body.append(
            reinterpret_cast<const char*>(data), length);
        return 0;
    }
    static int on_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t, void* user_data) {
        static_cast<Http2Client*>(user_data)->replies_[stream_id].closed = true;
        return 0;
    }

    RawClient socket_;
    nghttp2_session* session_ = nullptr;
    std::map<std::int32_t, Reply> replies_;
};

TEST_F(HttpServerTest, ServesGetAndPostOverHttp11) {
    start();
    const CurlReply get = curl_one("-H 'X-Test: yes' " + url("/echo?x=1"));
    EXPECT_EQ(get.exit_code, 0);
    EXPECT_EQ(get.status, "200");
    EXPECT_EQ(get.version, "1.1");
    EXPECT_EQ(get.body, "GET /echo?x=1\nx-test=yes\n");

    const CurlReply post = curl_one("--data-binary 'hello body' " + url("/echo"));
    EXPECT_EQ(post.status, "200");
    EXPECT_EQ(post.body, "POST /echo\nx-test=\nhello body");
}

TEST_F(HttpServerTest, KeepsTheConnectionForTheNextRequest) {
    start();
    // curl reuses the connection for the second URL when the server kept it open.
    const CommandResult result =
        curl("-o /dev/null -o /dev/null -w '%{http_code}:%{num_connects} ' " + url("/fixed") + " " +
             url("/echo"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, "200:1 200:0 ");
}

// The first reply's header block (up to its blank line) and everything the connection sent
// after it; an empty header when no blank line came.
std::pair<std::string, std::string> split_after_first_header(const std::string& received) {
    const auto head_end = received.find("\r\n\r\n");
    if (head_end == std::string::npos) {
        return {};
    }
    return {received.substr(0, head_end + 4), received.substr(head_end + 4)};
}

TEST(HeadReplyLength, TheBodyCountsElseAnExactDecimalLengthOfTheHandler) {
    struct Case {
        std::string body;
        std::optional<std::string> length;
        std::uint64_t expected;
    };
    const std::vector<Case> cases = {
        {"abc", std::nullopt, 3},
        {"abc", "10", 3},  // a body of its own: the connection counts it
        {"", "1048576", 1048576},
        {"", "18446744073709551615", 18446744073709551615u},
        {"", std::nullopt, 0},
        {"", "", 0},
        {"", "12x", 0},
        {"", "-5", 0},
        {"", "+5", 0},
        {"", " 5", 0},
        {"", "18446744073709551616", 0},
    };
    for (const Case& c : cases) {
        HttpResponse reply;
        reply.body = c.body;
        if (c.length) {
            reply.headers.push_back({"content-length", *c.length});
        }
        EXPECT_EQ(head_reply_length(reply), c.expected) << c.length.value_or("(none)");
    }
}

TEST_F(HttpServerTest, HeadKeepsTheHeadersOfTheFullReplyWithoutItsBody) {
    start();
    // A body after the HEAD reply would show up where the GET reply should begin.
    RawClient client(port_);
    client.send(
        "HEAD /fixed HTTP/1.1\r\nHost: a\r\n\r\n"
        "GET /fixed HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const std::string received = client.read_to_end();
    const auto [head, rest] = split_after_first_header(received);
    ASSERT_FALSE(head.empty()) << received;
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_NE(head.find("Content-Length: 11\r\n"), std::string::npos) << head;
    EXPECT_TRUE(rest.starts_with("HTTP/1.1 200 OK\r\n")) << rest;
    EXPECT_NE(rest.find("Connection: close\r\n"), std::string::npos) << rest;
    EXPECT_TRUE(rest.ends_with("\r\n\r\n" + kFixedBody)) << rest;

    Http2Client h2(port_);
    const std::int32_t id = h2.request("HEAD", "/fixed");
    ASSERT_TRUE(h2.wait_for_replies({id}));
    EXPECT_EQ(h2.reply(id).status, "200");
    EXPECT_EQ(find_header(h2.reply(id).headers, "content-length"), "11");
    EXPECT_EQ(h2.reply(id).body, "");
}

TEST_F(HttpServerTest, HeadOfAStreamedReplySendsNoBodyBytes) {
    start();
    // A HEAD reply to a streamed route announces the chunking but sends no chunk at all, not
    // even the last one: the next reply on the connection must follow the header directly.
    RawClient client(port_);
    client.send(
        "HEAD /stream HTTP/1.1\r\nHost: a\r\n\r\n"
        "GET /fixed HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const std::string received = client.read_to_end();
    const auto [head, rest] = split_after_first_header(received);
    ASSERT_FALSE(head.empty()) << received;
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_NE(head.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << head;
    EXPECT_TRUE(rest.starts_with("HTTP/1.1 200 OK\r\n")) << rest;
    EXPECT_TRUE(rest.ends_with("\r\n\r\n" + kFixedBody)) << rest;

    Http2Client h2(port_);
    const std::int32_t id = h2.request("HEAD", "/stream");
    ASSERT_TRUE(h2.wait_for_replies({id}));
    EXPECT_EQ(h2.reply(id).status, "200");
    EXPECT_EQ(h2.reply(id).body, "");
    EXPECT_FALSE(find_header(h2.reply(id).headers, "content-length").has_value());
}

TEST_F(HttpServerTest, ServesHttp2WithPriorKnowledge) {
    start();
    const CurlReply get =
        curl_one("--http2-prior-knowledge -H 'X-Test: two' " + url("/echo?q=%20"));
    EXPECT_EQ(get.exit_code, 0);
    EXPECT_EQ(get.status, "200");
    EXPECT_EQ(get.version, "2");
    EXPECT_EQ(get.body, "GET /echo?q=%20\nx-test=two\n");

    const CurlReply post =
        curl_one("--http2-prior-knowledge --data-binary 'h2 body' " + url("/echo"));
    EXPECT_EQ(post.version, "2");
    EXPECT_EQ(post.body, "POST /echo\nx-test=\nh2 body");
}

TEST_F(HttpServerTest, HandlesHttp2StreamsOfOneConnectionAtOnce) {
    start();
    // /slow answers only once /fast has run: handled one after the other, it never would.
    Http2Client client(port_);
    const std::int32_t slow = client.request("GET", "/slow");
    const std::int32_t fast = client.request("GET", "/fast");
    ASSERT_TRUE(client.wait_for_replies({slow, fast}));
    EXPECT_EQ(client.reply(slow).status, "200");
    EXPECT_EQ(client.reply(slow).body, "slow");
    EXPECT_EQ(client.reply(fast).status, "200");
    EXPECT_EQ(client.reply(fast).body, "fast");
}

struct BodyLimitCase {
    std::string name;
    std::string curl_options;
    std::size_t size;
    std::string status;
};

class HttpServerBodyLimitTest : public HttpServerTest,
                                public ::testing::WithParamInterface<BodyLimitCase> {};

TEST_P(HttpServerBodyLimitTest, ReadsTheBodyUpToTheLimitAndMarksALongerOne) {
    const BodyLimitCase& param = GetParam();
    start();
    test::TempFolder folder;
    std::string body(param.size, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    }
    test::write_test_file(folder / "body.bin", body);

    const CurlReply reply = curl_one(param.curl_options + " --data-binary @'" +
                                     (folder / "body.bin").string() + "' " + url("/upload"));
    EXPECT_EQ(reply.exit_code, 0) << reply.body;
    EXPECT_EQ(reply.status, param.status);
    const std::lock_guard lock(observed_->mutex);
    ASSERT_TRUE(observed_->last_upload.has_value());
    const HttpRequest& seen = *observed_->last_upload;
    EXPECT_FALSE(seen.body_error.has_value());
    if (param.size <= kMaxRequestBodyBytes) {
        EXPECT_EQ(reply.body, body_digest(body));
        EXPECT_FALSE(seen.body_too_large);
    } else {
        EXPECT_EQ(reply.body, "Failed to buffer the request body: length limit exceeded");
        EXPECT_TRUE(seen.body_too_large);
        // The body is cut at the limit, not dropped.
        EXPECT_EQ(seen.body, body.substr(0, kMaxRequestBodyBytes));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, HttpServerBodyLimitTest,
    ::testing::Values(
        BodyLimitCase{"Http11AtTheLimit", "", kMaxRequestBodyBytes, "200"},
        BodyLimitCase{"Http11OneByteOver", "", kMaxRequestBodyBytes + 1, "413"},
        BodyLimitCase{"Http11FarOver", "", 3 * kMaxRequestBodyBytes, "413"},
        BodyLimitCase{"Http11ChunkedAtTheLimit", "-H 'Transfer-Encoding: chunked'",
                      kMaxRequestBodyBytes, "200"},
        BodyLimitCase{"Http11ChunkedOneByteOver", "-H 'Transfer-Encoding: chunked'",
                      kMaxRequestBodyBytes + 1, "413"},
        BodyLimitCase{"Http2AtTheLimit", "--http2-prior-knowledge", kMaxRequestBodyBytes, "200"},
        BodyLimitCase{"Http2OneByteOver", "--http2-prior-knowledge", kMaxRequestBodyBytes + 1,
                      "413"},
        BodyLimitCase{"Http2FarOver", "--http2-prior-knowledge", 3 * kMaxRequestBodyBytes, "413"}),
    [](const auto& test_case) { return test_case.param.name; });

TEST_F(HttpServerTest, MarksABodyCutShortByTheConnection) {
    start();
    RawClient client(port_);
    client.send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n0123456789");
    client.shutdown_send();
    const std::string received = client.read_to_end();
    EXPECT_TRUE(received.starts_with("HTTP/1.1 400 Bad Request\r\n")) << received;
    EXPECT_NE(received.find("Connection: close\r\n"), std::string::npos) << received;
    const std::lock_guard lock(observed_->mutex);
    ASSERT_TRUE(observed_->last_upload.has_value());
    EXPECT_EQ(observed_->last_upload->body, "0123456789");
    ASSERT_TRUE(observed_->last_upload->body_error.has_value());
    EXPECT_FALSE(observed_->last_upload->body_error->empty());
    EXPECT_NE(
        received.find("Failed to buffer the request body: " + *observed_->last_upload->body_error),
        std::string::npos);
}

TEST_F(HttpServerTest, StreamsAChunkedReplyAndKeepsTheConnection) {
    start();
    RawClient client(port_);
    client.send(
        "GET /stream HTTP/1.1\r\nHost: a\r\n\r\n"
        "GET /fixed HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const std::string received = client.read_to_end();
    const auto header_end = received.find("\r\n\r\n");
    ASSERT_NE(header_end, std::string::npos) << received;
    const std::string header = received.substr(0, header_end + 4);
    EXPECT_NE(header.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << header;
    EXPECT_EQ(header.find("Content-Length"), std::string::npos) << header;
    EXPECT_NE(header.find("Content-Type: text/event-stream; charset=utf-8\r\n"), std::string::npos);
    // One chunk per next() result (the empty one is skipped), the last chunk, then the next reply.
    const std::string rest = received.substr(header_end + 4);
    const std::string chunks =
        "12\r\nevent: connected\n\n\r\n9\r\ndata: 1\n\n\r\n9\r\ndata: 2\n\n\r\n0\r\n\r\n";
    EXPECT_TRUE(rest.starts_with(chunks + "HTTP/1.1 200 OK\r\n")) << rest;
    EXPECT_TRUE(rest.ends_with(kFixedBody)) << rest;
}

TEST_F(HttpServerTest, StreamsAReplyOverHttp2UntilItEnds) {
    start();
    const CurlReply reply = curl_one("-N --http2-prior-knowledge " + url("/stream"));
    EXPECT_EQ(reply.exit_code, 0);
    EXPECT_EQ(reply.version, "2");
    EXPECT_EQ(reply.body, "event: connected\n\ndata: 1\n\ndata: 2\n\n");

    const CurlReply over_http11 = curl_one("-N " + url("/stream"));
    EXPECT_EQ(over_http11.body, "event: connected\n\ndata: 1\n\ndata: 2\n\n");
}

TEST_F(HttpServerTest, DropsTheStreamWhenAnHttp11ClientGoesAway) {
    start();
    RawClient client(port_);
    client.send("GET /endless HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_NE(client.read_until("data: first").find("data: first"), std::string::npos);
    client.close();
    EXPECT_TRUE(observed_->wait_for_stream_destroyed());
}

TEST_F(HttpServerTest, DropsTheStreamWhenAnHttp2ClientClosesTheConnection) {
    start();
    Http2Client client(port_);
    const std::int32_t id = client.request("GET", "/endless");
    ASSERT_TRUE(client.run_until([&] { return client.reply(id).body == "data: first\n\n"; }));
    client.close();
    EXPECT_TRUE(observed_->wait_for_stream_destroyed());
}

TEST_F(HttpServerTest, DropsTheStreamWhenAnHttp2ClientCancelsIt) {
    start();
    Http2Client client(port_);
    const std::int32_t id = client.request("GET", "/endless");
    ASSERT_TRUE(client.run_until([&] { return client.reply(id).body == "data: first\n\n"; }));
    client.cancel(id);
    EXPECT_TRUE(observed_->wait_for_stream_destroyed());
    // The connection itself goes on.
    const std::int32_t next = client.request("GET", "/fixed");
    ASSERT_TRUE(client.wait_for_replies({next}));
    EXPECT_EQ(client.reply(next).body, kFixedBody);
}

// A client that asks for a streamed reply and shuts its write side at once, many times over on
// a server with several worker threads: the connection's read, its reply stream, its deadline
// and its close then meet on different workers in ever other orders, and every connection must
// still end (one kept open fails the client's read bound).
TEST_F(HttpServerTest, EndsEveryStreamedReplyToAClientThatShutsItsWriteSide) {
    worker_threads_ = 4;
    start();
    constexpr int kRuns = 300;
    for (int run = 0; run < kRuns; ++run) {
        RawClient http1(port_);
        http1.send("GET /stream HTTP/1.1\r\nHost: a\r\n\r\n");
        http1.shutdown_send();
        const std::string received = http1.read_to_end();
        ASSERT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n"))
            << "run " << run << ": " << received;

        Http2Client http2(port_);
        http2.request("GET", "/stream");
        http2.end_sending();
        (void)http2.read_raw_to_end();
        ASSERT_FALSE(HasFailure()) << "run " << run;
    }
}

TEST_F(HttpServerTest, HandlerThatOutlivesItsConnectionEndsHarmlessly) {
    start();
    // Both clients leave while their handlers still wait; the handlers then finish and their
    // replies have nowhere to go. The server must drop them and go on serving.
    RawClient http1(port_);
    http1.send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n");
    Http2Client http2(port_);
    http2.request("GET", "/slow");
    ASSERT_TRUE(http2.run_until([] { return true; }));  // sends the request
    ASSERT_TRUE(observed_->wait_for(observed_->slow_started, 2));
    http1.close();
    http2.close();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(curl_one(url("/fast")).body, "fast");
    }
    ASSERT_TRUE(observed_->wait_for(observed_->slow_finished, 2));
    const CurlReply after = curl_one(url("/fixed"));
    EXPECT_EQ(after.status, "200");
    const CurlReply after_h2 = curl_one("--http2-prior-knowledge " + url("/fixed"));
    EXPECT_EQ(after_h2.status, "200");
}

TEST_F(HttpServerTest, AnswersAThrowingHandlerWith500AndGoesOn) {
    start();
    // Both requests on one connection: the failure does not end it.
    const CommandResult result =
        curl("-w ' %{http_code}:%{num_connects}\\n' " + url("/throw") + " " + url("/fixed"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, "Internal Server Error 500:1\n" + kFixedBody + " 200:0\n");

    Http2Client client(port_);
    const std::int32_t failing = client.request("GET", "/throw");
    ASSERT_TRUE(client.wait_for_replies({failing}));
    const std::int32_t next = client.request("GET", "/fixed");
    ASSERT_TRUE(client.wait_for_replies({next}));
    EXPECT_EQ(client.reply(failing).status, "500");
    EXPECT_EQ(client.reply(failing).body, "Internal Server Error");
    EXPECT_EQ(client.reply(next).status, "200");
}

TEST_F(HttpServerTest, RefusesRequestsItCannotTake) {
    start();
    struct Refusal {
        std::string request;
        std::string status_line;
    };
    const std::vector<Refusal> refusals = {
        {"GET /fixed HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(70000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {"GET /fixed HTTP/1.1\r\nHost a\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
    };
    for (const Refusal& refusal : refusals) {
        RawClient client(port_);
        client.send(refusal.request);
        const std::string received = client.read_to_end();
        EXPECT_TRUE(received.starts_with(refusal.status_line)) << received;
    }
    // HTTP/2 header blocks above 64 KiB are refused by the nghttp2 clients themselves (curl
    // cannot send one), so the server's own limit is reached over HTTP/1.1 only.

    // Broken HTTP/2 framing after the preface ends that connection only.
    RawClient broken(port_);
    broken.send(std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + std::string(64, '\xff'));
    broken.read_to_end();
    EXPECT_EQ(curl_one("--http2-prior-knowledge " + url("/fixed")).status, "200");
}

TEST_F(HttpServerTest, ServesOnlyOriginFormTargets) {
    start();
    struct Target {
        std::string method;
        std::string target;
        std::string status;
    };
    const std::vector<Target> targets = {
        {"POST", "http://evil.example/echo", "400"},
        {"GET", "http://" + server_address_text() + ":" + std::to_string(port_) + "/echo", "400"},
        {"GET", "echo", "400"},
        {"GET", "*", "400"},
        {"OPTIONS", "*", "404"},  // the handler's own answer
        {"GET", "/echo?x=1", "200"},
    };
    for (const Target& target : targets) {
        RawClient client(port_);
        client.send(target.method + " " + target.target +
                    " HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        const std::string received = client.read_to_end();
        EXPECT_TRUE(received.starts_with("HTTP/1.1 " + target.status + " ")) << received;
        EXPECT_EQ(received.find("x-test=") != std::string::npos, target.status == "200")
            << target.target;
    }

    // HTTP/2: nghttp2 itself resets a request of the "http" scheme whose :path is no path;
    // under any other scheme the server's own check answers.
    Http2Client client(port_);
    const std::int32_t foreign = client.request("POST", "http://evil.example/echo", "x-other");
    const std::int32_t reset = client.request("POST", "http://evil.example/echo");
    const std::int32_t own = client.request("GET", "/echo");
    ASSERT_TRUE(client.wait_for_replies({foreign, reset, own}));
    EXPECT_EQ(client.reply(foreign).status, "400");
    EXPECT_EQ(client.reply(foreign).body, "");
    EXPECT_NE(client.reply(reset).status, "200");
    EXPECT_EQ(client.reply(reset).body, "");
    EXPECT_EQ(client.reply(own).status, "200");
}

TEST_F(HttpServerTest, EndsWhenTheAcceptorClosesAndClosesItsConnections) {
    start();
    RawClient client(port_);
    client.send("GET /fixed HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_NE(client.read_until(kFixedBody).find(kFixedBody), std::string::npos);
    const auto outcome = stop();
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    // The kept-alive connection is closed by the server's end.
    EXPECT_EQ(client.read_to_end(), "");
}

TEST_F(HttpServerTest, EndsWhenCancelled) {
    start();
    RawClient client(port_);
    client.send("GET /fixed HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_NE(client.read_until(kFixedBody).find(kFixedBody), std::string::npos);
    const auto outcome = cancel();
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(client.read_to_end(), "");
}

TEST_F(HttpServerTest, ReportsAnAcceptorThatCannotAccept) {
    start(/*listen=*/false);
    const auto outcome = wait_for_end();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_FALSE(outcome.error().empty());
}

// Bounds far beyond any test's run, so that only the bound a test shortens can act, and the
// short one a test waits out (by waiting for the close it causes, never by sleeping).
constexpr std::chrono::milliseconds kLongBound = std::chrono::hours(1);
constexpr std::chrono::milliseconds kShortBound{100};

using Bound = std::chrono::milliseconds HttpServerOptions::*;

struct StallCase {
    std::string name;
    Bound bound;              // the one bound that is short
    std::string sent;         // what the client sends before it stalls
    std::string reply_start;  // what the server answers before it closes
};

class HttpServerStallTest : public HttpServerTest,
                            public ::testing::WithParamInterface<StallCase> {};

TEST_P(HttpServerStallTest, ClosesAStalledConnectionAfterItsBound) {
    const StallCase& param = GetParam();
    options_.header_timeout = options_.body_timeout = options_.idle_timeout = kLongBound;
    options_.*param.bound = kShortBound;
    start();
    RawClient client(port_);
    client.send(param.sent);
    // read_to_end fails the test when nothing closes the connection within its own wait.
    const std::string received = client.read_to_end();
    EXPECT_TRUE(received.starts_with(param.reply_start)) << received;
    if (param.reply_start.empty() && !param.sent.starts_with("PRI")) {
        EXPECT_EQ(received, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, HttpServerStallTest,
    ::testing::Values(
        StallCase{"NothingSent", &HttpServerOptions::header_timeout, "", ""},
        StallCase{"HalfAHeader", &HttpServerOptions::header_timeout,
                  "GET /fixed HTTP/1.1\r\nHost: a\r\n", ""},
        StallCase{"HalfTheNextHeader", &HttpServerOptions::header_timeout,
                  "GET /fixed HTTP/1.1\r\nHost: a\r\n\r\nGET /fixed HTTP/1.1\r\n",
                  "HTTP/1.1 200 OK\r\n"},
        StallCase{"HalfABody", &HttpServerOptions::body_timeout,
                  "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n0123", ""},
        StallCase{"IdleAfterAReply", &HttpServerOptions::idle_timeout,
                  "GET /fixed HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
        // The server's own SETTINGS frame comes first; the client's never does.
        StallCase{"Http2PrefaceAlone", &HttpServerOptions::header_timeout,
                  "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", ""}),
    [](const auto& test_case) { return test_case.param.name; });

TEST_F(HttpServerTest, ClosesAnHttp2ConnectionWithoutStreamsAfterTheIdleBound) {
    options_.header_timeout = options_.body_timeout = kLongBound;
    options_.idle_timeout = kShortBound;
    start();
    Http2Client client(port_);
    const std::int32_t id = client.request("GET", "/fixed");
    ASSERT_TRUE(client.wait_for_replies({id}));
    EXPECT_EQ(client.reply(id).body, kFixedBody);
    EXPECT_FALSE(client.run_until([] { return false; }));  // false: the server closed it
}

TEST_F(HttpServerTest, ClosesAnHttp2ConnectionWhoseRepliesAreNeverRead) {
    options_.header_timeout = options_.body_timeout = kLongBound;
    options_.idle_timeout = kShortBound;
    start();
    // The replies outgrow the window the client granted; as it reads nothing, it grants no
    // more, and the server has nothing it may send while the streams stay open.
    Http2Client client(port_);
    for (int i = 0; i < 3; ++i) {
        client.request("GET", "/large");
    }
    ASSERT_TRUE(client.run_until([] { return true; }));  // sends the requests, reads nothing
    EXPECT_TRUE(client.socket().wait_for_close_unread());

    // A client that reads gets the same replies whole under the same bound.
    Http2Client reader(port_);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(reader.request("GET", "/large"));
    }
    ASSERT_TRUE(reader.wait_for_replies(ids));
    for (const std::int32_t id : ids) {
        EXPECT_EQ(reader.reply(id).body.size(), std::size_t{1} << 20);
    }
}

TEST_F(HttpServerTest, ABodyCutByItsBoundReachesTheHandlerWithTheClientGone) {
    options_.body_timeout = kShortBound;
    start();
    RawClient client(port_);
    client.send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n0123");
    client.read_to_end();
    ASSERT_TRUE(observed_->wait_for_upload());
    const std::lock_guard lock(observed_->mutex);
    EXPECT_EQ(observed_->last_upload->body, "0123");
    EXPECT_TRUE(observed_->last_upload->body_error.has_value());
    EXPECT_TRUE(*observed_->last_upload->client_gone);
}

TEST_F(HttpServerTest, NeverCutsAStreamedReplyThatIsRead) {
    options_.header_timeout = options_.body_timeout = options_.idle_timeout = kShortBound;
    start();
    RawClient http1(port_);
    http1.send("GET /endless HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_NE(http1.read_until("data: first").find("data: first"), std::string::npos);
    Http2Client http2(port_);
    const std::int32_t id = http2.request("GET", "/endless");
    ASSERT_TRUE(http2.run_until([&] { return http2.reply(id).body == "data: first\n\n"; }));
    // A connection opened after both streams and closed by its bound: the bounds have passed
    // for the streams as well.
    RawClient later(port_);
    EXPECT_EQ(later.read_to_end(), "");
    const std::lock_guard lock(observed_->mutex);
    EXPECT_FALSE(observed_->stream_destroyed);
}

TEST_F(HttpServerTest, MakesRoomForAFreshClientByClosingTheOldestIdleConnection) {
    options_.max_connections = 3;
    start();
    // One connection waits for its reply; two are idle after theirs. The busy one is older
    // than both, the idle ones go first all the same, the older of them first.
    RawClient busy(port_);
    busy.send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(observed_->wait_for(observed_->slow_started, 1));
    RawClient older(port_);
    RawClient newer(port_);
    for (RawClient* client : {&older, &newer}) {
        client->send("GET /fixed HTTP/1.1\r\nHost: a\r\n\r\n");
        ASSERT_NE(client->read_until(kFixedBody).find(kFixedBody), std::string::npos);
    }
    EXPECT_EQ(curl_one(url("/fixed")).status, "200");
    EXPECT_EQ(older.read_to_end(), "");

    newer.send("GET /fixed HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const std::string newer_reply = newer.read_to_end();
    EXPECT_TRUE(newer_reply.ends_with(kFixedBody)) << newer_reply;
    gate_->try_send(boost::system::error_code{});
    EXPECT_NE(busy.read_until("slow").find("\r\n\r\nslow"), std::string::npos);
}

TEST_F(HttpServerTest, GrowsABodyWithWhatArrivedNotWithTheAnnouncedLength) {
    start();
    RawClient client(port_);
    client.send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 2097152\r\n\r\n0123456789");
    client.shutdown_send();
    client.read_to_end();
    const std::lock_guard lock(observed_->mutex);
    ASSERT_TRUE(observed_->last_upload.has_value());
    EXPECT_EQ(observed_->last_upload->body, "0123456789");
    EXPECT_LT(observed_->last_upload_capacity, 4096U);
}

TEST_F(HttpServerTest, AnswersAnOversizedTrailerWithTheBodyErrorAndCloses) {
    start();
    RawClient client(port_);
    client.send(
        "POST /upload HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n0\r\nX-Big: " +
        std::string(70000, 'x') + "\r\n\r\n");
    const std::string received = client.read_to_end();
    EXPECT_TRUE(received.starts_with("HTTP/1.1 400 Bad Request\r\n")) << received;
    EXPECT_NE(received.find("Connection: close\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("\r\n\r\nFailed to buffer the request body: "), std::string::npos)
        << received;
    const std::lock_guard lock(observed_->mutex);
    ASSERT_TRUE(observed_->last_upload.has_value());
    EXPECT_EQ(observed_->last_upload->body, "hello");
}

// Polls a flag that the server sets from its own threads; only the deadline is generous.
bool wait_until_set(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!flag && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return flag;
}

TEST_F(HttpServerTest, TellsTheHandlerWhenItsClientHasGone) {
    start();
    const auto waiting_flag = [this](int started) {
        EXPECT_TRUE(observed_->wait_for(observed_->slow_started, started));
        const std::lock_guard lock(observed_->mutex);
        return observed_->waiting_client_gone;
    };
    const auto release = [this] { gate_->try_send(boost::system::error_code{}); };

    RawClient http1(port_);
    http1.send("GET /wait HTTP/1.1\r\nHost: a\r\n\r\n");
    const auto closed_http1 = waiting_flag(1);
    EXPECT_FALSE(*closed_http1);
    http1.close();
    EXPECT_TRUE(wait_until_set(*closed_http1)) << "HTTP/1.1 connection closed";
    release();

    Http2Client http2(port_);
    const std::int32_t cancelled = http2.request("GET", "/wait");
    ASSERT_TRUE(http2.run_until([] { return true; }));  // sends the request
    const auto cancelled_flag = waiting_flag(2);
    EXPECT_FALSE(*cancelled_flag);
    http2.cancel(cancelled);
    EXPECT_TRUE(wait_until_set(*cancelled_flag)) << "HTTP/2 stream reset";
    release();

    http2.request("GET", "/wait");
    ASSERT_TRUE(http2.run_until([] { return true; }));
    const auto closed_http2 = waiting_flag(3);
    EXPECT_FALSE(*closed_http2);
    http2.close();
    EXPECT_TRUE(wait_until_set(*closed_http2)) << "HTTP/2 connection closed";
    release();
}

TEST_F(HttpServerTest, HandsTheHttp2AuthorityOnAsTheHostHeader) {
    start();
    Http2Client client(port_);
    const std::int32_t id = client.request("GET", "/host");
    ASSERT_TRUE(client.wait_for_replies({id}));
    EXPECT_EQ(client.reply(id).body, "127.0.0.1");
    // curl sends a Host header of its own as the authority.
    EXPECT_EQ(curl_one("--http2-prior-knowledge -H 'Host: own.example' " + url("/host")).body,
              "own.example");
}

TEST_F(HttpServerTest, RefusesAnHttp2AuthorityThatDiffersFromItsHostHeader) {
    start();
    Http2Client client(port_);
    const std::int32_t other =
        client.request("GET", "/host", "http", "evil.com", {{"host", "127.0.0.1"}});
    const std::int32_t same =
        client.request("GET", "/host", "http", "127.0.0.1", {{"host", "127.0.0.1"}});
    const std::int32_t cased =
        client.request("GET", "/host", "http", "LOCALHOST", {{"host", "localhost"}});
    ASSERT_TRUE(client.wait_for_replies({other, same, cased}));
    EXPECT_EQ(client.reply(other).status, "400");
    EXPECT_EQ(client.reply(same).body, "127.0.0.1");
    EXPECT_EQ(client.reply(cased).body, "localhost");
}

TEST_F(HttpServerTest, ClosesAConnectionFromAnotherUserUnanswered) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "creating a second user to connect as needs root";
    }
    start();
    const std::string user = "qmhttp" + std::to_string(::getpid());
    ASSERT_EQ(run_command("useradd -M -r -s /usr/sbin/nologin " + user + " 2>&1").exit_code, 0);
    struct RemoveUser {
        std::string name;
        ~RemoveUser() { (void)run_command("userdel " + name + " 2>&1"); }
    } remove_user{user};
    const passwd* entry = ::getpwnam(user.c_str());
    ASSERT_NE(entry, nullptr);
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    const std::string request = "GET /fixed HTTP/1.1\r\nHost: a\r\n\r\n";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(server_address_value());

    const pid_t child = ::fork();
    if (child == 0) {
        // The parent runs threads: only async-signal-safe calls from here to _exit.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(3);
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval timeout{kSocketTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(4);
        }
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char reply[256];
        const auto count = ::recv(fd, reply, sizeof reply, 0);
        // Closed unanswered: an end of stream, or a reset for the request left unread.
        ::_exit(count == 0 || (count < 0 && errno == ECONNRESET) ? 0 : count > 0 ? 1 : 2);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: answered, 2: no close, 3: cannot become the user, 4: cannot connect";
    EXPECT_EQ(curl_one(url("/fixed")).status, "200");
}

// The end of serving, by the closed acceptor or by the task's cancellation (the runtime's
// shut-down), over either protocol.
struct EndCase {
    std::string name;
    bool http2;
    bool cancel;
};

class HttpServerEndTest : public HttpServerTest, public ::testing::WithParamInterface<EndCase> {
protected:
    // Ends serving the way the case says, without waiting for the end.
    void begin_end() {
        if (GetParam().cancel) {
            asio::post(server_strand_, [this] { cancel_.emit(asio::cancellation_type::terminal); });
        } else {
            asio::post(server_strand_, [this] {
                boost::system::error_code ignored;
                acceptor_.close(ignored);
            });
        }
    }
};

// A request whose handler is still at work when serving ends gets its reply, which tells the
// client that the connection closes; a kept-alive connection with nothing to answer closes at
// once, and serving ends when the reply is out.
TEST_P(HttpServerEndTest, ARequestUnderWayWhenServingEndsIsAnswered) {
    start();
    RawClient idle(port_);
    idle.send("GET /fixed HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_NE(idle.read_until(kFixedBody).find(kFixedBody), std::string::npos);
    std::optional<RawClient> http1;
    std::optional<Http2Client> http2;
    std::int32_t stream = 0;
    if (GetParam().http2) {
        http2.emplace(port_);
        stream = http2->request("GET", "/slow");
        ASSERT_TRUE(http2->run_until([] { return true; }));  // sends the request
    } else {
        http1.emplace(port_);
        http1->send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n");
    }
    ASSERT_TRUE(observed_->wait_for(observed_->slow_started, 1));

    begin_end();
    // Serving has ended when the idle connection closes; the handler finishes only then.
    ASSERT_TRUE(idle.wait_for_close_unread());
    gate_->try_send(boost::system::error_code{});
    if (http2) {
        ASSERT_TRUE(http2->wait_for_replies({stream}));
        EXPECT_EQ(http2->reply(stream).status, "200");
        EXPECT_EQ(http2->reply(stream).body, "slow");
    } else {
        const std::string received = http1->read_to_end();
        EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received;
        EXPECT_NE(received.find("\r\nConnection: close\r\n"), std::string::npos) << received;
        EXPECT_TRUE(received.ends_with("\r\n\r\nslow")) << received;
    }
    const auto outcome = wait_for_end();
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
}

INSTANTIATE_TEST_SUITE_P(Ends, HttpServerEndTest,
                         ::testing::Values(EndCase{"Http11AcceptorClosed", false, false},
                                           EndCase{"Http11Cancelled", false, true},
                                           EndCase{"Http2AcceptorClosed", true, false},
                                           EndCase{"Http2Cancelled", true, true}),
                         [](const auto& test_case) { return test_case.param.name; });

// A client that connected as serving ended, before the server took its connection, is answered
// too. The one thread that runs the server is held while the client connects and the
// cancellation is queued, so the connection waits in the system's queue when serving ends.
TEST_F(HttpServerTest, AClientThatConnectedAsServingEndedIsAnswered) {
    worker_threads_ = 1;
    start();
    std::promise<void> held;
    std::promise<void> release;
    asio::post(server_strand_, [&held, released = release.get_future()]() mutable {
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    RawClient client(port_);
    client.send("GET /fixed HTTP/1.1\r\nHost: a\r\n\r\n");
    asio::post(server_strand_, [this] { cancel_.emit(asio::cancellation_type::terminal); });
    release.set_value();
    const std::string received = client.read_to_end();
    EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received;
    EXPECT_TRUE(received.ends_with(kFixedBody)) << received;
    const auto outcome = wait_for_end();
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
}

// An event stream ends only with its client: the end of serving closes it at once instead of
// waiting for it through the drain's bound, over either protocol.
TEST_F(HttpServerTest, AStreamedReplyIsClosedWhenServingEnds) {
    options_.drain_timeout = kLongBound;
    start();
    RawClient http1(port_);
    http1.send("GET /endless HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_NE(http1.read_until("data: first").find("data: first"), std::string::npos);
    Http2Client http2(port_);
    const std::int32_t stream = http2.request("GET", "/endless");
    ASSERT_TRUE(http2.run_until(
        [&] { return http2.reply(stream).body.find("data: first") != std::string::npos; }));
    const auto outcome = cancel();
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(http1.wait_for_close_unread());
    EXPECT_TRUE(http2.socket().wait_for_close_unread());
}

// A handler that never ends holds the end of serving for the drain's bound only; its connection
// is then closed unanswered.
TEST_F(HttpServerTest, AHandlerThatNeverEndsIsCutAtTheDrainBound) {
    options_.drain_timeout = kShortBound;
    start();
    RawClient client(port_);
    client.send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(observed_->wait_for(observed_->slow_started, 1));
    const auto outcome = cancel();
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(client.read_to_end(), "");
    gate_->try_send(boost::system::error_code{});
    ASSERT_TRUE(observed_->wait_for(observed_->slow_finished, 1));
}

}  // namespace
}  // namespace qm::http
