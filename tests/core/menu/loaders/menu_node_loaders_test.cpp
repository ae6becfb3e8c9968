// The children of every loader kind through the one dispatch the sessions run, over real
// folders and the in-memory desktop: each kind reaches the builder of its category, the kinds
// built here (no children, the file root, the text actions) and the edge cases of the open-folder
// adders, the open-tab lists and the open folders; and one session of a registry paged through
// its folder's children and a node's context menu with the shipped builder entry point.
#include "core/menu/loaders/menu_node_loaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "core/menu/file_nodes/file_menu_root.h"
#include "core/menu/sessions/menu_node_loading.h"
#include "core/menu/sessions/menu_session_operations.h"
#include "core/menu/sessions/menu_session_registry.h"
#include "core/menu/text_nodes/text_action_groups.h"
#include "core/menu/window_nodes/window_action_nodes.h"
#include "tests/core/menu/menu_session_test_support.h"
#include "tests/core/menu/window_nodes/window_nodes_test_support.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm::menu_node_loaders_test {
namespace {

// "role|title" of each node in order, a separator as "---".
std::vector<std::string> shape(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> out;
    for (const MenuNode& node : nodes) {
        out.push_back(node.kind == MenuNodeKind::Separator
                          ? "---"
                          : node.role.value_or("") + "|" + node.title);
    }
    return out;
}
std::vector<std::string> shape(const MenuBuildResult& result) {
    return shape(result.items);
}

std::vector<std::string> page_titles(const Json& page) {
    std::vector<std::string> out;
    for (const Json& item : page["items"]) {
        out.push_back(item["title"].get<std::string>());
    }
    return out;
}

class MenuNodeLoadersTest : public ::testing::Test {
protected:
    MenuNodeLoadersTest() {
        windows_.add_process(41, "/usr/bin/editor");
        windows_.add(1, 41, "notes", "EditorMain");
        windows_.add(2, 41, "draft", "EditorMain");
        std::ofstream(folder_.path() / "b.txt") << "x";
        std::ofstream(folder_.path() / "a.txt") << "x";
        facts_.drives = {{"/", ""}};
        context_.context.file_menu.file_sort_type = "name";
    }

    MenuLoaderSources sources() {
        MenuLoaderSources sources;
        sources.desktop = windows_.desktop();
        sources.read_file_facts = [this] {
            ++fact_reads_;
            return facts_;
        };
        return sources;
    }
    MenuBuildResult load(const MenuNodeLoader& loader) {
        return load_menu_node_children(loader, context_, sources());
    }
    void open_folders(std::vector<ExplorerWindowEntry> folders) {
        context_.context.explorer_folders =
            std::make_shared<const std::vector<ExplorerWindowEntry>>(std::move(folders));
    }

    window_nodes_test::SimWindows windows_;
    test::TempFolder folder_;
    std::string dir_ = folder_.path().string();
    menu_files::FileFacts facts_;
    std::atomic<int> fact_reads_{0};
    MenuBuilderContext context_;
};

TEST_F(MenuNodeLoadersTest, EveryKindReachesItsBuilder) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    context_.context.recently_closed_folders = {dir_, "/gone/for/good"};
    context_.context.text_actions = {Json{{"Title", "upper"}, {"Group", "case"}},
                                     Json{{"Title", "trim"}}};
    BookmarkNode link;
    link.id = "7";
    link.name = "Example";
    link.url = "https://example.com/";
    const WindowDesktop desktop = windows_.desktop();
    const std::string file = dir_ + "/a.txt";

