/*
 * Decides whether a target window satisfies one rule a user has written. match_window_rule runs
 * its tests in turn and returns at the first that fails, so the name list and the two PCRE2
 * searches come before the expression, which needs a JSON object and an evaluation. The helpers
 * share no state, and the deleters release the PCRE2 objects on each way out. A bad pattern or a
 * search cut short counts as no match, so the rule fails and no error is raised.
 */
#include "core/launcher/window_rules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>

#include "core/launcher/launcher_expressions.h"
#include "core/shell/process_names/desktop_programs.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/text.h"

namespace qm {
namespace {

// Bounds of one pattern search: patterns are the user's, texts another program's window.
constexpr std::uint32_t kMatchLimit = 100000;
// The match limit caps the work of a search and the depth limit its nested backtracking, so a
// pattern that backtracks heavily ends with an error code instead of stalling the caller.
constexpr std::uint32_t kDepthLimit = 10000;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

}  // namespace

bool is_browser_process(std::string_view process_name) {
    return is_browser_process_name(process_name);
}

bool process_list_contains(std::string_view names, std::string_view process_name) {
    for (const std::string_view listed : split_name_list(names)) {
        const std::string_view name = trim_unicode(listed);
        // An empty piece, as between two separators, must not count: it would equal an empty
        // process name.
        if (!name.empty() && equals_ascii_ci(name, process_name)) {
            return true;
        }
    }
    return false;
}

bool regex_matches_ignoring_case(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) {
        return true;
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Texts of other programs' windows may hold bytes that are not UTF-8: they never match a
    // character, and never stop the search.
    const std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
        PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
    if (!code) {
        return false;
    }
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(
        pcre2_match_context_create(nullptr));
    if (!data || !context) {
        return false;
    }
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    const int found = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                                  text.size(), 0, 0, data.get(), context.get());
    // A limit that was hit gives a negative code, just as a plain miss does.
    return found >= 0;
}

bool is_window_rule_expression(std::string_view expression) {
    // The length test comes first because it makes index 2 valid.
    return expression.size() > 2 && expression.starts_with("$=") && expression[2] != '\n';
}

Json build_window_context_json(const WindowContext& context) {
    Json variables = Json::object();
    variables["procName"] = context.process_name;
    variables["className"] = context.class_name;
    variables["title"] = context.title;
    return variables;
}

bool match_window_rule(const WindowRule& rule, const WindowContext& context) {
    // An empty text accepts any process, but ";" is not empty and names nobody, so it refuses them
    // all.
    if (!rule.process_names.empty() &&
        !process_list_contains(rule.process_names, context.process_name)) {
        return false;
    }
    if (!regex_matches_ignoring_case(rule.class_pattern, context.class_name) ||
        !regex_matches_ignoring_case(rule.title_pattern, context.title)) {
        return false;
    }
    if (is_window_rule_expression(rule.expression)) {
        // Only a boolean can fail the rule, so the clipboard text behind "[cliptext]" (always a
        // text) cannot change the outcome and is not read.
        const std::optional<Json> value = evaluate_local_expression(
            rule.expression, build_window_context_json(context), [] { return std::string(); });
        if (value && value->is_boolean() && !value->get<bool>()) {
            return false;
        }
    }
    if (!is_browser_process(context.process_name)) {
        return rule.url_text.empty();
    }
    // An unknown address lets the rule pass, so a caller that relies on the address test must fill
    // tab_url first.
    if (!context.tab_url || rule.url_text.empty()) {
        return true;
    }
    return context.tab_url->find(rule.url_text) != std::string::npos;
}

}  // namespace qm
