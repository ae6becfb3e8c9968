// The window list, its rows, the labels and the window commands over the in-memory desktop: the
// desktop plays the other programs' windows and processes, and tells what was asked of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menu/windows/window_commands.h"
#include "core/menu/windows/window_labels.h"
#include "core/menu/windows/window_list.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using platform::SimWindow;
using platform::WindowId;

class WindowListTest : public ::testing::Test {
protected:
    // A top-level window of the process, shown, with a title, on top of the others.
    void add(WindowId handle, platform::ProcessId process, std::string title,
             std::string class_name = "App") {
        sim_.add_window(SimWindow{.handle = handle,
                                  .rect = {10, 20, 410, 320},
                                  .process_id = process,
                                  .class_name = std::move(class_name),
                                  .title = std::move(title)});
    }
    void add_process(platform::ProcessId id, const std::string& path) {
        sim_.processes().add_process({id, path.substr(path.rfind('/') + 1)}, path);
    }
    WindowDesktop desktop(bool headless = false) const {
        return WindowDesktop::of(*sim_.platform(), headless);
    }
    std::vector<WindowId> listed(WindowId left_out = 0) const {
        return list_window_handles(desktop(), left_out);
    }

    platform::SimDesktop sim_;
};

TEST_F(WindowListTest, ListsShownTitledWindowsFrontFirstWithTheirProcess) {
    add_process(41, "/usr/bin/xterm");
    add_process(42, "/usr/bin/python3.11");
    add(1, 41, "back");
    add(2, 42, "front");
    sim_.set_foreground(1);
    const auto entries = collect_listed_windows(desktop(), 0, 1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].handle, 2u);
    // A Linux program's name keeps its dots.
    EXPECT_EQ(entries[0].process_name, "python3.11");
    EXPECT_EQ(entries[0].process_path, "/usr/bin/python3.11");
    EXPECT_FALSE(entries[0].is_foreground);
    EXPECT_EQ(entries[1].title, "back");
    EXPECT_EQ(entries[1].process_name, "xterm");
    EXPECT_TRUE(entries[1].is_foreground);
    EXPECT_EQ((std::vector{entries[1].left, entries[1].top, entries[1].width, entries[1].height}),
              (std::vector{10, 20, 400, 300}));
    EXPECT_EQ(entries[1].alpha, 255);
}

TEST_F(WindowListTest, ListingRulesWithAndWithoutTheForeground) {
    struct Case {
        const char* name;
        std::function<void(SimWindow&)> edit;
        std::string process;
        bool listed_in_back;
        bool listed_as_foreground;
    };
    const std::vector<Case> cases = {
        {"plain", [](SimWindow&) {}, "app", true, true},
        {"tool window", [](SimWindow& w) { w.tool_window = true; }, "app", false, true},
        {"hidden", [](SimWindow& w) { w.visible = false; }, "app", false, true},
        {"blank title", [](SimWindow& w) { w.title = " \t\u3000"; }, "app", false, true},
        {"never focused", [](SimWindow& w) { w.no_activate = true; }, "app", false, false},
        {"shell frame", [](SimWindow& w) { w.class_name = "ApplicationFrameWindow"; }, "app", false,
         false},
        {"launcher float", [](SimWindow& w) { w.title = "FloatButtonWindow"; }, "Ulvoran", false,
         false},
        {"launcher other", [](SimWindow& w) { w.title = "Main"; }, "Ulvoran", true, true},
    };
    for (const Case& c : cases) {
        platform::SimDesktop sim;
        sim.processes().add_process({7, c.process}, "/usr/bin/" + c.process);
        SimWindow window{.handle = 5,
                         .rect = {0, 0, 100, 100},
                         .process_id = 7,
                         .class_name = "App",
                         .title = "Window"};
        c.edit(window);
        sim.add_window(window);
        sim.add_window(SimWindow{.handle = 6, .rect = {0, 0, 100, 100}, .title = "Other"});
        const auto parts = WindowDesktop::of(*sim.platform(), false);
        EXPECT_EQ(collect_listed_windows(parts, 0, 6).size() == 2, c.listed_in_back) << c.name;
        const auto as_foreground = collect_listed_windows(parts, 0, 5);
        EXPECT_EQ(std::ranges::find(as_foreground, WindowId{5}, &WindowMenuEntry::handle) !=
                      as_foreground.end(),
                  c.listed_as_foreground)
            << c.name;
    }
}

