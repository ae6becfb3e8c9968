// The favorite panel's visual rows: the style, the tile widths, the available width, the line
// breaking, the row keys and the in-place update of the list state with its scroll anchor.
#include "ui/lists/panel_rows.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

using uikit::ListOffset;

Json settings_with_style(Json style) {
    return Json{{"appearance", Json{{"panelStyle", std::move(style)}}}};
}

TEST(PanelStyle, ReadsTheAppearancesPanelStyleExactly) {
    const struct {
        Json settings;
        PanelStyle style;
    } cases[] = {
        {settings_with_style("1"), PanelStyle::Big},
        {settings_with_style("PanelStyle1"), PanelStyle::Big},
        {settings_with_style("3"), PanelStyle::Chips},
        {settings_with_style("PanelStyle3"), PanelStyle::Chips},
        {settings_with_style("4"), PanelStyle::Icons},
        {settings_with_style("PanelStyle4"), PanelStyle::Icons},
        {settings_with_style("2"), PanelStyle::List},
        {settings_with_style("panelstyle1"), PanelStyle::List},
        {settings_with_style(" 1"), PanelStyle::List},
        {settings_with_style(1), PanelStyle::List},
        {Json::object(), PanelStyle::List},
        {Json{{"appearance", nullptr}}, PanelStyle::List},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panel_style(c.settings), c.style) << c.settings.dump();
    EXPECT_EQ(panel_style_name(PanelStyle::Chips), "Chips");
}

TEST(PanelTileWidth, FollowsTheStylesSizeSettingsClampedAndWithinTheRow) {
    const Json item{{"id", "a"}, {"title", "abc"}};
    const Json wide_title{{"title", std::string(100, 'x')}};
    const Json cjk_title{{"title", "剪贴板"}};
    const struct {
        const char* what;
        Json item;
        PanelStyle style;
        Json appearance;
        float available;
        float width;
    } cases[] = {
        {"List: the whole row", item, PanelStyle::List, Json::object(), 300, 300},
        {"Big: the default", item, PanelStyle::Big, Json::object(), 300, 60},
        {"Big: its setting", item, PanelStyle::Big, Json{{"bigIconWidth", 48.5}}, 300, 48.5f},
        {"Big: clamped to 1024, then to the row", item, PanelStyle::Big,
         Json{{"bigIconWidth", 5000}}, 300, 300},
        {"Big: clamped up to 1", item, PanelStyle::Big, Json{{"bigIconWidth", -3}}, 300, 1},
        {"Big: not a number", item, PanelStyle::Big, Json{{"bigIconWidth", "70"}}, 300, 60},
        {"Icons: the default", item, PanelStyle::Icons, Json::object(), 300, 30},
        {"Icons: its setting", item, PanelStyle::Icons, Json{{"onlyIconSize", 44}}, 300, 44},
        {"Chips: ASCII units", item, PanelStyle::Chips, Json::object(), 300, 15 * 3 * 0.58f + 44},
        {"Chips: other characters count one unit", cjk_title, PanelStyle::Chips,
         Json{{"smallIconFontSize", 10}}, 300, 10 * 3 + 44},
        {"Chips: no title", Json::object(), PanelStyle::Chips, Json::object(), 300, 44},
        {"Chips: capped at 320 without smallWidth", wide_title, PanelStyle::Chips, Json::object(),
         1000, 320},
        {"Chips: capped at smallWidth x 2.5", wide_title, PanelStyle::Chips,
         Json{{"smallWidth", 200}}, 1000, 500},
        {"Chips: the cap is at least 320", wide_title, PanelStyle::Chips, Json{{"smallWidth", 100}},
         1000, 320},
        {"Chips: never wider than the row", wide_title, PanelStyle::Chips, Json::object(), 90, 90},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(panel_tile_width(c.item, c.style, c.appearance, c.available), c.width, 1e-3)
            << c.what;
    }
}

class PanelRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        model_.tokens.layout.content_padding_x = 10;
        model_.tokens.layout.toolbar_gap = 8;
        model_.tokens.layout.row_inset_x = 5;
        model_.tokens.typography.font_size = 13;
    }
    static Json items(std::initializer_list<const char*> ids) {
        Json out = Json::array();
        for (const char* id : ids)
            out.push_back(Json{{"id", id}, {"title", id}, {"kind", "Text"}});
        return out;
    }
    void set_style(const char* style, Json more = Json::object()) {
        Json appearance = std::move(more);
        appearance["panelStyle"] = style;
        model_.panel_settings = Json{{"appearance", appearance}};
    }
    // Lays the list out with rows 30 px high, so that every row is measured.
    void measure() {
        model_.list_state.layout({{0, 0}, {100, 3000}}, [](std::size_t) { return 30.0f; });
    }

    PanelRowsModel model_;
};

