/*
 * Tests the JSON reader in two ways: against nlohmann's own parser on thousands of random texts,
 * and against tables of exact values and messages. For the first, Corpus makes the texts,
 * reference_reading works out the expected verdict and values, and same_json compares results more
 * strictly than == does. The tables then fix what the comparison leaves open: error wording, line
 * and column, the treatment of repeated keys and the depth bound. The corpus draws on one
 * generator with a fixed seed, so adding, removing or reordering a draw changes the texts made
 * after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {
namespace {

using namespace std::string_literals;

// Whether two values are the same down to their number kinds, the sign of a zero and the
// order of object members.
bool same_json(const Json& a, const Json& b) {
    // The kinds are compared first because nlohmann's == converts between numbers: an unsigned 1
    // equals a floating-point 1.0 there, but must not here.
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
        case Json::value_t::number_float:
            // Comparing bits tells 0.0 from -0.0, which == treats as equal.
            return std::bit_cast<std::uint64_t>(a.get<double>()) ==
                   std::bit_cast<std::uint64_t>(b.get<double>());
        case Json::value_t::array: {
            const auto& x = a.get_ref<const Json::array_t&>();
            const auto& y = b.get_ref<const Json::array_t&>();
            // The sizes must match before the loop, which indexes both arrays by the length of the
            // first.
            if (x.size() != y.size()) {
                return false;
            }
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!same_json(x[i], y[i])) {
                    return false;
                }
            }
            return true;
        }
        case Json::value_t::object: {
            const auto& x = a.get_ref<const Json::object_t&>();
            const auto& y = b.get_ref<const Json::object_t&>();
            // Passing both ends makes objects of different sizes unequal. Members are compared
            // pairwise in stored order, so the same members in another order count as different.
            return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                              [](const auto& m, const auto& n) {
                                  return m.first == n.first && same_json(m.second, n.second);
                              });
        }
        // Null, booleans, strings and integers are left. Their kinds already agree, so == makes no
        // conversion here.
        default:
            return a == b;
    }
}

// The text with every byte outside printable ASCII shown as \xNN, for failure messages.
std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // A plain char may be signed; without the cast a byte such as 0xE4 could turn negative and
        // index outside the digit table.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so that a backslash in the output is the start of
        // an escape and not a byte of the text.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

// Checks that an error message ends by naming a line and column that exist in the text (the
// column may stand one past the line's last byte, where the text or line ended too early).
void expect_names_a_place(std::string_view text, const std::string& message) {
    // The pattern is tied to the end of the message, since a quoted piece of the input earlier in
    // it could look like a place.
    static const std::regex kPlace(" at line ([0-9]+), column ([0-9]+)$");
    std::smatch match;
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // check.
    ASSERT_TRUE(std::regex_search(message, match, kPlace)) << printable(text) << " -> " << message;
    const std::size_t line = std::stoul(match[1]);
    const std::size_t column = std::stoul(match[2]);
    std::size_t line_start = 0;
    for (std::size_t i = 1; i < line; ++i) {
        line_start = text.find('\n', line_start);
        ASSERT_NE(line_start, std::string_view::npos) << printable(text) << " -> " << message;
        ++line_start;
    }
    // On the last line find returns npos, the largest value, so the minimum becomes the end of the
    // text.
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    EXPECT_GE(column, 1u);
    // For "nul" the line has three bytes and column 4 is still allowed, the place where the fourth
    // letter was expected.
    EXPECT_LE(column, line_end - line_start + 1) << printable(text) << " -> " << message;
}

// Random JSON texts, valid ones and damaged ones, that exercise every rule of the grammar.
class Corpus {
public:
    explicit Corpus(std::uint64_t seed) : random_(seed) {}

    // Being made here does not mean that a text is accepted: number and string sometimes draw edge
    // cases such as 1e400 or a lone surrogate. The verdict has to come from reference_reading.
    std::string valid_text() {
        std::string out;
        white_space(out);
        value(out, 0);
        white_space(out);
        return out;
    }

    // A valid text damaged once or twice: cut short, a byte changed, inserted, dropped, or a
    // piece repeated.
    std::string damaged_text() {
        std::string text = valid_text();
        const int damages = 1 + below(2);
        for (int i = 0; i < damages; ++i) {
            // The place may equal the size, meaning just past the last byte, so changing and
            // dropping a byte check for it first. The added 1 also keeps the argument of below at
            // 1 or more when the first damage has emptied the text.
            const std::size_t at = below(static_cast<int>(text.size()) + 1);
            switch (below(5)) {
                case 0:
                    text.resize(at);
                    break;
                case 1:
                    if (at < text.size()) {
                        text[at] = interesting_byte();
                    }
                    break;
                case 2:
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), interesting_byte());
                    break;
                case 3:
                    if (at < text.size()) {
                        text.erase(at, 1);
                    }
                    break;
                // Repeats a piece in front of itself: in [1,2], place 1 and length 2 give [1,1,2].
                // substr makes a copy first, so the insertion does not read from the string it is
                // changing. The length may be 0, which leaves the text as it was.
                default: {
                    const std::size_t length = below(static_cast<int>(text.size() - at) + 1);
                    text.insert(at, text.substr(at, length));
                    break;
                }
            }
        }
        return text;
    }

    // A few tokens, valid and broken, strung together in any order.
    std::string token_soup() {
        // Whole tokens in a random order reach errors of structure, such as a comma before any
        // value, that damage to single bytes seldom makes.
        static const char* const kTokens[] = {
            "{",     "}",    "[",   "]",   ",",     ":",   "\"a\"",        "\"b\"", "1",    "-",
            "0",     "01",   "-0",  "1.5", ".5",    "1.",  "e5",           "E-",    "true", "tru",
            "false", "null", "nul", "NaN", "\"\\u", "\\",  "\xEF\xBB\xBF", " ",     "\n",   "\t",
            "\r",    "\f",   "\v",  "\0",  "\"",    "'a'", "/*c*/",        "//",
        };
        std::string out;
        const int count = 1 + below(6);
        for (int i = 0; i < count; ++i) {
            const char* token = kTokens[below(std::size(kTokens))];
            // As a C string the NUL token looks empty, so it is recognised by its first character
            // and replaced by a string that holds one NUL byte.
            out += token[0] == '\0' ? "\0"s : std::string(token);
        }
        return out;
    }

