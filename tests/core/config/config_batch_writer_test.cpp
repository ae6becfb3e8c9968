/*
 * Saves configuration files into a folder on disk and checks what the folder holds afterwards,
 * byte for byte or as parsed JSON. A target with a shared configuration name is merged with what
 * it already holds, while another target is simply replaced. A batch is expected to act as a
 * whole: contents are read, merged and prepared first, then moved into place in item order, and a
 * failed move puts the earlier files back. Two tests pass their own ReplaceOps to provoke move
 * errors; the others move files for real. Messages follow the process language, so tests that
 * compare Chinese text set it first.
 */
#include "core/config/config_batch_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config_json.h"
#include "core/config/records/global_config.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "tests/core/config/config_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The three bytes of the UTF-8 byte order mark, put in front of stored text to see whether a save
// carries them over.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Adds a whole-folder comparison to the folder fixture, for tests that must show that nothing
// besides the expected file changed.
class ConfigBatchWriterTest : public test::ConfigFolderTest {
protected:
    // The content of every regular file under the test folder.
    std::map<fs::path, std::string> snapshot() const {
        // The map orders files by path, so two snapshots compare equal whatever order the
        // directory iteration happened to yield.
        std::map<fs::path, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            // Folders are skipped, so comparing two snapshots reveals a changed, added or removed
            // file but not a new empty folder.
            if (entry.is_regular_file()) {
                files[entry.path()] = test::read_test_file(entry.path());
            }
        }
        return files;
    }
};

