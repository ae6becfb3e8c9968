// The shell operations against a desktop that logs what it was asked: verbs map to what the
// Linux desktop can do and the rest is refused, moves never replace the user's file, guarded and
// session-checked opens open nothing once a check fails, and reveals pick dialog, folder or item.
#include "core/shell/service/shell_file_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/reveal_paths.h"
#include "tests/core/shell/service/files_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Every desktop hook writes one line to a shared log, so a test can compare what was asked and in
// which order, and an empty log proves that the desktop was left alone. The optional errors and
// flags below steer the hooks' answers.
class ShellFileOperations : public ::testing::Test {
protected:
    // The hooks hold a pointer to the fixture and read its fields when called, so a test can
    // change an answer after the setup has run.
    void SetUp() override {
        auto& desktop = *files_.fakes.shell_desktop;
        desktop.on_open_target = [this](std::string_view target) -> Expected<void, std::string> {
            log_.push_back("open " + std::string(target));
            return {};
        };
        desktop.on_reveal_item = [this](std::string_view path) -> Expected<void, std::string> {
            log_.push_back("reveal " + std::string(path));
            // The call is logged before the error is returned, so a failed reveal appears in the
            // log as well.
            if (reveal_error_) {
                return std::unexpected(*reveal_error_);
            }
            return {};
        };
        desktop.on_move_to_trash = [this](std::string_view path) -> Expected<void, std::string> {
            log_.push_back("trash " + std::string(path));
            return {};
        };
        desktop.on_show_item_properties =
            [this](std::string_view path) -> Expected<void, std::string> {
            log_.push_back("properties " + std::string(path));
            return {};
        };
        desktop.on_choose_application =
            [this](std::string_view path) -> Expected<void, std::string> {
            log_.push_back("choose " + std::string(path));
            if (chooser_error_) {
                return std::unexpected(*chooser_error_);
            }
            return {};
        };
        desktop.on_show_folder_in_file_manager = [this](std::string_view folder) {
            log_.push_back("show-folder " + std::string(folder));
            // True reports the folder as shown. This hook has its own log word, which tells the
            // "explore" verb apart from a plain open.
            return true;
        };
        desktop.on_find_file_dialog = [this]() -> std::optional<std::uint64_t> {
            // The number 7 is just some dialog identity; the hook that receives it ignores it.
            return dialog_in_front_ ? std::optional<std::uint64_t>(7) : std::nullopt;
        };
        desktop.on_send_path_to_dialog =
            [this](std::uint64_t, const DialogTarget& target) -> Expected<bool, DialogStop> {
            log_.push_back("dialog " + target.path);
            // True means the dialog took the path, after which no file manager is expected in the
            // log.
            return true;
        };
        // Answers the session check with what the test set, counting the checks.
        auto sessions = std::make_shared<test::FakeClipboardSessions>();
        // The snapshot succeeds with empty content, so the session check below is the one step
        // that can fail.
        sessions->on_snapshot_clipboard_session = [](const HostCore&,
                                                     const std::optional<SurfaceRequest>&) {
            return Expected<ClipboardSessionSnapshot, std::string>(ClipboardSessionSnapshot{});
        };
        sessions->on_check_clipboard_copy_session =
            [this](const HostCore&, const HostState&,
                   const ClipboardSessionSnapshot&) -> Expected<void, std::string> {
            ++checks_;
            // The count goes up before it is compared, so checks are numbered from 1. With the
            // value 2 the first check passes and the second fails; 0 matches none.
            if (checks_ == failing_check_) {
                return std::unexpected(std::string("会话已结束。"));
            }
            return {};
        };
        test::replace_service(files_.host, &HostServices::clipboard_sessions,
                              std::shared_ptr<const ClipboardSessions>(std::move(sessions)));
    }

    // Used for the last stage of a test, since the fixture has no way back to a desktop session.
    void make_headless() { files_.host.process_mode->set_headless(); }

    const ShellContext& shell() const { return *files_.host.services->shell; }

    test::FilesHost files_;
    // Must stay declared below the host: members are initialised in declaration order, and this
    // one uses the host's folder.
    test::WorkFolder work_ = test::make_work_folder(files_.folder);
    std::vector<std::string> log_;
    std::optional<std::string> reveal_error_;
    std::optional<std::string> chooser_error_;
    bool dialog_in_front_ = false;
    // The session check that fails (1-based; 0: none fails), and the checks so far.
    int failing_check_ = 0;
    int checks_ = 0;
};

