// A window's action list, its further actions and the window lists over the in-memory desktop:
// the nodes the invoke and value handlers read (roles, payloads, check states, the slider), for
// plain and file-manager windows, windows of unknown programs and windows that are gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu/window_nodes/window_action_nodes.h"
#include "core/menu/window_nodes/window_menu_nodes.h"
#include "tests/core/menu/window_nodes/window_nodes_test_support.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using platform::SimWindow;
using platform::WindowId;
using window_nodes_test::node_json;
using window_nodes_test::node_roles;
using window_nodes_test::node_titles;

std::vector<std::string> node_jsons(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> out;
    for (const MenuNode& node : nodes) {
        out.push_back(node_json(node));
    }
    return out;
}

class WindowActionNodesTest : public ::testing::Test {
protected:
    WindowActionNodesTest() {
        windows_.add_process(41, "/usr/bin/editor");
        windows_.add_process(42, "/usr/bin/thunar");
        windows_.add(1, 41, "notes", "EditorMain");
        windows_.add(2, 42, "Home", "Thunar");
    }
    std::vector<MenuNode> actions(WindowHandle window) const {
        return build_window_action_nodes(windows_.desktop(), window);
    }
    std::vector<MenuNode> more(WindowHandle window) const {
        return build_window_more_actions(windows_.desktop(), window);
    }

    window_nodes_test::SimWindows windows_;
};

TEST_F(WindowActionNodesTest, ActionListOfAPlainWindow) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    windows_.add(3, 41, "busy", "EditorMain", [](SimWindow& w) {
        w.topmost = true;
        w.minimized = true;
        w.opacity = 128;
    });
    const auto list = actions(3);
    const std::string flags = R"("isEnabled":true,"invokeMode":"Invoke",)";
    const std::string check_tail = R"("keepOpenOnInvoke":true,"hasChildren":false,)"
                                   R"("hasContextMenu":false,)";
    const std::string plain_tail = R"("keepOpenOnInvoke":false,"hasChildren":false,)"
                                   R"("hasContextMenu":false,)";
    const std::string payload = R"("payload":{"windowHandle":3})";
    const auto check = [&](const char* title, const char* role, bool checked) {
        return std::string(R"({"id":"n","kind":"Check","title":")") + title +
               R"(","description":"","icon":"",)" + flags + check_tail + R"("role":")" + role +
               R"(",)" + payload + R"(,"check":{"isChecked":)" + (checked ? "true" : "false") +
               "}}";
    };
    const std::vector<std::string> expected = {
        check("置顶", "window-topmost", true),
        check("最小化", "window-min", true),
        check("最大化", "window-max", false),
        check("鼠标穿透", "window-penetrate", false),
        R"({"id":"n","kind":"Separator","title":"","description":"","icon":"",)"
        R"("isEnabled":false,"invokeMode":"None","keepOpenOnInvoke":false,"hasChildren":false,)"
        R"("hasContextMenu":false,"role":null,"payload":null})",
        R"({"id":"n","kind":"Command","title":"居中","description":"移动到当前窗口中心",)"
        R"("icon":"fa:Regular_SquareFull",)" +
            flags + plain_tail + R"("role":"window-center",)" + payload + "}",
        R"({"id":"n","kind":"Value","title":"不透明度","description":"","icon":"",)" + flags +
            check_tail + R"("role":"window-opacity",)" + payload +
            R"(,"value":{"min":26.0,"max":255.0,"step":1.0,"current":128.0}})",
        R"({"id":"n","kind":"Command","title":"关闭窗口","description":"",)"
        R"("icon":"fa:Light_Times:red",)" +
            flags + plain_tail + R"("role":"window-close",)" + payload + "}",
        R"({"id":"n","kind":"Command","title":"结束进程","description":"",)"
        R"("icon":"icon:/usr/bin/editor",)" +
            flags + plain_tail + R"("role":"window-kill",)" + payload + "}",
    };
    EXPECT_EQ(node_jsons(list), expected);
}

