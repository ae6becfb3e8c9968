/*
 * Checks the pure functions that interpret a text action's JSON: naming its type, giving a type
 * its default data, telling whether it reads the selection, and wrapping text in a prefix and
 * suffix. Each test walks a table of inputs and expected results and needs no host. Many rows hold
 * malformed input, for which the functions must fall back to a fixed answer.
 */
#include "core/text_actions/text_action_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/json.h"

namespace qm {
namespace {

TEST(CanonicalTextActionType, NumbersAndNamesOrSingleReplace) {
    struct Case {
        Json value;
        std::string_view type;
    };
    // Names match in any letter case but are not trimmed, so "PAIR" is known and " Send" is not.
    // 0x1'0000'0007 cuts down to 7 and gives Send. The unsigned value with bit 63 set also ends in
    // 7, yet falls back, as do the float 7.0 and the boolean.
    const std::vector<Case> cases = {
        {Json(1), kTextActionInternal},
        {Json(2), kTextActionSingleReplace},
        {Json(4), kTextActionZExpression},
        {Json(5), kTextActionUlvoranAction},
        {Json(6), kTextActionPair},
        {Json(7), kTextActionSend},
        {Json(std::int64_t{0x1'0000'0007}), kTextActionSend},  // the low 32 bits count
        {Json(std::uint64_t{1} << 63 | 7), kTextActionSingleReplace},
        {Json(3), kTextActionSingleReplace},
        {Json(8), kTextActionSingleReplace},
        {Json(-1), kTextActionSingleReplace},
        {Json(7.0), kTextActionSingleReplace},
        {Json("send"), kTextActionSend},
        {Json("PAIR"), kTextActionPair},
        {Json("zExpression"), kTextActionZExpression},
        {Json(" Send"), kTextActionSingleReplace},
        {Json("sendX"), kTextActionSingleReplace},
        {Json(true), kTextActionSingleReplace},
        {Json(), kTextActionSingleReplace},
        {Json::array({"Send"}), kTextActionSingleReplace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(canonical_text_action_type(&c.value), c.type);
    }
    EXPECT_EQ(canonical_text_action_type(nullptr), kTextActionSingleReplace);
    EXPECT_EQ(text_action_type_of(Json{{"type", "pair"}}), kTextActionPair);
    // "Type" wins over "type" merely by being present: its unknown 9 gives the fallback, and
    // "pair" is not consulted.
    EXPECT_EQ(text_action_type_of(Json{{"Type", 9}, {"type", "pair"}}), kTextActionSingleReplace);
}

TEST(DefaultTextActionData, KeysInOrderPerType) {
    struct Case {
        std::string_view type;
        std::string data;
    };
    // The comparison is on the written text, so key order and the spellings "Expresstion" and
    // "ReplaceMent" are part of the expectation. Type names must match exactly here: "pair" gets
    // the short three-key data, not that of "Pair".
    const std::vector<Case> cases = {
        {"Pair", R"({"ObjType":6,"Prefix":"","Suffix":"","MultiLines":false,"Trim":false})"},
        {"Send", R"({"ObjType":7,"Text":""})"},
        {"Internal", R"({"ObjType":1,"Type":"RemoveEmptyLine"})"},
        {"ZExpression", R"({"ObjType":4,"Expresstion":"$={text}"})"},
        {"SingleReplace", R"({"ObjType":2,"Pattern":"","ReplaceMent":"","EscapePattern":false,)"
                          R"("EscapeReplaceMent":true,"UseRegex":false,"Options":0})"},
        {"UlvoranAction", R"({"ObjType":5,"Id":"","WaitResult":false})"},
        {"pair", R"({"ObjType":2,"Pattern":"","ReplaceMent":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(dump_json_compact(default_text_action_data(c.type)), c.data);
    }
}

TEST(TextActionNeedsSelection, OnlyWhatReadsTheSelection) {
    struct Case {
        Json action;
        bool needs;
    };
    // An action without a type counts as needing the selection, and so does an expression that is
    // absent or not a text. A readable expression needs it only when it mentions {text} or {list},
    // so "$=1+1" does not.
    const std::vector<Case> cases = {
        {Json{{"Type", "Send"}}, false},
        {Json{{"Type", "Pair"}}, true},
        {Json::object(), true},
        {Json{{"Type", "ZExpression"}}, true},
        {Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$=1+1"}}}}, false},
        {Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$={text}.Trim()"}}}}, true},
        {Json{{"Type", "ZExpression"}, {"Data", {{"Expression", "join {list}"}}}}, true},
        {Json{{"Type", "ZExpression"}, {"data", {{"expresstion", "$=2"}}}}, false},
        // The first present key decides, even when its value is not a text.
        {Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", 1}, {"Expression", "$=2"}}}},
         true},
        {Json{{"Type", "ZExpression"}, {"Data", {{"Expression", "$=2"}}}, {"data", Json()}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.dump());
        EXPECT_EQ(text_action_needs_selection(c.action), c.needs);
    }
}

TEST(ApplyAffixTextAction, WrapsTheTextOrEachLine) {
    struct Case {
        Json data;
        std::string text;
        std::string out;
    };
    // With Trim, "  a \n\n b  " first loses its outer blanks, then splits into "a ", "" and " b".
    // The empty line is dropped, the others are wrapped as they are and joined with CRLF. A Prefix
    // of 1 counts as none and a Trim of "yes" as off, so " a " keeps its blanks.
    const std::vector<Case> cases = {
        {Json{{"Prefix", "\""}, {"Suffix", "\""}, {"MultiLines", true}}, "x\r\ny",
         "\"x\"\r\n\"y\""},
        {Json{{"Prefix", "\""}, {"Suffix", "\""}, {"MultiLines", false}}, "x\r\ny", "\"x\r\ny\""},
        {Json{{"Prefix", "<"}, {"Suffix", ">"}, {"MultiLines", true}, {"Trim", true}},
         "  a \n\n b  ", "<a >\r\n< b>"},
        {Json{{"Prefix", "<"}, {"MultiLines", true}}, "\r\n\r\n", ""},
        {Json{{"Prefix", 1}, {"Suffix", "!"}, {"Trim", "yes"}}, " a ", " a !"},
        {Json("not an object"), "kept", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.dump());
        EXPECT_EQ(apply_affix_text_action(c.data, c.text), c.out);
    }
}

}  // namespace
}  // namespace qm
