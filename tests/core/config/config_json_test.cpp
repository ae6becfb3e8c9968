/*
 * Covers the JSON layer below the typed configuration records, from single values up to whole
 * files. Small parsers for locations, integers and lists come first, then finding and loading a
 * file, then looking up keys under older names or letter cases, and finally the pass that brings a
 * file into the form of a template. The pass combines the earlier rules, so a failure in a lookup
 * or field test usually explains one in the pass. Tests that compare Chinese messages set the
 * process language through a scoped guard, because errors are worded in the current UI language.
 */
#include "core/config/config_json.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/core/config/config_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// ---- Window locations ----

struct LocationCase {
    const char* text;
    // No value means the text must be refused, which differs from code 0, the valid location NA.
    std::optional<int> code;
};

// Surrounding white space is trimmed, including the ideographic and no-break spaces. Full names
// and NA match in any letter case, but the short forms are lowercase only: "m1" is 10 while "M1"
// is refused. Digits must be the plain code from 0 to 12, without sign or leading zero.
TEST(ParseWindowLocation, AcceptsCodesNamesAndShortForms) {
    // Codes 1 to 9 form a grid of three rows with 5 in the centre. The one- and two-letter rows
    // fit steps from that centre: t is -3, b is +3, l is -1, r is +1 and c is 0, with the sum held
    // to 1..9. So "br" is 5 + 3 + 1 = 9, "lr" cancels out to 5, and "bb" reaches 11 and ends at 9.
    // Letter order does not matter, and three letters are refused.
    const LocationCase cases[] = {
        {"  TopLeft\t", 1},
        {"topleft", 1},
        {"TOPLEFT", 1},
        {"mouseAround", 10},
        {"Mouse Around", std::nullopt},
        {"m1", 10},
        {"M1", std::nullopt},
        {"m2", 11},
        {"c", 5},
        {"C", std::nullopt},
        {"na", 0},
        {"Na", 0},
        {"NA", 0},
        {"nA", 0},
        {"0", 0},
        {"9", 9},
        {"12", 12},
        {"13", std::nullopt},
        {"01", std::nullopt},
        {"-1", std::nullopt},
        {"InScreen", 12},
        {"t", 2},
        {"b", 8},
        {"l", 4},
        {"r", 6},
        {"tl", 1},
        {"lt", 1},
        {"br", 9},
        {"lr", 5},
        {"bb", 9},
        {"tt", 1},
        {"tb", 5},
        {"bc", 8},
        {"tlr", std::nullopt},
        {"T", std::nullopt},
        {"", std::nullopt},
        {" \u3000", std::nullopt},
        {"\u3000BottomRight\u00A0", 9},
    };
    for (const auto& c : cases) {
        const auto location = parse_window_location(c.text);
        if (c.code) {
            ASSERT_TRUE(location.has_value()) << c.text;
            EXPECT_EQ(static_cast<int>(*location), *c.code) << c.text;
        } else {
            EXPECT_FALSE(location.has_value()) << c.text;
        }
    }
}

TEST(ParseWindowLocation, EveryCanonicalNameReadsBackAsItsCode) {
    // The position in this array is the code itself, so the order of the names is part of the
    // expectation.
    const char* names[] = {"NA",           "TopLeft",      "TopCenter",   "TopRight",
                           "LeftCenter",   "CenterScreen", "RightCenter", "BottomLeft",
                           "BottomCenter", "BottomRight",  "MouseAround", "MouseRightBottom",
                           "InScreen"};
    for (int code = 0; code < 13; ++code) {
        const auto location = window_location_from_code(code);
        ASSERT_TRUE(location.has_value());
        EXPECT_EQ(window_location_name(*location), names[code]);
        // Writing a location by name and reading it again must give the same location; otherwise a
        // saved file would change its meaning on the next load.
        EXPECT_EQ(parse_window_location(names[code]), location);
    }
    EXPECT_FALSE(window_location_from_code(13).has_value());
    EXPECT_FALSE(window_location_from_code(-1).has_value());
}

// ---- Reading a file ----

class ConfigFileTest : public test::ConfigFolderTest {};

// The result has two layers: the outer one carries an error, the inner one tells whether the file
// exists. A missing file is a success with an empty inner value, so a caller has to check both
// before using the content.
TEST_F(ConfigFileTest, MissingFileIsAbsentNotAnError) {
    const auto loaded = load_config_json_file(root_ / "ClipConfig.json");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->has_value());
}

TEST_F(ConfigFileTest, ByteOrderMarkIsSkipped) {
    // The three leading bytes are the UTF-8 byte order mark, which JSON itself does not allow
    // before a value, so the loader has to drop them before parsing.
    const fs::path path = write("GlobalConfig.json", "\xEF\xBB\xBF{\"UiThemeMode\": 2}");
    const auto loaded = load_config_json_file(path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->value(), Json::parse(R"({"UiThemeMode": 2})"));
}

