/*
 * Feeds stored JSON actions to run_text_action_kind and checks which branch each one takes and
 * what text comes back. The fixture's run() builds the runners anew for every call; the launcher
 * runner appends to `started` and answers with `launcher_result`, so a test sets these members
 * before a call and reads them after it. Pair, Send and Internal have no runner here, so their
 * expected texts come from the dispatch itself.
 */
#include "core/text_actions/text_action_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_actions/regex_replace.h"

namespace qm {
namespace {

// The result is a bare std::unexpected, so one helper serves both as an expected text result in
// the table and as the value assigned to the void `launcher_result`.
std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The one dispatch of stored text actions, with runners that say what reached them: an
// expression answers "expr:" and the expression, a launcher action records its id and text
// and answers `launcher_result`, the find-and-replace is the program's own.
class RunTextActionKind : public ::testing::Test {
protected:
    // The expression runner ignores its second argument, so the expression cases prove which
    // expression was chosen and not which text went with it.
    Expected<std::string, std::string> run(const Json& action, std::string_view text) {
        const TextActionKindRunners runners{
            .expression = [](std::string_view expression, std::string_view)
                -> Expected<std::string, std::string> { return "expr:" + std::string(expression); },
            .launcher_action = [this](std::string_view id,
                                      std::string_view input) -> Expected<void, std::string> {
                started.push_back(std::string(id) + "|" + std::string(input));
                return launcher_result;
            },
            .single_replace =
                [](const Json& data, std::string_view input) {
                    return run_single_replace_action(data, input);
                },
        };
        return run_text_action_kind(action, text, runners);
    }

    // Default construction means success, so the launcher fails only where a test assigns a
    // failure first.
    Expected<void, std::string> launcher_result;
    std::vector<std::string> started;
};

struct ActionCase {
    const char* name;
    Json action;
    std::string text;
    Expected<std::string, std::string> result;
};

TEST_F(RunTextActionKind, RunsEachKindOnTheText) {
    // Numbers select a kind as names do: 4 gives the expression branch and 7 gives Send. A Send
    // text of the wrong kind yields an empty text, not an error.
    const std::vector<ActionCase> cases = {
        {"default expression", Json{{"Type", "ZExpression"}}, "as is", "expr:$={text}"},
        {"the action's expression",
         Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "fixed"}}}}, "input",
         "expr:fixed"},
        {"the type by number", Json{{"Type", 4}, {"Data", {{"Expression", "$$[{list}]"}}}}, "t",
         "expr:$$[{list}]"},
        {"the first present key decides",
         Json{{"Type", "ZExpression"},
              {"Data", {{"expresstion", "third"}, {"Expression", "second"}}}},
         "t", "expr:second"},
        {"a chosen key that is no text means the default",
         Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", 5}, {"Expression", "x"}}}}, "t",
         "expr:$={text}"},
        {"lower-case members", Json{{"type", "zexpression"}, {"data", {{"Expresstion", "$=1"}}}},
         "t", "expr:$=1"},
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
         failure(kEmptyFindText.english)},
    };
    for (const ActionCase& c : cases) {
        EXPECT_EQ(run(c.action, c.text), c.result) << c.name;
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(RunTextActionKind, LauncherActionStartsWithTheTextAndLeavesIt) {
    EXPECT_EQ(run(Json{{"Type", "UlvoranAction"}, {"Data", {{"Id", "act-1"}}}}, "in put"),
              "in put");
    EXPECT_EQ(started, std::vector<std::string>{"act-1|in put"});

    started.clear();
    // Without a non-empty text id nothing starts, yet the call still succeeds and hands the text
    // back.
    for (const Json& data : {Json{{"Id", ""}}, Json{{"Id", 5}}, Json::object(), Json("act")}) {
        EXPECT_EQ(run(Json{{"Type", "UlvoranAction"}, {"Data", data}}, "t"), "t") << data.dump();
    }
    EXPECT_TRUE(started.empty());

    // A launcher failure replaces the text as the result; 5 is the type number that leads to this
    // runner.
    launcher_result = failure("no opener");
    EXPECT_EQ(run(Json{{"Type", 5}, {"Data", {{"Id", "act"}}}}, "t"), failure("no opener"));
}

}  // namespace
}  // namespace qm
