// The history list on a store of 100,000 clips, driven through synthetic input: keyboard
// selection through the keymap (Down, End, Shift+Down) that pages past the loaded rows without
// moving what is on screen, wheel scrolling through every row with the row content cache inside
// its count and byte budgets, and the picture of the whole list.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/history/history_test_support.h"
#include "ui/content/row_content_cache.h"
#include "ui/history/history_list_view.h"

namespace qm {
namespace {

using history_test::GeneratedHistorySource;
using history_test::HistoryListWindowTest;
using history_test::write_png_file;

constexpr std::size_t kLargeStore = 100'000;

class HistoryListScrollTest : public HistoryListWindowTest {
protected:
    // The bounds of the list's viewport and of the focused row, as drawn.
    uikit::Bounds list_bounds() {
        const auto list = element("history-list");
        EXPECT_TRUE(list);
        return list ? list->bounds : uikit::Bounds{};
    }
    std::optional<uikit::Bounds> focused_row_bounds() {
        const auto row = element("history-row-" + view().list.selection.focus_id);
        if (!row)
            return std::nullopt;
        return row->bounds;
    }
    // The focused row is drawn wholly inside the list's viewport.
    ::testing::AssertionResult focused_row_visible() {
        const auto row = focused_row_bounds();
        if (!row)
            return ::testing::AssertionFailure() << "focused row not drawn";
        const uikit::Bounds list = list_bounds();
        if (row->top() < list.top() - 0.5f || row->bottom() > list.bottom() + 0.5f)
            return ::testing::AssertionFailure()
                   << "row " << row->top() << ".." << row->bottom() << " outside " << list.top()
                   << ".." << list.bottom();
        return ::testing::AssertionSuccess();
    }
    std::size_t focus_index() {
        const auto& rows = view().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].item.id == view().list.selection.focus_id)
                return i;
        return rows.size();
    }
};

TEST_F(HistoryListScrollTest, KeyboardPagesPastTheLoadedRowsWithoutAJump) {
    auto source = std::make_shared<GeneratedHistorySource>(kLargeStore);
    open_list(source);
    ASSERT_EQ(view().rows().size(), 100u);

    ASSERT_TRUE(press("down"));
    EXPECT_EQ(focus_index(), 1u);
    ASSERT_TRUE(press("end"));
    EXPECT_EQ(focus_index(), 99u);
    // End came within reach of the last loaded row: the next page loads behind the focus.
    ASSERT_TRUE(settle([&] { return view().rows().size() == 200u; }));
    EXPECT_EQ(focus_index(), 99u);
    EXPECT_TRUE(focused_row_visible());
    EXPECT_EQ(source->loads().back().skip, 100u);
    EXPECT_EQ(source->loads().back().take, 100u);

    // Down after Down: every step shows its row; a page arriving moves nothing on screen.
    for (int step = 0; step < 250; ++step) {
        const std::size_t rows_before = view().rows().size();
        const std::size_t before = focus_index();
        ASSERT_TRUE(press("down"));
        ASSERT_EQ(focus_index(), before + 1) << "step " << step;
        ASSERT_TRUE(focused_row_visible()) << "step " << step;
        // Contents landing above the focus may change row heights; what is measured here is the
        // page arriving.
        ASSERT_TRUE(settle([&] { return view().content_cache.in_flight().empty(); }));
        const auto shown = focused_row_bounds();
        if (view().list.page.has_more && focus_index() + kNextPageLead >= rows_before) {
            ASSERT_TRUE(settle([&] { return view().rows().size() > rows_before; }));
            EXPECT_EQ(focused_row_bounds(), shown) << "step " << step;
        }
    }
    EXPECT_EQ(focus_index(), 349u);
    EXPECT_GE(view().rows().size(), 369u);

    // Shift+Down extends from the range anchor; the selection stays one contiguous run.
    const std::string anchor = view().list.selection.focus_id;
    ASSERT_TRUE(press("shift-down"));
    ASSERT_TRUE(press("shift-down"));
    const auto& rows = view().rows();
    EXPECT_EQ(view().list.selection.selected_ids,
              (std::vector<std::string>{anchor, rows[350].item.id, rows[351].item.id}));
    EXPECT_EQ(focus_index(), 351u);
    ASSERT_TRUE(press("shift-end"));
    EXPECT_EQ(view().list.selection.selected_ids.size(), view().rows().size() - 349);
    ASSERT_TRUE(press("home"));
    EXPECT_EQ(focus_index(), 0u);
    EXPECT_TRUE(focused_row_visible());
    EXPECT_EQ(view().list.selection.selected_ids.size(), 1u);
}

