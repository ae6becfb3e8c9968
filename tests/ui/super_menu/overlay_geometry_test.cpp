// The overlay's geometry as a pure function of the viewport and the superMenuState document:
// the category panel, the anchor, column sizes and the cascade, at the scales of 96, 144 and
// 192 dpi; and the sizes, icons, labels and value texts of the node rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/service/ui_language_service.h"
#include "tests/support/scoped_ui_language.h"
#include "ui/super_menu/node_gestures.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/super_menu_frame.h"

namespace qm {
namespace {

Json state_at(double anchor_x, double anchor_y, double left, double top, double scale,
              Json style = Json::object()) {
    return Json{{"visible", true},           {"style", std::move(style)},
                {"anchorScreenX", anchor_x}, {"anchorScreenY", anchor_y},
                {"overlayLeftPx", left},     {"overlayTopPx", top},
                {"hostDpiScaleX", scale},    {"hostDpiScaleY", scale}};
}

struct PanelCase {
    const char* name;
    MenuCategory category;
    float width;
    float height;
    float panel_left;
    float panel_top;
    float panel_width;
    float bar_height;
};

TEST(SuperMenuFrame, PanelOfEachCategoryAndNarrowWindows) {
    const std::vector<PanelCase> cases = {
        // (1280 - 660) / 2 = 310; clamp(240, 16, 32) + clamp(640, 48, 80) = 112, in every
        // category, so that the tabs stay where they are when one is clicked.
        {"columns", MenuCategory::Favor, 1280, 800, 310, 112, 660, 108},
        {"window hub", MenuCategory::Window, 1280, 800, 310, 112, 660, 108},
        {"clipboard hub", MenuCategory::Clipboard, 1280, 800, 310, 112, 660, 108},
        // A short screen (1280 x 800 at 144 dpi): the bar goes up to 533 - 12 - 396 - 108 = 17
        // so that the window hub fits under it.
        {"short", MenuCategory::Window, 853, 533, 96.5, 17, 660, 108},
        // Narrower than the cap: W - 24 wide, the left edge clamped to 12.
        {"narrow", MenuCategory::Text, 300, 800, 12, 112, 276, 108},
        // Below W = 25 the panel is 1 wide and its left edge min(12, W - 13).
        {"tiny", MenuCategory::File, 20, 800, 7, 112, 1, 108},
        // A low window: the bar is H - 24 high and the top clamped to min(12, H - 12 - bar):
        // clamp(18, 16, 32) + clamp(48, 48, 80) = 66 becomes 12.
        {"low", MenuCategory::Bookmarks, 1280, 60, 310, 12, 660, 36},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SuperMenuFrame frame = super_menu_frame(c.width, c.height, Json());
        EXPECT_FLOAT_EQ(frame.panel_left, c.panel_left);
        EXPECT_FLOAT_EQ(frame.panel_top, c.panel_top);
        EXPECT_FLOAT_EQ(frame.panel_width, c.panel_width);
        EXPECT_FLOAT_EQ(frame.bar_height, c.bar_height);
        EXPECT_FLOAT_EQ(frame.bar_bottom, c.panel_top + c.bar_height);
    }
}

struct AnchorCase {
    const char* name;
    Json state;
    float x;
    float y;
};

TEST(SuperMenuFrame, AnchorIsThePointerInOverlayPixelsClampedInside) {
    const std::vector<AnchorCase> cases = {
        {"plain", state_at(400, 600, 0, 0, 1), 400, 600},
        // At 144 dpi the physical offset inside the overlay is divided by 1.5.
        {"144 dpi, second monitor", state_at(1920 + 900, 300 + 750, 1920, 300, 1.5), 600, 500},
        {"192 dpi", state_at(1000, 1000, 0, 0, 2), 500, 500},
        // Far right: at most W - 180; far up: at least the bar bottom (220) + 8.
        {"far right and up", state_at(5000, 0, 0, 0, 1), 1100, 228},
        {"far left and down", state_at(-40, 5000, 0, 0, 1), 12, 788},
        // A scale below 0.1 counts as 0.1; missing keys take their defaults (0 and 1).
        {"tiny scale", state_at(10, 50, 0, 0, 0.01), 100, 500},
        {"no keys", Json::object(), 12, 228},
        {"not numbers", Json{{"anchorScreenX", "500"}, {"hostDpiScaleX", nullptr}}, 12, 228},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SuperMenuFrame frame = super_menu_frame(1280, 800, c.state);
        EXPECT_FLOAT_EQ(frame.anchor_x, c.x);
        EXPECT_FLOAT_EQ(frame.anchor_y, c.y);
    }
}

struct MetricsCase {
    const char* name;
    Json style;
    MenuCategory category;
    float viewport_width;
    float width;
    float drawn_width;
    float font_size;
    float row_height;
};

TEST(SuperMenuFrame, ColumnSizesFollowTheStyleWithinTheirLimits) {
    const std::vector<MetricsCase> cases = {
        {"defaults", Json::object(), MenuCategory::Favor, 1280, 280, 280, 13, 28},
        {"wide and large", Json{{"menuMaxWidth", 900}, {"menuFontSize", 30}}, MenuCategory::Text,
         1280, 500, 500, 24, 38},
        {"narrow and small", Json{{"menuMaxWidth", 10}, {"menuFontSize", 8}},
         MenuCategory::Bookmarks, 1280, 160, 160, 10, 28},
        // The file category caps the width at 240 and the font at 12: row height 28.
        {"file", Json{{"menuMaxWidth", 400}, {"menuFontSize", 20}}, MenuCategory::File, 1280, 240,
         240, 12, 28},
        {"floats", Json{{"menuMaxWidth", 300.5}, {"menuFontSize", 17.6}}, MenuCategory::Favor, 1280,
         300.5f, 300.5f, 17.6f, 30},
        // The drawn width never passes W - 24.
        {"narrow window", Json::object(), MenuCategory::Favor, 200, 280, 176, 13, 28},
        {"texts are no numbers", Json{{"menuMaxWidth", "400"}}, MenuCategory::Favor, 1280, 280, 280,
         13, 28},
    };
    for (const MetricsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuColumnMetrics metrics =
            menu_column_metrics(Json{{"style", c.style}}, c.category, c.viewport_width);
        EXPECT_FLOAT_EQ(metrics.width, c.width);
        EXPECT_FLOAT_EQ(metrics.drawn_width, c.drawn_width);
        EXPECT_FLOAT_EQ(metrics.font_size, c.font_size);
        EXPECT_FLOAT_EQ(metrics.row_height, c.row_height);
    }
}

TEST(SuperMenuFrame, ColumnHeightCountsRowsBetween70AndTheViewport) {
    const MenuColumnMetrics metrics = menu_column_metrics(Json(), MenuCategory::Favor, 1280);
    const SuperMenuFrame frame = super_menu_frame(1280, 600, Json());
    const float bottom = menu_columns_bottom(frame, MenuCategory::Favor);
    EXPECT_FLOAT_EQ(bottom, 588);
    // 50 nodes in a 600 px overlay: 576 and the column scrolls.
    EXPECT_FLOAT_EQ(menu_column_height(metrics, 50, false, bottom), 576);
    // One node is still 70 high.
    EXPECT_FLOAT_EQ(menu_column_height(metrics, 1, false, bottom), 70);
    // 10 nodes and a further page: 280 + 16 + 34.
    EXPECT_FLOAT_EQ(menu_column_height(metrics, 10, true, bottom), 330);
    // The upper limit wins when it is below 70.
    EXPECT_FLOAT_EQ(menu_column_height(metrics, 3, false, 38), 26);
    // In the file category the columns end 8 above the custom-directories button (600 - 52).
    EXPECT_FLOAT_EQ(custom_dirs_button_top(frame), 548);
    EXPECT_FLOAT_EQ(menu_columns_bottom(frame, MenuCategory::File), 540);
    EXPECT_FLOAT_EQ(menu_column_height(metrics, 50, false, 540), 528);
}

TEST(SuperMenuFrame, LaterColumnsStandSideBySideAndCoverNoneWhileThereIsRoom) {
    const SuperMenuFrame frame = super_menu_frame(1280, 800, state_at(600, 500, 0, 0, 1));
    const MenuColumnMetrics metrics = menu_column_metrics(Json(), MenuCategory::Favor, 1280);
    const std::vector<MenuColumnShape> shapes = {
        {3, false, 0}, {3, false, 520}, {3, false, 540}, {3, false, 560}, {3, false, 580}};
    const float bottom = menu_columns_bottom(frame, MenuCategory::Favor);
    const auto placed = place_menu_columns(frame, metrics, shapes, bottom);
    ASSERT_EQ(placed.size(), 5U);
    EXPECT_FLOAT_EQ(placed[0].x, 600);
    EXPECT_FLOAT_EQ(placed[0].y, 500);
    EXPECT_FLOAT_EQ(placed[1].x, 886);  // 600 + 280 + 6: ends at 1166, 12 or more from 1280
    EXPECT_FLOAT_EQ(placed[1].y, 520);  // the row that opened it
    // 886 + 286 + 280 > 1268: left of the leftmost, not back over the first.
    EXPECT_FLOAT_EQ(placed[2].x, 314);
    EXPECT_FLOAT_EQ(placed[3].x, 28);
    // No room on either side: the fifth covers the oldest column.
    EXPECT_FLOAT_EQ(placed[4].x, 600);
    EXPECT_FLOAT_EQ(placed[4].height, 100);
    for (std::size_t a = 0; a < 4; ++a) {
        for (std::size_t b = a + 1; b < 4; ++b) {
            EXPECT_TRUE(placed[a].x + placed[a].width <= placed[b].x ||
                        placed[b].x + placed[b].width <= placed[a].x)
                << a << " and " << b;
        }
    }

    // From the far right the second column goes left of the first and every later one further
    // left, until there is no room.
    const SuperMenuFrame right = super_menu_frame(1280, 800, state_at(1270, 500, 0, 0, 1));
    const auto flipped = place_menu_columns(right, metrics, shapes, bottom);
    EXPECT_FLOAT_EQ(flipped[0].x, 988);  // W - 12 - 280
    EXPECT_FLOAT_EQ(flipped[1].x, 702);
    EXPECT_FLOAT_EQ(flipped[2].x, 416);
    EXPECT_FLOAT_EQ(flipped[3].x, 130);
    EXPECT_FLOAT_EQ(flipped[4].x, 988);

    // Wider columns than the viewport holds twice: each later one covers the one before, in
    // the margins.
    const SuperMenuFrame small = super_menu_frame(700, 800, state_at(690, 500, 0, 0, 1));
    const MenuColumnMetrics wide =
        menu_column_metrics(Json{{"style", {{"menuMaxWidth", 500}}}}, MenuCategory::Favor, 700);
    const auto clamped = place_menu_columns(small, wide, shapes, bottom);
    EXPECT_FLOAT_EQ(clamped[0].x, 188);  // 700 - 12 - 500
    EXPECT_FLOAT_EQ(clamped[1].x, 188);
    EXPECT_FLOAT_EQ(clamped[2].x, 188);

    // A column opened low is lifted so that it ends 12 above the bottom.
    const std::vector<MenuColumnShape> low = {{3, false, 0}, {20, false, 790}};
    EXPECT_FLOAT_EQ(place_menu_columns(frame, metrics, low, bottom)[1].y, 800 - 12 - 576);
    // In the file category it is lifted above the custom-directories button, and shorter.
    const float file_bottom = menu_columns_bottom(frame, MenuCategory::File);
    const std::vector<MenuColumnShape> long_low = {{3, false, 0}, {40, false, 790}};
    const auto file = place_menu_columns(frame, metrics, long_low, file_bottom);
    EXPECT_FLOAT_EQ(file[1].height, 800 - 52 - 8 - 12);
    EXPECT_FLOAT_EQ(file[1].y, 12);
}

// The overlay covers the work area; its logical size is the physical one divided by the scale.
TEST(SuperMenuFrame, EveryColumnStaysInsideTheWindowAt96To192Dpi) {
    for (const double scale : {1.0, 1.5, 2.0}) {
        const double left = 1920;  // a second monitor
        const double top = 0;
        const float width = static_cast<float>(2560 / scale);
        const float height = static_cast<float>(1440 / scale);
        for (const double fraction : {0.0, 0.3, 0.5, 0.8, 1.0}) {
            for (const MenuCategory category : {MenuCategory::File, MenuCategory::Favor}) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " anchor " << fraction
                                                << " file " << (category == MenuCategory::File));
                const Json state =
                    state_at(left + fraction * 2560, top + fraction * 1440, left, top, scale,
                             Json{{"menuMaxWidth", 500}, {"menuFontSize", 24}});
                const SuperMenuFrame frame = super_menu_frame(width, height, state);
                const MenuColumnMetrics metrics = menu_column_metrics(state, category, width);
                std::vector<MenuColumnShape> shapes;
                for (std::size_t i = 0; i < kMaxMenuColumns; ++i) {
                    shapes.push_back({i * 7 + 1, i % 2 == 0, frame.anchor_y + 40.0f * i});
                }
                const float bottom = category == MenuCategory::File
                                         ? custom_dirs_button_top(frame) - 8
                                         : height - 12;
                for (const MenuColumnPlacement& column : place_menu_columns(
                         frame, metrics, shapes, menu_columns_bottom(frame, category))) {
                    EXPECT_GE(column.x, 12);
                    EXPECT_LE(column.x + column.width, width - 12);
                    EXPECT_GE(column.y, 12);
                    EXPECT_LE(column.y + column.height, bottom);
                }
            }
        }
    }
}

