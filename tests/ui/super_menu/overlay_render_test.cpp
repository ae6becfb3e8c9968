// The super-menu overlay as drawn offscreen from a host's menu state: the category bar and its
// tabs, each column category's columns with their rows in both themes and both languages, the
// notes of empty, loading and failed columns, "load more", the status line, the custom
// directories button, the entry animation, the backdrop that closes the menu and the content
// that does not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/service/ui_language_service.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/ui/super_menu/overlay_test_support.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/super_menu_render.h"
#include "ui/theme/theme_colors.h"

namespace qm::super_menu_test {
namespace {

// Drives the real overlay view in an offscreen window and checks the elements it draws, along with
// the host and view state left behind by input. Most tests open the window, let the fixture's show
// put a session in the host and copy that state into the view, then settle so that the entry
// animation is over before places are measured. Some edit the view's columns directly to get
// states the session object does not carry, and some call the host's own show so that host and
// view disagree. Colours are compared through the theme's tokens, since the drawn values may
// differ by rounding.
bool same_color(std::optional<uikit::Rgba> drawn, std::string_view token) {
    // An element drawn without a background matches no token, so a missing fill fails the
    // expectation instead of reading an empty optional.
    if (!drawn) {
        return false;
    }
    const uikit::Rgba expected = theme_color_rgba(token);
    // Channels are compared as rounded 8-bit steps: 0.5 becomes lround(127.5) = 128.
    const auto channel = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    // One step of difference per channel is accepted, so 128 matches 129 but not 130. Alpha is not
    // compared: a translucent fill of the right hue would pass too.
    return std::abs(channel(drawn->r) - channel(expected.r)) <= 1 &&
           std::abs(channel(drawn->g) - channel(expected.g)) <= 1 &&
           std::abs(channel(drawn->b) - channel(expected.b)) <= 1;
}

// One menu to draw. A node's index in root is also the number in its element id, so the order of
// the nodes matters to the checks.
struct CategoryCase {
    std::string_view category;
    std::vector<Json> root;
};

// Each category mixes node kinds and roles. In the file menu the separator sits at index 2, so
// "super-node.2" must be missing while the report after it is still "super-node.3": a separator
// uses up an index without giving a row.
std::vector<CategoryCase> category_cases() {
    return {
        {"file",
         {menu_node("recent", "最近文件 Recent files", Json{{"kind", "Folder"}, {"role", "file"}}),
          menu_node("docs", "Documents",
                    Json{{"kind", "Folder"}, {"payload", {{"path", "/home/u/Documents"}}}}),
          menu_node("sep", "", Json{{"kind", "Separator"}}),
          menu_node("report", "report-2026.pdf", Json{{"role", "file"}}),
          menu_node("settings", "File menu settings", Json{{"role", "setting"}})}},
        {"favor",
         {menu_node("f1", "Greeting 你好", Json{{"role", "text"}}),
          menu_node("folder", "Work snippets", Json{{"kind", "Folder"}}),
          menu_node("off", "Disabled entry", Json{{"isEnabled", false}})}},
        {"bookmarks",
         {menu_node("b1", "Project board", Json{{"role", "bookmark"}}),
          menu_node("b2", "Search engine", Json{{"role", "favor-link"}, {"hasContextMenu", true}}),
          menu_node("bf", "Toolbar", Json{{"kind", "Folder"}, {"role", "bookmarks"}})}},
        {"text",
         {menu_node("t1", "Upper case", Json{{"role", "text-action"}}),
          menu_node("t2", "Trim lines", Json{{"role", "text-action"}}),
          menu_node("chk", "Keep formatting",
                    Json{{"kind", "Check"}, {"check", {{"isChecked", true}}}})}},
    };
}

using OverlayRender = OverlayFixture;

TEST_F(OverlayRender, WithoutASessionTheOverlayIsEmptyAndIgnoresInput) {
    open_overlay();
    draw();
    const auto elements = inspect();
    ASSERT_EQ(elements.size(), 1U);
    EXPECT_EQ(elements[0].id, "super-menu-overlay");
    // This goes to the host alone, not through the fixture's show, so the host is open while the
    // view still has no session. A press that closed the menu here would have acted without
    // knowing which session it belongs to.
    host_.show(std::string(kSessionId), kGeneration, menu_session_object("favor", {}), {});
    press({200, 200}, uikit::MouseButton::Left);
    EXPECT_TRUE(host_.open());  // the press found no session of the view to end
}

// Runs 2 themes x 2 languages x 4 categories = 16 rounds in one window, so a round also shows that
// nothing of the previous theme, language or category is left over.
TEST_F(OverlayRender, EachColumnCategoryInBothThemesAndLanguages) {
    open_overlay();
    // Incremented before use: the first round shows generation 8 and the last one 23.
    std::uint32_t generation = kGeneration;
    for (const bool dark : {false, true}) {
        for (const UiLanguageCode language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            for (const CategoryCase& c : category_cases()) {
                const bool chinese = language == UiLanguageCode::Chinese;
                SCOPED_TRACE(testing::Message() << c.category << (dark ? " dark " : " light ")
                                                << (chinese ? "zh" : "en"));
                // The language has to be in place before show draws the frame, and it must last
                // until the window title is read below, which takes it from the process and not
                // from the view.
                const test::ScopedProcessLanguage scoped(language);
                // The window was opened light. The flag is set without a notify because the show
                // that follows draws a frame anyway.
                with_view([dark](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
                    view.dark_mode = dark;
                });
                const ThemeTokens& theme = dark ? tokens_.themes.dark : tokens_.themes.light;
                // Every round is a new generation of the host's menu: the view starts over.
                show(menu_session_object(c.category, c.root), MenuPlace{400, 380},
                     std::string(kSessionId), ++generation);
                // Without this the column would still be 4 px left of its place and the check for
                // x = 400 would fail.
                settle();

                EXPECT_EQ(super_menu_window_title(),
                          chinese ? "Quillmarsh · 超级菜单" : "Quillmarsh · Super menu");
                const auto bar = element("super-categories");
                EXPECT_TRUE(same_color(bar.background, theme.surface));
                const auto active = element("super-cat-" + std::string(c.category));
                EXPECT_TRUE(same_color(active.background, theme.tab_active));
                EXPECT_TRUE(same_color(element("super-cat-window").background, theme.surface));
                EXPECT_EQ(element("super-cat-label-bookmarks").text.value_or(""),
                          chinese ? "书签" : "Bookmarks");
                EXPECT_EQ(element("super-cat-label-clipboard").text.value_or(""),
                          chinese ? "剪贴板" : "Clipboard");

                const auto column = element("super-column.0");
                EXPECT_FLOAT_EQ(column.bounds.origin.x, 400);
                EXPECT_FLOAT_EQ(column.bounds.origin.y, 380);
                // The file menu has the narrower column: 240 against 280 for the other three.
                EXPECT_FLOAT_EQ(column.bounds.size.width, c.category == "file" ? 240 : 280);
                EXPECT_TRUE(same_color(column.background, theme.surface));
                for (std::size_t i = 0; i < c.root.size(); ++i) {
                    // A node without a "kind" yields the empty string here and so counts as an
                    // ordinary row that must be drawn.
                    const bool separator = c.root[i].value("kind", "") == "Separator";
                    EXPECT_EQ(find("super-node." + std::to_string(i)).has_value(), !separator) << i;
                }
                // Checked in both directions: the button has to be there for the file menu and
                // absent for every other category in the table.
                EXPECT_EQ(find("super-custom-dirs-button").has_value(), c.category == "file");
                if (c.category == "file") {
                    EXPECT_EQ(element("super-custom-dirs-button").text.value_or(""),
                              chinese ? "管理自定义目录" : "Manage custom directories");
                    // Row 0 of the file menu is the "recent" folder, hence the expand arrow.
                    EXPECT_TRUE(find("super-expand.0").has_value());
                }
                // Gives names such as "file-dark-zh.png", one picture per round, so no round
                // overwrites another. A picture that cannot be written fails the test.
                save(std::string(c.category) + (dark ? "-dark-" : "-light-") +
                     (chinese ? "zh" : "en") + ".png");
            }
        }
    }
}

TEST_F(OverlayRender, RowsShowTheirLabelTheCheckMarkAndTheirSizes) {
    const test::ScopedProcessLanguage scoped(UiLanguageCode::English);
    open_overlay();
    // The style asks for font size 8, yet the heights below are those of font 10. The value node's
    // 128 out of 255 is 50.2 %, which is why its text is searched for "50%".
    show(
        menu_session_object(
            "favor",
            {menu_node("a", "Plain"),
             menu_node(
                 "max", "Maximize",
                 Json{{"kind", "Check"}, {"role", "window-max"}, {"check", {{"isChecked", true}}}}),
             menu_node("b", "Folder", Json{{"kind", "Folder"}}),
             menu_node("v", "Opacity",
                       Json{{"kind", "Value"},
                            {"hasChildren", true},
                            {"value", {{"min", 0}, {"max", 255}, {"current", 128}}}})},
            Json{{"menuFontSize", 8}}),
        MenuPlace{100, 500});
    settle();
    // Font 10 (line 12.5): each row is 8 more than its tallest part: the 16 px icon (a window
    // toggle has one beside its check mark), the expand arrow's pill (12.5 + 10), the 22 px
    // slider.
    const auto plain = element("super-node.0");
    EXPECT_EQ(plain.text.value_or(""), "Plain");
    // 16 + 8 = 24 for the icon rows. The folder row gets 22.5 + 8 = 30.5 from its arrow and the
    // value row 22 + 8 = 30 from its slider.
    EXPECT_FLOAT_EQ(plain.bounds.size.height, 24);
    EXPECT_FLOAT_EQ(element("super-node.1").bounds.size.height, 24);
    EXPECT_FLOAT_EQ(element("super-node.2").bounds.size.height, 30.5f);
    EXPECT_FLOAT_EQ(element("super-node.3").bounds.size.height, 30);
    EXPECT_FLOAT_EQ(element("super-expand.2").bounds.size.height, 22.5f);
    // Rows are stacked without a gap: the second one starts exactly where the first one ends.
    EXPECT_FLOAT_EQ(element("super-node.1").bounds.origin.y,
                    plain.bounds.origin.y + plain.bounds.size.height);
    // 280 - 10 - 2 = 268: the row fills the column except for 6 px on either side.
    EXPECT_FLOAT_EQ(plain.bounds.size.width, 280 - 2 * 5 - 2);
    // A checked toggle keeps its title: the mark says it holds.
    EXPECT_EQ(element("super-node.1").text.value_or(""), "✓\nMaximize");
    EXPECT_TRUE(find("super-expand.2").has_value());
    // A value node has its value text and slider, never an expand arrow.
    EXPECT_EQ(element("super-node.3").text.value_or("").find("50%") != std::string::npos, true);
    const auto slider = element("super-value-slider.3");
    EXPECT_FLOAT_EQ(slider.bounds.size.width, 96);
    EXPECT_FLOAT_EQ(slider.bounds.size.height, 22);
    // The node says "hasChildren", so this shows that the Value kind wins over that flag.
    EXPECT_FALSE(find("super-expand.3").has_value());
}

// A message of many lines is read whole: the empty column is as tall as its wrapped note and
// holds nothing it does not show; a failure under rows too.
TEST_F(OverlayRender, AColumnIsTallEnoughForItsWholeNote) {
    const test::ScopedProcessLanguage scoped(UiLanguageCode::English);
    open_overlay();
    show(menu_session_object("text", {}), MenuPlace{300, 200});
    settle();
    const std::string sentence = "This column has nothing to show, and here is why at length. ";
    // The long messages are written straight into the view's columns. Column 0 is the empty one
    // made from the session; the failed one pushed after it becomes column 1 and has a row above
    // its note.
    with_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        view.columns[0].message = sentence + sentence + sentence + sentence;
        MenuColumn failed = build_menu_column("n", kMenuChildrenMode,
                                              menu_page({menu_node("x", "X")}, std::nullopt), 220);
        failed.status = "Error";
        failed.message = sentence + sentence + sentence;
        view.columns.push_back(std::move(failed));
        // The columns were changed behind the view's back, so it has to be told that it needs a
        // new frame.
        cx.notify();
    });
    settle();
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
        for (std::size_t index = 0; index < view.columns.size(); ++index) {
            SCOPED_TRACE(index);
            const uikit::ScrollHandle& scroll = view.columns[index].scroll;
            // The scroll handle's sizes come from the frame just drawn. Content above 90 px proves
            // that the note wrapped, and content no taller than the visible part (half a pixel
            // allowed) proves that there is nothing left to scroll to.
            EXPECT_GT(scroll.content_size().height, 90);  // several lines
            EXPECT_LE(scroll.content_size().height, scroll.bounds().size.height + 0.5f);
        }
    });
}

