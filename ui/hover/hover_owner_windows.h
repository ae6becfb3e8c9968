#pragma once
// The window layer of the hover owners on uikit windows: a window that wants row previews is
// added once its native window exists and is known from then on by its X window id. It is an
// owner of the thread that added it while it lives; its client origin is read from its native
// window; its cleanup hook watches the window from outside its views (uikit's window observers),
// so every move, resize, screen change, key press (modifiers included), button press, wheel
// turn, show, hide and the window's end reach deliver_hover_owner_event, also when a listener
// of the window swallows the input. A window that goes is forgotten.
//
// Adding a window and everything the hook does run on the window's UI thread; check_own_window
// may be asked on any thread (it answers "not own" on every other thread).

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "ui/hover/hover_registry.h"

namespace qm::uikit {
class Window;
}

namespace qm {

class UikitHoverOwnerWindows final : public HoverOwnerWindows {
public:
    UikitHoverOwnerWindows();
    ~UikitHoverOwnerWindows() override;
    UikitHoverOwnerWindows(const UikitHoverOwnerWindows&) = delete;
    UikitHoverOwnerWindows& operator=(const UikitHoverOwnerWindows&) = delete;

    // Makes `window` an owner window of the calling thread and answers its X window id (the
    // same id again for a window already added). Fails without an X window ("Hover owner
    // windows need an X11 window."). Qt may give a window a new X window when it is shown again
    // after a change of its flags; whoever adds a window adds it again after showing it.
    Expected<WindowHandle, std::string> add_owner_window(uikit::Window& window);

    Expected<void, std::string> check_own_window(WindowHandle window) const override;
    std::optional<ScreenPoint> client_origin(WindowHandle window) const override;
    std::optional<std::weak_ptr<HoverRegistry>> cleanup_hook(WindowHandle window) const override;
    bool remove_cleanup_hook(WindowHandle window) override;
    bool install_cleanup_hook(WindowHandle window, std::weak_ptr<HoverRegistry> registry) override;

private:
    struct Windows;
    std::shared_ptr<Windows> windows_;
};

}  // namespace qm
