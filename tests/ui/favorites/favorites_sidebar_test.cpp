// The favorites folder sidebar: its rows computed from a tree (folders only, depth by folder
// ancestors, open paths, child-folder toggles, cycles and missing references left out), its
// indentation limit, and the sidebar drawn in an offscreen window from its plain record: the
// selected row, the toggles and their clicks, the drop marks, and the folder list drawn again
// from the last frame: every frame of a window kept open equals the first frame of a new one.

#include "ui/favorites/favorites_sidebar.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"

namespace qm::favorites_sidebar_test {
namespace {

using test::ScopedProcessLanguage;

FavorItemDto folder(std::string id, std::string title) {
    FavorItemDto row;
    row.id = std::move(id);
    row.title = std::move(title);
    row.kind = "Favorites";
    row.is_folder = true;
    return row;
}

FavorItemDto item(std::string id) {
    FavorItemDto row;
    row.id = std::move(id);
    row.kind = "text";
    row.title = row.id;
    return row;
}

// Top level: "a" (holding the folder "b", which holds the folder "c" and the item "x") and "d"
// (holding only the item "y"); "a" also lists a favorite that is gone.
FavoriteTree sample_tree() {
    FavoriteTree tree;
    for (FavorItemDto row : {folder("a", "[favorites-add:3]Alpha"), folder("b", "Beta"),
                             folder("c", "Gamma"), folder("d", "Delta"), item("x"), item("y")})
        tree.items.emplace(row.id, row);
    tree.children_by_id["a"] = {"b", "gone"};
    tree.children_by_id["b"] = {"c", "x"};
    tree.children_by_id["c"] = {};
    tree.children_by_id["d"] = {"y"};
    tree.root_items = {"a", "d"};
    return tree;
}

std::vector<std::string> ids_of(const std::vector<FavoritesSidebarRow>& rows) {
    std::vector<std::string> ids;
    for (const FavoritesSidebarRow& row : rows)
        ids.push_back(row.id);
    return ids;
}

TEST(FavoritesSidebarRows, OnlyFoldersShowAndOpenPathsShowTheirSubFolders) {
    const FavoriteTree tree = sample_tree();
    const std::vector<FavoritesSidebarRow> closed = compute_favorites_sidebar_rows(tree, {});
    EXPECT_EQ(ids_of(closed), (std::vector<std::string>{"a", "d"}));
    ASSERT_EQ(closed.size(), 2U);
    EXPECT_EQ(closed[0].title, "Alpha");  // without its add marker
    EXPECT_TRUE(closed[0].has_child_folders);
    EXPECT_FALSE(closed[0].expanded);
    // A folder holding only items has no toggle.
    EXPECT_FALSE(closed[1].has_child_folders);

    const std::vector<FavoritesSidebarRow> open =
        compute_favorites_sidebar_rows(tree, {{"a"}, {"a", "b"}});
    EXPECT_EQ(ids_of(open), (std::vector<std::string>{"a", "b", "c", "d"}));
    ASSERT_EQ(open.size(), 4U);
    EXPECT_EQ(open[1].path, (FavoriteIdPath{"a", "b"}));
    EXPECT_EQ(open[1].depth, 1U);
    EXPECT_TRUE(open[1].expanded);
    EXPECT_TRUE(open[1].has_child_folders);
    EXPECT_EQ(open[2].path, (FavoriteIdPath{"a", "b", "c"}));
    EXPECT_EQ(open[2].depth, 2U);
    EXPECT_FALSE(open[2].has_child_folders);  // an empty folder

    // An open path below a closed folder shows nothing.
    EXPECT_EQ(ids_of(compute_favorites_sidebar_rows(tree, {{"a", "b"}})),
              (std::vector<std::string>{"a", "d"}));
}

TEST(FavoritesSidebarRows, ACycleIsShownOnce) {
    FavoriteTree tree;
    for (FavorItemDto row : {folder("p", "P"), folder("q", "Q")})
        tree.items.emplace(row.id, row);
    tree.children_by_id["p"] = {"q"};
    tree.children_by_id["q"] = {"p"};
    tree.root_items = {"p"};
    const std::vector<FavoritesSidebarRow> rows =
        compute_favorites_sidebar_rows(tree, {{"p"}, {"p", "q"}, {"p", "q", "p"}});
    EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"p", "q"}));
}