    struct Case {
        MenuNodeLoader loader;
        std::vector<std::string> shape;
    };
    const std::vector<Case> cases = {
        {menu_loaders::FolderListing{dir_}, {"file|a.txt", "file|b.txt"}},
        {menu_loaders::Drives{}, shape({build_path_node("/", true, facts_)})},
        {menu_loaders::RecentFiles{}, {}},  // no recent files index
        {menu_loaders::OpenedFolders{},
         shape({build_reopen_root_node(context_.context.recently_closed_folders)})},
        {menu_loaders::AddOpenedFolder{}, {"file-add-opened-empty|（当前没有打开的文件夹）"}},
        {menu_loaders::WindowActions{1}, shape(build_window_action_nodes(desktop, 1))},
        {menu_loaders::WindowList{{2}}, {"window|draft"}},
        {menu_loaders::FavorAdd{},
         {"favor-add-clipboard|从剪贴板添加", "favor-add-link|添加当前网址",
          "favor-add-open-tabs|从打开的页面添加…"}},
        {menu_loaders::OpenTabsPending{}, {"favor-add-open-tabs-empty|（无可用标签）"}},
        {menu_loaders::OpenTabs{nullptr, std::string("offline"), Json::object()},
         {"favor-add-open-tabs-empty|（无可用标签）"}},
        {menu_loaders::FileActions{file},
         shape(build_file_action_nodes(file, {}, std::nullopt, false, true))},
        {menu_loaders::WindowMoreActions{1}, shape(build_window_more_actions(desktop, 1))},
        {menu_loaders::NoChildren{}, {}},
        {menu_loaders::BookmarkFolder{
             std::make_shared<const std::vector<BookmarkNode>>(std::vector<BookmarkNode>{link})},
         {"bookmark|Example"}},
        {menu_loaders::ReopenHistory{},
         shape(build_reopen_nodes(context_.context.recently_closed_folders))},
        {menu_loaders::FileRoot{}, shape(build_file_menu_root(context_.context, facts_))},
        {menu_loaders::TextActions{}, shape(build_text_action_root(context_.context.text_actions))},
    };
    // One case per kind, in kind order.
    ASSERT_EQ(cases.size(), std::variant_size_v<MenuNodeLoader>);
    for (std::size_t kind = 0; kind < cases.size(); ++kind) {
        const Case& c = cases[kind];
        ASSERT_EQ(c.loader.index(), kind);
        SCOPED_TRACE("kind " + std::to_string(kind));
        const MenuBuildResult result = load(c.loader);
        EXPECT_EQ(shape(result), c.shape);
        EXPECT_TRUE(result.message.empty());
    }
    // The "复制更多" children of the file actions come with them.
    EXPECT_EQ(load(menu_loaders::FileActions{file}).extra_nodes.size(), 4u);
    // The members of a text group are the group's extra nodes.
    EXPECT_EQ(load(menu_loaders::TextActions{}).extra_nodes.size(), 1u);
}

TEST_F(MenuNodeLoadersTest, FileKindsReadTheMountsOncePerLoadAndTheOthersNever) {
    load(menu_loaders::FolderListing{dir_});
    EXPECT_EQ(fact_reads_.load(), 1);
    load(menu_loaders::FileRoot{});
    EXPECT_EQ(fact_reads_.load(), 2);
    load(menu_loaders::WindowList{});
    load(menu_loaders::TextActions{});
    load(menu_loaders::NoChildren{});
    EXPECT_EQ(fact_reads_.load(), 2);
}

TEST_F(MenuNodeLoadersTest, OpenedFoldersPutTheReopenFolderLast) {
    const MenuBuildResult none = load(menu_loaders::OpenedFolders{});
    ASSERT_EQ(none.items.size(), 1u);  // no separator before it
    EXPECT_EQ(none.items[0].role, "reopen-root");

    open_folders({{dir_, "Data", 5}, {"", "Untitled", 6}});
    const std::vector<std::string> two = shape(load(menu_loaders::OpenedFolders{}));
    ASSERT_EQ(two.size(), 4u);  // unfiltered: the blank path too
    EXPECT_EQ(two[2], "---");
    EXPECT_EQ(two[3].substr(0, 12), "reopen-root|");
}

