/*
 * Drives update_data_location, which takes a settings form as JSON, works out the wanted data
 * folder, asks the user, has the data moved, records the choice in the data-root file and requests
 * a restart. The fixture gives each test its own folder tree and a context whose message boxes,
 * mover and restart request are fakes that record their calls in fixture members. A test pins the
 * file's content, submits a form and then compares the result, the recorded calls and the file.
 * Refusals, declined questions and failed steps are expected to leave the file as it was, except
 * where a test says otherwise.
 */
#include "core/config/data_location_change.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/expected.h"
#include "tests/support/fake_message_boxes.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using platform::Environment;

// GoogleTest builds a new fixture for each test, so folders and recorded calls do not carry over.
// Within one test the records accumulate, so checks on moves_ and boxes_.asked have to allow for
// earlier calls.
class DataLocationChangeTest : public ::testing::Test {
protected:
    fs::path local() const { return folder_.path() / "local"; }
    fs::path default_root() const { return local() / "StowLark"; }
    // The file lies in the default root even when it names another folder, so it can be found
    // before the chosen folder is known.
    fs::path data_root_file() const { return default_root() / "application-data-root.json"; }
    // The fixture only names this folder. It counts as an older data folder once a test has
    // written a userdata.db into it.
    fs::path older_default_folder() const { return local() / "Quillmarsh" / "userdata"; }
    // Not created here, so a test can tell whether a change got as far as creating it.
    fs::path custom() const { return folder_.path() / "custom"; }

    // Reads a made-up environment instead of the process's own, so the folders of the user who
    // runs the tests stay out of it. Each call returns a new value; a test can set override_root
    // or command_line_root on its copy without affecting other calls. The last argument puts the
    // program into folder_/program, which RefusedRequests relies on.
    DataLocationSettings settings() const {
        Environment env;
        env.variables["HOME"] = (folder_.path() / "home").string();
        env.variables["LOCALAPPDATA"] = local().string();
        return data_location_settings_from_env(env, folder_.path() / "program" / "quillmarsh");
    }

    // Dialogs allowed, the user answers Yes, the host restarts.
    DataLocationChangeContext context(Json restart_reply = Json{{"ok", true}}) {
        DataLocationChangeContext c;
        c.native_dialogs_enabled = true;
        c.message_boxes = &boxes_;
        c.owner_window = 77;
        // The callbacks record into the fixture through this, so a context must not outlive its
        // test. The reply is captured by value because the parameter is gone once context()
        // returns.
        c.restart_host_process = [this, restart_reply](bool demote) {
            restart_demotes_.push_back(demote);
            return restart_reply;
        };
        // Copies nothing. The target is recorded before the failure check, so moves_ counts failed
        // attempts too. Since no data arrives, a target folder stays empty after a successful
        // move, which lets a later test check that the write test cleans up.
        c.move_data = [this](const fs::path& target) -> Expected<void, std::string> {
            moves_.push_back(target);
            if (move_failure_) {
                return std::unexpected(*move_failure_);
            }
            return {};
        };
        return c;
    }

    // Covers the common case of a program running in the default root. The error is reduced to its
    // text here; tests that check the kind of error call update_data_location themselves.
    Expected<DataLocationUpdate, std::string> update(const Json& values) {
        return with_error_text(update_data_location(settings(), values, default_root(), context()));
    }

    // Sets the choice that is in force before a change. Tests call it again between steps to undo
    // what the last change wrote.
    void pin_file(std::string_view content) { test::write_test_file(data_root_file(), content); }
    // The exact text expected in the file, down to the indentation and the missing newline at the
    // end. The folder is inserted without JSON escaping, so its path must not contain quotes or
    // backslashes.
    std::string custom_file_content(const fs::path& folder) const {
        return "{\n  \"dataRoot\": \"" + folder.string() + "\"\n}";
    }
    // The default choice names its folder as well; the useDefault key is what sets it apart from a
    // custom choice of the same folder.
    std::string default_file_content() const {
        return "{\n  \"dataRoot\": \"" + default_root().string() + "\",\n  \"useDefault\": true\n}";
    }

