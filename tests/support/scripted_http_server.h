#pragma once
// A loopback HTTP server for the tests of HTTP clients: each path answers with the exact bytes
// a test scripts (status line, headers, body; malformed ones included), then closes the
// connection, or keeps it open without a further byte ("stall") until the server goes. It
// records each request's head; a connection that starts a TLS handshake is closed at once. One
// thread accepts and answers the connections one at a time; a request that has not arrived
// completely is waited for, never timed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qm::test {

// One scripted answer: the bytes sent as they are, and whether the connection then stays open.
struct ScriptedResponse {
    std::string bytes;
    bool stall = false;
};

// "HTTP/1.1 <status>", the header lines (each without its line end) and the body.
inline std::string http_response(std::string_view status, std::vector<std::string> headers,
                                 std::string_view body = {}) {
    std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
    for (const std::string& header : headers)
        out += header + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

class ScriptedHttpServer {
public:
    // What requests() records for a connection that began a TLS handshake (and was closed).
    static constexpr std::string_view kTlsHandshake = "TLS handshake";

    ScriptedHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(listener_, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 16), 0);
        socklen_t length = sizeof address;
        EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
        EXPECT_EQ(::pipe2(stop_pipe_, O_CLOEXEC), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;
    ~ScriptedHttpServer() {
        const char byte = 0;
        (void)!::write(stop_pipe_[1], &byte, 1);
        thread_.join();
        for (const int fd : stalled_)
            ::close(fd);
        ::close(listener_);
        ::close(stop_pipe_[0]);
        ::close(stop_pipe_[1]);
    }

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    // The answer to requests for `path` (the request target as sent, query included).
    void on(std::string path, ScriptedResponse response) {
        const std::lock_guard lock(mutex_);
        routes_[std::move(path)] = std::move(response);
    }
    void on(std::string path, std::string bytes) {
        on(std::move(path), ScriptedResponse{std::move(bytes), false});
    }

    // The heads of the requests received so far (request line and headers), in order.
    std::vector<std::string> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Waits until `fd` is readable or the server stops; false when it stops.
    bool wait_readable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        while (true) {
            if (::poll(fds, 2, -1) < 0)
                return false;
            if (fds[1].revents != 0)
                return false;
            if (fds[0].revents != 0)
                return true;
        }
    }

    void serve() {
        while (wait_readable(listener_)) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (!answer(client))
                ::close(client);
        }
    }

    // Reads one request head and sends its scripted answer; true when the connection stalls
    // (kept open until the server goes).
    bool answer(int client) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!wait_readable(client))
                return false;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            head.append(buffer, static_cast<std::size_t>(got));
            if (head.front() == '\x16') {
                // A TLS handshake record: this server speaks plain HTTP only.
                const std::lock_guard lock(mutex_);
                requests_.push_back(std::string(kTlsHandshake));
                return false;
            }
        }
        head.resize(head.find("\r\n\r\n"));
        const std::size_t first_space = head.find(' ');
        const std::size_t second_space = head.find(' ', first_space + 1);
        const std::string target = head.substr(first_space + 1, second_space - first_space - 1);
        ScriptedResponse response{http_response("404 Not Found", {"Content-Length: 0"}), false};
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(head);
            if (const auto found = routes_.find(target); found != routes_.end())
                response = found->second;
        }
        std::string_view rest = response.bytes;
        while (!rest.empty()) {
            const ssize_t sent = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                break;  // the client stopped reading: what it refuses is the test's point
            rest.remove_prefix(static_cast<std::size_t>(sent));
        }
        if (response.stall) {
            stalled_.push_back(client);
            return true;
        }
        ::shutdown(client, SHUT_WR);
        return false;
    }

    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::vector<int> stalled_;
    mutable std::mutex mutex_;
    std::map<std::string, ScriptedResponse> routes_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace qm::test
