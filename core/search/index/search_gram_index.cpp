#include "core/search/index/search_gram_index.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/search/index/pinyin_pair_keys.h"
#include "core/search/matching/pinyin.h"
#include "core/search/matching/text_match.h"
#include "core/util/parallel_chunks.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// Keys are hashed to 2^17 slots: a few tens of thousands of distinct keys occur in a large
// history outside ideograph text, so a shared slot is rare, and the table stays at 1.5 MiB. An
// index of few records (the rows an advance read again) takes the slots' leading bits only,
// about sixteen slots a record, so that building it costs little.
constexpr unsigned kSlotBits = 17;
constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;
constexpr unsigned kMinSlotBits = 12;
// A record with more keys than this (a very long text) holds the keys of most queries anyway:
// it is a candidate of every query instead, which bounds what one record adds to the lists.
constexpr std::size_t kMaxRecordKeys = 8192;
// A record whose ideograph text gives more pinyin pairs than this (a long Chinese text holds
// most of those a query needs) is kept under one key instead, which every pinyin query takes:
// its pairs would add hundreds of entries to the lists for a few records they leave out.
constexpr std::size_t kMaxPinyinPairs = 640;
// Records the build reads between two calls of its `run_read`.
constexpr std::size_t kBuildBlock = 1024;
// Indexes are kept in a file across runs: a change of the slot bits or the key bound above, of
// the keys or of the lists' layout must raise kSearchPreparationVersion.

// The slot bits of an index of `records` records.
unsigned slot_bits_of(std::size_t records) {
    return std::clamp(static_cast<unsigned>(std::bit_width(records * 16)), kMinSlotBits, kSlotBits);
}

enum class ListKind : std::uint8_t { Empty, Gaps, Bitmap, Dense };

enum class KeyTag : std::uint64_t {
    Bigram = 1,
    Trigram = 2,
    Initials2 = 3,
    Initials3 = 4,
    PinyinPair = 5,
    AllPinyinPairs = 6
};

constexpr std::uint32_t slot_of(KeyTag tag, char16_t a, char16_t b, char16_t c = 0) {
    const std::uint64_t key = (static_cast<std::uint64_t>(tag) << 48) | (std::uint64_t{a} << 32) |
                              (std::uint64_t{b} << 16) | c;
    return static_cast<std::uint32_t>((key * 0x9E37'79B9'7F4A'7C15ULL) >> (64 - kSlotBits));
}

// The key of the records whose pinyin pairs are too many to list: a candidate of every query
// that the pinyin pairs narrow.
constexpr std::uint32_t kAllPinyinSlot = slot_of(KeyTag::AllPinyinPairs, 0, 0);

bool is_ideograph_unit(char16_t unit) {
    return is_cjk_ideograph(unit);
}

bool is_word_unit(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

char16_t ascii_lower(char16_t u) {
    return (u >= 'A' && u <= 'Z') ? static_cast<char16_t>(u - 'A' + 'a') : u;
}

bool is_letter(char16_t lowered) {
    return lowered >= 'a' && lowered <= 'z';
}

// A set of record positions, one bit each.
class PositionBits {
public:
    explicit PositionBits(std::size_t count) : words_((count + 63) / 64, 0) {}
    void set(std::size_t position) { words_[position / 64] |= std::uint64_t{1} << (position % 64); }
    void unite(const PositionBits& other) {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            words_[i] |= other.words_[i];
        }
    }
    void intersect(const PositionBits& other) {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            words_[i] &= other.words_[i];
        }
    }
    std::uint64_t* words() { return words_.data(); }
    std::size_t count() const {
        std::size_t total = 0;
        for (const std::uint64_t w : words_) {
            total += static_cast<std::size_t>(std::popcount(w));
        }
        return total;
    }
    std::vector<std::uint32_t> positions() const {
        std::vector<std::uint32_t> out;
        out.reserve(count());
        for (std::size_t i = 0; i < words_.size(); ++i) {
            for (std::uint64_t w = words_[i]; w != 0; w &= w - 1) {
                out.push_back(static_cast<std::uint32_t>(i * 64) +
                              static_cast<std::uint32_t>(std::countr_zero(w)));
            }
        }
        return out;
    }

private:
    std::vector<std::uint64_t> words_;
};

void put_gap(std::vector<std::uint8_t>& bytes, std::uint32_t gap) {
    while (gap >= 0x80) {
        bytes.push_back(static_cast<std::uint8_t>(gap | 0x80));
        gap >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(gap));
}

// Calls `each` with every position of a list of gaps (each the position plus one minus the
// previous position plus one).
template <typename Each>
void for_each_gap_position(const std::uint8_t* bytes, std::uint32_t count, Each each) {
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t gap = 0;
        unsigned shift = 0;
        std::uint8_t byte = 0;
        do {
            byte = *bytes++;
            gap |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            shift += 7;
        } while ((byte & 0x80) != 0);
        next += gap;
        each(next - 1);
    }
}

// The keys of one record: the slots its forms' keys hash to (each once), and whether the
// pinyin matchers may admit it whatever its keys, or it is left out of the key lists (a
// command, which its own test matches, or a record with more keys than kMaxRecordKeys).
struct RecordKeys {
    std::vector<std::uint32_t> slots;
    bool ideographs = false;
    bool unlisted = false;
};

