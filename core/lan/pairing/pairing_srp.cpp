/*
 * Derives one shared key on two devices from a pairing code with OpenSSL's SRP calls, then
 * computes the two HMAC proofs by which each end shows it holds that key. The requester calls
 * srp_client_begin, sends the public value, and later turns the receiver's salt and public value
 * into the key with srp_client_key; the receiver does its half in one call, srp_server_answer.
 * Nothing is kept here between calls, so the callers hold the secret, salt, public values and key
 * until the proofs are made. Peer values that fail the checks come back as an error text, while a
 * failing random generator ends the process.
 */
#include "core/lan/pairing/pairing_srp.h"

// The SRP primitives are deprecated in OpenSSL 3.0 but still shipped; this file is their one
// user, so their warnings are silenced here only.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/srp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "core/util/hex.h"
#include "core/util/text.h"

namespace qm {

namespace {

// Clears the number's memory before freeing it, since these hold secrets, verifiers and shared
// keys; a null pointer is accepted.
struct BignumFree {
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

constexpr std::size_t kSrpSecretBytes = 32;
// The two labels differ so that a proof made by one end cannot serve as the other's. Both devices
// hash these exact bytes, so changing a label breaks pairing with devices that keep the old one.
constexpr std::string_view kClientLabel = "wyndlace-pair-v2 client";
constexpr std::string_view kServerLabel = "wyndlace-pair-v2 server";

// The group belongs to OpenSSL's built-in table and is not freed here.
const SRP_gN& pairing_group() {
    const SRP_gN* group = SRP_get_default_gN("3072");
    if (group == nullptr) {
        std::abort();
    }
    return *group;
}

// Secrets and salts come from the system's generator; without it the exchange would be
// guessable, so the process ends instead.
std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_priv_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) !=
        1) {
        std::abort();
    }
    return bytes;
}

// Reads the bytes as a big-endian number: leading zero bytes do not change it, and an empty view
// gives zero.
Bignum number_from(std::string_view bytes) {
    Bignum number(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()), nullptr));
    if (!number) {
        std::abort();
    }
    return number;
}

// The fixed width keeps leading zeros, so both ends hash identical bytes even when a number
// happens to be short. A number wider than 384 bytes does not fit and ends the process; values
// reduced modulo the 3072-bit N always fit.
std::string padded_bytes(const BIGNUM* number) {
    std::string bytes(kPairingSrpNumberBytes, '\0');
    if (BN_bn2binpad(number, reinterpret_cast<unsigned char*>(bytes.data()),
                     static_cast<int>(bytes.size())) < 0) {
        std::abort();
    }
    return bytes;
}

// Returns the 32 raw digest bytes, not hex.
std::string sha256_bytes(std::string_view bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// K = SHA-256 of the shared secret S, padded to the group's size.
std::string key_from_secret(const BIGNUM* secret) {
    return sha256_bytes(padded_bytes(secret));
}

// The length prefix fixes where each field ends: without it "ab","c" and "a","bc" would give the
// same message and so the same proof. A 384-byte number is preceded by 00 00 01 80.
void append_field(std::string& out, std::string_view field) {
    const auto size = static_cast<std::uint32_t>(field.size());
    out += static_cast<char>((size >> 24) & 0xff);
    out += static_cast<char>((size >> 16) & 0xff);
    out += static_cast<char>((size >> 8) & 0xff);
    out += static_cast<char>(size & 0xff);
    out += field;
}

// The label goes in without a length because it is a constant; the order of the fields is part of
// the result. The fields are views, so whatever they point at must live until the call returns.
std::string hmac_sha256(std::string_view key, std::string_view label,
                        std::initializer_list<std::string_view> fields) {
    std::string message(label);
    for (const std::string_view field : fields) {
        append_field(message, field);
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(),
             &length) == nullptr) {
        std::abort();
    }
    return std::string(reinterpret_cast<const char*>(mac.data()), length);
}

// u = H(A | B); a u of zero would make the key independent of the password.
Bignum scrambler(const BIGNUM* client_public, const BIGNUM* server_public) {
    // Null stands for both a failed calculation and a zero u, so callers need a single check.
    Bignum u(SRP_Calc_u(client_public, server_public, pairing_group().N));
    if (u && BN_is_zero(u.get())) {
        u.reset();
    }
    return u;
}

Expected<std::string, std::string> invalid() {
    return std::unexpected(std::string(kPairingSrpValueInvalidText));
}

}  // namespace

SrpClientSecret srp_client_begin() {
    const SRP_gN& group = pairing_group();
    SrpClientSecret client;
    client.secret = random_bytes(kSrpSecretBytes);
    const Bignum a = number_from(client.secret);
    const Bignum public_value(SRP_Calc_A(a.get(), group.N, group.g));
    if (!public_value) {
        std::abort();
    }
    client.public_value = padded_bytes(public_value.get());
    return client;
}

