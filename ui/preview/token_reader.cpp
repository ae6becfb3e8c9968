/*
 * Reads JSON text through a cursor that holds one byte offset and a stack with one flag per open
 * container. The scalar readers skip white space, check the grammar and move the offset past what
 * they consumed; the container readers take commas and closing bytes, so a caller alternates
 * between asking for the next key or element and reading its value. The read_value overloads sit
 * on top and convert literals into typed fields with range checks. Faults travel back as texts
 * with line and column, and reading is meant to stop at the first one, since the offset may then
 * stand anywhere.
 */
#include "ui/preview/token_reader.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/util/hex.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::token_json {
namespace {

// Longest literal quoted in a fault description.
constexpr std::size_t kQuotedLimit = 40;

// Shortens text for a fault description. The limit counts bytes, not characters, and the three
// dots come on top of it, so a result has at most 43 bytes.
std::string quoted_excerpt(std::string_view text) {
    if (text.size() <= kQuotedLimit) {
        return std::string(text);
    }
    // Cut on a character boundary so the excerpt stays valid UTF-8.
    return std::string(text.substr(0, utf8_boundary_at_or_before(text, kQuotedLimit))) + "...";
}

// Judges by spelling, not by value: "100" is an integer literal, while "1.0" and "1e2" are not,
// although their values are whole. Expects a literal that read_number has already accepted.
bool is_integer_literal(std::string_view literal) {
    return literal.find_first_of(".eE") == std::string_view::npos;
}

// Whether a number literal whose value is not zero is at least 1 in magnitude, judged from the
// place of its first non-zero digit and its exponent: tells an overflow from an underflow when
// the value is beyond even a double's range.
bool magnitude_at_least_one(std::string_view literal) {
    // Places count powers of ten: units are 0, tens 1, tenths -1. For "0.05e3" the first non-zero
    // digit has place -2 and the exponent is 3, so the sum 1 means at least 1 (the value is 50).
    // For "1e-400" the sum is -400, which means below 1.
    std::size_t i = literal.starts_with('-') ? 1 : 0;
    const std::size_t integer_begin = i;
    while (i < literal.size() && is_ascii_digit(literal[i])) {
        ++i;
    }
    const std::size_t integer_end = i;
    std::int64_t place = 0;
    bool found = false;
    for (std::size_t k = integer_begin; k < integer_end; ++k) {
        if (literal[k] != '0') {
            // With "250", integer_begin is 0 and integer_end is 3, so the digit 2 gets place 2,
            // the hundreds.
            place = static_cast<std::int64_t>(integer_end - k) - 1;
            found = true;
            break;
        }
    }
    if (i < literal.size() && literal[i] == '.') {
        ++i;
        for (std::int64_t fraction_place = -1; i < literal.size() && is_ascii_digit(literal[i]);
             ++i, --fraction_place) {
            // Once a non-zero digit has been found, in the integer part or earlier in the
            // fraction, later digits cannot raise the magnitude's place; the loop goes on only to
            // reach the exponent.
            if (!found && literal[i] != '0') {
                place = fraction_place;
                found = true;
            }
        }
    }
    std::int64_t exponent = 0;
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        const bool negative = i < literal.size() && literal[i] == '-';
        if (i < literal.size() && (literal[i] == '-' || literal[i] == '+')) {
            ++i;
        }
        // Saturating keeps the sum below from overflowing.
        constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
        for (; i < literal.size() && is_ascii_digit(literal[i]); ++i) {
            // The cap is applied after each digit, so the product on the next round stays far
            // below the 64-bit limit however many digits the exponent has.
            exponent = std::min(exponent * 10 + (literal[i] - '0'), kSaturated);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return found && place + exponent >= 0;
}

// The nearest 32-bit float of a number literal; beyond the float range, an infinity (or a zero
// below its smallest magnitude).
float literal_to_float(std::string_view literal) {
    const char* begin = literal.data();
    const char* end = begin + literal.size();
    float value = 0;
    // This succeeds for values within the float range. When the value is out of range, from_chars
    // reports an error and leaves `value` unchanged, so the error alone does not tell too large
    // from too small; the steps below find that out.
    if (std::from_chars(begin, end, value).ec == std::errc{}) {
        return value;
    }
    const bool negative = literal.starts_with('-');
    const float infinity =
        negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    // A second parse as double settles the cases a double can still hold: "1e39" exceeds FLT_MAX
    // and gives infinity, "1e-60" is narrowed to zero with its sign kept.
    double wide = 0;
    if (std::from_chars(begin, end, wide).ec == std::errc{}) {
        // The comparison has to come before the cast, because converting a finite double beyond
        // the float range is undefined behaviour.
        if (std::fabs(wide) > FLT_MAX) {
            return infinity;
        }
        return static_cast<float>(wide);
    }
    // Here even a double cannot hold the value, so only the digits are left to judge by: "1e400"
    // becomes infinity and "1e-400" zero.
    if (magnitude_at_least_one(literal)) {
        return infinity;
    }
    return negative ? -0.0f : 0.0f;
}

// Reads an unsigned integer of at most `max`: only a whole number literal within range.
Read<std::uint64_t> read_unsigned(Cursor& cursor, std::uint64_t max, std::string_view expected) {
    // A first byte that cannot start a number is handed to invalid_type, which names the kind of
    // value found. Past this check the input is at least meant as a number, and read_number
    // reports its syntax faults.
    const char next = cursor.peek();
    if (next != '-' && !is_ascii_digit(next)) {
        return std::unexpected(cursor.invalid_type(expected));
    }
    // Saved because read_number moves the cursor past the literal, while the range and type faults
    // below must point at its first byte. peek has already skipped the white space, so this is the
    // literal itself.
    const std::size_t start = cursor.offset();
    auto literal = cursor.read_number();
    if (!literal) {
        return std::unexpected(std::move(literal.error()));
    }
    if (!is_integer_literal(*literal)) {
        return std::unexpected(cursor.error_at(start, "invalid type: floating point `" +
                                                          quoted_excerpt(*literal) +
                                                          "`, expected " + std::string(expected)));
    }
    const auto invalid_value = [&] {
        return std::unexpected(cursor.error_at(start, "invalid value: integer `" +
                                                          quoted_excerpt(*literal) +
                                                          "`, expected " + std::string(expected)));
    };
    if (literal->starts_with('-')) {
        // "-0" is zero; any other negative number is out of range.
        if (literal->find_first_not_of("-0") != std::string_view::npos) {
            return invalid_value();
        }
        return std::uint64_t{0};
    }
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(literal->data(), literal->data() + literal->size(), value);
    // Two limits apply: from_chars fails above the 64-bit maximum, and `max` bounds the narrower
    // types. For a 16-bit field "65535" passes, while "65536" parses but exceeds `max`.
    if (error != std::errc{} || end != literal->data() + literal->size() || value > max) {
        return invalid_value();
    }
    return value;
}

// The outcome of a read whose value is not needed.
template <typename T>
Read<void> discard(Read<T>&& read) {
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return {};
}

// Stores a read value into `out`.
template <typename T, typename U>
Read<void> store(Read<T>&& read, U& out) {
    // On a fault `out` keeps its former value.
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    // Integer values have already been bounded by the maximum of the target type in read_unsigned,
    // so this narrowing loses nothing. A caller that passes a larger `max` than its target can
    // hold would break that.
    out = static_cast<U>(std::move(*read));
    return {};
}

}  // namespace

void Cursor::skip_space() {
    while (offset_ < text_.size() && is_ascii_white_space(text_[offset_])) {
        ++offset_;
    }
}

char Cursor::peek() {
    skip_space();
    // The '\0' for the end of the text looks the same as a zero byte in the text. Callers that
    // must tell them apart compare the offset with the text size.
    return offset_ < text_.size() ? text_[offset_] : '\0';
}

Error Cursor::error_at(std::size_t offset, std::string_view what) const {
    offset = std::min(offset, text_.size());
    const std::string_view before = text_.substr(0, offset);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column =
        line_start == std::string_view::npos ? offset + 1 : offset - line_start;
    return std::string(what) + " at line " + std::to_string(line) + ", column " +
           std::to_string(column);
}

// Looks at the start of the text whatever the current offset is, and consumes nothing.
Read<void> Cursor::check_start() const {
    if (text_.starts_with(kUtf8ByteOrderMark)) {
        return std::unexpected(error_at(0, "unexpected byte-order mark before the JSON value"));
    }
    return {};
}

Read<void> Cursor::finish() {
    skip_space();
    if (offset_ != text_.size()) {
        return std::unexpected(error_here("trailing characters after the JSON value"));
    }
    return {};
}

Read<void> Cursor::begin_object() {
    if (peek() != '{') {
        return std::unexpected(invalid_type("an object"));
    }
    ++offset_;
    // The flag pushed here is popped by before_next when it consumes the closing byte. The two
    // must stay paired, or an outer container would be read with the flag of an inner one.
    at_first_.push_back(true);
    return {};
}

Read<void> Cursor::begin_array() {
    if (peek() != '[') {
        return std::unexpected(invalid_type("an array"));
    }
    ++offset_;
    at_first_.push_back(true);
    return {};
}

// Requires an open container, since it reads the top of at_first_. For "[1,2]" the first call
// clears the flag and returns true without a comma, the second consumes the comma, and the third
// consumes the bracket, pops the flag and returns false.
Read<bool> Cursor::before_next(char close) {
    const std::string_view inside = close == '}' ? "an object" : "an array";
    char next = peek();
    if (offset_ == text_.size()) {
        return std::unexpected(error_here("end of input inside " + std::string(inside)));
    }
    // Tested before the first-element flag so that an empty container ends at once.
    if (next == close) {
        ++offset_;
        at_first_.pop_back();
        return false;
    }
    // No separator is due before the first entry. A stray comma, as in "[,1]", is left in place
    // for the key or value reader to refuse.
    if (at_first_.back()) {
        at_first_.back() = false;
        return true;
    }
    if (next != ',') {
        return std::unexpected(error_here(close == '}' ? "expected `,` or `}` after a member"
                                                       : "expected `,` or `]` after an element"));
    }
    ++offset_;
    // The closing byte is accepted only at the top of this method, before a comma, so "[1,]" fails
    // here instead of ending the array.
    next = peek();
    if (next == close) {
        return std::unexpected(error_here("trailing comma"));
    }
    return true;
}

// Three outcomes: a fault, an empty optional when the closing brace was consumed, or a key with
// the cursor just past its colon. The caller must read or skip the value before calling again,
// because the next call expects a comma or the brace.
Read<std::optional<std::string>> Cursor::next_key() {
    auto more = before_next('}');
    if (!more) {
        return std::unexpected(std::move(more.error()));
    }
    if (!*more) {
        return std::optional<std::string>{};
    }
    if (peek() != '"') {
        return std::unexpected(error_here("expected a string key"));
    }
    auto key = read_string();
    if (!key) {
        return std::unexpected(std::move(key.error()));
    }
    if (peek() != ':') {
        return std::unexpected(error_here("expected `:` after an object key"));
    }
    ++offset_;
    return std::optional<std::string>(std::move(*key));
}

Read<bool> Cursor::next_element() {
    return before_next(']');
}

// Returns the decoded content, without quotes and with escapes resolved, as a new string. The loop
// takes one character or escape per round, and the closing quote is the only successful way out.
Read<std::string> Cursor::read_string() {
    if (peek() != '"') {
        return std::unexpected(invalid_type("a string"));
    }
    ++offset_;
    std::string out;
    for (;;) {
        if (offset_ >= text_.size()) {
            return std::unexpected(error_here("end of input inside a string"));
        }
        const auto byte = static_cast<unsigned char>(text_[offset_]);
        if (byte == '"') {
            ++offset_;
            return out;
        }
        if (byte < 0x20) {
            return std::unexpected(error_here("control character inside a string"));
        }
        if (byte < 0x80 && byte != '\\') {
            out.push_back(static_cast<char>(byte));
            ++offset_;
            continue;
        }
        if (byte >= 0x80) {
            const Utf8Char decoded = decode_utf8_at(text_, offset_);
            const std::string_view bytes = text_.substr(offset_, decoded.length);
            // U+FFFD is what the decoder's result is checked for to detect malformed bytes, but a
            // text may also contain that character itself. Comparing with its proper three-byte
            // encoding keeps the genuine character and refuses the rest.
            if (decoded.code_point == 0xFFFD && bytes != "\xEF\xBF\xBD") {
                return std::unexpected(error_here("invalid UTF-8 inside a string"));
            }
            out.append(bytes);
            offset_ += decoded.length;
            continue;
        }
        // An escape sequence.
        const std::size_t escape_start = offset_;
        if (offset_ + 1 >= text_.size()) {
            return std::unexpected(error_here("end of input inside a string"));
        }
        const char kind = text_[offset_ + 1];
        offset_ += 2;
        switch (kind) {
            case '"':
                out.push_back('"');
                continue;
            case '\\':
                out.push_back('\\');
                continue;
            case '/':
                out.push_back('/');
                continue;
            case 'b':
                out.push_back('\b');
                continue;
            case 'f':
                out.push_back('\f');
                continue;
            case 'n':
                out.push_back('\n');
                continue;
            case 'r':
                out.push_back('\r');
                continue;
            case 't':
                out.push_back('\t');
                continue;
            case 'u':
                break;
            default:
                return std::unexpected(error_at(escape_start, "invalid escape in a string"));
        }
        // Reads four hexadecimal digits and moves the offset only when all four are valid. The
        // length test comes first, so the loop does not index past the end of the text.
        const auto read_hex4 = [&]() -> std::optional<char32_t> {
            if (offset_ + 4 > text_.size()) {
                return std::nullopt;
            }
            char32_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hex_digit_value(text_[offset_ + static_cast<std::size_t>(i)]);
                if (digit < 0) {
                    return std::nullopt;
                }
                unit = (unit << 4) | static_cast<char32_t>(digit);
            }
            offset_ += 4;
            return unit;
        };
        const auto unit = read_hex4();
        if (!unit) {
            return std::unexpected(error_at(escape_start, "invalid \\u escape in a string"));
        }
        char32_t code_point = *unit;
        // A low surrogate is valid only as the second half of a pair, which is consumed further
        // down, so one met first stands alone.
        if (is_low_surrogate(code_point)) {
            return std::unexpected(error_at(escape_start, "lone surrogate in a \\u escape"));
        }
        if (is_high_surrogate(code_point)) {
            if (!text_.substr(offset_).starts_with("\\u")) {
                return std::unexpected(error_at(escape_start, "lone surrogate in a \\u escape"));
            }
            offset_ += 2;
            const auto low = read_hex4();
            if (!low || !is_low_surrogate(*low)) {
                return std::unexpected(error_at(escape_start, "lone surrogate in a \\u escape"));
            }
            code_point = combine_surrogates(code_point, *low);
        }
        append_utf8(out, code_point);
    }
}