    test::TempFolder folder_;
    test::FakeMessageBoxes boxes_{DialogAnswer::Yes};
    // One entry for each restart request, holding its demote argument. Empty means that no restart
    // was requested.
    std::vector<bool> restart_demotes_;
    std::vector<fs::path> moves_;
    // While this is set, the fake mover fails with this text.
    std::optional<std::string> move_failure_;
};

TEST_F(DataLocationChangeTest, DataIsMovedBeforeTheFileNamesTheNewFolder) {
    pin_file(default_file_content());
    EXPECT_EQ(update(Json{{"dataFolder", custom().string()}}),
              DataLocationUpdate::MovedAndRestarting);
    EXPECT_EQ(moves_, std::vector<fs::path>{custom()});

    // Back to the default: the data goes back there too.
    EXPECT_EQ(update_data_location(settings(), Json{{"dataFolder", ""}}, custom(), context()),
              DataLocationUpdate::MovedAndRestarting);
    // Both calls are in the list. The second ran with custom() as the current folder, so the
    // default root is now the target.
    EXPECT_EQ(moves_, (std::vector<fs::path>{custom(), default_root()}));

    // The older edition's folder is used as it is, never filled with a copy.
    test::write_test_file(older_default_folder() / "userdata.db", "SQLite format 3");
    // SavedAndRestarting differs from MovedAndRestarting in that the mover is not called, so the
    // count stays at two.
    EXPECT_EQ(update(Json{{"useLegacyDataRoot", true}}), DataLocationUpdate::SavedAndRestarting);
    EXPECT_EQ(moves_.size(), 2u);
}

// The question before a change and the move's messages are in the UI language of the moment
// they are made; the data location's own refusals stay Chinese.
TEST_F(DataLocationChangeTest, TheQuestionAndTheMoveMessagesAreInTheUiLanguage) {
    pin_file(default_file_content());
    EXPECT_EQ(update(Json{{"dataFolder", custom().string()}}),
              DataLocationUpdate::MovedAndRestarting);
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].caption, "Quillmarsh");
    EXPECT_EQ(boxes_.asked[0].text,
              "The data folder has changed. Quillmarsh must restart to use the new location "
              "(existing data is copied there and a copy stays in the current one).\n\nSave and "
              "restart now?");
    // With true the question is the one for the older edition's folder, which says that nothing is
    // moved. The dialog above used the other wording, which promises a copy.
    EXPECT_EQ(data_location_question(true),
              "The data folder has changed. Quillmarsh must restart to use the new location "
              "(existing data is not moved).\n\nSave and restart now?");
    // The change above wrote custom() into the file, so the default is put back before the next
    // one.
    pin_file(default_file_content());
    move_failure_ = "disk full";
    EXPECT_EQ(update(Json{{"dataFolder", (custom() / "other").string()}}).error(),
              "Moving the data failed; the data location is unchanged: disk full");
    DataLocationSettings by_command_line = settings();
    by_command_line.command_line_root = default_root();
    EXPECT_EQ(
        update_data_location(by_command_line, Json{{"dataFolder", ""}}, default_root(), context())
            .error().message,
        "The data location is set by the --data-root command-line option and cannot be "
        "changed here.");
    // This refusal is Chinese although the command-line refusal just above comes out in English:
    // only the latter follows the UI language.
    DataLocationSettings by_variable = settings();
    by_variable.override_root = custom().string();
    EXPECT_EQ(update_data_location(by_variable, Json{{"dataFolder", ""}}, default_root(), context())
                  .error().message,
              "环境变量已覆盖数据路径，无法在界面修改。");
}