// Computes B from a fresh b and the verifier, then the key from A, the verifier, u and b. The user
// name and password must be the very strings the requester uses, or the two keys differ without
// any error here; the difference shows only when the proofs are compared.
Expected<SrpServerAnswer, std::string> srp_server_answer(std::string_view username,
                                                         std::string_view password,
                                                         std::string_view client_public) {
    const SRP_gN& group = pairing_group();
    const Bignum a_pub = number_from(client_public);
    // An A that is a multiple of N would make the shared secret 0 whatever the password, so it
    // would be known without the code. In 384 bytes that means A = 0 or A = N.
    if (SRP_Verify_A_mod_N(a_pub.get(), group.N) != 1) {
        return std::unexpected(std::string(kPairingSrpValueInvalidText));
    }
    SrpServerAnswer answer;
    answer.salt = random_bytes(kPairingSaltBytes);
    // OpenSSL takes the salt as a BIGNUM** and uses the number already there instead of drawing
    // one. Ownership is therefore released for the call and taken back by salt_kept right after
    // it, before any check can leave the function.
    BIGNUM* salt = number_from(answer.salt).release();
    BIGNUM* verifier_raw = nullptr;
    // The views need not end in a NUL, which the C functions rely on, hence the copies.
    const std::string user(username);
    const std::string pass(password);
    const int made =
        SRP_create_verifier_BN(user.c_str(), pass.c_str(), &salt, &verifier_raw, group.N, group.g);
    const Bignum salt_kept(salt);
    const Bignum verifier(verifier_raw);
    if (made != 1 || !verifier) {
        std::abort();
    }
    const Bignum b = number_from(random_bytes(kSrpSecretBytes));
    const Bignum b_pub(SRP_Calc_B(b.get(), group.N, group.g, verifier.get()));
    if (!b_pub) {
        std::abort();
    }
    const Bignum u = scrambler(a_pub.get(), b_pub.get());
    if (!u) {
        return std::unexpected(std::string(kPairingSrpValueInvalidText));
    }
    const Bignum secret(
        SRP_Calc_server_key(a_pub.get(), verifier.get(), u.get(), b.get(), group.N));
    if (!secret) {
        return std::unexpected(std::string(kPairingSrpValueInvalidText));
    }
    answer.public_value = padded_bytes(b_pub.get());
    answer.key = key_from_secret(secret.get());
    return answer;
}

// Reaches the receiver's key by the other route, from B, the password's x and the own secret a. A
// wrong password still yields a key, just a different one, so success here does not mean that the
// code was right.
Expected<std::string, std::string> srp_client_key(std::string_view username,
                                                  std::string_view password,
                                                  const SrpClientSecret& client,
                                                  std::string_view salt,
                                                  std::string_view server_public) {
    const SRP_gN& group = pairing_group();
    const Bignum b_pub = number_from(server_public);
    if (SRP_Verify_B_mod_N(b_pub.get(), group.N) != 1) {
        return invalid();
    }
    // u must come from the same A that was sent, so it is read back from the public value kept in
    // `client`.
    const Bignum a_pub = number_from(client.public_value);
    const Bignum u = scrambler(a_pub.get(), b_pub.get());
    if (!u) {
        return invalid();
    }
    const Bignum s = number_from(salt);
    const std::string user(username);
    const std::string pass(password);
    const Bignum x(SRP_Calc_x(s.get(), user.c_str(), pass.c_str()));
    const Bignum a = number_from(client.secret);
    if (!x) {
        return invalid();
    }
    const Bignum secret(
        SRP_Calc_client_key(group.N, b_pub.get(), group.g, x.get(), a.get(), u.get()));
    if (!secret) {
        return invalid();
    }
    return key_from_secret(secret.get());
}

// The receiver recomputes this with its own view of the fields. Fingerprints are lowered so that
// their letter case cannot cause a mismatch; the ids are hashed exactly as given.
std::string pairing_client_proof(std::string_view key, const PairingProofFields& fields) {
    const std::string requester_fingerprint = ascii_lower(fields.requester_fingerprint);
    const std::string receiver_fingerprint = ascii_lower(fields.receiver_fingerprint);
    return hmac_sha256(key, kClientLabel,
                       {fields.client_public, fields.server_public, fields.salt,
                        fields.requester_id, requester_fingerprint, fields.receiver_id,
                        receiver_fingerprint, sha256_bytes(fields.token_for_receiver)});
}

// Including the client's proof ties this answer to that one exchange, and through it to both
// public values and the salt.
std::string pairing_server_proof(std::string_view key, std::string_view client_proof,
                                 std::string_view receiver_id,
                                 std::string_view receiver_fingerprint,
                                 std::string_view token_for_requester) {
    const std::string fingerprint = ascii_lower(receiver_fingerprint);
    return hmac_sha256(key, kServerLabel,
                       {client_proof, receiver_id, fingerprint, sha256_bytes(token_for_requester)});
}

// The size check comes first because the comparison reads a.size() bytes from both. Two empty
// proofs count as unequal, so an absent proof cannot match an absent one.
bool pairing_proofs_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// With pad_to 4, "0aFF" becomes 00 00 0a ff. pad_to only lengthens: input longer than it is kept
// whole, up to max_bytes.
Expected<std::string, std::string> pairing_bytes_from_hex(std::string_view hex,
                                                          std::size_t max_bytes,
                                                          std::size_t pad_to) {
    // The even length also keeps hex[i + 1] in range in the loop below.
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > max_bytes) {
        return invalid();
    }
    std::string bytes;
    bytes.reserve(std::max(hex.size() / 2, pad_to));
    // The sizes are unsigned, so the subtraction is done only when it cannot wrap.
    if (pad_to > hex.size() / 2) {
        bytes.assign(pad_to - hex.size() / 2, '\0');
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit_value(hex[i]);
        const int low = hex_digit_value(hex[i + 1]);
        if (high < 0 || low < 0) {
            return invalid();
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace qm
