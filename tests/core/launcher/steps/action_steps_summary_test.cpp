#include "core/launcher/steps/action_steps_summary.h"

#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

// A step object of the launcher's format, built as text so the tests read like the data.
std::string step(std::string_view kind, std::string_view extra = "") {
    std::string text = R"({"StepRunnerKey":")" + std::string(kind) + "\"";
    if (!extra.empty()) {
        text += ",";
        text += extra;
    }
    return text + "}";
}

std::string steps_text(const std::vector<std::string>& steps, std::string_view variables = "") {
    std::string text = R"({"Steps":[)";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        text += (i == 0 ? "" : ",") + steps[i];
    }
    text += "]";
    if (!variables.empty()) {
        text += R"(,"Variables":)" + std::string(variables);
    }
    return text + "}";
}

TEST(ActionStepsSummary, EmptySummaryHasEveryMemberInOrder) {
    EXPECT_EQ(empty_steps_summary().dump(),
              R"({"stepCount":0,"variableCount":0,"previewLines":[],"previewText":"",)"
              R"("primaryIcon":"","stats":{"count":0,"variableCount":0},)"
              R"("statsLabel":"0 步 · 0 变量"})");
}

TEST(ActionStepsSummary, BlankTextGivesEmptySummary) {
    for (const std::string_view text : {"", "   ", "\t\r\n", "\u3000 "}) {
        EXPECT_EQ(summarize_action_steps(text), empty_steps_summary()) << text;
    }
}

TEST(ActionStepsSummary, TextThatIsNotJsonGetsFallbackPreview) {
    struct Case {
        std::string text;
        std::string preview;
    };
    const std::string hundred(100, 'x');
    const Case cases[] = {
        {"[1, 2", "Ulvoran 步骤"},
        {"  {\"Steps\": ", "Ulvoran 步骤"},
        {hundred, std::string(80, 'x') + "..."},
        {"a\r\nb", "a"},
        {"  plain words  \nsecond", "plain words"},
        {"{} trailing", "Ulvoran 步骤"},
        // A NUL byte does not end the text: what follows it is trailing content.
        {std::string(R"({"Steps":[{"StepRunnerKey":"sys:notify"}]})") + '\0' + "tail",
         "Ulvoran 步骤"},
        {std::string("{}") + '\0', "Ulvoran 步骤"},
    };
    for (const Case& c : cases) {
        Json expected = empty_steps_summary();
        expected["previewText"] = c.preview;
        EXPECT_EQ(summarize_action_steps(c.text), expected) << c.text;
    }
}

TEST(ActionStepsSummary, FallbackPreviewTable) {
    struct Case {
        std::string text;
        std::string preview;
    };
    const std::string eighty_han = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) {
            s += "汉";
        }
        return s;
    }();
    const Case cases[] = {
        {"", ""},
        {"\n\nlater", ""},
        {" \u00a0[x", "Ulvoran 步骤"},
        {"{", "Ulvoran 步骤"},
        {"one\rtwo", "one\rtwo"},
        {"  padded\r", "padded"},
        {eighty_han, eighty_han},  // exactly 80 characters: not cut
        {eighty_han + "汉", eighty_han + "..."},
        {std::string(81, 'y'), std::string(80, 'y') + "..."},
        {"bad \xff byte", "bad \uFFFD byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(step_text_fallback_preview(c.text), c.preview) << c.text;
    }
}

TEST(ActionStepsSummary, RootThatIsNotAnObjectGivesZeroCounts) {
    for (const std::string_view text :
         {"[]", R"([{"StepRunnerKey":"sys:notify"}])", "42", R"("text")", "null"}) {
        EXPECT_EQ(summarize_action_steps(text), empty_steps_summary()) << text;
    }
}

TEST(ActionStepsSummary, MembersThatAreNotArraysCountAsEmpty) {
    const Json summary = summarize_action_steps(R"({"Steps":{"a":1},"Variables":"x"})");
    EXPECT_EQ(summary, empty_steps_summary());
}

