#include "core/shell/desktop/desktop_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/input/simulated/simulated_input.h"
#include "core/util/utf.h"
#include "platform/api/input_sender.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/fake_window_descriptions.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using platform::WindowDescription;
using platform::WindowId;

// The keys sent, flattened: "+XX"/"-XX" for a virtual key's press and release (hex), the
// character of a typed unit's press.
std::string typed(const std::vector<platform::SimInputBatch>& batches) {
    std::string out;
    for (const auto& batch : batches) {
        for (const auto& event : batch.events) {
            const bool up = (event.flags & platform::kKeyEventKeyUp) != 0;
            if ((event.flags & platform::kKeyEventUnicode) != 0) {
                if (!up) {
                    out += static_cast<char>(event.scan_code);
                }
                continue;
            }
            char key[8];
            std::snprintf(key, sizeof key, "%c%02X ", up ? '-' : '+', event.virtual_key);
            out += key;
        }
    }
    return out;
}

// The clock of the shell's waits, kept by the test: each pause advances it at once and lets the
// test act (a window retitled, another window put in front) at that moment.
class PlayedClock final : public InputClock {
public:
    std::chrono::steady_clock::time_point now() const override { return now_; }
    void sleep_for(std::chrono::milliseconds duration) const override {
        now_ += duration;
        ++pauses;
        if (on_pause) {
            on_pause(pauses);
        }
    }

    std::function<void(int)> on_pause;
    mutable int pauses = 0;

private:
    mutable std::chrono::steady_clock::time_point now_{};
};

// A dialog's answers to round trips; the windows asked are recorded.
class ScriptedAnswers final : public platform::WindowAnswers {
public:
    platform::WindowAnswer await_window_answer(WindowId window,
                                               std::chrono::milliseconds) override {
        asked.push_back(window);
        return asked.size() == no_answer_at ? platform::WindowAnswer::NoAnswer
                                            : platform::WindowAnswer::Answered;
    }

    // The round trip (counted from 1) that gets no answer; 0: every one is answered.
    std::size_t no_answer_at = 0;
    std::vector<WindowId> asked;
};

class DesktopShellTest : public ::testing::Test {
protected:
    static constexpr WindowId kDialog = 50;
    static constexpr WindowId kEditor = 51;
    static constexpr WindowId kOwnWindow = 52;

    DesktopShellTest() {
        // The dialog's field holds what the clipboard held when the last paste chord came (the
        // dialog has it by the first read after that chord) and serves it until an Enter opens
        // the folder and empties it.
        clipboard_->primary = [this]()
            -> std::expected<std::optional<platform::SelectionText>, platform::ClipboardError> {
            if (paste_chords() > pastes_taken_) {
                pastes_taken_ = paste_chords();
                pasted_ = clipboard_text();
            }
            if (!field_served_ || (!enter_ignored_ && entered_after_paste())) {
                return std::nullopt;
            }
            return platform::SelectionText{.owner_process = 9,
                                           .text = field_text_.value_or(pasted_)};
        };
        desktop_.add_window(platform::SimWindow{.handle = kEditor, .process_id = 9});
        desktop_.add_window(platform::SimWindow{.handle = kDialog, .process_id = 9});
        desktop_.add_window(platform::SimWindow{.handle = kOwnWindow, .process_id = kOwnProcess});
        desktop_.set_foreground(kEditor);
        descriptions_->windows[kEditor] = {.class_name = "Gedit", .title = "notes.txt"};
        descriptions_->windows[kDialog] = {
            .class_name = "Gedit", .title = "Save As", .role = "GtkFileChooserDialog"};
        descriptions_->windows[kOwnWindow] = {
            .class_name = "Quillmarsh", .title = "Save As", .dialog = true};
        descriptions_->front_to_back = {kEditor, kOwnWindow, kDialog};
    }