// Builds the whole Chinese failure text from verb, path and reason, so a case needs to state just
// the part that differs.
std::string verb_failure(std::string_view verb, const fs::path& path, std::string_view reason) {
    return "无法执行文件操作“" + std::string(verb) + "”（" + path.string() + "）：" +
           std::string(reason);
}

TEST_F(ShellFileOperations, VerbsMapToTheLinuxDesktopOrAreRefused) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        std::string verb;
        std::string path;
        Expected<void, std::string> expected;
        std::vector<std::string> log;
    };
    const std::string file = work_.file.string();
    // The reason shared by the verbs without a Linux counterpart here, such as "cut", "print" and
    // "runas".
    const std::string refused = "Linux 桌面没有这个文件操作。";
    // Verb and path are trimmed and the verb's case is ignored, so " OPEN " logs a plain open.
    // Each refusal comes with an empty log: "explore" on a file gives ENOTDIR, "openas" on a
    // folder gives EISDIR and a missing file gives ENOENT, all before the desktop is asked.
    const std::vector<Case> cases = {
        {"open", file, {}, {"open " + file}},
        {" OPEN ", " " + file + " ", {}, {"open " + file}},
        {"delete", file, {}, {"trash " + file}},
        {"explore", work_.folder.string(), {}, {"show-folder " + work_.folder.string()}},
        {"explore",
         file,
         std::unexpected(verb_failure("explore", work_.file, std::strerror(ENOTDIR))),
         {}},
        {"cut", file, std::unexpected(verb_failure("cut", work_.file, refused)), {}},
        {"print", file, std::unexpected(verb_failure("print", work_.file, refused)), {}},
        {"properties", file, {}, {"properties " + file}},
        {"properties", work_.folder.string(), {}, {"properties " + work_.folder.string()}},
        {"openas", file, {}, {"choose " + file}},
        {"openas",
         work_.folder.string(),
         std::unexpected(verb_failure("openas", work_.folder, std::strerror(EISDIR))),
         {}},
        {"runas", file, std::unexpected(verb_failure("runas", work_.file, refused)), {}},
        {"open",
         (work_.folder / "gone.txt").string(),
         std::unexpected(verb_failure("open", work_.folder / "gone.txt", std::strerror(ENOENT))),
         {}},
        {"open",
         "report.txt",
         std::unexpected(std::string("需要绝对路径（例如 /home/user/file.txt）。")),
         {}},
        // A blank path or verb is nothing to do.
        {"  ", file, {}, {}},
        {"open", "  ", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb + " " + c.path);
        log_.clear();
        // The call takes the path first and the verb second, the reverse of the case's fields.
        // Both are text, so a swap would compile.
        EXPECT_EQ(shell_execute_verb(shell(), c.path, c.verb), c.expected);
        EXPECT_EQ(log_, c.log);
    }
    // The desktop's reason is the user's: a desktop without a portal says so.
    chooser_error_ = "no desktop portal";
    EXPECT_EQ(shell_execute_verb(shell(), file, "openas"),
              std::unexpected(verb_failure("openas", work_.file, "no desktop portal")));
    make_headless();
    log_.clear();
    EXPECT_TRUE(shell_execute_verb(shell(), file, "delete").has_value());
    // Even a verb that was refused above succeeds here, which shows that a headless process stops
    // before it looks at the verb.
    EXPECT_TRUE(shell_execute_verb(shell(), file, "print").has_value());
    EXPECT_TRUE(log_.empty());
}

// A file that cannot be opened reads as empty text, so the result is only useful when compared
// with content that is not empty.
std::string content_of(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ShellFileOperations, MoveKeepsTheNameAndNeverReplacesTheUsersFile) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const fs::path target = work_.root / "target";
    fs::create_directories(target);
    // The trailing slash on the target folder must not change the result: the file lands inside it
    // under its own name.
    ASSERT_TRUE(
        move_file_into_folder(shell(), work_.file.string(), target.string() + "/").has_value());
    EXPECT_FALSE(fs::exists(work_.file));
    EXPECT_EQ(content_of(target / "report.txt"), "x");

    // Puts a file with other bytes at the old place, so that a replaced target would show. The
    // temporary stream is closed, and so written out, at the end of the statement.
    std::ofstream(work_.file) << "new";
    // The source is given as a file address this time, which the move turns into a path first.
    const auto refused =
        move_file_into_folder(shell(), "file://" + work_.file.string(), target.string());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "移动失败：" + std::string(std::strerror(EEXIST)));
    // The refusal must cost neither side its content: the target still has the first bytes and the
    // source is still in place.
    EXPECT_EQ(content_of(target / "report.txt"), "x");
    EXPECT_EQ(content_of(work_.file), "new");

    // The root has no last part that could serve as the name in the target folder.
    EXPECT_EQ(move_file_into_folder(shell(), "/", target.string()),
              std::unexpected(std::string("无法解析文件名。")));
    EXPECT_EQ(move_file_into_folder(shell(), work_.file.string(), "target"),
              std::unexpected(std::string("需要绝对路径（例如 /home/user/file.txt）。")));
    const auto missing =
        move_file_into_folder(shell(), (work_.root / "gone").string(), target.string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "移动失败：" + std::string(std::strerror(ENOENT)));

    make_headless();
    // Headless reports success without moving anything, so the content is checked again
    // afterwards.
    EXPECT_TRUE(move_file_into_folder(shell(), work_.file.string(), work_.folder.string() + "/x")
                    .has_value());
    EXPECT_EQ(content_of(work_.file), "new");
}

