#include "core/search/items/clip_search_texts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <deque>
#include <span>
#include <unordered_map>

#include "core/model/clip_text_forms.h"
#include "core/search/matching/pinyin_match.h"
#include "core/search/matching/text_match.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

using Form = ClipSearchTexts::Form;
using Text = ClipSearchTexts::Text;
constexpr std::uint32_t kNoText = ClipSearchTexts::kNoText;
constexpr std::string_view kNoTitlePlaceholder = "(no title)";

// A block is its texts, then the kind's text indices, then the units (as bytes: a narrow
// form's units are bytes, and an odd count of them leaves the last unit half used).
static_assert(sizeof(Text) == 40 && alignof(Text) == 4 && sizeof(Form) == 20);
static_assert(offsetof(Form, patched) == 12 && offsetof(Form, wide) == 13 &&
              offsetof(Form, cjk) == 14 && offsetof(Form, blank) == 15 &&
              offsetof(Form, leads) == 16 && offsetof(Text, normalized) == 20);

std::size_t block_bytes(std::size_t texts, std::size_t kind_texts, std::size_t units) {
    return texts * sizeof(Text) + kind_texts * sizeof(std::uint32_t) + units * sizeof(char16_t);
}

// Points the block's views at `base`, where its parts lie one after the other.
void bind_block(ClipSearchTextsBlock& block, const char* base, std::size_t texts,
                std::size_t kind_texts, std::size_t units) {
    block.texts = {reinterpret_cast<const Text*>(base), texts};
    base += texts * sizeof(Text);
    block.kind_texts = {reinterpret_cast<const std::uint32_t*>(base), kind_texts};
    base += kind_texts * sizeof(std::uint32_t);
    block.units = {reinterpret_cast<const char16_t*>(base), units};
}

// The block put together in storage the texts own.
void own_block(ClipSearchTextsBlock& block, std::span<const Text> texts,
               std::span<const std::uint32_t> kind_texts, std::span<const char> unit_bytes) {
    const std::size_t units = (unit_bytes.size() + 1) / 2;
    block.owned.assign((block_bytes(texts.size(), kind_texts.size(), units) + 7) / 8, 0);
    char* at = reinterpret_cast<char*>(block.owned.data());
    if (!texts.empty()) {
        std::memcpy(at, texts.data(), texts.size_bytes());
    }
    if (!kind_texts.empty()) {
        std::memcpy(at + texts.size_bytes(), kind_texts.data(), kind_texts.size_bytes());
    }
    if (!unit_bytes.empty()) {
        std::memcpy(at + texts.size_bytes() + kind_texts.size_bytes(), unit_bytes.data(),
                    unit_bytes.size());
    }
    bind_block(block, at, texts.size(), kind_texts.size(), units);
}

// Collects the distinct texts of a record with what is read of each, then lays their forms out
// in one block of units.
class TextsBuilder {
public:
    // The index of the text (an equal text added before gives its index); `as_written` says the
    // kind's search test reads the text as written, not only its NFKC form.
    std::uint32_t add(std::string text, bool as_written) {
        std::optional<std::size_t> known;
        if (entries_.size() <= kLinearLookup) {
            for (std::size_t i = 0; i < entries_.size() && !known; ++i) {
                if (entries_[i].text == text) {
                    known = i;
                }
            }
        } else {
            if (index_.empty()) {
                for (std::size_t i = 0; i < entries_.size(); ++i) {
                    index_.emplace(entries_[i].text, i);
                }
            }
            if (const auto it = index_.find(text); it != index_.end()) {
                known = it->second;
            }
        }
        if (known) {
            entries_[*known].as_written = entries_[*known].as_written || as_written;
            return static_cast<std::uint32_t>(*known);
        }
        entries_.push_back({std::move(text), as_written});
        if (!index_.empty()) {
            index_.emplace(entries_.back().text, entries_.size() - 1);
        }
        return static_cast<std::uint32_t>(entries_.size() - 1);
    }

