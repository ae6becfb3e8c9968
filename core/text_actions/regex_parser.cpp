/*
 * Turns the text of a regular expression into a tree of RegexNode, from left to right and without
 * recursion. `run()` calls `step()` until the pattern is used up; a step reads one construct at
 * `position_` and hands it to the top frame. An opening parenthesis pushes a frame, and its
 * closing one folds that frame into an atom of the frame below. Bracketed classes are worked out
 * to sorted code-point ranges while they are read. The first error ends the parse with its
 * message, and the automaton syntax refuses several constructs that the other syntax accepts.
 */
#include "core/text_actions/regex_parser.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text_actions/regex_code_points.h"
#include "core/util/hex.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The largest repetition count: one below kRegexUnbounded, which stands for "no maximum".
constexpr std::uint64_t kParserCountMax = kRegexUnbounded - 1;

constexpr RegexMessage kNothingReplaced{"，已停止替换。", "; nothing was replaced."};

// A syntax error saying what is wrong, in the UI language.
std::unexpected<std::string> parser_syntax_error(std::string_view chinese,
                                                 std::string_view english) {
    return std::unexpected(regex_message_with(kRegexSyntaxErrorPrefix,
                                              process_ui_text(chinese, english), kNothingReplaced));
}

// What the automaton syntax refuses. The caller then takes the full translation, so the text
// only has to say what was refused.
std::unexpected<std::string> parser_refusal(std::string_view chinese, std::string_view english) {
    // A refusal has the same type as a syntax error, a plain message, so a caller can't tell the
    // two apart by type.
    return std::unexpected(
        regex_message_with({"自动机引擎不支持", "The automaton engine does not support "},
                           process_ui_text(chinese, english), kNothingReplaced));
}

// Shared by the three places that count depth: open groups in push_frame, nested brackets in
// open_class, and the height of the finished tree in quantify and close_group.
std::unexpected<std::string> parser_nesting_error() {
    const std::string limit = std::to_string(kRegexNestingLimit);
    return parser_syntax_error("嵌套层数超过 " + limit, "nesting deeper than " + limit);
}

// Works on single bytes and ignores the locale. The bytes of a multi-byte UTF-8 character all give
// false, so callers can test a raw pattern byte before decoding it.
bool parser_is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char32_t kParserCodePointMax = 0x10FFFF;

// Sorts the ranges and merges those that overlap or touch, giving a set in the form of
// CodePointRanges.
CodePointRanges parser_normalized(CodePointRanges ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const CodePointRange& a, const CodePointRange& b) { return a.first < b.first; });
    CodePointRanges merged;
    for (const CodePointRange& range : ranges) {
        // The `+ 1` also joins ranges that merely touch: a-c followed by d-f becomes a-f. The
        // larger end must be kept because a range may lie wholly inside the one before it: for a-z
        // followed by c-d the end stays at z.
        if (!merged.empty() && range.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// Collects the gaps between the ranges, so the input must be sorted and free of overlaps, as
// parser_normalized leaves it. For the single range 0x30-0x39 the result is 0x00-0x2F and
// 0x3A-0x10FFFF. An empty set gives the whole code-point range.
CodePointRanges parser_complement(const CodePointRanges& set) {
    CodePointRanges out;
    char32_t next = 0;
    for (const CodePointRange& range : set) {
        if (range.first > next) {
            out.push_back({next, range.first - 1});
        }
        next = range.last + 1;
    }
    // When the last range already ends at 0x10FFFF, `next` is 0x110000, one past the last code
    // point, and must not start another range.
    if (set.empty() || set.back().last < kParserCodePointMax) {
        out.push_back({next, kParserCodePointMax});
    }
    return out;
}

// Walks both sorted sets side by side, so its result is sorted too. For {0-9, a-z} and {5-c} the
// first round gives 5-9 and moves on in `a`, whose range ends first; the second gives a-c and
// moves on in `b`, which ends the loop.
CodePointRanges parser_intersection(const CodePointRanges& a, const CodePointRanges& b) {
    CodePointRanges out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t first = std::max(a[i].first, b[j].first);
        const char32_t last = std::min(a[i].last, b[j].last);
        if (first <= last) {
            out.push_back({first, last});
        }
        // The range that ends first can't meet anything further in the other set, so it is the one
        // to leave behind. When both end together either may go, as the next round then finds no
        // overlap and moves the other on.
        if (a[i].last < b[j].last) {
            ++i;
        } else {
            ++j;
        }
    }
    return out;
}

// Because `b` is complemented, it has to be sorted and merged; `a` has to be sorted for the
// intersection.
CodePointRanges parser_difference(const CodePointRanges& a, const CodePointRanges& b) {
    return parser_intersection(a, parser_complement(b));
}

// Unlike the other set operations this one accepts its inputs in any order, since the joined list
// is normalized afterwards.
CodePointRanges parser_union(CodePointRanges a, const CodePointRanges& b) {
    a.insert(a.end(), b.begin(), b.end());
    return parser_normalized(std::move(a));
}

// `mask` is a set of ICU general-category bits. ICU hands out a set's ranges in ascending order
// with inclusive ends, which is the form the set helpers here expect, so no normalizing step is
// needed.
CodePointRanges parser_ranges_of_gc_mask(uint32_t mask) {
    CodePointRanges ranges;
    icu::UnicodeSet set;
    UErrorCode status = U_ZERO_ERROR;
    set.applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK, static_cast<int32_t>(mask), status);
    for (int32_t i = 0; i < set.getRangeCount(); ++i) {
        ranges.push_back({static_cast<char32_t>(set.getRangeStart(i)),
                          static_cast<char32_t>(set.getRangeEnd(i))});
    }
    return ranges;
}

// The sets of `\d`, `\s` and `\w` and their negations, built once per process.
struct ParserEscapeSets {
    CodePointRanges digits;
    CodePointRanges not_digits;
    CodePointRanges space;
    CodePointRanges not_space;
    CodePointRanges word;
    CodePointRanges not_word;
};

const ParserEscapeSets& parser_escape_sets() {
    // Initialization of a local static runs once even when several threads arrive together, and
    // later calls share the result by reference. The negations are built last because each is the
    // complement of a finished set.
    static const ParserEscapeSets sets = [] {
        ParserEscapeSets built;
        built.digits = parser_ranges_of_gc_mask(U_GC_ND_MASK);
        // .NET's white space: tab, line feed, vertical tab, form feed, carriage return, U+0085
        // and the separators (general category Z).
        built.space =
            parser_union(parser_ranges_of_gc_mask(U_GC_Z_MASK), {{0x09, 0x0D}, {0x85, 0x85}});
        built.word = regex_word_characters();
        built.not_digits = parser_complement(built.digits);
        built.not_space = parser_complement(built.space);
        built.not_word = parser_complement(built.word);
        return built;
    }();
    return sets;
}

