// A super-menu node's action on a host with a store, the in-memory desktop (its clipboard, its
// windows and processes) and the menu service played by FakeMenuSessions: the reply of each
// role, its effect, the errors passed on, and the invocation by session and node id.

#include "core/favorites/service/favorite_menu_node_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/favorites/service/host_favorites.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/fake_menu_sessions.h"
#include "tests/support/host_state_access.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace menu_node_actions_test {

using platform::SimWindow;

Json node_reply(bool close_menu, std::string_view refresh = "None", Json patched = nullptr) {
    return Json{{"closeMenu", close_menu},
                {"refresh", refresh},
                {"patchedItem", std::move(patched)},
                {"message", ""}};
}

class FavoriteMenuNodeActions : public ::testing::Test {
protected:
    FavoriteMenuNodeActions() {
        HostServices services = *host.services;
        services.menu_sessions = sessions;
        auto shared = std::make_shared<HostServices>(std::move(services));
        shared->favorites = std::make_shared<const HostFavorites>(host, shared);
        host.services = shared;
        favorites = shared->favorites;
        sessions->open_session("s1", {});
        auto& shell = *fixture.status.fakes.shell_desktop;
        shell.on_open_target = [this](std::string_view target) -> Expected<void, std::string> {
            opened.emplace_back(target);
            if (target.ends_with("refused")) {
                return std::unexpected(std::string("the desktop refused"));
            }
            return {};
        };
        shell.on_move_to_trash = [this](std::string_view path) -> Expected<void, std::string> {
            trashed.emplace_back(path);
            return {};
        };
        desktop().processes().add_process({41, "editor"}, "/usr/bin/editor");
        desktop().add_window(SimWindow{.handle = 3,
                                       .rect = {0, 0, 800, 600},
                                       .process_id = 41,
                                       .class_name = "Editor",
                                       .title = "notes"});
    }

    platform::SimDesktop& desktop() { return fixture.status.desktop; }

    MenuNodeFields node(std::string role, Json payload = Json::object(), bool has_children = false,
                        bool is_checked = false) {
        MenuNodeFields fields;
        fields.title = "Node title";
        fields.role = std::move(role);
        fields.payload = std::move(payload);
        fields.has_children = has_children;
        fields.is_checked = is_checked;
        return fields;
    }

    // Invokes the node as node "n" of session "s1" (kept in the fake so toggles find it).
    Expected<MenuActionResult, std::string> invoke(const MenuNodeFields& fields,
                                                   std::uint64_t source = 0,
                                                   std::uint64_t target = 0) {
        sessions->set_node("s1", "n", fields);
        return invoke_menu_node(host, "s1", "n", fields, source, target, nullptr);
    }

    std::optional<std::string> clipboard_text() {
        auto read = desktop().clipboard().read_format("CF_UNICODETEXT");
        if (!read || !*read) {
            return std::nullopt;
        }
        std::string text;
        for (std::size_t i = 0; i + 1 < (*read)->size(); i += 2) {
            if ((**read)[i] == '\0' && (**read)[i + 1] == '\0') {
                break;
            }
            text.push_back((**read)[i]);
        }
        return text;
    }

    void reset_clipboard() {
        desktop().clipboard().copy_from(99, {{"CF_UNICODETEXT", std::string("b\0\0\0", 4)}});
    }

    std::filesystem::path make_file(const std::string& name) {
        const auto path = fixture.status.folder / name;
        std::ofstream(path) << "x";
        return path;
    }

    std::vector<HostEvent> events_named(std::string_view name) {
        std::vector<HostEvent> found;
        for (HostEvent& event : fixture.events()) {
            if (event.name == name) {
                found.push_back(std::move(event));
            }
        }
        return found;
    }

    test::FavoritesHost fixture{test::StoreEdition::Native};
    HostCore& host = fixture.host;
    std::shared_ptr<test::FakeMenuSessions> sessions = std::make_shared<test::FakeMenuSessions>();
    std::shared_ptr<const Favorites> favorites;
    std::vector<std::string> opened;
    std::vector<std::string> trashed;
};