    void build(ClipSearchTexts& out, std::span<const std::uint32_t> kind_texts,
               std::string_view command_text) {
        std::vector<Text> texts;
        texts.reserve(entries_.size());
        for (const Entry& entry : entries_) {
            const NfkcText normalized = nfkc_view(entry.text);
            const TextUnits normalized_units = text_units(normalized.view());
            Text text;
            text.normalized = put_units(normalized_units, true);
            add_units_to_signature(out.signature, normalized_units.view());
            text.raw = text.normalized;
            if (entry.as_written && !normalized.unchanged()) {
                const TextUnits raw_units = text_units(entry.text);
                const std::optional<Form> patched = put_patches(raw_units, normalized_units);
                text.raw = patched ? *patched : put_units(raw_units);
                add_units_to_signature(out.signature, raw_units.view());
            }
            texts.push_back(text);
        }
        if (!command_text.empty()) {
            out.command_text = put_bytes(command_text);
            add_bytes_to_signature(out.signature, command_text);
        }
        own_block(out, texts, kind_texts, bytes_);
    }

private:
    struct Entry {
        std::string text;
        bool as_written = false;
    };

    Form put_bytes(std::string_view bytes) {
        Form form;
        form.offset = static_cast<std::uint32_t>(bytes_.size());
        form.size = static_cast<std::uint32_t>(bytes.size());
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return form;
    }

    // The text as written as patches over its NFKC form, when both have the same number of
    // units and the patches take less room than the units (a patch takes eight bytes, a unit
    // two: fewer than one in four units differs).
    std::optional<Form> put_patches(const TextUnits& raw, const TextUnits& normalized) {
        const UnitsView r = raw.view();
        const UnitsView n = normalized.view();
        if (r.size != n.size) {
            return std::nullopt;
        }
        std::vector<std::uint32_t> pairs;
        for (std::size_t i = 0; i < r.size; ++i) {
            if (r[i] != n[i]) {
                if ((pairs.size() / 2 + 1) * 4 >= r.size) {
                    return std::nullopt;
                }
                pairs.push_back(static_cast<std::uint32_t>(i));
                pairs.push_back(r[i]);
            }
        }
        Form form;
        form.patched = true;
        form.wide = true;
        form.size = static_cast<std::uint32_t>(r.size);
        form.patches = static_cast<std::uint32_t>(pairs.size() / 2);
        form.cjk = units_contain_cjk(r);
        form.blank = units_are_blank(r);
        bytes_.resize((bytes_.size() + 3) / 4 * 4);  // patches start on a four-byte boundary
        form.offset = static_cast<std::uint32_t>(bytes_.size());
        const auto* data = reinterpret_cast<const char*>(pairs.data());
        bytes_.insert(bytes_.end(), data, data + pairs.size() * sizeof(std::uint32_t));
        return form;
    }

    // The units of a form; with `leads`, an ideograph text's pinyin unit leads after them.
    Form put_units(const TextUnits& units, bool leads = false) {
        const UnitsView view = units.view();
        Form form;
        form.wide = view.is_wide();
        form.size = static_cast<std::uint32_t>(view.size);
        form.cjk = units_contain_cjk(view);
        form.blank = units_are_blank(view);
        if (form.wide) {
            bytes_.resize((bytes_.size() + 1) / 2 * 2);  // wide forms start on a unit boundary
            form.offset = static_cast<std::uint32_t>(bytes_.size());
            const auto* data = reinterpret_cast<const char*>(view.wide);
            bytes_.insert(bytes_.end(), data, data + view.size * sizeof(char16_t));
            if (leads && form.cjk) {
                form.leads = true;
                const std::size_t at = bytes_.size();
                bytes_.resize(at + view.size);
                pinyin_unit_leads(
                    view,
                    std::span(reinterpret_cast<std::uint8_t*>(bytes_.data()) + at, view.size));
            }
        } else {
            form.offset = static_cast<std::uint32_t>(bytes_.size());
            bytes_.insert(bytes_.end(), view.narrow, view.narrow + view.size);
        }
        return form;
    }

    // Up to this many texts an equal text is looked for one by one (most records have two to
    // five); a long file list gets an index.
    static constexpr std::size_t kLinearLookup = 16;
    std::deque<Entry> entries_;  // stable, so that the index may view the texts
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<char> bytes_;
};

std::string_view bytes_of(const ClipSearchTexts& texts, const Form& form) {
    return {reinterpret_cast<const char*>(texts.units.data()) + form.offset, form.size};
}