private:
    // Gives 0 to n - 1, both included, so n must be at least 1. The standard leaves the
    // distribution's algorithm open, so another standard library may draw other texts from the
    // same seed.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(int percent) { return below(100) < percent; }

    char interesting_byte() {
        // Bytes that mean something to the grammar or to UTF-8: quotes, brackets, number
        // characters, letters of the literals, and lead and continuation bytes. A random byte
        // would seldom hit one.
        static constexpr char kBytes[] =
            "\"\\{}[],:0-+.eE tfn\n\x01\x7F\x80\xBF\xC3\xE4\xED\xF0\xFF";
        if (chance(20)) {
            return static_cast<char>(below(256));
        }
        if (chance(5)) {
            return '\0';
        }
        // sizeof counts the closing NUL of the array, so one is taken off. NUL itself is drawn
        // separately above.
        return kBytes[below(sizeof kBytes - 1)];
    }

    void white_space(std::string& out) {
        // Three of the eight choices are empty, so tokens often stand side by side.
        static const char* const kSpaces[] = {"", "", "", " ", "\n", "\t", "\r\n  ", " \t"};
        out += kSpaces[below(std::size(kSpaces))];
    }

    void value(std::string& out, int depth) {
        // Kinds 5 to 7 are containers. From depth 4 on only kinds 0 to 4 can be drawn, which ends
        // the recursion and limits a text to four nested containers, far below the reader's own
        // bound.
        const int kind = below(depth < 4 ? 8 : 5);
        switch (kind) {
            case 0:
                out += "null";
                break;
            case 1:
                out += chance(50) ? "true" : "false";
                break;
            case 2:
                number(out);
                break;
            // Strings take two of the kinds, and objects take two as well through the default
            // branch, so both come up more often than the others.
            case 3:
            case 4:
                string(out);
                break;
            case 5:
                out += '[';
                // The count of 0 to 4 elements is drawn once, in the loop's initialiser. Drawn in
                // the condition it would change on each pass.
                for (int i = 0, n = below(5); i < n; ++i) {
                    if (i > 0) {
                        out += ',';
                    }
                    white_space(out);
                    value(out, depth + 1);
                    white_space(out);
                }
                out += ']';
                break;
            default:
                out += '{';
                // Written before the loop so that an object without members can still hold white
                // space.
                white_space(out);
                for (int i = 0, n = below(5); i < n; ++i) {
                    if (i > 0) {
                        out += ',';
                        white_space(out);
                    }
                    key(out);
                    white_space(out);
                    out += ':';
                    white_space(out);
                    value(out, depth + 1);
                    white_space(out);
                }
                out += '}';
                break;
        }
    }

    // Few names, so that an object often repeats one; "k1" and "k\u0031" are the same key.
    void key(std::string& out) {
        static const char* const kKeys[] = {
            "\"id\"",           "\"k1\"",    "\"k\\u0031\"", "\"\"",     "\"q\\\"\"",
            "\"\xE4\xB8\xAD\"", "\"title\"", "\"Kind\"",     "\"kind\"", "\"longer key\""};
        // Most keys come from the short list, which is what makes repeats frequent enough for the
        // duplicate checks. The rest are random strings, to exercise decoding in keys too.
        out += chance(15) ? random_string() : kKeys[below(std::size(kKeys))];
    }

    void number(std::string& out) {
        // Literals on both sides of a limit. 1e400 overflows a double while 1e-400 shrinks to
        // zero; 2.4e-324 and 2.5e-324 lie either side of half the smallest double, so one rounds
        // to zero and the other up to it; 9223372036854775807 and 18446744073709551615 are the
        // largest signed and unsigned 64-bit values.
        static const char* const kEdges[] = {
            "0",
            "-0",
            "-0.0",
            "0e0",
            "0E+999999",
            "1e400",
            "-1e400",
            "1e-400",
            "0.1e-400",
            "-1e-400",
            "1e-310",
            "4.9e-324",
            "2.4e-324",
            "2.5e-324",
            "1.7976931348623157e308",
            "1.7976931348623159e308",
            "2.2250738585072011e-308",
            "9223372036854775807",
            "-9223372036854775808",
            "-9223372036854775809",
            "18446744073709551615",
            "18446744073709551616",
            "99999999999999999999",
            "-99999999999999999999",
            "100000000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "00000000000000000000000000000000000000000000000000000000000",
            "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000001"
            "e-300",
            "1E2",
            "1e+2",
            "1.25",
            "123456789012345678901234567890e-10",
        };
        if (chance(30)) {
            out += kEdges[below(std::size(kEdges))];
            return;
        }
        if (chance(30)) {
            out += '-';
        }
        // Usually 1 to 6 digits, otherwise up to 22. The largest unsigned 64-bit value has 20, so
        // some literals must be read as floating point.
        const int digits = 1 + below(chance(80) ? 6 : 22);
        // A single digit may be 0, but a longer number starts with 1 to 9 because JSON forbids
        // leading zeros.
        out += digits == 1 ? static_cast<char>('0' + below(10)) : static_cast<char>('1' + below(9));
        for (int i = 1; i < digits; ++i) {
            out += static_cast<char>('0' + below(10));
        }
        if (chance(30)) {
            out += '.';
            for (int i = 0, n = 1 + below(18); i < n; ++i) {
                out += static_cast<char>('0' + below(10));
            }
        }
        if (chance(25)) {
            out += chance(50) ? 'e' : 'E';
            // 0 writes no sign, 1 a plus and 2 a minus.
            const int sign = below(3);
            if (sign > 0) {
                out += sign == 1 ? '+' : '-';
            }
            // One to three digits reach 999, so an exponent can carry the number past the range of
            // a double in either direction.
            for (int i = 0, n = 1 + below(3); i < n; ++i) {
                out += static_cast<char>('0' + below(10));
            }
        }
    }

    void string(std::string& out) {
        if (chance(10)) {
            // Escapes and raw bytes at the borders of what is allowed. ED 9F BF is the last code
            // point before the surrogates and ED A0 80 the first surrogate; F4 8F BF BF is
            // U+10FFFF and F4 90 80 80 lies just past it; E0 9F BF spells in three bytes what fits
            // in two.
            static const char* const kEdges[] = {
                "\"\\ud83d\\ude00\"",
                "\"\\uDBFF\\uDFFF\"",
                "\"\\ud800\"",
                "\"\\udc00\"",
                "\"\\ud800\\u0041\"",
                "\"\\ud800\\ud800\"",
                "\"\\ud800\\ue000\"",
                "\"\\ud800x\"",
                "\"\\u00e9\\u00E9\"",
                "\"\\u0000\"",
                "\"\\u12\"",
                "\"\\u12G4\"",
                "\"\\x\"",
                "\"\\'\"",
                "\"\xC0\x80\"",
                "\"\xC1\xBF\"",
                "\"\xE0\x80\x80\"",
                "\"\xE0\x9F\xBF\"",
                "\"\xE0\xA0\x80\"",
                "\"\xED\xA0\x80\"",
                "\"\xED\x9F\xBF\"",
                "\"\xEE\x80\x80\"",
                "\"\xF0\x80\x80\x80\"",
                "\"\xF0\x8F\xBF\xBF\"",
                "\"\xF0\x90\x80\x80\"",
                "\"\xF4\x8F\xBF\xBF\"",
                "\"\xF4\x90\x80\x80\"",
                "\"\xF5\x80\x80\x80\"",
                "\"\xFF\"",
                "\"\x80\"",
                "\"\xC2\"",
                "\"\xE4\xB8\"",
                "\"\x7F\"",
                "\"\x1F\"",
                "\"\t\"",
                "\"\xEF\xBB\xBF\"",
            };
            out += kEdges[below(std::size(kEdges))];
            return;
        }
        out += random_string();
    }

    // A valid string of random length (long enough to cross the reader's eight-byte steps),
    // mixing plain ASCII, every escape form and raw UTF-8 of every length.
    std::string random_string() {
        std::string out = "\"";
        // Seven strings in ten have at most 5 pieces and the others up to 39.
        const int pieces = below(chance(70) ? 6 : 40);
        for (int i = 0; i < pieces; ++i) {
            switch (below(8)) {
                case 0:
                case 1:
                case 2:
                    for (int j = 0, n = 1 + below(12); j < n; ++j) {
                        out += static_cast<char>(' ' + 2 + below(90));  // skips '"' (0x22)
                        // A second backslash makes the pair an escaped backslash; a single one
                        // would turn the next byte into part of an escape.
                        if (out.back() == '\\') {
                            out += '\\';
                        }
                    }
                    break;
                case 3: {
                    static const char* const kEscapes[] = {"\\\"", "\\\\", "\\/", "\\b",
                                                           "\\f",  "\\n",  "\\r", "\\t"};
                    out += kEscapes[below(std::size(kEscapes))];
                    break;
                }
                case 4:
                    unicode_escape(out);
                    break;
                // Three of the eight draws land here, as many as for plain ASCII, so multi-byte
                // sequences fall at many different offsets.
                default:
                    raw_utf8(out);
                    break;
            }
        }
        out += '"';
        return out;
    }

    void unicode_escape(std::string& out) {
        const auto hex = [&](std::uint32_t unit) {
            static constexpr char kLower[] = "0123456789abcdef";
            static constexpr char kUpper[] = "0123456789ABCDEF";
            const char* digits = chance(50) ? kLower : kUpper;
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += digits[(unit >> shift) & 0x0F];
            }
        };
        if (chance(30)) {
            // A high half from D800 to DBFF must be followed directly by a low half from DC00 to
            // DFFF; together they stand for one code point above U+FFFF.
            hex(0xD800 + below(0x400));
            hex(0xDC00 + below(0x400));
            return;
        }
        std::uint32_t unit = chance(30) ? below(0x80) : below(0x10000);
        // A lone surrogate would be refused, so the range D800 to DFFF is moved down to D000 to
        // D7FF.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit -= 0x800;
        }
        hex(unit);
    }

    void raw_utf8(std::string& out) {
        std::uint32_t code_point = 0;
        switch (below(3)) {
            case 0:
                // Each branch covers the code points of one encoded length: 0x80 to 0x7FF takes
                // two bytes, 0x800 to 0xFFFF three, and 0x10000 to 0x10FFFF four.
                code_point = 0x80 + below(0x780);
                break;
            case 1:
                code_point = 0x800 + below(0xF800);
                // Surrogates have no UTF-8 form, so they are moved up to E000 to E7FF, which also
                // takes three bytes.
                if (code_point >= 0xD800 && code_point <= 0xDFFF) {
                    code_point += 0x800;
                }
                break;
            default:
                code_point = 0x10000 + below(0x100000);
                break;
        }
        // Writes the lead byte and any middle bytes; the last byte has the same form at every
        // length and follows after the branches. U+00E9 gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29
        // = 0xA9.
        if (code_point < 0x800) {
            out += static_cast<char>(0xC0 | (code_point >> 6));
        } else if (code_point < 0x10000) {
            out += static_cast<char>(0xE0 | (code_point >> 12));
            out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code_point >> 18));
            out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }

    // Shared by all the draws above. Since each draw advances it, the helpers are not const.
    std::mt19937_64 random_;
};

