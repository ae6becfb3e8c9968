/*
 * Exercises the text-actions page below its drawing: two pure parsers, the default data of each
 * type, and the page model on a host. A route becomes a selection that opens a draft, at once or
 * when the first load ends; the draft then creates the inputs for its type, and their edits flow
 * back into its JSON value. Generation numbers tell one opening or load from the next, which is
 * how the tests see that a repeated route did nothing or that an outdated load was dropped.
 * Changes made by update() take effect immediately, while loads and saves need settle().
 */
#include "ui/text_actions/text_actions_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/text_actions/text_actions_test_support.h"

namespace qm {
namespace {

using Kind = TextActionSelection::Kind;

// Shortens the expected values in the table below; the id is given in its decoded form.
TextActionSelection page_route_id(std::string id) {
    return TextActionSelection{Kind::ActionId, std::move(id)};
}

// A create request carries no id, so its id stays empty and the kind alone tells it from a request
// for the empty id.
const TextActionSelection kPageRouteCreate{Kind::NewAction, {}};

// An expected nullopt means that the route asks for nothing, which differs from asking for an
// action that does not exist.
struct PageRouteCase {
    const char* route;
    std::optional<TextActionSelection> expected;
};

// The query is what lies between the first "?" and the "#". A pair is split at its first "=", so
// "actionId=a=b" gives the id "a=b". Values of actionId are form-decoded, whereas create has to be
// literally "1": "%31" works for the former and not for the latter.
TEST(TextActionsRoute, ReadsTheQueryOfARoute) {
    const std::vector<PageRouteCase> cases = {
        {"textaction?actionId=3", page_route_id("3")},
        {"textaction?create=1", kPageRouteCreate},
        {"textaction", std::nullopt},
        {"textaction?", std::nullopt},
        {"textaction?create=true", std::nullopt},
        {"textaction?create=1&x", kPageRouteCreate},
        {"textaction?create", std::nullopt},
        // The id wins over create, whichever comes first.
        {"textaction?actionId=1&create=1", page_route_id("1")},
        {"textaction?create=1&actionId=1", page_route_id("1")},
        // The first actionId pair decides.
        {"textaction?actionId=1&actionId=2", page_route_id("1")},
        // Form decoding of the id: %XX bytes, "+" a space, a lone "%" stays.
        {"textaction?actionId=%31", page_route_id("1")},
        {"textaction?actionId=a+b", page_route_id("a b")},
        {"textaction?actionId=%", page_route_id("%")},
        {"textaction?actionId=%4", page_route_id("%4")},
        {"textaction?actionId=%E6%96%87", page_route_id("文")},
        // Bytes that are not UTF-8 become the replacement character.
        {"textaction?actionId=%FF", page_route_id("\xEF\xBF\xBD")},
        // An empty id is still an id request.
        {"textaction?actionId=", page_route_id("")},
        // Keys are compared as written: not decoded, case kept.
        {"textaction?action%49d=3", std::nullopt},
        {"textaction?actionid=3", std::nullopt},
        {"textaction?create=%31", std::nullopt},
        // The fragment ends the query; only the first "?" starts it.
        {"textaction?actionId=2#create=1", page_route_id("2")},
        {"textaction?x=1#actionId=2", std::nullopt},
        {"textaction?actionId=2?x", page_route_id("2?x")},
        // Only the first "=" splits a pair.
        {"textaction?actionId=a=b", page_route_id("a=b")},
        {"textaction?=1&actionId=4", page_route_id("4")},
    };
    for (const PageRouteCase& c : cases) {
        EXPECT_EQ(parse_text_actions_route(c.route), c.expected) << c.route;
    }
}

// The value is JSON because a draft's delay is a number when opened and a string once the user has
// typed.
struct PageDelayCase {
    Json value;
    std::optional<std::uint32_t> expected;
};

// A number has to be of an integer kind, so 5.0 is refused although it is whole. A string is
// trimmed, Unicode blanks included, and may have one "+" before ASCII digits. The range applies to
// the value and not to the length: 25 digits ending in 050 give 50, while 23 nines must be refused
// without wrapping around.
TEST(TextActionsInputDelay, AcceptsIntegersFromZeroToOneHundred) {
    const std::vector<PageDelayCase> cases = {
        {Json(0), 0u},
        {Json(100), 100u},
        {Json(std::uint64_t{7}), 7u},
        {Json(101), std::nullopt},
        {Json(-1), std::nullopt},
        {Json(5.0), std::nullopt},
        {Json(true), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
        {Json("7"), 7u},
        {Json(" 7 "), 7u},
        {Json("\u00A07\u3000"), 7u},
        {Json("+7"), 7u},
        {Json("007"), 7u},
        {Json("100"), 100u},
        {Json("101"), std::nullopt},
        {Json(""), std::nullopt},
        {Json("  "), std::nullopt},
        {Json("+"), std::nullopt},
        {Json("-"), std::nullopt},
        {Json("-1"), std::nullopt},
        {Json("-0"), std::nullopt},
        {Json("++7"), std::nullopt},
        {Json("7.0"), std::nullopt},
        {Json("7a"), std::nullopt},
        {Json("abc"), std::nullopt},
        {Json("1 2"), std::nullopt},
        {Json("\xEF\xBC\x97"), std::nullopt},  // a full-width digit is no ASCII digit
        // Too large for 64 bits, and a value past 100 with leading zeros.
        {Json("99999999999999999999999"), std::nullopt},
        {Json("0000000000000000000000050"), 50u},
    };
    for (const PageDelayCase& c : cases) {
        EXPECT_EQ(parse_input_delay(c.value), c.expected) << c.value.dump();
    }
}

// Type names are matched exactly, so "pair" and the empty name fall back to SingleReplace's object
// with ObjType 2. Misspelt keys such as "ReplaceMent" and "Expresstion" are part of the stored
// format and have to stay as they are.
TEST(TextActionsDefaultData, GivesEachTypeItsObjectAndEveryOtherNameSingleReplace) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Pair", R"({"ObjType":6,"Prefix":"","Suffix":"","MultiLines":false,"Trim":false})"},
        {"Send", R"({"ObjType":7,"Text":""})"},
        {"Internal", R"({"ObjType":1,"Type":"RemoveEmptyLine"})"},
        {"ZExpression", R"({"ObjType":4,"Expresstion":"$={text}"})"},
        {"UlvoranAction", R"({"ObjType":5,"Id":"","WaitResult":false})"},
        {"SingleReplace",
         R"({"ObjType":2,"Pattern":"","ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":false,"Options":0})"},
        {"pair",
         R"({"ObjType":2,"Pattern":"","ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":false,"Options":0})"},
        {"",
         R"({"ObjType":2,"Pattern":"","ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":false,"Options":0})"},
    };
    for (const auto& [type, expected] : cases) {
        // Compared as text so that the key order counts.
        EXPECT_EQ(page_default_text_action_data(type).dump(), expected) << type;
    }
}

// ----- The page on a host

using text_actions_test::PageFixture;

// Seeds the host but starts no page, so that a test can also look at the time before the first
// load has ended.
class TextActionsPageModel : public PageFixture {
protected:
    void SetUp() override { seed_actions(); }
};

// An id cannot be looked up while the list is missing, so the request has to be kept until the
// load ends. Handling it at once would report an existing action as not found.
TEST_F(TextActionsPageModel, ARouteBeforeTheFirstLoadOpensItsActionWhenTheLoadEnds) {
    start_page();
    EXPECT_TRUE(page().loading);
    EXPECT_FALSE(page().loaded);
    // The seeded ids are list positions counted from 0, so id 2 is the third entry, "c".
    route("textaction?actionId=2");
    EXPECT_FALSE(page().draft.has_value());  // waits for the list
    settle();
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_EQ(page().draft->value.at("id"), "2");
    EXPECT_EQ(page().draft->value.at("title"), "c");
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c"}));
    // The type, internal-type and regex-option lists arrive in the same catalogue as the actions.
    EXPECT_EQ(page().types.size(), 6u);
    EXPECT_EQ(page().internal_types.size(), 5u);
    EXPECT_EQ(page().regex_options.size(), 4u);
    EXPECT_FALSE(page().loading);
}

// The page remembers the last request it took, so a route that is delivered again does not bring
// back a message the user has already seen go.
TEST_F(TextActionsPageModel, ARouteToAMissingActionShowsNotFoundOnceByTheUiLanguage) {
    for (const bool chinese : {false, true}) {
        // Set before the route, because the notice holds finished text and not a key to be
        // translated later.
        set_process_resolved_ui_language(chinese ? UiLanguageCode::Chinese
                                                 : UiLanguageCode::English);
        // A new page for each language, so that the route remembered in the first pass cannot
        // swallow the one in the second.
        start_loaded_page();
        route("textaction?actionId=9");
        ASSERT_TRUE(page().notice.has_value());
        EXPECT_EQ(page().notice->level, TextActionNotice::Level::Error);
        EXPECT_EQ(page().notice->text, chinese ? "未找到该文本操作" : "Text action not found.");
        EXPECT_EQ(listed_titles().size(), 3u);
        EXPECT_FALSE(page().draft.has_value());
        // The same route again does nothing; another route is taken.
        update([](TextActionsPage& p, TextActionsPageContext&) { p.notice.reset(); });
        // The notice was cleared by hand just before, so if the route were handled again it would
        // reappear here.
        route("textaction?actionId=9");
        EXPECT_FALSE(page().notice.has_value());
        route("textaction?actionId=0");
        ASSERT_TRUE(page().draft.has_value());
        EXPECT_EQ(page().draft->value.at("title"), "a");
    }
}

// Routes may be delivered repeatedly while the user is typing, and reopening the draft each time
// would lose the edits. Closing the editor ends that protection: the same route then opens the
// stored action again, with "b" and not "edited" as its title.
TEST_F(TextActionsPageModel, ARepeatedRouteKeepsTheEditorAndAClosedOneOpensAgain) {
    start_loaded_page();
    route("textaction?actionId=1");
    type_line("title", "edited");
    // An unchanged generation proves that the draft was not reopened, even where its contents
    // would look the same.
    const std::uint64_t generation = page().draft->generation;
    route("textaction?actionId=1");
    EXPECT_EQ(page().draft->generation, generation);
    EXPECT_EQ(page().draft->value.at("title"), "edited");
    EXPECT_EQ(line_text("title"), "edited");
    // The percent-encoded form of the same id is the same request.
    route("textaction?actionId=%31");
    EXPECT_EQ(page().draft->generation, generation);

    close_editor();
    EXPECT_FALSE(page().draft.has_value());
    // Inputs and their subscriptions belong to the open draft and have to go with it, or events
    // from old inputs could still reach the page.
    EXPECT_TRUE(page().line_inputs.empty());
    EXPECT_TRUE(page().input_subscriptions.empty());
    route("textaction?actionId=1");
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_EQ(page().draft->value.at("title"), "b");

    // A new-action request replaces the draft; repeating it does nothing.
    route("textaction?create=1");
    // A null id is what marks the draft as a new action.
    EXPECT_TRUE(page().draft->value.at("id").is_null());
    const std::uint64_t created = page().draft->generation;
    route("textaction?create=1");
    EXPECT_EQ(page().draft->generation, created);

    // A route without a request clears both selections and leaves the draft.
    route("textaction");
    // With the remembered request cleared, the next create route counts as new and opens another
    // draft, as the higher generation below shows.
    EXPECT_FALSE(page().routed_selection.has_value());
    EXPECT_FALSE(page().pending_selection.has_value());
    EXPECT_EQ(page().draft->generation, created);
    route("textaction?create=1");
    EXPECT_GT(page().draft->generation, created);
}

// The filter's value becomes the group as it stands, blanks included, except for "all" and
// "ungrouped", which name no group and give an empty one.
TEST_F(TextActionsPageModel, ANewActionTakesItsGroupFromTheFilter) {
    start_loaded_page();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"g", "g"}, {"all", ""}, {"ungrouped", ""}, {" x ", " x "}};
    for (const auto& [filter, group] : cases) {
        update([&](TextActionsPage& p, TextActionsPageContext& cx) {
            set_text_actions_group_filter(p, filter, cx);
        });
        // Without this step the create route of the second case would equal the remembered one and
        // be ignored, leaving the first case's draft open.
        route("textaction");
        route("textaction?create=1");
        ASSERT_TRUE(page().draft.has_value()) << filter;
        EXPECT_EQ(page().draft->value.at("group"), group) << filter;
        EXPECT_EQ(line_text("group"), group) << filter;
    }
}

