// The super menu's node actions, pastes and value requests against a live menu session on the
// in-memory desktop, with the menu service and the favorites service played by fakes.

#include "core/menu/service/window_actions/super_menu_node_actions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/window_actions/super_menu_node_values.h"
#include "core/menu/service/window_actions/super_menu_paste.h"
#include "core/model/clip_record.h"
#include "tests/core/surface/super_menu/super_menu_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::kMenuEditor;
using test::kMenuOtherApp;

Json closed(bool close_menu) {
    return Json{
        {"closeMenu", close_menu}, {"refresh", "None"}, {"patchedItem", nullptr}, {"message", ""}};
}

class SuperMenuNodeActions : public ::testing::Test {
protected:
    test::SuperMenuTestHost t;
};

TEST_F(SuperMenuNodeActions, RolesReplyAndCopy) {
    struct Case {
        const char* name;
        const char* role;
        Json payload;
        Json reply;
        std::optional<std::string> clipboard;  // none: the clipboard keeps "before"
        bool has_children = false;
    };
    const Case cases[] = {
        {"window text", "window-copy", Json{{"text", "hello"}}, closed(true), "hello"},
        {"window without text", "window-copy", Json::object(), closed(true), std::nullopt},
        {"path", "file-copy-path", Json{{"path", "/srv/a.txt"}}, closed(true), "/srv/a.txt"},
        {"empty path copies nothing", "file-copy-path", Json{{"path", ""}}, closed(true),
         std::nullopt},
        {"quoted", "file-copy-quoted", Json{{"path", "C:\\a b"}}, closed(true), "\"C:\\\\a b\""},
        {"name", "file-copy-name", Json{{"path", "/srv/a.tar.gz"}}, closed(true), "a.tar.gz"},
        {"name of a drive root", "file-copy-name", Json{{"path", "C:\\"}}, closed(true), ""},
        {"stem", "file-copy-stem", Json{{"path", "/srv/a.tar.gz"}}, closed(true), "a.tar"},
        {"parent", "file-copy-parent", Json{{"path", "/srv/a.tar.gz"}}, closed(true), "/srv"},
        {"link", "favor-copy-link", Json{{"url", "https://x.test/"}}, closed(true),
         "https://x.test/"},
        {"title and url, node title", "bookmark-copy-title", Json{{"title", "  "}}, closed(true),
         "Node title\n"},
        {"title and url", "favor-copy-link-title",
         Json{{"title", " Site "}, {"url", "https://x.test/"}}, closed(true),
         "Site\nhttps://x.test/"},
        {"favorite without id", "favor", Json::object(), closed(true), std::nullopt},
        {"favorite folder without id", "favor-folder", Json::object(), closed(false), std::nullopt},
        {"file with empty path", "file", Json::object(), closed(true), std::nullopt},
        {"cut with empty path", "file-cut", Json::object(), closed(true), std::nullopt},
        // Roles compared byte for byte: another letter case is the service's.
        {"unknown role", "File-Copy-Path", Json{{"path", "/x"}},
         Json{{"closeMenu", true}, {"fromService", true}}, std::nullopt},
        {"text group", "text", Json::object(), Json{{"closeMenu", true}, {"fromService", true}},
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.desktop.clipboard().copy_from(99, {{"CF_UNICODETEXT", std::string("b\0\0\0", 4)}});
        t.add_node("n", c.role, c.payload, c.has_children);
        const auto reply = run_menu_node_action(t.host, "n", t.menu_session());
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, c.reply);
        EXPECT_EQ(t.clipboard_text(), c.clipboard.value_or("b"));
    }
    EXPECT_EQ(t.favorites->invoked, (std::vector<std::string>{"n", "n"}));
}

