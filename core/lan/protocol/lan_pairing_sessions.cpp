/*
 * Keeps the table of pairing exchanges in progress and limits how often and how many a source may
 * begin. admit_pairing_start reserves a place by raising the starting count; the caller then gives
 * it back through cancel_pairing_start or turns it into an open session through
 * add_pairing_session, never both, since adding already releases the reservation.
 * take_pairing_session ends the exchange by removing its session. Expired sessions are dropped as
 * these calls meet them, not by a timer.
 */
#include "core/lan/protocol/lan_pairing_sessions.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/util/hex.h"

namespace qm {

namespace {

bool session_expired(const LanPairingSession& session, std::chrono::steady_clock::time_point now) {
    return now - session.started_at >= kPairingSessionLifetime;
}

}  // namespace

std::string new_pairing_session_id() {
    std::array<unsigned char, 16> bytes{};
    // A guessable id would let a stranger finish another requester's exchange; a process that
    // cannot get random bytes ends rather than hand one out.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::abort();
    }
    return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PairingStartRefusal admit_pairing_start(LanPairingSessions& sessions, std::string_view source,
                                        std::chrono::steady_clock::time_point now) {
    auto& open = sessions.open;
    std::erase_if(open, [&](const LanPairingSession& s) { return session_expired(s, now); });
    // An entry whose time has passed means a full allowance, the same as no entry, so dropping it
    // loses nothing and frees room for other sources.
    std::erase_if(sessions.start_credit, [&](const auto& entry) { return entry.second <= now; });

    auto credit = sessions.start_credit.find(source);
    const auto whole_at = credit == sessions.start_credit.end() ? now : credit->second;
    // The stored time is when the source's allowance is whole again, and each admitted start
    // pushes it one interval on. With a burst of 3, say, starts at one instant find it 0, 1 and 2
    // intervals ahead and pass; a fourth finds it 3 ahead and is refused.
    if (whole_at - now > (kPairingStartBurst - 1) * kPairingStartInterval) {
        return PairingStartRefusal::TooFast;
    }
    const auto own = static_cast<std::size_t>(std::count_if(
        open.begin(), open.end(), [&](const LanPairingSession& s) { return s.source == source; }));
    // A source at its own bound replaces its oldest session and takes no new place.
    if (own < kMaxPairingSessionsPerSource &&
        open.size() + sessions.starting >= kMaxPairingSessions) {
        return PairingStartRefusal::TableFull;
    }
    if (credit == sessions.start_credit.end()) {
        if (sessions.start_credit.size() >= kMaxPairingStartSources) {
            return PairingStartRefusal::TableFull;
        }
        credit = sessions.start_credit.emplace(std::string(source), now).first;
    }
    // Charged only after every refusal has been ruled out, so a refused start costs the source no
    // allowance and holds no place.
    credit->second = whole_at + kPairingStartInterval;
    ++sessions.starting;
    return PairingStartRefusal::None;
}

void cancel_pairing_start(LanPairingSessions& sessions) {
    if (sessions.starting > 0) {
        --sessions.starting;
    }
}

void add_pairing_session(LanPairingSessions& sessions, LanPairingSession session,
                         std::chrono::steady_clock::time_point now) {
    cancel_pairing_start(sessions);
    auto& open = sessions.open;
    std::erase_if(open, [&](const LanPairingSession& s) { return session_expired(s, now); });
    // The lambda reads the source from the session parameter, so that session may be moved into
    // the table only after the loop below.
    const auto same_source = [&](const LanPairingSession& s) { return s.source == session.source; };
    while (static_cast<std::size_t>(std::count_if(open.begin(), open.end(), same_source)) >=
           kMaxPairingSessionsPerSource) {
        // New sessions go to the back, so the first match is the source's oldest.
        open.erase(std::find_if(open.begin(), open.end(), same_source));
    }
    open.push_back(std::move(session));
}

std::optional<LanPairingSession> take_pairing_session(LanPairingSessions& sessions,
                                                      std::string_view id,
                                                      std::chrono::steady_clock::time_point now) {
    auto& open = sessions.open;
    const auto found = std::find_if(open.begin(), open.end(),
                                    [&](const LanPairingSession& s) { return s.id == id; });
    if (found == open.end()) {
        return std::nullopt;
    }
    // Moved out before the erase, which invalidates the iterator. The session leaves the table
    // even if it proves expired, so an id can be taken only once.
    LanPairingSession session = std::move(*found);
    open.erase(found);
    if (session_expired(session, now)) {
        return std::nullopt;
    }
    return session;
}

}  // namespace qm
