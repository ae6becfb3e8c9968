/*
 * Checks the regex parser by printing its trees as compact text and comparing that with the
 * expected form. The print functions call each other down the tree, and expect_trees feeds them
 * from tables of patterns, syntax and flags. Classes too large to print are sampled through
 * class_ranges, which returns the code point ranges of a pattern that is a single class. Further
 * tests cover exact error messages, the nesting limit, the order of groups, leaf widths, and text
 * that has first been through the class and masking passes.
 */
#include "core/text_actions/regex_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_actions/regex_character_class.h"
#include "core/text_actions/regex_code_points.h"
#include "core/text_actions/regex_mask.h"
#include "core/util/utf.h"
#include "tests/support/scoped_ui_language.h"

namespace qm::regex_parser_test {
namespace {

// Backtracking is the syntax most tests use. Automaton accepts less: it refuses look-arounds, word
// boundaries, conditionals and duplicate group names, among others.
constexpr RegexSyntax kBacktracking = RegexSyntax::Backtracking;
constexpr RegexSyntax kAutomaton = RegexSyntax::Automaton;

// Code points outside printable ASCII as `\x{...}`, so that every tree prints as plain text.
std::string printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decode_utf8_at(text, i);
        // The index moves by the decoded length and not by one, so the bytes of a multi-byte
        // character are not decoded on their own.
        i += c.length;
        // A backslash counts as printable and is not escaped, so the literal text \x{9} and a tab
        // character print alike.
        if (c.code_point >= 0x20 && c.code_point < 0x7F) {
            out += static_cast<char>(c.code_point);
        } else {
            // Large enough for any 32-bit value: three characters of prefix, up to eight hex
            // digits, a brace and the terminating zero make 13.
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(c.code_point));
            out += buffer;
        }
    }
    return out;
}

std::string printable(char32_t c) {
    std::string text;
    append_utf8(text, c);
    return printable(text);
}

std::string assertion_name(const RegexLeaf& leaf) {
    std::string name;
    switch (leaf.assertion) {
        case RegexAssertionKind::StartText:
            name = "start-text";
            break;
        case RegexAssertionKind::EndText:
            name = "end-text";
            break;
        case RegexAssertionKind::StartLine:
            name = "start-line";
            break;
        case RegexAssertionKind::EndLine:
            name = "end-line";
            break;
        case RegexAssertionKind::WordBoundary:
            name = "word-boundary";
            break;
        case RegexAssertionKind::NotWordBoundary:
            name = "not-word-boundary";
            break;
        case RegexAssertionKind::EndTextBeforeFinalLineFeed:
            name = "end-text-before-lf";
            break;
        case RegexAssertionKind::StartWord:
            name = "start-word";
            break;
        case RegexAssertionKind::EndWord:
            name = "end-word";
            break;
    }
    // The suffix shows the flag on whichever assertion carries it. That is how "(?R)^$" proves
    // that text anchors do not take it, while "(?mR)^$" shows that line anchors do.
    return leaf.crlf ? name + "/R" : name;
}

// The printed form has to reveal every difference a test relies on: dot_all and crlf on the dot,
// case folding on a literal. A class has no such mark, because its case variants are already among
// its ranges.
std::string print_leaf(const RegexLeaf& leaf) {
    switch (leaf.kind) {
        case RegexLeaf::Kind::Empty:
            return "empty";
        case RegexLeaf::Kind::AnyCharacter:
            return std::string("any") + (leaf.dot_all ? "/s" : "") + (leaf.crlf ? "/R" : "");
        case RegexLeaf::Kind::Assertion:
            return assertion_name(leaf);
        case RegexLeaf::Kind::Literal:
            return (leaf.ignore_case ? "lit/i(" : "lit(") + printable(leaf.text) + ")";
        case RegexLeaf::Kind::Class: {
            std::string out = "class[";
            // Ranges print in stored order and unmerged, so the expected texts also pin that they
            // are sorted and joined: "[abc]" must give the single range a-c.
            for (std::size_t i = 0; i < leaf.ranges.size(); ++i) {
                out += i == 0 ? "" : ",";
                out += printable(leaf.ranges[i].first);
                if (leaf.ranges[i].last != leaf.ranges[i].first) {
                    out += "-" + printable(leaf.ranges[i].last);
                }
            }
            return out + "]";
        }
    }
    return "?";
}

// Declared ahead because print_children and print_tree call each other.
std::string print_tree(const RegexNode& node);

// The head names the node and the children follow in stored order. For a conditional that order is
// condition, yes branch, no branch, and a missing branch prints as "empty".
std::string print_children(const std::string& head, const RegexNode& node) {
    std::string out = head + "(";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        out += (i == 0 ? "" : ",") + print_tree(node.children[i]);
    }
    return out + ")";
}

