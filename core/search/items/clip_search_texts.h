#pragma once
// Prepared search texts: what the history search needs of one record, built once and matched
// against many queries, and what it needs of one query, built once per search. Matching and
// scoring through them give exactly row_matches_query and the rank score of rank_search_hit
// (core/history/items/history_search_helpers.h) for the record the texts were built from.
// Both are immutable once built and may be shared by any number of threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"
#include "core/search/items/item_search.h"
#include "core/search/matching/match_signature.h"
#include "core/search/matching/prepared_match.h"
#include "core/util/byte_io.h"

namespace qm {

// Score tiers of the rank score, added to the fuzzy score of the text that matched, and the fixed
// score of a record that only its kind's search test finds.
inline constexpr std::int32_t kTitleTier = 1'000'000;
inline constexpr std::int32_t kPlainTextTier = 100'000;
inline constexpr std::int32_t kDescriptionTier = 10'000;
inline constexpr std::int32_t kKindMatchScore = 1000;
// Each tier lies above every score of the tiers below it, so a record's rank score is decided by
// the first of its texts that scores.
static_assert(kTitleTier > kPlainTextTier + std::int32_t{kMaxFuzzyScore});
static_assert(kPlainTextTier > kDescriptionTier + std::int32_t{kMaxFuzzyScore});
static_assert(kDescriptionTier > kKindMatchScore && kKindMatchScore > 0);

// The forms of one prepared query (the text prepare_search_query gave). Its members belong to
// this module: build it with make_clip_search_query.
struct ClipSearchQuery {
    std::string text;
    bool blank = true;
    TextQueryForms text_forms;
    AnyTextQueryForms any_forms;
    std::string command_text;  // the query lower-cased, for commands
    // What a record's signature must hold for each test to pass.
    MatchClause fuzzy_needs = admit_all_clause();
    std::vector<MatchClause> term_needs;
    MatchNeed command_needs{true, {}};
    // The units the kind's test compares a text's units with (every term folded and lower-cased)
    // and a filter of them by low byte: a text as written that differs from its NFKC form only
    // in units that fold and lower-case to none of these reads to that test as its NFKC form.
    std::u16string term_units;
    std::array<std::uint64_t, 4> term_unit_filter{};
};

// One form of a text in a record's search texts: `size` units from byte `offset` of the units.
// A text as written whose NFKC form differs from it in a few units only (full-width punctuation
// in Chinese text) is held as `patches` (position, unit) pairs from byte `offset` applied to the
// NFKC form. An NFKC form holding ideographs has its pinyin unit leads (one byte a unit) right
// after its units: the pinyin matchers scan Chinese text by them. Laid out as the index file
// holds it (see append_clip_search_texts), so that the file's forms are read where they lie.
struct ClipSearchForm {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t patches = 0;
    bool patched = false;
    bool wide = false;
    bool cjk = false;
    bool blank = true;
    bool leads = false;
};
// A distinct text: as written (read by the kind's search test) and its NFKC form. A text that
// the kind's test does not read keeps only its NFKC form, in both places.
struct ClipSearchText {
    ClipSearchForm raw;
    ClipSearchForm normalized;
};

// Where a record's forms, texts and units lie: in a block the texts own, or in a map of a file
// that outlives them (the index file or a reload's spool, whose owner keeps the map while the
// texts are in use). A copy of owned texts owns a copy of the block; a copy of viewing texts
// views the same block.
struct ClipSearchTextsBlock {
    std::span<const char16_t> units;  // the units of every form
    std::span<const ClipSearchText> texts;
    std::span<const std::uint32_t> kind_texts;  // the kind's searched texts, in order
    std::vector<std::uint64_t> owned;           // the block, when the texts own it

    ClipSearchTextsBlock() = default;
    ClipSearchTextsBlock(const ClipSearchTextsBlock& other);
    ClipSearchTextsBlock& operator=(const ClipSearchTextsBlock& other);
    ClipSearchTextsBlock(ClipSearchTextsBlock&&) noexcept = default;
    ClipSearchTextsBlock& operator=(ClipSearchTextsBlock&&) noexcept = default;
};

// The search texts of one record. Its members belong to this module: build it with
// make_clip_search_texts. Every distinct text the search reads is held once, as UTF-16 units
// (one byte each when all are below 0x100), with its NFKC form beside it only when that differs.
struct ClipSearchTexts : ClipSearchTextsBlock {
    using Form = ClipSearchForm;
    using Text = ClipSearchText;
    static constexpr std::uint32_t kNoText = 0xFFFF'FFFF;