    DesktopShell shell() const {
        return DesktopShell(DesktopShellParts{
            .windows = desktop_.platform()->windows,
            .input = desktop_.platform()->input_sender,
            .descriptions = descriptions_,
            .opener = nullptr,
            .answers = answers_,
            .clipboard = clipboard_,
            .clipboard_writer =
                [this] {
                    return ClipboardWriter{.clipboard = clipboard_,
                                           .before_take = [this](platform::Clipboard& c) {
                                               owners_at_take_.push_back(c.owner());
                                           }};
                },
            .own_process = kOwnProcess,
            .clock = clock_});
    }

    // The text the clipboard holds now ("" when it holds none).
    std::string clipboard_text() const {
        auto read = clipboard_->sim().read_format(platform::kUnicodeTextFormat);
        if (!read || !*read) {
            return {};
        }
        std::u16string units;
        for (std::size_t at = 0; at + 1 < (*read)->size(); at += 2) {
            const auto unit =
                static_cast<char16_t>(static_cast<unsigned char>((**read)[at]) |
                                      static_cast<unsigned char>((**read)[at + 1]) << 8);
            if (unit == 0) {
                break;
            }
            units.push_back(unit);
        }
        return to_utf8(units);
    }

    // Whether the event is a press of the key (Ctrl+V is the press of V).
    static bool pressed(const platform::KeyboardInputEvent& event, std::uint32_t key) {
        return (event.flags & (platform::kKeyEventUnicode | platform::kKeyEventKeyUp)) == 0 &&
               event.virtual_key == key;
    }

    // How many paste chords were sent.
    std::size_t paste_chords() const {
        std::size_t chords = 0;
        for (const auto& batch : desktop_.sent_input()) {
            for (const auto& event : batch.events) {
                chords += pressed(event, vk::kV) ? 1 : 0;
            }
        }
        return chords;
    }

    // Whether an Enter was pressed after the last paste chord.
    bool entered_after_paste() const {
        bool entered = false;
        for (const auto& batch : desktop_.sent_input()) {
            for (const auto& event : batch.events) {
                if (pressed(event, vk::kV)) {
                    entered = false;
                } else if (pressed(event, vk::kReturn)) {
                    entered = true;
                }
            }
        }
        return entered;
    }

    static constexpr platform::ProcessId kOwnProcess = 4;
    platform::SimDesktop desktop_;
    // The dialog's answers to round trips: none, the typing settle stands in for them.
    std::shared_ptr<ScriptedAnswers> answers_;
    std::shared_ptr<test::FakeWindowDescriptions> descriptions_ =
        std::make_shared<test::FakeWindowDescriptions>();
    std::shared_ptr<PlayedClock> clock_ = std::make_shared<PlayedClock>();
    std::shared_ptr<test::FakeClipboard> clipboard_ =
        std::make_shared<test::FakeClipboard>(kOwnProcess);
    // Whether the field serves its text, and the text it holds when it is not what was typed.
    bool field_served_ = true;
    std::optional<std::string> field_text_;
    // Whether the dialog ignores Enter (one that came before it read the typed folder).
    bool enter_ignored_ = false;
    // The paste the field took last, and how many paste chords it has taken.
    std::string pasted_;
    std::size_t pastes_taken_ = 0;
    // Who owned the clipboard each time a write was about to take it (where the capture reads
    // another program's copy first).
    mutable std::vector<std::optional<platform::ClipboardOwner>> owners_at_take_;
};