PreparedText prepared(const ClipSearchTexts& texts, const Form& form) {
    PreparedText out;
    if (form.wide) {
        out.units.wide = texts.units.data() + form.offset / 2;
    } else {
        out.units.narrow = reinterpret_cast<const std::uint8_t*>(texts.units.data()) + form.offset;
    }
    out.units.size = form.size;
    out.has_cjk = form.cjk;
    out.blank = form.blank;
    if (form.leads) {
        out.leads = reinterpret_cast<const std::uint8_t*>(texts.units.data()) + form.offset +
                    form.size * sizeof(char16_t);
    }
    return out;
}

// False when the record's signature shows that no test of matches() can pass; true says nothing.
bool may_match(const ClipSearchTexts& texts, const ClipSearchQuery& query) {
    if (query.blank || signature_admits(texts.signature, query.fuzzy_needs)) {
        return true;
    }
    const auto all_terms = [&] {
        return std::all_of(
            query.term_needs.begin(), query.term_needs.end(),
            [&](const MatchClause& clause) { return signature_admits(texts.signature, clause); });
    };
    if (texts.kind == ClipKind::ImageClipItem) {
        return texts.image_file_name != kNoText && all_terms();
    }
    switch (texts.mode) {
        case ClipSearchMode::Texts:
            return all_terms();
        case ClipSearchMode::EmptyQueryOnly:
            return query.text.empty();
        case ClipSearchMode::CommandText:
            return signature_admits(texts.signature, query.command_needs);
        case ClipSearchMode::Never:
            return false;
    }
    return true;
}

// One evaluation of a record against a query: the results that recur within it are kept.
// The units of a text as written: its NFKC form `from` with the text's patches applied, into
// `out`.
void apply_patches(const ClipSearchTexts& texts, const Text& text, UnitsView from,
                   std::u16string& out) {
    if (from.is_wide()) {
        out.assign(from.wide, from.size);
    } else {
        out.assign(from.narrow, from.narrow + from.size);
    }
    const char* pairs = reinterpret_cast<const char*>(texts.units.data()) + text.raw.offset;
    for (std::size_t p = 0; p < text.raw.patches; ++p) {
        std::array<std::uint32_t, 2> pair{};
        std::memcpy(pair.data(), pairs + p * sizeof pair, sizeof pair);
        out[pair[0]] = static_cast<char16_t>(pair[1]);
    }
}

class Evaluation {
public:
    Evaluation(const ClipSearchTexts& texts, const ClipSearchQuery& query)
        : texts_(texts), query_(query) {}

    bool matches() {
        if (query_.blank) {
            return true;
        }
        if (texts_.kind == ClipKind::ImageClipItem) {
            if (texts_.image_title != kNoText && fuzzy_matches(texts_.image_title)) {
                return true;
            }
            if (fuzzy_matches(texts_.description)) {
                return true;
            }
            if (texts_.image_file_name == kNoText) {
                return false;
            }
            const std::array<PreparedTextForms, 1> name{forms(texts_.image_file_name, true)};
            return prepared_query_matches_any_text(query_.any_forms, name, &memo_);
        }
        // Every test is pure, so their order is free: the fuzzy tests read only NFKC forms, which
        // the kind's test reads as well (their results are remembered for it), while the kind's
        // test may need the texts as written. Most matching records pass a fuzzy test first.
        return fuzzy_matches(texts_.primary) || fuzzy_matches(texts_.plain) ||
               fuzzy_matches(texts_.description) || kind_matches();
    }

    std::int32_t score() {
        if (query_.text.empty()) {
            return 0;
        }
        // The best text's tier decides: no fuzzy score of a lower tier reaches a higher tier,
        // so the texts after the first that scores are not scored at all (the plain text is
        // often long and, when the title matched, never looked at by the match itself).
        if (const std::int32_t s1 = fuzzy_score(texts_.primary); s1 != 0) {
            return s1 + kTitleTier;
        }
        if (const std::int32_t s2 = fuzzy_score(texts_.plain); s2 != 0) {
            return s2 + kPlainTextTier;
        }
        if (const std::int32_t s3 = fuzzy_score(texts_.description); s3 != 0) {
            return s3 + kDescriptionTier;
        }
        return kind_matches() ? kKindMatchScore : 0;
    }

private:
    // The forms of a text. The fuzzy tests read only the emptiness of the text as written,
    // which its NFKC form shares, so a patched text is put together only for the kind's test,
    // and only when the query could tell it from its NFKC form.
    PreparedTextForms forms(std::uint32_t index, bool as_written = false) {
        const Text& text = texts_.texts[index];
        const PreparedText normalized = prepared(texts_, text.normalized);
        if (!text.raw.patched) {
            return {prepared(texts_, text.raw), normalized};
        }
        if (!as_written) {
            return {normalized, normalized};
        }
        if (patches_read_alike(text, normalized)) {
            PreparedText raw = normalized;
            raw.blank = text.raw.blank;
            return {raw, normalized};
        }
        return {patched(index, text, normalized), normalized};
    }