TEST_F(ShellFileOperations, GuardedOpenStopsAtTheGuardAndOtherwiseUsesThePreviousOpener) {
    // Two guards with fixed answers, so the test decides whether the open may go ahead.
    const SurfaceGuard stop = [] { return Expected<void, std::string>(std::unexpected("停止。")); };
    const SurfaceGuard pass = [] { return Expected<void, std::string>(); };
    std::vector<std::string> hooked;
    // Stands in for an opener that was installed earlier: it keeps the text it was given and
    // reports success.
    const Opener previous{std::make_shared<const OpenHook>([&](std::string_view text) {
        hooked.emplace_back(text);
        return Expected<void, std::string>();
    })};

    // The guard's own text comes back unchanged, and the hook list stays empty because the guard
    // runs first.
    EXPECT_EQ(open_target_after_guard(shell(), stop, previous, work_.file.string()),
              std::unexpected(std::string("停止。")));
    EXPECT_TRUE(hooked.empty());
    // The earlier opener gets the text as it is, even though it is not an absolute path.
    EXPECT_TRUE(open_target_after_guard(shell(), pass, previous, "relative").has_value());
    EXPECT_EQ(hooked, std::vector<std::string>{"relative"});
    EXPECT_TRUE(open_target_after_guard(shell(), pass, Opener{}, work_.file.string()).has_value());
    // A single entry for the whole test: the empty opener fell through to the desktop, and the
    // stopped and the hooked calls did not reach it.
    EXPECT_EQ(log_, std::vector<std::string>{"open " + work_.file.string()});
}

TEST_F(ShellFileOperations, ClipboardSessionOpenChecksBeforeEachStep) {
    // Every check passes: three checks, then the open.
    EXPECT_TRUE(shell_execute_open_for_clipboard_session(shell(), {}, Opener{}, work_.file.string())
                    .has_value());
    EXPECT_EQ(checks_, 3);
    EXPECT_EQ(log_, std::vector<std::string>{"open " + work_.file.string()});

    // A session that ends at any of the checks opens nothing.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        log_.clear();
        // The count must start again for each round. After the three checks of the first call it
        // would go on with 4, 5 and 6, and a failure set for check 1 would not happen.
        checks_ = 0;
        failing_check_ = failing;
        EXPECT_EQ(
            shell_execute_open_for_clipboard_session(shell(), {}, Opener{}, work_.file.string()),
            std::unexpected(std::string("会话已结束。")));
        // Failing at the third check still leaves the log empty, so the last check sits after all
        // preparation and before the open itself.
        EXPECT_TRUE(log_.empty());
    }

    // A carried hook takes the text after the first check; nothing is opened here.
    checks_ = 0;
    failing_check_ = 0;
    std::vector<std::string> hooked;
    const Opener carried{std::make_shared<const OpenHook>([&](std::string_view text) {
        hooked.emplace_back(text);
        return Expected<void, std::string>();
    })};
    EXPECT_TRUE(shell_execute_open_for_clipboard_session(shell(), {}, carried, " x ").has_value());
    // The hook receives the text with its blanks, so nothing is trimmed on this route.
    EXPECT_EQ(hooked, std::vector<std::string>{" x "});
    // One check instead of three: the later ones belong to the route that opens through the
    // desktop.
    EXPECT_EQ(checks_, 1);
    EXPECT_TRUE(log_.empty());
}

