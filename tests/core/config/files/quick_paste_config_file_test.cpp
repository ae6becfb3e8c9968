/*
 * Checks how load_quick_paste_config_file turns QuickPasteConfig.json into settings, and that the
 * file keeps its bytes when values are replaced or refused. In the object form, a number out of
 * range or a member of the wrong kind takes its default and is reported through an optional list
 * of repairs, while an unknown word stops the load. The older array form is read by position and
 * must have the right length. Tests that compare Chinese error texts set the language before
 * loading.
 */
#include "core/config/files/quick_paste_config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/config/files/settings_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

class QuickPasteConfigFileTest : public test::SettingsFolderTest {
protected:
    // Each call overwrites the previous file, so one test can load several texts in turn. No
    // repair list is passed, so tests that check the reports call the loader themselves.
    Expected<QuickPasteConfig, std::string> load_text(const std::string& bytes) {
        write("QuickPasteConfig.json", bytes);
        return load_quick_paste_config_file(configs_);
    }
};

TEST_F(QuickPasteConfigFileTest, AbsentFileGivesTheDefaultsAndCreatesNothing) {
    const auto loaded = load_quick_paste_config_file(configs_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, QuickPasteConfig{});
    EXPECT_TRUE(entries().empty());
}

TEST_F(QuickPasteConfigFileTest, MissingKeysTakeTheirDefaultsAndStoredValuesAreKept) {
    // The key matches despite its lower case, and 40 lies within 3..50, so it is kept.
    const auto loaded = load_text(R"({"listlimit":40})");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    QuickPasteConfig expected;
    expected.list_limit = 40;
    EXPECT_EQ(*loaded, expected);
}

TEST_F(QuickPasteConfigFileTest, NumbersOutsideTheirRangeTakeTheirDefaultsAndAreReported) {
    // Several values sit just outside a limit: 301 against 0..300, 0 against 1..50, -1 against 0.
    // RememberSelection is valid and must survive next to the five bad numbers.
    const std::string bytes =
        R"({"ListLimit":500,"SelectionMemorySeconds":-1,"BurstGapSeconds":301,)"
        R"("MaxQueueLength":0,"SessionIdleSeconds":2000000000,"RememberSelection":false})";
    write("QuickPasteConfig.json", bytes);
    std::vector<SettingRepair> repairs;
    const auto loaded = load_quick_paste_config_file(configs_, &repairs);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // A bad number is replaced by its default, not by the nearest limit: ListLimit 500 gives 25,
    // not 50. So only the switch differs from a default configuration.
    QuickPasteConfig expected;
    expected.remember_selection = false;
    EXPECT_EQ(*loaded, expected);
    // Each repair carries its English and Chinese text side by side, so this test needs no
    // language setting. The lists are compared in order, which fixes the order of the reports too.
    std::vector<std::string> said;
    for (const SettingRepair& repair : repairs)
        said.push_back(repair.english);
    EXPECT_EQ(said,
              (std::vector<std::string>{
                  "QuickPasteConfig.json: ListLimit 500 is outside 3..50; 25 is used instead.",
                  "QuickPasteConfig.json: SelectionMemorySeconds -1 is outside 0..300; 10 is used "
                  "instead.",
                  "QuickPasteConfig.json: BurstGapSeconds 301 is outside 0..300; 45 is used "
                  "instead.",
                  "QuickPasteConfig.json: MaxQueueLength 0 is outside 1..50; 12 is used instead.",
                  "QuickPasteConfig.json: SessionIdleSeconds 2000000000 is outside 10..600; 60 is "
                  "used instead."}));
    // The file is left as it is.
    EXPECT_EQ(read("QuickPasteConfig.json"), bytes);
}