TEST_F(WindowActionNodesTest, CheckStatesAndOpacityFollowTheWindow) {
    struct Case {
        const char* name;
        std::function<void(SimWindow&)> edit;
        std::vector<bool> checks;  // topmost, min, max, click-through
        double alpha;
    };
    const std::vector<Case> cases = {
        {"plain, not layered", [](SimWindow&) {}, {false, false, false, false}, 255},
        {"topmost and minimized",
         [](SimWindow& w) {
             w.topmost = true;
             w.minimized = true;
         },
         {true, true, false, false},
         255},
        {"maximized", [](SimWindow& w) { w.maximized = true; }, {false, false, true, false}, 255},
        {"click-through at 128",
         [](SimWindow& w) {
             w.click_through = true;
             w.opacity = 128;
         },
         {false, false, false, true},
         128},
    };
    for (const Case& c : cases) {
        window_nodes_test::SimWindows windows;
        windows.add_process(41, "/usr/bin/editor");
        windows.add(5, 41, "w", "App", c.edit);
        const auto list = build_window_action_nodes(windows.desktop(), 5);
        ASSERT_EQ(list.size(), 9u) << c.name;
        std::vector<bool> checks;
        for (std::size_t i = 0; i < 4; ++i) {
            checks.push_back(list[i].is_checked.value_or(false));
        }
        EXPECT_EQ(checks, c.checks) << c.name;
        EXPECT_EQ(list[6].slider->current, c.alpha) << c.name;
    }
}

TEST_F(WindowActionNodesTest, TheCheckStatesAreThoseOfTheMomentOfLoading) {
    const auto before = actions(1);
    ASSERT_TRUE(
        windows_.desktop().desktop->set_window_toggle(1, platform::WindowToggle::Topmost, true));
    EXPECT_EQ(before[0].is_checked, false);
    EXPECT_EQ(actions(1)[0].is_checked, true);
}

TEST_F(WindowActionNodesTest, AFileManagerWindowHasNoClickThroughToggle) {
    EXPECT_EQ(
        node_roles(actions(2)),
        (std::vector<std::string>{"window-topmost", "window-min", "window-max", "", "window-center",
                                  "window-opacity", "window-close", "window-kill"}));
    EXPECT_EQ(actions(2).back().icon, "icon:/usr/bin/thunar");
    // The file managers are known by their window class, in any letter case, whatever their
    // program is called; a longer class, and the other desktop's file manager, are not.
    struct Case {
        std::string path;
        std::string class_name;
        bool file_manager;
    };
    const std::vector<Case> cases = {{"/usr/bin/nautilus", "org.gnome.Nautilus", true},
                                     {"/usr/bin/pcmanfm", "PCMANFM", true},
                                     {"/opt/wrapped-thunar", "Thunar", true},
                                     {"/usr/bin/thunar", "Thunar-settings", false},
                                     {"/usr/bin/explorer", "App", false},
                                     {"/opt/Explorer.EXE", "CabinetWClass", false}};
    platform::ProcessId process = 50;
    for (const Case& c : cases) {
        windows_.add_process(++process, c.path);
        windows_.add(process, process, "w", c.class_name);
        const auto roles = node_roles(actions(process));
        EXPECT_EQ(std::ranges::count(roles, "window-penetrate"), c.file_manager ? 0 : 1)
            << c.class_name;
        EXPECT_EQ(more(process).front().role,
                  c.file_manager ? "window-open-exe" : "window-close-class")
            << c.class_name;
    }
}

