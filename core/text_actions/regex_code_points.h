#pragma once
// Code-point sets and case folding as the dialect's parser, writers and executor share them.

#include <string_view>

#include "core/text_actions/regex_tree.h"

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

}  // namespace qm
