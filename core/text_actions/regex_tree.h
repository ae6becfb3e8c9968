#pragma once
// The two expression trees of the replace actions' dialect.
//
// `RegexNode` is what the pattern parser (regex_parser) reads from a pattern: the node kinds a
// backtracking regular-expression parser gives, groups numbered by their opening parentheses.
// `DialectExpr` is the dialect's own tree (regex_advanced turns the first into the second): it
// knows capture slots, balancing groups, group tests and back-references by name or number.
// Both share their leaves: empty, any character, assertions, literals and character classes,
// each of which matches a fixed number of characters.
//
// Children are owned by their parent. A tree is built once per translation and afterwards only
// read, except that the group renumbering rewrites slots in place.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// A set of code points: sorted, disjoint and non-adjacent closed ranges.
struct CodePointRange {
    char32_t first = 0;
    char32_t last = 0;
    friend bool operator==(const CodePointRange&, const CodePointRange&) = default;
};
using CodePointRanges = std::vector<CodePointRange>;

// The unbounded maximum of a repetition.
inline constexpr std::uint64_t kRegexUnbounded = std::numeric_limits<std::uint64_t>::max();

enum class RegexAssertionKind {
    StartText,                    // \A, and ^ outside multi-line mode
    EndText,                      // \z, and $ outside multi-line mode
    StartLine,                    // ^ in multi-line mode
    EndLine,                      // $ in multi-line mode
    WordBoundary,                 // \b
    NotWordBoundary,              // \B
    EndTextBeforeFinalLineFeed,   // \Z
    StartWord,                    // \<
    EndWord,                      // \>
};

struct RegexLeaf {
    enum class Kind { Empty, AnyCharacter, Assertion, Literal, Class };
    Kind kind = Kind::Empty;
    // Literal: the characters, UTF-8, at least one.
    std::string text;
    // Literal: matched with simple case folding.
    bool ignore_case = false;
    // AnyCharacter: also matches a line feed.
    bool dot_all = false;
    // AnyCharacter: excludes CR as well as LF; StartLine and EndLine: CR LF counts as one line
    // end (the parser's R flag). The engines' writers refuse CRLF line assertions.
    bool crlf = false;
    RegexAssertionKind assertion = RegexAssertionKind::StartText;
    // Class: every character it matches, case variants included when it was read under
    // case-insensitive matching. May be empty (matches nothing).
    CodePointRanges ranges;

    friend bool operator==(const RegexLeaf&, const RegexLeaf&) = default;
};

// The number of characters a leaf matches: 0 for empty and assertion leaves, the number of
// characters of a literal, 1 for the others.
std::size_t regex_leaf_width(const RegexLeaf& leaf);

enum class LookAroundKind : std::uint8_t { Ahead = 0, NegativeAhead = 1, Behind = 2, NegativeBehind = 3 };

struct RegexNode {
    enum class Kind {
        Leaf,
        Concat,       // children in written order
        Alternation,  // children in written order
        Group,        // a capturing group: children[0]; `name` when it is named
        LookAround,   // children[0]; `look`
        Repeat,       // children[0]; minimum, maximum, greedy
        Atomic,       // children[0]
        Conditional,  // children: condition, yes, no (an Empty leaf when there is no no-branch)
        Unsupported,  // a construct the parser reads but the dialect cannot run: `construct`
    };
    Kind kind = Kind::Leaf;
    RegexLeaf leaf;
    std::vector<RegexNode> children;
    std::optional<std::string> name;
    LookAroundKind look = LookAroundKind::Ahead;
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
    bool greedy = true;
    // Unsupported: the construct as written, for instance "\G".
    std::string construct;

    friend bool operator==(const RegexNode&, const RegexNode&) = default;
};

struct DialectExpr {
    enum class Kind {
        Leaf,
        Concat,         // children in written order
        Alternation,    // children in written order
        Capture,        // children[0]; slot
        Balancing,      // children[0]; own_slot (optional); text: the other group as written
        LookAround,     // children[0]; look
        Repeat,         // children[0]; minimum, maximum, greedy
        Atomic,         // children[0]
        BackReference,  // text: the group name or decimal number as written; ignore_case
        GroupTest,      // text: the group name or decimal number as written; ignore_case
        Conditional,    // children: condition, yes, no
    };
    Kind kind = Kind::Leaf;
    RegexLeaf leaf;
    std::vector<DialectExpr> children;
    // Capture: an index into the capture list; after the renumbering the slot that represents
    // the group's number.
    std::size_t slot = 0;
    std::optional<std::size_t> own_slot;
    std::string text;
    bool ignore_case = false;
    LookAroundKind look = LookAroundKind::Ahead;
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
    bool greedy = true;

    friend bool operator==(const DialectExpr&, const DialectExpr&) = default;
};

}  // namespace qm
