/*
 * Checks the menu entries built for one file path: which appear, in what order, and with what
 * titles and payloads. Most tests pass plain values, so the path need not exist on disk; the last
 * one takes its target window from a simulated desktop instead. Results are compared as a flat
 * list of roles for order and presence, and single nodes are then picked out by role. Titles
 * depend on the process language, so tests that read them set it before building the menu.
 */
#include "core/menu/file_nodes/file_action_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/sim_desktop.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// Flattens the top-level items to one string each, so a whole menu compares in a single check. A
// separator becomes "---", and a node without a role becomes "?", which then shows up as a
// mismatch in the list. Children of a folder node are not visited.
std::vector<std::string> roles(const MenuBuildResult& result) {
    std::vector<std::string> out;
    for (const MenuNode& node : result.items) {
        out.push_back(node.kind == MenuNodeKind::Separator ? "---" : node.role.value_or("?"));
    }
    return out;
}

// The returned reference points into the result, so the result has to outlive it; with a
// temporary, read the field within the same expression. When the role is absent, the failure is
// recorded without stopping the test, and the static empty node keeps the reference valid.
const MenuNode& by_role(const MenuBuildResult& result, std::string_view role) {
    for (const MenuNode& node : result.items) {
        if (node.role == role) {
            return node;
        }
    }
    static const MenuNode none;
    ADD_FAILURE() << "no " << role;
    return none;
}

// The handle 0x1234 is 4660 in decimal, the number the payload checks expect. An empty name is
// allowed and exercises the fallback title.
WindowMenuEntry target(std::string name) {
    WindowMenuEntry entry;
    entry.handle = 0x1234;
    entry.process_name = std::move(name);
    entry.process_path = "/usr/bin/notepad";
    return entry;
}

