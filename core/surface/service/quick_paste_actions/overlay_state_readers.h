#pragma once
// Two small readers of the quick-paste state object (the "quickPasteState" the overlay
// follows): the identity of its active row, and whether the host still shows the session a
// native task was queued for.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/util/json.h"

namespace qm {

struct HostCore;

// The active row of a state: its id exactly as the state has it, and the state's revisions.
struct OverlayActiveRow {
    std::string item_id;
    std::uint64_t session_revision = 0;
    std::uint64_t state_revision = 0;

    bool operator==(const OverlayActiveRow&) const = default;
};

// The active row of a visible state (`visible` the JSON true): the row at `activeIndex` (0
// unless a non-negative integer) when it is an object whose `id` is a non-blank string; each
// revision its value when a non-negative integer, else 0.
std::optional<OverlayActiveRow> read_overlay_state(const Json& state);

// The quick-paste state object of the host now (takes the HostState and session locks for the
// copy).
Json snapshot_quick_paste_state(const HostCore& host);

// What a session check captures: the session revision as the state gave it, the host and the
// overlay view's live flag (null counts as live).
struct QuickPasteSessionCapture {
    Json session_revision;
    std::shared_ptr<const HostCore> host;
    std::shared_ptr<const std::atomic<bool>> live;
};

// True while the overlay is live and a fresh state is visible with the captured session
// revision (same JSON type and value; a missing key is null).
bool quick_paste_session_unchanged(const QuickPasteSessionCapture& capture);

}  // namespace qm
