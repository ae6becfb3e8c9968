/*
 * Checks how the file menu's configuration is loaded, migrated and saved, and how its list of
 * custom path lines is parsed and edited. The loading and saving tests write raw JSON into a fresh
 * temporary folder, call the load or save function, then compare the returned record and the JSON
 * on disk, since a load may itself rewrite the file. The rules turn on CorvoCustomPathsVersion: a
 * file without it is migrated, one at version 1 is taken as it stands, and the other values tried
 * here are refused. The editing tests work on lists in memory.
 */
#include "core/shell/file_menu/file_menu_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::read_test_file;
using test::TempFolder;
using test::write_test_file;
using Lines = std::vector<std::string>;

// A configuration folder with the two files' paths.
struct FileMenuFiles {
    // Has to stay before the two paths: members are initialized in declaration order, and both
    // paths are built from the folder.
    TempFolder folder;
    std::filesystem::path config = folder / "FileMenuConfig.json";
    std::filesystem::path legacy = folder / "FileMenuCustomPaths.json";

    // Reads the file anew on each call, so a test sees what the last load or save left on disk,
    // not a cached copy.
    Json stored() const { return Json::parse(read_test_file(config)); }
};

// A failed load is recorded without ending the test, and an empty record is returned so the caller
// can go on comparing. The message is streamed only when the check fails, so error() is not called
// on a result that holds a value.
LoadedFileMenuConfig load_ok(const FileMenuFiles& files) {
    auto loaded = load_file_menu_config(files.config, files.legacy);
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    return loaded.value_or(LoadedFileMenuConfig{});
}

TEST(FileMenuConfigLoad, NoFilesGivesDefaultsAndCreatesVersionOneFile) {
    FileMenuFiles files;
    const auto loaded = load_ok(files);
    EXPECT_EQ(loaded.settings, default_file_menu_config());
    EXPECT_EQ(loaded.paths, FileMenuPaths{});

    // Stops the test if the load wrote no file, since each check below reads it.
    ASSERT_TRUE(std::filesystem::exists(files.config));
    const Json stored = files.stored();
    EXPECT_EQ(stored.at("CorvoCustomPathsVersion"), 1);
    // An empty list of opened folders is stored by leaving its key out, while an empty Files stays
    // as an empty string.
    EXPECT_FALSE(stored.contains("CorvoOpenedFolders"));
    EXPECT_EQ(stored.at("Files"), "");
    EXPECT_EQ(stored.at("ShowType"), "dir_file");
}

TEST(FileMenuConfigLoad, VersionZeroTakesTheLegacyListsInsteadOfFiles) {
    FileMenuFiles files;
    // The doubled backslashes are JSON escapes, so the stored text is C:\One, CR LF, C:\Two.
    // Without a version key the file counts as version zero, and neither path may survive the
    // load.
    write_test_file(files.config, R"({"Files": "C:\\One\r\nC:\\Two"})");
    write_test_file(files.legacy,
                    R"({"lines": ["D:\\A", " D:\\B ", "D:\\C"], "openedFolders": ["E:\\X"]})");
    const auto loaded = load_ok(files);
    // Replaced as they stand: not merged with Files and not trimmed.
    EXPECT_EQ(loaded.paths.lines, (Lines{"D:\\A", " D:\\B ", "D:\\C"}));
    EXPECT_EQ(loaded.paths.opened_folders, (Lines{"E:\\X"}));
    // The settings carry the same lists a second time, with the lines joined by CR LF. The blanks
    // around D:\B show that the join does not trim either.
    EXPECT_EQ(loaded.settings.files, "D:\\A\r\n D:\\B \r\nD:\\C");
    EXPECT_EQ(loaded.settings.opened_folders, (Lines{"E:\\X"}));

    const Json stored = files.stored();
    EXPECT_EQ(stored.at("CorvoCustomPathsVersion"), 1);
    EXPECT_EQ(stored.at("Files"), "D:\\A\r\n D:\\B \r\nD:\\C");
    EXPECT_EQ(stored.at("CorvoOpenedFolders"), Json::array({"E:\\X"}));
    // The legacy file is only read.
    EXPECT_TRUE(std::filesystem::exists(files.legacy));
}

