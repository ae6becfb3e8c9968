// The open-tabs folder: its children from the fetched tabs or the placeholder, and the
// children request that asks the launcher again on every first page of that folder, outside
// the session's lock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "core/menu/bookmark_nodes/open_tabs_nodes.h"
#include "core/menu/sessions/menu_session_operations.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "tests/core/menu/menu_session_test_support.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::error_of;
using test::menu_session_lock_held;
using test::session_with_root;

std::vector<std::string> open_tab_titles(const Json& page) {
    std::vector<std::string> out;
    for (const Json& item : page["items"]) {
        out.push_back(item["title"].get<std::string>());
    }
    return out;
}

TEST(OpenTabsChildren, OneEntryPerTab) {
    menu_loaders::OpenTabs loader;
    loader.tabs = std::make_shared<const std::vector<BrowserTab>>(std::vector<BrowserTab>{
        {"Docs", "https://docs.example/", "https://docs.example/icon.png"},
        {"", "https://blank.example/", ""},
    });
    loader.target_folder = Json::parse(R"({"parentId": "f1", "favorId": "f1"})");
    const MenuBuildResult result = load_open_tabs_children(loader);
    ASSERT_EQ(result.items.size(), 2u);
    const MenuNode& first = result.items[0];
    EXPECT_EQ(first.kind, MenuNodeKind::Command);
    EXPECT_EQ(first.invoke_mode, MenuInvokeMode::Invoke);
    EXPECT_EQ(first.title, "Docs");
    EXPECT_EQ(first.description, "https://docs.example/");
    EXPECT_EQ(first.icon, "https://docs.example/icon.png");
    EXPECT_EQ(first.role, "favor-add-open-tab");
    EXPECT_EQ(first.payload.dump(),
              R"({"parentId":"f1","favorId":"f1","url":"https://docs.example/","title":"Docs",)"
              R"("icon":"https://docs.example/icon.png"})");
    // An empty title stays empty; an empty icon shows the globe, the payload keeps it empty.
    EXPECT_EQ(result.items[1].title, "");
    EXPECT_EQ(result.items[1].icon, "fa:Light_Globe");
    EXPECT_EQ(result.items[1].payload["icon"], "");
    EXPECT_NE(first.id, result.items[1].id);
}

TEST(OpenTabsChildren, Placeholder) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        const char* name;
        MenuBuildResult result;
        std::string message;
    };
    menu_loaders::OpenTabs failed;
    failed.tabs = std::make_shared<const std::vector<BrowserTab>>();
    failed.failure_message = "Launcher not connected";
    menu_loaders::OpenTabs empty;
    empty.tabs = std::make_shared<const std::vector<BrowserTab>>();
    const Case cases[] = {
        {"fetch failed with a message", load_open_tabs_children(failed), "Launcher not connected"},
        {"fetched, no tab", load_open_tabs_children(empty), "确认 Ulvoran 插件与浏览器扩展已连接"},
        {"no list at all", load_open_tabs_children({}), "确认 Ulvoran 插件与浏览器扩展已连接"},
        {"not fetched yet", load_open_tabs_pending_children(),
         "确认 Ulvoran 插件与浏览器扩展已连接"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.result.items.size(), 1u) << c.name;
        const MenuNode& node = c.result.items[0];
        EXPECT_EQ(node.title, "（无可用标签）") << c.name;
        EXPECT_EQ(node.role, "favor-add-open-tabs-empty") << c.name;
        EXPECT_EQ(node.description, c.message) << c.name;
        EXPECT_EQ(node.payload, Json({{"message", c.message}})) << c.name;
        EXPECT_TRUE(node.is_enabled) << c.name;
        EXPECT_EQ(node.invoke_mode, MenuInvokeMode::Invoke) << c.name;
    }
}