// None of the folders a, b and WindowState exists yet, so the save has to create the whole chain
// above the target.
TEST_F(ConfigBatchWriterTest, WritesIndentedJsonIntoNewFolders) {
    const fs::path target = root_ / "a" / "b" / "WindowState" / "main.json";
    const Json value =
        Json::parse(R"({"b": 1, "a": [1, {"x": null}], "e": {}, "l": [], "t": "ü\n"})");
    ASSERT_TRUE(save_config_file(target, value).has_value());
    // Compares raw bytes because the layout is the point: two spaces per level, keys in their
    // given order (b before a), empty containers on one line, ü written as itself, the line feed
    // escaped, and no line break at the end.
    EXPECT_EQ(test::read_test_file(target),
              "{\n"
              "  \"b\": 1,\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {\n"
              "      \"x\": null\n"
              "    }\n"
              "  ],\n"
              "  \"e\": {},\n"
              "  \"l\": [],\n"
              "  \"t\": \"ü\\n\"\n"
              "}");
    // A successful save must also clean up the temporary files it worked with.
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(ConfigBatchWriterTest, EmptyBatchTouchesNothing) {
    // No items counts as success, and the folder stays completely empty: no temporary file and no
    // Configs folder appears.
    ASSERT_TRUE(save_config_files({}).has_value());
    EXPECT_TRUE(fs::is_empty(root_));
}

// PanelConfig.json is a shared file, so the key Future, which the new value lacks, survives. The
// preferences file is not, so its key future disappears with the old content.
TEST_F(ConfigBatchWriterTest, SharedConfigFileKeepsUnknownKeysOtherFilesAreReplaced) {
    const fs::path known = write("Configs/PanelConfig.json", R"({"Future": 1, "PanelStyle": 1})");
    const fs::path other = write("stow-lark-ui-preferences.json", R"({"future": 1})");
    const ConfigFileWrite batch[] = {
        {known, Json::parse(R"({"PanelStyle": "PanelStyle3", "BigIconWidth": 64})")},
        {other, Json::parse(R"({"closeBehavior": "hide"})")},
    };
    ASSERT_TRUE(save_config_files(batch).has_value());
    // Parsing and dumping again removes the layout but keeps the key order, so this also checks
    // that Future stays first and BigIconWidth is appended. The stored PanelStyle was a number, so
    // the name PanelStyle3 is written as its code 2.
    EXPECT_EQ(Json::parse(test::read_test_file(known)).dump(),
              R"({"Future":1,"PanelStyle":2,"BigIconWidth":64})");
    EXPECT_EQ(test::read_test_file(other), "{\n  \"closeBehavior\": \"hide\"\n}");
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(ConfigBatchWriterTest, ByteOrderMarkSurvivesOnlyInSharedConfigFiles) {
    // The mark stands before valid JSON, so the save has to step over it to merge and then put it
    // back in front of the new text.
    const fs::path known = write("Configs/GlobalConfig.json", std::string(kBom) + R"({"A": 1})");
    const fs::path other = write("WindowState/x.json", std::string(kBom) + R"({"A": 1})");
    // A shared name without a stored file: there is no mark to carry over, so the new file must
    // start directly with the brace.
    const fs::path fresh = root_ / "Configs" / "UserConfig.json";
    const ConfigFileWrite batch[] = {
        {known, Json::parse(R"({"A": 2})")},
        {other, Json::parse(R"({"A": 2})")},
        {fresh, Json::parse(R"({"A": 2})")},
    };
    ASSERT_TRUE(save_config_files(batch).has_value());
    EXPECT_EQ(test::read_test_file(known), std::string(kBom) + "{\n  \"A\": 2\n}");
    EXPECT_EQ(test::read_test_file(other), "{\n  \"A\": 2\n}");
    EXPECT_EQ(test::read_test_file(fresh), "{\n  \"A\": 2\n}");
}

// The monitoring switch is dropped from both sides whatever its letter case: the stored
// CLIPMONITORON is removed although unmentioned keys normally survive, and clipMonitorOn from the
// new value is not added.
TEST_F(ConfigBatchWriterTest, MonitoringSwitchNeverReachesClipConfig) {
    const fs::path path =
        write("Configs/ClipConfig.json", R"({"CLIPMONITORON": true, "maxItemSize": 1})");
    ASSERT_TRUE(save_config_file(path, Json::parse(R"({"clipMonitorOn": false, "maxItemSize": 2})"))
                    .has_value());
    EXPECT_EQ(Json::parse(test::read_test_file(path)).dump(), R"({"maxItemSize":2})");
}

// The opened-folders list is an exception to the rule that stored keys missing from the new value
// survive. Leaving it out removes it, giving it replaces the list under the stored spelling, and
// giving it twice in different letter case refuses the save.
TEST_F(ConfigBatchWriterTest, FileMenuOpenedFoldersFollowTheNewValue) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const char* const stored = R"({"Files": "", "corvoOpenedFolders": ["/a"]})";
    const fs::path path = write("Configs/FileMenuConfig.json", stored);

    // The new value has no list, so the stored one goes, while Files is updated as usual.
    ASSERT_TRUE(save_config_file(path, Json::parse(R"({"Files": "x"})")).has_value());
    EXPECT_EQ(Json::parse(test::read_test_file(path)).dump(), R"({"Files":"x"})");

    // The previous save changed the file, so the stored text is put back to give this step the
    // same starting point.
    write("Configs/FileMenuConfig.json", stored);
    ASSERT_TRUE(
        save_config_file(path, Json::parse(R"({"CorvoOpenedFolders": ["/b"]})")).has_value());
    EXPECT_EQ(Json::parse(test::read_test_file(path)).dump(),
              R"({"Files":"","corvoOpenedFolders":["/b"]})");

    write("Configs/FileMenuConfig.json", stored);
    // The two keys differ only in letter case and mean the same field. Choosing one would lose the
    // other, so an error is expected and the stored text must remain byte for byte.
    const auto twice = save_config_file(
        path, Json::parse(R"({"CorvoOpenedFolders": [], "corvoopenedfolders": []})"));
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error(), "配置字段 CorvoOpenedFolders 有重复大小写名称。");
    EXPECT_EQ(test::read_test_file(path), stored);
}

