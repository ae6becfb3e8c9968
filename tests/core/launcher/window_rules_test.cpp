#include "core/launcher/window_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(IsBrowserProcess, KnowsTheBrowsersByWholeNameIgnoringAsciiCase) {
    // Debian's browsers by their executables' names, beside the names stored rules carry.
    for (const char* name : {"firefox-esr", "chromium", "firefox-bin", "vivaldi-bin", "chrome",
                             "CHROME", "msedge", "Firefox", "vivaldi", "360se", "360chrome",
                             "360ChromeX"}) {
        EXPECT_TRUE(is_browser_process(name)) << name;
    }
    for (const char* name :
         {"chrome.exe", "chromium-browser-helper", "", " chrome", "edge", "360", "xterm"}) {
        EXPECT_FALSE(is_browser_process(name)) << name;
    }
}

TEST(ProcessListContains, SplitsAtAsciiAndFullWidthSeparatorsAndTrims) {
    struct Case {
        std::string list;
        std::string name;
        bool contained;
    };
    const std::vector<Case> cases = {
        {"notepad,chrome", "Chrome", true},
        {"notepad, chrome ", "chrome", true},
        {"notepad;chrome", "CHROME", true},
        {"notepad\xEF\xBC\x8C"
         "chrome",
         "chrome", true},  // full-width comma
        {"notepad\xEF\xBC\x9B"
         "chrome",
         "chrome", true},  // full-width semicolon
        {"\xE3\x80\x80"
         "chrome\xE3\x80\x80",
         "chrome", true},                      // ideographic spaces trimmed
        {"notepad\nchrome", "chrome", false},  // a line break is no separator
        {"chromium", "chrome", false},         // whole names only
        {"chrome.exe", "chrome", false},
        {"", "chrome", false},
        {",;", "", false},  // a list without names contains nothing, not even the empty name
        {" , ", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(process_list_contains(c.list, c.name), c.contained) << c.list << " / " << c.name;
    }
}

TEST(RegexMatchesIgnoringCase, UnanchoredCaseBlindAndFalseForBadPatterns) {
    struct Case {
        std::string pattern;
        std::string text;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"", "anything", true},
        {"", "", true},
        {"notepad", "MyNotePadWindow", true},
        {"^Chrome_Widget", "chrome_widgetwin_1", true},
        {"^Widget", "Chrome_WidgetWin_1", false},
        {".*Editor$", "Text Editor", true},
        {"Edit(or|ing)", "Editing - doc.txt", true},
        {"[unclosed", "[unclosed", false},
        {"(", "(", false},
        {"ÄRGER", "ärger im Büro", true},  // case folding beyond ASCII
        {"abc",
         "x\xFF"
         "abc",
         true},  // bytes that are not UTF-8 do not stop the search
        {"(a+)+$", std::string(40, 'a') + "b", false},  // runaway backtracking gives up: false
    };
    for (const Case& c : cases) {
        EXPECT_EQ(regex_matches_ignoring_case(c.pattern, c.text), c.matches)
            << c.pattern << " / " << c.text;
    }
}

TEST(BuildWindowContextJson, HoldsTheThreeVariablesInOrder) {
    const Json variables = build_window_context_json({.process_name = "chrome",
                                                      .class_name = "Chrome_WidgetWin_1",
                                                      .title = "Docs",
                                                      .tab_url = "https://example.com"});
    EXPECT_EQ(variables.dump(),
              R"({"procName":"chrome","className":"Chrome_WidgetWin_1","title":"Docs"})");
}

TEST(IsWindowRuleExpression, NeedsDollarEqualsAndAThirdByteThatIsNoLineFeed) {
    EXPECT_TRUE(is_window_rule_expression("$=true"));
    EXPECT_TRUE(is_window_rule_expression("$= x"));
    EXPECT_FALSE(is_window_rule_expression("$="));
    EXPECT_FALSE(is_window_rule_expression("$=\nfalse"));
    EXPECT_FALSE(is_window_rule_expression("$$false"));
    EXPECT_FALSE(is_window_rule_expression("false"));
}

const WindowContext kEditor{.process_name = "notepad", .class_name = "Notepad", .title = "a.txt"};
const WindowContext kChromeNoUrl{
    .process_name = "chrome", .class_name = "Chrome_WidgetWin_1", .title = "Docs"};
const WindowContext kChromeDocs{.process_name = "Chrome",
                                .class_name = "Chrome_WidgetWin_1",
                                .title = "Docs",
                                .tab_url = "https://docs.example.com/page"};

TEST(MatchWindowRule, EachPartOfTheRule) {
    struct Case {
        const char* what;
        WindowRule rule;
        WindowContext window;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"empty rule, editor", {}, kEditor, true},
        {"empty rule, browser", {}, kChromeDocs, true},
        {"process fits", {.process_names = "word, Notepad"}, kEditor, true},
        {"process does not fit", {.process_names = "word"}, kEditor, false},
        {"process with extension", {.process_names = "notepad.exe"}, kEditor, false},
        {"browser in full-width list",
         {.process_names = "x\xEF\xBC\x8C"
                           "chrome"},
         kChromeDocs,
         true},
        {"class part, other case", {.class_pattern = "widgetwin"}, kChromeDocs, true},
        {"class does not fit", {.class_pattern = "^Notepad$"}, kChromeDocs, false},
        {"class does not compile", {.class_pattern = "Chrome[Widget"}, kChromeDocs, false},
        {"title fits", {.title_pattern = "\\.txt$"}, kEditor, true},
        {"title does not fit", {.title_pattern = "\\.doc$"}, kEditor, false},
        {"condition false", {.expression = "$=false"}, kEditor, false},
        {"condition false among blanks", {.expression = "$=  false "}, kEditor, false},
        {"condition true", {.expression = "$=true"}, kEditor, true},
        {"condition for the launcher",
         {.expression = "$={procName}.StartsWith(\"x\")"},
         kEditor,
         true},
        {"condition of a variable", {.expression = "$={procName}"}, kEditor, true},
        {"condition after a line break", {.expression = "$=\nfalse"}, kEditor, true},
        {"the stored default condition", {.expression = "$="}, kEditor, true},
        {"address rule, not a browser",
         {.process_names = "notepad", .url_text = "docs"},
         kEditor,
         false},
        {"address rule, browser without address", {.url_text = "docs"}, kChromeNoUrl, true},
        {"address rule, address contains it", {.url_text = "docs.example"}, kChromeDocs, true},
        {"address rule, case counts", {.url_text = "DOCS"}, kChromeDocs, false},
        {"address rule, address lacks it", {.url_text = "mail"}, kChromeDocs, false},
        {"address rule, empty address",
         {.url_text = "docs"},
         WindowContext{.process_name = "firefox", .tab_url = ""},
         false},
        {"address equal to the text",
         {.url_text = "https://docs.example.com/page"},
         kChromeDocs,
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_window_rule(c.rule, c.window), c.matches) << c.what;
    }
}

}  // namespace
}  // namespace qm