TEST(DesktopShellDescriptions, FileDialogsAreToldByRoleClassOrDialogTitle) {
    struct Case {
        WindowDescription description;
        bool file_dialog;
    };
    const std::vector<Case> cases = {
        {{.class_name = "Gimp", .title = "Export Image", .role = "GtkFileChooserDialog"}, true},
        {{.class_name = "Xdg-desktop-portal-gtk", .title = "Open Files"}, true},
        {{.class_name = "App", .title = " Save As ", .dialog = true}, true},
        {{.class_name = "App", .title = "另存为", .dialog = true}, true},
        {{.class_name = "App", .title = "OPEN FILE", .dialog = true}, true},
        // The same title on a main window, and another title on a dialog, are not file dialogs.
        {{.class_name = "App", .title = "Save As"}, false},
        {{.class_name = "App", .title = "Preferences", .dialog = true}, false},
        {{.class_name = "App", .title = "Open", .role = "GtkFileChooserDialogX"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_file_dialog_description(c.description), c.file_dialog)
            << c.description.class_name << " / " << c.description.title;
    }
    // A folder goes without its final "/" (which would have the field complete the folder's
    // only entry behind it); completed to its own name with a "/", it is still that folder.
    EXPECT_EQ(dialog_field_text({"/srv/work//", false}), "/srv/work");
    EXPECT_EQ(dialog_field_text({"/", false}), "/");
    EXPECT_EQ(dialog_field_text({"/srv/a.txt", true}), "/srv/a.txt");
    EXPECT_EQ(dialog_field_readings({"/srv/work/", false}),
              (std::vector<std::string>{"/srv/work", "/srv/work/"}));
    EXPECT_EQ(dialog_field_readings({"/", false}), (std::vector<std::string>{"/"}));
    EXPECT_EQ(dialog_field_readings({"/srv/a", true}), (std::vector<std::string>{"/srv/a"}));
}

TEST_F(DesktopShellTest, FolderIsPastedIntoTheLocationFieldAndOpened) {
    ASSERT_TRUE(shell().is_file_dialog_window(kDialog));
    auto sent = shell().send_path_to_dialog(kDialog, {"/srv/work", false});
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    EXPECT_EQ(desktop_.platform()->windows->foreground_window(), kDialog);
    // The path is pasted whole, and the field read back (Ctrl+A selects its text for the read)
    // before Enter.
    EXPECT_EQ(pasted_, "/srv/work");
    EXPECT_EQ(typed(desktop_.sent_input()),
              "+11 +4C -4C -11 +11 +41 -41 -11 +11 +56 -56 -11 +11 +41 -41 -11 +0D -0D ");
    // A pause before the read and one after Enter (no round trip to wait for), then it let
    // the path go and stayed in front for the whole settle wait.
    EXPECT_EQ(clock_->pauses, 2 + kFileDialogSettleWait / kShellPollInterval);
}

// GTK's field ignores an Enter that comes before it has read the folder typed into it: the
// dialog stays where it was and its field keeps the path. That is no success, and Enter is not
// sent again (in a field emptied by the first one, it would answer the dialog).
TEST_F(DesktopShellTest, AnEnterTheFieldIgnoresIsNoSuccessAndIsNotRepeated) {
    enter_ignored_ = true;
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/work", false}),
              std::unexpected(DialogStop::NotAccepted));
    const std::string keys = typed(desktop_.sent_input());
    EXPECT_EQ(keys.find("+0D"), keys.rfind("+0D")) << keys;
    EXPECT_NE(keys.find("+0D"), std::string::npos) << keys;
    EXPECT_GE(clock_->now() - std::chrono::steady_clock::time_point{}, kDialogFolderWait);
}

// A dialog that answers round trips is asked after each step (the Ctrl+A of the read-back of the
// pasted path, Enter); one that stops answering at any of them is busy, and before Enter gets
// none.
TEST_F(DesktopShellTest, EachStepWaitsForTheDialogsAnswerAndAHungDialogIsBusy) {
    answers_ = std::make_shared<ScriptedAnswers>();
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/work", false}), true);
    EXPECT_EQ(answers_->asked, (std::vector<WindowId>{kDialog, kDialog}));

    for (const std::size_t hang_at : {1u, 2u}) {
        SCOPED_TRACE(hang_at);
        const std::size_t sent_before = desktop_.sent_input().size();
        answers_->asked.clear();
        answers_->no_answer_at = hang_at;
        EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/work", false}),
                  std::unexpected(DialogStop::Busy));
        const auto sent = desktop_.sent_input();
        const std::string keys =
            typed({sent.begin() + static_cast<std::ptrdiff_t>(sent_before), sent.end()});
        EXPECT_EQ(keys.find("+0D") != std::string::npos, hang_at == 2) << keys;
        EXPECT_EQ(answers_->asked.size(), hang_at);
    }
}

