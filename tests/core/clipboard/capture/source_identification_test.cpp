#include "core/clipboard/capture/source_identification.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/clipboard/capture/clipboard_owner_source.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/fake_window_facts.h"

namespace qm {
namespace {

using platform::SimWindow;
using platform::WindowId;

class FakeForegroundHistory final : public ForegroundHistory {
public:
    WindowId last = 0;
    std::vector<WindowId> recent;
    WindowId last_remembered() const override { return last; }
    std::vector<WindowId> recent_windows() const override { return recent; }
};

constexpr WindowId kEditor = 10;
constexpr WindowId kEditorChild = 11;
constexpr WindowId kTaskbar = 20;
constexpr WindowId kBrowser = 30;
constexpr WindowId kProtected = 40;
constexpr WindowId kPopup = 50;

class SourceIdentification : public ::testing::Test {
protected:
    SourceIdentification()
        : facts({{kEditor, "Notepad"},
                 {kEditorChild, "Edit"},
                 {kTaskbar, "Shell_TrayWnd"},
                 {kBrowser, "Chrome_WidgetWin_1"},
                 {kProtected, "Guarded"},
                 {kPopup, "Popup"}}) {
        desktop.add_window(SimWindow{.handle = kEditor, .process_id = 1, .class_name = "Notepad"});
        desktop.add_window(SimWindow{.handle = kEditorChild, .parent = kEditor, .process_id = 1});
        desktop.add_window(SimWindow{.handle = kTaskbar, .process_id = 2});
        desktop.add_window(SimWindow{.handle = kBrowser, .process_id = 3});
        desktop.add_window(SimWindow{.handle = kProtected, .process_id = 4});
        desktop.add_window(SimWindow{.handle = kPopup, .process_id = 5});
        facts.executables = {{1, "/usr/bin/Notepad.exe"},
                             {2, "C:\\Windows\\explorer.exe"},
                             {3, "chrome"},
                             {5, "popup-tool"}};
        facts.no_activate = {kPopup};
    }

