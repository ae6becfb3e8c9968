// The virtual list: its state (measurements, splices, scroll positions) driven directly through
// layout passes, and the list element in an offscreen window.
#include "uikit/list.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uikit/view_window_fixture.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

constexpr Bounds kListViewport{{10, 50}, {200, 100}};

// Lays the state out in `viewport` with rows of the given heights; counts the measure calls.
struct Layouter {
    std::function<float(std::size_t)> height = [](std::size_t) { return 20.0f; };
    std::size_t calls = 0;

    ListLayout operator()(ListState& state, Bounds viewport = kListViewport) {
        return state.layout(viewport, [&](std::size_t ix) {
            ++calls;
            return height(ix);
        });
    }
};

std::vector<std::size_t> indices(const ListLayout& layout) {
    std::vector<std::size_t> out;
    for (const auto& item : layout.items)
        out.push_back(item.ix);
    return out;
}

TEST(ListState, FreshListRendersFromTheTopAndOnlyNearTheViewport) {
    ListState state(100'000, ListAlignment::Top, 30);
    Layouter layouter;
    ListLayout layout = layouter(state);
    // 100 px viewport + 30 px overdraw of 20 px rows: rows 0..6 (the 7th starts at 120 < 130).
    EXPECT_EQ(layout.rendered_range, (ListRange{0, 7}));
    EXPECT_EQ(layout.visible_range, (ListRange{0, 5}));
    EXPECT_EQ(layouter.calls, 7u);
    EXPECT_EQ(layout.items[3], (ListItemPlacement{3, 60, 20}));
    EXPECT_EQ(state.visible_range(), (ListRange{0, 5}));
    EXPECT_EQ(state.viewport_bounds(), kListViewport);
    EXPECT_FALSE(state.explicit_scroll_top().has_value());
    // Unmeasured rows count with the average: the whole list is 2,000,000 px.
    EXPECT_FLOAT_EQ(state.estimated_item_height(), 20);
    EXPECT_FLOAT_EQ(state.content_height(), 2'000'000);
    EXPECT_FLOAT_EQ(state.max_offset_for_scrollbar(), 2'000'000 - 100);
}

TEST(ListState, SpliceKeepsTheMeasurementsOfUntouchedRows) {
    ListState state(10);
    Layouter layouter;
    layouter.height = [](std::size_t ix) { return 10.0f + static_cast<float>(ix); };
    layouter(state, {{0, 0}, {100, 1000}});
    ASSERT_TRUE(state.all_measured({0, 10}));

    state.splice({2, 4}, 3);  // rows 2 and 3 become three new rows
    ASSERT_EQ(state.item_count(), 11u);
    EXPECT_EQ(state.item_height(1), 11.0f);
    for (std::size_t ix : {2u, 3u, 4u})
        EXPECT_FALSE(state.item_height(ix).has_value()) << ix;
    EXPECT_EQ(state.item_height(5), 14.0f);  // the old row 4
    EXPECT_EQ(state.item_height(10), 19.0f);
    EXPECT_FALSE(state.all_measured({0, 11}));
    EXPECT_TRUE(state.all_measured({5, 11}));
    EXPECT_TRUE(state.all_measured({0, 2}));

    state.splice({0, 0}, 1);  // insert at the front
    EXPECT_EQ(state.item_height(1), 10.0f);
    state.splice({20, 30}, 0);  // out of range: clamped to nothing
    EXPECT_EQ(state.item_count(), 12u);
    state.splice({5, 100}, 0);  // the end clamped to the count
    EXPECT_EQ(state.item_count(), 5u);
}

TEST(ListState, SpliceMovesTheScrollTopWithItsRow) {
    struct Case {
        ListOffset top;
        ListRange range;
        std::size_t count;
        ListOffset expected;
    };
    const Case cases[] = {
        {{10, 5}, {2, 4}, 5, {13, 5}},    // before the top: the top row follows
        {{10, 5}, {10, 10}, 2, {12, 5}},  // inserted right at the top: the row moves down
        {{10, 5}, {8, 12}, 1, {8, 0}},    // the top row replaced: the range's start
        {{10, 5}, {11, 20}, 3, {10, 5}},  // after the top: nothing changes
    };
    for (const Case& c : cases) {
        ListState state(30);
        state.scroll_to(c.top);
        state.splice(c.range, c.count);
        EXPECT_EQ(state.explicit_scroll_top(), c.expected)
            << c.range.start << ".." << c.range.end << "+" << c.count;
    }
}

TEST(ListState, PixelDistanceAndScrollTopConvert) {
    ListState state(50);
    Layouter layouter;
    // Rows alternate 10 and 30 px, all measured.
    layouter.height = [](std::size_t ix) { return ix % 2 == 0 ? 10.0f : 30.0f; };
    layouter(state, {{0, 0}, {100, 5000}});
    layouter(state, {{0, 0}, {100, 100}});
    ASSERT_FLOAT_EQ(state.content_height(), 25 * 40);
    struct Case {
        float distance;
        ListOffset top;
    };
    const Case cases[] = {
        {0, {0, 0}},  {5, {0, 5}},    {10, {1, 0}},    {39.5f, {1, 29.5f}},
        {40, {2, 0}}, {445, {22, 5}}, {900, {45, 10}},
    };
    for (const Case& c : cases) {
        state.set_offset_from_scrollbar(c.distance);
        ASSERT_TRUE(state.explicit_scroll_top().has_value());
        EXPECT_EQ(state.explicit_scroll_top()->item_ix, c.top.item_ix) << c.distance;
        EXPECT_FLOAT_EQ(state.explicit_scroll_top()->offset_in_item, c.top.offset_in_item)
            << c.distance;
        EXPECT_FLOAT_EQ(state.scroll_px_offset(), c.distance);
    }
    // The distance never passes the end, whatever the scroll top says.
    state.scroll_to({49, 25});
    EXPECT_FLOAT_EQ(state.scroll_px_offset(), 900);
    EXPECT_FLOAT_EQ(state.max_offset_for_scrollbar(), 900);
}

TEST(ListState, ScrollToPastTheEndShowsTheEndAndCorrectsTheTop) {
    ListState state(20);
    state.scroll_to({25, 3});
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{20, 0}));
    Layouter layouter;
    ListLayout layout = layouter(state);
    EXPECT_EQ(layout.visible_range, (ListRange{15, 20}));
    EXPECT_EQ(layout.items.back(), (ListItemPlacement{19, 80, 20}));
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{15, 0}));
}

