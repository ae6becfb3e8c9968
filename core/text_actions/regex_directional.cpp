/*
 * Compiles a dialect expression tree into a tree of ProgramNode and runs it over UTF-8 text by
 * backtracking, in either direction. The compiler resolves group references to slots and mirrors
 * the leaves of a right-to-left program, which therefore fits text whose characters stand in
 * reverse order. search_directional tries one start after another, and each try is a
 * DirectionalRunner working through a stack of frames, with whole saved states to fall back on.
 * Look-arounds, atomic groups and conditions start a nested runner with its own stacks. All runs
 * of one search share the step and time budget and the capture store.
 */
#include "core/text_actions/regex_directional.h"

#include "core/text_actions/regex_code_points.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

#include "core/text_actions/regex_advanced.h"
#include "core/util/utf.h"

namespace qm {

// One node of a compiled program. Each node owns its children; a program is immutable once
// compiled and may be run any number of times, from any number of threads.
struct ProgramNode {
    enum class Kind {
        Leaf,
        Concat,
        Alternation,
        Capture,
        Balancing,
        LookAround,
        Repeat,
        Atomic,
        BackReference,
        GroupTest,
        Conditional,
    };
    Kind kind = Kind::Leaf;
    // Leaf: mirrored already for a right-to-left program.
    RegexLeaf leaf;
    // Leaf: the number of characters it matches.
    std::size_t width = 0;
    // Leaf, case-insensitive literal: its characters folded.
    std::vector<char32_t> folded;
    // The runner relies on the number of children without checking it: one for Capture, Balancing,
    // LookAround, Repeat and Atomic, and three for Conditional (condition, yes, no). The compiler
    // fills gaps with empty leaves. Concat and Alternation may have none.
    std::vector<ProgramNode> children;
    // Capture, BackReference, GroupTest: the group; Balancing: the group it pops.
    std::size_t slot = 0;
    // Balancing: the group that receives the interval, if any.
    std::optional<std::size_t> own_slot;
    // LookAround.
    bool behind = false;
    bool negative = false;
    // Repeat.
    std::uint64_t minimum = 0;
    // Holds kRegexUnbounded for a loop without an upper limit; the runner tests for that value and
    // does not count it down.
    std::uint64_t maximum = 0;
    bool greedy = true;
    // BackReference.
    bool ignore_case = false;
};

namespace {

using DirectionalClock = std::chrono::steady_clock;

std::unexpected<std::string> directional_error(std::string_view text) {
    return std::unexpected(std::string(text));
}

// Counts by the same decoding that step_characters moves by, so a width taken here covers the same
// characters when the runner steps over the text.
std::size_t directional_character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_utf8_at(text, at).length) {
        ++count;
    }
    return count;
}

// The start of the character that ends at `position` (> 0): the farthest candidate whose forward
// decoding ends exactly there. Every byte after a character's first is a continuation byte,
// which decodes alone, so a farther candidate that reaches `position` is the real start.
std::size_t directional_previous_boundary(std::string_view text, std::size_t position) {
    for (std::size_t at = position >= 4 ? position - 4 : 0; at < position; ++at) {
        if (decode_utf8_at(text, at).length == position - at) {
            return at;
        }
    }
    // Reached when `position` cuts through a character, so that no candidate ends there: with the
    // bytes C3 A9 and position 1, the character at 0 has length 2, not 1. Going back one byte
    // still makes progress, so loops that walk backward end.
    return position - 1;
}

// The simple lower-case mapping that equals_ignore_case folds by: the full mapping when it is
// one character, else the character itself.
char32_t directional_lower_case(char32_t c, bool culture_invariant) {
    // Without CultureInvariant, `I`, `i` and U+0130 count as one letter. With it, U+0130 goes
    // through the mapping below, which gives two units (`i` and a combining dot) that are no
    // surrogate pair, so the character stays itself and differs from `i`.
    if (!culture_invariant && (c == U'I' || c == U'i' || c == 0x130)) {
        return U'i';
    }
    if (c < 0x80) {
        return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
    }
    char16_t source[2];
    int32_t source_length = 1;
    if (c > 0xFFFF) {
        source[0] = high_surrogate_of(c);
        source[1] = low_surrogate_of(c);
        source_length = 2;
    } else {
        source[0] = static_cast<char16_t>(c);
    }
    char16_t mapped[8];
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale name selects ICU's root locale, so the result does not depend on the locale
    // of the process. A mapping that does not fit the buffer sets a failure status and leaves the
    // character unchanged.
    const int32_t length = u_strToLower(mapped, 8, source, source_length, "", &status);
    if (U_FAILURE(status)) {
        return c;
    }
    if (length == 1 && !is_surrogate(mapped[0])) {
        return mapped[0];
    }
    if (length == 2 && is_high_surrogate(mapped[0]) && is_low_surrogate(mapped[1])) {
        return combine_surrogates(mapped[0], mapped[1]);
    }
    return c;
}

// Two texts with the same number of characters, each pair equal after `fold`.
template <class Fold>
bool directional_equal_folded(std::string_view a, std::string_view b, Fold fold) {
    // The two offsets advance separately because equal characters may differ in byte length: `k`
    // takes one byte and U+212A three, yet both fold to `k`. The result is true only if both texts
    // end together, so a prefix does not match and two empty texts do.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const Utf8Char x = decode_utf8_at(a, i);
        const Utf8Char y = decode_utf8_at(b, j);
        if (fold(x.code_point) != fold(y.code_point)) {
            return false;
        }
        i += x.length;
        j += y.length;
    }
    return i == a.size() && j == b.size();
}

