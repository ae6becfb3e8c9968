/*
 * Hand-built pattern trees are compiled by compile_directional, searched over short texts, and the
 * outcome is compared as one string. Small builder functions make the trees, so no pattern parser
 * takes part; the capture list given beside a tree has to agree with the slots and names used in
 * it. Most tests are tables handed to run_cases, which passes each row to find; find numbers the
 * groups, compiles, searches and writes spans in offsets of the unreversed text. The later tests
 * call search_directional, run_directional, step_characters and equals_ignore_case directly, where
 * a budget, a start position or a single step has to be seen.
 */
#include "core/text_actions/regex_directional.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_actions/regex_advanced.h"
#include "core/util/utf.h"

// Names of their own, since the test sources are compiled together.
namespace qm::directional_test {
namespace {

// Builders of hand-made dialect trees.

DialectExpr leaf(RegexLeaf value) {
    // Only the leaf member is filled in; the kind keeps the default of DialectExpr, so the leaf
    // builders below depend on that default standing for a leaf.
    DialectExpr e;
    e.leaf = std::move(value);
    return e;
}

// A default RegexLeaf has to match without taking a character: the case with this tree alone
// expects 0-0 on "ab". Other trees use it as an empty branch or as the body of a group that marks
// a position.
DialectExpr empty() {
    return leaf({});
}

// The text may hold several characters in UTF-8 and is matched as a unit that reads forward, even
// when the program runs right to left. The ignore_case flag of the leaf is what makes it fold:
// cases that pass no options still ignore case through it.
DialectExpr lit(std::string text, bool ignore_case = false) {
    return leaf(
        {.kind = RegexLeaf::Kind::Literal, .text = std::move(text), .ignore_case = ignore_case});
}

// Without flags the dot stops at a line feed. The crlf flag makes it refuse a carriage return too,
// so on CR LF x it matches first at 2-3.
DialectExpr any(bool dot_all = false, bool crlf = false) {
    return leaf({.kind = RegexLeaf::Kind::AnyCharacter, .dot_all = dot_all, .crlf = crlf});
}

// Both ends of a range belong to it, and an empty list of ranges gives a class that matches no
// character.
DialectExpr cls(CodePointRanges ranges) {
    return leaf({.kind = RegexLeaf::Kind::Class, .ranges = std::move(ranges)});
}

DialectExpr digit() {
    return cls({{U'0', U'9'}});
}

// The two parentheses are neighbours in code order, so ending one range just before the first and
// starting the next just after the second leaves out exactly these two. Unlike a plain dot, the
// class also takes line feeds.
DialectExpr not_paren() {
    return cls({{0, U'(' - 1}, {U')' + 1, 0x10FFFF}});
}

// The crlf flag matters for the line assertions: StartLine and EndLine compile without it and are
// refused with it.
DialectExpr assertion(RegexAssertionKind kind, bool crlf = false) {
    return leaf({.kind = RegexLeaf::Kind::Assertion, .crlf = crlf, .assertion = kind});
}

// What a child means depends on its place in the list, so the builders below fix the number and
// order of the children for the kinds that need it.
DialectExpr with_children(DialectExpr::Kind kind, std::vector<DialectExpr> children) {
    DialectExpr e;
    e.kind = kind;
    e.children = std::move(children);
    return e;
}

// Children are given in written order whatever the direction; a right-to-left program takes them
// last to first.
DialectExpr cat(std::vector<DialectExpr> children) {
    return with_children(DialectExpr::Kind::Concat, std::move(children));
}

// The order of the children is the order of preference: "a" before "ab" matches 0-1 on "ab",
// although the longer choice would fit as well.
DialectExpr alt(std::vector<DialectExpr> children) {
    return with_children(DialectExpr::Kind::Alternation, std::move(children));
}

// The slot is an index into the capture list and starts at 1, since slot 0 is the whole match. Two
// captures may be given the same slot, which is how two groups of one name are built.
DialectExpr cap(std::size_t slot, DialectExpr child) {
    DialectExpr e = with_children(DialectExpr::Kind::Capture, {std::move(child)});
    e.slot = slot;
    return e;
}

// With no own slot the node only takes a capture away, like (?<-o>...). With one, that slot also
// receives the interval between the removed capture and the text of the child. The other group is
// given as text, a name or a number, and is looked up while compiling.
DialectExpr bal(std::optional<std::size_t> own, std::string other, DialectExpr child) {
    DialectExpr e = with_children(DialectExpr::Kind::Balancing, {std::move(child)});
    e.own_slot = own;
    e.text = std::move(other);
    return e;
}

DialectExpr look(LookAroundKind kind, DialectExpr child) {
    DialectExpr e = with_children(DialectExpr::Kind::LookAround, {std::move(child)});
    e.look = kind;
    return e;
}

// Equal bounds ask for an exact count, and kRegexUnbounded as the maximum leaves the loop without
// an upper bound. A greedy loop tries another iteration before the rest of the pattern, a lazy one
// tries the rest first.
DialectExpr rep(std::uint64_t minimum, std::uint64_t maximum, DialectExpr child,
                bool greedy = true) {
    DialectExpr e = with_children(DialectExpr::Kind::Repeat, {std::move(child)});
    e.minimum = minimum;
    e.maximum = maximum;
    e.greedy = greedy;
    return e;
}

DialectExpr star(DialectExpr child) {
    return rep(0, kRegexUnbounded, std::move(child));
}

DialectExpr plus(DialectExpr child) {
    return rep(1, kRegexUnbounded, std::move(child));
}

DialectExpr opt(DialectExpr child) {
    return rep(0, 1, std::move(child));
}

// Once the child has matched, its untried choices are dropped: a+ in such a group followed by "a"
// cannot match "aaa", because the loop does not hand back its last character.
DialectExpr atomic(DialectExpr child) {
    return with_children(DialectExpr::Kind::Atomic, {std::move(child)});
}

// The text is a name or number as written in a pattern, not a slot. With the list groups(0, {"n",
// "1"}) the text "1" means slot 2.
DialectExpr backref(std::string text, bool ignore_case = false) {
    DialectExpr e;
    e.kind = DialectExpr::Kind::BackReference;
    e.text = std::move(text);
    e.ignore_case = ignore_case;
    return e;
}

// Meant as the first child of cond. A name or number of an existing group asks whether that group
// holds a capture; a name of no group is tried as literal text at the position, and there
// ignore_case has its effect. A number of no group does not compile.
DialectExpr group_test(std::string text, bool ignore_case = false) {
    DialectExpr e;
    e.kind = DialectExpr::Kind::GroupTest;
    e.text = std::move(text);
    e.ignore_case = ignore_case;
    return e;
}

// The places are fixed: condition, yes, no. A missing branch still has to be passed, as empty().
DialectExpr cond(DialectExpr condition, DialectExpr yes, DialectExpr no) {
    return with_children(DialectExpr::Kind::Conditional,
                         {std::move(condition), std::move(yes), std::move(no)});
}

// (?!) : never matches.
DialectExpr fail() {
    // Empty matches at every position, so its negation fails at every position.
    return look(LookAroundKind::NegativeAhead, empty());
}

// Capture lists: slot 0 and one unnamed slot per `unnamed`, then the names in slot order.
CaptureList groups(std::size_t unnamed, std::vector<std::string> names = {}) {
    // The count includes slot 0, so groups(2) has three entries and named slots follow the unnamed
    // ones: groups(0, {"o", "c"}) puts o in slot 1 and c in slot 2. The slots passed to cap and
    // bal must be counted the same way.
    CaptureList list(1 + unnamed);
    for (std::string& name : names) {
        list.emplace_back(std::move(name));
    }
    return list;
}

// The text reversed character by character, as the right-to-left caller hands it over.
std::string reversed(std::string_view text) {
    // The pieces are views into the argument, so nothing is copied until they are joined in
    // reverse order.
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        // The length is that of the whole character, so its bytes keep their order in the result:
        // "a" followed by a two-byte character becomes those two bytes, unswapped, and then "a".
        // Reversing single bytes would break the encoding.
        const std::size_t length = decode_utf8_at(text, at).length;
        characters.push_back(text.substr(at, length));
        at += length;
    }
    std::string out;
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
        out += *it;
    }
    return out;
}

