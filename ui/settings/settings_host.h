#pragma once
// What the settings window and its forms ask of the host: the forms' reads and writes, the few
// values the fields show beside their own (the recent colours, the clips a smaller history limit
// removes), the pickers, the "main" surface the window is to the host (its registration, its
// keyboard, its placement and its hide), the close behaviour, and the hosts of the pages the
// forms embed. Declared here, with the window; ui/app implements it over the host's own
// operations (the ones the window called before, so the replies are the same) and the
// composition hands it to the window and to every other window that embeds a form. Every call
// may take the host's locks itself: call it without locks held. The writes, the picks and the
// colour records run on the background executor and share the host with their task.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/input/routing/input_routing_state.h"
#include "core/shell/service/pick_sessions.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"
#include "platform/api/handles.h"
#include "platform/api/screen_color_pick.h"
#include "ui/filters/category_tabs_host.h"
#include "ui/text_actions/text_actions_host.h"
#include "uikit/window.h"

namespace qm {

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // ----- The forms

    // The core's form of the request ({"configId", ...}): its reply, or its failure.
    virtual OperationResult<Json> read_settings_form(const Json& request) const = 0;
    // The core's update with the request ({"configId", "values"}): the fresh form, or its
    // failure.
    virtual OperationResult<Json> update_settings_form(const Json& request) const = 0;
    // How many stored clips a history limit of `limit` would remove.
    virtual std::int64_t clips_beyond_history_limit(std::int64_t limit) const = 0;
    // After a write of the UI language: the process takes the stored setting and the host's
    // tick is woken, so that a window that is not drawn now makes its texts again.
    virtual void adopt_stored_ui_language() const = 0;
    // The recent colours, newest first, as the host stores them.
    virtual std::vector<std::string> recent_colors() const = 0;
    // Puts `color` first in the recent colours.
    virtual Expected<void, std::string> remember_picked_color(std::string_view color) const = 0;
    // Opens the super menu (the form's test button).
    virtual Expected<void, std::string> open_super_menu() const = 0;

    // ----- The pickers (blocking: never on the UI thread)

    // The screen pick: no colour at once when the process may not show native pickers, else the
    // platform picker's answer.
    virtual platform::ScreenColorPickResult pick_screen_color(
        platform::WindowId owner, platform::PickStillCurrent still_current) const = 0;
    // The pick of a path field over the host's field pick session: nothing when the session is
    // already dead, else the picker's reply or its error text.
    virtual std::optional<Expected<Json, std::string>> pick_field_path(
        FieldPickSession& session, std::string_view start_path, FieldPickerKind kind) const = 0;

    // ----- The window as the host's "main" surface

    // The window `window` is the host's shown "main" surface.
    virtual bool main_surface_shows(WindowHandle window) const = 0;
    // The history window's X window is registered and the host counts it as visible.
    virtual bool history_window_shown() const = 0;
    // The host's keyboard goes to its "main" surface.
    virtual void focus_main_surface() const = 0;
    // The X window `xid` is the host's main window now.
    virtual void register_management_window(std::uint64_t xid) const = 0;
    // The host counts `window` as its visible main surface again (false: it is not the one
    // registered).
    virtual bool mark_management_window_visible(WindowHandle window) const = 0;
    // The window `window` closes: the main surface is hidden in its name when asked, and the host
    // forgets it as its main window when it is the one registered.
    virtual void close_management_window(WindowHandle window, bool hide_main_surface) const = 0;
    // Where the "main" surface was left in `store`, fitted to today's screens for a window of
    // `size`; none when the host has no state, platform or layout to fit it with.
    virtual std::optional<SavedPlacement> restore_main_placement(WindowStateStore& store,
                                                                 LogicalSize size) const = 0;
    // Remembers the rectangle (logical pixels) as the "main" surface's placement in `store`.
    virtual void record_main_placement(WindowStateStore& store, double left, double top,
                                       double width, double height) const = 0;
    // Starts the window manager's move of `window` from its title bar.
    virtual Expected<void, std::string> begin_caption_drag(uikit::Window& window) const = 0;
    // The close button quits the program (the global configuration's close behaviour).
    virtual bool close_exits_application() const = 0;
    // Asks the host to quit the program.
    virtual void exit_application() const = 0;
    // Writes a warning to the host's log (none without one).
    virtual void log_warning(std::string_view text) const = 0;

    // ----- The embedded pages

    // The host of the category-tab editor a "clip" form embeds and of its category undo.
    virtual std::shared_ptr<const CategoryTabsHost> category_tabs() const = 0;
    // The host of the text-actions page the "textAction" form embeds.
    virtual std::shared_ptr<const TextActionsHost> text_actions() const = 0;
};

}  // namespace qm
