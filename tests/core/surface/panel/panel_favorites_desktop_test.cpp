// A favorite pasted from the panel on a real X server (scripts/with-xvfb): the host runs over the
// X11 platform with a store of favorites, an xterm running `cat > FILE` is the application the
// user came from (its Ctrl+V pastes the CLIPBOARD), and what cat wrote is what the paste typed.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/host/host_core.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/favorites/panel/service/items/panel_favorites.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tests/core/input/service/x11_desktop_host.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

// The panel's window as the host registered it; it need not exist on the server, the session
// only compares it.
constexpr WindowHandle kPanelWindow = 0x7f00001;

class PanelFavoritesDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::open_x11_host(sim_, desktop_, host_));
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "panel-favorites" / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto opened = open_store_connection(folder / "userdata.db");
        ASSERT_TRUE(opened.has_value()) << display_core_error(opened.error());
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));

        xterm_ = std::make_unique<test::CheckedXterm>(test::XtermOptions{
            .klass = "QmPanelPaste",
            .resources = {"QmPanelPaste*VT100.translations: #override Ctrl <Key>v: "
                          "insert-selection(CLIPBOARD)"},
            .cat_into = folder / "typed.txt"});
        ASSERT_EQ(desktop_.windows->foreground_window(), xterm_->window());

        auto state = host_.state->lock();
        state->panel_window = kPanelWindow;
        state->history_window_active = true;
        state->surface_bookkeeping.panel_window_open = true;
        host_.panel->lock()->folder_id = "root";
        state->global_config.panel.file_default_click_action = "Paste";
        InputRoutingState& r = state->input_routing;
        host_.panel->lock()->window_visible = true;
        host_.panel->lock()->page_ready = true;
        host_.panel->lock()->fake_focus = true;
        r.keyboard_focus_surface = "panel";
    }

    void add_text_favorite(std::string id, std::string text) {
        FavorRecord record;
        record.id = std::move(id);
        record.parent_id = "root";
        record.name = "favorite";
        record.body_text = std::move(text);
        auto stored = insert_favor_item_row(*host_.store->lock(), record, -1);
        ASSERT_TRUE(stored.has_value()) << display_core_error(stored.error());
    }

    platform::SimDesktop sim_;
    platform::x11::X11Desktop desktop_;
    HostCore host_;
    std::unique_ptr<test::CheckedXterm> xterm_;
};

TEST_F(PanelFavoritesDesktop, AFavoriteFromTheMenuAndFromAClickLandsInTheTerminal) {
    add_text_favorite("menu", "FROM THE MENU\n");
    add_text_favorite("click", "FROM A CLICK\n");

    // The paste entry of the tile's menu, with the session captured strictly: the terminal in
    // front is the target.
    const auto strict = resolve_panel_paste_target(host_, std::nullopt, true);
    ASSERT_TRUE(strict.has_value()) << strict.error();
    ASSERT_TRUE(strict->target.has_value());
    EXPECT_EQ(strict->target->window, xterm_->window());
    const auto pasted = paste_favor_item_for_menu(host_, Json{{"id", "menu"}}, *strict);
    ASSERT_TRUE(pasted.has_value()) << pasted.error();
    EXPECT_TRUE(test::wait_for_file_content(xterm_->cat_file(), "FROM THE MENU\n"))
        << xterm_->typed();

    // A tile click with the paste click action.
    const auto loose = resolve_panel_paste_target(host_, std::nullopt, false);
    ASSERT_TRUE(loose.has_value()) << loose.error();
    const auto clicked =
        invoke_favorite_for_surface(host_, Json{{"favorId", "root"}, {"itemId", "click"}}, *loose);
    ASSERT_TRUE(clicked.has_value()) << clicked.error();
    EXPECT_EQ(clicked->dump(), R"({"action":"executed","navigateFolderId":null})");
    EXPECT_TRUE(test::wait_for_file_content(xterm_->cat_file(), "FROM THE MENU\nFROM A CLICK\n"))
        << xterm_->typed();
    EXPECT_EQ(test::command_output("xclip -selection clipboard -o"), "FROM A CLICK\n");
}

}  // namespace
}  // namespace qm