// Opening a draft starts from a clean page: the old notice and the pending delete confirmation are
// both dropped.
TEST_F(TextActionsPageModel, ANewActionsDraftIsTheEmptySingleReplaceAction) {
    start_loaded_page();
    // Puts in leftovers that the opening has to clear; on a freshly loaded page the checks for
    // their absence would prove nothing.
    update([](TextActionsPage& p, TextActionsPageContext&) {
        p.notice = TextActionNotice{TextActionNotice::Level::Error, "old"};
        p.delete_target = p.actions.at(0);
    });
    open_new();
    ASSERT_TRUE(page().draft.has_value());
    const TextActionDraft& draft = *page().draft;
    // Compared as text, which also fixes the order of the keys.
    EXPECT_EQ(draft.value.dump(),
              R"({"id":null,"title":"","description":"","group":"","type":"SingleReplace",)"
              R"("simulate":false,"simulateDelay":0,"data":{"ObjType":2,"Pattern":"",)"
              R"("ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,)"
              R"("UseRegex":false,"Options":0}})");
    EXPECT_FALSE(draft.error.has_value());
    EXPECT_EQ(draft.edit_count, 0u);
    EXPECT_EQ(draft.delay, 0u);
    EXPECT_FALSE(draft.saving);
    // The starting type's data is filed under its name from the beginning, so that a later change
    // of type can return to it.
    EXPECT_EQ(draft.data_by_type.size(), 1u);
    EXPECT_EQ(draft.data_by_type.at("SingleReplace"), draft.value.at("data"));
    EXPECT_FALSE(page().notice.has_value());
    EXPECT_FALSE(page().delete_target.has_value());
    // Opening records which input should get the focus; here it is the title.
    EXPECT_EQ(page().pending_focus_key, "title");
    // Each opening is a new generation.
    const std::uint64_t first = draft.generation;
    open_new();
    EXPECT_EQ(page().draft->generation, first + 1);
}