// What nlohmann's own parser makes of a text: whether it accepts it, whether an object in it
// repeats a key, and its value with the first (and with the last) of each repeated key kept.
struct Reference {
    // While this is false the other members keep their initial values and say nothing about the
    // text.
    bool accepted = false;
    bool repeats_a_key = false;
    Json first_kept;
    Json last_kept;
};

Reference reference_reading(const std::string& text) {
    Reference reference;
    // nlohmann takes a NUL byte for the end of the input and skips a leading byte-order mark;
    // both make a text invalid here.
    reference.accepted = Json::accept(text) && text.find('\0') == std::string::npos &&
                         !text.starts_with("\xEF\xBB\xBF");
    // The callback and the parses below expect a text that nlohmann accepts, so a refused one
    // returns early.
    if (!reference.accepted) {
        return reference;
    }
    // Keys seen per object depth. The callback is not told when an object inside a dropped
    // member ends, so a new object clears its depth's keys instead.
    std::vector<std::set<std::string>> keys;
    const Json::parser_callback_t keep_first = [&](int depth, Json::parse_event_t event,
                                                   Json& parsed) {
        const auto level = static_cast<std::size_t>(depth);
        if (event == Json::parse_event_t::object_start) {
            // nlohmann reports an object's start at the depth outside it and its keys one level
            // deeper. For the outermost object the start comes at 0 and the keys at 1, so two
            // slots are needed and slot 1 is emptied.
            keys.resize(std::max(keys.size(), level + 2));
            keys[level + 1].clear();
        } else if (event == Json::parse_event_t::key &&
                   !keys[level].insert(parsed.get<std::string>()).second) {
            reference.repeats_a_key = true;
            return false;  // drops the member, keeping the first
        }
        return true;
    };
    // The false turns exceptions off; the text was already found acceptable above.
    reference.first_kept = Json::parse(text, keep_first, false);
    // A plain parse of an ordered object overwrites a repeated key's value in its first place.
    reference.last_kept = Json::parse(text, nullptr, false);
    return reference;
}

