// The filter panel over a history list in an offscreen window: opening and closing, the chips,
// the date inputs typed into through the window's key path, the "Pin after pasting" switch and
// Reset with the clip configuration updates they send, and what the list's source is asked.
#include "ui/history/filter_panel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "tests/ui/history/panel_test_support.h"
#include "ui/history/history_list_view.h"
#include "ui/history/list_settings_dialog.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::panel_test {
namespace {

using widgets::SearchInput;

// Adds the shared steps to the window fixture. A test opens a list over a recording source,
// toggles the panel, acts through clicks and typed keys, and then compares two sides: the filter
// held by the list view, which changes at once, and the queries the source recorded, which follow
// later.
class FilterPanelTest : public PanelWindowTest {
protected:
    // `live` decides whether the source counts as a live host. The switch and Reset cases further
    // down expect configuration updates from a live one and none from the other.
    void open_list(bool live, std::size_t rows = 3) {
        open(std::make_shared<RecordingSource>(live, rows), {}, {});
    }
    // The same call opens and closes: toggling while the panel is shown takes it away. A test
    // therefore has to know which state it starts from.
    void toggle() {
        with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
            toggle_filter_panel(view, window, cx);
        });
    }
    // Waits until a query satisfying `accepts` reached the source; the last such query.
    HistoryQuery wait_for_query(const std::function<bool(const HistoryQuery&)>& accepts) {
        // The predicate is tried on the whole record, from the first query on, so a match may be
        // older than this call. Where the query has to be a new one, count the queries before
        // acting and wait with `wait_for_queries` instead.
        std::optional<HistoryQuery> seen;
        const bool found = app_.foreground().run_until(
            [&] {
                // The loop goes on after a match, so `seen` ends as the newest one: with three
                // matching queries it holds the third.
                for (const auto& query : source_->queries()) {
                    if (accepts(query))
                        seen = query;
                }
                return seen.has_value();
            },
            std::chrono::seconds(5));
        // A timeout fails the expectation but does not end the test. The caller then gets a
        // default query and compares its own values against that.
        EXPECT_TRUE(found) << "no such query reached the source";
        settle();
        return seen.value_or(HistoryQuery{});
    }
    // Index 0 is the start date, 1 the end date and 2 the single date; the first test pins this
    // order by the placeholders.
    std::string input_text(std::size_t index) {
        return view().filter_panel->input(index).read(app_).text();
    }
    // Focus is known to the window, not to the input, so the handle is asked inside a window
    // update. If the update yields nothing the answer is false.
    bool input_focused(std::size_t index) {
        const auto& handle = view().filter_panel->input(index).read(app_).focus_handle;
        return window_.any()
            .update(app_, [&](Window& window, App&) { return handle.is_focused(window); })
            .value_or(false);
    }
};

TEST_F(FilterPanelTest, OpensWithTheCurrentDatesAndEveryOption) {
    open_list(false);
    with_view([](HistoryListView& view, Window&, Context<HistoryListView>&) {
        // -1 is the range mode and -2 the single-date mode. The filter is filled before the panel
        // opens because the inputs take their text from it at that moment. All three dates differ,
        // so inputs that were swapped would show.
        view.filter.create_time_filter = -1;
        view.filter.create_time_filter_start = "2024-01-01";
        view.filter.create_time_filter_end = "2024-02-01";
        view.filter.create_time_filter_date = "2024-03-01";
        // Gives the opening panel a menu to close; with the menu closed from the start, the check
        // after the toggle would prove nothing.
        view.category_menu_open = true;
    });
    toggle();
    ASSERT_TRUE(view().filter_panel);
    EXPECT_FALSE(view().category_menu_open);
    EXPECT_EQ(input_text(0), "2024-01-01");
    EXPECT_EQ(input_text(1), "2024-02-01");
    EXPECT_EQ(input_text(2), "2024-03-01");
    EXPECT_EQ(view().filter_panel->input(0).read(app_).placeholder, "Start YYYY-MM-DD");
    EXPECT_EQ(view().filter_panel->input(1).read(app_).placeholder, "End YYYY-MM-DD");
    EXPECT_EQ(view().filter_panel->input(2).read(app_).placeholder, "Date YYYY-MM-DD");

    // A chip's id ends in the filter value it sets, so the two negative modes give a double dash:
    // `created--1` is the range chip and `created--2` the single-date chip.
    for (const char* id : {"filter-backdrop", "filter-panel", "filter-sort", "filter-sort-switch",
                           "usage-0", "usage-1", "usage-2", "created-0", "created-1", "created-2",
                           "created-7", "created-30", "created--1", "created--2", "filter-reset",
                           "filter-done", "filter-date-start", "filter-date-end"}) {
        EXPECT_TRUE(element(id).has_value()) << id;
    }
    // Range mode shows start and end, not the single date.
    EXPECT_FALSE(element("filter-date").has_value());
    // The selected chips are drawn in the accent colour.
    const auto& palette = view().config.tokens.themes.light;
    // `created--1` is selected by the mode set above and `usage-0` by the filter's default. The
    // third check, on a chip that is not selected, keeps the test from passing when every chip is
    // drawn in the accent colour.
    EXPECT_EQ(element("created--1")->background, uikit::Rgba(theme_color_hsla(palette.accent)));
    EXPECT_EQ(element("usage-0")->background, uikit::Rgba(theme_color_hsla(palette.accent)));
    EXPECT_NE(element("usage-1")->background, uikit::Rgba(theme_color_hsla(palette.accent)));
    // The backdrop covers the window; the card is on it.
    const auto backdrop = element("filter-backdrop");
    // The backdrop has to start at the window's corner and take its full width, 480, or a press
    // beside it would reach the list underneath.
    EXPECT_EQ(backdrop->bounds.origin, (uikit::Point{0, 0}));
    EXPECT_EQ(backdrop->bounds.size.width, 480);
}

