// The text-actions page as its user sees it: the group chips and what each shows, the card and
// confirmation lines, the form's toggles and option chips (tables over the derived data), then
// offscreen renders of the list and of the form per type, in both themes and languages.
#include "ui/text_actions/text_actions_view.h"
#include "ui/app/window_hosts/core_text_actions_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/data_layout.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_handle.h"
#include "core/text_actions/text_actions.h"
#include "core/util/json.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/ui/widgets/motion_test_support.h"
#include "ui/preview/design_tokens.h"
#include "ui/text_actions/text_actions_page.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

// Builds one listed entry as the view functions read it. The group is a Json rather than a string
// so that a case can pass a wrong kind, such as 5. The description is empty and the summary is
// not, so the card's second line falls back to the summary unless a test fills the description in.
Json view_action(std::string id, std::string title, Json group) {
    return Json{{"id", std::move(id)},    {"title", std::move(title)}, {"description", ""},
                {"summary", "a summary"}, {"group", std::move(group)}, {"typeLabel", "Replace"},
                {"simulate", false}};
}

// The resolved UI language is process-wide, so every test here starts in English and the former
// value is put back afterwards. A test may therefore switch to Chinese halfway through without
// resetting it.
class TextActionsViewData : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be read before the next line overwrites it, or TearDown would restore English
        // instead of the former language.
        saved_language_ = process_resolved_ui_language();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    void TearDown() override { set_process_resolved_ui_language(saved_language_); }
    UiLanguageCode saved_language_ = UiLanguageCode::Chinese;
};

TEST_F(TextActionsViewData, GroupChipsAreTrimmedSortedAndUnique) {
    // " b" and "b " both trim to b and share a chip. The number 5 and the blank "   " name no
    // group, so both count as ungrouped. "B" stays apart from "b" because case matters.
    const std::vector<Json> actions = {view_action("0", "x", "a"),   view_action("1", "y", " b"),
                                       view_action("2", "z", "b "),  view_action("3", "w", 5),
                                       view_action("4", "v", "   "), view_action("5", "u", "B")};
    // The two special chips come first, then the user groups in byte order, where the capital B
    // sorts before a and b.
    const std::vector<TextActionFilterEntry> expected = {
        {"all", "All"}, {"ungrouped", "Ungrouped"}, {"B", "B"}, {"a", "a"}, {"b", "b"}};
    EXPECT_EQ(text_action_filter_entries(actions), expected);

    struct Case {
        std::string filter;
        std::vector<std::size_t> visible;
    };
    // The filter itself is not trimmed: " b" finds nothing, although action 1 stores exactly that,
    // because the comparison is with the trimmed group b. A group that is gone yields an empty
    // list and does not fall back to everything.
    for (const Case& c : std::vector<Case>{{"all", {0, 1, 2, 3, 4, 5}},
                                           {"ungrouped", {3, 4}},
                                           {"b", {1, 2}},
                                           {"B", {5}},
                                           {"gone", {}},
                                           {" b", {}}})
        EXPECT_EQ(visible_text_actions(actions, c.filter), c.visible) << c.filter;
}

TEST_F(TextActionsViewData, AUserGroupNamedLikeASpecialKeyGetsItsOwnChip) {
    // " all " trims to the same key as the special chip, so this covers a clash that only appears
    // after trimming.
    const std::vector<Json> actions = {view_action("0", "x", " all "),
                                       view_action("1", "y", "ungrouped"),
                                       view_action("2", "z", "")};
    const std::vector<TextActionFilterEntry> entries = text_action_filter_entries(actions);
    // Two special entries plus two user groups: the user groups are not merged into the special
    // ones of the same key, only their labels differ ("all" beside "All").
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2], (TextActionFilterEntry{"all", "all"}));
    EXPECT_EQ(entries[3], (TextActionFilterEntry{"ungrouped", "ungrouped"}));
    // The special meaning wins: "all" shows everything, "ungrouped" the one without a group.
    EXPECT_EQ(visible_text_actions(actions, "all"), (std::vector<std::size_t>{0, 1, 2}));
    // Action 1, whose group is literally "ungrouped", is left out; only action 2 with the empty
    // group matches.
    EXPECT_EQ(visible_text_actions(actions, "ungrouped"), (std::vector<std::size_t>{2}));
}