TEST(JsonReader, AcceptsAndReadsExactlyWhatNlohmannDoes) {
    // The fixed seed makes a failure come back on the next run.
    Corpus corpus(20240611);
    std::vector<std::string> texts;
    // Four texts a round make 10,000: a quarter undamaged, half damaged and a quarter token soup.
    for (int i = 0; i < 2500; ++i) {
        texts.push_back(corpus.valid_text());
        texts.push_back(corpus.damaged_text());
        texts.push_back(corpus.damaged_text());
        texts.push_back(corpus.token_soup());
    }
    std::size_t accepted = 0;
    std::size_t repeated = 0;
    for (const std::string& text : texts) {
        const Reference reference = reference_reading(text);
        const auto strict = parse_json(text, DuplicateKeys::Reject);
        const auto first_kept = parse_json(text, DuplicateKeys::KeepFirst);
        const auto last_kept = parse_json(text, DuplicateKeys::KeepLast);

        // Keeping the first of a repeated key never fails on the repeat, so this compares the
        // verdict on grammar, encoding and number range alone.
        ASSERT_EQ(first_kept.has_value(), reference.accepted)
            << printable(text) << " -> " << (first_kept ? "accepted" : first_kept.error().detail);
        // The strict reading differs in one respect: it also refuses a text in which some object
        // repeats a key.
        ASSERT_EQ(strict.has_value(), reference.accepted && !reference.repeats_a_key)
            << printable(text) << " -> " << (strict ? "accepted" : strict.error().detail);
        if (first_kept) {
            ++accepted;
            ASSERT_TRUE(same_json(*first_kept, reference.first_kept))
                << printable(text) << "\nours:  " << first_kept->dump()
                << "\ntheirs: " << reference.first_kept.dump();
        }
        ASSERT_EQ(last_kept.has_value(), reference.accepted) << printable(text);
        if (last_kept) {
            ASSERT_TRUE(same_json(*last_kept, reference.last_kept))
                << printable(text) << "\nours:  " << last_kept->dump()
                << "\ntheirs: " << reference.last_kept.dump();
        }
        if (strict) {
            // Without repeated keys the first-kept and last-kept references agree, so either would
            // serve here.
            ASSERT_TRUE(same_json(*strict, reference.first_kept)) << printable(text);
        } else {
            EXPECT_EQ(strict.error().kind, CoreErrorKind::Json);
            expect_names_a_place(text, strict.error().detail);
            // nlohmann took the text, so the repeated key is the one reason left for refusing it,
            // and the message must say so.
            if (reference.accepted) {
                ++repeated;
                EXPECT_TRUE(strict.error().detail.starts_with("duplicate field `"))
                    << strict.error().detail;
            }
        }
    }
    // The corpus must reach both sides of every check to mean anything.
    EXPECT_GT(accepted, texts.size() / 4);
    // With 10,000 texts the accepted ones must number between 2,500 and 7,500, both limits
    // excluded. A change to Corpus that shifts the balance further fails here.
    EXPECT_LT(accepted, texts.size() * 3 / 4);
    EXPECT_GT(repeated, 50u);
}

