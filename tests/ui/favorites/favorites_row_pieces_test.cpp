// The favorites rows' small builders: the stored names of the layouts and hover actions, the
// category labels and icons, the thumbnail's fitted size, and the category chips and hover
// toggles drawn in an offscreen window, in light and dark, Chinese and English.

#include "ui/favorites/favorites_row_pieces.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/favorites/favorites_looks.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"

namespace qm::favorites_row_pieces_test {
namespace {

using favorites_test::Look;
using test::ScopedProcessLanguage;

// The table is checked both ways: number to text when a layout is written, text to number when it
// is read back.
TEST(FavoritesRowPieces, LayoutNamesRoundTripAndRefuseOtherTexts) {
    const std::vector<std::pair<std::uint8_t, std::string>> names{
        {0, "sidebar-list"}, {1, "tree"}, {2, "sidebar-tree"}, {3, "list"}};
    for (const auto& [layout, name] : names) {
        EXPECT_EQ(favorites_layout_name(layout), name);
        EXPECT_EQ(parse_favorites_layout_name(name), layout) << name;
    }
    // 4 is the first number past the table and gives an empty text. The loop below shows that the
    // empty text is refused when parsed, so an unknown number cannot come back as some layout.
    EXPECT_EQ(favorites_layout_name(4), "");
    // Parsing is exact: a capital, a leading space or an underscore for the hyphen each yield
    // nullopt instead of the nearest layout.
    for (const char* other : {"", "Tree", " list", "sidebar_list", "pure-list"})
        EXPECT_EQ(parse_favorites_layout_name(other), std::nullopt) << other;
}

// Parsing and toggling treat order differently. The parsed actions come in a fixed order whatever
// the list says, while toggling keeps the order of the names and adds at the end.
TEST(FavoritesRowPieces, HoverListsParseInCanonicalOrderAndToggleByName) {
    using A = HoverAction;
    struct Case {
        std::vector<std::string> hover;
        std::vector<A> actions;
    };
    // The parser ignores case and surrounding spaces, merges repeats and drops unknown names:
    // "edit", "EDIT" and " edit " give one Edit, and "favorite", "pin", "bogus" give Pin before
    // Favorite.
    const Case cases[] = {
        {{}, {}},
        {{"delete", "primary"}, {A::Primary, A::Delete}},
        {{"edit", "EDIT", " edit "}, {A::Edit}},
        {{"favorite", "pin", "bogus"}, {A::Pin, A::Favorite}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_favorite_hover_actions(c.hover), c.actions);

    std::vector<std::string> hover{"primary", "edit", "delete"};
    EXPECT_TRUE(favorite_hover_shows(hover, A::Edit));
    // The toggle returns a new list and the caller must store it. Edit is in the list here, so it
    // is taken out; the second call finds it absent and appends it, which leaves it after "delete"
    // and not in its old place.
    hover = toggle_favorite_hover_action(hover, A::Edit);
    EXPECT_EQ(hover, (std::vector<std::string>{"primary", "delete"}));
    EXPECT_FALSE(favorite_hover_shows(hover, A::Edit));
    hover = toggle_favorite_hover_action(hover, A::Edit);
    EXPECT_EQ(hover, (std::vector<std::string>{"primary", "delete", "edit"}));
    // A name listed twice goes entirely.
    EXPECT_EQ(toggle_favorite_hover_action({"delete", "delete"}, A::Delete),
              std::vector<std::string>{});
}

TEST(FavoritesRowPieces, CategoriesHaveTheirLabelsAndIconsInBothLanguages) {
    struct Case {
        std::uint8_t category;
        const char* chinese;
        const char* english;
        const char* icon;
    };
    // The last entry covers a number outside 0 to 6: 9 gets the same label and icon as 6, so an
    // unexpected category still draws as something.
    const Case cases[] = {
        {0, "全部", "All", "grid"},        {1, "文本", "Text", "text"},
        {2, "图片", "Images", "image"},    {3, "文件", "Files", "file"},
        {4, "链接", "Links", "link"},      {5, "收藏夹", "Folders", "folder"},
        {6, "其他", "Other", "clipboard"}, {9, "其他", "Other", "clipboard"},
    };
    for (const Case& c : cases) {
        {
            // The label depends on the process language when it is called. The inner block
            // destroys this object before the English one is made, so the two settings never
            // overlap.
            ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
            EXPECT_EQ(favorite_category_label(c.category), c.chinese);
        }
        ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(favorite_category_label(c.category), c.english);
        EXPECT_EQ(favorite_category_icon(c.category), c.icon);
    }
}

// The folder flag wins over the kind: a "Text" row marked as a folder gets "folder-closed", not
// "text". HTML counts as text, Directory as a file, and a kind with no icon of its own, such as
// "note", falls back to "clipboard".
TEST(FavoritesRowPieces, KindIconsFollowTheRowCategory) {
    struct Case {
        const char* kind;
        bool folder;
        const char* icon;
    };
    const Case cases[] = {
        {"HTML", false, "text"},         {"text", false, "text"}, {"Image", false, "image"},
        {"Directory", false, "file"},    {"Link", false, "link"}, {"note", false, "clipboard"},
        {"Text", true, "folder-closed"},
    };
    for (const Case& c : cases) {
        FavorItemDto row;
        row.kind = c.kind;
        row.is_folder = c.folder;
        EXPECT_EQ(favorite_kind_icon_name(row), c.icon) << c.kind;
    }
}

// Both sides shrink by one factor, the smallest of 1, max_w / w and max_h / h. For 4000 x 1000 in
// 320 x 180 that is min(1, 0.08, 0.18) = 0.08, giving 320 x 80; for 640 x 480 the height decides
// with 0.375, giving 240 x 180.
TEST(FavoritesRowPieces, ThumbnailsFitWithoutEverGrowing) {
    struct Case {
        float w, h, max_w, max_h, scale;
        // The scale affects only the radius: 4 at scale 1 and 2 at scale 2. A NaN scale counts as
        // 1.
        FavoriteThumbnailSize size;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A fitted side may end below 1: with both maxima taken as 1, 200 x 100 shrinks by 0.005 to 1
    // x 0.5.
    const Case cases[] = {
        {4000, 1000, 320, 180, 2, {320, 80, 2}},
        {100, 50, 320, 180, 1, {100, 50, 4}},
        {100, 50, 320, 180, 1.0004f, {100, 50, 4}},  // a scale that hardly differs from 1
        {0, 0, 320, 180, 1, {1, 1, 4}},              // an unknown size counts as 1 x 1
        {200, 100, 0, inf, 1, {1, 0.5f, 4}},         // maxima below 1 or not finite count as 1
        {640, 480, 320, 180, std::nanf(""), {240, 180, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " in " << c.max_w << "x"
                                          << c.max_h << " at " << c.scale);
        const FavoriteThumbnailSize size =
            favorite_thumbnail_size(c.w, c.h, c.max_w, c.max_h, c.scale);
        EXPECT_FLOAT_EQ(size.width, c.size.width);
        EXPECT_FLOAT_EQ(size.height, c.size.height);
        EXPECT_FLOAT_EQ(size.radius, c.size.radius);
    }
}

// Only the state word follows the language. The label is used as passed in, and the brackets stay
// full-width in English too.
TEST(FavoritesRowPieces, ToggleTooltipsNameTheStateWithFullWidthBrackets) {
    {
        ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(hover_action_toggle_tooltip("编辑", true), "编辑（显示）");
        EXPECT_EQ(hover_action_toggle_tooltip("编辑", false), "编辑（隐藏）");
    }
    ScopedProcessLanguage english(UiLanguageCode::English);
    EXPECT_EQ(hover_action_toggle_tooltip("Edit", true), "Edit（shown）");
    EXPECT_EQ(hover_action_toggle_tooltip("Edit", false), "Edit（hidden）");
}

// ----- drawn in a window

class FavoritesRowPiecesLook : public uikit::test_support::ViewWindowTest,
                               public ::testing::WithParamInterface<Look> {
protected:
    // The language is set before a test draws, because labels are looked up while drawing. A
    // failed token load is fatal here, so the test body does not run with empty tokens.
    void SetUp() override {
        language_.emplace(GetParam().chinese ? UiLanguageCode::Chinese : UiLanguageCode::English);
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
    }
    void TearDown() override { language_.reset(); }
    const ThemeTokens& palette() const {
        return GetParam().dark ? tokens_.themes.dark : tokens_.themes.light;
    }
    // Finds an element by its whole id or by the end of its id path. The added "/" makes the match
    // start at a path segment. The first match wins, and the result is a copy, so look the element
    // up again after a redraw.
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        const auto all = with_window([](uikit::Window& w) { return w.inspect(); });
        for (const uikit::InspectedElement& e : all)
            if (e.id == id || e.id.ends_with("/" + std::string(id)))
                return e;
        return std::nullopt;
    }
    // Clicks the centre of an element that is already drawn: the pointer moves there first, then
    // the button goes down and up at the same point.
    void click(std::string_view id) {
        const std::optional<uikit::InspectedElement> found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        with_window([&](uikit::Window& w) {
            w.dispatch_input(uikit::MouseMoveEvent{p, std::nullopt, {}}, app_);
            w.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false},
                             app_);
            w.dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1}, app_);
        });
        // Handlers may have changed what the view reads, so a new frame is drawn before the caller
        // inspects anything.
        draw_window();
    }

