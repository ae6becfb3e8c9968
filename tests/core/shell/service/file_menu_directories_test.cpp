/*
 * Runs the edits of the file menu's own path list against a test host and checks what each leaves
 * behind: the lines in memory, their joined text in the global config, the stored JSON file and
 * the queued events. A test seeds the lists in the host state, calls an edit through the host's
 * shell service, then compares these records. The edits save first and publish second, so a failed
 * save must leave memory and file as they were and queue nothing. Seeding writes no file, so a
 * config file that appears proves that an edit saved. Reading the events drains them, so later
 * checks see only what came since.
 */
#include "core/shell/service/file_menu_directories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/util/expected.h"
#include "tests/core/shell/service/files_test_host.h"

namespace qm {
namespace {

using Lines = std::vector<std::string>;

// queued() compares the payload as a whole with this object, so an event with another configId or
// with one more field is not counted as a change.
const Json kMenuFileChanged = Json{{"configId", "menu_file"}};

struct FileMenuHost : test::FilesHost {
    // A folder that exists, to be added.
    std::string make_dir(const std::string& name) {
        // The returned text is what the tests later compare with the stored line, so it is built
        // once here. Asking again for a folder that exists is no error and gives the same path.
        const auto path = folder / name;
        std::filesystem::create_directories(path);
        return path.string();
    }

    // Puts the list and its joined text in place together, under one lock, in the form an edit
    // leaves them: {"/a", "/b"} gives the text "/a\r\n/b". It neither saves nor queues an event.
    void set_lines(Lines lines) {
        auto state = host.state->lock();
        state->file_menu_paths.lines = std::move(lines);
        // Joins the lines held by the state, because the parameter was moved from one line above.
        state->global_config.file_menu.files = join_custom_path_lines(state->file_menu_paths.lines);
    }
    // Returns a copy. The temporary lock lasts until the copy is made and is gone when the caller
    // goes on, so the result does not follow later edits.
    FileMenuPaths paths() const { return host.state->lock()->file_menu_paths; }
    // Parses the file anew on every call, so it shows what the last save wrote and not what the
    // host holds in memory.
    Json stored() const { return Json::parse(test::read_test_file(config_path())); }

