#pragma once
// The favorite panel in the process's state report: what it shows and the rectangles of its
// controls on the screen, for the desktop tests.

#include "core/util/json.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// {"presenting", "pinned", "ready", "title", "favoriteId", "folderId", "search", "notice",
// "loading", "commandInFlight", "commandGeneration", "dialog" (its kind or null), "settingsOpen",
// "dragHandling", "undo", "items" (the visible items' ids and titles), "selected", "cursor", "menu"
// (the popup and its entries), "controls" (the "panel-" elements)}.
Json panel_state_report(const PanelWindow& panel, uikit::Window& window, uikit::App& app);

}  // namespace qm
