/*
 * Carries one action-bar click from the drawn button to the core and back into the overlay. The
 * drawing step captures the row and the presentation token, the click step checks them against the
 * present state and sets the pending marker, a background job calls the core, and the last step
 * applies the answer on the UI thread. The token and the marker tie these steps together: either
 * one no longer matching makes a late answer be dropped. State is checked again after the
 * background call because it can change while the call runs.
 */
#include "ui/quick_paste/overlay_row_action_run.h"

#include <utility>

#include "core/surface/service/quick_paste_actions/quick_paste_row_actions_service.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/native/overlay_window.h"
#include "ui/quick_paste/shortcut_row_actions.h"

namespace qm {
namespace {

// A member that is a non-negative integer, however the JSON stores it.
std::optional<std::uint64_t> action_count_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    // Unsigned values are read first, so that one above the signed 64-bit range is not forced
    // through the signed read below. A signed 3 gives 3, while -1, 3.0 and "3" give none.
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>();
    }
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
    return std::nullopt;
}

// The null test has to come first because the last test dereferences the token. A token that still
// reads true but is no longer the overlay's own fails too, so work begun for one presentation
// cannot act on the next.
bool action_token_current(const QuickPasteOverlay& overlay, const PresentationToken& token) {
    return token && token == overlay.presentation_token && token->load();
}

// The item id alone is not enough: a pending action at state revision 8 does not match the same
// item at revision 9.
bool active_matches(const std::optional<OverlayActiveRow>& active,
                    const PendingRowAction& pending) {
    return active && active->item_id == pending.item_id &&
           active->session_revision == pending.session_revision &&
           active->state_revision == pending.state_revision;
}

