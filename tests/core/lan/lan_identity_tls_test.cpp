// The identity as the LAN listener serves it: the certificate and the PKCS#8 key load into a TLS
// server, and a client completes a handshake (TLS 1.2 and 1.3) seeing the pinned certificate.
// The two ends talk through a memory BIO pair, so no socket is opened.

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "core/lan/identity/lan_identity.h"

namespace qm {
namespace {

// These deleters let the handshake function return early at any failure without leaking a context
// or a connection.
struct SslCtxFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

std::string openssl_errors() {
    std::string text;
    // Each call removes the oldest error from the thread's queue, so the loop also empties it and
    // a later failure doesn't report these again.
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += buffer;
        text += "; ";
    }
    return text;
}

// The fingerprint of the certificate the client saw, or the failure.
std::string handshake_fingerprint(const LocalLanIdentity& identity, int tls_version) {
    // Failures come back as plain texts, which cannot equal a fingerprint, so the caller's single
    // comparison catches them and prints the cause.
    std::unique_ptr<SSL_CTX, SslCtxFree> server_context(SSL_CTX_new(TLS_server_method()));
    std::unique_ptr<SSL_CTX, SslCtxFree> client_context(SSL_CTX_new(TLS_client_method()));
    if (!server_context || !client_context) {
        return "no context";
    }
    const unsigned char* key_in = identity.private_key_der.data();
    EVP_PKEY* key =
        d2i_AutoPrivateKey(nullptr, &key_in, static_cast<long>(identity.private_key_der.size()));
    // The null check comes first because the later calls use the key. Freeing a null key is
    // harmless, so one branch serves all these failures.
    if (key == nullptr ||
        SSL_CTX_use_certificate_ASN1(server_context.get(),
                                     static_cast<int>(identity.certificate_der.size()),
                                     identity.certificate_der.data()) != 1 ||
        SSL_CTX_use_PrivateKey(server_context.get(), key) != 1 ||
        SSL_CTX_check_private_key(server_context.get()) != 1) {
        EVP_PKEY_free(key);
        return "the identity does not load: " + openssl_errors();
    }
    // The server context holds its own reference to the key by now.
    EVP_PKEY_free(key);
    for (SSL_CTX* context : {server_context.get(), client_context.get()}) {
        // Equal lower and upper bounds force this version; otherwise both ends would settle on the
        // newest they share.
        SSL_CTX_set_min_proto_version(context, tls_version);
        SSL_CTX_set_max_proto_version(context, tls_version);
    }
    // No authority vouches for a self-signed certificate, so normal verification would end the
    // handshake. The fingerprint comparison takes its place.
    SSL_CTX_set_verify(client_context.get(), SSL_VERIFY_NONE, nullptr);

    std::unique_ptr<SSL, SslFree> server(SSL_new(server_context.get()));
    std::unique_ptr<SSL, SslFree> client(SSL_new(client_context.get()));
    BIO* server_bio = nullptr;
    BIO* client_bio = nullptr;
    BIO_new_bio_pair(&server_bio, 0, &client_bio, 0);
    // One BIO serves for both reading and writing, and the connection takes ownership of it, so it
    // is not freed here.
    SSL_set_bio(server.get(), server_bio, server_bio);
    SSL_set_bio(client.get(), client_bio, client_bio);
    SSL_set_accept_state(server.get());
    SSL_set_connect_state(client.get());

    bool server_done = false;
    bool client_done = false;
    // Each end runs until it needs bytes from the other, then the other gets its turn. The limit
    // of 100 rounds turns a stalled handshake into a failure instead of an endless loop.
    for (int round = 0; round < 100 && !(server_done && client_done); ++round) {
        for (auto [ssl, done] :
             {std::pair{client.get(), &client_done}, std::pair{server.get(), &server_done}}) {
            if (*done) {
                continue;
            }
            const int result = SSL_do_handshake(ssl);
            if (result == 1) {
                *done = true;
                continue;
            }
            const int error = SSL_get_error(ssl, result);
            // Wanting to read or write just means that it is the other end's turn.
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                return "handshake failed: " + openssl_errors();
            }
        }
    }
    if (!server_done || !client_done) {
        return "handshake did not finish";
    }
    if (SSL_version(client.get()) != tls_version) {
        return "another protocol version";
    }
    X509* seen = SSL_get0_peer_certificate(client.get());
    if (seen == nullptr) {
        return "no certificate";
    }
    // The first call measures and the second writes. The second moves the pointer it is given, so
    // it gets a copy and der keeps its start.
    const int length = i2d_X509(seen, nullptr);
    std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    i2d_X509(seen, &out);
    return lan_sha256_hex(der);
}

TEST(LanIdentityTls, BothKeyKindsServeAHandshakeWithThePinnedCertificate) {
    for (const LanKeyKind kind : {LanKeyKind::EcdsaP256, LanKeyKind::Rsa3072}) {
        const auto identity = create_lan_identity(new_lan_device_id(), {.key = kind});
        ASSERT_TRUE(identity) << identity.error();
        // Both versions are tried with each key kind, giving four handshakes.
        for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
            EXPECT_EQ(handshake_fingerprint(*identity, version), identity->fingerprint)
                << "key " << static_cast<int>(kind) << ", TLS " << std::hex << version;
        }
    }
}

}  // namespace
}  // namespace qm