// The set of `\d`, `\D`, `\s`, `\S`, `\w` or `\W`, given the letter.
const CodePointRanges& parser_class_escape_set(char letter) {
    const ParserEscapeSets& sets = parser_escape_sets();
    switch (letter) {
        case 'd':
            return sets.digits;
        case 'D':
            return sets.not_digits;
        case 's':
            return sets.space;
        case 'S':
            return sets.not_space;
        case 'w':
            return sets.word;
        // Stands for `W`, but any other letter would land here as well, so callers test the letter
        // with parser_is_class_escape first.
        default:
            return sets.not_word;
    }
}

bool parser_is_class_escape(char letter) {
    return letter == 'd' || letter == 'D' || letter == 's' || letter == 'S' || letter == 'w' ||
           letter == 'W';
}

// The ASCII class `[:name:]`, none for an unknown name.
std::optional<CodePointRanges> parser_posix_set(std::string_view name) {
    // Each list below is written in ascending order without overlaps, because read_posix_class may
    // pass it straight to parser_complement. These classes stay within ASCII: `[:digit:]` is 0-9,
    // whereas `\d` covers the Unicode decimal digits.
    CodePointRanges set;
    if (name == "alnum") {
        set = {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}};
    } else if (name == "alpha") {
        set = {{'A', 'Z'}, {'a', 'z'}};
    } else if (name == "ascii") {
        set = {{0x00, 0x7F}};
    } else if (name == "blank") {
        set = {{'\t', '\t'}, {' ', ' '}};
    } else if (name == "cntrl") {
        set = {{0x00, 0x1F}, {0x7F, 0x7F}};
    } else if (name == "digit") {
        set = {{'0', '9'}};
    } else if (name == "graph") {
        set = {{'!', '~'}};
    } else if (name == "lower") {
        set = {{'a', 'z'}};
    } else if (name == "print") {
        set = {{' ', '~'}};
    } else if (name == "punct") {
        set = {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}};
    } else if (name == "space") {
        set = {{'\t', '\r'}, {' ', ' '}};
    } else if (name == "upper") {
        set = {{'A', 'Z'}};
    } else if (name == "word") {
        set = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
    } else if (name == "xdigit") {
        set = {{'0', '9'}, {'A', 'F'}, {'a', 'f'}};
    } else {
        return std::nullopt;
    }
    return set;
}

// The rule for group names in the automaton syntax: ASCII letters, digits and underscores, not
// starting with a digit. `_a1` passes, while `1a` and the empty name do not.
bool parser_is_ascii_identifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c == '_' || parser_is_ascii_alnum(c); });
}

// The rule for group names in the full syntax: one or more word characters, with no special
// treatment of the first. Decoding whole characters here relies on run() having checked the UTF-8;
// a name cut out between ASCII delimiters can't split a character.
bool parser_is_word_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size();) {
        const Utf8Char c = decode_utf8_at(name, i);
        if (!is_regex_word_character(c.code_point)) {
            return false;
        }
        i += c.length;
    }
    return true;
}

RegexNode parser_leaf_node(RegexLeaf leaf) {
    RegexNode node;
    node.leaf = std::move(leaf);
    return node;
}

// A default leaf stands for matching nothing in particular: the empty side of `a|`, the content of
// `()`, or the missing no branch of a conditional.
RegexNode parser_empty_node() {
    return parser_leaf_node({});
}

// `crlf` is passed along for the line forms of `^` and `$`; the other assertions leave it off.
RegexNode parser_assertion_node(RegexAssertionKind kind, bool crlf = false) {
    RegexLeaf leaf;
    leaf.kind = RegexLeaf::Kind::Assertion;
    leaf.assertion = kind;
    leaf.crlf = crlf;
    return parser_leaf_node(std::move(leaf));
}

RegexNode parser_parent_node(RegexNode::Kind kind, RegexNode child) {
    RegexNode node;
    node.kind = kind;
    node.children.push_back(std::move(child));
    return node;
}

bool parser_is_literal(const RegexNode& node) {
    return node.kind == RegexNode::Kind::Leaf && node.leaf.kind == RegexLeaf::Kind::Literal;
}

// The flags in force at some point of the pattern; inline options change them for the rest of
// their group or inside a scoped group.
struct ParserFlags {
    bool ignore_case = false;
    bool multi_line = false;
    bool dot_all = false;
    bool ignore_whitespace = false;
    // This flag and `crlf` have no counterpart among the starting flags copied by the constructor,
    // so they begin as off and change through the inline letters `U` and `R`.
    bool swap_greed = false;
    bool crlf = false;
};

// Decides what close_group builds from a frame. A conditional passes through two kinds in turn:
// Condition until the condition's `)`, then ConditionBody until its own `)`.
enum class ParserFrameKind {
    Root,
    Capture,
    NonCapture,
    LookAround,
    Atomic,
    // Between `(?(` and the condition's `)`.
    Condition,
    // The yes and no branches of a conditional, up to its own `)`.
    ConditionBody,
};

// A group being read. The groups open at some moment wait on a stack (not the call stack), so
// that a deep pattern cannot overflow it before the nesting limit refuses it.
struct ParserFrame {
    ParserFrameKind kind = ParserFrameKind::Root;
    // Every frame has its own copy, taken from the enclosing frame when it opens. Options set
    // inside a group therefore end with the group, with no step needed to restore them.
    ParserFlags flags;
    std::optional<std::string> name;
    LookAroundKind look = LookAroundKind::Ahead;
    // The finished alternatives and the items of the current one.
    std::vector<RegexNode> branches;
    std::vector<RegexNode> items;
    // The last atom, kept apart until it is known whether a quantifier follows: a quantifier
    // repeats it alone, otherwise a literal joins the literal before it.
    std::optional<RegexNode> pending;
    // How deeply `pending` is nested itself: 0 for a character, class or assertion, more for a
    // group. A quantifier adds one to it.
    std::size_t pending_height = 0;
    // The last thing read was a quantifier (another one would repeat a repetition).
    bool after_quantifier = false;
    // The deepest nesting (groups and repetitions) among the items read so far.
    std::size_t height = 0;
    // ConditionBody: the condition read before it.
    std::optional<RegexNode> condition;

    // Settles that no quantifier follows the waiting atom. In `ab*` the `a` is flushed when `b`
    // arrives, so the star repeats `b` alone; in `abc` the three characters end up in a single
    // literal.
    void flush_pending() {
        if (!pending) {
            return;
        }
        // A literal leaf has one case flag for its whole text, so `a(?i)b` must stay two leaves. A
        // literal that came out of a group, as in `a(?:bc)`, may join as well, since by now
        // nothing can repeat it.
        if (parser_is_literal(*pending) && !items.empty() && parser_is_literal(items.back()) &&
            items.back().leaf.ignore_case == pending->leaf.ignore_case) {
            items.back().leaf.text += pending->leaf.text;
        } else {
            items.push_back(std::move(*pending));
            height = std::max(height, pending_height);
        }
        pending.reset();
    }

    // The previous atom is settled first, which keeps the items in pattern order. Clearing
    // `after_quantifier` makes the new atom repeatable, so `a*b*` is accepted.
    void add_atom(RegexNode node, std::size_t node_height) {
        flush_pending();
        pending = std::move(node);
        pending_height = node_height;
        after_quantifier = false;
    }