TEST_F(MenuNodeLoadersTest, AddersOfOpenFoldersAreNamedByTheirLastFolder) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    context_.context.custom_paths = {"d:\\work\\PROJECTS\\"};
    open_folders({{"D:\\Work\\Projects\\", "Projects", 5},
                  {"C:\\", "C", 6},
                  {"/home/user/music//", "music", 7},
                  {"\\\\", "share", 8}});
    const MenuBuildResult result = load(menu_loaders::AddOpenedFolder{});
    EXPECT_EQ(shape(result),
              (std::vector<std::string>{"file-add-opened|已添加 · Projects", "file-add-opened|C:",
                                        "file-add-opened|music", "file-add-opened|\\\\"}));
    struct Adder {
        std::string icon;
        Json payload;
    };
    const std::vector<Adder> expected = {
        {"fa:Light_Check", Json{{"path", "D:\\Work\\Projects\\"}, {"windowHandle", 5}}},
        {"fa:Light_FolderPlus", Json{{"path", "C:\\"}, {"windowHandle", 6}}},
        {"fa:Light_FolderPlus", Json{{"path", "/home/user/music//"}, {"windowHandle", 7}}},
        {"fa:Light_FolderPlus", Json{{"path", "\\\\"}, {"windowHandle", 8}}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const MenuNode& node = result.items[i];
        EXPECT_EQ(node.icon, expected[i].icon);
        EXPECT_EQ(node.payload, expected[i].payload);
        EXPECT_EQ(node.description, expected[i].payload["path"]);
        // An adder of a folder in the list already can still be invoked.
        EXPECT_TRUE(node.is_enabled);
        EXPECT_EQ(node.invoke_mode, MenuInvokeMode::Invoke);
        EXPECT_TRUE(node.keep_open_on_invoke);
    }
}

TEST_F(MenuNodeLoadersTest, OpenTabsListTheTabsOrTellWhyThereAreNone) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const Json target = {{"parentId", "f1"}, {"favorId", "f1"}};
    const MenuBuildResult failed =
        load(menu_loaders::OpenTabs{nullptr, std::string("浏览器未连接"), target});
    ASSERT_EQ(failed.items.size(), 1u);
    EXPECT_EQ(failed.items[0].description, "浏览器未连接");
    EXPECT_EQ(failed.items[0].payload, Json({{"message", "浏览器未连接"}}));
    EXPECT_TRUE(failed.items[0].is_enabled);

    const MenuBuildResult pending = load(menu_loaders::OpenTabsPending{});
    ASSERT_EQ(pending.items.size(), 1u);
    EXPECT_EQ(pending.items[0].description, "确认 Ulvoran 插件与浏览器扩展已连接");

    auto tabs = std::make_shared<const std::vector<BrowserTab>>(std::vector<BrowserTab>{
        {"", "https://a.example/", ""}, {"B", "https://b.example/", "https://b.example/i.png"}});
    const MenuBuildResult listed = load(menu_loaders::OpenTabs{tabs, std::nullopt, target});
    EXPECT_EQ(shape(listed),
              (std::vector<std::string>{"favor-add-open-tab|", "favor-add-open-tab|B"}));
    EXPECT_EQ(listed.items[0].icon, "fa:Light_Globe");
    EXPECT_EQ(listed.items[1].icon, "https://b.example/i.png");
    EXPECT_EQ(
        dump_json_compact(listed.items[0].payload),
        R"({"parentId":"f1","favorId":"f1","url":"https://a.example/","title":"","icon":""})");
}