TEST(OpenTabsLoader, FromTheLaunchersReply) {
    const Json target = Json::parse(R"({"parentId": 3, "favorId": 3})");
    const menu_loaders::OpenTabs tabs = open_tabs_loader_from_reply(
        Json::parse(R"([{"url": "https://a.example/", "title": "A"}, {"title": "no url"},
                        {"Url": " https://b.example/ ", "Title": "B", "Icon": "i"}])"),
        target);
    ASSERT_TRUE(tabs.tabs);
    ASSERT_EQ(tabs.tabs->size(), 2u);  // the element without a url is skipped
    EXPECT_EQ((*tabs.tabs)[0].url, "https://a.example/");
    EXPECT_EQ((*tabs.tabs)[1].url, "https://b.example/");
    EXPECT_FALSE(tabs.failure_message.has_value());
    EXPECT_EQ(tabs.target_folder, target);

    // An object instead of an array: the fixed text, not an error.
    const menu_loaders::OpenTabs object =
        open_tabs_loader_from_reply(Json::parse(R"({"url": "https://a.example/"})"), target);
    EXPECT_TRUE(object.tabs && object.tabs->empty());
    EXPECT_EQ(object.failure_message, open_tabs_unavailable_text());

    const menu_loaders::OpenTabs failed = open_tabs_loader_from_reply(
        Expected<Json, std::string>(std::unexpected(std::string("timed out"))), target);
    EXPECT_TRUE(failed.tabs && failed.tabs->empty());
    EXPECT_EQ(failed.failure_message, "timed out");
}

TEST(OpenTabsLoader, ContextMenuModes) {
    for (const char* mode : {"contextmenu", "context-menu", "ContextMenu", "CONTEXT-MENU"}) {
        EXPECT_TRUE(is_context_menu_request_mode(mode)) << mode;
    }
    for (const char* mode : {"", "children", "context menu", "contextmenus"}) {
        EXPECT_FALSE(is_context_menu_request_mode(mode)) << mode;
    }
}

// A session whose root holds an open-tabs folder, a bookmark folder and a plain command, a
// launcher stand-in that counts its calls, and the loaders the children come from.
class OpenTabsRequest : public ::testing::Test {
protected:
    OpenTabsRequest() {
        MenuNode tabs_folder = new_folder_node("从打开的页面添加…", "favor-add-open-tabs",
                                               Json::parse(R"({"favorId": "f9"})"),
                                               "fa:Light_Globe", menu_loaders::OpenTabsPending{});
        tabs_id = tabs_folder.id;
        BookmarkNode bar{"1", "Bar", "", {{"2", "A", "https://a.example/", {}}}};
        MenuNode bookmarks = build_bookmark_node(bar);
        bookmarks_id = bookmarks.id;
        MenuNode plain = new_command_node("plain", "text", nullptr);
        plain_id = plain.id;
        session = session_with_root(registry, {tabs_folder, bookmarks, plain});

        source.fetch_tabs = [this]() -> Expected<Json, std::string> {
            ++launcher_calls;
            lock_held_while_fetching = menu_session_lock_held(registry, session);
            if (on_fetch) {
                on_fetch();
            }
            return reply;
        };
        source.target_folder = [](const Json& payload) {
            const Json value = payload.contains("parentId") ? payload["parentId"]
                                                            : payload.value("favorId", Json());
            return Json{{"parentId", value}, {"favorId", value}};
        };
        load = [this](const MenuNodeLoad& request) -> Expected<MenuBuildResult, std::string> {
            if (request.purpose == MenuLoadPurpose::ContextMenu) {
                ++context_loads;
                return MenuBuildResult{};
            }
            if (!request.node.loader) {
                return MenuBuildResult{};
            }
            if (const auto* tabs = std::get_if<menu_loaders::OpenTabs>(&*request.node.loader)) {
                return load_open_tabs_children(*tabs);
            }
            if (std::holds_alternative<menu_loaders::OpenTabsPending>(*request.node.loader)) {
                return load_open_tabs_pending_children();
            }
            if (const auto* folder =
                    std::get_if<menu_loaders::BookmarkFolder>(&*request.node.loader)) {
                return load_bookmark_folder_children(*folder);
            }
            return MenuBuildResult{};
        };
    }

    Expected<Json, std::string> request(std::string_view node_id, std::string_view mode = "",
                                        std::optional<std::string_view> cursor = std::nullopt) {
        const MenuNodeRequest kind = is_context_menu_request_mode(mode)
                                         ? MenuNodeRequest::ContextMenu
                                         : MenuNodeRequest::Children;
        return load_node_children(registry, session, node_id, kind, cursor, source, load);
    }

    MenuSessionRegistry registry;
    std::string session;
    std::string tabs_id;
    std::string bookmarks_id;
    std::string plain_id;
    OpenTabsSource source;
    MenuNodeLoadFunction load;
    Expected<Json, std::string> reply = Json::array();
    std::function<void()> on_fetch;
    int launcher_calls = 0;
    int context_loads = 0;
    bool lock_held_while_fetching = true;
};

TEST_F(OpenTabsRequest, FirstPageFetchesTheTabsOutsideTheLock) {
    reply = Json::parse(R"([{"url": "https://a.example/", "title": "A", "icon": ""},
                            {"url": "https://b.example/", "title": "B", "icon": "b.png"}])");
    const auto page = request(tabs_id);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(launcher_calls, 1);
    EXPECT_FALSE(lock_held_while_fetching);
    EXPECT_EQ(open_tab_titles(*page), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ((*page)["state"], "Ready");
    EXPECT_EQ((*page)["items"][1]["payload"].dump(),
              R"({"parentId":"f9","favorId":"f9","url":"https://b.example/","title":"B",)"
              R"("icon":"b.png"})");

    const auto node = find_menu_session_node(registry, session, tabs_id);
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->loader.has_value());
    EXPECT_EQ(menu_node_loader_kind(*node->loader), MenuNodeLoaderKind::OpenTabs);
}

