#pragma once
// Loading the quick-paste candidates for a press of the trigger: the snapshot taken under the
// host lock, then the store read with the host lock released.

#include <string>

#include "core/history/quick_paste_candidates.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"

namespace qm {

struct SequentialPasteContext;

// What the load needs of the host state and the sequential paste session: the armed queue (only
// when it holds an id) with its generation, the store and the configured list limit. Called
// with the host lock held.
struct QuickPasteLoadSnapshot {
    QuickPasteCandidateSnapshot candidates;
    SharedStore store;
};
QuickPasteLoadSnapshot take_quick_paste_candidate_snapshot(const HostState& state,
                                                           const SequentialPasteContext& paste,
                                                           const SharedStore& store);

// Brings the sequential-paste queue up to date with the store, then reads the candidates with
// the store locked. Called without the host lock; an error is its display text, or a note that
// the history store is not open.
Expected<QuickPasteCandidateList, std::string> load_quick_paste_candidates(
    const HostCore& host, const QuickPasteLoadSnapshot& snapshot);

}  // namespace qm
