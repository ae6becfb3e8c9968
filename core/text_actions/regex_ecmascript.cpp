/*
 * Builds pattern text in which case variants are written out, so that a case-sensitive group can
 * match without regard to case. ICU's case mappings feed one table of case groups, which the
 * single-character builder and the class builder both read. The class builder writes its elements
 * as text and, when case is ignored, gathers the same elements in a set of code points; that set
 * decides which case groups are added and is not itself written. A property or set text that
 * cannot be resolved ends the class with an error text instead of a partial class.
 */
#include "core/text_actions/regex_ecmascript.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "core/text_actions/regex_code_points.h"
#include "core/text_actions/regex_mask.h"
#include "core/text_actions/regex_messages.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr RegexMessage kEmptyClass{
    "正则字符类无法转换，已停止替换。",
    "The character class cannot be converted; nothing was replaced."};

constexpr char32_t kCapitalIWithDot = 0x130;

// The full default (root locale) case mapping of one character, as UTF-16.
std::u16string full_case_mapping(char32_t c, bool upper) {
    char16_t source[2];
    int32_t source_length = 1;
    if (c > 0xFFFF) {
        source[0] = high_surrogate_of(c);
        source[1] = low_surrogate_of(c);
        source_length = 2;
    } else {
        source[0] = static_cast<char16_t>(c);
    }
    // No character maps to more than three characters of at most two units each.
    char16_t mapped[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = upper ? u_strToUpper(mapped, 8, source, source_length, "", &status)
                                 : u_strToLower(mapped, 8, source, source_length, "", &status);
    // On failure the character maps to itself, which the callers read as having no case variant.
    if (U_FAILURE(status)) {
        return std::u16string(source, source + source_length);
    }
    return std::u16string(mapped, mapped + length);
}

// The one character of a UTF-16 text, none when it holds another number of characters.
std::optional<char32_t> single_character(const std::u16string& text) {
    // A lone surrogate is not a character and falls through to none, as do empty and longer texts.
    if (text.size() == 1 && !is_surrogate(text[0])) {
        return text[0];
    }
    if (text.size() == 2 && is_high_surrogate(text[0]) && is_low_surrogate(text[1])) {
        return combine_surrogates(text[0], text[1]);
    }
    return std::nullopt;
}

// Walks the code points upward and files each under its lower-case mapping. For example 0x41 (A)
// maps to 0x61, which creates the group 0x61 holding 0x61, 0x41. Final sigma, U+03C2, is its own
// lower case and is skipped, so it does not join the group of U+03C3 and U+03A3.
std::map<char32_t, std::vector<char32_t>> build_case_groups() {
    std::map<char32_t, std::vector<char32_t>> groups;
    // The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop.
    for (char32_t j = 0; j <= 0xFFFF; ++j) {
        if (is_surrogate(j)) {
            continue;
        }
        const auto lower = single_character(full_case_mapping(j, false));
        if (!lower || *lower == j) {
            continue;
        }
        // The key is put in just once, when its group is created. It cannot come in again as j,
        // since a character that is its own lower case was skipped above.
        auto [group, inserted] = groups.try_emplace(*lower);
        if (inserted) {
            group->second.push_back(*lower);
        }
        group->second.push_back(j);
    }
    return groups;
}

// The property look-up's failure, naming the escape it could not resolve.
std::string icu_error_text(std::string_view what, std::string_view reason) {
    std::string detail(what);
    detail += process_ui_text("（", " (");
    detail += reason;
    return regex_message_with({"正则字符类无法解析：", "The character class cannot be read: "},
                              detail, {"），已停止替换。", "); nothing was replaced."});
}

// The code points of one fragment (see EcmaClassItem).
Expected<icu::UnicodeSet, std::string> fragment_set(std::string_view fragment) {
    icu::UnicodeSet set;
    // The shortest property escape has five bytes, as in \p{L}. For \p{Lu}, six bytes long, the
    // name passed on is the two bytes from offset 3.
    if (fragment.size() > 4 && fragment[0] == '\\' && (fragment[1] == 'p' || fragment[1] == 'P') &&
        fragment[2] == '{' && fragment.back() == '}') {
        const auto ranges = regex_property_ranges(fragment.substr(3, fragment.size() - 4));
        if (!ranges) {
            return std::unexpected(icu_error_text(fragment, ranges.error()));
        }
        for (const CodePointRange& range : *ranges) {
            set.add(static_cast<UChar32>(range.first), static_cast<UChar32>(range.last));
        }
        // The look-up gives the ranges of the positive property; \P is their complement over the
        // whole code point range.
        if (fragment[1] == 'P') {
            set.complement();
        }
        return set;
    }
    // The ECMAScript class texts, which the set syntax reads as the engines do.
    UErrorCode status = U_ZERO_ERROR;
    set.applyPattern(icu::UnicodeString::fromUTF8(fragment), status);
    if (U_FAILURE(status)) {
        return std::unexpected(icu_error_text(fragment, u_errorName(status)));
    }
    return set;
}

}  // namespace