// An existing but unusable file must surface as an error and not be mistaken for a missing one. A
// single byte order mark is skipped, so bom_only.json is left with nothing to parse and
// two_boms.json still starts with a mark that is no JSON value.
TEST_F(ConfigFileTest, InvalidContentNamesThePathAndIsNeverDefaults) {
    const std::pair<const char*, const char*> cases[] = {
        {"empty.json", ""},
        {"bom_only.json", "\xEF\xBB\xBF"},
        {"truncated.json", "{\"a\": "},
        {"trailing.json", "{} x"},
        {"two_boms.json", "\xEF\xBB\xBF\xEF\xBB\xBF{}"},
    };
    for (const UiLanguageCode language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
        test::ScopedProcessLanguage lang(language);
        for (const auto& [name, bytes] : cases) {
            const fs::path path = write(name, bytes);
            const auto loaded = load_config_json_file(path);
            ASSERT_FALSE(loaded.has_value()) << name;
            const std::string prefix = language == UiLanguageCode::Chinese
                                           ? "配置 " + path.string() + " JSON 无效，未使用默认值："
                                           : "Configuration " + path.string() +
                                                 " is not valid JSON; the default was not used: ";
            EXPECT_TRUE(loaded.error().starts_with(prefix)) << loaded.error();
            // A longer message than the prefix shows that some reason was appended. Its exact
            // wording is left to the test of the formatter.
            EXPECT_GT(loaded.error().size(), prefix.size()) << "the parser's reason follows";
        }
    }
}

TEST_F(ConfigFileTest, UnreadableFileReportsTheSystemError) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // A directory under the file's name makes reading fail without depending on permissions, which
    // a privileged user could bypass. Linux reports this as error 21.
    fs::create_directories(root_ / "ClipConfig.json");
    const auto loaded = load_config_json_file(root_ / "ClipConfig.json");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "读取配置 " + (root_ / "ClipConfig.json").string() +
                                  " 失败：Is a directory (os error 21)");
}

// An exact spelling wins even when other spellings stand beside it. Without one, a single file
// differing only in letter case is used. Two such files are refused rather than choosing one, and
// if none exists the requested path comes back. Names outside the shared set get no such search,
// so stow-lark-ui-preferences.json stays as asked although another spelling is on disk.
TEST_F(ConfigFileTest, SharedFileIsFoundUnderAnotherLetterCaseOfItsName) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    struct Case {
        const char* name;
        // Files created before the lookup. Rows with two spellings of one name need a
        // case-sensitive file system, since elsewhere the second write would land in the first
        // file.
        std::vector<const char*> on_disk;
        const char* asked;
        const char* found;  // null: refused
    };
    const Case cases[] = {
        {"exact", {"GlobalConfig.json"}, "GlobalConfig.json", "GlobalConfig.json"},
        {"older name", {"globalconfig.json"}, "GlobalConfig.json", "globalconfig.json"},
        {"exact first",
         {"globalconfig.json", "GlobalConfig.json"},
         "GlobalConfig.json",
         "GlobalConfig.json"},
        {"favorites menu", {"USER_FAVORMENU.json"}, "user_favorMenu.json", "USER_FAVORMENU.json"},
        {"absent", {}, "GlobalHotkeys.json", "GlobalHotkeys.json"},
        {"only near names",
         {"GlobalConfig.json.bak", "GlobalConfig", "xGlobalConfig.json"},
         "GlobalConfig.json",
         "GlobalConfig.json"},
        {"not a shared file",
         {"Stow-Lark-UI-Preferences.json"},
         "stow-lark-ui-preferences.json",
         "stow-lark-ui-preferences.json"},
        {"two older spellings",
         {"globalconfig.json", "GLOBALCONFIG.JSON"},
         "GlobalConfig.json",
         nullptr},
    };
    for (const Case& c : cases) {
        // A folder for each row keeps the files of one case from becoming candidates in another.
        const fs::path folder = root_ / c.name;
        fs::create_directories(folder);
        for (const char* name : c.on_disk) {
            write(fs::path(c.name) / name, "{}");
        }
        const auto located = locate_config_file(folder / c.asked);
        if (c.found == nullptr) {
            ASSERT_FALSE(located.has_value()) << c.name;
            // The candidates are listed in byte order, uppercase first, although the row creates
            // them the other way round. The message therefore does not depend on creation order.
            EXPECT_EQ(located.error(), "配置文件 " + (folder / c.asked).string() +
                                           " 有多个仅大小写不同的文件：GLOBALCONFIG.JSON, "
                                           "globalconfig.json。");
            // Loading resolves the name in the same way and must pass the ambiguity on unchanged
            // instead of reporting the file as absent.
            const auto loaded = load_config_json_file(folder / c.asked);
            ASSERT_FALSE(loaded.has_value()) << c.name;
            EXPECT_EQ(loaded.error(), located.error());
        } else {
            ASSERT_TRUE(located.has_value()) << c.name << ": " << located.error();
            EXPECT_EQ(*located, folder / c.found) << c.name;
        }
    }
    // A folder that does not exist leaves the path as it is.
    EXPECT_EQ(locate_config_file(root_ / "missing" / "ClipConfig.json").value(),
              root_ / "missing" / "ClipConfig.json");
}