TEST_F(WindowListTest, LeftOutExtraAndHeadless) {
    add(1, 0, "one");
    add(2, 0, "two");
    sim_.add_window(
        SimWindow{.handle = 3, .rect = {0, 0, 50, 50}, .title = "", .tool_window = true});
    sim_.set_foreground(2);
    EXPECT_EQ(listed(2), (std::vector<WindowId>{1}));

    const auto handles = [](const std::vector<WindowListItem>& items) {
        std::vector<WindowId> out;
        for (const auto& item : items) {
            out.push_back(std::get<WindowMenuEntry>(item).handle);
        }
        return out;
    };
    // An extra window already listed stays at its place; one that fails the rules comes last.
    EXPECT_EQ(handles(list_windows(desktop(), 0, false, 1)), (std::vector<WindowId>{2, 1}));
    EXPECT_EQ(handles(list_windows(desktop(), 0, false, 3)), (std::vector<WindowId>{2, 1, 3}));
    EXPECT_TRUE(list_windows(desktop(true), 0, false, 3).empty());
}

TEST_F(WindowListTest, GroupingFoldsAsciiCaseOnly) {
    const std::vector<std::pair<std::string, std::string>> windows = {
        {"/usr/bin/Code", "a"}, {"/usr/bin/\xC3\x89t\xC3\xA9", "b"},
        {"/usr/bin/code", "c"}, {"/usr/bin/solo", "d"},
        {"/usr/bin/CODE", "e"}, {"/usr/bin/\xC3\xA9t\xC3\xA9", "f"}};
    WindowId handle = 100;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        add_process(static_cast<platform::ProcessId>(handle), it->first);
        add(handle, static_cast<platform::ProcessId>(handle), it->second);
        ++handle;
    }
    const auto rows = list_windows(desktop(), 0, true, 0);
    ASSERT_EQ(rows.size(), 4u);
    const auto& group = std::get<WindowGroup>(rows[0]).entries;
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group[0].title, "a");
    EXPECT_EQ(group[1].title, "c");
    EXPECT_EQ(group[2].title, "e");
    EXPECT_EQ(std::get<WindowMenuEntry>(rows[1]).title, "b");
    EXPECT_EQ(std::get<WindowMenuEntry>(rows[2]).title, "d");
    EXPECT_EQ(std::get<WindowMenuEntry>(rows[3]).title, "f");
    EXPECT_EQ(list_windows(desktop(), 0, false, 0).size(), 6u);
}

TEST_F(WindowListTest, LongTitlesAreCutAtUtf16UnitsAndRectsKeepTheirSize) {
    std::string title;
    for (int i = 0; i < 254; ++i) {
        title += "a";
    }
    title += "\xF0\x9F\x98\x80tail";  // a pair straddles unit 255
    add(1, 0, title);
    sim_.set_window_rect(1, {-30, -8, 1906, 1048});
    const auto entry = snapshot_window_info(desktop(), 1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, std::string(254, 'a') + "\xEF\xBF\xBD");
    EXPECT_EQ(entry->top, -8);
    EXPECT_EQ(entry->width, 1936);
    EXPECT_EQ(window_properties(*entry)[5].second, "-30,-8,1936,1056");
}

