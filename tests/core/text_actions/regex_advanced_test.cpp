/*
 * Tests the route from a parsed regular expression to text that PCRE2 or RE2 can run. Helpers
 * build parser trees and the expected dialect trees by hand; convert() turns the former into the
 * latter and gives capture groups their slots, and prepare() then numbers the slots and lists the
 * groups in written order. The writers turn a dialect tree into pattern text, forwards or mirrored
 * for right-to-left matching, and several tests compile that text on the real engine. A group's
 * slot, its number and its written position are three separate indexes and must not be mixed up.
 */
#include "core/text_actions/regex_advanced.h"

// Has to be defined before pcre2.h is included: it selects the 8-bit library, to which the plain
// pcre2_ names used below then refer.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>
#include <re2/re2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_actions/regex_captures.h"
#include "core/text_actions/regex_mask.h"
#include "core/text_actions/regex_tree.h"

namespace qm {
// The test binary is built in unity mode: a namespace of its own keeps these helpers apart from
// those of the other tests.
namespace advanced_test {
namespace {

// A short prefix keeps the placeholder names readable; callers choose it, the conversion only
// compares with it.
constexpr std::string_view kPrefix = "P";

using Kind = DialectExpr::Kind;

// ---- Parser trees -------------------------------------------------------------------------

RegexNode leaf_node(RegexLeaf leaf) {
    RegexNode node;
    // The kind is not set here, so this helper relies on a new node being a leaf by default. A
    // default leaf, as in leaf_node({}), stands for an empty expression.
    node.leaf = std::move(leaf);
    return node;
}

RegexLeaf literal_leaf(std::string text, bool ignore_case = false) {
    RegexLeaf leaf;
    leaf.kind = RegexLeaf::Kind::Literal;
    leaf.text = std::move(text);
    leaf.ignore_case = ignore_case;
    return leaf;
}

RegexLeaf assertion_leaf(RegexAssertionKind kind, bool crlf = false) {
    RegexLeaf leaf;
    leaf.kind = RegexLeaf::Kind::Assertion;
    leaf.assertion = kind;
    leaf.crlf = crlf;
    return leaf;
}

// With dot_all set the leaf matches line ends too and crlf makes no difference to the text.
// Without it a line feed is excluded, and crlf excludes the carriage return as well:
// any_leaf(false, true) is written [^\x{a}\x{d}].
RegexLeaf any_leaf(bool dot_all, bool crlf) {
    RegexLeaf leaf;
    leaf.kind = RegexLeaf::Kind::AnyCharacter;
    leaf.dot_all = dot_all;
    leaf.crlf = crlf;
    return leaf;
}

// The ranges are inclusive pairs of code points, so a single character is a pair of equal ends
// such as {'_', '_'}. An empty list is a class that matches nothing.
RegexLeaf class_leaf(CodePointRanges ranges) {
    RegexLeaf leaf;
    leaf.kind = RegexLeaf::Kind::Class;
    leaf.ranges = std::move(ranges);
    return leaf;
}

RegexNode lit(std::string text, bool ignore_case = false) {
    return leaf_node(literal_leaf(std::move(text), ignore_case));
}

RegexNode list_node(RegexNode::Kind kind, std::vector<RegexNode> children) {
    RegexNode node;
    node.kind = kind;
    node.children = std::move(children);
    return node;
}
RegexNode cat(std::vector<RegexNode> children) {
    return list_node(RegexNode::Kind::Concat, std::move(children));
}
RegexNode alt(std::vector<RegexNode> children) {
    return list_node(RegexNode::Kind::Alternation, std::move(children));
}

// Without a name the group is unnamed, which is not the same as an empty name: conversion refuses
// the latter. The braces build an initializer list, whose elements are copied into the vector, so
// RegexNode has to stay copyable.
RegexNode group(RegexNode child, std::optional<std::string> name = std::nullopt) {
    RegexNode node = list_node(RegexNode::Kind::Group, {std::move(child)});
    node.name = std::move(name);
    return node;
}

RegexNode look(LookAroundKind kind, RegexNode child) {
    RegexNode node = list_node(RegexNode::Kind::LookAround, {std::move(child)});
    node.look = kind;
    return node;
}

// The order of the children carries their meaning: condition, then the branch taken when it holds,
// then the other one.
RegexNode conditional(RegexNode condition, RegexNode yes, RegexNode no) {
    return list_node(RegexNode::Kind::Conditional,
                     {std::move(condition), std::move(yes), std::move(no)});
}

RegexNode unsupported(std::string construct) {
    RegexNode node;
    node.kind = RegexNode::Kind::Unsupported;
    node.construct = std::move(construct);
    return node;
}

// The scanner's placeholder group for references[index]: `(?<PN>a)`.
RegexNode placeholder(std::size_t index, bool ignore_case = false) {
    // The letter itself is dropped in conversion, but its case flag is not: placeholder(0, true)
    // becomes a back reference that ignores case. The index is appended in decimal, so index 3
    // gives the name "P3".
    return group(lit("a", ignore_case), std::string(kPrefix) + std::to_string(index));
}

// The name map the translation builds: each named group by its number in the order of opening
// parentheses (a preorder walk), mapped to its name, or to the name as written for a generated
// name in `written`.
void collect_names(const RegexNode& node, std::uint64_t& number, ParserGroupNames& names,
                   const std::map<std::string, std::string>& written) {
    if (node.kind == RegexNode::Kind::Group) {
        // Counted before the name is looked at, so that unnamed groups use up a number as well.
        // For (a)(?<n>b) the map is {2: "n"}; counting named groups alone would file "n" under 1.
        ++number;
        if (node.name) {
            const auto found = written.find(*node.name);
            names[number] = found != written.end() ? found->second : *node.name;
        }
    }
    for (const RegexNode& child : node.children) {
        collect_names(child, number, names, written);
    }
}

// What one conversion leaves behind: the tree or its error, the names by capture slot, and the
// number of parser groups passed. The last two differ as soon as a group takes no slot.
struct Conversion {
    Expected<DialectExpr, std::string> expr;
    CaptureList captures;
    std::uint64_t counter = 0;
};

Conversion convert(RegexNode tree, std::vector<PatternReference> refs = {},
                   bool explicit_capture = false,
                   const std::map<std::string, std::string>& written = {}) {
    // The names have to be collected while the tree is still whole, because the conversion below
    // takes it over by move.
    ParserGroupNames names;
    std::uint64_t number = 0;
    collect_names(tree, number, names, written);
    // Entry 0 of the capture list stands for the whole match, so the first group gets slot 1. The
    // counter starts at 0 and is raised for each group, matching the numbers collect_names gives.
    Conversion result{DialectExpr{}, CaptureList{std::nullopt}, 0};
    result.expr = convert_expression(std::move(tree), result.counter, names, kPrefix, refs,
                                     explicit_capture, result.captures);
    return result;
}

// ---- Dialect trees ------------------------------------------------------------------------

DialectExpr d_leaf(RegexLeaf leaf) {
    DialectExpr expr;
    // As in leaf_node, the kind is left at its default, which has to be the leaf.
    expr.leaf = std::move(leaf);
    return expr;
}
DialectExpr d_lit(std::string text, bool ignore_case = false) {
    return d_leaf(literal_leaf(std::move(text), ignore_case));
}
DialectExpr d_assert(RegexAssertionKind kind, bool crlf = false) {
    return d_leaf(assertion_leaf(kind, crlf));
}

DialectExpr d_node(Kind kind, std::vector<DialectExpr> children = {}) {
    DialectExpr expr;
    expr.kind = kind;
    expr.children = std::move(children);
    return expr;
}
DialectExpr d_cat(std::vector<DialectExpr> children) {
    return d_node(Kind::Concat, std::move(children));
}
DialectExpr d_alt(std::vector<DialectExpr> children) {
    return d_node(Kind::Alternation, std::move(children));
}
DialectExpr d_cap(std::size_t slot, DialectExpr child) {
    DialectExpr expr = d_node(Kind::Capture, {std::move(child)});
    expr.slot = slot;
    return expr;
}
// `own` is the slot that receives a capture, and is empty for the form (?<-b>x), which captures
// nothing. `other` keeps the name or number as written; it is not resolved to a slot in the tree.
DialectExpr d_balance(std::optional<std::size_t> own, std::string other, DialectExpr child) {
    DialectExpr expr = d_node(Kind::Balancing, {std::move(child)});
    expr.own_slot = own;
    expr.text = std::move(other);
    return expr;
}
DialectExpr d_look(LookAroundKind kind, DialectExpr child) {
    DialectExpr expr = d_node(Kind::LookAround, {std::move(child)});
    expr.look = kind;
    return expr;
}
// Both counts are inclusive, and kRegexUnbounded as the maximum means no upper limit: a* is 0 to
// kRegexUnbounded, a? is 0 to 1.
DialectExpr d_repeat(DialectExpr child, std::uint64_t minimum, std::uint64_t maximum,
                     bool greedy = true) {
    DialectExpr expr = d_node(Kind::Repeat, {std::move(child)});
    expr.minimum = minimum;
    expr.maximum = maximum;
    expr.greedy = greedy;
    return expr;
}
// The text is the name or number as the pattern wrote it. It is resolved when the pattern is
// written, since a group's position depends on the direction.
DialectExpr d_ref(std::string text, bool ignore_case = false) {
    DialectExpr expr = d_node(Kind::BackReference);
    expr.text = std::move(text);
    expr.ignore_case = ignore_case;
    return expr;
}
DialectExpr d_test(std::string text) {
    DialectExpr expr = d_node(Kind::GroupTest);
    expr.text = std::move(text);
    return expr;
}
DialectExpr d_cond(DialectExpr condition, DialectExpr yes, DialectExpr no) {
    return d_node(Kind::Conditional, {std::move(condition), std::move(yes), std::move(no)});
}

// ---- Writing ------------------------------------------------------------------------------

// What the translation does between the conversion and the writer: number the groups,
// renumber the tree, list the groups in written order and give each slot its position.
struct Prepared {
    DialectExpr expr;
    CaptureList captures;
    GroupTable table;
    WrittenPositions positions;
};

// Takes the tree and the captures by value, so a test can prepare the same expression again for
// the other direction, as the mirrored back reference case does.
Prepared prepare(DialectExpr expr, CaptureList captures, bool right_to_left) {
    auto table = number_capture_groups(captures);
    EXPECT_TRUE(table.has_value()) << table.error();
    // Has to come before the groups are listed: groups that share a number must already carry the
    // owner's slot, or they would be entered in the order under slots that no reference looks up.
    renumber_groups(expr, table->owners);
    // The listing appends to what it is given, so the leading 0 reserves position 0 for the whole
    // match and the first written group gets position 1, as the engines count.
    std::vector<std::size_t> order{0};
    written_group_order(expr, right_to_left, order);
    WrittenPositions positions;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // emplace keeps the first entry of a slot that occurs twice. For (?<x>a)|(?<x>b) the order
        // is {0, 1, 1}, and slot 1 stays at position 1.
        positions.emplace(order[i], i);
    }
    // The tree and the captures are moved out last, after the listing above has read the tree.
    return {std::move(expr), std::move(captures), *std::move(table), std::move(positions)};
}

// The written text, or "error: " and the writer's message.
std::string write(const DialectExpr& expr, bool right_to_left,
                  const CaptureList& captures = {std::nullopt},
                  const std::map<std::uint64_t, std::size_t>& numbers = {{0, 0}},
                  const WrittenPositions& positions = {{0, 0}}) {
    std::string out;
    const auto written =
        write_backtracking_pattern(expr, right_to_left, captures, numbers, positions, out);
    return written ? out : "error: " + written.error();
}

// The direction has to be the one given to prepare(), because the positions of the groups were
// worked out for it. With the other one, back references would name the wrong groups.
std::string write_prepared(const Prepared& p, bool right_to_left) {
    return write(p.expr, right_to_left, p.captures, p.table.numbers, p.positions);
}

// ---- The engines --------------------------------------------------------------------------

// The backtracking engine compiled as the translation compiles it.
class Pcre2Pattern {
public:
    explicit Pcre2Pattern(const std::string& pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2_UTF makes the engine read pattern and subject as UTF-8 and accept \x{...} for any
        // code point. PCRE2_ALT_CIRCUMFLEX lets a multi-line ^ match after a line feed that ends
        // the subject, which PCRE2 does not do by default.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_ALT_CIRCUMFLEX, &error, &offset, nullptr);
        // A failed compile leaves a null code and keeps the engine's own message, so a test can
        // both detect the refusal and compare its text.
        if (code_ == nullptr) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(error, buffer, sizeof buffer);
            error_ = reinterpret_cast<const char*>(buffer);
        }
    }
    // pcre2_code_free accepts null, so an object whose compile failed needs no special case.
    ~Pcre2Pattern() { pcre2_code_free(code_); }
    // The object owns the compiled code. A copy would hold the same pointer and free it a second
    // time.
    Pcre2Pattern(const Pcre2Pattern&) = delete;
    Pcre2Pattern& operator=(const Pcre2Pattern&) = delete;