TEST_F(ShellFileOperations, ShellLocationsHaveNoLinuxPlaceAndAreRefused) {
    for (const std::string location :
         {"shell:startup", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"}) {
        SCOPED_TRACE(location);
        // Without a language scope the text is English here. The Chinese scope below ends with
        // each round, so the next location starts in English again.
        EXPECT_EQ(shell_execute_open(shell(), location),
                  std::unexpected("Could not open \u201c" + location +
                                  "\u201d: the Linux desktop has no such system location."));
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(shell_execute_open(shell(), location),
                  std::unexpected("无法打开“" + location + "”：Linux 桌面没有这个系统位置。"));
    }
    EXPECT_TRUE(log_.empty());
    make_headless();
    // The same location that was refused above is a quiet success in a headless process.
    EXPECT_TRUE(shell_execute_open(shell(), "shell:startup").has_value());
}

TEST_F(ShellFileOperations, RevealPicksDialogFolderOrItem) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const Json ok{{"ok", true}};
    // The added "/." is removed before the folder reaches the desktop, as the log below shows.
    EXPECT_EQ(reveal_path_in_explorer(shell(), Opener{}, work_.folder.string() + "/."), ok);
    EXPECT_EQ(reveal_path_in_explorer(shell(), Opener{}, "file://" + work_.file.string()), ok);
    // A folder is opened itself, while a file is revealed inside its folder.
    EXPECT_EQ(log_, (std::vector<std::string>{"open " + work_.folder.string(),
                                              "reveal " + work_.file.string()}));

    log_.clear();
    dialog_in_front_ = true;
    // With a file dialog in front the path goes there, and the log has no reveal beside it.
    EXPECT_EQ(reveal_path_in_explorer(shell(), Opener{}, work_.file.string()), ok);
    EXPECT_EQ(log_, std::vector<std::string>{"dialog " + work_.file.string()});
    // Switched off again, because otherwise the cases below would end at the dialog and not reach
    // the file manager.
    dialog_in_front_ = false;

    log_.clear();
    reveal_error_ = "no file manager";
    // The desktop's reason is placed at the end of the translated text and not replaced by it.
    EXPECT_EQ(
        reveal_path_in_explorer(shell(), Opener{}, work_.file.string()),
        std::unexpected("无法在文件管理器中定位“" + work_.file.string() + "”：no file manager"));

    const fs::path gone = work_.folder / "gone";
    EXPECT_EQ(reveal_path_in_explorer(shell(), Opener{}, gone.string()),
              std::unexpected("路径不存在或无法访问：" + gone.string()));
    const fs::path fifo = work_.folder / "pipe";
    // A pipe exists but is neither a file nor a folder, which separates this refusal from the one
    // for a missing path.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(reveal_path_in_explorer(shell(), Opener{}, fifo.string()),
              std::unexpected("目标不是文件或文件夹：" + fifo.string()));
    // A link is followed to what it names.
    fs::create_symlink(work_.file, work_.folder / "link");
    // The error set above has to be cleared, or the reveal of the link would fail too.
    reveal_error_.reset();
    log_.clear();
    EXPECT_EQ(reveal_path_in_explorer(shell(), Opener{}, (work_.folder / "link").string()), ok);
    // What the link points to decides that it is treated as a file, but the path shown is the
    // link's own.
    EXPECT_EQ(log_, std::vector<std::string>{"reveal " + (work_.folder / "link").string()});
    // A blank path is an error here, unlike a blank path given to a verb, which does nothing and
    // succeeds.
    EXPECT_EQ(reveal_path_in_explorer(shell(), Opener{}, "  "),
              std::unexpected(std::string("路径不能为空。")));

    make_headless();
    log_.clear();
    EXPECT_EQ(reveal_path_in_explorer(shell(), Opener{}, work_.file.string()), ok);
    EXPECT_TRUE(log_.empty());
}

