#include "core/search/matching/pinyin_match.h"

#include <algorithm>
#include <unordered_set>

#include "core/search/matching/pinyin.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kBar = u'|';
// Most units skipped in a row between two matched units of `match_pinyin_with_skips`.
constexpr std::size_t kMaxSkips = 4;

bool has_readings(char32_t c) {
    return c >= kPinyinFirstCodePoint && c <= kPinyinLastCodePoint;
}

// The syllable a unit carries, or empty when the unit carries the lower-cased character.
std::string_view primary_syllable(char32_t c) {
    if (!has_readings(c)) {
        return {};
    }
    const std::string_view syllable = primary_pinyin_syllable(c);
    return syllable.size() <= PinyinUnit{}.units.size() ? syllable : std::string_view{};
}

// Appends the ideograph word "reading|reading|字" of an ideograph of U+4E00..U+9FFF.
template <typename AppendText, typename AppendChar>
void append_ideograph_word(char32_t c, AppendText append_text, AppendChar append_char) {
    const PinyinSyllables syllables = pinyin_syllables(c);
    if (syllables.count > 0) {
        for (const std::string_view syllable : syllables.view()) {
            append_text(syllable);
            append_text("|");
        }
    } else {
        // No syllable: the readings are the character itself (or nothing for an empty list).
        append_text(pinyin_readings(c));
        append_text("|");
    }
    append_char(c);
}

void append_text_utf16(std::u16string& out, std::string_view text) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (const char c : text) {
            out.push_back(static_cast<char16_t>(c));
        }
    } else {
        out += to_utf16(text);
    }
}

void append_char_utf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Leading units of `text` equal to query[offset], query[offset + 1], ...
std::size_t common_prefix(std::u16string_view text, std::u16string_view query, std::size_t offset) {
    const std::size_t limit = std::min(text.size(), query.size() - offset);
    std::size_t m = 0;
    while (m < limit && text[m] == query[offset + m]) {
        ++m;
    }
    return m;
}

// c(j, o): the largest number of leading query units from `offset` that one alternative of
// word `j` spells; the scan stops once the rest of the query is covered.
std::size_t word_contribution(const PinyinWords& words, std::size_t j, std::u16string_view query,
                              std::size_t offset) {
    const std::u16string_view word(words.units.data() + words.words[j].begin,
                                   words.words[j].end - words.words[j].begin);
    const std::size_t need = query.size() - offset;
    std::size_t best = 0;
    std::size_t start = 0;
    while (start <= word.size()) {
        std::size_t end = word.find(kBar, start);
        if (end == std::u16string_view::npos) {
            end = word.size();
        }
        best = std::max(best, common_prefix(word.substr(start, end - start), query, offset));
        if (best >= need) {
            return best;
        }
        start = end + 1;
    }
    return best;
}

// Failed (unit, query offset, skipped) states of `match_pinyin_with_skips`: a dense bit table
// while it stays small, else a set of the states actually visited, so that long texts with long
// queries cannot demand a huge table.
class FailedStates {
public:
    FailedStates(std::size_t units, std::size_t offsets) : offsets_(offsets) {
        const std::size_t bits = units * offsets * (kMaxSkips + 1);
        if (units != 0 && bits / units / (kMaxSkips + 1) == offsets && bits <= kDenseLimit) {
            dense_.assign((bits + 63) / 64, 0);
        } else {
            sparse_ = true;
        }
    }
    bool contains(std::size_t u, std::size_t o, std::size_t skipped) const {
        const std::size_t key = index(u, o, skipped);
        return sparse_ ? set_.contains(key) : ((dense_[key / 64] >> (key % 64)) & 1U) != 0;
    }
    void insert(std::size_t u, std::size_t o, std::size_t skipped) {
        const std::size_t key = index(u, o, skipped);
        if (sparse_) {
            set_.insert(key);
        } else {
            dense_[key / 64] |= std::uint64_t{1} << (key % 64);
        }
    }

private:
    static constexpr std::size_t kDenseLimit = std::size_t{1} << 23;
    std::size_t index(std::size_t u, std::size_t o, std::size_t skipped) const {
        return (u * offsets_ + o) * (kMaxSkips + 1) + skipped;
    }
    std::size_t offsets_;
    bool sparse_ = false;
    std::vector<std::uint64_t> dense_;
    std::unordered_set<std::size_t> set_;
};

}  // namespace