    // Has to be true before info() or match() is called, as both pass the code on without looking
    // at it.
    bool ok() const { return code_ != nullptr; }
    const std::string& error() const { return error_; }

    // Fits items that PCRE2 reports as a 32-bit number, such as PCRE2_INFO_BACKREFMAX. The library
    // writes through the pointer in the item's own type, so a wider item would need a wider
    // variable.
    std::uint32_t info(std::uint32_t what) const {
        std::uint32_t value = 0;
        pcre2_pattern_info(code_, what, &value);
        return value;
    }

    // The spans of the first match (group 0 first; none for a group that took no part), or an
    // empty list when nothing matches.
    std::vector<std::optional<std::string>> match(std::string_view subject) const {
        // Created from the pattern, the block has room for the whole match and every group, so the
        // result code cannot be 0, which would mean too little room.
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
        const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                   subject.size(), 0, 0, data, nullptr);
        std::vector<std::optional<std::string>> groups;
        // Negative codes cover both "no match" and a matching error, and both come back as an
        // empty list.
        if (rc > 0) {
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
            const std::uint32_t count = pcre2_get_ovector_count(data);
            // Runs over all groups and not just up to rc, which stops at the highest group that
            // took part. Groups after that one still get an entry, so the size of the list is
            // always the number of groups plus one.
            for (std::uint32_t i = 0; i < count; ++i) {
                if (ovector[2 * i] == PCRE2_UNSET) {
                    groups.emplace_back(std::nullopt);
                } else {
                    // The vector holds pairs of start and end offsets in bytes, group i at 2i and
                    // 2i + 1. The text is copied, so the result does not depend on the match data
                    // freed below.
                    groups.emplace_back(std::string(
                        subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
                }
            }
        }
        pcre2_match_data_free(data);
        return groups;
    }

private:
    pcre2_code* code_ = nullptr;
    std::string error_;
};

// Turns the bytes round one by one, which would tear a multi-byte UTF-8 sequence apart; hence the
// ASCII in its name.
std::string reversed_ascii(std::string text) {
    return {text.rbegin(), text.rend()};
}

// ---- Conversion ---------------------------------------------------------------------------

TEST(ConvertExpression, SlotsFollowOpeningParenthesesAndExplicitCaptureDropsUnnamedGroups) {
    // (a)(?<n>b)
    auto plain = convert(cat({group(lit("a")), group(lit("b"), "n")}));
    ASSERT_TRUE(plain.expr.has_value()) << plain.expr.error();
    EXPECT_EQ(*plain.expr, d_cat({d_cap(1, d_lit("a")), d_cap(2, d_lit("b"))}));
    // The list is indexed by slot: entry 0 is the whole match, entry 1 the unnamed (a), and entry
    // 2 holds "n".
    EXPECT_EQ(plain.captures, (CaptureList{std::nullopt, std::nullopt, "n"}));
    EXPECT_EQ(plain.counter, 2u);

    auto explicit_capture = convert(cat({group(lit("a")), group(lit("b"), "n")}), {}, true);
    ASSERT_TRUE(explicit_capture.expr.has_value()) << explicit_capture.expr.error();
    // The dropped group leaves its content in place, so "a" stands directly in the concatenation
    // and the named group moves up from slot 2 to slot 1.
    EXPECT_EQ(*explicit_capture.expr, d_cat({d_lit("a"), d_cap(1, d_lit("b"))}));
    EXPECT_EQ(explicit_capture.captures, (CaptureList{std::nullopt, "n"}));
    // The dropped group still has its parser number: the next group's name is found under 2.
    EXPECT_EQ(explicit_capture.counter, 2u);

    // ((a)(?<m>b)): the outer group's entry comes before those of the groups inside it.
    auto nested = convert(group(cat({group(lit("a")), group(lit("b"), "m")})));
    ASSERT_TRUE(nested.expr.has_value()) << nested.expr.error();
    EXPECT_EQ(*nested.expr, d_cap(1, d_cat({d_cap(2, d_lit("a")), d_cap(3, d_lit("b"))})));
    EXPECT_EQ(nested.captures, (CaptureList{std::nullopt, std::nullopt, std::nullopt, "m"}));
}

// A repeated name gets no second slot, but both groups remain in the tree and both are listed in
// written order, since each still opens a parenthesis in the text. Names made of digits are shared
// by the same rule: the second "5" returns to slot 1 although (b) took slot 2 in between.
TEST(ConvertExpression, GroupsOfOneNameShareTheirSlot) {
    // (?<x>a)|(?<x>b)
    auto shared = convert(alt({group(lit("a"), "x"), group(lit("b"), "x")}));
    ASSERT_TRUE(shared.expr.has_value()) << shared.expr.error();
    EXPECT_EQ(*shared.expr, d_alt({d_cap(1, d_lit("a")), d_cap(1, d_lit("b"))}));
    EXPECT_EQ(shared.captures, (CaptureList{std::nullopt, "x"}));
    std::vector<std::size_t> order{0};
    written_group_order(*shared.expr, false, order);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 1}));

    // A name made of digits stays a name; the numbering gives it its number.
    auto digits = convert(cat({group(lit("a"), "5"), group(lit("b")), group(lit("c"), "5")}));
    ASSERT_TRUE(digits.expr.has_value()) << digits.expr.error();
    EXPECT_EQ(*digits.expr,
              d_cat({d_cap(1, d_lit("a")), d_cap(2, d_lit("b")), d_cap(1, d_lit("c"))}));
    EXPECT_EQ(digits.captures, (CaptureList{std::nullopt, "5", std::nullopt}));
}