std::string span_text(std::size_t begin, std::size_t end) {
    return std::to_string(begin) + "-" + std::to_string(end);
}

// The first match at or after `from` as "start-end 1=start-end 2=- ..." in byte offsets of the
// unreversed text, "no match", or "error: " + the text. Right-to-left programs search the
// reversed text; their spans are mapped back.
std::string find(const DialectExpr& expr, const CaptureList& captures, RegexOptions options,
                 std::string_view text, std::size_t from = 0) {
    // The numbering has to come first, as the compiler resolves the names and numbers in
    // back-references, balancing groups and conditions through this table.
    auto table = number_capture_groups(captures);
    if (!table) {
        return "numbering error: " + table.error();
    }
    // A pattern that is refused gives the same "error: " form as a search that fails, so one table
    // of cases can expect either.
    auto program = compile_directional(expr, options, *table, captures);
    if (!program) {
        return "error: " + program.error();
    }
    // The direction is read from the compiled program rather than from the options, so the text is
    // turned round exactly when the program expects it.
    const bool rtl = program->right_to_left;
    const std::string walked = rtl ? reversed(text) : std::string(text);
    // The position table gets the unreversed text and the direction, while the search below gets
    // the walked text. Balancing intervals are worked out in units of the unreversed text and need
    // this table to get there.
    CaptureStore store(PositionTable::of_text(text, rtl));
    // A new store and budget for every call keep one case from spending the steps of the next.
    TextActionBudget budget = TextActionBudget::for_input(text.size());
    // The start is an offset into the walked text, so for a right-to-left program it counts bytes
    // from the right end.
    auto found = search_directional(*program, walked, from, store, budget);
    if (!found) {
        return "error: " + found.error();
    }
    // The result has two layers: the outer one is an error such as a spent budget, the inner one
    // is empty when the search ran to its end and found nothing.
    if (!*found) {
        return "no match";
    }
    // Turning the text round swaps the two ends. On "a12b345" the walked match 0-3 becomes 7-3 and
    // 7-0, written "4-7".
    const auto unreversed = [&](std::size_t begin, std::size_t end) {
        return rtl ? span_text(text.size() - end, text.size() - begin) : span_text(begin, end);
    };
    std::string out = unreversed(std::min((*found)->start, (*found)->end),
                                 std::max((*found)->start, (*found)->end));
    const auto& slots = (*found)->groups;
    // Slot 0 has to repeat the span of the match, in walked offsets before any mapping. It is
    // checked here because the text built below leaves slot 0 out.
    EXPECT_EQ(slots[0], (CaptureByteRange{std::min((*found)->start, (*found)->end),
                                          std::max((*found)->start, (*found)->end)}));
    // An unset group is written "-", while a group that captured nothing at position 1 is written
    // "1-1", so the two cannot be confused in an expected text.
    for (std::size_t slot = 1; slot < slots.size(); ++slot) {
        out += " " + std::to_string(slot) + "=";
        out += slots[slot] ? unreversed(slots[slot]->begin, slots[slot]->end) : "-";
    }
    return out;
}

// One row of a table: what find is given and the exact text it has to return. The flags inside the
// tree are separate from the options, so a row that needs both must set both.
struct Case {
    const char* name;
    DialectExpr expr;
    CaptureList captures;
    RegexOptions options;
    std::string text;
    std::string expected;
};

// The trace adds the name of the row to a failure, and EXPECT lets the remaining rows run after
// one that fails.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find(c.expr, c.captures, c.options, c.text), c.expected);
    }
}

constexpr RegexOptions kNone = 0;
constexpr RegexOptions kRtl = kRegexRightToLeft;
constexpr RegexOptions kEcma = kRegexEcmaScript;
using A = RegexAssertionKind;
using L = LookAroundKind;

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: 4 bytes, 2 UTF-16 units
const std::string kEAcute = "\xC3\xA9";         // U+00E9: 2 bytes
// Sigma, small sigma and sharp s take two bytes each, so the expected spans move by two where one
// character is matched: "x", small sigma, "a" puts the match at 1-4.
const std::string kCapitalSigma = "\xCE\xA3";
const std::string kSmallSigma = "\xCF\x83";
const std::string kSharpS = "\xC3\x9F";