TEST_F(FavoriteMenuNodeActions, RolesReplyAndCopy) {
    struct Case {
        const char* name;
        const char* role;
        Json payload;
        Json reply;
        std::optional<std::string> clipboard;  // none: the clipboard keeps "b"
        bool has_children = false;
    };
    const Case cases[] = {
        {"no role", "", Json{{"path", "/x"}}, node_reply(true), std::nullopt},
        {"unknown role", "File-Copy-Path", Json{{"path", "/x"}}, node_reply(true), std::nullopt},
        {"payload not an object", "file-copy", Json::array({"/x"}), node_reply(true), std::nullopt},
        {"path", "file-copy-path", Json{{"path", "/srv/a.txt"}}, node_reply(true), "/srv/a.txt"},
        {"empty path copies nothing", "file-copy-path", Json{{"path", ""}}, node_reply(true),
         std::nullopt},
        {"path of the wrong type", "file-copy-path", Json{{"path", 5}}, node_reply(true),
         std::nullopt},
        {"quoted, two backslashes become four", "file-copy-quoted", Json{{"path", "C:\\\\a\"b"}},
         node_reply(true), "\"C:\\\\\\\\a\\\"b\""},
        {"name", "file-copy-name", Json{{"path", "/srv/a.tar.gz"}}, node_reply(true), "a.tar.gz"},
        {"stem", "file-copy-stem", Json{{"path", "/srv/a.tar.gz"}}, node_reply(true), "a.tar"},
        {"parent", "file-copy-parent", Json{{"path", "/srv/a.tar.gz"}}, node_reply(true), "/srv"},
        {"window text", "window-copy", Json{{"text", "hello"}}, node_reply(true), "hello"},
        {"window without text", "window-copy", Json::object(), node_reply(true), std::nullopt},
        {"link", "favor-copy-link", Json{{"url", "https://x.test/"}}, node_reply(true),
         "https://x.test/"},
        {"title blank: the node's", "favor-copy-link-title", Json{{"title", "  "}},
         node_reply(true), "Node title\n"},
        {"title and url", "favor-copy-link-title",
         Json{{"title", " Site "}, {"url", "https://x.test/"}}, node_reply(true),
         "Site\nhttps://x.test/"},
        {"bookmark copy", "bookmark-copy", Json{{"url", "https://b.test/"}}, node_reply(true),
         "https://b.test/"},
        {"submenu", "file-copy-more", Json::object(), node_reply(false), std::nullopt},
        {"recent files", "recent-files", Json::object(), node_reply(false), std::nullopt},
        {"opened root", "file-add-opened-root", Json::object(), node_reply(false), std::nullopt},
        {"favorite without id", "favor", Json::object(), node_reply(true), std::nullopt},
        {"favorite folder without id", "favor-folder", Json::object(), node_reply(false),
         std::nullopt},
        {"text group", "text", Json::object(), node_reply(false), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_clipboard();
        const auto reply = invoke(node(c.role, c.payload, c.has_children));
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, c.reply);
        EXPECT_EQ(clipboard_text(), c.clipboard.value_or("b"));
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(FavoriteMenuNodeActions, ErrorsEndTheInvocationWithTheirText) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const auto missing = fixture.status.folder / "missing.txt";
    struct Case {
        const char* name;
        MenuNodeFields node;
        std::string error;
    };
    const Case cases[] = {
        {"bookmark delete", node("bookmark-delete"),
         "当前宿主尚未接通浏览器书签删除；书签未删除。"},
        {"blank action id, before any lookup", node("text-edit", Json{{"actionId", "  "}}),
         "找不到该文本操作。"},
        {"unknown action id", node("text-edit", Json{{"actionId", "nope"}}), "找不到该文本操作。"},
        {"unknown favorite", node("favor", Json{{"favorId", "nope"}}), "not found: "},
        {"program is a folder",
         node("file-open-in-process",
              Json{{"exe", fixture.status.folder.path().string()}, {"path", missing.string()}}),
         "程序不存在或无法访问：" + fixture.status.folder.path().string()},
        {"the shell's refusal", node("window-open-exe", Json{{"path", missing.string()}}),
         "路径不存在或无法访问："},
        {"cut of a file that is gone", node("file-cut", Json{{"path", missing.string()}}),
         "没有可复制的现有文件。"},
        {"properties without a file manager",
         node("file-properties", Json{{"path", make_file("p.txt").string()}}),
         "无法执行文件操作“properties”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = invoke(c.node);
        ASSERT_FALSE(reply);
        EXPECT_TRUE(reply.error().starts_with(c.error)) << reply.error();
    }
}

TEST_F(FavoriteMenuNodeActions, WindowTogglesSetTheOppositeStateAndPatchTheNode) {
    desktop().set_window_minimized(3, true);
    auto restored = invoke(node("window-min", Json{{"windowHandle", 3}}, false, true));
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored,
              node_reply(false, "Node",
                         Json{{"id", "n"}, {"title", "Node title"}, {"isChecked", false}}));
    EXPECT_FALSE(desktop().window(3)->minimized);
    EXPECT_FALSE(sessions->find_menu_session_node("s1", "n")->is_checked);

    auto topmost = invoke(node("window-topmost", Json{{"windowHandle", 3}}));
    ASSERT_TRUE(topmost) << topmost.error();
    EXPECT_EQ((*topmost)["patchedItem"]["isChecked"], true);
    EXPECT_TRUE(desktop().window(3)->topmost);

    // A handle given as text names no window: only the node changes.
    auto by_text = invoke(node("window-max", Json{{"windowHandle", "3"}}));
    ASSERT_TRUE(by_text) << by_text.error();
    EXPECT_FALSE(desktop().window(3)->maximized);

    // A node that has gone from its session ends the invocation with the service's text.
    const MenuNodeFields gone = node("window-penetrate", Json{{"windowHandle", 3}});
    const auto ended = invoke_menu_node(host, "s1", "gone", gone, 0, 0, nullptr);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), "Node not found");
}

