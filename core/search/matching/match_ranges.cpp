#include "core/search/matching/match_ranges.h"

#include <algorithm>
#include <string>

#include "core/search/matching/pinyin_match.h"
#include "core/search/matching/prepared_match.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

std::int32_t to_i32(std::size_t value) {
    return static_cast<std::int32_t>(value);
}

std::vector<HighlightHitRangeDto> unit_ranges(const std::vector<std::size_t>& positions) {
    std::vector<HighlightHitRangeDto> ranges;
    ranges.reserve(positions.size());
    for (const std::size_t p : positions) {
        ranges.push_back({to_i32(p), to_i32(p + 1)});
    }
    return merge_ranges(std::move(ranges));
}

// Moves ranges of the NFKC form of a text back onto the text. What every range needs (the
// form's length, whether the two UTF-16 forms are equal, the text's units, the character walk)
// is worked out once, on first use, however many ranges are moved.
class RangeMapper {
public:
    // `units`, when given, are the text's units.
    RangeMapper(std::string_view text, std::string_view normalised, const TextUnits* units)
        : text_(text), normalised_(normalised), units_(units) {}

    std::optional<HighlightHitRangeDto> map(std::int32_t start, std::int32_t end) {
        if (start < 0 || start >= end || !within_normalised(static_cast<std::size_t>(end))) {
            return std::nullopt;
        }
        if (same_forms()) {
            return HighlightHitRangeDto{start, end};
        }
        const auto a = static_cast<std::size_t>(start);
        const auto b = static_cast<std::size_t>(end);
        const std::string piece = normalised_piece(a, b);
        if (const std::optional<std::size_t> p =
                find_folded_units(text_units_view(), folded_pattern(piece))) {
            return HighlightHitRangeDto{to_i32(*p), to_i32(*p + utf16_len(piece))};
        }
        walk();
        std::optional<std::size_t> first;
        for (const Step& step : steps_) {
            if (!first && step.end_in_form > a) {
                first = step.start;
            }
            if (step.end_in_form >= b && first) {
                if (*first < step.start + step.length) {
                    return HighlightHitRangeDto{to_i32(*first), to_i32(step.start + step.length)};
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    // One character of the text in the walk: its UTF-16 place and where its form ends in the
    // normalised units.
    struct Step {
        std::size_t start = 0;
        std::size_t length = 0;
        std::size_t end_in_form = 0;
    };

    // Whether `end` lies within the normalised text's UTF-16 length. A character of n bytes has
    // at least n / 3 units (rounded up), so most ends are known to fit without a count.
    bool within_normalised(std::size_t end) {
        if (end <= (normalised_.size() + 2) / 3) {
            return true;
        }
        if (!normalised_units_) {
            normalised_units_ = utf16_length(normalised_);
        }
        return end <= *normalised_units_;
    }

    // Whether the UTF-16 forms of the two texts are equal: whether they decode to the same
    // characters (malformed parts read as U+FFFD), compared up to the first difference.
    bool same_forms() {
        if (!same_forms_) {
            same_forms_ = text_ == normalised_ || same_characters(text_, normalised_);
        }
        return *same_forms_;
    }

    static bool same_characters(std::string_view x, std::string_view y) {
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < x.size() && j < y.size()) {
            const Utf8Char a = decode_utf8_at(x, i);
            const Utf8Char b = decode_utf8_at(y, j);
            if (a.code_point != b.code_point) {
                return false;
            }
            i += a.length;
            j += b.length;
        }
        return i == x.size() && j == y.size();
    }

    // utf16_slice_utf8 of the normalised text. Ranges mostly come in increasing order, so the
    // walk resumes from the character boundary where the last one began.
    std::string normalised_piece(std::size_t first, std::size_t last) {
        if (cursor_unit_ > first) {
            cursor_unit_ = 0;
            cursor_byte_ = 0;
        }
        while (cursor_byte_ < normalised_.size()) {
            const Utf8Char ch = decode_utf8_at(normalised_, cursor_byte_);
            const std::size_t width = ch.code_point >= 0x10000 ? 2 : 1;
            if (cursor_unit_ + width > first) {
                break;
            }
            cursor_unit_ += width;
            cursor_byte_ += ch.length;
        }
        return utf16_slice_utf8(normalised_.substr(cursor_byte_), first - cursor_unit_,
                                last - cursor_unit_);
    }

    UnitsView text_units_view() {
        if (units_ == nullptr) {
            own_units_ = text_units(text_);
            units_ = &*own_units_;
        }
        return units_->view();
    }

    // Normalises the text one character at a time and lines each character's form up with the
    // normalised units, up to the first character whose form does not line up (normalisation
    // joined characters there).
    void walk() {
        if (walked_) {
            return;
        }
        walked_ = true;
        const std::u16string t = to_utf16(text_);
        const std::u16string n = to_utf16(normalised_);
        std::size_t f = 0;
        for (std::size_t i = 0; i < t.size();) {
            const bool pair =
                is_high_surrogate(t[i]) && i + 1 < t.size() && is_low_surrogate(t[i + 1]);
            const std::size_t len = pair ? 2 : 1;
            const std::u16string_view ch = std::u16string_view(t).substr(i, len);
            const std::u16string form =
                ch[0] < 0x80 ? std::u16string(ch) : to_utf16(nfkc(to_utf8(ch)));
            if (f + form.size() > n.size() ||
                std::u16string_view(n).substr(f, form.size()) != form) {
                return;
            }
            f += form.size();
            steps_.push_back({i, len, f});
            i += len;
        }
    }

    std::string_view text_;
    std::string_view normalised_;
    const TextUnits* units_;
    std::optional<TextUnits> own_units_;
    std::optional<std::size_t> normalised_units_;
    std::optional<bool> same_forms_;
    bool walked_ = false;
    std::vector<Step> steps_;
    std::size_t cursor_unit_ = 0;
    std::size_t cursor_byte_ = 0;
};

// map_ranges_to_text with the mapper of the text.
std::optional<std::vector<HighlightHitRangeDto>> map_ranges_with(
    RangeMapper& mapper, bool unchanged, std::vector<HighlightHitRangeDto> ranges) {
    if (ranges.empty()) {
        return std::nullopt;
    }
    if (unchanged) {
        return ranges;
    }
    std::vector<HighlightHitRangeDto> moved;
    moved.reserve(ranges.size());
    for (const HighlightHitRangeDto& range : ranges) {
        if (const auto mapped = mapper.map(range.start, range.end)) {
            moved.push_back(*mapped);
        }
    }
    if (moved.empty()) {
        return std::nullopt;
    }
    return merge_ranges(std::move(moved));
}

}  // namespace

std::uint32_t score_fuzzy_match(std::string_view text, std::string_view query) {
    if (text.empty() || is_blank(query)) {
        return 0;
    }
    return prepared_score_fuzzy_match(make_text_forms(text).view(), make_text_query_forms(query),
                                      nullptr);
}

std::optional<std::vector<HighlightHitRangeDto>> find_match_ranges(std::string_view text,
                                                                   std::string_view query) {
    const std::string_view q = trim_unicode(query);
    if (q.empty() || is_blank(text)) {
        return std::nullopt;
    }
    // The text's units serve every step below; its NFKC form's units are read only when that
    // form differs.
    const TextUnits original_units = text_units(text);
    if (const std::optional<std::size_t> p =
            find_folded_units(original_units.view(), folded_pattern(q))) {
        return std::vector<HighlightHitRangeDto>{{to_i32(*p), to_i32(*p + utf16_len(q))}};
    }
    const NfkcText t_form = nfkc_view(text);
    const std::string_view t = t_form.view();
    const std::string n = nfkc(q);
    if (n.empty()) {
        return std::nullopt;
    }
    std::optional<TextUnits> normalised_units;
    if (!t_form.unchanged()) {
        normalised_units = text_units(t);
    }
    const UnitsView t_units = normalised_units ? normalised_units->view() : original_units.view();
    RangeMapper mapper(text, t, &original_units);
    if (const std::optional<std::size_t> p = find_folded_units(t_units, folded_pattern(n))) {
        const std::optional<HighlightHitRangeDto> range =
            mapper.map(to_i32(*p), to_i32(*p + utf16_len(n)));
        if (!range) {
            return std::nullopt;
        }
        return std::vector<HighlightHitRangeDto>{*range};
    }
    const FuzzyQueryForms fuzzy = make_fuzzy_query_forms(n);
    std::vector<std::size_t> positions;
    if (fuzzy.initials && match_word_initials_units(t_units, fuzzy.compacted, &positions)) {
        return map_ranges_with(mapper, t_form.unchanged(), unit_ranges(positions));
    }
    if (fuzzy.gapped && match_gapped_sequence_units(t_units, fuzzy.stripped, &positions)) {
        return map_ranges_with(mapper, t_form.unchanged(), unit_ranges(positions));
    }
    if (!units_contain_cjk(t_units)) {
        return std::nullopt;
    }
    if (const std::optional<PinyinRun> run = match_pinyin_run_units(t_units, fuzzy.unit_query)) {
        return map_ranges_with(mapper, t_form.unchanged(),
                               {{to_i32(run->start), to_i32(run->start + run->length)}});
    }
    const std::vector<PinyinUnit> units = build_pinyin_units(t);
    if (const auto indices = match_pinyin_with_skips(units, to_utf8(fuzzy.unit_query.units))) {
        // A character above U+FFFF is highlighted whole, never one of its two units.
        std::vector<HighlightHitRangeDto> ranges;
        ranges.reserve(indices->size());
        for (const std::size_t index : *indices) {
            const PinyinUnit& unit = units[index];
            ranges.push_back({to_i32(unit.pos), to_i32(unit.pos + unit.width)});
        }
        return map_ranges_with(mapper, t_form.unchanged(), merge_ranges(std::move(ranges)));
    }
    return std::nullopt;
}

void append_utf16_slice_utf8(std::string& out, std::string_view text, std::size_t first,
                             std::size_t last) {
    if (first >= last) {
        return;
    }
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    constexpr std::size_t kNoRun = std::string_view::npos;
    std::size_t unit = 0;  // the UTF-16 position of the character at byte i
    std::size_t i = 0;
    // Characters inside the slice that stand for themselves are copied in runs.
    std::size_t run = kNoRun;
    const auto flush = [&](std::size_t end) {
        if (run != kNoRun) {
            out.append(text.substr(run, end - run));
            run = kNoRun;
        }
    };
    while (i < text.size() && unit < last) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (unit >= first && run == kNoRun) {
                run = i;
            }
            ++unit;
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8_at(text, i);
        const std::size_t width = ch.code_point >= 0x10000 ? 2 : 1;
        if (unit + width > first) {
            if (unit < first || unit + width > last ||
                (ch.code_point == 0xFFFD && !(ch.length == 3 && lead == 0xEF))) {
                // One unit of a pair, or a malformed sequence.
                flush(i);
                out.append(kReplacement);
            } else if (run == kNoRun) {
                run = i;
            }
        }
        unit += width;
        i += ch.length;
    }
    flush(i);
}

std::string utf16_slice_utf8(std::string_view text, std::size_t first, std::size_t last) {
    std::string out;
    append_utf16_slice_utf8(out, text, first, last);
    return out;
}

std::vector<HighlightHitRangeDto> merge_ranges(std::vector<HighlightHitRangeDto> ranges) {
    if (ranges.size() < 2) {
        return ranges;
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const HighlightHitRangeDto& a, const HighlightHitRangeDto& b) {
                  return a.start < b.start;
              });
    std::vector<HighlightHitRangeDto> merged;
    merged.reserve(ranges.size());
    HighlightHitRangeDto current = ranges.front();
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].start <= current.end) {
            current.end = std::max(current.end, ranges[i].end);
        } else {
            merged.push_back(current);
            current = ranges[i];
        }
    }
    merged.push_back(current);
    return merged;
}

std::optional<std::vector<HighlightHitRangeDto>> map_ranges_to_text(
    std::string_view text, std::string_view normalised, bool unchanged,
    std::vector<HighlightHitRangeDto> ranges) {
    RangeMapper mapper(text, normalised, nullptr);
    return map_ranges_with(mapper, unchanged, std::move(ranges));
}

// The piece of the normalised form is searched in the text first; failing that, a walk lines
// the characters' forms up with the normalised units and gives up wherever normalisation
// joined characters (the forms then no longer line up).
std::optional<HighlightHitRangeDto> map_range_to_text(std::string_view text,
                                                      std::string_view normalised,
                                                      std::int32_t start, std::int32_t end) {
    return RangeMapper(text, normalised, nullptr).map(start, end);
}

}  // namespace qm