TEST_F(FilterPanelTest, DoneBackdropAndTheButtonCloseWithoutReloading) {
    open_list(false);
    // Counted before the first toggle, so a reload caused by the opening or by any of the ways to
    // close shows up in the comparison at the end.
    const std::size_t queries = source_->queries().size();

    toggle();
    click("filter-done");
    EXPECT_FALSE(view().filter_panel);
    // Closing hands the focus back to the list; otherwise the next key press would not reach it.
    EXPECT_TRUE(list_focused());

    toggle();
    // A press inside the card keeps the panel open.
    const auto title = element("filter-panel").value();
    // Four pixels in from the corner is still the card. The press must be taken there and not fall
    // through to the backdrop, which would close the panel.
    press_at({title.bounds.origin.x + 4, title.bounds.origin.y + 4});
    EXPECT_TRUE(view().filter_panel);
    // A press on the backdrop outside the card closes it.
    press_at({10, 500});
    EXPECT_FALSE(view().filter_panel);
    EXPECT_FALSE(element("filter-backdrop").has_value());

    toggle();
    toggle();
    EXPECT_FALSE(view().filter_panel);
    // A reload started by mistake needs time to reach the source. Without settling, the equal
    // count could simply be read too early.
    settle();
    EXPECT_EQ(source_->queries().size(), queries);
}

TEST_F(FilterPanelTest, DateRangeWithEmptyInputsReloadsWithoutDates) {
    open_list(true);
    toggle();
    // The range is sent as soon as it is chosen, before a date is typed: the query carries mode -1
    // with empty strings for both ends, and the panel stays open for the typing.
    click("created--1");
    const HistoryQuery query =
        wait_for_query([](const HistoryQuery& q) { return q.create_time_filter == -1; });
    EXPECT_EQ(query.create_time_filter_start, "");
    EXPECT_EQ(query.create_time_filter_end, "");
    EXPECT_EQ(query.create_time_filter_date, "");
    EXPECT_TRUE(view().filter_panel);
    EXPECT_TRUE(element("filter-date-start").has_value());
    EXPECT_TRUE(element("filter-date-end").has_value());

    // The mode decides which boxes are drawn. -2 replaces the pair of range boxes with the single
    // date box while the panel stays open.
    click("created--2");
    wait_for_query([](const HistoryQuery& q) { return q.create_time_filter == -2; });
    EXPECT_TRUE(element("filter-date").has_value());
    EXPECT_FALSE(element("filter-date-start").has_value());
}