TEST(ActionStepsSummary, FirstSpellingOfAKeyWinsEvenWhenItIsNotAnArray) {
    const Json summary = summarize_action_steps(
        R"({"Steps":5,"steps":[{"StepRunnerKey":"sys:notify"}],"variables":[{"key":"v"}]})");
    EXPECT_EQ(summary["stepCount"], 0);
    EXPECT_EQ(summary["previewLines"], Json::array());
    EXPECT_EQ(summary["variableCount"], 1);
    EXPECT_EQ(summary["previewText"], "\n变量: v");
}

TEST(ActionStepsSummary, LeadingByteOrderMarkIsIgnoredAndARepeatedKeyKeepsItsLastValue) {
    const Json summary = summarize_action_steps(
        "\xEF\xBB\xBF"
        R"({"Steps":[],"Steps":[{"StepRunnerKey":"sys:notify"},{"StepRunnerKey":"sys:notify"}]})");
    EXPECT_EQ(summary["stepCount"], 2);
    EXPECT_EQ(summary["previewLines"].size(), 2u);
}

TEST(ActionStepsSummary, LowerCaseSpellingsAreRead) {
    const Json summary = summarize_action_steps(
        R"({"steps":[{"stepRunnerKey":"sys:assign","InputParams":{"Summary":" S "},)"
        R"("icon":" fa:X ","disabled":true}]})");
    ASSERT_EQ(summary["previewLines"].size(), 1u);
    EXPECT_EQ(summary["previewLines"][0].dump(),
              R"({"icon":"fa:X","title":"赋值","summary":"S","displayText":"赋值: S",)"
              R"("summarySuffix":": S","disabled":true})");
    EXPECT_EQ(summary["stepCount"], 0);
}

