/*
 * Checks how LAN settings are read from JSON, corrected and written back. The fixture tests put a
 * file in a temporary folder, load it over a settings object and compare the fields. Loading edits
 * the object in place, so a missing or rejected key leaves whatever value was there before. Once
 * the text parses, the alias and the parallel count are also normalised, even if the file did not
 * set them. The path and alias tests at the end need no file.
 */
#include "core/lan/settings/lan_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/data_layout.h"
#include "core/util/json.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// Same text as the name given to defaults(), so an alias that falls back reads WORKSTATION by
// either route. It is optional because normalize_device_alias also accepts having no computer
// name.
const std::optional<std::string> kComputer = std::string("WORKSTATION");

class LanSettingsFile : public ::testing::Test {
protected:
    LanSettings defaults() const {
        return default_lan_settings(make_data_layout(folder_.path()), "WORKSTATION");
    }
    // The settings read from a file holding `text` over the defaults.
    LanSettings loaded(std::string_view text) const {
        // Every call starts from fresh defaults, so in a loop no field carries over from the
        // previous text.
        test::write_test_file(path_, text);
        LanSettings settings = defaults();
        load_lan_settings(settings, path_, kComputer);
        return settings;
    }

    test::TempFolder folder_;
    // Must stay declared after folder_: members are initialised in declaration order, and this
    // initialiser reads folder_.
    std::filesystem::path path_ = folder_ / "LanShare" / "settings.json";
};

TEST_F(LanSettingsFile, WithoutAFileTheDefaultsStay) {
    LanSettings settings = defaults();
    // The untrimmed alias is a marker: it survives only if loading returns before the normalising
    // step when there is no file.
    settings.device_alias = "  not normalised  ";
    load_lan_settings(settings, path_, kComputer);
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.port, 29766);
    EXPECT_EQ(settings.max_incoming_file_size_bytes, 2147483648);
    EXPECT_EQ(settings.max_parallel_deliveries, 3);
    EXPECT_EQ(settings.inbox_folder, (folder_.path() / "LanShare" / "Inbox").string());
    EXPECT_EQ(settings.device_alias, "  not normalised  ");
}

TEST_F(LanSettingsFile, MalformedJsonChangesNothing) {
    // The text breaks off after a valid "enabled": true, so a loader that applied keys while still
    // parsing would fail here.
    test::write_test_file(path_, R"({"enabled": true,)");
    LanSettings settings = defaults();
    settings.device_alias = "   ";
    load_lan_settings(settings, path_, kComputer);
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.device_alias, "   ");
}

TEST_F(LanSettingsFile, ReadsEveryKeyOfItsType) {
    const LanSettings settings =
        loaded(R"({"enabled": true, "deviceAlias": "Laptop", "port": 30001,)"
               R"( "inboxFolder": "  /srv/inbox  ", "maxIncomingFileSizeBytes": 1,)"
               R"( "maxParallelDeliveries": 5, "other": 1})");
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.device_alias, "Laptop");
    EXPECT_EQ(settings.port, 30001);
    EXPECT_EQ(settings.inbox_folder, "/srv/inbox");
    EXPECT_EQ(settings.max_incoming_file_size_bytes, 1);
    EXPECT_EQ(settings.max_parallel_deliveries, 5);
}

