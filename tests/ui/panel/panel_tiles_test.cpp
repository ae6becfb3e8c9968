// The panel's tiles and rows: the sizes, colours and ids of the four styles drawn offscreen
// (light and dark, with and without a background picture), the List folder's count and the
// divider rule, the drop marks, the picture asked for once per item and read off the UI thread,
// the press and click rules of the selection, the drag payload and the hover preview binding.

#include "ui/panel/panel_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/panel/panel_tiles_fixture.h"
#include "ui/panel/panel_wiring.h"
#include "ui/theme/theme_colors.h"
#include "uikit/image.h"

namespace qm::panel_test {
namespace {

// The row carries no "isFolder" key, and the tests rely on such a row being treated as an ordinary
// item. The kind defaults to "Text", so cases that do not care about icons can leave it out.
Json item(std::string id, std::string title, std::string kind = "Text") {
    return Json{{"id", std::move(id)}, {"title", std::move(title)}, {"kind", std::move(kind)}};
}
// "isFolder" has to be a JSON boolean. The icon table below shows that the text "true" leaves a
// row an ordinary item, so this helper writes the real type.
Json folder(std::string id, std::string title) {
    Json row = item(std::move(id), std::move(title), "Favorites");
    row["isFolder"] = true;
    return row;
}

// Gives the text that page() stores under "panelStyle" in the page's appearance. The switch names
// its styles without a default, and the empty string after it is reached just for a value outside
// those cases.
const char* style_value(PanelStyle style) {
    switch (style) {
        case PanelStyle::Big:
            return "PanelStyle1";
        case PanelStyle::List:
            return "PanelStyle2";
        case PanelStyle::Chips:
            return "PanelStyle3";
        case PanelStyle::Icons:
            return "PanelStyle4";
    }
    return "";
}

// What the tiles' handlers were asked.
struct Calls {
    // Tile index, toggle, range, in the order the select handler receives them. A Control press on
    // the second tile is {1, true, false} and a Shift press on the third is {2, false, true}.
    std::vector<std::tuple<std::size_t, bool, bool>> selects;
    std::vector<std::string> activated;
    std::vector<std::string> menus;
    std::vector<std::pair<std::string, std::string>> images;  // id, icon
    // Filled while rendering, not when a drag begins: attach_drag runs for the tiles of each draw.
    // A test that counts payloads therefore empties calls_ and draws once more.
    std::vector<ContentDrag> drags;
};

// Call page() first to write the rows into the panel, then show_rows() to draw them. The handlers
// just record into calls_ and change nothing in the panel, so a click leaves the selected set as
// the test put it, and a test that needs a selection writes it into the panel itself.
class PanelTiles : public PanelViewTest {
protected:
    // Shows `items` in `style` on the page "fav" with rows of at most 300 px.
    void page(PanelStyle style, std::vector<Json> items, Json appearance = Json::object()) {
        // `appearance` is a by-value copy, so adding the style here does not touch the caller's
        // object. The same copy goes into the page and into break_panel_rows, which keeps the
        // drawn style and the row breaking in agreement.
        appearance["panelStyle"] = style_value(style);
        with_panel([&](PanelWindow& p) {
            // This replaces the whole page document but leaves the tree, navigation path, loading
            // flag, image cache and selection alone. Tests may set those before calling page(),
            // while an edit inside page.page itself has to come after it.
            p.page.page = Json{{"currentFavorId", "fav"}, {"appearance", appearance}};
            p.page.favorite_id = "fav";
            p.page.visible_items = items;
            PanelRowsModel& rows = p.page.rows;
            rows.items = Json(items);
            rows.panel_settings = p.page.page;
            rows.tokens = p.tokens;
            // The same 300 is used for the row model, the row breaking, the row keys and the width
            // of the list in show_rows(). Changing one alone would break rows for a width that is
            // not the one drawn.
            rows.available_row_width = 300;
            rows.visual_rows = break_panel_rows(rows.items, style, appearance, 300);
            // The keys are derived from visual_rows, so the rows have to be broken first. The row
            // element ids that tests look up, such as panel-row:fav:[["a",0]], are built from
            // these keys.
            rows.row_keys = panel_row_keys(rows, rows.visual_rows, style, 300);
        });
    }
    // The builder reads the panel's rows when it runs, not when it is stored. A test can therefore
    // change the panel with with_panel() and call draw_window() to see the result, without opening
    // the view again.
    void show_rows() {
        show([this](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            uikit::Div list = uikit::div();
            list.flex().flex_col().w(uikit::px(300));
            for (std::size_t r = 0; r < p.page.rows.visual_rows.size(); ++r)
                list.child(render_panel_row(p, r, handlers(), w, cx));
            return uikit::AnyElement(std::move(list));
        });
    }
    // Builds recording handlers that capture `this`, so they write to the calls_ of the running
    // test and read its drop_ and overlay_open_ at the moment they are called.
    PanelTileHandlers handlers() {
        PanelTileHandlers h;
        h.select = [this](PanelWindow&, std::size_t i, bool toggle, bool range, uikit::Window&,
                          uikit::Context<PanelWindow>&) {
            calls_.selects.emplace_back(i, toggle, range);
        };
        h.activate = [this](PanelWindow&, Json row, uikit::Window&, uikit::Context<PanelWindow>&) {
            calls_.activated.push_back(row.value("id", ""));
        };
        h.show_item_menu = [this](PanelWindow&, const std::string& id, uikit::Window&,
                                  uikit::Context<PanelWindow>&) { calls_.menus.push_back(id); };
        // Records the request and stores no picture. Whatever appears in the panel's image_cache
        // after a draw was thus put there by the tile code, which the picture test depends on.
        h.load_image = [this](PanelWindow&, const std::string& id, const std::string& icon,
                              uikit::Window&, uikit::Context<PanelWindow>&) {
            calls_.images.emplace_back(id, icon);
        };
        // Keeps the payload and leaves the Div untouched, so no drag can start from a tile drawn
        // with these handlers.
        h.attach_drag = [this](uikit::Div&, ContentDrag drag) {
            calls_.drags.push_back(std::move(drag));
        };
        h.shown_drop_target = [this](const PanelWindow&) { return drop_; };
        // The flag is read on call, so a test can flip it between two clicks and the listeners
        // already drawn see the new value.
        h.overlay_open = [this](const PanelWindow&) { return overlay_open_; };
        return h;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A missing tile
    // fails the test but hands back a default element, so the checks that follow run on default
    // bounds instead of dereferencing nothing.
    uikit::InspectedElement tile(const std::string& id) {
        const auto found = element("panel-item-" + id);
        EXPECT_TRUE(found.has_value()) << id;
        return found.value_or(uikit::InspectedElement{});
    }
    // A missing part is a plain nullopt and not a failure, which lets tests assert absence with
    // it. The search is limited to ids below the tile's own id, so equal parts of two tiles are
    // not mixed up.
    std::optional<uikit::InspectedElement> in_tile(const std::string& id, std::string_view part) {
        return inside("panel-item-" + id, part);
    }

    Calls calls_;
    std::optional<FavoriteDropTarget> drop_;
    bool overlay_open_ = false;
};

// ----- pure rules

TEST(PanelTileRules, IconNamesByFolderAndKind) {
    // The style matters for folders: the same row gives "folder-closed" in List and "folder" in
    // Big. Kinds are matched exactly, and one without an icon of its own, such as "Directory",
    // falls back to "text".
    const struct {
        Json row;
        PanelStyle style;
        std::string_view icon;
    } cases[] = {
        {folder("f", "F"), PanelStyle::List, "folder-closed"},
        {folder("f", "F"), PanelStyle::Big, "folder"},
        {item("a", "A", "Image"), PanelStyle::List, "image"},
        {item("a", "A", "File"), PanelStyle::Icons, "file"},
        {item("a", "A", "Directory"), PanelStyle::List, "text"},
        {item("a", "A", "Link"), PanelStyle::List, "link"},
        {item("a", "A", "UlvoranAction"), PanelStyle::List, "code"},
        {item("a", "A", "UlvoranActionSteps"), PanelStyle::List, "code"},
        {item("a", "A", "image"), PanelStyle::List, "text"},  // case-sensitive
        {Json{{"id", "a"}, {"isFolder", "true"}}, PanelStyle::List, "text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panel_item_icon_name(c.row, c.style), c.icon) << c.row.dump();
}

TEST(PanelTileRules, RowAndTileIds) {
    PanelRowKey key;
    // The id with a quote in it checks that the ids are written as JSON and escaped. Joining them
    // by hand would let an id containing quotes or brackets imitate another row's key.
    key.items = {{"a", 0}, {"b\"q", 2}};
    EXPECT_EQ(panel_row_element_id("fav", key), R"(panel-row:fav:[["a",0],["b\"q",2]])");
    EXPECT_EQ(panel_row_element_id("", PanelRowKey{}), "panel-row::[]");
    EXPECT_EQ(panel_tile_element_id("x1"), "panel-item-x1");
    EXPECT_EQ(panel_tile_element_id(""), "panel-item-");
}

TEST(PanelTileRules, PicturePathsSkipSymbolsAndStripTheImagePrefix) {
    EXPECT_EQ(panel_item_image_path(Json{{"icon", "image:/tmp/a.png"}}), "/tmp/a.png");
    EXPECT_EQ(panel_item_image_path(Json{{"icon", "/tmp/a.png"}}), "/tmp/a.png");
    // None of these names a file: two symbol prefixes, an empty text, a number where text is
    // expected, and a row with no icon at all. The answer is nullopt in each case, not an empty
    // path.
    for (const Json& row : {Json{{"icon", "fa:star"}}, Json{{"icon", "emoji:x"}},
                            Json{{"icon", ""}}, Json{{"icon", 5}}, Json::object()})
        EXPECT_EQ(panel_item_image_path(row), std::nullopt) << row.dump();
}

TEST(PanelTileRules, MetricsOfTheFourStylesWithTheDefaultAppearance) {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(tokens.has_value());
    const LayoutTokens& layout = tokens->layout;
    const Json none = Json::object();
    const Json five = item("a", "Hello");

    const PanelTileMetrics big = panel_tile_metrics(five, PanelStyle::Big, none, layout, 300);
    EXPECT_FLOAT_EQ(big.width, 60);
    EXPECT_FLOAT_EQ(big.min_height, 60);
    EXPECT_FLOAT_EQ(big.icon_size, 33);
    EXPECT_FLOAT_EQ(big.font_size, 15);
    // The available width caps the tile: the default 60 fits into 300 but becomes 40 when just 40
    // is available.
    EXPECT_FLOAT_EQ(panel_tile_metrics(five, PanelStyle::Big, none, layout, 40).width, 40);

    const PanelTileMetrics list = panel_tile_metrics(five, PanelStyle::List, none, layout, 300);
    EXPECT_FLOAT_EQ(list.width, 300);
    EXPECT_FLOAT_EQ(list.min_height, 36);  // max(28, 28 + 2 x 4)
    EXPECT_FLOAT_EQ(list.icon_size, 16);
    EXPECT_FLOAT_EQ(list.gap, 8);
    EXPECT_FLOAT_EQ(list.padding_x, 12);

    const PanelTileMetrics chips = panel_tile_metrics(five, PanelStyle::Chips, none, layout, 300);
    EXPECT_FLOAT_EQ(chips.width, 87.5f);
    EXPECT_FLOAT_EQ(chips.icon_size, 18.75f);
    EXPECT_FLOAT_EQ(chips.min_height, 30);
    EXPECT_FLOAT_EQ(chips.radius, 24);

    // The icon never falls below 16, also when the tile does.
    const PanelTileMetrics tiny =
        panel_tile_metrics(five, PanelStyle::Icons, Json{{"onlyIconSize", 10}}, layout, 300);
    EXPECT_FLOAT_EQ(tiny.width, 10);
    EXPECT_FLOAT_EQ(tiny.min_height, 10);
    EXPECT_FLOAT_EQ(tiny.icon_size, 16);
    // Appearance numbers are clamped; a number written as text counts as missing.
    EXPECT_FLOAT_EQ(
        panel_tile_metrics(five, PanelStyle::Big, Json{{"bigIconHeight", 0}}, layout, 300)
            .min_height,
        1);
    // The text "90" is not converted to a number. The default of 60 applies, whereas the number 0
    // above is accepted as a number and raised to the lower limit of 1.
    EXPECT_FLOAT_EQ(
        panel_tile_metrics(five, PanelStyle::Big, Json{{"bigIconHeight", "90"}}, layout, 300)
            .min_height,
        60);
}

// ----- drawn

TEST_F(PanelTiles, EachStyleDrawsItsSizesGapsAndTitle) {
    // Width, icon and gap are exact, while the height is a lower bound. Two chips take 87.5 + 6 +
    // 87.5 = 181 px, so they share a 300 px row, as do the Big and Icons tiles. The List gap of 0
    // is not checked, because its tiles do not stand side by side.
    const struct {
        PanelStyle style;
        float width, height, icon, gap;
        bool title;
    } cases[] = {
        {PanelStyle::Big, 60, 60, 33, 6, true},
        {PanelStyle::Chips, 87.5f, 30, 18.75f, 6, true},
        {PanelStyle::Icons, 30, 30, 30, 4, false},
        {PanelStyle::List, 300, 36, 16, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(panel_style_name(c.style)));
        page(c.style, {item("a", "Hello"), item("b", "Hello")});
        show_rows();
        const uikit::InspectedElement a = tile("a");
        EXPECT_FLOAT_EQ(a.bounds.size.width, c.width);
        // The metrics give a minimum height, so content may make the tile taller. An exact
        // comparison would tie the test to the text layout.
        EXPECT_GE(a.bounds.size.height, c.height);
        const auto icon = in_tile("a", "panel-tile-icon");
        ASSERT_TRUE(icon.has_value());
        EXPECT_FLOAT_EQ(icon->bounds.size.width, c.icon);
        EXPECT_EQ(in_tile("a", "panel-tile-title").has_value(), c.title);
        const uikit::InspectedElement b = tile("b");
        if (c.style == PanelStyle::List) {
            // One tile per row: the second sits below, inset by rowInsetX like the first.
            EXPECT_GE(b.bounds.top(), a.bounds.bottom());
            EXPECT_FLOAT_EQ(a.bounds.left() - element("panel-row:fav:[[\"a\",0]]")->bounds.left(),
                            tokens_.layout.row_inset_x);
        } else {
            EXPECT_FLOAT_EQ(b.bounds.left() - a.bounds.right(), c.gap);
            EXPECT_FLOAT_EQ(b.bounds.top(), a.bounds.top());
            // One row element holding both ids proves that the tiles were broken into a single
            // row; equal top edges alone would not show which row they belong to.
            EXPECT_TRUE(element(R"(panel-row:fav:[["a",0],["b",0]])").has_value());
        }
    }
}

TEST_F(PanelTiles, ColoursFollowTheThemeAndTheBackgroundPicture) {
    // The window-level copy gets surfaces of its own, so that T and W tell apart.
    for (const bool dark : {false, true}) {
        for (const bool picture : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "dark " << dark << " picture " << picture);
            with_panel([&](PanelWindow& p) {
                p.dark = dark;
                // Just the window-level copy is altered, and `tokens` keeps the built-in theme.
                // With a picture the tiles must take their colours from `tokens`, without one from
                // `window_tokens`. If both held the same surface, a mix-up of the two would pass
                // unnoticed.
                ThemeTokens& w = dark ? p.window_tokens.themes.dark : p.window_tokens.themes.light;
                w.surface = "#203040";
                w.secondary = "#405060";
                w.tertiary = "#607080";
                // The one byte is not a usable picture and need not be: the tile colours depend on
                // whether a background is present, and these rows do not draw it.
                p.background_image =
                    picture ? std::make_shared<const LoadedBackground>(LoadedBackground{
                                  .path = "/picture.png",
                                  .image = uikit::Image(std::vector<std::uint8_t>{1},
                                                        uikit::ImageFormat::Png)})
                            : nullptr;
                p.selection.selected = {"s"};
            });
            const ThemeTokens& t = dark ? tokens_.themes.dark : tokens_.themes.light;
            const uikit::Hsla t_surface = theme_color_hsla(t.surface);
            const uikit::Hsla w_surface = theme_color_hsla("#203040");

            page(PanelStyle::Big, {item("a", "A"), folder("f", "F"), item("s", "S")});
            show_rows();
            const PanelTileColours big = panel_tile_colours(panel(), PanelStyle::Big);
            EXPECT_TRUE(colours_near(*tile("a").background, picture ? t_surface : w_surface));
            // A Big folder is its surface blended with the tertiary colour at 0.12, and both
            // colours have to come from the same token set. Without a picture that is #203040
            // blended with #607080.
            EXPECT_TRUE(colours_near(
                *tile("f").background,
                blend_hsla_colors(picture ? t_surface : w_surface,
                                  theme_color_hsla(picture ? t.tertiary : "#607080"), 0.12f)));
            // The hover colour is read from the computed colours, since no pointer rests on a tile
            // for the drawn background to show it. The token itself differs too: `hover` with a
            // picture, `secondary` without.
            EXPECT_EQ(big.hover, picture ? theme_color_hsla(t.hover) : theme_color_hsla("#405060"));
            // With a picture the selected tile is one plain colour and can be compared as drawn.
            // Without one it is a gradient, which has no single colour to compare, so its kind and
            // angle are checked on the computed value.
            if (picture) {
                EXPECT_TRUE(colours_near(*tile("s").background, theme_color_hsla(t.selected)));
            } else {
                EXPECT_EQ(big.selected.kind, uikit::Background::Kind::LinearGradient);
                EXPECT_FLOAT_EQ(big.selected.angle, 165);
            }

            page(PanelStyle::Chips, {item("a", "A")});
            show_rows();
            EXPECT_TRUE(colours_near(
                *tile("a").background,
                picture ? t_surface
                        : blend_hsla_colors(w_surface, theme_color_hsla("#405060"), 0.08f)));

            page(PanelStyle::List, {item("a", "A"), item("s", "S")});
            show_rows();
            // An unselected List row without a picture may have no background at all, so a missing
            // value counts as transparent here. The selected row uses neutral_active from the
            // panel's own tokens in both cases, whatever the window-level copy says.
            EXPECT_TRUE(colours_near(tile("a").background.value_or(uikit::kTransparent),
                                     picture ? uikit::Rgba(t_surface) : uikit::kTransparent));
            EXPECT_TRUE(colours_near(*tile("s").background, theme_color_hsla(t.neutral_active)));
        }
    }
}

TEST_F(PanelTiles, ListFoldersShowAnUnsignedChildCountAndAChevron) {
    // Zero is a real count and is shown. A negative number, a fraction and a number written as
    // text are left out instead of being rounded or converted.
    const struct {
        Json count;
        std::optional<std::string> shown;
    } cases[] = {{7, "7"}, {0, "0"}, {-1, std::nullopt}, {7.5, std::nullopt}, {"7", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count.dump());
        with_panel([&](PanelWindow& p) {
            // The count is looked up in the tree by folder id and is not part of the row. Since
            // page() leaves the tree alone, it can be set beforehand.
            p.page.tree = Json{{"items", {{"f", {{"childrenCount", c.count}}}}}};
        });
        page(PanelStyle::List, {folder("f", "F"), item("a", "A")});
        show_rows();
        const auto count = in_tile("f", "panel-tile-count");
        EXPECT_EQ(count.has_value(), c.shown.has_value());
        if (count && c.shown) {
            EXPECT_EQ(count->text, *c.shown);
        }
        // The trailer is present even when the count is left out, so a bad count costs the folder
        // its number but not its trailer. An ordinary item has none.
        EXPECT_TRUE(in_tile("f", "panel-tile-trailer").has_value());
        EXPECT_FALSE(in_tile("a", "panel-tile-trailer").has_value());
    }
    // Other styles show neither.
    page(PanelStyle::Big, {folder("f", "F")});
    show_rows();
    EXPECT_FALSE(in_tile("f", "panel-tile-trailer").has_value());
}

TEST_F(PanelTiles, TheListDividerGoesWhereNeitherNeighbourIsMarked) {
    // A divider under a tile needs a following tile, and neither of the two may be selected or
    // hovered. With "b" selected, the line under a goes because its neighbour is marked, the one
    // under b because b is, and c has none as the last row. Selection holds plain item ids, while
    // the hover set holds element ids such as "panel-item-c".
    const struct {
        std::set<std::string> selected;
        std::set<std::string> hovered;
        std::vector<bool> dividers;  // under a, b, c
    } cases[] = {
        {{}, {}, {true, true, false}},
        {{"a"}, {}, {false, true, false}},
        {{"b"}, {}, {false, false, false}},
        {{}, {"panel-item-c"}, {true, false, false}},
        {{}, {"panel-item-a"}, {false, true, false}},
    };
    for (const auto& c : cases) {
        with_panel([&](PanelWindow& p) {
            p.selection.selected = c.selected;
            // The hover set is written directly, so the pointer does not need to be moved and the
            // rule is tested apart from the mouse listeners.
            p.tiles.hovered_tiles = c.hovered;
        });
        page(PanelStyle::List, {item("a", "A"), item("b", "B"), item("c", "C")});
        show_rows();
        const char* ids[] = {"a", "b", "c"};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto line = in_tile(ids[i], "panel-tile-divider");
            EXPECT_EQ(line.has_value(), c.dividers[i]) << ids[i];
            if (line) {
                EXPECT_FLOAT_EQ(line->bounds.size.height, 1);
                EXPECT_FLOAT_EQ(line->bounds.bottom(), tile(ids[i]).bounds.bottom());
                EXPECT_FLOAT_EQ(line->bounds.left() - tile(ids[i]).bounds.left(),
                                tokens_.layout.minimal_row_padding_x);
            }
        }
    }
}

TEST_F(PanelTiles, DropMarksShowIntoBeforeAndAfter) {
    // An Into target names the folder and no neighbour. The Before and After targets further down
    // name the page "fav" and the tile beside which the mark is drawn.
    drop_ = FavoriteDropTarget{"f", std::nullopt, DropPlacement::Into};
    page(PanelStyle::Chips, {folder("f", "Folder"), item("a", "A")});
    show_rows();
    const auto into = in_tile("f", "panel-drop-into");
    ASSERT_TRUE(into.has_value());
    // Over the whole tile inside its 1 px border.
    const uikit::Bounds f = tile("f").bounds;
    EXPECT_FLOAT_EQ(into->bounds.left(), f.left() + 1);
    EXPECT_FLOAT_EQ(into->bounds.right(), f.right() - 1);
    EXPECT_FLOAT_EQ(into->bounds.size.height, f.size.height - 2);
    EXPECT_FALSE(in_tile("a", "panel-drop-into").has_value());

    drop_ = FavoriteDropTarget{"fav", "a", DropPlacement::Before};
    page(PanelStyle::Big, {item("a", "A")});
    show_rows();
    const auto bar = in_tile("a", "panel-drop-bar");
    ASSERT_TRUE(bar.has_value());
    EXPECT_FLOAT_EQ(bar->bounds.size.width, 2);
    EXPECT_FLOAT_EQ(bar->bounds.left(), tile("a").bounds.left() + 1);
    // The target is read during the render, so the rows have to be drawn again for the bar to move
    // from the left edge to the right one. It stays inside the 1 px border on both sides.
    drop_->placement = DropPlacement::After;
    show_rows();
    EXPECT_FLOAT_EQ(in_tile("a", "panel-drop-bar")->bounds.right(), tile("a").bounds.right() - 1);

    // In rows: the insertion marker along the bottom edge, inset by the row padding.
    page(PanelStyle::List, {item("a", "A")});
    show_rows();
    const auto line = in_tile("a", "panel-drop-line");
    ASSERT_TRUE(line.has_value());
    EXPECT_FLOAT_EQ(line->bounds.bottom(), tile("a").bounds.bottom());
    EXPECT_FLOAT_EQ(line->bounds.left() - tile("a").bounds.left(),
                    tokens_.layout.minimal_row_padding_x - 3);
}

TEST_F(PanelTiles, APictureIsAskedForOncePerItemAndNeverWhileLoading) {
    Json a = item("a", "A");
    a["icon"] = "image:/pictures/a.png";
    Json b = item("b", "B");
    b["icon"] = "/pictures/b.png";
    Json star = item("star", "S");
    star["icon"] = "fa:star";
    Json smile = item("smile", "S");
    smile["icon"] = "emoji:smile";
    // The flag is set before the first draw, because that draw would otherwise ask for the
    // pictures already.
    with_panel([](PanelWindow& p) { p.page.page_loading = true; });
    page(PanelStyle::List, {a, b, star, smile});
    show_rows();
    EXPECT_TRUE(calls_.images.empty());

    with_panel([](PanelWindow& p) { p.page.page_loading = false; });
    // Two draws, but one request per item: the first leaves an entry in image_cache and the second
    // finds it. Without that entry every redraw would start the same load again.
    draw_window();
    draw_window();
    using Asked = std::vector<std::pair<std::string, std::string>>;
    // The handler receives the icon text as the row has it, with the "image:" prefix still in
    // place; stripping it is left to whoever loads the file.
    EXPECT_EQ(calls_.images, (Asked{{"a", "image:/pictures/a.png"}, {"b", "/pictures/b.png"}}));
    // The recording handler stored nothing, so this entry is the tile code's own mark that the
    // picture was asked for. Having an entry therefore does not mean that a picture is there.
    // Symbol icons get no entry.
    EXPECT_TRUE(panel().page.image_cache.contains("a"));
    EXPECT_FALSE(panel().page.image_cache.contains("star"));

    // A stored picture replaces the vector icon inside the same box.
    with_panel([](PanelWindow& p) {
        p.page.image_cache["a"] =
            uikit::Image(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}, uikit::ImageFormat::Png);
    });
    draw_window();
    // Still two requests after a third draw: a filled entry stops a new request just as the bare
    // mark did. The width of 16 is the List icon size, so the picture does not change the layout.
    EXPECT_EQ(calls_.images.size(), 2U);
    EXPECT_FLOAT_EQ(in_tile("a", "panel-tile-icon")->bounds.size.width, 16);
}