TEST_F(PanelRowsTest, TheAvailableWidthLeavesRoomForPaddingSidebarAndInsets) {
    EXPECT_EQ(panel_available_width(model_, PanelStyle::Big), 400) << "unknown size: 420";
    EXPECT_EQ(panel_available_width(model_, PanelStyle::List), 390);
    model_.window_size = PanelWindowSize{1000, 2};
    EXPECT_EQ(panel_available_width(model_, PanelStyle::Big), 480);
    model_.folder_sidebar_shown = true;
    EXPECT_EQ(panel_available_width(model_, PanelStyle::Big), 480 - 120 - 8);
    model_.window_size = PanelWindowSize{300, 1};
    EXPECT_EQ(panel_available_width(model_, PanelStyle::Big), 280 - 96 - 8);
    model_.window_size = PanelWindowSize{60, 1};
    EXPECT_EQ(panel_available_width(model_, PanelStyle::Big), 30);
    model_.window_size = PanelWindowSize{600, 0};
    EXPECT_EQ(panel_available_width(model_, PanelStyle::Big), 420 - 20 - 105 - 8)
        << "a size without a finite width counts as unknown";
}

TEST_F(PanelRowsTest, TilesWrapIntoRowsAndAWideTileGetsARowOfItsOwn) {
    const Json appearance{{"bigIconWidth", 60}};
    const Json six = items({"a", "b", "c", "d", "e", "f"});
    // 60 + 6 + 60 + 6 + 60 = 192 fits in 200; a fourth tile does not.
    EXPECT_EQ(break_panel_rows(six, PanelStyle::Big, appearance, 200),
              (std::vector<PanelVisualRow>{{0, 3}, {3, 6}}));
    EXPECT_EQ(break_panel_rows(six, PanelStyle::Big, appearance, 192),
              (std::vector<PanelVisualRow>{{0, 3}, {3, 6}}));
    EXPECT_EQ(break_panel_rows(six, PanelStyle::Big, appearance, 191),
              (std::vector<PanelVisualRow>{{0, 2}, {2, 4}, {4, 6}}));
    // Icons use a gap of 4: 30 + 4 + 30 = 64.
    EXPECT_EQ(break_panel_rows(items({"a", "b", "c"}), PanelStyle::Icons, Json::object(), 64),
              (std::vector<PanelVisualRow>{{0, 2}, {2, 3}}));
    EXPECT_EQ(break_panel_rows(items({"a", "b"}), PanelStyle::List, Json::object(), 10),
              (std::vector<PanelVisualRow>{{0, 1}, {1, 2}}));
    EXPECT_TRUE(break_panel_rows(Json::array(), PanelStyle::Big, appearance, 200).empty());
    EXPECT_TRUE(break_panel_rows(Json::object(), PanelStyle::Big, appearance, 200).empty());
    // A chip as wide as the row between two narrow tiles.
    Json mixed = items({"a"});
    mixed.push_back(Json{{"id", "w"}, {"title", std::string(60, 'w')}});
    mixed.push_back(Json{{"id", "b"}, {"title", "b"}});
    EXPECT_EQ(break_panel_rows(mixed, PanelStyle::Chips, Json::object(), 300),
              (std::vector<PanelVisualRow>{{0, 1}, {1, 2}, {2, 3}}));
}

TEST_F(PanelRowsTest, AnUnchangedListNeedsNoOperationAndNoScroll) {
    model_.items = items({"a", "b", "c"});
    EXPECT_EQ(reconcile_panel_rows(model_, nullptr).splices, (std::vector<SpliceOp>{{0, 0, 3}}));
    EXPECT_EQ(model_.available_row_width, 390);
    EXPECT_EQ(model_.visual_rows, (std::vector<PanelVisualRow>{{0, 1}, {1, 2}, {2, 3}}));
    measure();
    model_.list_state.scroll_to({1, 12});
    const ReconcileReport report = reconcile_panel_rows(model_, nullptr);
    EXPECT_EQ(report.action, ReconcileAction::Unchanged);
    EXPECT_TRUE(report.splices.empty());
    EXPECT_EQ(model_.list_state.logical_scroll_top(), (ListOffset{1, 12}));
    EXPECT_EQ(model_.list_state.item_height(0), 30.0f);
}

TEST_F(PanelRowsTest, ResizingReplacesEveryRowAndKeepsTheFirstVisibleItemOnScreen) {
    set_style("1", Json{{"bigIconWidth", 60}});
    model_.window_size = PanelWindowSize{400, 1};  // 380 wide: five tiles a row
    Json twelve = Json::array();
    for (int i = 0; i < 12; ++i)
        twelve.push_back(Json{{"id", "i" + std::to_string(i)}});
    model_.items = twelve;
    reconcile_panel_rows(model_, nullptr);
    ASSERT_EQ(model_.visual_rows, (std::vector<PanelVisualRow>{{0, 5}, {5, 10}, {10, 12}}));
    measure();
    model_.list_state.scroll_to({1, 9});  // item i5 at the top

    model_.window_size = PanelWindowSize{220, 1};  // 200 wide: three tiles a row
    const ReconcileReport report = reconcile_panel_rows(model_, nullptr);
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{0, 3, 4}}));
    EXPECT_EQ(model_.available_row_width, 200);
    EXPECT_EQ(model_.visual_rows, (std::vector<PanelVisualRow>{{0, 3}, {3, 6}, {6, 9}, {9, 12}}));
    EXPECT_EQ(model_.list_state.item_count(), 4u);
    EXPECT_EQ(model_.list_state.logical_scroll_top(), (ListOffset{1, 9}));
}