// The literal's characters in reverse order, each character's bytes kept as they are.
std::string directional_reversed_characters(std::string_view text) {
    // Whole characters are moved, not bytes, so the result is still valid UTF-8 for valid input:
    // `aé` (61 C3 A9) becomes C3 A9 61.
    std::string out;
    out.reserve(text.size());
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = directional_previous_boundary(text, end);
        out.append(text.substr(start, end - start));
        end = start;
    }
    return out;
}

// Accepts ASCII digits only, and an empty text is not a number, so an empty reference is looked up
// as a name.
bool directional_is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> directional_parse_number(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value cannot wrap. After 1844674407370955161 the digit
        // 5 still fits and gives the largest 64-bit value, while for the digit 6 the limit drops
        // to 1844674407370955160 and the number is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Turns the expression tree into program nodes by recursion and finds the number of slots on the
// way. It keeps references to the group table and the capture list, so both must outlive it. The
// first error ends the compilation and is passed up unchanged.
class DirectionalCompiler {
public:
    DirectionalCompiler(bool right_to_left, const GroupTable& table, const CaptureList& captures)
        : right_to_left_(right_to_left), table_(table), captures_(captures) {}

    std::size_t slot_count() const { return slot_count_; }

    Expected<ProgramNode, std::string> compile(const DialectExpr& expr) {
        ProgramNode node;
        switch (expr.kind) {
            case DialectExpr::Kind::Leaf:
                return compile_leaf(expr.leaf);
            case DialectExpr::Kind::Concat:
                node.kind = ProgramNode::Kind::Concat;
                QM_TRY(compile_children(expr, node));
                return node;
            case DialectExpr::Kind::Alternation:
                node.kind = ProgramNode::Kind::Alternation;
                QM_TRY(compile_children(expr, node));
                return node;
            case DialectExpr::Kind::Capture:
                node.kind = ProgramNode::Kind::Capture;
                node.slot = note_slot(expr.slot);
                QM_TRY(compile_single_child(expr, node));
                return node;
            case DialectExpr::Kind::Balancing: {
                // The popped group must exist at compile time. Whether it holds a capture is a
                // separate question, which balancing_end answers at run time.
                const auto other = resolve(expr.text);
                if (!other) {
                    return std::unexpected(kMissingBalancingGroupPrefix.text() + expr.text);
                }
                node.kind = ProgramNode::Kind::Balancing;
                node.slot = *other;
                if (expr.own_slot) {
                    node.own_slot = note_slot(*expr.own_slot);
                }
                QM_TRY(compile_single_child(expr, node));
                return node;
            }
            case DialectExpr::Kind::LookAround:
                node.kind = ProgramNode::Kind::LookAround;
                // Only the side and the sign of the look-around are stored. The direction of
                // stepping also depends on the direction of the program, so the runner works it
                // out.
                node.behind = expr.look == LookAroundKind::Behind ||
                              expr.look == LookAroundKind::NegativeBehind;
                node.negative = expr.look == LookAroundKind::NegativeAhead ||
                                expr.look == LookAroundKind::NegativeBehind;
                QM_TRY(compile_single_child(expr, node));
                return node;
            case DialectExpr::Kind::Repeat:
                node.kind = ProgramNode::Kind::Repeat;
                node.minimum = expr.minimum;
                node.maximum = expr.maximum;
                node.greedy = expr.greedy;
                QM_TRY(compile_single_child(expr, node));
                return node;
            case DialectExpr::Kind::Atomic:
                node.kind = ProgramNode::Kind::Atomic;
                QM_TRY(compile_single_child(expr, node));
                return node;
            case DialectExpr::Kind::BackReference: {
                const auto slot = resolve(expr.text);
                if (!slot) {
                    return std::unexpected(kMissingBackReferencePrefix.text() + expr.text);
                }
                node.kind = ProgramNode::Kind::BackReference;
                node.slot = *slot;
                node.ignore_case = expr.ignore_case;
                return node;
            }
            case DialectExpr::Kind::GroupTest:
                return compile_group_test(expr);
            case DialectExpr::Kind::Conditional:
                node.kind = ProgramNode::Kind::Conditional;
                // Always produces three children, since the runner picks them by index. In a
                // conditional written without a no-branch the third is an empty leaf, which
                // succeeds without moving, so a failed condition does not fail the match by
                // itself.
                for (std::size_t i = 0; i < 3; ++i) {
                    if (i < expr.children.size()) {
                        QM_ASSIGN_OR_RETURN(ProgramNode child, compile(expr.children[i]));
                        node.children.push_back(std::move(child));
                    } else {
                        node.children.push_back(ProgramNode{});  // an empty leaf
                    }
                }
                return node;
        }
        return directional_error(kUnsupportedStructureText.text());
    }

private:
    // A slot named by the tree; the slot count grows to hold it.
    std::size_t note_slot(std::size_t slot) {
        // The runner indexes its slot vector without a bounds check, so each slot stored in a node
        // has to pass through here. Slot 4, for example, raises the count to at least 5.
        slot_count_ = std::max(slot_count_, slot + 1);
        return slot;
    }

    Expected<void, std::string> compile_children(const DialectExpr& expr, ProgramNode& node) {
        node.children.reserve(expr.children.size());
        for (const DialectExpr& child : expr.children) {
            QM_ASSIGN_OR_RETURN(ProgramNode compiled, compile(child));
            node.children.push_back(std::move(compiled));
        }
        return {};
    }

    // The one child of a group-like node; a node without child gets the empty leaf.
    Expected<void, std::string> compile_single_child(const DialectExpr& expr, ProgramNode& node) {
        if (expr.children.empty()) {
            node.children.push_back(ProgramNode{});
            return {};
        }
        QM_ASSIGN_OR_RETURN(ProgramNode child, compile(expr.children.front()));
        node.children.push_back(std::move(child));
        return {};
    }

    Expected<ProgramNode, std::string> compile_leaf(const RegexLeaf& written) {
        ProgramNode node;
        node.leaf = written;
        RegexLeaf& leaf = node.leaf;
        switch (leaf.kind) {
            case RegexLeaf::Kind::Empty:
                break;
            case RegexLeaf::Kind::AnyCharacter:
            case RegexLeaf::Kind::Class:
                node.width = 1;
                break;
            case RegexLeaf::Kind::Literal:
                if (right_to_left_) {
                    // The reversal has to come before the folding below, so that `folded` lists
                    // the characters in the order in which they stand in the reversed text. For
                    // `ab` in a right-to-left program both forms read `ba`.
                    leaf.text = directional_reversed_characters(leaf.text);
                }
                node.width = directional_character_count(leaf.text);
                if (leaf.ignore_case) {
                    for (std::size_t at = 0; at < leaf.text.size();) {
                        const Utf8Char c = decode_utf8_at(leaf.text, at);
                        node.folded.push_back(fold_regex_case(c.code_point));
                        at += c.length;
                    }
                }
                break;
            case RegexLeaf::Kind::Assertion:
                QM_TRY(mirror_assertion(leaf));
                break;
        }
        return node;
    }

    // In reversed text the start and the end change places, so those assertions are swapped. Word
    // boundaries compare their two sides symmetrically and need no change. Line assertions with
    // `crlf` and the three kinds at the end are refused here, which is why assertion_holds has no
    // test for them.
    Expected<void, std::string> mirror_assertion(RegexLeaf& leaf) const {
        using A = RegexAssertionKind;
        switch (leaf.assertion) {
            case A::StartText:
            case A::EndText:
                if (right_to_left_) {
                    leaf.assertion = leaf.assertion == A::StartText ? A::EndText : A::StartText;
                }
                return {};
            case A::StartLine:
            case A::EndLine:
                if (leaf.crlf) {
                    return directional_error(kUnsupportedAssertionText.text());
                }
                if (right_to_left_) {
                    leaf.assertion = leaf.assertion == A::StartLine ? A::EndLine : A::StartLine;
                }
                return {};
            case A::WordBoundary:
            case A::NotWordBoundary:
                return {};
            case A::EndTextBeforeFinalLineFeed:
            case A::StartWord:
            case A::EndWord:
                break;
        }
        return directional_error(kUnsupportedAssertionText.text());
    }

    Expected<ProgramNode, std::string> compile_group_test(const DialectExpr& expr) {
        ProgramNode node;
        if (directional_is_digits(expr.text)) {
            const auto number = directional_parse_number(expr.text);
            // A number too large for 64 bits is treated like an unknown group, so both give the
            // same error. Unlike a name, a number has no literal reading to fall back on.
            const auto found = number ? table_.numbers.find(*number) : table_.numbers.end();
            if (found == table_.numbers.end()) {
                return std::unexpected(kMissingConditionGroupPrefix.text() + expr.text);
            }
            node.kind = ProgramNode::Kind::GroupTest;
            node.slot = note_slot(found->second);
            return node;
        }
        if (const auto slot = resolve_name(expr.text)) {
            node.kind = ProgramNode::Kind::GroupTest;
            node.slot = *slot;
            return node;
        }
        // No group of that name: the condition tests whether the name itself stands at the
        // position.
        RegexLeaf literal;
        if (!expr.text.empty()) {
            literal.kind = RegexLeaf::Kind::Literal;
            literal.text = expr.text;
            literal.ignore_case = expr.ignore_case;
        }
        // Going through compile_leaf gives the literal the usual reversal and folding. With no
        // group `ab`, the condition in `(?(ab)x|y)` looks for the text `ab`; the Conditional node
        // drops the end of that run, so the text is tested but not consumed. An empty name leaves
        // an empty leaf, a condition that succeeds.
        return compile_leaf(literal);
    }

    // A group number (ASCII digits) through the number map, anything else as a name.
    std::optional<std::size_t> resolve(std::string_view text) {
        // Text made of digits is looked up only as a number and does not fall back to a name. An
        // unknown or overflowing number gives no slot, and the caller turns that into its own
        // error.
        if (directional_is_digits(text)) {
            const auto number = directional_parse_number(text);
            if (!number) {
                return std::nullopt;
            }
            const auto found = table_.numbers.find(*number);
            if (found == table_.numbers.end()) {
                return std::nullopt;
            }
            return note_slot(found->second);
        }
        return resolve_name(text);
    }

    // The slot of the first capture-list entry of that name, as its group's owner.
    std::optional<std::size_t> resolve_name(std::string_view name) {
        for (std::size_t i = 0; i < captures_.size(); ++i) {
            if (captures_[i] && *captures_[i] == name) {
                // If a name occurs more than once, the first entry decides. An entry beyond the
                // end of the owner list counts as its own owner.
                return note_slot(i < table_.owners.size() ? table_.owners[i] : i);
            }
        }
        return std::nullopt;
    }

    bool right_to_left_;
    const GroupTable& table_;
    const CaptureList& captures_;
    std::size_t slot_count_ = 0;
};

// The End kinds are pushed beneath the child they belong to, so they come up only after everything
// the child pushed has been carried out.
enum class DirectionalFrameKind : std::uint8_t {
    Match,         // match `node` at the position
    Sequence,      // the children of the Concat `node` from `index` on, in taking order
    CaptureEnd,    // the Capture `node`'s child matched from `start` to the position
    BalancingEnd,  // the Balancing `node`'s child matched from `start` to the position
    Repeat,        // the loop state of the Repeat `node`
};

// One piece of work still to do. A Concat's children stand as one Sequence frame, which gives
// its next child each time it is taken, so that the continuation (copied at every choice point)
// grows with the tree's depth, never with the length of a Concat.
struct DirectionalFrame {
    DirectionalFrameKind kind = DirectionalFrameKind::Match;
    bool started = false;  // Repeat: an iteration was entered
    const ProgramNode* node = nullptr;
    std::size_t index = 0;  // Sequence: the next child in taking order
    std::size_t start = 0;  // CaptureEnd, BalancingEnd: the start; Repeat: the last iteration's
    std::uint64_t remaining_minimum = 0;
    std::uint64_t remaining_maximum = 0;
};

// A complete snapshot of a run. Going back to a choice point replaces the whole state, so no step
// has to be undone one by one. The capture store is shared and not part of the snapshot; only the
// slots are restored.
struct DirectionalState {
    std::vector<CaptureSlot> slots;
    std::size_t position = 0;
    std::vector<DirectionalFrame> frames;  // top last
};

DirectionalFrame directional_match_frame(const ProgramNode& node) {
    return DirectionalFrame{.node = &node};
}

// Runs one node to its first success or to failure, using an explicit stack of frames instead of
// recursion, so long texts and many iterations do not deepen the call stack. Only look-arounds,
// atomic groups and conditions recurse, through a nested runner. Each object serves a single call
// of run. It keeps references to the program, the budget and the store, and its frames point into
// the program tree.
class DirectionalRunner {
public:
    DirectionalRunner(const DirectionalProgram& program, std::string_view text,
                      bool backward_sequence, MatchBudget& budget)
        : program_(program),
          text_(text),
          backward_sequence_(backward_sequence),
          step_backward_(backward_sequence != program.right_to_left),
          budget_(budget),
          store_(*budget.store) {}

    Expected<std::optional<DirectionalRunMatch>, std::string> run(const ProgramNode& node,
                                                                  std::vector<CaptureSlot> slots,
                                                                  std::size_t position) {
        current_.slots = std::move(slots);
        current_.position = position;
        current_.frames.push_back(directional_match_frame(node));
        for (;;) {
            // The counter lives in the shared budget, so nested runs and later starts of the same
            // search draw on one allowance. Running out is an error and not a failed match, so an
            // unfinished search is not reported as "nothing found".
            ++budget_.steps;
            if (budget_.steps > kDirectionalStepBudget) {
                return directional_error(kStepLimitText.text());
            }
            // The clock is read only at every kDirectionalClockInterval-th step, which keeps its
            // cost out of the ordinary step.
            if (budget_.steps % kDirectionalClockInterval == 0 &&
                DirectionalClock::now() - budget_.start >= kDirectionalTimeBudget) {
                return directional_error(kStepLimitText.text());
            }
            if (budget_.run != nullptr && budget_.run->tick()) {
                return std::unexpected(TextActionBudget::time_limit_text());
            }
            // No work left means that the node and everything after it in this run succeeded.
            // Choice points still in `saved_` are dropped with the runner, so the caller cannot
            // ask for another way to match.
            if (current_.frames.empty()) {
                return DirectionalRunMatch{std::move(current_.slots), current_.position};
            }
            const DirectionalFrame frame = take_top();
            QM_ASSIGN_OR_RETURN(const bool succeeded, carry_out(frame));
            // Every saved state carries its own copy of the slots and frames, so their number is
            // limited to bound the memory. The limit applies to each runner separately, because a
            // nested run has its own `saved_`.
            if (saved_.size() > kDirectionalSavedStateCap) {
                return directional_error(kBacktrackLimitText.text());
            }
            if (!succeeded) {
                if (saved_.empty()) {
                    return std::nullopt;
                }
                // The newest choice point is resumed first, which gives depth-first order. With
                // none left, this run has no match.
                current_ = std::move(saved_.back());
                saved_.pop_back();
            }
        }
    }

private:
    // Pops the top frame; a Sequence gives its next child and stays while children remain.
    DirectionalFrame take_top() {
        DirectionalFrame& top = current_.frames.back();
        if (top.kind != DirectionalFrameKind::Sequence) {
            DirectionalFrame frame = top;
            current_.frames.pop_back();
            return frame;
        }
        const std::vector<ProgramNode>& children = top.node->children;
        // With three children, indexes 0, 1, 2 select children 0, 1, 2 in forward order and 2, 1,
        // 0 in backward order. The subtraction cannot wrap, since match pushes a Sequence only for
        // two or more children.
        const std::size_t at = backward_sequence_ ? children.size() - 1 - top.index : top.index;
        const ProgramNode& child = children[at];
        // The frame goes as soon as its last child is handed out, so states saved while that child
        // runs do not carry a finished frame. `child` stays valid, because it refers to the
        // program and not to the frame stack.
        if (++top.index >= children.size()) {
            current_.frames.pop_back();
        }
        return directional_match_frame(child);
    }

    void push(DirectionalFrame frame) { current_.frames.push_back(frame); }

    // Saves a copy of the current state with `frame` on top of its continuation.
    void save_with(DirectionalFrame frame) {
        // The current frame has already been popped, so the copy holds just the work that follows
        // it. `frame` goes on the copy only; the current state is left as it was.
        saved_.push_back(current_);
        saved_.back().frames.push_back(frame);
    }

    Expected<bool, std::string> carry_out(const DirectionalFrame& frame) {
        switch (frame.kind) {
            // take_top hands out a Sequence's next child as a Match frame, so a Sequence frame
            // itself does not arrive here.
            case DirectionalFrameKind::Match:
            case DirectionalFrameKind::Sequence:
                return match(*frame.node);
            case DirectionalFrameKind::CaptureEnd:
                return capture_end(frame);
            case DirectionalFrameKind::BalancingEnd:
                return balancing_end(frame);
            case DirectionalFrameKind::Repeat:
                repeat(frame);
                return true;
        }
        return false;
    }

    Expected<bool, std::string> match(const ProgramNode& node) {
        using K = ProgramNode::Kind;
        switch (node.kind) {
            case K::Leaf:
                return match_leaf(node);
            case K::Concat:
                if (node.children.size() == 1) {
                    push(directional_match_frame(node.children.front()));
                } else if (!node.children.empty()) {
                    push(DirectionalFrame{.kind = DirectionalFrameKind::Sequence, .node = &node});
                }
                return true;
            case K::Alternation:
                if (node.children.empty()) {
                    return true;
                }
                // Saved from the last alternative to the second, so that the stack returns them in
                // written order: for `a|b|c` it saves c, then b, and runs a; if a fails, b is
                // next. The order is the same in both directions. The limit is tested inside the
                // loop because one node may add many states in a single step.
                for (std::size_t i = node.children.size() - 1; i >= 1; --i) {
                    save_with(directional_match_frame(node.children[i]));
                    if (saved_.size() > kDirectionalSavedStateCap) {
                        return directional_error(kBacktrackLimitText.text());
                    }
                }
                push(directional_match_frame(node.children.front()));
                return true;
            case K::Capture:
                // The start is noted before the child runs. CaptureEnd lies under the child, so
                // the position it sees is the one where the child finished.
                push(DirectionalFrame{.kind = DirectionalFrameKind::CaptureEnd,
                                      .node = &node,
                                      .start = current_.position});
                push(directional_match_frame(node.children.front()));
                return true;
            case K::Balancing:
                push(DirectionalFrame{.kind = DirectionalFrameKind::BalancingEnd,
                                      .node = &node,
                                      .start = current_.position});
                push(directional_match_frame(node.children.front()));
                return true;
            case K::LookAround: {
                QM_ASSIGN_OR_RETURN(auto nested, run_nested(node.children.front(), node.behind));
                // Equality means failure in both cases: a positive look-around without a match
                // (false, false) and a negative one with a match (true, true). After that,
                // `nested` has a value only for a positive one, whose captures are kept. The
                // position is left alone, so nothing is consumed.
                if (nested.has_value() == node.negative) {
                    return false;
                }
                if (nested) {
                    current_.slots = std::move(nested->slots);
                }
                return true;
            }
            case K::Repeat:
                push(DirectionalFrame{.kind = DirectionalFrameKind::Repeat,
                                      .node = &node,
                                      .remaining_minimum = node.minimum,
                                      .remaining_maximum = node.maximum});
                return true;
            case K::Atomic: {
                // The nested runner is gone when this step ends, and its choice points with it, so
                // later failures cannot reopen the group. `(?>a*)a` fails on `aaa`: the group
                // takes all three letters and gives none back.
                QM_ASSIGN_OR_RETURN(auto nested,
                                    run_nested(node.children.front(), backward_sequence_));
                if (!nested) {
                    return false;
                }
                current_.slots = std::move(nested->slots);
                current_.position = nested->end;
                return true;
            }
            case K::BackReference:
                return back_reference(node);
            case K::GroupTest:
                return slot_holds_capture(store_, current_.slots[node.slot]);
            case K::Conditional: {
                // Only the captures of a successful condition are kept; its end is ignored, so the
                // chosen branch starts at the same position as the condition. The choice is final,
                // because no state is saved for the other branch.
                QM_ASSIGN_OR_RETURN(auto nested, run_nested(node.children[0], backward_sequence_));
                if (nested) {
                    current_.slots = std::move(nested->slots);
                    push(directional_match_frame(node.children[1]));
                } else {
                    push(directional_match_frame(node.children[2]));
                }
                return true;
            }
        }
        return false;
    }

    // A run of `node` inside this step: a copy of the slots, the same position and budget,
    // fresh stacks.
    Expected<std::optional<DirectionalRunMatch>, std::string> run_nested(const ProgramNode& node,
                                                                         bool backward_sequence) {
        return run_directional(program_, node, text_, current_.slots, current_.position,
                               backward_sequence, budget_);
    }

    // One step covers every leaf: move by the leaf's width, then test the text between the two
    // positions. Empty and Assertion have width 0 and stay in place. When fewer characters remain
    // than the width, the leaf fails before any text is decoded, and the position changes only on
    // success.
    bool match_leaf(const ProgramNode& node) {
        const std::size_t position = current_.position;
        const auto next = step_characters(text_, position, node.width, step_backward_);
        if (!next) {
            return false;
        }
        const std::size_t low = std::min(position, *next);
        const std::size_t high = std::max(position, *next);
        const RegexLeaf& leaf = node.leaf;
        bool matched = false;
        switch (leaf.kind) {
            case RegexLeaf::Kind::Empty:
                matched = true;
                break;
            case RegexLeaf::Kind::Assertion:
                matched = assertion_holds(leaf, position);
                break;
            case RegexLeaf::Kind::AnyCharacter: {
                const char32_t c = decode_utf8_at(text_, low).code_point;
                matched = leaf.dot_all || (c != U'\n' && !(leaf.crlf && c == U'\r'));
                break;
            }
            case RegexLeaf::Kind::Class:
                // No folding takes place here, so the case variants of a case-insensitive class
                // must already be in its ranges. The ranges must also be sorted and disjoint for
                // the binary search.
                matched =
                    code_point_ranges_contain(leaf.ranges, decode_utf8_at(text_, low).code_point);
                break;
            case RegexLeaf::Kind::Literal:
                // `low` and `high` enclose the same text whichever way the step went, so a literal
                // is compared from its low end in both directions. The exact comparison also
                // covers candidates with as many characters but a different number of bytes.
                matched = leaf.ignore_case ? folded_literal_matches(node, low, high)
                                           : text_.substr(low, high - low) == leaf.text;
                break;
        }
        if (matched) {
            current_.position = *next;
        }
        return matched;
    }

    // The text is folded one character at a time and compared with the characters folded at
    // compile time. Byte lengths may differ, so the end is checked by offset: a literal `k`
    // matches the three bytes of U+212A.
    bool folded_literal_matches(const ProgramNode& node, std::size_t low, std::size_t high) const {
        std::size_t at = low;
        for (const char32_t expected : node.folded) {
            if (at >= high) {
                return false;
            }
            const Utf8Char c = decode_utf8_at(text_, at);
            if (fold_regex_case(c.code_point) != expected) {
                return false;
            }
            at += c.length;
        }
        return at == high;
    }

    // The edge of the text counts as a non-word side. In an empty text both sides are therefore
    // equal, so WordBoundary fails and NotWordBoundary holds.
    bool is_word_before(std::size_t position) const {
        return position > 0 &&
               is_regex_word_character(
                   decode_utf8_at(text_, directional_previous_boundary(text_, position))
                       .code_point);
    }

    bool is_word_after(std::size_t position) const {
        return position < text_.size() &&
               is_regex_word_character(decode_utf8_at(text_, position).code_point);
    }

    bool assertion_holds(const RegexLeaf& leaf, std::size_t position) const {
        switch (leaf.assertion) {
            case RegexAssertionKind::StartText:
                return position == 0;
            case RegexAssertionKind::EndText:
                return position == text_.size();
            case RegexAssertionKind::StartLine:
                // The edge is tested first, so the index stays inside the text. Looking at one
                // byte is enough, because in UTF-8 the value of a line feed does not occur inside
                // a longer character.
                return position == 0 || text_[position - 1] == '\n';
            case RegexAssertionKind::EndLine:
                return position == text_.size() || text_[position] == '\n';
            case RegexAssertionKind::WordBoundary:
                return is_word_before(position) != is_word_after(position);
            case RegexAssertionKind::NotWordBoundary:
                return is_word_before(position) == is_word_after(position);
            case RegexAssertionKind::EndTextBeforeFinalLineFeed:
            case RegexAssertionKind::StartWord:
            case RegexAssertionKind::EndWord:
                break;  // refused when compiled
        }
        return false;
    }

    Expected<bool, std::string> back_reference(const ProgramNode& node) {
        QM_ASSIGN_OR_RETURN(const auto capture, top_capture(store_, current_.slots[node.slot]));
        // A group without a capture matches as empty under ECMAScript and fails otherwise.
        if (!capture) {
            return program_.ecmascript;
        }
        QM_ASSIGN_OR_RETURN(
            const CaptureByteRange range,
            capture_byte_range(store_.positions(), capture->start, capture->length));
        const std::string_view referenced = text_.substr(range.begin, range.end - range.begin);
        const std::size_t position = current_.position;
        // Captures are kept in UTF-16 units and turned into a byte range above. The step counts
        // characters instead of bytes because a case variant may be longer: a captured `k` is one
        // byte, while U+212A in the text is three.
        const auto next = step_characters(text_, position, directional_character_count(referenced),
                                          step_backward_);
        if (!next) {
            return false;
        }
        const std::size_t low = std::min(position, *next);
        const std::string_view candidate = text_.substr(low, std::max(position, *next) - low);
        bool equal = false;
        // There are three ways to compare: byte for byte, by lower case under ECMAScript, and by
        // simple case folding otherwise. The last two differ: U+017F folds to `s` but is its own
        // lower case, so it matches a captured `s` only without ECMAScript.
        if (!node.ignore_case) {
            equal = candidate == referenced;
        } else if (program_.ecmascript) {
            equal = equals_ignore_case(candidate, referenced, program_.culture_invariant);
        } else {
            equal = directional_equal_folded(candidate, referenced, fold_regex_case);
        }
        if (equal) {
            current_.position = *next;
        }
        return equal;
    }

    Expected<bool, std::string> capture_end(const DirectionalFrame& frame) {
        // Positions are converted from byte offsets to the UTF-16 units that captures use. Inside
        // a backward run the end lies before the start, so the pair is put in order: entered at 5
        // and finished at 2 gives start 2 and length 3.
        const std::int64_t a = utf16_index_of(store_, frame.start);
        const std::int64_t b = utf16_index_of(store_, current_.position);
        QM_TRY(push_capture(store_, current_.slots[frame.node->slot], std::min(a, b),
                            std::max(a, b) - std::min(a, b)));
        return true;
    }

    // Pops the other group's latest capture and gives the own group the interval between that
    // capture and the text the balancing group matched.
    Expected<bool, std::string> balancing_end(const DirectionalFrame& frame) {
        const ProgramNode& node = *frame.node;
        CaptureSlot& other = current_.slots[node.slot];
        // The child has matched by now, but without a capture to pop the whole node fails. This is
        // what makes a closing part fail when it has no opening part left.
        if (!slot_holds_capture(store_, other)) {
            return false;
        }
        QM_ASSIGN_OR_RETURN(const auto popped, top_capture(store_, other));
        if (!popped) {
            return false;
        }
        const std::int64_t s2 = popped->start;
        const std::int64_t e2 = s2 + popped->length;
        const std::int64_t a = utf16_index_of(store_, frame.start);
        const std::int64_t b = utf16_index_of(store_, current_.position);
        const std::int64_t start = std::min(a, b);
        const std::int64_t end = std::max(a, b);
        CaptureInterval interval;
        // The matched text starts at or after the end of the popped capture, so the interval is
        // the gap between them. Popped 2 to 3 and matched 6 to 7 gives start 3 and length 3, the
        // text from 3 to 6.
        if (start >= e2) {
            interval = {e2, start - e2};
        } else if (end > s2) {
            // The two overlap, and the own group gets the common part: popped 2 to 6 and matched 4
            // to 8 gives start 4 and length 2, the text from 4 to 6.
            interval = {std::max(s2, start), std::min(e2, end) - std::max(s2, start)};
        } else {
            // The balancing group's text ends at or before the popped capture begins (that
            // capture was made further on, inside a look-ahead): the own group gets the text
            // between the two, which is empty when they touch.
            interval = {end, s2 - end};
        }
        // The pop must come before the push, because both groups may be the same slot. In the
        // other order the pop would remove the new interval and leave the old one.
        QM_TRY(pop_capture(store_, other));
        if (node.own_slot) {
            QM_TRY(push_capture(store_, current_.slots[*node.own_slot], interval.start,
                                interval.length));
        }
        return true;
    }

    // Decides about one more iteration each time the Repeat frame comes up. For a greedy `a{2,3}`
    // the remaining pair goes (2,3), (1,2), (0,1), (0,0): the first two iterations are required
    // and save nothing, the third leaves a choice point, and the last visit ends the loop. Its
    // frame is already popped, so returning without a push continues with what follows the loop.
    void repeat(const DirectionalFrame& frame) {
        if (frame.remaining_maximum == 0) {
            return;  // the loop ends
        }
        // Without this test `(a*)*` on `b` would repeat at position 0 without end. It applies only
        // once the minimum is used up, so required iterations run even when they consume nothing.
        if (frame.remaining_minimum == 0 && frame.started && frame.start == current_.position) {
            return;  // an iteration that consumed nothing ends the loop
        }
        const ProgramNode& node = *frame.node;
        const DirectionalFrame next{
            .kind = DirectionalFrameKind::Repeat,
            .started = true,
            .node = &node,
            .start = current_.position,
            .remaining_minimum = frame.remaining_minimum > 0 ? frame.remaining_minimum - 1 : 0,
            .remaining_maximum = frame.remaining_maximum == kRegexUnbounded
                                     ? kRegexUnbounded
                                     : frame.remaining_maximum - 1,
        };
        const DirectionalFrame child = directional_match_frame(node.children.front());
        if (frame.remaining_minimum > 0) {
            push(next);
            push(child);
        } else if (node.greedy) {
            // The saved state no longer holds the Repeat frame, so resuming it leaves the loop at
            // this position. The current state goes on with the child and, beneath it, the frame
            // for the next decision.
            saved_.push_back(current_);  // the loop ends here
            push(next);
            push(child);
        } else {
            // The lazy case is the mirror image: the current state leaves the loop at once, and
            // the saved one holds `next` with the child above it, so an iteration is tried only
            // after what follows has failed.
            save_with(next);
            saved_.back().frames.push_back(child);
        }
    }

    const DirectionalProgram& program_;
    std::string_view text_;
    // The order in which the children of a Concat are taken: last to first when true. A
    // look-behind sets it and a look-ahead clears it, while atomic groups and conditions inherit
    // it.
    bool backward_sequence_;
    // The direction of movement through the given text, which differs from the order of the
    // children in a right-to-left program. Its main run takes children last to first but steps
    // forward, since its text is reversed; a look-ahead inside it takes children in written order
    // and steps backward. In a left-to-right program the two flags agree.
    bool step_backward_;
    MatchBudget& budget_;
    CaptureStore& store_;
    DirectionalState current_;
    std::vector<DirectionalState> saved_;
};

}  // namespace