    // Whether the kind's test gives the same answer on the text as written as on its NFKC form:
    // true when every unit a patch puts in and every unit it replaces reads alike in both. The
    // test reads a form as written by a case-blind search for each term (unit folding, so a
    // unit that folds to none of the term's units never lies inside a match) and by the pinyin
    // words (split at U+0020 and ideographs, each word lower-cased unit by unit, alternatives
    // split at '|': a unit that splits nothing and lower-cases to none of the term's units
    // ends every prefix it reaches in both forms alike). Surrogates are left to the full test.
    bool patches_read_alike(const Text& text, const PreparedText& normalized) const {
        const char16_t* fold = unit_fold_table();
        const char16_t* lower = unit_lower_table();
        const char* pairs = reinterpret_cast<const char*>(texts_.units.data()) + text.raw.offset;
        // Most patches of a text put in the same few units (full-width commas and stops): a pair
        // like the one before is known to read alike.
        char16_t last_raw = 0;
        char16_t last_normalized = 0;
        for (std::size_t p = 0; p < text.raw.patches; ++p) {
            std::array<std::uint32_t, 2> pair{};
            std::memcpy(pair.data(), pairs + p * sizeof pair, sizeof pair);
            const auto raw = static_cast<char16_t>(pair[1]);
            const char16_t normal = normalized.units[pair[0]];
            if (p > 0 && raw == last_raw && normal == last_normalized) {
                continue;
            }
            if (!unit_reads_alike(raw, fold, lower) || !unit_reads_alike(normal, fold, lower)) {
                return false;
            }
            last_raw = raw;
            last_normalized = normal;
        }
        return true;
    }

    bool unit_reads_alike(char16_t unit, const char16_t* fold, const char16_t* lower) const {
        if (unit == u' ' || is_surrogate(unit) || is_cjk_ideograph(unit)) {
            return false;
        }
        const char16_t lowered = lower[unit];
        if (lowered == 0 || lowered == u'|') {
            return false;
        }
        return !may_be_term_unit(fold[unit]) && !may_be_term_unit(lowered);
    }

    bool may_be_term_unit(char16_t unit) const {
        const std::uint8_t low = static_cast<std::uint8_t>(unit & 0xFF);
        if ((query_.term_unit_filter[low >> 6] >> (low & 63) & 1) == 0) {
            return false;
        }
        return query_.term_units.find(unit) != std::u16string::npos;
    }

    // The text as written, from its NFKC form and its patches, in a buffer of the thread kept
    // for this text's index (so that two texts of one record never share one). The buffers are
    // made for every text of the record at once: growing them later would move the ones whose
    // views are still in use.
    PreparedText patched(std::uint32_t index, const Text& text, const PreparedText& normalized) {
        thread_local std::vector<std::u16string> buffers;
        if (buffers.size() < texts_.texts.size()) {
            buffers.resize(texts_.texts.size());
        }
        std::u16string& units = buffers[index];
        apply_patches(texts_, text, normalized.units, units);
        PreparedText out;
        out.units.wide = units.data();
        out.units.size = units.size();
        out.has_cjk = text.raw.cjk;
        out.blank = text.raw.blank;
        return out;
    }

    // fuzzy_matches_text of one text; the title, primary text and plain text are often the
    // same text.
    bool fuzzy_matches(std::uint32_t index) {
        if (index < known_.size() && known_[index] != 0) {
            return known_[index] > 0;
        }
        const bool result = prepared_fuzzy_matches_text(forms(index), query_.text_forms, &memo_);
        if (index < known_.size()) {
            known_[index] = result ? 1 : -1;
        }
        return result;
    }

    std::int32_t fuzzy_score(std::uint32_t index) {
        return static_cast<std::int32_t>(
            prepared_score_fuzzy_match(forms(index), query_.text_forms, &memo_));
    }

