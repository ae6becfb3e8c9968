// A configuration file edited outside the program (in an editor, while the program runs) and then
// written by the program from the record it loaded before the edit: the write changes the fields
// the program changed and keeps the outside edit of every other one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_batch_writer.h"
#include "core/config/config_file_watch.h"
#include "core/config/config_json.h"
#include "tests/core/config/config_test_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The file as the program loaded it: two switches and the list appearance.
constexpr std::string_view kLoaded = R"({
  "showCopyMessage": true,
  "allowDuplicateCopy": false,
  "clipListCustomAppearance": {
    "chrome": "rounded",
    "showTime": true
  }
})";

class ConfigOutsideEditTest : public test::ConfigFolderTest {
protected:
    // Writes the file and takes it in as the start-up does.
    fs::path load(std::string_view name, std::string_view bytes) const {
        const fs::path path = write(fs::path("Configs") / std::string(name), bytes);
        const auto loaded = load_config_json_file(path);
        EXPECT_TRUE(loaded && loaded->has_value()) << (loaded ? "absent" : loaded.error());
        return path;
    }
    static Json file_value(const fs::path& path) { return Json::parse(test::read_test_file(path)); }
    // The loaded record written back with `changes` laid over it, as a service writes its
    // whole record after changing some of its fields.
    static Json record_with(const Json& changes) {
        Json record = Json::parse(kLoaded);
        record.merge_patch(changes);
        return record;
    }
};

TEST_F(ConfigOutsideEditTest, AFieldWriteKeepsTheOutsideEditOfEveryOtherField) {
    struct Case {
        const char* what;
        const char* outside;  // the file as the editor saved it
        Json changes;         // what the program changes in its loaded record
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"another top-level field",
         R"({"showCopyMessage": true, "allowDuplicateCopy": true,
             "clipListCustomAppearance": {"chrome": "rounded", "showTime": true}})",
         Json{{"showCopyMessage", false}},
         R"({"showCopyMessage": false, "allowDuplicateCopy": true,
             "clipListCustomAppearance": {"chrome": "rounded", "showTime": true}})"},
        {"another member of the same object",
         R"({"showCopyMessage": true, "allowDuplicateCopy": false,
             "clipListCustomAppearance": {"chrome": "flush", "showTime": true}})",
         Json{{"clipListCustomAppearance", {{"showTime", false}}}},
         R"({"showCopyMessage": true, "allowDuplicateCopy": false,
             "clipListCustomAppearance": {"chrome": "flush", "showTime": false}})"},
        {"fields the whole record repeats unchanged",
         R"({"showCopyMessage": false, "allowDuplicateCopy": true,
             "clipListCustomAppearance": {"chrome": "rounded", "showTime": true}})",
         Json{{"showCopyMessage", true}, {"allowDuplicateCopy", false}},
         // The record holds both at the values the program loaded: the editor's stay.
         R"({"showCopyMessage": false, "allowDuplicateCopy": true,
             "clipListCustomAppearance": {"chrome": "rounded", "showTime": true}})"},
        {"a field the editor added, another the editor removed, keys spelt otherwise",
         R"({"ShowCopyMessage": true, "maxItemSize": 5,
             "clipListCustomAppearance": {"chrome": "rounded", "showTime": true}})",
         Json{{"showCopyMessage", false}},
         R"({"ShowCopyMessage": false, "maxItemSize": 5,
             "clipListCustomAppearance": {"chrome": "rounded", "showTime": true}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = load("ClipConfig.json", kLoaded);
        write(path.lexically_relative(root_), c.outside);

        const std::vector<ConfigFileWrite> batch = {{path, record_with(c.changes)}};
        const auto written = write_config_batch(batch);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(file_value(path), Json::parse(c.expected)) << test::read_test_file(path);
        EXPECT_EQ(written->kept_outside_edits, std::vector<fs::path>{path});
        EXPECT_TRUE(temp_files().empty());
    }
}

TEST_F(ConfigOutsideEditTest, TheProgramChangingTheSameFieldAsTheEditorWins) {
    const fs::path path = load("ClipConfig.json", kLoaded);
    write(path.lexically_relative(root_),
          R"({"showCopyMessage": true, "allowDuplicateCopy": true,
              "clipListCustomAppearance": {"chrome": "hairline", "showTime": true}})");
    const std::vector<ConfigFileWrite> batch = {
        {path, record_with({{"allowDuplicateCopy", true},
                            {"clipListCustomAppearance", {{"chrome", "flush"}}}})}};
    ASSERT_TRUE(write_config_batch(batch));
    EXPECT_EQ(file_value(path)["clipListCustomAppearance"]["chrome"], "flush");
    EXPECT_EQ(file_value(path)["allowDuplicateCopy"], true);
}