// A name with a hyphen has two parts, the group that receives the capture and the group that is
// popped. In "open-close" the first part finds the slot of the earlier "open"; in "-close" it is
// missing, so the node has no slot of its own.
TEST(ConvertExpression, BalancingNamesFromTheNameMap) {
    // The parser sees the scanner's generated names; the map gives the names as written.
    const std::map<std::string, std::string> written = {
        {"PGroup0", "open"}, {"PGroup1", "open-close"}, {"PGroup2", "-close"}};
    auto converted = convert(
        cat({group(lit("("), "PGroup0"), group(lit("x"), "PGroup1"), group(lit(")"), "PGroup2")}),
        {}, false, written);
    ASSERT_TRUE(converted.expr.has_value()) << converted.expr.error();
    EXPECT_EQ(*converted.expr, d_cat({d_cap(1, d_lit("(")), d_balance(1, "close", d_lit("x")),
                                      d_balance(std::nullopt, "close", d_lit(")"))}));
    // "close" has no entry, because it is named only as the other part and that does not create a
    // slot.
    EXPECT_EQ(converted.captures, (CaptureList{std::nullopt, "open"}));

    // (?<a-b>x) on its own gives `a` a new slot, before the groups inside it.
    auto fresh = convert(group(group(lit("x")), "PGroup0"), {}, false, {{"PGroup0", "a-b"}});
    ASSERT_TRUE(fresh.expr.has_value()) << fresh.expr.error();
    EXPECT_EQ(*fresh.expr, d_balance(1, "b", d_cap(2, d_lit("x"))));
    EXPECT_EQ(fresh.captures, (CaptureList{std::nullopt, "a", std::nullopt}));
}

TEST(ConvertExpression, PlaceholdersBecomeReferencesAndGroupTests) {
    const std::vector<PatternReference> refs = {
        {PatternReferenceKind::BackReference, "n"},
        {PatternReferenceKind::ConditionReference, "2"},
        {PatternReferenceKind::BackReference, "1"},
    };
    // (?<n>a)(?i)\k<n>, then (?(2)b|c) and \1: the placeholders are groups 2, 3 and 5 of the
    // parser and take no capture slot.
    auto converted =
        convert(cat({group(lit("a"), "n"), placeholder(0, true),
                     conditional(placeholder(1),
                                 cat({look(LookAroundKind::Ahead, leaf_node({})), group(lit("b"))}),
                                 lit("c")),
                     placeholder(2)}),
                refs);
    ASSERT_TRUE(converted.expr.has_value()) << converted.expr.error();
    EXPECT_EQ(
        *converted.expr,
        d_cat({d_cap(1, d_lit("a")), d_ref("n", true),
               d_cond(d_test("2"),
                      d_cat({d_look(LookAroundKind::Ahead, d_leaf({})), d_cap(2, d_lit("b"))}),
                      d_lit("c")),
               d_ref("1", false)}));
    // (b) is the fourth group of the parser but takes slot 2, as the placeholders before it took
    // none. A slot therefore cannot be worked out from the parser's number.
    EXPECT_EQ(converted.captures, (CaptureList{std::nullopt, "n", std::nullopt}));
    EXPECT_EQ(converted.counter, 5u);
}

// Names are looked up by the group's number, so a counter that is off by one would attach a name
// to the wrong group. Here group 1 becomes "x" in spite of its own name, and group 2 keeps "y".
TEST(ConvertExpression, TheNameMapDecidesOverTheNodesName) {
    // The map names group 1 `x`, whatever name the node carries; group 2 has no entry and
    // falls back to its own name.
    RegexNode tree = cat({group(lit("a"), "PGroup7"), group(lit("b"), "y")});
    std::uint64_t counter = 0;
    CaptureList captures{std::nullopt};
    const auto expr =
        convert_expression(std::move(tree), counter, {{1, "x"}}, kPrefix, {}, false, captures);
    ASSERT_TRUE(expr.has_value()) << expr.error();
    EXPECT_EQ(captures, (CaptureList{std::nullopt, "x", "y"}));
}

