#include "ui/lists/history_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

std::vector<std::string> ids(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back("r" + std::to_string(i));
    return out;
}

// The ids of rows lo to hi inclusive.
std::vector<std::string> span_ids(std::size_t lo, std::size_t hi) {
    std::vector<std::string> out;
    for (std::size_t i = lo; i <= hi; ++i)
        out.push_back("r" + std::to_string(i));
    return out;
}

TEST(HistorySelectionKeys, NamesMatchExactly) {
    const std::vector<std::pair<std::string, NavStep>> cases{
        {"Left", NavStep::Left},    {"left", NavStep::Left},      {"ArrowLeft", NavStep::Left},
        {"Right", NavStep::Right},  {"right", NavStep::Right},    {"ArrowRight", NavStep::Right},
        {"Up", NavStep::Up},        {"up", NavStep::Up},          {"ArrowUp", NavStep::Up},
        {"Down", NavStep::Down},    {"down", NavStep::Down},      {"ArrowDown", NavStep::Down},
        {"Home", NavStep::Home},    {"home", NavStep::Home},      {"End", NavStep::End},
        {"end", NavStep::End},      {" ", NavStep::Space},        {"Space", NavStep::Space},
        {"space", NavStep::Space},  {"Spacebar", NavStep::Space}, {"spacebar", NavStep::None},
        {"arrowup", NavStep::None}, {"ARROWDOWN", NavStep::None}, {"LEFT", NavStep::None},
        {"HOME", NavStep::None},    {"  ", NavStep::None},        {"", NavStep::None},
        {"Enter", NavStep::None},   {"Up ", NavStep::None},
    };
    for (const auto& [name, step] : cases)
        EXPECT_EQ(parse_history_nav_key(name), step) << "'" << name << "'";
}

// The selection of one step, or none when the step did nothing or switched category.
std::optional<NavSelect> step(const std::vector<std::string>& rows, const HistorySelection& from,
                              NavStep nav, bool extend) {
    const NavOutcome outcome = compute_nav_step(rows, from, nav, extend);
    if (const auto* selected = std::get_if<NavSelect>(&outcome))
        return *selected;
    return std::nullopt;
}

TEST(HistorySelectionSteps, MovesAndRanges) {
    const auto rows = ids(10);
    struct Case {
        const char* name;
        HistorySelection from;
        NavStep nav;
        bool extend;
        HistorySelection to;
        bool reveal;
    };
    const HistorySelection none{};
    const HistorySelection at4{.focus = 4, .range_anchor = 4, .selected_ids = {"r4"}};
    const std::vector<Case> cases{
        {"down without focus selects the second row",
         none,
         NavStep::Down,
         false,
         {.focus = 1, .range_anchor = 1, .selected_ids = {"r1"}},
         true},
        {"up without focus selects the first row",
         none,
         NavStep::Up,
         false,
         {.focus = 0, .range_anchor = 0, .selected_ids = {"r0"}},
         true},
        {"up on the first row collapses a range to it, no scroll",
         {.focus = 0, .range_anchor = 3, .selected_ids = span_ids(0, 3)},
         NavStep::Up,
         false,
         {.focus = 0, .range_anchor = 0, .selected_ids = {"r0"}},
         false},
        {"down on the last row keeps it, no scroll",
         {.focus = 9, .range_anchor = 7, .selected_ids = span_ids(7, 9)},
         NavStep::Down,
         false,
         {.focus = 9, .range_anchor = 9, .selected_ids = {"r9"}},
         false},
        {"home and end",
         at4,
         NavStep::End,
         false,
         {.focus = 9, .range_anchor = 9, .selected_ids = {"r9"}},
         true},
        {"shift down extends from the anchor",
         at4,
         NavStep::Down,
         true,
         {.focus = 5, .range_anchor = 4, .selected_ids = span_ids(4, 5)},
         true},
        {"a second shift down",
         {.focus = 5, .range_anchor = 4, .selected_ids = span_ids(4, 5)},
         NavStep::Down,
         true,
         {.focus = 6, .range_anchor = 4, .selected_ids = span_ids(4, 6)},
         true},
        {"shift up from the first row keeps anchor to row 0",
         {.focus = 0, .range_anchor = 3, .selected_ids = span_ids(0, 3)},
         NavStep::Up,
         true,
         {.focus = 0, .range_anchor = 3, .selected_ids = span_ids(0, 3)},
         false},
        {"shift end from the anchor",
         at4,
         NavStep::End,
         true,
         {.focus = 9, .range_anchor = 4, .selected_ids = span_ids(4, 9)},
         true},
        {"shift home from the anchor",
         at4,
         NavStep::Home,
         true,
         {.focus = 0, .range_anchor = 4, .selected_ids = span_ids(0, 4)},
         true},
        {"shift without an anchor starts at the focus, the anchor stays absent",
         {.focus = 2, .range_anchor = std::nullopt, .selected_ids = {"r2"}},
         NavStep::Down,
         true,
         {.focus = 3, .range_anchor = std::nullopt, .selected_ids = span_ids(2, 3)},
         true},
        {"space grows a scattered selection by the row after its last",
         {.focus = 7, .range_anchor = 7, .selected_ids = {"r7", "r2"}},
         NavStep::Space,
         false,
         {.focus = 8, .range_anchor = 2, .selected_ids = span_ids(2, 8)},
         true},
        {"space with no selected row present selects the first row",
         {.focus = std::nullopt, .range_anchor = std::nullopt, .selected_ids = {"gone"}},
         NavStep::Space,
         false,
         {.focus = 0, .range_anchor = 0, .selected_ids = {"r0"}},
         true},
    };
    for (const Case& c : cases) {
        const auto result = step(rows, c.from, c.nav, c.extend);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->selection, c.to) << c.name;
        EXPECT_EQ(result->reveal, c.reveal) << c.name;
    }
}

