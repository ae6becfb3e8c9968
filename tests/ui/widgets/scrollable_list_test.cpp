// The scrollable list with its bar and rows: 100,000 rows render only what meets the viewport,
// rows added above keep the rows on screen in place (for both kinds of virtual list), and a demo
// window of list rows shows the palette's hover and selected colours.
#include "ui/widgets/scrollable_list.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/ui/widgets/motion_test_support.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/widgets/list_row.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using namespace uikit;
using widgets_test::find_inspected;

constexpr std::size_t kRows = 100'000;
constexpr float kRowHeight = 24;

class ScrollableListTest : public uikit::test_support::ViewWindowTest {
protected:
    // The row style is derived from the tokens, so they are loaded first; both must be in place
    // before open() draws any row.
    void SetUp() override {
        tokens_ = widgets_test::document_tokens();
        row_style_ = list_row_style(tokens_.themes.light, tokens_.layout);
    }

    // A 400 x 240 window holding the list; rows carry the key of the clip they show, so that
    // rows spliced in above get new keys and the others keep theirs.
    void open(VirtualListState list) {
        // Kept in the fixture because the view's callback runs again on later draws, after open()
        // has returned. The copy shares its scroll position and row count with the caller's
        // handle, which is how a test can scroll or splice its own handle and see the next draw
        // follow.
        list_ = std::move(list);
        open_view(
            [this](Window&, App&) -> AnyElement {
                // Rebuilt for each draw, while state_ carries the bar's geometry and fades from
                // one draw to the next. The owner token stays 1, since a changed token would clear
                // that state.
                ScrollableListBar bar{state_,
                                      element_id("history-scrollbar"),
                                      1,
                                      {rgb(0x202020), tokens_.scrollbar, false},
                                      nullptr};
                return div().size_full().flex().flex_col().child(
                    scrollable_list(
                        element_id("history-list"), *list_,
                        [this](std::size_t ix, Window&, App&) -> AnyElement {
                            ++built_;
                            // With inserted_ at 25, index 3 gets key 1,000,003, index 25 gets key
                            // 0 and index 5,025 gets key 5,000. Starting the new keys at 1,000,000
                            // keeps them clear of the kRows original ones.
                            const std::size_t key =
                                ix < inserted_ ? 1'000'000 + ix : ix - inserted_;
                            // Selection is matched by key, not by index, so it stays with its clip
                            // when rows are spliced in above.
                            return list_row(row_style_, key == selected_,
                                            div()
                                                .id("row", key)
                                                .h(px(kRowHeight))
                                                .child(text("Clip " + std::to_string(key))));
                        },
                        std::move(bar))
                        .flex_1()
                        .w_full());
            },
            {400, 240});
    }

    // Cuts each inspected path down to what follows its last slash, such as "row.7". A set hides
    // duplicates, so the built_ count is what shows that no row was built twice.
    std::set<std::string> row_ids() {
        std::set<std::string> ids;
        with_window([&](Window& window) {
            for (const auto& element : window.inspect()) {
                if (element.id.find("/row.") != std::string::npos)
                    ids.insert(element.id.substr(element.id.rfind('/') + 1));
            }
        });
        return ids;
    }
    // Looks in the last drawn frame, so draw after a change before asking. Empty for a row that
    // frame did not build.
    std::optional<InspectedElement> row(std::size_t key) {
        return with_window([&](Window& window) {
            return find_inspected(window.inspect(), "row." + std::to_string(key));
        });
    }

    DesignTokens tokens_;
    ListRowStyle row_style_;
    std::shared_ptr<OverlayScrollbarState> state_ = std::make_shared<OverlayScrollbarState>();
    std::optional<VirtualListState> list_;
    // Calls of the row builder since a test last set this to zero.
    std::size_t built_ = 0;
    // Must equal the number of rows spliced in at the top, or the keys no longer match their
    // clips.
    std::size_t inserted_ = 0;
    // The largest size_t, which no row's key reaches: nothing is selected by default.
    std::size_t selected_ = static_cast<std::size_t>(-1);
};