TEST_F(OverlayRender, NotesOfEmptyLoadingAndFailedColumnsAndLoadMore) {
    const test::ScopedProcessLanguage scoped(UiLanguageCode::English);
    open_overlay();
    show(menu_session_object("text", {}), MenuPlace{300, 500});
    settle();
    // The session's page has an empty message, so the column falls back to its own text. Once a
    // message is set below, that text replaces it.
    EXPECT_EQ(element("super-column.0").text.value_or(""), "No menu items");

    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        view.columns[0].message = "Nothing here";
        // A null page gives a column without rows, so the failure's message is all the text it
        // has.
        MenuColumn failed = build_menu_column("n", kMenuChildrenMode, Json(), 520);
        failed.status = "Error";
        failed.message = "Node not found";
        view.columns.push_back(std::move(failed));
        MenuColumn loading = build_menu_column("m", kMenuChildrenMode, Json(), 540);
        loading.loading = true;
        // The column is loading and has a cursor as well. "Loading…" must win over the invitation
        // to scroll, which column 3 shows with a cursor but no load running.
        loading.next_cursor = "c2";
        view.columns.push_back(std::move(loading));
        MenuColumn more = build_menu_column(
            "k", kMenuChildrenMode, menu_page({menu_node("x", "X")}, std::string("c1")), 560);
        view.columns.push_back(std::move(more));
        cx.notify();
    });
    settle();
    EXPECT_EQ(element("super-column.0").text.value_or(""), "Nothing here");
    // A failed empty column says why once, in the error colour.
    EXPECT_EQ(element("super-column.1").text.value_or(""), "Node not found");
    EXPECT_EQ(element("super-more.2").text.value_or(""), "Loading…");
    EXPECT_EQ(element("super-more.3").text.value_or(""), "Scroll down to load more");
    // 1 row + 16 + 34 = 78 high at most, and 70 at least by the count.
    EXPECT_LE(element("super-column.3").bounds.size.height, 78.01f);

    // Nothing in the view changes here, only the process language. The new labels in the next
    // frame show that these texts are looked up while drawing and not stored in the column.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(element("super-more.2").text.value_or(""), "加载中…");
    EXPECT_EQ(element("super-more.3").text.value_or(""), "向下滚动加载更多");
}

