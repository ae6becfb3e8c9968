// Menu sessions: making one with the root of its action, the creation reply, closing, the
// accessors, and requests that meet a session being closed.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/menu/nodes/menu_node_page.h"
#include "core/menu/sessions/menu_node_loading.h"
#include "core/menu/sessions/menu_root_builders.h"
#include "core/menu/sessions/menu_session_operations.h"
#include "tests/core/menu/menu_session_test_support.h"
#include "tests/support/json_keys.h"

namespace qm {
namespace {

using test::keys_of;
using test::root_of;
using test::session_with_root;

std::vector<std::string> item_titles(const Json& page) {
    std::vector<std::string> titles;
    for (const Json& item : page["items"]) {
        titles.push_back(item["kind"] == "Separator" ? "---" : item["title"].get<std::string>());
    }
    return titles;
}

MenuNode titled(const std::string& title) {
    return new_command_node(title, "text", Json::object());
}

// Every root builder gives one node titled by its name, so a root shows which one ran.
MenuRootBuilders naming_builders() {
    MenuRootBuilders builders;
    builders.file = root_of({titled("file")});
    builders.text = root_of({titled("text")});
    builders.window = root_of({titled("window")}, "dropped");
    builders.opened_folders = root_of({titled("open-a"), titled("open-b")});
    builders.closed_folders = root_of({titled("closed")});
    builders.bookmarks = root_of({titled("bookmark")});
    builders.super_root = root_of({titled("super")});
    return builders;
}

Json create(MenuSessionRegistry& registry, const std::string& action,
            const MenuRootBuilders& builders, MenuBuildContext context = {}) {
    return create_menu_session(registry, action, Json::object({{"menuFontSize", 12}}),
                               std::move(context), builders);
}

TEST(MenuSessions, ReplyHoldsTheSessionAndItsRootPage) {
    MenuSessionRegistry registry;
    const Json reply = create(registry, "file", naming_builders());
    EXPECT_EQ(keys_of(reply),
              (std::vector<std::string>{"sessionId", "action", "style", "root", "message"}));
    EXPECT_EQ(reply["action"], "file");
    EXPECT_EQ(reply["style"], Json::object({{"menuFontSize", 12}}));
    EXPECT_EQ(item_titles(reply["root"]), (std::vector<std::string>{"file"}));
    EXPECT_EQ(reply["root"]["state"], "Ready");
    EXPECT_EQ(reply["root"]["hasMore"], false);
    EXPECT_TRUE(reply["root"]["nextCursor"].is_null());
    EXPECT_EQ(reply["message"], "");
}

TEST(MenuSessions, TwoSessionsHaveDistinctIdsAndStayUsableUntilClosed) {
    MenuSessionRegistry registry;
    const std::string first = create(registry, "super", naming_builders())["sessionId"];
    const std::string second = create(registry, "super", naming_builders())["sessionId"];
    EXPECT_NE(first, second);
    for (const std::string& id : {first, second}) {
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
    EXPECT_EQ(registry.size(), 2u);
    EXPECT_TRUE(close_menu_session(registry, first));
    EXPECT_TRUE(expand_menu_node(registry, second, "root", false, std::nullopt, nullptr));
    EXPECT_FALSE(expand_menu_node(registry, first, "root", false, std::nullopt, nullptr));
}

TEST(MenuSessions, RootByAction) {
    struct Case {
        const char* action;
        bool with_tree;
        std::vector<std::string> titles;
        const char* state;
        std::string message;
    };
    const Case cases[] = {
        {"file", false, {"file"}, "Ready", ""},
        {"text", false, {"text"}, "Ready", ""},
        {"window", false, {"window"}, "Ready", ""},  // the builder's message is not shown
        {"reopen", false, {"open-a", "open-b", "---", "closed"}, "Ready", ""},
        {"clipboard", false, {}, "Empty", ""},
        {"bookmarks", false, {}, "Error", std::string(menu_bookmarks_unavailable_text())},
        {"bookmarks", true, {"bookmark"}, "Ready", ""},
        {"super", false, {"super"}, "Ready", ""},
        {"favor", false, {"super"}, "Ready", ""},
        {"no-such-action", false, {"super"}, "Ready", ""},
    };
    for (const Case& c : cases) {
        MenuSessionRegistry registry;
        MenuBuildContext context;
        if (c.with_tree) {
            context.bookmark_tree = test::one_bookmark_tree();
        }
        const Json reply = create(registry, c.action, naming_builders(), std::move(context));
        EXPECT_EQ(item_titles(reply["root"]), c.titles) << c.action;
        EXPECT_EQ(reply["root"]["state"], c.state) << c.action;
        EXPECT_EQ(reply["root"]["message"], c.message) << c.action;
        EXPECT_EQ(reply["message"], c.message) << c.action;
    }
}

TEST(MenuSessions, ReopenWithoutOpenFoldersHasNoSeparator) {
    MenuSessionRegistry registry;
    MenuRootBuilders builders = naming_builders();
    builders.opened_folders = root_of({});
    EXPECT_EQ(item_titles(create(registry, "reopen", builders)["root"]),
              (std::vector<std::string>{"closed"}));
}

TEST(MenuSessions, BookmarksTreeWithoutChildrenSaysItIsEmpty) {
    MenuSessionRegistry registry;
    MenuRootBuilders builders = naming_builders();
    MenuBuildContext context;
    context.bookmark_tree = test::empty_bookmark_tree();
    const Json reply = create(registry, "bookmarks", builders, std::move(context));
    EXPECT_EQ(reply["root"]["state"], "Error");
    EXPECT_EQ(reply["message"], menu_bookmarks_empty_text());
}

TEST(MenuSessions, AMissingRootBuilderShowsThatTheMenuIsNotAvailable) {
    MenuSessionRegistry registry;
    const Json reply = create(registry, "file", MenuRootBuilders{});
    EXPECT_EQ(reply["root"]["state"], "Error");
    EXPECT_EQ(reply["message"], "Building this menu is not available in this process.");
    // The session is still made: the caller closes it as any other.
    EXPECT_TRUE(close_menu_session(registry, reply["sessionId"].get<std::string>()));
}

TEST(MenuSessions, RootBuilderSeesTheSnapshotWithItsCustomPaths) {
    MenuSessionRegistry registry;
    MenuRootBuilders builders;
    std::vector<std::string> seen;
    builders.super_root = [&](const MenuBuildContext& context) {
        seen = context.custom_paths;
        return MenuBuildResult{};
    };
    MenuBuildContext context;
    context.custom_path_lines = {"  /home/a  ", "# note", "---", "", "/srv/b"};
    context.source_window = 11;
    context.target_window = 22;
    const std::string id = create(registry, "super", builders, context)["sessionId"];
    EXPECT_EQ(seen, (std::vector<std::string>{"/home/a", "/srv/b"}));
    EXPECT_EQ(get_menu_session_target_window(registry, id), 22u);
}

TEST(MenuSessions, ExtraNodesResolveAndAnItemReplacesAnExtraNodeOfItsId) {
    MenuSessionRegistry registry;
    MenuNode item = titled("item");
    MenuNode shadowed = titled("shadowed");
    shadowed.id = item.id;
    MenuNode extra = titled("extra");
    MenuRootBuilders builders;
    builders.super_root = [&](const MenuBuildContext&) {
        MenuBuildResult result;
        result.items = {item};
        result.extra_nodes.emplace(shadowed.id, shadowed);
        result.extra_nodes.emplace(extra.id, extra);
        return result;
    };
    const Json reply = create(registry, "super", builders);
    const std::string id = reply["sessionId"];
    EXPECT_EQ(item_titles(reply["root"]), (std::vector<std::string>{"item"}));
    EXPECT_EQ(find_menu_session_node(registry, id, item.id)->title, "item");
    EXPECT_EQ(find_menu_session_node(registry, id, extra.id)->title, "extra");
}

TEST(MenuSessions, CloseAnswersWhetherTheSessionWasOpen) {
    MenuSessionRegistry registry;
    EXPECT_FALSE(close_menu_session(registry, "0123456789abcdef0123456789abcdef"));
    const std::string id = session_with_root(registry, {});
    EXPECT_FALSE(close_menu_session(registry, "unknown"));
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_TRUE(close_menu_session(registry, id));
    EXPECT_FALSE(close_menu_session(registry, id));
    EXPECT_EQ(registry.size(), 0u);
}

TEST(MenuSessions, AccessorsOnUnknownOrClosedSessions) {
    MenuSessionRegistry registry;
    const MenuNode node = titled("n");
    MenuBuildContext context;
    context.target_window = 5;
    context.recently_closed_folders = {"/old"};
    const std::string id = session_with_root(registry, {node}, context);
    close_menu_session(registry, id);
    for (const std::string& session : {id, std::string("unknown")}) {
        EXPECT_EQ(test::error_of(find_menu_session_node(registry, session, node.id)),
                  "Session not found");
        EXPECT_EQ(test::error_of(set_menu_node_checked(registry, session, node.id, true)),
                  "Session not found");
        EXPECT_EQ(test::error_of(set_menu_node_current(registry, session, node.id, 1)),
                  "Session not found");
        EXPECT_EQ(get_menu_session_target_window(registry, session), 0u);
        const MenuSessionFolders folders = get_menu_session_folders(registry, session);
        EXPECT_TRUE(folders.open_folders == nullptr);
        EXPECT_TRUE(folders.closed_folders.empty());
        set_menu_session_windows(registry, session, 1, 2);  // ignored, no failure
    }
}

TEST(MenuSessions, NodeAccessors) {
    MenuSessionRegistry registry;
    MenuNode folder = new_folder_node("f", "window", Json::object({{"windowHandle", 9}}), "",
                                      menu_loaders::WindowList{{1, 2}});
    MenuNode slider = new_command_node("opacity", "window-opacity", Json::object());
    slider.kind = MenuNodeKind::Value;
    slider.slider = MenuSlider{26, 255, 1, 255};
    MenuBuildContext context;
    context.recently_closed_folders = {"/old", "/older"};
    const std::string id = session_with_root(registry, {folder, slider}, context);

    // A copy of the whole node, loader included.
    const auto copy = find_menu_session_node(registry, id, folder.id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, folder);
    EXPECT_EQ(test::error_of(find_menu_session_node(registry, id, "nope")), "Node not found");

    // A node without a check state gains one.
    const auto checked = set_menu_node_checked(registry, id, folder.id, true);
    ASSERT_TRUE(checked);
    EXPECT_EQ((*checked)["check"], Json::object({{"isChecked", true}}));
    EXPECT_EQ(find_menu_session_node(registry, id, folder.id)->is_checked, true);
    EXPECT_EQ(test::error_of(set_menu_node_checked(registry, id, "nope", true)), "Node not found");

    // Without a slider the node is returned unchanged; with one its current value moves.
    const auto unchanged = set_menu_node_current(registry, id, folder.id, 40);
    ASSERT_TRUE(unchanged);
    EXPECT_FALSE(unchanged->contains("value"));
    const auto moved = set_menu_node_current(registry, id, slider.id, 40);
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)["value"]["current"], 40.0);
    EXPECT_EQ(find_menu_session_node(registry, id, slider.id)->slider->current, 40.0);