TEST_F(ScrollableListTest, AHundredThousandRowsRenderOnlyTheVisibleOnes) {
    UniformListState rows(kRows, kRowHeight);
    open(rows);
    // Leaves out whatever opening the window built, so that one draw is counted.
    built_ = 0;
    draw_window();
    // 240 px of 24 px rows: exactly rows 0..9.
    std::set<std::string> expected;
    for (std::size_t i = 0; i < 10; ++i)
        expected.insert("row." + std::to_string(i));
    EXPECT_EQ(row_ids(), expected);
    EXPECT_EQ(built_, 10u);

    // Row 50,000 starts 12 px above the viewport. Ten rows would then reach only 228 px of the
    // 240, so an eleventh is needed; the range's end is exclusive.
    rows.scroll_to({50'000, 12});
    built_ = 0;
    draw_window();
    EXPECT_EQ(rows.visible_range(), (ListRange{50'000, 50'011}));
    EXPECT_EQ(built_, 11u);
    auto first = row(50'000);
    ASSERT_TRUE(first.has_value());
    EXPECT_FLOAT_EQ(first->bounds.top(), -12);
    EXPECT_FALSE(row(49'999).has_value());
    // The bar measures the list in rows: 10 of 100,000 visible.
    ASSERT_TRUE(state_->geometry.has_value());
    EXPECT_EQ(state_->geometry->unit, ScrollbarUnit::Rows);
    // The viewport's height in rows, 240 / 24, and not the 11 rows it touches at this offset.
    EXPECT_FLOAT_EQ(state_->geometry->metrics.viewport, 10);
}

TEST_F(ScrollableListTest, RowsAddedAboveKeepTheRowsOnScreenInPlace) {
    for (bool uniform : {true, false}) {
        SCOPED_TRACE(uniform ? "uniform list" : "measured list");
        // The first pass leaves 25 here.
        inserted_ = 0;
        VirtualListState state = uniform ? VirtualListState(UniformListState(kRows, kRowHeight))
                                         : VirtualListState(ListState(kRows));
        open(state);
        std::visit([](auto& list) { list.scroll_to({5'000, 7}); }, state);
        draw_window();
        auto before = row(5'000);
        ASSERT_TRUE(before.has_value());

        // Changed together with the splice and before the draw, as the builder reads it to turn
        // shifted indices back into keys.
        inserted_ = 25;  // 25 new clips arrive at the top
        std::visit([](auto& list) { list.splice({0, 0}, 25); }, state);
        draw_window();
        auto after = row(5'000);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->bounds, before->bounds);
        // The anchor moves from index 5,000 to 5,025 and keeps its 7 px, which is why the bounds
        // stay equal.
        EXPECT_EQ(std::visit([](auto& list) { return list.logical_scroll_top(); }, state),
                  (ListOffset{5'025, 7}));
    }
}

TEST_F(ScrollableListTest, RowsShowTheHoverAndSelectedColours) {
    selected_ = 3;
    open(UniformListState(kRows, kRowHeight));
    draw_window();
    const Rgba hover = *parse_hex_color(tokens_.themes.light.hover);
    const Rgba selected = *parse_hex_color(tokens_.themes.light.selected);
    EXPECT_EQ(row(3)->background, selected);
    EXPECT_FALSE(row(5)->background.has_value());
    // Inset from the list's edges by rowInsetX.
    EXPECT_FLOAT_EQ(row(5)->bounds.left(), tokens_.layout.row_inset_x);
    EXPECT_FLOAT_EQ(row(5)->bounds.right(), 400 - tokens_.layout.row_inset_x);

    with_window([&](Window& window) {
        // y is 130, inside row 5's span of 120 to 144. The new colour shows in the inspection only
        // after the next draw.
        window.dispatch_input(MouseMoveEvent{{100, 5 * kRowHeight + 10}, std::nullopt, {}}, app_);
    });
    draw_window();
    EXPECT_EQ(row(5)->background, hover);
    EXPECT_FALSE(row(4)->background.has_value());
    EXPECT_EQ(row(3)->background, selected);
    // Hovering the selected row keeps it selected.
    with_window([&](Window& window) {
        window.dispatch_input(MouseMoveEvent{{100, 3 * kRowHeight + 10}, std::nullopt, {}}, app_);
    });
    draw_window();
    EXPECT_EQ(row(3)->background, selected);
    EXPECT_FALSE(row(5)->background.has_value());

    // The pixels agree with the inspection.
    RgbaImage image = with_window([](Window& window) { return window.render_to_image(); });
    // Image pixels per layout pixel, so the point below can be given in window coordinates.
    const float scale = static_cast<float>(image.width) / 400;
    // Layout point (300, 74), 2 px below the top of row 3, with the pointer still over that row.
    const Rgba pixel = image.color_at(static_cast<int>(300 * scale),
                                      static_cast<int>((3 * kRowHeight + 2) * scale));
    // The tolerance allows for rounding to 8-bit channels, where one step is about 0.004.
    EXPECT_NEAR(pixel.r, selected.r, 0.01f);
    EXPECT_NEAR(pixel.g, selected.g, 0.01f);
    EXPECT_NEAR(pixel.b, selected.b, 0.01f);
}

}  // namespace
}  // namespace qm