// The program's own tile handlers read a local picture on a background thread and hand it back
// to the panel; the job and the path it holds are freed once (a double free here took the whole
// program down when a folder with pictures opened).
TEST_F(PanelTiles, TheProgramsHandlersLoadALocalPictureOffTheUiThread) {
    test::TempFolder folder;
    std::vector<Json> items;
    for (const char* name : {"a", "b", "c"}) {
        // Long paths, so that each is a string of its own on the heap.
        const std::filesystem::path png =
            folder.path() / (std::string(name) + "-a-picture-with-a-long-name.png");
        const std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before a background job can read it.
        std::ofstream(png, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        Json row = item(name, name);
        row["icon"] = "image:" + png.string();
        items.push_back(std::move(row));
    }
    page(PanelStyle::List, items);
    // Draws with panel_tile_handlers() in place of the recording handlers(), so the real loading
    // path runs and calls_ stays empty.
    show([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        uikit::Div list = uikit::div();
        list.flex().flex_col().w(uikit::px(300));
        for (std::size_t r = 0; r < p.page.rows.visual_rows.size(); ++r)
            list.child(render_panel_row(p, r, panel_tile_handlers(), w, cx));
        return uikit::AnyElement(std::move(list));
    });
    // This check has to come before the wait: all_of is true for an empty map, so without it the
    // test would pass even if no load had been started.
    EXPECT_EQ(panel().page.image_tasks.size(), 3U);
    // Runs the foreground work until the three tasks are done. It also keeps the test from ending,
    // and `folder` from going out of scope, while a job is still reading.
    EXPECT_TRUE(app_.foreground().run_until([&] {
        return std::ranges::all_of(panel().page.image_tasks,
                                   [](const auto& entry) { return entry.second.is_done(); });
    }));
}

TEST(PanelItemImage, ReadsLocalPicturesByTheirExtension) {
    test::TempFolder folder;
    const std::filesystem::path png = folder.path() / "a.png";
    const std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream(folder.path() / "a.txt") << "text";
    // Opening the stream and letting it go leaves an empty file, which has a picture's extension
    // but no content.
    std::ofstream(folder.path() / "empty.png");

    const std::optional<uikit::Image> read = load_panel_item_image("image:" + png.string());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->format(), uikit::ImageFormat::Png);
    // The bytes come back exactly as written. Ten bytes are not a complete picture, so this also
    // shows that loading does not depend on decoding them.
    EXPECT_EQ(std::vector<std::uint8_t>(read->bytes().begin(), read->bytes().end()), bytes);
    EXPECT_TRUE(load_panel_item_image(png.string()).has_value());
    // In order: an extension that is no picture's, an empty file, a file that does not exist, and
    // the directory itself. Each must give nullopt, not an empty image or an exception.
    for (const std::filesystem::path& path : {folder.path() / "a.txt", folder.path() / "empty.png",
                                              folder.path() / "missing.png", folder.path()})
        EXPECT_FALSE(load_panel_item_image(path.string()).has_value()) << path;
}