// Single leaves and the plain assertions, with the search moving its start forward until one fits.
// Spans are in bytes, so a match of one character can be up to four wide.
TEST(DirectionalLeaves, MatchCharactersAndPositions) {
    // In the word boundary row the accented letter at 1 follows "x", and both count as word
    // characters, so there is no boundary; the space at 3 gives one before the second letter at 4.
    // Folding compares character by character: the Kelvin sign equals "k" despite its three bytes,
    // but one sharp s never equals the two characters "ss".
    run_cases({
        {"dot skips a line feed", any(), groups(0), kNone, "\nx", "1-2"},
        {"dot-all dot takes a line feed", any(true), groups(0), kNone, "\n", "0-1"},
        {"CRLF dot skips CR too", any(false, true), groups(0), kNone, "\r\nx", "2-3"},
        {"dot takes a whole character", cat({any(), lit("b")}), groups(0), kNone, kEmoji + "b",
         "0-5"},
        {"class", cls({{U'a', U'c'}}), groups(0), kNone, "xb", "1-2"},
        {"empty class matches nothing", cls({}), groups(0), kNone, "abc", "no match"},
        {"literal", lit("ab"), groups(0), kNone, "aabb", "1-3"},
        {"literal ignoring case", lit(kCapitalSigma + "A", true), groups(0), kNone,
         "x" + kSmallSigma + "a", "1-4"},
        {"Kelvin sign folds to k", lit("k", true), groups(0), kNone, "\xE2\x84\xAA", "0-3"},
        {"folding keeps the character count", lit("ss", true), groups(0), kNone, "\xC3\x9F",
         "no match"},
        {"start of text", cat({assertion(A::StartText), lit("a")}), groups(0), kNone, "ba\na",
         "no match"},
        {"end of text", cat({lit("a"), assertion(A::EndText)}), groups(0), kNone, "aa", "1-2"},
        {"start of line", cat({assertion(A::StartLine), lit("b")}), groups(0), kNone, "ab\nb",
         "3-4"},
        {"end of line", cat({lit("a"), assertion(A::EndLine)}), groups(0), kNone, "ab\na\n", "3-4"},
        {"word boundary with a letter beyond ASCII",
         cat({assertion(A::WordBoundary), lit(kEAcute)}), groups(0), kNone,
         "x" + kEAcute + " " + kEAcute, "4-6"},
        {"not a word boundary", cat({assertion(A::NotWordBoundary), lit(kEAcute)}), groups(0),
         kNone, " " + kEAcute + "x" + kEAcute, "4-6"},
        {"empty pattern at the start", empty(), groups(0), kNone, "ab", "0-0"},
    });
}

// The refusal comes from compiling, before the text is looked at. It therefore reaches an
// assertion inside a loop that could run zero times, and it does not depend on the direction.
TEST(DirectionalLeaves, UnsupportedAssertionsDoNotCompile) {
    // The error text is compared whole and in its English wording, so these rows hold only while
    // the messages are given in English.
    const std::string refused = "error: " + std::string(kUnsupportedAssertionText.english);
    run_cases({
        {"end before a final line feed", assertion(A::EndTextBeforeFinalLineFeed), groups(0), kNone,
         "a", refused},
        {"start of word", cat({lit("a"), assertion(A::StartWord)}), groups(0), kNone, "a", refused},
        {"end of word inside a repetition", star(assertion(A::EndWord)), groups(0), kNone, "a",
         refused},
        {"CRLF start of line", assertion(A::StartLine, true), groups(0), kNone, "a", refused},
        {"CRLF end of line, right to left", assertion(A::EndLine, true), groups(0), kRtl, "a",
         refused},
    });
}

// Choices are tried in order and undone on failure together with the captures made on the way, and
// a loop has to end even if its body matches nothing.
TEST(DirectionalStructure, RepetitionAlternationAndAtomicGroups) {
    // In the row with "aab" the iterations capture 0-1 and 1-2, then an empty 2-2 that is kept and
    // ends the loop, so "b" completes 0-3 with the group at 2-2. With exactly three iterations on
    // "a" the second and third are both empty, since the minimum must be reached. In the abandoned
    // path "a" is captured, "x" fails, and the second choice matches "a" with the group unset
    // again.
    run_cases({
        {"alternatives in written order", alt({lit("a"), lit("ab")}), groups(0), kNone, "ab",
         "0-1"},
        {"greedy", plus(lit("a")), groups(0), kNone, "baaa", "1-4"},
        {"lazy", rep(1, kRegexUnbounded, lit("a"), false), groups(0), kNone, "aaa", "0-1"},
        {"bounded greedy", rep(2, 3, lit("a")), groups(0), kNone, "aaaa", "0-3"},
        {"bounded lazy", rep(2, 3, lit("a"), false), groups(0), kNone, "aaaa", "0-2"},
        {"too few", rep(2, 2, lit("a")), groups(0), kNone, "aba", "no match"},
        {"backtracking into a loop", cat({star(any()), lit("b")}), groups(0), kNone, "abcbd",
         "0-4"},
        {"lazy loop extends until the rest matches",
         cat({rep(0, kRegexUnbounded, any(), false), lit("b")}), groups(0), kNone, "aab", "0-3"},
        {"atomic loop gives nothing back", cat({atomic(plus(lit("a"))), lit("a")}), groups(0),
         kNone, "aaa", "no match"},
        {"atomic alternation keeps its first choice",
         cat({atomic(alt({lit("a"), lit("ab")})), lit("c")}), groups(0), kNone, "abc", "no match"},
        {"plain alternation backtracks", cat({alt({lit("a"), lit("ab")}), lit("c")}), groups(0),
         kNone, "abc", "0-3"},
        {"a group keeps its last capture", plus(cap(1, any())), groups(1), kNone, "abc",
         "0-3 1=2-3"},
        {"a capture survives a later iteration without it", plus(alt({cap(1, lit("a")), lit("b")})),
         groups(1), kNone, "ab", "0-2 1=0-1"},
        {"backtracking drops captures of abandoned paths",
         cat({alt({cat({cap(1, lit("a")), lit("x")}), lit("a")}), lit("b")}), groups(1), kNone,
         "ab", "0-2 1=-"},
        {"an empty iteration ends the loop", star(cap(1, opt(lit("a")))), groups(1), kNone, "",
         "0-0 1=0-0"},
        {"an empty iteration after real ones", cat({star(cap(1, opt(lit("a")))), lit("b")}),
         groups(1), kNone, "aab", "0-3 1=2-2"},
        {"minimum iterations may be empty", rep(3, 3, cap(1, opt(lit("a")))), groups(1), kNone, "a",
         "0-1 1=1-1"},
    });
}

