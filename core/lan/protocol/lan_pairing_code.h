#pragma once
// The six-digit pairing code a device offers: one code, shared by PC and phone pairing, valid
// for five minutes. A stranger's wrong tries never replace the code the user reads: only its
// expiry, an accepted try or the user's "new code" do. Guessing stays hopeless all the same:
// - all wrong tries together are bounded per code life (kPairingCodeAttempts), so that over
//   one code's life a guesser finds it with a chance of at most 500 in 1,000,000 (1 in 2,000),
//   however many addresses it uses. Once they are spent the code pairs nobody until it expires
//   or the user takes a new one, and says so (the info's pairingAvailable, the refusal's text);
// - each source address has a few wrong tries, then waits before each further one, the wait
//   doubling with every wrong try, so that one address cannot spend the bound alone: some ten
//   tries per address over a code's life.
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
// Wrong tries one code takes from everyone together in its life: at most 500 of the 10^6 codes
// are ruled out before it expires.
inline constexpr std::int32_t kPairingCodeAttempts = 500;
// Wrong tries one source address makes at one code before it has to wait.
inline constexpr std::int32_t kPairingSourceFreeAttempts = 3;
// The wait after the address's last free wrong try; it doubles with each further wrong try,
// up to a code's whole life (2, 4, 8, ... seconds: ten tries or so per address and code).
inline constexpr std::chrono::seconds kPairingSourceFirstWait{2};

// One source address's wrong tries at the current code.
struct PairingSourceTries {
    std::int32_t wrong = 0;
    // No further try from the address before this (the default: none to wait for).
    std::chrono::steady_clock::time_point wait_until{};
};

struct LanPairingCode {
    std::string code;  // six decimal digits, leading zeros kept
    std::chrono::steady_clock::time_point expires_at;
    std::int32_t attempts_remaining = kPairingCodeAttempts;  // wrong tries left in all
    // Source address -> its wrong tries; at most kPairingCodeAttempts entries, since each one
    // took a wrong try.
    std::map<std::string, PairingSourceTries, std::less<>> wrong_by_source;
};

// A new code: a random version-4 UUID's 128-bit value modulo 1,000,000 as six digits; expires
// 300 seconds from now (monotonic clock), 500 wrong tries, none made yet.
LanPairingCode create_pairing_code();

// The code's digits for a version-4 UUID's 16 bytes (big-endian 128-bit value mod 1,000,000).
std::string pairing_code_digits(const std::array<std::uint8_t, 16>& uuid_bytes);

// Replaces a code that can no longer pair anyone (expired, or out of wrong tries) by a new one;
// true when it did. Only for what the user does (the phone invitation hands out a code that
// pairs); nothing a stranger causes calls it.
bool renew_spent_pairing_code(LanPairingCode& record, std::chrono::steady_clock::time_point now =
                                                          std::chrono::steady_clock::now());

// Whether the code's life is over.
bool pairing_code_expired(const LanPairingCode& record, std::chrono::steady_clock::time_point now =
                                                            std::chrono::steady_clock::now());

// Whether the code can no longer pair anyone: expired, or out of wrong tries in all.
bool pairing_code_spent(const LanPairingCode& record, std::chrono::steady_clock::time_point now =
                                                          std::chrono::steady_clock::now());

// Replaces an expired code by a new one; true when it did. A code out of wrong tries is kept
// (it refuses everyone until it expires).
bool renew_expired_pairing_code(LanPairingCode& record, std::chrono::steady_clock::time_point now =
                                                            std::chrono::steady_clock::now());

// Why a try at the code is refused before the code is even compared.
enum class PairingTryRefusal {
    None,     // the try may be made
    Closed,   // the code has taken all its wrong tries: it pairs nobody until replaced
    Waiting,  // the source address must wait before its next try
};

// Whether the source may try the (unexpired) code now.
PairingTryRefusal pairing_try_refusal(
    const LanPairingCode& record, std::string_view source,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Counts one wrong try from the source: one of the code's wrong tries in all, and one of the
// source's, which sets the source's wait once its free tries are used. Never replaces the code.
void count_wrong_pairing_attempt(
    LanPairingCode& record, std::string_view source,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// What a code check did: whether the code was right, why it was refused, and whether the
// record now holds a new code (which the caller announces once the LAN state lock is released).
struct PairingCodeVerdict {
    bool accepted = false;
    bool replaced = false;
    PairingTryRefusal refusal = PairingTryRefusal::None;
};

// Checks an offered code from a source address: an expired code is replaced and the offer
// refused without counting; a closed code or a waiting source is refused without counting; the
// exact code is accepted and replaced; any other text counts as the source's wrong try.
PairingCodeVerdict verify_pairing_code(
    LanPairingCode& record, std::string_view offered, std::string_view source,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// {"code", "expiresAtUtc", "attemptsRemaining"}; the expiry is now plus the monotonic time left
// (nothing left: now), attemptsRemaining the wrong tries left in all. The record is not changed.
Json pairing_code_json(const LanPairingCode& record);

}  // namespace qm