// Two policies are pinned: a bad port or file size keeps the default, while an integer parallel
// count is clamped to 1..8. A value of another type keeps the default in each case.
TEST_F(LanSettingsFile, IgnoresOrCorrectsValuesOutOfRangeOrOfAnotherType) {
    struct Case {
        std::string text;
        std::uint16_t port;
        std::int64_t max_size;
        std::int32_t parallel;
        bool enabled = false;
    };
    // The extreme rows catch narrowing before the range check. 70000 cut to 16 bits would pass as
    // port 4464, and 9223372036854775807 cut to 32 bits would be -1 and clamp to 1 instead of 8.
    // Port 28766 is refused although it fits the type, and 30001.0 is refused because it is not
    // written as an integer.
    const std::vector<Case> cases = {
        {R"({"port": 28766})", 29766, 2147483648, 3},
        {R"({"port": 0})", 29766, 2147483648, 3},
        {R"({"port": 70000})", 29766, 2147483648, 3},
        {R"({"port": -1})", 29766, 2147483648, 3},
        {R"({"port": "30001"})", 29766, 2147483648, 3},
        {R"({"port": 30001.0})", 29766, 2147483648, 3},
        {R"({"port": 65535})", 65535, 2147483648, 3},
        {R"({"maxParallelDeliveries": 0})", 29766, 2147483648, 1},
        {R"({"maxParallelDeliveries": 20})", 29766, 2147483648, 8},
        {R"({"maxParallelDeliveries": -9223372036854775808})", 29766, 2147483648, 1},
        {R"({"maxParallelDeliveries": 9223372036854775807})", 29766, 2147483648, 8},
        {R"({"maxParallelDeliveries": 2.5})", 29766, 2147483648, 3},
        {R"({"maxIncomingFileSizeBytes": -1})", 29766, 2147483648, 3},
        {R"({"maxIncomingFileSizeBytes": 0})", 29766, 2147483648, 3},
        {R"({"maxIncomingFileSizeBytes": 18446744073709551615})", 29766, 2147483648, 3},
        {R"({"Enabled": true})", 29766, 2147483648, 3, false},
        {R"({"enabled": 1})", 29766, 2147483648, 3, false},
    };
    for (const auto& c : cases) {
        const LanSettings settings = loaded(c.text);
        EXPECT_EQ(settings.port, c.port) << c.text;
        EXPECT_EQ(settings.max_incoming_file_size_bytes, c.max_size) << c.text;
        EXPECT_EQ(settings.max_parallel_deliveries, c.parallel) << c.text;
        EXPECT_EQ(settings.enabled, c.enabled) << c.text;
    }
}

TEST_F(LanSettingsFile, AValueThatIsNotAnObjectKeepsTheFieldsButNormalisesTheAlias) {
    for (const std::string_view text : {"[1, 2]", "42"}) {
        test::write_test_file(path_, text);
        LanSettings settings = defaults();
        // Differs from the default, so the check below tells a kept field from one reset to
        // defaults.
        settings.enabled = true;
        settings.device_alias = "  ";
        settings.max_parallel_deliveries = 99;
        load_lan_settings(settings, path_, kComputer);
        EXPECT_TRUE(settings.enabled) << text;
        EXPECT_EQ(settings.device_alias, "WORKSTATION") << text;
        EXPECT_EQ(settings.max_parallel_deliveries, 8) << text;
    }
}

// A blank folder is trimmed and stored as empty; it does not fall back to the default Inbox path.
TEST_F(LanSettingsFile, AnInboxFolderOfSpacesBecomesEmpty) {
    EXPECT_EQ(loaded(R"({"inboxFolder": "   "})").inbox_folder, "");
}

// Each value differs from its default, so the final comparison can pass only if all six came from
// the file. The exact text also fixes the two-space indent, unescaped UTF-8 and no trailing
// newline.
TEST_F(LanSettingsFile, SavesTheSixFieldsInOrderAndReadsThemBack) {
    LanSettings settings = defaults();
    settings.enabled = true;
    settings.device_alias = "书房";
    settings.port = 31000;
    settings.inbox_folder = "/data/inbox";
    settings.max_incoming_file_size_bytes = 1024;
    settings.max_parallel_deliveries = 2;
    ASSERT_TRUE(save_lan_settings(settings, path_));
    EXPECT_EQ(test::read_test_file(path_),
              "{\n  \"enabled\": true,\n  \"deviceAlias\": \"书房\",\n  \"port\": 31000,\n"
              "  \"inboxFolder\": \"/data/inbox\",\n  \"maxIncomingFileSizeBytes\": 1024,\n"
              "  \"maxParallelDeliveries\": 2\n}");
    LanSettings read = defaults();
    load_lan_settings(read, path_, kComputer);
    EXPECT_EQ(read, settings);
}

