// The window category's nodes over the in-memory desktop: one folder per window or per process
// group, the group's representative, the window icon, the window under the pointer added to the
// window category, and what the category ends with.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/menu/window_nodes/window_menu_nodes.h"
#include "core/menu/windows/window_labels.h"
#include "core/menu/windows/window_list.h"
#include "core/util/screen_point.h"
#include "tests/core/menu/window_nodes/window_nodes_test_support.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using platform::SimWindow;
using platform::WindowId;
using window_nodes_test::node_json;
using window_nodes_test::node_roles;
using window_nodes_test::node_titles;

class WindowMenuNodesTest : public ::testing::Test {
protected:
    // Two windows of the editor and one of the viewer; front-most first the list is 3, 2, 1.
    WindowMenuNodesTest() {
        windows_.add_process(41, "/usr/bin/editor");
        windows_.add_process(42, "/opt/viewer");
        windows_.add(1, 41, "a");
        windows_.add(2, 42, "b");
        windows_.add(3, 41, "c");
    }
    std::vector<MenuNode> nodes(bool for_window_category, bool grouping = false,
                                bool headless = false) const {
        MenuBuildContext context = context_;
        context.menu.grouping = grouping;
        return build_window_menu_nodes(context, windows_.desktop(headless), for_window_category);
    }
    static std::vector<std::int64_t> handles(const std::vector<MenuNode>& nodes) {
        std::vector<std::int64_t> out;
        for (const MenuNode& node : nodes) {
            if (node.role == "window" || node.role == "window-group") {
                out.push_back(node.payload.at("windowHandle").get<std::int64_t>());
            }
        }
        return out;
    }

    window_nodes_test::SimWindows windows_;
    MenuBuildContext context_;
};

TEST_F(WindowMenuNodesTest, GroupingOffGivesOneWindowFolderPerWindowInListOrder) {
    const auto list = nodes(false);
    EXPECT_EQ(node_roles(list), (std::vector<std::string>{"window", "window", "window"}));
    EXPECT_EQ(handles(list), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(
        node_json(list[1]),
        R"({"id":"n","kind":"Folder","title":"b","description":"b","icon":"icon:/opt/viewer",)"
        R"("isEnabled":true,"invokeMode":"None","keepOpenOnInvoke":true,"hasChildren":true,)"
        R"("hasContextMenu":true,"role":"window","payload":{"windowHandle":2}})");
    EXPECT_EQ(list[1].loader, MenuNodeLoader(menu_loaders::WindowActions{2}));
    EXPECT_NE(list[0].id, list[2].id);
}

TEST_F(WindowMenuNodesTest, WindowTitleCarriesTheStateMarksAndTheDescriptionTheFullTitle) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    windows_.add(7, 42, "/home/user/projects/quill", "App", [](SimWindow& w) { w.topmost = true; });
    windows_.sim().set_foreground(7);
    const auto list = nodes(false);
    ASSERT_EQ(handles(list).front(), 7);
    EXPECT_EQ(list.front().title, window_state_title(*snapshot_window_info(windows_.desktop(), 7)));
    EXPECT_TRUE(list.front().title.starts_with("【前台】【置顶】")) << list.front().title;
    EXPECT_EQ(list.front().description, "/home/user/projects/quill");
}

TEST_F(WindowMenuNodesTest, GroupingOnPutsAProcessGroupAtItsFirstWindow) {
    const auto list = nodes(false, true);
    ASSERT_EQ(node_roles(list), (std::vector<std::string>{"window-group", "window"}));
    EXPECT_EQ(node_json(list[0]),
              R"({"id":"n","kind":"Folder","title":"editor c","description":"c",)"
              R"("icon":"icon:/usr/bin/editor","isEnabled":true,"invokeMode":"None",)"
              R"("keepOpenOnInvoke":true,"hasChildren":true,"hasContextMenu":true,)"
              R"("role":"window-group","payload":{"windowHandle":3}})");
    EXPECT_EQ(list[0].loader, MenuNodeLoader(menu_loaders::WindowList{{3, 1}}));
    EXPECT_EQ(handles(list), (std::vector<std::int64_t>{3, 2}));
}

TEST_F(WindowMenuNodesTest, AGroupWhoseFirstWindowIsMinimisedShowsItsLastWindow) {
    windows_.add_process(43, "/opt/third");
    windows_.add(4, 43, "middle");
    windows_.add(5, 43, "first", "App", [](SimWindow& w) { w.minimized = true; });
    // The editor's first window (3) is not minimised: it stays the editor's representative.
    windows_.sim().set_window_minimized(1, true);
    const auto list = nodes(false, true);
    ASSERT_EQ(node_roles(list),
              (std::vector<std::string>{"window-group", "window-group", "window"}));

    const MenuNode& third = list[0];
    EXPECT_EQ(third.title, "third middle");
    EXPECT_EQ(third.description, "middle");
    EXPECT_EQ(third.icon, "icon:/opt/third");
    EXPECT_EQ(dump_json_compact(third.payload), R"({"windowHandle":4})");
    EXPECT_EQ(third.loader, MenuNodeLoader(menu_loaders::WindowList{{5, 4}}));

    const MenuNode& editor = list[1];
    EXPECT_EQ(editor.title, "editor c");
    EXPECT_EQ(editor.loader, MenuNodeLoader(menu_loaders::WindowList{{3, 1}}));
}

TEST_F(WindowMenuNodesTest, AWindowOfAnUnknownProgramGetsTheWindowIcon) {
    windows_.add(9, 0, "nobody knows");
    const auto list = nodes(false);
    ASSERT_EQ(handles(list).front(), 9);
    EXPECT_EQ(list.front().icon, "fa:Light_WindowRestore");
    EXPECT_EQ(list[1].icon, "icon:/usr/bin/editor");

    WindowMenuEntry unknown;
    unknown.title = "t";
    const MenuNode group = build_window_group_node({unknown});
    EXPECT_EQ(group.icon, "fa:Light_WindowRestore");
}