TEST_F(DesktopShellTest, AnotherProgramInFrontDuringTheSettleWaitIsNoFailure) {
    constexpr WindowId kOther = 54;
    desktop_.add_window(platform::SimWindow{.handle = kOther, .process_id = 77});
    clock_->on_pause = [this](int pause) {
        if (pause == 2) {
            desktop_.set_foreground(kOther);
        }
    };
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/work", false}), true);
}

// A desktop opener whose file manager and portal are there or not, recording the calls.
class ScriptedOpener final : public platform::DesktopOpener {
public:
    Expected<void, std::string> show_folders(std::span<const std::string>) override { return {}; }
    Expected<void, std::string> show_items(std::span<const std::string>) override {
        if (show_refusal)
            return std::unexpected(*show_refusal);
        return {};
    }
    Expected<void, std::string> show_item_properties(std::span<const std::string> items) override {
        calls.push_back("properties " + items.front());
        return {};
    }
    Expected<void, std::string> choose_application(std::string_view path) override {
        calls.push_back("choose " + std::string(path));
        return {};
    }
    bool has_file_manager() const override { return file_manager; }
    bool has_application_chooser() const override { return portal; }
    std::optional<platform::ProcessId> file_manager_process() const override {
        return std::nullopt;
    }
    Expected<void, std::string> open_default(std::string_view) override {
        if (open_refusal)
            return std::unexpected(*open_refusal);
        return {};
    }
    Expected<void, std::string> move_to_trash(std::string_view) override { return {}; }

    bool file_manager = false;
    bool portal = false;
    std::optional<std::string> open_refusal;
    std::optional<std::string> show_refusal;
    std::vector<std::string> calls;
};

// Properties and the application chooser go to the file manager and the portal, offered only
// while they are there; without a portal the chooser says so and nothing is called.
TEST(DesktopShellVerbs, PropertiesAndTheChooserGoToTheFileManagerAndThePortal) {
    auto opener = std::make_shared<ScriptedOpener>();
    const DesktopShell shell(DesktopShellParts{.opener = opener});
    EXPECT_EQ(shell.offered_file_verbs(), DesktopFileVerbs{});
    const auto refused = shell.choose_application("/srv/a.txt");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("No desktop portal"), std::string::npos) << refused.error();
    {
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        const auto refused_in_chinese = shell.choose_application("/srv/a.txt");
        ASSERT_FALSE(refused_in_chinese.has_value());
        EXPECT_TRUE(refused_in_chinese.error().starts_with("会话总线上没有桌面门户"))
            << refused_in_chinese.error();
    }
    EXPECT_TRUE(opener->calls.empty());

    opener->file_manager = true;
    opener->portal = true;
    EXPECT_EQ(shell.offered_file_verbs(),
              (DesktopFileVerbs{.item_properties = true, .application_chooser = true}));
    EXPECT_TRUE(shell.choose_application("/srv/a.txt").has_value());
    EXPECT_TRUE(shell.show_item_properties("/srv/b c").has_value());
    EXPECT_EQ(opener->calls,
              (std::vector<std::string>{"choose /srv/a.txt", "properties /srv/b c"}));

    const DesktopShell without(DesktopShellParts{});
    EXPECT_EQ(without.offered_file_verbs(), DesktopFileVerbs{});
    EXPECT_FALSE(without.show_item_properties("/srv/b").has_value());
}