TEST(FileMenuConfigLoad, LegacyFileAloneIsMigratedAndItsMissingListIsEmpty) {
    FileMenuFiles files;
    // No configuration file is written, so the legacy file is the only source. Its absent
    // openedFolders key has to be read as an empty list and not as an error.
    write_test_file(files.legacy, R"({"lines": ["D:\\A", "# note"]})");
    const auto loaded = load_ok(files);
    EXPECT_EQ(loaded.paths, (FileMenuPaths{{"D:\\A", "# note"}, {}}));
    EXPECT_EQ(loaded.settings.files, "D:\\A\r\n# note");
    const Json stored = files.stored();
    EXPECT_EQ(stored.at("Files"), "D:\\A\r\n# note");
    EXPECT_EQ(stored.at("CorvoCustomPathsVersion"), 1);
    EXPECT_FALSE(stored.contains("CorvoOpenedFolders"));
}

TEST(FileMenuConfigLoad, VersionZeroWithoutLegacyFileKeepsFilesAndIsRewritten) {
    FileMenuFiles files;
    // The two paths are parted by a bare LF. Splitting accepts it, and the migration writes the
    // lines back joined with CR LF.
    write_test_file(files.config, R"({"Files": "C:\\One\nC:\\Two", "Unknown": 5})");
    const auto loaded = load_ok(files);
    EXPECT_EQ(loaded.paths.lines, (Lines{"C:\\One", "C:\\Two"}));
    const Json stored = files.stored();
    EXPECT_EQ(stored.at("Files"), "C:\\One\r\nC:\\Two");
    EXPECT_EQ(stored.at("CorvoCustomPathsVersion"), 1);
    EXPECT_EQ(stored.at("Unknown"), 5);  // keys the file menu does not know stay
}

TEST(FileMenuConfigLoad, VersionOneIsNeverCombinedWithTheLegacyFile) {
    FileMenuFiles files;
    // Kept as text so that the bytes on disk can be compared afterwards; comparing parsed values
    // would miss a rewrite that only changed the spacing.
    const std::string text = R"({"Files": "C:\\Kept", "CorvoCustomPathsVersion": 1})";
    write_test_file(files.config, text);
    write_test_file(files.legacy, R"({"lines": ["D:\\Legacy"]})");
    const auto loaded = load_ok(files);
    EXPECT_EQ(loaded.paths.lines, (Lines{"C:\\Kept"}));
    EXPECT_EQ(read_test_file(files.config), text);  // a current file is not rewritten by a load
}

TEST(FileMenuConfigLoad, FilesTextIsTrimmedAndWrittenBackWithCrLf) {
    FileMenuFiles files;
    // After both levels of escaping, the text holds C:\A with blanks around it, an empty line, a
    // line with only the ideographic space U+3000, and C:\B with a closing line break. Just the
    // two paths may remain.
    write_test_file(files.config,
                    "{\"Files\": \"  C:\\\\A  \\r\\n\\r\\n\\u3000\\r\\nC:\\\\B\\r\\n\", "
                    "\"CorvoCustomPathsVersion\": 1, \"CorvoOpenedFolders\": [\"F:\\\\O\"]}");
    const auto loaded = load_ok(files);
    EXPECT_EQ(loaded.paths.lines, (Lines{"C:\\A", "C:\\B"}));
    EXPECT_EQ(loaded.paths.opened_folders, (Lines{"F:\\O"}));
    // The trimmed text exists only in memory at this point, because a load leaves a version 1 file
    // alone. The save below is what puts it on disk.
    EXPECT_EQ(loaded.settings.files, "C:\\A\r\nC:\\B");

    ASSERT_TRUE(save_file_menu_config(loaded.paths, loaded.settings, files.config).has_value());
    EXPECT_EQ(files.stored().at("Files"), "C:\\A\r\nC:\\B");
}

TEST(FileMenuConfigLoad, EnumerationsAndKeyCaseAreMadeCanonical) {
    FileMenuFiles files;
    // The keys other than ShowType are in another letter case, the version key included. The
    // number 3 must come out as accessTime and DIR as dir, so later code has one spelling to
    // compare with.
    write_test_file(files.config,
                    R"({"filesorttype": 3, "ShowType": "DIR", "showhiddenfiles": true,
                        "corvoCustomPathsVersion": 1, "corvoopenedfolders": ["X"]})");
    const auto loaded = load_ok(files);
    EXPECT_EQ(loaded.settings.file_sort_type, "accessTime");
    EXPECT_EQ(loaded.settings.show_type, "dir");
    EXPECT_TRUE(loaded.settings.show_hidden_files);
    EXPECT_EQ(loaded.paths.opened_folders, (Lines{"X"}));
}