// A role left to the favorites service reaches it with the node and the menu action's own
// check, which holds while the menu is shown and ends with the menu (the service runs it
// before each step it takes).
TEST_F(SuperMenuNodeActions, TheServiceInvocationCarriesTheActionsSessionCheck) {
    std::vector<std::string> checks;
    t.favorites->on_invoke = [&](const MenuNodeInvocation& invocation) {
        EXPECT_EQ(invocation.session_id, "s1");
        EXPECT_EQ(invocation.node.role, "text");
        EXPECT_EQ(invocation.node.title, "Group");
        const auto before = run_surface_guard(invocation.guard);
        checks.push_back(before ? "ok" : before.error());
        t.hide_menu();
        const auto after = run_surface_guard(invocation.guard);
        checks.push_back(after ? "ok" : after.error());
    };
    t.add_node("group", "text", Json::object(), true, "Group");
    const auto reply = run_menu_node_action(t.host, "group", t.menu_session());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, (Json{{"closeMenu", true}, {"fromService", true}}));
    EXPECT_EQ(checks, (std::vector<std::string>{"ok", "Menu session has ended."}));
}

TEST_F(SuperMenuNodeActions, StopMessagesComeBeforeAnyWrite) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    t.desktop.clipboard().copy_from(99, {{"CF_UNICODETEXT", std::string("b\0\0\0", 4)}});
    t.add_node("copy", "window-copy", Json{{"text", "secret"}});
    t.add_node("paste", "file-copy-paste", Json{{"path", "/srv/a.txt"}});

    EXPECT_EQ(run_menu_node_action(t.host, "missing", t.menu_session()).error(), "Node not found");

    // Another application in front: a paste stops, a copy (no target involved) goes on.
    t.bring_to_front(kMenuOtherApp);
    EXPECT_EQ(run_menu_node_action(t.host, "paste", t.menu_session()).error(),
              "粘贴目标已变化，已停止输入。");
    t.bring_to_front(kMenuEditor);
    EXPECT_EQ(run_menu_node_action(t.host, "paste", t.menu_session(false)).error(),
              "找不到可接收输入的目标窗口。");

    // The menu closed: every action ends with the one session message, nothing copied.
    t.hide_menu();
    EXPECT_EQ(run_menu_node_action(t.host, "copy", t.menu_session()).error(),
              "Menu session has ended.");
    EXPECT_EQ(t.clipboard_text(), "b");
    EXPECT_TRUE(t.desktop.sent_input().empty());
}

TEST_F(SuperMenuNodeActions, FavoriteAddChecksTheFolderBeforeAnyKey) {
    t.add_node("add", "favor-add", Json{{"parentId", " nope "}});
    EXPECT_EQ(run_menu_node_action(t.host, "add", t.menu_session()).error(),
              "Favorite folder not found: nope");
    EXPECT_TRUE(t.desktop.sent_input().empty());
    EXPECT_TRUE(t.favorites->added.empty());
}

TEST_F(SuperMenuNodeActions, FilePastesAsAFileDropWithCtrlV) {
    const auto file = t.folder.path() / "drop.txt";
    std::ofstream(file) << "x";
    t.add_node("paste", "file-paste-on-window", Json{{"path", file.string()}});
    const auto reply = run_menu_node_action(t.host, "paste", t.menu_session());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, closed(true));
    auto formats = t.desktop.clipboard().available_formats();
    ASSERT_TRUE(formats);
    EXPECT_FALSE(formats->empty());
    EXPECT_FALSE(t.desktop.sent_input().empty());
}

TEST_F(SuperMenuNodeActions, HubPasteChecksTheTargetFirst) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Target checks come before the id check.
    EXPECT_EQ(paste_clip_item_for_menu(t.host, "", t.menu_session(false)).error(),
              "找不到可接收输入的目标窗口。");
    EXPECT_EQ(paste_clip_item_for_menu(t.host, "", t.menu_session()).error(), "id is required.");
    EXPECT_EQ(paste_clip_item_for_menu(t.host, "nope", t.menu_session()).error(),
              "找不到该条目。");

    ClipRecord clip;
    clip.id = "c1";
    clip.kind = ClipKind::TextClipItem;
    clip.body_text = "pasted text";
    t.insert_clip(clip);
    const auto pasted = paste_clip_item_for_menu(t.host, "c1", t.menu_session());
    ASSERT_TRUE(pasted) << pasted.error();
    EXPECT_EQ(*pasted, (Json{{"ok", true}}));
    EXPECT_EQ(t.clipboard_text(), "pasted text");
    EXPECT_EQ(t.desktop.sent_input().size(), 1u);

    t.bring_to_front(kMenuOtherApp);
    EXPECT_EQ(paste_clip_item_for_menu(t.host, "c1", t.menu_session()).error(),
              "粘贴目标已变化，已停止输入。");
    EXPECT_EQ(t.desktop.sent_input().size(), 1u);
}

