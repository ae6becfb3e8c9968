#pragma once
// Window rules: a rule describes a target window by process names, a class pattern, a title
// pattern, a text the browser tab's address must contain and an optional launcher expression;
// match_window_rule tests one rule against the window the rules are applied to. Pure: the
// launcher is never asked here, and every pattern is compiled when it is tested.

#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// The target window as rules see it.
struct WindowContext {
    std::string process_name;  // the executable name, without an extension
    std::string class_name;
    std::string title;
    // The current browser tab's address; present only when the launcher was asked and answered.
    std::optional<std::string> tab_url;

    bool operator==(const WindowContext&) const = default;
};

// The fields of a rule the test reads (whether the rule is enabled is its holder's business).
struct WindowRule {
    std::string process_names;  // a user's name list; empty: any process
    std::string class_pattern;  // regular expression; empty: any class
    std::string title_pattern;  // regular expression; empty: any title
    std::string url_text;       // the tab address must contain it; empty: no address test
    std::string expression;     // an optional launcher expression (see is_window_rule_expression)

    bool operator==(const WindowRule&) const = default;
};

// Whether the process is one of the browsers the address test knows: the desktop's one table
// (is_browser_process_name: "firefox-esr", "chromium", "chrome", ...), compared whole, ASCII
// letters without case: "Chrome" is one, "chrome.exe" is not.
bool is_browser_process(std::string_view process_name);

// Whether one of the names of the list (split_name_list: the names between ",", ";", "，", "；",
// each trimmed) equals the process name whole, ASCII letters without case; false for a list
// without names.
bool process_list_contains(std::string_view names, std::string_view process_name);

// Whether the pattern, compiled as a Perl-style regular expression with case-insensitive
// matching, matches somewhere in the text (unanchored). An empty pattern matches every text; a
// pattern that does not compile, or whose search gives up at the engine's limits, gives false.
bool regex_matches_ignoring_case(std::string_view pattern, std::string_view text);

// Whether a rule's expression text is a condition: longer than two bytes, beginning with "$="
// and with a third byte that is not a line feed.
bool is_window_rule_expression(std::string_view expression);

// The variables of the window for expressions: {"procName", "className", "title"}, in this
// order.
Json build_window_context_json(const WindowContext& context);

// The rule's test, stopping at the first part that fails: the process list (when not empty),
// the class and title patterns, the condition (evaluated by the program alone: the boolean
// false fails the rule; true, any other value, or an expression only the launcher could
// evaluate lets it pass), then the address: a window of a process that is not a browser passes
// only a rule without an address text; a browser window passes when no tab address is known or
// the rule has no address text, else when the address contains the text (case counts).
bool match_window_rule(const WindowRule& rule, const WindowContext& context);

}  // namespace qm