TEST(HistorySelectionSteps, OneRowNoRowsAndTheLastRowUnderSpace) {
    const auto one = ids(1);
    for (NavStep nav : {NavStep::Up, NavStep::Down, NavStep::Home, NavStep::End}) {
        const auto result = step(one, {}, nav, false);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->selection.selected_ids, std::vector<std::string>{"r0"});
    }
    for (NavStep nav : {NavStep::Up, NavStep::Down, NavStep::Space, NavStep::None}) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(compute_nav_step({}, {}, nav, false)));
    }
    const auto rows = ids(5);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(compute_nav_step(
        rows, {.focus = 4, .range_anchor = 4, .selected_ids = {"r4"}}, NavStep::Space, false)));
    EXPECT_TRUE(
        std::holds_alternative<std::monostate>(compute_nav_step(rows, {}, NavStep::None, false)));
    // Left and Right switch category without looking at the rows.
    EXPECT_EQ(compute_nav_step({}, {}, NavStep::Left, false),
              NavOutcome(NavSwitchCategory{.forward = false}));
    EXPECT_EQ(compute_nav_step(rows, {}, NavStep::Right, true),
              NavOutcome(NavSwitchCategory{.forward = true}));
}

// Space over a selection of nearly every row of a 100,000-row list grows it by one row in one
// pass over the rows (finding each selected id by a scan of the rows took seconds on the UI
// thread).
TEST(HistorySelectionSteps, SpaceOverAHugeSelectionGrowsItByOneRow) {
    constexpr std::size_t kRows = 100'000;
    const auto rows = ids(kRows);
    const auto result =
        step(rows, {.focus = kRows - 2, .range_anchor = 0, .selected_ids = span_ids(0, kRows - 2)},
             NavStep::Space, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->selection.focus, kRows - 1);
    EXPECT_EQ(result->selection.range_anchor, 0u);
    EXPECT_EQ(result->selection.selected_ids, rows);
}

TEST(HistorySelectionSteps, FocusIndexAndRangeLimits) {
    const auto rows = ids(4);
    EXPECT_EQ(find_focus_index(rows, "r2"), 2u);
    EXPECT_EQ(find_focus_index(rows, ""), std::nullopt);
    EXPECT_EQ(find_focus_index(rows, "gone"), std::nullopt);
    // A stale anchor beyond the rows is cut at the last row; the order of start and end does
    // not matter.
    EXPECT_EQ(select_row_range(rows, 9, 9, 1).selected_ids, span_ids(1, 3));
    EXPECT_EQ(select_row_range(rows, std::nullopt, 3, 1),
              (HistorySelection{
                  .focus = 1, .range_anchor = std::nullopt, .selected_ids = span_ids(1, 3)}));
}

TEST(HistorySelectionSteps, StoredSelectionFollowsRowsById) {
    // The focus is kept as an id: after rows moved, the next step starts from the row's new place.
    const std::vector<std::string> before{"a", "b", "c", "d"};
    const auto stepped =
        step(before, working_selection(before, {.focus_id = "b"}), NavStep::Down, false);
    ASSERT_TRUE(stepped.has_value());
    const HistorySelectionState stored = stored_selection(before, stepped->selection);
    EXPECT_EQ(stored,
              (HistorySelectionState{.focus_id = "c", .range_anchor = 2, .selected_ids = {"c"}}));

    const std::vector<std::string> after{"new", "a", "b", "c", "d"};
    const HistorySelection working = working_selection(after, stored);
    EXPECT_EQ(working.focus, 3u);
    const auto next = step(after, working, NavStep::Down, false);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(stored_selection(after, next->selection).focus_id, "d");

    // A focus id no longer among the rows counts as no focus; a focus past the rows stores none.
    EXPECT_EQ(working_selection(after, {.focus_id = "gone"}).focus, std::nullopt);
    EXPECT_EQ(stored_selection(after, {.focus = 9}).focus_id, "");
}

TEST(HistorySelectionCategories, SwitchWrapsAndHandlesAnUnknownId) {
    const std::vector<CategoryTab> tabs{{.id = "all"}, {.id = "text"}, {.id = "image"}};
    struct Case {
        std::string active;
        bool forward;
        std::optional<std::size_t> index;
    };
    for (const Case& c : {Case{"all", true, 1}, Case{"image", true, 0}, Case{"all", false, 2},
                          Case{"text", false, 0}, Case{"gone", true, 1}, Case{"gone", false, 2}}) {
        EXPECT_EQ(next_category_index(tabs, c.active, c.forward), c.index)
            << c.active << " " << c.forward;
    }
    const std::vector<CategoryTab> single{{.id = "all"}};
    EXPECT_EQ(next_category_index(single, "gone", true), 0u);
    EXPECT_EQ(next_category_index(single, "all", true), 0u);
    EXPECT_EQ(next_category_index({}, "all", true), std::nullopt);
}

}  // namespace
}  // namespace qm
