/*
 * Answers set and case questions about code points from ICU data, with sets held as ascending,
 * disjoint ranges that include both ends. Property and word sets are read out of ICU sets,
 * membership is a binary search, and case closing adds the variants of the characters a set
 * already holds. The variant table is built with fold_regex_case, the same folding that callers
 * compare by, so a closed set and a folded comparison agree. The word set and the variant table
 * are function-local statics, built on first use and only read afterwards.
 */
#include "core/text_actions/regex_code_points.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/text_actions/regex_character_class.h"

namespace qm {
namespace {

constexpr char32_t kCodePointsMax = 0x10FFFF;

// ICU gives a set's ranges in ascending order, disjoint and with both ends included. That is the
// form the binary search in code_point_ranges_contain needs, so nothing is sorted here.
CodePointRanges code_point_ranges_of_set(const icu::UnicodeSet& set) {
    CodePointRanges ranges;
    ranges.reserve(static_cast<std::size_t>(set.getRangeCount()));
    for (int32_t i = 0; i < set.getRangeCount(); ++i) {
        ranges.push_back({static_cast<char32_t>(set.getRangeStart(i)),
                          static_cast<char32_t>(set.getRangeEnd(i))});
    }
    return ranges;
}

// Simple case folding splits the code points into classes of characters that fold to the same
// character. Only classes of two or more members change a set when it is closed over case, so
// only their members are kept: `cased` lists each of them (ascending) with its class.
struct CodePointCaseClasses {
    std::vector<std::pair<char32_t, std::size_t>> cased;
    std::vector<std::vector<char32_t>> classes;
};

// Only characters that change under folding enter the map, so a character without variants gets no
// class. For example `K` (U+004B) and U+212A both fold to `k` (U+006B), which gives the class
// {004B, 006B, 212A}. A character has one folding, so it belongs to at most one class.
CodePointCaseClasses build_code_point_case_classes() {
    std::map<char32_t, std::vector<char32_t>> by_fold;
    for (char32_t c = 0; c <= kCodePointsMax; ++c) {
        const char32_t folded = fold_regex_case(c);
        if (folded != c) {
            by_fold[folded].push_back(c);
        }
    }
    CodePointCaseClasses tables;
    for (auto& [folded, members] : by_fold) {
        // Folding is idempotent, so the folded character is a member that folds to itself.
        members.push_back(folded);
        std::sort(members.begin(), members.end());
        const std::size_t index = tables.classes.size();
        for (const char32_t member : members) {
            tables.cased.emplace_back(member, index);
        }
        tables.classes.push_back(std::move(members));
    }
    std::sort(tables.cased.begin(), tables.cased.end());
    return tables;
}

const CodePointCaseClasses& code_point_case_classes() {
    static const CodePointCaseClasses tables = build_code_point_case_classes();
    return tables;
}

// Sorts the ranges and merges those that overlap or touch.
CodePointRanges normalized_code_point_ranges(CodePointRanges ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const CodePointRange& a, const CodePointRange& b) { return a.first < b.first; });
    CodePointRanges merged;
    for (const CodePointRange& range : ranges) {
        // The `+ 1` joins neighbours: a-c and d-f become a-f. It cannot wrap, because code points
        // end far below the 32-bit limit. The larger end is kept since a range may lie inside the
        // one before it, as b-c does in a-z.
        if (!merged.empty() && range.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

}  // namespace

bool code_point_ranges_contain(const CodePointRanges& ranges, char32_t c) {
    // The first range that starts after `c`; the one before it is the only candidate.
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), c,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    // When `after` is the first range, no range starts at or before `c` (or there are no ranges at
    // all), and there is nothing to step back to.
    return after != ranges.begin() && std::prev(after)->last >= c;
}

const CodePointRanges& regex_word_characters() {
    static const CodePointRanges ranges = [] {
        icu::UnicodeSet set;
        UErrorCode status = U_ZERO_ERROR;
        set.applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK,
                                  U_GC_L_MASK | U_GC_MN_MASK | U_GC_ND_MASK | U_GC_PC_MASK, status);
        return code_point_ranges_of_set(set);
    }();
    return ranges;
}

bool is_regex_word_character(char32_t c) {
    return code_point_ranges_contain(regex_word_characters(), c);
}

char32_t fold_regex_case(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// Expects sorted, disjoint ranges, because membership is tested by binary search. One member found
// in the set marks its whole class, and the rest of that class is then skipped: `k` alone brings
// in `K` and U+212A. A set without cased characters comes back unchanged.
CodePointRanges case_closed_ranges(const CodePointRanges& ranges) {
    const CodePointCaseClasses& tables = code_point_case_classes();
    std::vector<bool> met(tables.classes.size(), false);
    bool any = false;
    for (const auto& [member, index] : tables.cased) {
        if (!met[index] && code_point_ranges_contain(ranges, member)) {
            met[index] = true;
            any = true;
        }
    }
    if (!any) {
        return ranges;
    }
    CodePointRanges closed = ranges;
    for (std::size_t index = 0; index < met.size(); ++index) {
        if (met[index]) {
            for (const char32_t member : tables.classes[index]) {
                // Members the set already held are added again; the normalization below merges
                // these duplicates.
                closed.push_back({member, member});
            }
        }
    }
    return normalized_code_point_ranges(std::move(closed));
}

Expected<CodePointRanges, std::string> regex_property_ranges(std::string_view name) {
    // The name is checked first because ICU matches property names loosely and would also take
    // spellings that the dialect does not have.
    if (!is_category_name(name)) {
        return std::unexpected(std::string(u_errorName(U_ILLEGAL_ARGUMENT_ERROR)));
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set;
    if (name.starts_with("Is")) {
        set.applyPropertyAlias("Block", icu::UnicodeString::fromUTF8(name.substr(2)), status);
    } else {
        set.applyPropertyAlias("General_Category", icu::UnicodeString::fromUTF8(name), status);
    }
    if (U_FAILURE(status)) {
        return std::unexpected(std::string(u_errorName(status)));
    }
    return code_point_ranges_of_set(set);
}

}  // namespace qm