TEST(ListState, ShortTopAlignedListStartsAtItsTop) {
    ListState state(3);
    state.scroll_to({2, 10});
    Layouter layouter;
    ListLayout layout = layouter(state);
    EXPECT_EQ(indices(layout), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(layout.items[0].top, 0);
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{0, 0}));
    EXPECT_FLOAT_EQ(state.max_offset_for_scrollbar(), 0);
}

TEST(ListState, BottomAlignedListRestsAtItsEnd) {
    ListState state(100, ListAlignment::Bottom);
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{100, 0}));
    Layouter layouter;
    ListLayout layout = layouter(state);
    EXPECT_EQ(layout.visible_range, (ListRange{95, 100}));
    EXPECT_EQ(layout.items.back(), (ListItemPlacement{99, 80, 20}));
    EXPECT_FALSE(state.explicit_scroll_top().has_value());
    EXPECT_FLOAT_EQ(state.scroll_px_offset(), 2000 - 100);
    EXPECT_EQ(state.bounds_for_item(99), (Bounds{{10, 130}, {200, 20}}));

    // Scrolled up it keeps an explicit top; back at the end it rests there again.
    EXPECT_TRUE(state.scroll_by(-40));
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{93, 0}));
    EXPECT_TRUE(state.scroll_by(1000));
    EXPECT_FALSE(state.explicit_scroll_top().has_value());
    EXPECT_FALSE(state.scroll_by(10));

    // Rows appended at the end of a resting list are shown.
    state.splice({100, 100}, 2);
    layout = layouter(state);
    EXPECT_EQ(layout.visible_range, (ListRange{97, 102}));
}

