#pragma once
// The pattern scanner of the replace actions' regular-expression dialect, and the small pieces of
// the dialect that every later stage shares: the option bits, the group-name test, the split of
// a balancing name, inline option groups and group numbers written as digits.
//
// Patterns are written in .NET syntax. The backtracking engine's parser knows neither .NET's
// group names (Unicode names, numeric names, balancing pairs `open-close`), nor its rule for
// telling a back-reference from an octal escape, nor conditionals that test a group. The scanner
// walks the pattern once and hides exactly those constructs behind placeholder groups that the
// parser accepts, with side tables saying what each placeholder stands for; every other byte is
// copied as it is. All offsets are byte offsets into the UTF-8 pattern.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/expected.h"

namespace qm {

// The dialect's option bits, with the values of the .NET options. Stored actions carry them as
// one integer, so they are plain bits rather than an enumeration.
using RegexOptions = std::uint32_t;
inline constexpr RegexOptions kRegexIgnoreCase = 1;
inline constexpr RegexOptions kRegexMultiline = 2;
inline constexpr RegexOptions kRegexExplicitCapture = 4;
inline constexpr RegexOptions kRegexCompiled = 8;
inline constexpr RegexOptions kRegexSingleline = 16;
inline constexpr RegexOptions kRegexIgnorePatternWhitespace = 32;
inline constexpr RegexOptions kRegexRightToLeft = 64;
inline constexpr RegexOptions kRegexEcmaScript = 256;
inline constexpr RegexOptions kRegexCultureInvariant = 512;
inline constexpr RegexOptions kRegexNonBacktracking = 1024;
// Every bit above and nothing else.
inline constexpr RegexOptions kRegexAcceptedOptions = 0x77F;

// The start of every group name the dialect generates; callers extend it with "X"s until it
// occurs nowhere in the pattern, so generated names never clash with the user's.
inline constexpr std::string_view kRegexReferencePrefix = "StowLarkRef";

// Appends the code-point escape of `value`: `\x{`, the value in lower-case hexadecimal without
// leading zeros, `}` (`\x{41}`, `\x{1f600}`). Every character the dialect writes for the engines
// itself takes this form.
void append_code_point_escape(std::string& out, std::uint32_t value);

// Whether `name` may name a group: a letter, non-spacing mark or connector punctuation followed
// by letters, non-spacing marks, decimal digits and connector punctuation (Unicode general
// categories L, Mn, Nd, Pc), or a non-empty run of ASCII digits. Text that is not valid UTF-8 is
// no name.
bool is_valid_group_name(std::string_view name);

// A balancing name `own-other` split at its first '-': `own` empty or a valid name, `other` a
// non-empty valid name. None when `name` has no '-' or either part fails.
struct BalancingName {
    std::string_view own;
    std::string_view other;
};
std::optional<BalancingName> split_balancing_name(std::string_view name);

// An inline option group `(?imnsx-imnsx)` or `(?imnsx-imnsx:` at `position` (which holds the
// '('): `end` is the offset just past the ')' or ':', `comment_mode` the '#'-comment mode after
// it (`x` turns it on, `x` after '-' off, otherwise `comment_mode` as given) and `scoped` whether
// it ended with ':' (options for that group) rather than ')' (options for the rest of the
// enclosing group). None when the text there is no option group: another character after the
// '?', the end of the text, or no option letter at all.
struct InlineOptions {
    std::size_t end = 0;
    bool comment_mode = false;
    bool scoped = false;
};
std::optional<InlineOptions> parse_inline_options(std::string_view pattern, std::size_t position,
                                                  bool comment_mode);

// A group number written as digits: a signed 32-bit decimal, an optional leading '+' or '-'
// allowed. An empty text, a sign alone, any other character or an overflow fails with
// "捕获组编号超过范围，已停止替换。".
Expected<std::int32_t, std::string> parse_group_number(std::string_view digits);

// For the second pass: where each group number's earliest opening parenthesis stands (group 0
// at offset 0), and one more than the largest number, capped at 2147483647.
struct GroupPositions {
    std::map<std::uint64_t, std::size_t> positions;
    std::uint64_t capture_top = 0;
};

enum class PatternReferenceKind { BackReference = 0, ConditionReference = 1 };

// What the N-th placeholder (prefix + N) stands for: a back-reference or the group test of a
// conditional, by the group name or the decimal number as written.
struct PatternReference {
    PatternReferenceKind kind = PatternReferenceKind::BackReference;
    std::string text;
    bool operator==(const PatternReference&) const = default;
};

// A capturing group: its name as written (for a balancing pair the part before '-'), none for
// an unnamed group, and the offset of its '('.
struct CaptureSite {
    std::optional<std::string> name;
    std::size_t position = 0;
    bool operator==(const CaptureSite&) const = default;
};

struct MaskedPattern {
    std::string text;
    std::vector<PatternReference> references;
    // In the order of the groups' opening parentheses.
    std::vector<CaptureSite> capture_sites;
    // Generated name (prefix + "Group" + K) -> the group's name text as written, a balancing
    // pair's whole `own-other` included.
    std::unordered_map<std::string, std::string> group_names;
};

// Scans `pattern` once from left to right. `options` supplies IgnorePatternWhitespace (the
// starting comment mode), ExplicitCapture (unnamed groups capture nothing) and ECMAScript (its
// rules for numbered escapes). Without `group_positions` (the first pass) every numbered escape
// is a back-reference; with them (the second pass) each one is settled as a back-reference or an
// octal character. Fails with the first error's message; keeps no state between calls.
Expected<MaskedPattern, std::string> mask_pattern(
    std::string_view pattern, std::string_view prefix, RegexOptions options,
    const std::optional<GroupPositions>& group_positions = std::nullopt);

}  // namespace qm