// The entry's data is laid over the defaults of its type key by key. Known keys keep the default
// order and unknown ones follow, so for the Pair entry "Prefix" takes "(" in its place and "X"
// comes last.
TEST_F(TextActionsPageModel, AnEntryOpensWithItsDataMergedOverTheTypesDefaults) {
    start_loaded_page();
    // The parsed delay and the shown text are separate expectations, because they differ when a
    // stored number is out of range: 150 is shown while the delay is 0.
    struct Case {
        Json entry;
        const char* value;
        std::uint32_t delay;
        const char* delay_text;
    };
    const std::vector<Case> cases = {
        // Defaults keep their places, extra keys follow; strings are not trimmed.
        {Json{{"id", "5"},
              {"title", " t "},
              {"type", "Pair"},
              {"data", {{"Prefix", "("}, {"X", 1}}}},
         R"({"id":"5","title":" t ","description":"","group":"","type":"Pair","simulate":false,)"
         R"("simulateDelay":0,"data":{"ObjType":6,"Prefix":"(","Suffix":"","MultiLines":false,)"
         R"("Trim":false,"X":1}})",
         0, "0"},
        // A stored delay above 100 gives the delay 0 while the field shows the number; a
        // stored ObjType is kept until the save.
        {Json{{"id", "1"},
              {"type", "Send"},
              {"simulate", true},
              {"simulateDelay", 150},
              {"data", {{"ObjType", 9}}}},
         R"({"id":"1","title":"","description":"","group":"","type":"Send","simulate":true,)"
         R"("simulateDelay":150,"data":{"ObjType":9,"Text":""}})",
         0, "150"},
        // Keys of the wrong kinds read as their defaults; a missing type is SingleReplace, an
        // empty one stays empty.
        {Json{{"id", 7},
              {"title", 3},
              {"group", false},
              {"simulate", "yes"},
              {"simulateDelay", -4},
              {"data", "x"}},
         R"({"id":7,"title":"","description":"","group":"","type":"SingleReplace","simulate":false,)"
         R"("simulateDelay":0,"data":{"ObjType":2,"Pattern":"","ReplaceMent":"",)"
         R"("EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":false,"Options":0}})",
         0, "0"},
        {Json{{"type", ""}, {"simulateDelay", 40}, {"group", "g"}},
         R"({"id":null,"title":"","description":"","group":"g","type":"","simulate":false,)"
         R"("simulateDelay":40,"data":{"ObjType":2,"Pattern":"","ReplaceMent":"",)"
         R"("EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":false,"Options":0}})",
         40, "40"},
    };
    for (const Case& c : cases) {
        update([&](TextActionsPage& p, TextActionsPageContext& cx) {
            // Opens the entry directly, without list or host, so that shapes no normal save would
            // produce can be tried as well.
            open_text_action_draft(p, &c.entry, cx);
        });
        ASSERT_TRUE(page().draft.has_value());
        EXPECT_EQ(page().draft->value.dump(), c.value) << c.entry.dump();
        EXPECT_EQ(page().draft->delay, c.delay) << c.entry.dump();
        EXPECT_EQ(line_text("simulateDelay"), c.delay_text) << c.entry.dump();
    }
}

// The title, group, delay and description inputs exist for all types tried here; the data inputs
// depend on the type. Keys with the "data:" prefix address the draft's data object, the others its
// top level.
TEST_F(TextActionsPageModel, EachTypeGetsItsInputsWithTheirTextsHeightsAndColours) {
    start_loaded_page();
    struct Case {
        Json entry;
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, float>> multilines;
    };
    // Expected keys are in sorted order, as the page's input maps yield them, so "data:Id" comes
    // before "group".
    const std::vector<Case> cases = {
        {Json{{"type", "Pair"}, {"data", {{"Prefix", "p"}, {"Suffix", "s"}}}},
         {"group", "simulateDelay", "title"},
         {{"data:Prefix", 64}, {"data:Suffix", 64}, {"description", 64}}},
        {Json{{"type", "Send"}, {"data", {{"Text", "x"}}}},
         {"group", "simulateDelay", "title"},
         {{"data:Text", 156}, {"description", 64}}},
        {Json{{"type", "ZExpression"}},
         {"group", "simulateDelay", "title"},
         {{"data:Expresstion", 130}, {"description", 64}}},
        {Json{{"type", "SingleReplace"}, {"data", {{"Pattern", "a"}, {"ReplaceMent", "b"}}}},
         {"group", "simulateDelay", "title"},
         {{"data:Pattern", 92}, {"data:ReplaceMent", 92}, {"description", 64}}},
        {Json{{"type", "UlvoranAction"}, {"data", {{"Id", "u"}}}},
         {"data:Id", "group", "simulateDelay", "title"},
         {{"description", 64}}},
        {Json{{"type", "Internal"}}, {"group", "simulateDelay", "title"}, {{"description", 64}}},
        // Compared exactly: another spelling gets only the common inputs.
        {Json{{"type", "pair"}}, {"group", "simulateDelay", "title"}, {{"description", 64}}},
    };
    // The page starts in the light theme; the switch to the dark one has its own test.
    const ThemeTokens& theme = tokens_.themes.light;
    for (const Case& c : cases) {
        update([&](TextActionsPage& p, TextActionsPageContext& cx) {
            open_text_action_draft(p, &c.entry, cx);
        });
        std::vector<std::string> lines;
        for (const auto& [key, input] : page().line_inputs) {
            lines.push_back(key);
            const widgets::SearchInput& field = input.read(*app_);
            EXPECT_EQ(field.height, 30);
            EXPECT_EQ(field.font_size, 13);
            EXPECT_EQ(field.padding_x, 8);
            EXPECT_EQ(field.background_color,
                      uikit::Rgba(theme_color_hsla(theme.search_background)));
            EXPECT_EQ(field.text_color, uikit::Rgba(theme_color_hsla(theme.text)));
            EXPECT_EQ(field.placeholder_color, uikit::Rgba(theme_color_hsla(theme.text_muted)));
            EXPECT_EQ(field.border_color, uikit::Rgba(theme_color_hsla(theme.border_secondary)));
            EXPECT_EQ(field.selection_color, uikit::Rgba(theme_color_hsla(theme.tab_active)));
            EXPECT_EQ(field.caret_color, uikit::Rgba(theme_color_hsla(theme.accent)));
        }
        EXPECT_EQ(lines, c.lines) << c.entry.dump();
        std::vector<std::pair<std::string, float>> multilines;
        for (const auto& [key, input] : page().multiline_inputs) {
            const widgets::MultilineInput& field = input.read(*app_);
            multilines.emplace_back(key, field.height);
            EXPECT_EQ(field.font_size, 13);
            EXPECT_EQ(field.padding_x, 8);
            EXPECT_EQ(field.background_color,
                      uikit::Rgba(theme_color_hsla(theme.search_background)));
            EXPECT_EQ(field.caret_color, uikit::Rgba(theme_color_hsla(theme.accent)));
        }
        EXPECT_EQ(multilines, c.multilines) << c.entry.dump();
        // One subscription per input: fewer would lose edits, and more would mean that those of
        // the previous case's inputs were kept.
        EXPECT_EQ(page().input_subscriptions.size(), lines.size() + multilines.size());
    }
    // The texts come from the draft.
    const Json pair{{"type", "Pair"}, {"title", "T"}, {"data", {{"Prefix", "p"}, {"Suffix", 3}}}};
    update([&](TextActionsPage& p, TextActionsPageContext& cx) {
        open_text_action_draft(p, &pair, cx);
    });
    EXPECT_EQ(line_text("title"), "T");
    EXPECT_EQ(multiline_text("data:Prefix"), "p");
    EXPECT_EQ(multiline_text("data:Suffix"), "");
}

// A field edit writes the value as given, raises the edit count and clears the error. The delay is
// handled twice: the raw text goes into the value, and the parsed number replaces the draft's
// delay only if it is valid, so "abc" after "12" leaves 12.
TEST_F(TextActionsPageModel, FieldEditsAreStoredCountedAndClearTheError) {
    start_loaded_page();
    open_new();
    update([](TextActionsPage& p, TextActionsPageContext&) { p.draft->error = "old"; });
    type_line("simulateDelay", "12");
    EXPECT_EQ(page().draft->value.at("simulateDelay"), "12");
    EXPECT_EQ(page().draft->delay, 12u);
    EXPECT_FALSE(page().draft->error.has_value());
    type_line("simulateDelay", "abc");
    EXPECT_EQ(page().draft->value.at("simulateDelay"), "abc");
    EXPECT_EQ(page().draft->delay, 12u);  // the last valid delay stays
    // Edits the draft directly from here on, with known and unknown keys at both levels.
    set_field("data:Pattern", Json("x"));
    set_field("simulate", Json(true));
    set_field("data:Extra", Json(1));
    set_field("extra", Json("e"));
    EXPECT_EQ(page().draft->value.at("data").at("Pattern"), "x");
    EXPECT_EQ(page().draft->value.at("simulate"), true);
    // New keys go at the end; existing ones keep their places.
    EXPECT_EQ(page().draft->value.at("data").items().begin().key(), "ObjType");
    EXPECT_EQ(std::prev(page().draft->value.at("data").end()).key(), "Extra");
    EXPECT_EQ(std::prev(page().draft->value.end()).key(), "extra");
    // Two typed delays and four direct edits; the invalid delay text counts as well.
    EXPECT_EQ(page().draft->edit_count, 6u);
    // Typing never rebuilds the inputs.
    const auto title = page().line_inputs.at("title");
    type_line("title", "x");
    EXPECT_EQ(page().line_inputs.at("title"), title);
    // Without a draft nothing happens.
    close_editor();
    set_field("title", Json("y"));
    EXPECT_FALSE(page().draft.has_value());
}

// Leaving a type files its data under the type's name and coming back restores it, so trying
// another type costs the user nothing.
TEST_F(TextActionsPageModel, ChangingTheTypeKeepsEachTypesDataForAReturn) {
    start_loaded_page();
    open_new();
    change_type("Pair");
    // A type that has not been visited yet starts from its defaults.
    EXPECT_EQ(page().draft->value.at("data"), page_default_text_action_data("Pair"));
    set_field("data:Prefix", Json("("));
    update([](TextActionsPage& p, TextActionsPageContext&) { p.draft->error = "kept"; });
    // Counted after the edit of Prefix, so the two changes of type that follow account for the 2.
    // Unlike a field edit, a change of type leaves the error in place.
    const std::uint64_t edits = page().draft->edit_count;
    change_type("Send");
    EXPECT_EQ(page().draft->value.at("type"), "Send");
    EXPECT_EQ(page().draft->value.at("data"), page_default_text_action_data("Send"));
    EXPECT_TRUE(page().multiline_inputs.contains("data:Text"));
    EXPECT_FALSE(page().multiline_inputs.contains("data:Prefix"));
    change_type("Pair");
    EXPECT_EQ(page().draft->value.at("data").at("Prefix"), "(");
    EXPECT_EQ(multiline_text("data:Prefix"), "(");
    EXPECT_EQ(page().draft->edit_count, edits + 2);
    EXPECT_EQ(page().draft->error, "kept");
    // The type it already has changes nothing, not even the count.
    const auto prefix = page().multiline_inputs.at("data:Prefix");
    change_type("Pair");
    EXPECT_EQ(page().draft->edit_count, edits + 2);
    EXPECT_EQ(page().multiline_inputs.at("data:Prefix"), prefix);
    // The SingleReplace data of the opening is kept too.
    change_type("SingleReplace");
    EXPECT_EQ(page().draft->value.at("data"), page_default_text_action_data("SingleReplace"));
}

// While an input method is composing, the text is not final. Changing the type or closing would
// destroy the input in the middle of it, and a submit would save without the pending text, so all
// three are refused until the composition ends.
TEST_F(TextActionsPageModel, AComposingInputBlocksTypeChangeCloseAndSubmit) {
    start_loaded_page();
    open_listed(0);
    compose_in("group", true);
    // A copy, so that the comparison after the refused calls covers the whole value and not single
    // fields.
    const Json before = page().draft->value;
    change_type("Pair");
    close_editor();
    submit();
    // Gives a save that was started by mistake the time to show itself.
    settle();
    ASSERT_TRUE(page().draft.has_value());
    EXPECT_EQ(page().draft->value, before);
    EXPECT_FALSE(page().draft->saving);
    EXPECT_EQ(page().draft->edit_count, 0u);
    // The same calls succeed now, so it was the composition and nothing else that blocked them.
    compose_in("group", false);
    change_type("Pair");
    EXPECT_EQ(page().draft->value.at("type"), "Pair");
    close_editor();
    EXPECT_FALSE(page().draft.has_value());
}

// A running save or delete still needs the draft when its answer comes, so closing has to wait.
TEST_F(TextActionsPageModel, ClosingIsRefusedWhileSavingOrDeleting) {
    start_loaded_page();
    open_listed(0);
    // The flags are set by hand and no job runs, which keeps the refused state steady and tests
    // each flag on its own.
    update([](TextActionsPage& p, TextActionsPageContext&) { p.draft->saving = true; });
    close_editor();
    EXPECT_TRUE(page().draft.has_value());
    update([](TextActionsPage& p, TextActionsPageContext&) {
        p.draft->saving = false;
        p.deleting = true;
    });
    close_editor();
    EXPECT_TRUE(page().draft.has_value());
}

// The existing inputs are recoloured in place. Building new ones from the draft would restore the
// text but lose the caret and any composition.
TEST_F(TextActionsPageModel, SwitchingTheThemeRecoloursEveryInputAndKeepsItsText) {
    start_loaded_page();
    open_listed(0);
    type_line("title", "typed");
    update([](TextActionsPage& p, TextActionsPageContext& cx) {
        apply_text_actions_theme(p, true, cx);
    });
    const ThemeTokens& dark = tokens_.themes.dark;
    EXPECT_TRUE(page().dark);
    for (const auto& [key, input] : page().line_inputs) {
        EXPECT_EQ(input.read(*app_).background_color,
                  uikit::Rgba(theme_color_hsla(dark.search_background)))
            << key;
        EXPECT_EQ(input.read(*app_).border_color,
                  uikit::Rgba(theme_color_hsla(dark.border_secondary)))
            << key;
    }
    for (const auto& [key, input] : page().multiline_inputs) {
        EXPECT_EQ(input.read(*app_).text_color, uikit::Rgba(theme_color_hsla(dark.text))) << key;
        // The multi-line layout has to be marked out of date, so that the next draw lays the text
        // out again in the new colours.
        EXPECT_FALSE(input.read(*app_).layout_current) << key;
    }
    EXPECT_EQ(line_text("title"), "typed");
    EXPECT_EQ(multiline_text("description"), "");
    EXPECT_EQ(page().draft->value.at("title"), "typed");
}

// Loads can overlap, and an older result that arrives late must not overwrite a newer list. A
// result is therefore applied only if it carries the page's current load generation.
TEST_F(TextActionsPageModel, OnlyTheNewestLoadIsApplied) {
    start_loaded_page();
    // Taken before the reload, which starts a new generation and so makes this one outdated.
    const std::uint64_t stale = page().load_generation;
    update([](TextActionsPage& p, TextActionsPageContext& cx) { reload_text_actions(p, cx); });
    EXPECT_TRUE(page().loading);
    // The older load's result comes in while the newer one runs: dropped.
    const Json other = text_actions_catalog_json(std::vector<Json>{Json::object()});
    // The passed catalogue holds a single entry. If it were applied, the list would shrink from
    // three to one and loading would end too early.
    update([&](TextActionsPage& p, TextActionsPageContext& cx) {
        apply_text_actions_catalog(p, stale, other, cx);
    });
    EXPECT_TRUE(page().loading);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c"}));
    settle();
    EXPECT_FALSE(page().loading);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c"}));
    // A catalogue with lists missing or of other kinds gives empty lists.
    const std::uint64_t current = page().load_generation;
    update([&](TextActionsPage& p, TextActionsPageContext& cx) {
        apply_text_actions_catalog(p, current, Json{{"actions", 3}, {"types", "x"}}, cx);
    });
    EXPECT_TRUE(page().actions.empty());
    EXPECT_TRUE(page().types.empty());
    EXPECT_TRUE(page().regex_options.empty());
}

// The load outlives the fixture's handle to the page, so its result has to be dropped without
// touching a page that is gone. The test mainly has to get through settle() unharmed; the host's
// list stays as it was seeded.
TEST_F(TextActionsPageModel, APageDroppedDuringItsLoadIsLeftAlone) {
    start_page();
    page_.reset();
    settle();
    EXPECT_EQ(host_titles(), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace qm
