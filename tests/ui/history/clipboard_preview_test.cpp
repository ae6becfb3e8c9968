// The history window's root view: its frame over the design preview's fixture in light and
// dark (element tree and pixels), the title bar's widths, the category bar and its overflow
// menu, the footer's status line, and over a live test host the chrome commands, the overlay
// report and the category refresh.

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <utility>

#include "core/config/ui_language/unavailable.h"
#include "core/host/host_core.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/filters/category_tab_builder.h"
#include "ui/history/main_frame.h"
#include "ui/lists/count_text.h"
#include "ui/theme/theme_colors.h"

namespace qm::history_test {
namespace {

using uikit::Context;
using uikit::Window;

// Drives the window through pointer presses, keys and direct calls on the view, then compares what
// was drawn with the state kept in the view, the list and the host. Preview tests run over fixture
// rows, while live tests also read the host's input routing, where the window's chrome and overlay
// changes must arrive. A few plain tests check the width, status and count functions without a
// window. The UI language is shared by the whole process, so a test that changes it sets English
// again before it ends.
class ClipboardPreviewTest : public HistoryWindowTest {
protected:
    // Gathers the text drawn inside an element by geometry, not by parentage: each text whose
    // bounds lie within the element's, give or take half a unit for rounding, is appended in the
    // order of elements(). The element's own text wins when it has one. An unknown id gives an
    // empty string, the same as an element without text.
    std::string text_of(std::string_view id) {
        auto e = element(id);
        std::string out;
        if (!e)
            return out;
        for (auto& inner : elements())
            if (inner.text && inner.bounds.left() >= e->bounds.left() - 0.5f &&
                inner.bounds.right() <= e->bounds.right() + 0.5f &&
                inner.bounds.top() >= e->bounds.top() - 0.5f &&
                inner.bounds.bottom() <= e->bounds.bottom() + 0.5f)
                out += *inner.text;
        return e->text ? *e->text : out;
    }
    // Returns a copy taken inside with_state, so a result kept across a press is stale; call it
    // again after each command.
    const InputRoutingState routing() {
        return live_->with_state([](HostState& s) { return s.input_routing; });
    }
};

// ----- the frame in light and dark

class ClipboardPreviewThemeTest : public ClipboardPreviewTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(ClipboardPreviewThemeTest, PreviewFrameShowsTitleBarTabsRowsAndFooter) {
    // The parameter picks the palette, so the same layout checks run once for each theme.
    const bool dark = GetParam();
    open_preview(dark);

    for (const char* id : {"clipboard-preview",
                           "title-bar",
                           "page-clipboard",
                           "page-favorites",
                           "search",
                           "search-filter",
                           "pin",
                           "collapse",
                           "close",
                           "history-toolbar",
                           "category-bar",
                           "category-more",
                           "history-list",
                           "footer",
                           "pause",
                           "footer-status",
                           "history-add",
                           "history-delete",
                           "history-edit",
                           "list-settings",
                           "settings"})
        EXPECT_TRUE(element(id)) << id;
    // The fixture's rows are drawn, the selected one focused.
    EXPECT_EQ(list().rows().size(), 7u);
    EXPECT_TRUE(element("history-row-fixture-pinned"));
    EXPECT_EQ(list().list.selection.focus_id, "fixture-short");
    // The bar's tabs: the built-in categories with the Pinned tab second.
    EXPECT_TRUE(element("category.0"));
    EXPECT_TRUE(element("category.1"));
    // Tab N of the configuration is drawn as "category.N", so index 1 here is the element
    // "category.1" checked above.
    EXPECT_EQ(list().config.category_tabs.at(1).id, "top");
    // The count matches the seven rows. A single selected row adds nothing to the status; the
    // selected part starts at two.
    EXPECT_EQ(text_of("footer-status"), "7 items");

