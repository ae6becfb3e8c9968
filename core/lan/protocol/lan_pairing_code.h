#pragma once
// The six-digit pairing code a device offers: one code, shared by PC and phone pairing, that
// admits five wrong tries within five minutes and is replaced by a new one once it is accepted.
// Kept in the LAN state and used under its lock.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

inline constexpr std::chrono::seconds kPairingCodeLifetime{300};
inline constexpr std::int32_t kPairingCodeAttempts = 5;

struct LanPairingCode {
    std::string code;  // six decimal digits, leading zeros kept
    std::chrono::steady_clock::time_point expires_at;
    std::int32_t attempts_remaining = kPairingCodeAttempts;
};

// A new code: a random version-4 UUID's 128-bit value modulo 1,000,000 as six digits; expires
// 300 seconds from now (monotonic clock), 5 attempts.
LanPairingCode create_pairing_code();

// The code's digits for a version-4 UUID's 16 bytes (big-endian 128-bit value mod 1,000,000).
std::string pairing_code_digits(const std::array<std::uint8_t, 16>& uuid_bytes);

// Checks an offered code: false once expired (no attempt used) or out of attempts; the exact
// code replaces the record by a new create_pairing_code() and answers true; any other text uses
// up one attempt.
bool verify_pairing_code(LanPairingCode& record, std::string_view offered);

// {"code", "expiresAtUtc", "attemptsRemaining"}; the expiry is now plus the monotonic time left
// (nothing left: now). The record is not changed.
Json pairing_code_json(const LanPairingCode& record);

}  // namespace qm