TEST_F(OpenTabsRequest, EveryFirstPageAsksAgainAndReplacesTheTabs) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    reply = Json::parse(R"([{"url": "https://a.example/", "title": "A"}])");
    ASSERT_TRUE(request(tabs_id));
    reply = Json::parse(R"([{"url": "https://c.example/", "title": "C"},
                            {"url": "https://d.example/", "title": "D"}])");
    const auto second = request(tabs_id);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(launcher_calls, 2);
    EXPECT_EQ(open_tab_titles(*second), (std::vector<std::string>{"C", "D"}));

    // A failure after a success leaves only the placeholder with the call's text.
    reply = std::unexpected(std::string("Launcher call timed out"));
    const auto third = request(tabs_id);
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(launcher_calls, 3);
    EXPECT_EQ(open_tab_titles(*third), (std::vector<std::string>{"（无可用标签）"}));
    EXPECT_EQ((*third)["items"][0]["description"], "Launcher call timed out");
}

TEST_F(OpenTabsRequest, AnObjectReplyGivesTheFixedTextNotAnError) {
    reply = Json::parse(R"({"tabs": []})");
    const auto page = request(tabs_id);
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ((*page)["items"].size(), 1u);
    EXPECT_EQ((*page)["items"][0]["description"], open_tabs_unavailable_text());
    EXPECT_EQ((*page)["items"][0]["payload"]["message"], open_tabs_unavailable_text());
}

TEST_F(OpenTabsRequest, RequestsThatNeverCallTheLauncher) {
    const auto root = request("ROOT");
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(open_tab_titles(*root).size(), 3u);
    EXPECT_TRUE(request(""));
    // A later page pages through what was fetched, whatever it holds.
    (void)request(tabs_id, "", "more");
    EXPECT_TRUE(request(tabs_id, "Context-Menu"));
    EXPECT_EQ(context_loads, 1);
    const auto bookmarks = request(bookmarks_id);
    ASSERT_TRUE(bookmarks) << bookmarks.error();
    EXPECT_EQ(open_tab_titles(*bookmarks), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(request(plain_id));
    EXPECT_EQ(launcher_calls, 0);

    // A blank cursor is a first page.
    EXPECT_TRUE(request(tabs_id, "", "  "));
    EXPECT_EQ(launcher_calls, 1);
}

TEST_F(OpenTabsRequest, MissingSessionOrNode) {
    EXPECT_EQ(error_of(request("0123456789abcdef0123456789abcdef")), "Node not found");
    EXPECT_EQ(error_of(load_node_children(registry, "nope", tabs_id, MenuNodeRequest::Children,
                                          std::nullopt, source, load)),
              "Session not found");
    EXPECT_EQ(launcher_calls, 0);
}

TEST_F(OpenTabsRequest, SessionClosedWhileTheTabsAreFetched) {
    on_fetch = [this] { close_menu_session(registry, session); };
    reply = Json::parse(R"([{"url": "https://a.example/", "title": "A"}])");
    EXPECT_EQ(error_of(request(tabs_id)), "Session not found");
    EXPECT_EQ(launcher_calls, 1);
}

TEST_F(OpenTabsRequest, WithoutALauncherThePlaceholderSaysSo) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    source.fetch_tabs = nullptr;
    const auto page = request(tabs_id);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(open_tab_titles(*page), (std::vector<std::string>{"（无可用标签）"}));
    EXPECT_NE((*page)["items"][0]["description"].get<std::string>().find("此进程中没有"),
              std::string::npos);

    source.target_folder = nullptr;
    EXPECT_NE(error_of(request(tabs_id)).find("此进程中没有"), std::string::npos);
}

}  // namespace
}  // namespace qm