TEST_F(MenuNodeLoadersTest, FavorAddCarriesTheFolderOfItsPayload) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    context_.payload = Json{{"favorId", "f9"}};
    const MenuBuildResult result = load(menu_loaders::FavorAdd{});
    ASSERT_EQ(result.items.size(), 3u);
    const std::string target = R"("payload":{"parentId":"f9","favorId":"f9"})";
    EXPECT_EQ(
        window_nodes_test::node_json(result.items[0]),
        R"({"id":"n","kind":"Command","title":"从剪贴板添加","description":"聚焦上一窗口并 Ctrl+C",)"
        R"("icon":"fa:Light_Clipboard","isEnabled":true,"invokeMode":"Invoke",)"
        R"("keepOpenOnInvoke":false,"hasChildren":false,"hasContextMenu":false,)"
        R"("role":"favor-add-clipboard",)" +
            target + "}");
    EXPECT_EQ(window_nodes_test::node_json(result.items[1]),
              R"({"id":"n","kind":"Command","title":"添加当前网址","description":"",)"
              R"("icon":"fa:Light_Link","isEnabled":true,"invokeMode":"Invoke",)"
              R"("keepOpenOnInvoke":false,"hasChildren":false,"hasContextMenu":false,)"
              R"("role":"favor-add-link",)" +
                  target + "}");
    const MenuNode& open_tabs = result.items[2];
    EXPECT_EQ(open_tabs.kind, MenuNodeKind::Folder);
    EXPECT_EQ(open_tabs.icon, "fa:Light_Globe");
    EXPECT_EQ(open_tabs.description, "需 Ulvoran 浏览器扩展在线");
    EXPECT_EQ(open_tabs.loader, MenuNodeLoader(menu_loaders::OpenTabsPending{}));
    EXPECT_EQ(dump_json_compact(open_tabs.payload), R"({"parentId":"f9","favorId":"f9"})");

    // A payload naming both keys: the parentId under both.
    context_.payload = Json{{"favorId", "f9"}, {"parentId", "p1"}};
    for (const MenuNode& node : load(menu_loaders::FavorAdd{}).items) {
        EXPECT_EQ(dump_json_compact(node.payload), R"({"parentId":"p1","favorId":"p1"})");
    }
}

TEST_F(MenuNodeLoadersTest, FileRootSeesTheSessionsCurrentWindowsAndTextActionsTheSnapshot) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    context_.context.custom_path_lines = {dir_};
    context_.context.custom_paths = {dir_};
    context_.context.clipboard_path = dir_;
    const MenuBuildResult root = load(menu_loaders::FileRoot{});
    EXPECT_EQ(shape(root), shape(build_file_menu_root(context_.context, facts_)));
    const std::vector<std::string> listed = shape(root);
    EXPECT_NE(std::ranges::find(listed, "file-add-clipboard|粘贴路径添加"), listed.end());

    context_.context.text_actions = {};
    EXPECT_EQ(shape(load(menu_loaders::TextActions{})),
              (std::vector<std::string>{"---", "setting|文本操作设置"}));
}

TEST_F(MenuNodeLoadersTest, TheLoadFunctionRunsChildrenOrTheContextMenu) {
    const MenuNodeLoadFunction run = make_menu_node_load_function(sources());

    MenuNodeLoad children;
    children.node = new_folder_node("f", "file", Json::object(), "",
                                    MenuNodeLoader(menu_loaders::FolderListing{dir_}));
    children.context = context_;
    const auto listed = run(children);
    ASSERT_TRUE(listed);
    EXPECT_EQ(shape(*listed), (std::vector<std::string>{"file|a.txt", "file|b.txt"}));

    // A node without a loader has nothing to load.
    children.node.loader.reset();
    const auto nothing = run(children);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->items.empty());

    // The context menu: the node's role and payload, the snapshot's custom paths and clipboard
    // path, the session's target window (not the one gathered).
    MenuNodeLoad context_menu;
    context_menu.purpose = MenuLoadPurpose::ContextMenu;
    context_menu.node = new_command_node("a", "file", Json{{"path", dir_ + "/a.txt"}});
    context_menu.context = context_;
    context_menu.context.context.custom_paths = {dir_ + "/a.txt"};
    context_menu.context.context.target_window = 0;
    context_menu.context.target_window = 2;
    const auto actions = run(context_menu);
    ASSERT_TRUE(actions);
    const std::vector<std::string> roles = [&] {
        std::vector<std::string> out;
        for (const MenuNode& node : actions->items) {
            out.push_back(node.role.value_or("---"));
        }
        return out;
    }();
    EXPECT_NE(std::ranges::find(roles, "file-remove-custom"), roles.end());
    EXPECT_NE(std::ranges::find(roles, "file-open-in-process"), roles.end());

    context_menu.node = new_command_node("f", "file", Json{{"root", true}});
    context_menu.context.context.clipboard_path = "/srv/drop";
    const auto root = run(context_menu);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->items.size(), 5u);
    EXPECT_EQ(root->items[2].payload, Json({{"path", "/srv/drop"}}));
}