// The views point at string literals, so they stay valid for the life of the program. The range
// \x{9}-\x{d} runs from tab to carriage return.
std::optional<std::string_view> ecmascript_class_text(char escape) {
    switch (escape) {
        case 'd':
            return "[0-9]";
        case 'D':
            return "[^0-9]";
        case 's':
            return "[\\x{9}-\\x{d}\\x{20}]";
        case 'S':
            return "[^\\x{9}-\\x{d}\\x{20}]";
        case 'w':
            return "[A-Za-z0-9_\\x{130}]";
        case 'W':
            return "[^A-Za-z0-9_\\x{130}]";
        default:
            return std::nullopt;
    }
}

const std::map<char32_t, std::vector<char32_t>>& ecmascript_case_groups() {
    static const std::map<char32_t, std::vector<char32_t>> groups = build_case_groups();
    return groups;
}

bool ecmascript_has_case_variant(char32_t c) {
    const auto is_itself = [c](const std::u16string& mapped) {
        const auto single = single_character(mapped);
        return single && *single == c;
    };
    // Both directions are needed: K changes only when lowered and k only when raised. A mapping to
    // several characters also counts as a variant, as with the sharp s, whose upper case is SS.
    return !is_itself(full_case_mapping(c, false)) || !is_itself(full_case_mapping(c, true));
}

std::string ecmascript_case_class(char32_t c, bool culture_invariant) {
    std::string text = "(?-i:[";
    if (!culture_invariant && (c == 'I' || c == 'i' || c == kCapitalIWithDot)) {
        text += kTurkishISet;
    } else {
        // For K the key is k and the result is (?-i:[\x{6b}\x{4b}\x{212a}]). When U+0130 comes
        // here under culture invariance its mapping is two characters, so the key is U+0130
        // itself, no group is found and it is written alone.
        const char32_t key = single_character(full_case_mapping(c, false)).value_or(c);
        const auto& groups = ecmascript_case_groups();
        const auto group = groups.find(key);
        if (group == groups.end()) {
            append_code_point_escape(text, c);
        } else {
            for (const char32_t member : group->second) {
                append_code_point_escape(text, member);
            }
        }
    }
    text += "])";
    return text;
}

// Case variants are worked out from the elements before negation, so a negated class shuts out the
// variants as well. With case ignored, the range a to c gives \x{61}-\x{63} followed by the three
// groups \x{61}\x{41}, \x{62}\x{42} and \x{63}\x{43}; the repeated members do no harm in a class.
Expected<std::string, std::string> build_ecmascript_class(const std::vector<EcmaClassItem>& items,
                                                          bool negated, bool ignore_case,
                                                          bool culture_invariant) {
    if (items.empty()) {
        return std::string("[\\s\\S]");
    }
    std::string elements;
    icu::UnicodeSet set;
    for (const EcmaClassItem& item : items) {
        switch (item.kind) {
            case EcmaClassItem::Kind::Character:
                append_code_point_escape(elements, item.first);
                set.add(static_cast<UChar32>(item.first));
                break;
            case EcmaClassItem::Kind::Range:
                append_code_point_escape(elements, item.first);
                elements += '-';
                append_code_point_escape(elements, item.last);
                set.add(static_cast<UChar32>(item.first), static_cast<UChar32>(item.last));
                break;
            case EcmaClassItem::Kind::Fragment:
                elements += item.fragment;
                // The fragment is resolved just for the case groups. Without ignore_case its text
                // goes through unread, so an unknown property name raises no error here.
                if (ignore_case) {
                    auto members = fragment_set(item.fragment);
                    if (!members) {
                        return std::unexpected(std::move(members.error()));
                    }
                    set.addAll(*members);
                }
                break;
        }
    }
    if (ignore_case) {
        if (set.isEmpty()) {
            return std::unexpected(kEmptyClass.text());
        }
        // The table is an ordered map, so the same items give the same text. One member in the set
        // is enough to add its whole group.
        for (const auto& [key, members] : ecmascript_case_groups()) {
            bool meets = false;
            for (const char32_t member : members) {
                if (set.contains(static_cast<UChar32>(member))) {
                    meets = true;
                    break;
                }
            }
            if (meets) {
                for (const char32_t member : members) {
                    append_code_point_escape(elements, member);
                }
            }
        }
        if (!culture_invariant && (set.contains('I') || set.contains('i') ||
                                   set.contains(static_cast<UChar32>(kCapitalIWithDot)))) {
            elements += kTurkishISet;
        }
    }
    std::string text = "[";
    if (negated) {
        text += '^';
    }
    text += elements;
    text += ']';
    return text;
}

}  // namespace qm