// A look-around checks from the current position and takes nothing, but a positive one leaves its
// captures behind, even where they lie outside the match: 1-1 with the group at 1-2.
TEST(DirectionalLookAround, CapturesAndDirections) {
    // In "bac abc" the "c" at 2 has "ba" before it and fails, while the one at 6 has "a" at 4-5
    // and "b" at 5-6. The last row shows that a finished look-ahead is closed: it captured "a",
    // then "c" fails against "b", and the choice "ab", which would have led to a match, is not
    // tried.
    run_cases({
        {"a positive look-ahead keeps its capture",
         cat({look(L::Ahead, cap(1, lit("a"))), lit("a")}), groups(1), kNone, "a", "0-1 1=0-1"},
        {"a look-ahead alone is empty", look(L::Ahead, cap(1, lit("a"))), groups(1), kNone, "ba",
         "1-1 1=1-2"},
        {"a negative look-ahead keeps none", cat({look(L::NegativeAhead, cap(1, lit("a"))), any()}),
         groups(1), kNone, "ab", "1-2 1=-"},
        {"look-behind walks back through its sequence",
         cat({look(L::Behind, cat({cap(1, lit("a")), cap(2, lit("b"))})), lit("c")}), groups(2),
         kNone, "bac abc", "6-7 1=4-5 2=5-6"},
        {"look-behind over a literal", cat({look(L::Behind, lit("ab")), lit("c")}), groups(0),
         kNone, "bac abc", "6-7"},
        {"negative look-behind", cat({look(L::NegativeBehind, lit("a")), lit("b")}), groups(0),
         kNone, "abb", "2-3"},
        {"look-behind at the start of the text", cat({look(L::Behind, any()), lit("a")}), groups(0),
         kNone, "aa", "1-2"},
        {"look-behind does not see through its start",
         cat({assertion(A::StartText), look(L::Behind, lit("a"))}), groups(0), kNone, "a",
         "no match"},
        {"look-ahead's alternatives are not revisited",
         cat({look(L::Ahead, cap(1, alt({lit("a"), lit("ab")}))), backref("1"), lit("c")}),
         groups(1), kNone, "abc", "no match"},
    });
}

// The reference compares with the most recent capture still held by the group. When the group has
// none, it fails, or matches the empty text under ECMAScript.
TEST(DirectionalBackReference, MatchesTheCapturedText) {
    const RegexOptions ic = kRegexIgnoreCase;
    // In the row with the groups n and 1, the reference "1" reads slot 2, which holds "b" at 1-2,
    // so the match goes on to the second "b" and ends at 3. In "abb" with the shared name, the
    // start at 0 captures "a" and fails on "b"; the start at 1 captures "b" and finds it again.
    run_cases({
        {"same text", cat({cap(1, any()), backref("1")}), groups(1), kNone, "xyzzy", "2-4 1=2-3"},
        {"case differs without ignore-case", cat({cap(1, lit("a")), backref("1")}), groups(1),
         kNone, "aA", "no match"},
        {"ignore-case", cat({cap(1, lit("a", true)), backref("1", true)}), groups(1), ic, "aA",
         "0-2 1=0-1"},
        {"ignore-case keeps the character count",
         cat({cap(1, lit(kSharpS, true)), backref("1", true)}), groups(1), ic, kSharpS + "ss",
         "no match"},
        {"ignore-case beyond ASCII", cat({cap(1, any()), backref("1", true)}), groups(1), ic,
         kEAcute + "\xC3\x89", "0-4 1=0-2"},
        {"by name", cat({cap(1, any()), backref("n")}), groups(0, {"n"}), kNone, "abb",
         "1-3 1=1-2"},
        {"a number names the numbered group, not the slot",
         cat({cap(1, lit("a")), cap(2, lit("b")), backref("1")}), groups(0, {"n", "1"}), kNone,
         "abb", "0-3 1=0-1 2=1-2"},
        {"two groups of one name share their slot",
         cat({alt({cap(1, lit("a")), cap(1, lit("b"))}), backref("x")}), groups(0, {"x"}), kNone,
         "abb", "1-3 1=1-2"},
        {"an unset group fails outside ECMAScript", cat({opt(cap(1, lit("a"))), backref("1")}),
         groups(1), kNone, "b", "no match"},
        {"an unset group is empty under ECMAScript", cat({opt(cap(1, lit("a"))), backref("1")}),
         groups(1), kEcma, "b", "0-0 1=-"},
        {"the Part's conditional form",
         cat({opt(cap(1, lit("a"))), backref("1"), cond(group_test("1"), empty(), empty())}),
         groups(1), kNone, "b", "no match"},
        {"the latest of several captures", cat({plus(cap(1, any())), lit("-"), backref("1")}),
         groups(1), kNone, "abc-c", "0-5 1=2-3"},
    });
}

TEST(DirectionalBackReference, EcmaScriptCaseFolding) {
    const DialectExpr pattern = cat({cap(1, lit("I", true)), backref("1", true)});
    const RegexOptions ecma_ic = kRegexEcmaScript | kRegexIgnoreCase;
    const RegexOptions invariant = ecma_ic | kRegexCultureInvariant;
    run_cases({
        {"I i", pattern, groups(1), ecma_ic, "Ii", "0-2 1=0-1"},
        {"I dotted I", pattern, groups(1), ecma_ic, "I\xC4\xB0", "0-3 1=0-1"},
        {"invariant I i", pattern, groups(1), invariant, "Ii", "0-2 1=0-1"},
        {"invariant I dotted I", pattern, groups(1), invariant, "I\xC4\xB0", "no match"},
        {"outside ECMAScript dotted I folds apart", pattern, groups(1), kRegexIgnoreCase,
         "I\xC4\xB0", "no match"},
    });
}

// A name or number that leads to no group is refused while compiling, with a prefix for the kind
// of reference followed by the name as written.
TEST(DirectionalReferences, UnresolvedGroupsDoNotCompile) {
    const std::string missing_back = "error: " + std::string(kMissingBackReferencePrefix.english);
    const std::string missing_balancing =
        "error: " + std::string(kMissingBalancingGroupPrefix.english);
    const std::string missing_condition =
        "error: " + std::string(kMissingConditionGroupPrefix.english);
    // The long number is one more than 64 bits can hold. Cut to 64 bits it would become 0 and mean
    // the whole match, so it has to be refused with its digits unchanged. A condition is tried
    // here with numbers only, because an unknown name is no error there but text to test.
    run_cases({
        {"back-reference by name", cat({cap(1, lit("a")), backref("zz")}), groups(1), kNone, "a",
         missing_back + "zz"},
        {"back-reference by number", cat({cap(1, lit("a")), backref("2")}), groups(1), kNone, "a",
         missing_back + "2"},
        {"balancing with no such group", bal(1, "o", lit("b")), groups(0, {"c"}), kNone, "b",
         missing_balancing + "o"},
        {"balancing by number", bal(std::nullopt, "3", lit("b")), groups(1), kNone, "b",
         missing_balancing + "3"},
        {"condition by number", cond(group_test("1"), lit("a"), lit("b")), groups(0), kNone, "b",
         missing_condition + "1"},
        {"condition number beyond 64 bits",
         cond(group_test("18446744073709551616"), lit("a"), lit("b")), groups(1), kNone, "b",
         missing_condition + "18446744073709551616"},
        {"the first error in written order wins",
         cat({backref("x"), bal(std::nullopt, "y", empty())}), groups(0), kNone, "",
         missing_back + "x"},
    });
}