// The opener's reasons reach the user whole in the UI language: the target, and the reasons the
// opener words itself (no opener program, its exit status, a signal) translated.
TEST(DesktopShellVerbs, AFailedOpenIsToldInTheUiLanguage) {
    auto opener = std::make_shared<ScriptedOpener>();
    const DesktopShell shell(DesktopShellParts{.opener = opener});
    struct Case {
        std::string reason;
        std::string english;
        std::string chinese;
    };
    const std::vector<Case> cases = {
        {std::string(platform::kDefaultOpenerMissing),
         "Could not open \u201c/srv/p.png\u201d: xdg-open was not found",
         "无法打开“/srv/p.png”：找不到 xdg-open 程序"},
        {"xdg-open ended with status 4",
         "Could not open \u201c/srv/p.png\u201d: xdg-open ended with status 4",
         "无法打开“/srv/p.png”：xdg-open 退出，状态为 4"},
        {"xdg-open was stopped by a signal",
         "Could not open \u201c/srv/p.png\u201d: xdg-open was stopped by a signal",
         "无法打开“/srv/p.png”：xdg-open 被信号终止"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        opener->open_refusal = c.reason;
        {
            const test::ScopedProcessLanguage english(UiLanguageCode::English);
            EXPECT_EQ(shell.open_target("/srv/p.png"), std::unexpected(c.english));
        }
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(shell.open_target("/srv/p.png"), std::unexpected(c.chinese));
    }
}

// A reveal that no file manager takes and whose folder cannot be opened either names both
// failures, joined in the UI language.
TEST(DesktopShellVerbs, ARevealThatFailsTwiceNamesBothFailures) {
    auto opener = std::make_shared<ScriptedOpener>();
    const DesktopShell shell(DesktopShellParts{.opener = opener});
    opener->show_refusal = "no file manager answered";
    opener->open_refusal = std::string(platform::kDefaultOpenerMissing);
    EXPECT_EQ(
        shell.reveal_item("/srv/p.png"),
        std::unexpected(std::string("no file manager answered; Could not open \u201c/srv\u201d: "
                                    "xdg-open was not found")));
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(shell.reveal_item("/srv/p.png"),
              std::unexpected(
                  std::string("no file manager answered；无法打开“/srv”：找不到 xdg-open 程序")));
}

TEST(DesktopShellDescriptions, FileManagerWindowsAndTheirTitles) {
    EXPECT_TRUE(is_file_manager_description({.class_name = "Thunar", .title = "work - Thunar"}));
    EXPECT_TRUE(is_file_manager_description({.class_name = "org.gnome.Nautilus"}));
    EXPECT_TRUE(is_file_manager_description({.class_name = "dolphin"}));
    // A file manager's dialog (its preferences, a copy's progress) is not one of its windows.
    EXPECT_FALSE(is_file_manager_description({.class_name = "Thunar", .dialog = true}));
    EXPECT_FALSE(is_file_manager_description({.class_name = "Gedit", .title = "work"}));

    struct Case {
        std::string title;
        std::string folder;
        bool shows;
    };
    const std::vector<Case> cases = {
        {"work - Thunar", "/srv/work", true},
        {"/srv/work - Thunar", "/srv/work", true},
        {" work ", "/srv/work", true},
        {"/srv/work", "/srv/work", true},
        {"work \u2014 Dolphin", "/srv/work", true},
        {"My Files – PCManFM", "/home/u/My Files", true},
        {"中文 - Thunar", "/srv/中文", true},
        // Another folder whose name begins alike, or the folder's parent.
        {"workshop - Thunar", "/srv/work", false},
        {"srv - Thunar", "/srv/work", false},
        {"", "/srv/work", false},
        {"work", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_manager_title_shows(c.title, c.folder), c.shows)
            << c.title << " / " << c.folder;
    }
}

// A file manager window is steered through its location field: Ctrl+L, Ctrl+A, the folder and
// Enter, and it counts only once its title names the folder.
TEST_F(DesktopShellTest, FileManagerWindowIsSteeredAndSeenShowingTheFolder) {
    static constexpr WindowId kFiles = 60;
    desktop_.add_window(platform::SimWindow{.handle = kFiles, .process_id = 12});
    descriptions_->windows[kFiles] = {.class_name = "Thunar", .title = "srv - Thunar"};
    EXPECT_TRUE(shell().is_file_manager_window(kFiles));
    EXPECT_FALSE(shell().is_file_manager_window(kEditor));

    clock_->on_pause = [this](int pause) {
        if (pause == 3) {
            descriptions_->windows[kFiles].title = "a b - Thunar";
        }
    };
    EXPECT_TRUE(shell().navigate_shell_window(kFiles, "/srv/a b"));
    EXPECT_EQ(desktop_.platform()->windows->foreground_window(), kFiles);
    EXPECT_EQ(typed(desktop_.sent_input()), "+11 +4C -4C -11 +11 +41 -41 -11 /srv/a b+0D -0D ");
    // The pause before Enter and two looks at the title.
    EXPECT_EQ(clock_->pauses, 3);
}

TEST_F(DesktopShellTest, FileManagerWindowThatNeverShowsTheFolderOrGoesAwayIsNotSteered) {
    static constexpr WindowId kFiles = 60;
    desktop_.add_window(platform::SimWindow{.handle = kFiles, .process_id = 12});
    descriptions_->windows[kFiles] = {.class_name = "Thunar", .title = "srv - Thunar"};
    EXPECT_FALSE(shell().navigate_shell_window(kFiles, "/srv/work"));
    EXPECT_EQ(clock_->pauses, 1 + kFileManagerNavigationWait / kShellPollInterval);

    clock_->pauses = 0;
    clock_->on_pause = [this](int pause) {
        if (pause == 2) {
            descriptions_->windows.erase(kFiles);
        }
    };
    EXPECT_FALSE(shell().navigate_shell_window(kFiles, "/srv/work"));

    desktop_.remove_window(kFiles);
    const std::size_t sent = desktop_.sent_input().size();
    EXPECT_FALSE(shell().navigate_shell_window(kFiles, "/srv/work"));
    EXPECT_EQ(desktop_.sent_input().size(), sent);
}

TEST_F(DesktopShellTest, FileIsFilledInWithoutConfirming) {
    auto sent = shell().send_path_to_dialog(kDialog, {"/srv/a.txt", true});
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, true);
    EXPECT_EQ(pasted_, "/srv/a.txt");
    EXPECT_EQ(typed(desktop_.sent_input()),
              "+11 +4C -4C -11 +11 +41 -41 -11 +11 +56 -56 -11 +11 +41 -41 -11 ");
}

