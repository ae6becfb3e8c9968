#pragma once
// The find-and-replace text action: a plain text or a pattern of the dialect (.NET syntax and
// option bits) found in the input and every match replaced. The driver of the dialect: it reads
// the action's data, checks the option bits, compiles the pattern (the automaton engine when it
// can, else the full translation to the backtracking engine or the directional executor), runs
// the search loop (also from right to left) and assembles the output.

#include <memory>
#include <string>
#include <string_view>

#include "core/text_actions/regex_mask.h"
#include "core/text_actions/regex_messages.h"
#include "core/text_actions/regex_pattern.h"
#include "core/text_actions/text_action_budget.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

inline constexpr RegexMessage kEmptyFindText{"查找内容不能为空。", "Enter the text to find."};
// kEmptyFindText in the UI language: the plain-mode refusal of an empty find text.
inline std::string empty_find_text() {
    return kEmptyFindText.text();
}

// The output of the action with data `data` (an object with "Pattern", "EscapePattern",
// "ReplaceMent", "EscapeReplaceMent", "UseRegex", "Options"; anything else counts as an empty
// object) on `input`, or the first error's text; no partial output. The run spends from
// `budget`, the budget of its input unless one is given: every match and every step of the
// directional executor tick its clock, the backtracking engine reads it between stretches of
// start positions, and an output that would outgrow its cap ends the run before it is built.
Expected<std::string, std::string> run_single_replace_action(const Json& data,
                                                             std::string_view input);
Expected<std::string, std::string> run_single_replace_action(const Json& data,
                                                             std::string_view input,
                                                             TextActionBudget& budget);

// The compiled form of a pattern as written (before the class pass) under `options`, from the
// process's cache of recently used patterns when it is there (a compiled pattern never changes,
// so runs share it), else compiled and kept. Failures are not kept.
Expected<std::shared_ptr<const CompiledPattern>, std::string> compiled_replace_pattern(
    std::string_view pattern, RegexOptions options);

// With `enabled` and a non-empty text: backslash + "r" -> CR, then backslash + "n" -> LF, then
// backslash + "t" -> TAB, each a plain replace over the whole text; otherwise the text as it is.
std::string unescape_action_text(std::string_view text, bool enabled);

}  // namespace qm