TEST(FavoritesSidebarRows, IndentsGrowBy12UpToTheLabelLimit) {
    const float limit = favorites_sidebar_label_limit(96, 16);
    EXPECT_FLOAT_EQ(limit, 43);
    EXPECT_FLOAT_EQ(favorites_sidebar_row_indent(0, limit), 2);
    EXPECT_FLOAT_EQ(favorites_sidebar_row_indent(2, limit), 26);
    EXPECT_FLOAT_EQ(favorites_sidebar_row_indent(5, limit), 43);
    // A sidebar too narrow for any indentation keeps 4 px.
    EXPECT_FLOAT_EQ(favorites_sidebar_label_limit(40, 16), 4);

    FavoriteIdPathHashSet open{{"a"}};
    toggle_favorites_sidebar_path(open, {"a", "b"});
    toggle_favorites_sidebar_path(open, {"a"});
    EXPECT_EQ(open, (FavoriteIdPathHashSet{{"a", "b"}}));
}

// ----- drawn in a window

class FavoritesSidebarLook : public uikit::test_support::ViewWindowTest {
protected:
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        sidebar_.tokens = &tokens_;
        sidebar_.width = 96;
        sidebar_.scrollbar = std::make_shared<OverlayScrollbarState>();
        handlers_.open_root = [this](uikit::Window&, uikit::App&) {
            opened_.push_back({"<root>"});
        };
        handlers_.open_folder = [this](const FavoriteIdPath& path, uikit::Window&, uikit::App&) {
            opened_.push_back(path);
        };
        handlers_.toggle_expanded = [this](const FavoriteIdPath& path, uikit::Window&,
                                           uikit::App&) { toggled_.push_back(path); };
        handlers_.attach_drop = [this](uikit::Div&, const FavoritesDropSite& site) {
            sites_.push_back(site);
        };
    }
    void show() {
        sites_.clear();
        open_view(
            [this](uikit::Window&, uikit::App&) {
                sites_.clear();
                return uikit::AnyElement(uikit::div().size_full().flex().child(
                    render_favorites_sidebar(sidebar_, handlers_)));
            },
            {300, 400});
        draw_window();
    }
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        for (const uikit::InspectedElement& e :
             with_window([](uikit::Window& w) { return w.inspect(); }))
            if (e.id == id || e.id.ends_with("/" + std::string(id)))
                return e;
        return std::nullopt;
    }
    // Every element inside `id` (itself excluded).
    std::vector<uikit::InspectedElement> inside(std::string_view id) {
        std::vector<uikit::InspectedElement> found;
        const auto outer = element(id);
        if (!outer)
            return found;
        for (const uikit::InspectedElement& e :
             with_window([](uikit::Window& w) { return w.inspect(); }))
            if (e.id.starts_with(outer->id + "/"))
                found.push_back(e);
        return found;
    }
    void click(std::string_view id) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        with_window([&](uikit::Window& w) {
            w.dispatch_input(uikit::MouseMoveEvent{p, std::nullopt, {}}, app_);
            w.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false},
                             app_);
            w.dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1}, app_);
        });
        draw_window();
    }
    uikit::Rgba light(const std::string& name) { return theme_color_hsla(name); }

    ScopedProcessLanguage language_{UiLanguageCode::English};
    DesignTokens tokens_;
    FavoritesSidebar sidebar_;
    FavoritesSidebarHandlers handlers_;
    std::vector<FavoriteIdPath> opened_;
    std::vector<FavoriteIdPath> toggled_;
    std::vector<FavoritesDropSite> sites_;
    std::optional<ScopedProcessLanguage> chinese_;
};