// A conversion that fails part of the way has to undo what it did. In the second case (a) and (b)
// have been added before \K is reached, and neither may stay in the caller's list.
TEST(ConvertExpression, FailuresLeaveTheCaptureListAndCounterAsTheyWere) {
    struct Case {
        std::string_view label;
        RegexNode tree;
        std::string_view error;
    };
    std::vector<Case> cases;
    cases.push_back({"a\\Gb", cat({lit("a"), unsupported("\\G"), lit("b")}),
                     kUnsupportedStructureText.english});
    cases.push_back({"(a)((b)\\K) after groups were added",
                     cat({group(lit("a")), group(cat({group(lit("b")), unsupported("\\K")}))}),
                     kUnsupportedStructureText.english});
    // A name that starts with a digit has to consist of digits throughout: "5" is accepted in the
    // test of shared names, "1x" is not.
    cases.push_back({"(?<1x>a)", group(lit("a"), "1x"), kInvalidGroupNameText.english});
    cases.push_back({"(?<a b>a)", group(lit("a"), "a b"), kInvalidGroupNameText.english});
    cases.push_back(
        {"(?<a->a) (no other part)", group(lit("a"), "a-"), kInvalidGroupNameText.english});
    cases.push_back({"(?<a-b-c>a)", group(lit("a"), "a-b-c"), kInvalidGroupNameText.english});
    cases.push_back({"(?<->a)", group(lit("a"), "-"), kInvalidGroupNameText.english});
    cases.push_back({"an empty name", group(lit("a"), ""), kInvalidGroupNameText.english});
    // A placeholder number the scanner never gave out.
    cases.push_back({"(?<P3>a) with no references", placeholder(3), kInvalidGroupNameText.english});
    // A node without the child it needs is reported as an unsupported structure; the child is not
    // read unchecked.
    cases.push_back({"a look-around without its child", list_node(RegexNode::Kind::LookAround, {}),
                     kUnsupportedStructureText.english});
    // The loop takes the cases by non-const reference because each tree is moved into the
    // conversion and is spent afterwards.
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Values other than the usual starting ones, so that a reset to 0 or a cleared list is
        // caught as well as a change that was not undone.
        std::uint64_t counter = 7;
        CaptureList captures{std::nullopt, "kept"};
        const auto expr =
            convert_expression(std::move(c.tree), counter, {}, kPrefix, {}, false, captures);
        ASSERT_FALSE(expr.has_value());
        EXPECT_EQ(expr.error(), c.error);
        EXPECT_EQ(counter, 7u);
        EXPECT_EQ(captures, (CaptureList{std::nullopt, "kept"}));
    }
}

TEST(ConvertExpression, ConvertChildrenStopsAtTheFirstFailure) {
    std::vector<RegexNode> children;
    children.push_back(group(lit("a")));
    children.push_back(unsupported("\\R"));
    // This child would fail too, with the message for an invalid name. The error expected below is
    // that of the child before it, which shows that conversion runs in order and goes no further.
    children.push_back(group(lit("b"), "1x"));
    std::uint64_t counter = 0;
    CaptureList captures{std::nullopt};
    const auto converted =
        convert_children(std::move(children), counter, {}, kPrefix, {}, false, captures);
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(converted.error(), kUnsupportedStructureText.english);

    std::vector<RegexNode> fine;
    fine.push_back(group(lit("a")));
    fine.push_back(lit("b"));
    // Counter and captures are those of the failed call. Slot 1 for (a) shows that the group
    // converted before the failure no longer occupies it.
    const auto ok = convert_children(std::move(fine), counter, {}, kPrefix, {}, false, captures);
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(*ok, (std::vector<DialectExpr>{d_cap(1, d_lit("a")), d_lit("b")}));
}

// ---- Group order and the choice of executor -----------------------------------------------

TEST(RenumberGroups, GroupsSharingANumberEndWithTheOwnersSlot) {
    // (?<1>b)(c)(?<x-1>d): "1" shares number 1 with (c), whose slot 2 owns it.
    const CaptureList captures{std::nullopt, "1", std::nullopt, "x"};
    // Unnamed groups are numbered first, so (c) in slot 2 takes number 1. The group named "1" in
    // slot 1 asks for the same number and has to follow slot 2, while "x" in slot 3 owns its own
    // number.
    auto table = number_capture_groups(captures);
    ASSERT_TRUE(table.has_value()) << table.error();
    DialectExpr expr = d_cat({d_cap(1, d_lit("b")), d_cap(2, d_lit("c")),
                              d_balance(3, "1", d_lit("d")), d_balance(std::nullopt, "x", {})});
    renumber_groups(expr, table->owners);
    // The balancing group keeps "1" as text, since renumbering changes slots alone. The one
    // without a slot of its own is passed over.
    EXPECT_EQ(expr, d_cat({d_cap(2, d_lit("b")), d_cap(2, d_lit("c")),
                           d_balance(3, "1", d_lit("d")), d_balance(std::nullopt, "x", {})}));

    // The owner may also stand after the group; nested groups are renumbered too.
    DialectExpr nested = d_repeat(d_cap(3, d_cap(1, d_lit("a"))), 0, kRegexUnbounded);
    // The owners are indexed by slot, so this list swaps slots 1 and 3. Each node is looked up
    // once: slot 3 becomes 1 and is not looked up again, which would turn it back into 3.
    renumber_groups(nested, {0, 3, 2, 1});
    EXPECT_EQ(nested, d_repeat(d_cap(1, d_cap(3, d_lit("a"))), 0, kRegexUnbounded));
}