std::string build_pinyin_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    bool in_word = false;
    const auto start_word = [&out, &in_word] {
        if (!out.empty()) {
            out.push_back(' ');
        }
        in_word = true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        i += ch.length;
        if (has_readings(ch.code_point)) {
            start_word();
            append_ideograph_word(
                ch.code_point, [&out](std::string_view piece) { out += piece; },
                [&out](char32_t c) { append_utf8(out, c); });
            in_word = false;
        } else if (ch.code_point == U' ') {
            in_word = false;
        } else {
            if (!in_word) {
                start_word();
            }
            out += to_utf8(lower_case_units(ch.code_point).view());
        }
    }
    return out;
}

PinyinWords pinyin_words_of_pinyin_text(std::string_view pinyin_text) {
    PinyinWords words;
    words.units = to_utf16(pinyin_text);
    const std::u16string& u = words.units;
    for (std::size_t i = 0; i < u.size() && words.count < kPinyinMaxWords;) {
        if (u[i] == kSpace) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < u.size() && u[i] != kSpace) {
            ++i;
        }
        words.words[words.count++] = {static_cast<std::uint32_t>(begin),
                                      static_cast<std::uint32_t>(i)};
    }
    return words;
}

// Builds the words exactly as build_pinyin_text would split them, stopping before the word
// after the last one the matcher looks at.
PinyinWords pinyin_words_of_text(std::string_view text) {
    PinyinWords words;
    std::u16string& u = words.units;
    bool in_word = false;
    const auto close_word = [&words, &u, &in_word] {
        if (in_word) {
            words.words[words.count - 1].end = static_cast<std::uint32_t>(u.size());
            in_word = false;
        }
    };
    const auto open_word = [&words, &u, &in_word] {
        words.words[words.count++] = {static_cast<std::uint32_t>(u.size()),
                                      static_cast<std::uint32_t>(u.size())};
        in_word = true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        i += ch.length;
        if (ch.code_point == U' ') {
            close_word();
            continue;
        }
        const bool ideograph = has_readings(ch.code_point);
        if (ideograph || !in_word) {
            close_word();
            if (words.count == kPinyinMaxWords) {
                break;
            }
            open_word();
        }
        if (ideograph) {
            append_ideograph_word(
                ch.code_point, [&u](std::string_view piece) { append_text_utf16(u, piece); },
                [&u](char32_t c) { append_char_utf16(u, c); });
            close_word();
        } else {
            u += lower_case_units(ch.code_point).view();
        }
    }
    close_word();
    return words;
}

// Follows the word structure of build_pinyin_text without building it: an alternative starts at
// the start of a word and after every "|" in it.
bool pinyin_words_may_match(std::string_view text, std::u16string_view lowered_query) {
    if (lowered_query.empty()) {
        return false;
    }
    const char16_t first = lowered_query[0];
    std::size_t count = 0;
    bool in_word = false;
    bool at_alternative = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const Utf8Char ch = lead < 0x80 ? Utf8Char{lead, 1} : decode_utf8_at(text, i);
        i += ch.length;
        if (ch.code_point == U' ') {
            in_word = false;
            continue;
        }
        const bool ideograph = has_readings(ch.code_point);
        if (ideograph || !in_word) {
            if (count == kPinyinMaxWords) {
                return false;
            }
            ++count;
            in_word = !ideograph;
            at_alternative = true;
        }
        if (ideograph) {
            const PinyinSyllables syllables = pinyin_syllables(ch.code_point);
            for (const std::string_view syllable : syllables.view()) {
                if (!syllable.empty() && static_cast<char16_t>(syllable[0]) == first) {
                    return true;
                }
            }
            // The character itself is an alternative (twice over when it has no syllable).
            if (ch.code_point < 0x10000 && static_cast<char16_t>(ch.code_point) == first) {
                return true;
            }
            continue;
        }
        if (at_alternative && ch.code_point != U'|' &&
            lower_case_units(ch.code_point).units[0] == first) {
            return true;
        }
        at_alternative = ch.code_point == U'|';
    }
    return false;
}