// Unbounded is a reserved count value, not a separate flag, so it has to be recognised before the
// number is printed.
std::string count_text(std::uint64_t count) {
    return count == kRegexUnbounded ? "inf" : std::to_string(count);
}

// A tree as readable text: "cat(lit(ab),rep{0,inf,g}(class[a-c]))".
std::string print_tree(const RegexNode& node) {
    switch (node.kind) {
        case RegexNode::Kind::Leaf:
            return print_leaf(node.leaf);
        case RegexNode::Kind::Concat:
            return print_children("cat", node);
        case RegexNode::Kind::Alternation:
            return print_children("alt", node);
        case RegexNode::Kind::Group:
            return print_children(node.name ? "group<" + *node.name + ">" : "group", node);
        case RegexNode::Kind::LookAround: {
            // Indexed by the value of node.look, so the names must stay in the order of its
            // enumerators.
            static const char* const kNames[] = {"ahead", "not-ahead", "behind", "not-behind"};
            return print_children(kNames[static_cast<int>(node.look)], node);
        }
        case RegexNode::Kind::Repeat:
            return print_children("rep{" + std::to_string(node.minimum) + "," +
                                      count_text(node.maximum) + (node.greedy ? ",g}" : ",l}"),
                                  node);
        case RegexNode::Kind::Atomic:
            return print_children("atomic", node);
        case RegexNode::Kind::Conditional:
            return print_children("cond", node);
        case RegexNode::Kind::Unsupported:
            return "unsupported(" + node.construct + ")";
    }
    return "?";
}

struct TreeCase {
    std::string_view pattern;
    std::string_view tree;
    // Defaulted so that a row without flags can leave them out.
    RegexParseFlags flags = {};
};

// Stops at the first pattern that does not parse, since there is no tree to print, but a tree that
// differs is recorded and the later rows still run.
void expect_trees(const std::vector<TreeCase>& cases, RegexSyntax syntax = kBacktracking) {
    for (const TreeCase& c : cases) {
        const auto parsed = parse_regex(c.pattern, syntax, c.flags);
        ASSERT_TRUE(parsed.has_value()) << c.pattern << ": " << parsed.error();
        EXPECT_EQ(print_tree(*parsed), c.tree) << c.pattern;
    }
}

RegexParseFlags ignore_case() {
    RegexParseFlags flags;
    flags.ignore_case = true;
    return flags;
}

// The ranges of a pattern that is one class.
CodePointRanges class_ranges(std::string_view pattern, RegexParseFlags flags = {}) {
    const auto parsed = parse_regex(pattern, kBacktracking, flags);
    if (!parsed) {
        ADD_FAILURE() << pattern << ": " << parsed.error();
        return {};
    }
    if (parsed->kind != RegexNode::Kind::Leaf || parsed->leaf.kind != RegexLeaf::Kind::Class) {
        ADD_FAILURE() << pattern << " is no class: " << print_tree(*parsed);
        return {};
    }
    return parsed->leaf.ranges;
}

// These cases pin the Chinese wording of the messages (the one the log keeps): they run in
// the Chinese UI.
class ParserInChinese : public ::testing::Test {
    test::ScopedProcessLanguage language_{UiLanguageCode::Chinese};
};
class ParseRegex : public ParserInChinese {};