TEST(ListState, ShortBottomAlignedListHugsTheBottomEdge) {
    ListState state(3, ListAlignment::Bottom);
    Layouter layouter;
    ListLayout layout = layouter(state);
    EXPECT_EQ(indices(layout), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(layout.items[0].top, 40);
    EXPECT_EQ(state.bounds_for_item(0), (Bounds{{10, 90}, {200, 20}}));
    EXPECT_FLOAT_EQ(state.scroll_px_offset(), 0);
}

// The same answers whether the rows were measured before (the reveal is settled at once) or
// never laid out (the next layout measures the rows it needs and settles it).
TEST(ListState, ScrollToRevealMovesAsLittleAsNeeded) {
    struct Case {
        std::optional<ListOffset> start;
        std::size_t reveal;
        std::optional<ListOffset> expected;
    };
    const Case cases[] = {
        {std::nullopt, 3, std::nullopt},             // already visible
        {std::nullopt, 10, ListOffset{6, 0}},        // below: ends at the bottom edge
        {ListOffset{6, 0}, 8, ListOffset{6, 0}},     // visible
        {ListOffset{6, 10}, 6, ListOffset{6, 0}},    // partly above: its top
        {ListOffset{6, 10}, 2, ListOffset{2, 0}},    // above
        {ListOffset{6, 10}, 10, ListOffset{6, 10}},  // fully visible at the bottom
        {ListOffset{6, 10}, 11, ListOffset{7, 0}},   // partly below
        {std::nullopt, 500, ListOffset{45, 0}},      // clamped to the last row
    };
    for (bool measured : {true, false}) {
        for (const Case& c : cases) {
            ListState state(50);
            Layouter layouter;
            if (measured) {
                layouter(state, {kListViewport.origin, {kListViewport.size.width, 2000}});
                layouter(state);
                ASSERT_TRUE(state.all_measured({0, 50}));
            }
            if (c.start)
                state.scroll_to(*c.start);
            state.scroll_to_reveal_item(c.reveal);
            if (measured) {
                EXPECT_EQ(state.explicit_scroll_top(), c.expected) << c.reveal;
            }
            ListLayout layout = layouter(state);
            EXPECT_EQ(state.explicit_scroll_top(), c.expected)
                << c.reveal << (measured ? " measured" : " fresh");
            std::size_t shown = std::min<std::size_t>(c.reveal, 49);
            auto row = std::find_if(layout.items.begin(), layout.items.end(),
                                    [&](const ListItemPlacement& p) { return p.ix == shown; });
            ASSERT_NE(row, layout.items.end()) << c.reveal;
            EXPECT_GE(row->top, 0) << c.reveal;
            EXPECT_LE(row->top + row->height, 100) << c.reveal;
        }
    }
}

// Rows never measured count with the estimate until the reveal's layout measures them: the
// row ends exactly at the bottom edge however tall the rows before it really are.
TEST(ListState, RevealMeasuresTheRowsItPassesInsteadOfTrustingTheEstimate) {
    for (float far_height : {60.0f, 7.0f}) {
        ListState state(1000);
        Layouter layouter;
        layouter.height = [&](std::size_t ix) { return ix < 100 ? 20.0f : far_height; };
        layouter(state);
        ASSERT_FLOAT_EQ(state.estimated_item_height(), 20);
        state.scroll_to_reveal_item(500);
        layouter.calls = 0;
        ListLayout layout = layouter(state);
        auto row = std::find_if(layout.items.begin(), layout.items.end(),
                                [](const ListItemPlacement& p) { return p.ix == 500; });
        ASSERT_NE(row, layout.items.end()) << far_height;
        EXPECT_FLOAT_EQ(row->top + row->height, 100) << far_height;
        // Only the rows that end up on screen were built (the ones shown before are known).
        EXPECT_LE(layouter.calls, static_cast<std::size_t>(100 / far_height) + 2) << far_height;
    }
}

TEST(ListState, RevealInAListRestingAtItsEndKeepsItThere) {
    ListState state(100, ListAlignment::Bottom);
    Layouter layouter;
    layouter(state);
    state.scroll_to_reveal_item(97);  // on screen
    layouter(state);
    EXPECT_FALSE(state.explicit_scroll_top().has_value());
    state.scroll_to_reveal_item(10);  // far above, never measured
    ListLayout layout = layouter(state);
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{10, 0}));
    EXPECT_EQ(layout.visible_range, (ListRange{10, 15}));
    // Revealing the last row returns it to its end.
    state.scroll_to_reveal_item(99);
    layouter(state);
    EXPECT_FALSE(state.explicit_scroll_top().has_value());
}

