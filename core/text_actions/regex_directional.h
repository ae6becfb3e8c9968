#pragma once
// The directional executor of the replace actions' dialect: a backtracking matcher over the
// dialect's tree for what neither engine runs (balancing groups, conditionals and group tests,
// captures inside look-arounds, groups sharing a number, back-references under ECMAScript
// rules), and for right-to-left matching of those patterns. It walks the text it is given only;
// a right-to-left program was compiled from the mirrored tree and is run over the text reversed
// character by character. Work is bounded by a step budget, a clock and a cap on saved states.
//
// Leaves (empty, any character, assertions, literals, classes) are matched directly over spans
// of their known width; assertions look at the characters around the span.
//
// A run is driven by an explicit continuation stack (the work still to do) and an explicit
// stack of saved states (the choices still open), so a long text never deepens the native
// stack; only nested runs (look-arounds, atomic groups, conditions) recurse, once per nesting
// level of the tree. Captures live in the persistent stacks of regex_capture_stack, so a saved
// state is a copy of the slot table and the continuation, never of the captured text.
//
// Texts are UTF-8. Under right-to-left matching the walked text must decode into the same
// characters as the reversal of the unreversed text does (true for valid UTF-8), since every
// capture endpoint is looked up in the position table of the unreversed text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_actions/regex_capture_stack.h"
#include "core/text_actions/regex_captures.h"
#include "core/text_actions/regex_mask.h"
#include "core/text_actions/regex_messages.h"
#include "core/text_actions/regex_tree.h"
#include "core/text_actions/text_action_budget.h"
#include "core/util/expected.h"

namespace qm {

inline constexpr RegexMessage kStepLimitText{
    "正则匹配超过执行限制，已停止替换。",
    "The regular expression went over its step limit; nothing was replaced."};
inline constexpr RegexMessage kBacktrackLimitText{
    "正则匹配超过回溯限制，已停止替换。",
    "The regular expression went over its backtracking limit; nothing was replaced."};
inline constexpr RegexMessage kMissingBalancingGroupPrefix{"平衡组引用的分组不存在：",
                                                           "The balancing group names no group: "};
inline constexpr RegexMessage kMissingConditionGroupPrefix{
    "条件组引用的分组不存在：", "The conditional group names no group: "};

// The budgets of one search: steps of all its runs together, the clock (read every
// kDirectionalClockInterval steps) and the saved states of each single run.
inline constexpr std::uint64_t kDirectionalStepBudget = 1000000;
inline constexpr std::uint64_t kDirectionalClockInterval = 1024;
inline constexpr std::chrono::seconds kDirectionalTimeBudget{2};
inline constexpr std::size_t kDirectionalSavedStateCap = 16384;

struct ProgramNode;  // defined by the executor

struct DirectionalProgram {
    // Group slots of a run; every slot the program names is below it.
    std::size_t slot_count = 0;
    std::shared_ptr<const ProgramNode> root;
    bool right_to_left = false;
    bool ecmascript = false;
    bool culture_invariant = false;
};

// The program of a renumbered tree. `options` supplies RightToLeft, ECMAScript and
// CultureInvariant; `table` and `captures` resolve references by number and by name. Under
// RightToLeft the leaves are mirrored (text start and end swap, line start and end swap, a
// literal's characters reversed) for the reversed text. Fails with kUnsupportedAssertionText
// for \Z, \<, \> and line assertions that treat CR LF as one line end, with
// kMissingBalancingGroupPrefix / kMissingBackReferencePrefix / kMissingConditionGroupPrefix + the
// text as written for a reference to no group. A condition naming no group tests its own name
// as literal text.
Expected<DirectionalProgram, std::string> compile_directional(const DialectExpr& expr,
                                                              RegexOptions options,
                                                              const GroupTable& table,
                                                              const CaptureList& captures);

// Shared by one search and every nested run inside it. The caller makes a fresh one (steps 0,
// the clock read just before) for each search; `store` holds that search's capture stacks.
// `run`, when set, is the budget of the whole text action, ticked once per step.
struct MatchBudget {
    std::uint64_t steps = 0;
    CaptureStore* store = nullptr;
    std::chrono::steady_clock::time_point start;
    TextActionBudget* run = nullptr;
};

// The result of a run that matched: the final group slots and the end position.
struct DirectionalRunMatch {
    std::vector<CaptureSlot> slots;
    std::size_t end = 0;
};

// One run of `node` at byte `position` (a character boundary of `text`) with the given slots
// (program.slot_count of them). `backward_sequence` takes a Concat's children last to first;
// it also walks the text backward unless the program is right-to-left (whose reversed text is
// walked forward by the top-level run). The top-level call passes the root, all slots unset and
// backward_sequence = program.right_to_left. Gives the match, none, or the error that ends the
// whole search (kStepLimitText, kBacktrackLimitText, kInvalidCaptureRangeText, the run budget's
// time limit text).
Expected<std::optional<DirectionalRunMatch>, std::string> run_directional(
    const DirectionalProgram& program, const ProgramNode& node, std::string_view text,
    std::vector<CaptureSlot> slots, std::size_t position, bool backward_sequence,
    MatchBudget& budget);

// A match of one search: its byte span in the searched text and, per slot, the bytes of the
// group's final capture (slot 0 the match itself; none for a group without capture).
struct DirectionalSearchMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::optional<CaptureByteRange>> groups;
};

// One search: tries every character boundary from `from` to the end of `text` included as the
// start and gives the first match, or none. `store` holds the position table of the unreversed
// text (PositionTable::of_text with the program's right_to_left) and is reused by every search
// of that text; each search empties its nodes and begins with a fresh step budget and clock, and
// every step also spends from the text action's budget `run`. An executor error ends the search
// with its text.
Expected<std::optional<DirectionalSearchMatch>, std::string> search_directional(
    const DirectionalProgram& program, std::string_view text, std::size_t from, CaptureStore& store,
    TextActionBudget& run);

// The position `n` characters further on (backward: toward offset 0), none when the text ends
// (or begins) first. Characters are those the forward decoding of the text gives, malformed
// sequences included, so stepping back lands on the boundaries stepping forward meets.
std::optional<std::size_t> step_characters(std::string_view text, std::size_t position,
                                           std::size_t n, bool backward);

// Same number of characters and each pair folds to the same character: its lower-case mapping
// when that is one character, else itself; unless `culture_invariant`, I, i and U+0130 all fold
// to i.
bool equals_ignore_case(std::string_view a, std::string_view b, bool culture_invariant);

}  // namespace qm
