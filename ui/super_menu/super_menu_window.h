#pragma once
// The program's super-menu window: an overlay over the work area of the pointer's monitor,
// opened on the host's first request to show the super menu, then kept (hidden between
// sessions) and reused. The host's ShowSuperMenu request shows the session, HideSuperMenu hides
// the window unless the host shows a menu again by then, and after every batch of host events
// the window follows the host's super-menu state and takes the keys the keyboard hook queued
// for it. The window never takes the focus: it opens hidden as a tool window that does not
// activate, and the placement task shows it above the other windows while its session is
// still the host's visible one. UI thread only.

#include <memory>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "ui/preview/design_tokens.h"
#include "ui/super_menu/super_menu_host_operations.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_requests.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// The options the overlay opens with: no title bar, hidden, unfocused, a tool window that does
// not activate, above the others, transparent where a compositing manager can show it.
uikit::WindowOptions super_menu_window_options(const SuperMenuWindowHost& host);

// Shows the host's super-menu session: nothing while the host shows none; opens the window into
// `slot` the first time, its view calling `operations` for the clipboard hub's copy, pin and
// opens; then hands it the tokens and appearance, registers its handle with the
// host, applies the host's document and posts the placement under the session's guard. The
// framework's text when the window cannot be opened or is gone, the native handle's or the
// post's text otherwise.
Expected<void, std::string> open_super_menu_window(
    std::optional<uikit::WindowHandle<SuperMenuView>>& slot,
    const std::shared_ptr<const SuperMenuWindowHost>& host, const DesignTokens& tokens, bool dark,
    uikit::App& app,
    std::shared_ptr<const SuperMenuHostOperations> operations);

class SuperMenuOverlayWindow {
public:
    // `host`: the host as the window asks it; `operations`: the host's operations the
    // clipboard hub calls.
    SuperMenuOverlayWindow(uikit::App& app, std::shared_ptr<const SuperMenuWindowHost> host,
                           DesignTokens tokens,
                           std::shared_ptr<const SuperMenuHostOperations> operations);

    // The host's request to show the super menu (`dark`: the history window's appearance).
    Expected<void, std::string> show(bool dark);
    // Opens the window hidden, without a session, and registers its handle with the host, so
    // that the first show finds it made (the window costs most of a first show: on a loaded
    // machine several times a later one); nothing when it is open already.
    Expected<void, std::string> make_ahead();
    // The host's request to hide it (nothing while no window was opened).
    void hide();
    // After a batch of host events: follows the host's state and delivers the queued keys.
    void follow();

    // What the window shows, for the state report (super_menu_report): its session, category,
    // status line, columns where they are drawn with their rows, the window hub's actions and
    // its controls' rectangles.
    Json report();

    void set_history_dark(bool dark) { dark_ = dark; }
    bool history_dark() const { return dark_; }
    void set_tokens(const DesignTokens& tokens) { tokens_ = tokens; }

    const std::optional<uikit::WindowHandle<SuperMenuView>>& window() const { return slot_; }

private:
    uikit::App& app_;
    std::shared_ptr<const SuperMenuWindowHost> host_;
    DesignTokens tokens_;
    std::shared_ptr<const SuperMenuHostOperations> operations_;
    bool dark_ = false;
    std::optional<uikit::WindowHandle<SuperMenuView>> slot_;
};

// Makes `window` the window of ShowSuperMenu and HideSuperMenu (owner "super-menu"). A failed
// show is told to the user through the draining window's notice.
void register_super_menu_window_requests(WindowRequestRegistry& registry,
                                         std::shared_ptr<SuperMenuOverlayWindow> window);

// The overlay as a window module (owner "super-menu"): it serves its show and hide, and after
// each batch takes the history window's theme, follows the host and delivers the menu's keys.
std::shared_ptr<WindowModule> super_menu_window_module(
    std::shared_ptr<SuperMenuOverlayWindow> window);

}  // namespace qm