// The migration rewrites a file written in another dialect (letter case, numeric enumerations,
// an older key spelling); the rewritten file must load again to the same record.
TEST(FileMenuConfigLoad, MigratedFileOfAnotherDialectLoadsAgainUnchanged) {
    FileMenuFiles files;
    // There is no version key, so the first load migrates and rewrites this file.
    write_test_file(files.config,
                    R"({"filesorttype": 3, "showtype": 1, "files": "C:\\A\nC:\\B",
                        "corvoopenedfolders": ["X"], "Extra": true})");
    const auto first = load_ok(files);
    EXPECT_EQ(first.settings.file_sort_type, "accessTime");
    EXPECT_EQ(first.settings.show_type, "dir");
    EXPECT_EQ(first.paths, (FileMenuPaths{{"C:\\A", "C:\\B"}, {"X"}}));
    EXPECT_EQ(files.stored().at("Extra"), true);

    // This load finds version 1 and so takes the route without migration. Comparing the whole
    // records also covers the settings not checked one by one above.
    const auto second = load_ok(files);
    EXPECT_EQ(second, first);
}

TEST(FileMenuConfigLoad, RefusesFilesItCannotUseWithoutOverwritingThem) {
    // The expected openings that start with 配置 hold for the Chinese interface, so the language is
    // set for the whole scope.
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    struct Case {
        const char* name;
        std::string config;
        std::string legacy;  // empty: no legacy file
        // An empty text matches the start of every message, so such a case asks only for some
        // error that is not empty.
        std::string message_start;
    };
    // The two legacy cases carry no version key, because the legacy lists count only for a version
    // zero file.
    const std::vector<Case> cases = {
        {"version two", R"({"CorvoCustomPathsVersion": 2})", "",
         "Unsupported file-menu storage version: 2"},
        {"version as text", R"({"CorvoCustomPathsVersion": "1"})", "", "配置 "},
        {"negative version", R"({"CorvoCustomPathsVersion": -1})", "", "配置 "},
        {"wrong field type", R"({"ShowExtension": "yes", "CorvoCustomPathsVersion": 1})", "",
         "配置 "},
        {"unknown enumeration", R"({"ShowType": "tree"})", "", ""},
        {"invalid json", R"({"Files": )", "", "配置 "},
        {"invalid legacy json", R"({"Files": ""})", "[", "配置 "},
        {"legacy wrong type", R"({"Files": ""})", R"({"lines": "C:\\A"})", "配置 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileMenuFiles files;
        write_test_file(files.config, c.config);
        if (!c.legacy.empty()) {
            write_test_file(files.legacy, c.legacy);
        }
        const auto loaded = load_file_menu_config(files.config, files.legacy);
        // A case that loads after all ends the whole test here, as the error() calls below need a
        // failed result.
        ASSERT_FALSE(loaded.has_value());
        EXPECT_FALSE(loaded.error().empty());
        EXPECT_TRUE(loaded.error().starts_with(c.message_start)) << loaded.error();
        // Compares bytes: a refused file must not be replaced by defaults or by a migrated form.
        EXPECT_EQ(read_test_file(files.config), c.config);
    }
}

TEST(FileMenuConfigLoad, WrongTypeMessageNamesTheFile) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    FileMenuFiles files;
    write_test_file(files.config, R"({"CorvoCustomPathsVersion": "1"})");
    const auto loaded = load_file_menu_config(files.config, files.legacy);
    ASSERT_FALSE(loaded.has_value());
    // The full text is compared, with the path, the type found, the type expected and the field,
    // so any change of wording in the loader has to be made here too.
    EXPECT_EQ(loaded.error(), "配置 " + files.config.string() +
                                  " 字段不兼容，未使用默认值：invalid type: a string, expected "
                                  "u32 (field `CorvoCustomPathsVersion`)");
}

TEST(FileMenuConfigLoad, FailedMigrationSaveFailsTheLoad) {
    FileMenuFiles files;
    // The configuration folder is a link to nowhere: nothing to read, and no folder to write in.
    std::filesystem::create_directory_symlink(files.folder / "nowhere", files.folder / "Configs");
    // Seen through the dangling link the file looks absent, so the load goes on to create a first
    // file and fails in saving, not in reading.
    const auto config = files.folder / "Configs" / "FileMenuConfig.json";
    const auto loaded = load_file_menu_config(config, files.legacy);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().find("os error"), std::string::npos) << loaded.error();
    // The failed save must not have created the link's target on its way.
    EXPECT_FALSE(std::filesystem::exists(files.folder / "nowhere"));
}

