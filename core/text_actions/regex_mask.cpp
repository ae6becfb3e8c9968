/*
 * Rewrites a pattern so that named groups, back-references and conditions carry generated names,
 * and records what each name replaced. mask_pattern runs a Scanner, whose loop picks a rule by the
 * text at the current position and by whether it is inside a character class; the rules append to
 * the result and move the position forward. A stack of open groups restores comment mode at each
 * closing parenthesis and counts the branches of conditionals. Numbered escapes depend on the
 * group positions passed in: without them they are recorded as back-references, with them they are
 * settled as a reference, an octal escape or an error. The first error ends the walk and discards
 * the result.
 */
#include "core/text_actions/regex_mask.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "core/text_actions/regex_messages.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr RegexMessage kCommentUnterminated{"正则注释缺少结束符。",
                                            "The comment in the pattern is not closed."};
constexpr RegexMessage kBackReferenceUnterminated{"反向引用缺少结束符。",
                                                  "The back-reference is not closed."};
constexpr RegexMessage kTooManyBranches{
    "条件组只能包含两个分支，已停止替换。",
    "A conditional group may have only two branches; nothing was replaced."};
constexpr RegexMessage kGroupNumberOutOfRange{
    "捕获组编号超过范围，已停止替换。",
    "The capture group number is out of range; nothing was replaced."};
constexpr RegexMessage kMissingGroup{"反向引用的分组不存在：",
                                     "The back-reference names no group: "};
constexpr RegexMessage kBadOctal{"正则八进制转义无效，已停止替换。",
                                 "The octal escape is invalid; nothing was replaced."};

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_ascii_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!is_ascii_digit(c)) {
            return false;
        }
    }
    return true;
}

// Decimal digits are missing here but allowed in name_part_category, so a1 can be a name and 1a
// cannot. Names made of digits alone are accepted earlier, in is_valid_group_name.
bool name_start_category(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_MN_MASK | U_GC_PC_MASK)) != 0;
}