    // How many "nativeSettingsChanged" {"configId":"menu_file"} events are queued, and the
    // toasts, in order (both drained).
    struct Queued {
        int changes = 0;
        std::vector<Json> toasts;
    };
    // Takes the events out of the host, so a test must keep the result if it needs both the count
    // and the toasts. Events of other names are dropped here without a trace; a test that must
    // rule them out reads events() itself.
    Queued queued() const {
        Queued result;
        for (auto& event : events()) {
            if (event.name == "nativeSettingsChanged" && event.payload == kMenuFileChanged) {
                ++result.changes;
            } else if (event.name == "toast") {
                result.toasts.push_back(std::move(event.payload));
            }
        }
        return result;
    }
};

// Checks one toast in full. The duration is a field of warnings: it must be 4200 there, and for
// the other kinds the field must be absent, so even a duration of 0 would fail.
void expect_toast(const Json& toast, std::string_view kind, std::string_view title,
                  std::string_view message, bool warning_duration) {
    EXPECT_EQ(toast.at("kind"), kind);
    EXPECT_EQ(toast.at("title"), title);
    EXPECT_EQ(toast.at("message"), message);
    if (warning_duration) {
        // A missing field reads as 0 here and so fails the comparison like a wrong number.
        EXPECT_EQ(toast.value("durationMs", 0), 4200);
    } else {
        EXPECT_FALSE(toast.contains("durationMs"));
    }
}

TEST(AddFileMenuCustomPath, AddsCleanedPathSavesPublishesAndToasts) {
    FileMenuHost fx;
    const std::string dir = fx.make_dir("Work");
    // The opened folders are a second list in the same state and the same file. Seeding one shows
    // that adding a custom path carries it along unchanged.
    fx.host.state->lock()->file_menu_paths.opened_folders = {"/opened"};

    const auto added =
        add_file_menu_custom_path(*fx.host.services->shell, "  \"" + dir + "\" ", true);
    ASSERT_TRUE(added.has_value()) << added.error();
    EXPECT_TRUE(*added);

    // The input was two spaces, the path in quotes and one more space; the line kept is the bare
    // path.
    EXPECT_EQ(fx.paths().lines, Lines{dir});
    EXPECT_EQ(fx.paths().opened_folders, Lines{"/opened"});
    {
        auto state = fx.host.state->lock();
        EXPECT_EQ(state->global_config.file_menu.files, dir);
    }
    const Json stored = fx.stored();
    // A save writes the whole record, not only the new line: the version number and the opened
    // folders, which so far were only in memory, must be in the file too.
    EXPECT_EQ(stored.at("Files"), dir);
    EXPECT_EQ(stored.at("CorvoCustomPathsVersion"), 1);
    EXPECT_EQ(stored.at("CorvoOpenedFolders"), Json::array({"/opened"}));

    const auto queued = fx.queued();
    EXPECT_EQ(queued.changes, 1);
    ASSERT_EQ(queued.toasts.size(), 1U);
    expect_toast(queued.toasts[0], "success", "Done", "Added to the file menu", false);
}

TEST(AddFileMenuCustomPath, ListedPathIsSavedUnchangedWithInfoToast) {
    FileMenuHost fx;
    const std::string dir = fx.make_dir("Work");
    std::string other_case = dir;
    // "Work" is the last four characters of the path, so the listed entry differs from dir in
    // letter case alone. The add must find it all the same and keep the spelling already listed.
    other_case.replace(other_case.size() - 4, 4, "WORK");
    fx.set_lines({"# notes", other_case});

    const auto added = add_file_menu_custom_path(*fx.host.services->shell, dir, true);
    ASSERT_TRUE(added.has_value());
    EXPECT_FALSE(*added);
    EXPECT_EQ(fx.paths().lines, (Lines{"# notes", other_case}));
    // Nothing was new, yet the file must now exist: the seeding wrote none, so this text comes
    // from the add's own save. The lines are joined with CRLF.
    EXPECT_EQ(fx.stored().at("Files"), "# notes\r\n" + other_case);

    const auto queued = fx.queued();
    // The change event follows the save, not the outcome, so it is queued even though the list is
    // the same as before.
    EXPECT_EQ(queued.changes, 1);
    ASSERT_EQ(queued.toasts.size(), 1U);
    expect_toast(queued.toasts[0], "info", "Information", "Already in the file menu's own list",
                 false);
}

TEST(AddFileMenuCustomPath, RefusesEmptyAndMissingPathsWithoutSaving) {
    struct Case {
        std::string path;
        std::string message;
    };
    FileMenuHost fx;
    // Only the name is built; the folder is not created, which is what the third case needs.
    const std::string missing = (fx.folder / "missing").string();
    // The first case is blank only once the outer spaces, the quotes and the space between them
    // are gone. The third shows that the message names the cleaned path, without quotes.
    const std::vector<Case> cases = {
        {" \" \" ", "The path is empty"},
        {"", "The path is empty"},
        {" \"" + missing + "\"", "The path does not exist: " + missing},
    };
    // One host serves all rounds. This works because queued() empties the queue each time and a
    // refused path leaves nothing in the list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const bool show : {true, false}) {
            const auto added = add_file_menu_custom_path(*fx.host.services->shell, c.path, show);
            // A refused path is a normal answer of false. The error side is for a save that
            // failed, as FailedSaveKeepsStateAndFileAndShowsNoToast checks.
            ASSERT_TRUE(added.has_value());
            EXPECT_FALSE(*added);
            const auto queued = fx.queued();
            EXPECT_EQ(queued.changes, 0);
            if (show) {
                ASSERT_EQ(queued.toasts.size(), 1U);
                expect_toast(queued.toasts[0], "warning", "Warning", c.message, true);
            } else {
                EXPECT_TRUE(queued.toasts.empty());
            }
        }
    }
    // Checked after all six calls: the refusal comes before the save, so no file was ever made.
    EXPECT_FALSE(std::filesystem::exists(fx.config_path()));
    EXPECT_TRUE(fx.paths().lines.empty());
}