// The condition picks one branch, and the other is not tried if that one fails. The condition
// itself takes no text, yet captures made by one that holds are kept.
TEST(DirectionalConditional, GroupTestsAndExpressions) {
    // On "ac" the start at 0 captures "a" and needs "b"; giving the "a" back leaves the group
    // unset and "c" does not fit at 0 either. The start at 1 matches "c", hence 1-2 with the group
    // unset. On "xa" the text x is found but not taken, so the yes-branch looks for "a" at 0,
    // where "x" stands.
    run_cases({
        {"group set: yes", cat({opt(cap(1, lit("a"))), cond(group_test("1"), lit("b"), lit("c"))}),
         groups(1), kNone, "ab", "0-2 1=0-1"},
        {"group unset: no", cat({opt(cap(1, lit("a"))), cond(group_test("1"), lit("b"), lit("c"))}),
         groups(1), kNone, "c", "0-1 1=-"},
        {"group set: the no-branch is not tried",
         cat({opt(cap(1, lit("a"))), cond(group_test("1"), lit("b"), lit("c"))}), groups(1), kNone,
         "ac", "1-2 1=-"},
        {"by name", cat({opt(cap(1, lit("a"))), cond(group_test("n"), lit("b"), lit("c"))}),
         groups(0, {"n"}), kNone, "ab", "0-2 1=0-1"},
        {"a name of no group tests the text: x then a", cond(group_test("x"), lit("a"), lit("b")),
         groups(0), kNone, "xa", "no match"},
        {"a name of no group tests the text: b", cond(group_test("x"), lit("a"), lit("b")),
         groups(0), kNone, "b", "0-1"},
        {"the tested text keeps its case", cond(group_test("x"), any(), lit("b")), groups(0), kNone,
         "X", "no match"},
        {"the tested text ignoring case", cond(group_test("x", true), any(), lit("b")), groups(0),
         kRegexIgnoreCase, "X", "0-1"},
        {"the tested text is not consumed", cond(group_test("x"), lit("xy"), lit("b")), groups(0),
         kNone, "axy", "1-3"},
        {"expression condition", cond(look(L::Ahead, lit("a")), lit("ab"), lit("cd")), groups(0),
         kNone, "ad cd", "3-5"},
        {"the condition's captures stay", cond(cap(1, lit("a")), any(), lit("b")), groups(1), kNone,
         "a", "0-1 1=0-1"},
        {"a failed condition leaves no captures", cond(cap(1, lit("a")), any(), lit("b")),
         groups(1), kNone, "b", "0-1 1=-"},
    });
}

// The captures of a group form a stack. A balancing group matches its child, removes the top
// capture of the other group, and fails if there is none; the capture below then counts as the
// current one.
TEST(DirectionalBalancing, PopsAndIntervals) {
    const CaptureList oc = groups(0, {"o", "c"});
    // For "x(abc)" the removed capture is 1-2 and the child matches 5-6, so the own group gets
    // 2-5. If the two overlap, it gets the shared part: 0-3 and 0-2 give 0-2. If the capture lies
    // further on, it gets the gap: 2-3 and 0-1 give 1-2. With the emoji the interval is 2-3 in
    // UTF-16 units and has to come back as bytes 4-5.
    run_cases({
        {"empty interval when adjacent", cat({cap(1, lit("a")), bal(2, "o", lit("b"))}), oc, kNone,
         "ab", "0-2 1=- 2=1-1"},
        {"the text between the two",
         cat({cap(1, lit("(")), star(not_paren()), bal(2, "o", lit(")"))}), oc, kNone, "x(abc)",
         "1-6 1=- 2=2-5"},
        {"nothing to pop", cat({opt(cap(1, lit("x"))), bal(2, "o", lit("b"))}), oc, kNone, "b",
         "no match"},
        {"overlap gives the common part",
         cat({look(L::Ahead, cap(1, lit("abc"))), bal(2, "o", lit("ab"))}), oc, kNone, "abc",
         "0-2 1=- 2=0-2"},
        {"a popped capture further on gives the gap before it",
         cat({look(L::Ahead, cat({star(any()), cap(1, lit("c"))})), bal(2, "o", lit("a"))}), oc,
         kNone, "abc", "0-1 1=- 2=1-2"},
        {"a pop exposes the capture below",
         cat({plus(cap(1, lit("a"))), bal(std::nullopt, "o", lit("b"))}), oc, kNone, "aab",
         "0-3 1=0-1 2=-"},
        {"popping every capture leaves none",
         cat({plus(cap(1, lit("a"))), plus(bal(std::nullopt, "o", lit("b")))}), oc, kNone, "aabb",
         "0-4 1=- 2=-"},
        {"no more pops than captures",
         cat({plus(cap(1, lit("a"))), plus(bal(std::nullopt, "o", lit("b")))}), oc, kNone, "abb",
         "0-2 1=- 2=-"},
        {"intervals count UTF-16 units",
         cat({cap(1, lit(kEmoji)), lit("x"), bal(2, "o", lit("b"))}), oc, kNone, kEmoji + "xb",
         "0-6 1=- 2=4-5"},
        {"a group test sees the pop",
         cat({cap(1, lit("a")), bal(std::nullopt, "o", lit("b")),
              cond(group_test("o"), lit("y"), lit("n"))}),
         oc, kNone, "abyabn", "3-6 1=- 2=-"},
        {"a back-reference after a pop reads the exposed capture",
         cat({cap(1, lit("x")), cap(1, lit("y")), bal(std::nullopt, "o", empty()), backref("o")}),
         oc, kNone, "xyx", "0-3 1=0-1 2=-"},
    });
}

