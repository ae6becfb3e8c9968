/*
 * Checks the chain that brings a path to the window a user came from: the given file dialog, the
 * dialog in front, a file manager window, and at last the shell open. The fixture's fake desktop
 * writes each question and action to one log, and the tests compare that log to prove both the
 * order of the steps and where the chain stops. Further tests cover reopening closed folders from
 * the history in the store, and the functions that turn raw text into an open target, a dialog
 * target or a folder. Answers are set in fixture fields before a call, and the log is cleared
 * between calls that are compared on their own.
 */
#include "core/shell/service/open_in_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/store/store_connection.h"
#include "tests/core/shell/service/files_test_host.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A host whose desktop logs every question and answers what the test set: which windows are
// file dialogs or file manager windows, what a dialog does with a path, which dialog is in
// front, whether the file manager takes a folder and whether opening works.
class OpenInWindow : public ::testing::Test {
protected:
    // The callbacks read the fixture's fields when they run, not when they are installed, so a
    // test can change an answer between two calls. Each logs before it answers, so refused and
    // failed attempts show up too.
    void SetUp() override {
        auto& desktop = *files_.fakes.shell_desktop;
        desktop.on_is_file_dialog_window = [this](std::uint64_t window) {
            log_.push_back("is-dialog " + std::to_string(window));
            return window == kDialog || window == kOtherDialog;
        };
        desktop.on_find_file_dialog = [this]() -> std::optional<std::uint64_t> {
            log_.push_back("find-dialog");
            return front_dialog_;
        };
        // Three outcomes steer the chain: an error ends it, true means the dialog took the path,
        // false lets the next step try. The log also records whether the target names a file or a
        // folder.
        desktop.on_send_path_to_dialog =
            [this](std::uint64_t dialog, const DialogTarget& target) -> Expected<bool, DialogStop> {
            log_.push_back("send " + std::to_string(dialog) + " " + target.path +
                           (target.names_file ? " file" : " folder"));
            // The error is looked at first, so it wins even over a dialog that would take the
            // path.
            if (dialog_error_) {
                return std::unexpected(*dialog_error_);
            }
            return dialog == dialog_that_takes_;
        };
        desktop.on_is_file_manager_window = [this](std::uint64_t window) {
            log_.push_back("is-file-manager " + std::to_string(window));
            return window == kFileManager;
        };
        desktop.on_navigate_shell_window = [this](std::uint64_t window, std::string_view folder) {
            log_.push_back("navigate " + std::to_string(window) + " " + std::string(folder));
            return file_manager_takes_;
        };
        desktop.on_open_target = [this](std::string_view target) -> Expected<void, std::string> {
            log_.push_back("open " + std::string(target));
            if (open_error_) {
                return std::unexpected(*open_error_);
            }
            return {};
        };
    }

    // Fetched from the host at each call, since use_store_with_closed_folders installs the shell
    // context anew.
    const ShellContext& shell() const { return *files_.host.services->shell; }

    // Records closed folders, newest first in the argument. An empty list leaves a store without
    // records, which is a different case from having no store.
    void use_store_with_closed_folders(const std::vector<std::string>& newest_first) {
        auto store = open_store_connection(work_.root / "userdata.db");
        // ASSERT_TRUE leaves its function with a plain return, so this helper has to return void.
        ASSERT_TRUE(store.has_value());
        std::int64_t time = 1000;
        // Walking the list backwards gives the oldest folder the smallest time: for {work, older},
        // older gets 1000 and work 1001.
        for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) {
            test::exec_sql(store->handle(), "INSERT INTO explorer_record VALUES ('" + *it + "', " +
                                                std::to_string(time++) + ");");
        }
        // The store goes into the host first, because the context installed next is made from that
        // host.
        files_.host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*store));
        test::install_shell_test_context(files_.host);
    }

    // Distinct handles that show up as numbers in the log. kEditor is neither a dialog nor a file
    // manager window, so it stands for any other program.
    static constexpr WindowHandle kDialog = 7;
    static constexpr WindowHandle kOtherDialog = 8;
    static constexpr WindowHandle kFileManager = 20;
    static constexpr WindowHandle kEditor = 30;

    // Must stay declared before work_, whose initializer uses this host's folder; members are
    // initialized in declaration order.
    test::FilesHost files_;
    test::WorkFolder work_ = test::make_work_folder(files_.folder);
    std::vector<std::string> log_;
    std::optional<std::uint64_t> front_dialog_;
    // None of the test windows has the handle 0, so by default no dialog takes a path.
    std::uint64_t dialog_that_takes_ = 0;
    std::optional<DialogStop> dialog_error_;
    bool file_manager_takes_ = true;
    std::optional<std::string> open_error_;
};

