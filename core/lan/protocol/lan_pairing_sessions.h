#pragma once
// The receiving side's open pairing exchanges: each started by one requester, kept until the
// requester finishes it (once) or for 30 seconds. The table is bounded, so a stranger who
// starts exchanges and never finishes them holds at most two of them and pushes out only the
// oldest ones. Kept in the LAN state and used under its lock.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::chrono::seconds kPairingSessionLifetime{30};
inline constexpr std::size_t kMaxPairingSessions = 16;
inline constexpr std::size_t kMaxPairingSessionsPerSource = 2;

struct LanPairingSession {
    std::string id;      // 32 lower-case hex digits of 16 random bytes
    std::string source;  // the requester's remote address ("" when unknown)
    std::chrono::steady_clock::time_point started_at;
    // The code the exchange was answered with (its digits and expiry tell it from a later one).
    std::string code;
    std::chrono::steady_clock::time_point code_expires_at;
    // The requester as it described itself; its address already rebuilt from the remote one.
    std::string device_id;
    std::string alias;
    std::string base_url;
    std::string certificate_fingerprint;  // lower case
    // The exchange's transcript and the key both ends derive; bytes, big-endian numbers.
    std::string client_public;
    std::string server_public;
    std::string salt;
    std::string key;
};

struct LanPairingSessions {
    std::vector<LanPairingSession> open;  // oldest first
};

// A new session id: 16 random bytes as hex.
std::string new_pairing_session_id();

// Keeps the session: expired ones go first, then the source's oldest beyond two, then the
// oldest of all beyond sixteen.
void add_pairing_session(LanPairingSessions& sessions, LanPairingSession session,
                         std::chrono::steady_clock::time_point now);

// Takes the session out of the table (each is used once); none when unknown or expired.
std::optional<LanPairingSession> take_pairing_session(LanPairingSessions& sessions,
                                                      std::string_view id,
                                                      std::chrono::steady_clock::time_point now);

}  // namespace qm