// The date boxes show their placeholders whole, in both languages, in range and date mode.
TEST_F(FilterPanelTest, DatePlaceholdersAreShownWhole) {
    open_list(false);
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        SCOPED_TRACE(language == UiLanguageCode::English ? "English" : "Chinese");
        // The placeholders are made in the UI language when the panel opens.
        set_process_resolved_ui_language(language);
        // Mode -1 draws two boxes and mode -2 one, so three placeholders are measured in each
        // language.
        for (const std::int32_t mode : {-1, -2}) {
            // The mode goes straight into the filter instead of through a chip, so the panel opens
            // in it already.
            with_view([mode](HistoryListView& view, Window&, Context<HistoryListView>&) {
                view.filter.create_time_filter = mode;
            });
            toggle();
            ASSERT_TRUE(view().filter_panel);
            draw();
            const auto card = element("filter-panel");
            ASSERT_TRUE(card.has_value());
            const std::vector<std::pair<std::string, std::size_t>> boxes =
                mode == -1
                    ? std::vector<std::pair<std::string, std::size_t>>{{"filter-date-start", 0},
                                                                       {"filter-date-end", 1}}
                    : std::vector<std::pair<std::string, std::size_t>>{{"filter-date", 2}};
            for (const auto& [box, index] : boxes) {
                SCOPED_TRACE(box);
                std::optional<uikit::InspectedElement> text;
                for (const auto& e : elements()) {
                    // An element's id is a path. The box has to be a whole segment of it, slashes
                    // included: `/filter-date/` does not match inside `/filter-date-start/`, so
                    // the single date box can't be mistaken for a range box.
                    if (e.id.find("/" + box + "/") != std::string::npos &&
                        e.id.ends_with("search-input-text"))
                        text = e;
                }
                ASSERT_TRUE(text.has_value());
                const SearchInput& input = view().filter_panel->input(index).read(app_);
                // Shapes the placeholder with the window's own text system to learn how wide it is
                // when nothing cuts it off. Font and size have to be those of the input, or the
                // comparison with the drawn element says nothing; an empty family in the tokens
                // means the font of the window's text style.
                const float needed =
                    window_.any()
                        .update(app_,
                                [&](Window& window, App&) {
                                    const std::string& family =
                                        view().config.tokens.typography.font_family;
                                    uikit::TextRun run;
                                    // One run covers the whole text, so its length is the
                                    // placeholder's full size. A shorter run would leave the end
                                    // of the text without a font.
                                    run.len = input.placeholder.size();
                                    run.font = family.empty() ? window.text_style().font
                                                              : uikit::Font{family};
                                    return window.text_system()
                                        .shape_line(input.placeholder, input.font_size, {&run, 1})
                                        .width();
                                })
                        .value_or(0);
                // A measurement that failed gives 0, which fits into any box. The lower bound
                // keeps the next check from passing on such a value.
                EXPECT_GT(needed, 40);
                // The text element draws in its width less a pixel on each side.
                EXPECT_GE(text->bounds.size.width - 2, needed) << input.placeholder;
                // Inside the card, which stays inside the window.
                EXPECT_LE(text->bounds.right(), card->bounds.right());
            }
            EXPECT_GE(card->bounds.left(), 0);
            // The picture, kept for a look.
            const uikit::RgbaImage shown =
                window_.any()
                    .update(app_, [](Window& window, App&) { return window.render_to_image(); })
                    .value();
            const std::string name = fmt::format("filter-panel-dates-{}{}.png",
                                                 language == UiLanguageCode::English ? "en" : "zh",
                                                 mode == -1 ? "-range" : "");
            ASSERT_TRUE(shown.save_png((history_test::history_test_dir() / name).string()));
            // Closes the panel at the end of each round. The placeholders are made on opening, so
            // the next round's toggle has to be one that opens.
            toggle();
        }
    }
    // The UI language belongs to the whole process, so it is set back for the tests that run
    // later.
    set_process_resolved_ui_language(UiLanguageCode::English);
}

