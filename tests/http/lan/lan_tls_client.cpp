/*
 * Drives OpenSSL over a blocking loopback socket, so that a test can tell how the server ended a
 * connection. The constructor connects TCP and prepares the TLS session but sends nothing; the
 * handshake is a separate step and must succeed before encrypted reads and writes. The plain calls
 * use the same descriptor beneath TLS, for peers that never speak it or for looking at the stream
 * after TLS has ended. A receive timeout set on the socket bounds the waits for data.
 */
#include "tests/http/lan/lan_tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace qm::test {

namespace {

// A throw-away self-signed certificate for a client that presents one.
void add_client_certificate(SSL_CTX* context) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The field counts from zero: 2 means X.509 v3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("client"), -1, -1, 0);
    // Issuer equals subject, which makes it self-signed. Signing comes last because the signature
    // covers the fields set above.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    // The context holds its own references, so these only drop the local ones.
    X509_free(certificate);
    EVP_PKEY_free(key);
}

}  // namespace

TlsTestClient::TlsTestClient(std::uint16_t port, TlsClientOptions options) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    // Milliseconds split in two: 1500 gives 1 s and 500000 us. Zero would mean waiting without
    // limit.
    timeval limit{};
    limit.tv_sec = options.receive_limit.count() / 1000;
    limit.tv_usec = static_cast<suseconds_t>((options.receive_limit.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    // Stored only once connected; the failure path above closes its own descriptor.
    fd_ = fd;
    context_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
    if (options.min_version != 0) {
        SSL_CTX_set_min_proto_version(context_, options.min_version);
    }
    if (options.max_version != 0) {
        SSL_CTX_set_max_proto_version(context_, options.max_version);
        // Old versions are refused by the library's default security level before they reach
        // the server; level 0 lets the client really offer them.
        SSL_CTX_set_security_level(context_, 0);
    }
    if (!options.alpn.empty()) {
        // ALPN wants each name behind a length byte: "h2" and "http/1.1" become 3 + 9 = 12 bytes.
        std::string wire;
        for (const std::string& protocol : options.alpn) {
            wire += static_cast<char>(protocol.size());
            wire += protocol;
        }
        SSL_CTX_set_alpn_protos(context_, reinterpret_cast<const unsigned char*>(wire.data()),
                                static_cast<unsigned>(wire.size()));
    }
    if (options.present_certificate) {
        add_client_certificate(context_);
    }
    ssl_ = SSL_new(context_);
    // The session does not own the descriptor, so `close` releases it separately.
    SSL_set_fd(ssl_, fd_);
}

TlsTestClient::~TlsTestClient() {
    close();
}

// Sends no close_notify. Handles are reset, so a repeated call does nothing.
void TlsTestClient::close() {
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (context_ != nullptr) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool TlsTestClient::handshake() {
    ERR_clear_error();
    return ssl_ != nullptr && SSL_connect(ssl_) == 1;
}

std::string TlsTestClient::selected_alpn() const {
    const unsigned char* data = nullptr;
    unsigned length = 0;
    // Without a selected protocol the length is 0 and the result empty.
    SSL_get0_alpn_selected(ssl_, &data, &length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

int TlsTestClient::version() const {
    return SSL_version(ssl_);
}

bool TlsTestClient::write(std::string_view bytes) {
    return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
}

ReadEnd TlsTestClient::read(std::string& bytes) {
    char buffer[4096];
    // `SSL_get_error` also consults the thread's error queue, and the timeout test reads `errno`;
    // leftovers from earlier calls would falsify the result.
    ERR_clear_error();
    errno = 0;
    const int count = SSL_read(ssl_, buffer, sizeof buffer);
    if (count > 0) {
        bytes.assign(buffer, static_cast<std::size_t>(count));
        return ReadEnd::kData;
    }
    const int error = SSL_get_error(ssl_, count);
    if (error == SSL_ERROR_ZERO_RETURN) {
        return ReadEnd::kCloseNotify;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return ReadEnd::kTimedOut;
    }
    // What remains is a reset, a TCP end without close_notify or a TLS error.
    return ReadEnd::kCut;
}

bool TlsTestClient::tcp_stream_ends() {
    char byte = 0;
    // A waiting byte, a timeout or a reset all give false.
    return ::recv(fd_, &byte, 1, 0) == 0;
}

bool TlsTestClient::write_plain(std::string_view bytes) {
    // Without the flag, writing to a closed connection would raise SIGPIPE and end the test
    // process.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::optional<std::string> TlsTestClient::read_plain_until_close() {
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        // A reset counts as a close too, and what arrived before it is still returned.
        if (count == 0 || (count < 0 && errno == ECONNRESET)) {
            return all;
        }
        if (count < 0) {
            return std::nullopt;  // timed out: the server kept the connection
        }
        all.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace qm::test