    std::optional<ScopedProcessLanguage> language_;
    DesignTokens tokens_;
};

TEST_P(FavoritesRowPiecesLook, ChipsShowIconsOrLabelsAndReportTheirCategory) {
    std::vector<std::uint8_t> clicked;
    // The view builder captures this by reference, so changing it and drawing again switches the
    // same window to the icon-only strip.
    bool icon_only = false;
    open_view(
        [&](uikit::Window&, uikit::App&) {
            FavoriteCategoryStrip strip;
            strip.categories = {0, 1, 2, 3, 4};
            strip.active = 2;
            strip.icon_only = icon_only;
            strip.active_text = theme_color_hsla(palette().text);
            strip.active_background = theme_color_hsla(palette().neutral_active);
            strip.inactive_text = theme_color_hsla(palette().text_secondary);
            strip.hover = theme_color_hsla(palette().hover);
            strip.tokens = &tokens_;
            strip.dark = GetParam().dark;
            // The callback only records the category and leaves strip.active at 2, so the clicks
            // below do not move the selection.
            strip.on_select = [&](std::uint8_t category, uikit::Window&, uikit::App&) {
                clicked.push_back(category);
            };
            return uikit::AnyElement(uikit::div()
                                         .id("strip")
                                         .flex()
                                         .flex_row()
                                         .gap(uikit::px(tokens_.layout.chip_gap))
                                         .children(render_category_chips(strip)));
        },
        {420, 80});
    draw_window();
    // The All chip is icon-only even in a labelled strip; the others carry their label.
    const auto all = element("favorite-category.0");
    ASSERT_TRUE(all.has_value());
    EXPECT_FLOAT_EQ(all->bounds.size.width, tokens_.layout.icon_button_size);
    EXPECT_FLOAT_EQ(all->bounds.size.height, tokens_.layout.chip_height);
    EXPECT_EQ(all->text.value_or(""), "");
    // The table starts at category 1, hence labels[i - 1]; column 0 is Chinese and column 1
    // English.
    const char* labels[][2] = {
        {"文本", "Text"}, {"图片", "Images"}, {"文件", "Files"}, {"链接", "Links"}};
    for (std::size_t i = 1; i <= 4; ++i) {
        const auto chip = element("favorite-category." + std::to_string(i));
        ASSERT_TRUE(chip.has_value()) << i;
        EXPECT_EQ(chip->text.value_or(""), labels[i - 1][GetParam().chinese ? 0 : 1]);
    }
    // Only the active chip has a background of its own.
    EXPECT_EQ(element("favorite-category.2")->background,
              uikit::Rgba(theme_color_hsla(palette().neutral_active)));
    // The backgrounds are checked before any click, since a click leaves the pointer on a chip and
    // the strip also has a hover colour.
    EXPECT_EQ(element("favorite-category.1")->background, std::nullopt);

    click("favorite-category.3");
    click("favorite-category.0");
    EXPECT_EQ(clicked, (std::vector<std::uint8_t>{3, 0}));

    // The icon-only strip: every chip is a square icon button.
    icon_only = true;
    draw_window();
    for (std::size_t i = 0; i <= 4; ++i) {
        const auto chip = element("favorite-category." + std::to_string(i));
        ASSERT_TRUE(chip.has_value());
        EXPECT_FLOAT_EQ(chip->bounds.size.width, tokens_.layout.icon_button_size) << i;
        EXPECT_EQ(chip->text.value_or(""), "") << i;
    }
}