TEST_F(PanelRowsTest, AnItemShownTwiceGetsTwoOccurrencesTheAnchorTellsApart) {
    model_.items = items({"a", "x", "b", "x", "c"});
    reconcile_panel_rows(model_, nullptr);
    ASSERT_EQ(model_.row_keys.size(), 5u);
    EXPECT_EQ(model_.row_keys[1].items,
              (std::vector<std::pair<std::string, std::size_t>>{{"x", 0}}));
    EXPECT_EQ(model_.row_keys[3].items,
              (std::vector<std::pair<std::string, std::size_t>>{{"x", 1}}));
    EXPECT_NE(model_.row_keys[1], model_.row_keys[3]);
    measure();
    model_.list_state.scroll_to({3, 4});  // the second x at the top

    model_.items = items({"n", "a", "x", "b", "x", "c"});
    const ReconcileReport report = reconcile_panel_rows(model_, nullptr);
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{0, 0, 1}}));
    EXPECT_EQ(model_.list_state.logical_scroll_top(), (ListOffset{4, 4}));
}

TEST_F(PanelRowsTest, AFolderWhoseChildCountChangesChangesOnlyItsRowsKey) {
    model_.items = items({"a", "f", "b"});
    model_.favorites_tree = Json{{"items", Json{{"f", Json{{"childrenCount", 2}}}}}};
    reconcile_panel_rows(model_, nullptr);
    const std::vector<PanelRowKey> before = model_.row_keys;
    model_.favorites_tree["items"]["f"]["childrenCount"] = 3;
    const ReconcileReport report = reconcile_panel_rows(model_, nullptr);
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{1, 2, 1}}));
    EXPECT_EQ(model_.row_keys[0], before[0]);
    EXPECT_NE(model_.row_keys[1], before[1]);
    EXPECT_EQ(model_.row_keys[2], before[2]);
    // A missing tree entry reads as null: a change, again only of that row.
    model_.favorites_tree = Json::object();
    EXPECT_EQ(reconcile_panel_rows(model_, nullptr).splices, (std::vector<SpliceOp>{{1, 2, 1}}));
}

TEST_F(PanelRowsTest, EveryChangeOfLookOrFontsChangesEveryRowsDigest) {
    model_.items = items({"a", "b"});
    reconcile_panel_rows(model_, nullptr);
    const std::vector<PanelRowKey> base = model_.row_keys;
    const struct {
        const char* what;
        void (*change)(PanelRowsModel&);
    } cases[] = {
        {"the appearance",
         [](PanelRowsModel& m) {
             m.panel_settings = Json{{"appearance", Json{{"fontColor", "#FF000000"}}}};
         }},
        {"a layout token", [](PanelRowsModel& m) { m.tokens.layout.row_radius = 3; }},
        {"the typography", [](PanelRowsModel& m) { m.tokens.typography.font_family = "Noto"; }},
        {"the list font",
         [](PanelRowsModel& m) {
             m.clip_config = Json{{"fontFamilyString", "Noto Sans"}};
         }},
        {"the width",
         [](PanelRowsModel& m) {
             m.window_size = PanelWindowSize{500, 1};
         }},
    };
    for (const auto& c : cases) {
        PanelRowsModel changed = model_;
        changed.list_state = uikit::ListState(base.size());
        c.change(changed);
        const ReconcileReport report = reconcile_panel_rows(changed, nullptr);
        EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{0, 2, 2}})) << c.what;
        EXPECT_EQ(changed.row_keys[0].items, base[0].items) << c.what;
    }
}

TEST_F(PanelRowsTest, NoItemsGiveNoRowsAndTheTop) {
    model_.items = items({"a", "b"});
    reconcile_panel_rows(model_, nullptr);
    measure();
    model_.list_state.scroll_to({1, 5});
    model_.items = Json::array();
    const ReconcileReport report = reconcile_panel_rows(model_, nullptr);
    EXPECT_EQ(report.splices, (std::vector<SpliceOp>{{0, 2, 0}}));
    EXPECT_TRUE(model_.visual_rows.empty());
    EXPECT_EQ(model_.list_state.item_count(), 0u);
    EXPECT_EQ(model_.list_state.logical_scroll_top(), (ListOffset{0, 0}));
}

TEST_F(PanelRowsTest, TheDigestIsLowercaseHex) {
    model_.items = items({"a"});
    reconcile_panel_rows(model_, nullptr);
    ASSERT_EQ(model_.row_keys.size(), 1u);
    const std::string& digest = model_.row_keys[0].digest;
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace qm
