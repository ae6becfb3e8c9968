#pragma once
// The arithmetic of pairing by code: SRP-6a in the 3072-bit group of RFC 5054, the user name
// being the receiver's device id and the password the six digits, and the two confirmations
// that bind the derived key to both devices' ids and certificate fingerprints as each end sees
// them. A relay that terminates TLS with a certificate of its own makes the two ends compute
// over different fingerprints, so neither confirmation matches. Numbers travel as big-endian
// byte strings padded to the group's 384 bytes; on the wire as hex.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

inline constexpr std::size_t kPairingSrpNumberBytes = 384;
inline constexpr std::size_t kPairingSaltBytes = 16;

inline constexpr std::string_view kPairingSrpValueInvalidText = "配对数据无效。";

// The requester's secret and its public value A = g^a.
struct SrpClientSecret {
    std::string secret;
    std::string public_value;
};
SrpClientSecret srp_client_begin();

// The receiver's answer to A: a new salt, its public value B and the key K both ends derive
// (the verifier and b are made here for this one exchange and dropped). Refuses an A that is
// 0 modulo N.
struct SrpServerAnswer {
    std::string salt;
    std::string public_value;
    std::string key;
};
Expected<SrpServerAnswer, std::string> srp_server_answer(std::string_view username,
                                                         std::string_view password,
                                                         std::string_view client_public);

// The requester's key K from the receiver's salt and B; refuses a B that is 0 modulo N.
Expected<std::string, std::string> srp_client_key(std::string_view username,
                                                  std::string_view password,
                                                  const SrpClientSecret& client,
                                                  std::string_view salt,
                                                  std::string_view server_public);

// What the requester's confirmation covers besides the key.
struct PairingProofFields {
    std::string_view client_public;
    std::string_view server_public;
    std::string_view salt;
    std::string_view requester_id;
    std::string_view requester_fingerprint;
    std::string_view receiver_id;
    std::string_view receiver_fingerprint;  // as the requester pinned it / as the receiver is
    std::string_view token_for_receiver;
};

// M1 = HMAC-SHA256(K, "wyndlace-pair-v2 client" || each field with a 4-byte big-endian length:
// A, B, salt, the requester's id and fingerprint, the receiver's id and fingerprint (both
// fingerprints in lower case), SHA-256 of the token for the receiver).
std::string pairing_client_proof(std::string_view key, const PairingProofFields& fields);

// M2 = HMAC-SHA256(K, "wyndlace-pair-v2 server" || length-prefixed: M1, the receiver's id and
// fingerprint (lower case), SHA-256 of the token for the requester).
std::string pairing_server_proof(std::string_view key, std::string_view client_proof,
                                 std::string_view receiver_id,
                                 std::string_view receiver_fingerprint,
                                 std::string_view token_for_requester);

// Constant-time comparison of two proofs (false when the lengths differ).
bool pairing_proofs_equal(std::string_view a, std::string_view b);

// A number or salt from its hex form: 1 to `max_bytes` bytes, either letter case; the bytes
// padded on the left to `pad_to` (0: as written). "配对数据无效。" otherwise.
Expected<std::string, std::string> pairing_bytes_from_hex(std::string_view hex,
                                                          std::size_t max_bytes,
                                                          std::size_t pad_to);

}  // namespace qm
