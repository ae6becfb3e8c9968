#include "core/config/records/clip_process_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(ClipProcessFilterSpec, NullIsNoFilterWhileAnEmptyObjectIsAFilterWithoutList) {
    const auto none = deserialize_clip_process_filter_spec(Json(nullptr));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    for (const char* text :
         {"{}", R"({"includeExeNames":null})", R"({"IncludeExeNames":["a"]})", "[null]"}) {
        const auto read = deserialize_clip_process_filter_spec(Json::parse(text));
        ASSERT_TRUE(read.has_value()) << text;
        ASSERT_TRUE(read->has_value()) << text;
        EXPECT_FALSE((*read)->include_exe_names.has_value()) << text;
    }
}

TEST(ClipProcessFilterSpec, ReadsTheNamesInOrder) {
    for (const char* text :
         {R"({"includeExeNames":["b.exe","a.exe"],"x":1})", R"([["b.exe","a.exe"]])"}) {
        const auto read = deserialize_clip_process_filter_spec(Json::parse(text));
        ASSERT_TRUE(read.has_value() && read->has_value()) << text;
        EXPECT_EQ((*read)->include_exe_names, (std::vector<std::string>{"b.exe", "a.exe"}));
    }
}

TEST(ClipProcessFilterSpec, RefusesOtherShapes) {
    const struct {
        const char* json;
        const char* expected_part;
    } cases[] = {
        {R"({"includeExeNames":["a",1]})", "`includeExeNames`"},
        {R"({"includeExeNames":"a"})", "`includeExeNames`"},
        {"[]", "invalid length 0, expected struct ClipProcessFilterSpec with 1 element"},
        {"[null,null]", "invalid length 2"},
        {R"("a")", "expected struct ClipProcessFilterSpec"},
        {"true", "expected struct ClipProcessFilterSpec"},
    };
    for (const auto& c : cases) {
        const auto read = deserialize_clip_process_filter_spec(Json::parse(c.json));
        ASSERT_FALSE(read.has_value()) << c.json;
        EXPECT_NE(read.error().find(c.expected_part), std::string::npos) << read.error();
    }
}

}  // namespace
}  // namespace qm