bool name_part_category(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_MN_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// A conditional whose condition is an expression puts two frames on the stack: Conditional for the
// whole group and, above it, ConditionExpression for the parenthesis around the condition.
enum class FrameKind { Plain = 0, ConditionExpression = 1, Conditional = 2 };

struct GroupFrame {
    FrameKind kind = FrameKind::Plain;
    // Counts the bars seen directly inside a conditional, so 1 already means two branches.
    unsigned branches = 0;
    // The mode in force before the group opened, put back when it closes, so an option such as
    // (?x) ends with the group around it.
    bool saved_comment_mode = false;
};

// One walk over one pattern: the state of mask_pattern between its rules.
class Scanner {
public:
    Scanner(std::string_view pattern, std::string_view prefix, RegexOptions options,
            const std::optional<GroupPositions>& positions)
        : pattern_(pattern),
          prefix_(prefix),
          explicit_capture_((options & kRegexExplicitCapture) != 0),
          ecmascript_((options & kRegexEcmaScript) != 0),
          positions_(positions),
          comment_mode_((options & kRegexIgnorePatternWhitespace) != 0) {}

    // Each rule has to move pos_ forward or return an error, or the loop would not end. The result
    // is moved out, so a scanner serves for one run.
    Expected<MaskedPattern, std::string> run() {
        while (pos_ < pattern_.size()) {
            if (class_depth_ > 0) {
                scan_in_class();
                continue;
            }
            if (auto failed = scan_outside_class(); !failed.has_value()) {
                return std::unexpected(std::move(failed.error()));
            }
        }
        return std::move(result_);
    }

private:
    // pos_ must not be past the end of the pattern, since substr would throw.
    bool at(std::string_view text) const { return pattern_.substr(pos_).starts_with(text); }

    // The first `c` at or after `from`. The walk only moves forward, so the last answer for
    // each delimiter is kept: a pattern full of unclosed "(?(" or "(?<" stays one linear scan.
    std::size_t find_delimiter(char c, std::size_t from) {
        // An answer found at 50 when searching from 10 holds for starts 10 to 50; a start of 51
        // searches again. An answer of npos holds for every later start. The callers pass three
        // delimiters, and each has its own slot.
        DelimiterCache& cache = c == ')' ? close_cache_ : c == '>' ? angle_cache_ : quote_cache_;
        if (!cache.valid || from < cache.from ||
            (cache.at != std::string_view::npos && from > cache.at)) {
            cache = {true, from, pattern_.find(c, from)};
        }
        return cache.at;
    }

    // Copies a whole UTF-8 character, so the walk does not stop between its bytes.
    void copy_character() {
        const std::size_t length = decode_utf8_at(pattern_, pos_).length;
        result_.text.append(pattern_.substr(pos_, length));
        pos_ += length;
    }

    void copy_to(std::size_t end) {
        result_.text.append(pattern_.substr(pos_, end - pos_));
        pos_ = end;
    }

    // Nested brackets are counted, so [a-z-[aeiou]] ends at its second closing bracket.
    // Parentheses, bars and # have no meaning in here and are copied like other characters.
    void scan_in_class() {
        const char c = pattern_[pos_];
        if (c == '[') {
            ++class_depth_;
        } else if (c == ']') {
            --class_depth_;
        } else if (c == '\\') {
            // The escaped character is copied together with its backslash, so \] does not lower
            // the depth. A backslash that ends the pattern is copied alone.
            result_.text += '\\';
            ++pos_;
            if (pos_ < pattern_.size()) {
                copy_character();
            }
            return;
        }
        copy_character();
    }

    // The order of the tests matters. The longer openings come before the switch, which would
    // otherwise take their first parenthesis as an ordinary group.
    Expected<void, std::string> scan_outside_class() {
        const char c = pattern_[pos_];
        if (at("(?#")) {
            // A plain find stays linear without the cache: a missing delimiter ends the whole
            // walk, and one that is found is stepped over at once.
            const std::size_t close = pattern_.find(')', pos_ + 3);
            if (close == std::string_view::npos) {
                return std::unexpected(kCommentUnterminated.text());
            }
            copy_to(close + 1);
            return {};
        }
        if (c == '#' && comment_mode_) {
            // The line feed is left for the next step, which copies it as an ordinary character.
            // Brackets and parentheses within the comment are passed over and do not count.
            const std::size_t end = pattern_.find('\n', pos_);
            copy_to(end == std::string_view::npos ? pattern_.size() : end);
            return {};
        }
        if (at("(?(")) {
            scan_conditional();
            return {};
        }
        // (?<= and (?<! are look-behinds, not names. When the name is refused nothing has been
        // consumed, and the switch below takes the parenthesis as a plain opening.
        if (((at("(?<") && !at("(?<=") && !at("(?<!")) || at("(?'")) && scan_named_group()) {
            return {};
        }
        switch (c) {
            case '(':
                scan_open_parenthesis();
                return {};
            case ')':
                scan_close_parenthesis();
                return {};
            case '|':
                // Only the innermost open group matters. In (?(a)b|c|d) the second bar is an
                // error, while in (?(a)b|(c|d)) it belongs to the inner group.
                if (!frames_.empty() && frames_.back().kind == FrameKind::Conditional) {
                    if (frames_.back().branches == 1) {
                        return std::unexpected(kTooManyBranches.text());
                    }
                    ++frames_.back().branches;
                }
                copy_character();
                return {};
            case '[':
                ++class_depth_;
                copy_character();
                return {};
            case '\\':
                return scan_backslash();
            default:
                copy_character();
                return {};
        }
    }

    // Handles both forms of condition. With prefix P and no references so far, (?(name) becomes
    // (?((?<P0>a))(?=) and name is recorded as reference 0. A condition that is not a valid name
    // is scanned as an expression: (?(\d)x|y) becomes (?((?:\d))(?=)x|y).
    void scan_conditional() {
        frames_.push_back({FrameKind::Conditional, 0, comment_mode_});
        const std::size_t start = pos_ + 3;
        const std::size_t close = find_delimiter(')', start);
        if (close != std::string_view::npos &&
            is_valid_group_name(pattern_.substr(start, close - start))) {
            result_.text += "(?((?<";
            append_placeholder_name();
            result_.text += ">a))(?=)";
            result_.references.push_back({PatternReferenceKind::ConditionReference,
                                          std::string(pattern_.substr(start, close - start))});
            pos_ = close + 1;
            return;
        }
        // A condition that starts with a question mark, as in (?(?=a)b|c), already is a group
        // construct, so its parenthesis is just doubled, giving (?((?=a))(?=)b|c).
        result_.text += start < pattern_.size() && pattern_[start] == '?' ? "(?((" : "(?((?:";
        // Pushed above the conditional's own frame, so the next unmatched closing parenthesis ends
        // the condition and not the whole group.
        frames_.push_back({FrameKind::ConditionExpression, 0, comment_mode_});
        pos_ = start;
    }

    // A `(?<name>` or `(?'name'` group; false (nothing consumed) when the name has no closing
    // delimiter or is neither a valid name nor a balancing name.
    bool scan_named_group() {
        const char delimiter = pattern_[pos_ + 2] == '<' ? '>' : '\'';
        const std::size_t start = pos_ + 3;
        const std::size_t close = find_delimiter(delimiter, start);
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view name = pattern_.substr(start, close - start);
        std::string_view capturing;
        if (is_valid_group_name(name)) {
            capturing = name;
        } else if (const auto balancing = split_balancing_name(name)) {
            // For the name a-b the group captures as a. For -b the own part is empty, and no
            // capture site is recorded below.
            capturing = balancing->own;
        } else {
            return false;
        }
        if (!capturing.empty()) {
            result_.capture_sites.push_back({std::string(capturing), pos_});
        }
        std::string generated(prefix_);
        // Numbering by the count of names so far keeps two groups of the same name apart. With
        // prefix P, a first group (?<year> becomes (?<PGroup0>, and the map leads from PGroup0
        // back to year. For a balancing group the map keeps the full text, such as a-b.
        generated += "Group";
        generated += std::to_string(result_.group_names.size());
        result_.text += "(?<";
        result_.text += generated;
        result_.text += '>';
        result_.group_names.emplace(std::move(generated), std::string(name));
        frames_.push_back({FrameKind::Plain, 0, comment_mode_});
        pos_ = close + 1;
        return true;
    }

    void scan_open_parenthesis() {
        if (const auto options = parse_inline_options(pattern_, pos_, comment_mode_)) {
            if (options->scoped) {
                // A scoped form such as (?x:...) opens a group, so the old mode is saved before it
                // changes. The form (?x) opens none, and its change lasts until the enclosing
                // group closes.
                frames_.push_back({FrameKind::Plain, 0, comment_mode_});
            }
            copy_to(options->end);
            comment_mode_ = options->comment_mode;
            return;
        }
        // An unnamed capture is a parenthesis with no question mark after it, and under explicit
        // capture such a group does not capture. The site is recorded with its offset in the
        // original pattern, not in the rewritten text.
        if (!explicit_capture_ && !at("(?")) {
            result_.capture_sites.push_back({std::nullopt, pos_});
        }
        frames_.push_back({FrameKind::Plain, 0, comment_mode_});
        copy_character();
    }

    void scan_close_parenthesis() {
        // A closing parenthesis without an open group is copied as it stands and leaves the
        // comment mode alone.
        if (frames_.empty()) {
            copy_character();
            return;
        }
        const GroupFrame frame = frames_.back();
        frames_.pop_back();
        if (frame.kind == FrameKind::ConditionExpression) {
            // Closes both parentheses that scan_conditional opened for the condition and adds an
            // empty look-ahead after them. The conditional's own frame stays on the stack until
            // its final parenthesis.
            result_.text += "))(?=)";
            ++pos_;
        } else {
            copy_character();
        }
        comment_mode_ = frame.saved_comment_mode;
    }

    // Only \k with a delimiter and \1 to \9 are rewritten. Other escapes, \0 among them, are
    // copied as a pair, so an escaped parenthesis or bracket does not open anything.
    Expected<void, std::string> scan_backslash() {
        if (pos_ + 1 == pattern_.size()) {
            result_.text += '\\';
            ++pos_;
            return {};
        }
        const char next = pattern_[pos_ + 1];
        if (next == 'k' && pos_ + 2 < pattern_.size() &&
            (pattern_[pos_ + 2] == '<' || pattern_[pos_ + 2] == '\'')) {
            const char delimiter = pattern_[pos_ + 2] == '<' ? '>' : '\'';
            const std::size_t start = pos_ + 3;
            const std::size_t close = pattern_.find(delimiter, start);
            if (close == std::string_view::npos) {
                return std::unexpected(kBackReferenceUnterminated.text());
            }
            // The name is recorded as written and is not checked here, unlike the names of groups.
            append_back_reference(pattern_.substr(start, close - start));
            pos_ = close + 1;
            return {};
        }
        if (next >= '1' && next <= '9') {
            return scan_numbered_escape();
        }
        result_.text += '\\';
        ++pos_;
        copy_character();
        return {};
    }

    Expected<void, std::string> scan_numbered_escape() {
        const std::size_t backslash = pos_;
        const std::size_t first = pos_ + 1;
        std::size_t end = first;
        while (end < pattern_.size() && is_ascii_digit(pattern_[end])) {
            ++end;
        }
        const std::string_view digits = pattern_.substr(first, end - first);
        // Without positions it cannot be told which groups exist, so the full run of digits is
        // recorded as one reference.
        if (!positions_) {
            append_back_reference(digits);
            pos_ = end;
            return {};
        }
        const GroupPositions& groups = *positions_;
        // Tries longer and longer prefixes of the digits and keeps the last one that names a group
        // opened before the backslash. With capture_top 12 and groups 1 and 12 already open, \123
        // tries 1, then 12, and stops because 123 is past the top; it refers to 12 and the 3 is
        // scanned next as ordinary text. When no prefix qualifies, the digits are read as octal.
        if (ecmascript_) {
            std::uint64_t value = static_cast<std::uint64_t>(digits[0] - '0');
            if (groups.capture_top >= value) {
                std::optional<std::uint64_t> accepted;
                std::size_t consumed = 0;
                for (std::size_t i = 0;; ++i) {
                    const auto found = groups.positions.find(value);
                    if (found != groups.positions.end() && found->second < backslash) {
                        accepted = value;
                    }
                    consumed = i + 1;
                    if (consumed == digits.size()) {
                        break;
                    }
                    const std::uint64_t longer =
                        value * 10 + static_cast<std::uint64_t>(digits[consumed] - '0');
                    // Stopping here keeps value at or below capture_top, however many digits
                    // follow.
                    if (longer > groups.capture_top) {
                        break;
                    }
                    value = longer;
                }
                if (accepted) {
                    append_back_reference(std::to_string(*accepted));
                    pos_ = first + consumed;
                    return {};
                }
            }
            append_octal(digits);
            return {};
        }
        // A number too large for 32 bits is an error here, before an octal reading is considered.
        QM_ASSIGN_OR_RETURN(const std::int32_t number, parse_group_number(digits));
        // The group need only exist; unlike the ECMAScript branch, this does not ask whether it
        // was opened before the backslash.
        if (groups.positions.contains(static_cast<std::uint64_t>(number))) {
            append_back_reference(digits);
            pos_ = end;
            return {};
        }
        // With no such group, \5 is an error that names the digit, while \12 is read as octal 12,
        // which is 10, and written as \x{a}.
        if (digits.size() == 1) {
            return std::unexpected(kMissingGroup.text() + std::string(digits));
        }
        if (digits[0] == '8' || digits[0] == '9') {
            return std::unexpected(kBadOctal.text());
        }
        append_octal(digits);
        return {};
    }

    // An escape settled as octal: up to three octal digits from the start of `digits` (which
    // begins right after the backslash), consumed and written as a code-point escape.
    void append_octal(std::string_view digits) {
        const std::size_t first = pos_ + 1;
        if (digits[0] == '8' || digits[0] == '9') {
            // Only reached under ECMAScript, where the digit stands for itself.
            append_code_point_escape(result_.text, static_cast<std::uint32_t>(digits[0]));
            pos_ = first + 1;
            return;
        }
        // For \123 the value is 1*64 + 2*8 + 3 = 83, written as \x{53}. Digits that are not used
        // stay in the pattern and are scanned as ordinary text.
        std::uint32_t value = 0;
        std::size_t used = 0;
        while (used < digits.size() && used < 3 && digits[used] >= '0' && digits[used] <= '7') {
            // A third digit is taken only while the first two are below 32, so the largest value
            // is 31*8 + 7 = 255. \400 therefore stops at 32, gives \x{20} and leaves the last 0.
            if (used == 2 && ecmascript_ && value >= 32) {
                break;
            }
            value = value * 8 + static_cast<std::uint32_t>(digits[used] - '0');
            ++used;
        }
        if (!ecmascript_) {
            // Three octal digits can reach 511, so \777 is cut down to \x{ff}.
            value &= 0xFF;
        }
        append_code_point_escape(result_.text, value);
        pos_ = first + used;
    }

    // The number is the index the next reference will have, so the name must be written before the
    // entry is added to references. Swapping the two would shift the numbers by one.
    void append_placeholder_name() {
        result_.text += prefix_;
        result_.text += std::to_string(result_.references.size());
    }

    // With prefix P, a first \k<year> becomes the group (?<P0>a), and entry 0 of references holds
    // year.
    void append_back_reference(std::string_view text) {
        result_.text += "(?<";
        append_placeholder_name();
        result_.text += ">a)";
        result_.references.push_back({PatternReferenceKind::BackReference, std::string(text)});
    }

    std::string_view pattern_;
    std::string_view prefix_;
    bool explicit_capture_;
    bool ecmascript_;
    // A reference to the caller's optional, just as the two views above refer to the caller's
    // text; these must outlive the scanner.
    const std::optional<GroupPositions>& positions_;
    std::size_t pos_ = 0;
    std::size_t class_depth_ = 0;
    bool comment_mode_;
    std::vector<GroupFrame> frames_;
    struct DelimiterCache {
        bool valid = false;
        std::size_t from = 0;
        // npos records that the delimiter does not occur from `from` onward.
        std::size_t at = std::string_view::npos;
    };
    DelimiterCache close_cache_;
    DelimiterCache angle_cache_;
    DelimiterCache quote_cache_;
    MaskedPattern result_;
};

}  // namespace

