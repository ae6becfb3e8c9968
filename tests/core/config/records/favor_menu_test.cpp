#include "core/config/records/favor_menu.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(FavorMenuData, ARuleWithoutKeysTakesItsDefaults) {
    const auto read = deserialize_favor_menu_data(Json::parse(
        R"({"DefaultFavorite":3,"ConfigItems":[{"ProcNames":"code.exe","FavoriteId":-4,"Color":"x"}],)"
        R"("Unknown":null})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->default_favorite, 3);
    EXPECT_EQ(read->default_favorite1, "");
    ASSERT_EQ(read->config_items.size(), 1u);
    const FavorMenuConfigItem& rule = read->config_items[0];
    EXPECT_EQ(rule.proc_names, "code.exe");
    EXPECT_EQ(rule.favorite_id, -4);
    EXPECT_TRUE(rule.is_enable);
    EXPECT_EQ(rule.match_expression, "$=");
    EXPECT_FALSE(rule.always_expand);
}

TEST(FavorMenuData, ReadsEveryFieldOfARule) {
    const auto read = deserialize_favor_menu_data(Json::parse(
        R"({"DefaultFavorite1":"abc","ConfigItems":[{"ProcNames":"p","ClassNamePattern":"c",)"
        R"("TitlePattern":"t","UrlPattern":"u","MatchExpression":"m","FavoriteId":9,)"
        R"("FavoriteId1":"f","AlwaysExpand":true,"IsEnable":false}]})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->config_items.at(0),
              (FavorMenuConfigItem{"p", "c", "t", "u", "m", 9, "f", true, false}));
    EXPECT_EQ(read->default_favorite1, "abc");
}

TEST(FavorMenuData, RefusesNullsWrongTypesAndOutOfRangeIntegers) {
    const char* cases[] = {
        R"({"DefaultFavorite":2147483648})",
        R"({"DefaultFavorite":1.5})",
        R"({"DefaultFavorite1":null})",
        R"({"ConfigItems":null})",
        R"({"ConfigItems":{}})",
        R"({"ConfigItems":[{"IsEnable":"yes"}]})",
        R"({"ConfigItems":[{"MatchExpression":null}]})",
        R"({"ConfigItems":["rule"]})",
        R"(5)",
    };
    for (const char* json : cases) {
        EXPECT_FALSE(deserialize_favor_menu_data(Json::parse(json)).has_value()) << json;
    }
    const auto range =
        deserialize_favor_menu_data(Json::parse(R"({"DefaultFavorite":2147483648})"));
    EXPECT_NE(range.error().find("`DefaultFavorite`"), std::string::npos) << range.error();
}

TEST(FavorMenuData, ReadsAnArrayOfExactlyThreeElements) {
    const auto read = deserialize_favor_menu_data(Json::parse(R"([7, "x", [{"IsEnable":false}]])"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->default_favorite, 7);
    EXPECT_EQ(read->default_favorite1, "x");
    ASSERT_EQ(read->config_items.size(), 1u);
    EXPECT_FALSE(read->config_items[0].is_enable);
    for (const char* json : {R"([7, "x"])", R"([7, "x", [], 1])", "[]"}) {
        EXPECT_FALSE(deserialize_favor_menu_data(Json::parse(json)).has_value()) << json;
    }
}

TEST(FavorMenuData, TemplateHoldsTheThreeKeysInOrder) {
    EXPECT_EQ(dump_json_compact(favor_menu_data_template()),
              R"({"DefaultFavorite":0,"DefaultFavorite1":"","ConfigItems":[]})");
    EXPECT_EQ(deserialize_favor_menu_data(favor_menu_data_template()).value(), FavorMenuData{});
}

}  // namespace
}  // namespace qm
