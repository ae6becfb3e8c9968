#include "core/lan/protocol/lan_pairing_code.h"

#include <cstdio>

#include "core/util/time.h"
#include "core/util/uuid.h"

namespace qm {

std::string pairing_code_digits(const std::array<std::uint8_t, 16>& uuid_bytes) {
    // The 128-bit big-endian value modulo 1,000,000, one byte at a time.
    std::uint64_t remainder = 0;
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

bool pairing_code_spent(const LanPairingCode& record) {
    return std::chrono::steady_clock::now() >= record.expires_at || record.attempts_remaining <= 0;
}

bool renew_spent_pairing_code(LanPairingCode& record) {
    if (!pairing_code_spent(record)) {
        return false;
    }
    record = create_pairing_code();
    return true;
}

bool pairing_source_blocked(const LanPairingCode& record, std::string_view source) {
    const auto found = record.wrong_by_source.find(source);
    return found != record.wrong_by_source.end() && found->second >= kPairingCodeSourceAttempts;
}

bool count_wrong_pairing_attempt(LanPairingCode& record, std::string_view source) {
    auto found = record.wrong_by_source.find(source);
    if (found == record.wrong_by_source.end()) {
        found = record.wrong_by_source.emplace(std::string(source), 0).first;
    }
    ++found->second;
    --record.attempts_remaining;
    return renew_spent_pairing_code(record);
}

PairingCodeVerdict verify_pairing_code(LanPairingCode& record, std::string_view offered,
                                       std::string_view source) {
    PairingCodeVerdict verdict;
    // An offer made for a code that is gone was not a guess at the new one: it counts nothing.
    verdict.replaced = renew_spent_pairing_code(record);
    if (verdict.replaced || pairing_source_blocked(record, source)) {
        return verdict;
    }
    if (offered == record.code) {
        record = create_pairing_code();
        verdict.accepted = true;
        verdict.replaced = true;
        return verdict;
    }
    if (count_wrong_pairing_attempt(record, source)) {
        verdict.replaced = true;
    }
    return verdict;
}

Json pairing_code_json(const LanPairingCode& record) {
    const auto left = record.expires_at - std::chrono::steady_clock::now();
    Instant expiry = now_utc();
    if (left > std::chrono::steady_clock::duration::zero()) {
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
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