TEST_F(DataLocationChangeTest, FailedOrMissingMoveKeepsTheOldFolderAndDoesNotRestart) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    pin_file(default_file_content());
    move_failure_ = "disk full";
    EXPECT_EQ(update(Json{{"dataFolder", custom().string()}}).error(),
              "数据迁移失败，数据位置未更改：disk full");

    // A missing mover is an error and not a move to skip. Naming the new folder without a copy
    // would make the next start open a folder that lacks the existing data.
    DataLocationChangeContext no_mover = context();
    no_mover.move_data = nullptr;
    EXPECT_EQ(update_data_location(settings(), Json{{"dataFolder", custom().string()}},
                                   default_root(), no_mover)
                  .error(),
              OperationError::failed("数据迁移不可用，数据位置未更改。"));
    EXPECT_EQ(test::read_test_file(data_root_file()), default_file_content());
    EXPECT_TRUE(restart_demotes_.empty());
}

TEST_F(DataLocationChangeTest, FormsWithoutALocationChangeNothing) {
    pin_file(default_file_content());
    // An array is no error here, just a form without keys, even if its text looks like one. A
    // legacy flag of false asks for nothing and so does not count as a location either.
    const Json forms[] = {
        Json::object(), Json::array({"dataFolder"}), Json{{"useLegacyDataRoot", false}},
        Json{{"datafolder", "/elsewhere"}},  // keys are exact
    };
    for (const Json& values : forms) {
        EXPECT_EQ(update(values), DataLocationUpdate::Unchanged) << values.dump();
    }
    EXPECT_TRUE(boxes_.asked.empty());
    EXPECT_TRUE(restart_demotes_.empty());
    EXPECT_EQ(test::read_test_file(data_root_file()), default_file_content());
}

TEST_F(DataLocationChangeTest, NewFolderIsConfirmedWrittenAndRestarted) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    pin_file(default_file_content());
    // None of custom, a and b exists yet, so the accepted change has to create the parents as
    // well.
    const fs::path target = custom() / "a" / "b";
    // The blanks around the path and the slash at its end are dropped before it is used; the file
    // check below expects the plain target path.
    EXPECT_EQ(update(Json{{"dataFolder", "  " + target.string() + "/ "}}),
              DataLocationUpdate::MovedAndRestarting);
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].owner_window, 77u);
    EXPECT_EQ(boxes_.asked[0].caption, "Quillmarsh");
    EXPECT_EQ(boxes_.asked[0].text,
              "数据文件夹已修改。保存后需重启本程序才能使用新位置（已有数据会复制到新位置，"
              "原位置保留一份）。\n\n是否保存并立即重启？");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::is_empty(target));  // the write test leaves nothing behind
    EXPECT_EQ(test::read_test_file(data_root_file()), custom_file_content(target));
    EXPECT_EQ(restart_demotes_, std::vector<bool>{false});
}

TEST_F(DataLocationChangeTest, FolderKeysInOrderOfPreference) {
    struct Case {
        Json values;
        fs::path written;
    };
    const fs::path one = custom() / "one";
    const fs::path two = custom() / "two";
    const fs::path three = custom() / "three";
    // dataFolder and overrideDataRoot each win over DataRoot, wherever they stand in the form. A
    // legacy flag of false does not get in the way of a folder sent with it.
    const Case cases[] = {
        {Json{{"DataRoot", three.string()}, {"overrideDataRoot", two.string()}}, two},
        {Json{{"DataRoot", three.string()}}, three},
        {Json{{"DataRoot", three.string()}, {"dataFolder", one.string()}}, one},
        {Json{{"useLegacyDataRoot", false}, {"dataFolder", one.string()}}, one},
    };
    for (const Case& c : cases) {
        // Without this reset each case would start from the folder that the case before it had
        // written.
        pin_file(default_file_content());
        EXPECT_EQ(update(c.values), DataLocationUpdate::MovedAndRestarting) << c.values.dump();
        EXPECT_EQ(test::read_test_file(data_root_file()), custom_file_content(c.written))
            << c.values.dump();
    }
}