TEST(FileActionNodes, ListsByWhatThePathIs) {
    struct Case {
        const char* label;
        std::string path;
        std::vector<std::string> custom;
        std::optional<WindowMenuEntry> window;
        bool is_directory, is_file;
        std::vector<std::string> roles;
    };
    // These four roles open the menu in each case below, whatever the path is.
    const std::vector<std::string> head = {"file-locate", "file-copy", "file-copy-paste",
                                           "file-cut"};
    auto with_head = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = head;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // Three inputs shape the list. A custom entry swaps add for remove, and matching ignores case:
    // "/HOME/ann/work" covers "/home/ann/Work". A target window adds open-in-process for files and
    // folders, but paste-on-window just for the file. A path that is neither file nor folder gets
    // no add entry, and with no custom match the separator goes too.
    const std::vector<Case> cases = {
        {"custom folder",
         "/home/ann/Work",
         {"/HOME/ann/work"},
         std::nullopt,
         true,
         false,
         with_head({"file-move-selected", "file-copy-path", "file-copy-more", "---",
                    "file-remove-custom", "file-properties", "file-move-to", "file-recycle"})},
        {"file with target",
         "/home/ann/a.txt",
         {},
         target("notepad"),
         false,
         true,
         with_head({"file-copy-path", "file-copy-more", "---", "file-add-custom",
                    "file-open-in-process", "file-paste-on-window", "file-properties",
                    "file-open-as", "file-move-to", "file-recycle"})},
        {"folder with target",
         "/home/ann",
         {},
         target("notepad"),
         true,
         false,
         with_head({"file-move-selected", "file-copy-path", "file-copy-more", "---",
                    "file-add-custom", "file-open-in-process", "file-properties", "file-move-to",
                    "file-recycle"})},
        {"missing, not custom",
         "/gone",
         {},
         std::nullopt,
         false,
         false,
         with_head({"file-copy-path", "file-copy-more", "file-properties", "file-move-to",
                    "file-recycle"})},
        {"missing, custom",
         "/gone",
         {"/gone"},
         std::nullopt,
         false,
         false,
         with_head({"file-copy-path", "file-copy-more", "---", "file-remove-custom",
                    "file-properties", "file-move-to", "file-recycle"})},
        // A trailing separator makes a different path.
        {"trailing separator",
         "C:\\Work",
         {"C:\\Work\\"},
         std::nullopt,
         true,
         false,
         with_head({"file-move-selected", "file-copy-path", "file-copy-more", "---",
                    "file-add-custom", "file-properties", "file-move-to", "file-recycle"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MenuBuildResult result =
            build_file_action_nodes(c.path, c.custom, c.window, c.is_directory, c.is_file);
        EXPECT_EQ(roles(result), c.roles);
        for (const MenuNode& node : result.items) {
            if (node.kind != MenuNodeKind::Separator) {
                EXPECT_EQ(node.payload["path"], c.path) << *node.role;
            }
        }
    }
}

// The properties and "open with" entries are built only when the desktop carries them out.
TEST(FileActionNodes, VerbsTheDesktopCannotCarryOutAreNotBuilt) {
    const auto roles_with = [](FileVerbOffers offers) {
        return roles(build_file_action_nodes("/p/a.txt", {}, std::nullopt, false, true, offers));
    };
    const std::vector<std::string> tail = {"file-properties", "file-open-as", "file-move-to",
                                           "file-recycle"};
    // Compares from the back with reverse iterators. The size check comes first because the
    // three-iterator std::equal would otherwise read past the front of a shorter list.
    const auto ends_with = [](const std::vector<std::string>& all,
                              const std::vector<std::string>& end) {
        return all.size() >= end.size() && std::equal(end.rbegin(), end.rend(), all.rbegin());
    };
    // With empty braces the offers keep their defaults, and both optional entries are expected.
    EXPECT_TRUE(ends_with(roles_with({}), tail));
    // The expected tail begins at file-add-custom on purpose: a properties entry that was still
    // built would sit right after it and break the match. A tail starting at file-open-as would
    // miss that.
    EXPECT_TRUE(ends_with(roles_with({.properties = false, .open_with = true}),
                          {"file-add-custom", "file-open-as", "file-move-to", "file-recycle"}));
    EXPECT_TRUE(ends_with(roles_with({.properties = true, .open_with = false}),
                          {"file-add-custom", "file-properties", "file-move-to", "file-recycle"}));
}

TEST(FileActionNodes, TitlesOfTheCustomAndTargetEntries) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Returns the title as a copy, made before the temporary menu is destroyed.
    const auto title_of = [](const std::vector<std::string>& custom, bool dir, bool file,
                             std::string_view role) {
        return by_role(build_file_action_nodes("/p", custom, std::nullopt, dir, file), role).title;
    };
    // The remove title names a folder, a file or neither, following the two flags. The missing
    // path matters here because a custom entry can still be removed after its target is gone.
    EXPECT_EQ(title_of({"/p"}, true, false, "file-remove-custom"), "从文件菜单移除目录");
    EXPECT_EQ(title_of({"/p"}, false, true, "file-remove-custom"), "从文件菜单移除文件");
    EXPECT_EQ(title_of({"/p"}, false, false, "file-remove-custom"), "从文件菜单移除");
    EXPECT_EQ(title_of({}, true, false, "file-add-custom"), "添加到文件菜单");
    EXPECT_EQ(title_of({}, false, true, "file-add-custom"), "添加文件到文件菜单");

    // Kept in a variable because the two node references below point into it.
    const MenuBuildResult named =
        build_file_action_nodes("/a.txt", {}, target("notepad"), false, true);
    const MenuNode& open = by_role(named, "file-open-in-process");
    EXPECT_EQ(open.title, "用 notepad 打开");
    EXPECT_EQ(open.description, "用当前程序打开");
    // The dumped text is compared whole, so key names, key order and the numeric form of the
    // handle are all fixed by this check.
    EXPECT_EQ(write_menu_node_json(open)["payload"].dump(),
              R"({"path":"/a.txt","exe":"/usr/bin/notepad","windowHandle":4660})");
    const MenuNode& paste = by_role(named, "file-paste-on-window");
    EXPECT_EQ(paste.title, "在 notepad 中粘贴文件");
    // Pasting needs the path and the window, so this payload carries no exe.
    EXPECT_EQ(write_menu_node_json(paste)["payload"].dump(),
              R"({"path":"/a.txt","windowHandle":4660})");

    // An empty process name falls back to a generic phrase in both titles.
    const MenuBuildResult unnamed = build_file_action_nodes("/a.txt", {}, target(""), false, true);
    EXPECT_EQ(by_role(unnamed, "file-open-in-process").title, "用 当前程序 打开");
    EXPECT_EQ(by_role(unnamed, "file-paste-on-window").title, "在 当前程序 中粘贴文件");

    const MenuBuildResult plain = build_file_action_nodes("/a.txt", {}, std::nullopt, false, true);
    EXPECT_EQ(by_role(plain, "file-recycle").icon, "fa:Light_Times:red");
    // The file goes to the trash, where the user restores it (no undo key of the file manager
    // brings it back).
    EXPECT_EQ(by_role(plain, "file-recycle").description, "移到回收站；若误删，可从回收站还原");
    {
        // The menu is built inside this block because its texts are expected in the language set
        // at build time.
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(by_role(build_file_action_nodes("/a.txt", {}, std::nullopt, false, true),
                          "file-recycle")
                      .description,
                  "Moves it to the trash; deleted by mistake? Restore it from the trash");
    }
}

TEST(FileActionNodes, CopyMoreHoldsItsFourEntries) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const MenuBuildResult result =
        build_file_action_nodes("/d/a.txt", {}, std::nullopt, false, true);
    const MenuNode& more = by_role(result, "file-copy-more");
    EXPECT_EQ(more.kind, MenuNodeKind::Folder);
    EXPECT_EQ(more.title, "复制更多");
    EXPECT_EQ(more.invoke_mode, MenuInvokeMode::Expand);
    EXPECT_TRUE(more.keep_open_on_invoke);
    EXPECT_TRUE(more.has_children);
    // No loader is expected: the children are already in extra_nodes, and the folder holds just
    // their keys.
    EXPECT_FALSE(more.loader.has_value());
    // Both sizes are asserted, not merely expected, since the loop indexes children up to 3.
    ASSERT_EQ(more.children.size(), 4u);
    ASSERT_EQ(result.extra_nodes.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"复制带引号路径,例如:\"abc\"", "file-copy-quoted"},
        {"复制文件名", "file-copy-name"},
        {"复制文件名无扩展名", "file-copy-stem"},
        {"复制所在文件夹路径", "file-copy-parent"}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto found = result.extra_nodes.find(more.children[i]);
        // Stops the test before an end iterator would be dereferenced.
        ASSERT_NE(found, result.extra_nodes.end());
        EXPECT_EQ(found->second.title, expected[i].first);
        EXPECT_EQ(found->second.role, expected[i].second);
        EXPECT_EQ(found->second.icon, "");
        // Compares the whole object, so an additional key beside the path would fail too.
        EXPECT_EQ(found->second.payload, Json::object({{"path", "/d/a.txt"}}));
    }
}