TEST(FileMenuConfigSave, WritesKeysInOrderWithVersionAndOpenedFoldersLast) {
    FileMenuFiles files;
    FileMenuSettings settings = default_file_menu_config();
    // A save takes the two lists from the paths argument and the other fields from the settings,
    // so differing copies of the lists in the settings must not reach the disk.
    settings.files = "ignored: the lines decide";
    settings.opened_folders = {"ignored too"};
    const FileMenuPaths paths{{"C:\\A", "# note", "---"}, {"O:\\1"}};
    ASSERT_TRUE(save_file_menu_config(paths, settings, files.config).has_value());
    const Json stored = files.stored();
    std::vector<std::string> keys;
    // Collects the keys in file order, which works only with a Json type that keeps insertion
    // order. One that sorts its keys would put CorvoCustomPathsVersion before ExpandOpenedFolder.
    for (const auto& [key, value] : stored.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (Lines{"ExpandOpenedFolder", "Files", "FileSortType", "ShowType",
                           "ShowExtension", "FileSearchParttern", "ShowHiddenFiles",
                           "SplitDirAndFile", "CorvoCustomPathsVersion", "CorvoOpenedFolders"}));
    EXPECT_EQ(stored.at("Files"), "C:\\A\r\n# note\r\n---");
    EXPECT_EQ(stored.at("CorvoOpenedFolders"), Json::array({"O:\\1"}));
}

TEST(FileMenuConfigSave, EmptyOpenedFoldersRemoveTheStoredList) {
    FileMenuFiles files;
    // The save starts from the file already there: it keeps X, which the menu does not know, but
    // has to remove the old folder list rather than leave it standing when the new one is empty.
    write_test_file(files.config,
                    R"({"CorvoCustomPathsVersion": 1, "CorvoOpenedFolders": ["O:\\1"], "X": 1})");
    ASSERT_TRUE(save_file_menu_config(FileMenuPaths{}, default_file_menu_config(), files.config)
                    .has_value());
    const Json stored = files.stored();
    EXPECT_FALSE(stored.contains("CorvoOpenedFolders"));
    EXPECT_EQ(stored.at("X"), 1);
}

TEST(FileMenuConfigSave, RoundTripsThroughLoad) {
    FileMenuFiles files;
    FileMenuSettings settings = default_file_menu_config();
    settings.file_sort_type = "editTime";
    settings.show_extension = false;
    // The separator is stored as an ordinary line, so it must come back in its place between the
    // two paths.
    const FileMenuPaths paths{{"C:\\A", "---", "C:\\B"}, {"O:\\1", "O:\\2"}};
    ASSERT_TRUE(save_file_menu_config(paths, settings, files.config).has_value());
    const auto loaded = load_ok(files);
    EXPECT_EQ(loaded.paths, paths);
    EXPECT_EQ(loaded.settings.file_sort_type, "editTime");
    EXPECT_FALSE(loaded.settings.show_extension);
    EXPECT_EQ(loaded.settings.files, "C:\\A\r\n---\r\nC:\\B");
}

TEST(FileMenuSettingsKeys, AreIdentifiedExactly) {
    EXPECT_EQ(file_menu_settings_field_id("ExpandOpenedFolder"),
              FileMenuSettingsField::ExpandOpenedFolder);
    EXPECT_EQ(file_menu_settings_field_id("FileSearchParttern"),
              FileMenuSettingsField::FileSearchParttern);
    EXPECT_EQ(file_menu_settings_field_id("SplitDirAndFile"),
              FileMenuSettingsField::SplitDirAndFile);
    // The lookup goes by exact spelling, unlike the matching of keys in a load: the lower-case
    // files and a FileSearchPattern that lacks one letter of the key are both Ignored.
    EXPECT_EQ(file_menu_settings_field_id("files"), FileMenuSettingsField::Ignored);
    EXPECT_EQ(file_menu_settings_field_id("FileSearchPattern"), FileMenuSettingsField::Ignored);
}

TEST(CustomPathLines, ParseSkipsCommentsSeparatorsAndBlankLines) {
    // After trimming, a line of dashes alone is a separator, whether it has one dash or three; the
    // last entry shows this with a tab and a blank around it. The line --x holds another character
    // and so counts as a path.
    const Lines lines{"# work", "---", "  C:\\Work  ", "-", "   ", "--x", "#", "\t-- "};
    EXPECT_EQ(parse_custom_path_lines(lines), (Lines{"C:\\Work", "--x"}));
}

