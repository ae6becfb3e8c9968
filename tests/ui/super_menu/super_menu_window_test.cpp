// The super-menu window as the history window's requests drive it, on the offscreen platform:
// a show for a menu that closed again makes no window, a show opens the window hidden and
// applies the host's session once, and the hide request resets the view.
#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/host/host_handle.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/super_menu/super_menu_view_test_host.h"
#include "ui/app/window_hosts/core_super_menu_host.h"
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/super_menu/super_menu_window.h"

namespace qm::test {
namespace {

Json root_with(const char* id) {
    return menu_page({menu_node(id)});
}

// The program's validated tokens, which the overlay draws with.
DesignTokens shipped_tokens() {
    return load_design_tokens(assets::design_tokens_document()).value();
}

TEST(SuperMenuWindow, AShowForAClosedMenuMakesNoWindow) {
    SuperMenuViewTestHost t;
    SuperMenuOverlayWindow menu(t.app, core_super_menu_window_host(t.host), shipped_tokens(),
                                core_super_menu_host_operations(t.host));
    EXPECT_TRUE(menu.show(false).has_value());
    EXPECT_FALSE(menu.window().has_value());
    // Following the host and hiding touch no window either.
    menu.follow();
    menu.hide();
    EXPECT_FALSE(menu.window().has_value());
}

// Made ahead, the window stays hidden and without a session, its handle known to the host; the
// first show then uses that window and opens no other.
TEST(SuperMenuWindow, AWindowMadeAheadIsTheOneTheFirstShowUses) {
    SuperMenuViewTestHost t;
    SuperMenuOverlayWindow menu(t.app, core_super_menu_window_host(t.host), shipped_tokens(),
                                core_super_menu_host_operations(t.host));
    const auto made = menu.make_ahead();
    ASSERT_TRUE(made.has_value()) << made.error();
    ASSERT_TRUE(menu.window().has_value());
    const uikit::WindowHandle<SuperMenuView> window = *menu.window();
    EXPECT_FALSE(window.root_view(t.app)->read(t.app).core.session);
    EXPECT_EQ(overlay_window_handle(t.host),
              window.root_view(t.app)->read(t.app).core.window_handle);
    // Following the host while no menu shows changes nothing; making it again neither.
    menu.follow();
    ASSERT_TRUE(menu.make_ahead().has_value());
    EXPECT_EQ(*menu.window(), window);
    EXPECT_FALSE(window.root_view(t.app)->read(t.app).core.session);

    t.host_shows("s1", 7, root_with("a"));
    ASSERT_TRUE(menu.show(false).has_value());
    EXPECT_EQ(*menu.window(), window);
    ASSERT_TRUE(window.root_view(t.app)->read(t.app).core.session);
    EXPECT_EQ(window.root_view(t.app)->read(t.app).core.session->session_id, "s1");
}

TEST(SuperMenuWindow, AShowOpensTheWindowHiddenAndAppliesTheSessionOnce) {
    SuperMenuViewTestHost t;
    t.host_shows("s1", 7, root_with("a"));
    SuperMenuOverlayWindow menu(t.app, core_super_menu_window_host(t.host), shipped_tokens(),
                                core_super_menu_host_operations(t.host));
    const auto shown = menu.show(true);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    ASSERT_TRUE(menu.window().has_value());
    const uikit::WindowHandle<SuperMenuView> window = *menu.window();
    const SuperMenuView& view = window.root_view(t.app)->read(t.app);
    ASSERT_TRUE(view.core.session);
    EXPECT_EQ(view.core.session->session_id, "s1");
    EXPECT_TRUE(view.dark_mode);
    EXPECT_EQ(overlay_window_handle(t.host), view.core.window_handle);
    const std::uint64_t generation = view.reset_generation;
    // The second show of the same session applies nothing and opens no other window.
    EXPECT_TRUE(menu.show(false).has_value());
    EXPECT_EQ(*menu.window(), window);
    EXPECT_EQ(window.root_view(t.app)->read(t.app).reset_generation, generation);
    EXPECT_FALSE(window.root_view(t.app)->read(t.app).dark_mode);

    // The host closes the menu: its hide request resets the view; the window stays.
    t.host_closes();
    menu.hide();
    EXPECT_FALSE(window.root_view(t.app)->read(t.app).core.session);
    EXPECT_EQ(*menu.window(), window);
}

TEST(SuperMenuWindow, APlacementWithoutAnOwnerIsRefusedIntoTheStatusLine) {
    SuperMenuViewTestHost t;
    t.host_shows("s1", 7, root_with("a"));
    SuperMenuOverlayWindow menu(t.app, core_super_menu_window_host(t.host), shipped_tokens(),
                                core_super_menu_host_operations(t.host));
    ASSERT_FALSE(history_window_handle(t.host).has_value());
    const auto shown = menu.show(false);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    const uikit::WindowHandle<SuperMenuView> window = *menu.window();
    // The native placement runs after the show and refuses; the next pass shows why.
    EXPECT_TRUE(t.wait_until([&] {
        menu.follow();
        return !super_menu_status(window.root_view(t.app)->read(t.app)).empty();
    }));
    EXPECT_EQ(super_menu_status(window.root_view(t.app)->read(t.app)),
              "Overlay owner or geometry is invalid.");
    EXPECT_FALSE(window.root_view(t.app)->read(t.app).core.session->session_id.empty());
}

TEST(SuperMenuWindow, FollowingTheHostAdoptsAndDropsSessions) {
    SuperMenuViewTestHost t;
    t.host_shows("s1", 7, root_with("a"));
    SuperMenuOverlayWindow menu(t.app, core_super_menu_window_host(t.host), shipped_tokens(),
                                core_super_menu_host_operations(t.host));
    const auto shown = menu.show(false);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    const uikit::WindowHandle<SuperMenuView> window = *menu.window();
    t.host_shows("s2", 8, root_with("b"));
    menu.follow();
    const SuperMenuView& view = window.root_view(t.app)->read(t.app);
    ASSERT_TRUE(view.core.session);
    EXPECT_EQ(view.core.session->session_id, "s2");
    EXPECT_EQ(menu_node_id(view.columns.at(0).items.at(0)), "b");
    t.host_closes();
    menu.follow();
    EXPECT_FALSE(window.root_view(t.app)->read(t.app).core.session);
}

TEST(SuperMenuWindow, ARunningSwitchKeepsItsOwnSessionFromTheFollowingPass) {
    SuperMenuViewTestHost t;
    t.host_shows("s1", 7, root_with("a"));
    SuperMenuOverlayWindow menu(t.app, core_super_menu_window_host(t.host), shipped_tokens(),
                                core_super_menu_host_operations(t.host));
    const auto shown = menu.show(false);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    const uikit::WindowHandle<SuperMenuView> window = *menu.window();
    t.sessions->switch_gate.close();
    (void)window.update(t.app,
                        [](SuperMenuView& view, uikit::Window&, uikit::Context<SuperMenuView>& cx) {
                            select_super_menu_category(view, MenuCategory::Text, cx);
                        });
    ASSERT_TRUE(t.wait_until([&] { return t.sessions->switch_gate.arrived() == 1; }));
    // The host moved the same session on meanwhile: the switch, not the pass, applies it.
    t.host_shows("s1", 8, root_with("b"));
    menu.follow();
    EXPECT_EQ(window.root_view(t.app)->read(t.app).core.session->generation, 7U);
    // A document of another session is applied at once.
    t.host_shows("s9", 9, root_with("c"));
    menu.follow();
    EXPECT_EQ(window.root_view(t.app)->read(t.app).core.session->session_id, "s9");
    t.sessions->switch_gate.open();
}

TEST(SuperMenuWindow, AValueDragRenewsThePointerReportOnEveryPass) {
    SuperMenuViewTestHost t;
    t.host_shows("s1", 7, root_with("a"));
    SuperMenuOverlayWindow menu(t.app, core_super_menu_window_host(t.host), shipped_tokens(),
                                core_super_menu_host_operations(t.host));
    const auto shown = menu.show(false);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    const uikit::WindowHandle<SuperMenuView> window = *menu.window();
    const auto transition = [&] {
        return t.host.services->super_menu->lock()->super_menu.transition;
    };
    menu.follow();
    EXPECT_NE(transition(), "contentPointer");
    (void)window.update(t.app, [](SuperMenuView& view, uikit::Window&, auto&) {
        view.values.value_drag = MenuValueDrag{.session = *view.core.session,
                                               .node = menu_node("v"),
                                               .reset_generation = view.reset_generation};
    });
    menu.follow();
    EXPECT_EQ(transition(), "contentPointer");
    // A drag of an earlier reset renews nothing.
    t.host.services->super_menu->lock()->super_menu.transition = "show";
    (void)window.update(t.app, [](SuperMenuView& view, uikit::Window&, auto&) {
        --view.values.value_drag->reset_generation;
    });
    menu.follow();
    EXPECT_EQ(transition(), "show");
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

TEST(SuperMenuWindow, TheWindowIsCutToTheOutermostPanelsInsideTheOverlay) {
    const auto element = [](std::string id, float x, float y, float w, float h) {
        return uikit::InspectedElement{.id = std::move(id),
                                       .bounds = uikit::Bounds{{x, y}, {w, h}},
                                       .background = {},
                                       .text = {}};
    };
    const std::vector<uikit::InspectedElement> frame = {
        element("super-menu-overlay", 0, 0, 1280, 800),
        element("super-menu-overlay/super-categories", 310, 100, 660, 108),
        element("super-menu-overlay/super-categories/super-cat-window", 324, 112, 90, 84),
        element("super-menu-overlay/super-column.0", 300, 230, 280, 200),
        element("super-menu-overlay/super-column.0/super-more.0", 305, 400, 270, 20),
        element("super-menu-overlay/super-status", 0, 0, 0, 18),  // nothing drawn
        element("other-window-root/panel", 5, 5, 10, 10),
    };
    const std::vector<uikit::Bounds> panels = super_menu_panel_bounds(frame);
    ASSERT_EQ(panels.size(), 2U);
    EXPECT_EQ(panels[0], (uikit::Bounds{{310, 100}, {660, 108}}));
    EXPECT_EQ(panels[1], (uikit::Bounds{{300, 230}, {280, 200}}));
    EXPECT_TRUE(super_menu_panel_bounds({element("super-menu-overlay", 0, 0, 9, 9)}).empty());

    // The window hub is no panel of its own: its cards and its action panel are.
    const std::vector<uikit::Bounds> hub = super_menu_panel_bounds({
        element("super-menu-overlay/super-window-hub", 240, 216, 800, 380),
        element("super-menu-overlay/super-window-hub/super-window-card.0", 495, 250, 290, 196),
        element("super-menu-overlay/super-window-hub/super-window-card.0/title", 495, 250, 290, 20),
        element("super-menu-overlay/super-window-hub/super-window-actions", 410, 466, 460, 68),
    });
    ASSERT_EQ(hub.size(), 2U);
    EXPECT_EQ(hub[0], (uikit::Bounds{{495, 250}, {290, 196}}));
    EXPECT_EQ(hub[1], (uikit::Bounds{{410, 466}, {460, 68}}));
}

}  // namespace
}  // namespace qm::test
