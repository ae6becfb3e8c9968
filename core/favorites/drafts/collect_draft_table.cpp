/*
 * Keeps drafts in a map by id, reached through an Access that holds the table's mutex from lock()
 * until it is destroyed. Both put and renew set the expiry from the table's clock, and sweep drops
 * entries by age. The mutex is not recursive, so a thread must let go of one Access before it asks
 * for another.
 */
#include "core/favorites/drafts/collect_draft_table.h"

#include <utility>

namespace qm {

CollectDraftTable::CollectDraftTable(Clock clock) : clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point CollectDraftTable::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void CollectDraftTable::Access::sweep() {
    const auto now = table_.now();
    // A draft put at second 0 expires at 1800, and a sweep at exactly 1800 removes it.
    std::erase_if(table_.drafts_, [now](const auto& entry) { return entry.second.expires_at <= now; });
}

void CollectDraftTable::Access::put(std::string id, FavorRecord record) {
    table_.drafts_.insert_or_assign(
        std::move(id), CollectDraft{std::move(record), table_.now() + kCollectDraftLifetime});
}

std::optional<FavorRecord> CollectDraftTable::Access::renew(std::string_view id) {
    // Expiry is not tested here: a draft past its time is still found and renewed until a sweep
    // drops it.
    const auto found = table_.drafts_.find(id);
    if (found == table_.drafts_.end()) {
        return std::nullopt;
    }
    found->second.expires_at = table_.now() + kCollectDraftLifetime;
    return found->second.record;
}

bool CollectDraftTable::Access::remove(std::string_view id) {
    const auto found = table_.drafts_.find(id);
    if (found == table_.drafts_.end()) {
        return false;
    }
    table_.drafts_.erase(found);
    return true;
}

}  // namespace qm
