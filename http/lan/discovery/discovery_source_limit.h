#pragma once
// The datagram budget of each source address on the discovery port: a token bucket per address,
// so that a host sending in a flood is dropped (and not answered) before its datagrams cost any
// work on the host, while the few datagrams a real device sends always pass.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm::http {

// Datagrams a source may send at once, and how many it earns back each second. A device sends
// an announce every 10 s (which may arrive twice, by the group and the broadcast address), a
// query when its user asks to look, and one answer to each query it hears.
inline constexpr double kLanDiscoverySourceBurst = 20;
inline constexpr double kLanDiscoverySourceRefillPerSecond = 2;
// Sources followed at once; a source whose bucket has filled up again is forgotten first, and
// while every followed source is still spending, datagrams of a new one are dropped.
inline constexpr std::size_t kLanDiscoveryTrackedSources = 1024;

class DiscoverySourceLimit {
public:
    using Clock = std::chrono::steady_clock;

    // Whether a datagram from `source` arriving at `now` is within its budget; spends one when it
    // is.
    bool admit(std::string_view source, Clock::time_point now);

private:
    struct Bucket {
        double tokens = kLanDiscoverySourceBurst;
        Clock::time_point updated;
    };

    static void refill(Bucket& bucket, Clock::time_point now);
    void forget_full_buckets(Clock::time_point now);

    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace qm::http
