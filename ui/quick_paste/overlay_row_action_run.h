#pragma once
// A click on a button of the overlay's action bar runs that row action at once: the click is
// checked against the state the user saw and the core's state now, then a "nativeRowAction"
// request goes to the core in the background. One action is in flight at a time; its answer is
// applied only while the presentation, the core's active row and the pending marker still match.
// A failure is kept as `last_action_error` and shown as an error toast unless the core's text
// says the session ended or the target changed. UI thread only, except invoke_native_row_action.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/drop/row_actions.h"
#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "core/util/json.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// The answer given for the core when the presentation was retired before the call.
inline constexpr std::string_view kPresentationRetiredReason = "presentation-retired";
// The message of a failure that names no text of its own, in each language.
inline constexpr std::string_view kRowActionFailedZh = "操作失败";
inline constexpr std::string_view kRowActionFailedEn = "Action failed";
// How long a failure toast stays.
inline constexpr std::uint32_t kRowActionToastMs = 3000;

// What a button captures when the action bar is drawn.
struct RowActionClick {
    uikit::WeakEntity<QuickPasteOverlay> overlay;
    RowActionEntry action;  // the action and its slot (1 or 2)
    // The active row of `applied_state` when drawn (none: it had none).
    std::optional<OverlayActiveRow> active;
    PresentationToken token;
};

// The captured row of the overlay's applied state, for a button drawn now.
RowActionClick capture_row_action_click(const QuickPasteOverlay& overlay,
                                        uikit::WeakEntity<QuickPasteOverlay> handle,
                                        RowActionEntry action);

// The click. Ignored unless the overlay lives with the captured presentation, the core and the
// applied state name the captured active row, nothing is in flight and the row still offers the
// action.
void handle_row_action_click(const RowActionClick& click, uikit::Window& window, uikit::App& app);

// The request of a click on the slot, for the applied state's active row.
Json build_native_row_action_request(const OverlayActiveRow& active, std::uint64_t slot,
                                     std::int64_t source_window);

// Background: the core's answer, or {"ok": false, "reason": "presentation-retired"} without
// calling the core once the token is dead.
Json invoke_native_row_action(const QuickPasteHost& host, const Json& request,
                              const PresentationToken& token);

// The message of a failed answer: its "error" text, else its "reason" text, else "Action
// failed" / "操作失败" by the UI language.
std::string row_action_failure_message(const Json& result, bool chinese);

// Whether a failure message is shown as a toast: not when it says the session expired or the
// target changed.
bool row_action_failure_toasts(std::string_view message);

// The task of one action: awaits the core's answer and applies it.
uikit::Task<void> run_row_action_task(uikit::WeakEntity<QuickPasteOverlay> overlay, Json request,
                                      PendingRowAction pending, PresentationToken token,
                                      std::shared_ptr<const QuickPasteHost> host,
                                      uikit::AsyncApp cx);

// Applies an answer on the UI thread (the task's last step).
void apply_row_action_result(QuickPasteOverlay& overlay, const PendingRowAction& pending,
                             const PresentationToken& token, const Json& result,
                             uikit::Context<QuickPasteOverlay>& cx);

}  // namespace qm
