#pragma once
// Opening and leaving the panel's embedded settings page.

#include <optional>
#include <string>

#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

// Opens the page: nothing unless the presentation is current and no command, dialog, page or
// leave is in the way; the host told that an overlay is open and asked for the keyboard; both
// forms made. A refused focus or form closes the overlay again with the text as the notice.
void open_panel_settings(PanelWindow& panel, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx);

// Asks both forms to leave; a refusal becomes the notice (and drops a pending close); a granted
// leave waits for the forms' writes and then closes the page (and hides the panel when a close
// waits for it).
void request_panel_settings_leave(PanelWindow& panel, uikit::Window& window,
                                  uikit::Context<PanelWindow>& cx);

// The program's quit asks the page to let what was typed in it be written (the quit writer of
// the panel's settings): answers none at once when the page is closed or already leaving, a
// form's refusal text at once (the page stays as it is), else once the forms' writes settled,
// with their failure (also the notice) or none.
uikit::UiReplyReceiver<std::optional<std::string>> settle_panel_settings_for_exit(
    PanelWindow& panel, uikit::Window& window, uikit::Context<PanelWindow>& cx);

}  // namespace qm