struct RowMetricsCase {
    const char* name;
    Json style;
    MenuCategory category;
    Json node;
    float font_size;
    float icon_size;
};

TEST(NodeRows, FontAndIconSizesFollowStyleAndNodeWithinLimits) {
    const std::vector<RowMetricsCase> cases = {
        {"defaults", Json::object(), MenuCategory::Favor, Json::object(), 13, 16},
        {"large font", Json{{"menuFontSize", 30}}, MenuCategory::Favor, Json::object(), 24, 16},
        {"small font", Json{{"menuFontSize", 8}}, MenuCategory::Favor, Json::object(), 10, 16},
        {"file font", Json{{"menuFontSize", 20}}, MenuCategory::File, Json::object(), 12, 14},
        {"node icon", Json{{"iconSize", 20}}, MenuCategory::Favor,
         Json{{"visual", {{"iconSize", 100}}}}, 13, 64},
        {"style icon under a visual without one", Json{{"iconSize", 20}}, MenuCategory::Favor,
         Json{{"visual", {{"opacity", 0.5}}}}, 13, 20},
        {"tiny icon", Json::object(), MenuCategory::Favor, Json{{"visual", {{"iconSize", 2}}}}, 13,
         8},
        {"file icon", Json::object(), MenuCategory::File, Json{{"visual", {{"iconSize", 40}}}}, 12,
         14},
    };
    for (const RowMetricsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeRowMetrics metrics =
            node_row_metrics(Json{{"style", c.style}}, c.category, c.node);
        EXPECT_FLOAT_EQ(metrics.font_size, c.font_size);
        EXPECT_FLOAT_EQ(metrics.icon_size, c.icon_size);
        EXPECT_FLOAT_EQ(metrics.line_height, c.font_size * 1.25f);
    }
}

