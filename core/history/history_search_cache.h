#pragma once
// What the history search keeps between calls, one per host (shared by every HostCore copy):
// the ranked ids of the last text query, and the in-memory copies of the history that let a
// new query scan memory instead of the store. Every entry is tagged with the store change stamp
// it was read at and is used only while the store still has that stamp.

#include <memory>
#include <string>
#include <vector>

#include "core/store/store_connection.h"
#include "core/util/guarded.h"

namespace qm {

// The one ranked-search slot: an empty key is an empty slot.
struct HistorySearchSlot {
    std::string key;
    std::vector<std::string> ranked_ids;
    StoreChangeStamp stamp{};
};

// Defined with the history search (core/history/history_index.h).
struct HistoryRecordsSnapshot;
struct HistoryLightRowsSnapshot;

// Lock order: the store lock, then these locks (each taken alone, never two at once).
struct HistorySearchCache {
    Guarded<HistorySearchSlot> slot;
    Guarded<std::shared_ptr<const HistoryRecordsSnapshot>> records;
    Guarded<std::shared_ptr<const HistoryLightRowsSnapshot>> light_rows;
};

}  // namespace qm
