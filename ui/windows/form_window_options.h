#pragma once
// The look of the windows sized by the settings' metrics (the settings window and the management
// window): a normal, movable, resizable and minimizable window with a title bar of its own drawn
// on an opaque background, shown at once without the focus (the presentation that follows the
// open gives it).

#include <string>

#include "ui/preview/design_tokens.h"
#include "uikit/window.h"

namespace qm {

// The options of such a window opened at the centre with the size, with the settings'
// minimum size, under the desktop's application id and the title.
uikit::WindowOptions form_window_options(const SettingsTokens& metrics, uikit::Size centered_size,
                                         std::string app_id, std::string title);

}  // namespace qm
