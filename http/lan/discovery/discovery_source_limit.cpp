/*
 * Spends one token for each admitted datagram and works out the tokens earned back from the time
 * passed whenever a bucket is looked at, so no timer is needed. The table is swept only when a new
 * source finds it full.
 */
#include "http/lan/discovery/discovery_source_limit.h"

#include <algorithm>
#include <string>

namespace qm::http {

void DiscoverySourceLimit::refill(Bucket& bucket, Clock::time_point now) {
    if (now <= bucket.updated) {
        return;
    }
    const std::chrono::duration<double> elapsed = now - bucket.updated;
    // A bucket drained to 0 holds 3 tokens after 1.5 s and the full 20 after 10 s.
    bucket.tokens = std::min(kLanDiscoverySourceBurst,
                             bucket.tokens + elapsed.count() * kLanDiscoverySourceRefillPerSecond);
    bucket.updated = now;
}

void DiscoverySourceLimit::forget_full_buckets(Clock::time_point now) {
    for (auto entry = buckets_.begin(); entry != buckets_.end();) {
        refill(entry->second, now);
        // A full bucket answers just as a fresh one would, so forgetting it changes no outcome.
        if (entry->second.tokens >= kLanDiscoverySourceBurst) {
            entry = buckets_.erase(entry);
        } else {
            ++entry;
        }
    }
}

bool DiscoverySourceLimit::admit(std::string_view source, Clock::time_point now) {
    auto found = buckets_.find(std::string(source));
    if (found == buckets_.end()) {
        if (buckets_.size() >= kLanDiscoveryTrackedSources) {
            forget_full_buckets(now);
            if (buckets_.size() >= kLanDiscoveryTrackedSources) {
                return false;
            }
        }
        found = buckets_.emplace(std::string(source), Bucket{kLanDiscoverySourceBurst, now}).first;
    }
    Bucket& bucket = found->second;
    refill(bucket, now);
    if (bucket.tokens < 1) {
        return false;
    }
    bucket.tokens -= 1;
    return true;
}

}  // namespace qm::http
