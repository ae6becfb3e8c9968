#pragma once
// Offscreen windows that take part in an internal drag, on a simulated desktop: each window is
// a window of the simulated desktop too (its native handle and its client area there), so that
// the drag code's window and pointer questions are answered by the simulated desktop. Every
// window records the drag moves and drops that reach it and the releases its own listeners see.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "ui/content_drag/drag_host.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/content_drag/drag_tracking.h"
#include "uikit/app.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::content_drag_test {

// The host of the pages these tests register: the registry asks it only for its platform (none:
// the tests install their desktop) and, for a revision refresh, the revision it reads.
class FakeDragHost final : public DragHost {
public:
    std::shared_ptr<platform::Platform> platform() const override { return nullptr; }
    Expected<std::string, std::string> read_drag_revision() const override {
        return std::string("rev-1");
    }
};

// The drag desktop of the simulated desktop: our windows' native handles and client origins
// are the ones the test gave them there, and the Control key is the test's.
class SimDragDesktop final : public DragDesktop {
public:
    explicit SimDragDesktop(platform::SimDesktop& sim) : DragDesktop(sim.platform()), sim_(sim) {}

    Expected<WindowHandle, std::string> native_window(uikit::Window& window) const override {
        auto found = natives.find(window.id());
        if (found == natives.end())
            return std::unexpected(std::string("no native window"));
        return found->second;
    }
    std::optional<ScreenPoint> client_origin(uikit::Window& window) const override {
        auto native = native_window(window);
        if (!native)
            return std::nullopt;
        const auto rect = sim_.platform()->windows->window_rect(*native);
        if (!rect)
            return std::nullopt;
        return ScreenPoint{rect->left, rect->top};
    }
    bool control_down() const override { return control; }

    std::map<uikit::WindowId, WindowHandle> natives;
    bool control = false;

private:
    platform::SimDesktop& sim_;
};

// What reached one window.
struct WindowLog {
    std::vector<uikit::MouseMoveEvent> drag_moves;  // of the drop area, while a drag was active
    std::vector<std::string> drops;                 // gesture ids dropped on the drop area
    int releases_after_forwarding = 0;              // bubble phase of a later release listener
};

struct DragWindow {
    uikit::AnyWindowHandle handle;
    WindowHandle native = 0;
    std::shared_ptr<WindowLog> log;
};

struct DragWindowView {
    std::shared_ptr<WindowLog> log;

    uikit::AnyElement render(uikit::Window&, uikit::Context<DragWindowView>&) {
        auto log_ptr = log;
        return uikit::div()
            .size_full()
            .child(uikit::canvas(
                       [](uikit::Bounds, uikit::Window&, uikit::App&) {},
                       [log_ptr](uikit::Bounds, uikit::Window& window, uikit::App&) {
                           // The window-level listener, then one that stands for the
                           // window's other handlers of the release.
                           window.on_mouse_event<uikit::MouseUpEvent>(forward_drag_mouse_up);
                           window.on_mouse_event<uikit::MouseUpEvent>(
                               [log_ptr](const uikit::MouseUpEvent&, uikit::DispatchPhase phase,
                                         uikit::Window&, uikit::App&) {
                                   if (phase == uikit::DispatchPhase::Bubble)
                                       ++log_ptr->releases_after_forwarding;
                               });
                       })
                       .absolute()
                       .size_full())
            .child(uikit::div()
                       .id("drop-area")
                       .size_full()
                       .on_drag_move<ContentDrag>(
                           [log_ptr](const uikit::DragMoveEvent<ContentDrag>& event, uikit::Window&,
                                     uikit::App&) { log_ptr->drag_moves.push_back(event.event); })
                       .on_drop<ContentDrag>(
                           [log_ptr](const ContentDrag& drag, uikit::Window&, uikit::App&) {
                               log_ptr->drops.push_back(drag.gesture_id);
                           }));
    }
};

class DragWindowsTest : public ::testing::Test {
protected:
    DragWindowsTest() : desktop_(std::make_shared<SimDragDesktop>(sim_)) {
        install_drag_desktop(app_, desktop_);
    }

    // Opens a window of 200 x 100 logical pixels whose client area lies at `left`, `top` of the
    // simulated screen (physical pixels), with the native handle `native`.
    DragWindow open(WindowHandle native, std::int32_t left, std::int32_t top) {
        auto log = std::make_shared<WindowLog>();
        uikit::WindowOptions options;
        options.centered_size = {200, 100};
        options.show = false;
        options.focus = false;
        auto opened =
            app_.open_window<DragWindowView>(options, [log](uikit::Window&, uikit::App& owner) {
                return owner.make<DragWindowView>(
                    [log](uikit::Context<DragWindowView>&) { return DragWindowView{log}; });
            });
        EXPECT_TRUE(opened.has_value());
        const uikit::AnyWindowHandle handle(opened->window_id());
        float scale = 1;
        (void)handle.update(app_, [&](uikit::Window& window, uikit::App& app) {
            scale = window.scale_factor();
            window.draw(app);
        });
        scale_ = scale;
        sim_.add_window(platform::SimWindow{.handle = native,
                                            .rect = {left, top, left + std::int32_t(200 * scale),
                                                     top + std::int32_t(100 * scale)}});
        desktop_->natives[handle.window_id()] = native;
        return {handle, native, log};
    }

    // Runs fn(Window&) on the window.
    template <class F>
    void on(const DragWindow& window, F&& fn) {
        auto done = window.handle.update(app_, [&](uikit::Window& w, uikit::App&) { fn(w); });
        EXPECT_TRUE(done.has_value());
    }

    void register_page(const DragWindow& window, std::string_view surface) {
        on(window, [&](uikit::Window& w) { register_drag_page(w, host_, surface, app_); });
    }

    // The UI framework begins dragging `drag` in `window`, and the window tells the registry.
    void begin_drag(const DragWindow& window, const ContentDrag& drag) {
        app_.active_drag() = uikit::AnyDrag(
            drag, window.handle.window_id(),
            [](uikit::Window&, uikit::App&) { return uikit::AnyElement(uikit::div()); });
        on(window, [&](uikit::Window& w) { begin_routed_drag(drag, w, app_); });
    }

    // Feeds an event into the window as the platform does.
    void send(const DragWindow& window, const uikit::InputEvent& event) {
        on(window, [&](uikit::Window& w) { w.dispatch_input(event, app_); });
    }

    // A logical point of `from` that lies at the physical screen point.
    uikit::Point point_of(const DragWindow& from, ScreenPoint screen) {
        const auto rect = sim_.platform()->windows->window_rect(from.native);
        return {float(screen.x - rect->left) / scale_, float(screen.y - rect->top) / scale_};
    }

    platform::SimDesktop sim_;
    std::shared_ptr<SimDragDesktop> desktop_;
    uikit::App app_;
    std::shared_ptr<const DragHost> host_ = std::make_shared<const FakeDragHost>();
    float scale_ = 1;
};

}  // namespace qm::content_drag_test