TEST_F(PanelTiles, PressesSelectByModifiersAndPlainClicksRunTheItem) {
    page(PanelStyle::List, {item("a", "A"), item("b", "B"), item("c", "C")});
    show_rows();
    // Control on an unselected tile: toggled at the press, not run.
    click("panel-item-b", uikit::Modifiers{.control = true});
    // Exactly one entry: the press toggles and the click that follows must not toggle again, which
    // would undo the choice at once.
    EXPECT_EQ(calls_.selects, (std::vector<std::tuple<std::size_t, bool, bool>>{{1, true, false}}));
    EXPECT_TRUE(calls_.activated.empty());

    // A plain click on one of several selected tiles: the press keeps the selection (the cursor
    // moves), the click selects it alone and runs it.
    calls_ = {};
    // The selection is written by hand because the recording select handler does not change it.
    // With "b" already selected, the press must not collapse the group, or several tiles could not
    // be dragged together.
    with_panel([](PanelWindow& p) { p.selection.selected = {"a", "b"}; });
    draw_window();
    click("panel-item-b");
    // The cursor is the tile's index, 1 for "b". It is moved by the tile's own listener, since the
    // handlers here change nothing in the panel.
    EXPECT_EQ(panel().selection.cursor, 1U);
    EXPECT_EQ(calls_.selects,
              (std::vector<std::tuple<std::size_t, bool, bool>>{{1, false, false}}));
    EXPECT_EQ(calls_.activated, (std::vector<std::string>{"b"}));

    // Shift: a range from the press; nothing runs.
    calls_ = {};
    click("panel-item-c", uikit::Modifiers{.shift = true});
    EXPECT_EQ(calls_.selects, (std::vector<std::tuple<std::size_t, bool, bool>>{{2, false, true}}));
    EXPECT_TRUE(calls_.activated.empty());

    // The right button asks for the item menu.
    press("panel-item-a", uikit::MouseButton::Right);
    EXPECT_EQ(calls_.menus, (std::vector<std::string>{"a"}));
}