// The user's copy (another program's, in two formats) is read before the paste and put back,
// every format, once the field has the path; the paste itself is the program's own write. A copy
// the user makes while the path is on its way stays.
TEST_F(DesktopShellTest, TheUsersClipboardComesBackAfterThePaste) {
    const std::vector<platform::ClipboardEntry> copy = {
        {std::string(platform::kUnicodeTextFormat), std::string("o\0k\0\0\0", 6)},
        {"text/html", "<b>ok</b>"}};
    clipboard_->sim().copy_from(30, copy);
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/a.txt", true}), true);
    EXPECT_EQ(pasted_, "/srv/a.txt");
    EXPECT_EQ(clipboard_text(), "ok");
    EXPECT_EQ(clipboard_->sim().read_format("text/html").value_or(std::nullopt),
              std::optional<std::string>("<b>ok</b>"));
    EXPECT_EQ(clipboard_->owner(), (platform::ClipboardOwner{kOwnProcess, true}));
    // The paste waited for the capture while the user's copy was still there.
    ASSERT_EQ(owners_at_take_.size(), 2u);
    EXPECT_EQ(owners_at_take_.front(), (platform::ClipboardOwner{30, false}));

    // The user copies while the dialog reads the field: that copy is the one left.
    const std::vector<platform::ClipboardEntry> later = {
        {std::string(platform::kUnicodeTextFormat), std::string("n\0e\0w\0\0\0", 8)}};
    clipboard_->sim().copy_from(30, copy);
    bool copied = false;
    const auto old_primary = clipboard_->primary;
    clipboard_->primary = [&, old_primary]() {
        auto read = old_primary();
        if (!copied) {
            copied = true;
            clipboard_->sim().copy_from(31, later);
        }
        return read;
    };
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/b.txt", true}), true);
    EXPECT_EQ(pasted_, "/srv/b.txt");
    EXPECT_EQ(clipboard_text(), "new");
    EXPECT_EQ(clipboard_->sim().read_format("text/html").value_or(std::nullopt), std::nullopt);
}