// Neighbouring literals join into one leaf, and a quantifier splits off the last character,
// meaning a code point: the four-byte emoji is repeated whole. A (?#...) comment ends at the first
// ")", so the "(" inside it opens nothing. "$" is the end of the text here, while "\Z" also allows
// a final line feed after it.
TEST_F(ParseRegex, MainConstructs) {
    expect_trees({
        {"", "empty"},
        {"abc", "lit(abc)"},
        // A quantifier repeats the last character only.
        {"abc+", "cat(lit(ab),rep{1,inf,g}(lit(c)))"},
        {"ab\xF0\x9F\x98\x80*", "cat(lit(ab),rep{0,inf,g}(lit(\\x{1f600})))"},
        {"ab+?c", "cat(lit(a),rep{1,inf,l}(lit(b)),lit(c))"},
        {"a?b{2}c{2,}d{2,5}e{0}?",
         "cat(rep{0,1,g}(lit(a)),rep{2,2,g}(lit(b)),rep{2,inf,g}(lit(c)),rep{2,5,g}(lit(d)),"
         "rep{0,0,l}(lit(e)))"},
        // A '{' that starts no quantifier stands for itself.
        {"a{,5}", "lit(a{,5})"},
        {"a{2,x}b{", "lit(a{2,x}b{)"},
        {"{}", "lit({})"},
        {"x{ 2}", "lit(x{ 2})"},
        {"a|b|", "alt(lit(a),lit(b),empty)"},
        {"|", "alt(empty,empty)"},
        {"(a)(?:b)(?<n>c)(?P<m>d)", "cat(group(lit(a)),lit(b),group<n>(lit(c)),group<m>(lit(d)))"},
        {"()", "group(empty)"},
        {"(?<StowLarkRefGroup0>a|b)", "group<StowLarkRefGroup0>(alt(lit(a),lit(b)))"},
        // A non-capturing group is its content: repeated whole, or joined with the literals
        // around it.
        {"x(?:ab)*", "cat(lit(x),rep{0,inf,g}(lit(ab)))"},
        {"a(?:bc)d", "lit(abcd)"},
        {"(?=a)(?!b)(?<=c)(?<!d)(?>e)",
         "cat(ahead(lit(a)),not-ahead(lit(b)),behind(lit(c)),not-behind(lit(d)),atomic(lit(e)))"},
        {"(?=)", "ahead(empty)"},
        {".^$\\A\\z\\Z\\b\\B\\<\\>",
         "cat(any,start-text,end-text,start-text,end-text,end-text-before-lf,word-boundary,"
         "not-word-boundary,start-word,end-word)"},
        {"\\b+", "rep{1,inf,g}(word-boundary)"},
        {"\\x{1f600}\\x41\\t\\n\\r\\f\\v\\a\\e",
         "lit(\\x{1f600}A\\x{9}\\x{a}\\x{d}\\x{c}\\x{b}\\x{7}\\x{1b})"},
        {"\\x{0}\\x{10FFFF}", "lit(\\x{0}\\x{10ffff})"},
        {"\\.\\*\\\\\\ \\#\\]\\}\\-\\\xC3\xA9", "lit(.*\\ #]}-\\x{e9})"},
        {"]}", "lit(]})"},
        {"a(?#x(y)b", "lit(ab)"},
        // A comment stands between an atom and its quantifier without taking it.
        {"a(?#c)*", "rep{0,inf,g}(lit(a))"},
    });
}

// What the parser is given: a pattern after the class pass and the scanner.
TEST_F(ParseRegex, ReadsTheTextsOfTheEarlierPasses) {
    // The options go to the two earlier passes and not to the parser.
    struct Case {
        std::string_view pattern;
        RegexOptions options;
        std::string_view tree;
    };
    // In these trees "\k<n>" appears as a group that holds the content of the group it refers to,
    // and the yes branch of a conditional begins with an empty look-ahead.
    const std::vector<Case> cases = {
        {"[a-z-[aeiou]]", 0, "class[b-d,f-h,j-n,p-t,v-z]"},
        {"[a-c-[b]]x", 0, "cat(class[a,c],lit(x))"},
        {"(?i)[a-c-[b]]", 0, "class[A,C,a,c]"},
        {"(?<n>a)\\k<n>", 0, "cat(group<PGroup0>(lit(a)),group<P0>(lit(a)))"},
        {"(?(n)x|y)", 0, "cond(group<P0>(lit(a)),cat(ahead(empty),lit(x)),lit(y))"},
        {"(?(a+)x)", 0, "cond(rep{1,inf,g}(lit(a)),cat(ahead(empty),lit(x)),empty)"},
        {"(?(?=a)x)", 0, "cond(ahead(lit(a)),cat(ahead(empty),lit(x)),empty)"},
        {"\\x41\\u00e9\\0\\cM", 0, "lit(A\\x{e9}\\x{0}\\x{d})"},
        {"[^]", kRegexEcmaScript, "class[\\x{0}-\\x{d7ff},\\x{e000}-\\x{10ffff}]"},
        {"\\d", kRegexEcmaScript, "class[0-9]"},
        {"K", kRegexEcmaScript | kRegexIgnoreCase, "class[K,k,\\x{212a}]"},
    };
    for (const Case& c : cases) {
        const auto classes = translate_character_classes(c.pattern, c.options);
        ASSERT_TRUE(classes.has_value()) << c.pattern << ": " << classes.error();
        // The second argument becomes the start of the names this pass gives to groups, which is
        // where PGroup0 and P0 in the expected trees come from.
        const auto masked = mask_pattern(*classes, "P", c.options);
        ASSERT_TRUE(masked.has_value()) << c.pattern << ": " << masked.error();
        // No flags are passed, so ECMAScript and case folding can reach the tree only through the
        // rewritten text. That is why "K" arrives as a class with its case variants.
        const auto parsed = parse_regex(masked->text, kBacktracking);
        ASSERT_TRUE(parsed.has_value()) << masked->text << ": " << parsed.error();
        EXPECT_EQ(print_tree(*parsed), c.tree) << c.pattern << " read as " << masked->text;
    }
    // The ECMAScript word boundary is spelled out with look-arounds.
    const auto boundary = translate_character_classes("\\b", kRegexEcmaScript);
    ASSERT_TRUE(boundary.has_value());
    const auto parsed = parse_regex(*boundary, kBacktracking);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // A boundary is a word character on exactly one side, hence two alternatives: one behind and
    // none ahead, or none behind and one ahead.
    EXPECT_EQ(
        print_tree(*parsed),
        "alt(cat(behind(class[0-9,A-Z,_,a-z,\\x{130}]),not-ahead(class[0-9,A-Z,_,a-z,\\x{130}])),"
        "cat(not-behind(class[0-9,A-Z,_,a-z,\\x{130}]),ahead(class[0-9,A-Z,_,a-z,\\x{130}])))");
}

