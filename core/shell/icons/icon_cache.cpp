#include "core/shell/icons/icon_cache.h"

#include <utility>

namespace qm {

bool IconCache::is_stale(const Entry& entry, IconClock::time_point now) {
    if (entry.stored >= now)
        return false;
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - entry.stored);
    return age >= kIconCacheMaxAge;
}

std::optional<std::string> IconCache::lookup(std::string_view key, IconClock::time_point now) {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    if (is_stale(found->second, now)) {
        byte_total_ -= found->second.png.size();
        entries_.erase(found);
        return std::nullopt;
    }
    found->second.use_stamp = ++use_counter_;
    return found->second.png;
}

void IconCache::store(const std::string& key, std::string png, IconClock::time_point now) {
    remove(key);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (is_stale(it->second, now)) {
            byte_total_ -= it->second.png.size();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    if (png.size() > kIconCacheMaxBytes)
        return;
    while (!entries_.empty() && (entries_.size() >= kIconCacheMaxEntries ||
                                 byte_total_ + png.size() > kIconCacheMaxBytes)) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.use_stamp < oldest->second.use_stamp)
                oldest = it;
        }
        byte_total_ -= oldest->second.png.size();
        entries_.erase(oldest);
    }
    byte_total_ += png.size();
    entries_.insert_or_assign(key, Entry{std::move(png), now, ++use_counter_});
}

void IconCache::remove(std::string_view key) {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    byte_total_ -= found->second.png.size();
    entries_.erase(found);
}

}  // namespace qm