TEST(JsonReader, KeepsTheNumberKindsOfItsLiterals) {
    struct Case {
        const char* text;
        Json::value_t type;
        Json value;
    };
    // A literal without sign, fraction or exponent is unsigned while it fits 64 bits, even where a
    // signed value would hold it. A minus makes it signed, -0 included. A fraction, an exponent or
    // a value too large for 64 bits makes it floating point, so 1E2 is 100.0.
    const Case cases[] = {
        {"0", Json::value_t::number_unsigned, Json(std::uint64_t{0})},
        {"-0", Json::value_t::number_integer, Json(std::int64_t{0})},
        {"42", Json::value_t::number_unsigned, Json(std::uint64_t{42})},
        {"-42", Json::value_t::number_integer, Json(std::int64_t{-42})},
        {"9223372036854775807", Json::value_t::number_unsigned,
         Json(std::uint64_t{9'223'372'036'854'775'807u})},
        {"-9223372036854775808", Json::value_t::number_integer,
         Json(std::numeric_limits<std::int64_t>::min())},
        {"-9223372036854775809", Json::value_t::number_float, Json(-9223372036854775809.0)},
        {"18446744073709551615", Json::value_t::number_unsigned,
         Json(std::numeric_limits<std::uint64_t>::max())},
        {"18446744073709551616", Json::value_t::number_float, Json(18446744073709551616.0)},
        {"1.0", Json::value_t::number_float, Json(1.0)},
        {"1E2", Json::value_t::number_float, Json(100.0)},
        {"2.5e-1", Json::value_t::number_float, Json(0.25)},
        {"-0.0", Json::value_t::number_float, Json(-0.0)},
        {"0.1e-400", Json::value_t::number_float, Json(0.0)},
        {"-1e-400", Json::value_t::number_float, Json(-0.0)},
        {"4.9e-324", Json::value_t::number_float, Json(std::numeric_limits<double>::denorm_min())},
        {"1.7976931348623157e308", Json::value_t::number_float,
         Json(std::numeric_limits<double>::max())},
        {"0e999999999999999999999", Json::value_t::number_float, Json(0.0)},
        {"1000e-330", Json::value_t::number_float, Json(0.0)},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_json_strict(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().detail;
        EXPECT_EQ(parsed->type(), c.type) << c.text;
        // Comparing bit patterns keeps the rows for 0.0 and -0.0 apart: -1e-400 must shrink to a
        // zero that keeps its sign.
        EXPECT_TRUE(same_json(*parsed, c.value)) << c.text << " -> " << parsed->dump();
    }
}

TEST(JsonReader, RejectsNumbersOutOfRangeOrOutOfShape) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A literal out of range is reported at its first character, the minus included, since no
    // single digit is to blame. An error of shape is reported at the byte that breaks the rule: in
    // 1.e5 that is the e, at column 3.
    const Case cases[] = {
        {"[1e400]", "number `1e400` is out of range at line 1, column 2"},
        {"-1.7976931348623159e308",
         "number `-1.7976931348623159e308` is out of range at line 1, "
         "column 1"},
        {"0.1e310", "number `0.1e310` is out of range at line 1, column 1"},
        {"01", "unexpected digit after a leading zero in a number at line 1, column 2"},
        {"-", "expected a digit in a number, found end of input at line 1, column 2"},
        {"1.", "expected a digit in a number, found end of input at line 1, column 3"},
        {"1.e5", "expected a digit in a number, found `e` at line 1, column 3"},
        {"1e+", "expected a digit in a number, found end of input at line 1, column 4"},
        {"+1", "expected a JSON value, found `+` at line 1, column 1"},
        {".5", "expected a JSON value, found `.` at line 1, column 1"},
        {"NaN", "expected a JSON value, found `N` at line 1, column 1"},
        {"-Infinity", "expected a digit in a number, found `I` at line 1, column 2"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_json_strict(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), CoreError::json(c.message));
    }
    // An out-of-range literal far longer than any number is quoted shortened.
    const auto long_literal = parse_json_strict(std::string("1").append(400, '0'));
    ASSERT_FALSE(long_literal.has_value());
    // Of the 401 characters the message quotes the first 40, the 1 and 39 zeros, and then three
    // dots.
    EXPECT_EQ(long_literal.error().detail,
              "number `1" + std::string(39, '0') + "...` is out of range at line 1, column 1");
}

