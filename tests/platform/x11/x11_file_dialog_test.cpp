// File dialogs of other programs on the live X11 desktop: how a window describes itself (class,
// title, role, dialog type, set with xprop as a toolkit sets them) and what the shell desktop
// sends a dialog, witnessed by an xterm standing in for the dialog with `cat > FILE`: the
// location chord (Ctrl+L, a form feed to cat), the select-all chord (Ctrl+A), the paste of the
// folder path and Enter arrive in that order, and the dialog is brought in front of the window
// the user was in. Then a real GTK file dialog (tests/support/gtk_file_dialog.py) is steered to a
// folder whose name has a space and non-ASCII letters, and reports the folder it shows, also when
// it handles each key well after it came; GTK's Open and Save dialogs take files' and folders'
// paths whole, where their completion would splice names into a typed one, and the user's
// clipboard comes back; the dialog answers a ping once it has handled the keys before it, an
// xterm takes none, and a stopped dialog gives no answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/clipboard/write/clipboard_payload.h"
#include "core/input/simulated/simulated_input.h"
#include "core/shell/desktop/desktop_shell.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window_descriptions.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

// The GTK test dialog on `start`: an open dialog, or a save dialog that proposes "report.txt",
// handling its keys `key_delay_ms` late. It writes its location field's folder to `witness`.
std::unique_ptr<test::ChildProcess> start_gtk_dialog(const std::filesystem::path& witness,
                                                     const std::filesystem::path& start,
                                                     bool save = false, int key_delay_ms = 0) {
    std::vector<std::string> args = {
        "/usr/bin/python3", std::string(QM_SOURCE_DIR) + "/tests/support/gtk_file_dialog.py",
        "--witness",        witness.string(),
        "--start",          start.string(),
        "--key-delay",      std::to_string(key_delay_ms)};
    if (save) {
        args.insert(args.end(), {"--save", "report.txt"});
    }
    return std::make_unique<test::ChildProcess>(
        std::move(args),
        std::vector<std::string>{"NO_AT_BRIDGE=1", "GDK_BACKEND=x11", "GSETTINGS_BACKEND=memory"});
}

// The dialog's window, as the script's first line names it once mapped; 0 when it names none.
platform::WindowId mapped_dialog(test::ChildProcess& peer) {
    const std::string mapped = peer.read_line();
    EXPECT_TRUE(mapped.starts_with("mapped ")) << mapped;
    return mapped.starts_with("mapped ") ? std::stoull(mapped.substr(7)) : 0;
}

// The shell as the live program makes it: the path pasted through the program's own clipboard
// writes (on the calling thread here, where no capture runs).
DesktopShell live_dialog_shell(const platform::x11::X11Desktop& x11) {
    return DesktopShell(DesktopShellParts{
        .windows = x11.windows,
        .input = x11.platform->input_sender,
        .descriptions =
            std::make_shared<platform::x11::X11WindowDescriptions>(x11.windows->connection()),
        .opener = nullptr,
        .answers = x11.windows,
        .clipboard = x11.platform->clipboard,
        .clipboard_writer =
            [clipboard = x11.platform->clipboard] {
                return ClipboardWriter{.clipboard = clipboard};
            },
        .own_process = static_cast<platform::ProcessId>(getpid())});
}