TEST_F(FavoriteMenuNodeActions, WindowHandlesAreIntegersBelowTwoToTheSixtyThird) {
    struct Case {
        Json value;
        std::uint64_t handle;
    };
    const Case cases[] = {
        {Json(7), 7},
        {Json(-1), std::numeric_limits<std::uint64_t>::max()},
        {Json("7"), 0},
        {Json(7.5), 0},
        {Json(std::uint64_t{1} << 63), 0},
        {Json(nullptr), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(read_payload_window_handle(Json{{"windowHandle", c.value}}), c.handle);
    }
    EXPECT_EQ(read_payload_window_handle(Json::array()), 0u);
}

TEST_F(FavoriteMenuNodeActions, WindowCloseAndKillActOnTheNamedWindow) {
    auto closed = invoke(node("window-close", Json{{"windowHandle", 3}}));
    ASSERT_TRUE(closed) << closed.error();
    EXPECT_EQ(*closed, node_reply(true));
    EXPECT_EQ(desktop().close_requests(), (std::vector<platform::WindowId>{3}));

    auto killed = invoke(node("window-kill", Json{{"windowHandle", 3}}));
    ASSERT_TRUE(killed) << killed.error();
    EXPECT_EQ(desktop().ended_processes(), (std::vector<platform::ProcessId>{41}));
}

TEST_F(FavoriteMenuNodeActions, FavoriteDeleteReadsTheFirstPresentKeyOnly) {
    fixture.insert(test::favorite("f1", std::nullopt, false));
    // "favorId" is present but no text: "parentId" is not read.
    auto kept = invoke(node("favor-delete", Json{{"favorId", 5}, {"parentId", "f1"}}));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, node_reply(true, "Root"));
    EXPECT_TRUE(fixture.exists("f1"));

    auto deleted = invoke(node("favor-delete", Json{{"parentId", " f1 "}, {"id", "other"}}));
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(*deleted, node_reply(true, "Root"));
    EXPECT_FALSE(fixture.exists("f1"));
}

TEST_F(FavoriteMenuNodeActions, PagesAreNavigatedTo) {
    std::vector<std::string> shown;
    int remembered = 0;
    auto& commands = *fixture.status.fakes.surface_commands;
    commands.on_show_management_window = [&](const HostCore&, std::string_view route,
                                       bool) -> Expected<void, std::string> {
        shown.emplace_back(route);
        return {};
    };
    commands.on_remember_paste_target = [&](const HostCore&, bool, bool,
                                            std::uint64_t) -> Expected<void, std::string> {
        ++remembered;
        return {};
    };
    test::add_host_text_action(host, Json{{"Title", "Upper"}});
    (void)fixture.events();

    ASSERT_TRUE(invoke(node("setting")));
    auto navigated = events_named("navigate");
    ASSERT_EQ(navigated.size(), 1u);
    EXPECT_EQ(navigated[0].payload,
              (Json{{"route", "/main/settings/menu_global"}, {"page", "menu_global"}}));
    EXPECT_EQ(remembered, 1);
    EXPECT_TRUE(shown.empty());

    ASSERT_TRUE(invoke(node("text-add")));
    ASSERT_TRUE(invoke(node("text-edit", Json{{"actionId", " 0 "}})));
    EXPECT_EQ(shown, (std::vector<std::string>{"/main/settings/textAction?create=1",
                                               "/main/settings/textAction?actionId=0"}));
    navigated = events_named("navigate");
    ASSERT_EQ(navigated.size(), 2u);
    EXPECT_EQ(navigated[1].payload,
              (Json{{"route", "/main/settings/textAction?actionId=0"}, {"page", "textaction"}}));
}