TEST_F(ConfigBatchWriterTest, FileMenuSettingsSaveCarriesTheOpenedFolders) {
    // The file is read as the settings loader reads it, one setting or the list is changed, and
    // the record is saved back.
    struct Case {
        const char* name;
        const char* stored;
        // Edits the loaded record in place, between reading and saving.
        std::function<void(FileMenuSettings&)> change;
        const char* saved_key;             // the list's key in the saved file; null: none
        std::vector<std::string> folders;  // the saved list
    };
    // The rows cover both sides of the removal rule: because a missing list deletes the stored
    // one, a record that forgot the list would wipe it when an unrelated setting is saved. Only an
    // emptied list may lead to removal.
    const Case cases[] = {
        {"a setting changed keeps the list",
         R"({"ShowHiddenFiles": false, "CorvoCustomPathsVersion": 1, "CorvoOpenedFolders": ["/a", "/b"]})",
         [](FileMenuSettings& s) { s.show_hidden_files = true; },
         "CorvoOpenedFolders",
         {"/a", "/b"}},
        {"a list in another letter case is kept in its spelling",
         R"({"ShowHiddenFiles": false, "corvoopenedfolders": ["/a"]})",
         [](FileMenuSettings& s) { s.show_hidden_files = true; },
         "corvoopenedfolders",
         {"/a"}},
        {"a changed list is saved",
         R"({"ShowHiddenFiles": false, "CorvoOpenedFolders": ["/a", "/b"]})",
         [](FileMenuSettings& s) { s.opened_folders = {"/c"}; },
         "CorvoOpenedFolders",
         {"/c"}},
        {"a new list is added",
         R"({"ShowHiddenFiles": false})",
         [](FileMenuSettings& s) { s.opened_folders = {"/n"}; },
         "CorvoOpenedFolders",
         {"/n"}},
        {"an emptied list is removed",
         R"({"ShowHiddenFiles": false, "CorvoOpenedFolders": ["/a"]})",
         [](FileMenuSettings& s) { s.opened_folders.clear(); },
         nullptr,
         {}},
    };
    for (const Case& c : cases) {
        const fs::path path = write("Configs/FileMenuConfig.json", c.stored);
        const auto loaded = load_config_json_file(path);
        // The result has two layers, and both must hold a value before the double dereference
        // below yields the parsed JSON.
        ASSERT_TRUE(loaded.has_value() && loaded->has_value()) << c.name;
        // The stored JSON is normalized against the settings template before it is read into the
        // record, so a list spelled corvoopenedfolders still reaches opened_folders.
        const auto normalized = normalize_config_json("FileMenuConfig.json", "", **loaded,
                                                      file_menu_settings_template());
        ASSERT_TRUE(normalized.has_value()) << c.name << ": " << normalized.error();
        auto settings = read_file_menu_settings(*normalized);
        ASSERT_TRUE(settings.has_value()) << c.name << ": " << settings.error();
        c.change(*settings);

        ASSERT_TRUE(save_config_file(path, file_menu_settings_to_json(*settings)).has_value())
            << c.name;
        const Json saved = Json::parse(test::read_test_file(path));
        // Collects each key that matches when letter case is ignored. Looking up just the expected
        // spelling would miss a second copy saved beside it.
        std::vector<std::string> list_keys;
        for (const auto& [key, value] : saved.items()) {
            if (equals_ascii_ci(key, kFileMenuOpenedFoldersKey)) {
                list_keys.push_back(key);
            }
        }
        // An emptied list must leave no key at all, not a key with an empty array.
        if (c.saved_key == nullptr) {
            EXPECT_TRUE(list_keys.empty()) << c.name;
        } else {
            EXPECT_EQ(list_keys, std::vector<std::string>{c.saved_key}) << c.name;
            EXPECT_EQ(saved.at(c.saved_key), Json(c.folders)) << c.name;
        }
        // The comparison uses the record after the change, so it holds both for rows that switch
        // the setting and for rows that leave it alone.
        EXPECT_EQ(saved.at("ShowHiddenFiles"), Json(settings->show_hidden_files)) << c.name;
        // Only the first row stores this field; there it has to come through the load and save
        // unchanged.
        if (std::string_view(c.stored).find("CorvoCustomPathsVersion") != std::string_view::npos) {
            EXPECT_EQ(saved.at("CorvoCustomPathsVersion"), 1) << c.name;
        }
    }
}

