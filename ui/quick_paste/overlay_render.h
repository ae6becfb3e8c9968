#pragma once
// The quick-paste overlay's frame: from the applied state, the window title, the list panel at
// the core's cluster offset (the sequential-paste banner, the empty state, the rows in a virtual
// list that reveals the active row, the active row's action bar, the hint line in the UI
// language and the last row action's failure), wrapped so that its bounds feed the window's
// placement. The panel stands on the palette's surface with rounded corners and a soft shadow,
// so that it reads over any desktop. UI thread only.

#include <optional>
#include <string>

#include "core/util/json.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// The window title: the overlay windows' common prefix, then " · 便捷粘贴" / " · Quick paste".
std::string quick_paste_window_title(bool chinese);

// The banner of an armed sequential paste ("sequentialPasteArmed"): "sequentialPasteBanner" when it is not blank,
// else the built count text; none while not armed.
std::optional<std::string> quick_paste_sequential_paste_banner(const Json& state, bool chinese);

// The hint line: the overlay's own text for the core's X1, X2 and keyboard hints (the keyboard
// one built from the shortcuts enabled), any other hint unchanged.
std::string quick_paste_hint_line(const Json& state, bool chinese);

// The frame of the overlay (the view's render).
uikit::AnyElement render_quick_paste_overlay(QuickPasteOverlay& overlay, uikit::Window& window,
                                             uikit::Context<QuickPasteOverlay>& cx);

}  // namespace qm