    // The current alternative as one node, its items taken.
    RegexNode take_branch() {
        // The last atom of an alternative is still waiting at this point and would be lost without
        // the flush. The flush may also raise `height`, so callers read `height` after this call.
        flush_pending();
        after_quantifier = false;
        RegexNode node;
        if (items.empty()) {
            node = parser_empty_node();
        } else if (items.size() == 1) {
            // A single item is returned bare, with no Concat around it. A group holding one
            // literal thus yields that literal, which can later be joined or repeated as a whole.
            node = std::move(items.front());
        } else {
            node.kind = RegexNode::Kind::Concat;
            node.children = std::move(items);
        }
        items.clear();
        return node;
    }

    // Everything read in the group as one node.
    RegexNode take_content() {
        // Without a `|` the only branch is the content itself. Otherwise the text after the last
        // `|` becomes one more alternative, even when it is empty: `a|b|` gives three.
        RegexNode last = take_branch();
        if (branches.empty()) {
            return last;
        }
        branches.push_back(std::move(last));
        RegexNode node;
        node.kind = RegexNode::Kind::Alternation;
        node.children = std::move(branches);
        branches.clear();
        return node;
    }
};

// One bracketed class being read. Its members are collected into `operand` until an operator
// (`--`, `&&`, `~~`) or the closing `]`; the operators combine the operands from left to right.
struct ParserClassFrame {
    // Applied when the class closes, after all its operators: `[^a-z--b]` is everything outside
    // a-z together with `b`.
    bool negated = false;
    // Nothing read yet: a `]` here is a member.
    bool at_start = true;
    // The members read since the last operator, in the order read (not yet a set).
    CodePointRanges operand;
    // Kept apart from `operand.empty()`, because a member can be an empty set, for instance a
    // nested class that excludes every character. It still counts as an operand.
    bool operand_has_member = false;
    CodePointRanges combined;
    // Needed beside `combined` because the combination may be empty by right, as after `[a&&b]`,
    // and must then not be taken for a first operand.
    bool has_combined = false;
    // The operator before `operand` ('-', '&' or '~'), 0 before the first one.
    char op = 0;
};

// A class member: one character, or a set (a class escape or a property escape).
struct ParserClassMember {
    // Meaningful when `set` holds nothing; the members that carry a set leave it at 0.
    char32_t character = 0;
    std::optional<CodePointRanges> set;
};

// Both bounds are inclusive. A missing upper bound is kRegexUnbounded, which read_count keeps out
// of reach of written numbers.
struct ParserCount {
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
};

// Holds the state of a single parse and is meant for one call of run(). The reading methods move
// `position_` past what they accept and return the first error, which QM_TRY and
// QM_ASSIGN_OR_RETURN pass up. After a failure the position and the frames may be half changed, so
// nothing may be read on from there.
class RegexParser {
public:
    RegexParser(std::string_view pattern, RegexSyntax syntax, RegexParseFlags flags)
        : pattern_(pattern), automaton_(syntax == RegexSyntax::Automaton) {
        // The root frame is there from the start and close_group refuses to remove it, so frame()
        // can be called at any time.
        ParserFrame root;
        root.flags.ignore_case = flags.ignore_case;
        root.flags.multi_line = flags.multi_line;
        root.flags.dot_all = flags.dot_all;
        root.flags.ignore_whitespace = flags.ignore_whitespace;
        frames_.push_back(std::move(root));
    }

    Expected<RegexNode, std::string> run() {
        // Everything after this check decodes characters and cuts out pieces on the assumption of
        // valid UTF-8.
        if (!is_valid_utf8(pattern_)) {
            return parser_syntax_error("模式不是有效的 UTF-8 文本",
                                       "the pattern is not valid UTF-8 text");
        }
        while (position_ < pattern_.size()) {
            QM_TRY(step());
        }
        // A frame above the root at the end of the pattern is a group whose `)` never came.
        if (frames_.size() > 1) {
            return parser_syntax_error("缺少右括号", "missing closing parenthesis");
        }
        return frames_.back().take_content();
    }

private:
    ParserFrame& frame() { return frames_.back(); }

    Expected<void, std::string> step() {
        // One call skips at most one ignorable piece, so the step ends here and run() tests for
        // the end of the pattern again before a byte is read. The waiting atom is left alone,
        // which is why `a +` under `x` still repeats `a`.
        QM_ASSIGN_OR_RETURN(const bool skipped, skip_ignorable());
        if (skipped) {
            return {};
        }
        const char c = pattern_[position_];
        switch (c) {
            case '(':
                return open_group();
            case ')':
                return close_group();
            case '|':
                return alternate();
            case '*':
                ++position_;
                return quantify({0, kRegexUnbounded});
            case '+':
                ++position_;
                return quantify({1, kRegexUnbounded});
            case '?':
                ++position_;
                return quantify({0, 1});
            case '{': {
                // read_count leaves the position at the `{` when it finds no quantifier, so the
                // brace must be stepped over by hand. `a{2,5}` repeats, while `a{,5}` and `a{b}`
                // are read as plain characters.
                QM_ASSIGN_OR_RETURN(const std::optional<ParserCount> count, read_count());
                if (count) {
                    return quantify(*count);
                }
                ++position_;
                add_literal('{');
                return {};
            }
            case '[':
                return read_class();
            case '.': {
                ++position_;
                RegexLeaf leaf;
                leaf.kind = RegexLeaf::Kind::AnyCharacter;
                // The flags are copied into the leaf because a later inline option may change
                // them; `.(?s).` gives two leaves that differ.
                leaf.dot_all = frame().flags.dot_all;
                leaf.crlf = frame().flags.crlf;
                frame().add_atom(parser_leaf_node(std::move(leaf)), 0);
                return {};
            }
            case '^':
                ++position_;
                // Which assertion `^` means is settled now, from the flags in force here. It
                // becomes an atom of height 0 like a character, so a quantifier after it is
                // accepted.
                frame().add_atom(
                    frame().flags.multi_line
                        ? parser_assertion_node(RegexAssertionKind::StartLine, frame().flags.crlf)
                        : parser_assertion_node(RegexAssertionKind::StartText),
                    0);
                return {};
            case '$':
                ++position_;
                frame().add_atom(
                    frame().flags.multi_line
                        ? parser_assertion_node(RegexAssertionKind::EndLine, frame().flags.crlf)
                        : parser_assertion_node(RegexAssertionKind::EndText),
                    0);
                return {};
            case '\\':
                return read_escape();
            default: {
                // Takes a whole character rather than a byte. A `]` or `}` outside a class also
                // arrives here and stands for itself.
                const Utf8Char character = decode_utf8_at(pattern_, position_);
                position_ += character.length;
                add_literal(character.code_point);
                return {};
            }
        }
    }