// The reader's reason follows the UI language too: the Chinese UI shows it in Chinese, the
// quoted bytes and the place as they are.
TEST(FormatInvalidConfigJson, TheReadersReasonSpeaksTheUiLanguage) {
    struct Case {
        const char* bytes;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {"{\"a\": ", "expected a JSON value, found end of input at line 1, column 7",
         "此处应为 JSON 值，实际为内容结尾（第 1 行，第 7 列）"},
        {"{} x", "expected end of input after the JSON value, found `x` at line 1, column 4",
         "JSON 值之后应为内容结尾，实际为`x`（第 1 行，第 4 列）"},
        {"{\"a\"\n 1}", "expected `:` after an object key, found `1` at line 2, column 2",
         "对象键之后应为 `:`，实际为`1`（第 2 行，第 2 列）"},
    };
    const fs::path path = "/configs/ClipConfig.json";
    for (const Case& c : cases) {
        EXPECT_EQ(format_invalid_config_json(path, c.bytes).error(),
                  "Configuration /configs/ClipConfig.json is not valid JSON; the default was not "
                  "used: " +
                      std::string(c.english));
        // The guard comes after the English check and ends with each round of the loop, so the
        // next row starts in English again. Moving it above the first expectation would break that
        // check.
        test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
        EXPECT_EQ(
            format_invalid_config_json(path, c.bytes).error(),
            "配置 /configs/ClipConfig.json JSON 无效，未使用默认值：" + std::string(c.chinese));
    }
}

TEST_F(ConfigFileTest, FileUnderAnOlderLetterCaseIsReadAndNamed) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    write("globalconfig.json", R"({"UiThemeMode": 2})");
    const auto loaded = load_config_json_file(root_ / "GlobalConfig.json");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->value(), Json::parse(R"({"UiThemeMode": 2})"));

    // The error has to quote the name found on disk, clipconfig.JSON, not the one requested, so
    // that the user can find the file that needs repair.
    write("clipconfig.JSON", "{");
    const auto invalid = load_config_json_file(root_ / "ClipConfig.json");
    ASSERT_FALSE(invalid.has_value());
    EXPECT_TRUE(invalid.error().starts_with("配置 " + (root_ / "clipconfig.JSON").string() +
                                            " JSON 无效，未使用默认值："))
        << invalid.error();
}

// Despite its name, the function returns the parsed value when the text is valid, whatever the
// root type. A repeated key keeps its first position but takes its last value, so a, b, a gives
// a:3 before b:2.
TEST(FormatInvalidConfigJson, ParsesAnyRootAndKeepsTheLastOfARepeatedKey) {
    const auto array = format_invalid_config_json("x.json", "[1, 2]");
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(*array, Json::parse("[1, 2]"));
    const auto repeated = format_invalid_config_json("x.json", R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(repeated->dump(), R"({"a":3,"b":2})");
}

// A trailing slash is ignored, while "..", the root and a name that is not valid UTF-8 give an
// empty string instead of an error. Callers that select rules by file name thus get a name that
// matches none of the known files.
TEST(ConfigFileName, IsTheLastValidUtf8Component) {
    EXPECT_EQ(config_file_name("/d/Configs/ClipConfig.json"), "ClipConfig.json");
    EXPECT_EQ(config_file_name("/d/Configs/GlobalConfig.json/"), "GlobalConfig.json");
    EXPECT_EQ(config_file_name("GlobalHotkeys.json"), "GlobalHotkeys.json");
    EXPECT_EQ(config_file_name("/d/.."), "");
    EXPECT_EQ(config_file_name("/"), "");
    EXPECT_EQ(config_file_name("/d/Clip\xFF.json"), "");
}

// One optional sign is followed by decimal ASCII digits and nothing else. Leading zeros are
// accepted here, unlike in location codes, and "0012" is decimal 12. The rows around
// 9223372036854775807 check that one step beyond either end is refused rather than wrapped.
TEST(ParseConfigIntegerText, TakesASignAndDigitsWithinSixtyFourBits) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"+7", 7},
        {"-12", -12},
        {"0012", 12},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x1", std::nullopt},
        {"\xEF\xBC\x91", std::nullopt},  // a fullwidth digit
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(parse_config_integer_text(text), value) << '"' << text << '"';
    }
}

