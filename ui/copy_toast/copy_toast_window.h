#pragma once
// The copy toast as a window of the process: it serves the host's requests to show and hide the
// toast (and to open the item a card's "edit" handed to the editor), follows the history
// window's look after each batch and adds its state to the window state report ("toast").
//
// A toast whose window cannot show (it cannot be opened, or the host refused it) still reaches
// the user: its message, or the failure's text, goes to the draining window's error line.

#include <memory>
#include <optional>
#include <string>

#include "core/surface/copy_toast/copy_toast_context.h"
#include "ui/copy_toast/copy_toast_overlay.h"
#include "ui/copy_toast/copy_toast_window_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/windows/window_module.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class CopyToastWindow {
public:
    CopyToastWindow(uikit::App& app, std::shared_ptr<const CopyToastContext> toast,
                    std::shared_ptr<const CopyToastWindowHost> host, DesignTokens tokens);

    // The host's request to show the toast; the error text when the window could not show it.
    std::optional<std::string> show();
    // The host's request to hide the toast (nothing while no window was opened).
    void hide();

    // The history window's look as it last told it.
    void set_look(const DesignTokens* tokens, bool dark);
    bool history_dark() const { return dark_; }
    const DesignTokens& tokens() const { return tokens_; }

    const std::optional<uikit::WindowHandle<CopyToastOverlay>>& window() const { return slot_; }
    uikit::App& app() const { return app_; }
    const CopyToastContext& toast() const { return *toast_; }
    const CopyToastWindowHost& host() const { return *host_; }

private:
    uikit::App& app_;
    std::shared_ptr<const CopyToastContext> toast_;
    std::shared_ptr<const CopyToastWindowHost> host_;
    DesignTokens tokens_;
    bool dark_ = false;
    std::optional<uikit::WindowHandle<CopyToastOverlay>> slot_;
};

// The main window's title, which the toast window's title starts with.
inline constexpr std::string_view kCopyToastMainTitle = "Quillmarsh";

// Makes `window` the window of ShowCopyToast and HideCopyToast, and of OpenCopyToastEditor
// (opened with `editor`, the process's editor opener, after the drain) (owner "copy-toast").
void register_copy_toast_window_requests(WindowRequestRegistry& registry,
                                         std::shared_ptr<CopyToastWindow> window,
                                         std::function<std::shared_ptr<ItemEditorOpener>()> editor);

// The toast as a window module (owner "copy-toast").
std::shared_ptr<WindowModule> copy_toast_window_module(
    std::shared_ptr<CopyToastWindow> window,
    std::function<std::shared_ptr<ItemEditorOpener>()> editor);

}  // namespace qm