TEST_F(TextActionsViewData, CardLinesFallBackAndTheMetaLineKeepsTheStoredGroup) {
    struct Case {
        std::string name;
        Json entry;
        TextActionCardLines lines;
    };
    // The spaces around g are deliberate: chips trim the group but the meta line does not, which
    // gives the double spaces in "Replace ·  g  · Simulated input".
    Json simulated = view_action("0", "T", " g ");
    simulated["description"] = "d";
    simulated["simulate"] = true;
    Json no_title = view_action("1", "", "");
    // The title is a number and simulate is the string "true", so the title falls back to the type
    // label and no simulated-input part appears. There is no summary either, which leaves the
    // description empty.
    Json odd_kinds = Json{{"id", "2"}, {"title", 3}, {"typeLabel", "Send"}, {"simulate", "true"}};
    // Each case pins title, description and meta line together. An array has no fields at all, yet
    // the meta line still keeps its separator and the ungrouped word, hence the leading space in "
    // · Ungrouped".
    const std::vector<Case> cases = {
        {"all present", simulated, {"T", "d", "Replace ·  g  · Simulated input"}},
        {"empty title and description", no_title, {"Replace", "a summary", "Replace · Ungrouped"}},
        {"other JSON kinds read as empty", odd_kinds, {"Send", "", "Send · Ungrouped"}},
        {"not an object", Json::array(), {"", "", " · Ungrouped"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_action_card_lines(c.entry), c.lines) << c.name;

    // The language is looked up on each call, so the same entries now give Chinese words.
    // "Replace" stays as it is because it comes from the entry's typeLabel.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(text_action_card_lines(simulated).meta, "Replace ·  g  · 模拟输入");
    EXPECT_EQ(text_action_card_lines(no_title).meta, "Replace · 未分组");
}

TEST_F(TextActionsViewData, TheConfirmationWrapsTheTitleInCornerBrackets) {
    EXPECT_EQ(text_action_delete_confirmation(view_action("0", "x", "")),
              "Delete “x”? This cannot be undone.");
    // Unlike the card title, an empty title is not replaced by the type label here; the quotes
    // simply stay empty.
    EXPECT_EQ(text_action_delete_confirmation(view_action("0", "", "")),
              "Delete “”? This cannot be undone.");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(text_action_delete_confirmation(view_action("0", "x", "")),
              "确认删除「x」？此操作不可恢复。");
}

TEST_F(TextActionsViewData, TogglesAreCheckedOnlyByTheBooleanTrue) {
    // One value of each kind: a string that reads "true", the real boolean, and the number 1. Only
    // the boolean may count.
    const Json data = {{"MultiLines", "true"}, {"Trim", true}, {"UseRegex", 1}};
    EXPECT_FALSE(text_action_flag(data, "MultiLines"));
    EXPECT_TRUE(text_action_flag(data, "Trim"));
    EXPECT_FALSE(text_action_flag(data, "UseRegex"));
    EXPECT_FALSE(text_action_flag(data, "Missing"));
    // A default Json is null, not an object; the lookup has to answer false rather than throw.
    EXPECT_FALSE(text_action_flag(Json(), "Trim"));
    EXPECT_EQ(text_action_check_label(true, "Trim"), "☑ Trim");
    EXPECT_EQ(text_action_check_label(false, "Trim"), "☐ Trim");
}

TEST_F(TextActionsViewData, RegexOptionChipsSetAndClearTheirBit) {
    struct Case {
        Json options;
        std::uint64_t value;
    };
    // A non-negative integer passes through; a negative number, a string, a fraction and null all
    // read as 0, meaning no option is set.
    for (const Case& c : std::vector<Case>{{17, 17}, {-1, 0}, {"17", 0}, {1.5, 0}, {Json(), 0}})
        EXPECT_EQ(text_action_regex_options(Json{{"Options", c.options}}), c.value)
            << c.options.dump();
    // A missing Options key reads the same as an unusable one.
    EXPECT_EQ(text_action_regex_options(Json::object()), 0u);

    // 17 = IgnoreCase | Singleline: clicking Singleline gives 1, then Multiline gives 3.
    std::uint64_t options = 17;
    EXPECT_NE(options & text_action_regex_option_bit("IgnoreCase"), 0u);
    EXPECT_NE(options & text_action_regex_option_bit("Singleline"), 0u);
    EXPECT_EQ(options & text_action_regex_option_bit("Multiline"), 0u);
    options = toggle_text_action_regex_option(options, text_action_regex_option_bit("Singleline"));
    EXPECT_EQ(options, 1u);
    options = toggle_text_action_regex_option(options, text_action_regex_option_bit("Multiline"));
    EXPECT_EQ(options, 3u);
    // These bits are combined into the Options number kept in an action's data, so their values
    // are pinned as literals: renumbering them would change what stored actions mean.
    EXPECT_EQ(text_action_regex_option_bit("RightToLeft"), 64u);
    // An unknown option has no bit: never checked, and its click changes nothing.
    EXPECT_EQ(text_action_regex_option_bit("ECMAScript"), 0u);
    EXPECT_EQ(toggle_text_action_regex_option(3, 0), 3u);
}

TEST_F(TextActionsViewData, TheSimulateBlockHidesOnlyForACatalogueTypeWithoutInput) {
    // Only the boolean false hides the block. Internal has no needInput and ZExpression has the
    // string "false", so both still show it. The second Send says true, which would turn the first
    // expectation around if the last match won.
    const std::vector<Json> types = {
        Json{{"id", "Send"}, {"label", "Send"}, {"needInput", false}},
        Json{{"id", "Pair"}, {"label", "Pair"}, {"needInput", true}},
        Json{{"id", "Internal"}, {"label", "Internal"}},
        Json{{"id", "ZExpression"}, {"needInput", "false"}},
        Json{{"id", "Send"}, {"needInput", true}},  // only the first match counts
    };
    EXPECT_FALSE(text_action_shows_simulate(types, "Send"));
    EXPECT_TRUE(text_action_shows_simulate(types, "Pair"));
    EXPECT_TRUE(text_action_shows_simulate(types, "Internal"));
    EXPECT_TRUE(text_action_shows_simulate(types, "ZExpression"));
    EXPECT_TRUE(text_action_shows_simulate(types, "Unknown"));
    // With an empty catalogue no type can be found, so even Send shows the block.
    EXPECT_TRUE(text_action_shows_simulate({}, "Send"));
}

// ----- Offscreen renders of the page

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::InspectedElement;
using uikit::Window;

// Element bounds, scrolling and the saved pictures all follow from this one size, so changing it
// moves every coordinate the tests compare.
constexpr uikit::Size kViewWindowSize{560, 800};

// The hosting window of the test: the page on the theme's background with an outer padding.
struct ViewPageHost {
    // open() takes the page from this field of the root view, which is how the tests get to read
    // and change it directly.
    Entity<TextActionsPage> page;
    // Set once when the window opens. A later theme switch is applied to the page alone, so the
    // padding around it keeps the colour of the first theme.
    std::string background;

    AnyElement render(Window&, Context<ViewPageHost>&) {
        return AnyElement(uikit::div()
                              .id("host")
                              .size_full()
                              .flex()
                              .flex_col()
                              .p(uikit::px(16))
                              .bg(theme_color_hsla(background))
                              .child(uikit::AnyView(page)));
    }
};

// One combination of theme and language; every render test runs once for each combination
// instantiated at the end.
struct ViewPageParam {
    bool dark;
    UiLanguageCode language;
};

// Gives names such as "DarkChinese". GoogleTest needs them unique within the suite and limited to
// letters, digits and underscores. save_picture uses the same name, so the runs do not overwrite
// each other's files.
std::string view_param_name(const ::testing::TestParamInfo<ViewPageParam>& info) {
    return std::string(info.param.dark ? "Dark" : "Light") +
           (info.param.language == UiLanguageCode::English ? "English" : "Chinese");
}

// Drives a real page in a hidden window. The order is store(), then open(), then clicks or
// with_page(). The helpers that change something also redraw, so element() and the functions built
// on it describe the state after the last action.
class TextActionsPageRender : public ::testing::TestWithParam<ViewPageParam> {
protected:
    void SetUp() override {
        // Comes first so that everything built later in the test already sees the run's language.
        language_.emplace(GetParam().language);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        // A fatal failure in SetUp makes GoogleTest skip the test body, and it also returns here,
        // so the dereference below is reached only with a value.
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        // The data layout lies inside the test's own temporary folder, with its configs directory
        // already created, so what the host resolves through the layout stays within this test.
        auto layout = make_data_layout(folder_.path());
        std::filesystem::create_directories(layout.configs);
        host_.layout = std::make_shared<const DataLayout>(std::move(layout));
    }

    // Stores the actions in the host (before the page opens).
    void store(const std::vector<Json>& requests) {
        // Every request goes through the upsert in order, so the entries get the ids 0, 1, 2 and
        // so on, which the tests use in names such as "edit:0" and "text-action:3".
        std::vector<Json> actions;
        for (const Json& request : requests)
            ASSERT_TRUE(upsert_text_action(actions, request).has_value()) << request.dump();
        test::set_host_text_actions(host_, std::move(actions));
    }

    // Opens the hosting window with a new page and waits for its first load.
    void open() {
        uikit::WindowOptions options;
        options.centered_size = kViewWindowSize;
        // The window is neither shown nor focused, so the tests do not disturb the desktop; input
        // reaches it through dispatch() instead.
        options.show = false;
        options.focus = false;
        const bool dark = GetParam().dark;
        const ThemeTokens& theme = dark ? tokens_.themes.dark : tokens_.themes.light;
        auto opened = app_.open_window<ViewPageHost>(options, [&](Window&, App& app) {
            // The page is made inside the window's builder and wrapped by the host view, with the
            // same theme for both.
            auto page = new_text_actions_page(app, core_text_actions_host(host_), tokens_, dark);
            return app.make<ViewPageHost>([&](Context<ViewPageHost>&) {
                return ViewPageHost{page, theme.background};
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        page_ = window_.root_view(app_).value().read(app_).page;
        // Runs the foreground work until the load has ended. Both flags are checked because not
        // loading is also true of a page that has not begun, and loaded may stay true during a
        // reload.
        ASSERT_TRUE(app_.foreground().run_until([&] { return page().loaded && !page().loading; }));
        draw();
    }

    const TextActionsPage& page() { return app_.read(*page_); }
    // The theme the run was opened with. It does not follow a later switch of the page, so after
    // one the tokens of the other theme must be compared directly.
    const ThemeTokens& theme() {
        return GetParam().dark ? tokens_.themes.dark : tokens_.themes.light;
    }
    template <class F>
    void with_page(F&& fn) {
        // The change runs inside an entity update, so it gets the context that page functions and
        // notify() need. Tests use this to hold states such as loading, deleting or saving, which
        // a real operation would soon leave again.
        app_.update(*page_, [&](TextActionsPage& p, TextActionsPageContext& cx) { fn(p, cx); });
        draw();
    }
    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App& app) { window.draw(app); });
    }
    // The redraw after every event makes the next lookup see the new layout; the scrolling loop
    // depends on it to know when to stop.
    void dispatch(const uikit::InputEvent& event) {
        (void)window_.any().update(
            app_, [&](Window& window, App& app) { window.dispatch_input(event, app); });
        draw();
    }
    // Scrolls the form's body or the list with pixel wheel steps until the element is inside it.
    void scroll_into_view(std::string_view id) {
        // Only the area whose id occurs in the element's path is scrolled; for an element outside
        // both, such as a footer button, the loops end at once. Steps are in pixels because wheel
        // lines glide over several frames. At most 40 steps of 60 pixels, 2400 in all, keep the
        // loop finite when the area cannot scroll further. Only the bottom edge is compared, so
        // scrolling goes downwards only.
        for (const std::string_view area : {kTextActionEditorBodyId, kTextActionListId}) {
            for (int step = 0; step < 40; ++step) {
                const auto e = element(id);
                const auto box = element(area);
                if (!e || !box || e->id.find(area) == std::string::npos ||
                    e->bounds.bottom() <= box->bounds.bottom())
                    break;
                dispatch(uikit::ScrollWheelEvent{
                    box->bounds.center(), {uikit::ScrollDelta::Kind::Pixels, {0, -60}}, {}});
            }
        }
    }
    // Clicks the element (scrolled into view first); false when it is not drawn.
    bool click(std::string_view id) {
        // True means only that the events were sent to a drawn element. A disabled button gives
        // true as well, so tests for disabled controls check the page state after the click.
        scroll_into_view(id);
        const auto e = element(id);
        if (!e)
            return false;
        // Looked up after scrolling, since the bounds from before would point at the old place.
        const uikit::Point at = e->bounds.center();
        // The pointer moves onto the element before the press, as it would with a real mouse, and
        // the press and release share one point so that they count as a click.
        dispatch(uikit::MouseMoveEvent{at, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false});
        dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        // Off every control again, so that no hover colour hides a chip's own background.
        dispatch(uikit::MouseMoveEvent{{1, 1}, std::nullopt, {}});
        return true;
    }
    // A snapshot of the drawn elements. If the window cannot be updated the list is empty, and
    // every lookup then simply finds nothing.
    std::vector<InspectedElement> elements() {
        return window_.any()
            .update(app_, [](Window& window, App&) { return window.inspect(); })
            .value_or(std::vector<InspectedElement>{});
    }
    // Inspected ids are paths joined by slashes, so a short id matches the whole path or its last
    // part. The slash in the suffix keeps "edit:1" from matching a path that ends in "edit:11".
    // The first match wins.
    std::optional<InspectedElement> element(std::string_view id) {
        const std::string suffix = "/" + std::string(id);
        for (InspectedElement& e : elements())
            if (e.id == id || e.id.ends_with(suffix))
                return e;
        return std::nullopt;
    }
    // Gives an empty string both for an element that is not drawn and for one without text, so
    // absence has to be tested with element().
    std::string text_of(std::string_view id) {
        const auto e = element(id);
        return e && e->text ? *e->text : std::string();
    }
    // A chip counts as selected when its background is the active-tab colour of the run's theme. A
    // hover colour would spoil the comparison, which is why click() moves the pointer away at the
    // end. False when the chip is not drawn.
    bool selected(std::string_view id) {
        const auto e = element(id);
        return e &&
               e->background == std::optional<uikit::Rgba>(theme_color_hsla(theme().tab_active));
    }
    // Writes the window under the test root for a look.
    void save_picture(const std::string& name) {
        const std::filesystem::path dir =
            std::filesystem::path(test::test_root()) / "text-actions-view";
        std::filesystem::create_directories(dir);
        // Only the parameter matters to the name, so the index 0 is a filler; a result is
        // "list-DarkEnglish.png".
        const std::string file = name + "-" + view_param_name({GetParam(), 0}) + ".png";
        // The picture is not compared with anything: the test checks that rendering and writing
        // succeed.
        auto image = window_.any().update(
            app_, [](Window& window, App&) { return window.render_to_image(); });
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->save_png((dir / file).string()).has_value()) << file;
    }
    bool english() const { return GetParam().language == UiLanguageCode::English; }
    // Picks the expected text for the run's language; the Chinese text comes first.
    std::string_view ui(std::string_view chinese, std::string_view english_text) const {
        return english() ? english_text : chinese;
    }

    // Members are destroyed in reverse order, so the language is restored last, after the window
    // and the App are gone.
    std::optional<test::ScopedProcessLanguage> language_;
    test::TempFolder folder_;
    DesignTokens tokens_;
    HostCore host_ = test::blank_host_core(0);
    // Wheel lines glide (read by the App when it is made).
    widgets_test::ReducedMotionEnv motion_{false};
    // Declared after host_ so that the App, and with it the page that works on this host, is
    // destroyed first. It must also stay below motion_, whose setting has to be in place when the
    // App is made.
    App app_;
    uikit::WindowHandle<ViewPageHost> window_;
    // Empty until open() has run, so page() and with_page() may only be used after it.
    std::optional<Entity<TextActionsPage>> page_;
};

// Covers the list's cases by id: 0 has every text, 1 has no title, a padded group and simulated
// input, 2 pads the same group on the other side, and 3 has no group. The chips are therefore all,
// ungrouped, a and b.
std::vector<Json> view_grouped_actions() {
    return {
        Json{{"type", "Send"},
             {"title", "Greeting"},
             {"group", "a"},
             {"description", "Says hi"},
             {"data", {{"Text", "hello"}}}},
        Json{{"type", "Pair"}, {"title", ""}, {"group", " b"}, {"simulate", true}},
        Json{{"type", "SingleReplace"},
             {"title", "Tabs"},
             {"group", "b "},
             {"data", {{"Pattern", "\\t"}, {"ReplaceMent", " "}}}},
        Json{{"type", "Internal"}, {"title", "Tidy"}},
    };
}

TEST_P(TextActionsPageRender, TheListShowsGroupChipsAndOneCardPerVisibleAction) {
    store(view_grouped_actions());
    open();
    EXPECT_EQ(text_of("text-actions-header"), std::string(ui("文本操作", "Text actions")));
    EXPECT_EQ(text_of("add-action"), std::string(ui("添加", "Add")));
    for (const char* chip : {"group:all", "group:ungrouped", "group:a", "group:b"})
        EXPECT_TRUE(element(chip).has_value()) << chip;
    // The chip's id carries the trimmed group, so none exists for the stored " b".
    EXPECT_FALSE(element("group: b").has_value());
    EXPECT_TRUE(selected("group:all"));
    EXPECT_FALSE(selected("group:a"));
    for (const char* card : {"text-action:0", "text-action:1", "text-action:2", "text-action:3"})
        EXPECT_TRUE(element(card).has_value()) << card;
    // The card without a title shows its type label; the meta line keeps the stored group.
    const std::string untitled = text_of("text-action:1");
    EXPECT_NE(untitled.find(ui(" · 模拟输入", " · Simulated input")), std::string::npos)
        << untitled;
    EXPECT_NE(text_of("text-action:3").find(ui("未分组", "Ungrouped")), std::string::npos);
    save_picture("list");

    // Choosing b shows the two actions whose trimmed group is b.
    ASSERT_TRUE(click("group:b"));
    EXPECT_EQ(page().group_filter, "b");
    EXPECT_TRUE(selected("group:b"));
    EXPECT_FALSE(selected("group:all"));
    // Filtered cards are not drawn at all, and the remaining ones keep their ids 1 and 2 instead
    // of being renumbered.
    EXPECT_FALSE(element("text-action:0").has_value());
    EXPECT_TRUE(element("text-action:1").has_value());
    EXPECT_TRUE(element("text-action:2").has_value());
    EXPECT_FALSE(element("text-action:3").has_value());
}

TEST_P(TextActionsPageRender, AGoneGroupShowsTheEmptyLineAndNoSelectedChip) {
    store(view_grouped_actions());
    open();
    // No chip leads to this group, so the filter is set through the page's function.
    with_page([](TextActionsPage& p, TextActionsPageContext& cx) {
        set_text_actions_group_filter(p, "gone", cx);
    });
    const std::string list = text_of("text-action-list");
    EXPECT_EQ(list, std::string(ui("当前分组暂无文本操作。", "No text actions in this group.")));
    // Not even the All chip is highlighted: the filter stays on the missing group rather than
    // being reset.
    for (const char* chip : {"group:all", "group:ungrouped", "group:a", "group:b"})
        EXPECT_FALSE(selected(chip)) << chip;
    save_picture("empty");
}

TEST_P(TextActionsPageRender, WhileLoadingTheLoadingLineLeadsAndAddIsDisabled) {
    store(view_grouped_actions());
    open();
    // The first load is already over, so this is the state of a reload, with the earlier actions
    // still in the page.
    with_page([](TextActionsPage& p, TextActionsPageContext& cx) {
        p.loading = true;
        cx.notify();
    });
    // The list's text is the loading line alone although card 0 is still drawn below: a card's
    // text is found under the card's own id.
    EXPECT_EQ(text_of("text-action-list"), std::string(ui("加载中…", "Loading…")));
    EXPECT_TRUE(element("text-action:0").has_value());
    // The click lands on a drawn button, and the missing draft shows that it had no effect.
    ASSERT_TRUE(click("add-action"));
    EXPECT_FALSE(page().draft.has_value());
}

TEST_P(TextActionsPageRender, TheNoticeShowsAboveTheChips) {
    store(view_grouped_actions());
    open();
    with_page([](TextActionsPage& p, TextActionsPageContext& cx) {
        p.notice = TextActionNotice{TextActionNotice::Level::Error, "Disk full"};
        cx.notify();
    });
    const auto notice = element("text-action-notice");
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->text, std::optional<std::string>("Disk full"));
    // The bounds prove the order on the page: the notice ends above the top of the first chip.
    EXPECT_LT(notice->bounds.bottom(), element("group:all")->bounds.top());
    save_picture("notice");
}

TEST_P(TextActionsPageRender, TheDeleteConfirmationDisablesEditAndAnotherDeleteReplacesIt) {
    store(view_grouped_actions());
    open();
    // The first click only marks the target and asks; nothing is removed before confirm-delete.
    ASSERT_TRUE(click("delete:0"));
    ASSERT_TRUE(page().delete_target.has_value());
    const std::string first = text_of("delete-confirmation");
    EXPECT_EQ(first, english() ? "Delete “Greeting”? This cannot be undone."
                               : "确认删除「Greeting」？此操作不可恢复。");
    EXPECT_LT(element("delete-confirmation")->bounds.bottom(), element("group:all")->bounds.top());
    save_picture("confirm");

    // Edit is disabled while a target waits; the delete buttons stay usable.
    ASSERT_TRUE(click("edit:2"));
    EXPECT_FALSE(page().draft.has_value());
    ASSERT_TRUE(click("delete:2"));
    // The question now names the third action, so the second delete click replaced the target
    // without a cancel in between.
    EXPECT_NE(text_of("delete-confirmation").find(english() ? "“Tabs”" : "「Tabs」"),
              std::string::npos);

    ASSERT_TRUE(click("cancel-delete"));
    EXPECT_FALSE(element("delete-confirmation").has_value());

    // Add stays enabled and drops the target when it opens the editor.
    ASSERT_TRUE(click("delete:3"));
    ASSERT_TRUE(click("add-action"));
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_FALSE(page().delete_target.has_value());
    // Closing the editor does not bring the dropped confirmation back.
    ASSERT_TRUE(click("cancel-action"));
    EXPECT_FALSE(page().draft.has_value());
    EXPECT_FALSE(element("delete-confirmation").has_value());
}

TEST_P(TextActionsPageRender, WhileDeletingEveryButtonIsDead) {
    store(view_grouped_actions());
    open();
    ASSERT_TRUE(click("delete:0"));
    // Set by hand so that the state lasts: a real deletion would end while the clicks are being
    // sent.
    with_page([](TextActionsPage& p, TextActionsPageContext& cx) {
        p.deleting = true;
        cx.notify();
    });
    for (const char* id : {"add-action", "edit:1", "delete:1", "cancel-delete"})
        ASSERT_TRUE(click(id)) << id;
    EXPECT_FALSE(page().draft.has_value());
    ASSERT_TRUE(page().delete_target.has_value());
    // Still action 0, so delete:1 did not replace the target and cancel-delete did not clear it.
    EXPECT_EQ(text_action_entry_text(*page().delete_target, "id"), "0");
}

TEST_P(TextActionsPageRender, TheConfirmedDeleteRemovesTheActionFromTheList) {
    store(view_grouped_actions());
    open();
    ASSERT_TRUE(click("delete:3"));
    ASSERT_TRUE(click("confirm-delete"));
    // The size is part of the condition because both flags are also false before the work has
    // begun; 3 instead of 4 entries shows that the list without the deleted action has arrived.
    ASSERT_TRUE(app_.foreground().run_until([&] {
        draw();
        return !page().deleting && !page().loading && page().actions.size() == 3;
    }));
    draw();
    // The deleted action was the last one, so no other card could have moved into its id.
    EXPECT_FALSE(element("text-action:3").has_value());
    EXPECT_FALSE(element("delete-confirmation").has_value());
    EXPECT_EQ(text_of("text-action-notice"), std::string(ui("已删除", "Deleted.")));
}

// ----- The editor form

struct ViewFormCase {
    // Labels the failures of the case and ends up in the picture's file name.
    std::string name;
    Json action;
    // Ids of elements that must be drawn for the type, and below them ids that must not be.
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
};

TEST_P(TextActionsPageRender, TheFormShowsTheParametersOfEachType) {
    // Send is the one type here whose simulate block must be missing. The replace case turns
    // UseRegex on, since the option chips are drawn only then.
    const std::vector<ViewFormCase> cases = {
        {"pair",
         Json{{"type", "Pair"}, {"title", "P"}, {"data", {{"MultiLines", true}}}},
         {"pair-lines", "pair-trim", "simulate"},
         {"EscapePattern", "regex:IgnoreCase"}},
        {"send", Json{{"type", "Send"}, {"title", "S"}}, {}, {"simulate", "pair-lines"}},
        {"internal",
         Json{{"type", "Internal"}, {"title", "I"}},
         {"internal:RemoveEmptyLine", "simulate"},
         {"pair-lines"}},
        {"zexpression", Json{{"type", "ZExpression"}, {"title", "Z"}}, {"simulate"}, {}},
        {"ulvoran", Json{{"type", "UlvoranAction"}, {"title", "U"}}, {"simulate"}, {}},
        {"replace",
         Json{{"type", "SingleReplace"},
              {"title", "R"},
              {"data", {{"UseRegex", true}, {"Options", 17}}}},
         {"EscapePattern", "EscapeReplaceMent", "UseRegex", "regex:IgnoreCase", "regex:Singleline",
          "simulate"},
         {"pair-lines"}},
    };
    // All actions are stored at once and in table order, so index i means the same action in cases
    // and in the page's list.
    std::vector<Json> requests;
    for (const ViewFormCase& c : cases)
        requests.push_back(c.action);
    store(requests);
    open();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ViewFormCase& c = cases[i];
        with_page([i](TextActionsPage& p, TextActionsPageContext& cx) {
            // The draft is opened from a local copy, so the pointer stays valid during the call
            // whatever happens to the page's own list.
            const Json entry = p.actions.at(i);
            open_text_action_draft(p, &entry, cx);
        });
        ASSERT_TRUE(page().draft.has_value()) << c.name;
        EXPECT_EQ(text_of("text-action-editor-header"),
                  std::string(ui("编辑文本操作", "Edit text action")))
            << c.name;
        EXPECT_TRUE(selected("text-action-kind:" + c.action.at("type").get<std::string>()))
            << c.name;
        for (const std::string& id : c.shown)
            EXPECT_TRUE(element(id).has_value()) << c.name << ": " << id;
        for (const std::string& id : c.hidden)
            EXPECT_FALSE(element(id).has_value()) << c.name << ": " << id;
        save_picture("form-" + c.name);
        ASSERT_TRUE(click("cancel-action")) << c.name;
        // Fatal on purpose: the next round has to start from the list, not from a form left open.
        ASSERT_FALSE(page().draft.has_value()) << c.name;
    }
}

