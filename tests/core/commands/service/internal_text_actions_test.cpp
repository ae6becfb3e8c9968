#include "core/text_actions/internal_text_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/json.h"

namespace qm {
namespace {

Json operation(std::string_view name) {
    return Json{{"ObjType", 1}, {"Type", name}};
}

TEST(RunInternalTextAction, JsonKeepsKeyOrder) {
    const std::string pretty = "{\n  \"zeta\": 1,\n  \"alpha\": [true, null],\n  \"mid\": \"x\"\n}";
    EXPECT_EQ(run_internal_text_action(operation("ZipJson"), pretty),
              R"({"zeta":1,"alpha":[true,null],"mid":"x"})");
    EXPECT_EQ(run_internal_text_action(operation("FormatJson"), R"({"b":1,"a":{"c":[1,2]}})"),
              "{\n  \"b\": 1,\n  \"a\": {\n    \"c\": [\n      1,\n      2\n    ]\n  }\n}");
    // A key given twice keeps its first place and its last value, as a JSON reader reads it.
    EXPECT_EQ(run_internal_text_action(operation("ZipJson"), R"({"a":1,"b":2,"a":3})"),
              R"({"a":3,"b":2})");
}

TEST(RunInternalTextAction, InvalidJsonFailsWithTheReadersPlace) {
    for (const std::string_view name : {"ZipJson", "FormatJson"}) {
        SCOPED_TRACE(name);
        const auto not_json = run_internal_text_action(operation(name), "abc");
        ASSERT_FALSE(not_json);
        EXPECT_THAT(not_json.error(), testing::HasSubstr("line 1, column 1"));
        const auto cut = run_internal_text_action(operation(name), "{\n  \"a\": 1,\n");
        ASSERT_FALSE(cut);
        EXPECT_THAT(cut.error(), testing::HasSubstr("line 3"));
    }
}

TEST(RunInternalTextAction, JsonNestedPastTheReadersBoundFailsWithItsMessage) {
    // A member after a deeply nested one once made the reader copy the nesting recursively.
    const std::string deep =
        R"({"a":)" + std::string(70'000, '[') + std::string(70'000, ']') + R"(,"b":1})";
    const std::string at_bound = std::string(128, '[') + std::string(128, ']');
    for (const std::string_view name : {"ZipJson", "FormatJson"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run_internal_text_action(operation(name), deep),
                  std::unexpected(std::string("The text is not valid JSON: arrays and objects "
                                              "nested deeper than 128 levels at line 1, column "
                                              "133")));
        const auto formatted = run_internal_text_action(operation(name), at_bound);
        ASSERT_TRUE(formatted) << formatted.error();
        EXPECT_EQ(parse_json_strict(*formatted), parse_json_strict(at_bound));
    }
}

TEST(RunInternalTextAction, LineRemovalKeepsTheSeparator) {
    struct Case {
        std::string_view name;
        std::string text;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"RemoveEmptyLine", "a\n\nb", "a\nb"},
        {"RemoveEmptyLine", "a\r\n\r\n  \r\nb\r\n", "a\r\n  \r\nb"},
        {"RemoveWhiteSpaceLine", "a\r\n\r\n  \r\nb\r\n", "a\r\nb"},
        {"RemoveWhiteSpaceLine", "  a \n\t\n\u3000\nb", "  a \nb"},
        // One CR LF anywhere makes CR LF the separator; trailing CRs of a piece all go.
        {"RemoveEmptyLine", "a\nb\r\r\nc", "a\r\nb\r\nc"},
        {"RemoveEmptyLine", "\n\r\n\n", ""},
        {"RemoveWhiteSpaceLine", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + json_quote(c.text));
        EXPECT_EQ(run_internal_text_action(operation(c.name), c.text), c.out);
    }
}

TEST(RunInternalTextAction, OperationNameAndDefault) {
    // No "Type" text, or no data object at all: blank lines are removed.
    EXPECT_EQ(run_internal_text_action(Json{{"ObjType", 1}}, "a\n\nb"), "a\nb");
    EXPECT_EQ(run_internal_text_action(Json{{"Type", 5}}, "a\n\nb"), "a\nb");
    EXPECT_EQ(run_internal_text_action(Json("x"), "a\n\nb"), "a\nb");
    const auto unknown = run_internal_text_action(operation("removeemptyline"), "a");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unsupported internal text action: removeemptyline");
}

}  // namespace
}  // namespace qm
