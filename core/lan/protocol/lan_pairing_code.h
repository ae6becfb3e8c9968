#pragma once
// The six-digit pairing code a device offers: one code, shared by PC and phone pairing, valid
// for five minutes. Wrong tries count per source address, so a stranger's guesses block only
// the stranger: five wrong tries from one address end that address's tries at this code, and
// twenty wrong tries in all, an accepted try or the end of its life replace the code at once.
// Kept in the LAN state and used under its lock; whoever replaces it announces the new one.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

inline constexpr std::chrono::seconds kPairingCodeLifetime{300};
// Wrong tries one code takes in all before it is replaced.
inline constexpr std::int32_t kPairingCodeAttempts = 20;
// Wrong tries one source address may make at one code.
inline constexpr std::int32_t kPairingCodeSourceAttempts = 5;

struct LanPairingCode {
    std::string code;  // six decimal digits, leading zeros kept
    std::chrono::steady_clock::time_point expires_at;
    std::int32_t attempts_remaining = kPairingCodeAttempts;  // wrong tries left in all
    // Source address -> wrong tries from it; at most kPairingCodeAttempts entries, since the
    // code is replaced once that many wrong tries were made.
    std::map<std::string, std::int32_t, std::less<>> wrong_by_source;
};

// A new code: a random version-4 UUID's 128-bit value modulo 1,000,000 as six digits; expires
// 300 seconds from now (monotonic clock), 20 wrong tries, none made yet.
LanPairingCode create_pairing_code();

// The code's digits for a version-4 UUID's 16 bytes (big-endian 128-bit value mod 1,000,000).
std::string pairing_code_digits(const std::array<std::uint8_t, 16>& uuid_bytes);

// Whether the code can no longer pair anyone: expired, or out of wrong tries in all.
bool pairing_code_spent(const LanPairingCode& record);

// Replaces a spent code by a new one; true when it did.
bool renew_spent_pairing_code(LanPairingCode& record);

// Whether the source address has used up its own wrong tries at this code.
bool pairing_source_blocked(const LanPairingCode& record, std::string_view source);

// Counts one wrong try from the source; replaces the code when that was the last one in all.
// True when the code was replaced.
bool count_wrong_pairing_attempt(LanPairingCode& record, std::string_view source);

// What a code check did: whether the code was right, and whether the record now holds a new
// code (which the caller announces once the LAN state lock is released).
struct PairingCodeVerdict {
    bool accepted = false;
    bool replaced = false;
};

// Checks an offered code from a source address: a spent code is replaced and the offer refused
// without counting; so is an offer from a blocked source; the exact code is accepted and
// replaced; any other text counts as the source's wrong try.
PairingCodeVerdict verify_pairing_code(LanPairingCode& record, std::string_view offered,
                                       std::string_view source);

// {"code", "expiresAtUtc", "attemptsRemaining"}; the expiry is now plus the monotonic time left
// (nothing left: now), attemptsRemaining the wrong tries left in all. The record is not changed.
Json pairing_code_json(const LanPairingCode& record);

}  // namespace qm
