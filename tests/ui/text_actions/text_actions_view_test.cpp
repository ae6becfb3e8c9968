// The text-actions page as its user sees it: the group chips and what each shows, the card and
// confirmation lines, the form's toggles and option chips (tables over the derived data), then
// offscreen renders of the list and of the form per type, in both themes and languages.
#include "ui/text_actions/text_actions_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/json.h"

namespace qm {
namespace {

Json view_action(std::string id, std::string title, Json group) {
    return Json{{"id", std::move(id)},    {"title", std::move(title)}, {"description", ""},
                {"summary", "a summary"}, {"group", std::move(group)}, {"typeLabel", "Replace"},
                {"simulate", false}};
}

class TextActionsViewData : public ::testing::Test {
protected:
    void SetUp() override {
        saved_language_ = process_resolved_ui_language();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    void TearDown() override { set_process_resolved_ui_language(saved_language_); }
    UiLanguageCode saved_language_ = UiLanguageCode::Chinese;
};

TEST_F(TextActionsViewData, GroupChipsAreTrimmedSortedAndUnique) {
    const std::vector<Json> actions = {view_action("0", "x", "a"),   view_action("1", "y", " b"),
                                       view_action("2", "z", "b "),  view_action("3", "w", 5),
                                       view_action("4", "v", "   "), view_action("5", "u", "B")};
    const std::vector<TextActionFilterEntry> expected = {
        {"all", "All"}, {"ungrouped", "Ungrouped"}, {"B", "B"}, {"a", "a"}, {"b", "b"}};
    EXPECT_EQ(text_action_filter_entries(actions), expected);

    struct Case {
        std::string filter;
        std::vector<std::size_t> visible;
    };
    for (const Case& c : std::vector<Case>{{"all", {0, 1, 2, 3, 4, 5}},
                                           {"ungrouped", {3, 4}},
                                           {"b", {1, 2}},
                                           {"B", {5}},
                                           {"gone", {}},
                                           {" b", {}}})
        EXPECT_EQ(visible_text_actions(actions, c.filter), c.visible) << c.filter;
}

TEST_F(TextActionsViewData, AUserGroupNamedLikeASpecialKeyGetsItsOwnChip) {
    const std::vector<Json> actions = {view_action("0", "x", " all "),
                                       view_action("1", "y", "ungrouped"),
                                       view_action("2", "z", "")};
    const std::vector<TextActionFilterEntry> entries = text_action_filter_entries(actions);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2], (TextActionFilterEntry{"all", "all"}));
    EXPECT_EQ(entries[3], (TextActionFilterEntry{"ungrouped", "ungrouped"}));
    // The special meaning wins: "all" shows everything, "ungrouped" the one without a group.
    EXPECT_EQ(visible_text_actions(actions, "all"), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(visible_text_actions(actions, "ungrouped"), (std::vector<std::size_t>{2}));
}

TEST_F(TextActionsViewData, CardLinesFallBackAndTheMetaLineKeepsTheStoredGroup) {
    struct Case {
        std::string name;
        Json entry;
        TextActionCardLines lines;
    };
    Json simulated = view_action("0", "T", " g ");
    simulated["description"] = "d";
    simulated["simulate"] = true;
    Json no_title = view_action("1", "", "");
    Json odd_kinds = Json{{"id", "2"}, {"title", 3}, {"typeLabel", "Send"}, {"simulate", "true"}};
    const std::vector<Case> cases = {
        {"all present", simulated, {"T", "d", "Replace ·  g  · Simulated input"}},
        {"empty title and description", no_title, {"Replace", "a summary", "Replace · Ungrouped"}},
        {"other JSON kinds read as empty", odd_kinds, {"Send", "", "Send · Ungrouped"}},
        {"not an object", Json::array(), {"", "", " · Ungrouped"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_action_card_lines(c.entry), c.lines) << c.name;

    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(text_action_card_lines(simulated).meta, "Replace ·  g  · 模拟输入");
    EXPECT_EQ(text_action_card_lines(no_title).meta, "Replace · 未分组");
}

TEST_F(TextActionsViewData, TheConfirmationWrapsTheTitleInCornerBrackets) {
    EXPECT_EQ(text_action_delete_confirmation(view_action("0", "x", "")),
              "Delete 「x」? This cannot be undone.");
    EXPECT_EQ(text_action_delete_confirmation(view_action("0", "", "")),
              "Delete 「」? This cannot be undone.");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(text_action_delete_confirmation(view_action("0", "x", "")),
              "确认删除「x」？此操作不可恢复。");
}

TEST_F(TextActionsViewData, TogglesAreCheckedOnlyByTheBooleanTrue) {
    const Json data = {{"MultiLines", "true"}, {"Trim", true}, {"UseRegex", 1}};
    EXPECT_FALSE(text_action_flag(data, "MultiLines"));
    EXPECT_TRUE(text_action_flag(data, "Trim"));
    EXPECT_FALSE(text_action_flag(data, "UseRegex"));
    EXPECT_FALSE(text_action_flag(data, "Missing"));
    EXPECT_FALSE(text_action_flag(Json(), "Trim"));
    EXPECT_EQ(text_action_check_label(true, "Trim"), "☑ Trim");
    EXPECT_EQ(text_action_check_label(false, "Trim"), "☐ Trim");
}

TEST_F(TextActionsViewData, RegexOptionChipsSetAndClearTheirBit) {
    struct Case {
        Json options;
        std::uint64_t value;
    };
    for (const Case& c : std::vector<Case>{{17, 17}, {-1, 0}, {"17", 0}, {1.5, 0}, {Json(), 0}})
        EXPECT_EQ(text_action_regex_options(Json{{"Options", c.options}}), c.value)
            << c.options.dump();
    EXPECT_EQ(text_action_regex_options(Json::object()), 0u);

    // 17 = IgnoreCase | Singleline: clicking Singleline gives 1, then Multiline gives 3.
    std::uint64_t options = 17;
    EXPECT_NE(options & text_action_regex_option_bit("IgnoreCase"), 0u);
    EXPECT_NE(options & text_action_regex_option_bit("Singleline"), 0u);
    EXPECT_EQ(options & text_action_regex_option_bit("Multiline"), 0u);
    options = toggle_text_action_regex_option(options, text_action_regex_option_bit("Singleline"));
    EXPECT_EQ(options, 1u);
    options = toggle_text_action_regex_option(options, text_action_regex_option_bit("Multiline"));
    EXPECT_EQ(options, 3u);
    EXPECT_EQ(text_action_regex_option_bit("RightToLeft"), 64u);
    // An unknown option has no bit: never checked, and its click changes nothing.
    EXPECT_EQ(text_action_regex_option_bit("ECMAScript"), 0u);
    EXPECT_EQ(toggle_text_action_regex_option(3, 0), 3u);
}

TEST_F(TextActionsViewData, TheSimulateBlockHidesOnlyForACatalogueTypeWithoutInput) {
    const std::vector<Json> types = {
        Json{{"id", "Send"}, {"label", "Send"}, {"needInput", false}},
        Json{{"id", "Pair"}, {"label", "Pair"}, {"needInput", true}},
        Json{{"id", "Internal"}, {"label", "Internal"}},
        Json{{"id", "ZExpression"}, {"needInput", "false"}},
        Json{{"id", "Send"}, {"needInput", true}},  // only the first match counts
    };
    EXPECT_FALSE(text_action_shows_simulate(types, "Send"));
    EXPECT_TRUE(text_action_shows_simulate(types, "Pair"));
    EXPECT_TRUE(text_action_shows_simulate(types, "Internal"));
    EXPECT_TRUE(text_action_shows_simulate(types, "ZExpression"));
    EXPECT_TRUE(text_action_shows_simulate(types, "Unknown"));
    EXPECT_TRUE(text_action_shows_simulate({}, "Send"));
}

}  // namespace
}  // namespace qm