    // Skips one comment `(?#...)` or, under `x`, one white-space character or `#` comment at
    // the current position (which is inside the pattern). Returns whether it skipped anything.
    Expected<bool, std::string> skip_ignorable() {
        // Comments of this form are recognized with or without `x`, and before step() looks at the
        // `(`, which would otherwise be taken for a group. The first `)` ends the comment; a
        // backslash before it makes no difference.
        if (pattern_.substr(position_).starts_with("(?#")) {
            const std::size_t close = pattern_.find(')', position_ + 3);
            if (close == std::string_view::npos) {
                return parser_syntax_error("注释缺少右括号",
                                           "comment without its closing parenthesis");
            }
            position_ = close + 1;
            return true;
        }
        if (!frame().flags.ignore_whitespace) {
            return false;
        }
        const Utf8Char character = decode_utf8_at(pattern_, position_);
        if (u_isUWhiteSpace(static_cast<UChar32>(character.code_point))) {
            position_ += character.length;
            return true;
        }
        if (character.code_point == '#') {
            const std::size_t line_end = pattern_.find('\n', position_);
            // Stops at the line feed instead of after it; the next call then skips the line feed
            // as white space. A comment on the last line runs to the end of the pattern.
            position_ = line_end == std::string_view::npos ? pattern_.size() : line_end;
            return true;
        }
        return false;
    }

    // The case flag is recorded beside the character as written. Classes work differently: their
    // case variants are added to the set itself by class_set.
    void add_literal(char32_t code_point) {
        RegexLeaf leaf;
        leaf.kind = RegexLeaf::Kind::Literal;
        append_utf8(leaf.text, code_point);
        leaf.ignore_case = frame().flags.ignore_case;
        frame().add_atom(parser_leaf_node(std::move(leaf)), 0);
    }

    void add_class(const CodePointRanges& set) {
        // Surrogate code points are no characters: no text holds them, and leaving them out
        // keeps every member writable as a code-point escape.
        RegexLeaf leaf;
        leaf.kind = RegexLeaf::Kind::Class;
        // The difference needs `set` in sorted, merged form. No case flag is set on the leaf,
        // since callers pass sets that already contain their case variants.
        leaf.ranges = parser_difference(set, {{0xD800, 0xDFFF}});
        frame().add_atom(parser_leaf_node(std::move(leaf)), 0);
    }

    Expected<void, std::string> alternate() {
        ++position_;
        ParserFrame& current = frame();
        // The first `|` of a conditional leaves one finished branch, so a second one at the same
        // level is refused. In `(?(c)a|(?:b|d))` the inner `|` belongs to another frame and is
        // allowed.
        if (current.kind == ParserFrameKind::ConditionBody && !current.branches.empty()) {
            return parser_syntax_error("条件组只能包含两个分支",
                                       "a conditional group may have only two branches");
        }
        // The flags stay as they are, so an option set in one alternative also holds in those
        // after it within the same group.
        current.branches.push_back(current.take_branch());
        return {};
    }

    // `{n}`, `{n,}` or `{n,m}` at the current position; none when the `{` starts no quantifier
    // (it then stands for itself).
    Expected<std::optional<ParserCount>, std::string> read_count() {
        std::size_t at = position_ + 1;
        const auto digits = [&](std::size_t from) {
            std::size_t end = from;
            while (end < pattern_.size() && pattern_[end] >= '0' && pattern_[end] <= '9') {
                ++end;
            }
            return end;
        };
        const std::size_t minimum_end = digits(at);
        // At least one digit must follow the `{`. The test against the end of the pattern also
        // makes reading `pattern_[at]` below valid.
        if (minimum_end == at || minimum_end >= pattern_.size()) {
            return std::nullopt;
        }
        const std::string_view minimum_text = pattern_.substr(at, minimum_end - at);
        std::optional<std::string_view> maximum_text = minimum_text;
        at = minimum_end;
        if (pattern_[at] == ',') {
            const std::size_t maximum_end = digits(at + 1);
            // `{3}` keeps the minimum as its maximum, `{3,5}` takes the second number, and `{3,}`
            // leaves no text, which becomes kRegexUnbounded further down.
            maximum_text = maximum_end == at + 1
                               ? std::nullopt
                               : std::optional(pattern_.substr(at + 1, maximum_end - at - 1));
            at = maximum_end;
        }
        if (at >= pattern_.size() || pattern_[at] != '}') {
            return std::nullopt;
        }
        const auto value = [](std::string_view text) -> std::optional<std::uint64_t> {
            std::uint64_t result = 0;
            for (const char c : text) {
                const auto digit = static_cast<std::uint64_t>(c - '0');
                // Tests before multiplying, so `result` can't overflow. If the limit were 25, then
                // after the digit 2 a 5 would pass, as (25 - 5) / 10 is 2, and a 6 would fail, as
                // (25 - 6) / 10 is 1.
                if (result > (kParserCountMax - digit) / 10) {
                    return std::nullopt;
                }
                result = result * 10 + digit;
            }
            return result;
        };
        const std::optional<std::uint64_t> minimum = value(minimum_text);
        const std::optional<std::uint64_t> maximum =
            maximum_text ? value(*maximum_text) : std::optional(kRegexUnbounded);
        // By now the text has the shape of a quantifier, so a number that is too large is an error
        // and does not turn the brace back into a literal.
        if (!minimum || !maximum) {
            return parser_syntax_error("重复次数超出范围", "repetition count out of range");
        }
        if (*minimum > *maximum) {
            return parser_syntax_error("重复次数的下限大于上限",
                                       "repetition minimum above its maximum");
        }
        position_ = at + 1;
        return ParserCount{*minimum, *maximum};
    }

    // Repeats the pending atom; the position is just past the quantifier's own characters.
    Expected<void, std::string> quantify(ParserCount count) {
        ParserFrame& current = frame();
        // `**` and `(*` both fail here; `after_quantifier` merely picks the message. A repeated
        // group such as `(?:a*)*` is fine, because the closed group is a new waiting atom.
        if (!current.pending) {
            return current.after_quantifier
                       ? parser_syntax_error("量词不能连用", "a quantifier cannot follow another")
                       : parser_syntax_error("量词前没有可重复的内容",
                                             "nothing to repeat before the quantifier");
        }
        // Lets a comment, or white space under `x`, stand between a quantifier and its `?`, so `a+
        // ?` is lazy under `x`.
        while (position_ < pattern_.size()) {
            QM_ASSIGN_OR_RETURN(const bool skipped, skip_ignorable());
            if (!skipped) {
                break;
            }
        }
        bool lazy = false;
        if (position_ < pattern_.size() && pattern_[position_] == '?') {
            lazy = true;
            ++position_;
        }
        const std::size_t height = current.pending_height + 1;
        if (height > kRegexNestingLimit) {
            return parser_nesting_error();
        }
        RegexNode node = parser_parent_node(RegexNode::Kind::Repeat, std::move(*current.pending));
        node.minimum = count.minimum;
        node.maximum = count.maximum;
        // `U` exchanges the meanings: without it `a*` is greedy and `a*?` lazy, with it `a*` is
        // lazy and `a*?` greedy.
        node.greedy = lazy == current.flags.swap_greed;
        current.pending.reset();
        // The repetition goes straight to the items and is not left waiting, so that a following
        // quantifier finds nothing to repeat and fails.
        current.items.push_back(std::move(node));
        current.height = std::max(current.height, height);
        current.after_quantifier = true;
        return {};
    }