// Every toast of the file menu's edits, title and message, in each UI language.
TEST(FileMenuEdits, EveryToastIsInTheUiLanguage) {
    using Edit = std::function<void(FileMenuHost&)>;
    struct Case {
        const char* name;
        Edit edit;
        std::string_view kind;
        std::array<std::string, 2> title;    // Chinese, English
        std::array<std::string, 2> message;  // Chinese, English; a trailing ":" takes the path
    };
    // Builds an edit from a name, since the host's folder is not known until the case runs. The
    // path is captured by value because the lambda outlives this call.
    const auto add = [](std::string path) {
        return [path](FileMenuHost& fx) {
            // Three kinds of input: an empty name stays empty, "missing" becomes a path in the
            // host's folder that is not created, and any other name is created first.
            const std::string p = path.empty() || path == "missing"
                                      ? (path.empty() ? "" : (fx.folder / path).string())
                                      : fx.make_dir(path);
            (void)add_file_menu_custom_path_action(*fx.host.services->shell, p);
        };
    };
    // Installs a clipboard reader that answers the given text and then adds from it. Both lambdas
    // hold their own copy, as the table keeps the edit long after this function has returned.
    const auto from_clipboard = [](std::optional<std::string> text) {
        return [text](FileMenuHost& fx) {
            fx.fakes.clipboard->on_read_text_or_files =
                [text](const HostCore&) -> Expected<std::optional<std::string>, std::string> {
                return text;
            };
            (void)add_file_menu_path_from_clipboard_action(*fx.host.services->shell);
        };
    };
    const std::vector<Case> cases = {
        {"empty path", add(""), "warning", {"警告", "Warning"}, {"路径为空", "The path is empty"}},
        {"missing path",
         add("missing"),
         "warning",
         {"警告", "Warning"},
         {"路径不存在：", "The path does not exist: "}},
        {"added",
         add("Work"),
         "success",
         {"完成", "Done"},
         {"已添加到文件菜单", "Added to the file menu"}},
        {"listed already",
         [](FileMenuHost& fx) {
             const std::string dir = fx.make_dir("Work");
             // Seeds the very path that is added next, so that the add finds it listed.
             fx.set_lines({dir});
             (void)add_file_menu_custom_path_action(*fx.host.services->shell, dir);
         },
         "info",
         {"提示", "Information"},
         {"已在文件菜单自定义列表中", "Already in the file menu's own list"}},
        {"unreadable clipboard",
         [](FileMenuHost& fx) {
             fx.fakes.clipboard->on_read_text_or_files =
                 [](const HostCore&) -> Expected<std::optional<std::string>, std::string> {
                 // The reader's own error text does not show up in the toast; the expected message
                 // is the fixed one for an unreadable clipboard.
                 return std::unexpected("busy");
             };
             (void)add_file_menu_path_from_clipboard_action(*fx.host.services->shell);
         },
         "warning",
         {"警告", "Warning"},
         {"无法读取剪贴板", "The clipboard could not be read"}},
        {"no path on the clipboard",
         from_clipboard(std::nullopt),
         "warning",
         {"警告", "Warning"},
         {"剪贴板没有路径", "The clipboard holds no path"}},
        {"picked, none new",
         [](FileMenuHost& fx) {
             const std::string dir = fx.make_dir("Work");
             // The only path picked is in the list already, so the count of new folders is 0 and
             // the info toast replaces the success one.
             fx.set_lines({dir});
             (void)add_file_menu_custom_paths(*fx.host.services->shell, Lines{dir});
         },
         "info",
         {"提示", "Information"},
         {"未添加新目录（可能已在列表中）",
          "No folder was added (those chosen may be in the list already)"}},
        {"picked, one new",
         [](FileMenuHost& fx) {
             (void)add_file_menu_custom_paths(*fx.host.services->shell, Lines{fx.make_dir("A")});
         },
         "success",
         {"完成", "Done"},
         {"已添加 1 个目录到文件菜单", "Added 1 folder to the file menu"}},
        {"picked, two new",
         [](FileMenuHost& fx) {
             (void)add_file_menu_custom_paths(*fx.host.services->shell,
                                              Lines{fx.make_dir("A"), fx.make_dir("B")});
         },
         "success",
         {"完成", "Done"},
         {"已添加 2 个目录到文件菜单", "Added 2 folders to the file menu"}},
        {"removed",
         [](FileMenuHost& fx) {
             fx.set_lines({"/a"});
             (void)remove_file_menu_custom_path(*fx.host.services->shell, "/a");
         },
         "success",
         {"完成", "Done"},
         {"已从文件菜单移除", "Removed from the file menu"}},
        {"not listed",
         [](FileMenuHost& fx) {
             (void)remove_file_menu_custom_path(*fx.host.services->shell, "/absent");
         },
         "info",
         {"提示", "Information"},
         {"不在文件菜单自定义列表中", "Not in the file menu's own list"}},
    };
    for (const Case& c : cases) {
        // The number doubles as the index into title and message: 0 is Chinese, 1 is English.
        for (const int english : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (english == 1 ? " in English" : " in Chinese"));
            // A new host for each case and language. On a shared one, the second "added" run would
            // find its folder listed and show another toast.
            FileMenuHost fx;
            // Must come before the edit, because the toast is queued with its finished text while
            // the edit runs.
            fx.desktop.set_ui_language(english == 1 ? "en-US" : "zh-CN");
            c.edit(fx);
            const auto toasts = fx.toasts();
            ASSERT_EQ(toasts.size(), 1U);
            std::string message = c.message[english];
            // This message ends in a path that depends on the host's folder, so it is completed
            // here. The case is found by its name; renaming it in the table would drop the path
            // from the expected text.
            if (std::string_view(c.name) == "missing path") {
                message += (fx.folder / "missing").string();
            }
            expect_toast(toasts[0], c.kind, c.title[english], message, c.kind == "warning");
        }
    }
}