TEST(X11FileDialog, DialogIsDescribedFoundAndTypedInto) {
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(x11) << x11.error();
    auto descriptions =
        std::make_shared<platform::x11::X11WindowDescriptions>(x11->windows->connection());

    test::TempFolder folder;
    test::CheckedXterm dialog(
        {.klass = "QmFileDialog", .title = "Save As", .cat_into = folder.path() / "typed"});
    const std::string id = dialog.window_text();
    test::run("xprop -id " + id +
              " -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DIALOG");
    test::run("xprop -id " + id + " -f WM_WINDOW_ROLE 8s -set WM_WINDOW_ROLE GtkFileChooserDialog");
    test::CheckedXterm editor({.klass = "QmEditor", .title = "notes"});

    const auto described = descriptions->describe_window(dialog.window());
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(described->class_name, "QmFileDialog");
    EXPECT_EQ(described->title, "Save As");
    EXPECT_EQ(described->role, "GtkFileChooserDialog");
    EXPECT_TRUE(described->dialog);
    const auto plain = descriptions->describe_window(editor.window());
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->dialog);
    EXPECT_EQ(plain->role, "");

    const auto windows = descriptions->top_level_windows();
    const auto editor_at = std::ranges::find(windows, editor.window());
    const auto dialog_at = std::ranges::find(windows, dialog.window());
    ASSERT_NE(editor_at, windows.end());
    ASSERT_NE(dialog_at, windows.end());
    EXPECT_LT(editor_at, dialog_at) << "the editor was activated last and stands in front";

    const DesktopShell shell = live_dialog_shell(*x11);
    ASSERT_EQ(x11->windows->foreground_window(), editor.window());
    EXPECT_EQ(shell.find_file_dialog(), std::optional<std::uint64_t>(dialog.window()));
    // A terminal serves no selection for its "field": the path was pasted and the field opened,
    // but nothing says the dialog took it.
    const auto sent = shell.send_path_to_dialog(dialog.window(), {"/srv/work", false});
    EXPECT_EQ(sent, std::unexpected(DialogStop::Unconfirmed));
    EXPECT_EQ(x11->windows->foreground_window(), dialog.window());

    InputDesktop input;
    input.target.windows = x11->windows;
    input.sender = x11->platform->input_sender;
    const auto ended = send_key_chord(input, 'D', true, false);
    ASSERT_TRUE(ended) << ended.error();
    // Ctrl+L, Ctrl+A, the paste chord (Ctrl+V, the terminal's literal-next key: nothing of it
    // arrives), the Ctrl+A that selects the field to read it back, Enter. The path went through
    // the clipboard, which held nothing before and so holds the path now.
    EXPECT_EQ(dialog.typed_after_end(), "\f\x01\x01\n");
    EXPECT_EQ(test::checked_output("xclip -selection clipboard -o"), "/srv/work");
}

// The GTK dialog of another program: started in one folder, told apart as a file dialog by
// what GTK sets on its window, steered to another folder through its location field; the
// dialog itself reports the folder it then shows, and it is still open (a folder path with
// Enter opens the folder, it does not answer the dialog). The field is read back through the
// PRIMARY selection it serves, and its field is seen to let the path go as it opens the folder,
// so the result is a confirmed one. A dialog that handles every key late (as on a busy machine)
// is waited for, step by step.
TEST(X11FileDialog, GtkFileDialogIsSteeredToTheFolder) {
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(x11) << x11.error();
    const DesktopShell shell = live_dialog_shell(*x11);

    test::TempFolder folder;
    const std::filesystem::path root = std::filesystem::canonical(folder.path());
    const std::filesystem::path start = root / "start";
    const std::filesystem::path target = root / "报告 2026 a";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(target);
    const std::filesystem::path witness = root / "folder.txt";

    struct Case {
        bool save;
        int key_delay_ms;
    };
    for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 30}, Case{true, 30}}) {
        const bool save = c.save;
        SCOPED_TRACE(std::string(save ? "save dialog" : "open dialog") + ", keys " +
                     std::to_string(c.key_delay_ms) + " ms late");
        std::filesystem::remove(witness);
        auto peer = start_gtk_dialog(witness, start, save, c.key_delay_ms);
        const platform::WindowId dialog = mapped_dialog(*peer);
        ASSERT_NE(dialog, 0u);
        ASSERT_TRUE(test::wait_for_file_content(witness, start.string()))
            << test::file_content(witness);

        ASSERT_TRUE(shell.is_file_dialog_window(dialog));
        EXPECT_EQ(shell.find_file_dialog(), std::optional<std::uint64_t>(dialog));
        const auto sent = shell.send_path_to_dialog(dialog, {target.string(), false});
        ASSERT_TRUE(sent.has_value());
        EXPECT_TRUE(*sent);
        EXPECT_TRUE(test::wait_for_file_content(witness, target.string()))
            << test::file_content(witness);
        EXPECT_TRUE(shell.is_file_dialog_window(dialog));
    }
}

