#include "core/lan/client/fingerprint_pin.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <utility>

#include "core/lan/peers/peer_registry.h"
#include "core/util/hash.h"

namespace qm {
namespace {

std::string certificate_der(X509* certificate) {
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_X509(certificate, &out) != length) {
        return {};
    }
    return der;
}

// Replaces the library's chain verification: only the end-entity certificate is looked at.
int verify_pinned_certificate(X509_STORE_CTX* store, void* argument) {
    const auto* pin = static_cast<const FingerprintPin*>(argument);
    X509* certificate = X509_STORE_CTX_get0_cert(store);
    if (certificate != nullptr && pin != nullptr) {
        const std::string der = certificate_der(certificate);
        if (!der.empty() && pin->accepts_certificate_der(der)) {
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
    }
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

}  // namespace

FingerprintPin::FingerprintPin(std::string pinned_fingerprint)
    : pinned_(std::move(pinned_fingerprint)) {}

bool FingerprintPin::accepts_certificate_der(std::string_view der) const {
    return secure_text_equals(sha256_hex(der), pinned_);
}

void FingerprintPin::install(ssl_ctx_st* context) const {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, &verify_pinned_certificate,
                                     const_cast<FingerprintPin*>(this));
}

}  // namespace qm
