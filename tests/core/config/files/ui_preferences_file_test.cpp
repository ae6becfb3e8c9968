/*
 * Exercises how interface preferences are read and saved, and how the language used at start is
 * chosen, against real files in a test folder. The preference tests write raw text to one file in
 * the data root, load it from there and compare the whole record, so a fault has to give the
 * defaults and not a half-read mix. The language tests place a global and a clip configuration
 * side by side and check which one decides. Resolving works on loaded records and can fail, while
 * the early read takes a folder alone and falls through broken files.
 */
#include "core/config/files/ui_preferences_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_writers.h"
#include "tests/core/config/files/settings_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class UiPreferencesFileTest : public test::SettingsFolderTest {
protected:
    fs::path preferences_path() const { return root_ / kUiPreferencesFileName; }

    // Goes through the disk on purpose: the bytes land under kUiPreferencesFileName and the loader
    // gets only the root, so each case also proves that the loader looks for that name.
    UiPreferences load_text(const std::string& bytes) const {
        test::write_test_file(preferences_path(), bytes);
        return load_ui_preferences(root_);
    }
};

TEST_F(UiPreferencesFileTest, ReadsTheFileInTheDataRoot) {
    // With no file the defaults come back, and loading must not create the file as a side effect.
    EXPECT_EQ(load_ui_preferences(root_), UiPreferences{});
    EXPECT_FALSE(fs::exists(preferences_path()));

    EXPECT_EQ(load_text(R"({"showTrayIcon":false})"), (UiPreferences{"MinimizeToTray", false, {}}));
    EXPECT_EQ(load_text(R"( {"closeBehavior":"ExitApplication","extra":1,)"
                        R"("recentColors":["#ff0000","red"]} )"),
              (UiPreferences{"ExitApplication", true, {"#ff0000", "red"}}));
    // A root array is accepted too: its single element becomes the close behaviour, and the two
    // members it does not reach keep their defaults, true and an empty list.
    EXPECT_EQ(load_text(R"(["ExitApplication"])"), (UiPreferences{"ExitApplication", true, {}}));
}

TEST_F(UiPreferencesFileTest, AnyFaultGivesAllDefaultsAndLeavesTheFileAlone) {
    // One fault spoils the whole file. In the second text showTrayIcon is readable but occurs
    // twice, and in the third a valid object is followed by a stray x; both give plain defaults,
    // not the part that was understood.
    for (const char* bytes :
         {R"({"showTrayIcon":"false"})", R"({"showTrayIcon":false,"showTrayIcon":true})",
          R"({"closeBehavior":"ExitApplication"} x)", "", "{", R"({"recentColors":[1]})",
          R"("text")"}) {
        EXPECT_EQ(load_text(bytes), UiPreferences{}) << bytes;
        EXPECT_EQ(test::read_test_file(preferences_path()), bytes);
    }
    // The last case left a regular file here, and a directory cannot be created under a name that
    // is taken.
    fs::remove(preferences_path());
    fs::create_directory(preferences_path());  // cannot be read as a file
    EXPECT_EQ(load_ui_preferences(root_), UiPreferences{});
}

TEST_F(UiPreferencesFileTest, SavingKeepsTheFilesOtherKeys) {
    test::write_test_file(preferences_path(),
                          R"({"extra":{"a":1},"showTrayIcon":true,"recentColors":[]})");
    const UiPreferences preferences{"ExitApplication", false, {"#FF000000", "#80FFFFFF"}};
    ASSERT_TRUE(save_ui_preferences(preferences_path(), preferences).has_value());
    // Parsing and dumping again removes the file's own spacing from the comparison but keeps
    // member order. Keys already present stay in their places with new values, and closeBehavior,
    // absent before, is appended at the end.
    EXPECT_EQ(dump_json_compact(Json::parse(test::read_test_file(preferences_path()))),
              R"({"extra":{"a":1},"showTrayIcon":false,"recentColors":["#FF000000","#80FFFFFF"],)"
              R"("closeBehavior":"ExitApplication"})");
    EXPECT_EQ(load_ui_preferences(root_), preferences);
}

TEST_F(UiPreferencesFileTest, SavingCreatesOrReplacesAFileWithoutAnObject) {
    ASSERT_TRUE(save_ui_preferences(preferences_path(), UiPreferences{}).has_value());
    EXPECT_EQ(dump_json_compact(Json::parse(test::read_test_file(preferences_path()))),
              R"({"closeBehavior":"MinimizeToTray","showTrayIcon":true,"recentColors":[]})");

    // The first text is valid JSON without an object to merge into, the second does not parse at
    // all. Neither makes the save fail; the old content is given up.
    for (const char* bytes : {"[1,2]", "not JSON"}) {
        test::write_test_file(preferences_path(), bytes);
        ASSERT_TRUE(
            save_ui_preferences(preferences_path(), UiPreferences{"ExitApplication", true, {}}));
        // ExitApplication differs from the default MinimizeToTray, so a save that wrote nothing
        // could not pass here.
        EXPECT_EQ(load_ui_preferences(root_).close_behavior, "ExitApplication") << bytes;
    }
}

TEST_F(UiPreferencesFileTest, FailedSaveReportsAndChangesNothing) {
    // A directory under the file's name makes the write fail whatever the user's permissions are.
    fs::create_directory(preferences_path());
    const auto saved = save_ui_preferences(preferences_path(), UiPreferences{});
    ASSERT_FALSE(saved.has_value());
    EXPECT_NE(saved.error().find(preferences_path().string()), std::string::npos) << saved.error();
    EXPECT_TRUE(fs::is_directory(preferences_path()));
}

class StartupUiLanguageTest : public test::SettingsFolderTest {
protected:
    // Runs one resolution on fresh records. The function changes both records in place, so they
    // are read back afterwards and must agree on one canonical language.
    std::pair<std::string, std::string> resolve(std::string global_language,
                                                std::string clip_language) {
        GlobalConfigSet global;
        global.app.ui_language = std::move(global_language);
        ClipConfigDto clip;
        clip.ui_language = std::move(clip_language);
        const auto resolved = resolve_startup_ui_language(configs_, global, clip);
        EXPECT_TRUE(resolved.has_value()) << resolved.error();
        EXPECT_EQ(global.app.ui_language, clip.ui_language);
        return {global.app.ui_language, clip.ui_language};
    }
};

TEST_F(StartupUiLanguageTest, GlobalConfigDecidesOnlyWhenItHoldsTheKey) {
    // No GlobalConfig.json: the clip configuration's language, made canonical.
    EXPECT_EQ(resolve("english", " ZH ").first, "zh-CN");

    // The file exists but lacks the language key, so the clip language still decides: EN-us
    // becomes en, and an unknown text becomes system even though the global record says zh.
    write("GlobalConfig.json", R"({"UiThemeMode":"Dark"})");
    EXPECT_EQ(resolve("english", "EN-us").first, "en");
    EXPECT_EQ(resolve("zh", "whatever").first, "system");

    // The key is found in any letter case, and its mere presence hands the decision to the global
    // record. From then on zh-TW gives system; there is no falling back to the clip's en.
    write("GlobalConfig.json", R"({"uilanguage":"ignored: the loaded set is used"})");
    EXPECT_EQ(resolve("english", "zh").first, "en");
    EXPECT_EQ(resolve("zh-TW", "en").first, "system");
    EXPECT_EQ(resolve(" Chinese ", "en").first, "zh-CN");
}

TEST_F(StartupUiLanguageTest, FailuresOfGlobalConfigStopTheStart) {
    // The error texts compared below are the Chinese ones, so the process language has to be set
    // before the calls that produce them.
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    GlobalConfigSet global;
    global.app.ui_language = "en";
    ClipConfigDto clip;
    write("GlobalConfig.json", R"({"UiLanguage":"en","UILANGUAGE":"zh"})");
    const auto duplicate = resolve_startup_ui_language(configs_, global, clip);
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_EQ(duplicate.error(), "配置字段 UiLanguage 有重复大小写名称。");
    // A refused start leaves both records as they were: en as set above, and system as a new clip
    // record has it.
    EXPECT_EQ(global.app.ui_language, "en");
    EXPECT_EQ(clip.ui_language, "system");

    write("GlobalConfig.json", "{");
    const auto invalid = resolve_startup_ui_language(configs_, global, clip);
    ASSERT_FALSE(invalid.has_value());
    // Finding the prefix at position 0 is a starts-with test. What follows the colon is left open.
    EXPECT_EQ(
        invalid.error().rfind(
            "配置 " + (configs_ / "GlobalConfig.json").string() + " JSON 无效，未使用默认值：", 0),
        0u);
}

// The language a start speaks before it loads anything: each broken file is passed over, so a
// start refused for one file still speaks the language the other one names.
TEST_F(StartupUiLanguageTest, TheChosenLanguageIsReadPastBrokenFiles) {
    const struct {
        const char* global;  // nullptr: no such file
        const char* clip;
        UiLanguageCode chosen;
    } cases[] = {
        {nullptr, nullptr, UiLanguageCode::System},
        {R"({"UiLanguage":"en"})", R"({"uiLanguage":"zh-CN"})", UiLanguageCode::English},
        {R"({"uilanguage":"zh-CN"})", R"({"uiLanguage":"en"})", UiLanguageCode::Chinese},
        {R"({"UiThemeMode":"Dark"})", R"({"UiLanguage":"zh"})", UiLanguageCode::Chinese},
        {nullptr, R"({"uiLanguage":"en","FilterItems":{}})", UiLanguageCode::English},
        {R"({"UiLanguage":"en"})", "[1,2]", UiLanguageCode::English},
        {R"({"UiLanguage":"zh-CN"})", "{", UiLanguageCode::Chinese},
        {"{", R"({"uiLanguage":"en"})", UiLanguageCode::English},
        {"[1,2]", R"({"uiLanguage":"zh-CN"})", UiLanguageCode::Chinese},
        {R"({"UiLanguage":7})", R"({"uiLanguage":"en"})", UiLanguageCode::English},
        {R"({"UiLanguage":"en","UILANGUAGE":"zh"})", R"({"uiLanguage":"zh"})",
         UiLanguageCode::Chinese},
        {"{", "{", UiLanguageCode::System},
    };
    for (const auto& c : cases) {
        // Both files go before each case, otherwise a nullptr case would read what the case before
        // it wrote. Removing a file that is not there is no error.
        fs::remove(configs_ / "GlobalConfig.json");
        fs::remove(configs_ / "ClipConfig.json");
        if (c.global != nullptr) {
            write("GlobalConfig.json", c.global);
        }
        if (c.clip != nullptr) {
            write("ClipConfig.json", c.clip);
        }
        // The global file wins when it yields a language. A value of the wrong type, such as 7, or
        // a key doubled in another case counts as broken, and the clip file is asked next; with
        // both broken the answer is System.
        EXPECT_EQ(read_chosen_ui_language(configs_), c.chosen)
            << (c.global ? c.global : "-") << " / " << (c.clip ? c.clip : "-");
    }
    // Nothing was written or repaired.
    EXPECT_EQ(read("GlobalConfig.json"), "{");
    // The last case wrote an open brace to both files, so finding it again shows that reading left
    // them alone.
    EXPECT_EQ(read("ClipConfig.json"), "{");
}

}  // namespace
}  // namespace qm