TEST(SplitHoverActionList, KeepsTrimmedNonEmptyPiecesInOrder) {
    using List = std::vector<std::string>;
    // The three bytes are an ideographic space, which must be trimmed like an ordinary one. The
    // literal is split because the c of "copy" is a hexadecimal digit and would otherwise be read
    // as part of the last escape.
    EXPECT_EQ(split_hover_action_list("edit, favorite ,\xE3\x80\x80"
                                      "copy"),
              (List{"edit", "favorite", "copy"}));
    // Empty pieces and pieces made only of blanks vanish, so stray commas never produce an empty
    // action name.
    EXPECT_EQ(split_hover_action_list(",, ,edit,"), (List{"edit"}));
    EXPECT_EQ(split_hover_action_list(""), List{});
}

TEST(JoinConfigPath, JoinsBelowAParentOnly) {
    // At the top level the parent is empty and no dot is added. A leading dot would keep the path
    // from matching the field tables, which use names such as clipListCustomAppearance.chrome.
    EXPECT_EQ(join_config_path("", "blackList"), "blackList");
    EXPECT_EQ(join_config_path("clipListCustomAppearance", "chrome"),
              "clipListCustomAppearance.chrome");
}

// Renaming must not move the member to the end, because a saved file should keep the order its
// user knows. In the first step title stays between a and z under its new spelling and value.
TEST(RenameConfigMember, KeepsTheMembersPlace) {
    Json object = Json::parse(R"({"a":1,"title":2,"z":3})");
    rename_config_member(object, "title", "Title", Json("new"));
    EXPECT_EQ(object.dump(), R"({"a":1,"Title":"new","z":3})");
    // With equal old and new names the call only replaces the value; it must not erase the member
    // it has just written.
    rename_config_member(object, "Title", "Title", Json(4));
    EXPECT_EQ(object.dump(), R"({"a":1,"Title":4,"z":3})");
}

// ---- Key lookup ----

TEST(CheckConfigKeyCase, FindsTheKeyInAnyCaseAndRefusesTwo) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // The result distinguishes three outcomes: a value, a successful "not there", and an error.
    // The error arises when two keys differ only in letter case or when the input is no object,
    // since choosing one of two values would silently lose the other.
    const auto found = check_config_key_case(Json::parse(R"({"actions": [1]})"), "Actions");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->value(), Json::parse("[1]"));

    const auto absent = check_config_key_case(Json::parse(R"({"Other": 1})"), "Actions");
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->has_value());

    const auto twice =
        check_config_key_case(Json::parse(R"({"actions": 1, "ACTIONS": 2})"), "Actions");
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error(), "配置字段 Actions 有重复大小写名称。");

    const auto not_object = check_config_key_case(Json::parse("[]"), "Actions");
    ASSERT_FALSE(not_object.has_value());
    EXPECT_EQ(not_object.error(), "配置必须是 JSON 对象。");
}

struct FieldCase {
    const char* file;
    std::vector<std::string> keys;
    const char* field;
    // The key exactly as the file spells it, so the caller can rename it. Empty together with a
    // null error means no match, which is not a failure.
    std::optional<std::string> found;
    const char* error;  // null: no error
};

// Older field names are recognised per file: HotkeyClipToggle stands for HotkeyShowClipboard in
// GlobalConfig.json and GlobalHotkeys.json but not in QuickPasteConfig.json. File names, old names
// and current names match in any letter case. If the old and the current name are both present the
// lookup fails, because neither value has a claim over the other.
TEST(FindConfigField, MatchesOldNamesAndLetterCasePerFile) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const FieldCase cases[] = {
        {"ClipConfig.json",
         {"TextProcessExpresstion"},
         "textProcessExpression",
         "TextProcessExpresstion",
         nullptr},
        {"clipconfig.JSON",
         {"textprocessexpresstion"},
         "textProcessExpression",
         "textprocessexpresstion",
         nullptr},
        {"ClipConfig.json",
         {"TextProcessExpresstion", "textProcessExpression"},
         "textProcessExpression",
         std::nullopt,
         "配置字段 textProcessExpression 有重复新旧/大小写名称。"},
        {"GlobalConfig.json",
         {"hotkeyCLIPtoggle"},
         "HotkeyShowClipboard",
         "hotkeyCLIPtoggle",
         nullptr},
        {"GlobalHotkeys.json",
         {"HotkeyClipToggle"},
         "HotkeyShowClipboard",
         "HotkeyClipToggle",
         nullptr},
        {"QuickPasteConfig.json",
         {"HotkeyClipToggle"},
         "HotkeyShowClipboard",
         std::nullopt,
         nullptr},
        {"GlobalConfig.json", {"FontForeground"}, "FontForegroundColor", "FontForeground", nullptr},
        {"GlobalConfig.json",
         {"WindowBackground"},
         "WindowBackgroundColor",
         "WindowBackground",
         nullptr},
        {"GlobalConfig.json",
         {"WindowBackgroundImage"},
         "WindowBackgroundImagePath",
         "WindowBackgroundImage",
         nullptr},
        {"PanelConfig.json", {"WindowBackground"}, "WindowBackgroundColor", std::nullopt, nullptr},
        {"PanelConfig.json",
         {"PanelStyle", "panelstyle"},
         "PanelStyle",
         std::nullopt,
         "配置字段 PanelStyle 有重复新旧/大小写名称。"},
        {"", {"Étoile"}, "étoile", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        // The last row of the table shows that letter case is ignored for ASCII only: É and é
        // remain different keys.
        const auto found = find_config_field(c.file, c.keys, c.field);
        if (c.error != nullptr) {
            ASSERT_FALSE(found.has_value()) << c.field;
            EXPECT_EQ(found.error(), c.error);
        } else {
            ASSERT_TRUE(found.has_value()) << found.error();
            EXPECT_EQ(*found, c.found) << c.file << " " << c.field;
        }
    }
}