// Balanced parentheses: ^(?:(?<o>\()|(?<-o>\))|[^()])*(?(o)(?!))$
DialectExpr balanced_text() {
    // Every "(" adds a capture and every ")" removes one, so the captures count the open depth. A
    // ")" at depth zero cannot match, which stops "a)b(" at its second character; a capture left
    // at the end sends the condition into fail(). The tree uses slot 1 and the name "o", so it
    // needs a list with o in slot 1.
    return cat({assertion(A::StartText),
                star(alt({cap(1, lit("(")), bal(std::nullopt, "o", lit(")")), not_paren()})),
                cond(group_test("o"), fail(), empty()), assertion(A::EndText)});
}

// The outermost balanced group: \((?>[^()]+|\((?<d>)|\)(?<-d>))*(?(d)(?!))\)
DialectExpr balanced_group() {
    // The first "(" is matched outside the loop and not counted, so the ")" that closes it finds
    // nothing to remove, ends the loop and is taken by the last literal. On "x(a(b)c)y" that gives
    // 1-8. The captures are empty because only their number matters, and the atomic group keeps a
    // run of other characters from being split in many ways.
    return cat({lit("("),
                star(atomic(alt({plus(not_paren()), cat({lit("("), cap(1, empty())}),
                                 cat({lit(")"), bal(std::nullopt, "d", empty())})}))),
                cond(group_test("d"), fail(), empty()), lit(")")});
}

// The same written for right-to-left matching, which takes a sequence last to first:
// (?(d)(?!))\((?>[^()]+|(?<d>)\)|(?<-d>)\()*\)
DialectExpr balanced_group_leftward() {
    // Here the ")" is met first and must add the capture, and the "(" removes it, so each literal
    // stands to the right of its group and is walked before it. The condition stands first in
    // writing in order to be tested last.
    return cat({cond(group_test("d"), fail(), empty()), lit("("),
                star(atomic(alt({plus(not_paren()), cat({cap(1, empty()), lit(")")}),
                                 cat({bal(std::nullopt, "d", empty()), lit("(")})}))),
                lit(")")});
}

// Both lists put their name in slot 1, but the trees look the name up, so a tree with "d" does not
// compile with the list for "o".
TEST(DirectionalBalancing, BalancedParentheses) {
    const CaptureList o = groups(0, {"o"});
    const CaptureList d = groups(0, {"d"});
    // On "x((a)y" the start at 1 never finds its closing parenthesis: giving characters back
    // leaves a capture that the condition rejects, so the match begins at 2. On "(a))" the
    // rightmost ")" has no partner left, and the search moves on to the one before it, giving 0-3.
    run_cases({
        {"nested", balanced_text(), o, kNone, "(a(b)c)", "0-7 1=-"},
        {"side by side", balanced_text(), o, kNone, "x(a)(b)y", "0-8 1=-"},
        {"no parentheses", balanced_text(), o, kNone, "", "0-0 1=-"},
        {"one left open", balanced_text(), o, kNone, "(a(b)c", "no match"},
        {"closed before opened", balanced_text(), o, kNone, "a)b(", "no match"},
        {"the balanced group", balanced_group(), d, kNone, "x(a(b)c)y", "1-8 1=-"},
        {"an unbalanced opening is skipped", balanced_group(), d, kNone, "x((a)y", "2-5 1=-"},
        {"none closes", balanced_group(), d, kNone, "((a", "no match"},
        {"right to left", balanced_group_leftward(), d, kRtl, "(a)(b(c))", "3-9 1=-"},
        {"right to left, one closed twice", balanced_group_leftward(), d, kRtl, "(a))", "0-3 1=-"},
    });
}

// The search starts at the right end, so the first match found is the rightmost. Assertions and
// look-arounds keep their meaning in the unreversed text: the start is still offset 0, and a
// look-ahead still looks to the right.
TEST(DirectionalRightToLeft, FindsTheRightmostMatchOverTheReversedText) {
    const CaptureList oc = groups(0, {"o", "c"});
    // A reference must stand to the left of its group, since the group on the right is matched
    // first. In the last balancing row the removed capture is ")" at 6-7 and the child is "(" at
    // 0-1, so the own group gets the text between them, 1-6. On "bxbyy" the lazy loop stops at the
    // nearer "b" and gives 2-5; the greedy one runs on to the first and gives 0-5.
    run_cases({
        {"digits", plus(digit()), groups(0), kRtl, "a12b345", "4-7"},
        {"groups in written order", cat({cap(1, digit()), cap(2, digit())}), groups(2), kRtl, "123",
         "1-3 1=1-2 2=2-3"},
        {"a literal reads forward", lit("ab"), groups(0), kRtl, "abxab", "3-5"},
        {"a literal ignoring case", lit("Ab", true), groups(0), kRtl, "xaBy", "1-3"},
        {"start of text", cat({assertion(A::StartText), lit("a")}), groups(0), kRtl, "aa", "0-1"},
        {"end of text", cat({lit("a"), assertion(A::EndText)}), groups(0), kRtl, "aab", "no match"},
        {"start of line", cat({assertion(A::StartLine), lit("b")}), groups(0), kRtl, "ab\nbb",
         "3-4"},
        {"end of line", cat({lit("a"), assertion(A::EndLine)}), groups(0), kRtl, "a\naa", "3-4"},
        {"look-behind", cat({look(L::Behind, lit("a")), lit("b")}), groups(0), kRtl, "abab", "3-4"},
        {"look-ahead", cat({lit("b"), look(L::Ahead, lit("cd"))}), groups(0), kRtl, "bcdbd", "0-1"},
        {"look-behind with captures",
         cat({look(L::Behind, cat({cap(1, lit("a")), cap(2, lit("b"))})), lit("c")}), groups(2),
         kRtl, "abcabc", "5-6 1=3-4 2=4-5"},
        {"characters of every width", cat({cap(1, any()), cap(2, any())}), groups(2), kRtl,
         "a" + kEAcute + kEmoji, "1-7 1=1-3 2=3-7"},
        {"lazy loop takes as little as it can, leftward",
         cat({lit("b"), rep(1, kRegexUnbounded, any(), false)}), groups(0), kRtl, "bxbyy", "2-5"},
        {"greedy loop takes as much as it can, leftward", cat({lit("b"), plus(any())}), groups(0),
         kRtl, "bxbyy", "0-5"},
        {"a back-reference after its group in matching order",
         cat({backref("1"), lit("b"), cap(1, plus(lit("a")))}), groups(1), kRtl, "aba",
         "0-3 1=2-3"},
        {"a back-reference before its group in matching order fails",
         cat({cap(1, lit("a")), backref("1")}), groups(1), kRtl, "aa", "no match"},
        {"balancing pops a capture made to its right",
         cat({bal(2, "o", lit("b")), cap(1, lit("a"))}), oc, kRtl, "ba", "0-2 1=- 2=1-1"},
        {"balancing before the capture it needs", cat({cap(1, lit("a")), bal(2, "o", lit("b"))}),
         oc, kRtl, "ab", "no match"},
        {"balancing touching the capture to its right",
         cat({lit("("), bal(2, "o", star(not_paren())), cap(1, lit(")"))}), oc, kRtl,
         "(" + kEmoji + "z)", "0-7 1=- 2=6-6"},
        {"balancing gives the text up to the capture to its right, in unreversed units",
         cat({bal(2, "o", lit("(")), star(not_paren()), cap(1, lit(")"))}), oc, kRtl,
         "(" + kEmoji + "z)", "0-7 1=- 2=1-6"},
        {"a group test of an unset group",
         cat({cond(group_test("1"), lit("y"), lit("n")), opt(cap(1, lit("a")))}), groups(1), kRtl,
         "ya n", "3-4 1=-"},
        {"a group test of a group captured to its right",
         cat({cond(group_test("1"), lit("y"), lit("n")), opt(cap(1, lit("a")))}), groups(1), kRtl,
         "ya", "0-2 1=1-2"},
    });
}