    bool kind_matches() {
        if (!kind_match_) {
            kind_match_ = compute_kind_match();
        }
        return *kind_match_;
    }

    bool compute_kind_match() {
        switch (texts_.mode) {
            case ClipSearchMode::Texts: {
                const std::size_t count = texts_.kind_texts.size();
                std::array<PreparedTextForms, 8> inline_forms;
                std::vector<PreparedTextForms> many;
                std::span<PreparedTextForms> all;
                if (count <= inline_forms.size()) {
                    all = std::span(inline_forms).first(count);
                } else {
                    many.resize(count);
                    all = many;
                }
                for (std::size_t i = 0; i < count; ++i) {
                    all[i] = forms(texts_.kind_texts[i], true);
                }
                return prepared_query_matches_any_text(query_.any_forms, all, &memo_);
            }
            case ClipSearchMode::EmptyQueryOnly:
                return query_.text.empty();
            case ClipSearchMode::CommandText:
                return command_text_matches(bytes_of(texts_, texts_.command_text),
                                            query_.command_text);
            case ClipSearchMode::Never:
                return false;
        }
        return false;
    }

    const ClipSearchTexts& texts_;
    const ClipSearchQuery& query_;
    MatchMemo memo_;
    std::array<std::int8_t, 16> known_{};
    std::optional<bool> kind_match_;
};

}  // namespace

ClipSearchTextsBlock::ClipSearchTextsBlock(const ClipSearchTextsBlock& other) {
    *this = other;
}

ClipSearchTextsBlock& ClipSearchTextsBlock::operator=(const ClipSearchTextsBlock& other) {
    if (this == &other) {
        return *this;
    }
    owned = other.owned;
    if (owned.empty()) {
        units = other.units;
        texts = other.texts;
        kind_texts = other.kind_texts;
    } else {
        bind_block(*this, reinterpret_cast<const char*>(owned.data()), other.texts.size(),
                   other.kind_texts.size(), other.units.size());
    }
    return *this;
}

ClipSearchQuery make_clip_search_query(std::string_view prepared_query, QueryUse use) {
    ClipSearchQuery out;
    out.text = std::string(prepared_query);
    out.blank = is_blank(prepared_query);
    QueryFormContext context(use == QueryUse::ManyRecords);
    out.text_forms = make_text_query_forms(prepared_query, &context);
    out.any_forms = make_any_text_query_forms(prepared_query, &context);
    out.command_text = lower_case_chars(prepared_query);
    out.fuzzy_needs = fuzzy_match_clause(out.text_forms);
    out.term_needs = any_text_match_clauses(out.any_forms);
    out.command_needs = byte_containment_need(out.command_text);
    for (const TermQueryForms& term : out.any_forms.terms) {
        out.term_units += term.folded.pattern.units;
        out.term_units += term.lowered.query.units;
    }
    for (const char16_t unit : out.term_units) {
        const std::uint8_t low = static_cast<std::uint8_t>(unit & 0xFF);
        out.term_unit_filter[low >> 6] |= std::uint64_t{1} << (low & 63);
    }
    return out;
}

bool is_blank_query(const ClipSearchQuery& query) {
    return query.blank;
}

ClipSearchTexts make_clip_search_texts(const ClipRecord& record) {
    ClipSearchTexts out;
    out.kind = record.kind;
    TextsBuilder builder;
    const bool has_title = record.title && !record.title->empty();
    out.primary = builder.add(has_title ? *record.title : derive_clip_primary_text(record), false);
    out.plain = builder.add(clip_item_plain_text(record), false);
    out.description = builder.add(record.description, false);
    std::string command_text;
    std::vector<std::uint32_t> kind_texts;
    if (record.kind == ClipKind::ImageClipItem) {
        out.mode = ClipSearchMode::EmptyQueryOnly;
        if (record.title) {
            const std::string_view title = trim_unicode(*record.title);
            if (!title.empty() && !equals_ascii_ci(title, kNoTitlePlaceholder)) {
                out.image_title = builder.add(std::string(title), false);
            }
        }
        // The last component of the path, when it is an ordinary name.
        const std::string name =
            record.image_path ? path_file_name(trim_unicode(*record.image_path)) : std::string();
        if (!name.empty() && is_valid_utf8(name)) {
            out.image_file_name = builder.add(name, true);
        }
    } else {
        ClipItemSearchTexts search = clip_item_search_texts(record);
        out.mode = search.mode;
        if (search.mode == ClipSearchMode::Texts) {
            kind_texts.reserve(search.texts.size());
            for (std::string& text : search.texts) {
                kind_texts.push_back(builder.add(std::move(text), true));
            }
        } else if (search.mode == ClipSearchMode::CommandText) {
            command_text = lower_case_chars(search.texts.front());
        }
    }
    builder.build(out, kind_texts, command_text);
    return out;
}