// Returns a view into the text being read, valid as long as that text is. The scan works on a
// local index and sets the offset only on success, so after a fault the cursor still stands at the
// start of the number.
Read<std::string_view> Cursor::read_number() {
    skip_space();
    const std::size_t start = offset_;
    std::size_t i = offset_;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text_.size() && is_ascii_digit(text_[i])) {
            ++i;
        }
        return i - from;
    };
    const auto invalid = [&] { return std::unexpected(error_at(start, "invalid number")); };
    if (i < text_.size() && text_[i] == '-') {
        ++i;
    }
    // A leading zero ends the integer part. "01" therefore yields "0" and leaves "1" for the
    // caller's next step, which finds it where a comma, a closing byte or the end belongs.
    if (i < text_.size() && text_[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return invalid();
    }
    if (i < text_.size() && text_[i] == '.') {
        ++i;
        if (digits() == 0) {
            return invalid();
        }
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
        ++i;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return invalid();
        }
    }
    offset_ = i;
    return text_.substr(start, i - start);
}

Read<bool> Cursor::read_bool() {
    skip_space();
    const std::string_view rest = text_.substr(offset_);
    // Only the prefix is compared. In "truex" the value is taken and the "x" remains, to be
    // refused when the next separator or the end is looked for.
    if (rest.starts_with("true")) {
        offset_ += 4;
        return true;
    }
    if (rest.starts_with("false")) {
        offset_ += 5;
        return false;
    }
    return std::unexpected(invalid_type("a boolean"));
}