TEST_F(FavoriteMenuNodeActions, LinksAndBookmarksOpenThroughTheShell) {
    auto folder = invoke(node("bookmark-folder", Json{{"id", "12"}}, true));
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, node_reply(false));
    auto leaf = invoke(node("bookmark-folder", Json{{"id", "13"}}));
    ASSERT_TRUE(leaf) << leaf.error();
    EXPECT_EQ(*leaf, node_reply(true));
    ASSERT_TRUE(invoke(node("bookmark", Json{{"url", "https://x.test/"}})));
    ASSERT_TRUE(invoke(node("favor-link", Json::object())));
    EXPECT_EQ(opened, (std::vector<std::string>{"chrome://bookmarks/?id=12",
                                                "chrome://bookmarks/?id=13", "https://x.test/"}));
}

TEST_F(FavoriteMenuNodeActions, FileFavoriteStopsAtTheFirstFailedOpen) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    FavorRecord files = test::favorite("files", std::nullopt, false);
    files.kind = ClipKind::FileClipItem;
    files.file_paths = {make_file("one.txt").string(), (fixture.status.folder / "gone").string(),
                        make_file("three.txt").string()};
    fixture.insert(files);
    const auto reply = invoke(node("favor", Json{{"favorId", "files"}}));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("已打开 1 项，后续打开失败：")) << reply.error();
    EXPECT_EQ(opened, (std::vector<std::string>{files.file_paths[0]}));

    FavorRecord empty = test::favorite("empty", std::nullopt, false);
    empty.kind = ClipKind::FileClipItem;
    empty.body_text = "  ";
    fixture.insert(empty);
    const auto none = open_favorite_item(host, "empty", std::nullopt, 0);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "没有可打开的文件。");
}

TEST_F(FavoriteMenuNodeActions, LinkFavoriteOpensAndIsCounted) {
    FavorRecord link = test::favorite("link", std::nullopt, false);
    link.kind = ClipKind::LinkClipItem;
    link.body_text = "  https://l.test/  ";
    fixture.insert(link);
    const auto reply = open_favorite_item(host, "link", std::nullopt, 0);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, node_reply(true));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://l.test/"}));
}

TEST_F(FavoriteMenuNodeActions, RecycleBinTakesExistingPathsOnly) {
    const auto file = make_file("bin.txt");
    ASSERT_TRUE(delete_to_recycle_bin(host, (fixture.status.folder / "nothing").string()));
    ASSERT_TRUE(delete_to_recycle_bin(host, "   "));
    EXPECT_TRUE(trashed.empty());
    const auto relative = delete_to_recycle_bin(host, "relative/x");
    ASSERT_FALSE(relative);
    auto reply = invoke(node("file-recycle", Json{{"path", file.string()}}));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, node_reply(true));
    EXPECT_EQ(trashed, (std::vector<std::string>{file.string()}));

    fixture.status.fakes.shell_desktop->on_move_to_trash =
        [](std::string_view) -> Expected<void, std::string> {
        return std::unexpected(std::string("no trash"));
    };
    const auto kept = delete_to_recycle_bin(host, file.string());
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(), "Cannot move it to the trash (no trash)");
}

TEST_F(FavoriteMenuNodeActions, OpenWithAProgramStartsItWithThePath) {
    const auto program = make_file("viewer");
    const auto file = make_file("doc.txt");
    const auto missing = fixture.status.folder / "missing.txt";
    const auto not_there = open_path_with_program(host, program.string(), missing.string());
    ASSERT_FALSE(not_there);
    EXPECT_EQ(not_there.error(),
              "The path does not exist or cannot be reached: " + missing.string());
    ASSERT_TRUE(open_path_with_program(host, program.string(), file.string()));
    const auto started = desktop().processes().started_programs();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program.string());
    EXPECT_EQ(started[0].arguments, (std::vector<std::string>{file.string()}));

    desktop().processes().set_start_failure("exec format error");
    const auto failed = open_path_with_program(host, program.string(), file.string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Cannot open \"" + file.string() + "\" with \"" + program.string() +
                                  "\": exec format error");
    const test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    EXPECT_EQ(open_path_with_program(host, program.string(), file.string()).error(),
              "无法使用“" + program.string() + "”打开“" + file.string() + "”：exec format error");
    EXPECT_EQ(open_path_with_program(host, program.string(), missing.string()).error(),
              "路径不存在或无法访问：" + missing.string());
}

