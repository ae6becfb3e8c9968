#include "core/launcher/launcher_expressions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"

namespace qm {
namespace {

TEST(EvaluateLocalExpression, TheFormsTheProgramEvaluatesItself) {
    const Json variables = {{"text", "hello"},
                            {"list", Json::array({"a", "b"})},
                            {"n", 7},
                            {"none", nullptr},
                            {"obj", {{"k", 1}}},
                            {"a^b", "caret"}};
    struct Case {
        std::string expression;
        std::optional<Json> value;
    };
    const std::vector<Case> cases = {
        {"plain {text}", Json("plain {text}")},
        {"", Json("")},
        {"$", Json("$")},
        {"$={text}", Json("hello")},
        {"$=  {text} ", Json("hello")},
        {"$={list}", Json::array({"a", "b"})},
        {"$={missing}", std::nullopt},
        {"$=true", Json(true)},
        {"$= 12.5", Json(12.5)},
        {R"($="quoted")", Json("quoted")},
        {"$=null", std::nullopt},
        {"$=[1]", std::nullopt},
        {"$=1+1", std::nullopt},
        {"$={text}.Trim()", std::nullopt},
        {"$$<{text}|{list}|{n}|{none}|{missing}|{obj}|{a^b}>",
         Json("<hello|a\r\nb|7||{missing}|{\"k\":1}|{a^b}>")},
        {"$${{text}}", Json("{hello}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(evaluate_local_expression(c.expression, variables, {}), c.value);
    }
}

TEST(EvaluateLocalExpression, ClipTextIsReadOnlyForItsName) {
    int reads = 0;
    const ClipTextReader clip = [&reads] {
        ++reads;
        return std::string("on the clipboard");
    };
    const Json variables = {{"[cliptext]", "shadowed"}, {"text", "t"}};
    EXPECT_EQ(evaluate_local_expression("$={[cliptext]}", variables, clip),
              Json("on the clipboard"));
    EXPECT_EQ(evaluate_local_expression("$$[{[cliptext]}]", variables, clip),
              Json("[on the clipboard]"));
    EXPECT_EQ(evaluate_local_expression("$={text}", variables, clip), Json("t"));
    EXPECT_EQ(reads, 2);
    // No reader (headless): the empty text, never none.
    EXPECT_EQ(evaluate_local_expression("$={[cliptext]}", variables, {}), Json(""));
}

TEST(FormatExpressionResult, TextsNumbersBooleansAndTextLists) {
    EXPECT_EQ(format_expression_result(Json("x")), "x");
    EXPECT_EQ(format_expression_result(Json(12)), "12");
    EXPECT_EQ(format_expression_result(Json(-3)), "-3");
    EXPECT_EQ(format_expression_result(Json(0.1)), "0.1");
    EXPECT_EQ(format_expression_result(Json(true)), "True");
    EXPECT_EQ(format_expression_result(Json(false)), "False");
    EXPECT_EQ(format_expression_result(Json::array({"a", "b"})), "a\r\nb");
    EXPECT_EQ(format_expression_result(Json::array()), "");
    for (const Json& refused : {Json(), Json::object(), Json::array({"a", 1}), Json::array({true}),
                                Json::array({Json::array()})}) {
        SCOPED_TRACE(refused.dump());
        const auto text = format_expression_result(refused);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error(), expression_result_kind_text());
    }
}

TEST(BuildExpressionParameters, TextAndItsNonEmptyPieces) {
    EXPECT_EQ(dump_json_compact(build_expression_parameters("a\r\n\r\nb\rc ")),
              R"({"text":"a\r\n\r\nb\rc ","list":["a","b","c "]})");
    EXPECT_EQ(dump_json_compact(build_expression_parameters("\r\n")),
              R"({"text":"\r\n","list":[]})");
}

TEST(LauncherPayloads, MembersInOrder) {
    EXPECT_EQ(dump_json_compact(launcher_expression_payload(
                  "$=x", Json{{"text", "t"}, {"list", Json::array({"t"})}})),
              R"({"Expression":"$=x","ParametersJson":"{\"text\":\"t\",\"list\":[\"t\"]}"})");
    EXPECT_EQ(dump_json_compact(launcher_action_payload("  id \n", " in ")),
              R"({"ActionId":"id","UlvoranInParams":" in "})");
}

TEST(LauncherActionUrl, TrimmedIdAndInputCutAtACharacter) {
    EXPECT_EQ(launcher_action_url(" act ", "a b&c"), "ulvoran:runaction:act?a b&c");
    EXPECT_EQ(launcher_action_url(" \t ", "x"), std::nullopt);
    const std::string long_input(5000, 'x');
    EXPECT_EQ(launcher_action_url("a", long_input),
              "ulvoran:runaction:a?" + std::string(1800, 'x'));
    // A three-byte character over byte 1800 is dropped whole; one ending on it is kept.
    const std::string crossing = std::string(1799, 'x') + "\xe4\xb8\xad" + "tail";
    EXPECT_EQ(launcher_action_url("a", crossing), "ulvoran:runaction:a?" + std::string(1799, 'x'));
    const std::string ending = std::string(1797, 'x') + "\xe4\xb8\xad" + "tail";
    EXPECT_EQ(launcher_action_url("a", ending), "ulvoran:runaction:a?" + ending.substr(0, 1800));
}

}  // namespace
}  // namespace qm
