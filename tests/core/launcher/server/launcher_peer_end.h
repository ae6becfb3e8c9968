#pragma once
// The launcher's end of a connection as the session and server tests play it: frames written
// and read on a plain blocking socket, every wait bounded by poll(2).

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "core/util/unique_fd.h"
#include "tests/support/socket_folder.h"

namespace qm::test {

// Only a hung program reaches it.
inline constexpr std::chrono::milliseconds kPeerWaitGuard{20000};

class LauncherPeerEnd {
public:
    LauncherPeerEnd() = default;
    explicit LauncherPeerEnd(UniqueFd fd) : fd_(std::move(fd)) {}

    // A client connected to the socket at `path`; an empty end when connecting fails.
    static LauncherPeerEnd connect_to(const std::filesystem::path& path) {
        UniqueFd fd = connect_unix_socket(path);
        if (!fd) {
            return {};
        }
        return LauncherPeerEnd(std::move(fd));
    }

    bool connected() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }

    void send_bytes(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                ADD_FAILURE() << "send: " << std::strerror(errno);
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    static std::string length_bytes(std::uint32_t length) {
        std::string out;
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<char>((length >> shift) & 0xFF));
        }
        return out;
    }
    void send_json_text(std::string_view json) {
        send_bytes(length_bytes(static_cast<std::uint32_t>(json.size())) + std::string(json));
    }
    void send_message(const Json& message) { send_json_text(dump_json_compact(message)); }
    void close_write() { ::shutdown(fd_.get(), SHUT_WR); }
    void close() { fd_.reset(); }

    // The next frame's JSON text; none when the program closed the connection (or the guard
    // passed, a failure).
    std::optional<std::string> read_frame_text() {
        std::string header;
        if (!read_exact(header, 4)) {
            return std::nullopt;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
        const std::uint32_t length = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                                     (std::uint32_t{bytes[2]} << 16) |
                                     (std::uint32_t{bytes[3]} << 24);
        std::string body;
        if (!read_exact(body, length)) {
            ADD_FAILURE() << "the connection ended inside a frame";
            return std::nullopt;
        }
        return body;
    }
    std::optional<Json> read_message() {
        const auto text = read_frame_text();
        if (!text) {
            return std::nullopt;
        }
        return Json::parse(*text);
    }
    // The next message that is not the program's readiness ping (pings are kept in pings()).
    std::optional<Json> read_non_ping() {
        for (;;) {
            auto message = read_message();
            if (!message || !is_ping(*message)) {
                return message;
            }
            pings_.push_back(*message);
        }
    }
    // Answers pings with `answer` until a message that is no ping arrives; that message.
    std::optional<Json> answer_pings_until_other(const Json& answer) {
        for (;;) {
            auto message = read_message();
            if (!message || !is_ping(*message)) {
                return message;
            }
            send_message({{"Version", 1},
                          {"Type", "response"},
                          {"Id", (*message)["Id"]},
                          {"Payload", answer}});
        }
    }
    // Whether the program ends the connection (after any messages, which are dropped).
    bool wait_for_close() {
        while (read_frame_text()) {
        }
        return !timed_out_;
    }
    static bool is_ping(const Json& message) {
        return message.value("Type", "") == "request" &&
               message.value("Method", "") == "ulvoran.ping";
    }
    const std::vector<Json>& pings() const { return pings_; }

private:
    bool read_exact(std::string& out, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + kPeerWaitGuard;
        out.clear();
        char buffer[65536];
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{fd_.get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                timed_out_ = true;
                ADD_FAILURE() << "the program sent nothing within the guard";
                return false;
            }
            const ssize_t got =
                ::recv(fd_.get(), buffer, std::min(sizeof buffer, count - out.size()), 0);
            if (got <= 0) {
                return false;
            }
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    UniqueFd fd_;
    std::vector<Json> pings_;
    bool timed_out_ = false;
};

}  // namespace qm::test
