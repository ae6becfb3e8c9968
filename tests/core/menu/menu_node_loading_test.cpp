// Lazy loading of a session's nodes: the page size and cursor, reloads on first pages, the
// context menu loaded once, and the slow loads' generations (a late load never overwrites a
// newer one; children and context loads never supersede each other; a load whose session closed
// is dropped).

#include <atomic>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/menu/sessions/menu_node_loading.h"
#include "core/menu/sessions/menu_session_operations.h"
#include "tests/core/menu/menu_session_test_support.h"

namespace qm {
namespace {

using test::BuilderGate;
using test::menu_session_lock_held;
using test::session_with_root;

std::vector<MenuNode> numbered_nodes(std::size_t count, const std::string& prefix = "c") {
    std::vector<MenuNode> nodes;
    for (std::size_t i = 0; i < count; ++i) {
        nodes.push_back(new_command_node(prefix + std::to_string(i), "text", nullptr));
    }
    return nodes;
}

MenuBuildResult result_of(std::vector<MenuNode> nodes) {
    MenuBuildResult result;
    result.items = std::move(nodes);
    return result;
}

// A loader that gives `count` children and counts its runs.
struct CountingLoader {
    std::size_t count = 0;
    std::string prefix = "c";
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    Expected<MenuBuildResult, std::string> operator()(const MenuNodeLoad&) const {
        ++*runs;
        return result_of(numbered_nodes(count, prefix));
    }
};

std::vector<std::string> titles(const Json& page) {
    std::vector<std::string> out;
    for (const Json& item : page["items"]) {
        out.push_back(item["title"].get<std::string>());
    }
    return out;
}

MenuBuildContext context_with_page(std::int32_t max_single, bool quick = false) {
    MenuBuildContext context;
    context.menu.max_single_load_count = max_single;
    context.menu.quick_load_submenu = quick;
    return context;
}

MenuNode folder_with(MenuNodeLoader loader, std::string role = "file") {
    return new_folder_node("folder", std::move(role), Json::object(), "", std::move(loader));
}

TEST(MenuNodePaging, PageSizeFromTheSettings) {
    const std::tuple<std::int32_t, bool, std::size_t> cases[] = {
        {3, false, 5},    {5, false, 5},  {15, false, 15},  {50, false, 50},
        {200, false, 50}, {-1, false, 5}, {3, true, 10000},
    };
    for (const auto& [max_single, quick, size] : cases) {
        EXPECT_EQ(menu_children_page_size(context_with_page(max_single, quick).menu), size)
            << max_single << " " << quick;
    }
}

TEST(MenuNodePaging, TwelveChildrenInPagesOfFiveFiveAndTwo) {
    MenuSessionRegistry registry;
    const MenuNode folder = folder_with(menu_loaders::FavorAdd{});
    const std::string id = session_with_root(registry, {folder}, context_with_page(3));
    const CountingLoader loader{12};
    const auto first = expand_menu_node(registry, id, folder.id, false, std::nullopt, loader);
    const auto second = expand_menu_node(registry, id, folder.id, false, "more", loader);
    const auto third = expand_menu_node(registry, id, folder.id, false, "more", loader);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(titles(*first), (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4"}));
    EXPECT_EQ(titles(*second), (std::vector<std::string>{"c5", "c6", "c7", "c8", "c9"}));
    EXPECT_EQ(titles(*third), (std::vector<std::string>{"c10", "c11"}));
    for (const Json* page : {&*first, &*second}) {
        EXPECT_EQ((*page)["hasMore"], true);
        EXPECT_EQ((*page)["nextCursor"], "more");
    }
    EXPECT_EQ((*third)["hasMore"], false);
    EXPECT_TRUE((*third)["nextCursor"].is_null());
    // Later pages hand out the list already loaded.
    EXPECT_EQ(*loader.runs, 1);
    // Past the end: an empty page, not a failure.
    const auto past = expand_menu_node(registry, id, folder.id, false, "more", loader);
    ASSERT_TRUE(past);
    EXPECT_EQ((*past)["state"], "Empty");
    EXPECT_EQ((*past)["hasMore"], false);
}

TEST(MenuNodePaging, LargeAndQuickPages) {
    {
        MenuSessionRegistry registry;
        const MenuNode folder = folder_with(menu_loaders::FavorAdd{});
        const std::string id = session_with_root(registry, {folder}, context_with_page(200));
        const auto page =
            expand_menu_node(registry, id, folder.id, false, std::nullopt, CountingLoader{120});
        ASSERT_TRUE(page);
        EXPECT_EQ((*page)["items"].size(), 50u);
    }
    {
        MenuSessionRegistry registry;
        const MenuNode folder = folder_with(menu_loaders::FavorAdd{});
        const std::string id = session_with_root(registry, {folder}, context_with_page(3, true));
        const auto all =
            expand_menu_node(registry, id, folder.id, false, std::nullopt, CountingLoader{10001});
        ASSERT_TRUE(all);
        EXPECT_EQ((*all)["items"].size(), 10000u);
        EXPECT_EQ((*all)["hasMore"], true);
    }
}

TEST(MenuNodePaging, FirstPageReloadsAndLaterPagesFollowTheNewList) {
    MenuSessionRegistry registry;
    const MenuNode folder = folder_with(menu_loaders::FolderListing{"/data"});
    const std::string id = session_with_root(registry, {folder}, context_with_page(5));
    auto listing = std::make_shared<std::vector<MenuNode>>(numbered_nodes(7, "old"));
    std::atomic<int> runs{0};
    const MenuNodeLoadFunction load =
        [&](const MenuNodeLoad& request) -> Expected<MenuBuildResult, std::string> {
        // The builder sees the children of the previous load.
        EXPECT_EQ(request.context.children.size(), runs == 0 ? 0u : 7u);
        ++runs;
        EXPECT_EQ(request.purpose, MenuLoadPurpose::Children);
        EXPECT_EQ(std::get<menu_loaders::FolderListing>(*request.node.loader).path, "/data");
        return result_of(*listing);
    };
    ASSERT_TRUE(expand_menu_node(registry, id, folder.id, false, std::nullopt, load));
    *listing = numbered_nodes(8, "new");  // the folder changed on disk
    const auto reloaded = expand_menu_node(registry, id, folder.id, false, "  \t", load);
    const auto next = expand_menu_node(registry, id, folder.id, false, "more", load);
    ASSERT_TRUE(reloaded && next);
    EXPECT_EQ(titles(*reloaded).front(), "new0");  // a blank cursor asks for the first page
    EXPECT_EQ(titles(*next), (std::vector<std::string>{"new5", "new6", "new7"}));
    EXPECT_EQ(runs.load(), 2);
    // The node's children were replaced, and the old children's nodes stay resolvable.
    const auto node = find_menu_session_node(registry, id, folder.id);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->children.size(), 8u);
    EXPECT_EQ(node->page_offset, 8u);
}

TEST(MenuNodePaging, PendingChildrenReportMoreUntilTheNextLoad) {
    MenuSessionRegistry registry;
    MenuNode folder = new_folder_node("f", "x", nullptr, "", std::nullopt);
    const std::vector<MenuNode> children = numbered_nodes(2);
    for (const MenuNode& child : children) {
        folder.children.push_back(child.id);
    }
    folder.pending_children = {"later"};
    MenuRootBuilders builders;
    builders.super_root = [&](const MenuBuildContext&) {
        MenuBuildResult result;
        result.items = {folder};
        for (const MenuNode& child : children) {
            result.extra_nodes.emplace(child.id, child);
        }
        return result;
    };
    const std::string id =
        create_menu_session(registry, "super", nullptr, {}, builders)["sessionId"];
    // No loader: the children it was built with, and more to come.
    const auto page = expand_menu_node(registry, id, folder.id, false, std::nullopt, nullptr);
    ASSERT_TRUE(page);
    EXPECT_EQ(titles(*page), (std::vector<std::string>{"c0", "c1"}));
    EXPECT_EQ((*page)["hasMore"], true);
    EXPECT_EQ((*page)["nextCursor"], "more");
}

TEST(MenuNodePaging, RootRequests) {
    MenuSessionRegistry registry;
    const std::string id = session_with_root(registry, numbered_nodes(3, "r"));
    for (const char* root : {"", "root", "ROOT", "Root"}) {
        for (const bool context_menu : {false, true}) {
            const auto page = expand_menu_node(registry, id, root, context_menu, "more", nullptr);
            ASSERT_TRUE(page) << root;
            EXPECT_EQ(titles(*page), (std::vector<std::string>{"r0", "r1", "r2"})) << root;
            EXPECT_EQ((*page)["hasMore"], false);
        }
    }
}

TEST(MenuNodeLoading, ApplyingAResultRewritesTheNodesFlags) {
    MenuSessionRegistry registry;
    MenuNode folder = folder_with(menu_loaders::FavorAdd{}, "favor-add");
    folder.pending_children = {"p"};
    const std::string id = session_with_root(registry, {folder});
    const auto empty =
        expand_menu_node(registry, id, folder.id, false, std::nullopt, CountingLoader{0});
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)["state"], "Empty");
    EXPECT_EQ((*empty)["hasMore"], false);
    const auto node = find_menu_session_node(registry, id, folder.id);
    EXPECT_FALSE(node->has_children);
    EXPECT_TRUE(node->pending_children.empty());