TEST_F(WindowActionNodesTest, AWindowThatIsGoneStillGetsThePlainList) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    for (const WindowHandle gone : {WindowHandle{0}, WindowHandle{77}}) {
        const auto list = actions(gone);
        ASSERT_EQ(list.size(), 9u);
        EXPECT_EQ(node_titles(list),
                  (std::vector<std::string>{"置顶", "最小化", "最大化", "鼠标穿透", "", "居中",
                                            "不透明度", "关闭窗口", "结束进程"}));
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(list[i].is_checked, false);
        }
        EXPECT_EQ(list[6].slider->current, 255);
        EXPECT_EQ(list[8].icon, "fa:Light_Times");
        EXPECT_EQ(list[8].payload.at("windowHandle"), gone);
    }
    // A window that is there but no longer passes the listing test counts as gone.
    windows_.add(8, 41, "tool", "App", [](SimWindow& w) {
        w.tool_window = true;
        w.topmost = true;
    });
    EXPECT_EQ(actions(8)[0].is_checked, false);
    EXPECT_EQ(actions(8)[8].icon, "fa:Light_Times");
    EXPECT_TRUE(more(8).empty());
}

TEST_F(WindowActionNodesTest, AnUnknownProgramGetsTheWindowIconAndADisabledPathCopy) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    windows_.add(9, 0, "orphan", "Orphan");
    EXPECT_EQ(actions(9)[8].icon, "fa:Light_WindowRestore");
    const auto list = more(9);
    ASSERT_EQ(node_roles(list),
              (std::vector<std::string>{"window-close-class", "window-kill-all", "window-locate",
                                        "window-copy", "window-copy", "window-copy", "window-copy",
                                        "window-copy", "window-copy", "window-copy"}));
    EXPECT_EQ(list[0].icon, "fa:Light_WindowRestore");
    EXPECT_EQ(list[1].icon, "fa:Light_WindowRestore");
    EXPECT_EQ(list[4].title, "复制进程路径:  ");
    EXPECT_FALSE(list[4].is_enabled);
    EXPECT_FALSE(list[5].is_enabled);  // the process name is unknown too
    for (std::size_t i = 6; i < list.size(); ++i) {
        EXPECT_TRUE(list[i].is_enabled) << list[i].title;
    }
}

TEST_F(WindowActionNodesTest, MoreActionsOfAPlainWindow) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const auto list = more(1);
    const std::string text =
        "进程路径:  /usr/bin/editor\n进程名:  editor\n类名:  EditorMain\n"
        "标题:  notes\n句柄:  1\n位置:  10,20,400,300";
    struct Row {
        std::string title;
        std::string role;
        std::string icon;
        std::string description;
        std::string payload;
    };
    const std::vector<Row> expected = {
        {"关闭所有 EditorMain 窗口", "window-close-class", "icon:/usr/bin/editor",
         "用类名匹配窗口，然后 close", R"({"windowHandle":1,"className":"EditorMain"})"},
        {"结束所有 editor 进程", "window-kill-all", "icon:/usr/bin/editor",
         "用进程名匹配进程，然后 kill", R"({"windowHandle":1,"processName":"editor"})"},
        {"打开进程所在文件夹", "window-locate", "fa:Light_FolderOpen", "/usr/bin/editor",
         R"({"windowHandle":1,"path":"/usr/bin/editor"})"},
        {"查看信息", "window-copy", "fa:Light_InfoCircle", text, ""},
        {"复制进程路径:  /usr/bin/editor", "window-copy", "fa:Light_Copy", "/usr/bin/editor",
         R"({"windowHandle":1,"text":"/usr/bin/editor"})"},
        {"复制进程名:  editor", "window-copy", "fa:Light_Copy", "editor",
         R"({"windowHandle":1,"text":"editor"})"},
        {"复制类名:  EditorMain", "window-copy", "fa:Light_Copy", "EditorMain",
         R"({"windowHandle":1,"text":"EditorMain"})"},
        {"复制标题:  notes", "window-copy", "fa:Light_Copy", "notes",
         R"({"windowHandle":1,"text":"notes"})"},
        {"复制句柄:  1", "window-copy", "fa:Light_Copy", "1", R"({"windowHandle":1,"text":"1"})"},
        {"复制位置:  10,20,400,300", "window-copy", "fa:Light_Copy", "10,20,400,300",
         R"({"windowHandle":1,"text":"10,20,400,300"})"},
    };
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Row& row = expected[i];
        EXPECT_EQ(list[i].title, row.title) << i;
        EXPECT_EQ(list[i].role, row.role) << i;
        EXPECT_EQ(list[i].icon, row.icon) << i;
        EXPECT_EQ(list[i].description, row.description) << i;
        EXPECT_EQ(list[i].kind, MenuNodeKind::Command) << i;
        EXPECT_TRUE(list[i].is_enabled) << i;
        EXPECT_FALSE(list[i].keep_open_on_invoke) << i;
        if (i != 3) {
            EXPECT_EQ(dump_json_compact(list[i].payload), row.payload) << i;
        }
    }
    EXPECT_EQ(list[3].payload.at("text"), text);
    EXPECT_EQ(list[3].payload.at("windowHandle"), 1);
}