TEST_F(PanelTiles, PressesAndClicksWaitForCommandsDialogsDragsAndTheSuppressionDeadline) {
    page(PanelStyle::List, {item("a", "A")});
    show_rows();
    // The conditions are switched on one at a time, so each has to block by itself. A Control
    // click tests the press, where toggling happens; a plain click tests whether the item is run.
    with_panel([](PanelWindow& p) { p.command.in_flight = true; });
    click("panel-item-a", uikit::Modifiers{.control = true});
    EXPECT_TRUE(calls_.selects.empty());

    with_panel([](PanelWindow& p) {
        p.command.in_flight = false;
        p.drag.system_drag_out = true;
    });
    click("panel-item-a");
    EXPECT_TRUE(calls_.activated.empty());

    with_panel([this](PanelWindow& p) {
        p.drag.system_drag_out = false;
        // The deadline is taken from app_.now(), the application's clock, not from a clock read
        // separately. Five seconds ahead leaves the click that follows well inside the suppressed
        // time.
        p.click_suppression_deadline = app_.now() + std::chrono::seconds(5);
    });
    click("panel-item-a");
    EXPECT_TRUE(calls_.activated.empty());

    with_panel([](PanelWindow& p) { p.click_suppression_deadline.reset(); });
    overlay_open_ = true;
    // Cleared because the plain clicks above were watched for activation alone and may have
    // recorded selections, which would spoil the empty check below.
    calls_ = {};
    click("panel-item-a", uikit::Modifiers{.control = true});
    EXPECT_TRUE(calls_.selects.empty());
    overlay_open_ = false;
    // With every condition lifted the same click runs the item. This shows that the earlier clicks
    // did reach the tile and were held back by the conditions.
    click("panel-item-a");
    EXPECT_EQ(calls_.activated, (std::vector<std::string>{"a"}));
}