TEST_F(ConfigBatchWriterTest, SharedFileIsWrittenWhereItsOlderLetterCaseStands) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // The older edition's file names ignore letter case; the file that holds the configuration
    // is replaced in place instead of gaining a second file beside it.
    constexpr const char* kStored = R"({"UiThemeMode": 2, "Extra": 1})";
    // Holds a different key from kStored, so a merge into the wrong file would show up in the
    // result.
    constexpr const char* kOther = R"({"Other": true})";
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> on_disk;
        const char* target;
        const char* written;  // the file that takes the save; null: the save is refused
        const char* content;  // its content afterwards
    };
    // An exact name wins over another spelling, and a single other spelling is used in its place.
    // Two other spellings without an exact one are refused, since nothing tells which counts.
    // State.json is not a shared name, so state.json is created beside it. The rows need a file
    // system that distinguishes letter case.
    const Case cases[] = {
        {"older name",
         {{"globalconfig.json", kStored}},
         "GlobalConfig.json",
         "globalconfig.json",
         R"({"UiThemeMode":1,"Extra":1})"},
        {"exact name first",
         {{"globalconfig.json", kOther}, {"GlobalConfig.json", kStored}},
         "GlobalConfig.json",
         "GlobalConfig.json",
         R"({"UiThemeMode":1,"Extra":1})"},
        {"favorites menu",
         {{"User_FavorMenu.json", R"({"DefaultFavorite": 3})"}},
         "user_favorMenu.json",
         "User_FavorMenu.json",
         R"({"DefaultFavorite":3,"UiThemeMode":"Light"})"},
        {"two older spellings",
         {{"globalconfig.json", kStored}, {"GLOBALCONFIG.JSON", kOther}},
         "GlobalConfig.json",
         nullptr,
         nullptr},
        {"own file",
         {{"State.json", kOther}},
         "state.json",
         "state.json",
         R"({"UiThemeMode":"Light"})"},
    };
    for (const Case& c : cases) {
        // Each row gets a folder of its own, so files from earlier rows cannot count as further
        // spellings of its target.
        const fs::path folder = root_ / c.name;
        for (const auto& [name, bytes] : c.on_disk) {
            write(fs::path(c.name) / name, bytes);
        }
        const auto before = snapshot();
        const auto saved =
            save_config_file(folder / c.target, Json::parse(R"({"UiThemeMode": "Light"})"));
        if (c.written == nullptr) {
            ASSERT_FALSE(saved.has_value()) << c.name;
            // The expected message names GLOBALCONFIG.JSON first although it was created second,
            // so the names must come in a fixed order rather than in creation order.
            EXPECT_EQ(saved.error(), "配置文件 " + (folder / c.target).string() +
                                         " 有多个仅大小写不同的文件：GLOBALCONFIG.JSON, "
                                         "globalconfig.json。");
            EXPECT_EQ(snapshot(), before) << c.name;
            continue;
        }
        ASSERT_TRUE(saved.has_value()) << c.name << ": " << saved.error();
        EXPECT_EQ(Json::parse(test::read_test_file(folder / c.written)).dump(), c.content)
            << c.name;
        auto after = snapshot();
        // The file that took the save is removed from both snapshots, and the rest must be equal.
        // For a newly created file, such as state.json, the erase from the earlier snapshot does
        // nothing.
        after.erase(folder / c.written);
        auto expected = before;
        expected.erase(folder / c.written);
        EXPECT_EQ(after, expected) << c.name << ": no other file changed or appeared";
        EXPECT_TRUE(temp_files().empty()) << c.name;
    }
}