// The file manager's request for a path: folders opened, other entries selected, relative paths
// taken against the current folder, and nothing for a path that names nothing.
TEST_F(ShellFileOperations, ShowArgumentOpensFoldersAndSelectsFiles) {
    const fs::path spaced = work_.root / "My Files";
    fs::create_directories(spaced);
    std::ofstream(spaced / "a.txt") << "x";
    const fs::path dashed = work_.root / "-n";
    std::ofstream(dashed) << "x";
    struct Case {
        std::string path;
        // Path and a flag: true selects the entry in its folder, false opens the folder. Empty
        // means there is nothing to show.
        std::optional<ExplorerShowArgument> argument;
    };
    // A closing slash and surrounding blanks are dropped and ".." is resolved, so different
    // spellings give the same argument. The length 6 keeps the NUL inside "/srv", NUL, "x", and
    // such a path names nothing.
    const std::vector<Case> cases = {
        {spaced.string(), ExplorerShowArgument{spaced.string(), false}},
        {" " + spaced.string() + "/ ", ExplorerShowArgument{spaced.string(), false}},
        {(spaced / "a.txt").string(), ExplorerShowArgument{(spaced / "a.txt").string(), true}},
        {(spaced / ".." / "My Files" / "a.txt").string(),
         ExplorerShowArgument{(spaced / "a.txt").string(), true}},
        // Relative to the current folder (the test's root, below); a leading dash is a name.
        {"My Files", ExplorerShowArgument{spaced.string(), false}},
        {"-n", ExplorerShowArgument{dashed.string(), true}},
        {(spaced / "gone.txt").string(), std::nullopt},
        {" \t ", std::nullopt},
        {std::string("/srv\0x", 6), std::nullopt},
    };
    // The current folder belongs to the whole process, so it is saved here and put back after the
    // loop; other tests would otherwise run in this test's folder.
    const fs::path before = fs::current_path();
    fs::current_path(work_.root);
    for (const Case& c : cases) {
        // A check that lets the loop continue is needed here: one that left the test on failure
        // would skip the restoring line below.
        EXPECT_EQ(explorer_show_argument(c.path), c.argument) << c.path;
    }
    fs::current_path(before);
}

// Showing a path: a folder is opened, a file selected in its folder, a path that names nothing
// starts nothing and reports nothing; a file dialog in front takes the path first, and then no
// file manager is asked.
TEST_F(ShellFileOperations, OpenFolderInExplorerOffersTheDialogThenTheFileManager) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_TRUE(open_folder_in_explorer(shell(), work_.folder.string()).has_value());
    EXPECT_TRUE(open_folder_in_explorer(shell(), work_.file.string()).has_value());
    EXPECT_TRUE(open_folder_in_explorer(shell(), (work_.folder / "gone").string()).has_value());
    // Three calls but two entries: the missing path succeeded without asking the desktop for
    // anything.
    EXPECT_EQ(log_, (std::vector<std::string>{"open " + work_.folder.string(),
                                              "reveal " + work_.file.string()}));

    log_.clear();
    reveal_error_ = "ServiceUnknown";
    // A failure of the file manager is passed on to the caller, with the same text as for a
    // reveal.
    EXPECT_EQ(
        launch_explorer_select(shell(), work_.file.string()),
        std::unexpected("无法在文件管理器中定位“" + work_.file.string() + "”：ServiceUnknown"));

    log_.clear();
    dialog_in_front_ = true;
    EXPECT_TRUE(open_folder_in_explorer(shell(), work_.folder.string()).has_value());
    // Folders are offered to the dialog as well, not just files.
    EXPECT_EQ(log_, std::vector<std::string>{"dialog " + work_.folder.string()});

    log_.clear();
    make_headless();
    EXPECT_TRUE(open_folder_in_explorer(shell(), work_.file.string()).has_value());
    EXPECT_TRUE(launch_explorer_select(shell(), work_.folder.string()).has_value());
    EXPECT_TRUE(log_.empty());
}

TEST_F(ShellFileOperations, PathExistence) {
    // The first flag says whether the text could be taken as a local path, the second whether
    // something is there.
    const auto answer = [](bool ok, bool exists) { return Json{{"ok", ok}, {"exists", exists}}; };
    EXPECT_EQ(check_path_existence(work_.file.string()), answer(true, true));
    EXPECT_EQ(check_path_existence(work_.folder.string()), answer(true, true));
    EXPECT_EQ(check_path_existence("file://" + work_.file.string()), answer(true, true));
    // A missing entry is a proper answer: the path was understood and nothing is there.
    EXPECT_EQ(check_path_existence((work_.folder / "gone").string()), answer(true, false));
    EXPECT_EQ(check_path_existence(""), answer(false, false));
    EXPECT_EQ(check_path_existence("report.txt"), answer(false, false));
    // A file address that names another host has no local path, so it is reported like a relative
    // one.
    EXPECT_EQ(check_path_existence("file://server/x"), answer(false, false));
    // A link may be made to a target that does not exist. The check follows it, so the link counts
    // as absent although it is in the folder.
    fs::create_symlink(work_.folder / "gone", work_.folder / "dangling");
    EXPECT_EQ(check_path_existence((work_.folder / "dangling").string()), answer(true, false));
}

}  // namespace
}  // namespace qm