TEST_F(OpenInWindow, BlankPathDoesNothing) {
    // The blank text is caught before the window is looked at: even the dialog question is missing
    // from the log.
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, " \t ", kDialog).has_value());
    EXPECT_TRUE(log_.empty());
}

TEST_F(OpenInWindow, GivenDialogThatTakesThePathEndsIt) {
    dialog_that_takes_ = kDialog;
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.folder.string() + "/", kDialog));
    // The trailing slash given above is gone from the path the dialog receives. The log is
    // compared whole, so the repeated dialog question belongs to the expected sequence, and
    // nothing may follow the successful send.
    EXPECT_EQ(log_, (std::vector<std::string>{"is-dialog 7", "is-dialog 7",
                                              "send 7 " + work_.folder.string() + " folder"}));
}

TEST_F(OpenInWindow, DialogInFrontIsTriedWhenTheGivenOneDidNotTakeIt) {
    front_dialog_ = kOtherDialog;
    dialog_that_takes_ = kOtherDialog;
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.file.string(), kDialog));
    // Dialog 7 answers false, which is no error, so the search for the one in front follows. The
    // dialog found there gets the path without being asked whether it is a dialog.
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "is-dialog 7", "is-dialog 7", "send 7 " + work_.file.string() + " file",
                        "find-dialog", "send 8 " + work_.file.string() + " file"}));
}

TEST_F(OpenInWindow, DialogsThatTakeNothingFallBackToTheShellOpen) {
    front_dialog_ = kOtherDialog;
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.file.string(), kDialog));
    ASSERT_GE(log_.size(), 2u);
    EXPECT_EQ(log_.back(), "open " + work_.file.string());
    // After both dialogs decline, the given window is still asked whether it is a file manager's
    // before the shell opens the path.
    EXPECT_EQ(log_[log_.size() - 2], "is-file-manager 7");
}

TEST_F(OpenInWindow, DialogErrorEndsWithoutOpening) {
    // An error differs from a dialog that merely declines: the last log entry stays the send, with
    // no search for another dialog and no shell open.
    dialog_error_ = DialogStop::Busy;
    files_.desktop.set_ui_language("zh-CN");
    auto result = open_path_in_window(shell(), Opener{}, work_.folder.string(), kDialog);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "文件窗口暂时繁忙，已停止跳转。");
    EXPECT_EQ(log_.back(), "send 7 " + work_.folder.string() + " folder");

    // The language changes between two calls on the same host, and the second message follows it.
    files_.desktop.set_ui_language("en-US");
    dialog_error_ = DialogStop::NotAccepted;
    result = open_path_in_window(shell(), Opener{}, work_.folder.string(), kDialog);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The file dialog did not accept the path. Navigation stopped.");
    EXPECT_EQ(log_.back(), "send 7 " + work_.folder.string() + " folder");
}

TEST_F(OpenInWindow, FileManagerWindowShowsTheFilesFolder) {
    EXPECT_TRUE(
        open_path_in_window(shell(), Opener{}, " \"" + work_.file.string() + "\"", kFileManager));
    // The blank and the quotes around the path are stripped, and a file is replaced by its parent,
    // because a file manager window is sent to a folder.
    EXPECT_EQ(log_, (std::vector<std::string>{"is-dialog 20", "is-file-manager 20",
                                              "navigate 20 " + work_.folder.string()}));
}

