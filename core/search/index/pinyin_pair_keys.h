#pragma once
// The pinyin pairs of the candidate index: which two units may stand side by side in a query
// that a pinyin matcher finds in a text holding ideographs. A record is a pinyin candidate of a
// query only when it holds every such pair of the query, so a record with ideograph text is
// no longer a candidate of every Latin query.
//
// The pairs are kept for the letters a-z and the digits only (36 symbols, one bit each): a
// query pair with another unit gives no key, so it narrows nothing.

#include <array>
#include <cstdint>

#include "core/search/matching/text_match.h"

namespace qm {

inline constexpr int kPinyinSymbols = 36;

// The symbol of a (lower-cased) unit, or -1 when it has none.
int pinyin_symbol(char16_t unit);
// The unit of a symbol.
char16_t pinyin_symbol_unit(int symbol);

// Pairs of symbols: after[y] holds bit x when x y may be two consecutive units of a query.
using PinyinPairs = std::array<std::uint64_t, kPinyinSymbols>;

// Adds the pairs the skip matcher may spell in a text's units.
void add_skip_pairs(const UnitsView& units, PinyinPairs& pairs);
// Adds the pairs the pinyin word matcher may spell in a text's units.
void add_word_pairs(const UnitsView& units, PinyinPairs& pairs);

}  // namespace qm
