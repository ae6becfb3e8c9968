/*
 * Sets up a simulated desktop, a host core with fake services and a super menu view, and draws the
 * view's window hub in a hidden window for tests to inspect. The constructor prepares the host,
 * then the desktop's windows, then the view, which reads from that host. open_menu starts a
 * session in the host and hands the resulting state to the view. draw_hub renders the view through
 * the probe and keeps the laid-out elements in `drawn`, which element searches, so a draw comes
 * before any lookup.
 */
#include "tests/ui/super_menu/window_hub_test_host.h"

#include <filesystem>
#include <memory>

#include "assets/embedded_assets.h"
#include "core/config/data_layout.h"
#include "core/favorites/service/host_favorites.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/menu/service/host_sessions/host_menu_sessions.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/super_menu_opening.h"
#include "core/menu/service/assembly/super_menu_parts.h"
#include "core/menu/service/super_menu_state.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/super_menu/window_hub.h"
#include "uikit/div.h"

namespace qm::test {

uikit::AnyElement WindowHubProbe::render(uikit::Window& window,
                                         uikit::Context<WindowHubProbe>& cx) {
    // The element is built inside an update of the menu entity because both builders take the
    // view's own context, not the probe's. The optional carries it out and stays empty if the
    // callback does not run, which leaves a bare root.
    std::optional<uikit::AnyElement> hub;
    (void)menu.update(cx.app(), [&](SuperMenuView& view, uikit::Context<SuperMenuView>& mcx) {
        hub.emplace(content ? content(view, window, mcx)
                            : render_window_hub(view, window, mcx, frame));
    });
    uikit::Div root = uikit::div().id("probe").relative().size_full();
    if (hub) {
        root.child(std::move(*hub));
    }
    return root;
}

WindowHubTestHost::WindowHubTestHost(std::vector<HubDesktopWindow> windows, bool dark) {
    host = assemble_host_core(HostState{}, 0);
    host.layout = std::make_shared<const DataLayout>(make_data_layout(folder.path() / "root"));
    std::filesystem::create_directories(host.layout->root);
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    fakes.install(host);
    // Goes in after the fakes, so that these menu sessions are the ones the host ends up with.
    replace_service(host, &HostServices::menu_sessions,
                    std::shared_ptr<const MenuSessions>(std::make_shared<const HostMenuSessions>(
                        make_super_menu_parts(desktop.platform(), false))));
    // The process's own node invocation (a window node activates its window).
    auto services = std::make_shared<HostServices>(*host.services);
    // The host still points to the earlier set of services here, so the favorites are given the
    // new set explicitly.
    services->favorites = std::make_shared<const HostFavorites>(host, services);
    host.services = services;

    desktop.add_window({.handle = kHubEditor,
                        .rect = {0, 0, 800, 600},
                        .process_id = kHubEditorProcess,
                        .class_name = "Mousepad",
                        .title = "notes.txt - Mousepad"});
    platform::ProcessId process = kHubEditorProcess;
    for (const HubDesktopWindow& window : windows) {
        // Each window gets its own process through the pre-increment: with the editor at 4242, the
        // first has 4243 and the second 4244.
        desktop.add_window({.handle = window.handle,
                            .rect = {40, 40, 640, 480},
                            .process_id = ++process,
                            .class_name = window.class_name,
                            .title = window.title});
    }
    desktop.add_window({.handle = kHubMenuWindow,
                        .rect = {900, 0, 1200, 400},
                        .process_id = platform::SimDesktop::kOwnProcessId,
                        .tool_window = true,
                        .no_activate = true});
    desktop.set_foreground(kHubEditor);
    // The desktop's foreground window and the host's record of it are set separately, and both
    // must name the editor.
    host.foreground->handle_foreground_event(kHubEditor, true);

    auto tokens = load_design_tokens(assets::design_tokens_document());
    // A fatal assertion cannot be used in a constructor, so a failed load is recorded and the view
    // is built with default tokens.
    EXPECT_TRUE(tokens.has_value()) << (tokens ? "" : tokens.error());
    menu = app.make<SuperMenuView>([&](uikit::Context<SuperMenuView>&) {
        return SuperMenuView(core_super_menu_window_host(host), tokens.value_or(DesignTokens{}), dark);
    });
    (void)menu->update(app, [this](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
        // Needs a second update, since `menu` has no value until make returns. The view's handle
        // to itself is weak, so it does not keep its own entity alive.
        view.app = &app;
        view.self = menu->downgrade();
        view.core.window_handle = kHubMenuWindow;
    });
}

WindowHubTestHost::~WindowHubTestHost() {
    if (menu) {
        (void)menu->update(app, [](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
            // Runs while app and host still exist, as members are destroyed only after the
            // destructor's body.
            reset_super_menu_state(view);
        });
    }
}

void WindowHubTestHost::open_menu(std::string_view category) {
    auto opened = open_super_menu(HostSuperMenuCalls(host), category, "", 0, kHubEditor);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    {
        // The inner block releases the state lock before the menu's state is read back through the
        // service.
        auto state = host.state->lock();
        state->overlay_window = kHubMenuWindow;
        state->history_window_active = true;
    }
    const Json document = read_super_menu_state(*host.services->super_menu);
    ASSERT_TRUE(parse_super_menu_session_state(document)) << document.dump();
    on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        apply_super_menu_state(view, document, cx);
    });
}

std::vector<uikit::InspectedElement> WindowHubTestHost::draw_hub(float width, float height) {
    // The window is opened by the first draw and reused, so a later call's size reaches only the
    // hub's frame.
    if (!probe) {
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{0, 0}, {width, height}};
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        auto opened =
            app.open_window<WindowHubProbe>(options, [this](uikit::Window&, uikit::App& owner) {
                return owner.make<WindowHubProbe>([this](uikit::Context<WindowHubProbe>&) {
                    return WindowHubProbe{*menu, {}, {}};
                });
            });
        EXPECT_TRUE(opened.has_value());
        probe = *opened;
    }
    (void)probe->update(
        app, [&](WindowHubProbe& hub, uikit::Window&, uikit::Context<WindowHubProbe>& cx) {
            hub.frame = SuperMenuFrame{.width = width, .height = height, .bar_bottom = 100};
            hub.content = std::move(next_content_);
            // Cleared because a moved-from std::function has an unspecified value; an empty one
            // makes the next draw show the hub again.
            next_content_ = nullptr;
            cx.notify();
        });
    uikit::Window& window = *app.window_registry().find(probe->window_id());
    window.draw(app);
    drawn = window.inspect();
    return drawn;
}

std::vector<uikit::InspectedElement> WindowHubTestHost::draw(WindowHubProbe::Content content) {
    next_content_ = std::move(content);
    return draw_hub();
}

// Needs an earlier draw, which opens the probe's window.
uikit::RgbaImage WindowHubTestHost::pixels() {
    return app.window_registry().find(probe->window_id())->render_to_image();
}

// Returns a copy of the first element in `drawn` whose id ends with the suffix, so "panel" finds
// "hub-panel". The length check comes first because the subtraction would wrap for an id shorter
// than the suffix.
std::optional<uikit::InspectedElement> WindowHubTestHost::element(const std::string& id_suffix) {
    for (const uikit::InspectedElement& found : drawn) {
        if (found.id.size() >= id_suffix.size() &&
            found.id.compare(found.id.size() - id_suffix.size(), id_suffix.size(), id_suffix) ==
                0) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace qm::test
