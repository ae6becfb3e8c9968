/*
 * Exercises a watcher that is polled for changes in the health of the shared configuration files
 * in one folder. Each test writes files below a temporary Configs folder, polls, and compares the
 * notices with the exact log text. The watcher keeps state between polls, so the order of writes
 * and polls in a test matters: a notice marks a change since the previous look, not the present
 * condition.
 */
#include "core/config/config_file_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config_batch_writer.h"
#include "tests/core/config/config_test_folder.h"

namespace qm {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the notice's
// own namespace, outside the anonymous one. An empty damage value means the file became readable
// again.
void PrintTo(const ConfigFileNotice& notice, std::ostream* out) {
    *out << notice.path << ": " << notice.damage.value_or("readable again");
}

namespace {

namespace fs = std::filesystem;

class ConfigFileWatchTest : public test::ConfigFolderTest {
protected:
    fs::path configs() const { return root_ / "Configs"; }
    fs::path put(const std::string& name, const std::string& bytes) const {
        return write(fs::path("Configs") / name, bytes);
    }
    // Rebuilds the expected log line around the parser's reason, which each test supplies in
    // English.
    std::string invalid(const fs::path& path, const std::string& reason) const {
        return "配置 " + path.string() + " JSON 无效，未使用默认值：" + reason;
    }
};

// The damage is worded for the log: Chinese whatever the UI speaks (the tests run in the English
// UI), with the reader's own reason.
TEST_F(ConfigFileWatchTest, FirstLookReportsEveryDamagedSharedConfigurationFile) {
    const fs::path good = put("ClipConfig.json", R"({"maxItemSize": 10})");
    // The text is 16 characters long, so the end of input is reported at column 17.
    const fs::path cut = put("GlobalConfig.json", R"({"UiThemeMode": )");
    const fs::path array = put("panelconfig.json", "[1]");
    // The object is level 1 and takes five characters up to its colon. The 128th bracket would
    // open level 129, which exceeds the limit of 128, and it stands at column 5 + 128 = 133.
    const fs::path deep = put("FavorConfig.json", R"({"A":)" + std::string(129, '['));
    put("stow-lark-ui-preferences.json", "not a shared file, so not looked at");
    put("Notes.json", "{");
    ConfigFileWatch watch(configs());

    std::vector<ConfigFileNotice> notices = watch.poll();
    // Sorting by path makes the comparison independent of the order in which the watcher reports
    // files. Uppercase letters sort before lowercase ones, so panelconfig.json comes last.
    std::ranges::sort(notices, {}, &ConfigFileNotice::path);
    EXPECT_EQ(notices,
              (std::vector<ConfigFileNotice>{
                  {deep, invalid(deep,
                                 "arrays and objects nested deeper than 128 levels at line "
                                 "1, column 133")},
                  {cut, invalid(cut,
                                "expected a JSON value, found end of input at line 1, "
                                "column 17")},
                  {array, "配置 " + array.string() + " 必须是对象，原内容未覆盖。"},
              }));
    // Nothing changed on disk, so damage already reported is not repeated.
    EXPECT_TRUE(watch.poll().empty());
    (void)good;
}

TEST_F(ConfigFileWatchTest, ReportsAChangeOfStateOnceAndForgetsARemovedFile) {
    const fs::path file = put("ClipConfig.json", R"({"maxItemSize": 10})");
    ConfigFileWatch watch(configs());
    EXPECT_TRUE(watch.poll().empty());

    // A save through the batch writer replaces the file with readable content: nothing to say.
    ASSERT_TRUE(save_config_file(file, Json{{"maxItemSize", 12}}).has_value());
    EXPECT_TRUE(watch.poll().empty());

    put("ClipConfig.json", "{");
    const std::string cut = invalid(file,
                                    "expected a string key, found end of input at line 1, "
                                    "column 2");
    EXPECT_EQ(watch.poll(), (std::vector<ConfigFileNotice>{{file, cut}}));
    EXPECT_TRUE(watch.poll().empty());
    // The batch writer leaves the damaged file as it is.
    EXPECT_FALSE(save_config_file(file, Json{{"maxItemSize", 13}}).has_value());
    EXPECT_TRUE(watch.poll().empty());

    // The file stays unusable but for another reason, valid JSON with the wrong root, and that
    // counts as a new state worth a notice.
    put("ClipConfig.json", "[]");
    EXPECT_EQ(watch.poll(), (std::vector<ConfigFileNotice>{
                                {file, "配置 " + file.string() + " 必须是对象，原内容未覆盖。"}}));

    put("ClipConfig.json", R"({"maxItemSize": 11})");
    EXPECT_EQ(watch.poll(), (std::vector<ConfigFileNotice>{{file, std::nullopt}}));

    put("ClipConfig.json", "{");
    EXPECT_EQ(watch.poll().size(), 1u);
    // Removal is silent and drops the remembered state. That is why the identical damage written
    // next is reported again instead of being taken as already known.
    fs::remove(file);
    EXPECT_TRUE(watch.poll().empty());
    put("ClipConfig.json", "{");
    EXPECT_EQ(watch.poll(), (std::vector<ConfigFileNotice>{{file, cut}}));
}

TEST_F(ConfigFileWatchTest, AFolderThatIsMissingHasNothingToReport) {
    ConfigFileWatch watch(root_ / "missing");
    EXPECT_TRUE(watch.poll().empty());
}

}  // namespace
}  // namespace qm