    // `end` is the offset just past the group's opening characters. Without `flags` the new frame
    // inherits those of the enclosing one. Adding a frame may move the others in memory, so
    // references from frame() must not be used across this call.
    Expected<void, std::string> push_frame(ParserFrameKind kind, std::size_t end,
                                           std::optional<ParserFlags> flags = std::nullopt) {
        // The root frame is no group.
        if (frames_.size() > kRegexNestingLimit) {
            return parser_nesting_error();
        }
        ParserFrame opened;
        opened.kind = kind;
        opened.flags = flags.value_or(frame().flags);
        frames_.push_back(std::move(opened));
        position_ = end;
        return {};
    }

    Expected<void, std::string> open_group() {
        const std::string_view rest = pattern_.substr(position_);
        if (rest.size() < 2 || rest[1] != '?') {
            return push_frame(ParserFrameKind::Capture, position_ + 1);
        }
        // A zero byte stands in for text past the end. A pattern ending in `(?` therefore falls
        // through to read_inline_options, which reports the missing parenthesis.
        const char kind = rest.size() > 2 ? rest[2] : '\0';
        const char after = rest.size() > 3 ? rest[3] : '\0';
        switch (kind) {
            case ':':
                return push_frame(ParserFrameKind::NonCapture, position_ + 3);
            case '=':
            case '!':
                return open_look_around(
                    kind == '=' ? LookAroundKind::Ahead : LookAroundKind::NegativeAhead,
                    position_ + 3);
            case '<':
                // `(?<` opens either a look-behind or a named group; the next character decides,
                // and neither `=` nor `!` could begin a valid name.
                if (after == '=' || after == '!') {
                    return open_look_around(
                        after == '=' ? LookAroundKind::Behind : LookAroundKind::NegativeBehind,
                        position_ + 4);
                }
                return open_named_group(position_ + 3);
            case 'P':
                if (after == '<') {
                    return open_named_group(position_ + 4);
                }
                return parser_syntax_error("无法识别的分组语法", "unknown group syntax");
            case '>':
                if (automaton_) {
                    return parser_refusal("原子组", "atomic groups");
                }
                return push_frame(ParserFrameKind::Atomic, position_ + 3);
            case '(':
                if (automaton_) {
                    return parser_refusal("条件组", "conditional groups");
                }
                // Steps over both parentheses of `(?(`, so the condition is read like the content
                // of any group and its `)` closes this frame. In `(?(ab)c|d)` the condition is the
                // literal `ab`.
                return push_frame(ParserFrameKind::Condition, position_ + 3);
            default:
                return read_inline_options();
        }
    }

    Expected<void, std::string> open_look_around(LookAroundKind look, std::size_t end) {
        if (automaton_) {
            return parser_refusal("零宽断言", "lookaround assertions");
        }
        QM_TRY(push_frame(ParserFrameKind::LookAround, end));
        // `look` and, in open_named_group, `name` belong to the new frame, so they can be set only
        // after push_frame has succeeded.
        frame().look = look;
        return {};
    }

    Expected<void, std::string> open_named_group(std::size_t name_start) {
        const std::size_t close = pattern_.find('>', name_start);
        if (close == std::string_view::npos) {
            return parser_syntax_error("分组名称缺少结束符“>”",
                                       "group name without its closing \">\"");
        }
        const std::string_view name = pattern_.substr(name_start, close - name_start);
        if (automaton_) {
            if (!parser_is_ascii_identifier(name)) {
                return parser_refusal("此分组名称", "this group name");
            }
            // Names are compared over the whole pattern, so in the automaton syntax a name is
            // refused the second time even when it stands in another alternative. The full syntax
            // accepts repeated names.
            if (!automaton_names_.emplace(name).second) {
                return parser_refusal("重复的分组名称", "repeated group names");
            }
        } else if (!parser_is_word_name(name)) {
            return parser_syntax_error("分组名称无效", "invalid group name");
        }
        QM_TRY(push_frame(ParserFrameKind::Capture, close + 1));
        frame().name = std::string(name);
        return {};
    }

    // `(?imsxUuR-imsxUuR)` (for the rest of the enclosing group) or `(?imsxUuR-imsxUuR:` (a
    // group of its own).
    Expected<void, std::string> read_inline_options() {
        // The letters change a copy, so the enclosing group keeps its flags when the text turns
        // out to be a scoped group. `(?i-s:` switches `i` on and `s` off for that group alone.
        ParserFlags flags = frame().flags;
        bool off = false;
        bool any_letter = false;
        std::size_t at = position_ + 2;
        for (;; ++at) {
            if (at >= pattern_.size()) {
                return parser_syntax_error("缺少右括号", "missing closing parenthesis");
            }
            const char c = pattern_[at];
            if (c == ')' || c == ':') {
                break;
            }
            switch (c) {
                case '-':
                    if (off) {
                        return parser_syntax_error("内联选项中有多个“-”",
                                                   "more than one \"-\" in inline options");
                    }
                    off = true;
                    // Goes on to the next character without reaching `any_letter = true`; a lone
                    // `-`, as in `(?-)`, is therefore not a valid option group.
                    continue;
                case 'i':
                    flags.ignore_case = !off;
                    break;
                case 'm':
                    flags.multi_line = !off;
                    break;
                case 's':
                    flags.dot_all = !off;
                    break;
                case 'x':
                    flags.ignore_whitespace = !off;
                    break;
                case 'U':
                    flags.swap_greed = !off;
                    break;
                case 'R':
                    flags.crlf = !off;
                    break;
                case 'u':
                    // Every pattern is read with Unicode meanings; there is no byte mode.
                    if (off) {
                        return parser_syntax_error("不支持关闭 Unicode 模式",
                                                   "Unicode mode cannot be turned off");
                    }
                    break;
                default:
                    if (parser_is_ascii_alnum(c)) {
                        return parser_syntax_error(
                            std::string("无法识别的内联选项“") + c + "”",
                            std::string("unknown inline option \"") + c + "\"");
                    }
                    return parser_syntax_error("无法识别的分组语法", "unknown group syntax");
            }
            any_letter = true;
        }
        if (!any_letter) {
            return parser_syntax_error("无法识别的分组语法", "unknown group syntax");
        }
        if (pattern_[at] == ':') {
            return push_frame(ParserFrameKind::NonCapture, at + 1, flags);
        }
        // The options hold from here on; nothing before them can take a quantifier after them.
        ParserFrame& current = frame();
        // Clears both things quantify looks at, so in `a(?i)*` and in `a*(?i)*` the last star is
        // reported as having nothing to repeat.
        current.flush_pending();
        current.after_quantifier = false;
        current.flags = flags;
        position_ = at + 1;
        return {};
    }

