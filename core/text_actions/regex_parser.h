#pragma once
// The pattern parser of the replace actions' dialect: pattern text (the output of the class pass
// and, on the full translation, of the scanner) to a RegexNode tree.
//
// It reads the syntax a backtracking regular-expression parser reads: literals and escapes
// (`\x{...}` code points, `\xHH`, `\t` `\n` `\r` `\f` `\v` `\a` `\e`, escaped punctuation), `.`,
// `^` `$` `\A` `\z` `\Z` `\b` `\B` `\<` `\>`, the class escapes `\d` `\D` `\s` `\S` `\w` `\W`
// (with .NET's meanings: decimal digits; white space; letters, non-spacing marks, decimal digits
// and connector punctuation), `\p{...}` `\P{...}` (general categories, and `Is` + a block
// name), bracketed classes with nesting, ranges, `--` (difference), `&&` (intersection) and `~~`
// (symmetric difference), groups `(...)` `(?:...)` `(?<name>...)` `(?P<name>...)`, inline
// options `(?imsxUuR-imsxUuR)` and `(?...:...)`, comments `(?#...)` and, under `x`, white space
// and `#` comments, look-around, atomic groups, conditionals `(?(condition)yes|no)` and the
// quantifiers `*` `+` `?` `{n}` `{n,}` `{n,m}` with their lazy forms. A `{` that starts no
// quantifier stands for itself. `\G`, `\K`, `\R` and `\g...` are read as Unsupported nodes.
//
// Classes are resolved to code-point sets when they are read; under case-insensitive matching a
// class holds every case variant of its members (simple case folding), so that the set alone
// says what it matches. Variants are added before a class is negated, so `[^a]` under `i`
// matches neither `a` nor `A`. Within a class a union of members binds tighter than the set
// operators, which apply from left to right; `[:alpha:]`-style ASCII classes may stand inside a
// class. No class holds a surrogate code point (no text holds one).
//
// Consecutive literal characters with the same case sensitivity form one Literal leaf, except
// that a quantifier repeats the last character alone. Under `x` white space (Unicode
// White_Space) is skipped outside classes, also between an atom and its quantifier; inside a
// class it is a member. `u` changes nothing (patterns are always read with Unicode meanings);
// `-u` is refused, as are `n` and every other letter.
//
// Capturing groups are numbered 1, 2, ... by their opening parentheses (the order a preorder
// walk meets them).

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text_actions/regex_messages.h"
#include "core/text_actions/regex_tree.h"
#include "core/util/expected.h"

namespace qm {

// Every syntax error's text is this prefix, what is wrong, and "，已停止替换。" ("; nothing was
// replaced." in English).
inline constexpr RegexMessage kRegexSyntaxErrorPrefix{"正则表达式语法错误：",
                                                      "Regular expression syntax error: "};

// The deepest nesting a pattern may have: every group (of any kind) and every repetition around
// a node is one level, and so is every bracket around a nested class. The parser itself keeps
// open groups and classes on lists of its own, so deeper input is refused, never a crash.
inline constexpr std::size_t kRegexNestingLimit = 500;

// The flags a pattern starts with; inline options change them within their group.
struct RegexParseFlags {
    bool ignore_case = false;
    bool multi_line = false;
    bool dot_all = false;
    bool ignore_whitespace = false;
};

enum class RegexSyntax {
    // Everything above.
    Backtracking,
    // Only what the automaton engine runs exactly as the dialect means it: no look-around,
    // atomic groups, conditionals, back-references (`\1`, `\k<...>`), word boundaries (the
    // engine's are ASCII-only), `\Z` `\<` `\>`, Unsupported constructs, no group name other than
    // an ASCII letter or '_' followed by ASCII letters, digits and '_', and no name used twice.
    // A refusal means "take the full translation", so its text is never shown for this syntax.
    Automaton,
};

// The tree of `pattern`, or the first error's text (Chinese, ending "，已停止替换。"). Nesting
// deeper than 500 groups, classes or repetitions is refused, so that no walk of the tree
// overflows the stack.
Expected<RegexNode, std::string> parse_regex(std::string_view pattern, RegexSyntax syntax,
                                             RegexParseFlags flags = {});

}  // namespace qm