    EXPECT_EQ(get_menu_session_folders(registry, id).closed_folders,
              (std::vector<std::string>{"/old", "/older"}));
}

TEST(MenuSessions, SetWindowsKeepsAHandleGivenAsZero) {
    MenuSessionRegistry registry;
    MenuBuildContext context;
    context.source_window = 1;
    context.target_window = 2;
    const std::string id = session_with_root(registry, {}, context);
    set_menu_session_windows(registry, id, 0, 7);
    EXPECT_EQ(get_menu_session_target_window(registry, id), 7u);
    set_menu_session_windows(registry, id, 0, 0);
    EXPECT_EQ(get_menu_session_target_window(registry, id), 7u);
    // The source window the builders are handed moved neither time.
    WindowHandle source = 0;
    MenuNode folder = new_folder_node("f", "x", nullptr, "", menu_loaders::NoChildren{});
    const std::string with_folder = session_with_root(registry, {folder}, context);
    set_menu_session_windows(registry, with_folder, 0, 9);
    (void)expand_menu_node(registry, with_folder, folder.id, false, std::nullopt,
                           [&](const MenuNodeLoad& load) -> Expected<MenuBuildResult, std::string> {
                               source = load.context.source_window;
                               EXPECT_EQ(load.context.target_window, 9u);
                               return MenuBuildResult{};
                           });
    EXPECT_EQ(source, 1u);
}

TEST(MenuSessions, ARequestHoldingTheSessionWhileItClosesAnswersSessionNotFound) {
    MenuSessionRegistry registry;
    MenuNode folder = new_folder_node("f", "favor-add", nullptr, "", menu_loaders::FavorAdd{});
    const std::string id = session_with_root(registry, {folder});
    // The builder runs under the session lock and closes the session (closing takes only the
    // registry's lock): the request found the session, but its answer is dropped.
    const auto page =
        expand_menu_node(registry, id, folder.id, false, std::nullopt,
                         [&](const MenuNodeLoad&) -> Expected<MenuBuildResult, std::string> {
                             EXPECT_TRUE(close_menu_session(registry, id));
                             MenuBuildResult result;
                             result.items.push_back(titled("child"));
                             return result;
                         });
    EXPECT_EQ(test::error_of(page), "Session not found");
}

TEST(MenuSessions, ConcurrentCloseLeavesEveryAnswerWholeAndEndsEveryLaterOne) {
    MenuSessionRegistry registry;
    MenuNode node = titled("n");
    node.slider = MenuSlider{0, 10, 1, 0};
    const std::string id = session_with_root(registry, {node});
    std::atomic<bool> closed{false};
    std::atomic<int> after_close_successes{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const bool was_closed = closed.load();
                const auto answer = set_menu_node_current(registry, id, node.id, i);
                if (answer) {
                    EXPECT_EQ((*answer)["id"], node.id);
                    if (was_closed) {
                        ++after_close_successes;
                    }
                } else {
                    EXPECT_EQ(test::error_of(answer), "Session not found");
                }
            }
        });
    }
    std::thread closer([&] {
        EXPECT_TRUE(close_menu_session(registry, id));
        closed = true;
    });
    closer.join();
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(after_close_successes.load(), 0);
    EXPECT_EQ(test::error_of(find_menu_session_node(registry, id, node.id)), "Session not found");
}