    Expected<void, std::string> close_group() {
        if (frames_.size() == 1) {
            return parser_syntax_error("多余的右括号", "unmatched closing parenthesis");
        }
        ++position_;
        // The frame is taken off before its node is built, so that frame() below already means the
        // enclosing group, which receives the result.
        ParserFrame closed = std::move(frames_.back());
        frames_.pop_back();
        if (closed.kind == ParserFrameKind::Condition) {
            // The condition is read; its branches follow up to the conditional's own `)`.
            ParserFrame body;
            body.kind = ParserFrameKind::ConditionBody;
            // These are the flags of the group around the conditional; options set inside the
            // condition do not reach its branches.
            body.flags = frame().flags;
            body.condition = closed.take_content();
            // Must come after take_content(), which settles the last atom and may raise the
            // height. The body replaces the condition's frame, so the stack gets no deeper and no
            // limit check is needed here.
            body.height = closed.height;
            frames_.push_back(std::move(body));
            return {};
        }
        RegexNode node;
        if (closed.kind == ParserFrameKind::ConditionBody) {
            // alternate() allows one `|` at most, so there are one or two branches after this. The
            // node always gets three children in a fixed order: condition, yes branch, no branch,
            // the last one empty when it was not written.
            closed.branches.push_back(closed.take_branch());
            node.kind = RegexNode::Kind::Conditional;
            node.children.push_back(std::move(*closed.condition));
            node.children.push_back(std::move(closed.branches[0]));
            node.children.push_back(closed.branches.size() > 1 ? std::move(closed.branches[1])
                                                               : parser_empty_node());
        } else {
            RegexNode content = closed.take_content();
            switch (closed.kind) {
                case ParserFrameKind::Capture:
                    node = parser_parent_node(RegexNode::Kind::Group, std::move(content));
                    node.name = std::move(closed.name);
                    break;
                case ParserFrameKind::LookAround:
                    node = parser_parent_node(RegexNode::Kind::LookAround, std::move(content));
                    node.look = closed.look;
                    break;
                case ParserFrameKind::Atomic:
                    node = parser_parent_node(RegexNode::Kind::Atomic, std::move(content));
                    break;
                default:
                    // A non-capturing group leaves no node of its own, since the tree already
                    // holds its content together as one atom.
                    node = std::move(content);
                    break;
            }
        }
        // Counts groups and repetitions together, which the frame count in push_frame does not.
        // For `((a)*)` the inner group has height 1, the star 2 and the outer group 3.
        const std::size_t height = closed.height + 1;
        if (height > kRegexNestingLimit) {
            return parser_nesting_error();
        }
        frame().add_atom(std::move(node), height);
        return {};
    }

    // The code point of `\x{...}` or `\xHH`; `at` is just past the `x`.
    Expected<char32_t, std::string> read_hex(std::size_t at) {
        // The braced form takes one to eight digits, the short form exactly two, so `\x414` is `A`
        // followed by the character `4`. Callers guarantee that `at` is no larger than the
        // pattern's size, which keeps the subtraction below from wrapping.
        std::string_view digits;
        if (at < pattern_.size() && pattern_[at] == '{') {
            const std::size_t close = pattern_.find('}', at + 1);
            if (close == std::string_view::npos) {
                return parser_syntax_error("\\x 转义缺少“}”",
                                           "\\x escape without its closing \"}\"");
            }
            digits = pattern_.substr(at + 1, close - at - 1);
            position_ = close + 1;
            // Eight hexadecimal digits are just what 32 bits hold, so the loop below can't
            // overflow and the range can be checked once at the end.
            if (digits.empty() || digits.size() > 8) {
                return parser_syntax_error("\\x 转义无效", "invalid \\x escape");
            }
        } else {
            if (pattern_.size() - at < 2) {
                return parser_syntax_error("\\x 转义无效", "invalid \\x escape");
            }
            digits = pattern_.substr(at, 2);
            position_ = at + 2;
        }
        std::uint32_t value = 0;
        for (const char c : digits) {
            if (!is_hex_digit(c)) {
                return parser_syntax_error("\\x 转义无效", "invalid \\x escape");
            }
            value = value * 16 + static_cast<std::uint32_t>(hex_digit_value(c));
        }
        // A surrogate is no character of its own and has no valid UTF-8 form, so it could not be
        // stored in a literal.
        if (value > 0x10FFFF || is_surrogate(value)) {
            return parser_syntax_error("\\x 转义不是有效的字符",
                                       "the \\x escape is no valid character");
        }
        return static_cast<char32_t>(value);
    }

    // The set of `\p{name}` or `\P{name}`; the position is at the backslash.
    Expected<CodePointRanges, std::string> read_property() {
        const bool negated = pattern_[position_ + 1] == 'P';
        const std::size_t open = position_ + 2;
        // The braces are required; a short form such as `\pL` is an error.
        if (open >= pattern_.size() || pattern_[open] != '{') {
            return parser_syntax_error("\\p 后缺少“{名称}”", "\\p without \"{name}\"");
        }
        const std::size_t close = pattern_.find('}', open + 1);
        if (close == std::string_view::npos) {
            return parser_syntax_error("\\p{ 缺少“}”", "\\p{ without its closing \"}\"");
        }
        const std::string_view name = pattern_.substr(open + 1, close - open - 1);
        const auto ranges = regex_property_ranges(name);
        if (!ranges) {
            return parser_syntax_error("无法识别的 Unicode 属性“" + std::string(name) + "”",
                                       "unknown Unicode property \"" + std::string(name) + "\"");
        }
        position_ = close + 1;
        // `\P` is answered by the complement, so the ranges of the property have to be sorted and
        // merged.
        return negated ? parser_complement(*ranges) : *ranges;
    }

    // A control escape `\t` `\n` `\r` `\f` `\v` `\a` `\e`: its character, none for another
    // letter.
    static std::optional<char32_t> control_escape(char letter) {
        switch (letter) {
            case 't':
                return 0x09;
            case 'n':
                return 0x0A;
            case 'r':
                return 0x0D;
            case 'f':
                return 0x0C;
            case 'v':
                return 0x0B;
            case 'a':
                return 0x07;
            case 'e':
                return 0x1B;
            default:
                return std::nullopt;
        }
    }

    static std::unexpected<std::string> unknown_escape(char letter) {
        return parser_syntax_error(std::string("无法识别的转义“\\") + letter + "”",
                                   std::string("unknown escape \"\\") + letter + "\"");
    }

    // An empty `refused` marks an assertion that both syntaxes have, as for `\A` and `\z`;
    // otherwise the automaton syntax refuses it under that name. Without an English name the same
    // text serves both languages, which suits `\Z`. The position moves by two, so this fits just
    // the two-character escapes.
    Expected<void, std::string> assertion(RegexAssertionKind kind, std::string_view refused,
                                          std::string_view refused_english = {}) {
        if (automaton_ && !refused.empty()) {
            return parser_refusal(refused, refused_english.empty() ? refused : refused_english);
        }
        position_ += 2;
        frame().add_atom(parser_assertion_node(kind), 0);
        return {};
    }

