#include "core/config/records/quick_paste_config.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

Json as_array(const Json& object) {
    Json array = Json::array();
    for (auto it = object.begin(); it != object.end(); ++it) {
        array.push_back(it.value());
    }
    return array;
}

TEST(QuickPasteConfig, WritesTwelveKeysInOrder) {
    EXPECT_EQ(dump_json_compact(write_quick_paste_config(QuickPasteConfig{})),
              R"({"ListLimit":25,"MouseWheelTrigger":"none","RememberSelection":true,)"
              R"("SelectionMemorySeconds":10,"Shortcut1Action":"Auto","Shortcut2Action":"Auto",)"
              R"("EnableDeleteShortcut":true,"EnablePasteEnterShortcut":true,)"
              R"("EnableFifoShortcut":true,"BurstGapSeconds":45,"MaxQueueLength":12,)"
              R"("SessionIdleSeconds":60})");
}

TEST(QuickPasteConfig, ReadsBackWhatItWroteInBothForms) {
    QuickPasteConfig config;
    config.list_limit = 500;
    config.mouse_wheel_trigger = "x2";
    config.remember_selection = false;
    config.selection_memory_seconds = -1;
    config.shortcut1_action = "Open";
    config.shortcut2_action = "None";
    config.enable_delete_shortcut = false;
    config.enable_paste_enter_shortcut = false;
    config.enable_sequential_paste_shortcut = false;
    config.burst_gap_seconds = 0;
    config.max_queue_length = 2147483647;
    config.session_idle_seconds = -2147483647 - 1;
    const Json written = write_quick_paste_config(config);
    EXPECT_EQ(deserialize_quick_paste_config(written).value(), config);
    EXPECT_EQ(deserialize_quick_paste_config(as_array(written)).value(), config);
}

TEST(QuickPasteConfig, OnlyTheWheelTriggerMayBeMissing) {
    Json object = write_quick_paste_config(QuickPasteConfig{});
    object.erase("MouseWheelTrigger");
    object["Unknown"] = nullptr;
    object["listlimit"] = "skipped: not the exact key";
    const auto read = deserialize_quick_paste_config(object);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, QuickPasteConfig{});

    // The first missing key in field order is named.
    object.erase("SessionIdleSeconds");
    object.erase("Shortcut1Action");
    const auto missing = deserialize_quick_paste_config(object);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `Shortcut1Action`");
}

TEST(QuickPasteConfig, RefusesValuesOfTheWrongKind) {
    for (const char* field : {R"("ListLimit":"30")", R"("ListLimit":30.5)", R"("ListLimit":30.0)",
                              R"("ListLimit":2147483648)", R"("SessionIdleSeconds":null)",
                              R"("RememberSelection":"true")", R"("Shortcut1Action":3)"}) {
        Json object = write_quick_paste_config(QuickPasteConfig{});
        const Json replacement = Json::parse(std::string("{") + field + "}");
        for (auto it = replacement.begin(); it != replacement.end(); ++it) {
            object[it.key()] = it.value();
        }
        const auto read = deserialize_quick_paste_config(object);
        ASSERT_FALSE(read.has_value()) << field;
        const std::string key = replacement.begin().key();
        EXPECT_NE(read.error().find("`" + key + "`"), std::string::npos) << read.error();
    }
}

TEST(QuickPasteConfig, ArraysMustHoldExactlyTwelveValues) {
    Json array = as_array(write_quick_paste_config(QuickPasteConfig{}));
    for (const Json& wrong :
         {Json::array(), Json::parse("[25]"), Json::parse(R"([25,"none",true])")}) {
        const auto read = deserialize_quick_paste_config(wrong);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), "invalid length " + std::to_string(wrong.size()) +
                                    ", expected struct QuickPasteConfig with 12 elements");
    }
    array.push_back(1);
    const auto too_long = deserialize_quick_paste_config(array);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_NE(too_long.error().find("invalid length 13"), std::string::npos);

    const auto text = deserialize_quick_paste_config(Json("x"));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "invalid type: a string, expected struct QuickPasteConfig");
}

}  // namespace
}  // namespace qm