TEST_P(TextActionsPageRender, ANewActionOpensAnAddFormWithItsFields) {
    // Nothing is stored, so the list is empty under the All filter and shows the same line as an
    // empty group.
    open();
    EXPECT_EQ(text_of("text-action-list"),
              std::string(ui("当前分组暂无文本操作。", "No text actions in this group.")));
    ASSERT_TRUE(click("add-action"));
    EXPECT_EQ(text_of("text-action-editor-header"),
              std::string(ui("添加文本操作", "Add text action")));
    // The body's text holds the labels of all its fields. Find and Replace with show that a new
    // action starts as a replacement.
    const std::string body = text_of("text-action-editor-body");
    for (std::string_view label : {ui("标题", "Title"), ui("分组", "Group"), ui("类型", "Type"),
                                   ui("描述", "Description"), ui("操作参数", "Action parameters"),
                                   ui("查找内容", "Find"), ui("替换为", "Replace with")})
        EXPECT_NE(body.find(label), std::string::npos) << label;
    EXPECT_EQ(text_of("EscapePattern"), std::string(ui("☐ 转义查找内容（\\t \\r \\n）",
                                                       "☐ Unescape find text (\\t \\r \\n)")));
    // Each check mark takes three bytes in UTF-8, so the first three bytes are the mark alone. A
    // new action starts with this toggle on and the one for the find text off.
    EXPECT_EQ(text_of("EscapeReplaceMent").substr(0, 3), "☑");
    EXPECT_EQ(text_of("save-action"), std::string(ui("保存", "Save")));
    save_picture("form-new");
}

