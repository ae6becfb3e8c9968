#include "tests/core/lan/tls_test_server.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

void use_credentials(SSL_CTX* context, const TlsServerOptions& options) {
    const auto* cert_bytes = reinterpret_cast<const unsigned char*>(options.certificate_der.data());
    X509* certificate =
        d2i_X509(nullptr, &cert_bytes, static_cast<long>(options.certificate_der.size()));
    const auto* key_bytes = reinterpret_cast<const unsigned char*>(options.private_key_der.data());
    EVP_PKEY* key =
        d2i_AutoPrivateKey(nullptr, &key_bytes, static_cast<long>(options.private_key_der.size()));
    const bool ok = certificate != nullptr && key != nullptr &&
                    SSL_CTX_use_certificate(context, certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!ok) {
        throw std::runtime_error("the test server cannot use its certificate and key");
    }
}

}  // namespace

SilentListener::SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 256) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the silent listener cannot listen");
    }
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string SilentListener::base_url() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

bool SilentListener::wait_for_connection(std::chrono::milliseconds bound) {
    // A completed connection nobody accepted makes the listening socket readable.
    pollfd waiting{.fd = fd_, .events = POLLIN, .revents = 0};
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) {
            return (waiting.revents & POLLIN) != 0;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

ServerReply http_reply(int status, std::string_view reason, std::string_view body,
                       std::string_view content_type) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                        "\r\nContent-Type: " + std::string(content_type) +
                        "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + std::string(body);
    return ServerReply{.bytes = std::move(bytes)};
}

TlsServerOptions tls_server_options(const LocalLanIdentity& identity, bool tls12_only) {
    return TlsServerOptions{.certificate_der = std::string(identity.certificate_der.begin(),
                                                           identity.certificate_der.end()),
                            .private_key_der = std::string(identity.private_key_der.begin(),
                                                           identity.private_key_der.end()),
                            .tls12_only = tls12_only};
}

struct TlsTestServer::Impl {
    asio::io_context io;
    asio::ssl::context context{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
};

TlsTestServer::TlsTestServer(TlsServerOptions options, TestResponder responder)
    : impl_(std::make_unique<Impl>()), responder_(std::move(responder)) {
    SSL_CTX* native = impl_->context.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(native, options.tls12_only ? TLS1_2_VERSION : TLS1_3_VERSION);
    use_credentials(native, options);
    bind_address_ = options.bind_address;
    const tcp::endpoint endpoint(asio::ip::make_address(bind_address_), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Wakes the accept with a connection of our own.
    try {
        asio::io_context io;
        tcp::socket wake(io);
        wake.connect(tcp::endpoint(asio::ip::make_address(bind_address_), port_));
    } catch (const std::exception&) {
    }
    thread_.join();
}

void TlsTestServer::wait_for_connections(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return connections_done_ >= count; });
}

std::vector<RecordedPeerRequest> TlsTestServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TlsTestServer::handshake_failures() {
    std::lock_guard lock(mutex_);
    return handshake_failures_;
}

void TlsTestServer::serve() {
    while (true) {
        tcp::socket socket(impl_->io);
        boost::system::error_code error;
        impl_->acceptor.accept(socket, error);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        if (error) {
            continue;
        }
        asio::ssl::stream<tcp::socket> stream(std::move(socket), impl_->context);
        bool handshake_failed = false;
        stream.handshake(asio::ssl::stream_base::server, error);
        if (error) {
            handshake_failed = true;
        } else {
            boost::beast::flat_buffer buffer;
            http::request_parser<http::string_body> parser;
            parser.body_limit(std::uint64_t{1} << 32);
            http::read(stream, buffer, parser, error);
            RecordedPeerRequest request;
            const auto& message = parser.get();
            request.method = std::string(message.method_string());
            request.target = std::string(message.target());
            for (const auto& field : message) {
                request.headers.emplace_back(std::string(field.name_string()),
                                             std::string(field.value()));
            }
            request.body = message.body();
            request.complete = !error;
            {
                // Recorded before the reply goes out, so a client that has its answer finds
                // its request here.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            if (!error) {
                ServerReply reply = responder_(request);
                if (reply.end == ReplyEnd::Silent || reply.end == ReplyEnd::HoldOpen) {
                    if (reply.end == ReplyEnd::HoldOpen) {
                        asio::write(stream, asio::buffer(reply.bytes), error);
                    }
                    char byte = 0;
                    (void)asio::read(stream, asio::buffer(&byte, 1), error);
                } else {
                    asio::write(stream, asio::buffer(reply.bytes), error);
                    if (reply.end == ReplyEnd::CloseNotify) {
                        stream.shutdown(error);
                    } else {
                        stream.next_layer().shutdown(tcp::socket::shutdown_both, error);
                    }
                }
            }
        }
        boost::system::error_code ignored;
        stream.next_layer().close(ignored);
        std::lock_guard lock(mutex_);
        handshake_failures_ += handshake_failed ? 1 : 0;
        ++connections_done_;
        changed_.notify_all();
    }
}

}  // namespace qm::test