bool pinyin_words_match(const PinyinWords& words, std::u16string_view q) {
    const std::size_t n = q.size();
    if (n == 0) {
        return false;
    }
    if (words.count == 0) {
        return false;
    }
    // The walk: consecutive words each contribute a prefix of one alternative. When a word
    // contributes nothing after a partial run, the previous word may give back up to all but two
    // of its units; failing that the run restarts one word after its first word.
    std::size_t s = 0;
    std::size_t j = 0;
    std::optional<std::size_t> k;
    std::size_t p = 0;
    while (j < words.count && s < n) {
        const std::size_t d = word_contribution(words, j, q, s);
        if (d > 0) {
            s += d;
            if (!k) {
                k = j;
            }
            p = d;
            ++j;
            continue;
        }
        if (s == 0) {
            ++j;
            continue;
        }
        bool resumed = false;
        for (std::size_t l = 1; l + 2 <= p; ++l) {
            const std::size_t d2 = word_contribution(words, j, q, s - l);
            if (d2 > 0) {
                s = s - l + d2;
                p = d2;
                ++j;
                resumed = true;
                break;
            }
        }
        if (!resumed) {
            j = *k + 1;
            s = 0;
            k.reset();
            p = 0;
        }
    }
    return s == n;
}

bool pinyin_text_matches(std::string_view pinyin_text, std::string_view query) {
    if (query.empty()) {
        return false;
    }
    return pinyin_words_match(pinyin_words_of_pinyin_text(pinyin_text),
                              lower_case_chars_utf16(query));
}

std::vector<PinyinUnit> build_pinyin_units(std::string_view text) {
    std::vector<PinyinUnit> units;
    units.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const Utf8Char ch = lead < 0x80 ? Utf8Char{lead, 1} : decode_utf8_at(text, i);
        i += ch.length;
        const std::uint8_t width = ch.code_point >= 0x10000 ? 2 : 1;
        const std::size_t at = pos;
        pos += width;
        if (is_unicode_whitespace(ch.code_point)) {
            continue;
        }
        PinyinUnit& unit = units.emplace_back();
        unit.pos = at;
        unit.width = width;
        if (ch.code_point < 0x80) {
            unit.units[0] = lower_case_units(ch.code_point).units[0];
            unit.length = 1;
            continue;
        }
        const std::string_view syllable = primary_syllable(ch.code_point);
        if (!syllable.empty()) {
            for (const char c : syllable) {
                unit.units[unit.length++] = static_cast<char16_t>(static_cast<unsigned char>(c));
            }
        } else {
            const CaseUnits lower = lower_case_units(ch.code_point);
            unit.units = lower.units;
            unit.length = lower.length;
        }
    }
    return units;
}

bool pinyin_units_may_match(std::string_view text, std::string_view query) {
    if (query.empty()) {
        return false;
    }
    const auto query_lead = static_cast<unsigned char>(query[0]);
    const Utf8Char q = query_lead < 0x80 ? Utf8Char{query_lead, 1} : decode_utf8_at(query, 0);
    const char16_t first = q.code_point >= 0x10000
                               ? static_cast<char16_t>(0xD800 + ((q.code_point - 0x10000) >> 10))
                               : static_cast<char16_t>(q.code_point);
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            const char16_t lower = (lead >= 'A' && lead <= 'Z') ? lead - 'A' + 'a' : lead;
            if (lower == first && !is_unicode_whitespace(lead)) {
                return true;
            }
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8_at(text, i);
        i += ch.length;
        if (is_unicode_whitespace(ch.code_point)) {
            continue;
        }
        const std::string_view syllable = primary_syllable(ch.code_point);
        const char16_t unit = !syllable.empty() ? static_cast<char16_t>(syllable[0])
                                                : lower_case_units(ch.code_point).units[0];
        if (unit == first) {
            return true;
        }
    }
    return false;
}