TEST_P(TextActionsPageRender, TogglesAndOptionChipsWriteTheDraft) {
    // Ids 0 to 2 in this order: a replacement with options stored while regex is off, a pair whose
    // flag is a string, and an action without simulated input.
    store({Json{{"type", "SingleReplace"},
                {"title", "R"},
                {"data", {{"UseRegex", false}, {"Options", 17}}}},
           Json{{"type", "Pair"}, {"title", "P"}, {"data", {{"MultiLines", "true"}}}},
           Json{{"type", "UlvoranAction"}, {"title", "U"}}});
    open();
    ASSERT_TRUE(click("edit:0"));
    // The stored 17 alone does not show the chips; UseRegex has to be on.
    EXPECT_FALSE(element("regex:IgnoreCase").has_value());
    ASSERT_TRUE(click("UseRegex"));
    EXPECT_EQ(page().draft->value.at("data").at("UseRegex"), Json(true));
    // The options survived while regex was off: 17 is 16 for Singleline plus 1 for IgnoreCase, so
    // those two are checked and Multiline is not.
    EXPECT_EQ(text_of("regex:IgnoreCase").substr(0, 3), "☑");
    EXPECT_EQ(text_of("regex:Singleline").substr(0, 3), "☑");
    EXPECT_EQ(text_of("regex:Multiline").substr(0, 3), "☐");
    ASSERT_TRUE(click("regex:Singleline"));
    // 17 without 16 leaves 1, and the next click adds 2 for Multiline, giving 3.
    EXPECT_EQ(page().draft->value.at("data").at("Options"), Json(1));
    ASSERT_TRUE(click("regex:Multiline"));
    EXPECT_EQ(page().draft->value.at("data").at("Options"), Json(3));
    save_picture("form-replace-options");

    // Retyping to Send (no input needed) drops the simulate block.
    ASSERT_TRUE(click("text-action-kind:Send"));
    EXPECT_EQ(page().draft->value.at("type"), Json("Send"));
    EXPECT_FALSE(element("simulate").has_value());
    ASSERT_TRUE(click("cancel-action"));

    // The delay field shows only while simulated input is on.
    ASSERT_TRUE(click("edit:2"));
    const std::string delay(ui("输入延迟（毫秒）", "Input delay (milliseconds)"));
    // The label itself must be missing from the body, not merely the value beside it.
    EXPECT_EQ(text_of("text-action-editor-body").find(delay), std::string::npos);
    ASSERT_TRUE(click("simulate"));
    EXPECT_EQ(page().draft->value.at("simulate"), Json(true));
    EXPECT_NE(text_of("text-action-editor-body").find(delay), std::string::npos);
    save_picture("form-simulate");
    ASSERT_TRUE(click("cancel-action"));

    // A string "true" is unchecked; the click stores the boolean.
    ASSERT_TRUE(click("edit:1"));
    EXPECT_EQ(text_of("pair-lines").substr(0, 3), "☐");
    ASSERT_TRUE(click("pair-lines"));
    EXPECT_EQ(page().draft->value.at("data").at("MultiLines"), Json(true));
    EXPECT_EQ(text_of("pair-lines").substr(0, 3), "☑");
}