    // Keeps the construct in the tree with its exact text, from the backslash up to `end`, instead
    // of failing at once, so the code that walks the tree can decide about it. In the automaton
    // syntax it is refused here.
    Expected<void, std::string> unsupported(std::size_t end) {
        if (automaton_) {
            return parser_refusal("此转义", "this escape");
        }
        RegexNode node;
        node.kind = RegexNode::Kind::Unsupported;
        node.construct = std::string(pattern_.substr(position_, end - position_));
        position_ = end;
        frame().add_atom(std::move(node), 0);
        return {};
    }

    // The extent of `\g{...}`, `\g<...>`, `\g'...'` or `\g` and a signed number.
    Expected<std::size_t, std::string> g_reference_end() {
        // Finds where the reference ends and neither checks nor resolves what it names. `\g{name}`
        // ends after the brace, `\g-12` after the digits, and in `\gx` the reference is `\g`
        // alone.
        std::size_t at = position_ + 2;
        if (at >= pattern_.size()) {
            return at;
        }
        const char open = pattern_[at];
        if (open == '{' || open == '<' || open == '\'') {
            const char close = open == '{' ? '}' : open == '<' ? '>' : '\'';
            const std::size_t end = pattern_.find(close, at + 1);
            if (end == std::string_view::npos) {
                return parser_syntax_error("\\g 引用缺少结束符",
                                           "\\g reference without its closing delimiter");
            }
            return end + 1;
        }
        if (open == '+' || open == '-') {
            ++at;
        }
        while (at < pattern_.size() && pattern_[at] >= '0' && pattern_[at] <= '9') {
            ++at;
        }
        return at;
    }

    Expected<void, std::string> read_escape() {
        if (position_ + 1 >= pattern_.size()) {
            return parser_syntax_error("模式以单个反斜杠结尾",
                                       "the pattern ends in a single backslash");
        }
        const char c = pattern_[position_ + 1];
        // The order of the tests matters: the letters with a meaning must be taken out before the
        // final check, which rejects every remaining ASCII letter and digit.
        if (const auto control = control_escape(c)) {
            position_ += 2;
            add_literal(*control);
            return {};
        }
        if (parser_is_class_escape(c)) {
            position_ += 2;
            // Case variants are added here because add_class stores a set as it receives it.
            add_class(class_set(parser_class_escape_set(c)));
            return {};
        }
        switch (c) {
            case 'x': {
                QM_ASSIGN_OR_RETURN(const char32_t character, read_hex(position_ + 2));
                add_literal(character);
                return {};
            }
            case 'p':
            case 'P': {
                QM_ASSIGN_OR_RETURN(const CodePointRanges set, read_property());
                add_class(class_set(set));
                return {};
            }
            case 'A':
                return assertion(RegexAssertionKind::StartText, {});
            case 'z':
                return assertion(RegexAssertionKind::EndText, {});
            case 'Z':
                return assertion(RegexAssertionKind::EndTextBeforeFinalLineFeed, "\\Z");
            case 'b':
                return assertion(RegexAssertionKind::WordBoundary, "单词边界", "word boundaries");
            case 'B':
                return assertion(RegexAssertionKind::NotWordBoundary, "单词边界",
                                 "word boundaries");
            case '<':
                return assertion(RegexAssertionKind::StartWord, "单词边界", "word boundaries");
            case '>':
                return assertion(RegexAssertionKind::EndWord, "单词边界", "word boundaries");
            case 'G':
            case 'K':
            case 'R':
                return unsupported(position_ + 2);
            case 'g': {
                QM_ASSIGN_OR_RETURN(const std::size_t end, g_reference_end());
                return unsupported(end);
            }
            case 'k':
                return parser_syntax_error("无法识别的反向引用“\\k”",
                                           "unknown back-reference \"\\k\"");
            default:
                break;
        }
        // Numbered references have no place in this syntax, so `\1` to `\9` get a message of their
        // own; `\0` falls to the next check as an unknown escape.
        if (c >= '1' && c <= '9') {
            return parser_syntax_error(std::string("无法识别的反向引用“\\") + c + "”",
                                       std::string("unknown back-reference \"\\") + c + "\"");
        }
        if (parser_is_ascii_alnum(c)) {
            return unknown_escape(c);
        }
        // What is left is punctuation, white space and non-ASCII characters, which stand for
        // themselves. Under `x` this is how a space or a `#` is written as a literal. The whole
        // character is decoded, since the one after the backslash may be several bytes long.
        const Utf8Char escaped = decode_utf8_at(pattern_, position_ + 1);
        position_ += 1 + escaped.length;
        add_literal(escaped.code_point);
        return {};
    }

    // A class set as it matches under the flags in force: with its case variants under `i`.
    CodePointRanges class_set(const CodePointRanges& set) {
        return frame().flags.ignore_case ? case_closed_ranges(set) : set;
    }

    // One member of a bracketed class at the current position.
    Expected<ParserClassMember, std::string> read_class_member() {
        // The caller makes sure that the position is inside the pattern. White space is taken as a
        // member even under `x`, since nothing in the reading of classes skips it.
        if (pattern_[position_] != '\\') {
            const Utf8Char character = decode_utf8_at(pattern_, position_);
            position_ += character.length;
            return ParserClassMember{character.code_point, std::nullopt};
        }
        if (position_ + 1 >= pattern_.size()) {
            return parser_syntax_error("字符类缺少右方括号",
                                       "character class without its closing bracket");
        }
        const char c = pattern_[position_ + 1];
        if (const auto control = control_escape(c)) {
            position_ += 2;
            return ParserClassMember{*control, std::nullopt};
        }
        if (parser_is_class_escape(c)) {
            position_ += 2;
            return ParserClassMember{0, parser_class_escape_set(c)};
        }
        if (c == 'x') {
            QM_ASSIGN_OR_RETURN(const char32_t character, read_hex(position_ + 2));
            return ParserClassMember{character, std::nullopt};
        }
        if (c == 'p' || c == 'P') {
            QM_ASSIGN_OR_RETURN(CodePointRanges set, read_property());
            return ParserClassMember{0, std::move(set)};
        }
        // Letters that are assertions outside a class have no meaning inside one, so `[\b]` and
        // `[\A]` are errors. Punctuation is literal, including `\<` and `\>`, which are word
        // assertions outside.
        if (parser_is_ascii_alnum(c)) {
            return unknown_escape(c);
        }
        const Utf8Char escaped = decode_utf8_at(pattern_, position_ + 1);
        position_ += 1 + escaped.length;
        return ParserClassMember{escaped.code_point, std::nullopt};
    }

