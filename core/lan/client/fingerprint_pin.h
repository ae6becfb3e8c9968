#pragma once
// The one check a peer's TLS certificate passes: its SHA-256 fingerprint must be the pinned
// one. Peers present self-signed certificates, so names, dates, key usage and issuers are not
// looked at and no CA store is consulted; intermediate certificates are ignored. The handshake
// signatures are still verified by the TLS library with the certificate's key.

#include <string>
#include <string_view>

struct ssl_ctx_st;

namespace qm {

class FingerprintPin {
public:
    explicit FingerprintPin(std::string pinned_fingerprint);

    // True when the lower-case hex SHA-256 of the DER bytes equals the pinned text, letters
    // compared without regard to case, in constant time.
    bool accepts_certificate_der(std::string_view der) const;

    // Makes the pin the context's whole server-certificate check: a certificate it refuses
    // fails the handshake with the TLS layer's certificate error. The pin must outlive every
    // connection made with the context.
    void install(ssl_ctx_st* context) const;

    const std::string& pinned_fingerprint() const { return pinned_; }

private:
    std::string pinned_;
};

}  // namespace qm