// An empty optional means a null in the file is left alone, whereas Json("") means it is replaced
// by empty text; the two must not be confused. The replacement depends on file and field, so
// WindowBackgroundBlend becomes 70 in GlobalConfig.json but stays null in PanelConfig.json. Older
// names such as FontForeground are covered as well.
TEST(ConfigNullDefault, ReplacesOnlyTheListedFieldsOfEachFile) {
    const std::tuple<const char*, const char*, std::optional<Json>> cases[] = {
        {"GlobalConfig.json", "WindowBackgroundBlend", Json(70)},
        {"globalconfig.json", "windowbackgroundblend", Json(70)},
        {"PanelConfig.json", "WindowBackgroundBlend", std::nullopt},
        {"GlobalConfig.json", "UiThemeMode", Json("Auto")},
        {"GlobalConfig.json", "FontForeground", Json("#FF000000")},
        {"GlobalConfig.json", "HotkeyShowClipboard", Json("Ctrl+Oem3")},
        {"GlobalConfig.json", "HotkeyFavorToggle", Json("Ctrl+Shift+Oem3")},
        {"GlobalConfig.json", "HotkeyQuickPaste", Json("")},
        {"GlobalConfig.json", "LaunchAtStartup", Json(true)},
        {"GlobalConfig.json", "WindowBackgroundFrostedGlass", Json(true)},
        {"GlobalConfig.json", "RunAsAdministrator", Json(false)},
        {"GlobalHotkeys.json", "HotkeyShowClipboard", std::nullopt},
        {"ClipConfig.json", "blackList", Json("")},
        {"ClipConfig.json", "TextProcessExpresstion", Json("")},
        {"ClipConfig.json", "maxItemSize", std::nullopt},
        {"FileMenuConfig.json", "Files", Json("")},
        {"FileMenuConfig.json", "ShowType", std::nullopt},
    };
    for (const auto& [file, path, expected] : cases) {
        EXPECT_EQ(config_null_default(file, path), expected) << file << " " << path;
    }
}

// ---- One field ----

struct FieldValueCase {
    const char* file;
    const char* path;
    const char* value;     // JSON text
    // Exactly one of expected and error is set in a row. JSON null as a valid result is written as
    // the text "null", not as a null pointer.
    const char* expected;  // JSON text of the result, or null when it fails
    const char* error;
};

