/*
 * Checks how the rules of the favorites menu are chosen for a window. A window's identity and an
 * optional browser address become a WindowContext, which goes together with the configured rules
 * to three functions: one tells whether the address has to be asked for, one replaces conditions
 * by their results, and one returns the rules that fit and lead to a folder. The tests call each
 * function by itself, so an address can be known or unknown and a condition true, false or
 * undecided without a running host. Rules and favorites come from two small builders, and the
 * condition evaluator is a lambda that records its calls.
 */
#include "core/menu/context/favor_menu_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

// The default expression "$=" holds no condition, so a rule built without one is judged by its
// other fields. The folder comes before the address text, so a rule with an address has to pass a
// folder first.
FavorMenuConfigItem rule(std::string procs, std::string folder = "", std::string url = "",
                         std::string expression = "$=") {
    FavorMenuConfigItem item;
    item.proc_names = std::move(procs);
    item.url_pattern = std::move(url);
    item.match_expression = std::move(expression);
    item.favorite_id1 = std::move(folder);
    return item;
}

// Without a parent the record stands on its own; favorite("item", false, "f2") makes a plain item
// inside the folder f2.
FavorRecord favorite(std::string id, bool folder, std::optional<std::string> parent = {}) {
    FavorRecord record;
    record.id = std::move(id);
    record.is_folder = folder;
    record.parent_id = std::move(parent);
    return record;
}

// The process name decides whether a window counts as a browser: notepad does not, so rules with
// an address text fail for it, while chrome below does.
const WindowIdentity kEditorIdentity{
    .process_name = "notepad", .class_name = "Notepad", .title = "notes.txt"};
const WindowIdentity kChromeIdentity{
    .process_name = "chrome", .class_name = "Chrome_WidgetWin_1", .title = "Docs - Google"};

TEST(WindowContextOf, TakesTheIdentityAndTheAddress) {
    const WindowContext window = window_context_of(&kChromeIdentity, "https://a.example");
    EXPECT_EQ(window, (WindowContext{.process_name = "chrome",
                                     .class_name = "Chrome_WidgetWin_1",
                                     .title = "Docs - Google",
                                     .tab_url = "https://a.example"}));
    // A null identity is accepted and gives the empty context, the same as a window of which
    // nothing is known.
    EXPECT_EQ(window_context_of(nullptr, std::nullopt), WindowContext{});
}

TEST(MatchFavorMenuRules, RulesThatFitTheWindowAndLeadToAFolder) {
    const std::vector<FavorRecord> favorites = {favorite("f1", true), favorite("f2", true),
                                                favorite("item", false, "f2")};
    FavorMenuConfigItem disabled = rule("notepad", "f1");
    disabled.is_enable = false;
    FavorMenuConfigItem titled = rule("", "f2");
    // The pattern is searched in the title with case ignored, so it fits the end of "notes.txt";
    // "^Docs" below asks for a title that starts with Docs and fails.
    titled.title_pattern = "\\.TXT$";
    FavorMenuConfigItem other_title = rule("", "f2");
    other_title.title_pattern = "^Docs";
    FavorMenuData data;
    // The three escaped bytes in rule 1 are the UTF-8 form of the full-width comma, so its list
    // splits into "word" and "notepad". The last escape ends before the n because n is no hex
    // digit; a name starting with a letter from a to f would be read into the escape.
    data.config_items = {
        disabled,                               // 0: disabled
        rule("word\xEF\xBC\x8Cnotepad", "f1"),  // 1: full-width list, names f1
        titled,                                 // 2: title fits (case ignored)
        other_title,                            // 3: title does not fit
        rule("notepad", "gone"),                // 4: names no record, a folder exists
        rule("notepad", "  "),                  // 5: blank id, default folder
        rule("notepad", "f1", "", "$=false"),   // 6: condition false
        rule("notepad", "f1", "docs"),          // 7: address rule, not a browser
    };
    const std::vector<FavorMenuConfigItem> matched =
        match_favor_menu_rules(data, window_context_of(&kEditorIdentity, std::nullopt), favorites);
    // Whole items are compared in their configured order, so a reordered result or a changed field
    // fails as well as a wrong choice.
    std::vector<FavorMenuConfigItem> expected = {data.config_items[1], data.config_items[2],
                                                 data.config_items[4], data.config_items[5]};
    EXPECT_EQ(matched, expected);
}