TEST_F(OverlayRender, ALongColumnBuildsTheRowsNearItsVisiblePartAndScrollsToItsEnd) {
    std::vector<Json> items;
    for (int i = 0; i < 3000; ++i) {
        // Indices 25, 75, ... 2975 are separators: 60 of them, leaving 2940 rows. Index 2999 is an
        // ordinary row, so the last element can be looked up by its id.
        items.push_back(i % 50 == 25
                            ? menu_node("s" + std::to_string(i), "", Json{{"kind", "Separator"}})
                            : menu_node("n" + std::to_string(i), "Entry " + std::to_string(i)));
    }
    open_overlay();
    show(menu_session_object("favor", std::move(items)), MenuPlace{400, 380});
    settle();
    // Only rows close to the visible part become elements. Row 500 is checked as well as row 2999,
    // so building a large part of the list would fail too.
    EXPECT_TRUE(find("super-node.0").has_value());
    EXPECT_FALSE(find("super-node.2999").has_value());
    EXPECT_FALSE(find("super-node.500").has_value());
    // Scrolled to the end (the spacers keep the whole height), the last row ends at the bottom.
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        // Offsets are negative when scrolled down, so the end of the list is minus the largest
        // offset.
        view.columns[0].scroll.set_offset({0, -view.columns[0].scroll.max_offset().height});
        cx.notify();
    });
    draw();
    draw();
    // The first row must be gone again: rows left behind by scrolling are dropped, not collected.
    EXPECT_FALSE(find("super-node.0").has_value());
    const auto last = element("super-node.2999");
    const auto column = element("super-column.0");
    EXPECT_NEAR(last.bounds.origin.y + last.bounds.size.height,
                column.bounds.origin.y + column.bounds.size.height - 6, 0.5);
    // The full height follows from the counts: 2940 x 24.25 = 71295 for rows, 60 x 7 = 420 for
    // separators and 10 more, 71725 in all. The visible part is the column's height less 2, and
    // the difference is how far it can scroll.
    EXPECT_NEAR(view().columns[0].scroll.max_offset().height,
                2940 * 24.25 + 60 * 7 + 10 - column.bounds.size.height + 2, 0.5);
}