std::size_t clip_search_texts_heap_bytes(const ClipSearchTexts& texts) {
    return texts.owned.capacity() * sizeof(std::uint64_t);
}

ClipSearchBlockShape clip_search_block_shape(const ClipSearchTexts& texts) {
    return {static_cast<std::uint32_t>(texts.texts.size()),
            static_cast<std::uint32_t>(texts.kind_texts.size()),
            static_cast<std::uint32_t>(texts.units.size())};
}

std::span<const char> clip_search_block_bytes(const ClipSearchTexts& texts) {
    // The parts lie one after the other from the first text (every record has texts).
    const auto* start = texts.texts.empty() ? reinterpret_cast<const char*>(texts.units.data())
                                            : reinterpret_cast<const char*>(texts.texts.data());
    return {start, block_bytes(texts.texts.size(), texts.kind_texts.size(), texts.units.size())};
}

void drop_clip_search_block(ClipSearchTexts& texts) {
    texts.units = {};
    texts.texts = {};
    texts.kind_texts = {};
    std::vector<std::uint64_t>().swap(texts.owned);
}

void view_clip_search_texts_block(ClipSearchTexts& texts, const ClipSearchBlockShape& shape,
                                  const char* block) {
    drop_clip_search_block(texts);
    bind_block(texts, block, shape.texts, shape.kind_texts, shape.units);
}

bool clip_search_may_match(const ClipSearchTexts& texts, const ClipSearchQuery& query) {
    return may_match(texts, query);
}

bool clip_search_texts_match(const ClipSearchTexts& texts, const ClipSearchQuery& query) {
    return may_match(texts, query) && Evaluation(texts, query).matches();
}

std::int32_t clip_search_rank_score(const ClipSearchTexts& texts, const ClipSearchQuery& query) {
    return Evaluation(texts, query).score();
}

std::optional<std::int32_t> clip_search_match_and_score(const ClipSearchTexts& texts,
                                                        const ClipSearchQuery& query) {
    if (!may_match(texts, query)) {
        return std::nullopt;
    }
    Evaluation evaluation(texts, query);
    if (!evaluation.matches()) {
        return std::nullopt;
    }
    return evaluation.score();
}

bool clip_search_kind_text_written_apart(const ClipSearchTexts& texts) {
    const auto apart = [&](std::uint32_t index) {
        const Text& text = texts.texts[index];
        return text.raw.patched || text.raw.offset != text.normalized.offset ||
               text.raw.size != text.normalized.size || text.raw.wide != text.normalized.wide;
    };
    if (texts.kind == ClipKind::ImageClipItem) {
        return texts.image_file_name != kNoText && apart(texts.image_file_name);
    }
    return texts.mode == ClipSearchMode::Texts && std::ranges::any_of(texts.kind_texts, apart);
}

void visit_clip_search_forms(const ClipSearchTexts& texts,
                             const std::function<void(const ClipSearchFormView&)>& visit) {
    std::u16string patched;
    for (const Text& text : texts.texts) {
        const PreparedText normalized = prepared(texts, text.normalized);
        visit(ClipSearchFormView{normalized.units, true, text.normalized.cjk});
        if (text.raw.patched) {
            apply_patches(texts, text, normalized.units, patched);
            UnitsView raw;
            raw.wide = patched.data();
            raw.size = patched.size();
            visit(ClipSearchFormView{raw, false, text.raw.cjk});
        } else if (text.raw.offset != text.normalized.offset ||
                   text.raw.size != text.normalized.size || text.raw.wide != text.normalized.wide) {
            visit(ClipSearchFormView{prepared(texts, text.raw).units, false, text.raw.cjk});
        }
    }
}

