#include "core/surface/service/text_actions/surface_text_actions.h"

#include <optional>
#include <utility>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/host/host_core.h"
#include "core/host/service/notice_toasts.h"
#include "core/input/service/selection_copy/selection_copy.h"
#include "core/launcher/service/launcher_calls.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/menu_action_guard.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/surface/service/surface_paste.h"
#include "core/surface/service/text_actions/text_action_steps.h"
#include "core/text_actions/text_action_types.h"

namespace qm {
namespace {

MenuActionResult closed_menu_reply() {
    return build_menu_action_result(true, kMenuRefreshNone, nullptr);
}

// The session checks and the target rule with the foreground window read now.
Expected<void, std::string> check_menu_now(const HostCore& host, const MenuSession& session) {
    return validate_menu_target(HostSuperMenuCalls(host), session,
                                read_menu_target_foreground_window(HostSuperMenuCalls(host)));
}

// The selection of the target, copied under the session's target guard. A copy that brought no
// text, or failed for a reason of its own, is no failure of the request: none, with the message
// for the user; a failed session or target check is the failure.
struct SelectionCapture {
    std::optional<SelectedText> selected;
    std::string message;  // when nothing was captured
};

Expected<SelectionCapture, std::string> capture_menu_selection(const HostCore& host,
                                                               const MenuSession& session,
                                                               const InputTarget& target) {
    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(host), session),
        MenuActionGuard::Mode::Target);
    auto copied = copy_selection_text(host, target, guard.as_session_guard());
    if (copied && *copied) {
        return SelectionCapture{stamp_selected_text(host, std::move((*copied)->text)), {}};
    }
    QM_TRY(check_menu_now(host, session));
    return SelectionCapture{std::nullopt,
                            copied ? std::string(kSelectionTextMissingText) : copied.error()};
}

}  // namespace

Expected<void, std::string> invoke_launcher_action_for_menu(const HostCore& host,
                                                            const MenuSession& session,
                                                            std::string_view action_id,
                                                            std::string_view input) {
    QM_TRY(check_menu_now(host, session));
    return invoke_launcher_action(*host.services->launcher_link, host_opener(host), action_id,
                                  input);
}

Expected<MenuActionResult, std::string> run_surface_text_action(const HostCore& host,
                                                                const Json& request,
                                                                const MenuSession& session) {
    QM_ASSIGN_OR_RETURN(const Json action, find_text_action(host, request));
    QM_ASSIGN_OR_RETURN(const InputTarget target, activate_menu_target(host, session));

    SelectedText input;
    if (text_action_needs_selection(action)) {
        QM_ASSIGN_OR_RETURN(SelectionCapture capture,
                            capture_menu_selection(host, session, target));
        if (!capture.selected) {
            show_warning_toast(host, capture.message);
            return closed_menu_reply();
        }
        input = std::move(*capture.selected);
    }
    QM_TRY(check_menu_now(host, session));

    const TextActionCalls calls{
        .before_launcher = [&host, &session] { return check_menu_now(host, session); },
        .launcher_action =
            [&host, &session](std::string_view id, std::string_view text) {
                return invoke_launcher_action_for_menu(host, session, id, text);
            }};
    QM_ASSIGN_OR_RETURN(const std::string result,
                        run_text_action_transform(host, action, input.text, calls));
    QM_TRY(check_menu_now(host, session));
    if (result.empty()) {
        return closed_menu_reply();
    }
    QM_TRY(check_selection_clipboard_unchanged(host, input.check, input.sequence));

    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(host), session),
        MenuActionGuard::Mode::Target);
    const TextActionWriteBack write_back = text_action_write_back(action);
    if (write_back.simulate) {
        QM_TRY(type_action_text_via_input_hook(
            host, TypeActionTextRequest{.text = result,
                                        .selection_check = input.check,
                                        .selection_sequence = input.sequence,
                                        .guard = guard.as_session_guard(),
                                        .target_window = target.window,
                                        .target_process = target.process_id,
                                        .delay_ms = write_back.delay_ms}));
        return closed_menu_reply();
    }
    // The configured paste delay is not used here: the selection was just copied from this
    // target, so the shortest wait is enough.
    PasteOptions options;
    options.use_shift_insert_to_paste_proc =
        host.state->lock()->clip_config.use_shift_insert_to_paste_proc;
    options.paste_delay_ms = kSelectionPasteDelayMs;
    options.text_options = PasteTextOptions{};
    QM_TRY(paste_text_into_target(host, options, target.window, target.process_id,
                                  guard.as_session_guard(), result, input.check, input.sequence));
    return closed_menu_reply();
}

}  // namespace qm