TEST_F(OverlayRender, TheLoadMoreRowEndsALongColumnAtItsFullHeight) {
    const test::ScopedProcessLanguage scoped(UiLanguageCode::English);
    std::vector<Json> items;
    for (int i = 0; i < 60; ++i) {
        items.push_back(menu_node("n" + std::to_string(i), "Entry " + std::to_string(i)));
    }
    open_overlay();
    // The cursor "c2" is what gives the column its "load more" row after the 60 entries.
    show(menu_session_object("favor", std::move(items), Json::object(), std::string("c2")),
         MenuPlace{400, 380});
    settle();
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        view.columns[0].scroll.set_offset({0, -view.columns[0].scroll.max_offset().height});
        cx.notify();
    });
    draw();
    draw();
    const auto more = element("super-more.0");
    const auto column = element("super-column.0");
    EXPECT_EQ(more.text.value_or(""), "Scroll down to load more");
    EXPECT_GE(more.bounds.size.height, 26);  // a line and its 10 px padding
    // The "load more" row ends 6 px above the column's edge, just as the last entry does in a list
    // without a cursor. If the height kept for it were wrong, it would end elsewhere.
    EXPECT_NEAR(more.bounds.origin.y + more.bounds.size.height,
                column.bounds.origin.y + column.bounds.size.height - 6, 0.5);
}