TEST_F(ConfigOutsideEditTest, EveryLaterWriteOfTheOldRecordKeepsTheEditToo) {
    // A writer that never reads the file again writes its old record twice: the second write
    // changes another field and still keeps the editor's value.
    const fs::path path = load("ClipConfig.json", kLoaded);
    write(path.lexically_relative(root_),
          R"({"showCopyMessage": true, "allowDuplicateCopy": true,
              "clipListCustomAppearance": {"chrome": "rounded", "showTime": true}})");
    const std::vector<ConfigFileWrite> first = {{path, record_with({{"showCopyMessage", false}})}};
    ASSERT_TRUE(write_config_batch(first));
    const std::vector<ConfigFileWrite> second = {
        {path, record_with({{"showCopyMessage", false},
                            {"clipListCustomAppearance", {{"showTime", false}}}})}};
    ASSERT_TRUE(write_config_batch(second));
    EXPECT_EQ(file_value(path),
              Json::parse(R"({"showCopyMessage": false, "allowDuplicateCopy": true,
                  "clipListCustomAppearance": {"chrome": "rounded", "showTime": false}})"));
}

TEST_F(ConfigOutsideEditTest, WithoutAnOutsideEditTheBytesAreThoseOfTheWholeRecordWrite) {
    // The same file and record, once taken in by the program and once never read: both writes
    // give the same bytes, key order and indentation included.
    const std::string loaded = "\xEF\xBB\xBF" + std::string(kLoaded);
    const fs::path known = load("ClipConfig.json", loaded);
    const fs::path unknown = write("Other/Configs/ClipConfig.json", loaded);
    const Json record = record_with({{"showCopyMessage", false}, {"maxItemSize", 30}});
    const std::vector<ConfigFileWrite> batch = {{known, record}, {unknown, record}};
    const auto written = write_config_batch(batch);
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(written->kept_outside_edits.empty());
    EXPECT_EQ(test::read_test_file(known), test::read_test_file(unknown));
    EXPECT_EQ(test::read_test_file(known),
              "\xEF\xBB\xBF{\n"
              "  \"showCopyMessage\": false,\n"
              "  \"allowDuplicateCopy\": false,\n"
              "  \"clipListCustomAppearance\": {\n"
              "    \"chrome\": \"rounded\",\n"
              "    \"showTime\": true\n"
              "  },\n"
              "  \"maxItemSize\": 30\n"
              "}");
}

TEST_F(ConfigOutsideEditTest, AnEditTheWatchHasNotReportedYetIsKept) {
    // The watch looked before the edit; the write comes before its next look.
    const fs::path path = load("ClipConfig.json", kLoaded);
    ConfigFileWatch watch(path.parent_path());
    EXPECT_TRUE(watch.poll().empty());
    write(path.lexically_relative(root_),
          R"({"showCopyMessage": true, "allowDuplicateCopy": true,
              "clipListCustomAppearance": {"chrome": "rounded", "showTime": true}})");
    const std::vector<ConfigFileWrite> batch = {{path, record_with({{"showCopyMessage", false}})}};
    ASSERT_TRUE(write_config_batch(batch));
    EXPECT_EQ(file_value(path)["allowDuplicateCopy"], true);
    EXPECT_EQ(file_value(path)["showCopyMessage"], false);

    // A watch that looks at the edited file before the write does not make the edit the
    // program's own: the write keeps it all the same.
    write(path.lexically_relative(root_),
          R"({"showCopyMessage": false, "allowDuplicateCopy": false,
              "clipListCustomAppearance": {"chrome": "flush", "showTime": true}})");
    EXPECT_TRUE(watch.poll().empty());
    const std::vector<ConfigFileWrite> again = {
        {path, record_with({{"showCopyMessage", false}, {"allowDuplicateCopy", true}})}};
    ASSERT_TRUE(write_config_batch(again));
    EXPECT_EQ(file_value(path)["clipListCustomAppearance"]["chrome"], "flush");
    EXPECT_EQ(file_value(path)["allowDuplicateCopy"], true);
}

TEST_F(ConfigOutsideEditTest, AFileTheEditorLeftUnreadableIsRefusedAndKept) {
    const fs::path path = load("ClipConfig.json", kLoaded);
    for (const std::string broken : {R"({"showCopyMessage": tru)", "[1, 2]"}) {
        write(path.lexically_relative(root_), broken);
        const std::vector<ConfigFileWrite> batch = {
            {path, record_with({{"showCopyMessage", false}})}};
        const auto written = write_config_batch(batch);
        ASSERT_FALSE(written) << broken;
        EXPECT_NE(written.error().find(path.string()), std::string::npos) << written.error();
        EXPECT_EQ(test::read_test_file(path), broken);
        EXPECT_TRUE(temp_files().empty());
    }
}

}  // namespace
}  // namespace qm