TEST_P(TextActionsPageRender, AFailedSubmitShowsItsErrorBesideTheSaveButton) {
    // Nothing is typed, so the title is empty and saving is refused with the message that a title
    // is required.
    open();
    ASSERT_TRUE(click("add-action"));
    ASSERT_TRUE(click("save-action"));
    const auto error = element("text-action-error");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->text, std::optional<std::string>(std::string(ui(
                               kTextActionTitleRequiredChinese, kTextActionTitleRequiredEnglish))));
    const auto save = element("save-action");
    ASSERT_TRUE(save.has_value());
    // Left of the button and overlapping it vertically: the error starts above the button's bottom
    // and ends below its top. That proves one row without fixing equal heights.
    EXPECT_LT(error->bounds.left(), save->bounds.left());
    EXPECT_LT(error->bounds.top(), save->bounds.bottom());
    EXPECT_GT(error->bounds.bottom(), save->bounds.top());
    save_picture("form-error");
}

TEST_P(TextActionsPageRender, WhileSavingTheFooterIsDisabledAndSaysSo) {
    store({Json{{"type", "Send"}, {"title", "S"}}});
    open();
    ASSERT_TRUE(click("edit:0"));
    // Set by hand, so no save is really running that could close the form before the checks.
    with_page([](TextActionsPage& p, TextActionsPageContext& cx) {
        p.draft->saving = true;
        cx.notify();
    });
    EXPECT_EQ(text_of("save-action"), std::string(ui("保存中…", "Saving…")));
    ASSERT_TRUE(click("cancel-action"));
    // The draft is still there, so cancel had no effect while saving.
    ASSERT_TRUE(page().draft.has_value());
    // The fields, chips and toggles stay usable meanwhile.
    ASSERT_TRUE(click("text-action-kind:Pair"));
    EXPECT_EQ(page().draft->value.at("type"), Json("Pair"));
    save_picture("form-saving");
}