    // Title bar, footer and the page below them in window order.
    const auto title = element("title-bar");
    const auto footer = element("footer");
    const auto rows = element("history-list");
    // The lookups return optionals, so this must stop the test before the dereferences below.
    ASSERT_TRUE(title && footer && rows);
    EXPECT_FLOAT_EQ(title->bounds.top(), 0);
    EXPECT_FLOAT_EQ(title->bounds.size.height, tokens_.layout.title_bar_height);
    // The footer ends at the bottom edge of the 640-high window.
    EXPECT_FLOAT_EQ(footer->bounds.bottom(), 640);
    EXPECT_FLOAT_EQ(footer->bounds.size.height, tokens_.layout.footer_height);
    // Strictly greater, because the toolbar lies between the title bar and the list; the list may
    // touch the footer, hence the weaker check below.
    EXPECT_GT(rows->bounds.top(), title->bounds.bottom());
    EXPECT_LE(rows->bounds.bottom(), footer->bounds.top());
    // The search field has the width the title bar leaves it in a 420 px window.
    EXPECT_FLOAT_EQ(element("search")->bounds.size.width, 180);

    // The palette in use paints the window and the title bar.
    const ThemeTokens& palette = dark ? tokens_.themes.dark : tokens_.themes.light;
    const uikit::RgbaImage image = picture();
    // The picture may have more pixels than the layout has units. An image 840 wide gives scale 2,
    // so the layout point (10, 18) is read at pixel (20, 36).
    const float scale = static_cast<float>(image.width) / 420.0f;
    const auto probe = [&](float x, float y) {
        return image.color_at(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    const uikit::Rgba surface = theme_color_hsla(palette.surface);
    // The drag space carries no icon or text to disturb the colour. At 420 wide it is 264 - 180 =
    // 84 units, so 10 units in from its left edge is well inside.
    const uikit::Rgba at_drag = probe(element("title-drag")->bounds.left() + 10, 18);
    // Colour channels run from 0 to 1, so 0.02 allows about five steps of 255 for rounding on the
    // way to the picture.
    EXPECT_NEAR(at_drag.r, surface.r, 0.02);
    EXPECT_NEAR(at_drag.g, surface.g, 0.02);
    EXPECT_NEAR(at_drag.b, surface.b, 0.02);
    save_picture(dark ? "preview-dark.png" : "preview-light.png");
}

// Bool() yields false, then true. The name function turns these into the suffixes Light and Dark,
// which must be unique and made of characters a test name may hold.
INSTANTIATE_TEST_SUITE_P(LightAndDark, ClipboardPreviewThemeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Dark" : "Light";
                         });

// The start values have to be in place before the first query is built, and the search text has to
// agree in the list, which queries, and in the view, which holds the typed text.
TEST_F(ClipboardPreviewTest, StartTypeAndQueryReachTheFirstLoad) {
    ClipboardPreviewOptions options = preview_options();
    options.start_type = "top";
    options.start_query = "Code";
    open_window(std::move(options));
    EXPECT_EQ(list().active_category_id, "top");
    EXPECT_EQ(list().search_text, "Code");
    EXPECT_EQ(view().query_text, "Code");
    // The tab id and the query type are different vocabularies: tab "top" asks for type "star".
    EXPECT_EQ(build_history_query(list().query_inputs()).type, "star");
}

// ----- title bar geometry, tab fitting and the footer's status

TEST(TitleBarWidths, ShareTheBarBetweenSearchAndDragSpace) {
    const DesignTokens tokens = asset_tokens();
    struct Case {
        float width, available, search, drag;
    };
    // The rest of the bar takes 156 units in these cases: 420 - 156 = 264 and 200 - 156 = 44. At
    // 150 nothing is left, so the result is 0 and not -6, and a negative width gives 0 too. In
    // each case search and drag add up to the available width: the search field stops at 180, and
    // at 300 it gives up 48 to the drag space.
    for (const Case c : {Case{420, 264, 180, 84}, Case{300, 144, 96, 48}, Case{200, 44, 44, 0},
                         Case{150, 0, 0, 0}, Case{-5, 0, 0, 0}}) {
        const TitleBarWidths w = title_bar_widths(c.width, tokens);
        EXPECT_FLOAT_EQ(w.available, c.available) << c.width;
        EXPECT_FLOAT_EQ(w.search, c.search) << c.width;
        EXPECT_FLOAT_EQ(w.drag, c.drag) << c.width;
    }
    // NaN compares false with every number, so a careless clamp would let it through into the
    // layout.
    EXPECT_FLOAT_EQ(title_bar_widths(std::nanf(""), tokens).search, 0);
}

TEST(FooterStatusText, NoticeThenSearchingThenCounts) {
    set_process_resolved_ui_language(UiLanguageCode::English);
    // One item takes the singular, and its one selected row is not mentioned.
    EXPECT_EQ(footer_status_text(std::nullopt, false, 1, 1), "1 item");
    EXPECT_EQ(footer_status_text(std::nullopt, false, 12, 2), "12 items · 2 selected");
    EXPECT_EQ(footer_status_text(std::nullopt, true, 12, 2), "Searching…");
    // Searching is on as well here, which shows that a notice outranks it; the line above shows
    // searching outranking the counts.
    EXPECT_EQ(footer_status_text(std::string("Saved"), true, 12, 2), "Saved");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(footer_status_text(std::nullopt, false, 12, 1), "12 条");
    EXPECT_EQ(footer_status_text(std::nullopt, false, 12, 3), "12 条 · 已选 3");
    // Long counts are grouped in threes in both languages.
    EXPECT_EQ(footer_status_text(std::nullopt, false, 100'000, 1), "100,000 条");
    EXPECT_EQ(footer_status_text(std::nullopt, false, 100'000, 1'250), "100,000 条 · 已选 1,250");
    // Also leaves the process in English for the tests that run after this one.
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(footer_status_text(std::nullopt, false, 100'000, 0), "100,000 items");
    EXPECT_EQ(footer_status_text(std::nullopt, false, 1'234'567, 1'000),
              "1,234,567 items · 1,000 selected");
}

TEST(FormatCount, GroupsDigitsInThrees) {
    // The cases sit where grouping tends to break: 999 is the last count without a comma, 12,345
    // has a short leading group, and 1,000,000 needs zeros kept in its groups. The last is the
    // largest 64-bit value, 20 digits and 6 commas, so 26 characters.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "0"},
        {999, "999"},
        {1'000, "1,000"},
        {12'345, "12,345"},
        {100'000, "100,000"},
        {1'000'000, "1,000,000"},
        {18'446'744'073'709'551'615ull, "18,446,744,073,709,551,615"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(format_count(count), text) << count;
}

// ----- the category overflow menu

TEST_F(ClipboardPreviewTest, NarrowWindowMovesTabsIntoTheMenuAndAMenuRowSelectsOne) {
    open_preview(false, {300, 640});
    std::set<std::string> shown;
    const std::size_t tab_count = list().config.category_tabs.size();
    // A tab counts as shown when its element was drawn; ids are collected so that the size can be
    // compared with the whole list.
    for (std::size_t i = 0; i < tab_count; ++i)
        if (element("category." + std::to_string(i)))
            shown.insert(list().config.category_tabs[i].id);
    // The rest of the test presses a menu row for a hidden tab, so it means nothing if all tabs
    // fit.
    ASSERT_LT(shown.size(), tab_count) << "the 300 px bar should not hold every tab";

    press_at(centre("category-more"));
    ASSERT_TRUE(element("category-more-menu"));
    EXPECT_TRUE(element("more-add-process"));
    EXPECT_TRUE(element("more-customize-tabs"));
    EXPECT_TRUE(element("category-more-separator"));
    // The last tab is hidden; its row carries its index in the whole list.
    const std::string last = "more-tab-" + std::to_string(tab_count - 1);
    ASSERT_TRUE(element(last));
    press_at(centre(last));
    EXPECT_FALSE(element("category-more-menu"));
    EXPECT_EQ(list().active_category_id, list().config.category_tabs.back().id);
    // Choosing a tab changes the query, so the load is let finish and a new frame drawn before the
    // bar is looked at again.
    wait_until_loaded();
    draw();
    // The chosen tab is forced into the bar.
    EXPECT_TRUE(element("category." + std::to_string(tab_count - 1)));
}

TEST_F(ClipboardPreviewTest, MenuBackdropCloses_CustomizeInPreviewShowsTheNotice) {
    open_preview();
    press_at(centre("category-more"));
    ASSERT_TRUE(element("category-more-backdrop"));
    // This point is near the bottom of the 640-high window, away from the menu, so the press lands
    // on the backdrop.
    press_at({200, 600});
    EXPECT_FALSE(element("category-more-menu"));
    // The flag is checked apart from the element: a menu that is not drawn but still flagged open
    // would go on counting as an overlay.
    EXPECT_FALSE(list().category_menu_open);

    press_at(centre("category-more"));
    press_at(centre("more-customize-tabs"));
    EXPECT_FALSE(element("category-more-menu"));
    EXPECT_EQ(list().notice_text, "Settings are unavailable in design preview");
    // The notice takes the place of the item count, following the order the status text test
    // fixes.
    EXPECT_EQ(text_of("footer-status"), "Settings are unavailable in design preview");
}

// ----- live: chrome commands, overlay report, categories

TEST_F(ClipboardPreviewTest, LiveFrameReadsTheHostAndTogglesPinAndPause) {
    open_live();
    EXPECT_EQ(list().rows().size(), 40u);
    EXPECT_EQ(view().host_state_json.value("host", ""), "clipboard");
    EXPECT_FALSE(host_flag(view(), "isPinned"));

    press_at(centre("pin"));
    // The state lives twice, in the host's routing and in the view's JSON copy. Both are checked,
    // because the next toggle starts from the view's copy.
    EXPECT_TRUE(routing().clipboard_pinned);
    EXPECT_TRUE(host_flag(view(), "isPinned"));
    press_at(centre("pin"));
    EXPECT_FALSE(routing().clipboard_pinned);

    // Pause: the host's capture switch goes off and the footer says so.
    press_at(centre("pause"));
    // Reads the switch in the host itself, so a button that changed just its own look would fail
    // here.
    EXPECT_FALSE(live_->with_state([](HostState& s) { return s.clip_config.clip_monitor_on; }));
    EXPECT_TRUE(element("footer-paused"));
    save_picture("live-paused.png");
    press_at(centre("pause"));
    EXPECT_TRUE(live_->with_state([](HostState& s) { return s.clip_config.clip_monitor_on; }));
    EXPECT_FALSE(element("footer-paused"));
}

TEST_F(ClipboardPreviewTest, MissingHostFlagCountsAsFalse) {
    open_live();
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
        v.host_state_json = Json::object();  // a failed command left no member
        // The absent member reads as false and the toggle sends the opposite, so the host must end
        // up collapsed.
        toggle_host_chrome_flag(v, "isCollapsed", "setCollapsed", cx);
    });
    EXPECT_TRUE(routing().clipboard_collapsed);
}

TEST_F(ClipboardPreviewTest, TheFoldChevronShowsTheFoldState) {
    open_live();
    // The button's pixels (the pointer stays away, so no hover colour mixes in).
    const auto button_pixels = [&] {
        draw();
        const auto button = element("collapse");
        // ASSERT macros return void and cannot be used in a lambda that returns a vector. A
        // missing button therefore records a failure and gives an empty result.
        EXPECT_TRUE(button.has_value());
        const uikit::RgbaImage frame = picture();
        std::vector<std::uint32_t> out;
        if (!button)
            return out;
        const uikit::Bounds b = button->bounds;
        for (int y = int(b.top()); y < int(b.bottom()); ++y)
            for (int x = int(b.left()); x < int(b.right()); ++x)
                out.push_back(frame.pixel(x, y));
        // Pixels are stored row by row, so two results are equal only if the button has the same
        // size and the same colour at each place.
        return out;
    };
    // Calls the command directly; a press would leave the pointer on the button.
    const auto toggle = [&] {
        with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
            toggle_host_chrome_flag(v, "isCollapsed", "setCollapsed", cx);
        });
    };
    const std::vector<std::uint32_t> open = button_pixels();
    // An empty vector would make the comparisons below say nothing about the chevron.
    ASSERT_FALSE(open.empty());
    toggle();
    ASSERT_TRUE(routing().clipboard_collapsed);
    const std::vector<std::uint32_t> collapsed = button_pixels();
    EXPECT_NE(collapsed, open) << "the chevron did not turn";
    toggle();
    ASSERT_FALSE(routing().clipboard_collapsed);
    // Unfolding must bring back exactly the first picture, so nothing of the folded state may
    // linger.
    EXPECT_EQ(button_pixels(), open);
}

TEST_F(ClipboardPreviewTest, OpenOverlaysReachTheHostAndClosingThemClearsTheFlag) {
    open_live();
    EXPECT_FALSE(routing().clipboard_spa_overlay_open);
    press_at(centre("category-more"));
    EXPECT_TRUE(routing().clipboard_spa_overlay_open);
    press_at({200, 600});  // the backdrop
    EXPECT_FALSE(list().category_menu_open);
    EXPECT_FALSE(element("category-more-menu"));
    EXPECT_FALSE(routing().clipboard_spa_overlay_open);

    // The footer button opens the list settings dialog and closes it again.
    const uikit::Point button = centre("footer/list-settings");
    press_at(button);
    EXPECT_TRUE(element("list-settings-backdrop"));
    EXPECT_TRUE(routing().clipboard_spa_overlay_open);
    press_at(button);
    EXPECT_FALSE(element("list-settings-backdrop"));
    EXPECT_FALSE(routing().clipboard_spa_overlay_open);

    // The process-filter modal counts as modal and as overlay.
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
        // Sets the state directly, without opening an editor, so the report to the host has to be
        // asked for by hand.
        v.modal_pending = true;
        sync_host_overlay_state(v);
        cx.notify();
    });
    EXPECT_TRUE(routing().clipboard_spa_modal_open);
    EXPECT_TRUE(routing().clipboard_spa_overlay_open);
    // Escape must cancel the pending modal and stop there; the check at the end shows that it did
    // not close the window too.
    press("escape");
    EXPECT_FALSE(view().modal_pending);
    EXPECT_FALSE(routing().clipboard_spa_modal_open);
    EXPECT_FALSE(routing().clipboard_spa_overlay_open);
    EXPECT_TRUE(window_open());
}

TEST_F(ClipboardPreviewTest, LiveCategoriesFollowTheConfiguration) {
    // The host and its categories are set up before the window opens, so that its first read
    // already finds them.
    live_ = std::make_unique<LiveTestHost>();
    live_->with_state([](HostState& s) {
        ClipFilterItemDto all{"a1", "", "all", 1, 0, ""};
        ClipFilterItemDto text{"t1", "Words", "text", 2, 0, ""};
        s.clip_filter_items = {all, text};
    });
    ClipboardPreviewOptions options = live_options();
    options.start_type = "text";
    open_window(std::move(options));
    // No separate pinned tab unless the preference says so; "text" picks the first text tab.
    ASSERT_EQ(list().config.category_tabs.size(), 2u);
    EXPECT_EQ(list().config.category_tabs[1].label, "Words");
    // The start type is resolved to a tab: "text" becomes "id:t1", the prefix "id:" and the item's
    // own id.
    EXPECT_EQ(list().active_category_id, "id:t1");

    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        // Turning the preference on puts "top" at index 1 and moves Words to index 2. The active
        // tab is kept by id, so it stays "id:t1" although its index changed.
        v.ui_preferences["clipListSeparatePinnedUi"] = true;
        refresh_category_tabs(v, w, cx);
    });
    ASSERT_EQ(list().config.category_tabs.size(), 3u);
    EXPECT_EQ(list().config.category_tabs[1].id, "top");
    EXPECT_EQ(list().active_category_id, "id:t1");

    // An active id that no tab has falls back to "all".
    with_window([](ClipboardPreview& v, Window& w, Context<ClipboardPreview>& cx) {
        // Plants an id that matches no tab, as a category deleted elsewhere would leave behind.
        with_history_list(v, w, cx.app(), [](HistoryListView& l, Window&, auto&) {
            l.active_category_id = "gone";
        });
        refresh_category_tabs(v, w, cx);
    });
    // The "all" tab is found by its type; its id here is "id:a1".
    EXPECT_EQ(list().active_category_id, "id:a1");
}

// The process takes a new UI language after the settings write whose event rebuilt the tabs:
// the next frame makes them again in it, with the search field's placeholder, and no event.
TEST_F(ClipboardPreviewTest, LiveTabsAndPlaceholderFollowALanguageChangeWithoutAnEvent) {
    set_process_resolved_ui_language(UiLanguageCode::English);
    live_ = std::make_unique<LiveTestHost>();
    live_->with_state([](HostState& s) {
        s.clip_filter_items = {ClipFilterItemDto{"a1", "", "all", 1, 0, ""},
                               ClipFilterItemDto{"t1", "Words", "text", 2, 0, ""}};
    });
    open_window(live_options());
    ASSERT_EQ(list().config.category_tabs.size(), 2u);
    EXPECT_EQ(list().config.category_tabs[0].label, "Default");

    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    // Asks for a new frame and sends no event, so the rebuilt labels can come only from drawing.
    with_window([](ClipboardPreview&, Window& w, Context<ClipboardPreview>&) { w.refresh(); });
    draw();
    // The item has an empty display name, so its label comes from the language; Words is the
    // stored name and stays as it is.
    EXPECT_EQ(list().config.category_tabs[0].label, "默认");
    EXPECT_EQ(list().config.category_tabs[1].label, "Words");
    EXPECT_EQ(list().active_category_id, "id:a1");
    EXPECT_EQ(view().search_input->read(app_).placeholder, "搜索");
    set_process_resolved_ui_language(UiLanguageCode::English);
}

TEST_F(ClipboardPreviewTest, ThemeModeSettingSwitchesThePalette) {
    open_live();
    EXPECT_FALSE(view().dark);
    with_window([](ClipboardPreview& v, Window&, Context<ClipboardPreview>& cx) {
        // The upper-case spelling must be accepted as the dark mode.
        v.ui_preferences["uiThemeMode"] = "DARK";
        cx.notify();
    });
    draw();
    EXPECT_TRUE(view().dark);
    // The list holds a theme of its own, so the change has to be passed on to it as well as to the
    // window.
    EXPECT_TRUE(list().theme.dark);
    save_picture("live-dark.png");
}

TEST_F(ClipboardPreviewTest, WindowErrorIsShownAboveTheFooter) {
    open_preview();
    EXPECT_FALSE(element("window-error"));
    press_at(centre("history-edit"));
    EXPECT_EQ(view().error_message, "The editor window is not available in the design preview.");
    const auto error = element("window-error");
    ASSERT_TRUE(error);
    // Half a unit of overlap is allowed for rounding.
    EXPECT_LE(error->bounds.bottom(), element("footer")->bounds.top() + 0.5f);
}

TEST_F(ClipboardPreviewTest, RenderStatisticsCountRendersInDesignPreviewOnly) {
    open_preview();
    EXPECT_TRUE(view().render_stats != nullptr);
    // Opens a second window in the same test, so the null check below concerns the live view and
    // not the preview's.
    open_live();
    EXPECT_TRUE(view().render_stats == nullptr);
}

}  // namespace
}  // namespace qm::history_test