// The run reported covers the whole last character, so that a final character above U+FFFF is
// not cut in half.
std::optional<PinyinRun> match_pinyin_run(std::span<const PinyinUnit> units,
                                          std::string_view query) {
    const std::u16string q = to_utf16(query);
    const std::size_t n = q.size();
    if (units.empty() || n == 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i].length == 0 || units[i].units[0] != q[0]) {
            continue;
        }
        std::size_t o = 0;
        for (std::size_t j = i; j < units.size(); ++j) {
            const std::size_t m = common_prefix(units[j].text(), q, o);
            if (m == 0) {
                break;
            }
            o += m;
            if (o == n) {
                return PinyinRun{units[i].pos, units[j].pos + units[j].width - units[i].pos};
            }
        }
    }
    return std::nullopt;
}

// A depth-first search over (unit, query offset, units skipped in a row), trying "use this unit"
// before "skip it" and remembering failed states; the result is the path of used units. It runs
// on an explicit stack because a path can be as long as the text.
std::optional<std::vector<std::size_t>> match_pinyin_with_skips(std::span<const PinyinUnit> units,
                                                                std::string_view query) {
    const std::u16string q = to_utf16(query);
    const std::size_t n = q.size();
    if (units.empty() || n == 0) {
        return std::nullopt;
    }
    enum class Stage { Enter, AfterUse, TrySkip, AfterSkip };
    struct Frame {
        std::size_t u;
        std::size_t o;
        std::size_t skipped;
        Stage stage;
    };
    FailedStates failed(units.size(), n);
    std::vector<Frame> stack;
    std::vector<std::size_t> path;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::size_t first = common_prefix(units[i].text(), q, 0);
        if (first == 0) {
            continue;
        }
        path.assign(1, i);
        stack.assign(1, Frame{i + 1, first, 0, Stage::Enter});
        bool result = false;
        while (!stack.empty()) {
            Frame& f = stack.back();
            switch (f.stage) {
                case Stage::Enter: {
                    if (f.o >= n) {
                        result = true;
                        stack.pop_back();
                        break;
                    }
                    if (f.u >= units.size() || failed.contains(f.u, f.o, f.skipped)) {
                        result = false;
                        stack.pop_back();
                        break;
                    }
                    const std::size_t m = common_prefix(units[f.u].text(), q, f.o);
                    if (m >= 1) {
                        path.push_back(f.u);
                        f.stage = Stage::AfterUse;
                        const Frame next{f.u + 1, f.o + m, 0, Stage::Enter};
                        stack.push_back(next);
                    } else {
                        f.stage = Stage::TrySkip;
                    }
                    break;
                }
                case Stage::AfterUse:
                    if (result) {
                        stack.pop_back();
                        break;
                    }
                    path.pop_back();
                    f.stage = Stage::TrySkip;
                    break;
                case Stage::TrySkip:
                    if (f.skipped < kMaxSkips) {
                        f.stage = Stage::AfterSkip;
                        const Frame next{f.u + 1, f.o, f.skipped + 1, Stage::Enter};
                        stack.push_back(next);
                    } else {
                        failed.insert(f.u, f.o, f.skipped);
                        result = false;
                        stack.pop_back();
                    }
                    break;
                case Stage::AfterSkip:
                    if (!result) {
                        failed.insert(f.u, f.o, f.skipped);
                    }
                    stack.pop_back();
                    break;
            }
        }
        if (result) {
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace qm