// A window the desktop does not know as a file manager's is one when the folder tracking lists
// it; a listing that fails leaves it a window of another program.
TEST_F(OpenInWindow, WindowListedByTheFolderTrackingIsSteeredToo) {
    // The desktop's own check knows window 20 alone, so 21 can be recognized only through the
    // listing below.
    constexpr WindowHandle kListed = 21;
    files_.fakes.explorer_windows->on_list_explorer_windows =
        []() -> Expected<std::vector<ExplorerWindowEntry>, std::string> {
        // The listed path differs from the target on purpose: the handle is what identifies the
        // window.
        return std::vector<ExplorerWindowEntry>{
            {.path = "/srv", .title = "srv", .handle = kListed}};
    };
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.folder.string(), kListed));
    EXPECT_EQ(log_.back(), "navigate 21 " + work_.folder.string());

    log_.clear();
    files_.fakes.explorer_windows->on_list_explorer_windows =
        []() -> Expected<std::vector<ExplorerWindowEntry>, std::string> {
        // The listing error does not reach the caller: the call succeeds by way of the shell open.
        return std::unexpected(std::string("not tracked"));
    };
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.folder.string(), kListed));
    EXPECT_EQ(log_.back(), "open " + work_.folder.string());
}

// A path that names nothing is never typed into a file manager window.
TEST_F(OpenInWindow, NavigationNeedsAnExistingFolderOrFile) {
    EXPECT_FALSE(navigate_explorer_window(shell(), kFileManager, (work_.root / "gone").string()));
    EXPECT_FALSE(navigate_explorer_window(shell(), kFileManager, " \"\" "));
    EXPECT_FALSE(navigate_explorer_window(shell(), std::nullopt, work_.folder.string()));
    // The two entries come from the first two calls, where the window is recognized and the path
    // then fails. The call without a window asks nothing, and no call gets as far as a navigate.
    EXPECT_EQ(log_, (std::vector<std::string>{"is-file-manager 20", "is-file-manager 20"}));
}

TEST_F(OpenInWindow, FileManagerThatRefusesAndOtherWindowsFallBackToTheShellOpen) {
    // A file manager that declines does not end the chain with an error; the shell open takes
    // over.
    file_manager_takes_ = false;
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.folder.string(), kFileManager));
    EXPECT_EQ(log_.back(), "open " + work_.folder.string());

    log_.clear();
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.folder.string(), kEditor));
    EXPECT_EQ(log_, (std::vector<std::string>{"is-dialog 30", "is-file-manager 30",
                                              "open " + work_.folder.string()}));

    log_.clear();
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.folder.string(), std::nullopt));
    // Without a window there is nothing to ask, so the open is the single entry.
    EXPECT_EQ(log_, (std::vector<std::string>{"open " + work_.folder.string()}));
}

TEST_F(OpenInWindow, HeadlessSkipsTheWindowsAndOpensNothing) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Headless mode cuts off the desktop altogether, yet a valid path still counts as success.
    // Both kinds of window are tried, since each would otherwise leave entries in the log.
    files_.host.process_mode->set_headless();
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.folder.string(), kDialog));
    EXPECT_TRUE(open_path_in_window(shell(), Opener{}, work_.folder.string(), kFileManager));
    EXPECT_TRUE(log_.empty());
    // The path is still checked.
    auto missing = open_path_in_window(shell(), Opener{}, (work_.root / "gone").string(), kDialog);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "路径不存在或无法访问：" + (work_.root / "gone").string());
}

TEST_F(OpenInWindow, ShellOpenFailureAndHookPassThrough) {
    // The desktop's error text must reach the caller unchanged, without a prefix.
    open_error_ = "无法打开";
    auto failed = open_path_in_window(shell(), Opener{}, work_.folder.string(), std::nullopt);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "无法打开");

    log_.clear();
    std::vector<std::string> hooked;
    // A hook takes the place of the desktop's open. It gets the text as the caller gave it,
    // leading blank included, so trimming and resolving do not happen before it. Its error comes
    // back as the result, and the empty log shows that the desktop was not tried afterwards.
    const Opener opener{std::make_shared<const OpenHook>(
        [&hooked](std::string_view target) -> Expected<void, std::string> {
            hooked.emplace_back(target);
            return std::unexpected(std::string("会话已结束"));
        })};
    auto result = open_path_in_window(shell(), opener, " " + work_.folder.string(), std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "会话已结束");
    EXPECT_EQ(hooked, (std::vector<std::string>{" " + work_.folder.string()}));
    EXPECT_TRUE(log_.empty());
}