namespace {

// The units are written as little-endian units; the patches among them are 32-bit pairs in the
// machine's order, which then read back alike only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

// A form's flags, one bit each; the other bits stay 0.
constexpr std::uint8_t kFormPatched = 1;
constexpr std::uint8_t kFormWide = 2;
constexpr std::uint8_t kFormCjk = 4;
constexpr std::uint8_t kFormBlank = 8;
constexpr std::uint8_t kFormLeads = 16;
constexpr std::uint8_t kFormFlags = 31;

void append_form(std::string& out, const Form& form) {
    append_int(out, form.offset);
    append_int(out, form.size);
    append_int(out, form.patches);
    const std::uint8_t flags = (form.patched ? kFormPatched : 0) | (form.wide ? kFormWide : 0) |
                               (form.cjk ? kFormCjk : 0) | (form.blank ? kFormBlank : 0) |
                               (form.leads ? kFormLeads : 0);
    append_int(out, flags);
}

bool read_form(ByteReader& reader, Form& form) {
    std::uint8_t flags = 0;
    if (!reader.read(form.offset) || !reader.read(form.size) || !reader.read(form.patches) ||
        !reader.read(flags) || (flags & ~kFormFlags) != 0) {
        return false;
    }
    form.patched = (flags & kFormPatched) != 0;
    form.wide = (flags & kFormWide) != 0;
    form.cjk = (flags & kFormCjk) != 0;
    form.blank = (flags & kFormBlank) != 0;
    form.leads = (flags & kFormLeads) != 0;
    return true;
}

// A form as it lies in a block: its three numbers, its five flags one byte each (0 or 1), then
// three bytes of 0.
void append_block_form(std::string& out, const Form& form) {
    append_int(out, form.offset);
    append_int(out, form.size);
    append_int(out, form.patches);
    for (const bool flag : {form.patched, form.wide, form.cjk, form.blank, form.leads}) {
        append_int(out, static_cast<std::uint8_t>(flag ? 1 : 0));
    }
    out.append(sizeof(Form) - offsetof(Form, leads) - 1, '\0');
}

// Whether the bytes of a form in a block hold flags a bool can hold.
bool block_form_flags_fit(const char* form) {
    for (std::size_t at = offsetof(Form, patched); at <= offsetof(Form, leads); ++at) {
        if (static_cast<std::uint8_t>(form[at]) > 1) {
            return false;
        }
    }
    return true;
}

// Whether a form of units (not patches) lies inside `unit_bytes` bytes of units: a wide one on a
// unit boundary, with its pinyin leads after it when it has them.
bool units_form_fits(const Form& form, std::uint64_t unit_bytes) {
    if (form.patched || form.patches != 0 || (form.leads && !form.wide)) {
        return false;
    }
    const std::uint64_t size = form.size;
    if (!form.wide) {
        return form.offset + size <= unit_bytes;
    }
    const std::uint64_t end = form.offset + size * sizeof(char16_t) + (form.leads ? size : 0);
    return form.offset % sizeof(char16_t) == 0 && end <= unit_bytes;
}

// Whether a text as written held as patches applies inside its NFKC form: every pair inside the
// units, every position inside the form, every unit a UTF-16 unit.
bool patches_fit(const ClipSearchTexts& texts, const Text& text, std::uint64_t unit_bytes) {
    const Form& raw = text.raw;
    if (!raw.wide || raw.leads || raw.size != text.normalized.size ||
        raw.offset + std::uint64_t{raw.patches} * 2 * sizeof(std::uint32_t) > unit_bytes) {
        return false;
    }
    const char* pairs = reinterpret_cast<const char*>(texts.units.data()) + raw.offset;
    for (std::size_t p = 0; p < raw.patches; ++p) {
        std::array<std::uint32_t, 2> pair{};
        std::memcpy(pair.data(), pairs + p * sizeof pair, sizeof pair);
        if (pair[0] >= raw.size || pair[1] > 0xFFFF) {
            return false;
        }
    }
    return true;
}

bool text_index_fits(std::uint32_t index, const ClipSearchTexts& texts, bool may_be_none) {
    return index < texts.texts.size() || (may_be_none && index == kNoText);
}

}  // namespace