TEST_F(FavoritesSidebarLook, RowsIndentByDepthAndTheSelectionFollowsTheActiveFolder) {
    sidebar_.rows = compute_favorites_sidebar_rows(sample_tree(), {{"a"}, {"a", "b"}});
    show();
    const auto region = element("favorite-folders-scroll-region");
    ASSERT_TRUE(region.has_value());
    EXPECT_FLOAT_EQ(region->bounds.size.width, 96);
    // With no current folder the All row is the selected one.
    EXPECT_EQ(element("favorite-all")->background, light(tokens_.themes.light.neutral_active));
    EXPECT_NE(element("favorite-folder.0")->background, light(tokens_.themes.light.neutral_active));
    // Depth 0, 1, 2: the toggles sit 2, 14 and 26 px in from the row.
    const float left = element("favorite-folder.0")->bounds.left();
    EXPECT_NEAR(element("favorite-expand.0")->bounds.left() - left, 2, 0.5);
    EXPECT_NEAR(element("favorite-expand.1")->bounds.left() - left, 14, 0.5);
    EXPECT_NEAR(element("favorite-expand.2")->bounds.left() - left, 26, 0.5);
    EXPECT_FLOAT_EQ(element("favorite-expand.2")->bounds.size.width, 12);

    sidebar_.root_current = false;
    sidebar_.active_folder = {"a", "b"};
    show();
    EXPECT_EQ(element("favorite-folder.1")->background, light(tokens_.themes.light.neutral_active));
    EXPECT_NE(element("favorite-all")->background, light(tokens_.themes.light.neutral_active));
}

TEST_F(FavoritesSidebarLook, ClicksOpenFoldersAndOnlyToggleBoxesWithSubFoldersToggle) {
    sidebar_.rows = compute_favorites_sidebar_rows(sample_tree(), {{"a"}});
    ASSERT_EQ(ids_of(sidebar_.rows), (std::vector<std::string>{"a", "b", "d"}));
    show();
    // "d" holds only an item: its box has no handler, so the click opens the folder.
    click("favorite-expand.2");
    EXPECT_TRUE(toggled_.empty());
    EXPECT_EQ(opened_, (std::vector<FavoriteIdPath>{{"d"}}));
    // "a" is open: its toggle closes it and does not open it.
    opened_.clear();
    click("favorite-expand.0");
    EXPECT_EQ(toggled_, (std::vector<FavoriteIdPath>{{"a"}}));
    EXPECT_TRUE(opened_.empty());
    click("favorite-folder.1");
    click("favorite-all");
    EXPECT_EQ(opened_, (std::vector<FavoriteIdPath>{{"a", "b"}, {"<root>"}}));
}

TEST_F(FavoritesSidebarLook, DropSitesNameTheirFoldersAndMarksShowWhereADropGoes) {
    sidebar_.rows = compute_favorites_sidebar_rows(sample_tree(), {{"a"}});
    show();
    // The region, the All row and one site per folder row, which knows the first child shown.
    std::size_t folders = 0;
    for (const FavoritesDropSite& site : sites_) {
        if (site.kind != FavoritesDropSiteKind::SidebarFolder)
            continue;
        ++folders;
        if (site.folder_id == "a") {
            EXPECT_EQ(site.first_child_id, "b");
        } else {
            EXPECT_EQ(site.first_child_id, std::nullopt) << site.folder_id;
        }
    }
    EXPECT_EQ(folders, 3U);
    EXPECT_EQ(
        std::ranges::count(sites_, FavoritesDropSiteKind::SidebarAll, &FavoritesDropSite::kind), 1);
    EXPECT_FALSE(element("favorite-drop-into").has_value());

    sidebar_.indicated = FavoriteIndicatedTarget{{}, DropPlacement::Into};
    show();
    const auto into = element("favorite-drop-into");
    ASSERT_TRUE(into.has_value());
    EXPECT_EQ(into->bounds, element("favorite-all")->bounds);
    EXPECT_NE(into->id.find("favorite-all"), std::string::npos) << into->id;

    // Before the open sub-folder "b" (depth 1, indented 14): the marker (a dot and a line, 6 px
    // high) at its top, 27 px in.
    sidebar_.indicated = FavoriteIndicatedTarget{{"a", "b"}, DropPlacement::Before};
    show();
    const auto row = element("favorite-folder.1");
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(element("favorite-drop-into").has_value());
    const std::vector<uikit::InspectedElement> within = inside("favorite-folder.1");
    ASSERT_EQ(within.size(), 2U);  // the toggle and the marker
    const uikit::InspectedElement& marker = within.back();
    EXPECT_NE(marker.id.find("favorite-drop-marker"), std::string::npos) << marker.id;
    EXPECT_NEAR(marker.bounds.left() - row->bounds.left(), 27, 0.5);
    EXPECT_NEAR(row->bounds.right() - marker.bounds.right(), 4, 0.5);
    EXPECT_NEAR(marker.bounds.top(), row->bounds.top(), 0.5);
    EXPECT_FLOAT_EQ(marker.bounds.size.height, 6);

    // After it: the line sits at its bottom.
    sidebar_.indicated = FavoriteIndicatedTarget{{"a", "b"}, DropPlacement::After};
    show();
    const auto after = inside("favorite-folder.1");
    ASSERT_EQ(after.size(), 2U);
    EXPECT_NEAR(after.back().bounds.bottom(), element("favorite-folder.1")->bounds.bottom(), 0.5);
}