TEST_F(MenuNodeLoadersTest, ASessionPagesAFolderAndServesAContextMenu) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    for (int i = 0; i < 10; ++i) {
        std::ofstream(folder_.path() / ("f" + std::to_string(i) + ".txt")) << "x";
    }
    MenuBuildContext context;
    context.menu.max_single_load_count = 3;  // pages of 5
    context.file_menu.file_sort_type = "name";
    context.custom_path_lines = {dir_};
    context.target_window = 2;
    MenuNode folder = build_path_node(dir_, true, facts_);
    ASSERT_TRUE(folder.loader);
    MenuNode window = new_folder_node("窗口管理", "window", Json{{"root", true}}, "",
                                      MenuNodeLoader(menu_loaders::WindowList{}));
    window.has_context_menu = true;
    windows_.sim().set_foreground(1);

    MenuSessionRegistry registry;
    const std::string id = test::session_with_root(registry, {folder, window}, context);
    const MenuNodeLoadFunction load = make_menu_node_load_function(sources());

    const auto first = expand_menu_node(registry, id, folder.id, false, std::nullopt, load);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(page_titles(*first),
              (std::vector<std::string>{"a.txt", "b.txt", "f0.txt", "f1.txt", "f2.txt"}));
    EXPECT_EQ((*first)["hasMore"], true);
    EXPECT_EQ((*first)["nextCursor"], "more");
    const auto second = expand_menu_node(registry, id, folder.id, false, "more", load);
    ASSERT_TRUE(second);
    EXPECT_EQ(page_titles(*second).front(), "f3.txt");
    const auto last = expand_menu_node(registry, id, folder.id, false, "more", load);
    ASSERT_TRUE(last);
    EXPECT_EQ(page_titles(*last), (std::vector<std::string>{"f8.txt", "f9.txt"}));
    EXPECT_EQ((*last)["hasMore"], false);
    EXPECT_EQ((*last)["nextCursor"], nullptr);

    // The context menu of a listed file, with the session's target window and custom list (the
    // folder is in it, the file is not).
    const std::string file_id = (*first)["items"][0]["id"].get<std::string>();
    const auto menu = expand_menu_node(registry, id, file_id, true, std::nullopt, load);
    ASSERT_TRUE(menu) << menu.error();
    std::vector<std::string> roles;
    for (const Json& item : (*menu)["items"]) {
        roles.push_back(item["role"].is_string() ? item["role"].get<std::string>() : "---");
    }
    EXPECT_EQ(roles.front(), "file-locate");
    EXPECT_NE(std::ranges::find(roles, "file-add-custom"), roles.end());
    EXPECT_NE(std::ranges::find(roles, "file-paste-on-window"), roles.end());
    EXPECT_EQ((*menu)["hasMore"], false);
    // The "复制更多" children resolve in the session.
    const auto copy_more = std::ranges::find(roles, "file-copy-more") - roles.begin();
    const std::string copy_more_id = (*menu)["items"][copy_more]["id"].get<std::string>();
    const auto more = expand_menu_node(registry, id, copy_more_id, false, std::nullopt, load);
    ASSERT_TRUE(more);
    EXPECT_EQ((*more)["items"].size(), 4u);

    // The window folder: the global settings, then the more-actions of the window in front.
    const auto window_menu = expand_menu_node(registry, id, window.id, true, std::nullopt, load);
    ASSERT_TRUE(window_menu) << window_menu.error();
    EXPECT_EQ((*window_menu)["items"][0]["title"], "全局菜单设置");
    EXPECT_EQ((*window_menu)["items"][1]["payload"]["windowHandle"], 1);
    // Kept for the session's life: the window in front later changes nothing.
    windows_.sim().set_foreground(2);
    const auto again = expand_menu_node(registry, id, window.id, true, std::nullopt, load);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *window_menu);
}

}  // namespace
}  // namespace qm::menu_node_loaders_test