TEST_F(PanelTiles, DragPayloadsCarryTheSelectionAndNoneInTheDetachedPage) {
    with_panel([](PanelWindow& p) {
        p.page.navigation_path = {"fav", "sub"};
        p.page.tree = Json{{"dragRevision", "rev-7"}};
        p.selection.selected = {"c", "a"};
        p.presentation.load_generation = 4;
        p.drop_route_generation = 9;
    });
    page(PanelStyle::Big, {item("a", "A"), item("b", "B"), item("c", "C")});
    show_rows();
    // show_rows() has already rendered and recorded payloads. Emptying the list and drawing once
    // leaves the payloads of a single render to count.
    calls_ = {};
    draw_window();
    // One payload per tile and render.
    ASSERT_EQ(calls_.drags.size(), 3U);
    const ContentDrag& selected = calls_.drags[0];
    // Tile "a" belongs to the selection, so its payload carries both selected items, a before c
    // although c was listed first above. Tile "b" is not selected and carries just itself, as
    // checked below.
    EXPECT_EQ(selected.item_ids, (std::vector<std::string>{"a", "c"}));
    // A path is the navigation path followed by the item's id: {"fav", "sub"} and "a" give {"fav",
    // "sub", "a"}.
    EXPECT_EQ(selected.item_paths,
              (std::vector<std::vector<std::string>>{{"fav", "sub", "a"}, {"fav", "sub", "c"}}));
    EXPECT_EQ(selected.source.revision, "rev-7");
    EXPECT_EQ(selected.source.parent, "fav");
    EXPECT_EQ(selected.label, "A");
    // The token comes from the load generation, 4, and the other number from the drop route
    // generation, 9. Different values are used so that swapping the two would fail.
    EXPECT_EQ(selected.source_page_token, 4U);
    EXPECT_EQ(selected.source_generation, 9U);
    EXPECT_TRUE(selected.gesture_id.starts_with("drag-"));
    EXPECT_EQ(calls_.drags[1].item_ids, (std::vector<std::string>{"b"}));

    calls_ = {};
    // Changed in place after page(), which would overwrite the id. The rows stay the same, so the
    // missing payloads are due to the page id alone.
    with_panel([](PanelWindow& p) { p.page.page["currentFavorId"] = "__oru:detached-orphans"; });
    draw_window();
    EXPECT_TRUE(calls_.drags.empty());
}