// White space is skipped even when false is returned; nothing else is consumed then, so the caller
// can go on to try another type.
bool Cursor::take_null() {
    skip_space();
    if (text_.substr(offset_).starts_with("null")) {
        offset_ += 4;
        return true;
    }
    return false;
}

// Runs the same readers as a wanted value, so an ignored string or number must meet the same
// grammar.
Read<void> Cursor::skip_scalar() {
    const char next = peek();
    if (offset_ == text_.size()) {
        return std::unexpected(error_here("end of input where a value was expected"));
    }
    if (next == '"') {
        return discard(read_string());
    }
    if (next == '-' || is_ascii_digit(next)) {
        return discard(read_number());
    }
    const std::string_view rest = text_.substr(offset_);
    if (rest.starts_with("true") || rest.starts_with("false")) {
        return discard(read_bool());
    }
    if (take_null()) {
        return {};
    }
    return std::unexpected(error_here("expected a JSON value"));
}

// Walks over a value with its own stack and leaves at_first_ alone, so the container around the
// value continues undisturbed. For {"a":[1,2]} the stack grows to '}' and ']', the two numbers are
// skipped with a comma between them, and both closing bytes are popped; the empty stack then ends
// the walk. Keys are checked for syntax but not for duplicates.
Read<void> Cursor::skip_value() {
    // Closing bytes of the containers still open: a stack in place of recursion, so that no
    // nesting depth can exhaust the call stack.
    std::vector<char> open;
    const auto read_key = [&]() -> Read<void> {
        if (peek() != '"') {
            return std::unexpected(error_here("expected a string key"));
        }
        if (auto key = read_string(); !key) {
            return std::unexpected(std::move(key.error()));
        }
        if (peek() != ':') {
            return std::unexpected(error_here("expected `:` after an object key"));
        }
        ++offset_;
        return {};
    };
    for (;;) {
        // A value is expected here.
        const char next = peek();
        if (next == '{' || next == '[') {
            ++offset_;
            const char close = next == '{' ? '}' : ']';
            // An empty container is complete already, so it is not pushed and falls through to the
            // loop that handles an ended value.
            if (peek() == close) {
                ++offset_;
            } else {
                open.push_back(close);
                if (close == '}') {
                    if (auto key = read_key(); !key) {
                        return key;
                    }
                }
                // The container has content, so the outer loop must read its first value before
                // separators are looked at.
                continue;
            }
        } else if (auto scalar = skip_scalar(); !scalar) {
            return scalar;
        }
        // A value has ended: close containers or move to the next member or element.
        for (;;) {
            // With no container open, the value that just ended is the one to skip.
            if (open.empty()) {
                return {};
            }
            const char after = peek();
            if (after == open.back()) {
                ++offset_;
                open.pop_back();
                continue;
            }
            if (after != ',') {
                if (offset_ == text_.size()) {
                    return std::unexpected(error_here(open.back() == '}'
                                                          ? "end of input inside an object"
                                                          : "end of input inside an array"));
                }
                return std::unexpected(error_here(open.back() == '}'
                                                      ? "expected `,` or `}` after a member"
                                                      : "expected `,` or `]` after an element"));
            }
            ++offset_;
            if (peek() == open.back()) {
                return std::unexpected(error_here("trailing comma"));
            }
            if (open.back() == '}') {
                if (auto key = read_key(); !key) {
                    return key;
                }
            }
            // Leaves only the inner loop; the outer one then reads the value after the comma or
            // the key.
            break;
        }
    }
}

