// The strict JSON reader behind parse_json: RFC 8259 text only, read in one pass straight into
// the value it describes, without recursion, no deeper than kJsonMaxDepth, and with a key given
// twice caught where it stands.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "core/util/hex.h"
#include "core/util/json.h"
#include "core/util/json_scan.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// Objects with more members than this keep a hash set of their keys; smaller ones are searched
// in place, which is faster for the records' few dozen members.
constexpr std::size_t kLinearSearchLimit = 32;

// Longest number text quoted in an error message.
constexpr std::size_t kQuotedNumberLimit = 40;

// The end of the well-formed multi-byte UTF-8 sequence that starts at `p`; on failure nullptr,
// with `bad` set to the first byte that does not fit (or `end` when the text stops inside it).
// Overlong forms, encoded surrogates and values above U+10FFFF are malformed.
const char* utf8_sequence_end(const char* p, const char* end, const char*& bad) {
    const auto lead = static_cast<unsigned char>(*p);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    int continuation_bytes = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_bytes = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_bytes = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_bytes = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        bad = p;
        return nullptr;
    }
    const char* q = p + 1;
    for (int i = 0; i < continuation_bytes; ++i, ++q) {
        if (q == end) {
            bad = q;
            return nullptr;
        }
        const auto byte = static_cast<unsigned char>(*q);
        if (byte < low || byte > high) {
            bad = q;
            return nullptr;
        }
        low = 0x80;
        high = 0xBF;
    }
    return q;
}