TEST_F(DataLocationChangeTest, BlankFolderMeansTheDefault) {
    // Already the default, or no file at all: nothing to do.
    pin_file(default_file_content());
    EXPECT_EQ(update(Json{{"dataFolder", "  "}}), DataLocationUpdate::Unchanged);
    fs::remove(data_root_file());
    EXPECT_EQ(update(Json{{"dataFolder", ""}}), DataLocationUpdate::Unchanged);
    EXPECT_TRUE(boxes_.asked.empty());

    // From a custom folder back to the default: confirmed, then written with useDefault.
    pin_file(custom_file_content(custom()));
    // A tab is as blank as the spaces above. update() still passes the default root as the current
    // folder, yet this counts as a change, because the file names custom(): the configured folder
    // decides here, not the running one.
    EXPECT_EQ(update(Json{{"dataFolder", "\t"}}), DataLocationUpdate::MovedAndRestarting);
    EXPECT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(test::read_test_file(data_root_file()), default_file_content());
}

TEST_F(DataLocationChangeTest, ConfiguredFolderIsComparedByItsKey) {
    fs::create_directories(custom());
    pin_file(custom_file_content(custom()));
    // The added slash, like the /./ below, still names the configured folder. Comparing the raw
    // text would ask the user and copy data for a folder that has not changed.
    EXPECT_EQ(update(Json{{"dataFolder", custom().string() + "/"}}), DataLocationUpdate::Unchanged);
    EXPECT_EQ(update(Json{{"dataFolder", custom().string() + "/./"}}),
              DataLocationUpdate::Unchanged);
    EXPECT_TRUE(boxes_.asked.empty());

    // Another letter case names another folder on Linux.
    const fs::path upper = folder_.path() / "CUSTOM";
    EXPECT_EQ(update(Json{{"dataFolder", upper.string()}}), DataLocationUpdate::MovedAndRestarting);
    EXPECT_EQ(test::read_test_file(data_root_file()), custom_file_content(upper));
}

TEST_F(DataLocationChangeTest, OlderEditionsFolder) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    pin_file(default_file_content());
    // Without a userdata.db in it the older folder does not count as found, so the request is an
    // error and not a silent Unchanged.
    EXPECT_EQ(update_data_location(settings(), Json{{"useLegacyDataRoot", true}}, default_root(),
                                   context())
                  .error(),
              OperationError::not_found("没有检测到含 userdata.db 的旧版数据目录。"));

    // A file with just this text is enough for the folder to be found; the test needs no working
    // database.
    test::write_test_file(older_default_folder() / "userdata.db", "SQLite format 3");
    // The flag wins over a folder submitted with it.
    EXPECT_EQ(update(Json{{"useLegacyDataRoot", true}, {"dataFolder", custom().string()}}),
              DataLocationUpdate::SavedAndRestarting);
    // The older folder is stored like a custom one, with no key that marks it as older.
    EXPECT_EQ(test::read_test_file(data_root_file()), custom_file_content(older_default_folder()));
    // Nothing is copied there, and the question says so.
    ASSERT_FALSE(boxes_.asked.empty());
    EXPECT_EQ(boxes_.asked.back().text,
              "数据文件夹已修改。保存后需重启本程序才能使用新位置（不会自动迁移已有数据）。"
              "\n\n是否保存并立即重启？");
    EXPECT_TRUE(moves_.empty());

    // Already running there (named through a link in the file): unchanged.
    fs::create_directory_symlink(older_default_folder(), folder_.path() / "alias");
    // The file names the link while the program runs in the real folder, so the two texts differ
    // for one folder. The comparison has to resolve the link, or the user would be asked to
    // restart into the folder already in use.
    pin_file(custom_file_content(folder_.path() / "alias"));
    // The accepted change above left its question in the list; clearing it makes the last check
    // cover this call alone.
    boxes_.asked.clear();
    EXPECT_EQ(update_data_location(settings(), Json{{"useLegacyDataRoot", true}},
                                   older_default_folder(), context()),
              DataLocationUpdate::Unchanged);
    EXPECT_TRUE(boxes_.asked.empty());
}