TEST(ListState, RowTallerThanTheViewportIsRevealedAtItsTop) {
    ListState state(10);
    Layouter layouter;
    layouter.height = [](std::size_t ix) { return ix == 5 ? 300.0f : 20.0f; };
    layouter(state, {{10, 50}, {200, 1000}});
    layouter(state);
    state.scroll_to_reveal_item(5);
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{5, 0}));
}

TEST(ListState, FrozenContentHeightKeepsTheMaxOffset) {
    ListState state(100);
    Layouter layouter;
    layouter(state);
    ASSERT_FLOAT_EQ(state.max_offset_for_scrollbar(), 1900);
    state.freeze_content_height();
    EXPECT_TRUE(state.is_content_height_frozen());
    layouter.height = [](std::size_t) { return 40.0f; };  // rows re-measure taller
    state.remeasure();
    layouter(state);
    EXPECT_FLOAT_EQ(state.max_offset_for_scrollbar(), 1900);
    state.release_content_height();
    EXPECT_FLOAT_EQ(state.max_offset_for_scrollbar(), 3900);
}

TEST(ListState, ResetForgetsMeasurementsAndPosition) {
    ListState state(100);
    Layouter layouter;
    layouter(state);
    state.scroll_to({40, 3});
    state.freeze_content_height();
    state.reset(7);
    EXPECT_EQ(state.item_count(), 7u);
    EXPECT_FALSE(state.explicit_scroll_top().has_value());
    EXPECT_FALSE(state.item_height(0).has_value());
    EXPECT_FALSE(state.is_content_height_frozen());
    // The old average stays the estimate until new rows are measured.
    EXPECT_FLOAT_EQ(state.estimated_item_height(), 20);
}

TEST(ListState, RemeasureKeepsTheScrollTop) {
    ListState state(100);
    Layouter layouter;
    layouter(state);
    state.scroll_to({40, 3});
    layouter(state);
    state.remeasure_items({40, 42});
    EXPECT_FALSE(state.item_height(41).has_value());
    EXPECT_TRUE(state.item_height(42).has_value());
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{40, 3}));
    layouter.calls = 0;
    layouter(state);
    EXPECT_TRUE(state.item_height(41).has_value());

    // A new width measures again.
    layouter.calls = 0;
    ListLayout layout = layouter(state, {{0, 0}, {300, 100}});
    EXPECT_EQ(layout.rendered_range, (ListRange{40, 46}));
    EXPECT_FALSE(state.item_height(0).has_value());
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{40, 3}));
}

TEST(ListState, BoundsOfItemsFollowTheScrollPosition) {
    ListState state(100);
    EXPECT_FALSE(state.bounds_for_item(0).has_value());  // never laid out
    Layouter layouter;
    layouter(state);
    EXPECT_EQ(state.bounds_for_item(2), (Bounds{{10, 90}, {200, 20}}));
    EXPECT_FALSE(state.bounds_for_item(50).has_value());  // never measured
    state.scroll_by(30);
    EXPECT_EQ(state.bounds_for_item(2), (Bounds{{10, 60}, {200, 20}}));
    EXPECT_EQ(state.visible_range_now(), (ListRange{1, 7}));
    EXPECT_FALSE(state.bounds_for_item(100).has_value());
}