Expected<DirectionalProgram, std::string> compile_directional(const DialectExpr& expr,
                                                              RegexOptions options,
                                                              const GroupTable& table,
                                                              const CaptureList& captures) {
    DirectionalProgram program;
    program.right_to_left = (options & kRegexRightToLeft) != 0;
    program.ecmascript = (options & kRegexEcmaScript) != 0;
    program.culture_invariant = (options & kRegexCultureInvariant) != 0;
    DirectionalCompiler compiler(program.right_to_left, table, captures);
    QM_ASSIGN_OR_RETURN(ProgramNode root, compiler.compile(expr));
    // Covers the slots named in the tree and every entry of the capture list, so that groups
    // without a node still get a place in the result. There is at least one slot, even for a
    // pattern without groups.
    program.slot_count = std::max({compiler.slot_count(), captures.size(), std::size_t{1}});
    // The tree is shared and constant, so copies of the program point to the same nodes. Frames
    // hold plain pointers into it, so the program must outlive any run.
    program.root = std::make_shared<const ProgramNode>(std::move(root));
    return program;
}

Expected<std::optional<DirectionalRunMatch>, std::string> run_directional(
    const DirectionalProgram& program, const ProgramNode& node, std::string_view text,
    std::vector<CaptureSlot> slots, std::size_t position, bool backward_sequence,
    MatchBudget& budget) {
    // Grows a vector that is too short, so that every slot in the program can be indexed, and
    // never shrinks one. The added slots start out without a capture.
    slots.resize(std::max(slots.size(), program.slot_count));
    DirectionalRunner runner(program, text, backward_sequence, budget);
    return runner.run(node, std::move(slots), position);
}

