#pragma once
// The sequential (FIFO) paste session's operations: arming a queue of history items, its status,
// consuming its head after a paste, cancelling it for a reason, pruning ids whose items are gone,
// the idle time-out, and hiding the history window (which an arm from the API does). The session
// is the sequential paste context's; every operation here takes the HostState lock, then the
// session's, itself and must be called without locks held. Toasts are shown after the lock is
// released.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;
struct HostState;

// The reasons callers pass to cancel_sequential_paste.
inline constexpr std::string_view kSequentialPasteCancelApi = "api";                 // clip.fifo.cancel
inline constexpr std::string_view kSequentialPasteCancelTimeout = "timeout";         // idle time-out
inline constexpr std::string_view kSequentialPasteCancelHostWindow = "host-window";  // no paste target
inline constexpr std::string_view kSequentialPasteCancelNewCopy = "new-copy";        // new history item
inline constexpr std::string_view kSequentialPasteCancelEsc = "esc";                 // Escape pressed

// The ids of an arm request {"ids": [...]}: its strings trimmed, blanks and repeats left out,
// first occurrence first. "Request body is required." for null; "ids is empty." for a
// non-object, a missing, non-array or empty "ids"; "Unable to arm FIFO paste." when no id is
// left.
OperationResult<std::vector<std::string>> read_sequential_paste_arm_ids(const Json& params);

// clip.fifo.arm: arms the queue from params {"ids": [...]} (strings trimmed, blanks and repeats
// left out, first occurrence first), hides the history window (its failure ignored) and answers
// the status. Ids are not looked up here; the next status prunes those without an item.
OperationResult<Json> arm_sequential_paste(const HostCore& host, const Json& params);

// Replaces the session by a queue of `ids` (head first), ending a quick-paste session bound to
// the old queue, then shows the progress toast; returns the new generation. An empty list arms
// nothing and returns the current generation.
std::uint64_t arm_sequential_paste_queue(const HostCore& host, std::vector<std::string> ids);

// The locked part of arm_sequential_paste_queue (lock held): ends the bound quick-paste session and
// replaces the session by the queue of `ids` (non-empty), armed now; returns the new
// generation. Shows no toast.
std::uint64_t install_sequential_paste_queue(const HostCore& host, HostState& state,
                                 std::vector<std::string> ids);

// clip.fifo.status: prunes the queue, then {"armed", "ids", "remainingIds", "remainingCount",
// "totalCount", "nextId", "nextSummary"}.
Json get_sequential_paste_status(const HostCore& host);

// Ends the session for `reason` (kSequentialPasteCancel...). When `bound`, only while the session is still
// at `expected_generation`; a stale cancel does nothing. Always bumps the generation otherwise;
// a non-empty queue that ends shows the cancel toast.
void cancel_sequential_paste(const HostCore& host, std::string_view reason, bool bound,
                       std::uint64_t expected_generation);

// clip.fifo.cancel: cancels with reason "api", unbound, and answers the status.
Json cancel_sequential_paste_from_api(const HostCore& host);

// Drops the queued ids whose item no longer exists (a store error leaves the queue as it was);
// when none is left the session ends with the completion toast. A queue that was re-armed,
// consumed or cancelled meanwhile is left alone.
void prune_sequential_paste_queue(const HostCore& host);

// After a sequential paste of `item_id` from the session of `generation`: removes the head when
// it is that id and the session is still that generation; restarts the idle time and shows the
// progress toast while items remain, else ends the session with the completion toast.
void consume_sequential_paste_head(const HostCore& host, std::string_view item_id, std::uint64_t generation);

// The sequential-paste step of the host tick: cancels with reason "timeout" when an armed queue
// has been idle for the session idle time (SessionIdleSeconds held to 10..600) at `now`.
// True when it cancelled.
bool run_sequential_paste_idle_check(const HostCore& host, std::chrono::steady_clock::time_point now =
                                                   std::chrono::steady_clock::now());

// clip.window.hide: hides the history window; {"ok": true}, or the error that the window
// service is not available in this process.
OperationResult<Json> hide_history_window(const HostCore& host);

}  // namespace qm
