/*
 * Draws six-digit codes, decides whether a try at one may be made, and keeps the tally of wrong
 * tries. verify_pairing_code ties the steps together: it renews an expired record, then asks for a
 * refusal, then compares, and only then counts a miss. The functions share nothing but the
 * caller's LanPairingCode, which they change in place without locking. Each renewal assigns a
 * whole new record, so the digits, expiry, attempt count and per-source waits start over together.
 */
#include "core/lan/protocol/lan_pairing_code.h"

#include <algorithm>
#include <cstdio>

#include "core/util/time.h"
#include "core/util/uuid.h"

namespace qm {

std::string pairing_code_digits(const std::array<std::uint8_t, 16>& uuid_bytes) {
    // The 128-bit big-endian value modulo 1,000,000, one byte at a time.
    std::uint64_t remainder = 0;
    // Reducing after each byte gives the same result as reducing the whole number, and keeps the
    // remainder below 1,000,000, so the multiplication cannot overflow. Thirteen zero bytes
    // followed by 0x0F, 0x42, 0x4A go 15, 3906, then 1,000,010 % 1,000,000 = 10, which prints as
    // "000010".
    for (const std::uint8_t byte : uuid_bytes) {
        remainder = (remainder * 256 + byte) % 1000000;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(remainder));
    return digits;
}

LanPairingCode create_pairing_code() {
    return LanPairingCode{
        .code = pairing_code_digits(new_uuid_v4_bytes()),
        .expires_at = std::chrono::steady_clock::now() + kPairingCodeLifetime,
        .attempts_remaining = kPairingCodeAttempts,
        .wrong_by_source = {},
    };
}

bool pairing_code_expired(const LanPairingCode& record, std::chrono::steady_clock::time_point now) {
    // The instant of expiry already counts as expired.
    return now >= record.expires_at;
}

bool pairing_code_spent(const LanPairingCode& record, std::chrono::steady_clock::time_point now) {
    return pairing_code_expired(record, now) || record.attempts_remaining <= 0;
}

bool renew_expired_pairing_code(LanPairingCode& record, std::chrono::steady_clock::time_point now) {
    if (!pairing_code_expired(record, now)) {
        return false;
    }
    record = create_pairing_code();
    return true;
}

bool renew_spent_pairing_code(LanPairingCode& record, std::chrono::steady_clock::time_point now) {
    if (!pairing_code_spent(record, now)) {
        return false;
    }
    record = create_pairing_code();
    return true;
}

PairingTryRefusal pairing_try_refusal(const LanPairingCode& record, std::string_view source,
                                      std::chrono::steady_clock::time_point now) {
    // Expiry is not looked at here, so callers renew or check the record first. Closed wins over
    // Waiting, since waiting would not help the source.
    if (record.attempts_remaining <= 0) {
        return PairingTryRefusal::Closed;
    }
    const auto found = record.wrong_by_source.find(source);
    if (found != record.wrong_by_source.end() && now < found->second.wait_until) {
        return PairingTryRefusal::Waiting;
    }
    return PairingTryRefusal::None;
}

void count_wrong_pairing_attempt(LanPairingCode& record, std::string_view source,
                                 std::chrono::steady_clock::time_point now) {
    if (record.attempts_remaining > 0) {
        --record.attempts_remaining;
    }
    auto found = record.wrong_by_source.find(source);
    if (found == record.wrong_by_source.end()) {
        found = record.wrong_by_source.emplace(std::string(source), PairingSourceTries{}).first;
    }
    PairingSourceTries& tries = found->second;
    ++tries.wrong;
    if (tries.wrong >= kPairingSourceFreeAttempts) {
        // 2 s after the last free try, doubled by each further one; the shift is bounded so
        // that a code's life is the longest wait.
        const int doublings = std::min(tries.wrong - kPairingSourceFreeAttempts, 16);
        const auto wait = std::min<std::chrono::steady_clock::duration>(
            kPairingSourceFirstWait * (1 << doublings), kPairingCodeLifetime);
        tries.wait_until = now + wait;
    }
}

PairingCodeVerdict verify_pairing_code(LanPairingCode& record, std::string_view offered,
                                       std::string_view source,
                                       std::chrono::steady_clock::time_point now) {
    PairingCodeVerdict verdict;
    // An offer made for a code that is gone was not a guess at the new one: it counts nothing.
    verdict.replaced = renew_expired_pairing_code(record, now);
    if (verdict.replaced) {
        return verdict;
    }
    verdict.refusal = pairing_try_refusal(record, source, now);
    if (verdict.refusal != PairingTryRefusal::None) {
        return verdict;
    }
    if (offered == record.code) {
        // The accepted code is used up at once, so a second offer of the same digits is compared
        // with the new code.
        record = create_pairing_code();
        verdict.accepted = true;
        verdict.replaced = true;
        return verdict;
    }
    count_wrong_pairing_attempt(record, source, now);
    return verdict;
}

Json pairing_code_json(const LanPairingCode& record) {
    const auto left = record.expires_at - std::chrono::steady_clock::now();
    Instant expiry = now_utc();
    if (left > std::chrono::steady_clock::duration::zero()) {
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // Both parts are below one second, so their sum carries at most one: 0.7 s + 0.6 s adds 1
        // to the seconds and leaves 300,000,000 ns.
        std::int64_t total = static_cast<std::int64_t>(expiry.nanos) + nanos % 1000000000;
        expiry.seconds += nanos / 1000000000 + total / 1000000000;
        expiry.nanos = static_cast<std::int32_t>(total % 1000000000);
    }
    Json object = Json::object();
    object["code"] = record.code;
    object["expiresAtUtc"] = format_rfc3339_utc(expiry);
    object["attemptsRemaining"] = record.attempts_remaining;
    return object;
}

}  // namespace qm
