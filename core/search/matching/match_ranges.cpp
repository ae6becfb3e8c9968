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
    // The text's units serve every step below; they are read again only when NFKC changes it.
    TextUnits t_units = text_units(text);
    if (const std::optional<std::size_t> p = find_folded_units(t_units.view(), folded_pattern(q))) {
        return std::vector<HighlightHitRangeDto>{{to_i32(*p), to_i32(*p + utf16_len(q))}};
    }
    const NfkcText t_form = nfkc_view(text);
    const std::string_view t = t_form.view();
    const std::string n = nfkc(q);
    if (n.empty()) {
        return std::nullopt;
    }
    if (!t_form.unchanged()) {
        t_units = text_units(t);
    }
    if (const std::optional<std::size_t> p = find_folded_units(t_units.view(), folded_pattern(n))) {
        const std::optional<HighlightHitRangeDto> range =
            map_range_to_text(text, t, to_i32(*p), to_i32(*p + utf16_len(n)));
        if (!range) {
            return std::nullopt;
        }
        return std::vector<HighlightHitRangeDto>{*range};
    }
    const FuzzyQueryForms fuzzy = make_fuzzy_query_forms(n);
    std::vector<std::size_t> positions;
    if (fuzzy.initials && match_word_initials_units(t_units.view(), fuzzy.compacted, &positions)) {
        return map_ranges_to_text(text, t, t_form.unchanged(), unit_ranges(positions));
    }
    if (fuzzy.gapped && match_gapped_sequence_units(t_units.view(), fuzzy.stripped, &positions)) {
        return map_ranges_to_text(text, t, t_form.unchanged(), unit_ranges(positions));
    }
    if (!units_contain_cjk(t_units.view())) {
        return std::nullopt;
    }
    if (const std::optional<PinyinRun> run =
            match_pinyin_run_units(t_units.view(), fuzzy.unit_query)) {
        return map_ranges_to_text(text, t, t_form.unchanged(),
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
        return map_ranges_to_text(text, t, t_form.unchanged(), merge_ranges(std::move(ranges)));
    }
    return std::nullopt;
}

void append_utf16_slice_utf8(std::string& out, std::string_view text, std::size_t first,
                             std::size_t last) {
    if (first >= last) {
        return;
    }
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t unit = 0;  // the UTF-16 position of the character at byte i
    std::size_t i = 0;
    // Characters before the slice are only counted; ASCII runs inside it are copied whole.
    while (i < text.size() && unit < last) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (unit >= first) {
                std::size_t j = i + 1;
                const std::size_t run_end = i + (last - unit);
                while (j < text.size() && j < run_end &&
                       static_cast<unsigned char>(text[j]) < 0x80) {
                    ++j;
                }
                out.append(text.substr(i, j - i));
                unit += j - i;
                i = j;
            } else {
                ++unit;
                ++i;
            }
            continue;
        }
        const Utf8Char ch = decode_utf8_at(text, i);
        const std::size_t width = ch.code_point >= 0x10000 ? 2 : 1;
        if (unit + width > first) {
            if (unit < first || unit + width > last) {
                out.append(kReplacement);  // one unit of a pair
            } else if (ch.code_point == 0xFFFD && !(ch.length == 3 && lead == 0xEF)) {
                out.append(kReplacement);  // a malformed sequence
            } else {
                out.append(text.substr(i, ch.length));
            }
        }
        unit += width;
        i += ch.length;
    }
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
    if (ranges.empty()) {
        return std::nullopt;
    }
    if (unchanged) {
        return ranges;
    }
    std::vector<HighlightHitRangeDto> moved;
    moved.reserve(ranges.size());
    for (const HighlightHitRangeDto& range : ranges) {
        if (const auto mapped = map_range_to_text(text, normalised, range.start, range.end)) {
            moved.push_back(*mapped);
        }
    }
    if (moved.empty()) {
        return std::nullopt;
    }
    return merge_ranges(std::move(moved));
}

// Falls back to a walk that normalises the text one character at a time and lines each
// character's form up with the normalised units; it gives up wherever normalisation joined
// characters (the forms then no longer line up).
std::optional<HighlightHitRangeDto> map_range_to_text(std::string_view text,
                                                      std::string_view normalised,
                                                      std::int32_t start, std::int32_t end) {
    if (start < 0 || start >= end || static_cast<std::size_t>(end) > utf16_length(normalised)) {
        return std::nullopt;
    }
    const auto a = static_cast<std::size_t>(start);
    const auto b = static_cast<std::size_t>(end);
    // Equal bytes have equal UTF-16 forms; unequal bytes can only have them when one of the
    // texts is malformed (both forms then read it with U+FFFD).
    if (text == normalised || ((!is_valid_utf8(text) || !is_valid_utf8(normalised)) &&
                               to_utf16(text) == to_utf16(normalised))) {
        return HighlightHitRangeDto{start, end};
    }
    const std::string piece = utf16_slice_utf8(normalised, a, b);
    if (const std::optional<std::size_t> p = find_ignore_case(text, piece)) {
        return HighlightHitRangeDto{to_i32(*p), to_i32(*p + utf16_len(piece))};
    }
    const std::u16string t = to_utf16(text);
    const std::u16string n = to_utf16(normalised);
    std::size_t f = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < t.size();) {
        const bool pair = is_high_surrogate(t[i]) && i + 1 < t.size() && is_low_surrogate(t[i + 1]);
        const std::size_t len = pair ? 2 : 1;
        const std::u16string_view ch = std::u16string_view(t).substr(i, len);
        const std::u16string form = ch[0] < 0x80 ? std::u16string(ch) : to_utf16(nfkc(to_utf8(ch)));
        if (f + form.size() > n.size() || std::u16string_view(n).substr(f, form.size()) != form) {
            return std::nullopt;
        }
        const std::size_t o = f + form.size();
        if (!first && o > a) {
            first = i;
        }
        if (o >= b && first) {
            if (*first < i + len) {
                return HighlightHitRangeDto{to_i32(*first), to_i32(i + len)};
            }
            return std::nullopt;
        }
        f = o;
        i += len;
    }
    return std::nullopt;
}

}  // namespace qm