TEST(AddFileMenuCustomPath, FailedSaveKeepsStateAndFileAndShowsNoToast) {
    FileMenuHost fx;
    const std::string dir = fx.make_dir("Work");
    // A line that is only in memory: if the add published before saving, dir would show up beside
    // it.
    fx.set_lines({"/kept"});
    // A file whose content cannot be understood is never overwritten by a save.
    test::write_test_file(fx.config_path(), "{ not json");

    const auto added = add_file_menu_custom_path(*fx.host.services->shell, dir, true);
    // Toasts were asked for with true, yet the failure goes back to the caller as an error and not
    // as a toast.
    ASSERT_FALSE(added.has_value());
    EXPECT_FALSE(added.error().empty());
    EXPECT_EQ(fx.paths().lines, Lines{"/kept"});
    EXPECT_EQ(fx.host.state->lock()->global_config.file_menu.files, "/kept");
    EXPECT_EQ(test::read_test_file(fx.config_path()), "{ not json");
    const auto queued = fx.queued();
    EXPECT_EQ(queued.changes, 0);
    EXPECT_TRUE(queued.toasts.empty());
}

TEST(AddFileMenuCustomPath, AnExistingFileCountsLikeAFolder) {
    FileMenuHost fx;
    test::write_test_file(fx.folder / "notes.txt", "x");
    const std::string file = (fx.folder / "notes.txt").string();
    // value_or(false) lets a failed save and a refused path both fail the test.
    EXPECT_TRUE(add_file_menu_custom_path(*fx.host.services->shell, file, false).value_or(false));
    EXPECT_EQ(fx.paths().lines, Lines{file});
}

