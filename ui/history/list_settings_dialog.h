#pragma once
// The list settings dialog of the history list: a card over the list, above the footer at the
// window's left edge, holding the settings window's embedded form for six clipboard fields and
// the list-appearance controls. An appearance change is applied to the list at once and written
// to the host in the background; the form writes its own fields. The design preview has no
// settings: the button only shows a notice there.
//
// UI thread only; the configuration writes run on the background executor, one at a time and
// in the order they were made.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/history/history_list_view.h"
#include "ui/lists/appearance_controls.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/scroll_handle.h"
#include "uikit/window.h"

namespace qm {

// The fields of configuration "clip" that the embedded form shows, in this order.
std::vector<std::string> list_settings_form_keys();

// The dialog while it is open (`HistoryListView::list_settings`).
struct ListSettingsDialogState {
    std::shared_ptr<ListSettingsForms> forms;  // the embedded form's element source
    uikit::Entity<AppearanceControls> controls;
    uikit::Subscription subscription;  // the view's, to the controls' AppearanceChanged
    uikit::ScrollHandle scroll;        // the body's scroll position
    std::shared_ptr<OverlayScrollbarState> scrollbar = std::make_shared<OverlayScrollbarState>();
};

// The list settings button: closes the filter panel and the category menu, then closes the
// dialog when it is open, shows "Settings are unavailable in design preview" in the design
// preview, and otherwise opens it (controls from the view's settings and effective theme).
void toggle_list_settings(HistoryListView& view, uikit::Window& window,
                          uikit::Context<HistoryListView>& cx);
// Drops the dialog (form, controls, subscription) and repaints; nothing when it is closed.
void close_list_settings(HistoryListView& view, uikit::Context<HistoryListView>& cx);
// Escape while the dialog is open: closes it as Done does. False (nothing done) when it is closed.
bool escape_list_settings(HistoryListView& view, uikit::Context<HistoryListView>& cx);
// The dialog's backdrop ("list-settings-backdrop", over the whole parent, which should be the
// window-filling root) and card ("list-settings") while it is open; none while closed.
std::optional<uikit::AnyElement> render_list_settings_dialog(HistoryListView& view,
                                                             uikit::Window& window,
                                                             uikit::Context<HistoryListView>& cx);
// An appearance change of the controls: merges the patch into the view's user settings, hands
// the re-read appearance back to the controls, resets the list's scroll state and row
// measurements, repaints, and queues the patch for the source's clip configuration update (a
// failure's text becomes the list's error line). Nothing in the design preview.
void apply_list_settings_event(HistoryListView& view, const AppearanceChanged& event,
                               uikit::Window& window, uikit::Context<HistoryListView>& cx);

}  // namespace qm