// What the client sent is refused as such, before anything is asked or written.
TEST_F(DataLocationChangeTest, RefusedRequests) {
    pin_file(default_file_content());
    struct Case {
        Json values;
        std::string error;
    };
    // Values are not converted: "true" and 1 are no booleans, and null is not the same as a
    // missing key. The second case carries a folder too and still gets the flag's error, so the
    // flag is checked first. The last target lies below folder_/program, where settings() places
    // the program.
    const Case cases[] = {
        {Json{{"useLegacyDataRoot", "true"}}, "旧版数据目录选项必须是布尔值。"},
        {Json{{"useLegacyDataRoot", 1}, {"dataFolder", "/x"}}, "旧版数据目录选项必须是布尔值。"},
        {Json{{"dataFolder", 5}}, "数据文件夹必须是路径文本。"},
        {Json{{"dataFolder", nullptr}}, "数据文件夹必须是路径文本。"},
        {Json{{"dataFolder", "relative/dir"}}, "数据文件夹必须是有效的绝对路径。"},
        {Json{{"dataFolder", (folder_.path() / "program" / "data").string()}},
         "数据文件夹不能使用程序所在目录或其子目录。"},
    };
    for (const Case& c : cases) {
        // Called directly and not through update(), which would drop the kind of error and leave
        // only its text.
        const auto result = update_data_location(settings(), c.values, default_root(), context());
        ASSERT_FALSE(result.has_value()) << c.values.dump();
        EXPECT_EQ(result.error(), OperationError::invalid_params(c.error)) << c.values.dump();
    }
    EXPECT_TRUE(boxes_.asked.empty());
    EXPECT_EQ(test::read_test_file(data_root_file()), default_file_content());
}

// The environment variable and the command line's --data-root decide the folder at every start:
// the form refuses to move it, with or without a moved-from copy, and writes nothing.
TEST_F(DataLocationChangeTest, FolderDecidedOutsideTheFormRefusesEveryLocationKey) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    pin_file(default_file_content());
    DataLocationSettings by_variable = settings();
    by_variable.override_root = custom().string();
    DataLocationSettings by_command_line = settings();
    by_command_line.command_line_root = default_root();
    const std::pair<const DataLocationSettings*, std::string> cases[] = {
        {&by_variable, "环境变量已覆盖数据路径，无法在界面修改。"},
        {&by_command_line, "数据位置由命令行参数 --data-root 指定，无法在界面修改。"},
    };
    // Two of these would fail differently under ordinary settings: the number as a wrong type, the
    // legacy flag as not found, since no older folder exists here. Getting not_supported for them
    // shows that the outside decision is checked before the values are.
    const Json forms[] = {
        Json{{"dataFolder", custom().string()}},
        Json{{"dataFolder", ""}},
        Json{{"DataRoot", 7}},
        Json{{"useLegacyDataRoot", true}},
    };
    for (const auto& [decided, refusal] : cases) {
        for (const Json& values : forms) {
            EXPECT_EQ(update_data_location(*decided, values, default_root(), context()).error(),
                      OperationError::not_supported(refusal))
                << values.dump();
        }
        // A form without a location key is not refused even now; it changes nothing, as under
        // ordinary settings.
        EXPECT_EQ(update_data_location(*decided, Json::object(), default_root(), context()),
                  DataLocationUpdate::Unchanged);
    }
    EXPECT_TRUE(boxes_.asked.empty());
    EXPECT_TRUE(moves_.empty());
    EXPECT_EQ(test::read_test_file(data_root_file()), default_file_content());
}