void append_clip_search_texts(std::string& out, const ClipSearchTexts& texts,
                              std::uint64_t position) {
    const std::size_t start = out.size();
    append_int(out, static_cast<std::uint8_t>(texts.kind));
    append_int(out, static_cast<std::uint8_t>(texts.mode));
    append_int(out, static_cast<std::uint32_t>(texts.texts.size()));
    append_int(out, static_cast<std::uint32_t>(texts.kind_texts.size()));
    append_int(out, static_cast<std::uint32_t>(texts.units.size()));
    for (const std::uint32_t index : {texts.primary, texts.plain, texts.description,
                                      texts.image_title, texts.image_file_name}) {
        append_int(out, index);
    }
    append_form(out, texts.command_text);
    append_int(out, texts.signature.keys.low);
    append_int(out, texts.signature.keys.high);
    append_int(out, texts.signature.readings);
    append_int(out, static_cast<std::uint8_t>(texts.signature.cjk ? 1 : 0));
    // The block on a four-byte boundary, as its texts and indices are read in place.
    const std::uint64_t at = position + (out.size() - start);
    out.append(static_cast<std::size_t>((4 - at % 4) % 4), '\0');
    for (const Text& text : texts.texts) {
        append_block_form(out, text.raw);
        append_block_form(out, text.normalized);
    }
    append_ints(out, texts.kind_texts);
    append_ints(out, texts.units);
}

std::optional<ClipSearchTexts> read_clip_search_texts(ByteReader& reader) {
    ClipSearchTexts out;
    std::uint8_t kind = 0;
    std::uint8_t mode = 0;
    std::uint32_t text_count = 0;
    std::uint32_t kind_count = 0;
    std::uint32_t unit_count = 0;
    std::uint8_t cjk = 0;
    if (!reader.read(kind) || kind > static_cast<std::uint8_t>(ClipKind::FavoriteClipItem) ||
        !reader.read(mode) || mode > static_cast<std::uint8_t>(ClipSearchMode::Never) ||
        !reader.read(text_count) || !reader.read(kind_count) || !reader.read(unit_count) ||
        !reader.read(out.primary) || !reader.read(out.plain) || !reader.read(out.description) ||
        !reader.read(out.image_title) || !reader.read(out.image_file_name) ||
        !read_form(reader, out.command_text) || !reader.read(out.signature.keys.low) ||
        !reader.read(out.signature.keys.high) || !reader.read(out.signature.readings) ||
        !reader.read(cjk) || cjk > 1) {
        return std::nullopt;
    }
    out.kind = static_cast<ClipKind>(kind);
    out.mode = static_cast<ClipSearchMode>(mode);
    out.signature.cjk = cjk == 1;
    std::string_view pad;
    std::string_view here;
    if (!reader.read_bytes(0, here) ||
        !reader.read_bytes((4 - reinterpret_cast<std::uintptr_t>(here.data()) % 4) % 4, pad)) {
        return std::nullopt;
    }
    std::string_view block;
    const std::uint64_t size = std::uint64_t{text_count} * sizeof(Text) +
                               std::uint64_t{kind_count} * sizeof(std::uint32_t) +
                               std::uint64_t{unit_count} * sizeof(char16_t);
    if (size > reader.remaining() || !reader.read_bytes(static_cast<std::size_t>(size), block)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 2 * std::size_t{text_count}; ++i) {
        if (!block_form_flags_fit(block.data() + i * sizeof(Form))) {
            return std::nullopt;
        }
    }
    bind_block(out, block.data(), text_count, kind_count, unit_count);
    const std::uint64_t unit_bytes = std::uint64_t{unit_count} * sizeof(char16_t);
    for (const Text& text : out.texts) {
        if (!units_form_fits(text.normalized, unit_bytes) ||
            !(text.raw.patched ? patches_fit(out, text, unit_bytes)
                               : units_form_fits(text.raw, unit_bytes))) {
            return std::nullopt;
        }
    }
    if (!std::ranges::all_of(out.kind_texts, [&](std::uint32_t index) {
            return text_index_fits(index, out, false);
        })) {
        return std::nullopt;
    }
    // The primary, plain and description texts are always there; the image's are optional.
    const Form& command = out.command_text;
    if (!text_index_fits(out.primary, out, false) || !text_index_fits(out.plain, out, false) ||
        !text_index_fits(out.description, out, false) ||
        !text_index_fits(out.image_title, out, true) ||
        !text_index_fits(out.image_file_name, out, true) || command.patched || command.wide ||
        command.leads || command.patches != 0 ||
        std::uint64_t{command.offset} + command.size > unit_bytes) {
        return std::nullopt;
    }
    return out;
}

}  // namespace qm
