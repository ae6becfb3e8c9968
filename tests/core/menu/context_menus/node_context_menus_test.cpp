// The context menu of each role over the in-memory desktop and real paths: the file root menu
// and a path's file actions (with the custom list and the target window handed through), the
// text-action entries, the copy entries of links and bookmarks, the settings entries and the
// window menus with and without a window in the payload.
#include "core/menu/context_menus/node_context_menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/menu/window_nodes/window_action_nodes.h"
#include "tests/core/menu/window_nodes/window_nodes_test_support.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm::node_context_menus_test {
namespace {

using window_nodes_test::node_json;

// The roles in order, a separator as "---".
std::vector<std::string> roles(const MenuBuildResult& result) {
    std::vector<std::string> out;
    for (const MenuNode& node : result.items) {
        // A node without a role shows up as "?", which keeps it apart from a node whose role is an
        // empty string.
        out.push_back(node.kind == MenuNodeKind::Separator ? "---" : node.role.value_or("?"));
    }
    return out;
}

// Wrapping the bare nodes in a result sends them through the overload above, so lists from both
// sources are spelled the same way and can be compared directly.
std::vector<std::string> roles(const std::vector<MenuNode>& nodes) {
    MenuBuildResult result;
    result.items = nodes;
    return roles(result);
}

// The first list is taken by value and extended as a copy, so a shared list such as the adders can
// be passed again for the next case.
std::vector<std::string> with_prefix(std::vector<std::string> first,
                                     const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// Holds for a root menu built without a clipboard path. With one, "file-add-clipboard" comes in
// before the separator and moves the settings entry to index 4.
const std::vector<std::string> kFileRootRoles = {"file-add-dir", "file-add-opened-root", "---",
                                                 "setting"};
// The actions of a path that is neither a folder nor a file, without target or custom entry.
const std::vector<std::string> kPlainPathActions = {
    "file-locate",    "file-copy",       "file-copy-paste", "file-cut",    "file-copy-path",
    "file-copy-more", "file-properties", "file-move-to",    "file-recycle"};

// Gives each test two simulated windows of different processes, window 1 of the editor and window
// 2 of the viewer, next to a real folder with one file. The file actions depend on what the path
// is on disk, so these paths have to exist before a menu is built.
class NodeContextMenusTest : public ::testing::Test {
protected:
    NodeContextMenusTest() {
        windows_.add_process(41, "/usr/bin/editor");
        windows_.add_process(42, "/usr/bin/viewer");
        windows_.add(1, 41, "notes", "EditorMain");
        windows_.add(2, 42, "photo", "ViewerMain");
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test body looks at it.
        std::ofstream(file_) << "x";
    }

    // Reads the custom list at the time of the call, so a test has to fill custom_paths_ first.
    // The defaults stand for no target window, no clipboard path and a process that is not
    // headless.
    MenuBuildResult menu(std::optional<std::string> role, const Json& payload,
                         WindowHandle target = 0,
                         std::optional<std::string> clipboard = std::nullopt,
                         bool headless = false) const {
        return build_node_context_menu(role, payload, custom_paths_, target, clipboard,
                                       windows_.desktop(headless));
    }
    // Takes the expected entries from the same builder the window menus are compared with. The
    // window tests thereby check which window is chosen and what is put in front, and stay valid
    // when the set of actions changes.
    std::vector<std::string> more_roles(WindowHandle window) const {
        return roles(build_window_more_actions(windows_.desktop(), window));
    }

    window_nodes_test::SimWindows windows_;
    // Has to stay declared before file_ and dir_: members are initialised in declaration order,
    // and both paths are read from this folder.
    test::TempFolder folder_;
    std::string file_ = (folder_.path() / "notes.txt").string();
    std::string dir_ = folder_.path().string();
    std::vector<std::string> custom_paths_;
};

TEST_F(NodeContextMenusTest, FileRoleGivesTheRootMenuOrTheActionsOfItsPath) {
    struct Case {
        const char* label;
        Json payload;
        bool root_menu;
    };
    // Only the boolean true under "root" forces the root menu; the text "true" is ignored and the
    // path decides. Without root, a path that is missing, empty or not a string falls back to the
    // root menu as well.
    const std::vector<Case> cases = {
        {"empty path", Json{{"path", ""}}, true},
        {"no path", Json::object(), true},
        {"path not a string", Json{{"path", 5}}, true},
        {"root with a path", Json{{"root", true}, {"path", file_}}, true},
        {"payload no object", Json("text"), true},
        {"null payload", Json(), true},
        {"root not a boolean", Json{{"root", "true"}, {"path", file_}}, false},
        {"root false", Json{{"root", false}, {"path", file_}}, false},
        {"a file", Json{{"path", file_}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MenuBuildResult result = menu("file", c.payload);
        if (c.root_menu) {
            EXPECT_EQ(roles(result), kFileRootRoles);
            EXPECT_TRUE(result.extra_nodes.empty());
        } else {
            EXPECT_EQ(roles(result).front(), "file-locate");
            // The payload holds the path alone, also for the rows whose input carried a "root"
            // key, so the action gets a fresh payload and not the one of the clicked node.
            EXPECT_EQ(result.items.front().payload, Json({{"path", file_}}));
            // The "复制更多" children come with the list.
            EXPECT_EQ(result.extra_nodes.size(), 4u);
        }
        EXPECT_TRUE(result.message.empty());
    }
}

TEST_F(NodeContextMenusTest, FileRootMenuOffersTheClipboardPathOnlyWhenThereIsOne) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // No clipboard value and an empty one are treated alike: the menu keeps its four items and
    // gains no entry with an empty path.
    EXPECT_EQ(menu("file", Json::object(), 0, std::nullopt).items.size(), 4u);
    EXPECT_EQ(menu("file", Json::object(), 0, std::string()).items.size(), 4u);

    const MenuBuildResult with_path = menu("file", Json{{"root", true}}, 0, std::string("/srv/x"));
    EXPECT_EQ(roles(with_path), (std::vector<std::string>{"file-add-dir", "file-add-opened-root",
                                                          "file-add-clipboard", "---", "setting"}));
    // The clipboard path travels in the payload of the entry, so the entry itself says what is to
    // be added.
    EXPECT_EQ(with_path.items[2].payload, Json({{"path", "/srv/x"}}));
    EXPECT_EQ(with_path.items[4].title, "文件菜单设置");
    EXPECT_EQ(with_path.items[4].payload, Json({{"page", "menu_file"}}));
}

TEST_F(NodeContextMenusTest, PathRolesGiveTheActionsOfAnyStringPath) {
    struct Case {
        const char* role;
        Json payload;
        std::vector<std::string> roles;
    };
    // Compared with the plain path list, a folder gains "file-move-selected" as well as a
    // separator with "file-add-custom" after it, twelve items instead of nine.
    const std::vector<std::string> directory_actions = {
        "file-locate",        "file-copy",       "file-copy-paste", "file-cut",
        "file-move-selected", "file-copy-path",  "file-copy-more",  "---",
        "file-add-custom",    "file-properties", "file-move-to",    "file-recycle"};
    // Unlike the "file" role, these roles never fall back to the root menu: a path that is a
    // number or missing, or a payload that is an array, gives an empty menu. The extra
    // windowHandle of the opened folder changes nothing in the actions.
    const std::vector<Case> cases = {
        // An empty path is not the root menu here: both probes answer false.
        {"reopen", Json{{"path", ""}}, kPlainPathActions},
        {"recent-files", Json{{"path", dir_}}, directory_actions},
        {"opened-folder", Json{{"path", dir_}, {"windowHandle", 9}}, directory_actions},
        {"reopen", Json{{"path", 5}}, {}},
        {"recent-files", Json::object(), {}},
        {"opened-folder", Json::array({dir_}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + dump_json_compact(c.payload));
        EXPECT_EQ(roles(menu(c.role, c.payload)), c.roles);
    }
}

TEST_F(NodeContextMenusTest, FileActionsSeeTheCustomListAndTheTargetWindow) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    std::string upper = file_;
    for (char& c : upper) {
        // The cast to unsigned char is needed because std::toupper has undefined behaviour for
        // negative values other than EOF, which a plain char of a non-ASCII path can hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The list holds the path in capitals while the menu is asked for the original spelling, so
    // the entry is recognised as listed only if letter case is ignored.
    custom_paths_ = {upper};
    // Window 2 belongs to /usr/bin/viewer, which is where the "viewer" in the title below comes
    // from. The handle 2 must come back in the payload, as the action needs to know its window.
    const MenuBuildResult with_target = menu("file", Json{{"path", file_}}, 2);
    const std::vector<std::string> listed = roles(with_target);
    EXPECT_NE(std::ranges::find(listed, "file-remove-custom"), listed.end());
    // Searches through the role member of each node. The role is optional, so the wanted value is
    // wrapped in an optional too.
    const auto open = std::ranges::find(
        with_target.items, std::optional<std::string>("file-open-in-process"), &MenuNode::role);
    // A fatal check, since the next lines dereference the iterator.
    ASSERT_NE(open, with_target.items.end());
    EXPECT_EQ(open->title, "用 viewer 打开");
    EXPECT_EQ(open->payload["windowHandle"], 2);

    const std::vector<std::string> without_target = roles(menu("reopen", Json{{"path", file_}}, 0));
    EXPECT_EQ(std::ranges::find(without_target, "file-open-in-process"), without_target.end());
    // A target window that has closed is no target.
    const std::vector<std::string> closed_target = roles(menu("reopen", Json{{"path", file_}}, 77));
    EXPECT_EQ(std::ranges::find(closed_target, "file-open-in-process"), closed_target.end());
}

TEST_F(NodeContextMenusTest, TextRoleByWhatThePayloadNames) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        const char* label;
        Json payload;
        std::vector<std::string> titles;
        std::vector<std::string> roles;
    };
    // The order of the questions matters: a non-empty action id of type string comes first, then a
    // group, and what is left counts as the text folder. An action id "0" inside a group therefore
    // still gets edit and delete, while a group with an empty action id gets no menu.
    const std::vector<Case> cases = {
        {"an action", Json{{"actionId", "3"}}, {"编辑", "删除"}, {"text-edit", "text-delete"}},
        {"an action inside a group",
         Json{{"actionId", "0"}, {"group", "g"}},
         {"编辑", "删除"},
         {"text-edit", "text-delete"}},
        {"a group", Json{{"group", "g"}}, {}, {}},
        {"a group with an empty action id", Json{{"group", "g"}, {"actionId", ""}}, {}, {}},
        {"the text folder",
         Json{{"root", true}},
         {"添加", "文本操作设置"},
         {"text-add", "setting"}},
        {"an empty action id",
         Json{{"actionId", ""}},
         {"添加", "文本操作设置"},
         {"text-add", "setting"}},
        {"an action id not a string",
         Json{{"actionId", 3}},
         {"添加", "文本操作设置"},
         {"text-add", "setting"}},
        {"payload no object", Json(), {"添加", "文本操作设置"}, {"text-add", "setting"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MenuBuildResult result = menu("text", c.payload);
        std::vector<std::string> titles;
        for (const MenuNode& node : result.items) {
            titles.push_back(node.title);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(roles(result), c.roles);
        if (!result.items.empty() && c.roles.front() != "text-add") {
            // Edit and delete receive the whole payload unchanged, so for an action inside a group
            // the "group" key is still there when the entry is invoked.
            EXPECT_EQ(result.items[0].payload, c.payload);
            EXPECT_EQ(result.items[1].payload, c.payload);
        }
        if (!result.items.empty() && c.roles.front() == "text-add") {
            EXPECT_EQ(result.items[0].payload, c.payload);
            // The settings entry does not pass on the clicked payload; it names only the page to
            // open.
            EXPECT_EQ(result.items[1].payload, Json({{"page", "textAction"}}));
        }
    }
}

TEST_F(NodeContextMenusTest, FixedMenusOfLinksAndSettingsRoles) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const Json link = {{"favorId", "f1"}, {"url", "https://example.com/"}, {"title", "Example"}};
    const MenuBuildResult favor_link = menu("favor-link", link);
    EXPECT_EQ(roles(favor_link),
              (std::vector<std::string>{"favor-copy-link", "favor-copy-link-title"}));
    EXPECT_EQ(favor_link.items[0].title, "复制链接");
    EXPECT_EQ(favor_link.items[1].title, "复制链接加标题");
    EXPECT_EQ(favor_link.items[1].payload, link);

    const MenuBuildResult reopen_root = menu("reopen-root", Json::object());
    ASSERT_EQ(reopen_root.items.size(), 1u);
    EXPECT_EQ(reopen_root.items[0].title, "设置");
    EXPECT_EQ(reopen_root.items[0].payload, Json({{"page", "user"}}));

    EXPECT_EQ(
        roles(menu("bookmark", Json{{"url", "https://example.com/"}})),
        (std::vector<std::string>{"bookmark-copy", "bookmark-copy-title", "bookmark-delete"}));
    // The payload carries both a path and a link, so an empty result can only come from the role.
    // "File" with a capital letter shows that roles are matched by exact case.
    for (const std::optional<std::string>& none :
         {std::optional<std::string>(), std::optional<std::string>("bookmark-folder"),
          std::optional<std::string>("File"), std::optional<std::string>(""),
          std::optional<std::string>("setting")}) {
        SCOPED_TRACE(none.value_or("<no role>"));
        EXPECT_TRUE(menu(none, Json{{"path", file_}, {"url", "https://a/"}}).items.empty());
    }
}

TEST_F(NodeContextMenusTest, FavoritesEntriesNameTheFolderUnderBothKeys) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        const char* label;
        Json payload;
        Json target;
    };
    // A parentId wins over a favorId, and the chosen value is written under both keys. Without
    // either key, or when the payload is no object, both keys are still present and hold null.
    const std::vector<Case> cases = {
        {"only a favorId", Json{{"favorId", "f1"}}, Json{{"parentId", "f1"}, {"favorId", "f1"}}},
        {"both keys: the parentId", Json{{"favorId", "f1"}, {"parentId", "p0"}},
         Json{{"parentId", "p0"}, {"favorId", "p0"}}},
        {"a number stays one", Json{{"favorId", 12}}, Json{{"parentId", 12}, {"favorId", 12}}},
        {"an empty object", Json::object(), Json{{"parentId", nullptr}, {"favorId", nullptr}}},
        {"payload no object", Json("f1"), Json{{"parentId", nullptr}, {"favorId", nullptr}}},
    };
    const std::vector<std::string> adders = {"favor-add-folder", "favor-add-dirs",
                                             "favor-add-files", "favor-add-link",
                                             "favor-add-open-tabs"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MenuBuildResult favor = menu("favor", c.payload);
        ASSERT_EQ(roles(favor), (std::vector<std::string>{"favor-delete"}));
        EXPECT_EQ(favor.items[0].title, "删除");
        // Comparing the written text also fixes the key order, parentId before favorId, and keeps
        // the number 12 apart from the text "12".
        EXPECT_EQ(dump_json_compact(favor.items[0].payload), dump_json_compact(c.target));

        const MenuBuildResult add = menu("favor-add", c.payload);
        EXPECT_EQ(roles(add), with_prefix(adders, {"setting"}));
        EXPECT_EQ(add.items.back().title, "全局菜单设置");
        EXPECT_EQ(add.items.front().payload, c.target);

        const MenuBuildResult folder = menu("favor-folder", c.payload);
        // The same five adders end differently by role: "favor-add" closes with the settings
        // entry, "favor-folder" with the delete entry, and neither has both.
        EXPECT_EQ(roles(folder), with_prefix(adders, {"favor-delete"}));
        EXPECT_EQ(folder.items.back().payload, c.target);
    }
}

TEST(NodeContextMenus, WindowHandleOfAPayload) {
    struct Case {
        const char* label;
        Json payload;
        WindowHandle handle;
    };
    // A whole number is converted to the unsigned handle type as it is: -2 becomes
    // 18446744073709551614, the value 2^64 - 2. Fractions, texts and booleans are not converted
    // but read as 0, the same answer as for a missing handle.
    const std::vector<Case> cases = {
        {"an integer", Json{{"windowHandle", 7}}, 7},
        {"zero", Json{{"windowHandle", 0}}, 0},
        {"the largest unsigned", Json{{"windowHandle", std::numeric_limits<std::uint64_t>::max()}},
         std::numeric_limits<std::uint64_t>::max()},
        {"a negative integer, taken over", Json{{"windowHandle", -2}},
         static_cast<WindowHandle>(std::int64_t{-2})},
        {"a fraction", Json{{"windowHandle", 5.5}}, 0},
        {"a text", Json{{"windowHandle", "7"}}, 0},
        {"a boolean", Json{{"windowHandle", true}}, 0},
        {"missing", Json{{"handle", 7}}, 0},
        {"payload no object", Json::array({7}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(context_menu_window_handle(c.payload), c.handle);
    }
}

TEST_F(NodeContextMenusTest, WindowMenuWithAndWithoutAWindowInThePayload) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Has to be set before the menus are built, because every row without a window handle falls
    // back to the window in front.
    windows_.sim().set_foreground(1);
    const std::vector<std::string> settings = {"setting"};
    struct Case {
        const char* label;
        Json payload;
        std::vector<std::string> roles;
    };
    // Two decisions combine here. The handle in the payload picks the window, with the foreground
    // window standing in only when there is no usable handle. The settings entry is put in front
    // when root is the boolean true or when no window was named, so {"root": 1} next to a handle
    // adds nothing.
    const std::vector<Case> cases = {
        {"a window", Json{{"windowHandle", 2}}, more_roles(2)},
        {"a window, root false", Json{{"windowHandle", 2}, {"root", false}}, more_roles(2)},
        {"a window, root not a boolean", Json{{"windowHandle", 2}, {"root", 1}}, more_roles(2)},
        {"a window, root true", Json{{"windowHandle", 2}, {"root", true}},
         with_prefix(settings, more_roles(2))},
        // The "窗口管理" folder: the program in front.
        {"no window, root true", Json{{"root", true}}, with_prefix(settings, more_roles(1))},
        {"no window", Json::object(), with_prefix(settings, more_roles(1))},
        {"a fraction as window", Json{{"windowHandle", 2.5}}, with_prefix(settings, more_roles(1))},
        {"payload no object", Json(), with_prefix(settings, more_roles(1))},
        {"a closed window", Json{{"windowHandle", 77}}, {}},
        {"a closed window, root true", Json{{"windowHandle", 77}, {"root", true}}, settings},
    };
    // Guards the table: with no actions for window 1, the fallback rows would expect the settings
    // entry alone and could no longer show that the front window was used.
    ASSERT_FALSE(more_roles(1).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MenuBuildResult result = menu("window", c.payload);
        EXPECT_EQ(roles(result), c.roles);
        if (!c.roles.empty() && c.roles.front() == "setting") {
            EXPECT_EQ(result.items.front().title, "全局菜单设置");
            EXPECT_EQ(result.items.front().payload, Json({{"page", "menu_global"}}));
        }
    }
    // The more-actions of the window in front now, named in their payloads.
    const MenuBuildResult front = menu("window", Json{{"root", true}});
    EXPECT_EQ(front.items.back().payload["windowHandle"], 1);
    windows_.sim().set_foreground(2);
    // The foreground window is asked for at each build. After the switch the same payload leads to
    // window 2, so no handle from the earlier menu is kept.
    EXPECT_EQ(menu("window", Json{{"root", true}}).items.back().payload["windowHandle"], 2);
}

TEST_F(NodeContextMenusTest, WindowMenuOfAHeadlessProcessLooksAtNoOtherWindow) {
    // A window is in front on purpose: the headless flag alone has to keep its actions out, which
    // leaves just the settings entry.
    windows_.sim().set_foreground(1);
    EXPECT_EQ(roles(menu("window", Json{{"root", true}}, 0, std::nullopt, true)),
              (std::vector<std::string>{"setting"}));
}

TEST_F(NodeContextMenusTest, WindowGroupGivesTheMoreActionsOfItsWindow) {
    windows_.sim().set_foreground(1);
    // In contrast to the "window" role there is no fallback to the window in front. A missing
    // handle, the text "2" and the closed window 77 all give an empty menu although window 1 is in
    // the foreground.
    EXPECT_TRUE(menu("window-group", Json::object()).items.empty());
    EXPECT_TRUE(menu("window-group", Json{{"windowHandle", "2"}}).items.empty());
    EXPECT_TRUE(menu("window-group", Json{{"windowHandle", 77}}).items.empty());
    const MenuBuildResult live = menu("window-group", Json{{"windowHandle", 2}});
    EXPECT_EQ(roles(live), more_roles(2));
    for (const MenuNode& node : live.items) {
        // Each action names the window it was built for, so it acts on that one even if another
        // has come to the front by then.
        EXPECT_EQ(node.payload["windowHandle"], 2);
    }
}

TEST(BookmarkContextMenu, ThreeEntriesForALink) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const Json payload = {{"url", "https://example.com/"}, {"id", "5"}, {"title", "Example"}};
    const MenuBuildResult result = build_bookmark_context_menu(payload);
    ASSERT_EQ(result.items.size(), 3u);
    // The keys appear in the order in which the payload was written, url, id, title, so the
    // entries hand it on without sorting or dropping keys.
    const std::string payload_text =
        R"("payload":{"url":"https://example.com/","id":"5","title":"Example"})";
    EXPECT_EQ(node_json(result.items[0]),
              R"({"id":"n","kind":"Command","title":"复制链接","description":"","icon":"",)"
              R"("isEnabled":true,"invokeMode":"Invoke","keepOpenOnInvoke":false,)"
              R"("hasChildren":false,"hasContextMenu":false,"role":"bookmark-copy",)" +
                  payload_text + "}");
    EXPECT_EQ(node_json(result.items[1]),
              R"({"id":"n","kind":"Command","title":"复制标题+链接",)"
              R"("description":"标题...\n链接...","icon":"",)"
              R"("isEnabled":true,"invokeMode":"Invoke","keepOpenOnInvoke":false,)"
              R"("hasChildren":false,"hasContextMenu":false,"role":"bookmark-copy-title",)" +
                  payload_text + "}");
    // The delete entry is shown but disabled, and its description tells the user to delete the
    // bookmark in the browser.
    EXPECT_EQ(node_json(result.items[2]),
              R"({"id":"n","kind":"Command","title":"删除",)"
              R"("description":"当前未接通，请在浏览器中删除书签。","icon":"fa:Light_Times:red",)"
              R"("isEnabled":false,"invokeMode":"Invoke","keepOpenOnInvoke":false,)"
              R"("hasChildren":false,"hasContextMenu":false,"role":"bookmark-delete",)" +
                  payload_text + "}");
    EXPECT_TRUE(result.extra_nodes.empty());
    EXPECT_TRUE(result.message.empty());
}

TEST(BookmarkContextMenu, NothingWithoutALink) {
    // The url has to be a non-empty string inside an object. A title alone is not enough, and a
    // payload that is itself the link text does not count.
    for (const Json& payload : {Json{{"url", ""}, {"title", "x"}}, Json{{"url", 5}}, Json::object(),
                                Json("https://a/"), Json()}) {
        SCOPED_TRACE(dump_json_compact(payload));
        EXPECT_TRUE(build_bookmark_context_menu(payload).items.empty());
    }
}

}  // namespace
}  // namespace qm::node_context_menus_test
