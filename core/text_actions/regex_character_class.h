#pragma once
// The class pass of the replace actions' dialect: the first rewrite of every replace pattern.
//
// .NET reads bracketed classes, a few character escapes and (under the ECMAScript option) the
// class escapes, word boundaries and case-insensitive letters differently from the engines. The
// pass walks the pattern once and writes those constructs in the form the later stages and the
// engines read: classes as `[[...]]` with every member character a code-point escape (class
// subtraction as `--`), `\0`, octal, `\a`, `\c`, `\e`, `\u` and `\x` as code-point escapes, and the
// ECMAScript meanings spelled out. Every other byte is copied as it is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_actions/regex_mask.h"
#include "core/text_actions/regex_messages.h"
#include "core/util/expected.h"

namespace qm {

inline constexpr RegexMessage kCharacterClassInvalid{
    "正则字符类无效，已停止替换。", "The character class is invalid; nothing was replaced."};

// One element of a class, or the character of one escape, read at some offset of a pattern:
// a character (with whether it may start a range) or a ready piece of class text (a nested
// class or a property escape). `end` is the offset just past it.
struct ClassAtom {
    enum class Kind { Character, Fragment };
    Kind kind = Kind::Character;
    char32_t character = 0;
    bool may_start_range = false;
    std::string fragment;
    std::size_t end = 0;
};

// Reads the element at `position`: a plain character, or a backslash escape read by .NET's rules
// for classes (`ecmascript` selects ECMAScript's octal and class escapes, and lets an unknown
// escaped letter stand for itself instead of failing). Fails with kCharacterClassInvalid at the
// end of the pattern, on a malformed `\x`, `\u` or `\c`, a surrogate `\u`, a `\p` or `\P`
// without an accepted `{name}`, or (without `ecmascript`) an escaped word character with no
// meaning.
Expected<ClassAtom, std::string> parse_class_atom(std::string_view pattern, std::size_t position,
                                                  bool ecmascript);

// The value of exactly `digits` hexadecimal digits at `position`, else kCharacterClassInvalid.
Expected<std::uint32_t, std::string> read_hex_escape(std::string_view pattern, std::size_t position,
                                                     std::size_t digits);

// Writes the opening of a class read without ECMAScript, `[[` or `[[^`, for the `[` at
// `position`; returns the offset just past the `[` and its `^`.
std::size_t open_net_class(std::string_view pattern, std::size_t position, std::string& out);

// Whether an escaped `c` is a word character: a letter, non-spacing mark, decimal digit,
// connector punctuation, or the zero-width non-joiner or joiner.
bool is_word_escape_char(char32_t c);

// Whether `\p{name}` inside a class names something the engines resolve: one of the general
// categories (as written: `L`, `Lu`, ..., `Cn`) or a name beginning with `Is` (a block).
bool is_category_name(std::string_view name);

// The pattern with its classes and escapes rewritten (see the top of this file), reading
// IgnoreCase, IgnorePatternWhitespace, ECMAScript and CultureInvariant of `options`. Fails with
// the first error: kCharacterClassInvalid for a malformed class, escape or group opening, or the
// errors of build_ecmascript_class. Keeps no state between calls.
Expected<std::string, std::string> translate_character_classes(std::string_view pattern,
                                                               RegexOptions options);

}  // namespace qm