// Describes the next value for a type fault. Strings, numbers and null are consumed to do so, so
// the cursor is not fit for further reading. If the value is itself malformed, its syntax fault is
// returned instead of the type fault.
Error Cursor::invalid_type(std::string_view expected) {
    const char next = peek();
    // Taken after peek, so it marks the value and not the white space before it.
    const std::size_t start = offset_;
    std::string found;
    if (offset_ == text_.size()) {
        return error_here("end of input where " + std::string(expected) + " was expected");
    }
    if (next == '{') {
        found = "object";
    } else if (next == '[') {
        found = "array";
    } else if (next == '"') {
        auto text = read_string();
        if (!text) {
            return std::move(text.error());
        }
        found = "string \"" + quoted_excerpt(*text) + "\"";
    } else if (next == '-' || is_ascii_digit(next)) {
        auto literal = read_number();
        if (!literal) {
            return std::move(literal.error());
        }
        found = (is_integer_literal(*literal) ? "integer `" : "floating point `") +
                quoted_excerpt(*literal) + "`";
    } else if (take_null()) {
        found = "null";
    } else if (text_.substr(offset_).starts_with("true")) {
        found = "boolean `true`";
    } else if (text_.substr(offset_).starts_with("false")) {
        found = "boolean `false`";
    } else {
        return error_here("expected a JSON value");
    }
    return error_at(start, "invalid type: " + found + ", expected " + std::string(expected));
}

