#include "core/config/files/clip_filter_config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/config/files/settings_test_folder.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

class ClipFilterConfigFileTest : public test::SettingsFolderTest {
protected:
    static std::vector<std::string> types(const std::vector<ClipFilterItemDto>& items) {
        std::vector<std::string> result;
        for (const auto& item : items) {
            result.push_back(item.type);
        }
        return result;
    }

    // Loads with the file holding `bytes`; the load must fail and leave the file as it was.
    std::string refused(const std::string& bytes) {
        write("ClipFilterConfig.json", bytes);
        const auto loaded = load_clip_filter_config_file(configs_);
        EXPECT_FALSE(loaded.has_value()) << bytes;
        EXPECT_EQ(read("ClipFilterConfig.json"), bytes);
        return loaded ? std::string() : loaded.error();
    }
};

constexpr const char* kThreePascalItems =
    R"({"Before":1,"FilterItems":[)"
    R"({"Id":"a","DisplayName":"Texts","Type":"text","ItemType":2,"StarType":0,"Icon":"t"},)"
    R"({"Id":"b","DisplayName":"","Type":"image","ItemType":4,"StarType":0,"Icon":""},)"
    R"({"Id":"c","DisplayName":"Mine","Type":"","ItemType":130,"StarType":0,"Icon":""}],)"
    R"("After":{"kept":true}})";

TEST_F(ClipFilterConfigFileTest, AbsentFileGivesTheDefaultTabsAndCreatesNothing) {
    const auto loaded = load_clip_filter_config_file(configs_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(types(*loaded),
              (std::vector<std::string>{"all", "text", "richtext", "image", "file", "url"}));
    EXPECT_TRUE(entries().empty());
}

TEST_F(ClipFilterConfigFileTest, LinkCategoryIsAddedOnceAndTheFileKeepsItsOtherMembers) {
    write("ClipFilterConfig.json", kThreePascalItems);
    const auto first = load_clip_filter_config_file(configs_);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_EQ(first->size(), 4u);
    EXPECT_EQ((*first)[0], (ClipFilterItemDto{"a", "Texts", "text", 2, 0, "t"}));
    EXPECT_EQ((*first)[2].type, "mask:130");  // a mask holding the link bit is no link category
    EXPECT_EQ((*first)[3].type, "url");
    EXPECT_EQ((*first)[3].item_type, 128);

    const std::string written = read("ClipFilterConfig.json");
    const Json stored = Json::parse(written);
    EXPECT_EQ(stored["Before"], 1);
    EXPECT_EQ(stored["After"], Json::parse(R"({"kept":true})"));
    EXPECT_EQ(stored[std::string(kLinkCategoryMarkerKey)], true);
    ASSERT_EQ(stored["FilterItems"].size(), 4u);
    EXPECT_EQ(stored["FilterItems"][0], Json::parse(kThreePascalItems)["FilterItems"][0]);
    EXPECT_EQ(dump_json_compact(stored["FilterItems"][3]),
              R"({"id":")" + (*first)[3].id +
                  R"(","displayName":"","type":"url","itemType":128,"starType":0,"icon":""})");
    EXPECT_EQ(entries().size(), 1u);

    // The second start reads the added tab from the file and writes nothing.
    const auto second = load_clip_filter_config_file(configs_);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(read("ClipFilterConfig.json"), written);
}