// Every change of the list publishes nothing when its save fails: the host's lists and the
// stored file stay, no event is queued and no toast is shown.
TEST(FileMenuEdits, FailedSaveKeepsStateFileAndQuiet) {
    using Edit = std::function<Expected<Json, std::string>(const HostCore&)>;
    // Each edit here has to get as far as its save, or the test would prove nothing. So move and
    // remove name lines that are listed, and each edit would change the list if it were published.
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"move",
         [](const HostCore& host) {
             return move_file_menu_custom_path(*host.services->shell, "/b", -1);
         }},
        {"update",
         [](const HostCore& host) {
             return update_file_menu_custom_paths(*host.services->shell, Json{{"Files", "/x\n/y"}});
         }},
        {"remove",
         [](const HostCore& host) {
             return remove_file_menu_custom_path(*host.services->shell, "/a");
         }},
        {"add action",
         [](const HostCore& host) {
             // The root folder exists on the host, so the add passes its existence check and
             // reaches the save.
             return add_file_menu_custom_path_action(*host.services->shell, "/");
         }},
        {"replace",
         [](const HostCore& host) {
             return replace_file_menu_custom_paths(*host.services->shell, Lines{"/z"});
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        FileMenuHost fx;
        fx.set_lines({"/a", "/b"});
        // A copy of the whole menu settings, taken before the edit. Comparing it afterwards also
        // catches a change in a field other than the path text.
        const FileMenuSettings before = fx.host.state->lock()->global_config.file_menu;
        test::write_test_file(fx.config_path(), "{ not json");

        const auto reply = edit(fx.host);
        ASSERT_FALSE(reply.has_value());
        EXPECT_FALSE(reply.error().empty());
        EXPECT_EQ(fx.paths().lines, (Lines{"/a", "/b"}));
        EXPECT_EQ(fx.host.state->lock()->global_config.file_menu, before);
        EXPECT_EQ(test::read_test_file(fx.config_path()), "{ not json");
        const auto queued = fx.queued();
        EXPECT_EQ(queued.changes, 0);
        EXPECT_TRUE(queued.toasts.empty());
    }
}