void append_code_point_escape(std::string& out, std::uint32_t value) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    // The lowest hex digit comes first and later ones go in front of it: 0x130 gives 0, then 30,
    // then 130. Testing at the end of the loop lets zero yield one digit, \x{0}.
    do {
        digits.insert(digits.begin(), kHex[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    out += "\\x{";
    out += digits;
    out += '}';
}

bool is_valid_group_name(std::string_view name) {
    // Must come first, since the category test for the first character refuses digits.
    if (all_ascii_digits(name)) {
        return true;
    }
    // The bytes are checked before decoding, so the loop below sees well-formed characters.
    if (name.empty() || !is_valid_utf8(name)) {
        return false;
    }
    std::size_t offset = 0;
    while (offset < name.size()) {
        const Utf8Char c = decode_utf8_at(name, offset);
        if (!(offset == 0 ? name_start_category(c.code_point) : name_part_category(c.code_point))) {
            return false;
        }
        offset += c.length;
    }
    return true;
}

// Splits at the first dash: a-b gives a and b, and -b gives an empty own part. a- is refused
// because the other part is empty, and a-b-c because a dash cannot be part of a name. The parts
// are views into `name` and last no longer than it does.
std::optional<BalancingName> split_balancing_name(std::string_view name) {
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view own = name.substr(0, dash);
    const std::string_view other = name.substr(dash + 1);
    if ((!own.empty() && !is_valid_group_name(own)) || !is_valid_group_name(other)) {
        return std::nullopt;
    }
    return BalancingName{own, other};
}

// Reads the options at an opening parenthesis and returns the comment mode that holds after them;
// the mode passed in is kept unless an x appears. For (?i-x) the dash turns later letters off, so
// comment mode ends up false and `end` lies just past the parenthesis.
std::optional<InlineOptions> parse_inline_options(std::string_view pattern, std::size_t position,
                                                  bool comment_mode) {
    if (position + 1 >= pattern.size() || pattern[position] != '(' ||
        pattern[position + 1] != '?') {
        return std::nullopt;
    }
    bool off = false;
    bool any_letter = false;
    for (std::size_t i = position + 2; i < pattern.size(); ++i) {
        switch (pattern[i]) {
            case 'x':
                comment_mode = !off;
                any_letter = true;
                break;
            case 'i':
            case 'm':
            case 'n':
            case 's':
                any_letter = true;
                break;
            case '-':
                off = true;
                break;
            case ')':
            case ':':
                // Without a letter this is not an option group: (?: is left to the caller as a
                // plain opening.
                if (!any_letter) {
                    return std::nullopt;
                }
                return InlineOptions{i + 1, comment_mode, pattern[i] == ':'};
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// Accepts an optional sign and decimal digits within the 32-bit range: -2147483648 passes, while
// 2147483648 is refused by the check after the loop. An empty text, a sign alone and a non-digit
// give the same out-of-range error.
Expected<std::int32_t, std::string> parse_group_number(std::string_view digits) {
    const auto out_of_range = [] { return std::unexpected(kGroupNumberOutOfRange.text()); };
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return out_of_range();
    }
    // The magnitude may reach 2^31 for a negative number.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (const char c : digits) {
        if (!is_ascii_digit(c)) {
            return out_of_range();
        }
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so the magnitude is at most 2^31 before it is multiplied and
        // the 64-bit value cannot overflow.
        if (magnitude > kLimit) {
            return out_of_range();
        }
    }
    if (!negative && magnitude == kLimit) {
        return out_of_range();
    }
    // The sign is applied in 64 bits, because 2^31 itself does not fit in 32.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

Expected<MaskedPattern, std::string> mask_pattern(
    std::string_view pattern, std::string_view prefix, RegexOptions options,
    const std::optional<GroupPositions>& group_positions) {
    // The scanner is a temporary that ends with this expression, so the views and the reference it
    // holds stay valid throughout the walk.
    return Scanner(pattern, prefix, options, group_positions).run();
}

}  // namespace qm