TEST_F(SuperMenuNodeActions, TypingFailuresKeepTheSessionMessageBare) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    ClipRecord empty;
    empty.id = "e";
    empty.kind = ClipKind::TextClipItem;
    empty.body_text = "";
    t.insert_clip(empty);
    EXPECT_EQ(type_clip_item_for_menu(t.host, "e", t.menu_session()).error(),
              "没有可模拟输入的文本。");
    EXPECT_EQ(type_failure_message("Menu session has ended."), "Menu session has ended.");
    EXPECT_EQ(type_failure_message("boom"), "模拟输入失败：boom");
}

TEST_F(SuperMenuNodeActions, OpacityValueIsClampedAndStoredAsRequested) {
    MenuNodeFields node;
    node.role = "window-opacity";
    node.payload = Json{{"windowHandle", kMenuOtherApp}};
    node.value = 200.0;
    t.sessions->set_node("s1", "op", node);
    MenuNodeFields plain;
    plain.role = "window-copy";
    t.sessions->set_node("s1", "plain", plain);

    struct Case {
        Json request;
        std::uint8_t alpha;
        double stored;
    };
    const Case cases[] = {
        {Json{{"nodeId", "op"}, {"value", 10}}, 26, 10},
        {Json{{"NodeId", "op"}, {"Value", 300}}, 255, 300},
        {Json{{"id", "op"}, {"value", 127.9}}, 127, 127.9},
    };
    for (const Case& c : cases) {
        const auto reply =
            run_menu_node_value_request(HostSuperMenuCalls(t.host), c.request, t.menu_session());
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ((*reply)["closeMenu"], false);
        EXPECT_EQ((*reply)["refresh"], "Node");
        EXPECT_EQ((*reply)["patchedItem"]["value"], c.stored);
        EXPECT_EQ(t.desktop.window_opacity(kMenuOtherApp), c.alpha);
    }

    const auto other = run_menu_node_value_request(
        HostSuperMenuCalls(t.host), Json{{"nodeId", "plain"}, {"value", 5}}, t.menu_session());
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(*other, closed(false));

    for (const char* root : {"ROOT", ""}) {
        const auto reloaded = run_menu_node_value_request(HostSuperMenuCalls(t.host),
                                                          Json{{"nodeId", root}}, t.menu_session());
        ASSERT_TRUE(reloaded) << reloaded.error();
        EXPECT_EQ(*reloaded, closed(false));
    }
    EXPECT_EQ(t.sessions->expanded(), (std::vector<std::string>{"root", "root"}));

    t.hide_menu();
    EXPECT_EQ(run_menu_node_value_request(HostSuperMenuCalls(t.host),
                                          Json{{"nodeId", "op"}, {"value", 50}}, t.menu_session())
                  .error(),
              "Menu session has ended.");
    EXPECT_EQ(t.desktop.window_opacity(kMenuOtherApp), 127);
}

TEST(MenuWindowOpacity, ValueToAlpha) {
    EXPECT_EQ(menu_window_opacity_for_value(-5), 26);
    EXPECT_EQ(menu_window_opacity_for_value(25.99), 26);
    EXPECT_EQ(menu_window_opacity_for_value(26.5), 26);
    EXPECT_EQ(menu_window_opacity_for_value(254.99), 254);
    EXPECT_EQ(menu_window_opacity_for_value(1e9), 255);
}

}  // namespace
}  // namespace qm