TEST_P(TextActionsPageRender, TheSelectedTypeChipChangesNothingAndAnUnknownTypeHasNoParameters) {
    store({Json{{"type", "Pair"}, {"title", "P"}}});
    open();
    ASSERT_TRUE(click("edit:0"));
    ASSERT_TRUE(click("text-action-kind:Pair"));
    // Clicking the type that is already chosen does not count as an edit.
    EXPECT_EQ(page().draft->edit_count, 0u);

    // No chip offers this type, so it is written straight into the draft.
    with_page([](TextActionsPage& p, TextActionsPageContext& cx) {
        p.draft->value["type"] = "Mystery";
        cx.notify();
    });
    for (const char* id : {"pair-lines", "pair-trim", "EscapePattern", "UseRegex"})
        EXPECT_FALSE(element(id).has_value()) << id;
    // A type the catalogue does not know keeps the simulate block, the same rule
    // text_action_shows_simulate follows.
    EXPECT_TRUE(element("simulate").has_value());
    for (const Json& type : page().types)
        EXPECT_FALSE(selected("text-action-kind:" + type.at("id").get<std::string>()));
}

TEST_P(TextActionsPageRender, ATitleTypedIntoANewActionIsSavedAndListed) {
    open();
    ASSERT_TRUE(click("add-action"));
    // The title input has the focus once the form opened; type into it through the window.
    for (const char c : std::string("Hi")) {
        // One key press per character, without modifiers.
        dispatch(
            uikit::KeyDownEvent{uikit::Keystroke{{}, std::string(1, c), std::string(1, c)}, false});
    }
    ASSERT_TRUE(click("text-action-kind:Send"));
    ASSERT_TRUE(page().draft.has_value());
    // Checked after the type was changed as well, so retyping the action must keep its title.
    EXPECT_EQ(page().draft->value.at("title"), Json("Hi"));
    ASSERT_TRUE(click("save-action"));
    // Saving and the reload after it finish later, in foreground work. The list was empty before,
    // so one entry shows that the reload has arrived. On a timeout the message gives the draft's
    // error and the notice, which tell a refused save from a stalled one.
    ASSERT_TRUE(app_.foreground().run_until([&] {
        draw();
        return !page().draft && !page().loading && page().actions.size() == 1;
    })) << (page().draft && page().draft->error ? *page().draft->error : std::string("no error"))
        << " " << (page().notice ? page().notice->text : std::string("no notice"));
    draw();
    EXPECT_EQ(text_of("text-action:0").substr(0, 2), "Hi");
    EXPECT_EQ(text_of("text-action-notice"), std::string(ui("已保存", "Saved.")));
    // The host holds the action too, so the card is not just a change within the page.
    EXPECT_EQ(test::host_text_actions(host_).size(), 1u);
    save_picture("saved");
}

