#pragma once
// This device's LAN identity: its device id and a self-signed TLS certificate with its private
// key. Peers pin the certificate by its fingerprint (the lower-case hex SHA-256 of its DER
// bytes), so the identity is kept in the LanShare folder and reused from one start to the next:
//   identity.json  {"deviceId", "fingerprint"}, two-space indentation, no final newline
//   cert.der       the certificate (DER)
//   key.der        the private key, unencrypted PKCS#8 DER, mode 0600 in the private folder
// A missing, unreadable or inconsistent set is replaced by a new identity with a new device id.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/hash.h"
#include "core/util/json.h"

namespace qm {

// The persisted identity record (identity.json).
struct LanIdentity {
    std::string device_id;
    std::string fingerprint;

    bool operator==(const LanIdentity&) const = default;
};

// What the loader returns and the LAN state keeps for the whole run.
struct LocalLanIdentity {
    std::string device_id;
    std::string fingerprint;  // lan_sha256_hex(certificate_der)
    std::vector<std::uint8_t> certificate_der;
    std::vector<std::uint8_t> private_key_der;  // PKCS#8

    bool operator==(const LocalLanIdentity&) const = default;
};

// The key a new identity gets: RSA 3072 (exponent 65537) signing with sha256WithRSAEncryption,
// or ECDSA P-256 with ecdsa-with-SHA256 (headless processes, where key generation must be quick).
enum class LanKeyKind { Rsa3072, EcdsaP256 };

struct LanIdentityOptions {
    LanKeyKind key = LanKeyKind::Rsa3072;
    // The computer name (see lan_computer_name): added as a DNS name of the certificate when it
    // is not blank, not "localhost" and ASCII (or an IP address, then an IP-address name).
    std::optional<std::string> computer_name;
};

// The key kind of a process: ECDSA P-256 when headless.
LanKeyKind lan_key_kind(bool headless);

// The file names beside identity.json.
inline constexpr std::string_view kLanIdentityFileName = "identity.json";
inline constexpr std::string_view kLanCertificateFileName = "cert.der";
inline constexpr std::string_view kLanPrivateKeyFileName = "key.der";

// identity.json's text: {"deviceId", "fingerprint"} with two-space indentation.
std::string lan_identity_file_text(const LanIdentity& identity);
// Reads identity.json's text: both keys required as texts, other keys ignored; a repeated key,
// another value type, malformed JSON or anything after the object fails.
Expected<LanIdentity, std::string> parse_lan_identity_file(std::string_view text);

// Loads the identity beside `identity_path` (identity.json) when its three files are there and
// the stored fingerprint is the 64-digit lower-case digest of cert.der; else makes a new one
// with a new device id and writes the three files (write failures are ignored: the identity then
// serves this run only). Fails only when a new key or certificate cannot be made.
Expected<LocalLanIdentity, std::string> load_or_create_lan_identity(
    const std::filesystem::path& identity_path, const LanIdentityOptions& options);

// A new key and self-signed certificate for the device id; writes no file. The certificate:
// X.509 v3, subject and issuer the single common name "StowLark-" + the first 12 characters of
// the device id, valid from 00:00 UTC of yesterday to 00:00 UTC of the date 3652 days from now,
// alternative names localhost, [the computer name], IP 127.0.0.1, IP ::1, key usage
// digitalSignature and keyEncipherment, extended key usage serverAuth, not a CA.
Expected<LocalLanIdentity, std::string> create_lan_identity(std::string_view device_id,
                                                            const LanIdentityOptions& options);

// A new device id: a random version-4 UUID as 32 lower-case hex digits.
std::string new_lan_device_id();

// SHA-256 of the bytes as 64 lower-case hex digits (a text's bytes are its UTF-8).
std::string lan_sha256_hex(std::string_view bytes);
std::string lan_sha256_hex(const std::vector<std::uint8_t>& bytes);
// sha256_hex (core/util/hash.h, included here) computes the same text.

// The short form of a certificate fingerprint that a user compares between two screens: its
// first 8 hex digits in upper case, in two groups of 4 ("3F2A-91C4"); "" for a fingerprint
// shorter than that.
std::string lan_short_fingerprint(std::string_view fingerprint);

// A new bearer token: 32 random bytes in standard base64 with padding (44 characters).
std::string new_pairing_token();

// COMPUTERNAME on this system: the environment variable of that name when it is set and valid
// UTF-8, else the host name when there is one and it is valid UTF-8; none otherwise.
// `environment_value` is the variable's raw value (none when unset).
std::optional<std::string> lan_computer_name(const std::optional<std::string>& environment_value);

}  // namespace qm