TEST(ListState, OverdrawRendersRowsAboveTheViewport) {
    ListState state(100, ListAlignment::Top, 50);
    state.scroll_to({10, 5});
    Layouter layouter;
    ListLayout layout = layouter(state);
    // Above: 45 px reach back to row 7 (top at -65); below: rows up to 150 px.
    EXPECT_EQ(layout.rendered_range, (ListRange{7, 18}));
    EXPECT_EQ(layout.visible_range, (ListRange{10, 16}));
    EXPECT_FLOAT_EQ(layout.items.front().top, -65);
}

TEST(ListState, ZeroHeightRowsAndEmptyLists) {
    ListState empty;
    Layouter layouter;
    EXPECT_TRUE(layouter(empty).items.empty());
    EXPECT_FALSE(empty.scroll_by(10));
    empty.scroll_to_reveal_item(3);
    EXPECT_FALSE(empty.explicit_scroll_top().has_value());

    ListState state(10);
    layouter.height = [](std::size_t ix) { return ix < 5 ? 0.0f : 20.0f; };
    ListLayout layout = layouter(state);
    EXPECT_EQ(layout.rendered_range, (ListRange{0, 10}));
    state.set_offset_from_scrollbar(1);
    EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{5, 1}));
}

// Before the first layout nothing is measured and the content has no height yet: the top is
// still the top, not the end.
TEST(ListState, ScrollingToTheTopBeforeTheFirstLayoutStaysAtTheTop) {
    ListState state(100);
    state.set_offset_from_scrollbar(0);
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{0, 0}));
    Layouter layouter;
    EXPECT_EQ(layouter(state).visible_range, (ListRange{0, 5}));
}

// A list laid out at zero height (a collapsed panel, a window not yet sized) shows nothing and
// must not take that for "the content ends above the bottom edge": the position the user
// scrolled to is still there when the list gets its height back.
TEST(ListState, AZeroHeightViewportKeepsTheScrollPosition) {
    const Bounds collapsed{{10, 50}, {200, 0}};
    for (ListAlignment alignment : {ListAlignment::Top, ListAlignment::Bottom}) {
        for (ListOffset top : {ListOffset{50, 5}, ListOffset{50, 0}}) {
            ListState state(100, alignment);
            Layouter layouter;
            layouter(state);
            state.scroll_to(top);
            layouter(state, collapsed);
            EXPECT_EQ(state.explicit_scroll_top(), top)
                << (alignment == ListAlignment::Top ? "top" : "bottom") << " " << top.item_ix << "+"
                << top.offset_in_item;
            ListLayout layout = layouter(state);
            EXPECT_EQ(layout.visible_range.start, 50u);
            EXPECT_FLOAT_EQ(layout.items.front().top, -top.offset_in_item);
        }
    }
}

TEST(ListState, NonFiniteScrollOffsetsAreIgnored) {
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ListState state(100'000);
        state.scroll_to({5, bad});
        EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{5, 0}));
        Layouter layouter;
        layouter(state);
        // Only the rows around the viewport were built, not every row after the top.
        EXPECT_LE(layouter.calls, 6u);
        EXPECT_FALSE(state.scroll_by(bad));
        state.set_offset_from_scrollbar(bad);
        EXPECT_EQ(state.explicit_scroll_top(), (ListOffset{5, 0}));
    }
}