TEST_F(FilterPanelTest, ChipsSetTheFilterAndReload) {
    // `usage` and `created` are the whole expected state after the click, not only the part the
    // chip changes.
    struct Case {
        const char* chip;
        std::int32_t usage;
        std::int32_t created;
    };
    // The clicks build on each other, and each row keeps what earlier ones left in the other
    // group. After `usage-2` the usage stays 2 through the three created chips; `usage-0` then
    // clears it while created stays 30, and `created-0` clears the rest. A chip that also reset
    // the other group would fail the next row.
    const Case cases[] = {
        {"usage-1", 1, 0},     {"usage-2", 2, 0},  {"created-1", 2, 1}, {"created-7", 2, 7},
        {"created-30", 2, 30}, {"usage-0", 0, 30}, {"created-0", 0, 0},
    };
    open_list(false);
    toggle();
    for (const Case& c : cases) {
        // Counted before the click, so the wait below asks for a query that came after it.
        const std::size_t before = source_->queries().size();
        click(c.chip);
        // The view's filter changes within the click, while the query is sent later. That is why
        // the filter is compared at once and the source only after the wait.
        EXPECT_EQ(view().filter.usage_filter, c.usage) << c.chip;
        EXPECT_EQ(view().filter.create_time_filter, c.created) << c.chip;
        wait_for_queries(before + 1);
        settle();
        const HistoryQuery last = source_->queries().back();
        EXPECT_EQ(last.usage_filter, c.usage) << c.chip;
        EXPECT_EQ(last.create_time_filter, c.created) << c.chip;
        EXPECT_TRUE(view().filter_panel) << c.chip;
    }
}

TEST_F(FilterPanelTest, TypingADateReloadsWithTheTextSoFar) {
    open_list(true);
    toggle();
    click("created--1");
    wait_for_query([](const HistoryQuery& q) { return q.create_time_filter == -1; });

    click("filter-date-start");
    ASSERT_TRUE(input_focused(0));
    const std::string typed = "2024-05-17";
    // Marks where the queries caused by typing begin; earlier ones are left out of the prefix
    // check below.
    const std::size_t before = source_->queries().size();
    type(typed);
    // Each key reaches the filter directly, so the full text is there as soon as the typing ends.
    // The query carrying it has to be waited for.
    EXPECT_EQ(view().filter.create_time_filter_start, typed);
    const HistoryQuery last =
        wait_for_query([&](const HistoryQuery& q) { return q.create_time_filter_start == typed; });
    EXPECT_EQ(last.create_time_filter, -1);
    // Every reload in between asked for a text typed so far (the collapse may skip some).
    const auto queries = source_->queries();
    // A query may hold any beginning of the typed text, the empty one included: `2024-0` passes
    // and `2024-5` would not. This catches a reload that mixes old and new text without fixing how
    // many reloads there are.
    for (std::size_t i = before; i < queries.size(); ++i) {
        EXPECT_TRUE(typed.starts_with(queries[i].create_time_filter_start))
            << queries[i].create_time_filter_start;
    }

    // White space around a date is not part of it.
    click("filter-date-end");
    ASSERT_TRUE(input_focused(1));
    type(" 2024-06 ");
    // Only the filter's copy is trimmed. The input keeps the spaces as typed, so the text under
    // the caret is not changed while the user is still writing.
    EXPECT_EQ(view().filter.create_time_filter_end, "2024-06");
    EXPECT_EQ(input_text(1), " 2024-06 ");
    wait_for_query([](const HistoryQuery& q) { return q.create_time_filter_end == "2024-06"; });

    // Another mode keeps the dates; choosing the range again sends them again.
    click("created-0");
    // With mode 0 the dates are left out of the query only; the range chosen again below finds
    // them unchanged.
    wait_for_query([](const HistoryQuery& q) {
        return q.create_time_filter == 0 && q.create_time_filter_start.empty();
    });
    // A query with this range and both dates was already recorded above, so waiting for its
    // content would be met by the old one. Counting makes sure the chip sends a new one.
    const std::size_t before_range = source_->queries().size();
    click("created--1");
    wait_for_queries(before_range + 1);
    settle();
    EXPECT_EQ(source_->queries().back().create_time_filter_start, typed);
    EXPECT_EQ(source_->queries().back().create_time_filter_end, "2024-06");
}