TEST_F(OverlayRender, StatusLineShowsTheMessageAboveTheBottom) {
    // The window is 560 high while the default work area stays at 600. The expected 560 - 100 =
    // 460 therefore ties the line to the window and not to the work area.
    open_overlay({800, 560});
    Json session = menu_session_object("favor", {menu_node("a", "A")});
    session["message"] = "Could not read the bookmarks";
    show(session);
    const auto status = element("super-menu-status");
    EXPECT_EQ(status.text.value_or(""), "Could not read the bookmarks");
    EXPECT_FLOAT_EQ(status.bounds.origin.y, 460);  // H - 100
    // Under the category bar, as wide as it: 660, or what the tabs' labels need (the English
    // ones at 16 px need more), within 12 px of the viewport's edges.
    const auto bar = element("super-categories");
    EXPECT_FLOAT_EQ(status.bounds.origin.x, bar.bounds.origin.x);
    EXPECT_FLOAT_EQ(status.bounds.size.width, bar.bounds.size.width);
    // With 12 px free on both sides of 800, the bar may be anything from 660 to 776 wide.
    EXPECT_GE(bar.bounds.size.width, 660);
    EXPECT_GE(bar.bounds.origin.x, 12);
    EXPECT_LE(bar.bounds.origin.x + bar.bounds.size.width, 800 - 12);
}

TEST_F(OverlayRender, ColumnsEnterWithASlideUnlessMotionIsReduced) {
    open_overlay();
    show(menu_session_object("favor", {menu_node("a", "A")}), MenuPlace{400, 380});
    // The first frame stands 4 px left of the place, the settled one at it.
    EXPECT_FLOAT_EQ(element("super-column.0").bounds.origin.x, 396);
    // Time moves only when the test advances it, so the first frame stood at exactly 396, and 60
    // ms later the column must be strictly between start and end.
    clock_.advance(std::chrono::milliseconds(60));
    draw();
    const float halfway = element("super-column.0").bounds.origin.x;
    EXPECT_GT(halfway, 396);
    EXPECT_LT(halfway, 400);
    settle();
    EXPECT_FLOAT_EQ(element("super-column.0").bounds.origin.x, 400);
    // A page that replaces the column keeps its identity: no second entry.
    with_view([](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        // The frame after this is drawn without settling. A column treated as new would start its
        // slide again and be caught at 396.
        view.columns[0].items.push_back(menu_node("b", "B"));
        cx.notify();
    });
    draw();
    EXPECT_FLOAT_EQ(element("super-column.0").bounds.origin.x, 400);
}

// The clock is not advanced, so the very first frame already has to be at the final place, where
// the animated column would stand at 396.
TEST_F(OverlayRender, ReducedMotionDrawsTheColumnAtOnce) {
    const widgets_test::ReducedMotionEnv reduced(true);
    open_overlay();
    show(menu_session_object("favor", {menu_node("a", "A")}), MenuPlace{400, 380});
    EXPECT_FLOAT_EQ(element("super-column.0").bounds.origin.x, 400);
}

