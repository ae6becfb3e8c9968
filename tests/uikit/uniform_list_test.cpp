// The uniform list: positions and rows convert without measuring, splices keep the rows on
// screen in place, the end is corrected by the layout, and the element builds only the rows
// near its viewport and scrolls on the wheel.
#include "uikit/uniform_list.h"

#include <cstddef>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uikit/view_window_fixture.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

constexpr Bounds kUniformListViewport{{10, 50}, {200, 100}};

TEST(UniformListState, PositionsAndRowsConvertWithoutMeasuring) {
    UniformListState state(100'000, 20, 30);
    ListLayout layout = state.layout(kUniformListViewport);
    EXPECT_EQ(layout.visible_range, (ListRange{0, 5}));
    EXPECT_EQ(layout.rendered_range, (ListRange{0, 7}));  // 30 px of overdraw below
    EXPECT_FLOAT_EQ(state.content_height(), 2'000'000);
    EXPECT_FLOAT_EQ(state.max_offset(), 2'000'000 - 100);

    state.set_scroll_px_offset(1'000'010);
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{50'000, 10}));
    EXPECT_FLOAT_EQ(state.scroll_px_offset(), 1'000'010);
    layout = state.layout(kUniformListViewport);
    EXPECT_EQ(layout.visible_range, (ListRange{50'000, 50'006}));
    EXPECT_EQ(layout.rendered_range, (ListRange{49'999, 50'007}));
    EXPECT_EQ(layout.items.front(), (ListItemPlacement{49'999, -30, 20}));
    EXPECT_EQ(state.bounds_for_item(50'001), (Bounds{{10, 60}, {200, 20}}));
    EXPECT_EQ(state.laid_out_item_bounds(50'001), (Bounds{{10, 60}, {200, 20}}));
    EXPECT_FALSE(state.laid_out_item_bounds(50'100).has_value());

    // Clamped at both ends; non-finite distances are ignored.
    state.set_scroll_px_offset(1e12f);
    EXPECT_FLOAT_EQ(state.scroll_px_offset(), state.max_offset());
    state.set_scroll_px_offset(-5);
    EXPECT_EQ(state.scroll_px_offset(), 0.0f);
    state.set_scroll_px_offset(NAN);
    EXPECT_EQ(state.scroll_px_offset(), 0.0f);
    EXPECT_FALSE(state.scroll_by(-10));  // at the top already
    EXPECT_TRUE(state.scroll_by(25));
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{1, 5}));
}

TEST(UniformListState, SplicesKeepTheRowsOnScreenInPlace) {
    UniformListState state(1'000, 20);
    state.layout(kUniformListViewport);
    state.scroll_to({500, 7});
    state.splice({0, 0}, 25);  // rows added above
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{525, 7}));
    state.splice({10, 20}, 0);  // rows removed above
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{515, 7}));
    state.splice({600, 700}, 3);  // below: nothing moves
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{515, 7}));
    state.splice({510, 520}, 2);  // the top row itself replaced: the range's start
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{510, 0}));
    EXPECT_EQ(state.item_count(), 1'000u + 25 - 10 + 3 - 100 - 8);

    // A list resting at its top shows the new rows.
    UniformListState resting(10, 20);
    resting.splice({0, 0}, 3);
    EXPECT_FALSE(resting.explicit_scroll_top().has_value());
}

TEST(UniformListState, TheLayoutPullsATopPastTheEndBackToTheLastPage) {
    UniformListState state(100, 20);
    state.scroll_to({99, 0});
    state.layout(kUniformListViewport);
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{95, 0}));  // 100 px: rows 95..99
    state.splice({50, 100}, 0);
    state.layout(kUniformListViewport);
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{45, 0}));
    // A viewport without height keeps the position for later.
    state.scroll_to({49, 0});
    state.layout({{0, 0}, {200, 0}});
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{49, 0}));
}

TEST(UniformListState, RevealScrollsAsLittleAsNeeded) {
    UniformListState state(1'000, 20);
    state.layout(kUniformListViewport);
    state.scroll_to_reveal_item(2);  // already whole
    EXPECT_FALSE(state.explicit_scroll_top().has_value());
    state.scroll_to_reveal_item(9);  // below: it ends at the bottom edge
    EXPECT_FLOAT_EQ(state.scroll_px_offset(), 100);
    state.scroll_to_reveal_item(3);  // above: its top
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{3, 0}));
    state.set_item_height(0);  // no rows shown: nothing to reveal
    state.scroll_to_reveal_item(500);
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{3, 0}));
}

class UniformListElementTest : public test_support::ViewWindowTest {};

TEST_F(UniformListElementTest, BuildsOnlyTheRowsNearTheViewportAndScrollsOnTheWheel) {
    UniformListState state(100'000, 25);
    std::vector<std::size_t> built;
    std::vector<ListScrollEvent> heard;
    state.set_scroll_handler(
        [&](const ListScrollEvent& event, Window&, App&) { heard.push_back(event); });
    open_view(
        [&](Window&, App&) -> AnyElement {
            return uniform_list(state,
                                [&](std::size_t ix, Window&, App&) -> AnyElement {
                                    built.push_back(ix);
                                    return div().id("row", ix).size_full().bg(
                                        rgb(ix % 2 ? 0x00ff00 : 0x0000ff));
                                })
                .size_full();
        },
        {200, 100});
    built.clear();  // opening the window drew its first frame
    draw_window();
    EXPECT_EQ(built, (std::vector<std::size_t>{0, 1, 2, 3}));
    auto rows = with_window([](Window& window) { return window.inspect(); });
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].id, "row.1");
    EXPECT_EQ(rows[1].bounds, (Bounds{{0, 25}, {200, 25}}));

    const bool handled = with_window([&](Window& window) {
        return window.dispatch_input(
            ScrollWheelEvent{{50, 50}, {ScrollDelta::Kind::Pixels, {0, -30}}, {}}, app_);
    });
    EXPECT_TRUE(handled);
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{1, 5}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].visible_range, (ListRange{1, 6}));
    built.clear();
    draw_window();
    EXPECT_EQ(built, (std::vector<std::size_t>{1, 2, 3, 4, 5}));

    // A move by code is reported after the next frame.
    state.scroll_to({70'000, 0});
    draw_window();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].visible_range, (ListRange{70'000, 70'004}));
}

}  // namespace
}  // namespace qm::uikit