// Engines number groups by their opening parentheses in the text they are given, so this order has
// to agree with the writers in both directions. Otherwise back references and captures would be
// assigned to other groups.
TEST(WrittenGroupOrder, DepthFirstWithConcatenationsReversedRightToLeft) {
    // (a)((b)(c))(?((c))(y)|(?<g-x>z))|((?<-x>w)) with slots 1 to 8 in written order; the
    // balancing group's own capture is listed like a group, the one without it is not.
    const DialectExpr expr = d_alt({
        d_cat({d_cap(1, d_lit("a")), d_cap(2, d_cat({d_cap(3, d_lit("b")), d_cap(4, d_lit("c"))})),
               d_cond(d_cap(5, d_lit("c")), d_cap(6, d_lit("y")), d_balance(7, "x", d_lit("z")))}),
        d_cap(8, d_balance(std::nullopt, "x", d_lit("w"))),
    });
    // Starts empty here, and no 0 appears in the result: the caller supplies the entry for the
    // whole match.
    std::vector<std::size_t> forward;
    written_group_order(expr, false, forward);
    EXPECT_EQ(forward, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Right to left: each concatenation last to first, a node still before its children, the
    // alternatives and a conditional's parts in their own order.
    std::vector<std::size_t> backward{0};
    written_group_order(expr, true, backward);
    // In the first alternative the conditional comes first with 5, 6, 7, then group 2 followed by
    // its own reversed content 4, 3, and last group 1. The second alternative adds 8.
    EXPECT_EQ(backward, (std::vector<std::size_t>{0, 5, 6, 7, 2, 4, 3, 1, 8}));
}

// Three things call for the directional executor: a capture inside a look-around, a balancing
// group and a group test. They count at any depth, while a capture beside a look-around or inside
// an atomic group does not.
TEST(NeedsDirectionalExecutor, ConstructsNeitherEngineRuns) {
    struct Case {
        std::string_view label;
        DialectExpr expr;
        bool contains_capture;
        bool needs_directional;
    };
    const std::vector<Case> cases = {
        {"ab", d_lit("ab"), false, false},
        {"(a)\\1", d_cat({d_cap(1, d_lit("a")), d_ref("1")}), true, false},
        {"(?<=(a))b", d_cat({d_look(LookAroundKind::Behind, d_cap(1, d_lit("a"))), d_lit("b")}),
         true, true},
        {"(?<=a)(b)", d_cat({d_look(LookAroundKind::Behind, d_lit("a")), d_cap(1, d_lit("b"))}),
         true, false},
        {"(?!x(?:(y))*)",
         d_look(LookAroundKind::NegativeAhead,
                d_cat({d_lit("x"), d_repeat(d_cap(1, d_lit("y")), 0, kRegexUnbounded)})),
         true, true},
        {"(?<a-b>x)", d_balance(1, "b", d_lit("x")), true, true},
        {"(?<-b>x)", d_balance(std::nullopt, "b", d_lit("x")), false, true},
        {"(?=(?<-b>x))", d_look(LookAroundKind::Ahead, d_balance(std::nullopt, "b", d_lit("x"))),
         false, true},
        {"group test", d_test("1"), false, true},
        {"(?(1)a|b) deep in a repetition",
         d_repeat(d_cat({d_lit("q"), d_cond(d_test("1"), d_lit("a"), d_lit("b"))}), 1, 2), false,
         true},
        {"(?>(a))", d_node(Kind::Atomic, {d_cap(1, d_lit("a"))}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The two answers are independent: (?<-b>x) captures nothing and still needs the
        // directional executor, while (a)\1 captures and does not.
        EXPECT_EQ(contains_capture(c.expr), c.contains_capture);
        EXPECT_EQ(needs_directional_executor(c.expr), c.needs_directional);
    }
    EXPECT_EQ(child_expressions(d_cond(d_test("1"), d_lit("a"), d_lit("b"))).size(), 3u);
    EXPECT_TRUE(child_expressions(d_ref("1")).empty());
}

// ---- The backtracking writer --------------------------------------------------------------

constexpr std::string_view kWord = "[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}]";

// Spells the boundary out with look-arounds, because PCRE2's own \b does not use Unicode
// properties unless PCRE2_UCP is set. A boundary has a word character on exactly one side, a
// non-boundary on both or neither. The condition is the same from either side, so one text serves
// both directions.
std::string word_boundary_text(bool boundary) {
    const std::string w(kWord);
    return boundary ? "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))"
                    : "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
}

// Mirroring reverses concatenations and the characters of a literal, and swaps what looks one way
// for what looks the other: \A with \z, multi-line ^ with $, and look-ahead with look-behind. The
// order of alternatives and the repeat counts stay, since they express preference and not
// direction.
TEST(WriteBacktrackingPattern, WritesEveryNodeAndItsMirror) {
    struct Case {
        std::string_view label;
        DialectExpr expr;
        std::string forward;
        std::string mirrored;
    };
    // Characters are written as hexadecimal code points, so none can be taken for syntax.
    // Surrogates are cut out of classes, as PCRE2 refuses them in UTF mode: D000 to E100 becomes
    // two ranges, and a class of surrogates alone becomes (?!), which matches nothing.
    const std::vector<Case> cases = {
        {"ab", d_lit("ab"), "(?:\\x{61}\\x{62})", "(?:\\x{62}\\x{61})"},
        {"(?i)é😀", d_lit("é😀", true), "(?i:\\x{e9}\\x{1f600})", "(?i:\\x{1f600}\\x{e9})"},
        {"\\Aa(?=c)",
         d_cat({d_assert(RegexAssertionKind::StartText), d_lit("a"),
                d_look(LookAroundKind::Ahead, d_lit("c"))}),
         "(?:\\A(?:\\x{61})(?=(?:\\x{63})))", "(?:(?<=(?:\\x{63}))(?:\\x{61})\\z)"},
        {"x|y", d_alt({d_lit("x"), d_lit("y")}), "(?:(?:\\x{78})|(?:\\x{79}))",
         "(?:(?:\\x{78})|(?:\\x{79}))"},
        {"a*?", d_repeat(d_lit("a"), 0, kRegexUnbounded, false), "(?:(?:\\x{61})){0,}?",
         "(?:(?:\\x{61})){0,}?"},
        {"a+", d_repeat(d_lit("a"), 1, kRegexUnbounded), "(?:(?:\\x{61})){1,}",
         "(?:(?:\\x{61})){1,}"},
        {"a?", d_repeat(d_lit("a"), 0, 1), "(?:(?:\\x{61})){0,1}", "(?:(?:\\x{61})){0,1}"},
        {"a{65535}", d_repeat(d_lit("a"), 65535, 65535), "(?:(?:\\x{61})){65535,65535}",
         "(?:(?:\\x{61})){65535,65535}"},
        {"\\z", d_assert(RegexAssertionKind::EndText), "\\z", "\\A"},
        {"(?m)^", d_assert(RegexAssertionKind::StartLine), "(?m:^)", "(?m:$)"},
        {"(?m)$", d_assert(RegexAssertionKind::EndLine), "(?m:$)", "(?m:^)"},
        {"\\b", d_assert(RegexAssertionKind::WordBoundary), word_boundary_text(true),
         word_boundary_text(true)},
        {"\\B", d_assert(RegexAssertionKind::NotWordBoundary), word_boundary_text(false),
         word_boundary_text(false)},
        {"(?<!a)(?!b)",
         d_cat({d_look(LookAroundKind::NegativeBehind, d_lit("a")),
                d_look(LookAroundKind::NegativeAhead, d_lit("b"))}),
         "(?:(?<!(?:\\x{61}))(?!(?:\\x{62})))", "(?:(?<!(?:\\x{62}))(?!(?:\\x{61})))"},
        {"(?<=ab)", d_look(LookAroundKind::Behind, d_lit("ab")), "(?<=(?:\\x{61}\\x{62}))",
         "(?=(?:\\x{62}\\x{61}))"},
        {"(?s).", d_leaf(any_leaf(true, true)), "(?s:.)", "(?s:.)"},
        {". (CR LF lines)", d_leaf(any_leaf(false, true)), "[^\\x{a}\\x{d}]", "[^\\x{a}\\x{d}]"},
        {".", d_leaf(any_leaf(false, false)), "[^\\x{a}]", "[^\\x{a}]"},
        {"[0-9_]", d_leaf(class_leaf({{'0', '9'}, {'_', '_'}})), "[\\x{30}-\\x{39}\\x{5f}]",
         "[\\x{30}-\\x{39}\\x{5f}]"},
        {"an empty class", d_leaf(class_leaf({})), "(?!)", "(?!)"},
        {"a class across the surrogates",
         d_leaf(class_leaf({{0xD000, 0xE100}, {0x10FFFF, 0x10FFFF}})),
         "[\\x{d000}-\\x{d7ff}\\x{e000}-\\x{e100}\\x{10ffff}]",
         "[\\x{d000}-\\x{d7ff}\\x{e000}-\\x{e100}\\x{10ffff}]"},
        {"a class of surrogates only", d_leaf(class_leaf({{0xD800, 0xDFFF}})), "(?!)", "(?!)"},
        {"an empty leaf in a group", d_cap(1, d_leaf({})), "()", "()"},
        {"(?>a(b))", d_node(Kind::Atomic, {d_cat({d_lit("a"), d_cap(1, d_lit("b"))})}),
         "(?>(?:(?:\\x{61})((?:\\x{62}))))", "(?>(?:((?:\\x{62}))(?:\\x{61})))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // No case has more than one group, so a single set of numbers and positions holds for both
        // directions.
        const CaptureList captures{std::nullopt, std::nullopt};
        const WrittenPositions positions{{0, 0}, {1, 1}};
        EXPECT_EQ(write(c.expr, false, captures, {{0, 0}, {1, 1}}, positions), c.forward);
        EXPECT_EQ(write(c.expr, true, captures, {{0, 0}, {1, 1}}, positions), c.mirrored);
    }
}

// A reference goes through three steps: text to number, number to slot, slot to written position.
// Unnamed groups are numbered before named ones, so "1" means (b) in slot 2, which is written
// second and becomes \2, while "x" in slot 1 becomes \1.
TEST(WriteBacktrackingPattern, BackReferencesByWrittenPosition) {
    // (?<x>a)(b)(?i)\k<x>: `x` is number 2 but the first group written, `(b)` number 1.
    const auto by_name =
        prepare(d_cat({d_cap(1, d_lit("a")), d_cap(2, d_lit("b")), d_ref("x", true), d_ref("1")}),
                {std::nullopt, "x", std::nullopt}, false);
    EXPECT_EQ(write_prepared(by_name, false), "(?:((?:\\x{61}))((?:\\x{62}))(?i:\\1)(?:\\2))");
    // Mirrored, the group written first is the one that stood last.
    const auto by_name_mirrored = prepare(by_name.expr, by_name.captures, true);
    // In the mirrored text (b) is written first and (?<x>a) second, so the same two references
    // change places: "1" is now \1 and "x" is \2.
    EXPECT_EQ(write_prepared(by_name_mirrored, true),
              "(?:(?:\\1)(?i:\\2)((?:\\x{62}))((?:\\x{61})))");

    // (?<5>a)\5: number 5 is the engine's group 1.
    const auto numbered =
        prepare(d_cat({d_cap(1, d_lit("a")), d_ref("5")}), {std::nullopt, "5"}, false);
    EXPECT_EQ(write_prepared(numbered, false), "(?:((?:\\x{61}))(?:\\1))");

    // A reference to the whole match never matches: that group is not captured yet.
    const auto whole = prepare(d_cat({d_lit("a"), d_ref("0")}), {std::nullopt}, false);
    // PCRE2 cannot refer to the whole match by a back reference, so the writer puts (?!) in its
    // place, which fails at every position.
    EXPECT_EQ(write_prepared(whole, false), "(?:(?:\\x{61})(?:(?!)))");
}

TEST(WriteBacktrackingPattern, MissingGroupsAndUnwritableNodesFail) {
    // Supplies one group, "n", which has number 1, so that the missing references fail for lack of
    // that one group and not because the table is empty.
    const auto one_group = prepare(d_cat({d_cap(1, d_lit("a"))}), {std::nullopt, "n"}, false);
    struct Case {
        std::string_view label;
        DialectExpr expr;
        std::string error;
    };
    const std::string missing(kMissingBackReferencePrefix.english);
    // The reference beyond 64 bits is 2^64 + 1. Reduced to 64 bits it would be 1 and would find
    // group "n", so an overflow has to count as a missing group. The repeat cases lie just above
    // 65535, the largest count PCRE2 accepts, and the minimum is tested even when there is no
    // maximum.
    const std::vector<Case> cases = {
        {"\\k<m>", d_ref("m"), missing + "m"},
        {"\\2", d_ref("2"), missing + "2"},
        {"a number beyond 64 bits", d_ref("18446744073709551617"),
         missing + "18446744073709551617"},
        {"\\Z", d_assert(RegexAssertionKind::EndTextBeforeFinalLineFeed),
         std::string(kUnsupportedAssertionText.english)},
        {"\\<", d_assert(RegexAssertionKind::StartWord),
         std::string(kUnsupportedAssertionText.english)},
        {"\\>", d_assert(RegexAssertionKind::EndWord),
         std::string(kUnsupportedAssertionText.english)},
        {"^ with CR LF lines", d_assert(RegexAssertionKind::StartLine, true),
         std::string(kUnsupportedAssertionText.english)},
        {"$ with CR LF lines", d_assert(RegexAssertionKind::EndLine, true),
         std::string(kUnsupportedAssertionText.english)},
        {"a\\Z after written text",
         d_cat({d_cap(1, d_lit("a")), d_assert(RegexAssertionKind::EndTextBeforeFinalLineFeed)}),
         std::string(kUnsupportedAssertionText.english)},
        {"balancing", d_balance(1, "n", d_lit("a")), std::string(kNeedsDirectionalText.english)},
        {"group test", d_test("n"), std::string(kNeedsDirectionalText.english)},
        {"conditional", d_cond(d_look(LookAroundKind::Ahead, d_lit("a")), d_lit("b"), d_lit("c")),
         std::string(kNeedsDirectionalText.english)},
        {"a{65536}", d_repeat(d_lit("a"), 65536, 65536), std::string(kRepeatTooLargeText.english)},
        {"a{0,65536}", d_repeat(d_lit("a"), 0, 65536), std::string(kRepeatTooLargeText.english)},
        {"a{65536,}", d_repeat(d_lit("a"), 65536, kRegexUnbounded),
         std::string(kRepeatTooLargeText.english)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const bool mirrored : {false, true}) {
            // The text must survive a failure. In the case of \Z after a group, part of the
            // pattern has been produced by the time the error turns up, and none of it may reach
            // the caller's string.
            std::string out = "kept";
            const auto written =
                write_backtracking_pattern(c.expr, mirrored, one_group.captures,
                                           one_group.table.numbers, one_group.positions, out);
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error(), c.error);
            EXPECT_EQ(out, "kept");
        }
    }
}

TEST(WriteBacktrackingPattern, TheEngineRunsTheWrittenText) {
    // .NET's word characters, not ASCII ones: é and the Arabic-Indic digit are word characters.
    Pcre2Pattern boundary(write(d_cat({d_assert(RegexAssertionKind::WordBoundary),
                                       d_leaf(class_leaf({{0x660, 0x669}, {0xE9, 0xE9}}))}),
                                false));
    ASSERT_TRUE(boundary.ok()) << boundary.error();
    // The subject is x, é and the digit three. Every position before é or the digit has a word
    // character on both sides, so there is no boundary; with ASCII rules there would be one
    // between x and é.
    EXPECT_TRUE(boundary.match("x\xC3\xA9\xD9\xA3").empty());
    // Here a space stands before the digit, which makes that position a boundary.
    EXPECT_EQ(boundary.match("- \xD9\xA3"), (std::vector<std::optional<std::string>>{"\xD9\xA3"}));
    Pcre2Pattern inside(write(
        d_cat({d_lit("a"), d_assert(RegexAssertionKind::NotWordBoundary), d_lit("é")}), false));
    ASSERT_TRUE(inside.ok()) << inside.error();
    // \B needs word characters on both sides here, so the match fails if é is not counted as one.
    EXPECT_FALSE(inside.match("a\xC3\xA9").empty());

    // Nothing matches an empty class; a dot stops at a line feed.
    Pcre2Pattern nothing(write(d_alt({d_leaf(class_leaf({})), d_lit("c")}), false));
    ASSERT_TRUE(nothing.ok()) << nothing.error();
    // The empty class is the first alternative and is tried at every position. The match still
    // falls on "c", so it neither matches anything nor breaks the alternation.
    EXPECT_EQ(nothing.match("abc"), (std::vector<std::optional<std::string>>{"c"}));
    Pcre2Pattern dots(write(d_repeat(d_leaf(any_leaf(false, false)), 1, kRegexUnbounded), false));
    ASSERT_TRUE(dots.ok()) << dots.error();
    EXPECT_EQ(dots.match("ab\ncd"), (std::vector<std::optional<std::string>>{"ab"}));

    // `^b` under multi-line, mirrored and run over the reversed text, finds the b that starts
    // the last line, as right-to-left matching does.
    const DialectExpr line_start =
        d_cat({d_assert(RegexAssertionKind::StartLine), d_cap(1, d_lit("b"))});
    // Mirrored, the pattern is a captured b followed by a multi-line $. The reversed text is "cb",
    // a line feed and "ba": the first b stands before the line feed, the second before an a.
    Pcre2Pattern mirrored(
        write(line_start, true, {std::nullopt, std::nullopt}, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}));
    ASSERT_TRUE(mirrored.ok()) << mirrored.error();
    EXPECT_EQ(mirrored.match(reversed_ascii("ab\nbc")),
              (std::vector<std::optional<std::string>>{"b", "b"}));
    // Reversed, this is "bc", a line feed and "ba", where neither b ends a line, just as neither b
    // starts one in the original text.
    EXPECT_TRUE(mirrored.match(reversed_ascii("ab\ncb")).empty());
}

// Twelve groups (a)(b)...(l) and then `reference`.
DialectExpr twelve_groups_then(DialectExpr reference, CaptureList& captures) {
    std::vector<DialectExpr> parts;
    for (std::size_t i = 1; i <= 12; ++i) {
        parts.push_back(d_cap(i, d_lit(std::string(1, static_cast<char>('a' + i - 1)))));
        // Adds one unnamed entry for each group, so the caller has to pass a list that already
        // holds entry 0; otherwise slot i and entry i would not agree.
        captures.emplace_back(std::nullopt);
    }
    parts.push_back(std::move(reference));
    return d_cat(std::move(parts));
}

TEST(WriteBacktrackingPattern, ReferencesAboveNineAreNoOctalEscapes) {
    // (a)...(l)\12 runs as written.
    CaptureList captures{std::nullopt};
    DialectExpr forward_expr = twelve_groups_then(d_ref("12"), captures);
    // Read left to right, slot, number and written position are all 12 for the last group. A
    // number of two digits is written as \g{12}, which PCRE2 can read in no other way.
    const std::string forward = write_prepared(prepare(forward_expr, captures, false), false);
    EXPECT_TRUE(forward.ends_with("(?:\\g{12}))")) << forward;
    Pcre2Pattern engine(forward);
    ASSERT_TRUE(engine.ok()) << engine.error();
    // The reference repeats group 12, the "l", so the subject needs a second one. The 13 entries
    // are the whole match and twelve groups; the next subject ends in "k" and fails.
    EXPECT_EQ(engine.match("abcdefghijkll").size(), 13u);
    EXPECT_TRUE(engine.match("abcdefghijklk").empty());

    // Mirrored, (a)...(l)\1 puts the reference before every group, and group 1 is the twelfth
    // group written: the engine would read a bare "\12" there as an octal escape.
    CaptureList mirrored_captures{std::nullopt};
    DialectExpr mirrored_expr = twelve_groups_then(d_ref("1"), mirrored_captures);
    const std::string mirrored =
        write_prepared(prepare(mirrored_expr, mirrored_captures, true), true);
    EXPECT_TRUE(mirrored.starts_with("(?:(?:\\g{12})(")) << mirrored;
    Pcre2Pattern mirrored_engine(mirrored);
    ASSERT_TRUE(mirrored_engine.ok()) << mirrored_engine.error();
    // The highest reference the engine found proves that it read group 12. Running the pattern
    // would prove nothing, since a reference that stands before its group is unset when it is
    // reached and fails.
    EXPECT_EQ(mirrored_engine.info(PCRE2_INFO_BACKREFMAX), 12u);
}

TEST(WriteBacktrackingPattern, BuildErrorsCarryTheEnginesText) {
    // A look-ahead of varying length becomes a look-behind when mirrored, which the engine
    // refuses; the message names the engine's reason.
    const std::string text =
        write(d_look(LookAroundKind::Ahead, d_repeat(d_lit("b"), 1, kRegexUnbounded)), true);
    // The writer does not check whether a look-behind can be compiled. It succeeds here, and the
    // refusal comes from PCRE2, which allows no look-behind of unlimited length.
    EXPECT_EQ(text, "(?<=(?:(?:\\x{62})){1,})");
    Pcre2Pattern engine(text);
    ASSERT_FALSE(engine.ok());
    EXPECT_EQ(backtracking_build_error(engine.error()),
              "The regular expression cannot run: " + engine.error());
}

// ---- The automaton writer -----------------------------------------------------------------

TEST(BuildAutomatonExpression, WritesTheEnginesSyntax) {
    struct Case {
        std::string_view label;
        DialectExpr expr;
        std::string forward;
        std::string mirrored;
    };
    // The expected texts follow RE2's syntax, which has no look-around: an empty class is written
    // as the negation of all code points and not as (?!). In the second case the mirrored text
    // equals the forward one because the order is reversed and each assertion is swapped, so \z at
    // the end becomes \A at the front.
    const std::vector<Case> cases = {
        {"(ab)|c*?",
         d_alt({d_cap(1, d_lit("ab")), d_repeat(d_lit("c", true), 0, kRegexUnbounded, false)}),
         "(?:((?:\\x{61}\\x{62}))|(?:(?i:\\x{63})){0,}?)",
         "(?:((?:\\x{62}\\x{61}))|(?:(?i:\\x{63})){0,}?)"},
        {"^a$ in lines, \\A \\z",
         d_cat({d_assert(RegexAssertionKind::StartText), d_assert(RegexAssertionKind::StartLine),
                d_lit("a"), d_assert(RegexAssertionKind::EndLine),
                d_assert(RegexAssertionKind::EndText)}),
         "(?:\\A(?m:^)(?:\\x{61})(?m:$)\\z)", "(?:\\A(?m:^)(?:\\x{61})(?m:$)\\z)"},
        {"a{2,1000}", d_repeat(d_lit("a"), 2, 1000), "(?:(?:\\x{61})){2,1000}",
         "(?:(?:\\x{61})){2,1000}"},
        {"an empty class", d_leaf(class_leaf({})), "[^\\x{0}-\\x{10ffff}]",
         "[^\\x{0}-\\x{10ffff}]"},
        {"[a-c].", d_cat({d_leaf(class_leaf({{'a', 'c'}})), d_leaf(any_leaf(false, false))}),
         "(?:[\\x{61}-\\x{63}][^\\x{a}])", "(?:[^\\x{a}][\\x{61}-\\x{63}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(build_automaton_expression(c.expr), c.forward);
        EXPECT_EQ(build_automaton_expression(c.expr, true), c.mirrored);
        // Both texts are compiled as well as compared, so an expected string that RE2 would refuse
        // cannot go unnoticed. RE2::Quiet keeps the engine from logging errors itself; they are
        // shown in the failure message.
        for (const std::string& text : {c.forward, c.mirrored}) {
            const RE2 engine(text, RE2::Quiet);
            EXPECT_TRUE(engine.ok()) << text << ": " << engine.error();
        }
    }

    // Groups stand in written order and match as written; an empty class matches nothing.
    const auto text = build_automaton_expression(
        d_cat({d_cap(2, d_lit("x")), d_cap(1, d_repeat(d_leaf(any_leaf(true, false)), 0, 1))}));
    ASSERT_TRUE(text.has_value()) << text.error();
    const RE2 engine(*text);
    ASSERT_TRUE(engine.ok()) << engine.error();
    // The slots stand in the order 2, 1, but the text carries no slot numbers. RE2 counts
    // parentheses, so "x" is its group 1, and the caller has to map positions back to slots.
    EXPECT_EQ(engine.NumberOfCapturingGroups(), 2);
    std::string first;
    std::string second;
    EXPECT_TRUE(RE2::PartialMatch("-x\n", engine, &first, &second));
    EXPECT_EQ(first, "x");
    // The leaf was built with dot_all, so it takes the line feed, which it would otherwise have to
    // leave out.
    EXPECT_EQ(second, "\n");
    EXPECT_FALSE(
        RE2::PartialMatch("abc\n", RE2(*build_automaton_expression(d_leaf(class_leaf({}))))));
}

TEST(BuildAutomatonExpression, RefusesWhatTheEngineCannotRun) {
    struct Case {
        std::string_view label;
        DialectExpr expr;
        std::string_view error;
    };
    // RE2 accepts repeat counts up to 1000, so 1001 is refused as a minimum and as a maximum,
    // while an open maximum is no count at all. The slot 1 << 33 would turn into 0, the whole
    // match, if it were cut to 32 bits. Word boundaries have a message of their own, apart from
    // the general one for unsupported constructs.
    const std::vector<Case> cases = {
        {"(?=a)b", d_cat({d_look(LookAroundKind::Ahead, d_lit("a")), d_lit("b")}),
         kNonBacktrackingUnsupportedText.english},
        {"(a)\\1", d_cat({d_cap(1, d_lit("a")), d_ref("1")}),
         kNonBacktrackingUnsupportedText.english},
        {"(?>a)", d_node(Kind::Atomic, {d_lit("a")}), kNonBacktrackingUnsupportedText.english},
        {"(?<a-b>x)", d_balance(1, "b", d_lit("x")), kNonBacktrackingUnsupportedText.english},
        {"(?(1)a|b)", d_cond(d_test("1"), d_lit("a"), d_lit("b")),
         kNonBacktrackingUnsupportedText.english},
        {"a{5000000000}", d_repeat(d_lit("a"), 5000000000, 5000000000),
         kRepeatTooLargeText.english},
        {"a{1001}", d_repeat(d_lit("a"), 1001, 1001), kRepeatTooLargeText.english},
        {"a{0,1001}", d_repeat(d_lit("a"), 0, 1001), kRepeatTooLargeText.english},
        {"a{1001,}", d_repeat(d_lit("a"), 1001, kRegexUnbounded), kRepeatTooLargeText.english},
        // The count is tested before the child.
        {"(?=a){2000}", d_repeat(d_look(LookAroundKind::Ahead, d_lit("a")), 2000, 2000),
         kRepeatTooLargeText.english},
        {"a slot beyond 32 bits", d_cap(std::size_t{1} << 33, d_lit("a")),
         kTooManyGroupsText.english},
        {"a\\Z", d_cat({d_lit("a"), d_assert(RegexAssertionKind::EndTextBeforeFinalLineFeed)}),
         kUnsupportedAssertionText.english},
        {"^ with CR LF lines", d_assert(RegexAssertionKind::StartLine, true),
         kUnsupportedAssertionText.english},
        {"\\b", d_assert(RegexAssertionKind::WordBoundary),
         kNonBacktrackingWordBoundaryText.english},
        {"\\B", d_cap(1, d_assert(RegexAssertionKind::NotWordBoundary)),
         kNonBacktrackingWordBoundaryText.english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto built = build_automaton_expression(c.expr);
        // The text is read only when the assertion fails, which is when there is one, so the
        // dereference is valid.
        ASSERT_FALSE(built.has_value()) << *built;
        EXPECT_EQ(built.error(), c.error);
    }
}

// ---- From the parser's tree to the engine -------------------------------------------------

TEST(RegexAdvancedRoute, ConvertedTreesRunOnTheBacktrackingEngine) {
    // (?<n>a)(b)(?i)\k<n> masked as (?<PGroup0>a)(b)(?<P0>a): `n` is number 2 and the first
    // group written, so the reference is written "(?i:\1)".
    auto converted =
        convert(cat({group(lit("a"), "PGroup0"), group(lit("b")), placeholder(0, true)}),
                {{PatternReferenceKind::BackReference, "n"}}, false, {{"PGroup0", "n"}});
    ASSERT_TRUE(converted.expr.has_value()) << converted.expr.error();
    // The writer refuses balancing groups, group tests and conditionals, so this question is
    // settled before the tree is prepared for PCRE2.
    ASSERT_FALSE(needs_directional_executor(*converted.expr));
    const auto prepared = prepare(*converted.expr, converted.captures, false);
    // Maps numbers to slots: the unnamed (b) in slot 2 takes number 1, and "n" in slot 1 takes
    // number 2. Positions follow the text instead, which is why the reference below is \1.
    EXPECT_EQ(prepared.table.numbers,
              (std::map<std::uint64_t, std::size_t>{{0, 0}, {1, 2}, {2, 1}}));
    const std::string text = write_prepared(prepared, false);
    EXPECT_EQ(text, "(?:((?:\\x{61}))((?:\\x{62}))(?i:\\1))");
    Pcre2Pattern engine(text);
    ASSERT_TRUE(engine.ok()) << engine.error();
    // The "A" is matched by the reference alone, which ignores case although the group it refers
    // to does not. The placeholder leaves no group behind, so there are three entries.
    EXPECT_EQ(engine.match("abA"), (std::vector<std::optional<std::string>>{"abA", "a", "b"}));

    // Right to left, (a)(b)\1 is written reversed: the reference stands first, and group 1, (a),
    // is the second group of the mirrored text.
    auto rtl = convert(cat({group(lit("a")), group(lit("b")), placeholder(0)}),
                       {{PatternReferenceKind::BackReference, "1"}});
    ASSERT_TRUE(rtl.expr.has_value()) << rtl.expr.error();
    const auto mirrored = prepare(*rtl.expr, rtl.captures, true);
    // The order for the reversed text is {0, 2, 1}, so slot 1 has position 2. The reference was
    // written as "1" and comes out as \2, still meaning (a).
    EXPECT_EQ(write_prepared(mirrored, true), "(?:(?:\\2)((?:\\x{62}))((?:\\x{61})))");
}

// Whether an assertion can be written is decided by each writer and not by the conversion, so a
// converted tree is no promise that either text can be produced.
TEST(RegexAdvancedRoute, AnAssertionNoWriterKnowsConvertsButIsNotWritten) {
    // a\Z: the conversion keeps the leaf; both writers refuse it.
    auto converted = convert(
        cat({lit("a"), leaf_node(assertion_leaf(RegexAssertionKind::EndTextBeforeFinalLineFeed))}));
    ASSERT_TRUE(converted.expr.has_value()) << converted.expr.error();
    EXPECT_EQ(write(*converted.expr, false),
              "error: " + std::string(kUnsupportedAssertionText.english));
    EXPECT_EQ(build_automaton_expression(*converted.expr),
              std::unexpected(std::string(kUnsupportedAssertionText.english)));
}

}  // namespace
}  // namespace advanced_test
}  // namespace qm
