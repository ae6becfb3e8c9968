#include "core/history/service/quick_paste_candidate_loading.h"

#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"

namespace qm {

QuickPasteLoadSnapshot take_quick_paste_candidate_snapshot(const HostState& state,
                                                           const SequentialPasteContext& paste,
                                                           const SharedStore& store) {
    QuickPasteLoadSnapshot snapshot;
    const SequentialPasteSession sequential_paste = read_sequential_paste_session(paste);
    if (sequential_paste.queue && !sequential_paste.queue->empty()) {
        snapshot.candidates.sequential_paste_queue = *sequential_paste.queue;
    }
    snapshot.candidates.sequential_paste_generation = sequential_paste.generation;
    snapshot.candidates.list_limit = state.quick_paste_config.list_limit;
    snapshot.store = store;
    return snapshot;
}

Expected<QuickPasteCandidateList, std::string> load_quick_paste_candidates(
    const HostCore& host, const QuickPasteLoadSnapshot& snapshot) {
    prune_sequential_paste_queue(host);
    if (!snapshot.store) {
        return std::unexpected(std::string("The history store is not open."));
    }
    auto connection = snapshot.store->lock();
    return select_quick_paste_candidate_list(*connection, snapshot.candidates);
}

}  // namespace qm
