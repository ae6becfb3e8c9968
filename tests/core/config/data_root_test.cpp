/*
 * Checks how the data folder is chosen from an override variable, the data-root file, an older
 * edition's folders and the default place, and which folders are refused. A test fills an
 * Environment, data_location_settings_from_env turns it into settings, and resolve_data_root or
 * one of the narrower functions works on those. The data-root file is state that calls within a
 * test share: a successful first start writes it and later calls obey it, so the order of
 * statements matters. Settings also capture the documents folder when they are built, so the files
 * behind it have to be written first.
 */
#include "core/config/data_root.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/api/known_folders.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using platform::Environment;

// A folder holding an older edition's database.
void make_legacy_folder(const fs::path& folder) {
    // The content is a mere placeholder, because these tests look for a regular file of this name
    // and do not open it as a database.
    test::write_test_file(folder / "userdata.db", "SQLite format 3");
}

// A user account inside the test folder: HOME and LOCALAPPDATA point into it, the program
// lives in program/bin.
class DataRootTest : public ::testing::Test {
protected:
    fs::path home() const { return folder_.path() / "home"; }
    fs::path local() const { return folder_.path() / "local"; }
    fs::path default_root() const { return local() / "StowLark"; }
    // The file stays in the default root even when the root it names is somewhere else; that is
    // how a later start finds it.
    fs::path data_root_file() const { return default_root() / "application-data-root.json"; }
    fs::path program_folder() const { return folder_.path() / "program" / "bin"; }
    fs::path older_default_folder() const { return local() / "Quillmarsh" / "userdata"; }
    // Lies one level above the older default folder, beside "userdata" and not in it.
    fs::path older_data_root_file() const {
        return local() / "Quillmarsh" / "application-data-root.json";
    }
    fs::path documents_candidate() const { return home() / "Documents" / "Ulvoran" / "Orustld"; }

    // Starts from an empty Environment instead of the process's own, so variables set on the
    // machine running the tests cannot change a result.
    Environment env() const {
        Environment env;
        env.variables["HOME"] = home().string();
        env.variables["LOCALAPPDATA"] = local().string();
        return env;
    }
    DataLocationSettings settings(const Environment& environment) const {
        // Only the parent of the executable path matters here: the program folder becomes
        // program/bin, and no file named quillmarsh is created.
        return data_location_settings_from_env(environment, program_folder() / "quillmarsh");
    }
    DataLocationSettings settings() const { return settings(env()); }

    void SetUp() override { fs::create_directories(program_folder()); }

    test::TempFolder folder_;
};

// Returns the text shown to the user when a start is refused. An unexpected success is recorded as
// a failure and gives an empty string, so the caller carries on; by then the start may have
// written the data-root file.
std::string resolve_error(const DataLocationSettings& settings) {
    const auto layout = resolve_data_root(settings);
    if (layout) {
        ADD_FAILURE() << "resolved to " << layout->root;
        return {};
    }
    return display_data_location_error(layout.error());
}

