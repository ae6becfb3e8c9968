#pragma once
// The settings forms that windows other than the settings window embed, over the settings
// form machinery of ui/settings: the favorite panel's settings page (the "panel" and "global"
// forms), which leaves through the settings leave protocol (ui/settings/settings_leave.h), and
// the history list's settings dialog (a few keys of the "clip" form).

#include <memory>

#include "core/host/host_handle.h"
#include "ui/history/history_list_view.h"
#include "ui/panel/panel_settings.h"

namespace qm {

// The panel's forms over `host`: each a full form of its configuration id, loaded at once and drawn
// in the panel's window with the panel's look (translucent controls over a background picture); a
// leave is granted or refused by request_settings_leave and settled by settle_settings_leave.
std::shared_ptr<PanelSettingsForms> live_panel_settings_forms(HostCore host);

// The history list's forms over `host`: one form per window and configuration id, restricted
// to the keys asked for, made and loaded at its first render and kept for the window's life
// (another key list makes a new one), so the writes of a dialog that closed go on in the queue
// of a form that still exists. Opening the settings window asks the host to show the route,
// which the history window applies.
std::shared_ptr<ListSettingsForms> live_list_settings_forms(HostCore host);

}  // namespace qm
