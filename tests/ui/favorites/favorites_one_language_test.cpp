// The favorites page speaks one language at a time: every text it lays out in each of its
// states (the layouts with and without the folder sidebar and tree, an empty folder, a search
// without results, the Add and row menus, the list settings popover, the new-folder, rename,
// delete, move and collect dialogs with their refusals, a damaged favorites file) is in the UI
// language, in English and in Chinese, and after a live switch the open page redraws in the new
// one.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/one_language.h"
#include "tests/ui/favorites/favorites_view_fixture.h"

namespace qm::favorites_view_test {
namespace {

// What the store holds and the test types: the user's texts, shown as they are.
const std::vector<std::string> kContent = {
    "Inbox",    "Archive",   "Empty",         "Notes",      "welcome note", "old letter",
    "tax form", "apple pie", "banana bread",  "cherry jam", "loose end",    "zzqx",
    "zz",       "Collected", "words to keep", "Recipes"};

// A picture's file name for a state: its words joined by dashes.
std::string picture_name(std::string_view where) {
    std::string name = "one-language-";
    for (const char c : where)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '-';
    return name + ".png";
}

class OneLanguageFavorites : public FavoritesView,
                             public ::testing::WithParamInterface<UiLanguageCode> {
protected:
    void SetUp() override {
        FavoritesView::SetUp();
        (void)store_process_ui_language(GetParam(), nullptr);
        fixture_.status.desktop.display().set_monitors({platform::sim_monitor({0, 0, 1280, 800})});
        fixture_.status.desktop.set_cursor_position(ScreenPoint{200, 300});
        auto state = host_.state->lock();
        state->input_routing.history_window_visible = true;
    }

    // Draws the page (and the menu popup when one is shown) and checks what was laid out.
    void expect_drawn(test::DrawnTexts& drawn, std::string_view where) {
        draw();
        if (view().menu_open && view().menu_slot.window)
            (void)view().menu_slot.window->update(
                app_, [](ContextMenuPopup&, Window& w, Context<ContextMenuPopup>& cx) {
                    w.draw(cx.app());
                });
        drawn.expect_one_language(std::string("favorites page: ") + std::string(where), kContent);
        // The English pictures, to look at for cut or overlapping texts (144 dpi under
        // QT_SCALE_FACTOR=1.5).
        if (!process_ui_is_chinese()) {
            const auto image =
                window_.any()
                    .update(app_, [](Window& w, App&) { return w.render_to_image(); })
                    .value_or(uikit::RgbaImage{});
            EXPECT_TRUE(image.save_png((picture_dir() / picture_name(where)).string()));
        }
    }
    void close_dialog() {
        click("favorite-dialog-cancel");
        ASSERT_TRUE(wait_for([&] { return !view().dialog.open(); }));
    }
    void close_menu() {
        with_view([](View& v, Window&, Context<View>& cx) { close_favorites_menu(v, cx); });
        draw();
    }
    void search_for(std::string_view text) {
        focus_search();
        type_text(text);
        ASSERT_TRUE(settle([&] { return view().list.search_text == text; }));
    }
};

TEST_P(OneLanguageFavorites, EveryStateOfThePageIsInTheUiLanguage) {
    test::DrawnTexts drawn;
    open_page("/favorites");
    expect_drawn(drawn, "top level beside the folder sidebar");
    for (const FavoritesLayout layout :
         {FavoritesLayout::List, FavoritesLayout::Tree, FavoritesLayout::SidebarTree}) {
        use_layout(layout);
        expect_drawn(drawn, "layout " + std::to_string(static_cast<int>(layout)));
    }
    use_layout(FavoritesLayout::SidebarList);
    open("/favorites?folderId=" + empty_);
    expect_drawn(drawn, "empty folder");
    open("/favorites?folderId=" + notes_);
    expect_drawn(drawn, "folder of notes");

    // The menus.
    click("favorite-add");
    ASSERT_TRUE(view().menu_open) << view().notice.value_or("");
    expect_drawn(drawn, "Add menu");
    close_menu();
    for (const std::string& target : {notes_items_[0], notes_}) {
        with_view([&](View& v, Window& w, Context<View>& cx) {
            open_favorite_row_menu(v, target, w, cx);
        });
        ASSERT_TRUE(wait_for([&] { return view().menu_open; }));
        expect_drawn(drawn, target == notes_ ? "folder row menu" : "note row menu");
        close_menu();
    }

    // The list settings popover.
    click("favorite-list-settings");
    ASSERT_TRUE(view().list_settings_open);
    expect_drawn(drawn, "list settings popover");
    click("favorite-list-settings");

    // The dialogs, with their refusals.
    choose("new-folder");
    ASSERT_TRUE(wait_for([&] { return view().dialog.open() && name_input_focused(); }));
    expect_drawn(drawn, "new-folder dialog");
    type_text("   ");
    press("enter");
    expect_drawn(drawn, "new-folder dialog refusing an empty name");
    close_dialog();
    choose("rename", notes_items_[0]);
    ASSERT_TRUE(wait_for([&] { return view().dialog.open() && name_input_focused(); }));
    expect_drawn(drawn, "rename dialog");
    auto changed = update_favor_item(favorites_context(host_),
                                     Json{{"id", notes_items_[0]}, {"title", "apple pie"}});
    ASSERT_TRUE(changed.has_value());
    type_text("zz");
    press("enter");
    ASSERT_TRUE(settle());
    expect_drawn(drawn, "rename dialog after another window's change");
    close_dialog();
    choose("move", notes_items_[1]);
    ASSERT_TRUE(wait_for([&] { return view().dialog.open(); }));
    expect_drawn(drawn, "move dialog");
    close_dialog();
    open("/favorites");
    with_view([&](View& v, Window& w, Context<View>& cx) { delete_favorite(v, archive_, w, cx); });
    expect_drawn(drawn, "delete folder dialog");
    // The title holds the folder's name, so the check above takes it for content: its own words
    // and marks are checked here.
    const std::string title = text_of("favorite-dialog-title");
    EXPECT_EQ(title, GetParam() == UiLanguageCode::English ? "Delete folder \"Archive\"?"
                                                           : "删除收藏夹「Archive」？");
    close_dialog();
    FavorRecord record = build_text_favor_record("words to keep", notes_);
    record.name = "Collected";
    const std::string draft = create_collect_draft(favorites_context(host_), record);
    open("/favorites/new?draftId=" + draft);
    ASSERT_TRUE(wait_for([&] { return view().dialog.open(); }));
    expect_drawn(drawn, "collect dialog");
    close_dialog();

    // A search without results.
    search_for("zzqx");
    expect_drawn(drawn, "search without results");

    // The favorites file damaged outside the program: a reload keeps the rows and says why.
    open("/favorites?folderId=" + notes_);
    const std::filesystem::path config = host_.layout->configs / "FavorConfig.json";
    std::filesystem::create_directories(host_.layout->configs);
    std::ofstream(config) << "{\"RootChildren\": [";
    with_view([](View& v, Window& w, Context<View>& cx) {
        reload_favorites_view(v, kFavoritesReloadDelay, w, cx);
    });
    ASSERT_TRUE(settle());
    ASSERT_TRUE(view().notice.has_value());
    expect_drawn(drawn, "a damaged favorites file");
    std::filesystem::remove(config);
}

TEST_P(OneLanguageFavorites, AnOpenPageFollowsALiveSwitch) {
    test::DrawnTexts drawn;
    open_page("/favorites?folderId=" + notes_);
    click("favorite-list-settings");
    expect_drawn(drawn, "list settings popover before the switch");
    // As the settings change stores it: the setting and its resolution.
    (void)store_process_ui_language(
        GetParam() == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English,
        nullptr);
    with_view([](View&, Window& w, Context<View>&) { w.refresh(); });
    expect_drawn(drawn, "list settings popover after the switch");
    click("favorite-list-settings");
    open("/favorites?folderId=" + empty_);
    expect_drawn(drawn, "empty folder after the switch");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OneLanguageFavorites,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& p) {
                             return p.param == UiLanguageCode::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace qm::favorites_view_test