TEST_F(DataLocationChangeTest, UnconfirmedChangesAreCancelledAndWriteNothing) {
    pin_file(default_file_content());
    const Json values{{"dataFolder", custom().string()}};

    // Having no means to ask counts as a No. With dialogs disabled the message boxes are not even
    // tried, though they would answer Yes.
    DataLocationChangeContext headless = context();
    headless.native_dialogs_enabled = false;
    EXPECT_EQ(update_data_location(settings(), values, default_root(), headless),
              DataLocationUpdate::Cancelled);
    EXPECT_TRUE(boxes_.asked.empty());

    DataLocationChangeContext no_ui = context();
    no_ui.message_boxes = nullptr;
    EXPECT_EQ(update_data_location(settings(), values, default_root(), no_ui),
              DataLocationUpdate::Cancelled);

    // NotAnswered has to cancel just as No does. Each round has its own fake, so exactly one
    // question is expected in each.
    for (const DialogAnswer answer : {DialogAnswer::No, DialogAnswer::NotAnswered}) {
        test::FakeMessageBoxes declining(answer);
        DataLocationChangeContext c = context();
        c.message_boxes = &declining;
        EXPECT_EQ(update_data_location(settings(), values, default_root(), c),
                  DataLocationUpdate::Cancelled);
        EXPECT_EQ(declining.asked.size(), 1u);
    }
    EXPECT_EQ(test::read_test_file(data_root_file()), default_file_content());
    // The folder is created only after a Yes, so a declined change leaves no empty folder behind.
    EXPECT_FALSE(fs::exists(custom()));
    EXPECT_TRUE(restart_demotes_.empty());
}

TEST_F(DataLocationChangeTest, RestartAnswers) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        Json reply;
        Expected<DataLocationUpdate, std::string> result;
        // Whether the file still names the new folder after the call; if not, it must hold the
        // earlier choice again.
        bool saved;
    };
    // The data was copied, but this program keeps running in the current folder: the file goes
    // back, so the next start does not take up a copy that lacks what comes after it.
    const std::string prefix =
        "数据已复制到新位置，但重启失败，数据位置未更改，当前程序继续使用原位置。";
    // An ok without a restart key counts as restarting, as context()'s default reply shows. An ok
    // with restart false is a failure here, because the program goes on running in the old folder.
    // For a failed reply its error text is added to the prefix, so "no shell" ends the message;
    // without one a fixed text takes its place.
    const Case cases[] = {
        {Json{{"ok", true}, {"restart", false}},
         std::unexpected(prefix + "当前运行环境未执行重启。"), false},
        {Json{{"ok", true}, {"restart", true}}, DataLocationUpdate::MovedAndRestarting, true},
        {Json{{"ok", false}, {"error", "no shell"}}, std::unexpected(prefix + "no shell"), false},
        {Json{{"ok", false}}, std::unexpected(prefix + "无法启动新实例。"), false},
    };
    for (const Case& c : cases) {
        pin_file(default_file_content());
        EXPECT_EQ(with_error_text(update_data_location(settings(),
                                                       Json{{"dataFolder", custom().string()}},
                                                       default_root(), context(c.reply))),
                  c.result)
            << c.reply.dump();
        EXPECT_EQ(test::read_test_file(data_root_file()),
                  c.saved ? custom_file_content(custom()) : default_file_content())
            << c.reply.dump();
    }

    // Without a restart request the restart fails; it never counts as done. A file that did
    // not exist before is removed again.
    fs::remove(data_root_file());
    // The missing callback gives the same text as a failed reply without an error.
    DataLocationChangeContext no_restart = context();
    no_restart.restart_host_process = nullptr;
    EXPECT_EQ(update_data_location(settings(), Json{{"dataFolder", custom().string()}},
                                   default_root(), no_restart)
                  .error().message,
              prefix + "无法启动新实例。");
    EXPECT_FALSE(fs::exists(data_root_file()));

    // The older edition's folder gets no copy: its choice stays saved for the next start.
    test::write_test_file(older_default_folder() / "userdata.db", "SQLite format 3");
    pin_file(default_file_content());
    EXPECT_EQ(update_data_location(settings(), Json{{"useLegacyDataRoot", true}}, default_root(),
                                   context(Json{{"ok", false}, {"error", "no shell"}}))
                  .error().message,
              "数据位置已保存，但重启失败，当前程序继续使用原位置。请手动重启。no shell");
    // Unlike after a copy, the new choice stays in the file although the restart failed, and the
    // message asks for a restart by hand.
    EXPECT_EQ(test::read_test_file(data_root_file()), custom_file_content(older_default_folder()));
    pin_file(default_file_content());
    // The same reply is an error after a copy. Here it is a result of its own, because the saved
    // choice can wait for the next start.
    EXPECT_EQ(update_data_location(settings(), Json{{"useLegacyDataRoot", true}}, default_root(),
                                   context(Json{{"ok", true}, {"restart", false}})),
              DataLocationUpdate::SavedWithoutRestart);
    EXPECT_EQ(test::read_test_file(data_root_file()), custom_file_content(older_default_folder()));
}