TEST_F(OpenInWindow, FolderInWindowEndsInReopeningThePath) {
    EXPECT_TRUE(open_folder_in_window(shell(), Opener{}, work_.folder.string(), kEditor));
    // For a window of another program the steps match those of open_path_in_window, down to the
    // final open.
    EXPECT_EQ(log_, (std::vector<std::string>{"is-dialog 30", "is-file-manager 30",
                                              "open " + work_.folder.string()}));

    log_.clear();
    open_error_ = "无法打开";
    auto failed = open_folder_in_window(shell(), Opener{}, work_.folder.string(), std::nullopt);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "无法打开");
}

TEST_F(OpenInWindow, BlankFolderReopensTheFolderClosedLast) {
    const fs::path older = work_.root / "older";
    // Both recorded folders have to exist, so that the choice between them rests on the closing
    // time and not on one being missing.
    fs::create_directories(older);
    use_store_with_closed_folders({work_.folder.string(), older.string()});
    EXPECT_TRUE(open_folder_in_window(shell(), Opener{}, "  ", kDialog));
    // A blank folder goes straight to the history: dialog 7 is not asked, although its handle was
    // given. In open_path_in_window the same blank text does nothing.
    EXPECT_EQ(log_, (std::vector<std::string>{"open " + work_.folder.string()}));
}

TEST_F(OpenInWindow, ReopenPassesOverTheFoldersOpenNow) {
    const fs::path older = work_.root / "older";
    fs::create_directories(older);
    use_store_with_closed_folders({work_.folder.string(), older.string()});
    files_.fakes.explorer_windows->on_list_explorer_windows =
        [this]() -> Expected<std::vector<ExplorerWindowEntry>, std::string> {
        // The newest record is the folder shown in this window, so it is passed over and the older
        // record is taken.
        return std::vector<ExplorerWindowEntry>{{work_.folder.string(), "work", 5}};
    };
    auto reply = reopen_closed_folder(shell(), Opener{}, "");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ((*reply)["path"], older.string());
    EXPECT_EQ(log_, (std::vector<std::string>{"open " + older.string()}));

    // Every recorded folder open: nothing to reopen.
    log_.clear();
    files_.fakes.explorer_windows->on_list_explorer_windows =
        [&]() -> Expected<std::vector<ExplorerWindowEntry>, std::string> {
        // The windows are listed in another order than the records, so the comparison cannot rely
        // on position.
        return std::vector<ExplorerWindowEntry>{{older.string(), "older", 6},
                                                {work_.folder.string(), "work", 5}};
    };
    auto none = reopen_closed_folder(shell(), Opener{}, "");
    ASSERT_TRUE(none.has_value()) << none.error();
    // Having nothing to reopen is a successful reply with a reason, not an error.
    EXPECT_EQ((*none)["reason"], "no-closed-folder");
    EXPECT_TRUE(log_.empty());
}

TEST_F(OpenInWindow, FolderAndReplyForms) {
    auto opened = open_folder_and_reply(shell(), Opener{}, work_.folder.string());
    ASSERT_TRUE(opened.has_value());
    // The whole text is compared, so the order of the keys is part of what callers get.
    EXPECT_EQ(opened->dump(), R"({"ok":true,"executed":true,"action":"reopen","path":")" +
                                  work_.folder.string() + R"(","visible":false})");

    log_.clear();
    auto none = open_folder_and_reply(shell(), Opener{}, " \t");
    ASSERT_TRUE(none.has_value());
    // A blank folder still gives ok true; executed turns false and a reason stands where the path
    // would be.
    EXPECT_EQ(
        none->dump(),
        R"({"ok":true,"executed":false,"action":"reopen","reason":"no-closed-folder","visible":false})");
    EXPECT_TRUE(log_.empty());

    // A failed open comes back as an error, not as a reply whose ok is false.
    open_error_ = "无法打开";
    auto failed = open_folder_and_reply(shell(), Opener{}, work_.folder.string());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "无法打开");
}

TEST_F(OpenInWindow, ReopenWithAnEmptyHistoryRepliesNoClosedFolder) {
    // The store is present but holds no records, so an empty history has to be told apart from a
    // failed read.
    use_store_with_closed_folders({});
    auto reply = reopen_closed_folder(shell(), Opener{}, "");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["reason"], "no-closed-folder");
    EXPECT_TRUE(log_.empty());
}