TEST(JsonReader, DecodesEveryEscape) {
    struct Case {
        const char* text;
        std::string value;
    };
    // The raw literals hand the backslashes to the reader undecoded. A surrogate pair joins into
    // one code point: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is F0 9F
    // 98 80 in UTF-8.
    const Case cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u00E9\u4e2D")", "A\xC3\xA9\xC3\xA9\xE4\xB8\xAD"},
        {R"("\ud83d\ude00|\uDBFF\uDFFF")", "\xF0\x9F\x98\x80|\xF4\x8F\xBF\xBF"},
        {R"("a\u0000b")", "a\0b"s},
        {"\"\x7F \xC2\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xED\x9F\xBF\"",
         "\x7F \xC2\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xED\x9F\xBF"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_json_strict(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().detail;
        EXPECT_EQ(parsed->get<std::string>(), c.value) << c.text;
    }
}

TEST(JsonReader, RejectsMalformedStringsAtTheOffendingByte) {
    struct Case {
        // A std::string and not a C string, because one row holds a NUL byte inside the text.
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {R"("\x")", "invalid escape inside a string, found `x` at line 1, column 3"},
        {R"("\u12G4")",
         "expected four hexadecimal digits after \\u, found `G` at line 1, column 6"},
        {R"("ab\ud800")", "unpaired surrogate \\uD800 inside a string at line 1, column 4"},
        {R"("\ud800\u0041")", "unpaired surrogate \\uD800 inside a string at line 1, column 2"},
        {R"("\ud800\ue000")", "unpaired surrogate \\uD800 inside a string at line 1, column 2"},
        {R"("\udc00\ud800")", "unpaired surrogate \\uDC00 inside a string at line 1, column 2"},
        {"\"\t\"", "unescaped control character U+0009 inside a string at line 1, column 2"},
        {"\"a\0\""s, "unescaped control character U+0000 inside a string at line 1, column 3"},
        {"\"\xC0\x80\"", "invalid UTF-8 inside a string, found byte 0xC0 at line 1, column 2"},
        {"\"\xE0\x9F\xBF\"", "invalid UTF-8 inside a string, found byte 0x9F at line 1, column 3"},
        {"\"\xED\xA0\x80\"", "invalid UTF-8 inside a string, found byte 0xA0 at line 1, column 3"},
        {"\"\xF4\x90\x80\x80\"",
         "invalid UTF-8 inside a string, found byte 0x90 at line 1, column 3"},
        {"\"\xE4\xB8x\"", "invalid UTF-8 inside a string, found `x` at line 1, column 4"},
        {"\"\xE4\xB8", "invalid UTF-8 inside a string, found end of input at line 1, column 4"},
        {"[\n\"abc", "unexpected end of input inside a string at line 2, column 5"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_json_strict(c.text);
        ASSERT_FALSE(parsed.has_value()) << printable(c.text);
        EXPECT_EQ(parsed.error(), CoreError::json(c.message));
    }
}

TEST(JsonReader, FindsTheEndOfAStringAtEveryOffset) {
    // Strings of every length up to a few eight-byte steps, with one special byte (or sequence)
    // at every place: it must be decoded, or found at its exact column.
    struct Special {
        std::string raw;
        std::string decoded;  // empty: the string is malformed at the special's first byte
    };
    // The first seven must be decoded and the last three refused. 7F and 1F sit on the two sides
    // of the rule: DEL may stand unescaped in a string, while a control character below 0x20 may
    // not.
    const Special specials[] = {
        {R"(\")", "\""},
        {R"(\\)", "\\"},
        {R"(\n)", "\n"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\x7F", "\x7F"},
        {"\x1F", ""},
        {"\xFF", ""},
        {"\x80", ""},
    };
    for (const Special& special : specials) {
        // Lengths 0 to 39 with each place in them make 820 texts for one special, so it meets
        // every position within an eight-byte step, with and without bytes after it.
        for (std::size_t length = 0; length < 40; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string content(length, 'a');
                for (std::size_t i = 0; i < length; ++i) {
                    // Neighbouring letters differ, so a byte lost, repeated or taken from the
                    // wrong place shows in the comparison.
                    content[i] = static_cast<char>('a' + i % 26);
                }
                std::string text = "\"";
                text += content.substr(0, at);
                text += special.raw;
                text += content.substr(at);
                text += '"';
                const auto parsed = parse_json_strict(text);
                if (special.decoded.empty()) {
                    ASSERT_FALSE(parsed.has_value()) << printable(text);
                    // The place counts from 0 and the column from 1, and the opening quote comes
                    // first, hence the 2: a special at place 0 stands at column 2.
                    EXPECT_NE(
                        parsed.error().detail.find("at line 1, column " + std::to_string(at + 2)),
                        std::string::npos)
                        << printable(text) << " -> " << parsed.error().detail;
                } else {
                    ASSERT_TRUE(parsed.has_value())
                        << printable(text) << " -> " << parsed.error().detail;
                    EXPECT_EQ(parsed->get<std::string>(),
                              content.substr(0, at) + special.decoded + content.substr(at));
                }
            }
        }
    }
}

TEST(JsonReader, NamesWhatWasExpectedAndWhere) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "expected a JSON value, found end of input at line 1, column 1"},
        {"[1,]", "expected a JSON value, found `]` at line 1, column 4"},
        {"{\"a\" 1}", "expected `:` after an object key, found `1` at line 1, column 6"},
        {"{,}", "expected a string key, found `,` at line 1, column 2"},
        {"{'a':1}", "expected a string key, found `'` at line 1, column 2"},
        {"{\"a\":1]", "expected `,` or `}` after an object member, found `]` at line 1, column 7"},
        {"[1 2]", "expected `,` or `]` after an array element, found `2` at line 1, column 4"},
        {"[1]\n\n  x", "expected end of input after the JSON value, found `x` at line 3, column 3"},
        {"[1]\0"s,
         "expected end of input after the JSON value, found a NUL byte at line 1, "
         "column 4"},
        {"\f1", "expected a JSON value, found byte 0x0C at line 1, column 1"},
        {"nul", "invalid literal (expected `null`), found end of input at line 1, column 4"},
        {"[True]", "expected a JSON value, found `T` at line 1, column 2"},
        {"\xEF\xBB\xBF[]", "unexpected byte-order mark before the JSON value at line 1, column 1"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_json_strict(c.text);
        ASSERT_FALSE(parsed.has_value()) << printable(c.text);
        EXPECT_EQ(parsed.error(), CoreError::json(c.message));
    }
}

