#pragma once
// What the history window asks of the windows and pages it opens but does not draw itself: the
// embedded favorites view, the editor, the settings window, the management window, the favorite
// panel and the category-tab editor. Each is reached through this interface;
// unavailable_history_window_pages() refuses every request with a clear error that the window
// shows, and reports none of them open.

#include <memory>
#include <string>
#include <string_view>

#include <cstdint>
#include <optional>

#include "core/host/host_core.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "ui/lists/effective_theme.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

class HistoryWindowPages {
public:
    virtual ~HistoryWindowPages() = default;

    // --- The embedded favorites view
    // Shows the favorites view at `route` ("/favorites" or a deeper favorites route).
    virtual Expected<void, std::string> show_favorites(std::string_view route) = 0;
    // The favorites view's element for the window's body, while it is shown.
    virtual uikit::AnyElement render_favorites(const EffectiveTheme& theme, uikit::Window& window,
                                               uikit::App& app) = 0;
    // The window leaves the favorites view: its drag, hover and content transients end and its
    // modal flag falls.
    virtual void leave_favorites() = 0;

    // --- The editor window
    // Opens the editor on the item `item_id` (empty: a new item).
    virtual Expected<void, std::string> open_item_editor(std::string_view item_id) = 0;
    // Whether an editor window is open.
    virtual bool editor_open() const = 0;

    // --- The settings window
    // Opens the settings window at `route` ("/main/settings", "/main/settings/clip").
    virtual Expected<void, std::string> open_settings(std::string_view route) = 0;
    // Asks the open settings window to close; true when it closed (or none was open), false when
    // it asked to stay (unsaved changes), the error text otherwise.
    virtual Expected<bool, std::string> request_settings_close() = 0;
    // Whether the settings window is open.
    virtual bool settings_open() const = 0;

    // --- The management window
    // Opens the management window at `page`.
    virtual Expected<void, std::string> open_management(std::string_view page) = 0;
    // Whether the management window is open.
    virtual bool management_open() const = 0;

    // --- The favorite panel
    // Shows the favorite panel.
    virtual Expected<void, std::string> open_favorite_panel() = 0;
    // Whether the favorite panel is open.
    virtual bool favorite_panel_open() const = 0;

    // --- The category-tab editor
    // Opens the category-tab editor over the window.
    virtual Expected<void, std::string> open_category_tab_editor() = 0;

    // --- The sequential-paste preview
    // Opens the sequential-paste preview at `anchor` (physical screen pixels; none: no anchor
    // could be read) with its parameters {"ids", "endId", "nativeMenuLease", "visibleIds"};
    // the preview owns the input-route lease `lease` from then on. This process has no such
    // preview: "The sequential-paste preview is not available in this process.".
    virtual Expected<void, std::string> open_fifo_preview(const Json& params, const HostCore& host,
                                                          std::uint64_t lease,
                                                          std::optional<ScreenPoint> anchor);
};

// The pages of a process that has none of them: every opener fails with its "not available yet"
// text in the UI language ("The main window is not available yet.", "设置窗口尚不可用。", ...)
// and logs the refusal as a warning; the settings close request answers true (nothing to
// close), leave_favorites does nothing and none is open.
std::shared_ptr<HistoryWindowPages> unavailable_history_window_pages();

}  // namespace qm
