#include "core/config/records/clip_filter_items.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(ClipFilterItemDto, ValueHasTheSixKeysInOrder) {
    const ClipFilterItemDto item{"3f2a", "链接 \"web\"", "mask:130", 130, -2, ""};
    const auto value = clip_filter_item_value(item);
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(dump_json_compact(*value),
              R"({"id":"3f2a","displayName":"链接 \"web\"","type":"mask:130","itemType":130,)"
              R"("starType":-2,"icon":""})");
    // The compatibility template: the form of an item whose every field is empty or zero.
    EXPECT_EQ(dump_json_compact(clip_filter_item_value(ClipFilterItemDto{}).value()),
              R"({"id":"","displayName":"","type":"","itemType":0,"starType":0,"icon":""})");
}

TEST(ClipFilterItemDto, ValueRefusesTextThatIsNotUtf8) {
    ClipFilterItemDto item;
    item.icon = "\xFF";
    const auto value = clip_filter_item_value(item);
    ASSERT_FALSE(value.has_value());
    EXPECT_NE(value.error().find("icon"), std::string::npos) << value.error();
}

TEST(ClipFilterItemDto, ReadsAnObjectByExactKeysWithTheReaderDefaults) {
    const auto read = deserialize_clip_filter_item_dto(
        Json::parse(R"({"id":"a1","itemType":2,"DisplayName":"skipped","other":[1]})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    // A missing type is "all" for this reader (the compatibility pass fills it as "").
    EXPECT_EQ(*read, (ClipFilterItemDto{"a1", "", "all", 2, 0, ""}));

    const ClipFilterItemDto item{"b2", "Docs", "file", 8, 1, "fa-file"};
    EXPECT_EQ(deserialize_clip_filter_item_dto(clip_filter_item_value(item).value()), item);
}

TEST(ClipFilterItemDto, ReadsAnArrayByPositionAndRefusesAnyLongerOne) {
    const auto read = deserialize_clip_filter_item_dto(Json::parse(R"(["c3","Text"])"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (ClipFilterItemDto{"c3", "Text", "all", 0, 0, ""}));
    EXPECT_EQ(deserialize_clip_filter_item_dto(Json::parse(R"(["d","","url",128,0,"i"])")).value(),
              (ClipFilterItemDto{"d", "", "url", 128, 0, "i"}));

    const auto too_long =
        deserialize_clip_filter_item_dto(Json::parse(R"(["d","","url",128,0,"i",1])"));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_NE(too_long.error().find("invalid length 7"), std::string::npos) << too_long.error();
    EXPECT_NE(too_long.error().find("struct ClipFilterItemDto"), std::string::npos);
}

TEST(ClipFilterItemDto, RefusesValuesOfTheWrongTypeNamingTheField) {
    struct Case {
        const char* json;
        const char* field;
    };
    const Case cases[] = {
        {R"({"itemType":1.5})", "`itemType`"},
        {R"({"itemType":2147483648})", "`itemType`"},
        {R"({"starType":-2147483649})", "`starType`"},
        {R"({"itemType":"2"})", "`itemType`"},
        {R"({"id":null})", "`id`"},
        {R"({"icon":7})", "`icon`"},
        {R"([1])", "`id`"},
        {R"("all")", "struct ClipFilterItemDto"},
        {"null", "struct ClipFilterItemDto"},
    };
    for (const Case& c : cases) {
        const auto read = deserialize_clip_filter_item_dto(Json::parse(c.json));
        ASSERT_FALSE(read.has_value()) << c.json;
        EXPECT_NE(read.error().find(c.field), std::string::npos) << c.json << ": " << read.error();
    }
    // The bounds themselves are fine.
    EXPECT_EQ(deserialize_clip_filter_item_dto(
                  Json::parse(R"({"itemType":-2147483648,"starType":2147483647})"))
                  ->item_type,
              -2147483648);
}

}  // namespace
}  // namespace qm