// A clipboard that cannot be read whole (its owner fails a format) is not replaced: nothing is
// pasted or pressed, and the dialog is said to be busy.
TEST_F(DesktopShellTest, AClipboardThatCannotBeReadWholeIsLeftAndNothingIsSent) {
    clipboard_->sim().copy_from(
        30, {{std::string(platform::kUnicodeTextFormat), std::string("o\0k\0\0\0", 6)},
             {"text/html", "<b>ok</b>"}});
    clipboard_->failing_format = "text/html";
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/work", false}),
              std::unexpected(DialogStop::Busy));
    EXPECT_TRUE(desktop_.sent_input().empty());
    EXPECT_EQ(clipboard_->owner(), (platform::ClipboardOwner{30, false}));
}

// The field's completion may add a "/" to the folder's name: still that folder. A field that
// completed another name behind it (the folder's only entry) would open that one: no Enter.
TEST_F(DesktopShellTest, AFolderCompletedWithItsSlashOpensAndOneCompletedFurtherIsRefused) {
    field_text_ = "/srv/work/";
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/work", false}), true);
    field_text_ = "/srv/work/inside/";
    const std::size_t sent_before = desktop_.sent_input().size();
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/work", false}),
              std::unexpected(DialogStop::NotAccepted));
    const auto sent = desktop_.sent_input();
    const std::string keys =
        typed({sent.begin() + static_cast<std::ptrdiff_t>(sent_before), sent.end()});
    EXPECT_EQ(keys.find("+0D"), std::string::npos) << keys;
}

// Without the program's clipboard writes no path can be pasted: no dialog is steered (the caller
// goes on to the file manager) and nothing is sent.
TEST_F(DesktopShellTest, WithoutClipboardWritesNoDialogIsSteered) {
    const DesktopShell without(DesktopShellParts{.windows = desktop_.platform()->windows,
                                                 .input = desktop_.platform()->input_sender,
                                                 .descriptions = descriptions_,
                                                 .clipboard = clipboard_,
                                                 .own_process = kOwnProcess,
                                                 .clock = clock_});
    EXPECT_EQ(without.send_path_to_dialog(kDialog, {"/srv/work", false}), false);
    EXPECT_TRUE(desktop_.sent_input().empty());
}

// A line break or a tab in a path would act as Enter or move on in the middle of it: such a path
// is not sent at all.
TEST_F(DesktopShellTest, PathWithAControlCharacterIsNotTyped) {
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/a\nb", false}),
              std::unexpected(DialogStop::NotAccepted));
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv/a\tb.txt", true}),
              std::unexpected(DialogStop::NotAccepted));
    static constexpr WindowId kFiles = 60;
    desktop_.add_window(platform::SimWindow{.handle = kFiles, .process_id = 12});
    descriptions_->windows[kFiles] = {.class_name = "Thunar", .title = "srv - Thunar"};
    EXPECT_FALSE(shell().navigate_shell_window(kFiles, "/srv/a\rb"));
    EXPECT_TRUE(desktop_.sent_input().empty());
}

TEST_F(DesktopShellTest, DialogThatWentAwayIsBusy) {
    desktop_.remove_window(kDialog);
    EXPECT_FALSE(shell().is_file_dialog_window(kDialog));
    EXPECT_EQ(shell().send_path_to_dialog(kDialog, {"/srv", false}),
              std::unexpected(DialogStop::Busy));
    EXPECT_TRUE(desktop_.sent_input().empty());
}

TEST_F(DesktopShellTest, TheDialogInFrontElseTheTopmostOpenOneOfAnotherProgram) {
    EXPECT_EQ(shell().find_file_dialog(), std::optional<std::uint64_t>(kDialog));
    // The program's own window is never taken, even in front.
    desktop_.set_foreground(kOwnWindow);
    EXPECT_FALSE(shell().is_file_dialog_window(kOwnWindow));
    EXPECT_EQ(shell().find_file_dialog(), std::optional<std::uint64_t>(kDialog));

    desktop_.set_window_visible(kDialog, false);
    EXPECT_EQ(shell().find_file_dialog(), std::nullopt);
}

}  // namespace
}  // namespace qm