TEST_F(FilterPanelTest, PressInTheCardHandsTheFocusToTheDateInput) {
    open_list(false);
    toggle();
    click("created--2");
    settle();
    // Choosing the date mode alone must not focus the input, or the press further down would have
    // nothing left to show.
    ASSERT_FALSE(input_focused(2));
    const uikit::Rgba accent = theme_color_hsla(view().config.tokens.themes.light.accent);
    // How far the box's left border, read across its middle, is from the accent colour (the
    // edge may fall between pixels: the nearest of three).
    const auto border_off_accent = [&] {
        const auto box = element("filter-date").value();
        const auto image =
            window_.any()
                .update(app_, [](Window& window, App&) { return window.render_to_image(); })
                .value();
        // The picture can have more pixels than the window has units, so positions are scaled by
        // the image's width over the window's 480. An image 960 pixels wide gives 2, and a box
        // starting at 100 is then looked for around pixel 200.
        const float scale = float(image.width) / 480;
        const int y = int(box.bounds.center().y * scale);
        const int left = int(box.bounds.origin.x * scale);
        // Starts at 3, three channels each a full 1 away, and keeps the smallest sum of the three
        // samples. One column on the border is then enough, even when its neighbours show the card
        // or the box.
        float nearest = 3;
        for (int x = left - 1; x <= left + 1; ++x) {
            const uikit::Rgba c = image.color_at(x, y);
            nearest = std::min(nearest, std::abs(c.r - accent.r) + std::abs(c.g - accent.g) +
                                            std::abs(c.b - accent.b));
        }
        return nearest;
    };
    // The border must be clearly off the accent colour before the press. If it were drawn in it
    // all the time, the last check would pass without any focus.
    EXPECT_GT(border_off_accent(), 0.1f);

    const auto card = element("filter-panel").value();
    // A press on the card's own surface is passed on to the input of the current mode, which is
    // index 2 here because the single date is chosen.
    press_at({card.bounds.origin.x + 4, card.bounds.origin.y + 4});
    EXPECT_TRUE(input_focused(2));
    EXPECT_TRUE(view().filter_panel);
    EXPECT_LT(border_off_accent(), 0.1f);
}

TEST_F(FilterPanelTest, ThePanelAndTheListSettingsDialogAreNeverOpenTogether) {
    open_list(true);
    with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
        toggle_list_settings(view, window, cx);
    });
    ASSERT_TRUE(view().list_settings);
    ASSERT_TRUE(element("list-settings").has_value());

    // Each of the two is opened while the other is shown, first the panel over the dialog and then
    // the reverse, so both toggles have to close their counterpart. State and drawn elements are
    // checked separately.
    toggle();
    EXPECT_TRUE(view().filter_panel);
    EXPECT_FALSE(view().list_settings);
    EXPECT_FALSE(element("list-settings").has_value());

    with_view([](HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
        toggle_list_settings(view, window, cx);
    });
    EXPECT_TRUE(view().list_settings);
    EXPECT_FALSE(view().filter_panel);
    EXPECT_FALSE(element("filter-panel").has_value());
}

TEST_F(FilterPanelTest, ListKeysDoNothingWhileThePanelIsOpen) {
    open_list(false, 5);
    with_view([](HistoryListView& view, Window& window, Context<HistoryListView>&) {
        view.focus_handle.focus(window);
    });
    press_key("down");
    const std::string focused = view().list.selection.focus_id;
    ASSERT_FALSE(focused.empty()) << "the list's keys move the selection while it is closed";
    const std::string category = view().active_category_id;

    toggle();
    // Focuses the list again under the open panel. The keys are then aimed at the list, and it is
    // the open panel, not a missing focus, that has to keep them from acting.
    with_view([](HistoryListView& view, Window& window, Context<HistoryListView>&) {
        view.focus_handle.focus(window);
    });
    const std::size_t queries = source_->queries().size();
    for (const char* key : {"down", "up", "end", "home", "right", "left", "shift-down"})
        press_key(key);
    settle();
    EXPECT_EQ(view().list.selection.focus_id, focused);
    EXPECT_EQ(view().active_category_id, category);
    EXPECT_EQ(source_->queries().size(), queries);
    EXPECT_TRUE(view().filter_panel);
}

// `updates` is the complete list of configuration updates expected by the end. It is compared
// whole, so a repeated or additional update fails the case as well.
struct SwitchCase {
    bool live;
    std::int32_t sort_before;
    std::vector<Json> updates;
    std::int32_t sort_after;
};