TEST_F(ParseRegex, UnsupportedConstructsKeepTheirText) {
    // Such a construct is a node of its own: it ends the literal before it and can be repeated.
    // The text kept is the whole reference, and "\g2x" stops after the digit, leaving x as a
    // literal.
    expect_trees({
        {"\\G", "unsupported(\\G)"},
        {"a\\Kb", "cat(lit(a),unsupported(\\K),lit(b))"},
        {"\\R+", "rep{1,inf,g}(unsupported(\\R))"},
        {"\\g{name}\\g<1>\\g'x'",
         "cat(unsupported(\\g{name}),unsupported(\\g<1>),unsupported(\\g'x'))"},
        {"\\g-1\\g2x", "cat(unsupported(\\g-1),unsupported(\\g2),lit(x))"},
        {"\\g", "unsupported(\\g)"},
    });
}

TEST_F(ParseRegex, Conditionals) {
    // The first bar at the level of the conditional separates the yes branch from the no branch.
    // Without a bar the no branch is empty, and "(?(a))" has two empty branches.
    expect_trees({
        // The scanner's forms: a group test, an expression, a look-around condition.
        {"(?((?<P0>a))(?=)yes|no)", "cond(group<P0>(lit(a)),cat(ahead(empty),lit(yes)),lit(no))"},
        {"(?((?:x))(?=)y)", "cond(lit(x),cat(ahead(empty),lit(y)),empty)"},
        {"(?((?=a))(?=)b|c)", "cond(ahead(lit(a)),cat(ahead(empty),lit(b)),lit(c))"},
        // Bars nested in groups of a branch do not count as branches.
        {"(?((?:a|b))(?=)(c|d)|e)",
         "cond(alt(lit(a),lit(b)),cat(ahead(empty),group(alt(lit(c),lit(d)))),lit(e))"},
        {"(?(a))", "cond(lit(a),empty,empty)"},
        {"(?((?:a))(?=)b|)c*",
         "cat(cond(lit(a),cat(ahead(empty),lit(b)),empty),rep{0,inf,g}(lit(c)))"},
    });
}

// The flags give the state at the start of the pattern, and inline options change it from where
// they stand. Literals join only under equal case folding: "a(?i)b" is two leaves, but "a(?i-i)b"
// is one, since the option ends up unchanged. Folding is recorded even for text without case, such
// as "1".
TEST_F(ParseRegex, FlagsAndInlineOptions) {
    RegexParseFlags multi_line;
    multi_line.multi_line = true;
    RegexParseFlags dot_all;
    dot_all.dot_all = true;
    RegexParseFlags whitespace;
    whitespace.ignore_whitespace = true;
    expect_trees({
        {"ab", "lit/i(ab)", ignore_case()},
        {"(?i)ab", "lit/i(ab)"},
        {"(?i)1", "lit/i(1)"},
        {"a(?i)b", "cat(lit(a),lit/i(b))"},
        {"a(?-i)b", "cat(lit/i(a),lit(b))", ignore_case()},
        {"a(?i-i)b", "lit(ab)"},
        {"(?i:a)b", "cat(lit/i(a),lit(b))"},
        // An unscoped option lasts to the end of its group, across its alternatives.
        {"(a(?i)b|c)d", "cat(group(alt(cat(lit(a),lit/i(b)),lit/i(c))),lit(d))"},
        {"(?i)a|b", "alt(lit/i(a),lit/i(b))"},
        {"^$", "cat(start-line,end-line)", multi_line},
        {"(?m)^$", "cat(start-line,end-line)"},
        {"(?m:^)$", "cat(start-line,end-text)"},
        {"(?-m)^", "start-text", multi_line},
        {".", "any/s", dot_all},
        {"(?s).(?-s).", "cat(any/s,any)"},
        {"(?R).", "any/R"},
        {"(?sR).", "any/s/R"},
        {"(?mR)^$", "cat(start-line/R,end-line/R)"},
        {"(?R)^$", "cat(start-text,end-text)"},
        {"(?u)a", "lit(a)"},
        // U swaps greedy and lazy.
        {"(?U)a*b*?", "cat(rep{0,inf,l}(lit(a)),rep{0,inf,g}(lit(b)))"},
        {"(?U:a+)a+", "cat(rep{1,inf,l}(lit(a)),rep{1,inf,g}(lit(a)))"},
        // x: white space and '#' comments are skipped, also between an atom and its
        // quantifier; escaped white space and white space in classes stay.
        {"(?x) a b # c )\n c", "lit(abc)"},
        {"(?x)a *", "rep{0,inf,g}(lit(a))"},
        {"(?x)a* ?", "rep{0,inf,l}(lit(a))"},
        {"(?x)a\\ b\\#", "lit(a b#)"},
        {"(?x)[ ]", "class[ ]"},
        {"a b", "lit(ab)", whitespace},
        {"(?x:a b)c d", "lit(abc d)"},
        {"a b(?-x) c", "lit(ab c)", whitespace},
    });
}

