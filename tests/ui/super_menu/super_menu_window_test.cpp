// The super-menu window as the history window's requests drive it, on the offscreen platform:
// a show for a menu that closed again makes no window, a show opens the window hidden and
// applies the host's session once, and the hide request resets the view.
#include <gtest/gtest.h>

#include "core/host/host_core.h"
#include "tests/ui/super_menu/super_menu_view_test_host.h"
#include "ui/super_menu/super_menu_window.h"

namespace qm::test {
namespace {

Json root_with(const char* id) {
    return menu_page({menu_node(id)});
}

TEST(SuperMenuWindow, AShowForAClosedMenuMakesNoWindow) {
    SuperMenuViewTestHost t;
    SuperMenuOverlayWindow menu(t.app, t.host, DesignTokens{});
    EXPECT_TRUE(menu.show(false).has_value());
    EXPECT_FALSE(menu.window().has_value());
    // Following the host and hiding touch no window either.
    menu.follow();
    menu.hide();
    EXPECT_FALSE(menu.window().has_value());
}

TEST(SuperMenuWindow, AShowOpensTheWindowHiddenAndAppliesTheSessionOnce) {
    SuperMenuViewTestHost t;
    t.host_shows("s1", 7, root_with("a"));
    SuperMenuOverlayWindow menu(t.app, t.host, DesignTokens{});
    const auto shown = menu.show(true);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    ASSERT_TRUE(menu.window().has_value());
    const uikit::WindowHandle<SuperMenuView> window = *menu.window();
    const SuperMenuView& view = window.root_view(t.app)->read(t.app);
    ASSERT_TRUE(view.core.session);
    EXPECT_EQ(view.core.session->session_id, "s1");
    EXPECT_TRUE(view.dark_mode);
    EXPECT_EQ(t.host.state->lock()->overlay_window, view.core.window_handle);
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

TEST(SuperMenuWindow, FollowingTheHostAdoptsAndDropsSessions) {
    SuperMenuViewTestHost t;
    t.host_shows("s1", 7, root_with("a"));
    SuperMenuOverlayWindow menu(t.app, t.host, DesignTokens{});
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

}  // namespace
}  // namespace qm::test
