#pragma once
// What the management window and its page view ask of the host: the main surface's window
// (its registration, foreground, caption drag, close and hide), the host commands and the verb
// of the settings button, the status the home page shows, the data page's reports and actions,
// the latest log, and the LAN page made for the window. Declared here, with the window; ui/app
// implements it over the host's own operations (the calls the window made before it had a host
// of its own, so the replies are theirs) and the composition hands it to the window's opener
// and to the settings window's embedded data page.
//
// The window calls the blocking operations (commands, reports, pickers, opens, clears, the log)
// on its background executor, so the implementation must be callable from any thread; the
// window ones (present_window, start_caption_drag, make_lan_page) only on the UI thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/data_move.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

class ManagementHost {
public:
    virtual ~ManagementHost() = default;

    // ----- The main surface's window (UI thread)

    // Brings `window` forward with the host's keyboard for the main surface (X11), else asks the
    // platform to activate it; the posting's refusal text.
    virtual Expected<void, std::string> present_window(uikit::Window& window) const = 0;
    // Starts the main surface's caption drag of `window` while the host accepts it for "main".
    virtual Expected<void, std::string> start_caption_drag(uikit::Window& window) const = 0;
    // Makes the X window `xid` the host's main window (a host without state keeps none).
    virtual void register_management_window(std::uint32_t xid) const = 0;
    // The window stays the main surface after another one of it closed: visible again, and its X
    // window (when known) the host's main window.
    virtual void keep_main_surface(std::optional<std::uint32_t> xid) const = 0;
    // Whether the configured close behaviour is exactly "ExitApplication".
    virtual bool close_exits_application() const = 0;
    // Asks the host to hide the main surface (whose hide request closes the window).
    virtual void hide_management_window() const = 0;
    // Stores `route` and queues the showing of the main surface at it; a refusal is logged.
    virtual void show_main_route(std::string_view route) const = 0;

    // ----- Host commands (any thread)

    // The host's reply to a window host command ({"kind": "mainHostCommand", ...}).
    virtual Json run_host_command(const Json& command) const = 0;
    // Runs the host verb `verb` (nothing in a host without commands); blocks.
    virtual void run_verb(const std::string& verb) const = 0;

    // ----- The home page's status and the pending clear (any thread)

    virtual Json host_status() const = 0;
    virtual Json pending_clear() const = 0;
    // What is left of the undo time of clear `clear_id` on the host's own clock; none when that
    // clear is not pending.
    virtual std::optional<std::chrono::milliseconds> pending_clear_time_left(
        const std::string& clear_id) const = 0;

    // ----- The data page (any thread)

    // The data-location report and the runtime description the software information shows.
    virtual Json data_location() const = 0;
    virtual Json runtime_status() const = 0;
    // The folder picker's reply for `request` ({"initialPath": ...}).
    virtual Json pick_folder(const Json& request) const = 0;
    // Applies a settings form's values ({"configId": ..., "values": ...}); the reply or the
    // error text.
    virtual Expected<Json, std::string> update_settings_form(const Json& request) const = 0;
    // Starts a clear of the history (sparing the pinned records when asked), or undoes the
    // pending one `request` names ({"clearId": ...}); the reply or the error text.
    virtual Expected<Json, std::string> start_clear(bool spare_pinned) const = 0;
    virtual Expected<Json, std::string> cancel_clear(const Json& request) const = 0;
    // Opens a checked URI, or a local path already validated, with the desktop's application.
    virtual Expected<void, std::string> open_uri(const std::string& uri) const = 0;
    virtual Expected<void, std::string> open_local_path(const std::string& path) const = 0;
    // The progress of a data move the host publishes while a save runs; none between moves.
    virtual std::optional<DataMoveProgress> data_move_progress() const = 0;
    // The host's newest log, exported for the clipboard ({"text": ...}), or the error text.
    virtual Expected<Json, std::string> export_latest_log() const = 0;

    // ----- The LAN page (UI thread)

    // The window's LAN page over `lan` (none: unavailable_lan_page_host()), current or not; see
    // create_lan_management_page.
    virtual uikit::Entity<LanManagementPage> make_lan_page(std::shared_ptr<const LanPageHost> lan,
                                                           uikit::Window& window, bool active,
                                                           const DesignTokens& tokens, bool dark,
                                                           uikit::App& app) const = 0;
};

}  // namespace qm