TEST_F(ClipFilterConfigFileTest, ExistingLinkCategoryOnlySetsTheMarker) {
    write("ClipFilterConfig.json",
          R"({"filteritems":[{"id":"u","type":"","itemType":128},{"id":"t","type":"text"}],)"
          R"("linkcategoryadded":false})");
    const auto loaded = load_clip_filter_config_file(configs_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(types(*loaded), (std::vector<std::string>{"url", "text"}));
    const Json stored = Json::parse(read("ClipFilterConfig.json"));
    // The file's own spellings are kept.
    EXPECT_EQ(stored, Json::parse(R"({"filteritems":[{"id":"u","type":"","itemType":128},)"
                                  R"({"id":"t","type":"text"}],"linkcategoryadded":true})"));
}

TEST_F(ClipFilterConfigFileTest, MarkerTrueLeavesTheFileAloneEvenWithoutALinkCategory) {
    const std::string bytes =
        R"({"FilterItems":[{"id":"t","type":"text"}],"LinkCategoryAdded":true})";
    write("ClipFilterConfig.json", bytes);
    const auto loaded = load_clip_filter_config_file(configs_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(types(*loaded), (std::vector<std::string>{"text"}));
    EXPECT_EQ(read("ClipFilterConfig.json"), bytes);
}

TEST_F(ClipFilterConfigFileTest, ItemsAreCompletedByTheCategoryRules) {
    write("ClipFilterConfig.json",
          R"({"FilterItems":[{"type":"star"},{"id":"x","displayName":"网址"},)"
          R"({"id":"x","type":"IMAGE"}, {"id":"n"}],"LinkCategoryAdded":true})");
    const auto loaded = load_clip_filter_config_file(configs_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_EQ(loaded->size(), 3u);
    EXPECT_EQ((*loaded)[0].type, "url");
    EXPECT_EQ((*loaded)[0].id, "x");
    EXPECT_EQ((*loaded)[1].type, "image");
    EXPECT_NE((*loaded)[1].id, "x");  // a repeated id is replaced
    // Without a type the compatibility pass gives the empty type, which completes to "all".
    EXPECT_EQ((*loaded)[2].type, "all");
    EXPECT_EQ((*loaded)[2].item_type, 1);

    // A list with nothing usable left gives the default tabs.
    write("ClipFilterConfig.json", R"({"FilterItems":[],"LinkCategoryAdded":true})");
    const auto empty = load_clip_filter_config_file(configs_);
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(empty->size(), 6u);
}

TEST_F(ClipFilterConfigFileTest, DamagedFilesStopTheStartAndAreNotReplaced) {
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const std::string array_message = "ClipFilterConfig.FilterItems 必须是数组。";
    EXPECT_EQ(refused(R"({})"), array_message);
    EXPECT_EQ(refused(R"({"FilterItems":null})"), array_message);
    EXPECT_EQ(refused(R"({"FilterItems":{}})"), array_message);
    EXPECT_EQ(refused(R"({"FilterItems":["text"]})"), "ClipFilterConfig 包含非对象分类。");
    EXPECT_EQ(refused(R"({"FilterItems":[],"filterItems":[]})"),
              "配置字段 FilterItems 有重复大小写名称。");
    EXPECT_EQ(refused(R"([])"), "配置必须是 JSON 对象。");
    EXPECT_EQ(refused(R"({"FilterItems":[],"LinkCategoryAdded":"true"})"),
              "ClipFilterConfig.LinkCategoryAdded 必须是布尔值。");
    for (const char* item : {R"({"itemType":1.5})", R"({"id":null})", R"({"Type":3})"}) {
        const std::string message =
            refused(std::string(R"({"FilterItems":[{"type":"text"},)") + item + "]}");
        EXPECT_EQ(message.rfind("剪贴板分类字段不兼容：", 0), 0u) << message;
    }
    const std::string invalid = refused("{\"FilterItems\":[");
    EXPECT_EQ(invalid.rfind("配置 " + (configs_ / "ClipFilterConfig.json").string() +
                                " JSON 无效，未使用默认值：",
                            0),
              0u)
        << invalid;
}

TEST(LoadClipFilterConfig, MissingTypeIsEmptyBehindTheTemplateButAllForTheReaderAlone) {
    const Json template_value = clip_filter_item_value(ClipFilterItemDto{}).value();
    const Json element = Json::parse(R"({"ID":"a","ItemType":2,"extra":true})");
    const auto item = load_clip_filter_config(element, template_value);
    ASSERT_TRUE(item.has_value()) << item.error();
    EXPECT_EQ(*item, (ClipFilterItemDto{"a", "", "", 2, 0, ""}));
    EXPECT_EQ(deserialize_clip_filter_item_dto(Json::parse(R"({"id":"a"})"))->type, "all");
}

}  // namespace
}  // namespace qm