// A shared file whose stored content cannot be merged must keep its bytes, and the refusal has to
// stop the whole batch, including an item listed before it.
TEST_F(ConfigBatchWriterTest, SharedFileThatCannotBeUnderstoodIsNeverOverwritten) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        const char* name;
        std::string stored;
        std::string new_value;
        std::string error_prefix;  // after the path has been put in
    };
    // Exactly 128 nested arrays. Stored inside {"A": [ they start at level 3, so the 127th bracket
    // opens level 129. Seven characters come before them, which puts that bracket at column 7 +
    // 127 = 134, the column in the expected message.
    const std::string nested_128 = std::string(128, '[') + std::string(128, ']');
    const fs::path known = root_ / "Configs" / "GlobalConfig.json";
    const std::string shown = known.string();
    const Case cases[] = {
        {"array root", "[1, 2]", R"({"A": 1})", "配置 " + shown + " 必须是对象，原内容未覆盖。"},
        {"new value not an object", R"({"A": 1})", "[1]",
         "配置 " + shown + " 必须是对象，原内容未覆盖。"},
        {"invalid JSON", R"({"A": )", R"({"A": 1})",
         "配置 " + shown + " JSON 无效，未使用默认值："},
        {"merge refused", R"({"UiThemeMode": 9})", R"({"UiThemeMode": "Dark"})",
         "配置 UiThemeMode 枚举值不兼容，未使用默认值。"},
        {"stored nesting past the reader's bound", R"({"A": [)" + nested_128 + "]}", R"({"A": 1})",
         "配置 " + shown +
             " JSON 无效，未使用默认值：数组和对象的嵌套深度超过 128 层（第 1 行，第 134 列）"},
        // The file would hold 129 levels, which the next start could not read.
        {"written nesting past the reader's bound", R"({"A": 1})", R"({"A": )" + nested_128 + "}",
         "arrays and objects nested deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        write("Configs/GlobalConfig.json", c.stored);
        const fs::path earlier = root_ / "earlier.json";
        // The valid item comes first on purpose: if files were moved as soon as each was ready,
        // earlier.json would exist by the time the second item fails.
        const ConfigFileWrite batch[] = {{earlier, Json::parse("{}")},
                                         {known, Json::parse(c.new_value)}};
        const auto saved = save_config_files(batch);
        ASSERT_FALSE(saved.has_value()) << c.name;
        // Only the beginning is compared, because for invalid JSON the parser's own description
        // follows the prefix.
        EXPECT_TRUE(saved.error().starts_with(c.error_prefix)) << c.name << ": " << saved.error();
        EXPECT_EQ(test::read_test_file(known), c.stored) << c.name;
        EXPECT_FALSE(fs::exists(earlier)) << c.name;
        EXPECT_TRUE(temp_files().empty()) << c.name;
    }
}

// Outside the shared names the old content is not parsed, so broken text does not block the save.
// The rule that the value must be an object does not apply either: an array is written.
TEST_F(ConfigBatchWriterTest, ForeignFileIsReplacedWhateverItHeld) {
    const fs::path path = write("WindowState/w.json", "not json at all [");
    ASSERT_TRUE(save_config_file(path, Json::parse("[1]")).has_value());
    EXPECT_EQ(test::read_test_file(path), "[\n  1\n]");
}

TEST_F(ConfigBatchWriterTest, UnreadableTargetStopsTheBatchBeforeAnyChange) {
    const fs::path first = write("first.json", "old");
    // A folder stands where the shared file should be. Merging needs the stored content, so the
    // read fails during preparation, before first.json is replaced.
    const fs::path folder = root_ / "Configs" / "ClipConfig.json";
    fs::create_directories(folder);
    const ConfigFileWrite batch[] = {{first, Json::parse("{}")}, {folder, Json::parse("{}")}};
    const auto before = snapshot();
    const auto saved = save_config_files(batch);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(),
              "Could not read " + folder.string() + ": Is a directory (os error 21)");
    EXPECT_EQ(snapshot(), before);
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The failed batch changed nothing, so it can be run again. Only the wording around the
    // system's error text follows the process language.
    EXPECT_EQ(save_config_files(batch).error(),
              "读取 " + folder.string() + " 失败: Is a directory (os error 21)");
    EXPECT_EQ(snapshot(), before);
}

// B from the first item is missing at the end, because the second item does not build on the
// first. Two partial updates of one file therefore cannot be split over two items of a batch.
TEST_F(ConfigBatchWriterTest, LaterItemForTheSameFileWins) {
    const fs::path path = write("Configs/UserConfig.json", R"({"A": 1, "Keep": true})");
    const ConfigFileWrite batch[] = {{path, Json::parse(R"({"A": 2, "B": 2})")},
                                     {path, Json::parse(R"({"A": 3})")}};
    ASSERT_TRUE(save_config_files(batch).has_value());
    // Both were merged into the stored content; the second one replaced the file last.
    EXPECT_EQ(Json::parse(test::read_test_file(path)).dump(), R"({"A":3,"Keep":true})");
}