TEST_F(OpenInWindow, ReopenWithAPathOpensItWithoutReadingTheHistory) {
    // No store at all: the history is not consulted.
    auto reply = reopen_closed_folder(shell(), Opener{}, " " + work_.folder.string() + " ");
    ASSERT_TRUE(reply.has_value());
    // The reply names the trimmed path, the same text that was opened.
    EXPECT_EQ((*reply)["path"], work_.folder.string());
    EXPECT_EQ(log_, (std::vector<std::string>{"open " + work_.folder.string()}));
}

TEST(OpenTargets, ResolveOpenTarget) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    test::TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    fs::create_directories(root / "a b");
    struct Case {
        std::string text;
        Expected<std::string, std::string> expected;
    };
    const std::string invalid = "打开目标为空或包含无效字符。";
    // URLs of other schemes and shell names such as "::{20D04FE0}" pass through with nothing but
    // the outer blanks removed, and need not exist. A file URL or a plain path is decoded or
    // folded first and then has to exist, which is why the missing case names the path in its
    // message.
    const std::vector<Case> cases = {
        {"   ", std::unexpected(invalid)},
        {std::string("/tmp\0x", 6), std::unexpected(invalid)},
        {" https://example.com/a b ", std::string("https://example.com/a b")},
        {"myapp:open?x", std::string("myapp:open?x")},
        {"SHELL:::{20D04FE0}", std::string("SHELL:::{20D04FE0}")},
        {"::{20D04FE0}", std::string("::{20D04FE0}")},
        {"FILE://" + root.string() + "/a%20b", (root / "a b").string()},
        {"file://localhost" + root.string() + "/a%20b/", (root / "a b").string()},
        {"file://server/share/x",
         std::unexpected(std::string("file: 链接格式无效或不是本地文件 URL。"))},
        {root.string() + "/a b/../a b/./", (root / "a b").string()},
        {root.string() + "/missing",
         std::unexpected("路径不存在或无法访问：" + (root / "missing").string())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_open_target(c.text), c.expected) << c.text;
    }
    // A drive-letter text is a (relative) path, not a URL of scheme "c"; relative paths have no
    // meaning for a request from another program.
    EXPECT_EQ(resolve_open_target("C:\\x"),
              std::unexpected(std::string("需要绝对路径（例如 /home/user/file.txt）。")));
    EXPECT_EQ(resolve_open_target("notes/a.txt"),
              std::unexpected(std::string("需要绝对路径（例如 /home/user/file.txt）。")));
}

TEST(OpenTargets, ResolveDialogFolderAndExplorerFolder) {
    test::TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    fs::create_directories(root / "dir");
    std::ofstream(root / "dir" / "f.txt") << "x";

    EXPECT_EQ(resolve_dialog_folder("  "), std::unexpected(std::string("Path is empty")));
    // The flag is false for a folder and true for a file. A file keeps its full path here, because
    // a dialog can take a file name.
    EXPECT_EQ(resolve_dialog_folder(root.string() + "/dir//"),
              (DialogTarget{(root / "dir").string(), false}));
    EXPECT_EQ(resolve_dialog_folder(" " + root.string() + "/dir/f.txt"),
              (DialogTarget{(root / "dir" / "f.txt").string(), true}));
    // Folding runs before the existence check: "gone/x/.." becomes "gone", and the message shows
    // that folded path.
    EXPECT_EQ(resolve_dialog_folder(root.string() + "/gone/x/.."),
              std::unexpected("Directory does not exist: " + (root / "gone").string()));

    // Unlike the dialog target above, a file gives its parent folder, and quotes around the text
    // are accepted.
    EXPECT_EQ(explorer_target_folder(" \"" + root.string() + "/dir/f.txt\""),
              std::optional<std::string>((root / "dir").string()));
    EXPECT_EQ(explorer_target_folder(root.string() + "/dir/"),
              std::optional<std::string>((root / "dir").string()));
    // A missing path and an empty quoted one both give no folder, without a message that would
    // tell them apart.
    EXPECT_EQ(explorer_target_folder(root.string() + "/gone"), std::nullopt);
    EXPECT_EQ(explorer_target_folder(" \"\" "), std::nullopt);
}

}  // namespace
}  // namespace qm