// Whether a number literal whose value is not zero is at least 1 in magnitude, judged from the
// place of its first non-zero digit and its exponent. A literal that the float conversion finds
// out of range has overflowed when this holds and underflowed (to zero) otherwise.
bool magnitude_at_least_one(const char* p, const char* end) {
    if (*p == '-') {
        ++p;
    }
    const char* integer_end = p;
    while (integer_end != end && is_ascii_digit(*integer_end)) {
        ++integer_end;
    }
    // Decimal place of the first non-zero digit: 0 for units, -1 for tenths.
    std::int64_t place = 0;
    bool found = false;
    for (const char* q = p; q != integer_end; ++q) {
        if (*q != '0') {
            place = integer_end - q - 1;
            found = true;
            break;
        }
    }
    const char* q = integer_end;
    if (q != end && *q == '.') {
        ++q;
        for (std::int64_t fraction_place = -1; q != end && is_ascii_digit(*q);
             ++q, --fraction_place) {
            if (!found && *q != '0') {
                place = fraction_place;
                found = true;
            }
        }
    }
    std::int64_t exponent = 0;
    if (q != end && (*q == 'e' || *q == 'E')) {
        ++q;
        const bool negative = q != end && *q == '-';
        if (q != end && (*q == '-' || *q == '+')) {
            ++q;
        }
        // Saturating keeps the sum below from overflowing; no text is long enough to matter.
        constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
        for (; q != end && is_ascii_digit(*q); ++q) {
            exponent = std::min(exponent * 10 + (*q - '0'), kSaturated);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return found && place + exponent >= 0;
}

// Reads one JSON value from text. Containers are built in place: a stack of the containers
// still open stands in for recursion, and the value being read always goes into `slot`, a
// default (null) value at its final place: the root, the last element of the innermost array or
// the value of the innermost object's last member. A container is only appended to once the
// value before has been read completely, so the pointers held on the stack stay valid.
class Reader {
public:
    Reader(std::string_view text, DuplicateKeys duplicates,
           const KeepLastDuplicatesIn* keeps_last = nullptr)
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          duplicates_(duplicates),
          keeps_last_(keeps_last) {}

    Result<Json> read() {
        if (std::string_view(p_, end_).starts_with("\xEF\xBB\xBF")) {
            fail(p_, "unexpected byte-order mark before the JSON value");
            return std::unexpected(CoreError::json(std::move(error_)));
        }
        Json root;
        if (!read_value_into(root)) {
            return std::unexpected(CoreError::json(std::move(error_)));
        }
        return root;
    }

private:
    struct Frame {
        Json* container;
        // Keys of a large object, made when it outgrows the linear search.
        std::unique_ptr<std::unordered_set<std::string>> keys;
        bool is_object;
        // The last member repeats an earlier key; once its value has been read it is dropped
        // (KeepFirst) or its value replaces the earlier one's (KeepLast).
        bool repeated_last;
        // The repeated member's value replaces the earlier one's (else it is dropped).
        bool keep_last = false;
    };

    bool read_value_into(Json& root) {
        Json* slot = &root;
        bool want_value = true;
        for (;;) {
            if (want_value) {
                skip_white_space();
                if (p_ == end_) {
                    return fail(p_, "expected a JSON value, found end of input");
                }
                switch (*p_) {
                    case '{':
                        if (!enter_container()) {
                            return false;
                        }
                        ++p_;
                        *slot = Json(Json::value_t::object);
                        skip_white_space();
                        if (p_ != end_ && *p_ == '}') {
                            ++p_;
                            break;
                        }
                        stack_.push_back({slot, nullptr, true, false});
                        if (!read_key(slot)) {
                            return false;
                        }
                        continue;
                    case '[':
                        if (!enter_container()) {
                            return false;
                        }
                        ++p_;
                        *slot = Json(Json::value_t::array);
                        skip_white_space();
                        if (p_ != end_ && *p_ == ']') {
                            ++p_;
                            break;
                        }
                        stack_.push_back({slot, nullptr, false, false});
                        slot = &append_element(*slot);
                        continue;
                    case '"': {
                        std::string_view text;
                        if (!read_string(text)) {
                            return false;
                        }
                        *slot = Json(std::string(text));
                        break;
                    }
                    case 't':
                        if (!read_literal("true")) {
                            return false;
                        }
                        *slot = Json(true);
                        break;
                    case 'f':
                        if (!read_literal("false")) {
                            return false;
                        }
                        *slot = Json(false);
                        break;
                    case 'n':
                        if (!read_literal("null")) {
                            return false;
                        }
                        break;  // the slot is null already
                    default:
                        if (*p_ != '-' && !is_ascii_digit(*p_)) {
                            return fail(p_, "expected a JSON value, found " + describe(p_));
                        }
                        if (!read_number(*slot)) {
                            return false;
                        }
                        break;
                }
            }
            // A value is complete; go on in the container around it.
            skip_white_space();
            if (stack_.empty()) {
                if (p_ != end_) {
                    return fail(
                        p_, "expected end of input after the JSON value, found " + describe(p_));
                }
                return true;
            }
            Frame& frame = stack_.back();
            if (frame.is_object) {
                if (frame.repeated_last) {
                    settle_repeated_member(frame.container->get_ref<Json::object_t&>(),
                                           frame.keep_last);
                    frame.repeated_last = false;
                }
                if (p_ != end_ && *p_ == ',') {
                    ++p_;
                    skip_white_space();
                    if (!read_key(slot)) {
                        return false;
                    }
                    want_value = true;
                } else if (p_ != end_ && *p_ == '}') {
                    ++p_;
                    stack_.pop_back();
                    want_value = false;
                } else {
                    return fail(
                        p_, "expected `,` or `}` after an object member, found " + describe(p_));
                }
            } else if (p_ != end_ && *p_ == ',') {
                ++p_;
                slot = &append_element(*frame.container);
                want_value = true;
            } else if (p_ != end_ && *p_ == ']') {
                ++p_;
                stack_.pop_back();
                want_value = false;
            } else {
                return fail(p_,
                            "expected `,` or `]` after an array element, found " + describe(p_));
            }
        }
    }

    // The container that opens at p_ is one level inside the open ones; past the bound the
    // text is refused there, before anything of it is built.
    bool enter_container() {
        if (stack_.size() >= kJsonMaxDepth) {
            return fail(p_, "arrays and objects nested deeper than " +
                                std::to_string(kJsonMaxDepth) + " levels");
        }
        return true;
    }

    static Json& append_element(Json& array) {
        auto& elements = array.get_ref<Json::array_t&>();
        elements.emplace_back();
        return elements.back();
    }

    // Reads a member's key and the ':' after it, adds the member to the innermost object and
    // points `slot` at its value.
    bool read_key(Json*& slot) {
        if (p_ == end_ || *p_ != '"') {
            return fail(p_, "expected a string key, found " + describe(p_));
        }
        const char* quote = p_;
        std::string_view key;
        if (!read_string(key)) {
            return false;
        }
        Frame& frame = stack_.back();
        auto& members = frame.container->get_ref<Json::object_t&>();
        if (is_duplicate(frame, members, key)) {
            DuplicateKeys rule = duplicates_;
            if (rule == DuplicateKeys::Reject && keeps_last_ &&
                (*keeps_last_)(open_object_path())) {
                rule = DuplicateKeys::KeepLast;
            }
            if (rule == DuplicateKeys::Reject) {
                error_ = "duplicate field `" + std::string(key) + "` at " + position_text(quote);
                return false;
            }
            frame.repeated_last = true;
            frame.keep_last = rule == DuplicateKeys::KeepLast;
        }
        skip_white_space();
        if (p_ == end_ || *p_ != ':') {
            return fail(p_, "expected `:` after an object key, found " + describe(p_));
        }
        ++p_;
        members.emplace_back(std::string(key), nullptr);
        slot = &members.back().second;
        return true;
    }

    // The last member repeats the key of an earlier one: it leaves, and under KeepLast its value
    // takes the earlier member's place (the member keeps its first position).
    static void settle_repeated_member(Json::object_t& members, bool keep_last) {
        if (keep_last) {
            const auto earlier =
                std::find_if(members.begin(), members.end() - 1,
                             [&](const auto& m) { return m.first == members.back().first; });
            earlier->second = std::move(members.back().second);
        }
        members.pop_back();
    }

    // The member names from the root down to the innermost open object (an array element
    // counts as an empty name).
    std::vector<std::string> open_object_path() const {
        std::vector<std::string> path;
        for (std::size_t i = 1; i < stack_.size(); ++i) {
            const Frame& parent = stack_[i - 1];
            path.push_back(parent.is_object
                               ? parent.container->get_ref<const Json::object_t&>().back().first
                               : std::string());
        }
        return path;
    }

    static bool is_duplicate(Frame& frame, const Json::object_t& members, std::string_view key) {
        if (members.size() < kLinearSearchLimit) {
            for (const auto& member : members) {
                if (member.first == key) {
                    return true;
                }
            }
            return false;
        }
        if (!frame.keys) {
            frame.keys = std::make_unique<std::unordered_set<std::string>>();
            for (const auto& member : members) {
                frame.keys->insert(member.first);
            }
        }
        return !frame.keys->insert(std::string(key)).second;
    }

    // Reads the string whose opening quote is at p_. `text` is its content, which views either
    // the input (no escapes) or scratch_, until the next string is read.
    bool read_string(std::string_view& text) {
        const char* p = p_ + 1;
        const char* run = p;  // start of the bytes not yet copied to scratch_
        bool unescaped = false;
        for (;;) {
            p = json_scan::skip_plain_string_bytes(p, end_);
            if (p == end_) {
                return fail(p, "unexpected end of input inside a string");
            }
            const auto byte = static_cast<unsigned char>(*p);
            if (byte == '"') {
                if (unescaped) {
                    scratch_.append(run, p);
                    text = scratch_;
                } else {
                    text = std::string_view(run, static_cast<std::size_t>(p - run));
                }
                p_ = p + 1;
                return true;
            }
            if (byte == '\\') {
                if (!unescaped) {
                    scratch_.clear();
                    unescaped = true;
                }
                scratch_.append(run, p);
                if (!read_escape(p)) {
                    return false;
                }
                run = p;
            } else if (byte < 0x20) {
                return fail(
                    p, "unescaped control character " + code_point_text(byte) + " inside a string");
            } else {
                // Non-ASCII text comes in runs: check them through before scanning ASCII again.
                do {
                    const char* bad = nullptr;
                    p = utf8_sequence_end(p, end_, bad);
                    if (p == nullptr) {
                        return fail(bad, "invalid UTF-8 inside a string, found " + describe(bad));
                    }
                } while (p != end_ && static_cast<unsigned char>(*p) >= 0x80);
            }
        }
    }

    // Appends what the escape at `p` stands for to scratch_ and moves `p` past it.
    bool read_escape(const char*& p) {
        const char* escape = p;
        const char* q = p + 1;
        if (q == end_) {
            return fail(q, "unexpected end of input inside a string");
        }
        char simple = 0;
        switch (*q) {
            case '"':
            case '\\':
            case '/':
                simple = *q;
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            case 'u':
                break;
            default:
                return fail(q, "invalid escape inside a string, found " + describe(q));
        }
        if (simple != 0) {
            scratch_.push_back(simple);
            p = q + 1;
            return true;
        }
        char32_t unit = 0;
        if (!read_hex_unit(q + 1, unit)) {
            return false;
        }
        q += 5;
        char32_t code_point = unit;
        if (is_high_surrogate(unit)) {
            char32_t low = 0;
            if (end_ - q < 2 || q[0] != '\\' || q[1] != 'u') {
                return fail(escape, "unpaired surrogate " + escape_text(unit) + " inside a string");
            }
            if (!read_hex_unit(q + 2, low)) {
                return false;
            }
            if (!is_low_surrogate(low)) {
                return fail(escape, "unpaired surrogate " + escape_text(unit) + " inside a string");
            }
            code_point = combine_surrogates(unit, low);
            q += 6;
        } else if (is_low_surrogate(unit)) {
            return fail(escape, "unpaired surrogate " + escape_text(unit) + " inside a string");
        }
        append_utf8(scratch_, code_point);
        p = q;
        return true;
    }

    // Reads the four hexadecimal digits of a \u escape that start at `p`.
    bool read_hex_unit(const char* p, char32_t& unit) {
        unit = 0;
        for (int i = 0; i < 4; ++i, ++p) {
            const int digit = p == end_ ? -1 : hex_digit_value(*p);
            if (digit < 0) {
                return fail(p, "expected four hexadecimal digits after \\u, found " + describe(p));
            }
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    bool read_literal(std::string_view literal) {
        for (const char expected : literal) {
            if (p_ == end_ || *p_ != expected) {
                return fail(p_, "invalid literal (expected `" + std::string(literal) +
                                    "`), found " + describe(p_));
            }
            ++p_;
        }
        return true;
    }

    // Reads a number: an integer literal that fits 64 bits stays an integer (unsigned unless it
    // has a minus sign), anything else becomes a double.
    bool read_number(Json& slot) {
        const char* start = p_;
        const char* p = p_;
        const bool negative = *p == '-';
        if (negative) {
            ++p;
        }
        const char* digits = p;
        if (!skip_digits(p)) {
            return false;
        }
        if (*digits == '0' && p - digits > 1) {
            // A leading zero ends the number; what follows it is out of place.
            p_ = digits + 1;
            return fail(p_, "unexpected digit after a leading zero in a number");
        }
        const char* digits_end = p;
        bool is_float = false;
        if (p != end_ && *p == '.') {
            ++p;
            if (!skip_digits(p)) {
                return false;
            }
            is_float = true;
        }
        if (p != end_ && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != end_ && (*p == '+' || *p == '-')) {
                ++p;
            }
            if (!skip_digits(p)) {
                return false;
            }
            is_float = true;
        }
        p_ = p;
        if (!is_float) {
            std::uint64_t magnitude = 0;
            if (std::from_chars(digits, digits_end, magnitude).ec == std::errc{}) {
                constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
                if (!negative) {
                    slot = Json(Json::number_unsigned_t{magnitude});
                    return true;
                }
                if (magnitude <= kMinMagnitude) {
                    // Two's complement wraps 2^63 to the lowest int64.
                    slot = Json(static_cast<Json::number_integer_t>(0 - magnitude));
                    return true;
                }
            }
        }
        double value = 0;
        const auto [parsed_end, error] = std::from_chars(start, p, value);
        if (error == std::errc::result_out_of_range) {
            if (magnitude_at_least_one(start, p)) {
                return fail(start, "number " + number_text(start, p) + " is out of range");
            }
            value = negative ? -0.0 : 0.0;
        } else if (error != std::errc{} || parsed_end != p) {
            return fail(start, "invalid number " + number_text(start, p));
        }
        slot = Json(value);
        return true;
    }

    // Moves `p` past one or more digits.
    bool skip_digits(const char*& p) {
        if (p == end_ || !is_ascii_digit(*p)) {
            return fail(p, "expected a digit in a number, found " + describe(p));
        }
        while (p != end_ && is_ascii_digit(*p)) {
            ++p;
        }
        return true;
    }

    void skip_white_space() {
        while (p_ != end_ && is_ascii_white_space(*p_)) {
            ++p_;
        }
    }

    // Records "<what> at line L, column C" for the byte at `at` and returns false.
    bool fail(const char* at, std::string what) {
        error_ = std::move(what) + " at " + position_text(at);
        return false;
    }

    // 1-based line and column of a byte; lines end at LF and columns count bytes.
    std::string position_text(const char* at) const {
        std::size_t line = 1;
        const char* line_start = begin_;
        for (const char* q = begin_; q != at; ++q) {
            if (*q == '\n') {
                ++line;
                line_start = q + 1;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1);
    }

    // The byte at `at` for a message: `x` for visible ASCII, otherwise its value.
    std::string describe(const char* at) const {
        if (at == end_) {
            return "end of input";
        }
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == 0) {
            return "a NUL byte";
        }
        if (byte > 0x20 && byte < 0x7F) {
            return std::string("`") + static_cast<char>(byte) + "`";
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
    }

    static std::string code_point_text(unsigned char byte) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        return std::string("U+00") + kHex[byte >> 4] + kHex[byte & 0x0F];
    }

    static std::string escape_text(char32_t unit) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string text = "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            text.push_back(kHex[(unit >> shift) & 0x0F]);
        }
        return text;
    }

    // Built by appending: GCC 12 at -O3 reports a false -Wrestrict overlap for "`" + string.
    static std::string number_text(const char* start, const char* end) {
        const auto length = static_cast<std::size_t>(end - start);
        std::string text = "`";
        text.append(start, std::min(length, kQuotedNumberLimit));
        text += length <= kQuotedNumberLimit ? "`" : "...`";
        return text;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    DuplicateKeys duplicates_;
    const KeepLastDuplicatesIn* keeps_last_;
    std::vector<Frame> stack_;
    std::string scratch_;  // unescaped text of the string being read
    std::string error_;
};

}  // namespace

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates) {
    return Reader(text, duplicates).read();
}

Result<Json> parse_json_keeping_last_in(std::string_view text,
                                        const KeepLastDuplicatesIn& keeps_last) {
    return Reader(text, DuplicateKeys::Reject, &keeps_last).read();
}

Result<Json> parse_json_strict(std::string_view text) {
    return parse_json(text, DuplicateKeys::Reject);
}

}  // namespace qm
