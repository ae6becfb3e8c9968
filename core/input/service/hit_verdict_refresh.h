#pragma once
// Keeping the hit-verdict cache fresh for the hooks. Whether a window of another process counts
// as part of the host (a launcher tool window) needs process queries, too slow for a hook
// callback; so the quick-paste tick works out the verdicts of the foreground window and of the
// window under the pointer off the host lock and stores them, and the key and pointer routing
// trusts an entry for 500 ms, or while its window keeps its process and thread when the process
// alone decided the verdict (a tick held up by a slow paste must not leave a key without owner).

#include <chrono>
#include <memory>
#include <optional>

#include "core/host/host_handle.h"
#include "core/input/routing/input_routing_state.h"
#include "core/input/service/focus_loss.h"
#include "core/input/target/paste_target.h"

namespace qm {

// Entries younger than this are not worked out again.
inline constexpr std::chrono::milliseconds kHitVerdictRefreshAge{250};
// Verdicts that took longer than this to work out are thrown away.
inline constexpr std::chrono::milliseconds kHitVerdictPrepareLimit{500};

// Works out the verdicts of the foreground window and of the window under the pointer (at most
// two entries, the same window twice when the pointer is over the foreground window) and stores
// them, stamped with the time and the foreground generation read at the start. Stores nothing
// when every candidate already has an entry younger than 250 ms, when the host lock is busy
// (it never waits for it), when a window changed its thread or process meanwhile (that one is
// left out), when the foreground changed or the work took more than 500 ms. Headless it does
// nothing. A press left pending for its window's verdict by the panel (route_panel_pointer_event)
// or the history window (raise_outside_click_trigger) has that window worked out too (a further
// candidate, not kept in the cache) and is settled with it, also when the foreground changed or
// the work took more than 500 ms (such verdicts are not stored but still judge the press), or
// from the kept entries when they cover every candidate; only a busy host lock leaves it to the
// next pass. A pressed window whose process cannot be told is judged outside (not stored).
// True when the candidates' verdicts are kept (stored now, or already kept) or there is no
// candidate; false when the pass left them to a later one (a busy host lock, work that took too
// long or a foreground that changed meanwhile).
bool refresh_hit_verdicts(const HostCore& host, const FocusDesktop& desktop,
                          std::shared_ptr<const InputClock> clock = steady_input_clock());

// When the kept verdicts are next worked out again, so long as the foreground and the window
// under the pointer stay the same: when the oldest entry that is not lasting is 250 ms old. None
// when every kept entry is lasting (or none is kept): those hold until the foreground changes,
// which wakes the tick, or the window under the pointer does, which a move of the pointer or a
// press on that window (left pending for its verdict, which wakes the tick) brings in.
std::optional<RoutingInstant> next_hit_verdict_refresh(const HostCore& host);

}  // namespace qm