TEST_P(TextActionsPageRender, AWheelLineOverTheListGlidesRatherThanJumps) {
    // Enough cards to overflow the list; without that the wheel would have nothing to scroll.
    std::vector<Json> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(Json{{"type", "Send"}, {"title", "Action " + std::to_string(i)}});
    store(many);
    // Made before the window opens, so the glide advances only when the test moves the clock.
    widgets_test::SteppedClock clock(app_);
    open();
    const float top = element("text-action:0")->bounds.top();
    const uikit::Point over_list = element("text-action-list")->bounds.center();
    // One line downwards, which is 100 / 3, about 33.3 pixels. The cards move up, so their top
    // gets smaller and the differences below are positive.
    dispatch(uikit::ScrollWheelEvent{over_list, {uikit::ScrollDelta::Kind::Lines, {0, -1}}, {}});
    // Right after the wheel the list has not moved a whole line yet.
    const float moved_at_once = top - element("text-action:0")->bounds.top();
    // The limit is 33.3 - 1, about 32.3 pixels; a jump by the whole line would exceed it.
    EXPECT_LT(moved_at_once, 100.0f / 3 - 1);
    // 60 frames of 16 milliseconds are 960 milliseconds of test time, by which the glide must have
    // ended within a pixel of the full line.
    for (int frame = 0; frame < 60; ++frame) {
        clock.advance(std::chrono::milliseconds(16));
        draw();
    }
    EXPECT_NEAR(top - element("text-action:0")->bounds.top(), 100.0f / 3, 1.0f);
}

