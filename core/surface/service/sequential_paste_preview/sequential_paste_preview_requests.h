#pragma once
// The requests of the history window's sequential-paste preview: whether its preview session
// is still the live one, arming the queue it shows, and whether the queue it armed is still
// the armed one. Arming hides the history window so that the user can paste into the
// application behind it; every step is checked against the session first, and a failed
// request leaves the host's queue, revision and windows as they were.
//
// The host lock and the store's lock are never held together; the toast is queued after the
// host lock is released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/history/sequential_paste_preview_session.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The one text of a stale preview session.
inline constexpr UiTextPair kSequentialPastePreviewStaleText{
    "连续粘贴预览会话已失效，请重新选择队列。",
    "The sequential paste preview has expired; choose the queue again."};

// The desktop clipboard's sequence number; none in a headless process or without a clipboard.
std::optional<std::uint32_t> current_clipboard_sequence(const HostCore& host);

// The host's live values a preview session is compared with (lock held).
SequentialPastePreviewContext sequential_paste_preview_context(const HostCore& host, const HostState& state);

// Whether the session still matches the live context (lock held); kSequentialPastePreviewStaleText
// otherwise.
Expected<void, std::string> validate_sequential_paste_preview_session(const HostCore& host,
                                                          const HostState& state,
                                                          const SequentialPastePreviewSession& session);

// The session of a preview opened for `lease` over `history_window` (the handle the panel
// read just before), with an empty arm record; kSequentialPastePreviewStaleText when it would not match
// the live context. Takes the host lock itself.
Expected<SequentialPastePreviewSession, std::string> create_sequential_paste_preview_session(
    const HostCore& host, std::uint64_t lease, WindowHandle history_window);

// The one-line summary of the item a queue pastes next (its list row's summary, display text or
// title, cut to 36 characters and "…"); none when all three are blank.
std::optional<std::string> sequential_paste_next_summary(const ClipRecord& record);

// Takes the history window out of input routing (lock held): its queued requests and showings
// go stale, it is marked hidden (not tucked, not activated), its hide is queued, its keyboard
// sessions end, its no-focus flags, the pending hide-on-deactivation and the Caps Lock hold
// are cleared and its no-activate policy is re-applied.
void release_history_window_routing(const HostCore& host, HostState& state);

// Arms the queue of the request's "ids" through the session: the session is checked before
// the items are read, after, and once more where the host changes; every id must name a
// history item ("Item not found."). Then the queue replaces any armed one, the history window
// leaves routing, the session records what was armed and the progress toast shows. Replies
// {"armed": true, "ids", "remainingIds", "remainingCount", "totalCount", "nextId",
// "nextSummary"}; the request's errors are those of the sequential-paste arm.
Expected<Json, std::string> arm_sequential_paste_from_preview(const HostCore& host, const Json& request,
                                                  const SequentialPastePreviewSession& session);

// Whether the panel's report {"armed": true, "remainingIds": [...]} shows the queue armed
// through the session, and that queue is still the host's armed one with the history window
// hidden and unowned, its generations and the revision unchanged, and the clipboard unchanged.
bool check_sequential_paste_preview_report(const HostCore& host, const SequentialPastePreviewSession& session,
                               const Json& report);

}  // namespace qm