// One program, store and budget serve a row of searches, as when a text is searched for match
// after match, and captures of an earlier search must not show up in a later one.
TEST(DirectionalSearch, StartsAtTheGivenPositionAndReusesTheProgram) {
    const CaptureList captures = groups(1);
    auto table = number_capture_groups(captures);
    ASSERT_TRUE(table.has_value());
    auto program = compile_directional(cat({cap(1, lit("a")), look(L::Ahead, any())}), kNone,
                                       *table, captures);
    ASSERT_TRUE(program.has_value());
    const std::string text = "aaa";
    CaptureStore store(PositionTable::of_text(text, false));
    TextActionBudget budget = TextActionBudget::for_input(text.size());
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    // The loop has no step of its own and goes on from the end of each match. It finishes because
    // this pattern takes one character per match; an empty match would leave the start where it
    // was.
    for (std::size_t from = 0;;) {
        auto found = search_directional(*program, text, from, store, budget);
        ASSERT_TRUE(found.has_value()) << found.error();
        if (!*found) {
            break;
        }
        const auto& groups = (*found)->groups;
        ASSERT_EQ(groups.size(), 2u);
        ASSERT_TRUE(groups[1].has_value());
        // The look-ahead adds nothing to the match, so the group and the whole match must have the
        // same span.
        EXPECT_EQ(*groups[1], groups[0].value());
        matches.emplace_back((*found)->start, (*found)->end);
        from = (*found)->end;
    }
    // The last "a" has no character after it, so the look-ahead fails there and two matches remain
    // out of three letters.
    EXPECT_EQ(matches, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 2}}));
    // Past the end of the text there is nothing to find.
    auto past = search_directional(*program, text, 4, store, budget);
    // A start of 4 in a text of 3 bytes has to be an ordinary empty result and not an error.
    ASSERT_TRUE(past.has_value());
    EXPECT_FALSE(past->has_value());
}

// (a|aa)*b: exponential backtracking on a run of "a" without "b".
DialectExpr runaway() {
    // A run can be cut into ones and twos in a number of ways that grows exponentially, five for
    // "aaaa", and without a "b" they would all be tried. The group sits in slot 1, so the lists
    // below need one.
    return cat({star(cap(1, alt({lit("a"), lit("aa")}))), lit("b")});
}

// A spent limit has to come out as an error at whatever depth it happens. Taken for a failed
// match, it would make the negative look-ahead succeed and send the condition into its no-branch,
// and both would report a match that was never established.
TEST(DirectionalLimits, RunawayPatternsStopWithAnError) {
    const std::string step_limit = "error: " + std::string(kStepLimitText.english);
    const std::string backtrack_limit = "error: " + std::string(kBacktrackLimitText.english);
    // Steps and saved states have limits and messages of their own, and the length of the run
    // decides which is met first. In the alternation each untried choice is a state to keep, so
    // its size is set just beyond the cap. Right to left, the "b" is tried before the loop and
    // fails at every start, so the same tree costs almost nothing.
    run_cases({
        // 5000 iterations keep about 10000 states: the steps run out first.
        {"steps", runaway(), groups(1), kNone, std::string(5000, 'a'), step_limit},
        // 20000 iterations need more states than one run may keep.
        {"saved states", runaway(), groups(1), kNone, std::string(20000, 'a'), backtrack_limit},
        {"steps inside a negative look-ahead are an error, not a failure",
         look(L::NegativeAhead, runaway()), groups(1), kNone, std::string(5000, 'a'), step_limit},
        {"steps inside an atomic group", atomic(runaway()), groups(1), kNone,
         std::string(5000, 'a'), step_limit},
        {"steps inside a condition", cond(runaway(), empty(), empty()), groups(1), kNone,
         std::string(5000, 'a'), step_limit},
        {"right to left", cat({lit("b"), star(cap(1, alt({lit("a"), lit("aa")})))}), groups(1),
         kRtl, std::string(5000, 'a'), step_limit},
        {"right to left takes the sequence last to first: b fails at once", runaway(), groups(1),
         kRtl, std::string(5000, 'a'), "no match"},
        {"an alternation of too many choices",
         alt(std::vector<DialectExpr>(kDirectionalSavedStateCap + 2, lit("b"))), groups(0), kNone,
         "a", backtrack_limit},
        // About 1500 steps at each of 3000 starts: no single start runs out.
        {"the steps of all start positions count together", cat({rep(0, 300, lit("a")), lit("b")}),
         groups(0), kNone, std::string(3000, 'a'), step_limit},
    });
}