// A client that opens sessions and never closes them: the registry keeps a bounded number, the
// least recently used leaves first (and answers "Session not found" from then on, a request
// holding it included), and the sessions in use stay.
TEST(MenuSessions, SessionsNeverClosedAreBoundedAndTheLeastRecentlyUsedLeaveFirst) {
    MenuSessionRegistry registry;
    const MenuNode node = titled("n");
    const std::string first = session_with_root(registry, {node});
    const std::string kept = session_with_root(registry, {node});
    const std::shared_ptr<SuperMenuSession> held = registry.find(first);
    std::string newest;
    for (int i = 0; i < 5000; ++i) {
        newest = session_with_root(registry, {node});
        if (i % 16 == 0) {
            ASSERT_TRUE(find_menu_session_node(registry, kept, node.id)) << i;
        }
    }
    EXPECT_LE(registry.size(), kMenuSessionLimit);
    EXPECT_EQ(test::error_of(find_menu_session_node(registry, first, node.id)),
              "Session not found");
    EXPECT_TRUE(held->is_closed());
    EXPECT_TRUE(find_menu_session_node(registry, kept, node.id));
    EXPECT_TRUE(find_menu_session_node(registry, newest, node.id));
}

// A session nobody asks for within the idle time ends; one in use does not, however old it is.
TEST(MenuSessions, ASessionIdleForTheTimeoutEnds) {
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    MenuSessionRegistry registry([now] { return *now; });
    const MenuNode node = titled("n");
    const std::string idle = session_with_root(registry, {node});
    const std::string used = session_with_root(registry, {node});
    std::shared_ptr<SuperMenuSession> held = registry.find(idle);
    for (int step = 0; step < 4; ++step) {
        *now += kMenuSessionIdleTimeout / 2;
        EXPECT_TRUE(find_menu_session_node(registry, used, node.id)) << step;
    }
    EXPECT_EQ(test::error_of(find_menu_session_node(registry, idle, node.id)), "Session not found");
    EXPECT_TRUE(held->is_closed());
    EXPECT_FALSE(close_menu_session(registry, idle));
    EXPECT_EQ(registry.size(), 1u);
    // Its memory goes with the last request that held it.
    const std::weak_ptr<SuperMenuSession> ended = held;
    held.reset();
    EXPECT_TRUE(ended.expired());
    // Just inside the timeout the session is still there.
    *now += kMenuSessionIdleTimeout - std::chrono::seconds(1);
    EXPECT_TRUE(find_menu_session_node(registry, used, node.id));
    // Idle sessions also leave when another is made, without a request of their own.
    *now += kMenuSessionIdleTimeout;
    (void)session_with_root(registry, {node});
    EXPECT_EQ(registry.size(), 1u);
}

}  // namespace
}  // namespace qm