// Operators work on finished operands from left to right: in "[a-z--a-c&&a-e]", a-z minus a-c is
// d-z, and its overlap with a-e is d-e. Case variants are added to the operands first. Hence
// "(?i:[a-z--k])" loses k, K and U+212A together, and upper and lower intersect in all letters
// instead of none.
TEST_F(ParseRegex, ClassesMatchTheirSets) {
    expect_trees({
        {"[abc]", "class[a-c]"},
        {"[a-cx]", "class[a-c,x]"},
        {"[]a]", "class[],a]"},
        {"[a-]", "class[-,a]"},
        {"[-a]", "class[-,a]"},
        {"[\\x{5d}\\]\\t\\x41\\-]", "class[\\x{9},-,A,]]"},
        {"[&~]", "class[&,~]"},
        {"[[a-c][x]]", "class[a-c,x]"},
        // The class pass's form of `[a-z-[aeiou]]`.
        {"[[\\x{61}-\\x{7a}]--[[\\x{61}\\x{65}\\x{69}\\x{6f}\\x{75}]]]",
         "class[b-d,f-h,j-n,p-t,v-z]"},
        // A union binds tighter than the operators, which apply from left to right.
        {"[a-z&&[aeiou]]", "class[a,e,i,o,u]"},
        {"[a-c~~b-d]", "class[a,d]"},
        {"[a-z--a-c&&a-e]", "class[d-e]"},
        {"[a&&b]", "class[]"},
        {"[[:alpha:][:digit:]]", "class[0-9,A-Z,a-z]"},
        {"[[:punct:]]", "class[!-/,:-@,[-`,{-~]"},
        {"[[:^ascii:]]", "class[\\x{80}-\\x{d7ff},\\x{e000}-\\x{10ffff}]"},
        {"[:a]", "class[:,a]"},
        {"[^a]", "class[\\x{0}-`,b-\\x{d7ff},\\x{e000}-\\x{10ffff}]"},
        {"[^\\x{0}-\\x{10ffff}]", "class[]"},
        // Case-insensitive classes hold their case variants.
        {"[a-c]", "class[A-C,a-c]", ignore_case()},
        {"(?i)[k]", "class[K,k,\\x{212a}]"},
        {"(?i:[a-z--k])", "class[A-J,L-Z,a-j,l-z,\\x{17f}]"},
        {"(?i)[^\\x{0}-`b-\\x{10ffff}]", "class[]"},
        {"(?i)[[:upper:]&&[:lower:]]", "class[A-Z,a-z,\\x{17f},\\x{212a}]"},
    });

    // Escapes inside and outside classes resolve to the same sets.
    for (const std::string_view escape :
         {"\\d", "\\D", "\\s", "\\S", "\\w", "\\W", "\\p{Lu}", "\\P{IsGreek}"}) {
        EXPECT_EQ(class_ranges(escape), class_ranges("[" + std::string(escape) + "]")) << escape;
    }
    // The word class has one definition, shared with the code that asks for it by function.
    EXPECT_EQ(class_ranges("\\w"), regex_word_characters());

    // Samples for sets too large to list: members must be in the class and others must not. Code
    // points in neither list are not checked.
    struct Members {
        std::string_view pattern;
        std::vector<char32_t> members;
        std::vector<char32_t> others;
        RegexParseFlags flags = {};
    };
    // "\d" takes decimal digits of other scripts, such as U+0663, but not the superscript U+00B2.
    // Under case folding "\P{Lu}" holds A, because it holds a and variants are added to it; "[^a]"
    // is negated after that step and holds neither.
    const std::vector<Members> cases = {
        {"\\d", {'0', '9', 0x663, 0xFF10}, {'a', 0xB2, 0x2160}},
        {"\\D", {'a', 0xB2}, {'5', 0x663}},
        {"\\s", {' ', '\t', '\n', '\v', '\f', '\r', 0x85, 0xA0, 0x2028, 0x3000}, {'a', 0x200B}},
        {"\\S", {'a', 0x200B}, {' ', 0x85}},
        {"\\w", {'a', 0xE9, 0x301, 0x663, '_', 0x203F}, {'-', ' ', 0x903}},
        {"\\W", {'-', ' '}, {'a', '_'}},
        {"\\p{Lu}", {'A'}, {'a'}},
        {"\\P{Lu}", {'a'}, {'A'}},
        {"[\\p{L}--\\p{IsBasicLatin}]", {0xE9, 0x3B1}, {'a', 'Z'}},
        {"\\p{IsGreek}", {0x3B1}, {'a'}},
        // Under i a class matches what any case variant of a character matches; a negated
        // class is negated after its variants are added, so neither a nor A matches `[^a]`.
        {"(?i)[^a]", {'b', 'B'}, {'a', 'A'}},
        {"(?i)\\p{Lu}", {'A', 'a'}, {'1'}},
        {"\\P{Lu}", {'a', 'A'}, {}, ignore_case()},
        {"(?i)[[:lower:]]", {'A', 0x212A}, {'1'}},
        {"(?i)[\\x{17f}]", {'s', 'S', 0x17F}, {'t'}},
        // Surrogate code points are no characters, so no class holds them.
        {"[^a]", {0xD7FF, 0xE000}, {0xD800, 0xDFFF}},
        {"\\p{Cs}", {}, {0xD800}},
    };
    for (const Members& c : cases) {
        // If the pattern fails to parse, the ranges are empty and the missing members are reported
        // as well.
        const CodePointRanges ranges = class_ranges(c.pattern, c.flags);
        for (const char32_t member : c.members) {
            EXPECT_TRUE(code_point_ranges_contain(ranges, member))
                << c.pattern << " lacks " << printable(member);
        }
        for (const char32_t other : c.others) {
            EXPECT_FALSE(code_point_ranges_contain(ranges, other))
                << c.pattern << " holds " << printable(other);
        }
    }
}