TEST(NodeRows, IconNameByKindAndRole) {
    const std::vector<std::pair<Json, std::string_view>> cases = {
        {Json{{"kind", "Folder"}, {"role", "file"}}, "folder-open"},
        {Json{{"role", "text"}}, "text"},
        {Json{{"role", "text-action"}}, "text"},
        {Json{{"role", "file"}}, "file"},
        {Json{{"role", "opened-folder"}}, "folder-open"},
        {Json{{"role", "setting"}}, "settings"},
        {Json{{"role", "bookmark"}}, "link"},
        {Json{{"role", "bookmarks"}}, "link"},
        {Json{{"role", "favor-link"}}, "link"},
        {Json{{"role", "window"}}, "window"},
        {Json{{"role", "window-group"}}, "window"},
        {Json{{"role", "something"}}, "clipboard"},
        // Each entry of the window hub its own icon.
        {Json{{"kind", "Check"}, {"role", "window-topmost"}}, "pin-top"},
        {Json{{"kind", "Check"}, {"role", "window-min"}}, "window-minimize"},
        {Json{{"kind", "Check"}, {"role", "window-max"}}, "window-maximize"},
        {Json{{"kind", "Check"}, {"role", "window-penetrate"}}, "click-through"},
        {Json{{"kind", "Value"}, {"role", "window-opacity"}}, "opacity"},
        {Json{{"role", "window-kill"}, {"icon", "icon:/usr/bin/xterm"}}, "end-process"},
        {Json{{"role", "window-kill"}, {"icon", "fa:Light_Times"}}, "close"},
        {Json{{"kind", "folder"}}, "clipboard"},
        {Json::array(), "clipboard"},
        // A node's own glyph wins over its role, its tone aside; a glyph we draw no icon for,
        // or a text that names no glyph, leaves the icon to the role.
        {Json{{"role", "file-copy"}, {"icon", "fa:Light_Copy"}}, "copy"},
        {Json{{"role", "file-recycle"}, {"icon", "fa:Light_Times:red"}}, "close"},
        {Json{{"role", "window-center"}, {"icon", "fa:Regular_SquareFull"}}, "all"},
        {Json{{"role", "setting"}, {"icon", "Light_Cog"}}, "settings"},
        {Json{{"role", "file"}, {"icon", "fa:Light_NoSuchGlyph"}}, "file"},
        {Json{{"role", "file"}, {"icon", "/usr/share/icons/a.png"}}, "file"},
    };
    for (const auto& [node, icon] : cases) {
        EXPECT_EQ(node_row_icon_name(node), icon) << node.dump();
    }
}