// The target window looked up on the desktop as it is now: a window that closed since the menu
// opened drops the two target entries silently.
TEST(FileActionNodes, TheTargetWindowAsTheDesktopHasIt) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    platform::SimDesktop sim;
    // Process id 41 links the window to its name and executable; the menu below is given just the
    // window handle 7.
    sim.processes().add_process({41, "gedit"}, "/usr/bin/gedit");
    sim.add_window(platform::SimWindow{.handle = 7,
                                       .rect = {0, 0, 400, 300},
                                       .process_id = 41,
                                       .class_name = "App",
                                       .title = "notes"});
    const WindowDesktop desktop = WindowDesktop::of(*sim.platform(), false);
    const MenuBuildResult open = build_file_action_nodes("/a.txt", {}, 7, false, true, desktop);
    EXPECT_EQ(by_role(open, "file-open-in-process").title, "用 gedit 打开");
    EXPECT_EQ(by_role(open, "file-open-in-process").payload["exe"], "/usr/bin/gedit");
    EXPECT_EQ(by_role(open, "file-paste-on-window").payload["windowHandle"], 7);

    // Neither handle was added to the simulated desktop: 0 stands for no window, 99 for one that
    // is gone.
    for (WindowHandle gone : {WindowHandle{0}, WindowHandle{99}}) {
        // Looping over items of the temporary result works because items is a data member, which
        // keeps the whole result alive for the loop. An accessor returning a reference would not
        // give that guarantee before C++23.
        for (const MenuNode& node :
             build_file_action_nodes("/a.txt", {}, gone, false, true, desktop).items) {
            // A separator without a role passes as well, since an empty optional is unequal to any
            // string.
            EXPECT_NE(node.role, "file-open-in-process");
            EXPECT_NE(node.role, "file-paste-on-window");
        }
    }
}

}  // namespace
}  // namespace qm
