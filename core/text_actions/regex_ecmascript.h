#pragma once
// The ECMAScript option of the replace actions' dialect: the ECMAScript meanings of `\d`, `\w`,
// `\s` and their negations, and ECMAScript case-insensitive matching. Under that option the
// dialect does not leave case folding to the engines (whose folding follows Unicode's simple case
// folding, not ECMAScript's lower-case mapping): it writes every letter and every class with its
// case variants spelled out, inside a case-sensitive group.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

// The ECMAScript class text of `\d`, `\D`, `\s`, `\S`, `\w` and `\W` (given the letter after the
// backslash), none for any other letter. The word classes include U+0130 (capital I with dot
// above), which ECMAScript case-insensitive matching treats as a word character.
std::optional<std::string_view> ecmascript_class_text(char escape);

// I, i and U+0130, which match one another under case-insensitive matching unless the pattern is
// culture invariant.
inline constexpr std::string_view kTurkishISet = "\\x{49}\\x{69}\\x{130}";

// The case-equivalence groups: for every code point j up to U+FFFF (surrogates excluded) whose
// full default lower-case mapping is one character L other than j, the group keyed by L holds L
// first and then every such j in ascending order (`k`: k, K, U+212A). Built once per process on
// first use, from any thread, and only read afterwards.
const std::map<char32_t, std::vector<char32_t>>& ecmascript_case_groups();

// Whether `c` takes part in case-insensitive matching: its full lower-case or upper-case mapping
// is another text than `c` itself.
bool ecmascript_has_case_variant(char32_t c);

// "(?-i:[" + the characters that `c` matches case-insensitively + "])": the Turkish I set for I,
// i and U+0130 unless `culture_invariant`; otherwise the group of `c`'s lower-case mapping (or of
// `c` itself when that mapping is not one character), or `c` alone when there is no such group.
std::string ecmascript_case_class(char32_t c, bool culture_invariant);

// One element of an ECMAScript-mode class: a character, a range of characters, or a fragment
// (an ECMAScript class text from ecmascript_class_text, or a property escape `\p{name}` /
// `\P{name}` whose name is a general category or `Is` and a block name).
struct EcmaClassItem {
    enum class Kind { Character, Range, Fragment };
    Kind kind = Kind::Character;
    char32_t first = 0;
    char32_t last = 0;
    std::string fragment;
};

// The text of one ECMAScript-mode class (without its case-sensitive wrapper): "[\s\S]" for a
// class without elements; otherwise "[" + ("^" when `negated`) + the elements + "]", where under
// `ignore_case` the members of every case-equivalence group that meets the class's set of code
// points are appended, and the Turkish I set when the set holds I, i or U+0130 (unless
// `culture_invariant`). Under `ignore_case` fails with "正则字符类无法转换，已停止替换。" when
// the set is empty, or with the property look-up's error when a block name is unknown.
Expected<std::string, std::string> build_ecmascript_class(const std::vector<EcmaClassItem>& items,
                                                          bool negated, bool ignore_case,
                                                          bool culture_invariant);

}  // namespace qm