// Working storage of one worker's key extraction, kept per thread.
struct KeyScratch {
    // One bit a slot (16 KiB, so that the test stays in the first-level cache).
    std::vector<std::uint64_t> seen = std::vector<std::uint64_t>(kSlotCount / 64, 0);
    std::u16string folded;
    std::vector<std::uint32_t> keys;
    struct Word {
        std::size_t start = 0;
        std::size_t size = 0;
    };
    std::vector<Word> words;
    PinyinPairs pinyin{};
};

// A unit the pinyin matchers read as one unit of no symbol, splitting nothing: not white space,
// a surrogate, an ideograph with readings or '|', and lower-cased to one unit of no symbol.
bool pinyin_neutral(char16_t unit, const char16_t* lower_table) {
    if (is_surrogate(unit) || (unit >= kPinyinFirstCodePoint && unit <= kPinyinLastCodePoint) ||
        is_unicode_whitespace(unit)) {
        return false;
    }
    const char16_t lower = lower_table[unit];
    return lower != 0 && lower != u'|' && pinyin_symbol(lower) < 0;
}

// Whether a text as written gives the pinyin pairs of its NFKC form: the same units but for
// neutral ones in place of neutral ones (a full-width comma for a comma).
bool reads_alike(const UnitsView& normalized, const UnitsView& raw) {
    if (normalized.size != raw.size || normalized.size == 0) {
        return false;
    }
    const char16_t* lower_table = unit_lower_table();
    for (std::size_t i = 0; i < raw.size; ++i) {
        const char16_t a = normalized[i];
        const char16_t b = raw[i];
        if (a != b && (!pinyin_neutral(a, lower_table) || !pinyin_neutral(b, lower_table))) {
            return false;
        }
    }
    return true;
}

class KeyCollector {
public:
    KeyCollector(KeyScratch& scratch, RecordKeys& out) : scratch_(scratch), out_(out) {}
    ~KeyCollector() {
        for (std::size_t i = 0; i < count_; ++i) {
            scratch_.seen[scratch_.keys[i] / 64] = 0;
        }
    }
    KeyCollector(const KeyCollector&) = delete;
    KeyCollector& operator=(const KeyCollector&) = delete;

    // Makes room for `more` keys.
    void reserve(std::size_t more) {
        if (scratch_.keys.size() < count_ + more) {
            scratch_.keys.resize(count_ + more);
        }
    }

    // Adds a key not seen before; without a branch, since whether it was is unpredictable.
    void add(std::uint32_t slot) {
        std::uint64_t& word = scratch_.seen[slot / 64];
        const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
        scratch_.keys[count_] = slot;
        count_ += (word & bit) == 0 ? 1 : 0;
        word |= bit;
    }

    // The keys collected, each once.
    void finish() {
        add_pinyin_pairs();
        out_.slots.assign(scratch_.keys.begin(),
                          scratch_.keys.begin() + static_cast<std::ptrdiff_t>(count_));
    }

    // No more keys are needed: the record is a candidate of every query whatever its keys.
    bool done() const { return count_ > kMaxRecordKeys; }

    // Bigrams and trigrams of folded units outside ideographs; the word-initials keys of an
    // NFKC form; the pinyin pairs of a form holding an ideograph.
    void add_form(const ClipSearchFormView& form) {
        if (form.cjk) {
            out_.ideographs = true;
        }
        if (done()) {
            return;
        }
        if (form.cjk && (form.normalized || !reads_alike(last_normalized_, form.units))) {
            add_skip_pairs(form.units, scratch_.pinyin);
            add_word_pairs(form.units, scratch_.pinyin);
        }
        // A text as written comes right after its NFKC form.
        last_normalized_ = form.normalized && form.cjk ? form.units : UnitsView{};
        const UnitsView units = form.units;
        const std::size_t n = units.size;
        const char16_t* fold = unit_fold_table();
        std::u16string& f = scratch_.folded;
        f.resize(n);
        reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            f[i] = fold[units[i]];
        }
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if ((i & 63) == 0 && done()) {
                return;
            }
            // A query holding an ideograph takes every record with ideograph text: its grams
            // are not needed.
            if (form.cjk && (is_ideograph_unit(f[i]) || is_ideograph_unit(f[i + 1]))) {
                continue;
            }
            add(slot_of(KeyTag::Bigram, f[i], f[i + 1]));
            if (i + 2 < n && !(form.cjk && is_ideograph_unit(f[i + 2]))) {
                add(slot_of(KeyTag::Trigram, f[i], f[i + 1], f[i + 2]));
            }
        }
        if (form.normalized) {
            add_initials(units);
        }
    }