// 4294967296 is 2 to the power of 32 and would become 0 in 32 bits. 18446744073709551614 is the
// largest count that can be written, one below the value reserved for "unbounded". Leading zeros
// do not mean octal: 08 is 8.
TEST_F(ParseRegex, CountsKeepTheirSixtyFourBitValues) {
    expect_trees({
        {"a{4294967296}", "rep{4294967296,4294967296,g}(lit(a))"},
        {"a{0,18446744073709551614}", "rep{0,18446744073709551614,g}(lit(a))"},
        {"a{007,08}", "rep{7,8,g}(lit(a))"},
    });
}

TEST_F(ParseRegex, ErrorsNameWhatIsWrong) {
    struct Case {
        std::string_view pattern;
        std::string_view what;
    };
    const std::vector<Case> cases = {
        {"(a", "缺少右括号"},
        {"(?((?:a))(?=)b", "缺少右括号"},
        {"(?i", "缺少右括号"},
        {"a)", "多余的右括号"},
        {"(a))", "多余的右括号"},
        {"[a", "字符类缺少右方括号"},
        {"[]", "字符类缺少右方括号"},
        {"[[a]", "字符类缺少右方括号"},
        {"[a\\", "字符类缺少右方括号"},
        {"a\\", "模式以单个反斜杠结尾"},
        {"\\q", "无法识别的转义“\\q”"},
        {"\\0", "无法识别的转义“\\0”"},
        {"\\u0041", "无法识别的转义“\\u”"},
        {"[\\q]", "无法识别的转义“\\q”"},
        {"[\\b]", "无法识别的转义“\\b”"},
        {"\\k<n>", "无法识别的反向引用“\\k”"},
        {"\\k", "无法识别的反向引用“\\k”"},
        {"(a)\\1", "无法识别的反向引用“\\1”"},
        {"*a", "量词前没有可重复的内容"},
        {"a|*", "量词前没有可重复的内容"},
        {"(*)", "量词前没有可重复的内容"},
        {"{2}", "量词前没有可重复的内容"},
        {"a(?i)*", "量词前没有可重复的内容"},
        {"a**", "量词不能连用"},
        {"a{2}{3}", "量词不能连用"},
        {"a*??", "量词不能连用"},
        {"a+*", "量词不能连用"},
        {"a{3,2}", "重复次数的下限大于上限"},
        // The largest count stands for "unbounded", so it cannot be written.
        {"a{18446744073709551615}", "重复次数超出范围"},
        {"a{1,99999999999999999999}", "重复次数超出范围"},
        {"(?n)a", "无法识别的内联选项“n”"},
        {"(?n:a)", "无法识别的内联选项“n”"},
        {"(?iq)", "无法识别的内联选项“q”"},
        {"(?)", "无法识别的分组语法"},
        {"(?-)", "无法识别的分组语法"},
        {"(?'n'a)", "无法识别的分组语法"},
        {"(?P=n)", "无法识别的分组语法"},
        {"(?--i)", "内联选项中有多个“-”"},
        {"(?-u)a", "不支持关闭 Unicode 模式"},
        {"(?<1-x>a)", "分组名称无效"},
        {"(?<>a)", "分组名称无效"},
        {"(?<a b>a)", "分组名称无效"},
        {"(?<n", "分组名称缺少结束符“>”"},
        {"(?#abc", "注释缺少右括号"},
        {"\\x{110000}", "\\x 转义不是有效的字符"},
        {"\\x{d800}", "\\x 转义不是有效的字符"},
        {"\\x{}", "\\x 转义无效"},
        {"\\x{12g}", "\\x 转义无效"},
        {"\\x{123456789}", "\\x 转义无效"},
        {"\\xg1", "\\x 转义无效"},
        {"\\x4", "\\x 转义无效"},
        {"\\x{41", "\\x 转义缺少“}”"},
        {"\\pL", "\\p 后缺少“{名称}”"},
        {"\\p{L", "\\p{ 缺少“}”"},
        {"\\p{Foo}", "无法识别的 Unicode 属性“Foo”"},
        {"\\p{lu}", "无法识别的 Unicode 属性“lu”"},
        {"[\\p{IsNoSuchBlock}]", "无法识别的 Unicode 属性“IsNoSuchBlock”"},
        {"[z-a]", "字符类范围无效"},
        {"[a-\\d]", "字符类范围无效"},
        {"[a--]", "字符类运算缺少运算对象"},
        {"[&&a]", "字符类运算缺少运算对象"},
        {"[a&&&&b]", "字符类运算缺少运算对象"},
        {"[[:foo:]]", "无法识别的 ASCII 字符类“[:foo:]”"},
        {"(?((?:a))(?=)b|c|d)", "条件组只能包含两个分支"},
        {"\\g{1", "\\g 引用缺少结束符"},
        {"a\xFF", "模式不是有效的 UTF-8 文本"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_regex(c.pattern, kBacktracking);
        // The tree in the message is dereferenced only when the assertion fails, which is when a
        // tree exists.
        ASSERT_FALSE(parsed.has_value()) << c.pattern << " gave " << print_tree(*parsed);
        // The rows hold the middle of the message; the fixed start and end are added here, so the
        // whole text is compared.
        EXPECT_EQ(parsed.error(), std::string(kRegexSyntaxErrorPrefix.chinese) +
                                      std::string(c.what) + "，已停止替换。")
            << c.pattern;
    }
}

TEST_F(ParseRegex, AutomatonSyntaxRefusesWhatTheEngineCannotRunExactly) {
    // The refused group names start with a digit, hold a non-ASCII letter, or occur twice, even in
    // separate alternatives.
    for (const std::string_view pattern : {
             "(?=a)",          "(?!a)",
             "(?<=a)b",        "(?<!a)b",
             "(?>a)",          "(?((?:a))(?=)b|c)",
             "a\\b",           "\\B",
             "a\\Z",           "\\<a",
             "a\\>",           "\\G",
             "a\\K",           "\\R",
             "\\g1",           "(?<\xE5\x90\x8D>a)",
             "(?<1>a)",        "(?<1a>a)",
             "(?<a>x)(?<a>y)", "(?P<a>x)|(?<a>y)",
         }) {
        const auto refused = parse_regex(pattern, kAutomaton);
        ASSERT_FALSE(refused.has_value()) << pattern << " gave " << print_tree(*refused);
        // Only the common ending is checked, so the rest of the wording can change without
        // touching this test.
        EXPECT_TRUE(refused.error().ends_with("，已停止替换。")) << refused.error();
        // Parsing the same pattern with the other syntax shows that it was refused for the syntax
        // and not for being malformed.
        const auto accepted = parse_regex(pattern, kBacktracking);
        EXPECT_TRUE(accepted.has_value()) << pattern << ": " << accepted.error();
    }
    // What both syntaxes read alike.
    const std::vector<TreeCase> both = {
        {"(?<_a1>x)(?P<b>y)", "cat(group<_a1>(lit(x)),group<b>(lit(y)))"},
        {"^a$\\A\\z", "cat(start-text,lit(a),end-text,start-text,end-text)"},
        {"(?i)[a-b]+?", "rep{1,inf,l}(class[A-B,a-b])"},
        {"(?U)a*", "rep{0,inf,l}(lit(a))"},
        {"(?mR)^.$", "cat(start-line/R,any/R,end-line/R)"},
        {"(a)|(b)", "alt(group(lit(a)),group(lit(b)))"},
    };
    // One table serves both syntaxes, so a difference between their trees fails one of the two
    // calls.
    expect_trees(both, kAutomaton);
    expect_trees(both, kBacktracking);
    // Syntax errors are errors in both.
    EXPECT_FALSE(parse_regex("(a", kAutomaton).has_value());
    EXPECT_FALSE(parse_regex("\\1", kAutomaton).has_value());
}

std::string repeated(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// Wraps a single "a" in the given delimiters: depth 2 with "(" and ")*" gives "((a)*)*", and with
// square brackets it gives nested classes.
std::string nested_groups(std::size_t depth, std::string_view open = "(",
                          std::string_view close = ")") {
    return repeated(open, depth) + "a" + repeated(close, depth);
}

TEST_F(ParseRegex, NestingDeeperThanTheLimitIsRefused) {
    const std::string too_deep =
        std::string(kRegexSyntaxErrorPrefix.chinese) + "嵌套层数超过 500，已停止替换。";
    struct Case {
        std::string label;
        std::string pattern;
        bool accepted;
    };
    // A non-capturing group counts as a level although it leaves no node in the tree. The unclosed
    // patterns must report the depth and not the missing parenthesis, so the limit has to be
    // noticed while groups are being opened, before the end of the text is reached.
    const std::vector<Case> cases = {
        {"500 groups", nested_groups(500), true},
        {"501 groups", nested_groups(501), false},
        {"501 non-capturing groups", nested_groups(501, "(?:"), false},
        {"500 look-aheads", nested_groups(500, "(?="), true},
        {"10000 groups", nested_groups(10000), false},
        {"10000 unclosed groups", repeated("(", 10000), false},
        {"10000 unclosed conditions", repeated("(?(", 10000), false},
        {"500 classes", nested_groups(500, "[", "]"), true},
        {"501 classes", nested_groups(501, "[", "]"), false},
        {"10000 classes", nested_groups(10000, "[", "]"), false},
        // Every group and every repetition is one level: 250 repeated groups are 500.
        {"250 repeated groups", nested_groups(250, "(", ")*"), true},
        {"251 repeated groups", nested_groups(251, "(", ")*"), false},
        {"5000 repeated groups", nested_groups(5000, "(", ")*"), false},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_regex(c.pattern, kBacktracking);
        if (c.accepted) {
            EXPECT_TRUE(parsed.has_value()) << c.label << ": " << parsed.error();
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.label;
            EXPECT_EQ(parsed.error(), too_deep) << c.label;
        }
    }
    // Long flat patterns are no nesting.
    const auto flat = parse_regex(repeated("(a)*", 10000), kBacktracking);
    ASSERT_TRUE(flat.has_value()) << flat.error();
    // A level is given back when its group ends: these 10000 repeated groups stand side by side
    // and never go deeper than two levels.
    EXPECT_EQ(flat->children.size(), 10000u);
}

// The label of every group in preorder: its name, or the first literal in it.
void group_labels(const RegexNode& node, std::vector<std::string>& labels) {
    // The label is added before the children are visited, which gives the order of the opening
    // parentheses.
    if (node.kind == RegexNode::Kind::Group) {
        const RegexNode* first = &node;
        // Follows first children down to a leaf, so a node on that path that is no leaf must have
        // a child; front() on an empty list is undefined. In "(a(b)(c(d)))" the outer group is
        // labelled a.
        while (first->kind != RegexNode::Kind::Leaf) {
            first = &first->children.front();
        }
        labels.push_back(node.name.value_or(first->leaf.text));
    }
    for (const RegexNode& child : node.children) {
        group_labels(child, labels);
    }
}

// The order must also hold for groups inside a condition, its two branches, a repeated look-ahead
// and a repeated alternation. Except for the named group, the letters in the pattern follow the
// alphabet, so a misplaced group shows at once in the list.
TEST_F(ParseRegex, GroupsStandInTheOrderOfTheirOpeningParentheses) {
    const auto parsed =
        parse_regex("(a(b)(c(d)))(?<n>e)(?((f))(?=)(g)|(h))(?=(i))*(?:(j)|(k))+", kBacktracking);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    std::vector<std::string> labels;
    group_labels(*parsed, labels);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"a", "b", "c", "d", "n", "f", "g", "h", "i", "j", "k"}));
}

TEST_F(ParseRegex, LeavesReportTheirWidth) {
    const auto parsed = parse_regex("ab\\x{1f600}*.^[a-c]()\\b\\x{e9}", kBacktracking);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // The tree is pinned first because the widths below are matched to its children by position.
    ASSERT_EQ(print_tree(*parsed),
              "cat(lit(ab),rep{0,inf,g}(lit(\\x{1f600})),any,start-text,class[a-c],group(empty),"
              "word-boundary,lit(\\x{e9}))");
    std::vector<std::size_t> widths;
    for (const RegexNode& child : parsed->children) {
        // The repetition and the group are opened one level to reach their leaf, so the width is
        // that of the leaf and does not include the repetition.
        const RegexNode& leaf = child.kind == RegexNode::Kind::Leaf ? child : child.children[0];
        widths.push_back(regex_leaf_width(leaf.leaf));
    }
    // Width counts characters, not bytes: "ab" is 2, while the four-byte emoji and the two-byte
    // U+00E9 are 1 each. A class or a dot is 1, and assertions and the empty leaf are 0.
    EXPECT_EQ(widths, (std::vector<std::size_t>{2, 1, 1, 0, 1, 0, 0, 1}));
}

}  // namespace
}  // namespace qm::regex_parser_test