// Typing a query and erasing it again: each text is another request, so the list starts from
// its first row, focused, selected and on screen; the focus never stays on a row that an
// earlier text had moved far below the visible ones.
TEST_F(HistoryListScrollTest, ChangedSearchTextFocusesTheFirstRowInView) {
    // Searching walks every row: a small store. "Chat message 1" first matches clip 196, the
    // 105th row of the whole list.
    auto source = std::make_shared<GeneratedHistorySource>(300);
    open_list(source);
    const std::vector<std::string> all = [&] {
        std::vector<std::string> ids;
        for (const HistoryRow& row : view().rows())
            ids.push_back(row.item.id);
        return ids;
    }();
    ASSERT_EQ(view().list.selection.focus_id, all[0]);

    const auto search = [&](std::string text) {
        with_view([&](HistoryListView& v, uikit::Window& w, uikit::Context<HistoryListView>& cx) {
            v.set_search_text(text, w, cx);
        });
        ASSERT_TRUE(wait_until_loaded());
        draw();
    };
    for (const std::string text : {"C", "Chat message 1", "Chat message ", "Chat", ""}) {
        SCOPED_TRACE("search text \"" + text + "\"");
        search(text);
        ASSERT_FALSE(view().rows().empty());
        EXPECT_EQ(view().list.selection.focus_id, view().rows()[0].item.id);
        EXPECT_EQ(view().list.selection.selected_ids,
                  (std::vector<std::string>{view().rows()[0].item.id}));
        EXPECT_TRUE(focused_row_visible());
        const std::vector<std::string> shown = drawn_row_ids();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), view().rows()[0].item.id);
    }
    EXPECT_EQ(view().list.selection.focus_id, all[0]);
    // A text that matches nothing leaves nothing focused; erasing it focuses the first row.
    search("no such clip");
    EXPECT_TRUE(view().rows().empty());
    EXPECT_TRUE(view().list.selection.focus_id.empty());
    EXPECT_TRUE(view().list.selection.selected_ids.empty());
    search("");
    EXPECT_EQ(view().list.selection.focus_id, all[0]);
    EXPECT_TRUE(focused_row_visible());
    // The same text again is the same request: the focus moved by the keyboard stays.
    ASSERT_TRUE(press("down"));
    ASSERT_TRUE(press("down"));
    search("");
    EXPECT_EQ(view().list.selection.focus_id, all[2]);
}

TEST_F(HistoryListScrollTest, WheelThroughAllRowsKeepsTheContentCacheInItsBudgets) {
    auto source = std::make_shared<GeneratedHistorySource>(kLargeStore);
    // Large clips: every file and rich-text row shows a big picture.
    source->set_picture_files({write_png_file("large-a.png", 1600, 1000, 0x4060a0ff),
                               write_png_file("large-b.png", 1400, 1200, 0xa06040ff),
                               write_png_file("large-c.png", 1800, 900, 0x40a060ff)});
    open_list(source);

    std::size_t max_entries = 0;
    std::uint64_t max_bytes = 0;
    int turns = 0;
    while (view().rows().size() < kLargeStore || view().list.page.has_more) {
        const std::size_t loaded = view().rows().size();
        wheel_down(6000);
        ++turns;
        ASSERT_LT(turns, 10'000) << "no progress at " << loaded << " rows";
        // Near the end of the loaded rows the wheel asked for the next page: it follows.
        if (view().loading_next_page()) {
            ASSERT_TRUE(settle([&] { return !view().loading_next_page(); })) << loaded;
            ASSERT_GT(view().rows().size(), loaded);
        }
        const RowContentCache& cache = view().content_cache;
        ASSERT_LE(cache.entries().size(), kMaxRowContentEntries);
        ASSERT_LE(cache.entry_bytes(), kRowContentByteBudget);
        max_entries = std::max(max_entries, cache.entries().size());
        max_bytes = std::max(max_bytes, cache.entry_bytes());
        if (turns % 100 == 0) {
            // Let the builds of the rows on screen finish now and then, so that the cache fills.
            ASSERT_TRUE(settle([&] { return view().content_cache.in_flight().empty(); }));
            ASSERT_LE(view().content_cache.entries().size(), kMaxRowContentEntries);
            ASSERT_LE(view().content_cache.entry_bytes(), kRowContentByteBudget);
        }
    }
    EXPECT_EQ(view().rows().size(), kLargeStore);
    EXPECT_EQ(view().list.list_state.item_count(), kLargeStore);
    // Scrolled on to the end, the last row is on screen.
    for (int i = 0; i < 3; ++i)
        wheel_down(6000);
    ASSERT_TRUE(settle([&] { return view().content_cache.in_flight().empty(); }));
    const std::vector<std::string> shown = drawn_row_ids();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), view().rows().back().item.id);
    // The cache was really used, and evicted to stay inside its byte budget.
    EXPECT_GT(view().content_cache.last_job_id(), 50u);
    EXPECT_GT(max_bytes, kRowContentByteBudget / 4);
    EXPECT_GT(max_entries, 1u);
}

TEST_F(HistoryListScrollTest, PictureOfTheWholeList) {
    auto source = std::make_shared<GeneratedHistorySource>(kLargeStore);
    source->set_picture_files({write_png_file("picture-a.png", 320, 200, 0x3b82f6ff),
                               write_png_file("picture-b.png", 240, 240, 0xf59e0bff)});
    auto config = make_config(source);
    // Small previews, so that rows of every kind fit the picture.
    config.user_settings = Json{{"clipListImagePreviewMaxHeightPx", 56}};
    open_list(config);
    ASSERT_TRUE(press("down"));
    ASSERT_TRUE(press("shift-down"));
    ASSERT_TRUE(settle([&] { return view().content_cache.in_flight().empty(); }));
    // Pictures decode on first use: let them arrive before the picture is taken.
    ASSERT_TRUE(app_.foreground().run_until_idle());
    draw();
    ASSERT_TRUE(app_.foreground().run_until_idle());
    draw();
    ASSERT_TRUE(element("history-tabs"));
    ASSERT_TRUE(element("history-list"));
    ASSERT_GE(drawn_row_ids().size(), 4u);
    const uikit::RgbaImage picture = window().render_to_image();
    EXPECT_EQ(picture.width, 420);
    const auto saved =
        picture.save_png((history_test::history_test_dir() / "history-list.png").string());
    ASSERT_TRUE(saved.has_value()) << saved.error();
}

}  // namespace
}  // namespace qm