TEST_F(DataLocationChangeTest, FolderThatCannotBeCreatedOrWrittenKeepsTheOldChoice) {
    pin_file(default_file_content());
    // A dangling link where the folder should be: the folder cannot be created.
    fs::create_directory_symlink(folder_.path() / "gone", folder_.path() / "dangling");
    const std::string dangling = (folder_.path() / "dangling").string();
    // The name is taken by the link, but the link leads nowhere, so there is neither a folder to
    // use nor room to make one.
    const auto created = update(Json{{"dataFolder", dangling}});
    ASSERT_FALSE(created.has_value());
    // Only the start of the message is compared, since the system's own error text follows it.
    EXPECT_TRUE(created.error().starts_with("无法创建数据文件夹 " + dangling + ": "))
        << created.error();

    // A folder that takes no new files, even for the superuser: a process folder of /proc.
    const auto unwritable = update(Json{{"dataFolder", "/proc/self"}});
    ASSERT_FALSE(unwritable.has_value());
    EXPECT_TRUE(unwritable.error().starts_with("数据文件夹不可写 /proc/self: "))
        << unwritable.error();
    // Both folders are tried out before the file is written, so neither failure needs anything put
    // back.
    EXPECT_EQ(test::read_test_file(data_root_file()), default_file_content());
    EXPECT_TRUE(restart_demotes_.empty());
}

TEST_F(DataLocationChangeTest, SaveChoiceNeedsTheDefaultRoot) {
    DataLocationSettings unknown = settings();
    // The data-root file lives in the default root, so without one neither choice has a place to
    // be written. nullopt stands for the default and a path for a custom folder; both must give
    // the same error.
    unknown.default_root.reset();
    EXPECT_EQ(save_data_root_choice(unknown, std::nullopt).error(), data_folder_place_unknown_text());
    EXPECT_EQ(save_data_root_choice(unknown, custom()).error(), data_folder_place_unknown_text());
}

TEST_F(DataLocationChangeTest, FailedDefaultWriteIsReported) {
    // The default root is a file, so the data-root file inside it cannot be written.
    test::write_test_file(default_root(), "x");
    // Saves directly, without a question, a move or a restart, so the error can only come from
    // writing the file.
    const auto saved = save_data_root_choice(settings(), std::nullopt);
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().starts_with("恢复默认数据位置失败: ")) << saved.error();
    // The file in the way must survive; saving may not replace it to make room for the folder.
    EXPECT_EQ(test::read_test_file(default_root()), "x");
}

TEST_F(DataLocationChangeTest, UnreadableDataRootFileStopsTheChange) {
    // dataRoot is a number, so the present choice cannot be read. The change stops there, before
    // any question, even though the requested folder is a valid one.
    pin_file("{\"dataRoot\": 1}");
    EXPECT_EQ(update(Json{{"dataFolder", custom().string()}}).error(),
              "数据位置配置缺少有效路径；请修复配置后重试。");
    EXPECT_TRUE(boxes_.asked.empty());
}

}  // namespace
}  // namespace qm
