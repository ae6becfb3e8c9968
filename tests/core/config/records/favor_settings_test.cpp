#include "core/config/records/favor_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qm {
namespace {

TEST(FavorSettings, WritesNineKeysInOrderWithTheSizeAsAFractionAndThePositionAsANumber) {
    EXPECT_EQ(dump_json_compact(serialize_favor_settings(FavorSettings{})),
              R"({"FontSize":14.0,"UserIcon":{"File":"","UlvoranActionSteps":"",)"
              R"("Favorites":"","Link":"","Directory":"","Text":"","Html":"",)"
              R"("UlvoranAction":"","QqRichText":"","Image":"","Cmd":""},)"
              R"("ShowTooltipForNode":true,"ReturnToHomePageWhileOpen":false,)"
              R"("OnceFoldDoubleEnter":false,"DonotShowSearchBar":false,"DefaultInsertPos":0,)"
              R"("DefaultFavorite":"","RootChildren":[]})");

    FavorSettings settings;
    settings.default_insert_pos = InsertPosition::End;
    settings.font_size = std::numeric_limits<double>::infinity();
    const Json written = serialize_favor_settings(settings);
    EXPECT_TRUE(written["DefaultInsertPos"].is_number_unsigned());
    EXPECT_EQ(written["DefaultInsertPos"], 1);
    EXPECT_TRUE(written["FontSize"].is_null());
}

TEST(FavorSettings, ReadsBackWhatItWrote) {
    FavorSettings settings;
    settings.font_size = 16.5;
    settings.user_icon.file = "f.png";
    settings.user_icon.qq_rich_text = "q.png";
    settings.user_icon.cmd = "c.png";
    settings.show_tooltip_for_node = false;
    settings.return_to_home_page_while_open = true;
    settings.once_fold_double_enter = true;
    settings.donot_show_search_bar = true;
    settings.default_insert_pos = InsertPosition::End;
    settings.default_favorite = "fav";
    settings.root_children = {"a", "b"};
    EXPECT_EQ(deserialize_favor_settings(serialize_favor_settings(settings)).value(), settings);
}

TEST(FavorSettings, MissingKeysTakeTheirDefaults) {
    const auto read = deserialize_favor_settings(
        Json::parse(R"({"FontSize":16,"UserIcon":{"File":"x"},"Other":1})"));
    ASSERT_TRUE(read.has_value()) << read.error();
    FavorSettings expected;
    expected.font_size = 16.0;
    expected.user_icon.file = "x";
    EXPECT_EQ(*read, expected);
}

TEST(FavorSettings, RefusesValuesOfTheWrongKind) {
    for (const char* text :
         {R"({"FontSize":"14"})", R"({"ShowTooltipForNode":"true"})", R"({"RootChildren":["a",1]})",
          R"({"UserIcon":{"File":null}})", R"({"DefaultFavorite":null})",
          R"({"DefaultInsertPos":null})", R"({"DefaultInsertPos":true})", R"("text")", "3"}) {
        EXPECT_FALSE(deserialize_favor_settings(Json::parse(text)).has_value()) << text;
    }
}

TEST(FavorSettings, InsertPositionIsEndOnlyForOneOrTheWordEnd) {
    struct Case {
        const char* json;
        InsertPosition expected;
    };
    const Case cases[] = {{"1", InsertPosition::End},         {R"("end")", InsertPosition::End},
                          {R"("END")", InsertPosition::End},  {"0", InsertPosition::Start},
                          {"2", InsertPosition::Start},       {R"("1")", InsertPosition::Start},
                          {R"("Top")", InsertPosition::Start}};
    for (const Case& c : cases) {
        EXPECT_EQ(deserialize_default_insert_pos(Json::parse(c.json)).value(), c.expected)
            << c.json;
    }
}

}  // namespace
}  // namespace qm
