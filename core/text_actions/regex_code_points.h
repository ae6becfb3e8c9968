#pragma once
// Code-point sets and case folding as the dialect's parser, writers and executor share them.
//
// Case-insensitive matching in the dialect compares characters by their simple case folding
// (one character to one character; "ß" never matches "ss"). Two characters are case variants of
// each other when they fold to the same character: `k`, `K` and U+212A KELVIN SIGN are variants.
// The tables behind these functions are built once per process on first use, from any thread,
// and only read afterwards.

#include <string>
#include <string_view>

#include "core/text_actions/regex_tree.h"
#include "core/util/expected.h"

namespace qm {

// Whether `c` lies in one of the ranges (binary search).
bool code_point_ranges_contain(const CodePointRanges& ranges, char32_t c);

// .NET's word characters: general categories L, Mn, Nd and Pc. Built once per process on first
// use, from any thread, and only read afterwards.
const CodePointRanges& regex_word_characters();
bool is_regex_word_character(char32_t c);

// The simple case folding of `c` (what case-insensitive literal and class matching compares).
char32_t fold_regex_case(char32_t c);

// The ranges with every character's simple case variants added.
CodePointRanges case_closed_ranges(const CodePointRanges& ranges);

// The characters of the property escape `\p{name}`: `name` is one of .NET's general categories
// as it writes them (`L`, `Lu`, ..., `Cn`, case as written) or `Is` followed by the name of a
// Unicode block (`IsGreek`, `IsBasicLatin`; spaces, '_' and '-' and letter case in the block
// name do not matter). Fails with a short English reason (the look-up's error name) when the
// name is neither.
Expected<CodePointRanges, std::string> regex_property_ranges(std::string_view name);

}  // namespace qm