TEST(ActionStepsSummary, StepEntryTable) {
    struct Case {
        const char* name;
        std::string step;
        std::string expected;
    };
    const Case cases[] = {
        {"notify in capitals without summary", R"({"StepRunnerKey":" SYS:NOTIFY "})",
         R"({"icon":"fa:Light_Bullhorn:#6aaded","title":"提示消息","summary":"提示消息",)"
         R"("displayText":"提示消息","summarySuffix":"","disabled":false})"},
        {"assign with summary", R"({"StepRunnerKey":"sys:assign","inputParams":{"summary":"S"}})",
         R"({"icon":"fa:Light_Edit:#6aaded","title":"赋值","summary":"S",)"
         R"("displayText":"赋值: S","summarySuffix":": S","disabled":false})"},
        {"unknown kind keeps case, trimmed", R"({"StepRunnerKey":"  My:Custom  "})",
         R"({"icon":"fa:Light_ListOl","title":"My:Custom","summary":"My:Custom",)"
         R"("displayText":"My:Custom","summarySuffix":"","disabled":false})"},
        {"step icon wins over kind icon",
         R"({"StepRunnerKey":"sys:notify","Icon":" fa:Own ","Disabled":true})",
         R"({"icon":"fa:Own","title":"提示消息","summary":"提示消息",)"
         R"("displayText":"提示消息","summarySuffix":"","disabled":true})"},
        {"blank icon falls back to the kind", R"({"StepRunnerKey":"sys:runscript","Icon":"  "})",
         R"({"icon":"fa:Light_Scroll:#6aaded","title":"运行脚本","summary":"运行脚本",)"
         R"("displayText":"运行脚本","summarySuffix":"","disabled":false})"},
        {"missing kind", R"({})",
         R"({"icon":"fa:Light_ListOl","title":"步骤","summary":"步骤",)"
         R"("displayText":"步骤","summarySuffix":"","disabled":false})"},
        {"non-string kind does not consult the other spelling",
         R"({"StepRunnerKey":7,"stepRunnerKey":"sys:notify"})",
         R"({"icon":"fa:Light_ListOl","title":"步骤","summary":"步骤",)"
         R"("displayText":"步骤","summarySuffix":"","disabled":false})"},
        {"summary equal to title",
         R"({"StepRunnerKey":"sys:msgbox","inputParams":{"summary":"弹窗提示或确认"}})",
         R"({"icon":"fa:Light_ListOl","title":"弹窗提示或确认","summary":"弹窗提示或确认",)"
         R"("displayText":"弹窗提示或确认","summarySuffix":"","disabled":false})"},
        {"non-string summary does not consult the other spelling",
         R"({"StepRunnerKey":"sys:notify","inputParams":{"summary":1,"Summary":"x"}})",
         R"({"icon":"fa:Light_Bullhorn:#6aaded","title":"提示消息","summary":"提示消息",)"
         R"("displayText":"提示消息","summarySuffix":"","disabled":false})"},
        {"blank summary", R"({"StepRunnerKey":"sys:notify","inputParams":{"summary":" \t "}})",
         R"({"icon":"fa:Light_Bullhorn:#6aaded","title":"提示消息","summary":"提示消息",)"
         R"("displayText":"提示消息","summarySuffix":"","disabled":false})"},
        {"input params not an object", R"({"StepRunnerKey":"sys:notify","inputParams":"s"})",
         R"({"icon":"fa:Light_Bullhorn:#6aaded","title":"提示消息","summary":"提示消息",)"
         R"("displayText":"提示消息","summarySuffix":"","disabled":false})"},
        {"disabled that is not a boolean", R"({"StepRunnerKey":"sys:notify","Disabled":"true"})",
         R"({"icon":"fa:Light_Bullhorn:#6aaded","title":"提示消息","summary":"提示消息",)"
         R"("displayText":"提示消息","summarySuffix":"","disabled":false})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build_step_entry(Json::parse(c.step)).dump(), c.expected) << c.name;
    }
}

TEST(ActionStepsSummary, EveryKnownKindHasItsLabelAndIcon) {
    struct Case {
        std::string_view kind, label, icon;
    };
    const Case cases[] = {
        {"sys:waitKeyboard", "等待按键", "fa:Light_Keyboard:#6aaded"},
        {"sys:sendKeys", "模拟按键B（参数）", "fa:Light_Keyboard:#6aaded"},
        {"sys:keyInput", "模拟按键A（录入）", "fa:Light_Keyboard:#6aaded"},
        {"sys:numCompare", "比较数字", "fa:Light_Calculator:#6aaded"},
        {"sys:keyOperation", "按键操作", "fa:Light_Keyboard:#6aaded"},
        {"sys:getSysInfo", "获取系统或动作信息", "fa:Light_Cog:#6aaded"},
        {"sys:msgBox", "弹窗提示或确认", "fa:Light_ListOl"},
        {"sys:notify", "提示消息", "fa:Light_Bullhorn:#6aaded"},
        {"sys:evalExpression", "执行表达式", "fa:Light_Code"},
        {"sys:assign", "赋值", "fa:Light_Edit:#6aaded"},
        {"sys:subProgram", "运行子程序", "fa:Solid_Cubes:#3196F4"},
        {"sys:csScript", "运行C#代码", "fa:Light_Scroll:#6aaded"},
        {"sys:runScript", "运行脚本", "fa:Light_Scroll:#6aaded"},
    };
    for (const Case& c : cases) {
        const Json entry = build_step_entry(Json::parse(step(c.kind)));
        EXPECT_EQ(entry["title"], c.label) << c.kind;
        EXPECT_EQ(entry["icon"], c.icon) << c.kind;
    }
    // A kind is compared whole, not by prefix.
    EXPECT_EQ(build_step_entry(Json::parse(step("sys:notifyx")))["title"], "sys:notifyx");
}

TEST(ActionStepsSummary, SixStepsShowFourLinesAndTheMoreStepsLine) {
    std::vector<std::string> steps;
    for (int i = 0; i < 6; ++i) {
        steps.push_back(
            step("sys:notify", R"("inputParams":{"summary":"n)" + std::to_string(i) + "\"}"));
    }
    const Json summary = summarize_action_steps(steps_text(steps));
    EXPECT_EQ(summary["stepCount"], 6);
    EXPECT_EQ(summary["previewLines"].size(), 4u);
    EXPECT_EQ(summary["previewText"],
              "提示消息: n0\n提示消息: n1\n提示消息: n2\n提示消息: n3\n… 共 6 步");
    EXPECT_EQ(summary["primaryIcon"], "fa:Light_Bullhorn:#6aaded");
    EXPECT_EQ(summary["statsLabel"], "6 步 · 0 变量");
    EXPECT_EQ(summary["stats"].dump(), R"({"count":6,"variableCount":0})");
}