TEST(MatchFavorMenuRules, FolderLookupByIdAsStoredOrByTheDefaultFolder) {
    const WindowContext editor = window_context_of(&kEditorIdentity, std::nullopt);
    FavorMenuData data;
    // An empty process list fits any window, which leaves the folder id as the one difference
    // between these rules: one names a record, one names none, and one has a leading space.
    data.config_items = {rule("", "item"), rule("", "missing"), rule("", " item")};

    // Without favorites nothing is kept.
    EXPECT_TRUE(match_favor_menu_rules(data, editor, {}).empty());

    // Favorites but no folder: only the rule whose id (untrimmed) names a record.
    const std::vector<FavorRecord> items_only = {favorite("item", false)};
    const auto by_id = match_favor_menu_rules(data, editor, items_only);
    ASSERT_EQ(by_id.size(), 1u);
    // The record is a plain item and not a folder, yet the rule is kept: naming an existing record
    // is enough at this step.
    EXPECT_EQ(favor_menu_rule_folder_id(by_id[0]), "item");

    // An empty folder is still the default folder: every rule is kept.
    const std::vector<FavorRecord> with_folder = {favorite("item", false), favorite("f", true)};
    // "missing" and " item" name no record, so both fall back to the folder f, while "item" is
    // found directly; that makes 3.
    EXPECT_EQ(match_favor_menu_rules(data, editor, with_folder).size(), 3u);
}

TEST(MatchFavorMenuRules, BrowserAddressRules) {
    const std::vector<FavorRecord> favorites = {favorite("f", true)};
    FavorMenuData data;
    data.config_items = {rule("chrome", "f", "docs.example"), rule("chrome", "f", "mail")};
    // No address known: both pass.
    EXPECT_EQ(
        match_favor_menu_rules(data, window_context_of(&kChromeIdentity, std::nullopt), favorites)
            .size(),
        2u);
    // With the address only the rule it contains.
    const auto matched = match_favor_menu_rules(
        data, window_context_of(&kChromeIdentity, "https://docs.example/x"), favorites);
    // The assertion ends the test on a wrong size, because matched[0] below must not be read from
    // an empty vector.
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0].url_pattern, "docs.example");
}

