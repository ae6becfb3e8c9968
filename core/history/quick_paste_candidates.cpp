#include "core/history/quick_paste_candidates.h"

#include <utility>

#include "core/model/tables/clip_table.h"
#include "core/util/core_error.h"

namespace qm {

Expected<QuickPasteCandidateList, std::string> select_quick_paste_candidate_list(
    StoreConnection& store, const QuickPasteCandidateSnapshot& snapshot) {
    if (snapshot.fifo_queue) {
        QuickPasteCandidateList queued;
        queued.is_sequential = true;
        queued.fifo_generation = snapshot.fifo_generation;
        for (const std::string& id : *snapshot.fifo_queue) {
            Result<ClipRecord> record = select_clip_item_by_id(store, id);
            if (record) {
                queued.items.push_back(std::move(*record));
            } else if (record.error().kind != CoreErrorKind::NotFound) {
                return std::unexpected(display_core_error(record.error()));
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
