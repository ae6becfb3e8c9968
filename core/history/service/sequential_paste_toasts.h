#pragma once
// The pieces around the sequential paste session: choosing a burst of recent copies as its
// queue, the one-line summary of an item, and the progress and completion toasts. The session
// itself (arm, consume, cancel, status) lives beside it (core/history/service/sequential_paste.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/time.h"

namespace qm {

struct HostCore;

// The longest item summary, in characters; a longer one is cut and followed by "…".
inline constexpr std::size_t kSequentialSummaryMaxChars = 36;
// Most ids a burst selection returns, whatever limit the caller passes.
inline constexpr std::int32_t kMaxSequentialPasteBurstItems = 50;
// How long the completion toast stays (milliseconds).
inline constexpr std::int32_t kSequentialPasteDoneToastMs = 1800;
// The toast series of a sequential paste: each of its toasts (progress, completion, cancel)
// takes the place of the one before, so the card always tells the session's current state.
inline constexpr std::string_view kSequentialPasteToastSeries = "sequential-paste";

// One history row offered to the burst selection, in list order (newest first).
struct SequentialPasteCandidateRow {
    std::string id;
    Instant create_time;
    std::int32_t sub_index = 0;  // carried along, not used by the selection
    bool pinned = false;

    bool operator==(const SequentialPasteCandidateRow&) const = default;
};

// The burst of copies that ends at the anchor, in paste order (oldest first, anchor last): the
// anchor row and the older rows that follow it while each is created at most `burst_gap_seconds`
// before the last one taken (pinned rows passed over when `skip_pinned`), at most
// min(limit, 50) ids (at least the anchor). Empty when the anchor is not among the rows.
std::vector<std::string> sequential_paste_items_after(std::span<const SequentialPasteCandidateRow> rows,
                                          std::string_view anchor_id,
                                          std::int32_t burst_gap_seconds, std::int32_t limit,
                                          bool skip_pinned);

// The one-line summary of an item from its summary, display text and title (in that order):
// the first that is not blank once CR and LF became blanks, trimmed, cut to 36 characters plus
// "…" when longer; none when all three are blank.
std::optional<std::string> short_item_summary(std::string_view first, std::string_view second,
                                              std::string_view third);

// The idle time of a sequential paste session in seconds: SessionIdleSeconds held to 10..600.
// The session is cancelled after this long without a paste, and its progress toast lasts as
// long.
std::int32_t sequential_paste_idle_seconds(std::int32_t session_idle_seconds);

// The progress message "3/5 · Next: <summary> · <hotkey> to paste · Esc to cancel" (or its
// Chinese form); the hotkey is the trimmed label, "Alt+`" when blank.
std::string format_quick_paste_hint(std::int64_t position, std::int64_t total,
                                    std::string_view summary, std::string_view hotkey_label,
                                    bool chinese);

// The progress toast announcing the head item of the armed queue. Shows nothing when no queue
// is armed, or when the session moved on while the head item was read from the store (the newer
// step shows its own toast). Takes the HostState lock itself; call it without locks held.
void show_sequential_paste_toast(const HostCore& host);

// The completion toast ("Sequential paste completed"). Call it without locks held.
void show_sequential_paste_done_toast(const HostCore& host);

}  // namespace qm
