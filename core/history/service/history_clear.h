#pragma once
// The undoable history clear: its start, which journals it on disk and hides the items as the
// one pending clear, its report, its undo, and the commit that deletes its items once the undo
// window has passed, at the exit, or at the next start after a kill.
//
// Lock order: clear_commit_lock, history_clear_lock, then the HostState lock; the store is
// locked only while the HostState lock is released.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/pending_history_clear.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;
struct HostState;

// How long a clear can be undone (milliseconds).
inline constexpr std::int32_t kHistoryClearDelayMs = 5000;

// A new pending clear of `ids` started now: a fresh clear id, the deadline and the shown expiry
// kHistoryClearDelayMs ahead.
PendingHistoryClear new_pending_history_clear(std::vector<std::string> ids, bool non_top);

// Makes the undo time of `clear` start now: its deadline and its shown expiry
// kHistoryClearDelayMs ahead, read from one instant of each clock.
void restart_undo_time(PendingHistoryClear& clear);

// How much of the undo time of the pending clear `clear_id` is left now, on the clock the commit
// reads (so a change of the wall clock does not move it); none when that clear is no longer
// pending (undone, committed or replaced). Zero once the deadline has passed and the commit has
// not run yet.
std::optional<std::chrono::milliseconds> pending_clear_time_left(const HostCore& host,
                                                                 std::string_view clear_id);

// Queues "clipChanged" with {"ts": now in Unix milliseconds}: a plain reload notice without
// rows, which every list answers by reloading.
void emit_clip_reload_notice(const HostCore& host);

// The report {"clearId", "mode" ("all" or "nonTop"), "itemCount", "delayMs",
// "expiresAtUnixMs"}.
Json pending_clear_json(const PendingHistoryClear& clear);

// clip.items.clear.pending.get: the report of the pending clear, or null when there is none.
Json get_pending_clear_status(const HostCore& host);

// clip.items.clear.all (false) and clip.items.clear.nonTop (true): hides the items to clear as
// the one pending clear (replacing an earlier one) and answers its report {"clearId", "mode",
// "itemCount", "delayMs", "expiresAtUnixMs"}; with nothing to clear, drops any pending clear and
// answers an empty "clearId". The clear is journaled on disk before its items are hidden, and its
// undo time starts once it is recorded and hidden, so that a slow disk does not use it up. Fails
// with the store's error text, and when the journal cannot be written (nothing is hidden then).
OperationResult<Json> start_clip_clear(const HostCore& host, bool spare_pinned);

// clip.items.clear.cancel: drops the pending clear named by "clearId" (or "ClearId"), trimmed;
// an empty or absent id names whichever is pending. Its items show again and clipChanged is
// queued; {"ok": true}. Fails with "Operation failed." when no clear is pending or the id names
// another one, and when its journal cannot be removed (the clear then goes on).
OperationResult<Json> cancel_clip_clear(const HostCore& host, const Json& params);

// Makes the host's hidden-id set equal to the pending clear's ids (empty without one),
// replacing the whole set under its own lock. Called with the HostState lock held, after every
// change of the pending clear.
void rebuild_hidden_clear_ids(HostState& state);

// The maintenance step: once the pending clear's deadline has passed, deletes its items in one
// transaction and forgets it and its journal; a failed delete keeps the items, shows them again
// and tells the user. Queues clipChanged either way; does nothing before the deadline.
void commit_deferred_clear(const HostCore& host);

// The exit's step: deletes the pending clear's items whatever its deadline, so that ending the
// program inside the undo time cannot undo a clear; a failed delete keeps the journal for the
// next start. Logs what it did.
void commit_pending_clear_at_exit(const HostCore& host);

// The start's step, before anything is served: carries out the clear the data root's journal
// holds (left by a kill or a failed exit commit) and logs one line; a journal that cannot be
// used is logged and set aside and its items are kept. A delete that fails leaves the clear
// pending and due, for the maintenance tick.
void commit_journaled_clear_at_start(const HostCore& host);

}  // namespace qm