TEST(JsonReader, RepeatsInLargeObjectsKeepFirstOrLast) {
    // Past the linear search the keys are hashed; dropping must still leave the first value and
    // keep later members in order.
    std::string text = "{";
    // Forty different keys, each holding its own number. The comma after the last one is needed by
    // the piece appended below.
    for (int i = 0; i < 40; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    // Repeats k5 and k39 with values of another type and adds one new key. The new k5 holds a
    // repeat of its own, to show whether the treatment reaches nested objects.
    text += R"("k5":{"deep":[{"k5":1,"k5":2}]},"k39":[],"after":true})";
    const auto first_kept = parse_json(text, DuplicateKeys::KeepFirst);
    ASSERT_TRUE(first_kept.has_value()) << first_kept.error().detail;
    // 40 keys and "after"; the two repeats add no member.
    EXPECT_EQ(first_kept->size(), 41u);
    EXPECT_EQ((*first_kept)["k5"], 5);
    EXPECT_EQ((*first_kept)["k39"], 39);
    EXPECT_EQ(first_kept->items().begin().key(), "k0");
    EXPECT_EQ(std::prev(first_kept->end()).key(), "after");

    const auto last_kept = parse_json(text, DuplicateKeys::KeepLast);
    ASSERT_TRUE(last_kept.has_value()) << last_kept.error().detail;
    EXPECT_EQ(last_kept->size(), 41u);
    // The nested object is treated the same way, so its k5 holds 2.
    EXPECT_EQ(dump_json_compact((*last_kept)["k5"]), R"({"deep":[{"k5":2}]})");
    EXPECT_EQ((*last_kept)["k39"], Json::array());
    // The later value takes the place of the first, so k5 is still the sixth member and has not
    // moved to the end.
    EXPECT_EQ(std::next(last_kept->items().begin(), 5).key(), "k5");

    const auto strict = parse_json_strict(text);
    ASSERT_FALSE(strict.has_value());
    // The searched text has a brace after the colon, so it finds the repeat and not the first k5,
    // which holds a number. The added 1 turns an offset into a column.
    EXPECT_EQ(strict.error().detail, "duplicate field `k5` at line 1, column " +
                                         std::to_string(text.find("\"k5\":{") + 1));
}

// Only the objects the rule names keep a repeated key's last value; everywhere else a repeated
// key fails the parse as in the strict reader. The path names an array element with "".
TEST(JsonReader, KeepsTheLastValueOnlyInTheObjectsTheRuleNames) {
    // Records each path the rule is asked about, so that the test can also check when it is asked.
    std::vector<std::vector<std::string>> asked;
    const KeepLastDuplicatesIn rule = [&](const std::vector<std::string>& path) {
        asked.push_back(path);
        // Both paths must match in full. An object further down inside "map" has a longer path and
        // is not covered.
        return path == std::vector<std::string>{"map"} ||
               path == std::vector<std::string>{"list", "", "inner"};
    };
    const auto kept = parse_json_keeping_last_in(
        R"({"map":{"a":1,"b":2,"a":3},"list":[{"inner":{"x":1,"x":{"y":2}}}]})", rule);
    ASSERT_TRUE(kept.has_value()) << kept.error().detail;
    EXPECT_EQ(dump_json_compact(*kept),
              R"({"map":{"a":3,"b":2},"list":[{"inner":{"x":{"y":2}}}]})");
    // The rule was asked about the two objects that repeat a key, and not about the outermost
    // object or the list element, which do not. This has to be checked before the parses below add
    // paths of their own.
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"map"}, {"list", "", "inner"}}));

    struct Case {
        const char* text;
        const char* key;
    };
    // Each row repeats a key just outside the named objects: in the outermost object, in an object
    // inside "map", and in a list element rather than in its "inner".
    const std::vector<Case> refused = {
        {R"({"a":1,"a":2})", "a"},
        {R"({"map":{"v":{"z":1,"z":2}}})", "z"},
        {R"({"list":[{"x":1,"x":2}]})", "x"},
    };
    for (const Case& c : refused) {
        const auto parsed = parse_json_keeping_last_in(c.text, rule);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_TRUE(
            parsed.error().detail.starts_with("duplicate field `" + std::string(c.key) + "`"))
            << parsed.error().detail;
    }
}