TEST_P(FavoritesRowPiecesLook, HoverTogglesShowTheirStateAndToggle) {
    // Primary and Delete start as shown and Edit as hidden, so both directions of the toggle can
    // be clicked.
    std::vector<std::string> hover{"primary", "delete"};
    open_view(
        [&](uikit::Window&, uikit::App&) {
            uikit::Div row = uikit::div();
            row.id("toggles").flex().flex_row().gap(uikit::px(6));
            for (const HoverAction action :
                 {HoverAction::Primary, HoverAction::Edit, HoverAction::Delete}) {
                HoverActionToggle toggle;
                toggle.action = action;
                // All three toggles share one icon and label; the tests tell them apart by ids
                // that come from the action.
                toggle.icon = "edit";
                toggle.hover = hover;
                toggle.shown_background = theme_color_hsla(palette().neutral_active);
                toggle.label = "label";
                // The list is captured by reference so that a click changes what the next frame
                // reads. The action is captured by value because the loop variable is gone by the
                // time of the click.
                toggle.on_toggle = [&hover, action](uikit::Window&, uikit::App&) {
                    hover = toggle_favorite_hover_action(hover, action);
                };
                row.child(render_hover_action_toggle(toggle, tokens_, GetParam().dark));
            }
            return uikit::AnyElement(std::move(row));
        },
        {300, 60});
    draw_window();
    const uikit::Rgba shown(theme_color_hsla(palette().neutral_active));
    for (const char* id :
         {"favorite-hover-primary", "favorite-hover-edit", "favorite-hover-delete"}) {
        const auto box = element(id);
        ASSERT_TRUE(box.has_value()) << id;
        EXPECT_FLOAT_EQ(box->bounds.size.width, 32) << id;
        EXPECT_FLOAT_EQ(box->bounds.size.height, 28) << id;
    }
    EXPECT_EQ(element("favorite-hover-primary")->background, shown);
    // A hidden toggle need only differ from the shown colour; whether it has any background is
    // left open.
    EXPECT_NE(element("favorite-hover-edit")->background, shown);

    click("favorite-hover-edit");
    EXPECT_EQ(hover, (std::vector<std::string>{"primary", "delete", "edit"}));
    EXPECT_EQ(element("favorite-hover-edit")->background, shown);
    // Clicking a shown action removes it and keeps the order of the rest: "primary", "delete",
    // "edit" becomes "delete", "edit".
    click("favorite-hover-primary");
    EXPECT_EQ(hover, (std::vector<std::string>{"delete", "edit"}));
    EXPECT_NE(element("favorite-hover-primary")->background, shown);
}

// Runs each TEST_P above once per look. The names from look_name become part of the test names, so
// they must be unique and valid there.
INSTANTIATE_TEST_SUITE_P(FavoritesRowPiecesLooks, FavoritesRowPiecesLook,
                         favorites_test::all_looks(), favorites_test::look_name);

}  // namespace
}  // namespace qm::favorites_row_pieces_test