TEST_F(WindowActionNodesTest, AFileManagerWindowOpensANewOneAndRestartsInsteadOfKillingAll) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const auto list = more(2);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(node_titles(std::vector<MenuNode>(list.begin(), list.begin() + 3)),
              (std::vector<std::string>{"打开新的 thunar 窗口", "关闭所有 Thunar 窗口",
                                        "重启thunar"}));
    EXPECT_EQ(list[0].role, "window-open-exe");
    EXPECT_EQ(list[0].icon, "icon:/usr/bin/thunar");
    EXPECT_TRUE(list[0].description.empty());
    EXPECT_EQ(dump_json_compact(list[0].payload),
              R"({"windowHandle":2,"path":"/usr/bin/thunar"})");
    EXPECT_EQ(list[2].role, "window-kill-all");
    EXPECT_EQ(list[2].payload.at("processName"), "thunar");
}

TEST_F(WindowActionNodesTest, AClassNameMadeForOneWindowHasNoCloseClassEntry) {
    struct Case {
        const char* class_name;
        bool close_class;
    };
    const std::vector<Case> cases = {
        {"HwndWrapper[App;;0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0]", false},
        {"HwndWrapper[App;;0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0]", false},
        {"Chrome_WidgetWin_1", true},
        {"HwndWrapper[App;;0f1e2d3c4b5a697887964a5b4c3d2e1f0]", true},
    };
    WindowId handle = 20;
    for (const Case& c : cases) {
        windows_.add(++handle, 41, "w", c.class_name);
        const auto roles = node_roles(more(handle));
        EXPECT_EQ(std::ranges::count(roles, "window-close-class"), c.close_class ? 1 : 0)
            << c.class_name;
        EXPECT_EQ(std::ranges::count(roles, "window-kill-all"), 1) << c.class_name;
    }
}

TEST_F(WindowActionNodesTest, TheMoreActionsOfAWindowThatIsGoneAreEmpty) {
    EXPECT_TRUE(more(0).empty());
    EXPECT_TRUE(more(77).empty());
    windows_.sim().remove_window(1);
    EXPECT_TRUE(more(1).empty());
}

TEST_F(WindowActionNodesTest, AGroupListsItsWindowsThatAreStillListed) {
    windows_.add(3, 41, "third");
    const std::vector<WindowHandle> group = {3, 1, 4};
    windows_.add(4, 41, "fourth");
    windows_.sim().remove_window(1);
    const auto list = build_window_list_nodes({}, windows_.desktop(), group);
    EXPECT_EQ(node_roles(list), (std::vector<std::string>{"window", "window"}));
    EXPECT_EQ(list[0].payload.at("windowHandle"), 3);
    EXPECT_EQ(list[1].payload.at("windowHandle"), 4);
    EXPECT_EQ(list[1].loader, MenuNodeLoader(menu_loaders::WindowActions{4}));

    windows_.sim().remove_window(3);
    windows_.sim().remove_window(4);
    EXPECT_TRUE(build_window_list_nodes({}, windows_.desktop(), group).empty());
}