// `depth` containers, each holding the next (objects under the key "a", arrays as their only
// element), around a 1; `closed` false leaves the last container open.
std::string nested_text(std::size_t depth, bool objects, bool closed = true) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        // Depth 2 with objects gives {"a":{"a":1}}, already in compact form, so the text can be
        // compared directly with what the writer produces.
        text += objects ? "{\"a\":" : "[";
    }
    text += '1';
    if (closed) {
        text.append(depth, objects ? '}' : ']');
    }
    return text;
}

TEST(JsonReader, ReadsNestingUpToTheDepthBoundAndRefusesTheLevelPastIt) {
    for (const bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        const std::string at_bound = nested_text(kJsonMaxDepth, objects);
        const auto parsed = parse_json_strict(at_bound);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
        // What was read at the bound is written, copied and compared whole.
        EXPECT_EQ(dump_json_compact(*parsed), at_bound);
        const Json copy = *parsed;
        EXPECT_EQ(copy, *parsed);
        // Indentation changes the text but not the value, so reading the pretty form at full depth
        // must give an equal value.
        EXPECT_EQ(parse_json_strict(dump_json_pretty(copy)), *parsed);

        // The level past the bound is refused at its opening bracket, before the text ends (it
        // need not even be closed), whatever the treatment of repeated keys.
        const std::size_t bracket = (objects ? 5 : 1) * kJsonMaxDepth + 1;
        // Each level takes five bytes as an object or one as an array. With the bound at 128, the
        // bracket that goes too far stands at column 641 or 129.
        for (const std::string& past :
             {nested_text(kJsonMaxDepth + 1, objects), nested_text(100'000, objects, false)}) {
            for (const DuplicateKeys duplicates :
                 {DuplicateKeys::Reject, DuplicateKeys::KeepFirst, DuplicateKeys::KeepLast}) {
                const auto refused = parse_json(past, duplicates);
                ASSERT_FALSE(refused.has_value());
                // The message is the same for both texts, one level too deep or 100,000 levels and
                // unclosed, because reading stops at that bracket.
                EXPECT_EQ(refused.error(),
                          CoreError::json("arrays and objects nested deeper than 128 levels at "
                                          "line 1, column " +
                                          std::to_string(bracket)));
            }
        }
    }
    // Empty containers count as a level as well; siblings do not add up.
    const std::string wide = "[" + nested_text(kJsonMaxDepth - 1, false) + "," +
                             nested_text(kJsonMaxDepth - 2, true) + ",{},[]]";
    // The outer array is one level, so its first two elements reach 128 and 127 levels. Added
    // together they would be far past the bound, yet the text is accepted.
    EXPECT_TRUE(parse_json_strict(wide).has_value());
    const std::string empty_past =
        std::string(kJsonMaxDepth, '[') + "{}" + std::string(kJsonMaxDepth, ']');
    // 128 arrays around an empty object make 129 levels, which is refused although the object has
    // no member.
    EXPECT_FALSE(parse_json_strict(empty_past).has_value());
    // Cutting one character from each end removes the outermost array and leaves exactly 128
    // levels.
    EXPECT_TRUE(parse_json_strict(empty_past.substr(1, empty_past.size() - 2)).has_value());
}

TEST(JsonValue, ObjectsGrowByMovingTheirMembers) {
    // A member read before many others is moved, not copied, each time its object grows: the
    // address of the string it holds stays the same.
    Json object = Json::object();
    object["first"] = std::string(1000, 'x');
    // Taken through a reference, since get would return a copy with a buffer of its own. The
    // pointer is later compared and not read through.
    const char* held = object["first"].get_ref<const std::string&>().data();
    // A thousand new keys make the object outgrow its storage several times, and each time the
    // first member has to change place.
    for (int i = 0; i < 1000; ++i) {
        object["k" + std::to_string(i)] = i;
    }
    // A copied string would have a buffer at another address, so an equal address shows that the
    // value was moved.
    EXPECT_EQ(object["first"].get_ref<const std::string&>().data(), held);
    EXPECT_EQ(object.begin().key(), "first");
}

}  // namespace
}  // namespace qm