// The height tree against a plain vector: random splices, measurements and queries.
TEST(ListState, MatchesAPlainModelUnderRandomEdits) {
    std::mt19937 rng(1234);
    std::vector<std::optional<float>> model(500);
    ListState state(500);
    auto uniform = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(rng);
    };
    for (int step = 0; step < 2000; ++step) {
        std::size_t op = uniform(9);
        if (op < 2) {
            std::size_t start = uniform(model.size());
            std::size_t end = start + uniform(std::min<std::size_t>(20, model.size() - start));
            std::size_t count = uniform(25);
            model.erase(model.begin() + static_cast<long>(start),
                        model.begin() + static_cast<long>(end));
            model.insert(model.begin() + static_cast<long>(start), count, std::nullopt);
            state.splice({start, end}, count);
        } else if (!model.empty()) {
            // Measure a window of rows through a layout pass at some position.
            std::size_t at = uniform(model.size() - 1);
            state.scroll_to({at, 0});
            state.layout({{0, 0}, {100, 60}}, [&](std::size_t ix) {
                float h = static_cast<float>(1 + (ix * 7 + static_cast<std::size_t>(step)) % 40);
                model[ix] = h;
                return h;
            });
        }
        ASSERT_EQ(state.item_count(), model.size());
        std::size_t measured = 0;
        double sum = 0;
        for (const auto& h : model) {
            if (h) {
                ++measured;
                sum += *h;
            }
        }
        float estimate = state.estimated_item_height();
        if (measured > 0) {
            ASSERT_NEAR(estimate, sum / static_cast<double>(measured), 1e-3);
        }
        double offset = 0;
        for (std::size_t ix = 0; ix < model.size(); ix += 1 + uniform(30)) {
            ASSERT_EQ(state.item_height(ix), model[ix]) << step << " " << ix;
        }
        for (const auto& h : model)
            offset += h ? *h : estimate;
        ASSERT_NEAR(state.content_height(), offset, 0.5);
        std::size_t a = uniform(model.size());
        std::size_t b = a + uniform(model.size() - a);
        bool all =
            std::all_of(model.begin() + static_cast<long>(a), model.begin() + static_cast<long>(b),
                        [](const auto& h) { return h.has_value(); });
        ASSERT_EQ(state.all_measured({a, b}), all) << step;
    }
}

// ---- The list element in a window

class ListElementTest : public test_support::ViewWindowTest {
protected:
    // A 200 x 200 window holding a list of `state` that fills it; row i is 20 px high (or
    // `row_height(i)`), has id ("row", i) and its index as text.
    void open(ListState state) {
        state_ = state;
        open_view(
            [this](Window&, App&) -> AnyElement {
                return div().size_full().child(
                    list(state_, [this](std::size_t ix, Window&, App&) -> AnyElement {
                        rendered_.push_back(ix);
                        if (make_row)
                            return make_row(ix);
                        return div()
                            .id("row", ix)
                            .w_full()
                            .h(px(row_height(ix)))
                            .child(text(std::to_string(ix)));
                    }).size_full());
            },
            {200, 200});
        draw();
    }

    void draw() {
        rendered_.clear();
        draw_window();
    }

    bool wheel(Point p, ScrollDelta::Kind kind, float dy) {
        with_window([&](Window& w) {
            w.dispatch_input(MouseMoveEvent{p, std::nullopt, {}}, app_);
        });
        bool handled = with_window([&](Window& w) {
            return w.dispatch_input(ScrollWheelEvent{p, ScrollDelta{kind, {0, dy}}, {}}, app_);
        });
        draw();
        return handled;
    }

    // The rows with ids in the last frame, in paint order.
    std::vector<std::string> row_ids() {
        std::vector<std::string> out;
        for (const auto& e : with_window([](Window& w) { return w.inspect(); })) {
            if (e.id.starts_with("row."))
                out.push_back(e.id);
        }
        return out;
    }

    float line_step() {
        return with_window([](Window& window) {
            return std::round(window.text_style().line_height_px(window.rem_size()));
        });
    }

    std::function<float(std::size_t)> row_height = [](std::size_t) { return 20.0f; };
    // Replaces the plain rows when set.
    std::function<AnyElement(std::size_t)> make_row;
    ListState state_;
    std::vector<std::size_t> rendered_;
};

