#pragma once
// The super menu's view over a host on the simulated desktop with the program's own menu
// service: an editor, a terminal and more windows of other processes, the menu's overlay
// window, and a super menu opened on the window category. The view is an entity of a test App;
// its window hub is drawn into a window of its own (the hub's frame fixed by the test), so that
// the hub's cards, panel and listeners can be inspected and clicked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_handle.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"
#include "ui/super_menu/super_menu_frame.h"
#include "ui/super_menu/super_menu_view.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::test {

inline constexpr WindowHandle kHubMenuWindow = 0x500;
inline constexpr WindowHandle kHubEditor = 0x200;
inline constexpr platform::ProcessId kHubEditorProcess = 4242;

// One window of another program on the simulated desktop.
struct HubDesktopWindow {
    WindowHandle handle = 0;
    std::string class_name;
    std::string title;
};

// Draws the view's window hub with a fixed frame (the category bar's bottom at 100), or what
// `content` builds in its place.
struct WindowHubProbe {
    using Content = std::function<uikit::AnyElement(SuperMenuView&, uikit::Window&,
                                                    uikit::Context<SuperMenuView>&)>;
    uikit::Entity<SuperMenuView> menu;
    SuperMenuFrame frame;
    Content content;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<WindowHubProbe>& cx);
};

class WindowHubTestHost {
public:
    // `windows` besides the editor; the editor is in front when the menu opens.
    explicit WindowHubTestHost(std::vector<HubDesktopWindow> windows = {}, bool dark = false);
    ~WindowHubTestHost();

    // Opens the super menu on `category` ("window", "file", ...) and lets the view apply it.
    void open_menu(std::string_view category = "window");

    // Runs fn(view, cx) in an update of the view.
    template <class F>
    auto on_view(F&& fn) {
        return menu->update(app, [&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
            return fn(view, cx);
        });
    }
    const SuperMenuView& view() const { return menu->read(app); }

    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, std::chrono::seconds(20));
    }
    // Waits for the hub load started last to end (applied or dropped).
    bool wait_for_hub_load() {
        return wait_until([this] {
            const auto& task = view().hub.hub_load_task;
            return !task || task->is_done();
        });
    }

    // Draws the hub at W x H and answers the laid-out elements.
    std::vector<uikit::InspectedElement> draw_hub(float width = 1000, float height = 700);
    // Draws what `content` builds instead.
    std::vector<uikit::InspectedElement> draw(WindowHubProbe::Content content);
    // The probe window's pixels as last drawn.
    uikit::RgbaImage pixels();
    std::optional<uikit::InspectedElement> element(const std::string& id_suffix);

    TempFolder folder;
    platform::SimDesktop desktop;
    FakeServices fakes;
    HostCore host;
    uikit::App app;
    std::optional<uikit::Entity<SuperMenuView>> menu;
    std::optional<uikit::WindowHandle<WindowHubProbe>> probe;
    std::vector<uikit::InspectedElement> drawn;

private:
    WindowHubProbe::Content next_content_;
};

}  // namespace qm::test