    platform::SimDesktop desktop;
    test::FakeWindowFacts facts;
    FakeForegroundHistory history;
    SourceDesktop source{*desktop.platform()->windows, facts, history, 1000};
};

TEST_F(SourceIdentification, NamesTheProcessBehindAWindow) {
    EXPECT_EQ(identify_window_process(source, kEditor),
              (WindowProcessInfo{"Notepad.exe", "Notepad"}));
    EXPECT_EQ(identify_window_process(source, kTaskbar),
              (WindowProcessInfo{"explorer.exe", "Shell_TrayWnd"}));
    // A process that cannot be asked keeps its window's class.
    EXPECT_EQ(identify_window_process(source, kProtected), (WindowProcessInfo{"", "Guarded"}));
}

TEST(TaskbarWindows, OnlyExplorersTaskbarClasses) {
    const struct {
        std::string_view exe;
        std::string_view class_name;
        bool taskbar;
    } cases[] = {
        {"explorer.exe", "Shell_TrayWnd", true},
        {" EXPLORER.EXE ", "Shell_SecondaryTrayWnd", true},
        {"explorer.exe", "MSTaskListWClass", true},
        {"explorer.exe", "xMSTaskList", true},
        {"explorer.exe", "MSTaskList", true},
        {"explorer.exe", "TaskListThumbnailWnd", true},
        {"explorer.exe", "shell_traywnd", false},
        {"explorer.exe", "CabinetWClass", false},
        {"notepad.exe", "MSTaskListWClass", false},
        {"", "Shell_TrayWnd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_taskbar_window(c.exe, c.class_name), c.taskbar)
            << c.exe << " / " << c.class_name;
    }
}

TEST_F(SourceIdentification, ThePasteTargetLooksPastTheTaskbar) {
    history.last = kBrowser;
    EXPECT_EQ(resolve_target_app_window(source, kTaskbar), kBrowser);
    history.last = kPopup;  // takes no activation: not an application window
    history.recent = {kTaskbar, kEditorChild};
    EXPECT_EQ(resolve_target_app_window(source, kTaskbar), kEditor);
    history.recent = {};
    EXPECT_EQ(resolve_target_app_window(source, kTaskbar), kTaskbar);
    EXPECT_EQ(resolve_target_app_window(source, kEditorChild), kEditor);
    EXPECT_EQ(resolve_target_app_window(source, kPopup), kPopup);
}

TEST_F(SourceIdentification, AppWindows) {
    EXPECT_FALSE(app_window_for(source, 0).accepted);
    EXPECT_FALSE(app_window_for(source, kPopup).accepted);
    EXPECT_FALSE(app_window_for(source, kTaskbar).accepted);
    const AppWindow editor = app_window_for(source, kEditorChild);
    EXPECT_TRUE(editor.accepted);
    EXPECT_EQ(editor.root, kEditor);
    desktop.set_window_visible(kBrowser, false);
    EXPECT_FALSE(app_window_for(source, kBrowser).accepted);
}

TEST_F(SourceIdentification, ForegroundProcessName) {
    desktop.set_foreground(kEditorChild);
    EXPECT_EQ(foreground_process_name(source), "notepad.exe");
    desktop.set_foreground(kPopup);
    EXPECT_EQ(foreground_process_name(source), "");
    desktop.set_foreground(0);
    EXPECT_EQ(foreground_process_name(source), "");
    history.last = kBrowser;
    desktop.set_foreground(kTaskbar);
    EXPECT_EQ(foreground_process_name(source), "chrome.exe");
}

TEST_F(SourceIdentification, TheCaptureNamesTheForegroundItselfAndKeepsItPerSequence) {
    int hook_calls = 0;
    int token_runs = 0;
    const CaptureStartedHook hook = [&]() -> std::optional<CaptureToken> {
        ++hook_calls;
        return CaptureToken([&] { ++token_runs; });
    };
    std::optional<ClipboardSource> slot;
    desktop.set_foreground(kTaskbar);
    history.last = kBrowser;
    note_clipboard_source(source, slot, 7, hook);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->process_name, "explorer.exe");
    EXPECT_EQ(slot->sequence, 7u);

    desktop.set_foreground(kBrowser);
    note_clipboard_source(source, slot, 7, hook);
    EXPECT_EQ(slot->process_name, "explorer.exe");
    EXPECT_EQ(hook_calls, 1);

    note_clipboard_source(source, slot, 8, hook);
    EXPECT_EQ(slot->process_name, "chrome.exe");
    EXPECT_EQ(hook_calls, 2);
    EXPECT_EQ(token_runs, 0);  // the replaced source's token is dropped unrun

    desktop.set_foreground(0);
    note_clipboard_source(source, slot, 9, nullptr);
    EXPECT_EQ(slot->process_name, "");
    EXPECT_FALSE(slot->capture_token);
}

// The clipboard names its owner: a program copying behind the window in front is the source;
// the foreground stands in only for an owner the desktop cannot name, or this program.
TEST_F(SourceIdentification, TheClipboardOwnersProcessIsTheSourceWhenItIsKnown) {
    using platform::ClipboardOwner;
    desktop.set_foreground(kEditor);
    struct Case {
        const char* name;
        std::optional<ClipboardOwner> owner;
        std::string source;
    };
    const std::vector<Case> cases = {
        {"a background program", ClipboardOwner{3, false}, "chrome.exe"},
        {"a path as the executable", ClipboardOwner{5, false}, "popup-tool.exe"},
        {"nobody owns it", std::nullopt, "notepad.exe"},
        {"an owner the desktop cannot name", ClipboardOwner{0, false}, "notepad.exe"},
        {"an owner whose executable is unknown", ClipboardOwner{4, false}, "notepad.exe"},
        {"this program's own window", ClipboardOwner{3, true}, "notepad.exe"},
        {"this program's process", ClipboardOwner{1000, false}, "notepad.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int tokens = 0;
        const CaptureStartedHook hook = [&]() -> std::optional<CaptureToken> {
            ++tokens;
            return CaptureToken([] {});
        };
        std::optional<ClipboardSource> slot;
        note_clipboard_owner_source(source, slot, 3, hook, c.owner);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->process_name, c.source);
        EXPECT_EQ(slot->sequence, 3u);
        EXPECT_TRUE(slot->capture_token);
        // Noted once per number: a later owner does not rename the change.
        note_clipboard_owner_source(source, slot, 3, hook, ClipboardOwner{3, false});
        EXPECT_EQ(slot->process_name, c.source);
        EXPECT_EQ(tokens, 1);
    }
    facts.executables[1000] = "quillmarsh";
    EXPECT_EQ(clipboard_owner_process_name(source, ClipboardOwner{1000, false}), std::nullopt);
    // A black list entry for the background program matches the source it now gets.
    EXPECT_TRUE(is_process_blacklisted(*clipboard_owner_process_name(source, {{3, false}}),
                                       "keepass;Chrome"));
}

TEST(BlackList, EntriesAndMatching) {
    const std::string list = "Notepad, WINWORD.EXE\xEF\xBC\x9Bkeepass";
    const struct {
        std::string_view name;
        std::string_view list;
        bool listed;
    } cases[] = {
        {"notepad.exe", list, true},
        {"winword.exe", list, true},
        {"KeePass.exe", list, true},
        {"note.exe", "note", true},
        {"notepad.exe", "note", false},
        {"notepad.exe", "notepad\nwinword", false},
        {"notepad.exe", "notepad", true},
        {"a.exe",
         "x\xEF\xBC\x8C"
         "a;;",
         true},
        {"", "notepad", false},
        {"notepad.exe", "   ", false},
        {".exe", ".exe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_process_blacklisted(c.name, c.list), c.listed) << c.name << " in " << c.list;
    }
}

TEST(ProcessKeys, NamesTakeTheFormSearchesCompare) {
    EXPECT_EQ(source_process_key(" Xterm "), "xterm.exe");
    EXPECT_EQ(source_process_key("CHROME.EXE"), "chrome.exe");
    EXPECT_EQ(source_process_key(""), "");
    EXPECT_EQ(trim_single_exe_suffix(" app.exe.EXE "), "app.exe");
    EXPECT_EQ(trim_single_exe_suffix("app.EXE.exe"), "app");
    EXPECT_EQ(trim_single_exe_suffix("app.exe.exe"), "app.exe");
    EXPECT_EQ(trim_single_exe_suffix("app.Exe"), "app.Exe");
}

TEST(UnavailableDesktopFacts, AnswerNotAvailable) {
    const UnavailableWindowFacts facts;
    EXPECT_EQ(facts.executable_name(1).error(),
              "executable_name is not available in this process.");
    EXPECT_FALSE(facts.takes_no_activation(1));
}

}  // namespace
}  // namespace qm