// Enumerations accept an integer, integer text or a name in any letter case, and give the form the
// field is stored in. Text is not trimmed here, so " 2" fails, although locations do accept " c ".
// Fractions, booleans, arrays and numbers too large for 64 bits are errors, while null passes
// through for a later step to handle.
TEST(NormalizeConfigFieldValue, EnumerationsAndLocationsTakeTheirCanonicalForm) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const char* const kEnumError = "配置 UiThemeMode 枚举值不兼容，未使用默认值。";
    // For UiThemeMode the number is a zero-based position, so 2 gives Dark and "-0" gives Auto.
    // clipListExecuteMode goes the other way and keeps codes: a name becomes 3, and 0 is refused.
    // Location fields separate two errors: true, 8.5 and 18446744073709551615 have the wrong type,
    // while 13 and empty text have a fitting type but name no location. ShowMenuLocation must
    // match as a whole, but a suffix after ShowWindowLocation is accepted.
    const FieldValueCase cases[] = {
        {"GlobalConfig.json", "UiThemeMode", "2", R"("Dark")", nullptr},
        {"GlobalConfig.json", "UiThemeMode", R"("2")", R"("Dark")", nullptr},
        {"GlobalConfig.json", "UiThemeMode", R"("+2")", R"("Dark")", nullptr},
        {"GlobalConfig.json", "UiThemeMode", R"("dARK")", R"("Dark")", nullptr},
        {"GlobalConfig.json", "UiThemeMode", R"("-0")", R"("Auto")", nullptr},
        {"GlobalConfig.json", "UiThemeMode", "2.0", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", "true", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", R"("-")", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", R"("")", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", R"(" 2")", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", "-2", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", R"("Sepia")", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", R"(["Dark"])", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", R"("99999999999999999999")", nullptr, kEnumError},
        {"GlobalConfig.json", "UiThemeMode", "null", "null", nullptr},
        {"PanelConfig.json", "UiThemeMode", "2", "2", nullptr},
        {"ClipConfig.json", "clipListExecuteMode", R"("DoubleClickOnly")", "3", nullptr},
        {"ClipConfig.json", "clipListExecuteMode", "2", "2", nullptr},
        {"ClipConfig.json", "clipListExecuteMode", "0", nullptr,
         "配置 clipListExecuteMode 枚举值不兼容，未使用默认值。"},
        {"FavorConfig.json", "DefaultInsertPos", R"("end")", "1", nullptr},
        {"ClipConfig.json", "clipListCustomAppearance.chrome", "1", R"("hairline")", nullptr},
        {"ClipConfig.json", "CLIPLISTCUSTOMAPPEARANCE.LAYOUT", "1", R"("minimal")", nullptr},
        {"ClipConfig.json", "clipListLayoutDensity", "2", nullptr,
         "配置 clipListLayoutDensity 枚举值不兼容，未使用默认值。"},
        {"TextActionData.json", "Type", R"("zexpression")", R"("ZExpression")", nullptr},
        {"TextActionData.json", "Type", "3", nullptr, "配置 Type 枚举值不兼容，未使用默认值。"},
        {"PanelConfig.json", "FolderDefaultClickAction", R"("2")", R"("Paste")", nullptr},
        {"QuickPasteConfig.json", "MouseWheelTrigger", R"("X2")", R"("x2")", nullptr},
        {"FileMenuConfig.json", "FileSortType", "4", R"("editTime")", nullptr},
        {"AnyFile.json", "ShowMenuLocation", "8", R"("BottomCenter")", nullptr},
        {"AnyFile.json", "ShowMenuLocation", R"("m1")", R"("MouseAround")", nullptr},
        {"AnyFile.json", "showmenulocation", R"(" c ")", R"("CenterScreen")", nullptr},
        {"AnyFile.json", "ShowMenuLocation", "true", nullptr,
         "配置 ShowMenuLocation 窗口位置类型不兼容。"},
        {"AnyFile.json", "ShowMenuLocation", "8.5", nullptr,
         "配置 ShowMenuLocation 窗口位置类型不兼容。"},
        {"AnyFile.json", "ShowMenuLocation", "18446744073709551615", nullptr,
         "配置 ShowMenuLocation 窗口位置类型不兼容。"},
        {"AnyFile.json", "ShowMenuLocation", R"("")", nullptr,
         "配置 ShowMenuLocation 窗口位置不兼容。"},
        {"AnyFile.json", "ShowMenuLocation", "13", nullptr,
         "配置 ShowMenuLocation 窗口位置不兼容。"},
        {"PanelConfig.json", "ShowWindowLocation2", "1", R"("TopLeft")", nullptr},
        {"PanelConfig.json", "showwindowlocationX", R"("br")", R"("BottomRight")", nullptr},
        {"AnyFile.json", "ShowMenuLocationOld", "true", "true", nullptr},
        {"AnyFile.json", "Something", R"({"a": 1})", R"({"a": 1})", nullptr},
    };
    for (const auto& c : cases) {
        const auto result = normalize_config_field_value(c.file, c.path, Json::parse(c.value));
        if (c.expected != nullptr) {
            ASSERT_TRUE(result.has_value()) << c.path << " " << c.value << ": " << result.error();
            // Comparing the dumped text also tells an integer from a fraction and a number from
            // its text, which matters for fields stored as codes.
            EXPECT_EQ(result->dump(), Json::parse(c.expected).dump()) << c.path << " " << c.value;
        } else {
            ASSERT_FALSE(result.has_value()) << c.path << " " << c.value;
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

// A name given for a field stored as a code must become a JSON integer, not the text "1".
TEST(NormalizeConfigFieldValue, KeptCodesAreNumbers) {
    const auto code = normalize_config_field_value("FavorConfig.json", "DefaultInsertPos", "End");
    ASSERT_TRUE(code.has_value());
    EXPECT_TRUE(code->is_number_integer());
    EXPECT_EQ(*code, 1);
}

// ---- The compatibility pass ----

struct PassCase {
    const char* name;
    const char* file;
    // The file as found on disk. It and the template are parsed afresh for each row.
    const char* current;
    const char* template_value;
    // Written without spaces because it is compared with the dump character by character.
    const char* expected;  // compact JSON of the result (key order included), or null
    const char* error;
};

// A matched key is renamed to the template's spelling in its present place, unknown keys stay, and
// fields the file lacks are appended after the existing ones. In the first row x thus stands under
// textProcessExpression ahead of maxItemSize, although the template orders them the other way.
TEST(NormalizeConfigJson, BringsFilesIntoTheTemplateForm) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // A listed null takes the fixed replacement, not the template's value: WindowBackgroundBlend
    // becomes 70 although the template says 10, and UiLanguage, which is not listed, stays null.
    // Values present in the file outrank the template even when their type differs, as with the
    // text "odd" in place of an object. One field that cannot be converted fails the whole pass,
    // so no partly converted result is returned.
    const PassCase cases[] = {
        {"old misspelt name takes the current key", "ClipConfig.json",
         R"({"TextProcessExpresstion": "x", "maxItemSize": 5})",
         R"({"maxItemSize": 100, "textProcessExpression": ""})",
         R"({"textProcessExpression":"x","maxItemSize":5})", nullptr},
        {"old and new name together", "ClipConfig.json",
         R"({"TextProcessExpresstion": "x", "textProcessExpression": "y"})",
         R"({"textProcessExpression": ""})", nullptr,
         "配置字段 textProcessExpression 有重复新旧/大小写名称。"},
        {"old hotkey name in GlobalConfig", "GlobalConfig.json", R"({"hOTKEYcLIPtOGGLE": "Alt+V"})",
         R"({"HotkeyShowClipboard": "Ctrl+Oem3"})", R"({"HotkeyShowClipboard":"Alt+V"})", nullptr},
        {"old hotkey name in GlobalHotkeys", "GlobalHotkeys.json",
         R"({"HotkeyClipToggle": "Alt+V"})", R"({"HotkeyShowClipboard": "Ctrl+Oem3"})",
         R"({"HotkeyShowClipboard":"Alt+V"})", nullptr},
        {"old hotkey name elsewhere is just another key", "UserConfig.json",
         R"({"HotkeyClipToggle": "Alt+V"})", R"({"HotkeyShowClipboard": "Ctrl+Oem3"})",
         R"({"HotkeyClipToggle":"Alt+V","HotkeyShowClipboard":"Ctrl+Oem3"})", nullptr},
        {"letter case variant stands under the template key only", "GlobalConfig.json",
         R"({"hotkeyshowclipboard": "Alt+V"})", R"({"HotkeyShowClipboard": "Ctrl+Oem3"})",
         R"({"HotkeyShowClipboard":"Alt+V"})", nullptr},
        {"unknown keys survive and missing fields take defaults", "PanelConfig.json",
         R"({"Future": [1, {"x": null}], "PanelStyle": 2})",
         R"({"PanelStyle": "PanelStyle1", "BigIconWidth": 64.0})",
         R"({"Future":[1,{"x":null}],"PanelStyle":"PanelStyle3","BigIconWidth":64.0})", nullptr},
        {"null replaced in GlobalConfig", "GlobalConfig.json",
         R"({"WindowBackgroundBlend": null, "UiThemeMode": null, "UiLanguage": null})",
         R"({"UiThemeMode": "Light", "UiLanguage": "zh", "WindowBackgroundBlend": 10})",
         R"({"WindowBackgroundBlend":70,"UiThemeMode":"Auto","UiLanguage":null})", nullptr},
        {"null kept elsewhere", "PanelConfig.json", R"({"WindowBackgroundBlend": null})",
         R"({"WindowBackgroundBlend": 10})", R"({"WindowBackgroundBlend":null})", nullptr},
        {"nested objects use dotted paths", "ClipConfig.json",
         R"({"clipListCustomAppearance": {"Chrome": 2, "extra": true}})",
         R"({"clipListCustomAppearance": {"chrome": "rounded", "layout": "standard"}})",
         R"({"clipListCustomAppearance":{"chrome":"flush","extra":true,"layout":"standard"}})",
         nullptr},
        {"nested enumeration error names the dotted path", "ClipConfig.json",
         R"({"clipListCustomAppearance": {"layout": 7}})",
         R"({"clipListCustomAppearance": {"layout": "standard"}})", nullptr,
         "配置 clipListCustomAppearance.layout 枚举值不兼容，未使用默认值。"},
        {"file text where the template has an object stays", "ClipConfig.json",
         R"({"clipListCustomAppearance": "odd"})",
         R"({"clipListCustomAppearance": {"chrome": "rounded"}})",
         R"({"clipListCustomAppearance":"odd"})", nullptr},
        {"root that is no object comes back unchanged", "GlobalConfig.json", R"([1, "Dark"])",
         R"({"UiThemeMode": "Auto"})", R"([1,"Dark"])", nullptr},
        {"window location in any file", "GlobalMenuConfig.json",
         R"({"showmenulocation": 8, "MenuFontSize": 14})",
         R"({"ShowMenuLocation": "MouseRightBottom", "MenuFontSize": 12.0})",
         R"({"ShowMenuLocation":"BottomCenter","MenuFontSize":14})", nullptr},
        {"location error ends the pass", "PanelConfig.json", R"({"ShowWindowLocation1": false})",
         R"({"ShowWindowLocation1": "NA"})", nullptr,
         "配置 ShowWindowLocation1 窗口位置类型不兼容。"},
    };
    for (const auto& c : cases) {
        // Kept in a variable so that the check after the call can show the input was left
        // untouched, in the failing rows too.
        const Json current = Json::parse(c.current);
        const auto result =
            normalize_config_json(c.file, "", current, Json::parse(c.template_value));
        EXPECT_EQ(current, Json::parse(c.current)) << c.name << ": the input is never changed";
        if (c.expected != nullptr) {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
            EXPECT_EQ(result->dump(), c.expected) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
    }
}

// Each value differs from what the migration test supplies, so a field that was not migrated is
// recognisable by its template value.
const char* const kAppearanceTemplate = R"({
    "maxItemSize": 100,
    "clipListCustomAppearance": {
        "chrome": "rounded", "layout": "standard", "showProcess": true, "showTime": true,
        "hoverActions": ["paste"]
    }
})";