class PinAfterPastingTest : public FilterPanelTest,
                            public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PinAfterPastingTest, SwitchSetsTheOrderReloadsAndUpdatesTheLiveHost) {
    const SwitchCase& c = GetParam();
    open_list(c.live);
    with_view([&](HistoryListView& view, Window&, Context<HistoryListView>&) {
        // Sets the starting order directly, after which the click has to flip it: 0 becomes 1 and
        // 1 becomes 0.
        view.filter.sort_type = c.sort_before;
    });
    toggle();
    const std::size_t before = source_->queries().size();
    click("filter-sort-switch");
    // The order changes within the click. The reload and the configuration update both follow from
    // it and are checked after the wait.
    EXPECT_EQ(view().filter.sort_type, c.sort_after);
    wait_for_queries(before + 1);
    settle();
    EXPECT_EQ(source_->queries().back().sort_type, c.sort_after);
    EXPECT_EQ(source_->updates(), c.updates);
    EXPECT_FALSE(view().list.load_error.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PinAfterPastingTest,
    ::testing::Values(SwitchCase{true, 0, {Json{{"autoSortAfterPaste", true}}}, 1},
                      SwitchCase{true, 1, {Json{{"autoSortAfterPaste", false}}}, 0},
                      // The design preview has no configuration to update.
                      SwitchCase{false, 0, {}, 1}, SwitchCase{false, 1, {}, 0}));

TEST_F(FilterPanelTest, AFailedConfigUpdateBecomesTheErrorLineAndTheValueStays) {
    open_list(true);
    source_->fail_updates_with("Clip config is read-only.");
    toggle();
    click("filter-sort-switch");
    // The update's answer comes later than the click, so the error is waited for. By then the
    // filter has switched to 1, and the failure does not turn it back.
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().list.load_error.has_value(); },
                                            std::chrono::seconds(5)));
    settle();
    EXPECT_EQ(view().list.load_error, "Clip config is read-only.");
    EXPECT_EQ(view().filter.sort_type, 1);
    EXPECT_TRUE(view().filter_panel);
}

TEST_F(FilterPanelTest, QuickTogglesLeaveTheHostWithTheLastState) {
    open_list(true);
    toggle();
    // Starting from 0, five clicks give 1, 0, 1, 0, 1, so the last update has to say true. Only
    // the last one is compared, which leaves room for updates in between to be merged.
    for (int i = 0; i < 5; ++i)
        click("filter-sort-switch");
    settle();
    EXPECT_EQ(view().filter.sort_type, 1);
    const auto updates = source_->updates();
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back(), (Json{{"autoSortAfterPaste", true}}));
}

// Reset sends an update only where there is something to turn off: a live host with order 1 gets a
// single false, a live host with order 0 gets nothing, and a source that is not live gets nothing
// in either order.
struct ResetCase {
    bool live;
    std::int32_t sort_before;
    std::vector<Json> updates;
};

class ResetFiltersTest : public FilterPanelTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetFiltersTest, ClearsEverythingAndTurnsPinningOffOnTheLiveHost) {
    const ResetCase& c = GetParam();
    open_list(c.live);
    with_view([&](HistoryListView& view, Window&, Context<HistoryListView>&) {
        // The last three values are the order, usage 2 and the range mode -1. Apart from the order
        // in one case, no field is at its default, so one that Reset left out would show in the
        // comparison with a default state.
        view.filter =
            HistoryFilterState{"2024-01-01", "2024-01-31", "2024-02-02", c.sort_before, 2, -1};
    });
    toggle();
    EXPECT_EQ(input_text(0), "2024-01-01");
    const std::size_t before = source_->queries().size();
    click("filter-reset");
    EXPECT_EQ(view().filter, HistoryFilterState{});
    EXPECT_TRUE(view().filter_panel);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(input_text(i), "") << i;
    wait_for_queries(before + 1);
    settle();
    const HistoryQuery last = source_->queries().back();
    EXPECT_EQ(last.sort_type, 0);
    EXPECT_EQ(last.usage_filter, 0);
    EXPECT_EQ(last.create_time_filter, 0);
    EXPECT_EQ(last.create_time_filter_start, "");
    EXPECT_EQ(source_->updates(), c.updates);
    // Clearing the inputs is no typing: nothing but the one reload followed.
    EXPECT_EQ(source_->queries().size(), before + 1);
    // The switch is drawn off: its knob sits at the left.
    const auto pill = element("filter-sort-switch").value();
    const auto knob = element("filter-sort-switch/knob").value();
    EXPECT_LT(knob.bounds.center().x, pill.bounds.center().x);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetFiltersTest,
    ::testing::Values(ResetCase{true, 1, {Json{{"autoSortAfterPaste", false}}}},
                      ResetCase{true, 0, {}}, ResetCase{false, 1, {}}));

}  // namespace
}  // namespace qm::panel_test
