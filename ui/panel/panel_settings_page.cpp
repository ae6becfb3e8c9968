/*
 * Opens the panel's embedded settings page and closes it again once the forms' queued writes have
 * settled. Opening makes both forms before storing them; leaving asks the forms first, then waits
 * in a task and checks on return that the panel still shows the same forms in the same
 * presentation. The generations noted at the request carry that check across the wait. Quitting
 * takes a separate path that answers through a reply and does not close the page. Refusals and
 * failures end up as the panel's notice or in that reply.
 */
#include "ui/panel/panel_settings_page.h"

#include <utility>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/ui_language/process_ui_language.h"
#include "ui/native/focus_handoff.h"
#include "ui/panel/panel_presentation.h"

namespace qm {

using uikit::Context;
using uikit::Window;

namespace {

// A snapshot to compare after a wait: a change in any of the three counters means the panel has
// moved on since.
PanelSettingsState::ClosePending current_generations(const PanelWindow& panel) {
    return {panel.presentation.reset_generation, panel.presentation.load_generation,
            panel.presentation.presentation_generation};
}

bool same_generations(const PanelSettingsState::ClosePending& a,
                      const PanelSettingsState::ClosePending& b) {
    return a.reset_generation == b.reset_generation && a.load_generation == b.load_generation &&
           a.presentation_generation == b.presentation_generation;
}

// Does nothing while the page is closed, so the forms must be stored in the panel before this is
// called.
void hand_appearance_to_forms(PanelWindow& panel, uikit::App& app) {
    if (!panel.settings.forms)
        return;
    for (const auto& form : *panel.settings.forms)
        form->set_appearance(panel.background_image != nullptr, panel.background_settings,
                             panel.window_tokens, panel.dark, app);
}

// Parameters are taken by value because the coroutine outlives its caller; the panel is held
// weakly and reached again only through the window update, which does nothing for a panel that is
// gone.
uikit::Task<void> complete_panel_settings_leave(uikit::WeakEntity<PanelWindow> weak,
                                                uikit::AnyWindowHandle window,
                                                std::shared_ptr<PanelSettingsForms> machinery,
                                                PanelSettingsLeave leave,
                                                PanelSettingsState::ClosePending noted,
                                                uikit::AsyncApp cx) {
    // Copied before leave is moved away, to recognise below whether the panel still holds these
    // very forms.
    const std::vector<std::shared_ptr<PanelSettingsForm>> forms = leave.forms;
    std::optional<std::string> failure =
        co_await machinery->settle_settings_leave(std::move(leave), cx);
    (void)window.update(cx.app(), [&](Window& w, uikit::App& app) {
        (void)weak.update(app, [&](PanelWindow& panel, Context<PanelWindow>& pcx) {
            panel.settings.leaving = false;
            // Read only after the wait, so a close noted meanwhile is honoured, and cleared on
            // every outcome, so a failed leave does not leave a close behind for a later one.
            const auto close = std::exchange(panel.settings.close_after_settings, std::nullopt);
            const bool same_forms = panel.settings.forms && *panel.settings.forms == forms;
            // A pending close is judged by its own generations, a plain leave by those noted at
            // its start. If a plain leave notes load generation 4 and finds 5 here, the page is
            // not closed and nothing is reloaded.
            const bool unchanged = close ? is_panel_presentation_current(panel) &&
                                               same_generations(current_generations(panel), *close)
                                         : same_generations(current_generations(panel), noted);
            if (same_forms && !failure && unchanged) {
                panel.settings.forms.reset();
                // The flag has to stay set if a dialog is still open over the panel.
                tell_panel_window_state(panel, "setSpaOverlayOpen",
                                        panel.command.dialog.has_value());
                if (close) {
                    (void)panel.host->hide_surface("panel");
                } else if (is_panel_presentation_current(panel)) {
                    if (panel.focus_handle)
                        w.focus(*panel.focus_handle);
                    reload_panel_page(panel, w, pcx);
                }
            }
            // Moved out only here, since the check above still needs to know whether there was a
            // failure.
            if (failure)
                panel.notice = std::move(*failure);
            sync_panel_native_interactions(panel, w, pcx);
            pcx.notify();
        });
    });
}

}  // namespace

void open_panel_settings(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    uikit::App& app = cx.app();
    if (!is_panel_presentation_current(panel) || panel.command.in_flight || panel.command.dialog ||
        panel.settings.forms || panel.settings.leaving)
        return;
    cancel_panel_hover(panel);
    dismiss_panel_menu(panel, app);
    tell_panel_window_state(panel, "setSpaOverlayOpen", true);
    // Takes back the overlay flag set just above, so every refusal after that point must go
    // through here.
    const auto refuse = [&](std::string text) {
        tell_panel_window_state(panel, "setSpaOverlayOpen", false);
        panel.notice = std::move(text);
        cx.notify();
    };
    if (auto focused = panel.host->request_focus(window); !focused) {
        refuse(std::move(focused.error()));
        return;
    }
    // Collected locally so that the page opens with both forms or not at all: if "global" is
    // refused after "panel" was made, the panel's own forms remain unset.
    std::vector<std::shared_ptr<PanelSettingsForm>> forms;
    for (const std::string_view config_id : {"panel", "global"}) {
        auto form = panel.settings.machinery->new_settings_form(panel.tokens, panel.dark, config_id,
                                                                window, app);
        if (!form) {
            refuse(std::move(form.error()));
            return;
        }
        forms.push_back(std::move(*form));
    }
    panel.settings.forms = std::move(forms);
    panel.settings.scroll.set_offset(uikit::Point{0, 0});
    // The forms are given the panel's values as they stand after this refresh, so it comes before
    // the hand-over.
    refresh_panel_appearance(panel, app);
    hand_appearance_to_forms(panel, app);
    cx.notify();
}

void request_panel_settings_leave(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    if (panel.settings.leaving || !panel.settings.forms)
        return;
    auto leave =
        panel.settings.machinery->request_settings_leave(*panel.settings.forms, window, cx.app());
    if (!leave) {
        // A refused leave also drops the close that waited for it; otherwise a later leave would
        // hide the panel unexpectedly.
        panel.settings.close_after_settings.reset();
        panel.notice = std::move(leave.error());
        cx.notify();
        return;
    }
    // Set before the task starts, so that a second request returns early and the same forms are
    // not asked twice.
    panel.settings.leaving = true;
    const PanelSettingsState::ClosePending noted = current_generations(panel);
    cancel_panel_hover(panel);
    panel.settings.leave_task = cx.spawn(
        [handle = window.handle(), machinery = panel.settings.machinery, leave = std::move(*leave),
         noted](uikit::WeakEntity<PanelWindow> self, uikit::AsyncApp& app) mutable {
            return complete_panel_settings_leave(std::move(self), handle, std::move(machinery),
                                                 std::move(leave), noted, app);
        });
    cx.notify();
}

// The reply carries no text when the page raises no objection to the quit, else the text of the
// refusal or of the failed write. The early paths answer before returning; the last one answers
// from the task.
uikit::UiReplyReceiver<std::optional<std::string>> settle_panel_settings_for_exit(
    PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    uikit::UiReply<std::optional<std::string>> reply =
        uikit::make_ui_reply<std::optional<std::string>>(cx.app());
    // A page already leaving queued its edits as writes; the quit waits for those by itself.
    if (!panel.settings.forms || panel.settings.leaving) {
        reply.sender.send(std::nullopt);
        return std::move(reply.receiver);
    }
    auto leave =
        panel.settings.machinery->request_settings_leave(*panel.settings.forms, window, cx.app());
    if (!leave) {
        reply.sender.send(std::move(leave.error()));
        return std::move(reply.receiver);
    }
    panel.settings.leave_task = cx.spawn(
        [handle = window.handle(), machinery = panel.settings.machinery, leave = std::move(*leave),
         sender = std::move(reply.sender)](uikit::WeakEntity<PanelWindow> weak,
                                           uikit::AsyncApp& app) mutable -> uikit::Task<void> {
            // The captures are passed on as parameters of an inner lambda without captures, so
            // they live in the coroutine's own frame and do not depend on the outer closure during
            // the wait.
            return [](uikit::WeakEntity<PanelWindow> w, uikit::AnyWindowHandle h,
                      std::shared_ptr<PanelSettingsForms> m, PanelSettingsLeave l,
                      uikit::UiReplySender<std::optional<std::string>> answer,
                      uikit::AsyncApp cx2) -> uikit::Task<void> {
                std::optional<std::string> failure =
                    co_await m->settle_settings_leave(std::move(l), cx2);
                if (failure) {
                    (void)h.update(cx2.app(), [&](Window&, uikit::App& a) {
                        (void)w.update(a, [&](PanelWindow& view, Context<PanelWindow>& pcx) {
                            // Copied and not moved, because the same text is still sent as the
                            // answer below.
                            view.notice = *failure;
                            pcx.notify();
                        });
                    });
                }
                // Sent outside the window update, so the quit gets its answer even if the window
                // or the panel is gone by then.
                answer.send(std::move(failure));
            }(std::move(weak), handle, std::move(machinery), std::move(leave), std::move(sender),
                   app);
        });
    return std::move(reply.receiver);
}

}  // namespace qm
