#include "core/text_actions/text_action_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text_actions/regex_replace.h"

namespace qm {
namespace {

std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

// run_text_action with a clipboard text and a link opener that records what it opened and
// answers `open_result`.
class RunTextAction : public ::testing::Test {
protected:
    Expected<std::string, std::string> run(const Json& action, std::string_view text) {
        return run_text_action(
            action, text, [this] { return clip_text; },
            [this](std::string_view link) -> Expected<void, std::string> {
                opened.emplace_back(link);
                return open_result;
            });
    }

    std::string clip_text = "on the clipboard";
    Expected<void, std::string> open_result;
    std::vector<std::string> opened;
};

struct ActionCase {
    const char* name;
    Json action;
    std::string text;
    Expected<std::string, std::string> result;
};

TEST_F(RunTextAction, RunsEachKindOnTheText) {
    const std::vector<ActionCase> cases = {
        {"default expression: the text unchanged", Json{{"Type", "ZExpression"}}, "as is", "as is"},
        {"plain expression replaces the text",
         Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "fixed"}}}}, "input", "fixed"},
        {"template over the lines", Json{{"Type", 4}, {"Data", {{"Expression", "$$[{list}]"}}}},
         "a\r\n\r\nb", "[a\r\nb]"},
        {"the first present key decides",
         Json{{"Type", "ZExpression"},
              {"Data", {{"expresstion", "third"}, {"Expression", "second"}}}},
         "t", "second"},
        {"a chosen key that is no text means the default",
         Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", 5}, {"Expression", "x"}}}}, "kept",
         "kept"},
        {"boolean literal", Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$= true"}}}},
         "t", "True"},
        {"number literal", Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$=2.5"}}}}, "t",
         "2.5"},
        {"clipboard variable",
         Json{{"type", "zexpression"}, {"data", {{"Expresstion", "$={[cliptext]}"}}}}, "t",
         "on the clipboard"},
        {"an expression for the launcher",
         Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$=1+1"}}}}, "t",
         failure(kExpressionLauncherMissingText)},
        {"a variable the action does not set",
         Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$={v}"}}}}, "t",
         failure(kExpressionLauncherMissingText)},
        {"pair", Json{{"Type", "Pair"}, {"Data", {{"Prefix", "<"}, {"Suffix", ">"}}}}, "x", "<x>"},
        {"send", Json{{"Type", "Send"}, {"Data", {{"Text", "sent"}}}}, "x", "sent"},
        {"send with a number", Json{{"Type", 7}, {"Data", {{"Text", 3}}}}, "x", ""},
        {"internal", Json{{"Type", "Internal"}, {"Data", {{"Type", "RemoveEmptyLine"}}}}, "a\n\nb",
         "a\nb"},
        {"unknown type runs as find-and-replace",
         Json{{"Type", "Shout"}, {"Data", {{"Pattern", "a"}, {"ReplaceMent", "o"}}}}, "banana",
         "bonono"},
        {"absent type runs as find-and-replace",
         Json{{"Data", {{"Pattern", "n"}, {"ReplaceMent", ""}}}}, "banana", "baaa"},
        {"an action that is no object: find-and-replace with its defaults", Json("Pair"), "t",
         failure(kEmptyFindText)},
    };
    for (const ActionCase& c : cases) {
        EXPECT_EQ(run(c.action, c.text), c.result) << c.name;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(RunTextAction, LauncherActionStartsThroughItsLink) {
    EXPECT_EQ(run(Json{{"Type", "UlvoranAction"}, {"Data", {{"Id", " act-1 "}}}}, "in put"),
              "in put");
    EXPECT_EQ(opened, std::vector<std::string>{"ulvoran:runaction:act-1?in put"});

    opened.clear();
    for (const Json& data : {Json{{"Id", ""}}, Json{{"Id", 5}}, Json::object(), Json("act")}) {
        EXPECT_EQ(run(Json{{"Type", "UlvoranAction"}, {"Data", data}}, "t"), "t") << data.dump();
    }
    EXPECT_TRUE(opened.empty());

    EXPECT_EQ(run(Json{{"Type", 5}, {"Data", {{"Id", "  "}}}}, "t"),
              failure(kLauncherActionIdMissingText));
    EXPECT_TRUE(opened.empty());

    open_result = failure("no opener");
    EXPECT_EQ(run(Json{{"Type", "UlvoranAction"}, {"Data", {{"Id", "act"}}}}, "t"),
              failure("no opener"));
}

TEST(OpenLauncherActionLink, CutsTheParametersAtACharacterBoundary) {
    std::string opened;
    const LauncherLinkOpener open = [&](std::string_view link) -> Expected<void, std::string> {
        opened = link;
        return {};
    };
    std::string parameters;
    while (parameters.size() < 5000) {
        parameters += "中";
    }
    const auto link = open_launcher_action_link("id", parameters, open);
    ASSERT_TRUE(link) << link.error();
    EXPECT_EQ(*link, opened);
    const std::string prefix = "ulvoran:runaction:id?";
    ASSERT_TRUE(link->starts_with(prefix));
    EXPECT_EQ(link->size() - prefix.size(), 1800u - 1800u % 3);
    EXPECT_EQ(run_launcher_action_for_text(" ", "p", open),
              std::string(kLauncherActionIdMissingText));
}

}  // namespace
}  // namespace qm