// A toggle reads as its state: its title in both states, the check mark saying whether it holds.
TEST(NodeRows, WindowTogglesKeepTheirTitleInBothStates) {
    for (const std::string_view role : {"window-max", "window-min", "window-topmost"}) {
        for (const bool checked : {false, true}) {
            const Json node{{"kind", "Check"},
                            {"role", role},
                            {"title", "On top"},
                            {"check", {{"isChecked", checked}}}};
            EXPECT_EQ(node_row_label(node), "On top") << node.dump();
            EXPECT_EQ(node_row_checked(node), checked) << node.dump();
        }
    }
    EXPECT_EQ(node_row_label(Json{{"title", 3}}), "");
    EXPECT_FALSE(node_row_checked(Json{{"check", {{"isChecked", true}}}}));
}

TEST(NodeRows, ValueTextIsAPercentageOrThePointValue) {
    const auto value_node = [](double min, double max) {
        return Json{{"kind", "Value"}, {"value", {{"min", min}, {"max", max}, {"step", 1}}}};
    };
    EXPECT_EQ(node_value_text(value_node(0, 255), 128), "50%");
    EXPECT_EQ(node_value_text(value_node(0, 100), 37), "37%");
    EXPECT_EQ(node_value_text(value_node(-50, 50), 0), "50%");
    EXPECT_EQ(node_value_text(value_node(20, 20), 20), "20");
    EXPECT_EQ(node_value_text(value_node(0, 100), 1000), "100%");
    EXPECT_EQ(node_value_text(value_node(-100, -50), -75), "50%");
    // Without a "value" object: 0 to 100, 0.
    EXPECT_EQ(node_value_text(Json{{"kind", "Value"}}, 0), "0%");
}