TEST(ReplaceFileMenuCustomPaths, StoresTrimmedNonBlankLinesAndTellsTheWindows) {
    struct Case {
        const char* name;
        Lines given;
        Lines stored;
    };
    // Comment and separator lines are kept and only trimmed, blank ones are dropped, and the given
    // order stays. A list of blanks alone is accepted and empties the list.
    const std::vector<Case> cases = {
        {"trimmed in order",
         {"  /b  ", "\t# note", "", " --- ", "/a"},
         {"/b", "# note", "---", "/a"}},
        {"only blanks", {" ", "", "\t"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileMenuHost fx;
        fx.set_lines({"/old"});
        // Replacing the custom lines must leave this second list alone.
        fx.host.state->lock()->file_menu_paths.opened_folders = {"/opened"};

        const auto reply = replace_file_menu_custom_paths(*fx.host.services->shell, c.given);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(dump_json_compact(*reply),
                  dump_json_compact(list_file_menu_custom_paths(FileMenuPaths{c.stored, {}})));
        EXPECT_EQ(fx.paths().lines, c.stored);
        EXPECT_EQ(fx.paths().opened_folders, Lines{"/opened"});
        EXPECT_EQ(fx.host.state->lock()->global_config.file_menu.files,
                  join_custom_path_lines(c.stored));
        EXPECT_EQ(fx.stored().at("Files"), join_custom_path_lines(c.stored));

        // Exactly one event, with exactly the menu's config id.
        const auto events = fx.events();
        // Reads events() and not queued(), which would pass over events of other names. One event
        // in all also means that this edit shows no toast.
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(events[0].name, "nativeSettingsChanged");
        EXPECT_EQ(dump_json_compact(events[0].payload), R"({"configId":"menu_file"})");
    }
}

TEST(AddFileMenuCustomPath, ConcurrentAddsAreNotLost) {
    FileMenuHost fx;
    std::vector<std::string> dirs;
    // Names d0 to d7 are already in sorted order, which the comparison below relies on. With more
    // than ten folders it would break, as "d10" sorts before "d2".
    for (int i = 0; i < 8; ++i) {
        dirs.push_back(fx.make_dir("d" + std::to_string(i)));
    }
    std::vector<std::thread> threads;
    for (const auto& dir : dirs) {
        // The path is copied into each thread, while fx is shared by reference and has to outlive
        // the threads; the joins below see to that.
        threads.emplace_back([&fx, dir] {
            EXPECT_TRUE(
                add_file_menu_custom_path(*fx.host.services->shell, dir, false).value_or(false));
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The threads may finish in any order, so the lines are sorted before they are compared.
    auto lines = fx.paths().lines;
    std::ranges::sort(lines);
    EXPECT_EQ(lines, dirs);
    // Compares with the unsorted lines: the last write must hold all eight in the order memory
    // has. If two adds could overlap between reading the list and saving it, one would overwrite
    // the other's line.
    EXPECT_EQ(fx.stored().at("Files"), join_custom_path_lines(fx.paths().lines));
    EXPECT_EQ(fx.queued().changes, 8);
}

TEST(MoveFileMenuCustomPath, MovesWithinTheListAndAlwaysSaves) {
    struct Case {
        std::string path;
        std::int32_t delta;
        bool ok;
        Lines lines;
    };
    const Lines start{"/a", "---", "/c"};
    // A move swaps two lines and does not shift those between. "/c" at index 2 with delta -2 goes
    // to index 0 and "/a" takes index 2, while "---" stays. A target outside the list, such as
    // index -1 or 3, is refused, as is an unlisted path. Delta 0 succeeds, and " /C " shows that
    // spaces and letter case do not matter.
    const std::vector<Case> cases = {
        {"/a", -1, false, start},      {"/c", 1, false, start},
        {" /C ", 0, true, start},      {"/c", -2, true, {"/c", "---", "/a"}},
        {"/missing", 1, false, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.delta));
        FileMenuHost fx;
        fx.set_lines(start);
        const auto reply = move_file_menu_custom_path(*fx.host.services->shell, c.path, c.delta);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        Json expected = list_file_menu_custom_paths(FileMenuPaths{c.lines, {}});
        expected["ok"] = c.ok;
        EXPECT_EQ(dump_json_compact(*reply), dump_json_compact(expected));
        EXPECT_EQ(fx.paths().lines, c.lines);
        // Holds for the refused moves too: they write the unchanged list and queue one event, like
        // the others.
        EXPECT_EQ(fx.stored().at("Files"), join_custom_path_lines(c.lines));
        const auto queued = fx.queued();
        EXPECT_EQ(queued.changes, 1);
        EXPECT_TRUE(queued.toasts.empty());
    }
}

TEST(UpdateFileMenuCustomPaths, TakesTrimmedLinesFromFilesAndOtherFields) {
    FileMenuHost fx;
    fx.set_lines({"/old"});
    // Files is split at line feeds, each line is trimmed and blank ones are dropped, which leaves
    // three. A value of the wrong type, as for ShowExtension, is passed over without failing the
    // update.
    const Json values = {{"Files", "  /one \n\n /two\n/three  \n"},
                         {"ShowType", "dir"},
                         {"ShowExtension", "not a boolean"}};
    const auto reply = update_file_menu_custom_paths(*fx.host.services->shell, values);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"lines":["/one","/two","/three"],"paths":["/one","/two","/three"]})");
    EXPECT_EQ(fx.paths().lines, (Lines{"/one", "/two", "/three"}));
    {
        auto state = fx.host.state->lock();
        // The text is joined anew from the cleaned lines, so the line feeds that came in are CRLF
        // here and in the file.
        EXPECT_EQ(state->global_config.file_menu.files, "/one\r\n/two\r\n/three");
        EXPECT_EQ(state->global_config.file_menu.show_type, "dir");
        // The setting keeps the value it had before the update.
        EXPECT_TRUE(state->global_config.file_menu.show_extension);
    }
    const Json stored = fx.stored();
    EXPECT_EQ(stored.at("Files"), "/one\r\n/two\r\n/three");
    EXPECT_EQ(stored.at("ShowType"), "dir");
    EXPECT_EQ(fx.queued().changes, 1);
}

TEST(UpdateFileMenuCustomPaths, WithoutFilesKeepsTheLinesAndStillSaves) {
    FileMenuHost fx;
    fx.set_lines({"/a", "/b"});
    // Makes the text disagree with the lines on purpose. An update without Files must rebuild it
    // from the lines, so the stale text may reach neither memory nor file.
    fx.host.state->lock()->global_config.file_menu.files = "stale text";
    const auto reply =
        update_file_menu_custom_paths(*fx.host.services->shell, Json{{"ShowHiddenFiles", true}});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(fx.paths().lines, (Lines{"/a", "/b"}));
    EXPECT_EQ(fx.host.state->lock()->global_config.file_menu.files, "/a\r\n/b");
    EXPECT_EQ(fx.stored().at("Files"), "/a\r\n/b");
    EXPECT_EQ(fx.stored().at("ShowHiddenFiles"), true);
    EXPECT_EQ(fx.queued().changes, 1);
}

TEST(RemoveFileMenuCustomPathAction, RemovesCaseBlindAndTellsTheOutcome) {
    FileMenuHost fx;
    // The first and third entries both match " /WORK" once spaces and letter case are set aside.
    // Every match goes, not just the first.
    fx.set_lines({"/Work", "/other", "/work "});
    auto reply = remove_file_menu_custom_path(*fx.host.services->shell, " /WORK");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(dump_json_compact(*reply), R"({"lines":["/other"],"paths":["/other"],"ok":true})");
    auto queued = fx.queued();
    EXPECT_EQ(queued.changes, 1);
    ASSERT_EQ(queued.toasts.size(), 1U);
    expect_toast(queued.toasts[0], "success", "Done", "Removed from the file menu", false);

    // Deletes the file left by the first removal, so that finding it again below proves that the
    // second call saved as well.
    std::filesystem::remove(fx.config_path());
    reply = remove_file_menu_custom_path(*fx.host.services->shell, "/absent");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("ok"), false);
    EXPECT_TRUE(std::filesystem::exists(fx.config_path()));  // rewritten all the same
    queued = fx.queued();
    EXPECT_EQ(queued.changes, 1);
    ASSERT_EQ(queued.toasts.size(), 1U);
    expect_toast(queued.toasts[0], "info", "Information", "Not in the file menu's own list", false);
}

TEST(RemoveFileMenuCustomPathAction, BlankPathChangesNothing) {
    FileMenuHost fx;
    fx.set_lines({"/a"});
    // A blank path ends the call before the save. That sets it apart from an unlisted path, which
    // still saves, queues an event and shows a toast.
    const auto reply = remove_file_menu_custom_path(*fx.host.services->shell, " \t ");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(dump_json_compact(*reply), R"({"lines":["/a"],"paths":["/a"],"ok":false})");
    EXPECT_FALSE(std::filesystem::exists(fx.config_path()));
    const auto queued = fx.queued();
    EXPECT_EQ(queued.changes, 0);
    EXPECT_TRUE(queued.toasts.empty());
}

TEST(AddFileMenuCustomPathAction, AnswersThePathListWithOk) {
    FileMenuHost fx;
    const std::string dir = fx.make_dir("Work");
    const auto reply = add_file_menu_custom_path_action(*fx.host.services->shell, dir);
    ASSERT_TRUE(reply.has_value());
    Json expected = list_file_menu_custom_paths(FileMenuPaths{{dir}, {}});
    expected["ok"] = true;
    EXPECT_EQ(*reply, expected);
    // The reply builder puts the flag it is given next to the current list; it does not work out
    // the outcome itself.
    EXPECT_EQ(build_file_menu_paths_reply(*fx.host.services->shell, false).at("ok"), false);
}

TEST(AddFileMenuPathFromClipboard, AddsTheFirstNonBlankLineWithoutQuotes) {
    FileMenuHost fx;
    const std::string dir = fx.make_dir("From Clipboard");
    // Three lines: a blank one that is skipped, the quoted path that is taken, and "/second",
    // which must be ignored.
    const std::string text = "  \r\n \"" + dir + "\" \r\n/second";
    fx.fakes.clipboard->on_read_text_or_files =
        [text](const HostCore&) -> Expected<std::optional<std::string>, std::string> {
        return text;
    };
    const auto reply = add_file_menu_path_from_clipboard_action(*fx.host.services->shell);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("ok"), true);
    EXPECT_EQ(fx.paths().lines, Lines{dir});
    const auto toasts = fx.toasts();
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0].at("message"), "Added to the file menu");
}