TEST_P(TextActionsPageRender, AThemeSwitchShowsOnTheNextRender) {
    store(view_grouped_actions());
    open();
    const bool dark = !GetParam().dark;
    with_page([dark](TextActionsPage& p, TextActionsPageContext& cx) {
        apply_text_actions_theme(p, dark, cx);
    });
    // Taken from the tokens directly, because theme() and selected() keep answering for the theme
    // the run was opened with.
    const ThemeTokens& other = dark ? tokens_.themes.dark : tokens_.themes.light;
    EXPECT_EQ(element("group:all")->background,
              std::optional<uikit::Rgba>(theme_color_hsla(other.tab_active)));
    // The editor is first drawn after the switch, so it too has to take the new theme and not the
    // one the page was made with.
    ASSERT_TRUE(click("edit:0"));
    EXPECT_EQ(element("text-action-kind:Send")->background,
              std::optional<uikit::Rgba>(theme_color_hsla(other.tab_active)));
}

// Both themes in both languages, so each render test runs four times, with view_param_name
// supplying the suffix of its name.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, TextActionsPageRender,
                         ::testing::Values(ViewPageParam{false, UiLanguageCode::English},
                                           ViewPageParam{true, UiLanguageCode::English},
                                           ViewPageParam{false, UiLanguageCode::Chinese},
                                           ViewPageParam{true, UiLanguageCode::Chinese}),
                         view_param_name);

}  // namespace
}  // namespace qm