private:
    void add_pinyin_pairs() {
        PinyinPairs& pairs = scratch_.pinyin;
        std::size_t count = 0;
        for (const std::uint64_t before : pairs) {
            count += static_cast<std::size_t>(std::popcount(before));
        }
        if (count > kMaxPinyinPairs) {
            pairs.fill(0);
            reserve(1);
            add(kAllPinyinSlot);
            return;
        }
        reserve(count);
        for (int y = 0; y < kPinyinSymbols; ++y) {
            std::uint64_t before = pairs[static_cast<std::size_t>(y)];
            pairs[static_cast<std::size_t>(y)] = 0;
            for (; before != 0; before &= before - 1) {
                const int x = std::countr_zero(before);
                add(slot_of(KeyTag::PinyinPair, pinyin_symbol_unit(x), pinyin_symbol_unit(y)));
            }
        }
    }

    void add_initials(const UnitsView& units) {
        std::vector<KeyScratch::Word>& words = scratch_.words;
        words.clear();
        for (std::size_t i = 0; i < units.size;) {
            if (!is_word_unit(units[i])) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < units.size && is_word_unit(units[i])) {
                ++i;
            }
            words.push_back({start, i - start});
        }
        reserve(6 * words.size());
        const auto letter = [&](const KeyScratch::Word& word, std::size_t k) {
            return ascii_lower(units[word.start + k]);
        };
        for (std::size_t k = 0; k < words.size() && !done(); ++k) {
            const KeyScratch::Word& w = words[k];
            const char16_t w0 = letter(w, 0);
            if (!is_letter(w0)) {
                continue;
            }
            const char16_t w1 = w.size >= 2 ? letter(w, 1) : 0;
            const bool has_w1 = is_letter(w1);
            if (has_w1) {
                add(slot_of(KeyTag::Initials2, w0, w1));
                if (w.size >= 3 && is_letter(letter(w, 2))) {
                    add(slot_of(KeyTag::Initials3, w0, w1, letter(w, 2)));
                }
            }
            if (k + 1 == words.size()) {
                continue;
            }
            const KeyScratch::Word& next = words[k + 1];
            const char16_t n0 = letter(next, 0);
            if (!is_letter(n0)) {
                continue;
            }
            add(slot_of(KeyTag::Initials2, w0, n0));
            if (has_w1) {
                add(slot_of(KeyTag::Initials3, w0, w1, n0));
            }
            if (next.size >= 2 && is_letter(letter(next, 1))) {
                add(slot_of(KeyTag::Initials3, w0, n0, letter(next, 1)));
            }
            if (k + 2 < words.size() && is_letter(letter(words[k + 2], 0))) {
                add(slot_of(KeyTag::Initials3, w0, n0, letter(words[k + 2], 0)));
            }
        }
    }

    KeyScratch& scratch_;
    RecordKeys& out_;
    std::size_t count_ = 0;
    UnitsView last_normalized_;
};

// The record's keys into `keys`, whose room is kept from record to record: the build takes
// the keys of every record twice.
void record_keys(const ClipSearchTexts& texts, RecordKeys& keys) {
    thread_local KeyScratch scratch;
    keys.slots.clear();
    keys.ideographs = false;
    keys.unlisted = texts.mode == ClipSearchMode::CommandText;
    {
        // Clears its marks when it ends, before the keys are handed on.
        KeyCollector collector(scratch, keys);
        visit_clip_search_forms(texts,
                                [&](const ClipSearchFormView& form) { collector.add_form(form); });
        collector.finish();
    }
    if (keys.slots.size() > kMaxRecordKeys) {
        keys.unlisted = true;
    }
    if (keys.unlisted) {
        keys.slots.clear();
    }
}

}  // namespace

class SearchGramIndex {
public:
    struct List {
        std::uint32_t offset = 0;  // into `gaps` or `bitmaps`
        std::uint32_t count = 0;
        ListKind kind = ListKind::Empty;
    };

    std::size_t records = 0;
    unsigned shift = 0;  // a key's slot is its full slot shifted right by this
    // The slot table and the two arenas, where they lie: in the vectors below (a built index)
    // or in a map of the index file that `file` keeps.
    std::span<const List> slots;

    const List& list_of(std::uint32_t full_slot) const { return slots[full_slot >> shift]; }
    List ideographs;  // records with a form holding an ideograph
    List unlisted;    // records in no key list: candidates of every query
    std::span<const std::uint8_t> gaps;
    std::span<const std::uint64_t> bitmaps;
    std::vector<List> owned_slots;
    std::vector<std::uint8_t> owned_gaps;
    std::vector<std::uint64_t> owned_bitmaps;
    std::shared_ptr<const void> file;

    // Points the views at the vectors, once they are complete.
    void bind_owned() {
        slots = owned_slots;
        gaps = owned_gaps;
        bitmaps = owned_bitmaps;
    }

    // The list of sorted positions, stored in the form that takes less room.
    ListKind kind_for(std::size_t gap_bytes, std::uint32_t count, bool may_drop) const {
        if (count == 0) {
            return ListKind::Empty;
        }
        if (may_drop && count > records / 2) {
            return ListKind::Dense;
        }
        return gap_bytes > (records + 63) / 64 * sizeof(std::uint64_t) ? ListKind::Bitmap
                                                                       : ListKind::Gaps;
    }