    ClipKind kind = ClipKind::TextClipItem;
    ClipSearchMode mode = ClipSearchMode::Never;
    std::uint32_t primary = kNoText;  // the title, or the primary text without one
    std::uint32_t plain = kNoText;    // clip_item_plain_text
    std::uint32_t description = kNoText;
    std::uint32_t image_title = kNoText;      // an image's trimmed title, when searched
    std::uint32_t image_file_name = kNoText;  // an image's file name, when searched
    Form command_text;                        // a command's text lower-cased, as UTF-8 bytes
    MatchSignature signature;                 // the keys of every form above
};

// How many records a prepared query is matched against: its lookup tables (some kilobytes,
// some microseconds to build) pay off only over many.
enum class QueryUse { ManyRecords, OneRecord };

// The forms of a prepared query, built once per search.
ClipSearchQuery make_clip_search_query(std::string_view prepared_query,
                                       QueryUse use = QueryUse::ManyRecords);
// True when the query is empty after trimming: every record matches it.
bool is_blank_query(const ClipSearchQuery& query);

// The prepared search texts of a record. Texts prepared once are kept in a file across runs
// (core/history/history_index_file.h): a change of what this makes from a record (the texts, their
// forms and layout, the signature's keys) must raise kSearchPreparationVersion, so that files
// of texts prepared the old way are not read.
ClipSearchTexts make_clip_search_texts(const ClipRecord& record);

// The version of how records' search texts and their candidate index keys are made (this file
// and core/search/index/search_gram_index.cpp); files holding them say which they hold.
inline constexpr std::uint32_t kSearchPreparationVersion = 2;

// Appends the texts as bytes that read_clip_search_texts views in place; `position` is where in
// the bytes the first one appended goes (their block is put on a four-byte boundary of them).
void append_clip_search_texts(std::string& out, const ClipSearchTexts& texts,
                              std::uint64_t position);
// The texts at the reader's position, their block viewed where it lies (the reader's bytes must
// begin on an eight-byte boundary and outlive the texts); none (the reader then stands
// anywhere) when the bytes end early or do not describe texts that the matchers can read
// safely: every form must lie inside the units, every text index inside the texts, every patch
// inside its form, every enum and flag in its range. Texts that pass are read in bounds by
// every function here; their matches are those of the texts written only when the bytes are
// the ones append_clip_search_texts wrote.
std::optional<ClipSearchTexts> read_clip_search_texts(ByteReader& reader);
// How many texts, kind's text indices and units a block holds: what its views need beside it.
struct ClipSearchBlockShape {
    std::uint32_t texts = 0;
    std::uint32_t kind_texts = 0;
    std::uint32_t units = 0;
};
// The shape of the texts' block, and its bytes (as a copy of them must lie for
// view_clip_search_texts_block).
ClipSearchBlockShape clip_search_block_shape(const ClipSearchTexts& texts);
std::span<const char> clip_search_block_bytes(const ClipSearchTexts& texts);
// The texts own and view no block any more (until view_clip_search_texts_block).
void drop_clip_search_block(ClipSearchTexts& texts);
// The texts view a copy of their block of this shape at `block` (on an eight-byte boundary,
// kept alive by the caller as long as the texts) instead of what they held.
void view_clip_search_texts_block(ClipSearchTexts& texts, const ClipSearchBlockShape& shape,
                                  const char* block);

// Heap bytes the texts own (for memory reports).
std::size_t clip_search_texts_heap_bytes(const ClipSearchTexts& texts);

// False when the record's signature shows that it cannot match the query; true says nothing
// (the match functions below test this first).
bool clip_search_may_match(const ClipSearchTexts& texts, const ClipSearchQuery& query);
// Exactly row_matches_query(record, query) for the record the texts were built from.
bool clip_search_texts_match(const ClipSearchTexts& texts, const ClipSearchQuery& query);
// Exactly the score of rank_search_hit(record, query, ...) for that record (0 for an empty
// query).
std::int32_t clip_search_rank_score(const ClipSearchTexts& texts, const ClipSearchQuery& query);
// Both at once, sharing their work: the rank score when the record matches, else none. Cheaper
// than the two calls for a record that matches.
std::optional<std::int32_t> clip_search_match_and_score(const ClipSearchTexts& texts,
                                                        const ClipSearchQuery& query);

// Whether a text the kind's test reads as written (a kind text, an image's file name) is
// written other than in its NFKC form. Only such a text can match a query by the word initials
// of its NFKC form while a unit of those initials is missing from the form the test reads.
bool clip_search_kind_text_written_apart(const ClipSearchTexts& texts);

// One form of a record's texts as the matchers read it, for an index kept beside the texts.
struct ClipSearchFormView {
    UnitsView units;
    bool normalized = false;  // an NFKC form: the one the fuzzy matchers read
    bool cjk = false;         // holds an ideograph
};
// Calls `visit` once for every distinct form a matcher reads, each NFKC form before the text as
// written (put together from its patches, when it has them, right after its NFKC form). The
// view of an NFKC form lasts as long as the texts, any other only for its call. A command's
// text is not among them.
void visit_clip_search_forms(const ClipSearchTexts& texts,
                             const std::function<void(const ClipSearchFormView&)>& visit);

}  // namespace qm
