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
#include "core/text_actions/regex_tree.h"
#include "core/util/expected.h"

namespace qm {

inline constexpr std::string_view kStepLimitText = "正则匹配超过执行限制，已停止替换。";
inline constexpr std::string_view kBacktrackLimitText = "正则匹配超过回溯限制，已停止替换。";
inline constexpr std::string_view kMissingBalancingGroupPrefix = "平衡组引用的分组不存在：";
inline constexpr std::string_view kMissingConditionGroupPrefix = "条件组引用的分组不存在：";

struct ProgramNode;  // defined by the executor

struct DirectionalProgram {
    std::size_t slot_count = 0;
    std::shared_ptr<const ProgramNode> root;
    bool right_to_left = false;
    bool ecmascript = false;
    bool culture_invariant = false;
};

// The program of a renumbered tree. `options` supplies RightToLeft, ECMAScript and
// CultureInvariant; `table` and `captures` resolve references by number and by name.
Expected<DirectionalProgram, std::string> compile_directional(const DialectExpr& expr,
                                                              RegexOptions options,
                                                              const GroupTable& table,
                                                              const CaptureList& captures);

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
// of that text; each search begins with a fresh step budget and clock. An executor error ends the
// search with its text.
Expected<std::optional<DirectionalSearchMatch>, std::string> search_directional(
    const DirectionalProgram& program, std::string_view text, std::size_t from,
    CaptureStore& store);

// The position `n` characters further on (backward: toward offset 0), none when the text ends
// (or begins) first.
std::optional<std::size_t> step_characters(std::string_view text, std::size_t position,
                                           std::size_t n, bool backward);

// Same number of characters and each pair folds to the same character: its lower-case mapping
// when that is one character, else itself; unless `culture_invariant`, I, i and U+0130 all fold
// to i.
bool equals_ignore_case(std::string_view a, std::string_view b, bool culture_invariant);

}  // namespace qm