TEST_F(WindowActionNodesTest, TheNextListedWindowSkipsTheGoneOnes) {
    const std::vector<WindowHandle> handles = {77, 2, 78, 1, 79};
    auto next = handles.cbegin();
    const auto first = next_listed_window_node(windows_.desktop(), next, handles.cend());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload.at("windowHandle"), 2);
    EXPECT_EQ(next - handles.cbegin(), 2);
    const auto second = next_listed_window_node(windows_.desktop(), next, handles.cend());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->payload.at("windowHandle"), 1);
    EXPECT_FALSE(next_listed_window_node(windows_.desktop(), next, handles.cend()));
    EXPECT_EQ(next, handles.cend());
}

TEST_F(WindowActionNodesTest, AnEmptyWindowListListsEveryWindowNowGroupedAsSet) {
    windows_.add(3, 41, "third");
    MenuBuildContext context;
    context.window_to_leave_out = 2;
    // A window that is not listed of itself, and the pointer over it: no extra window here.
    windows_.add_window(SimWindow{.handle = 5,
                                  .rect = {1000, 1000, 1200, 1200},
                                  .process_id = 41,
                                  .title = "palette",
                                  .tool_window = true});
    windows_.sim().set_cursor_position(ScreenPoint{1100, 1100});

    context.menu.grouping = false;
    auto list = build_window_list_nodes(context, windows_.desktop(), {});
    EXPECT_EQ(node_roles(list), (std::vector<std::string>{"window", "window"}));
    EXPECT_EQ(list[0].payload.at("windowHandle"), 3);
    EXPECT_EQ(list[1].payload.at("windowHandle"), 1);

    context.menu.grouping = true;
    list = build_window_list_nodes(context, windows_.desktop(), {});
    ASSERT_EQ(node_roles(list), (std::vector<std::string>{"window-group"}));
    EXPECT_EQ(list[0].loader, MenuNodeLoader(menu_loaders::WindowList{{3, 1}}));

    EXPECT_TRUE(build_window_list_nodes(context, windows_.desktop(true), {}).empty());
}

TEST_F(WindowActionNodesTest, TheWindowLoadersChildren) {
    MenuBuildContext context;
    const WindowDesktop desktop = windows_.desktop();
    const auto titles = [&](const MenuNodeLoader& loader) {
        const auto result = load_window_node_children(loader, context, desktop);
        EXPECT_TRUE(result);
        EXPECT_TRUE(result->extra_nodes.empty());
        EXPECT_TRUE(result->message.empty());
        return node_titles(result->items);
    };
    EXPECT_EQ(titles(menu_loaders::WindowActions{1}), node_titles(actions(1)));
    EXPECT_EQ(titles(menu_loaders::WindowMoreActions{2}), node_titles(more(2)));
    EXPECT_EQ(titles(menu_loaders::WindowList{{1}}), (std::vector<std::string>{"notes"}));
    EXPECT_EQ(titles(menu_loaders::WindowList{}), (std::vector<std::string>{"Home", "notes"}));
    EXPECT_TRUE(titles(menu_loaders::WindowMoreActions{77}).empty());

    EXPECT_FALSE(load_window_node_children(menu_loaders::FolderListing{"/tmp"}, context, desktop));
    EXPECT_FALSE(load_window_node_children(menu_loaders::NoChildren{}, context, desktop));
}

TEST_F(WindowActionNodesTest, AToggleNode) {
    const MenuNode node = new_window_check_node("置顶", "window-topmost", 12, true);
    EXPECT_EQ(node_json(node),
              R"({"id":"n","kind":"Check","title":"置顶","description":"","icon":"",)"
              R"("isEnabled":true,"invokeMode":"Invoke","keepOpenOnInvoke":true,)"
              R"("hasChildren":false,"hasContextMenu":false,"role":"window-topmost",)"
              R"("payload":{"windowHandle":12},"check":{"isChecked":true}})");
    EXPECT_NE(node.id, new_window_check_node("置顶", "window-topmost", 12, true).id);
}

}  // namespace
}  // namespace qm