TEST_F(WindowMenuNodesTest, AGroupOfOneWindowAndAnEmptyGroup) {
    const auto entry = snapshot_window_info(windows_.desktop(), 2);
    ASSERT_TRUE(entry);
    const MenuNode one = build_window_group_node({*entry});
    EXPECT_EQ(one.title, "viewer b");
    EXPECT_EQ(one.loader, MenuNodeLoader(menu_loaders::WindowList{{2}}));
    // An empty window list would stand for every window; an empty group lists nothing.
    const MenuNode empty = build_window_group_node({});
    EXPECT_EQ(empty.role, "window-group");
    EXPECT_EQ(empty.loader, MenuNodeLoader(menu_loaders::NoChildren{}));
}

TEST_F(WindowMenuNodesTest, OnlyTheWindowCategoryEndsWithTheSettingsEntry) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    for (const bool grouping : {false, true}) {
        const auto category = nodes(true, grouping);
        ASSERT_GE(category.size(), 2u);
        const MenuNode& separator = category[category.size() - 2];
        EXPECT_EQ(separator.kind, MenuNodeKind::Separator) << grouping;
        const MenuNode& settings = category.back();
        EXPECT_EQ(settings.title, "全局菜单设置");
        EXPECT_EQ(settings.role, "setting");
        EXPECT_EQ(dump_json_compact(settings.payload), R"({"page":"menu_global"})");

        const auto expanded = nodes(false, grouping);
        EXPECT_EQ(expanded.size(), category.size() - 2) << grouping;
        for (const MenuNode& node : expanded) {
            EXPECT_NE(node.kind, MenuNodeKind::Separator);
            EXPECT_NE(node.role, "setting");
        }
    }
    // Even with no window at all.
    platform::SimDesktop empty;
    const auto none =
        build_window_menu_nodes({}, WindowDesktop::of(*empty.platform(), false), true);
    EXPECT_EQ(node_titles(none), (std::vector<std::string>{"", "全局菜单设置"}));
    EXPECT_TRUE(
        build_window_menu_nodes({}, WindowDesktop::of(*empty.platform(), false), false).empty());
}

TEST_F(WindowMenuNodesTest, TheWindowCategoryAddsTheTargetOrTheWindowUnderThePointer) {
    // A tool window, never listed of itself, holding a child window where the pointer may be.
    windows_.add_window(SimWindow{.handle = 5,
                                  .rect = {1000, 1000, 1200, 1200},
                                  .process_id = 42,
                                  .class_name = "Palette",
                                  .title = "palette",
                                  .tool_window = true});
    windows_.add_window(SimWindow{.handle = 6, .parent = 5, .rect = {1010, 1010, 1050, 1050}});
    struct Case {
        const char* name;
        WindowId target;
        std::optional<ScreenPoint> cursor;
        bool for_window_category;
        bool headless;
        WindowId left_out;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"pointer over a child: its top-level window",
         0,
         ScreenPoint{1020, 1020},
         true,
         false,
         0,
         {3, 2, 1, 5}},
        {"pointer over a listed window", 0, ScreenPoint{50, 50}, true, false, 0, {3, 2, 1}},
        {"pointer over nothing", 0, ScreenPoint{5000, 5000}, true, false, 0, {3, 2, 1}},
        {"pointer unknown", 0, std::nullopt, true, false, 0, {3, 2, 1}},
        {"target wins over the pointer", 5, ScreenPoint{50, 50}, true, false, 0, {3, 2, 1, 5}},
        {"target listed already", 2, ScreenPoint{1020, 1020}, true, false, 0, {3, 2, 1}},
        {"left-out window stays out", 0, ScreenPoint{5000, 5000}, true, false, 2, {3, 1}},
        {"headless adds none", 0, ScreenPoint{1020, 1020}, true, true, 0, {}},
        {"headless with a target", 5, std::nullopt, true, true, 0, {}},
        {"expanded list adds none", 5, ScreenPoint{1020, 1020}, false, false, 0, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        windows_.sim().set_cursor_position(c.cursor);
        context_.target_window = c.target;
        context_.window_to_leave_out = c.left_out;
        EXPECT_EQ(handles(nodes(c.for_window_category, false, c.headless)), c.expected) << c.name;
    }
}

TEST_F(WindowMenuNodesTest, TheWindowUnderThePointer) {
    windows_.add_window(SimWindow{.handle = 6, .parent = 2, .rect = {20, 30, 40, 40}});
    windows_.sim().set_cursor_position(ScreenPoint{25, 35});
    // The child lies inside window 2, but window 3 stacks above both.
    EXPECT_EQ(window_under_cursor(windows_.desktop()), 3u);
    windows_.sim().remove_window(3);
    EXPECT_EQ(window_under_cursor(windows_.desktop()), 2u);
    EXPECT_EQ(window_under_cursor(windows_.desktop(true)), 0u);
    windows_.sim().set_cursor_position(std::nullopt);
    EXPECT_EQ(window_under_cursor(windows_.desktop()), 0u);
}

TEST_F(WindowMenuNodesTest, TheWindowRootIsTheCategoryListWithoutAMessage) {
    context_.menu.grouping = true;
    const MenuBuildResult root = build_window_menu_root(context_, windows_.desktop());
    EXPECT_EQ(node_roles(root.items),
              (std::vector<std::string>{"window-group", "window", "", "setting"}));
    EXPECT_TRUE(root.message.empty());
    EXPECT_TRUE(root.extra_nodes.empty());
}

}  // namespace
}  // namespace qm