TEST(NodeGestures, WhatAClickInvokes) {
    const Json folder{{"kind", "Folder"}};
    const auto with = [&](Json extra) {
        Json node = folder;
        for (auto& [key, value] : extra.items()) {
            node[key] = value;
        }
        return node;
    };
    const std::vector<std::pair<Json, bool>> cases = {
        {Json{{"title", "leaf"}}, true},
        {folder, false},
        {with(Json{{"invokeMode", "INVOKE"}}), true},
        {with(Json{{"invokeMode", "invokeandexpand"}}), true},
        {with(Json{{"invokeMode", "Expand"}}), false},
        {with(Json{{"invokeMode", 1U}}), true},
        {with(Json{{"invokeMode", 2U}}), true},
        {with(Json::parse(R"({"invokeMode": 2})")), true},
        {with(Json{{"invokeMode", 3U}}), false},
        {with(Json{{"invokeMode", 0}}), false},
        {with(Json{{"invokeMode", -1}}), false},
        {with(Json{{"invokeMode", 1.0}}), false},
        {with(Json{{"payload", {{"path", "C:\\Users"}}}}), true},
        {with(Json{{"payload", {{"path", "d:/music"}}}}), true},
        {with(Json{{"payload", {{"path", "  /home/user  "}}}}), true},
        {with(Json{{"payload", {{"path", "\\\\server\\share"}}}}), true},
        {with(Json{{"payload", {{"path", "Users"}}}}), false},
        {with(Json{{"payload", {{"path", ""}}}, {"description", "/etc"}}), false},
        {with(Json{{"payload", {{"path", 4}}}, {"description", "/etc"}}), true},
        {with(Json{{"description", "/tmp"}}), true},
        {with(Json{{"description", ""}}), false},
        {Json{{"hasChildren", true}, {"description", "C:"}}, false},
    };
    for (const auto& [node, invokes] : cases) {
        EXPECT_EQ(node_click_invokes(node), invokes) << node.dump();
    }
}

}  // namespace
}  // namespace qm
