#pragma once
// The program's quick-paste overlay window: opened on the host's first request to show quick
// paste, then kept (hidden between sessions) and reused. The host's ShowQuickPaste request shows
// the session, HideQuickPaste hides it unless the host shows it again, and after every batch of
// host events the window follows the host's quick-paste state. The window never takes the
// focus: it opens as a tool window that does not activate, and the placement task shows it
// above the other windows only once the core accepted the overlay's placement report.
// UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "ui/preview/design_tokens.h"
#include "ui/quick_paste/quick_paste_host.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_requests.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class QuickPasteWindow {
public:
    QuickPasteWindow(uikit::App& app, std::shared_ptr<const QuickPasteHost> host,
                     DesignTokens tokens);

    // The host's request to show quick paste: opens the window the first time, then themes it
    // (`dark`: the history window's appearance), registers it and applies the host's state.
    Expected<void, std::string> show(bool dark);
    // The host's request to hide quick paste (nothing while no window was opened).
    void hide();
    // After a batch of host events: follows the host's quick-paste state while the window exists.
    void follow();

    // The history window's appearance as it last told it (light until then): the theme a show
    // falls back to when the user's theme cannot be read.
    void set_history_dark(bool dark) { dark_ = dark; }
    bool history_dark() const { return dark_; }

    const std::optional<uikit::WindowHandle<QuickPasteOverlay>>& window() const { return slot_; }

private:
    uikit::App& app_;
    std::shared_ptr<const QuickPasteHost> host_;
    DesignTokens tokens_;
    bool dark_ = false;
    std::optional<uikit::WindowHandle<QuickPasteOverlay>> slot_;
};

// Makes `window` the window of ShowQuickPaste and HideQuickPaste (owner "quick-paste"). A failed
// show is told to the user through the draining window's notice.
void register_quick_paste_window_requests(WindowRequestRegistry& registry,
                                          std::shared_ptr<QuickPasteWindow> window);

// The overlay as a window module (owner "quick-paste"): it serves its show and hide, and after
// each batch takes the history window's theme and follows the host's quick-paste state.
std::shared_ptr<WindowModule> quick_paste_window_module(std::shared_ptr<QuickPasteWindow> window);

}  // namespace qm