TEST_F(WindowListTest, SnapshotIdentityAndWindowTrees) {
    add(1, 0, "main");
    sim_.add_window(SimWindow{.handle = 2, .parent = 1, .title = "child"});
    sim_.add_window(
        SimWindow{.handle = 3, .rect = {0, 0, 9, 9}, .title = "tool", .tool_window = true});
    EXPECT_FALSE(snapshot_window_info(desktop(), 2));
    EXPECT_FALSE(snapshot_window_info(desktop(), 3));
    sim_.set_foreground(3);
    EXPECT_TRUE(snapshot_window_info(desktop(), 3));
    EXPECT_EQ(read_window_identity(desktop(), 1), (WindowIdentity{"", "App", "main", {}}));
    EXPECT_EQ(read_window_identity(desktop(), 99), WindowIdentity{});
    EXPECT_TRUE(is_same_window_tree(desktop(), 1, 2));
    EXPECT_TRUE(is_same_window_tree(desktop(), 2, 1));
    EXPECT_FALSE(is_same_window_tree(desktop(), 1, 3));
    EXPECT_FALSE(is_same_window_tree(desktop(), 0, 0));
}

TEST(WindowLabels, TitlesMarksPayloadAndProperties) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        std::string class_name;
        std::string title;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"CabinetWClass", "C:\\Users\\Ann\\Documents", "Documents"},
        {"CabinetWClass", "C:\\Windows", "C:\\Windows"},
        {"CabinetWClass", "C:\\Windows\\", "Windows"},
        {"CabinetWClass", "\\\\server\\share", "\\\\server\\share"},
        {"CabinetWClass", "\\\\server\\share\\Reports", "Reports"},
        {"CabinetWClass", "D:\\work\\a\\..", "D:\\work\\a\\.."},
        {"Notepad", "C:\\Users\\Ann\\Documents", "C:\\Users\\Ann\\Documents"},
    };
    for (const Case& c : cases) {
        WindowMenuEntry entry{.title = c.title, .class_name = c.class_name};
        EXPECT_EQ(window_display_title(entry), c.shown) << c.title;
    }
    WindowMenuEntry report{.title = "Report",
                           .process_name = "Word",
                           .process_path = "/opt/Word",
                           .class_name = "Doc",
                           .handle = 4242,
                           .left = -8,
                           .top = -8,
                           .width = 1936,
                           .height = 1056,
                           .is_foreground = true,
                           .is_topmost = true,
                           .is_maximized = true};
    EXPECT_EQ(window_state_title(report), "【前台】【置顶】【最大化】Report");
    EXPECT_EQ(window_process_title(report), "【前台】Word Report");
    report.is_foreground = false;
    report.is_minimized = true;
    EXPECT_EQ(window_process_title(report), "Word Report");
    EXPECT_EQ(dump_json_compact(window_node_payload(report)), R"({"windowHandle":4242})");
    EXPECT_EQ(window_properties_text(report),
              "进程路径:  /opt/Word\n进程名:  Word\n类名:  Doc\n标题:  Report\n句柄:  "
              "4242\n位置:  -8,-8,1936,1056");
    EXPECT_FALSE(is_explorer_entry(report));
    // The file manager is known by its window class, not by a process named "explorer".
    report.process_name = "EXPLORER";
    EXPECT_FALSE(is_explorer_entry(report));
    report.class_name = "thunar";
    EXPECT_TRUE(is_explorer_entry(report));
}

TEST(WindowLabels, GeneratedClassNames) {
    EXPECT_TRUE(has_guid_like_run("HwndWrapper[app;;{12345678-9abc-DEF0-1234-56789abcdef0}]"));
    EXPECT_FALSE(has_guid_like_run("x" + std::string(34, 'a') + "-x"));
    EXPECT_TRUE(has_guid_like_run(std::string(35, 'a') + "-"));
    EXPECT_FALSE(has_guid_like_run(std::string(40, 'a')));
    EXPECT_FALSE(has_guid_like_run("Notepad"));
}

}  // namespace
}  // namespace qm