// Saving writes the file from the struct alone and does not merge, so unknown keys are lost while
// the loaded port survives.
TEST_F(LanSettingsFile, ASaveReplacesKeysItDoesNotKnow) {
    test::write_test_file(path_, R"({"legacy": true, "port": 30002})");
    LanSettings settings = defaults();
    load_lan_settings(settings, path_, kComputer);
    ASSERT_TRUE(save_lan_settings(settings, path_));
    const auto saved = parse_json_strict(test::read_test_file(path_));
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->contains("legacy"));
    EXPECT_EQ((*saved)["port"], 30002);
}

TEST_F(LanSettingsFile, AFailedSaveSaysSo) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // A regular file where the parent folder belongs makes the save fail without relying on
    // permissions.
    test::write_test_file(folder_ / "blocked", "a file where the folder should be");
    const auto saved = save_lan_settings(defaults(), folder_ / "blocked" / "settings.json");
    ASSERT_FALSE(saved);
    // rfind with position 0 is a prefix test; the size check after it requires some detail behind
    // the prefix.
    EXPECT_EQ(saved.error().rfind("保存局域网设置失败: ", 0), 0u) << saved.error();
    EXPECT_GT(saved.error().size(), std::string("保存局域网设置失败: ").size());
}

TEST(LanSettingsPath, SitsBesideThePeersFile) {
    EXPECT_EQ(lan_settings_path("/d/LanShare/peers.json"),
              std::filesystem::path("/d/LanShare/settings.json"));
    // A bare file name has no parent, and the result must stay relative.
    EXPECT_EQ(lan_settings_path("peers.json"), std::filesystem::path("settings.json"));
}

TEST(DeviceAlias, TrimsFallsBackAndCutsToSixtyFourCharacters) {
    EXPECT_EQ(normalize_device_alias("  Desk \t", kComputer), "Desk");
    // U+3000 is the ideographic space, so trimming has to cover more than ASCII blanks.
    EXPECT_EQ(normalize_device_alias("\u3000 ", kComputer), "WORKSTATION");
    // The computer name is taken as it is.
    EXPECT_EQ(normalize_device_alias("", std::string(" PC ")), " PC ");
    EXPECT_EQ(normalize_device_alias("", std::nullopt), "未命名设备");
    // The byte 0xff never occurs in valid UTF-8, so such a name counts as missing.
    EXPECT_EQ(normalize_device_alias("", std::string("\xff")), "未命名设备");

    std::string hundred;
    for (int i = 0; i < 100; ++i) {
        // Each "é" takes more than one byte in UTF-8, so a limit counted in bytes would keep fewer
        // than 64 of them.
        hundred += "é";
    }
    std::string sixty_four;
    for (int i = 0; i < 64; ++i) {
        sixty_four += "é";
    }
    EXPECT_EQ(normalize_device_alias(hundred, kComputer), sixty_four);
    // The length limit applies to the fallback name too, although its spaces are kept.
    EXPECT_EQ(normalize_device_alias("", std::string(70, 'n')), std::string(64, 'n'));
    EXPECT_EQ(normalize_device_alias(std::string(64, 'a'), kComputer), std::string(64, 'a'));
}

TEST_F(LanSettingsFile, AnAliasOfSpacesBecomesTheComputerNameAndALongOneIsCut) {
    EXPECT_EQ(loaded(R"({"deviceAlias": "    "})").device_alias, "WORKSTATION");
    // The raw literals are split around the repeated letters; the first ends with the opening
    // quote of the JSON string and the second begins with its closing quote.
    EXPECT_EQ(loaded(R"({"deviceAlias": ")" + std::string(100, 'x') + R"("})").device_alias,
              std::string(64, 'x'));
}

}  // namespace
}  // namespace qm
