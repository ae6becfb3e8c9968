/*
 * Turns DER bytes into an OpenSSL server context and drives one accepted connection as a single
 * coroutine. The context builder stops at the first step that fails and takes its text from the
 * thread's OpenSSL error queue, which it empties on entry. The connection task races the handshake
 * and the later shutdown against timers, hands the stream to the given server in between, and
 * closes the socket on whichever path it leaves.
 */
#include "http/lan/listener/lan_tls.h"
#include "core/lan/context/lan_context.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

#include <spdlog/logger.h>

namespace qm::http {

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// The TLS library's text of its last error (queue emptied), or `fallback` when it left none.
std::string take_tls_error(std::string_view fallback) {
    std::string text;
    // ERR_get_error removes the oldest entry and returns 0 once the queue is empty, so the texts
    // are joined oldest first and nothing is left over for a later call on this thread.
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) {
            text += "; ";
        }
        text += buffer;
    }
    return text.empty() ? std::string(fallback) : text;
}

LanIoError invalid_data(std::string_view fallback) {
    return LanIoError{LanIoError::Kind::kInvalidData, take_tls_error(fallback)};
}

// unique_ptr calls these deleters only for a non-null pointer, so a failed parse below frees
// nothing.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct Pkcs8Free {
    void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};

boost::asio::awaitable<void> give_up_connection(LanTlsStream&, LanContext lan, std::string,
                                                std::shared_ptr<LanConnectionStanding>) {
    if (lan.log) {
        lan.log->debug(
            "LAN connection closed: the request layer is not available in this "
            "process");
    }
    // The co_return is what makes this function a coroutine; without it there would be no
    // awaitable to hand back.
    co_return;
}

// Sends close_notify, writes it out and ends the TCP stream, ignoring every failure. The
// receiving direction is shut first so that the TLS shutdown does not wait for the peer's own
// close_notify: it sends ours and then sees the end of the stream at once.
asio::awaitable<void> close_gracefully(LanTlsStream& stream,
                                       std::chrono::steady_clock::duration limit) {
    boost::system::error_code ignored;
    auto& socket = stream.lowest_layer();
    if (!socket.is_open()) {
        co_return;  // cut by the listener
    }
    socket.shutdown(asio::ip::tcp::socket::shutdown_receive, ignored);
    // A peer that takes no bytes cannot hold the connection (and its slot) for ever.
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    // Neither operation starts until the `||` below awaits them both. as_tuple turns an error into
    // an ordinary result: if it were thrown instead, `||` would not count the failed shutdown as a
    // winner and would wait out the whole limit.
    auto shutdown = stream.async_shutdown(asio::as_tuple(asio::use_awaitable));
    auto deadline = timer.async_wait(asio::as_tuple(asio::use_awaitable));
    (void)co_await (std::move(shutdown) || std::move(deadline));
    // Reached whichever side won. The socket stays open here and is closed by
    // serve_lan_tls_connection.
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace

LanConnectionServer unavailable_lan_connection_server() {
    return &give_up_connection;
}

Expected<std::shared_ptr<asio::ssl::context>, LanIoError> make_lan_tls_context(
    std::span<const std::uint8_t> certificate_der, std::span<const std::uint8_t> private_key_der) {
    // The error queue belongs to the thread, so an entry left by earlier work would otherwise show
    // up in the text of a failure below.
    ERR_clear_error();
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX* native = context->native_handle();
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
        return std::unexpected(invalid_data("the TLS versions cannot be set"));
    }
    SSL_CTX_set_verify(native, SSL_VERIFY_NONE, nullptr);

    const unsigned char* cursor = certificate_der.data();
    std::unique_ptr<X509, X509Free> certificate(
        d2i_X509(nullptr, &cursor, static_cast<long>(certificate_der.size())));
    // The d2i call moves the cursor past what it parsed, and it must land exactly on the end: 901
    // bytes that hold a 900-byte certificate leave it one short and are refused. The parse itself
    // succeeded then, so the fallback text is what gets reported.
    if (!certificate || cursor != certificate_der.data() + certificate_der.size()) {
        return std::unexpected(invalid_data("the certificate cannot be read"));
    }
    cursor = private_key_der.data();
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free> info(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(private_key_der.size())));
    if (!info || cursor != private_key_der.data() + private_key_der.size()) {
        return std::unexpected(invalid_data("the private key is not PKCS#8"));
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKCS82PKEY(info.get()));
    if (!key) {
        return std::unexpected(invalid_data("the private key cannot be read"));
    }
    // The certificate goes in first so that the key can be compared with it. The context takes its
    // own references, so the unique_ptrs may release theirs on return.
    if (SSL_CTX_use_certificate(native, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(native, key.get()) != 1 || SSL_CTX_check_private_key(native) != 1) {
        return std::unexpected(invalid_data("the private key does not match the certificate"));
    }
    return context;
}

asio::awaitable<void> serve_lan_tls_connection(std::shared_ptr<LanTlsStream> stream,
                                               LanConnectionParts parts) {
    try {
        asio::steady_timer deadline(co_await asio::this_coro::executor, parts.handshake_limit);
        auto handshake = stream->async_handshake(asio::ssl::stream_base::server,
                                                 asio::as_tuple(asio::use_awaitable));
        auto expiry = deadline.async_wait(asio::as_tuple(asio::use_awaitable));
        const auto outcome = co_await (std::move(handshake) || std::move(expiry));
        // Index 0 means the handshake finished first, and the inner get reads its error code. An
        // expired timer gives index 1, where the index test also keeps the get from throwing.
        const bool shaken = outcome.index() == 0 && !std::get<0>(std::get<0>(outcome));
        if (!shaken) {
            boost::system::error_code ignored;
            stream->lowest_layer().close(ignored);
            co_return;
        }
        // A throw from the server goes straight to the catch below, so such a connection is closed
        // without the graceful part.
        co_await parts.serve(*stream, std::move(parts.lan), std::move(parts.remote_address),
                             std::move(parts.standing));
        co_await close_gracefully(*stream, kLanCloseLimit);
    } catch (...) {
        // Cancelled, or a fault of its own: the connection is simply dropped.
    }
    // Reached after a normal end and after a caught exception alike. The error_code overload keeps
    // a socket that was already cut from throwing out of the task.
    boost::system::error_code ignored;
    stream->lowest_layer().close(ignored);
}

}  // namespace qm::http