// One window kept open through a run of changes, beside a box that moves every frame (as a
// drag's marker does in the page's list); after each change its frame must equal the first
// frame of a new window drawn from the same record under the same pointer: the pixels, and
// every element's id, bounds, background and text.
class FavoritesSidebarFrames : public FavoritesSidebarLook {
protected:
    void open_window() {
        open_view(
            [this](uikit::Window&, uikit::App&) {
                return uikit::AnyElement(uikit::div()
                                             .size_full()
                                             .flex()
                                             .flex_row()
                                             .child(render_favorites_sidebar(sidebar_, handlers_))
                                             .child(uikit::div().flex_1().relative().child(
                                                 uikit::div()
                                                     .id("moving-marker")
                                                     .absolute()
                                                     .left(uikit::px(4))
                                                     .top(uikit::px(marker_top_))
                                                     .w(uikit::px(40))
                                                     .h(uikit::px(3))
                                                     .bg(uikit::rgb(0x3366ff)))));
            },
            {300, 240});
    }
    struct Drawn {
        uikit::RgbaImage image;
        std::vector<uikit::InspectedElement> elements;
    };
    Drawn frame() {
        marker_top_ += 7;
        draw_window();
        return with_window([](uikit::Window& w) {
            return Drawn{w.render_to_image(), w.inspect()};
        });
    }
    // The frame a new window draws for the same record and pointer: its second, after a first
    // one for another owner (so that nothing of the first is reused) has let it take the pointer.
    Drawn fresh_frame() {
        const uikit::AnyWindowHandle kept = window_;
        open_window();
        ++sidebar_.owner;
        draw_window();
        --sidebar_.owner;
        if (pointer_)
            with_window([&](uikit::Window& w) {
                w.dispatch_input(uikit::MouseMoveEvent{*pointer_, pressed_, {}}, app_);
            });
        marker_top_ -= 7;  // the same place as the kept window's frame
        Drawn drawn = frame();
        with_window([](uikit::Window& w) { w.remove_window(); });
        window_ = kept;
        return drawn;
    }
    void point_at(std::optional<uikit::Point> at, std::optional<uikit::MouseButton> pressed) {
        pointer_ = at;
        pressed_ = pressed;
        with_window([&](uikit::Window& w) {
            if (at)
                w.dispatch_input(uikit::MouseMoveEvent{*at, pressed, {}}, app_);
            else
                w.dispatch_input(uikit::MouseExitEvent{}, app_);
        });
    }

    float marker_top_ = 0;
    std::optional<uikit::Point> pointer_;
    std::optional<uikit::MouseButton> pressed_;
};

void expect_same_elements(const std::vector<uikit::InspectedElement>& kept,
                          const std::vector<uikit::InspectedElement>& fresh,
                          const std::string& step) {
    ASSERT_EQ(kept.size(), fresh.size()) << step;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].id, fresh[i].id) << step;
        EXPECT_EQ(kept[i].bounds, fresh[i].bounds) << step << " " << kept[i].id;
        EXPECT_EQ(kept[i].background, fresh[i].background) << step << " " << kept[i].id;
        EXPECT_EQ(kept[i].text, fresh[i].text) << step << " " << kept[i].id;
    }
}