// A window shows a summary in its UI language; the stored wording stays the launcher's own.
TEST(ActionStepsSummary, ShownWordingsNameTheStepsInTheirLanguage) {
    std::vector<std::string> steps;
    for (int i = 0; i < 5; ++i) {
        steps.push_back(step(i == 0 ? "sys:notify" : "sys:assign"));
    }
    const std::string text = steps_text(steps, R"([{"Key":"v"}])");
    const Json english = summarize_action_steps(text, StepWording::English);
    EXPECT_EQ(english["previewText"],
              "Notification\nAssign\nAssign\nAssign\n… 5 steps in all\nVariables: v");
    EXPECT_EQ(english["statsLabel"], "5 steps · 1 variable");
    EXPECT_EQ(summarize_action_steps(steps_text({step("x:y")}), StepWording::English)["statsLabel"],
              "1 step · 0 variables");
    EXPECT_EQ(summarize_action_steps(text, StepWording::Chinese)["previewText"],
              summarize_action_steps(text)["previewText"]);
    EXPECT_EQ(build_step_entry(Json::object(), StepWording::English)["title"], "Step");

    struct Case {
        StepWording wording;
        const char* preview;
    };
    for (const Case& c : {Case{StepWording::Stored, "Ulvoran 步骤"},
                          Case{StepWording::Chinese, "Ulvoran 启动器步骤"},
                          Case{StepWording::English, "Ulvoran launcher steps"}}) {
        EXPECT_EQ(step_text_fallback_preview("{broken", c.wording), c.preview);
        EXPECT_EQ(step_preview_text("{broken", c.wording), c.preview);
    }
    EXPECT_EQ(step_preview_text("plain words", StepWording::English), "plain words");
}

TEST(ActionStepsSummary, DisabledStepAmongFirstFourIsShownButNotCounted) {
    const Json summary = summarize_action_steps(steps_text({
        step("sys:assign"),
        step("sys:notify", R"("Disabled":true)"),
        step("sys:msgbox"),
        step("sys:runscript"),
        step("sys:csscript"),
    }));
    EXPECT_EQ(summary["stepCount"], 4);
    ASSERT_EQ(summary["previewLines"].size(), 4u);
    EXPECT_EQ(summary["previewLines"][1]["disabled"], true);
    EXPECT_EQ(summary["previewText"], "赋值\n提示消息\n弹窗提示或确认\n运行脚本");
}

TEST(ActionStepsSummary, NonObjectStepsAreSkippedForLinesAndCounts) {
    const Json summary = summarize_action_steps(
        steps_text({"1", "\"x\"", step("sys:assign"), "null", "[]", step("sys:notify")}));
    EXPECT_EQ(summary["stepCount"], 2);
    EXPECT_EQ(summary["previewText"], "赋值\n提示消息");
    EXPECT_EQ(summary["primaryIcon"], "fa:Light_Edit:#6aaded");
}

TEST(ActionStepsSummary, NestedStepsCountUnlessTheirParentIsDisabled) {
    std::string ten;
    for (int i = 0; i < 10; ++i) {
        ten += (i == 0 ? "" : ",") + step("sys:notify");
    }
    const std::string disabled_if =
        R"({"StepRunnerKey":"sys:if","Disabled":true,"IfSteps":[)" + ten + "]}";
    const std::string enabled_if = R"({"StepRunnerKey":"sys:if","IfSteps":[)" + ten + "]}";
    EXPECT_EQ(count_enabled_steps(Json::parse("[" + disabled_if + "]")), 0);
    EXPECT_EQ(count_enabled_steps(Json::parse("[" + enabled_if + "]")), 11);

    const Json summary = summarize_action_steps(steps_text({enabled_if}));
    EXPECT_EQ(summary["stepCount"], 11);
    EXPECT_EQ(summary["previewText"], "sys:if\n… 共 11 步");
}