    List store(const std::vector<std::uint8_t>& list_gaps, std::uint32_t count, bool may_drop) {
        List list;
        list.count = count;
        const std::size_t words = (records + 63) / 64;
        list.kind = kind_for(list_gaps.size(), count, may_drop);
        if (list.kind == ListKind::Bitmap) {
            list.offset = static_cast<std::uint32_t>(owned_bitmaps.size());
            owned_bitmaps.resize(owned_bitmaps.size() + words, 0);
            std::uint64_t* out = owned_bitmaps.data() + list.offset;
            for_each_gap_position(list_gaps.data(), count, [&](std::uint32_t p) {
                out[p / 64] |= std::uint64_t{1} << (p % 64);
            });
        } else if (list.kind == ListKind::Gaps) {
            list.offset = static_cast<std::uint32_t>(owned_gaps.size());
            owned_gaps.insert(owned_gaps.end(), list_gaps.begin(), list_gaps.end());
        }
        return list;
    }

    // Adds the list's positions to `bits` (a dense list is not stored: the caller treats it
    // as every record).
    void add_to(const List& list, PositionBits& bits) const {
        if (list.kind == ListKind::Gaps) {
            for_each_gap_position(gaps.data() + list.offset, list.count,
                                  [&](std::uint32_t p) { bits.set(p); });
        } else if (list.kind == ListKind::Bitmap) {
            const std::uint64_t* from = bitmaps.data() + list.offset;
            std::uint64_t* to = bits.words();
            for (std::size_t i = 0; i < (records + 63) / 64; ++i) {
                to[i] |= from[i];
            }
        }
    }

    PositionBits bits_of(const List& list) const {
        PositionBits bits(records);
        add_to(list, bits);
        return bits;
    }

    // The records holding every bigram or trigram of the folded units; none when no key
    // narrows (fewer than two units, or only keys most records hold). Only a record with
    // ideograph text can hold an ideograph of the units: such units take those records.
    std::optional<PositionBits> holding(std::u16string_view folded) const {
        if (folded.size() < 2) {
            return std::nullopt;
        }
        if (std::any_of(folded.begin(), folded.end(), is_ideograph_unit)) {
            return bits_of(ideographs);
        }
        std::optional<PositionBits> out;
        const auto narrow_by = [&](std::uint32_t slot) {
            const List& list = list_of(slot);
            if (list.kind == ListKind::Dense) {
                return;
            }
            if (!out) {
                out = bits_of(list);
            } else {
                out->intersect(bits_of(list));
            }
        };
        if (folded.size() == 2) {
            narrow_by(slot_of(KeyTag::Bigram, folded[0], folded[1]));
        } else {
            for (std::size_t i = 0; i + 2 < folded.size(); ++i) {
                narrow_by(slot_of(KeyTag::Trigram, folded[i], folded[i + 1], folded[i + 2]));
            }
        }
        return out;
    }

    // The records whose words can spell the compacted query (2+ letters a-z) by initials.
    std::optional<PositionBits> spelling(const std::string& compacted) const {
        const List& list =
            compacted.size() == 2
                ? list_of(slot_of(KeyTag::Initials2, static_cast<char16_t>(compacted[0]),
                                  static_cast<char16_t>(compacted[1])))
                : list_of(slot_of(KeyTag::Initials3, static_cast<char16_t>(compacted[0]),
                                  static_cast<char16_t>(compacted[1]),
                                  static_cast<char16_t>(compacted[2])));
        if (list.kind == ListKind::Dense) {
            return std::nullopt;
        }
        return bits_of(list);
    }

    // The records whose pinyin pairs hold every pair of consecutive units of the (lower-cased)
    // query that has a key; none when no pair has one.
    std::optional<PositionBits> pinyin_spelling(std::u16string_view query) const {
        std::optional<PositionBits> out;
        for (std::size_t i = 0; i + 1 < query.size(); ++i) {
            if (pinyin_symbol(query[i]) < 0 || pinyin_symbol(query[i + 1]) < 0) {
                continue;
            }
            const List& list = list_of(slot_of(KeyTag::PinyinPair, query[i], query[i + 1]));
            if (list.kind == ListKind::Dense) {
                continue;
            }
            if (!out) {
                out = bits_of(list);
            } else {
                out->intersect(bits_of(list));
            }
        }
        if (out) {
            // Held by most records, the list is not stored: nothing is narrowed then.
            const List& all = list_of(kAllPinyinSlot);
            if (all.kind == ListKind::Dense) {
                return std::nullopt;
            }
            add_to(all, *out);
        }
        return out;
    }

    // What the pinyin matchers can admit: the word matcher with the lower-cased query, the skip
    // matcher with its unit query.
    PositionBits pinyin_admits(std::u16string_view lowered, const FuzzyQueryForms* fuzzy) const {
        std::optional<PositionBits> out = pinyin_spelling(lowered);
        if (!out) {
            return bits_of(ideographs);
        }
        if (fuzzy != nullptr) {
            const std::optional<PositionBits> skips = pinyin_spelling(fuzzy->unit_query.units);
            if (!skips) {
                return bits_of(ideographs);
            }
            out->unite(*skips);
        }
        return *out;
    }

    // What the fuzzy matchers can admit for these forms: containment of the folded units, word
    // initials when they apply, the pinyin matchers, and the gapped matcher (whose query holds
    // an ideograph, so only a record with ideograph text holds a match).
    std::optional<PositionBits> fuzzy_admits(std::u16string_view folded,
                                             const FuzzyQueryForms* fuzzy,
                                             std::u16string_view lowered) const {
        std::optional<PositionBits> out = holding(folded);
        if (!out) {
            return std::nullopt;
        }
        if (fuzzy != nullptr && fuzzy->initials) {
            const std::optional<PositionBits> spelled = spelling(fuzzy->compacted);
            if (!spelled) {
                return std::nullopt;
            }
            out->unite(*spelled);
        }
        if (fuzzy != nullptr && fuzzy->gapped) {
            out->unite(bits_of(ideographs));
        } else {
            out->unite(pinyin_admits(lowered, fuzzy));
        }
        return out;
    }
};