// Older files keep the appearance as flat keys at the top level. They are gathered into the nested
// object: the comma-separated text becomes a list of "copy" and "paste", and chrome 1 becomes
// "hairline". Layout and showProcess have no flat key here and come from the template.
TEST(NormalizeConfigJson, MigratesTheFlatListAppearanceKeys) {
    const Json current = Json::parse(R"({
        "MaxItemSize": 20,
        "ClipListCustomHoverActions": " copy, , paste ,,",
        "clipListcustomCHROME": 1,
        "ClipListCustomShowTime": false
    })");
    const auto result =
        normalize_config_json("ClipConfig.json", "", current, Json::parse(kAppearanceTemplate));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->at("clipListCustomAppearance"), Json::parse(R"({
        "chrome": "hairline", "layout": "standard", "showProcess": true, "showTime": false,
        "hoverActions": ["copy", "paste"]
    })"));
    EXPECT_EQ(result->at("maxItemSize"), 20);
    // The flat keys remain in the result with their original spelling and value; migration copies
    // from them and does not remove them.
    EXPECT_EQ(result->at("ClipListCustomHoverActions"), " copy, , paste ,,");
    EXPECT_EQ(result->at("clipListcustomCHROME"), 1);
}

// Migration stops with an error wherever it would have to choose or guess. A flat key beside the
// nested object is refused even if both say the same, so the outcome never depends on comparing
// values. A bad flat value is reported under its new dotted path, as chrome 9 shows, because the
// conversion is applied to the nested field.
TEST(NormalizeConfigJson, ListAppearanceMigrationRefusals) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"both generations, even agreeing",
         R"({"ClipListCustomChrome": "rounded", "clipListCustomAppearance": {"chrome": "rounded"}})",
         "列表外观同时包含新旧两套自定义字段，未使用默认值。"},
        {"hover actions not text", R"({"ClipListCustomHoverActions": ["copy"]})",
         "ClipListCustomHoverActions 必须是字符串。"},
        {"chrome outside its table", R"({"ClipListCustomChrome": 9})",
         "配置 clipListCustomAppearance.chrome 枚举值不兼容，未使用默认值。"},
        {"one flat key in two cases", R"({"ClipListCustomLayout": 0, "cliplistcustomlayout": 1})",
         "配置字段 ClipListCustomLayout 有重复新旧/大小写名称。"},
    };
    for (const auto& [name, current, error] : cases) {
        const auto result = normalize_config_json("ClipConfig.json", "", Json::parse(current),
                                                  Json::parse(kAppearanceTemplate));
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error(), error) << name;
    }
}

// In another file the flat key is just an unknown member, so chrome keeps the template's
// "rounded". The same holds for ClipConfig.json below the top level: the inner key is carried over
// unconverted, with its number, and the object merely gains the missing member.
TEST(NormalizeConfigJson, FlatKeysMigrateOnlyInClipConfigAtTheTop) {
    const Json current = Json::parse(R"({"ClipListCustomChrome": 1})");
    const auto other =
        normalize_config_json("PanelConfig.json", "", current, Json::parse(kAppearanceTemplate));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->at("clipListCustomAppearance").at("chrome"), "rounded");

    const auto nested = normalize_config_json(
        "ClipConfig.json", "", Json::parse(R"({"inner": {"ClipListCustomChrome": 1}})"),
        Json::parse(R"({"inner": {"other": 1}})"));
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->dump(), R"({"inner":{"ClipListCustomChrome":1,"other":1}})");
}

}  // namespace
}  // namespace qm