TEST_F(OverlayRender, ABackdropPressEndsTheSessionAndResetsTheView) {
    open_overlay();
    show(menu_session_object("favor", {menu_node("a", "A")}), MenuPlace{400, 380});
    settle();
    // Content keeps the menu open: a tab (left button), the column and a row (both buttons).
    mouse_down(center(element("super-cat-text").bounds), uikit::MouseButton::Left);
    // Only the button going down is sent. A release would complete a click on the tab or the row
    // and could change the menu for reasons other than the backdrop.
    for (const auto button : {uikit::MouseButton::Left, uikit::MouseButton::Right}) {
        mouse_down(center(element("super-column.0").bounds), button);
        mouse_down(center(element("super-node.0").bounds), button);
    }
    EXPECT_TRUE(host_.open());
    EXPECT_TRUE(view().core.session.has_value());

    // Between two tabs (the bar's gap) is backdrop.
    const auto favor = element("super-cat-favor");
    // A point 8 px to the right of the tab and halfway down it: level with the bar's tabs, yet on
    // none of them.
    const uikit::Point gap{favor.bounds.origin.x + favor.bounds.size.width + 8,
                           favor.bounds.origin.y + favor.bounds.size.height / 2};
    // Read before the press, because the reset is recognised by this number growing.
    const std::uint64_t generation = view().reset_generation;
    press(gap, uikit::MouseButton::Left);
    EXPECT_FALSE(host_.open());
    EXPECT_FALSE(view().core.session.has_value());
    EXPECT_TRUE(view().columns.empty());
    EXPECT_GT(view().reset_generation, generation);
    // Back to the lone root element, the same frame as before any session was shown.
    EXPECT_EQ(inspect().size(), 1U);
}

TEST_F(OverlayRender, KeysWithoutModifiersReachTheMenuAndEscapeClosesIt) {
    open_overlay();
    show(menu_session_object("favor", {menu_node("a", "A")}), MenuPlace{400, 380});
    // Key events go to the focused element, so the view's own focus handle has to be focused
    // before any key is sent.
    with_view([this](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
        view.focus->focus(window());
    });
    draw();
    // Returns whether the key was handled, which the checks use to tell a key the menu took from
    // one it let pass.
    const auto key = [this](std::string name, uikit::Modifiers modifiers) {
        uikit::KeyDownEvent down;
        down.keystroke.key = std::move(name);
        down.keystroke.modifiers = modifiers;
        return window().dispatch_input(down, app_);
    };
    // With a modifier held the key is not the menu's.
    EXPECT_FALSE(key("escape", uikit::Modifiers{.control = true}));
    // The refused key must leave both sides untouched. It is tried before the plain Escape because
    // that one ends the session.
    EXPECT_TRUE(host_.open());
    EXPECT_TRUE(view().core.session.has_value());
    // Escape ends the session and resets the view.
    EXPECT_TRUE(key("escape", {}));
    EXPECT_FALSE(host_.open());
    EXPECT_FALSE(view().core.session.has_value());
}

TEST_F(OverlayRender, PressesOnTheStatusLineAndTheCustomDirsButtonReportThePointer) {
    open_overlay();
    // The file category is needed because the custom directories button is drawn for no other.
    Json session = menu_session_object("file", {menu_node("a", "A")});
    session["message"] = "Saved";
    show(session, MenuPlace{400, 380});
    settle();
    for (const std::string_view id : {"super-menu-status", "super-custom-dirs-button"}) {
        // Set back before each press, or the "contentPointer" left by the status line would let
        // the button pass without reporting anything. The access is a temporary that ends with
        // this statement, so it is not held while the press is handled.
        host_.host.services->super_menu->lock()->super_menu.transition = "show";
        mouse_down(center(element(id).bounds), uikit::MouseButton::Left);
        EXPECT_TRUE(host_.open()) << id;
        EXPECT_EQ(host_.host.services->super_menu->lock()->super_menu.transition, "contentPointer")
            << id;
    }
    // The right button is not theirs: it reaches the backdrop, which closes the menu.
    mouse_down(center(element("super-menu-status").bounds), uikit::MouseButton::Right);
    // The menu is closed though no release was sent: the backdrop acts on the button going down.
    EXPECT_FALSE(host_.open());
}

TEST_F(OverlayRender, ABackdropPressOfAnotherSessionChangesNothing) {
    open_overlay();
    show(menu_session_object("favor", {menu_node("a", "A")}), MenuPlace{400, 380});
    // The host moved on to another generation; the frame's handlers still name the old one.
    host_.show(std::string(kSessionId), kGeneration + 1, menu_session_object("favor", {}), {});
    // A point near the bottom left corner, clear of the bar and of the column at 400, 380, so the
    // press does land on the backdrop.
    press({20, 580}, uikit::MouseButton::Left);
    // The session id is the same on both sides and only the generation differs, 7 in the view and
    // 8 in the host. An id match alone must not be enough to close the newer menu.
    EXPECT_TRUE(host_.open());
    // The view keeps its old session as well: a refused close does not reset it.
    EXPECT_TRUE(view().core.session.has_value());
}

}  // namespace
}  // namespace qm::super_menu_test
