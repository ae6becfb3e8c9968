#include "core/drop/paragraph_reflow.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The patterns, each with the name a failed compilation reports. ICU's engine gives the
// semantics the transform relies on: \s is White_Space and \d a decimal digit of any script,
// matching is leftmost-first; UREGEX_UNIX_LINES keeps ^ and $ of (?m) to LF line ends only,
// so that a CR before an LF counts as white space of the line (a blank CR LF line is removed).
struct PatternSource {
    const char* name;
    const char16_t* pattern;
};

enum PatternIndex : std::size_t {
    kEmptyLine,
    kEq,
    kSpaces,
    kEndPunct,
    kItem,
    kAbbr,
    kCapital,
    kTitle,
    kPatternCount,
};

constexpr std::array<PatternSource, kPatternCount> kPatternSources = {{
    {"empty line regex", u"(?m)^\\s+$[\\r\\n]*"},
    {"eq regex", u"[Ee]qs?\\.\\s"},
    {"spaces regex", u" {2,}"},
    {"end punct regex", u"[\\\\.:;!\u3002\uFF01\uFF1F?\uFF1A\\s]$"},
    {"item regex",
     u"^\u2022|^\u2013\\s|^-\\s|^Chapter\\s[1-9][0-9]{0,1}|^([1-9]*\\.)+\\d{1,2}[\\.\\s]|^\u00B7|"
     u"^\\[\\d*\\]\\s[A-Z]|^\\d\\)\\s|^\\d\uFF09|^\\d*\\.\\s|^\\([Ii][Xx]\\)|^\\([Ii][Vv]\\)|"
     u"^\\([Vv]\\)|^\\([Vv]?[Ii]{1,3}\\)"},
    {"abbr regex",
     u" fig\\.$| et al\\.$| Fig\\.$| Eq\\.$| eq\\.$| p\\.$| pp\\.$| Ph\\.D\\.$|cf\\.$|Cf\\.$|"
     u",\\s\\d{4};$|\\.\\s\\(\\d{4}\\);$|[Ee]\\.[Gg]\\.$"},
    {"capital regex", u"^[A-Z]"},
    {"title regex",
     u"^[Aa][\\s+]*[Bb][\\s+]*[Ss][\\s+]*[Tt][\\s+]*[Rr][\\s+]*[Aa][\\s+]*[Cc][\\s+]*[Tt]$|"
     u"^[Aa]cknowledge?ments$|^[Rr]eferences$|^\u53C2[\\s+]*\u8003[\\s+]*\u6587[\\s+]*\u732E$|"
     u"^\u81F4[\\s+]*\u8C22$|^\u9644[\\s+]*\u5F55$|^\u6458[\\s+]*\u8981$|^\u76EE[\\s+]*\u5F55$|"
     u"^[Dd]eclaration [Oo]f [Cc]ompeting [Ii]nterest$|^[Ii]ntroduction$"},
}};

[[noreturn]] void end_with_broken_pattern(const char* name) {
    std::fprintf(stderr, "%s\n", name);
    std::fflush(stderr);
    std::terminate();
}

using CompiledPatterns = std::array<std::unique_ptr<icu::RegexPattern>, kPatternCount>;

// Compiled once per process (the static's guard); read-only afterwards, so every thread shares
// them and makes its own matchers.
const CompiledPatterns& compiled_patterns() {
    static const CompiledPatterns patterns = [] {
        CompiledPatterns compiled;
        for (std::size_t i = 0; i < kPatternCount; ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            compiled[i].reset(icu::RegexPattern::compile(
                icu::UnicodeString(kPatternSources[i].pattern), UREGEX_UNIX_LINES, where, status));
            if (U_FAILURE(status) || !compiled[i]) {
                end_with_broken_pattern(kPatternSources[i].name);
            }
        }
        return compiled;
    }();
    return patterns;
}

std::unique_ptr<icu::RegexMatcher> matcher_for(PatternIndex which,
                                               const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_patterns()[which]->matcher(input, status));
    if (U_FAILURE(status) || !matcher) {
        end_with_broken_pattern(kPatternSources[which].name);
    }
    return matcher;
}

