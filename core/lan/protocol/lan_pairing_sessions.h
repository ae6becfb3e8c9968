#pragma once
// The receiving side's open pairing exchanges: each started by one requester, kept until the
// requester finishes it (once) or for 30 seconds. A stranger who starts exchanges and never
// finishes them cannot push out anyone else's:
// - a session is small (its transcript and key, some 1.5 KB), so the table keeps 256 of them;
//   one address holds at most two (a third start of its own replaces its oldest);
// - each address may start at a bounded rate (a burst of three, then one every two seconds),
//   checked before any of the exchange's arithmetic is done, so a refused start costs nothing;
// - when the table is full a new start is refused; an open session is never dropped for it.
// Kept in the LAN state and used under its lock.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::chrono::seconds kPairingSessionLifetime{30};
inline constexpr std::size_t kMaxPairingSessions = 256;
inline constexpr std::size_t kMaxPairingSessionsPerSource = 2;
// Starts one address may make at once, and the time after which it may make one more.
inline constexpr int kPairingStartBurst = 3;
inline constexpr std::chrono::seconds kPairingStartInterval{2};
// Addresses whose recent starts are remembered; beyond them a new address is refused as the
// full table would refuse it (an address is forgotten once its burst has refilled).
inline constexpr std::size_t kMaxPairingStartSources = 4096;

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
    // Starts admitted whose session is not added yet (their arithmetic runs without the lock);
    // each holds a place in the table.
    std::size_t starting = 0;
    // Address -> when its burst is whole again: each start moves it one interval later (from
    // now at the latest); a start is admitted while it is at most two intervals ahead of now.
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> start_credit;
};

// A new session id: 16 random bytes as hex.
std::string new_pairing_session_id();

// Why a start is refused before anything is computed for it.
enum class PairingStartRefusal {
    None,
    TooFast,    // the address started more often than its rate allows
    TableFull,  // every place of the table is taken by open or starting sessions
};

// Admits a start from the source at `now`, or says why not: expired sessions go first; then the
// source's rate is checked and charged; then a place is held for its session (none is needed
// when the source already has its two: the new one replaces its oldest). An admitted start ends
// in add_pairing_session or cancel_pairing_start.
PairingStartRefusal admit_pairing_start(LanPairingSessions& sessions, std::string_view source,
                                        std::chrono::steady_clock::time_point now);

// Gives up the place of an admitted start whose session will not be added.
void cancel_pairing_start(LanPairingSessions& sessions);

// Keeps the session of an admitted start, in its place: expired ones go first, then the
// source's oldest beyond two.
void add_pairing_session(LanPairingSessions& sessions, LanPairingSession session,
                         std::chrono::steady_clock::time_point now);

// Takes the session out of the table (each is used once); none when unknown or expired.
std::optional<LanPairingSession> take_pairing_session(LanPairingSessions& sessions,
                                                      std::string_view id,
                                                      std::chrono::steady_clock::time_point now);

}  // namespace qm