namespace {

// The bytes of one gap as put_gap writes it.
std::size_t gap_size(std::uint32_t gap) {
    return static_cast<std::size_t>(std::bit_width(gap | 1U) + 6) / 7;
}

// One slot's list within one worker's share of the records. The first pass counts: how many
// positions, the bytes of their gaps after the first, and the first and last position plus
// one. The layout then turns `bytes` into where the share's gaps go in the arena and `last`
// into the position (plus one) the share's first gap is from, which the second pass moves on.
struct ShareSlot {
    std::uint32_t count = 0;
    std::uint32_t bytes = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// A worker's share: records [first, end), `first` a multiple of 64 so that each bitmap word is
// set by one worker only.
struct Share {
    std::size_t first = 0;
    std::size_t end = 0;
    std::vector<ShareSlot> slots;
    std::vector<std::uint32_t> ideographs;  // positions of records with ideograph text
    std::vector<std::uint32_t> unlisted;    // positions of records in no list
};

// The gaps of positions given one by one.
struct GapWriter {
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    std::uint32_t last = 0;
    void add(std::uint32_t position) {
        put_gap(bytes, position + 1 - last);
        last = position + 1;
        ++count;
    }
};

// Calls `each` with the position and the keys of every record of the share, and `run_read`
// after each kBuildBlock records.
template <typename Each>
void for_each_share_record(std::span<const ClipSearchTexts* const> records, const Share& share,
                           const std::function<void(std::size_t, std::size_t)>& run_read,
                           Each each) {
    RecordKeys keys;
    for (std::size_t from = share.first; from < share.end; from += kBuildBlock) {
        const std::size_t to = std::min(from + kBuildBlock, share.end);
        for (std::size_t position = from; position < to; ++position) {
            record_keys(*records[position], keys);
            each(static_cast<std::uint32_t>(position), keys);
        }
        if (run_read) {
            run_read(from, to - from);
        }
    }
}

}  // namespace

std::shared_ptr<const SearchGramIndex> build_search_gram_index(
    std::span<const ClipSearchTexts* const> records, std::size_t processor_count,
    const std::function<void(std::size_t first, std::size_t count)>& run_read) {
    auto index = std::make_shared<SearchGramIndex>();
    const std::size_t n = records.size();
    index->records = n;
    const unsigned bits = slot_bits_of(n);
    index->shift = kSlotBits - bits;
    const unsigned shift = index->shift;
    const std::size_t slot_count = std::size_t{1} << bits;
    const std::size_t words = (n + 63) / 64;

    // The records in one share a worker, taken twice: once to count and measure every list,
    // so that the arenas are laid out at their final size, and once to write the lists in
    // place. Only the index and a few counters a slot are held, never the lists twice: the
    // keys are cheaper to take again than to keep.
    const std::size_t workers =
        std::min(std::max<std::size_t>(processor_count, 1), std::max<std::size_t>(words, 1));
    const std::size_t share_size = (words + workers - 1) / workers * 64;
    std::vector<Share> shares(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        shares[w].first = std::min(w * share_size, n);
        shares[w].end = std::min(shares[w].first + share_size, n);
    }
    const auto on_workers = [&](const std::function<void(std::size_t)>& body) {
        if (workers < 2) {
            body(0);
        } else {
            run_joined_workers(workers, "search index", body);
        }
    };

    const auto count_share = [&](std::size_t w) {
        Share& share = shares[w];
        share.slots.assign(share.first < share.end ? slot_count : 0, ShareSlot{});
        for_each_share_record(records, share, run_read,
                              [&](std::uint32_t position, const RecordKeys& keys) {
            if (keys.ideographs) {
                share.ideographs.push_back(position);
            }
            if (keys.unlisted) {
                share.unlisted.push_back(position);
            }
            const std::uint32_t p = position + 1;
            for (const std::uint32_t full : keys.slots) {
                ShareSlot& s = share.slots[full >> shift];
                // Keys of one record that share a slot name it once.
                if (s.last == p) {
                    continue;
                }
                if (s.count == 0) {
                    s.first = p;
                } else {
                    s.bytes += static_cast<std::uint32_t>(gap_size(p - s.last));
                }
                s.last = p;
                ++s.count;
            }
        });
    };
    on_workers(count_share);

    GapWriter ideographs;
    GapWriter unlisted;
    for (const Share& share : shares) {
        for (const std::uint32_t position : share.ideographs) {
            ideographs.add(position);
        }
        for (const std::uint32_t position : share.unlisted) {
            unlisted.add(position);
        }
    }
    // Each slot's list: its kind, its place in the arenas (slot after slot, then the lists of
    // records with ideograph text and of records in no list), and where each share's part of
    // its gaps goes. The arenas are allocated once at their final size: growing them would
    // leave the freed steps behind in the heap.
    index->owned_slots.resize(slot_count);
    std::size_t gap_bytes = 0;
    std::size_t bitmap_words = 0;
    for (std::size_t slot = 0; slot < slot_count; ++slot) {
        std::size_t size = 0;
        std::uint32_t count = 0;
        std::uint32_t last = 0;
        for (const Share& share : shares) {
            if (share.slots.empty() || share.slots[slot].count == 0) {
                continue;
            }
            const ShareSlot& s = share.slots[slot];
            size += gap_size(s.first - last) + s.bytes;
            count += s.count;
            last = s.last;
        }
        SearchGramIndex::List& list = index->owned_slots[slot];
        list.count = count;
        list.kind = index->kind_for(size, count, true);
        if (list.kind == ListKind::Gaps) {
            list.offset = static_cast<std::uint32_t>(gap_bytes);
            std::size_t at = gap_bytes;
            last = 0;
            for (Share& share : shares) {
                if (share.slots.empty() || share.slots[slot].count == 0) {
                    continue;
                }
                ShareSlot& s = share.slots[slot];
                const std::uint32_t share_last = s.last;
                const std::size_t share_bytes = gap_size(s.first - last) + s.bytes;
                s.bytes = static_cast<std::uint32_t>(at);
                s.last = last;
                at += share_bytes;
                last = share_last;
            }
            gap_bytes += size;
        } else if (list.kind == ListKind::Bitmap) {
            list.offset = static_cast<std::uint32_t>(bitmap_words);
            bitmap_words += words;
        }
    }
    const auto stored_size = [&](const GapWriter& list, ListKind kind) {
        return kind == ListKind::Gaps ? list.bytes.size() : 0;
    };
    const auto stored_words = [&](ListKind kind) { return kind == ListKind::Bitmap ? words : 0; };
    const ListKind ideograph_kind = index->kind_for(ideographs.bytes.size(), ideographs.count, false);
    const ListKind unlisted_kind = index->kind_for(unlisted.bytes.size(), unlisted.count, false);
    index->owned_gaps.reserve(gap_bytes + stored_size(ideographs, ideograph_kind) +
                              stored_size(unlisted, unlisted_kind));
    index->owned_bitmaps.reserve(bitmap_words + stored_words(ideograph_kind) +
                                 stored_words(unlisted_kind));
    index->owned_gaps.resize(gap_bytes);
    index->owned_bitmaps.resize(bitmap_words, 0);

    const auto write_share = [&](std::size_t w) {
        Share& share = shares[w];
        std::uint8_t* const gaps = index->owned_gaps.data();
        std::uint64_t* const bitmaps = index->owned_bitmaps.data();
        const SearchGramIndex::List* const lists = index->owned_slots.data();
        for_each_share_record(records, share, run_read,
                              [&](std::uint32_t position, const RecordKeys& keys) {
            const std::uint32_t p = position + 1;
            for (const std::uint32_t full : keys.slots) {
                const std::uint32_t slot = full >> shift;
                const SearchGramIndex::List& list = lists[slot];
                if (list.kind == ListKind::Gaps) {
                    ShareSlot& s = share.slots[slot];
                    if (s.last == p) {
                        continue;
                    }
                    std::uint32_t gap = p - s.last;
                    while (gap >= 0x80) {
                        gaps[s.bytes++] = static_cast<std::uint8_t>(gap | 0x80);
                        gap >>= 7;
                    }
                    gaps[s.bytes++] = static_cast<std::uint8_t>(gap);
                    s.last = p;
                } else if (list.kind == ListKind::Bitmap) {
                    bitmaps[list.offset + position / 64] |= std::uint64_t{1} << (position % 64);
                }
            }
        });
        share.slots.clear();
        share.slots.shrink_to_fit();
    };
    on_workers(write_share);

    index->ideographs = index->store(ideographs.bytes, ideographs.count, false);
    index->unlisted = index->store(unlisted.bytes, unlisted.count, false);
    index->bind_owned();
    return index;
}

std::size_t indexed_record_count(const SearchGramIndex& index) {
    return index.records;
}

std::optional<std::vector<std::uint32_t>> candidate_positions(const SearchGramIndex& index,
                                                              const ClipSearchQuery& query) {
    const TextQueryForms& forms = query.text_forms;
    if (query.blank || forms.trimmed_empty || forms.empty || query.any_forms.terms.empty()) {
        return std::nullopt;
    }
    PositionBits out(index.records);
    index.add_to(index.unlisted, out);
    // The fuzzy test of the whole query, on every text.
    const std::optional<PositionBits> fuzzy =
        index.fuzzy_admits(forms.folded.pattern.units, &forms.refuzzy, forms.lowered.query.units);
    if (!fuzzy) {
        return std::nullopt;
    }
    out.unite(*fuzzy);
    // The kind's test: one text must hold every term.
    std::optional<PositionBits> kind;
    for (const TermQueryForms& term : query.any_forms.terms) {
        const std::optional<PositionBits> admits =
            index.fuzzy_admits(term.folded.pattern.units, term.fuzzy ? &*term.fuzzy : nullptr,
                               term.lowered.query.units);
        if (!admits) {
            continue;
        }
        if (!kind) {
            kind = *admits;
        } else {
            kind->intersect(*admits);
        }
    }
    if (!kind) {
        return std::nullopt;
    }
    out.unite(*kind);
    return out.positions();
}

std::size_t search_gram_index_heap_bytes(const SearchGramIndex& index) {
    return index.owned_slots.capacity() * sizeof(SearchGramIndex::List) +
           index.owned_gaps.capacity() + index.owned_bitmaps.capacity() * sizeof(std::uint64_t);
}

namespace {

using List = SearchGramIndex::List;

bool read_list(ByteReader& reader, List& list) {
    std::uint8_t kind = 0;
    if (!reader.read(list.offset) || !reader.read(list.count) || !reader.read(kind) ||
        kind > static_cast<std::uint8_t>(ListKind::Dense)) {
        return false;
    }
    list.kind = static_cast<ListKind>(kind);
    return true;
}

void append_list(std::string& out, const List& list) {
    append_int(out, list.offset);
    append_int(out, list.count);
    append_int(out, static_cast<std::uint8_t>(list.kind));
}

constexpr std::uint64_t kHighBits = 0x8080'8080'8080'8080ULL;
constexpr std::uint64_t kLowBits = 0x0101'0101'0101'0101ULL;
constexpr std::uint64_t kByteLanes = 0x00FF'00FF'00FF'00FFULL;

// The bits set in a word, without the processor's popcount instruction (which the build does
// not assume): the library's fallback is several times slower over the index's bitmaps.
unsigned bits_set(std::uint64_t w) {
    w -= (w >> 1) & 0x5555'5555'5555'5555ULL;
    w = (w & 0x3333'3333'3333'3333ULL) + ((w >> 2) & 0x3333'3333'3333'3333ULL);
    w = (w + (w >> 4)) & 0x0F0F'0F0F'0F0F'0F0FULL;
    return static_cast<unsigned>((w * kLowBits) >> 56);
}

// Whether the list can be read in bounds and names `count` increasing positions below the
// record count; a dense list (not stored) only where lists may be dropped.
bool list_fits(const SearchGramIndex& index, const List& list, bool may_drop) {
    switch (list.kind) {
        case ListKind::Empty:
            return list.count == 0;
        case ListKind::Dense:
            return may_drop;
        case ListKind::Gaps: {
            if (list.count == 0 || list.offset > index.gaps.size()) {
                return false;
            }
            const std::uint8_t* at = index.gaps.data() + list.offset;
            const std::uint8_t* const end = index.gaps.data() + index.gaps.size();
            // A gap of 0 would repeat a position (or, first, name one before 0); a gap takes at
            // most five bytes and 32 bits. The gaps' sum (at most count * 2^32, no overflow) is
            // the last position plus one, which the reader's 32-bit sum then never passes.
            std::uint64_t next = 0;
            for (std::uint32_t i = 0; i < list.count;) {
                // Most gaps of a long list take one byte: eight such at once when they are
                // there (no high bit, no zero byte), summed in four 16-bit lanes.
                std::uint64_t eight = 0;
                if (list.count - i >= 8 && end - at >= 8 &&
                    (std::memcpy(&eight, at, 8), (eight & kHighBits) == 0) &&
                    ((eight - kLowBits) & kHighBits) == 0) {
                    const std::uint64_t pairs = (eight & kByteLanes) + ((eight >> 8) & kByteLanes);
                    next += (pairs * 0x0001'0001'0001'0001ULL) >> 48;
                    at += 8;
                    i += 8;
                    continue;
                }
                if (at == end) {
                    return false;
                }
                std::uint64_t gap = *at++;
                if (gap >= 0x80) {
                    gap &= 0x7F;
                    unsigned shift = 7;
                    std::uint8_t byte = 0;
                    do {
                        if (at == end || shift > 28) {
                            return false;
                        }
                        byte = *at++;
                        gap |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
                        shift += 7;
                    } while ((byte & 0x80) != 0);
                    if (gap > 0xFFFF'FFFF) {
                        return false;
                    }
                }
                if (gap == 0) {
                    return false;
                }
                next += gap;
                ++i;
            }
            return next <= index.records;
        }
        case ListKind::Bitmap: {
            const std::size_t words = (index.records + 63) / 64;
            if (list.count == 0 || list.offset > index.bitmaps.size() ||
                index.bitmaps.size() - list.offset < words) {
                return false;
            }
            const std::uint64_t* bits = index.bitmaps.data() + list.offset;
            std::uint64_t count = 0;
            for (std::size_t i = 0; i < words; ++i) {
                count += bits_set(bits[i]);
            }
            // No bit past the last record.
            const unsigned tail = index.records % 64;
            return count == list.count && (tail == 0 || (bits[words - 1] >> tail) == 0);
        }
    }
    return false;
}

}  // namespace

void append_search_gram_index(std::string& out, const SearchGramIndex& index) {
    write_search_gram_index(
        index, [&out](std::string_view piece) { out.append(piece); }, out.size());
}

namespace {

// The arenas are written as they lie in memory, as little-endian words.
static_assert(std::endian::native == std::endian::little);

// The slot table lies in the file as it lies in memory: per list its offset, its count, its
// kind (one byte), then three bytes of 0.
static_assert(sizeof(List) == 12 && alignof(List) == 4 && offsetof(List, count) == 4 &&
              offsetof(List, kind) == 8);

void append_table_list(std::string& out, const List& list) {
    append_int(out, list.offset);
    append_int(out, list.count);
    append_int(out, static_cast<std::uint8_t>(list.kind));
    out.append(sizeof(List) - offsetof(List, kind) - 1, '\0');
}

// Bytes of 0 that bring `position` to a multiple of `boundary`.
std::string_view padding_to(std::uint64_t position, std::size_t boundary) {
    static constexpr char kZeros[8] = {};
    return {kZeros, static_cast<std::size_t>((boundary - position % boundary) % boundary)};
}

// Reads up to a multiple of `boundary` of the reader's bytes in memory.
bool skip_to(ByteReader& reader, std::size_t boundary) {
    std::string_view here;
    std::string_view pad;
    return reader.read_bytes(0, here) &&
           reader.read_bytes(
               (boundary - reinterpret_cast<std::uintptr_t>(here.data()) % boundary) % boundary,
               pad);
}

}  // namespace

void write_search_gram_index(const SearchGramIndex& index,
                             const std::function<void(std::string_view)>& write,
                             std::uint64_t position) {
    const auto put = [&](std::string_view piece) {
        write(piece);
        position += piece.size();
    };
    // Put together in small pieces: a block of some megabytes, freed, would raise the
    // allocator's mmap threshold for good.
    constexpr std::size_t kSlotsAPiece = 4096;
    std::string out;
    append_int(out, static_cast<std::uint64_t>(index.records));
    append_int(out, static_cast<std::uint8_t>(index.shift));
    append_int(out, static_cast<std::uint32_t>(index.slots.size()));
    out.append(padding_to(position + out.size(), alignof(List)));
    put(out);
    out.clear();
    for (std::size_t first = 0; first < index.slots.size(); first += kSlotsAPiece) {
        const std::size_t last = std::min(first + kSlotsAPiece, index.slots.size());
        for (std::size_t i = first; i < last; ++i) {
            append_table_list(out, index.slots[i]);
        }
        put(out);
        out.clear();
    }
    append_list(out, index.ideographs);
    append_list(out, index.unlisted);
    // The two arenas, most of the bytes, as they lie in memory (bytes, and little-endian words
    // on an eight-byte boundary).
    append_int(out, static_cast<std::uint32_t>(index.gaps.size()));
    put(out);
    out.clear();
    put(std::string_view(reinterpret_cast<const char*>(index.gaps.data()), index.gaps.size()));
    append_int(out, static_cast<std::uint32_t>(index.bitmaps.size()));
    out.append(padding_to(position + out.size(), sizeof(std::uint64_t)));
    put(out);
    put(std::string_view(reinterpret_cast<const char*>(index.bitmaps.data()),
                         index.bitmaps.size() * sizeof(std::uint64_t)));
}

std::shared_ptr<const SearchGramIndex> read_search_gram_index(ByteReader& reader,
                                                              std::shared_ptr<const void> file) {
    auto index = std::make_shared<SearchGramIndex>();
    std::uint64_t records = 0;
    std::uint8_t shift = 0;
    std::uint32_t slot_count = 0;
    if (!reader.read(records) || records > 0xFFFF'FFFF || !reader.read(shift) ||
        !reader.read(slot_count)) {
        return nullptr;
    }
    index->records = static_cast<std::size_t>(records);
    index->shift = shift;
    // A key's slot is its full slot (below 2^kSlotBits) shifted by `shift`: the table must
    // have exactly the slots an index of this many records is built with.
    const unsigned bits = slot_bits_of(index->records);
    if (shift != kSlotBits - bits || slot_count != (std::uint32_t{1} << bits)) {
        return nullptr;
    }
    std::string_view table;
    if (!skip_to(reader, alignof(List)) ||
        !reader.read_bytes(std::size_t{slot_count} * sizeof(List), table)) {
        return nullptr;
    }
    // A kind outside the enum's values is refused by list_fits below, before any query.
    index->slots = {reinterpret_cast<const List*>(table.data()), slot_count};
    std::uint32_t gap_count = 0;
    std::uint32_t word_count = 0;
    std::string_view gaps;
    std::string_view words;
    if (!read_list(reader, index->ideographs) || !read_list(reader, index->unlisted) ||
        !reader.read(gap_count) || !reader.read_bytes(gap_count, gaps) ||
        !reader.read(word_count) || !skip_to(reader, sizeof(std::uint64_t)) ||
        word_count > reader.remaining() / sizeof(std::uint64_t) ||
        !reader.read_bytes(std::size_t{word_count} * sizeof(std::uint64_t), words)) {
        return nullptr;
    }
    index->gaps = {reinterpret_cast<const std::uint8_t*>(gaps.data()), gaps.size()};
    index->bitmaps = {reinterpret_cast<const std::uint64_t*>(words.data()), word_count};
    index->file = std::move(file);
    if (!list_fits(*index, index->ideographs, false) ||
        !list_fits(*index, index->unlisted, false)) {
        return nullptr;
    }
    for (const List& list : index->slots) {
        if (!list_fits(*index, list, true)) {
            return nullptr;
        }
    }
    return index;
}

}  // namespace qm