TEST_F(ConfigBatchWriterTest, FailedMoveHalfWayRestoresEveryEarlierFile) {
    // Preparing the last item creates the folder "blocker", so the move of the third item onto
    // that path fails for real once the first two files have been replaced.
    const fs::path existing = write("Configs/ClipConfig.json", R"({"MaxItemSize": 5})");
    const fs::path created = root_ / "Configs" / "QuickPasteConfig.json";
    const fs::path blocker = root_ / "blocker";
    // The order matters: the first item replaces a file, the second creates one, the third fails,
    // and the fourth is reached by preparation but not by the moves. Both kinds of undo are thus
    // exercised.
    const ConfigFileWrite batch[] = {
        {existing, Json::parse(R"({"maxItemSize": 50})")},
        {created, Json::parse(R"({"ListLimit": 9})")},
        {blocker, Json::parse("{}")},
        {blocker / "inner.json", Json::parse("{}")},
    };
    const auto saved = save_config_files(batch);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(),
              "Could not save " + blocker.string() + ": Is a directory (os error 21)");
    // The replaced file gets its original bytes back, and the file that did not exist before is
    // deleted instead of being left with new content.
    EXPECT_EQ(test::read_test_file(existing), R"({"MaxItemSize": 5})");
    EXPECT_FALSE(fs::exists(created));
    EXPECT_FALSE(fs::exists(blocker / "inner.json"));
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(ConfigBatchWriterTest, FailedRestoreKeepsAndNamesTheBackup) {
    const fs::path first = write("a.json", "old-a");
    const fs::path second = write("b.json", "old-b");
    // Counts the moves per destination, to tell the move that installs new content from the later
    // one that restores the old.
    std::map<fs::path, int> moves_onto;
    ReplaceOps ops{
        .move =
            [&](const fs::path& from, const fs::path& to) {
                const int count = ++moves_onto[to];
                // The first move onto a.json succeeds, the move onto b.json fails, and the
                // restoring move onto a.json, its second, fails too. Different error codes let the
                // message show which step each belongs to.
                if (to == second || (to == first && count == 2)) {
                    return to == second ? EXDEV : ENOSPC;
                }
                return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
            },
        .wait = [](std::chrono::milliseconds) {},
    };
    const ConfigFileWrite batch[] = {{first, Json::parse(R"({"n": 1})")},
                                     {second, Json::parse(R"({"n": 2})")}};
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const auto saved = save_config_files(batch, ops);
    ASSERT_FALSE(saved.has_value());

    const auto left = temp_files();
    // One file must remain: the backup of a.json, now the sole copy of its old content. The
    // leftovers for b.json have to be gone.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(test::read_test_file(left[0]), "old-a");
    // The message joins three parts: the original failure, the failed restore, and the path of the
    // backup, from which the user can recover the content by hand.
    EXPECT_EQ(saved.error(), "保存 " + second.string() + " 失败: " + os_error_text(EXDEV) +
                                 "; 恢复 " + first.string() + " 失败: " + os_error_text(ENOSPC) +
                                 "; 原配置备份保留在 " + left[0].string());
    // As the restore failed, a.json keeps the new content, while b.json was not replaced.
    EXPECT_EQ(test::read_test_file(first), "{\n  \"n\": 1\n}");
    EXPECT_EQ(test::read_test_file(second), "old-b");
}

TEST_F(ConfigBatchWriterTest, BusyTargetIsRetriedUntilItCanBeReplaced) {
    const fs::path path = write("Configs/GlobalHotkeys.json", R"({"HotkeyQuickPaste": "a"})");
    int refusals = 0;
    int waits = 0;
    ReplaceOps ops{
        .move =
            [&](const fs::path& from, const fs::path& to) {
                // Refuses six times with EBUSY and then renames for real, so the seventh attempt
                // succeeds.
                if (refusals < 6) {
                    ++refusals;
                    return EBUSY;
                }
                return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
            },
        .wait = [&](std::chrono::milliseconds) { ++waits; },
    };
    const ConfigFileWrite batch[] = {{path, Json::parse(R"({"HotkeyQuickPaste": "b"})")}};
    ASSERT_TRUE(save_config_files(batch, ops).has_value());
    // One wait follows each refusal and none follows the success. The wait is a counter here, so
    // the test takes no real time, and the length of the delays is not checked.
    EXPECT_EQ(waits, 6);
    EXPECT_EQ(Json::parse(test::read_test_file(path)).dump(), R"({"HotkeyQuickPaste":"b"})");
    EXPECT_TRUE(temp_files().empty());
}

}  // namespace
}  // namespace qm