Read<void> read_value(Cursor& cursor, float& out) {
    const char next = cursor.peek();
    if (next != '-' && !is_ascii_digit(next)) {
        return std::unexpected(cursor.invalid_type("a number"));
    }
    auto literal = cursor.read_number();
    if (!literal) {
        return std::unexpected(std::move(literal.error()));
    }
    // A number beyond the float range is no fault here: "1e999" stores infinity.
    out = literal_to_float(*literal);
    return {};
}

Read<void> read_value(Cursor& cursor, std::uint16_t& out) {
    return store(read_unsigned(cursor, 0xFFFF, "an unsigned 16-bit integer"), out);
}

Read<void> read_value(Cursor& cursor, std::uint32_t& out) {
    return store(read_unsigned(cursor, 0xFFFF'FFFF, "an unsigned 32-bit integer"), out);
}

Read<void> read_value(Cursor& cursor, std::uint64_t& out) {
    return store(read_unsigned(cursor, std::numeric_limits<std::uint64_t>::max(),
                               "an unsigned 64-bit integer"),
                 out);
}

Read<void> read_value(Cursor& cursor, bool& out) {
    return store(cursor.read_bool(), out);
}

Read<void> read_value(Cursor& cursor, std::string& out) {
    return store(cursor.read_string(), out);
}

Read<void> read_value(Cursor& cursor, std::optional<std::string>& out) {
    // Null has to be tried first, because the type fault below is raised for anything that is not
    // a string.
    if (cursor.take_null()) {
        out.reset();
        return {};
    }
    if (cursor.peek() != '"') {
        return std::unexpected(cursor.invalid_type("a string or null"));
    }
    return store(cursor.read_string(), out);
}

Read<void> read_value(Cursor& cursor, std::vector<std::string>& out) {
    // Collected apart from `out`, so a fault at a later element leaves the caller's list as it
    // was.
    std::vector<std::string> values;
    auto read = read_array(cursor, "an array of strings", [&]() -> Read<void> {
        auto value = cursor.read_string();
        if (!value) {
            return std::unexpected(std::move(value.error()));
        }
        values.push_back(std::move(*value));
        return {};
    });
    if (read) {
        out = std::move(values);
    }
    return read;
}

Error missing_field(const Cursor& cursor, std::size_t offset, std::string_view key) {
    return cursor.error_at(offset, "missing field `" + std::string(key) + "`");
}

Error duplicate_field(const Cursor& cursor, std::size_t offset, std::string_view key) {
    return cursor.error_at(offset, "duplicate field `" + std::string(key) + "`");
}

// `found` is the number of values the array held and `fields` the number the record declares, so 3
// values for a record of 20 read "invalid length 3, expected ... with 20 elements".
Error invalid_length(const Cursor& cursor, std::size_t offset, std::size_t found,
                     std::string_view record_name, std::size_t fields) {
    return cursor.error_at(offset, "invalid length " + std::to_string(found) + ", expected " +
                                       std::string(record_name) + " with " +
                                       std::to_string(fields) + " elements");
}

}  // namespace qm::token_json