TEST_F(FavoriteMenuNodeActions, ByIdRecordsTheWindowsAndFindsTheNode) {
    sessions->set_node("s1", "copy", node("window-copy", Json{{"text", "by id"}}));
    const auto reply = favorites->invoke_menu_node_by_id(
        "s1", "copy",
        Json{{"sourceWindowHandle", "+5"}, {"SourceWindowHandle", 9}, {"TargetWindowHandle", 7}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, node_reply(true));
    EXPECT_EQ(clipboard_text(), "by id");
    const auto recorded = sessions->session("s1");
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->recorded_windows,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{5, 7}}));

    // No handles: nothing is recorded.
    ASSERT_TRUE(favorites->invoke_menu_node_by_id("s1", "copy", Json{{"sourceWindowHandle", 2.5}}));
    EXPECT_EQ(sessions->session("s1")->recorded_windows.size(), 1u);

    EXPECT_EQ(favorites->invoke_menu_node_by_id("s1", "nope", Json::object()).error(),
              "Node not found");
    EXPECT_EQ(favorites->invoke_menu_node_by_id("s9", "copy", Json::object()).error(),
              "Session not found");
}

TEST_F(FavoriteMenuNodeActions, AnEndedNativeSessionStopsTheActionBeforeItActs) {
    reset_clipboard();
    MenuNodeInvocation invocation;
    invocation.session_id = "s1";
    invocation.node_id = "n";
    invocation.node = node("window-copy", Json{{"text", "late"}});
    const auto reply = favorites->invoke_menu_node(invocation);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Menu session has ended.");
    EXPECT_EQ(clipboard_text(), "b");
}

TEST_F(FavoriteMenuNodeActions, OpenedFolderBringsItsWindowForward) {
    desktop().add_window(SimWindow{.handle = 4,
                                   .rect = {0, 0, 300, 200},
                                   .process_id = 41,
                                   .class_name = "Other",
                                   .title = "other"});
    desktop().set_foreground(4);
    // With the window's handle and no target: the window is activated, nothing is opened.
    auto by_handle = invoke(node("opened-folder", Json{{"windowHandle", 3}, {"path", "/srv"}}));
    ASSERT_TRUE(by_handle) << by_handle.error();
    EXPECT_EQ(*by_handle, node_reply(true));
    EXPECT_EQ(desktop().platform()->windows->foreground_window(), 3u);
    EXPECT_TRUE(opened.empty());

    // Without a handle: the session's first open folder window with a handle.
    desktop().set_foreground(4);
    test::FakeMenuSessions::Session session;
    session.open_folders.entries = {MenuOpenFolder{"  ", "blank", std::nullopt},
                                    MenuOpenFolder{"/srv", "srv", 3}};
    sessions->open_session("s1", session);
    auto from_session = invoke(node("opened-folder"));
    ASSERT_TRUE(from_session) << from_session.error();
    EXPECT_EQ(desktop().platform()->windows->foreground_window(), 3u);
}

TEST_F(FavoriteMenuNodeActions, BrowserLinkFailuresAreToastedOrPassedOn) {
    (void)fixture.events();
    auto toasted = invoke(node("favor-add-link", Json{{"parentId", "nope"}}));
    ASSERT_TRUE(toasted) << toasted.error();
    EXPECT_EQ(*toasted, node_reply(true));
    const auto toasts = events_named("toast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].payload["kind"], "warning");

    const auto failed = invoke(node("favor-add-open-tab", Json{{"parentId", "nope"}}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), toasts[0].payload["message"].get<std::string>());

    ASSERT_TRUE(invoke(node("favor-add-open-tabs-empty")));
    const auto empty = events_named("toast");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].payload["message"], open_tabs_unavailable_text());
}

}  // namespace menu_node_actions_test
}  // namespace qm
