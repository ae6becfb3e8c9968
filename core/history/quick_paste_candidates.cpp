#include "core/history/quick_paste_candidates.h"

#include <unordered_map>
#include <utility>

#include "core/model/tables/clip_table.h"
#include "core/util/core_error.h"

namespace qm {

Expected<QuickPasteCandidateList, std::string> select_quick_paste_candidate_list(
    StoreConnection& store, const QuickPasteCandidateSnapshot& snapshot) {
    if (snapshot.sequential_paste_queue) {
        // One read for the whole queue: the overlay waits on it, and a clip at a time costs a
        // round trip per queued id.
        Result<std::unordered_map<std::string, ClipRecord>> found =
            select_clip_items_by_ids(store, *snapshot.sequential_paste_queue);
        if (!found) {
            return std::unexpected(display_core_error(found.error()));
        }
        QuickPasteCandidateList queued;
        queued.is_sequential = true;
        queued.sequential_paste_generation = snapshot.sequential_paste_generation;
        queued.items.reserve(found->size());
        for (const std::string& id : *snapshot.sequential_paste_queue) {
            if (const auto record = found->find(id); record != found->end()) {
                queued.items.push_back(record->second);
            }
        }
        if (!queued.items.empty()) {
            return queued;
        }
        // Every queued clip was deleted: the history is offered instead.
    }
    Result<std::vector<ClipRecord>> history =
        select_quick_paste_candidates(store, snapshot.list_limit);
    if (!history) {
        return std::unexpected(display_core_error(history.error()));
    }
    QuickPasteCandidateList list;
    list.items = std::move(*history);
    return list;
}

}  // namespace qm
