#pragma once
// The icon cache: PNG images by key, bounded by count (512), bytes (4 MiB of PNG data in all;
// a single larger image is never kept) and age (an entry 300 s old or older is stale), the
// least recently used entry leaving first. Ages are read on a monotonic clock whose reading the
// caller passes in. Not thread-safe: its owner holds its lock around every call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

using IconClock = std::chrono::steady_clock;

inline constexpr std::size_t kIconCacheMaxEntries = 512;
inline constexpr std::size_t kIconCacheMaxBytes = 4'194'304;
inline constexpr std::chrono::seconds kIconCacheMaxAge{300};

class IconCache {
public:
    // A copy of the entry's bytes, counted as a use; none when there is no entry or it is stale
    // (a stale entry is removed). A stored time later than `now` counts as age 0.
    std::optional<std::string> lookup(std::string_view key, IconClock::time_point now);
    // Replaces the key's entry: sweeps the stale entries, keeps nothing for an image over the
    // byte limit, evicts least recently used entries until the new one fits, then stores it.
    void store(const std::string& key, std::string png, IconClock::time_point now);
    void remove(std::string_view key);

    std::size_t size() const { return entries_.size(); }
    std::size_t byte_total() const { return byte_total_; }
    bool contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }

private:
    struct Entry {
        std::string png;
        IconClock::time_point stored;
        std::uint64_t use_stamp = 0;
    };
    static bool is_stale(const Entry& entry, IconClock::time_point now);

    std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t use_counter_ = 0;
    std::size_t byte_total_ = 0;
};

}  // namespace qm