TEST_F(PanelTiles, ItemsButFoldersAreBoundToThePreviewWhileThePresentationIsCurrent) {
    page(PanelStyle::List, {item("a", "A"), folder("f", "F")});
    show_rows();
    // Not presenting: nothing is bound.
    EXPECT_TRUE(panel().hover_bindings.empty());

    with_panel([this](PanelWindow& p) {
        {
            // Host and panel have to agree before tiles are bound: the window is visible, the
            // presentation generation is 3 on both sides, and the window handle is 77 on both. The
            // inner scope releases the state guard before the panel's own fields are set and the
            // next draw reads the host.
            auto state = core_.state->lock();
            core_.panel->lock()->window_visible = true;
            core_.panel->lock()->presentation_generation = 3;
            state->panel_window = 77;
        }
        p.presentation.presenting = true;
        p.presentation.presentation_generation = 3;
        p.presentation.load_generation = 2;
        p.window_handle = 77;
        p.drop_route_generation = 6;
    });
    draw_window();
    // One binding for two rows: the item "a" is bound and the folder "f" is not.
    ASSERT_EQ(panel().hover_bindings.size(), 1U);
    const HoverBindingKey& key = panel().hover_bindings.begin()->first;
    EXPECT_EQ(key.element_id, "panel-item-a");
    EXPECT_EQ(key.row_index, 0U);
    // The key carries the load generation, 2, and the drop route generation, 6. A binding made
    // before either number changed therefore has a different key from one made afterwards, even
    // for the same item in the same row.
    EXPECT_EQ(key.list_identity_a, 2U);
    EXPECT_EQ(key.list_identity_b, 6U);
    EXPECT_EQ(panel().hover_bindings.begin()->second->state.content.target,
              HoverTarget::favorite_item("a"));

    // A click takes the preview down and drops the bindings.
    click("panel-item-a");
    EXPECT_EQ(calls_.activated, (std::vector<std::string>{"a"}));
}

TEST_F(PanelTiles, TheListHoverFollowsThePointer) {
    page(PanelStyle::List, {item("a", "A"), item("b", "B")});
    show_rows();
    // No redraw is needed between the moves: the listeners of the last draw update the set.
    // Expecting exactly one id after the second move also checks that leaving "b" removed it.
    move_to(tile("b").bounds.center());
    EXPECT_EQ(panel().tiles.hovered_tiles, (std::set<std::string>{"panel-item-b"}));
    move_to(tile("a").bounds.center());
    EXPECT_EQ(panel().tiles.hovered_tiles, (std::set<std::string>{"panel-item-a"}));
    // Other styles leave the set alone: their hover is a style of the tile.
    page(PanelStyle::Big, {item("a", "A"), item("b", "B")});
    // The List part left "panel-item-a" in the set, so it is emptied before the Big tiles are
    // drawn. Otherwise the check at the end would see that old entry.
    with_panel([](PanelWindow& p) { p.tiles.hovered_tiles.clear(); });
    show_rows();
    move_to(tile("b").bounds.center());
    EXPECT_TRUE(panel().tiles.hovered_tiles.empty());
}

}  // namespace
}  // namespace qm::panel_test
