#pragma once
// The candidate index of the history search: which records a query can match at all, found from
// keys of their prepared search texts instead of running the matchers on every record. The
// matchers then test only those records, so the answer is the one of testing every record.
//
// Why a candidate set is never missing a match: each key space mirrors what one matcher needs.
// - Case-blind containment compares the query's folded units one for one with a form's folded
//   units, so every two or three folded units in a row of the query are in that form: bigram
//   and trigram keys of every form (NFKC forms and the forms as written).
// - Word initials (a query of two or more letters a-z) start at a word w and let each word spell
//   the longest prefix of the rest it can, so the first two letters are w0w1 or w0 and the
//   next word's first, and the first three one of w0w1w2, w0w1n0, w0n0n1, w0n0m0: their own
//   tagged keys, from the NFKC forms.
// - Every pinyin matcher runs only on a form holding an ideograph and spells the query by units
//   of readings and lower-cased characters side by side (the word matcher) or a few units
//   apart (the skip matcher): every two letters or digits in a row of the query are a pinyin
//   pair of such a form (core/search/index/pinyin_pair_keys.h). A query pair with another
//   unit narrows nothing; a query with no such pair takes every record with ideograph text.
// - Containment or the gapped matcher with an ideograph in the query only finds one in a form
//   holding it: such a query takes every record with ideograph text (one set, kept as is), so
//   keys holding an ideograph are not stored.
// - A command compares its own lower-cased bytes: every command is a candidate too, and so is
//   a record with more keys than a bound (a long text holds those of most queries anyway).
// A query's candidates are these sets joined over the matchers that can apply to it (the whole
// query's fuzzy test, and the kind's test, where each term must hold). A key held by more than
// half the records narrows nothing and is not stored; a query left with nothing to narrow by (a
// blank query, a single character, only such keys) answers "every record".
//
// Memory: per key a sorted list of record positions, as gaps in variable-length bytes, or a
// bitmap when that is smaller; keys are hashed to a fixed table (a shared slot only widens a
// candidate set). Immutable once built, shareable by any number of threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/items/clip_search_texts.h"
#include "core/util/byte_io.h"

namespace qm {

class SearchGramIndex;

// The index of the records, named by their position in `records`: a pure function of their
// texts, built in chunks on up to `processor_count` scoped workers. Indexes are kept in a file
// across runs beside the texts: a change of the keys a record gives, of how they are hashed to
// slots or of how a list is laid out must raise kSearchPreparationVersion
// (core/search/items/clip_search_texts.h), so that indexes built the old way are not read.
// The build reads every record's texts twice (once to measure the lists, once to write them):
// `run_read`, when given, is called on the worker with the first record and the count of each
// run whose texts it has read in either pass, so that a caller whose texts lie in a map can
// drop their pages as the build goes.
std::shared_ptr<const SearchGramIndex> build_search_gram_index(
    std::span<const ClipSearchTexts* const> records, std::size_t processor_count,
    const std::function<void(std::size_t first, std::size_t count)>& run_read = nullptr);

// How many records the index was built over.
std::size_t indexed_record_count(const SearchGramIndex& index);

// The positions (increasing, no repeats) of every record that can match the query, and maybe
// others; none when every record may (take them all).
std::optional<std::vector<std::uint32_t>> candidate_positions(const SearchGramIndex& index,
                                                              const ClipSearchQuery& query);

// Appends the index as bytes that read_search_gram_index reads back.
void append_search_gram_index(std::string& out, const SearchGramIndex& index);
// Hands the same bytes to `write` in pieces, its lists viewed in place rather than copied (for
// a writer that does not hold the whole file in memory); a piece lasts only for its call.
// `position` is where the first byte goes: the slot table and the bitmaps are put on their
// boundaries of the bytes, as they are read in place.
void write_search_gram_index(const SearchGramIndex& index,
                             const std::function<void(std::string_view)>& write,
                             std::uint64_t position);
// The index at the reader's position, its slot table and lists viewed where they lie (the
// reader's bytes must begin on an eight-byte boundary; `file` keeps them alive as long as the
// index); null (the reader then stands anywhere) when the bytes end early or describe an index
// that a query could not read safely: the slot table must have the size an index of that many
// records has, every list must lie inside its arena, hold positions below the record count in
// increasing order, and count what it holds. An index that passes is read in bounds by
// candidate_positions, whose positions are then below indexed_record_count.
std::shared_ptr<const SearchGramIndex> read_search_gram_index(
    ByteReader& reader, std::shared_ptr<const void> file = nullptr);

// Heap bytes the index holds.
std::size_t search_gram_index_heap_bytes(const SearchGramIndex& index);

}  // namespace qm