// Debian's browsers by their executables' names: a rule for "firefox,firefox-esr" with an
// address asks the address of a firefox-esr window and shows its folder only where the address
// holds the text; a rule for any process with an address does the same for chromium.
TEST(MatchFavorMenuRules, DebiansBrowsersAreBrowsers) {
    const std::vector<FavorRecord> favorites = {favorite("f", true)};
    const WindowIdentity firefox{
        .process_name = "firefox-esr", .class_name = "Navigator", .title = "Docs — Mozilla"};
    const WindowIdentity chromium{
        .process_name = "chromium", .class_name = "Chromium", .title = "Docs - Chromium"};
    // The window pointers refer to the two local identities above, which live as long as the table
    // does.
    struct Case {
        const char* what;
        FavorMenuConfigItem rule;
        const WindowIdentity* window;
    };
    const std::vector<Case> cases = {
        {"firefox-esr", rule("firefox,firefox-esr", "f", "docs.example"), &firefox},
        {"chromium", rule("", "f", "docs.example"), &chromium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FavorMenuData data;
        data.config_items = {c.rule};
        // The context carries no address here, as when a caller has yet to decide whether to fetch
        // one. The matches that follow use a known address, once with the text in it and once
        // without.
        EXPECT_TRUE(favor_menu_rules_need_address(data, window_context_of(c.window, std::nullopt)));
        EXPECT_EQ(match_favor_menu_rules(
                      data, window_context_of(c.window, "https://docs.example/page"), favorites)
                      .size(),
                  1u);
        EXPECT_TRUE(match_favor_menu_rules(
                        data, window_context_of(c.window, "https://mail.example/"), favorites)
                        .empty());
    }
}

TEST(FavorMenuRulesNeedAddress, OnlyForABrowserWithAFittingUrlRule) {
    FavorMenuConfigItem disabled = rule("chrome", "f", "docs");
    disabled.is_enable = false;
    FavorMenuConfigItem other_class = rule("chrome", "f", "docs");
    // "^Mozilla" does not fit the class "Chrome_WidgetWin_1", so this rule cannot apply whatever
    // the address is and gives no reason to ask for it.
    other_class.class_name_pattern = "^Mozilla";
    const WindowContext chrome = window_context_of(&kChromeIdentity, std::nullopt);
    const WindowContext editor = window_context_of(&kEditorIdentity, std::nullopt);

    // Each false case differs from a needed address in a single point, so a failure names the
    // check that broke.
    struct Case {
        const char* what;
        std::vector<FavorMenuConfigItem> rules;
        WindowContext window;
        bool needed;
    };
    const std::vector<Case> cases = {
        {"browser, url rule", {rule("", "f", "docs")}, chrome, true},
        {"browser, rule without url", {rule("chrome", "f")}, chrome, false},
        {"browser, url rule disabled", {disabled}, chrome, false},
        {"browser, url rule of another class", {other_class}, chrome, false},
        {"browser, url rule of another process", {rule("firefox", "f", "docs")}, chrome, false},
        {"not a browser, url rule", {rule("", "f", "docs")}, editor, false},
    };
    for (const Case& c : cases) {
        FavorMenuData data;
        data.config_items = c.rules;
        EXPECT_EQ(favor_menu_rules_need_address(data, c.window), c.needed) << c.what;
    }
}

TEST(EvaluateFavorMenuConditions, EachDistinctTextOnceForRulesThatFit) {
    FavorMenuConfigItem other_title = rule("", "f", "", "$=check()");
    other_title.title_pattern = "^nothing-like-this$";
    FavorMenuConfigItem disabled = rule("", "f", "", "$=disabled()");
    disabled.is_enable = false;
    FavorMenuData data;
    data.config_items = {
        rule("", "f", "", "$=check()"),  // 0
        rule("", "f", "", "$=check()"),  // 1: same text, evaluated once
        other_title,                     // 2: same text, title does not fit: unchanged
        rule("", "f", "", "$=no()"),     // 3: false
        rule("", "f", "", "$=error()"),  // 4: undecided: unchanged
        rule("", "f", "", "$="),         // 5: no condition
        rule("", "f", "", "$=\nx"),      // 6: no condition
        disabled,                        // 7: disabled: never evaluated
    };
    // The counts show how often each text was evaluated, and the variables show what a condition
    // can refer to.
    std::map<std::string, int> calls;
    std::vector<Json> variables_seen;
    // The rules are rewritten in place: an answer of true or false becomes "$=true" or "$=false",
    // and an empty answer leaves the text as it was.
    evaluate_favor_menu_conditions(
        data, window_context_of(&kEditorIdentity, std::nullopt),
        [&](std::string_view expression, const Json& variables) -> std::optional<bool> {
            ++calls[std::string(expression)];
            variables_seen.push_back(variables);
            if (expression == "$=check()") {
                return true;
            }
            if (expression == "$=no()") {
                return false;
            }
            return std::nullopt;
        });
    // Eight rules lead to three calls: rule 1 shares the text of rule 0, and rules 2, 5, 6 and 7
    // ask for nothing.
    EXPECT_EQ(calls,
              (std::map<std::string, int>{{"$=check()", 1}, {"$=no()", 1}, {"$=error()", 1}}));
    ASSERT_FALSE(variables_seen.empty());
    // Comparing the dumped text fixes the order of the keys too, and shows that no address is
    // passed when none is known.
    EXPECT_EQ(variables_seen[0].dump(),
              R"({"procName":"notepad","className":"Notepad","title":"notes.txt"})");
    // Rule 2 keeps "$=check()" although the same text became true in rules 0 and 1: a result is
    // written to the rules that fit the window, not to every rule with that text.
    const std::vector<std::string> expressions = [&] {
        std::vector<std::string> texts;
        for (const auto& item : data.config_items) {
            texts.push_back(item.match_expression);
        }
        return texts;
    }();
    EXPECT_EQ(expressions, (std::vector<std::string>{"$=true", "$=true", "$=check()", "$=false",
                                                     "$=error()", "$=", "$=\nx", "$=disabled()"}));
}

}  // namespace
}  // namespace qm
