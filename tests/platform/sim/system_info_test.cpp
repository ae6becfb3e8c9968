/*
 * Checks how the interface language is derived and that process facts are read live. A locale
 * variable is chosen from the environment, its value becomes a language tag, and the tag is tested
 * for Chinese. The language tests use plain values, while the last test changes the real
 * environment of the process.
 */
#include "platform/api/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace qm::platform {
namespace {

// Encoding and modifier are dropped and letter case is normalised, so "ZH_cn" gives "zh-CN". A
// three-digit region such as 419 is accepted, three letters are not.
TEST(SystemInfo, LanguageTagOfALocaleName) {
    struct Case {
        const char* locale;
        const char* tag;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", "zh-CN"},
        {"zh_TW.Big5", "zh-TW"},
        {"en_US.UTF-8", "en-US"},
        {"de_DE@euro", "de-DE"},
        {"fr_CA.UTF-8@latin", "fr-CA"},
        {"de", "de"},
        {"ZH_cn", "zh-CN"},
        {"es_419.UTF-8", "es-419"},
        {"C", "en-US"},
        {"C.UTF-8", "en-US"},
        {"POSIX", "en-US"},
        {"", "en-US"},
        {"x", "en-US"},
        {"/usr/share/locale/foo", "en-US"},
        {"en_", "en-US"},
        {"en_USA", "en-US"},  // not a region: the default, not a guess
    };
    for (const Case& c : cases) {
        EXPECT_EQ(language_tag_from_locale(c.locale), c.tag) << c.locale;
    }
}

// LC_ALL goes before LC_MESSAGES, and that before LANG. LC_CTYPE is not consulted, so it alone
// leaves the default.
TEST(SystemInfo, TheFirstSetLocaleVariableDecides) {
    struct Case {
        std::map<std::string, std::string, std::less<>> variables;
        const char* tag;
    };
    const Case cases[] = {
        {{}, "en-US"},
        {{{"LANG", "zh_CN.UTF-8"}}, "zh-CN"},
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "en-GB"},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "zh_CN"}}, "zh-CN"},
        // An empty variable counts as unset.
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", ""}}, "zh-CN"},
        // The first set one decides even when it is "C".
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "C"}}, "en-US"},
        {{{"LC_CTYPE", "zh_CN.UTF-8"}}, "en-US"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_language_from_environment(Environment{c.variables}), c.tag) << c.tag;
    }
}

// The whole first subtag is compared without regard to case: "zha" merely starts with the same
// letters and is not Chinese.
TEST(SystemInfo, ChineseIsThePrimaryLanguageZh) {
    EXPECT_TRUE(is_chinese_language_tag("zh-CN"));
    EXPECT_TRUE(is_chinese_language_tag("zh-TW"));
    EXPECT_TRUE(is_chinese_language_tag("ZH"));
    EXPECT_FALSE(is_chinese_language_tag("en-US"));
    EXPECT_FALSE(is_chinese_language_tag("zha"));
    EXPECT_FALSE(is_chinese_language_tag(""));
}

TEST(SystemInfo, TheProcessFactsAreReadAtEachCall) {
    const auto system = process_system_info();
    EXPECT_GE(system->processor_count(), 1u);
    EXPECT_EQ(system->current_process_id(), static_cast<ProcessId>(::getpid()));

    constexpr const char* kName = "QM_SYSTEM_INFO_TEST_VARIABLE";
    ::unsetenv(kName);
    // The same object must give three different answers as the variable is unset, set and unset
    // again, so a cached value would fail here.
    EXPECT_EQ(system->environment_variable(kName), std::nullopt);
    ::setenv(kName, "1", 1);
    EXPECT_EQ(system->environment_variable(kName), "1");
    ::unsetenv(kName);
    EXPECT_EQ(system->environment_variable(kName), std::nullopt);
    // The explicit length keeps the zero byte inside the name. Passed on as a C string, it would
    // be cut to "A" and ask for another variable.
    EXPECT_EQ(system->environment_variable(std::string_view("A\0B", 3)), std::nullopt);
}

}  // namespace
}  // namespace qm::platform