TEST(CustomPathLines, SplitAndAssignTrimAndDropEmptyLines) {
    // Mixes CR LF with bare LF; the closing line break must not add an empty entry.
    EXPECT_EQ(split_custom_path_text(" a \r\n\r\nb\n  \nc\r\n"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(split_custom_path_text(""), Lines{});
    Lines lines{"old"};
    // The old entry is replaced, not added to. The line with only U+3000 counts as empty, so
    // trimming must cover Unicode white space.
    assign_trimmed_lines(lines, Lines{" x ", "", "\u3000", "y"});
    EXPECT_EQ(lines, (Lines{"x", "y"}));
    EXPECT_EQ(join_custom_path_lines(Lines{"x", "y"}), "x\r\ny");
    EXPECT_EQ(join_custom_path_lines(Lines{}), "");
}

TEST(CustomPathLines, AddCleansQuotesAndRefusesListedEntries) {
    FileMenuPaths paths{{"# c:\\work", "C:\\Work"}, {"kept"}};
    // Blanks and quotes are stripped before the comparison, which leaves c:\work; with ASCII case
    // folded that equals the listed C:\Work.
    EXPECT_FALSE(add_custom_path_line(paths, " \"c:\\work\" "));
    // Nothing is left once the quotes are gone, so there is no path to add.
    EXPECT_FALSE(add_custom_path_line(paths, " \"\" "));
    // The quotes need not pair up: the two in front and the single one behind are all removed.
    EXPECT_TRUE(add_custom_path_line(paths, " \"\"D:\\Data\"  "));
    EXPECT_TRUE(add_custom_path_line(paths, "---"));  // separators are not compared
    EXPECT_TRUE(add_custom_path_line(paths, "---"));
    // Only ASCII letters fold: a non-ASCII letter in another case is a different path.
    EXPECT_TRUE(add_custom_path_line(paths, "C:\\Ä"));
    EXPECT_TRUE(add_custom_path_line(paths, "C:\\ä"));
    EXPECT_EQ(paths.lines,
              (Lines{"# c:\\work", "C:\\Work", "D:\\Data", "---", "---", "C:\\Ä", "C:\\ä"}));
    EXPECT_EQ(paths.opened_folders, (Lines{"kept"}));
}

TEST(CustomPathLines, RemoveTakesEveryEqualLineOfAnyKind) {
    // The first, third and last lines equal C:\a once trimmed and case-folded, so one call removes
    // all three and the other two keep their order.
    FileMenuPaths paths{{"C:\\A", "---", "c:\\a", "C:\\B", " C:\\A "}, {}};
    EXPECT_TRUE(remove_custom_path_lines(paths, "  C:\\a"));
    EXPECT_EQ(paths.lines, (Lines{"---", "C:\\B"}));
    EXPECT_TRUE(remove_custom_path_lines(paths, "---"));
    EXPECT_EQ(paths.lines, (Lines{"C:\\B"}));
    // False tells the caller that no line matched, and the list must then be unchanged.
    EXPECT_FALSE(remove_custom_path_lines(paths, "C:\\Z"));
    EXPECT_EQ(paths.lines, (Lines{"C:\\B"}));
}

TEST(CustomPathLines, MoveSwapsWithinTheListOnly) {
    struct Case {
        const char* path;
        std::int32_t delta;
        bool moved;
        Lines expected;
    };
    const Lines start{"A", "B", "C"};
    // A move swaps the line with the one delta places away: A by 2 exchanges index 0 with index 2
    // and gives C, B, A, with B left in place. Zero reports true though nothing changes. A target
    // outside 0 to 2, or a path not listed, reports false. C stands at index 2, so adding
    // INT32_MAX would overflow 32 bits; the range check has to hold there too.
    const std::vector<Case> cases = {
        {"a", -1, false, start},
        {"C", 1, false, start},
        {"B", 0, true, start},
        {"B", -1, true, {"B", "A", "C"}},
        {" a ", 2, true, {"C", "B", "A"}},
        {"A", 3, false, start},
        {"C", INT32_MIN, false, start},
        {"C", INT32_MAX, false, start},
        {"Z", 1, false, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.delta));
        FileMenuPaths paths{start, {}};
        EXPECT_EQ(move_custom_path_line(paths, c.path, c.delta), c.moved);
        EXPECT_EQ(paths.lines, c.expected);
    }
}

TEST(CustomPathLists, JsonFormsKeepTheirKeyOrder) {
    const FileMenuPaths paths{{"# c", "C:\\A", "---"}, {"O"}};
    // Comparing the dumped text fixes the key order as well as the values. The comment and the
    // separator appear under lines but not under paths.
    EXPECT_EQ(dump_json_compact(list_file_menu_custom_paths(paths)),
              R"({"lines":["# c","C:\\A","---"],"paths":["C:\\A"]})");
    EXPECT_EQ(dump_json_compact(list_opened_folder_entries(paths)),
              R"({"lines":["# c","C:\\A","---"],"paths":["C:\\A"],"openedFolders":["O"]})");
}

}  // namespace
}  // namespace qm