TEST_F(DataRootTest, SettingsComeFromTheGivenEnvironment) {
    struct Case {
        const char* name;
        std::map<std::string, std::string, std::less<>> variables;
        std::optional<std::string> default_root;
    };
    // The order is LOCALAPPDATA, XDG_DATA_HOME, then .local/share under HOME. A value that is
    // empty or relative passes the choice on to the next, so XDG_DATA_HOME "x" with HOME "/h" ends
    // at /h/.local/share/StowLark.
    const Case cases[] = {
        {"LOCALAPPDATA wins",
         {{"LOCALAPPDATA", "/l"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}},
         "/l/StowLark"},
        {"empty LOCALAPPDATA counts as unset",
         {{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}},
         "/x/StowLark"},
        {"relative XDG_DATA_HOME is ignored",
         {{"XDG_DATA_HOME", "x"}, {"HOME", "/h"}},
         "/h/.local/share/StowLark"},
        {"nothing known", {{"PATH", "/bin"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The inner braces build an Environment from the map. Without an executable path there is
        // no program folder, whatever the variables say.
        const DataLocationSettings s = data_location_settings_from_env({c.variables}, std::nullopt);
        if (c.default_root) {
            ASSERT_TRUE(s.default_root.has_value()) << c.name;
            EXPECT_EQ(s.default_root->string(), *c.default_root) << c.name;
        } else {
            EXPECT_FALSE(s.default_root.has_value()) << c.name;
        }
        EXPECT_FALSE(s.program_folder.has_value()) << c.name;
    }
}

TEST(DataLocationSettings, ProgramFolderIsTheRunningExecutablesFolder) {
    const auto executable = platform::running_executable_path();
    ASSERT_TRUE(executable.has_value());
    EXPECT_TRUE(fs::is_regular_file(*executable));
    // Tied to the name of the test binary; renaming that build target means changing this line
    // too.
    EXPECT_EQ(executable->filename(), "qm_config_tests");
    const DataLocationSettings s = data_location_settings_from_env({}, executable);
    EXPECT_EQ(s.program_folder, executable->parent_path());
}

TEST_F(DataRootTest, OverrideVariablesAreTrimmedAndBlankOrBrokenValuesIgnored) {
    struct Case {
        std::string value;
        std::optional<std::string> expected;
    };
    // Blanks are trimmed at both ends, including the tab and the non-ASCII space, and a value with
    // nothing left counts as unset. Whether the path is usable is not judged here but when the
    // root is resolved.
    const Case cases[] = {
        {"  /srv/data \t", "/srv/data"},
        {"\xE3\x80\x80/srv/data", "/srv/data"},  // ideographic space
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"/srv/\xFF", std::nullopt},  // not UTF-8
    };
    for (const Case& c : cases) {
        Environment environment = env();
        // Both variables get the same value because the same cleaning applies to each.
        environment.variables["STOWLARK_HOST_DATA_ROOT"] = c.value;
        environment.variables["QUILLMARSH_DATA_ROOT"] = c.value;
        const DataLocationSettings s = settings(environment);
        EXPECT_EQ(s.override_root, c.expected) << c.value;
        EXPECT_EQ(s.legacy_root_variable, c.expected) << c.value;
        EXPECT_EQ(s.program_folder, program_folder());
    }
}

TEST_F(DataRootTest, DocumentsFolderFollowsTheUserDirsFile) {
    struct Case {
        const char* name;
        std::optional<std::string> user_dirs;  // content of ~/.config/user-dirs.dirs
        std::string expected;                  // relative to HOME unless absolute
    };
    // The value has to start with $HOME or a slash; "~/Docs" is passed over and the default
    // "Documents" stays. A trailing slash is dropped, so "/srv/docs/" becomes /srv/docs. In the
    // escaped case the file holds a\"b, which is read as a"b.
    const Case cases[] = {
        {"no file", std::nullopt, "Documents"},
        {"home relative", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Docs"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
        {"escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"\n", "a\"b"},
        {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", ""},
        {"later line wins",
         "XDG_DOCUMENTS_DIR=\"$HOME/One\"\n  XDG_DOCUMENTS_DIR = \"$HOME/Two\"\n", "Two"},
        {"other folders only", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", "Documents"},
        {"unsupported form ignored", "XDG_DOCUMENTS_DIR=\"~/Docs\"\n", "Documents"},
    };
    for (const Case& c : cases) {
        // Removes the user-dirs.dirs of the case before, which would otherwise decide a case that
        // writes none.
        fs::remove_all(home());
        if (c.user_dirs) {
            test::write_test_file(home() / ".config" / "user-dirs.dirs", *c.user_dirs);
        }
        // The file is read while the settings are built, so they are made anew for each case,
        // after the file is in place.
        const auto documents = settings().documents_folder;
        ASSERT_TRUE(documents.has_value()) << c.name << ": " << documents.error();
        // The empty case needs its own branch: home() / "" would end in a slash, and path
        // comparison would treat that as different from home().
        const fs::path expected = c.expected.starts_with('/')
                                      ? fs::path(c.expected)
                                      : (c.expected.empty() ? home() : home() / c.expected);
        EXPECT_EQ(*documents, expected) << c.name;
    }
}

TEST_F(DataRootTest, DocumentsFolderUsesXdgConfigHomeAndReportsProblems) {
    Environment environment = env();
    // With this variable set the file is looked up in that folder instead of ~/.config.
    environment.variables["XDG_CONFIG_HOME"] = (folder_.path() / "cfg").string();
    test::write_test_file(folder_.path() / "cfg" / "user-dirs.dirs",
                          "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(settings(environment).documents_folder.value(), home() / "Papers");

    // A user-dirs.dirs that cannot be read is reported, naming the file.
    fs::remove(folder_.path() / "cfg" / "user-dirs.dirs");
    // A folder of that name exists but cannot be read as a file. Unlike removed permissions, this
    // also fails when the tests run as root.
    fs::create_directories(folder_.path() / "cfg" / "user-dirs.dirs");
    const auto unreadable = settings(environment).documents_folder;
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_NE(unreadable.error().find("user-dirs.dirs"), std::string::npos) << unreadable.error();

    Environment homeless;
    homeless.variables["LOCALAPPDATA"] = local().string();
    // The missing HOME does not stop the settings from being built; the error is kept in
    // documents_folder until something needs that folder.
    EXPECT_EQ(settings(homeless).documents_folder.error(), "HOME is not set");
}

TEST_F(DataRootTest, FirstStartPinsTheDefaultRoot) {
    const auto layout = resolve_data_root(settings());
    ASSERT_TRUE(layout.has_value()) << display_data_location_error(layout.error());
    EXPECT_EQ(layout->root, default_root());
    EXPECT_TRUE(fs::is_directory(default_root()));
    // The whole text is compared, so indentation, key order and the lack of a final newline are
    // part of the expectation.
    EXPECT_EQ(test::read_test_file(data_root_file()),
              "{\n  \"dataRoot\": \"" + default_root().string() + "\",\n  \"useDefault\": true\n}");

    // A later start reads the file and gets the same answer.
    const auto again = resolve_data_root(settings());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->root, default_root());
}

TEST_F(DataRootTest, FirstStartAdoptsTheOlderEditionsFolderAndKeepsIt) {
    make_legacy_folder(older_default_folder());
    const auto layout = resolve_data_root(settings());
    ASSERT_TRUE(layout.has_value()) << display_data_location_error(layout.error());
    EXPECT_EQ(layout->root, older_default_folder());
    EXPECT_EQ(layout->database, older_default_folder() / "userdata.db");
    // The file is written under the new default root while dataRoot names the older folder, hence
    // useDefault false.
    EXPECT_EQ(test::read_test_file(data_root_file()), "{\n  \"dataRoot\": \"" +
                                                          older_default_folder().string() +
                                                          "\",\n  \"useDefault\": false\n}");

    // The older edition's variable set afterwards changes nothing: the file decides.
    Environment environment = env();
    environment.variables["QUILLMARSH_DATA_ROOT"] = (folder_.path() / "elsewhere").string();
    const auto later = resolve_data_root(settings(environment));
    ASSERT_TRUE(later.has_value()) << display_data_location_error(later.error());
    EXPECT_EQ(later->root, older_default_folder());
}

TEST_F(DataRootTest, OlderEditionCandidatesAreTriedInOrder) {
    // The Documents candidate comes before the older default folder.
    make_legacy_folder(older_default_folder());
    make_legacy_folder(documents_candidate());
    // The lookup has two steps: legacy_locations_for gathers the places from the settings, then
    // find_legacy_data_root tests them. Neither writes the data-root file, so the calls in this
    // test do not influence each other.
    EXPECT_EQ(find_legacy_data_root(legacy_locations_for(settings()).value()).value(),
              documents_candidate());

    // The older data-root file comes before both when its folder holds a database.
    const fs::path pointed = folder_.path() / "pointed";
    make_legacy_folder(pointed);
    // The older file is read leniently: a byte order mark, the key "path", blanks around the value
    // and a number for useDefault are all accepted.
    test::write_test_file(older_data_root_file(), "\xEF\xBB\xBF{\"useDefault\": 1, \"path\": \" " +
                                                      pointed.string() + " \"}");
    EXPECT_EQ(find_legacy_data_root(legacy_locations_for(settings()).value()).value(), pointed);

    // A file naming a folder without a database falls through to the candidates.
    fs::remove(pointed / "userdata.db");
    EXPECT_EQ(find_legacy_data_root(legacy_locations_for(settings()).value()).value(),
              documents_candidate());
}

TEST_F(DataRootTest, OlderDataRootFileProblemsAreReported) {
    const std::string file = older_data_root_file().string();
    struct Case {
        std::string content;
        std::string error_start;
    };
    // A file that is malformed or names no absolute path ends the search with an error. That
    // differs from a well-formed file whose folder lacks a database, where the search goes on. For
    // broken JSON only the start is fixed, as the parser's own message follows it.
    const Case cases[] = {
        {"{not json", "读取旧版数据位置配置 " + file + " 失败: "},
        {"{\"dataRoot\": \"  \"}", "旧版数据位置配置 " + file + " 缺少有效路径。"},
        {"[\"/a\"]", "旧版数据位置配置 " + file + " 缺少有效路径。"},
        {"{\"dataRoot\": \"relative/dir\"}", "旧版数据位置配置必须是绝对路径。"},
    };
    for (const Case& c : cases) {
        test::write_test_file(older_data_root_file(), c.content);
        const auto found = find_legacy_data_root(legacy_locations_for(settings()).value());
        ASSERT_FALSE(found.has_value()) << c.content;
        EXPECT_TRUE(found.error().starts_with(c.error_start)) << found.error();
        // The first start stops with the same text and writes no data-root file.
        EXPECT_TRUE(resolve_error(settings()).starts_with(c.error_start));
        EXPECT_FALSE(fs::exists(data_root_file()));
    }
}

TEST_F(DataRootTest, UnusableOlderEditionVariableStopsTheFirstStartOnly) {
    const std::string prefix = "QUILLMARSH_DATA_ROOT 指定的旧版数据目录不可用：";
    const std::string suffix = "。请修复路径或清除该环境变量后重试。";
    Environment environment = env();
    // The folder is not created, so a missing folder is reported like one that lacks the database.
    environment.variables["QUILLMARSH_DATA_ROOT"] = (folder_.path() / "empty").string();
    EXPECT_EQ(resolve_error(settings(environment)), prefix + "没有 userdata.db 文件" + suffix);
    environment.variables["QUILLMARSH_DATA_ROOT"] = "relative/old";
    EXPECT_EQ(resolve_error(settings(environment)), prefix + "必须是绝对路径" + suffix);
    // A refused first start must not pin anything, or the next start would skip the search and the
    // user's corrected variable.
    EXPECT_FALSE(fs::exists(data_root_file()));

    // A usable one is taken, even over the older default folder.
    const fs::path old_root = folder_.path() / "old";
    make_legacy_folder(old_root);
    make_legacy_folder(older_default_folder());
    environment.variables["QUILLMARSH_DATA_ROOT"] = old_root.string();
    // This start succeeds and pins old_root, and the last check depends on that file.
    EXPECT_EQ(resolve_data_root(settings(environment)).value().root, old_root);

    // With a data-root file in place the variable is not consulted at all.
    environment.variables["QUILLMARSH_DATA_ROOT"] = "relative/old";
    // The same relative value was an error above; here the pinned file answers before it is looked
    // at.
    EXPECT_EQ(resolve_data_root(settings(environment)).value().root, old_root);
}

TEST_F(DataRootTest, DocumentsProblemMattersOnlyWhenReached) {
    // Without HOME the documents folder is unknown, so the search fails when it gets to that
    // candidate.
    Environment homeless;
    homeless.variables["LOCALAPPDATA"] = local().string();
    {
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        // The failed start leaves no data-root file behind, so the English call below is a first
        // start again and meets the same problem.
        EXPECT_EQ(resolve_error(settings(homeless)), "无法读取 XDG 文档目录: HOME is not set");
    }
    {
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(resolve_error(settings(homeless)),
                  "Cannot read the XDG documents folder: HOME is not set");
    }

    // An older data-root file that decides first spares the Documents lookup.
    const fs::path pointed = folder_.path() / "pointed";
    make_legacy_folder(pointed);
    test::write_test_file(older_data_root_file(), "{\"dataRoot\": \"" + pointed.string() + "\"}");
    // The older file comes before the Documents candidate in the search, so the stored HOME error
    // is not raised.
    EXPECT_EQ(resolve_data_root(settings(homeless)).value().root, pointed);
}

TEST_F(DataRootTest, DataRootFileIsReadByItsRules) {
    const fs::path custom = folder_.path() / "custom";
    const std::string d = default_root().string();
    struct Case {
        std::string content;
        // Empty when the content must be refused; error then holds the full text.
        std::optional<DataRootConfig> config;
        std::string error;
    };
    // "dataRoot", "DataRoot" and "path" are accepted as keys, "dataroot" is not. An empty dataRoot
    // is an error even if "path" is usable. The "\\t" reaches the file as a JSON escape, so the
    // parsed value ends in a tab that is trimmed. With useDefault true the path has to be the
    // default root: a trailing slash is tolerated and kept in the result, another folder is an
    // error.
    const Case cases[] = {
        {"{\"DataRoot\": \"  " + custom.string() + "\\t\"}", DataRootConfig{custom, false}, ""},
        {"\xEF\xBB\xBF{\"dataRoot\": \"" + custom.string() + "\"}", DataRootConfig{custom, false},
         ""},
        {"{\"dataRoot\": \"" + d + "/\", \"useDefault\": true}", DataRootConfig{d + "/", true}, ""},
        {"{\"useDefault\": false, \"path\": \"" + custom.string() + "\", \"x\": 1}",
         DataRootConfig{custom, false}, ""},
        {"{\"dataRoot\": \"\", \"path\": \"" + custom.string() + "\"}", std::nullopt,
         "数据位置配置缺少有效路径；请修复配置后重试。"},
        {"{\"dataRoot\": 5}", std::nullopt, "数据位置配置缺少有效路径；请修复配置后重试。"},
        {"{\"dataroot\": \"/x\"}", std::nullopt, "数据位置配置缺少有效路径；请修复配置后重试。"},
        {"[]", std::nullopt, "数据位置配置缺少有效路径；请修复配置后重试。"},
        {"{\"dataRoot\": \"/x\", \"useDefault\": \"true\"}", std::nullopt,
         "数据位置配置的默认目录标记无效。"},
        {"{\"dataRoot\": \"" + custom.string() + "\", \"useDefault\": true}", std::nullopt,
         "数据位置配置的默认目录路径不一致。"},
        // Linux folders differ by letter case, so this is another folder.
        {"{\"dataRoot\": \"" + local().string() + "/stowlark\", \"useDefault\": true}",
         std::nullopt, "数据位置配置的默认目录路径不一致。"},
    };
    for (const Case& c : cases) {
        test::write_test_file(data_root_file(), c.content);
        const auto read = read_data_root_config(settings());
        if (c.config) {
            ASSERT_TRUE(read.has_value()) << c.content << ": " << read.error();
            EXPECT_EQ(*read, c.config) << c.content;
        } else {
            ASSERT_FALSE(read.has_value()) << c.content;
            EXPECT_EQ(read.error(), c.error) << c.content;
            // A real start must stop with the same text and not fall back to the default root,
            // which would look to the user like lost data.
            EXPECT_EQ(resolve_error(settings()), c.error);
        }
    }

    // Truncated JSON gets a message of its own, apart from valid JSON with wrong content; what
    // follows the prefix comes from the parser.
    test::write_test_file(data_root_file(), "{\"dataRoot\": ");
    const auto broken = read_data_root_config(settings());
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().starts_with("数据位置配置无效: ")) << broken.error();

    fs::remove(data_root_file());
    // A missing file is a success without a value, which is what marks a first start.
    EXPECT_EQ(read_data_root_config(settings()).value(), std::nullopt);
}

TEST_F(DataRootTest, UnreadableDataRootFileIsAnErrorNotAFirstStart) {
    fs::create_directories(data_root_file());  // a folder where the file belongs
    // Taking this for a first start would search for a folder again although a choice may already
    // have been stored.
    const std::string error = resolve_error(settings());
    EXPECT_TRUE(error.starts_with("读取数据位置配置 " + data_root_file().string() + " 失败: "))
        << error;
}

TEST_F(DataRootTest, OverrideVariableWinsAndIsValidated) {
    Environment environment = env();
    const fs::path chosen = folder_.path() / "chosen" / "deeper";
    // The blanks and the trailing slash are both removed before the value becomes the root, which
    // does not exist yet.
    environment.variables["STOWLARK_HOST_DATA_ROOT"] = " " + chosen.string() + "/ ";
    const auto layout = resolve_data_root(settings(environment));
    ASSERT_TRUE(layout.has_value()) << display_data_location_error(layout.error());
    EXPECT_EQ(layout->root, chosen);
    EXPECT_FALSE(fs::exists(data_root_file()));  // the override pins nothing

    environment.variables["STOWLARK_HOST_DATA_ROOT"] = "relative/root";
    // A bad override is an error; the start does not quietly go on to the data-root file or the
    // default.
    EXPECT_EQ(resolve_error(settings(environment)), "数据文件夹必须是有效的绝对路径。");
}

TEST_F(DataRootTest, FolderRules) {
    const fs::path base = folder_.path();
    fs::create_directories(base / "real");
    // Links are needed for two opposite rules: an accepted path is returned as given, links
    // included, while the check against the program folder follows them.
    fs::create_directory_symlink(program_folder(), base / "link-to-program");
    fs::create_directory_symlink(base / "real", base / "link-to-real");
    struct Case {
        std::string path;
        std::optional<fs::path> result;
        std::string error;
    };
    // Dots and doubled slashes are removed by text alone, so a/./b/../c becomes a/c although no
    // such folder exists. The string with a NUL needs its length of 7, because the plain literal
    // would end at the NUL and read as "/data". The last case differs in letter case from the
    // "stowlark-lite" refused in a later test, so that name is matched without regard to case.
    const Case cases[] = {
        {(base / "a/./b/../c").string(), base / "a/c", ""},
        {(base / "new1/new2").string(), base / "new1/new2", ""},            // nothing exists yet
        {(base / "link-to-real/x").string(), base / "link-to-real/x", ""},  // not resolved
        {"/..//", fs::path("/"), ""},
        {"relative/dir", std::nullopt, "数据文件夹必须是有效的绝对路径。"},
        {R"(C:\Data)", std::nullopt, "数据文件夹必须是有效的绝对路径。"},
        {std::string("/data\0x", 7), std::nullopt, "数据文件夹必须是有效的绝对路径。"},
        {program_folder().string(), std::nullopt, "数据文件夹不能使用程序所在目录或其子目录。"},
        {(program_folder() / "data").string(), std::nullopt,
         "数据文件夹不能使用程序所在目录或其子目录。"},
        {(base / "link-to-program/data").string(), std::nullopt,
         "数据文件夹不能使用程序所在目录或其子目录。"},
        {(base / "Stowlark-Lite").string(), std::nullopt,
         "本程序的数据文件夹不能设置为 StowLark Lite 的数据文件夹。"},
    };
    for (const Case& c : cases) {
        const auto validated = validate_data_folder(settings(), c.path);
        if (c.result) {
            ASSERT_TRUE(validated.has_value()) << c.path << ": " << validated.error();
            EXPECT_EQ(*validated, *c.result) << c.path;
        } else {
            ASSERT_FALSE(validated.has_value()) << c.path;
            EXPECT_EQ(validated.error(), c.error) << c.path;
        }
    }
    // The program's own folder merely sharing a prefix is not inside it.
    EXPECT_TRUE(validate_data_folder(settings(), program_folder().string() + "-data").has_value());
}

TEST_F(DataRootTest, FolderReachedThroughALinkIntoTheSiblingsFolderIsRefused) {
    fs::create_directories(folder_.path() / "stowlark-lite");
    // The link's own name gives nothing away, so the refusal can only come from resolving it.
    fs::create_directory_symlink(folder_.path() / "stowlark-lite", folder_.path() / "innocent");
    EXPECT_EQ(validate_data_folder(settings(), (folder_.path() / "innocent").string()).error(),
              "本程序的数据文件夹不能设置为 StowLark Lite 的数据文件夹。");
}

TEST_F(DataRootTest, UnreadableExistingPartIsReported) {
    // A file in the middle of the path is not a missing folder.
    test::write_test_file(folder_.path() / "file", "x");
    // In FolderRules new1/new2 passes because nothing is there yet. Here "file" exists and cannot
    // hold a folder, so the path could not be created later either.
    const auto validated = validate_data_folder(settings(), (folder_.path() / "file/x").string());
    ASSERT_FALSE(validated.has_value());
    EXPECT_TRUE(validated.error().starts_with("无法读取数据文件夹 ")) << validated.error();
}

TEST(DataPathComparison, UsesTheKeyOfEachPathsKind) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
        // Inside has a direction and includes equality: every pair that is the same is also
        // inside, while /data is inside / without being the same.
        bool a_inside_b;
    };
    const Case cases[] = {
        {"/data/clips", "/data/clips/", true, true},
        {"/data/clips", "/data/Clips", false, false},  // case-sensitive file system
        {"/data/clips/x", "/data/clips", false, true},
        {"/data/clipsx", "/data/clips", false, false},
        {"/data", "/", false, true},
        {R"(C:\Data\Clips)", R"(c:/data/clips\)", true, true},
        {R"(\\?\C:\Data)", R"(C:\DATA)", true, true},
        {R"(C:\Data\Clips\x)", R"(C:\data)", false, true},
        {R"(C:\Database)", R"(C:\Data)", false, false},
        // A Linux name that holds a backslash is still a Linux path: letter case counts.
        {R"(/data/a\Clips)", R"(/data/a\clips)", false, false},
        {R"(/data/a\b/x)", R"(/data/a\b)", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_data_path(c.a, c.b), c.same) << c.a << " | " << c.b;
        EXPECT_EQ(is_same_or_inside(c.a, c.b), c.a_inside_b) << c.a << " | " << c.b;
    }
}

TEST_F(DataRootTest, LegacyDatabasePresence) {
    const fs::path old = folder_.path() / "old";
    // value() on a missing folder shows that absence is an ordinary false and not an error, which
    // lets a search move on to its next candidate.
    EXPECT_EQ(legacy_folder_has_database(old).value(), false);  // folder missing
    fs::create_directories(old / "userdata.db");
    EXPECT_EQ(legacy_folder_has_database(old).value(), false);  // a folder, not a file
    // The checking variant turns the same false into a message that names the folder.
    EXPECT_EQ(check_legacy_data_folder(old).error(),
              "旧版数据目录 " + old.string() + " 中没有 userdata.db 文件。");
    fs::remove(old / "userdata.db");
    make_legacy_folder(old);
    EXPECT_EQ(legacy_folder_has_database(old).value(), true);
    EXPECT_TRUE(check_legacy_data_folder(old).has_value());
    test::write_test_file(folder_.path() / "plain-file", "x");
    // Something that is not a folder at all is also just a false.
    EXPECT_EQ(legacy_folder_has_database(folder_.path() / "plain-file").value(), false);
}

TEST_F(DataRootTest, DetectsAValidatedOlderRoot) {
    // Finding nothing is a success with an empty value; errors are kept for cases where the search
    // itself cannot be done.
    EXPECT_EQ(detect_legacy_data_root(settings()).value(), std::nullopt);
    make_legacy_folder(older_default_folder());
    EXPECT_EQ(detect_legacy_data_root(settings()).value(), older_default_folder());

    DataLocationSettings unknown = settings();
    // The data-root file lives under the default root, so without that root neither the detection
    // nor the start has a place to work from.
    unknown.default_root.reset();
    EXPECT_EQ(detect_legacy_data_root(unknown).error(), data_folder_place_unknown_text());
    EXPECT_EQ(resolve_error(unknown), data_folder_place_unknown_text());
}

TEST_F(DataRootTest, SameDataFolderResolvesLinks) {
    const fs::path real = folder_.path() / "real";
    fs::create_directories(real);
    fs::create_directory_symlink(real, folder_.path() / "alias");
    EXPECT_TRUE(is_same_data_folder(settings(), real, folder_.path() / "alias/"));
    // "new" exists on neither side. The existing part of each path is resolved and the rest is
    // compared as written, so alias/new equals real/new.
    EXPECT_TRUE(is_same_data_folder(settings(), real / "new", folder_.path() / "alias/new"));
    EXPECT_FALSE(is_same_data_folder(settings(), real, folder_.path() / "other"));
    // A path that is not valid as a data folder matches nothing, not even itself.
    EXPECT_FALSE(is_same_data_folder(settings(), "relative", "relative"));
}

TEST_F(DataRootTest, FolderNameThatIsNotUtf8CannotBePinned) {
    Environment environment = env();
    // Linux allows any byte but NUL and the slash in a name, so this folder could exist, yet its
    // path cannot be stored as text in the JSON file.
    environment.variables["LOCALAPPDATA"] = (folder_.path() / "\xFF").string();
    const std::string error = resolve_error(settings(environment));
    EXPECT_TRUE(error.starts_with("数据文件夹路径不是有效的 Unicode 文本: ")) << error;
}

TEST_F(DataRootTest, FailedWriteOfTheDataRootFileStopsTheStart) {
    // A regular file at this path keeps the default root from being created, so the data-root file
    // inside it cannot be written either.
    test::write_test_file(default_root(), "a file where the default root belongs");
    const std::string error = resolve_error(settings());
    // Only the presence of a message is checked, not its wording. Going on without the file would
    // leave the next start free to pick another folder.
    EXPECT_FALSE(error.empty());
    // The file that is in the way belongs to the user and must survive the failed start unchanged.
    EXPECT_EQ(test::read_test_file(default_root()), "a file where the default root belongs");
}

}  // namespace
}  // namespace qm