Expected<std::optional<DirectionalSearchMatch>, std::string> search_directional(
    const DirectionalProgram& program, std::string_view text, std::size_t from, CaptureStore& store,
    TextActionBudget& run) {
    // A program without a root and a start beyond the text both count as no match and not as an
    // error. `from` equal to the size passes, because an empty match at the end is possible.
    if (!program.root || from > text.size()) {
        return std::nullopt;
    }
    // The nodes are cleared once per search and not between starts. A match is returned as byte
    // ranges read out of the store, so it does not depend on the nodes that the next search
    // clears.
    store.clear_nodes();
    // One budget serves all starts, so a pattern that fails slowly at many positions reaches the
    // limit for the search as a whole.
    MatchBudget budget{.steps = 0, .store = &store, .start = DirectionalClock::now(), .run = &run};
    for (std::size_t start = from;;) {
        QM_ASSIGN_OR_RETURN(auto found,
                            run_directional(program, *program.root, text,
                                            std::vector<CaptureSlot>(program.slot_count), start,
                                            program.right_to_left, budget));
        if (found) {
            DirectionalSearchMatch match{.start = start, .end = found->end};
            std::string error;
            auto captures = next_group_capture(found->slots, store, error);
            std::optional<CaptureByteRange> range;
            while (captures.next(range)) {
                match.groups.push_back(range);
            }
            // A failure while reading the captures arrives through `error` and not through the
            // loop, so it has to be checked before the collected groups are used.
            if (!error.empty()) {
                return std::unexpected(std::move(error));
            }
            // Makes sure that entry 0 exists before it is overwritten. Group 0 is the whole match,
            // taken from the run's start and end whatever its slot held.
            match.groups.resize(std::max<std::size_t>(match.groups.size(), 1));
            match.groups[0] =
                CaptureByteRange{std::min(start, found->end), std::max(start, found->end)};
            return match;
        }
        // Tested after the run, so the end of the text is itself tried as a start. For `ab` the
        // starts are 0, 1 and 2.
        if (start >= text.size()) {
            return std::nullopt;
        }
        start += decode_utf8_at(text, start).length;
    }
}

// Returns the offset `n` characters away, or nothing if the text ends first; there is no partial
// step, and zero characters give the position itself. In `aé`, two characters forward from 0 lead
// to 3, and one backward from 3 leads to 1.
std::optional<std::size_t> step_characters(std::string_view text, std::size_t position,
                                           std::size_t n, bool backward) {
    for (std::size_t i = 0; i < n; ++i) {
        if (backward) {
            if (position == 0) {
                return std::nullopt;
            }
            position = directional_previous_boundary(text, position);
        } else {
            if (position >= text.size()) {
                return std::nullopt;
            }
            position += decode_utf8_at(text, position).length;
        }
    }
    return position;
}

// Compares by lower case and not by the simple case folding used for literals and classes, so the
// two can disagree about single characters. back_reference uses it under ECMAScript only.
bool equals_ignore_case(std::string_view a, std::string_view b, bool culture_invariant) {
    return directional_equal_folded(
        a, b, [&](char32_t c) { return directional_lower_case(c, culture_invariant); });
}

}  // namespace qm