TEST_F(ListElementTest, RendersOnlyTheRowsNearTheViewport) {
    open(ListState(100'000, ListAlignment::Top, 20));
    // 200 px of 20 px rows plus 20 px of overdraw below.
    EXPECT_EQ(rendered_.size(), 11u);
    EXPECT_EQ(state_.visible_range(), (ListRange{0, 10}));
    std::vector<std::string> ids = row_ids();
    ASSERT_EQ(ids.size(), 11u);
    EXPECT_EQ(ids.front(), "row.0");
    EXPECT_EQ(state_.bounds_for_item(3), (Bounds{{0, 60}, {200, 20}}));

    // Far down the list: still only the rows around the viewport, above and below.
    state_.scroll_to({99'990, 10});
    draw();
    EXPECT_EQ(state_.visible_range(), (ListRange{99'990, 100'000}));
    EXPECT_EQ(*std::min_element(rendered_.begin(), rendered_.end()), 99'989u);
    EXPECT_LE(rendered_.size(), 12u);
    // Its end is shown whole: the scroll top is pulled back.
    EXPECT_EQ(state_.explicit_scroll_top(), (ListOffset{99'990, 0}));
    auto last = state_.bounds_for_item(99'999);
    ASSERT_TRUE(last.has_value());
    EXPECT_FLOAT_EQ(last->bottom(), 200);
}

TEST_F(ListElementTest, RowsOfDifferentHeightsAreMeasuredAtTheListWidth) {
    row_height = [](std::size_t ix) { return ix % 3 == 0 ? 50.0f : 10.0f; };
    open(ListState(30));
    EXPECT_EQ(state_.item_height(0), 50.0f);
    EXPECT_EQ(state_.item_height(1), 10.0f);
    auto row3 = state_.bounds_for_item(3);
    ASSERT_TRUE(row3.has_value());
    EXPECT_EQ(*row3, (Bounds{{0, 70}, {200, 50}}));
}

TEST_F(ListElementTest, WheelScrollsByLinesAndPixelsAndReportsIt) {
    open(ListState(1'000));
    std::vector<ListScrollEvent> events;
    state_.set_scroll_handler(
        [&](const ListScrollEvent& event, Window&, App&) { events.push_back(event); });
    const float step = line_step();
    EXPECT_TRUE(wheel({100, 100}, ScrollDelta::Kind::Lines, -3));
    EXPECT_FLOAT_EQ(state_.scroll_px_offset(), 3 * step);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].is_scrolled);
    EXPECT_EQ(events[0].count, 1'000u);
    EXPECT_EQ(events[0].visible_range.start, static_cast<std::size_t>(3 * step / 20));

    EXPECT_TRUE(wheel({100, 100}, ScrollDelta::Kind::Pixels, 10));
    EXPECT_FLOAT_EQ(state_.scroll_px_offset(), 3 * step - 10);
    EXPECT_EQ(events.size(), 2u);
    // Clamped at the top; there a wheel up moves nothing and is left to others.
    EXPECT_TRUE(wheel({100, 100}, ScrollDelta::Kind::Lines, 50));
    EXPECT_FLOAT_EQ(state_.scroll_px_offset(), 0);
    EXPECT_FALSE(wheel({100, 100}, ScrollDelta::Kind::Lines, 1));
    EXPECT_EQ(events.size(), 3u);
}

// The wheel bubbles from the innermost element out: a scroll area inside a row scrolls first,
// and the list moves only once that area is at its end.
TEST_F(ListElementTest, AScrollAreaInsideARowTakesTheWheelBeforeTheList) {
    ScrollHandle inner;
    make_row = [&](std::size_t ix) -> AnyElement {
        Div row = div().id("row", ix).w_full().h(px(100)).flex().flex_col();
        if (ix == 0) {
            row.overflow_y_scroll().track_scroll(inner).child(
                div().w_full().h(px(130)).flex_none());
        }
        return row;
    };
    open(ListState(50));
    EXPECT_TRUE(wheel({100, 50}, ScrollDelta::Kind::Pixels, -20));
    EXPECT_FLOAT_EQ(inner.offset().y, -20);
    EXPECT_FLOAT_EQ(state_.scroll_px_offset(), 0);
    // The area has 10 px left: it takes them, and the list stays.
    EXPECT_TRUE(wheel({100, 50}, ScrollDelta::Kind::Pixels, -20));
    EXPECT_FLOAT_EQ(inner.offset().y, -30);
    EXPECT_FLOAT_EQ(state_.scroll_px_offset(), 0);
    // At its end it lets the wheel through to the list.
    EXPECT_TRUE(wheel({100, 50}, ScrollDelta::Kind::Pixels, -20));
    EXPECT_FLOAT_EQ(inner.offset().y, -30);
    EXPECT_FLOAT_EQ(state_.scroll_px_offset(), 20);
}

TEST_F(ListElementTest, ScrollsByOthersAreReportedAfterTheFrame) {
    open(ListState(1'000));
    std::vector<ListScrollEvent> events;
    state_.set_scroll_handler(
        [&](const ListScrollEvent& event, Window&, App&) { events.push_back(event); });
    draw();
    EXPECT_TRUE(events.empty());
    state_.set_offset_from_scrollbar(400);
    draw();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].visible_range, (ListRange{20, 30}));
    draw();
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ListElementTest, BottomAlignedListShowsItsLastRows) {
    open(ListState(50, ListAlignment::Bottom));
    std::vector<std::string> ids = row_ids();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), "row.49");
    EXPECT_EQ(state_.visible_range(), (ListRange{40, 50}));
    EXPECT_EQ(state_.bounds_for_item(49), (Bounds{{0, 180}, {200, 20}}));
    // A new row at the end of a list resting at its end is shown.
    state_.splice({50, 50}, 1);
    draw();
    EXPECT_EQ(state_.visible_range(), (ListRange{41, 51}));
}

TEST_F(ListElementTest, HundredThousandRowsScrollToReveal) {
    open(ListState(100'000));
    state_.scroll_to_reveal_item(50'000);
    draw();
    auto row = state_.bounds_for_item(50'000);
    ASSERT_TRUE(row.has_value());
    EXPECT_FLOAT_EQ(row->bottom(), 200);
    EXPECT_LE(rendered_.size(), 11u);
    // Rows never drawn keep no measurement; the measured ones keep theirs.
    EXPECT_FALSE(state_.item_height(25'000).has_value());
    EXPECT_TRUE(state_.all_measured({49'991, 50'001}));
    state_.splice({0, 10}, 0);
    EXPECT_TRUE(state_.all_measured({49'981, 49'991}));
}

TEST_F(ListElementTest, RowsAboveChangingHeightDoNotMoveTheRowsOnScreen) {
    open(ListState(1000, ListAlignment::Top, 60));
    state_.scroll_to({10, 5});
    draw();
    auto before = state_.bounds_for_item(12);
    ASSERT_TRUE(before.has_value());
    // The rows of the leading overdraw (7..9) and those above it grow.
    row_height = [](std::size_t ix) { return ix < 10 ? 50.0f : 20.0f; };
    state_.remeasure_items({0, 10});
    draw();
    EXPECT_EQ(state_.item_height(9), 50.0f);
    EXPECT_EQ(state_.explicit_scroll_top(), (ListOffset{10, 5}));
    EXPECT_EQ(state_.bounds_for_item(12), before);
    std::optional<Bounds> drawn;
    for (const auto& e : with_window([](Window& w) { return w.inspect(); })) {
        if (e.id == "row.12")
            drawn = e.bounds;
    }
    EXPECT_EQ(drawn, before);
}

}  // namespace
}  // namespace qm::uikit
