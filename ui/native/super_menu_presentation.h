#pragma once
// Keeps the open super-menu window in step with the host: hides it when the host shows no
// super-menu session, lets the view adopt a new session and places the window for it (without
// activating it), puts the text of a failed native placement into the view, and tells the host
// once the pointer entered the menu's content. Opening the window belongs to the super menu's
// view; the history window's view calls sync_super_menu_window after every batch of host events
// while the super-menu window exists, and hide_super_menu_window when the host's request closes
// the menu.
//
// The super menu's view implements SuperMenuPresenter. UI thread only; the host lock is taken
// for building the state and reading the rectangle, never while a task is posted.

#include <cstdint>
#include <optional>
#include <string>

#include "core/host/host_handle.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/surface/service/host_sync/clipboard_host_sync.h"
#include "core/util/json.h"
#include "ui/native/overlay_window.h"
#include "uikit/window.h"

namespace qm {

// A pointer report the view recorded: the session it belongs to and the view generation it was
// recorded at.
struct SuperMenuPointerReport {
    SuperMenuSessionRef session;
    std::uint64_t view_generation = 0;
};

// What the super menu's view does for its presentation.
class SuperMenuPresenter {
public:
    virtual ~SuperMenuPresenter();

    // The session the view shows.
    virtual std::optional<SuperMenuSessionRef> current_super_menu_session() const = 0;
    // Clears the view's session, columns and caches, moves its view generation on and drops
    // its pending pointer report.
    virtual void reset_super_menu_state() = 0;
    // Adopts the session of a super-menu state object (resets the view, records the session,
    // builds the first column, arms the menu's keyboard).
    virtual void begin_super_menu_session(const Json& state) = 0;
    // Shows `text` as the view's native error text.
    virtual void set_native_error_text(std::string text) = 0;
    virtual std::optional<SuperMenuPointerReport> pending_pointer_report() const = 0;
    virtual std::uint64_t view_generation() const = 0;
    // Tells the host that the pointer entered the menu's content ({"action": "contentPointer"}).
    virtual void report_super_menu_content_pointer() = 0;
    // Draws the view anew.
    virtual void refresh_super_menu() = 0;
};

// The placement of a super-menu rectangle: the position truncated toward zero, the size at
// least 1 and truncated, owned by `owner`, one frame drawn.
OverlayPlacement super_menu_placement(const SuperMenuRect& rect, WindowHandle owner);

// The super menu's hide task: hides the window (no frame is drawn). Always succeeds.
Expected<void, std::string> hide_super_menu_window_task(uikit::Window& window);

namespace detail {
void follow_super_menu(SuperMenuPresenter& view, uikit::Window& window, const HostCore& host);
void close_super_menu(SuperMenuPresenter& view, uikit::Window& window, const HostCore& host);
}  // namespace detail

// The sync (see the file comment); a gone window is ignored.
template <class V>
void sync_super_menu_window(const uikit::WindowHandle<V>& handle, const HostCore& host,
                            uikit::App& app) {
    (void)handle.update(app, [&](V& view, uikit::Window& window, auto&) {
        detail::follow_super_menu(view, window, host);
    });
}

// Resets the view and hides the window unless a new session shows by the time the task runs;
// a gone window is ignored.
template <class V>
void hide_super_menu_window(const uikit::WindowHandle<V>& handle, const HostCore& host,
                            uikit::App& app) {
    (void)handle.update(app, [&](V& view, uikit::Window& window, auto&) {
        detail::close_super_menu(view, window, host);
    });
}

}  // namespace qm