// Every match, left to right and not overlapping, replaced by the literal `replacement` (none of
// the replacements holds a $ or a backslash, which ICU would read as group references).
icu::UnicodeString replace_matches(PatternIndex which, const icu::UnicodeString& text,
                                   const icu::UnicodeString& replacement) {
    const auto matcher = matcher_for(which, text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = matcher->replaceAll(replacement, status);
    if (U_FAILURE(status)) {
        // Only an out-of-memory gets here; the text goes on uncleaned by this step.
        return text;
    }
    return out;
}

bool matches_anywhere(PatternIndex which, const icu::UnicodeString& line) {
    const auto matcher = matcher_for(which, line);
    UErrorCode status = U_ZERO_ERROR;
    return matcher->find(0, status) && U_SUCCESS(status);
}

bool is_white_space_at(const icu::UnicodeString& text, int32_t index) {
    return u_isUWhiteSpace(text.char32At(index)) != 0;
}

icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && is_white_space_at(text, start)) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start && is_white_space_at(text, text.moveIndex32(end, -1))) {
        end = text.moveIndex32(end, -1);
    }
    return icu::UnicodeString(text, start, end - start);
}

// A space goes when the units on both sides are outside ASCII (a surrogate is, as is the
// character it belongs to); the neighbours are read in the text before any space goes.
icu::UnicodeString without_spaces_between_non_ascii(const icu::UnicodeString& text) {
    icu::UnicodeString out;
    const int32_t length = text.length();
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = text.charAt(i);
        if (unit == u' ' && i > 0 && i + 1 < length && text.charAt(i - 1) > 0x7F &&
            text.charAt(i + 1) > 0x7F) {
            continue;
        }
        out.append(unit);
    }
    return out;
}

icu::UnicodeString cleaned(std::string_view text) {
    icu::UnicodeString out = icu::UnicodeString::fromUTF8(trim_unicode(text));
    out = replace_matches(kEmptyLine, out, icu::UnicodeString());
    out.findAndReplace(u"\uFB01", u"fi");
    out.findAndReplace(u"\uFB03", u"ffi");
    out.findAndReplace(u"\uFB02", u"fl");
    out.findAndReplace(u"\uFB00", u"ff");
    out = replace_matches(kEq, out, u"Eq.");
    out = without_spaces_between_non_ascii(out);
    out = replace_matches(kSpaces, out, u" ");
    out.findAndReplace(u"\u0002", u"-");
    out.findAndReplace(u"\u0003", u"-");
    return out;
}

std::vector<icu::UnicodeString> trimmed_lines(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> lines;
    int32_t start = 0;
    while (true) {
        const int32_t end = text.indexOf(u'\n', start);
        const int32_t stop = end < 0 ? text.length() : end;
        lines.push_back(trimmed(icu::UnicodeString(text, start, stop - start)));
        if (end < 0) {
            return lines;
        }
        start = end + 1;
    }
}

struct LineFlags {
    bool ends_with_end_punct = false;
    bool is_list_item = false;
    bool ends_with_abbreviation = false;
    bool starts_with_capital = false;
    bool is_title = false;
    bool ends_with_non_ascii = false;
};

LineFlags flags_of(const icu::UnicodeString& line) {
    LineFlags flags;
    flags.ends_with_end_punct = matches_anywhere(kEndPunct, line);
    flags.is_list_item = matches_anywhere(kItem, line);
    flags.ends_with_abbreviation = matches_anywhere(kAbbr, line);
    flags.starts_with_capital = matches_anywhere(kCapital, line);
    flags.is_title = matches_anywhere(kTitle, line);
    flags.ends_with_non_ascii = !line.isEmpty() && line.char32At(line.length() - 1) > 0x7F;
    return flags;
}

enum class Separator { None, Space, LineFeed };