// Three budgets over one program: a fresh one, one whose start time lies too far back, and one
// whose steps are nearly used up.
TEST(DirectionalLimits, BudgetIsSharedAndTheClockIsRead) {
    const CaptureList captures = groups(0);
    auto table = number_capture_groups(captures);
    ASSERT_TRUE(table.has_value());
    // \A(?=a*)a*\z on 3000 "a": a few thousand steps, some of them in the nested run.
    auto program = compile_directional(cat({assertion(A::StartText), look(L::Ahead, star(lit("a"))),
                                            star(lit("a")), assertion(A::EndText)}),
                                       kNone, *table, captures);
    ASSERT_TRUE(program.has_value());
    const std::string text(3000, 'a');
    CaptureStore store(PositionTable::of_text(text, false));
    // run_directional is called without search_directional, so the budget belongs to the test and
    // its steps can be read after the run.
    const auto run = [&](MatchBudget& budget) {
        return run_directional(*program, *program->root, text, {}, 0, false, budget);
    };

    MatchBudget fresh{.store = &store, .start = std::chrono::steady_clock::now()};
    auto matched = run(fresh);
    ASSERT_TRUE(matched.has_value()) << matched.error();
    ASSERT_TRUE(matched->has_value());
    EXPECT_EQ((*matched)->end, text.size());
    // The nested run's steps are counted in the same budget: more than the outer loop alone.
    EXPECT_GT(fresh.steps, 2 * text.size() + kDirectionalClockInterval);

    // A search that started more than the time budget ago stops at the next clock reading.
    MatchBudget late{.store = &store,
                     .start = std::chrono::steady_clock::now() - 2 * kDirectionalTimeBudget};
    // The count stands at exactly one interval when the run gives up, so the clock stopped it at
    // its first reading and not sooner. Running out of time has the same message as running out of
    // steps.
    EXPECT_EQ(run(late), std::unexpected(std::string(kStepLimitText.english)));
    EXPECT_EQ(late.steps, kDirectionalClockInterval);

    // A budget spent by earlier runs of the search leaves nothing for this one.
    MatchBudget spent{.steps = kDirectionalStepBudget - 10,
                      .store = &store,
                      .start = std::chrono::steady_clock::now()};
    // Ten steps are left for a run that needs thousands. The start time is fresh, so the step
    // count alone has to stop it.
    EXPECT_EQ(run(spent), std::unexpected(std::string(kStepLimitText.english)));
}

TEST(DirectionalSteps, StepCharacters) {
    // "a", U+00E9 (2 bytes), U+1F600 (4 bytes), "b": boundaries 0, 1, 3, 7, 8.
    const std::string text = "a" + kEAcute + kEmoji + "b";
    // One call of step_characters with its result, which is empty when fewer than n characters lie
    // in that direction.
    struct Step {
        std::size_t position;
        std::size_t n;
        bool backward;
        std::optional<std::size_t> expected;
    };
    // Zero steps stay in place. Two steps back from 8 pass "b" to 7 and the four-byte character to
    // 3. Asking for five of the four characters gives no position instead of stopping at the edge.
    const std::vector<Step> steps = {
        {0, 0, false, 0},  {3, 0, true, 3},   {0, 1, false, 1}, {0, 3, false, 7}, {0, 4, false, 8},
        {0, 5, false, {}}, {8, 1, true, 7},   {8, 2, true, 3},  {8, 4, true, 0},  {8, 5, true, {}},
        {3, 1, true, 1},   {8, 1, false, {}}, {0, 1, true, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.position) + " " + std::to_string(s.n) +
                     (s.backward ? " back" : " forward"));
        EXPECT_EQ(step_characters(text, s.position, s.n, s.backward), s.expected);
    }
}

TEST(DirectionalSteps, BackwardStepsMeetTheForwardBoundariesOfAnyBytes) {
    // Malformed sequences decode as units of one to three bytes; stepping back must land on the
    // same boundaries as stepping forward, or capture endpoints would fall inside a character.
    std::mt19937 random(53);
    // The seed is fixed and the generator is used without a distribution, so the same texts are
    // made on every run and platform. Lone lead and continuation bytes are among the pieces, and
    // neighbours can join into a whole character, which gives broken and valid sequences in one
    // text.
    const std::vector<std::string> pieces = {"a",        "\x80",     "\xC3",
                                             "\xA9",     "\xE2\x82", "\xE2",
                                             "\xF0\x9F", "\x98",     "\xF0\x9F\x98\x80",
                                             "\xED\xA0", "\xFF",     kEAcute};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        // Zero to seven pieces; with none, both walks must give the single boundary 0.
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        std::vector<std::size_t> forward;
        // The start of the text is recorded first and the walk ends when no further character can
        // be taken, so the list runs from 0 to the size of the text.
        for (std::optional<std::size_t> at = 0; at; at = step_characters(text, *at, 1, false)) {
            forward.push_back(*at);
        }
        std::vector<std::size_t> backward;
        for (std::optional<std::size_t> at = text.size(); at;
             at = step_characters(text, *at, 1, true)) {
            // Inserting at the front turns the descending positions into ascending order, so the
            // two lists can be compared directly.
            backward.insert(backward.begin(), *at);
        }
        // ASSERT ends the test at the first text that differs, printed with its unreadable bytes
        // escaped.
        ASSERT_EQ(backward, forward) << testing::PrintToString(text);
    }
}

TEST(DirectionalSteps, EqualsIgnoreCase) {
    // Two texts compared without regard to case, and whether that is done independently of
    // culture.
    struct Pair {
        std::string a;
        std::string b;
        bool culture_invariant;
        bool expected;
    };
    const std::vector<Pair> pairs = {
        {"ABC", "abc", false, true},
        {"", "", false, true},
        {"ab", "abc", false, false},
        {"Ii", "iI", true, true},
        {"I", "\xC4\xB0", false, true},  // I and dotted I
        {"i", "\xC4\xB0", false, true},
        {"I", "\xC4\xB0", true, false},  // dotted I lowers to two characters
        {"\xC4\xB0", "\xC4\xB0", true, true},
        {"\xCE\xA3", "\xCF\x83", false, true},   // capital and small sigma
        {"\xCF\x82", "\xCF\x83", false, false},  // final and small sigma lower apart
        {"\xE2\x84\xAA", "k", true, true},       // Kelvin sign
        {"\xC3\x9F", "ss", false, false},        // sharp s: one character against two
        {kEmoji, kEmoji, false, true},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false, true},  // Deseret capital and small
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(testing::PrintToString(p.a) + " " + testing::PrintToString(p.b));
        EXPECT_EQ(equals_ignore_case(p.a, p.b, p.culture_invariant), p.expected);
        // The same pair the other way round must give the same answer, so the order of the
        // arguments does not matter.
        EXPECT_EQ(equals_ignore_case(p.b, p.a, p.culture_invariant), p.expected);
    }
}

}  // namespace
}  // namespace qm::directional_test