TEST(AddFileMenuPathFromClipboard, UnusableClipboardGivesWarningAndOkFalse) {
    using Read = std::function<Expected<std::optional<std::string>, std::string>(const HostCore&)>;
    struct Case {
        const char* name;
        Read read;
        std::string message;
    };
    // The first reader is an empty std::function. Calling it would throw, so the action has to
    // test for it; it then gives the same message as a reader that fails.
    const std::vector<Case> cases = {
        {"not installed", nullptr, "The clipboard could not be read"},
        {"read error",
         [](const HostCore&) -> Expected<std::optional<std::string>, std::string> {
             return std::unexpected("busy");
         },
         "The clipboard could not be read"},
        {"neither text nor files",
         [](const HostCore&) -> Expected<std::optional<std::string>, std::string> {
             return std::nullopt;
         },
         "The clipboard holds no path"},
        {"only blank lines and quotes",
         [](const HostCore&) -> Expected<std::optional<std::string>, std::string> {
             // The middle line is a pair of quotes with nothing inside. It counts as blank because
             // the quotes are taken off before the test.
             return std::string(" \r\n\"\"\n\t");
         },
         "The clipboard holds no path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileMenuHost fx;
        fx.set_lines({"/a"});
        fx.fakes.clipboard->on_read_text_or_files = c.read;
        const auto reply = add_file_menu_path_from_clipboard_action(*fx.host.services->shell);
        // A useless clipboard is not an error of the call: the reply holds the unchanged list with
        // ok false, and the warning toast tells the user.
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(dump_json_compact(*reply), R"({"lines":["/a"],"paths":["/a"],"ok":false})");
        const auto queued = fx.queued();
        EXPECT_EQ(queued.changes, 0);
        ASSERT_EQ(queued.toasts.size(), 1U);
        expect_toast(queued.toasts[0], "warning", "Warning", c.message, true);
    }
}

TEST(AddFileMenuDirectoriesAction, CountsNewDirectoriesInOneToast) {
    FileMenuHost fx;
    const std::string listed = fx.make_dir("Listed");
    const std::string fresh = fx.make_dir("Fresh");
    fx.set_lines({listed});

    const Lines chosen{listed, fresh};
    auto reply = add_file_menu_custom_paths(*fx.host.services->shell, chosen);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, list_file_menu_custom_paths(FileMenuPaths{{listed, fresh}, {}}));
    auto queued = fx.queued();
    // Two events but one new folder: each chosen path goes through an add of its own, and the
    // listed one is saved and published as well. The toast counts only the new ones, and the
    // single adds show none.
    EXPECT_EQ(queued.changes, 2);
    ASSERT_EQ(queued.toasts.size(), 1U);
    expect_toast(queued.toasts[0], "success", "Done", "Added 1 folder to the file menu", false);

    // The same choice again: both are listed now, so the count is 0 and the toast turns into the
    // info one.
    reply = add_file_menu_custom_paths(*fx.host.services->shell, chosen);
    ASSERT_TRUE(reply.has_value());
    queued = fx.queued();
    ASSERT_EQ(queued.toasts.size(), 1U);
    expect_toast(queued.toasts[0], "info", "Information",
                 "No folder was added (those chosen may be in the list already)", false);
}

TEST(AddFileMenuDirectoriesAction, EmptyChoiceWritesNothing) {
    FileMenuHost fx;
    fx.set_lines({"/a"});
    const auto reply = add_file_menu_custom_paths(*fx.host.services->shell, {});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(dump_json_compact(*reply), R"({"lines":["/a"],"paths":["/a"]})");
    // With nothing chosen, no add runs, so there is no save, no event and not even the toast for
    // "none new".
    EXPECT_FALSE(std::filesystem::exists(fx.config_path()));
    const auto queued = fx.queued();
    EXPECT_EQ(queued.changes, 0);
    EXPECT_TRUE(queued.toasts.empty());
}

TEST(AddFileMenuDirectoriesAction, FirstFailedSaveEndsIt) {
    FileMenuHost fx;
    const std::string dir = fx.make_dir("Work");
    test::write_test_file(fx.config_path(), "[broken");
    const Lines chosen{dir};
    const auto reply = add_file_menu_custom_paths(*fx.host.services->shell, chosen);
    // The failed save turns the whole reply into an error, so there is no list to read and no
    // closing toast with a count.
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(fx.paths().lines.empty());
    EXPECT_TRUE(fx.toasts().empty());
}

}  // namespace
}  // namespace qm