// Whether the row still offers the clicked action: same slot and kind, and for pin the same
// provider, for open the same target kind and target.
bool action_still_offered(const QuickPasteOverlay& overlay, const RowActionEntry& clicked) {
    const Json& state = overlay.applied_state;
    const auto items = state.find("items");
    if (items == state.end() || !items->is_array()) {
        return false;
    }
    // A missing or malformed index counts as row 0. With an empty list the range test below then
    // reads 0 >= 0 and nothing is offered.
    const std::uint64_t index = action_count_member(state, "activeIndex").value_or(0);
    if (index >= items->size()) {
        return false;
    }
    for (const RowActionEntry& offered : resolve_shortcut_row_actions((*items)[index], state)) {
        if (offered.number != clicked.number || offered.action.kind != clicked.action.kind) {
            continue;
        }
        // Slot and kind can stay the same while what stands behind them changes, so a pin must
        // also name the same provider, or the click would run something other than what the button
        // showed.
        if (offered.action.kind == kRowActionPin &&
            offered.action.pin_provider != clicked.action.pin_provider) {
            continue;
        }
        if (offered.action.kind == kRowActionOpen &&
            (offered.action.open_target_kind != clicked.action.open_target_kind ||
             offered.action.open_target != clicked.action.open_target)) {
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

RowActionClick capture_row_action_click(const QuickPasteOverlay& overlay,
                                        uikit::WeakEntity<QuickPasteOverlay> handle,
                                        RowActionEntry action) {
    return RowActionClick{.overlay = std::move(handle),
                          .action = std::move(action),
                          .active = read_overlay_state(overlay.applied_state),
                          .token = overlay.presentation_token};
}

// Both revisions travel with the item id, taken from the same active row as the pending marker, so
// request and marker describe one state.
Json build_native_row_action_request(const OverlayActiveRow& active, std::uint64_t slot,
                                     std::int64_t source_window) {
    Json request = Json::object();
    request["action"] = "nativeRowAction";
    request["itemId"] = active.item_id;
    request["shortcut"] = slot;
    request["sessionRevision"] = active.session_revision;
    request["stateRevision"] = active.state_revision;
    request["sourceHwnd"] = source_window;
    return request;
}

void handle_row_action_click(const RowActionClick& click, uikit::Window& window, uikit::App& app) {
    (void)click.overlay.update(app, [&](QuickPasteOverlay& overlay,
                                        uikit::Context<QuickPasteOverlay>& cx) {
        if (!action_token_current(overlay, click.token)) {
            return;
        }
        // The core must still show the row the button was drawn for.
        if (read_overlay_state(overlay.host->state()) != click.active) {
            return;
        }
        // Two absent rows compare equal in the test above, so a missing row is turned away here,
        // before it is dereferenced. A click made while another action is pending is dropped, not
        // queued.
        const std::optional<OverlayActiveRow> active = read_overlay_state(overlay.applied_state);
        if (!active || overlay.pending_row_action) {
            return;
        }
        if (!action_still_offered(overlay, click.action)) {
            return;
        }
        // 0 is sent when the window is not an owned one.
        std::int64_t source = 0;
        if (owned_window_hwnd(window)) {
            source = static_cast<std::int64_t>(host_window_handle(window));
        }
        Json request = build_native_row_action_request(*active, click.action.number, source);
        const PendingRowAction pending{active->item_id, active->session_revision,
                                       active->state_revision};
        // Set before the task starts, since the answer is applied only if it finds an equal
        // marker.
        overlay.pending_row_action = pending;
        overlay.last_action_error.reset();
        overlay.row_action_task =
            cx.spawn([request = std::move(request), pending, token = overlay.presentation_token,
                      host = overlay.host](uikit::WeakEntity<QuickPasteOverlay> self,
                                           uikit::AsyncApp& acx) mutable {
                return run_row_action_task(std::move(self), std::move(request), pending,
                                           std::move(token), std::move(host), acx);
            });
        cx.notify();
    });
}

Json invoke_native_row_action(const QuickPasteHost& host, const Json& request,
                              const PresentationToken& token) {
    // Tested inside the job, as the presentation can be retired between the click and the moment
    // the job runs.
    if (!token || !token->load()) {
        return Json{{"ok", false}, {"reason", kPresentationRetiredReason}};
    }
    return host.row_action(request, token);
}

// A member that is not a string is passed over: {"error": 5, "reason": "busy"} gives "busy". An
// empty string is still a string and is returned as it is.
std::string row_action_failure_message(const Json& result, bool chinese) {
    if (result.is_object()) {
        if (const auto error = result.find("error"); error != result.end() && error->is_string()) {
            return error->get<std::string>();
        }
        if (const auto reason = result.find("reason");
            reason != result.end() && reason->is_string()) {
            return reason->get<std::string>();
        }
    }
    return std::string(chinese ? kRowActionFailedZh : kRowActionFailedEn);
}

bool row_action_failure_toasts(std::string_view message) {
    return !row_action_failure_is_silent(message);
}

void apply_row_action_result(QuickPasteOverlay& overlay, const PendingRowAction& pending,
                             const PresentationToken& token, const Json& result,
                             uikit::Context<QuickPasteOverlay>& cx) {
    if (!action_token_current(overlay, token)) {
        return;
    }
    if (!active_matches(read_overlay_state(overlay.host->state()), pending)) {
        return;
    }
    // An empty marker equals no pending action, so an answer is applied at most once per marker.
    if (overlay.pending_row_action != pending) {
        return;
    }
    overlay.pending_row_action.reset();
    // Only a boolean true is success; a missing "ok", the text "true" or an answer that is not an
    // object is a failure. The contains test must precede the lookup, which on a const object
    // needs the key to exist.
    const bool ok = result.is_object() && result.contains("ok") && result["ok"] == Json(true);
    if (!ok) {
        const bool chinese = overlay.host->ui_language_is_chinese();
        std::string message = row_action_failure_message(result, chinese);
        overlay.last_action_error = message;
        // An unreadable session revision gives an empty optional, which equals no number, so the
        // error is kept but no toast is shown.
        const bool same_session = action_count_member(overlay.host->state(), "sessionRevision") ==
                                  pending.session_revision;
        if (same_session && row_action_failure_toasts(message)) {
            overlay.host->show_toast(message, "error",
                                     chinese ? kQuickPasteTitleZh : kQuickPasteTitleEn,
                                     static_cast<std::int32_t>(kRowActionToastMs));
        }
    }
    cx.notify();
}

// The parameters are taken by value so that the coroutine's frame owns them across the await;
// references could outlive what they point to.
uikit::Task<void> run_row_action_task(uikit::WeakEntity<QuickPasteOverlay> overlay, Json request,
                                      PendingRowAction pending, PresentationToken token,
                                      std::shared_ptr<const QuickPasteHost> host,
                                      uikit::AsyncApp cx) {
    // The job holds its own share of the host, which keeps it alive for the call even if the
    // overlay goes away meanwhile.
    auto job = [host, request, token] { return invoke_native_row_action(*host, request, token); };
    const Json result = co_await cx.app().background().spawn(std::move(job));
    (void)overlay.update(cx.app(),
                         [&](QuickPasteOverlay& self, uikit::Context<QuickPasteOverlay>& ocx) {
                             apply_row_action_result(self, pending, token, result, ocx);
                         });
}

}  // namespace qm