    // Further nodes of a result resolve by id.
    MenuNode child = new_folder_node("child", "x", nullptr, "", std::nullopt);
    MenuNode grandchild = new_command_node("grandchild", "x", nullptr);
    child.children = {grandchild.id};
    const auto page =
        expand_menu_node(registry, id, folder.id, false, std::nullopt,
                         [&](const MenuNodeLoad&) -> Expected<MenuBuildResult, std::string> {
                             MenuBuildResult result = result_of({child});
                             result.extra_nodes.emplace(grandchild.id, grandchild);
                             return result;
                         });
    ASSERT_TRUE(page);
    EXPECT_TRUE(find_menu_session_node(registry, id, folder.id)->has_children);
    const auto below = expand_menu_node(registry, id, child.id, false, std::nullopt, nullptr);
    ASSERT_TRUE(below);
    EXPECT_EQ(titles(*below), (std::vector<std::string>{"grandchild"}));
}

TEST(MenuNodeLoading, ContextItemsAreLoadedOnceAndHandedOutWhole) {
    MenuSessionRegistry registry;
    const MenuNode node = new_command_node("n", "favor", Json::object({{"favorId", "f"}}));
    const std::string id = session_with_root(registry, {node}, context_with_page(3));
    const CountingLoader loader{12};
    for (int i = 0; i < 2; ++i) {
        const auto page = expand_menu_node(registry, id, node.id, true, std::nullopt, loader);
        ASSERT_TRUE(page);
        EXPECT_EQ((*page)["items"].size(), 12u);
        EXPECT_EQ((*page)["hasMore"], false);
        EXPECT_TRUE((*page)["nextCursor"].is_null());
    }
    EXPECT_EQ(*loader.runs, 1);
    EXPECT_TRUE(find_menu_session_node(registry, id, node.id)->has_context_menu);
}

TEST(MenuNodeLoading, ErrorsOfTheRequestAndOfTheBuilder) {
    MenuSessionRegistry registry;
    const MenuNode folder = folder_with(menu_loaders::FavorAdd{});
    const MenuNode window = folder_with(menu_loaders::WindowList{}, "window");
    const std::string id = session_with_root(registry, {folder, window});
    const MenuNodeLoadFunction failing =
        [](const MenuNodeLoad&) -> Expected<MenuBuildResult, std::string> {
        return std::unexpected(std::string("listing failed"));
    };
    EXPECT_EQ(test::error_of(expand_menu_node(registry, id, "nope", false, std::nullopt, failing)),
              "Node not found");
    EXPECT_EQ(
        test::error_of(expand_menu_node(registry, "nope", folder.id, false, std::nullopt, failing)),
        "Session not found");
    // Locked and slow builders alike pass their failure on, and nothing is loaded.
    for (const MenuNode* node : {&folder, &window}) {
        EXPECT_EQ(
            test::error_of(expand_menu_node(registry, id, node->id, false, std::nullopt, failing)),
            "listing failed");
        EXPECT_TRUE(find_menu_session_node(registry, id, node->id)->children.empty());
        EXPECT_EQ(
            test::error_of(expand_menu_node(registry, id, node->id, false, std::nullopt, nullptr)),
            "Loading menu entries is not available in this process.");
    }
    close_menu_session(registry, id);
    EXPECT_EQ(
        test::error_of(expand_menu_node(registry, id, folder.id, false, std::nullopt, failing)),
        "Session not found");
}

TEST(MenuNodeLoading, WhichRequestsRunUnlocked) {
    MenuSessionState with_target;
    with_target.target_window = 3;
    const MenuSessionState without_target;
    struct Case {
        const char* name;
        std::optional<MenuNodeLoader> loader;
        const char* role;
        bool loaded;  // children / context items already there
        bool context_menu;
        bool first_page;
        bool unlocked_without_target;
        bool unlocked_with_target;
    };
    const Case cases[] = {
        {"listing, first page", menu_loaders::FolderListing{}, "file", true, false, true, true,
         true},
        {"listing, later page", menu_loaders::FolderListing{}, "file", true, false, false, false,
         false},
        {"listing, later page, none yet", menu_loaders::FolderListing{}, "file", false, false,
         false, true, true},
        {"recent files", menu_loaders::RecentFiles{}, "recent-files", false, false, true, true,
         true},
        {"window actions", menu_loaders::WindowActions{1}, "window", false, false, true, true,
         true},
        {"window list", menu_loaders::WindowList{}, "window", false, false, true, true, true},
        {"more actions", menu_loaders::WindowMoreActions{1}, "window", false, false, true, true,
         true},
        {"opened folders", menu_loaders::OpenedFolders{}, "opened-folder", false, false, true,
         false, false},
        {"no loader", std::nullopt, "file", false, false, true, false, false},
        {"window context", std::nullopt, "window", false, true, true, true, true},
        {"window-group context", std::nullopt, "window-group", false, true, true, true, true},
        {"window context loaded", std::nullopt, "window", true, true, true, false, false},
        {"file context", std::nullopt, "file", false, true, true, false, true},
        {"reopen context", std::nullopt, "reopen", false, true, true, false, true},
        {"recent-files context", std::nullopt, "recent-files", false, true, true, false, true},
        {"opened-folder context", std::nullopt, "opened-folder", false, true, true, false, true},
        {"favor context", std::nullopt, "favor", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        MenuNode node = new_menu_node();
        node.loader = c.loader;
        node.role = c.role;
        if (c.loaded) {
            (c.context_menu ? node.context_items : node.children).push_back("x");
        }
        EXPECT_EQ(menu_load_runs_unlocked(without_target, node, c.context_menu, c.first_page),
                  c.unlocked_without_target)
            << c.name;
        EXPECT_EQ(menu_load_runs_unlocked(with_target, node, c.context_menu, c.first_page),
                  c.unlocked_with_target)
            << c.name;
    }
}

// Runs the request on a thread of its own; its answer arrives through the future.
std::future<Expected<Json, std::string>> expand_async(MenuSessionRegistry& registry,
                                                      const std::string& id,
                                                      const std::string& node_id, bool context_menu,
                                                      MenuNodeLoadFunction load) {
    return std::async(
        std::launch::async, [&registry, id, node_id, context_menu, load = std::move(load)] {
            return expand_menu_node(registry, id, node_id, context_menu, std::nullopt, load);
        });
}

TEST(MenuNodeLoading, SlowBuildersRunWithTheSessionUnlockedAndLockedOnesDoNot) {
    MenuSessionRegistry registry;
    const MenuNode file = new_command_node("f", "file", Json::object({{"path", "/a"}}));
    MenuBuildContext context;
    const std::string without_target = session_with_root(registry, {file}, context);
    context.target_window = 77;
    const std::string with_target = session_with_root(registry, {file}, context);
    for (const auto& [session, expect_held] :
         {std::pair{without_target, true}, std::pair{with_target, false}}) {
        bool held = !expect_held;
        const auto page = expand_menu_node(
            registry, session, file.id, true, std::nullopt,
            [&, session =
                    session](const MenuNodeLoad& load) -> Expected<MenuBuildResult, std::string> {
                held = menu_session_lock_held(registry, session);
                EXPECT_EQ(load.purpose, MenuLoadPurpose::ContextMenu);
                EXPECT_EQ(load.context.payload, Json::object({{"path", "/a"}}));
                return result_of(numbered_nodes(1));
            });
        ASSERT_TRUE(page);
        EXPECT_EQ(held, expect_held) << session;
    }
}

TEST(MenuNodeLoading, OtherRequestsProceedWhileASlowLoadRuns) {
    MenuSessionRegistry registry;
    const MenuNode windows = folder_with(menu_loaders::WindowList{}, "window");
    const std::string id = session_with_root(registry, {windows});
    auto gate = std::make_shared<BuilderGate>();
    auto slow = expand_async(registry, id, windows.id, false,
                             [gate](const MenuNodeLoad&) -> Expected<MenuBuildResult, std::string> {
                                 gate->arrive_and_wait();
                                 return result_of(numbered_nodes(2));
                             });
    gate->wait_arrived();
    EXPECT_TRUE(find_menu_session_node(registry, id, windows.id));
    EXPECT_TRUE(expand_menu_node(registry, id, "root", false, std::nullopt, nullptr));
    gate->open();
    ASSERT_TRUE(slow.get());
}

TEST(MenuNodeLoading, ALateLoadNeverOverwritesANewerOne) {
    MenuSessionRegistry registry;
    const MenuNode windows = folder_with(menu_loaders::WindowList{}, "window");
    const std::string id = session_with_root(registry, {windows});
    auto gate = std::make_shared<BuilderGate>();
    auto older =
        expand_async(registry, id, windows.id, false,
                     [gate](const MenuNodeLoad&) -> Expected<MenuBuildResult, std::string> {
                         gate->arrive_and_wait();
                         return result_of(numbered_nodes(3, "old"));
                     });
    gate->wait_arrived();
    // Started later, finished first: its result stands.
    const auto newer =
        expand_menu_node(registry, id, windows.id, false, std::nullopt, CountingLoader{2, "new"});
    ASSERT_TRUE(newer);
    EXPECT_EQ(titles(*newer), (std::vector<std::string>{"new0", "new1"}));
    gate->open();
    EXPECT_EQ(test::error_of(older.get()), "Node load superseded");
    const auto page = expand_menu_node(registry, id, windows.id, false, "more", nullptr);
    ASSERT_TRUE(page);
    const auto node = find_menu_session_node(registry, id, windows.id);
    ASSERT_EQ(node->children.size(), 2u);
    EXPECT_EQ(find_menu_session_node(registry, id, node->children[0])->title, "new0");
}

TEST(MenuNodeLoading, ChildrenAndContextLoadsOfOneNodeNeverSupersedeEachOther) {
    MenuSessionRegistry registry;
    const MenuNode window = folder_with(menu_loaders::WindowActions{5}, "window");
    const std::string id = session_with_root(registry, {window});
    auto gate = std::make_shared<BuilderGate>();
    auto children =
        expand_async(registry, id, window.id, false,
                     [gate](const MenuNodeLoad&) -> Expected<MenuBuildResult, std::string> {
                         gate->arrive_and_wait();
                         return result_of(numbered_nodes(2, "child"));
                     });
    gate->wait_arrived();
    const auto context =
        expand_menu_node(registry, id, window.id, true, std::nullopt, CountingLoader{1, "ctx"});
    ASSERT_TRUE(context);
    EXPECT_EQ(titles(*context), (std::vector<std::string>{"ctx0"}));
    gate->open();
    const auto loaded = children.get();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(titles(*loaded), (std::vector<std::string>{"child0", "child1"}));
}

TEST(MenuNodeLoading, ALoadWhoseSessionClosedIsDropped) {
    MenuSessionRegistry registry;
    const MenuNode windows = folder_with(menu_loaders::WindowList{}, "window");
    const std::string id = session_with_root(registry, {windows});
    auto gate = std::make_shared<BuilderGate>();
    auto load = expand_async(registry, id, windows.id, false,
                             [gate](const MenuNodeLoad&) -> Expected<MenuBuildResult, std::string> {
                                 gate->arrive_and_wait();
                                 return result_of(numbered_nodes(2));
                             });
    gate->wait_arrived();
    EXPECT_TRUE(close_menu_session(registry, id));
    gate->open();
    EXPECT_EQ(test::error_of(load.get()), "Session not found");
}

TEST(MenuNodeLoading, AnExhaustedGenerationLoadsNothing) {
    MenuSessionRegistry registry;
    const MenuNode windows = folder_with(menu_loaders::WindowList{}, "window");
    const std::string id = session_with_root(registry, {windows});
    const CountingLoader loader{2};
    ASSERT_TRUE(expand_menu_node(registry, id, windows.id, false, std::nullopt, loader));
    {
        auto tables = registry.find(id)->tables().lock();
        const MenuLoadKey key{id, windows.id, false};
        ASSERT_EQ(tables->load_generations.at(key), 1u);
        tables->load_generations[key] = std::numeric_limits<std::uint64_t>::max();
    }
    EXPECT_EQ(
        test::error_of(expand_menu_node(registry, id, windows.id, false, std::nullopt, loader)),
        "Menu load generation exhausted");
    EXPECT_EQ(*loader.runs, 1);
    // The context key is its own.
    EXPECT_TRUE(expand_menu_node(registry, id, windows.id, true, std::nullopt, loader));
}

}  // namespace
}  // namespace qm