// The number of a reference line: "[", ASCII digits whose value fits a signed 32-bit integer,
// "]" at the line's start.
std::optional<int64_t> reference_number(const icu::UnicodeString& line) {
    if (line.length() < 3 || line.charAt(0) != u'[') {
        return std::nullopt;
    }
    int64_t value = 0;
    int32_t i = 1;
    for (; i < line.length() && is_ascii_digit(line.charAt(i)); ++i) {
        value = value * 10 + (line.charAt(i) - u'0');
        if (value > INT32_MAX) {
            return std::nullopt;
        }
    }
    if (i == 1 || i >= line.length() || line.charAt(i) != u']') {
        return std::nullopt;
    }
    return value;
}

std::vector<Separator> separators_of(const std::vector<icu::UnicodeString>& lines) {
    const std::size_t count = lines.size();
    std::vector<LineFlags> flags;
    flags.reserve(count);
    for (const auto& line : lines) {
        flags.push_back(flags_of(line));
    }
    std::vector<Separator> after(count - 1, Separator::Space);

    // Sentence ends break, unless an abbreviation only looks like one; list items start lines;
    // lines of Chinese text join directly.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const LineFlags& line = flags[i];
        const bool next_is_item = flags[i + 1].is_list_item;
        if (line.ends_with_end_punct) {
            after[i] = line.ends_with_abbreviation && !next_is_item ? Separator::Space
                                                                    : Separator::LineFeed;
        } else if (next_is_item) {
            after[i] = Separator::LineFeed;
        } else if (line.ends_with_non_ascii) {
            after[i] = Separator::None;
        } else {
            after[i] = Separator::Space;
        }
    }

    // Section titles stand on lines of their own.
    if (flags[0].is_title) {
        after[0] = Separator::LineFeed;
    }
    for (std::size_t i = 1; i < count; ++i) {
        if (flags[i].is_title) {
            after[i - 1] = Separator::LineFeed;
            if (i + 1 < count) {
                after[i] = Separator::LineFeed;
            }
        }
    }

    // A list item that runs on over joined lines ends before the next line that starts with a
    // capital.
    for (std::size_t i = 0; i < count; ++i) {
        if (!flags[i].is_list_item) {
            continue;
        }
        std::size_t j = i + 1;
        while (j < count && !flags[j].starts_with_capital) {
            ++j;
        }
        if (j == count) {
            continue;
        }
        bool ends_here = true;
        for (std::size_t k = i + 1; k <= j && ends_here; ++k) {
            ends_here = !flags[k].is_list_item;
        }
        for (std::size_t k = i; k < j && ends_here; ++k) {
            ends_here = after[k] == Separator::Space;
        }
        if (ends_here) {
            after[j - 1] = Separator::LineFeed;
        }
    }

    // A reference entry broken over lines is joined up to the line before the next entry.
    std::optional<std::size_t> previous_line;
    int64_t previous_number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto number = reference_number(lines[i]);
        if (!number) {
            continue;
        }
        if (previous_line && *number == previous_number + 1 && i - *previous_line < 9) {
            for (std::size_t k = *previous_line; k + 1 < i; ++k) {
                after[k] = Separator::Space;
            }
        }
        previous_line = i;
        previous_number = *number;
    }
    return after;
}

std::string to_utf8_string(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string reflow_paragraphs(std::string_view text) {
    // ICU would read a malformed sequence as U+FFFD; such a text is not touched at all.
    if (!is_valid_utf8(text)) {
        return std::string(text);
    }
    const icu::UnicodeString clean = cleaned(text);
    const std::vector<icu::UnicodeString> lines = trimmed_lines(clean);
    for (const auto& line : lines) {
        if (line.isEmpty()) {
            return std::string(text);
        }
    }
    if (lines.size() == 1) {
        return to_utf8_string(clean);
    }
    const std::vector<Separator> after = separators_of(lines);
    icu::UnicodeString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.append(lines[i]);
        if (i < after.size()) {
            if (after[i] == Separator::Space) {
                out.append(u' ');
            } else if (after[i] == Separator::LineFeed) {
                out.append(u'\n');
            }
        }
    }
    return to_utf8_string(out);
}

}  // namespace qm