// Whole paths into GTK's Open and Save dialogs, as the user reveals a file, then a folder, then
// the file again in the same dialog. The folder holds one entry only and has a neighbour whose
// name begins with its own, so a field that completes what it is given halfway would take in a
// neighbour's or the entry's name (GTK's completes a folder path ending in "/" with the
// folder's only entry). The second path comes while the field holds the first one and has the
// focus, where GTK's Open dialog takes Ctrl+L for closing the field. The dialog reports the
// folder it shows; a file's path is left in the field, and the user's Enter answers the dialog
// with that file. Another client's copy, in two formats, is on the clipboard before and after
// each path, every format as it was.
TEST(X11FileDialog, GtkFileDialogTakesWholePathsAndTheClipboardComesBack) {
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(x11) << x11.error();
    auto user = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(user) << user.error();
    const DesktopShell shell = live_dialog_shell(*x11);
    InputDesktop input;
    input.target.windows = x11->windows;
    input.sender = x11->platform->input_sender;

    test::TempFolder folder;
    const std::filesystem::path root = std::filesystem::canonical(folder.path());
    const std::filesystem::path start = root / "start";
    const std::filesystem::path target = root / "报告 2026 a";
    const std::filesystem::path file = root / "笔记" / "周报 1.txt";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(target / "inside");
    std::filesystem::create_directories(root / "报告 2026 ab");
    std::filesystem::create_directories(file.parent_path());
    for (const auto& written : {file, file.parent_path() / "周报 10.txt"}) {
        std::ofstream(written) << "x";
    }
    const std::filesystem::path witness = root / "dialog.txt";
    const std::string copied = "the user's copy";
    const std::string copied_html = "<b>the user's copy</b>";
    const auto copy = [&] {
        auto taken = user->platform->clipboard->write(
            {{std::string(platform::kUnicodeTextFormat), utf16le_nul_bytes(copied)},
             {"text/html", copied_html}},
            std::nullopt);
        ASSERT_TRUE(taken) << taken.error().message;
    };
    const auto expect_copy_back = [&](const std::string& targets) {
        EXPECT_EQ(test::checked_output("xclip -selection clipboard -o -t TARGETS"), targets);
        EXPECT_EQ(test::checked_output("xclip -selection clipboard -o -t UTF8_STRING"), copied);
        EXPECT_EQ(test::checked_output("xclip -selection clipboard -o -t text/html"), copied_html);
    };

    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save dialog" : "open dialog");
        std::filesystem::remove(witness);
        auto peer = start_gtk_dialog(witness, start, save);
        const platform::WindowId dialog = mapped_dialog(*peer);
        ASSERT_NE(dialog, 0u);
        ASSERT_TRUE(test::wait_for_file_content(witness, start.string()))
            << test::file_content(witness);
        copy();
        const std::string targets =
            test::checked_output("xclip -selection clipboard -o -t TARGETS");

        for (const DialogTarget& sent_target :
             {DialogTarget{file.string(), true}, DialogTarget{target.string(), false},
              DialogTarget{file.string(), true}}) {
            SCOPED_TRACE(sent_target.path);
            const auto sent = shell.send_path_to_dialog(dialog, sent_target);
            ASSERT_TRUE(sent.has_value()) << "stopped: " << static_cast<int>(sent.error());
            EXPECT_TRUE(*sent);
            if (!sent_target.names_file) {
                EXPECT_TRUE(test::wait_for_file_content(witness, target.string()))
                    << test::file_content(witness);
                EXPECT_TRUE(shell.is_file_dialog_window(dialog));
            }
            expect_copy_back(targets);
        }
        // The user's Enter. GTK drops one that comes before it has read the file's folder
        // (nothing shows when it has), so it is pressed until the dialog answers.
        const std::string answer = "response -3\n" + file.string();
        EXPECT_TRUE(test::poll_until([&] {
            if (test::file_content(witness) == answer) {
                return true;
            }
            if (send_key_chord(input, vk::kReturn, false, false)) {
                (void)x11->windows->await_window_answer(dialog, std::chrono::seconds(5));
            }
            return test::file_content(witness) == answer;
        })) << test::file_content(witness);
    }
}

// A ping is answered by a GTK window, which lists it among its protocols; an xterm lists none; a
// dialog whose process is stopped gives no answer within the limit.
TEST(X11FileDialog, AWindowAnswersAPingOnlyWhileItsProgramRuns) {
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(x11) << x11.error();
    test::TempFolder folder;
    const std::filesystem::path witness = folder.path() / "folder.txt";
    auto peer = start_gtk_dialog(witness, folder.path());
    const platform::WindowId dialog = mapped_dialog(*peer);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(x11->windows->await_window_answer(dialog, std::chrono::seconds(10)),
              platform::WindowAnswer::Answered);
    test::CheckedXterm xterm({.klass = "QmEditor", .title = "notes"});
    EXPECT_EQ(x11->windows->await_window_answer(xterm.window(), std::chrono::seconds(10)),
              platform::WindowAnswer::Unsupported);

    ASSERT_EQ(::kill(peer->pid(), SIGSTOP), 0);
    EXPECT_EQ(x11->windows->await_window_answer(dialog, std::chrono::milliseconds(300)),
              platform::WindowAnswer::NoAnswer);
    // Once it runs again it answers the next one, not taking the first one's late answer for it.
    ASSERT_EQ(::kill(peer->pid(), SIGCONT), 0);
    EXPECT_EQ(x11->windows->await_window_answer(dialog, std::chrono::seconds(10)),
              platform::WindowAnswer::Answered);
}

}  // namespace
}  // namespace qm