    // The operand read so far, closed over case under `i`, combined with those before it.
    Expected<void, std::string> combine_operand(ParserClassFrame& cls) {
        if (!cls.operand_has_member) {
            return parser_syntax_error("字符类运算缺少运算对象",
                                       "character class operation without an operand");
        }
        // Members were collected as read, so they are sorted first. Case variants must be added to
        // each operand before operators and negation apply: under `i`, `[^a]` has to exclude both
        // `a` and `A`, whereas closing the finished complement over case would bring `a` back
        // through `A`.
        const CodePointRanges operand = class_set(parser_normalized(std::move(cls.operand)));
        if (!cls.has_combined) {
            cls.combined = operand;
            cls.has_combined = true;
        } else if (cls.op == '-') {
            // There is no precedence among the operators. `[a-z&&[aeiou]--e]` first keeps the five
            // vowels and then removes `e`, leaving a, i, o and u.
            cls.combined = parser_difference(cls.combined, operand);
        } else if (cls.op == '&') {
            cls.combined = parser_intersection(cls.combined, operand);
        } else {
            // `~~` keeps what lies in exactly one of the two sets: `[a-d~~c-f]` gives a-b and e-f.
            cls.combined = parser_union(parser_difference(cls.combined, operand),
                                        parser_difference(operand, cls.combined));
        }
        // The list was moved from above, so it is cleared to give the next operand a known, empty
        // start.
        cls.operand.clear();
        cls.operand_has_member = false;
        return {};
    }

    Expected<void, std::string> open_class(std::vector<ParserClassFrame>& classes) {
        // Counts the brackets nested within one class, separately from the groups around it,
        // because a finished class is a single leaf of height 0 in the tree.
        if (classes.size() >= kRegexNestingLimit) {
            return parser_nesting_error();
        }
        ++position_;
        ParserClassFrame cls;
        // `at_start` stays true after the `^`, so in `[^]a]` the first `]` is still a member.
        if (position_ < pattern_.size() && pattern_[position_] == '^') {
            cls.negated = true;
            ++position_;
        }
        classes.push_back(std::move(cls));
        return {};
    }

    // `[:name:]` at the current position (inside a class); none when the text there is no such
    // class, which leaves the `[` to open a nested class.
    Expected<std::optional<CodePointRanges>, std::string> read_posix_class() {
        if (!pattern_.substr(position_).starts_with("[:")) {
            return std::nullopt;
        }
        const std::size_t close = pattern_.find(":]", position_ + 2);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view name = pattern_.substr(position_ + 2, close - position_ - 2);
        const bool negated = name.starts_with('^');
        if (negated) {
            name.remove_prefix(1);
        }
        // A name made of anything but lower-case letters is not taken for an ASCII class:
        // `[[:Foo:]]` is read as a nested class with the members `:`, `F` and `o`, while
        // `[[:foo:]]` goes on to the error below.
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            return std::nullopt;
        }
        const std::optional<CodePointRanges> set = parser_posix_set(name);
        if (!set) {
            return parser_syntax_error(
                "无法识别的 ASCII 字符类“[:" + std::string(name) + ":]”",
                "unknown ASCII character class \"[:" + std::string(name) + ":]\"");
        }
        position_ = close + 2;
        // `[:^digit:]` is the complement over all code points, so it includes non-ASCII characters
        // too.
        return negated ? parser_complement(*set) : *set;
    }

    // A bracketed class with its nested classes. The classes open at some moment wait on a
    // list, not on the call stack.
    Expected<void, std::string> read_class() {
        std::vector<ParserClassFrame> classes;
        QM_TRY(open_class(classes));
        while (true) {
            if (position_ >= pattern_.size()) {
                return parser_syntax_error("字符类缺少右方括号",
                                           "character class without its closing bracket");
            }
            // Fetched anew in each round, because open_class may move the frames in memory and a
            // closing bracket removes one. A reference kept from an earlier round could point at
            // nothing.
            ParserClassFrame& cls = classes.back();
            const char c = pattern_[position_];
            if (c == ']' && !cls.at_start) {
                ++position_;
                QM_TRY(combine_operand(cls));
                const CodePointRanges set =
                    cls.negated ? parser_complement(cls.combined) : std::move(cls.combined);
                // The result has been moved or copied into `set` by now, so the frame that `cls`
                // refers to can go.
                classes.pop_back();
                if (classes.empty()) {
                    add_class(set);
                    return {};
                }
                // A nested class simply adds its members to the operand of the class around it:
                // `[a[bc]]` holds a, b and c. Order and duplicates don't matter here, as
                // combine_operand normalizes the list.
                CodePointRanges& outer = classes.back().operand;
                outer.insert(outer.end(), set.begin(), set.end());
                classes.back().operand_has_member = true;
                continue;
            }
            cls.at_start = false;
            // Two equal characters form an operator, a single one is a member. An operator needs
            // an operand on both sides: `[--a]` fails here and `[a--]` fails when the `]` combines
            // the missing one.
            if ((c == '-' || c == '&' || c == '~') && position_ + 1 < pattern_.size() &&
                pattern_[position_ + 1] == c) {
                QM_TRY(combine_operand(cls));
                cls.op = c;
                position_ += 2;
                continue;
            }
            if (c == '[') {
                QM_ASSIGN_OR_RETURN(const std::optional<CodePointRanges> posix, read_posix_class());
                if (posix) {
                    cls.operand.insert(cls.operand.end(), posix->begin(), posix->end());
                    cls.operand_has_member = true;
                } else {
                    QM_TRY(open_class(classes));
                }
                continue;
            }
            QM_ASSIGN_OR_RETURN(ParserClassMember member, read_class_member());
            cls.operand_has_member = true;
            if (member.set) {
                cls.operand.insert(cls.operand.end(), member.set->begin(), member.set->end());
                // A set can't begin a range, so the `-` after it is read on its own: `[\d-z]`
                // holds the digits, `-` and `z`.
                continue;
            }
            // A range `a-z`; a '-' before ']', '[' or another '-' is no range.
            if (position_ + 1 < pattern_.size() && pattern_[position_] == '-' &&
                pattern_[position_ + 1] != ']' && pattern_[position_ + 1] != '[' &&
                pattern_[position_ + 1] != '-') {
                ++position_;
                QM_ASSIGN_OR_RETURN(const ParserClassMember last, read_class_member());
                // The end of a range must be a single character not below its start: `[a-\d]` and
                // `[z-a]` are errors, and `[a-a]` is valid.
                if (last.set || last.character < member.character) {
                    return parser_syntax_error("字符类范围无效", "invalid character class range");
                }
                cls.operand.push_back({member.character, last.character});
                continue;
            }
            cls.operand.push_back({member.character, member.character});
        }
    }

    // A view of the caller's text, which has to stay alive until run() returns.
    std::string_view pattern_;
    bool automaton_;
    // A byte offset. Between steps it stands at the start of a character or at the end of the
    // pattern.
    std::size_t position_ = 0;
    // The open groups, outermost first, with the root at the bottom.
    std::vector<ParserFrame> frames_;
    // Automaton syntax: the group names met so far.
    std::set<std::string, std::less<>> automaton_names_;
};

}  // namespace

Expected<RegexNode, std::string> parse_regex(std::string_view pattern, RegexSyntax syntax,
                                             RegexParseFlags flags) {
    // Each call has a parser of its own; the one thing that calls share here is the table of
    // escape sets, which does not change once it is built.
    return RegexParser(pattern, syntax, flags).run();
}

}  // namespace qm