TEST(ActionStepsSummary, CountTable) {
    struct Case {
        const char* steps;
        std::int32_t count;
    };
    const Case cases[] = {
        {"[]", 0},
        {"{}", 0},
        {"null", 0},
        {R"([{},{},3])", 2},
        {R"([{"ifSteps":[{}],"elseSteps":[{},{"disabled":true,"IfSteps":[{}]}]}])", 3},
        {R"([{"IfSteps":[{}],"ifSteps":[{},{}]}])", 2},
        {R"([{"IfSteps":{"a":{}},"ElseSteps":"x"}])", 1},
        {R"([{"Disabled":false,"disabled":true}])", 1},
        {R"([{"Disabled":"yes"}])", 1},
        {R"([{"ElseSteps":[{"ElseSteps":[{"ElseSteps":[{}]}]}]}])", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count_enabled_steps(Json::parse(c.steps)), c.count) << c.steps;
    }
}

TEST(ActionStepsSummary, DeeplyNestedStepsAreCounted) {
    constexpr int kDepth = 100000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) {
        text += R"([{"IfSteps":)";
    }
    text += "[]";
    for (int i = 0; i < kDepth; ++i) {
        text += "}]";
    }
    EXPECT_EQ(count_enabled_steps(Json::parse(text)), kDepth);
}

TEST(ActionStepsSummary, VariablesLineHoldsAtMostTwelveKeys) {
    std::string variables = "[";
    for (int i = 0; i < 15; ++i) {
        variables += (i == 0 ? "" : ",") + (R"({"Key":"v)" + std::to_string(i) + "\"}");
    }
    variables += "]";
    const Json summary = summarize_action_steps(steps_text({step("sys:assign")}, variables));
    EXPECT_EQ(summary["variableCount"], 15);
    EXPECT_EQ(summary["previewText"],
              "赋值\n变量: v0  v1  v2  v3  v4  v5  v6  v7  v8  v9  v10  v11");
    EXPECT_EQ(summary["statsLabel"], "1 步 · 15 变量");
}

TEST(ActionStepsSummary, VariableKeysThatAreNotNonEmptyStringsAreSkipped) {
    const Json summary = summarize_action_steps(steps_text(
        {}, R"([{"Key":5,"key":"hidden"},{"key":"low"},{"Key":""},3,{"Key":" sp "},{}])"));
    EXPECT_EQ(summary["variableCount"], 6);
    EXPECT_EQ(summary["previewText"], "\n变量: low   sp ");
}

TEST(ActionStepsSummary, NoStepsGiveNoIconWhateverTheVariables) {
    const Json summary = summarize_action_steps(R"({"Variables":[{"Key":"a"},{"Key":"b"}]})");
    EXPECT_EQ(summary["primaryIcon"], "");
    EXPECT_EQ(summary["previewLines"], Json::array());
    EXPECT_EQ(summary["previewText"], "\n变量: a  b");
    EXPECT_EQ(summary["statsLabel"], "0 步 · 2 变量");
}

TEST(ActionStepsSummary, ResultObjectsHoldTheirMembersInOrder) {
    const std::string text = steps_text({step("sys:notify")}, R"([{"Key":"k"}])");
    EXPECT_EQ(steps_summary_result(text).dump(),
              R"({"stepCount":1,"variableCount":1,"statsLabel":"1 步 · 1 变量",)"
              R"("previewText":"提示消息\n变量: k","primaryIcon":"fa:Light_Bullhorn:#6aaded"})");
    EXPECT_EQ(steps_presentation_result(text).dump(),
              R"({"stepCount":1,"variableCount":1,"statsLabel":"1 步 · 1 变量",)"
              R"("previewText":"提示消息\n变量: k","primaryIcon":"fa:Light_Bullhorn:#6aaded",)"
              R"("previewLines":[{"icon":"fa:Light_Bullhorn:#6aaded","title":"提示消息",)"
              R"("summary":"提示消息","displayText":"提示消息","summarySuffix":"",)"
              R"("disabled":false}]})");
    EXPECT_EQ(steps_summary_result("").dump(),
              R"({"stepCount":0,"variableCount":0,"statsLabel":"0 步 · 0 变量",)"
              R"("previewText":"","primaryIcon":""})");
}

TEST(ActionStepsSummary, SummaryMembersAreInTheirFixedOrder) {
    const Json summary = summarize_action_steps(steps_text({step("sys:notify")}));
    std::vector<std::string> keys;
    for (const auto& [key, value] : summary.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"stepCount", "variableCount", "previewLines", "previewText",
                                        "primaryIcon", "stats", "statsLabel"}));
}

}  // namespace
}  // namespace qm