TEST_F(FavoritesSidebarFrames, AKeptWindowDrawsEveryChangeAsANewWindowWould) {
    // Enough folders to scroll: a long column as the page's sidebar is.
    FavoriteTree tree = sample_tree();
    for (int i = 0; i < 40; ++i) {
        const std::string id = "f" + std::to_string(i);
        tree.items.emplace(id, folder(id, "Folder " + std::to_string(i)));
        tree.children_by_id[id] = {};
        tree.root_items.push_back(id);
    }
    sidebar_.rows = compute_favorites_sidebar_rows(tree, {});
    sidebar_.owner = 7;
    // The overlay bar fades by the clock: a new window's bar is not a kept one's.
    sidebar_.scrollbar.reset();
    // The middle of a folder row well inside the window.
    const auto row_in_view = [this] {
        for (const uikit::InspectedElement& e :
             with_window([](uikit::Window& w) { return w.inspect(); }))
            if (e.id.find("/favorite-folder.") != std::string::npos && e.bounds.top() > 40 &&
                e.bounds.bottom() < 200)
                return e.bounds.center();
        ADD_FAILURE() << "no folder in view";
        return uikit::Point{};
    };
    struct Step {
        std::string name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"first frame", [] {}},
        {"only the marker moved", [] {}},
        {"and again", [] {}},
        {"a drop indicated elsewhere",
         [&] {
             sidebar_.indicated = FavoriteIndicatedTarget{{"f3", "x"}, DropPlacement::Before};
         }},
        {"a drop before a folder",
         [&] {
             sidebar_.indicated = FavoriteIndicatedTarget{{"f3"}, DropPlacement::Before};
         }},
        {"a drop after it",
         [&] {
             sidebar_.indicated = FavoriteIndicatedTarget{{"f3"}, DropPlacement::After};
         }},
        {"a drop into the root",
         [&] {
             sidebar_.indicated = FavoriteIndicatedTarget{{}, DropPlacement::Into};
         }},
        {"no drop", [&] { sidebar_.indicated.reset(); }},
        {"a folder opened",
         [&] {
             sidebar_.root_current = false;
             sidebar_.active_folder = {"f5"};
         }},
        {"a sub-folder shown",
         [&] { sidebar_.rows = compute_favorites_sidebar_rows(tree, {{"a"}}); }},
        {"scrolled",
         [&] {
             sidebar_.scroll.set_offset({0, -90});
         }},
        {"scrolled to a folder", [&] { sidebar_.scroll.scroll_to_item(30); }},
        {"unchanged after the scroll", [] {}},
        {"the pointer over a folder", [&] { point_at(row_in_view(), std::nullopt); }},
        {"still over it", [] {}},
        {"pressed on it",
         [&] {
             with_window([&](uikit::Window& w) {
                 w.dispatch_input(
                     uikit::MouseDownEvent{uikit::MouseButton::Left, *pointer_, {}, 1, false},
                     app_);
             });
             pressed_ = uikit::MouseButton::Left;
         }},
        {"moved out pressed",
         [&] {
             point_at(uikit::Point{250, 200}, uikit::MouseButton::Left);
         }},
        {"released out",
         [&] {
             with_window([&](uikit::Window& w) {
                 w.dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, *pointer_, {}, 1},
                                  app_);
             });
             pressed_.reset();
         }},
        {"the pointer gone", [&] { point_at(std::nullopt, std::nullopt); }},
        {"dark", [&] { sidebar_.dark = true; }},
        {"narrower", [&] { sidebar_.width = 90; }},
        {"in Chinese", [&] { chinese_.emplace(UiLanguageCode::Chinese); }},
        {"scrolled back",
         [&] {
             sidebar_.scroll.set_offset({0, 0});
         }},
        {"unchanged at the end", [] {}},
    };
    open_window();
    for (const Step& step : steps) {
        step.change();
        const Drawn kept = frame();
        const Drawn fresh = fresh_frame();
        EXPECT_TRUE(kept.image.pixels == fresh.image.pixels) << step.name;
        expect_same_elements(kept.elements, fresh.elements, step.name);
    }
    // The rows' listeners drawn from the last frame still answer.
    opened_.clear();
    click("favorite-folder.4");
    EXPECT_EQ(opened_, (std::vector<FavoriteIdPath>{sidebar_.rows[4].path}));
}

}  // namespace
}  // namespace qm::favorites_sidebar_test
