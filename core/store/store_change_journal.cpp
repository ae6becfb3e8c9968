#include "core/store/store_change_journal.h"

namespace qm {

void StoreChangeJournal::record(const StoreChangeStamp& before, const StoreChangeStamp& after,
                                std::vector<std::string> ids) {
    if (before.second != after.second || ids.size() > kMaxIds) {
        clear();
        return;
    }
    if (before == after) {
        // Nothing changed: no link is needed, and an empty one would make two entries start at
        // the same stamp.
        return;
    }
    id_count_ += ids.size();
    entries_.push_back(Entry{before, after, std::move(ids)});
    while (entries_.size() > kMaxEntries || id_count_ > kMaxIds) {
        id_count_ -= entries_.front().ids.size();
        entries_.pop_front();
    }
}

void StoreChangeJournal::clear() {
    entries_.clear();
    id_count_ = 0;
}

std::optional<std::vector<std::string>> StoreChangeJournal::ids_between(
    const StoreChangeStamp& from, const StoreChangeStamp& to) const {
    if (from == to) {
        return std::vector<std::string>();
    }
    // Entries are in write order and each starts where the connection's count stood, so the
    // chain, when there is one, is the run of entries starting at the one that begins at `from`.
    std::size_t first = entries_.size();
    for (std::size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].before == from) {
            first = i;
            break;
        }
    }
    std::vector<std::string> ids;
    StoreChangeStamp reached = from;
    for (std::size_t i = first; i < entries_.size(); ++i) {
        if (entries_[i].before != reached) {
            return std::nullopt;
        }
        ids.insert(ids.end(), entries_[i].ids.begin(), entries_[i].ids.end());
        reached = entries_[i].after;
        if (reached == to) {
            return ids;
        }
    }
    return std::nullopt;
}

}  // namespace qm