TEST_F(QuickPasteConfigFileTest, VocabularyWordsAreTakenByNameOrNumber) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // Names match in any letter case and come back in the stored spelling, so "X2" gives "x2". The
    // numbers, quoted or bare, select from the action list: 3 is None and 1 is Simulate.
    const auto loaded =
        load_text(R"({"MouseWheelTrigger":"X2","Shortcut1Action":"3","Shortcut2Action":1})");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->mouse_wheel_trigger, "x2");
    EXPECT_EQ(loaded->shortcut1_action, "None");
    EXPECT_EQ(loaded->shortcut2_action, "Simulate");

    const auto number = load_text(R"({"MouseWheelTrigger":1})");
    ASSERT_TRUE(number.has_value()) << number.error();
    EXPECT_EQ(number->mouse_wheel_trigger, "x1");

    // Unlike a number out of range, an unknown word is not replaced by the default; it stops the
    // load.
    const auto unknown = load_text(R"({"MouseWheelTrigger":"middle"})");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "配置 MouseWheelTrigger 枚举值不兼容，未使用默认值。");
}

// A member of the wrong kind takes its default for the run, is reported and leaves the file as
// it is; the other members stay the file's.
TEST_F(QuickPasteConfigFileTest, AMemberOfTheWrongKindTakesItsDefaultAndIsReported) {
    // field holds one JSON member without braces. The loop adds the braces and a valid
    // RememberSelection, which shows that a bad member does not spoil its neighbour.
    const struct {
        const char* field;
        const char* english;
    } cases[] = {
        {R"("ListLimit":"30")",
         "QuickPasteConfig.json: ListLimit \"30\" cannot be read; 25 is used instead."},
        {R"("ListLimit":30.5)",
         "QuickPasteConfig.json: ListLimit 30.5 cannot be read; 25 is used instead."},
        {R"("SessionIdleSeconds":null)",
         "QuickPasteConfig.json: SessionIdleSeconds null cannot be read; 60 is used instead."},
    };
    for (const auto& c : cases) {
        const std::string bytes = std::string("{") + c.field + R"(,"RememberSelection":false})";
        write("QuickPasteConfig.json", bytes);
        std::vector<SettingRepair> repairs;
        const auto loaded = load_quick_paste_config_file(configs_, &repairs);
        ASSERT_TRUE(loaded.has_value()) << c.field << ": " << loaded.error();
        QuickPasteConfig expected;
        // The bad member needs no line here, since its replacement is the default that
        // QuickPasteConfig already holds.
        expected.remember_selection = false;
        EXPECT_EQ(*loaded, expected) << c.field;
        // This has to be an ASSERT, because the lines below index the first repair and an empty
        // list would have none.
        ASSERT_EQ(repairs.size(), 1u) << c.field;
        EXPECT_EQ(repairs[0].english, c.english);
        EXPECT_NE(repairs[0].chinese.find("无法读取，本次改用"), std::string::npos)
            << repairs[0].chinese;
        EXPECT_EQ(read("QuickPasteConfig.json"), bytes);
    }
}

// The older array form is read by position or not at all: one of the wrong length still stops
// the start with its reason, and the file is left as it is.
TEST_F(QuickPasteConfigFileTest, AnArrayOfTheWrongLengthStopsTheStart) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // The arrays hold two and thirteen values where twelve are needed. Nothing is filled in or cut
    // off, even though the first twelve values of the longer one have the right kinds.
    for (const char* bytes :
         {R"([25,"none"])", R"([25,"none",true,10,"Auto","Auto",true,true,true,45,12,60,1])"}) {
        const auto loaded = load_text(bytes);
        ASSERT_FALSE(loaded.has_value()) << bytes;
        EXPECT_EQ(loaded.error().rfind(field_message_prefix("QuickPasteConfig.json"), 0), 0u)
            << loaded.error();
        EXPECT_EQ(read("QuickPasteConfig.json"), bytes);
    }
}

TEST_F(QuickPasteConfigFileTest, ArrayOfTwelveValuesIsReadByPosition) {
    // All twelve values are present and within their ranges, so they must arrive unchanged. The
    // expected aggregate lists them in the same order, so two swapped positions would show up
    // wherever their values differ.
    const auto loaded = load_text(R"([30,"x1",false,20,"Open","None",false,true,false,5,3,100])");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, (QuickPasteConfig{30, "x1", false, 20, "Open", "None", false, true, false, 5,
                                         3, 100}));
}

}  // namespace
}  // namespace qm
