/*
 * Rewrites the character classes and character escapes of a regex pattern, and for ECMAScript mode
 * also its case-insensitive letters and word boundaries. A ClassPass walks the pattern once and
 * dispatches on the character at its cursor; each step appends to the output and moves the cursor
 * past what it consumed. The walk keeps the current comment and case modes and saves them per open
 * group, since both change how later text is read. Single class members are decoded by
 * parse_class_atom, which the escape handlers outside classes use as well. Malformed input ends
 * the walk with one common error message, and no partial output is returned.
 */
#include "core/text_actions/regex_character_class.h"

#include <unicode/uchar.h>

#include <array>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "core/text_actions/regex_ecmascript.h"
#include "core/util/hex.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// These stand in for `\w` and `\W` inside a class without ECMAScript, where they become nested
// sets. Outside a class net_escape copies `\w` as written.
constexpr std::string_view kNetWordClass = "[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}]";
constexpr std::string_view kNetNonWordClass = "[^\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}]";
// The word set that the lookarounds for `\b` and `\B` are built from in ECMAScript mode.
constexpr std::string_view kEcmaWord = "[A-Za-z0-9_\\x{130}]";

constexpr std::array<std::string_view, 37> kCategoryNames = {
    "C",  "L",  "M",  "N",  "P",  "S",  "Z",  "Lu", "Ll", "Lt", "Lm", "Lo", "Mn",
    "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm",
    "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};

// The result converts to an Expected of any value type, so the methods and free functions here can
// share it as their failure return.
std::unexpected<std::string> invalid() {
    return std::unexpected(kCharacterClassInvalid.text());
}

bool is_octal_digit(char c) {
    return c >= '0' && c <= '7';
}

// `end` is the offset just past the atom in the pattern, where the caller goes on reading.
ClassAtom character_atom(char32_t c, std::size_t end, bool may_start_range = true) {
    ClassAtom atom;
    atom.character = c;
    atom.may_start_range = may_start_range;
    atom.end = end;
    return atom;
}

ClassAtom fragment_atom(std::string_view fragment, std::size_t end) {
    ClassAtom atom;
    atom.kind = ClassAtom::Kind::Fragment;
    atom.fragment = fragment;
    atom.end = end;
    return atom;
}

// A saved (comment mode, case mode) pair, restored by the group's closing parenthesis.
struct SavedModes {
    bool comment_mode = false;
    bool case_mode = false;
};

// One walk over one pattern.
class ClassPass {
public:
    ClassPass(std::string_view pattern, RegexOptions options)
        : pattern_(pattern),
          ecmascript_((options & kRegexEcmaScript) != 0),
          culture_invariant_((options & kRegexCultureInvariant) != 0),
          comment_mode_((options & kRegexIgnorePatternWhitespace) != 0),
          case_mode_((options & kRegexIgnoreCase) != 0) {}

    Expected<std::string, std::string> run() {
        while (position_ < pattern_.size()) {
            const char c = pattern_[position_];
            // A default-constructed Expected<void> is a success, so the branches that cannot fail
            // leave it alone.
            Expected<void, std::string> step;
            // Tested before the plain "(", because a comment opens no group: nothing is saved for
            // it, and its ")" must not reach close_group. Its text is copied whole, so a "["
            // inside it starts no class.
            if (pattern_.substr(position_).starts_with("(?#")) {
                step = copy_through(')', position_ + 3);
            } else if (c == '#' && comment_mode_) {
                const std::size_t line_end = pattern_.find('\n', position_);
                const std::size_t end =
                    line_end == std::string_view::npos ? pattern_.size() : line_end;
                // Stops in front of the newline, which the next round copies as ordinary text.
                copy_to(end);
            } else if (c == '(') {
                step = open_group();
            } else if (c == ')') {
                close_group();
            } else if (c == '\\') {
                step = ecmascript_ ? ecmascript_escape() : net_escape();
            } else if (c == '[') {
                step = ecmascript_ ? ecmascript_class() : net_class();
            } else {
                literal();
            }
            if (!step) {
                return std::unexpected(std::move(step.error()));
            }
        }
        // Moves the output away, so one object serves one run.
        return std::move(out_);
    }

private:
    // Appends the pattern from the cursor up to `end` and moves the cursor with it, which keeps
    // input and output in step.
    void copy_to(std::size_t end) {
        out_.append(pattern_.substr(position_, end - position_));
        position_ = end;
    }

    // Copies through the first `close` at or after `from`; none: the pattern is malformed.
    Expected<void, std::string> copy_through(char close, std::size_t from) {
        const std::size_t at =
            from <= pattern_.size() ? pattern_.find(close, from) : std::string_view::npos;
        if (at == std::string_view::npos) {
            return invalid();
        }
        copy_to(at + 1);
        return {};
    }

    void save_modes() { saved_.push_back({comment_mode_, case_mode_}); }

    Expected<void, std::string> open_group() {
        const std::string_view rest = pattern_.substr(position_);
        if (ecmascript_) {
            // Group names and conditions by name are copied as written, so that the case
            // treatment of letters leaves them alone.
            if (rest.starts_with("(?<") && !rest.starts_with("(?<=") && !rest.starts_with("(?<!")) {
                // The modes are saved after the name is copied, and the ")" of this group restores
                // them. Lookbehinds also begin with "(?<" but carry no name, so the test above
                // leaves them out.
                QM_TRY(copy_through('>', position_ + 3));
                save_modes();
                return {};
            }
            if (rest.starts_with("(?'")) {
                QM_TRY(copy_through('\'', position_ + 3));
                save_modes();
                return {};
            }
            if (rest.starts_with("(?(")) {
                // The parentheses of a condition by name are consumed here as one piece, so only
                // the outer group is saved. If the text is no valid name, the general path below
                // handles the parenthesis.
                const std::size_t close = pattern_.find(')', position_ + 3);
                if (close != std::string_view::npos &&
                    is_valid_group_name(pattern_.substr(position_ + 3, close - position_ - 3))) {
                    copy_to(close + 1);
                    save_modes();
                    return {};
                }
            }
        }
        const auto options = parse_inline_options(pattern_, position_, comment_mode_);
        // An ordinary group: only the "(" is copied, and what follows it is walked like any other
        // text.
        if (!options) {
            save_modes();
            copy_to(position_ + 1);
            return {};
        }
        // A scoped form such as `(?i:...)` has its own closing parenthesis and needs a saved
        // entry. `(?i)` has none, so its change lasts until the enclosing group closes: in
        // `(a(?i)b)c` it covers "b" but not "c".
        if (options->scoped) {
            save_modes();
        }
        comment_mode_ = options->comment_mode;
        bool off = false;
        // Scans the letters between "(?" and the final ":" or ")". A "-" turns off what follows
        // it, so `(?i-s)` sets the case mode and `(?-i)` clears it.
        for (std::size_t i = position_ + 2; i + 1 < options->end; ++i) {
            if (pattern_[i] == '-') {
                off = true;
            } else if (pattern_[i] == 'i') {
                case_mode_ = !off;
            }
        }
        copy_to(options->end);
        return {};
    }

    void close_group() {
        // A ")" without an open group changes no mode and is copied as it stands.
        if (!saved_.empty()) {
            comment_mode_ = saved_.back().comment_mode;
            case_mode_ = saved_.back().case_mode;
            saved_.pop_back();
        }
        copy_to(position_ + 1);
    }

    void literal() {
        const Utf8Char c = decode_utf8_at(pattern_, position_);
        // Only ECMAScript mode spells out case variants in the pattern. Otherwise the whole
        // character is copied, all its UTF-8 bytes at once, so the cursor stays on a character
        // boundary.
        if (ecmascript_ && case_mode_ && ecmascript_has_case_variant(c.code_point)) {
            out_ += ecmascript_case_class(c.code_point, culture_invariant_);
            position_ += c.length;
            return;
        }
        copy_to(position_ + c.length);
    }

    // The backslash and the whole character after it, copied unchanged.
    void copy_escape() { copy_to(position_ + 1 + decode_utf8_at(pattern_, position_ + 1).length); }

    // Decodes the escapes listed in the switch and writes them back as code points; the others are
    // copied. `\b` must not join the list, since parse_class_atom reads it as character 8, its
    // meaning inside a class. `\1` to `\9` are copied too, while `\012` becomes character 10.
    Expected<void, std::string> net_escape() {
        if (position_ + 1 >= pattern_.size()) {
            return invalid();
        }
        switch (pattern_[position_ + 1]) {
            case '0':
            case 'a':
            case 'c':
            case 'e':
            case 'u':
            case 'x': {
                QM_ASSIGN_OR_RETURN(const ClassAtom atom,
                                    parse_class_atom(pattern_, position_, false));
                append_code_point_escape(out_, atom.character);
                position_ = atom.end;
                return {};
            }
            default:
                copy_escape();
                return {};
        }
    }

    Expected<void, std::string> ecmascript_escape() {
        if (position_ + 1 >= pattern_.size()) {
            return invalid();
        }
        const char c = pattern_[position_ + 1];
        // Back-references and anchors are not characters, so they must not fall through to
        // parse_class_atom, which would turn `\A` into a plain "A".
        if ((c >= '1' && c <= '9') || c == 'A' || c == 'G' || c == 'Z' || c == 'z') {
            copy_escape();
            return {};
        }
        if (c == 'b' || c == 'B') {
            // `\b` holds where exactly one side is a word character, `\B` where both sides or
            // neither are. The `(?-i:` group keeps an outer ignore-case option from widening the
            // set, for example by U+017F, which folds to "s".
            const std::string w(kEcmaWord);
            out_ += c == 'b' ? "(?-i:(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + ")))"
                             : "(?-i:(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + ")))";
            position_ += 2;
            return {};
        }
        if (const auto text = ecmascript_class_text(c)) {
            out_ += "(?-i:";
            out_ += *text;
            out_ += ')';
            position_ += 2;
            return {};
        }
        // Past the end `next` is NUL, which equals none of the delimiters tested below, so they
        // need no bounds checks of their own.
        const char next = position_ + 2 < pattern_.size() ? pattern_[position_ + 2] : '\0';
        if (c == 'p' || c == 'P') {
            if (next == '{') {
                // Copied up to the brace in one go; walked as literals in case mode, the letters
                // of the property name would be replaced by case classes. The names after `\k` are
                // copied whole for the same reason.
                return copy_through('}', position_ + 3);
            }
            copy_escape();
            return {};
        }
        if (c == 'k') {
            if (next == '<') {
                return copy_through('>', position_ + 3);
            }
            if (next == '\'') {
                return copy_through('\'', position_ + 3);
            }
            copy_escape();
            return {};
        }
        // Class escapes and properties have returned above, so the atom is a single character,
        // such as the one from `\n`, `\x41` or `\.`.
        QM_ASSIGN_OR_RETURN(const ClassAtom atom, parse_class_atom(pattern_, position_, true));
        if (case_mode_) {
            out_ += ecmascript_case_class(atom.character, culture_invariant_);
        } else {
            append_code_point_escape(out_, atom.character);
        }
        position_ = atom.end;
        return {};
    }

    // True in front of the `-[` that starts a subtraction. Callers ask only after at least one
    // element, so in `[-[a]` the "-" and the second "[" are plain members.
    bool at_subtraction() const {
        return position_ + 1 < pattern_.size() && pattern_[position_] == '-' &&
               pattern_[position_ + 1] == '[';
    }

    // Reads one element at the current position. For a character that starts a range, reads the
    // range too: `last` is then its end. A range start followed by `-[` is left as a character,
    // the `-[` to begin a subtraction.
    struct Element {
        ClassAtom atom;
        std::optional<char32_t> last;
    };
    Expected<Element, std::string> read_element() {
        QM_ASSIGN_OR_RETURN(ClassAtom atom, parse_class_atom(pattern_, position_, ecmascript_));
        // The cursor moves past the first atom before the range test, so the test looks at the
        // character right after it. In `a-z` that is the "-", and the end atom is read from one
        // position further on.
        position_ = atom.end;
        Element element{std::move(atom), std::nullopt};
        const ClassAtom& start = element.atom;
        // A "-" before the closing "]" is a member of its own, as in `[a-]`.
        if (start.kind != ClassAtom::Kind::Character || !start.may_start_range ||
            position_ + 1 >= pattern_.size() || pattern_[position_] != '-' ||
            pattern_[position_ + 1] == ']' || pattern_[position_ + 1] == '[') {
            return element;
        }
        QM_ASSIGN_OR_RETURN(const ClassAtom end,
                            parse_class_atom(pattern_, position_ + 1, ecmascript_));
        // A range must end in a character that is not below its start: `[a-\d]` and `[z-a]` fail,
        // `[a-a]` passes.
        if (end.kind != ClassAtom::Kind::Character || end.character < start.character) {
            return invalid();
        }
        position_ = end.end;
        element.last = end.character;
        return element;
    }

    // A class without ECMAScript, written `[[...]]`, a subtraction as `[[...]--[[...]]]`.
    // Subtractions nest without bound, so the levels are counted rather than recursed into.
    Expected<void, std::string> net_class() {
        position_ = open_net_class(pattern_, position_, out_);
        std::size_t subtractions = 0;
        bool first = true;
        while (true) {
            if (position_ >= pattern_.size()) {
                return invalid();
            }
            // A "]" right after the opening, or after its "^", is a member: `[]a]` holds "]" and
            // "a". `first` is set again for each subtracted class, so the same holds there.
            if (pattern_[position_] == ']' && !first) {
                break;
            }
            if (!first && at_subtraction()) {
                // Closes only the inner bracket of the base; its outer bracket stays open around
                // the difference. `[a-c-[b]]` thus becomes `[[a-c]--[[b]]]`, with the characters
                // in their escaped form.
                out_ += "]--";
                position_ = open_net_class(pattern_, position_ + 1, out_);
                ++subtractions;
                first = true;
                continue;
            }
            QM_ASSIGN_OR_RETURN(const Element element, read_element());
            first = false;
            if (element.atom.kind == ClassAtom::Kind::Fragment) {
                // A fragment is already set syntax and goes out as it is; escaping it would turn
                // it into single characters.
                out_ += element.atom.fragment;
                continue;
            }
            append_code_point_escape(out_, element.atom.character);
            if (element.last) {
                out_ += '-';
                append_code_point_escape(out_, *element.last);
            }
        }
        // Closes both brackets of the innermost class. The loop below then closes the one outer
        // bracket that each base still has open.
        out_ += "]]";
        ++position_;
        for (; subtractions > 0; --subtractions) {
            // Nothing may stand between a subtracted class and the end of its base: `[a-[b]c]`
            // fails at the "c".
            if (position_ >= pattern_.size() || pattern_[position_] != ']') {
                return invalid();
            }
            out_ += ']';
            ++position_;
        }
        return {};
    }

    // Skips the `[` of an ECMAScript-mode class and its `^`; returns whether it is negated.
    bool open_ecmascript_class() {
        ++position_;
        if (position_ < pattern_.size() && pattern_[position_] == '^') {
            ++position_;
            return true;
        }
        return false;
    }

    // An ECMAScript-mode class, each side of a subtraction built on its own, inside a
    // case-sensitive group. Subtractions nest without bound: the unfinished base classes wait
    // on a list instead of the call stack.
    Expected<void, std::string> ecmascript_class() {
        // Holds the finished text of each class that had a subtraction, outermost first.
        std::vector<std::string> bases;
        bool negated = open_ecmascript_class();
        std::vector<EcmaClassItem> items;
        while (true) {
            if (position_ >= pattern_.size()) {
                return invalid();
            }
            // Unlike in net_class, a "^" is enough to let the next "]" close the class, so `[^]`
            // is complete here, while in `[]a]` the first "]" is still a member.
            if (pattern_[position_] == ']' && (!items.empty() || negated)) {
                break;
            }
            if (!items.empty() && at_subtraction()) {
                // The base is built before `negated` and `items` are reused for the subtracted
                // class, so each side keeps its own negation.
                QM_ASSIGN_OR_RETURN(
                    std::string base,
                    build_ecmascript_class(items, negated, case_mode_, culture_invariant_));
                bases.push_back(std::move(base));
                items.clear();
                ++position_;
                negated = open_ecmascript_class();
                continue;
            }
            QM_ASSIGN_OR_RETURN(Element element, read_element());
            EcmaClassItem item;
            if (element.atom.kind == ClassAtom::Kind::Fragment) {
                item.kind = EcmaClassItem::Kind::Fragment;
                item.fragment = std::move(element.atom.fragment);
            } else {
                item.kind =
                    element.last ? EcmaClassItem::Kind::Range : EcmaClassItem::Kind::Character;
                item.first = element.atom.character;
                // A single character is stored with equal first and last.
                item.last = element.last.value_or(element.atom.character);
            }
            items.push_back(std::move(item));
        }
        ++position_;
        QM_ASSIGN_OR_RETURN(const std::string text,
                            build_ecmascript_class(items, negated, case_mode_, culture_invariant_));
        // Every base class's own `]` follows its subtracted class.
        for (std::size_t i = 0; i < bases.size(); ++i) {
            if (position_ >= pattern_.size() || pattern_[position_] != ']') {
                return invalid();
            }
            ++position_;
        }
        // "[" + base + "--" + subtracted + "]", from the outermost base inwards.
        out_ += "(?-i:";
        // With bases A and B and innermost text C the result is `(?-i:[A--[B--C]])`, so C is taken
        // from B before that difference is taken from A. Case variants are settled when each side
        // is built, hence the case-sensitive group.
        for (const std::string& base : bases) {
            out_ += '[';
            out_ += base;
            out_ += "--";
        }
        out_ += text;
        out_.append(bases.size(), ']');
        out_ += ')';
        return {};
    }

    // A view, so the pattern text has to outlive the run.
    std::string_view pattern_;
    bool ecmascript_;
    bool culture_invariant_;
    // The modes in force at the cursor. They start from the options, and afterwards only
    // open_group and close_group change them.
    bool comment_mode_;
    bool case_mode_;
    std::size_t position_ = 0;
    // One entry per group still open, innermost last.
    std::vector<SavedModes> saved_;
    std::string out_;
};

}  // namespace

Expected<std::uint32_t, std::string> read_hex_escape(std::string_view pattern, std::size_t position,
                                                     std::size_t digits) {
    // The first test keeps the subtraction from wrapping below zero when `position` lies past the
    // end.
    if (position > pattern.size() || pattern.size() - position < digits) {
        return invalid();
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int digit = hex_digit_value(pattern[position + i]);
        if (digit < 0) {
            return invalid();
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Reads one class member at `position` without looking at what follows it; ranges are left to the
// caller.
Expected<ClassAtom, std::string> parse_class_atom(std::string_view pattern, std::size_t position,
                                                  bool ecmascript) {
    if (position >= pattern.size()) {
        return invalid();
    }
    if (pattern[position] != '\\') {
        const Utf8Char c = decode_utf8_at(pattern, position);
        return character_atom(c.code_point, position + c.length);
    }
    if (position + 1 >= pattern.size()) {
        return invalid();
    }
    const std::size_t after = position + 2;
    const char c = pattern[position + 1];
    switch (c) {
        case 'a':
            return character_atom(7, after);
        case 'b':
            return character_atom(8, after);
        case 'e':
            return character_atom(27, after);
        case 'f':
            return character_atom(12, after);
        case 'n':
            return character_atom(10, after);
        case 'r':
            return character_atom(13, after);
        case 't':
            return character_atom(9, after);
        case 'v':
            return character_atom(11, after);
        case 'c': {
            if (after >= pattern.size()) {
                return invalid();
            }
            char control = pattern[after];
            if (control >= 'a' && control <= 'z') {
                control = static_cast<char>(control - 'a' + 'A');
            }
            // After the shift to upper case only "@" to "_" remain valid. Subtracting 64 gives 1
            // for `\cA` and `\ca`, and 27 for `\c[`.
            if (control < 0x40 || control > 0x5F) {
                return invalid();
            }
            return character_atom(static_cast<char32_t>(control - 64), after + 1);
        }
        case 'x': {
            // Takes exactly two digits, so `\x414` is "A" and leaves "4" as the next character.
            QM_ASSIGN_OR_RETURN(const std::uint32_t value, read_hex_escape(pattern, after, 2));
            return character_atom(value, after + 2);
        }
        case 'u': {
            QM_ASSIGN_OR_RETURN(const std::uint32_t value, read_hex_escape(pattern, after, 4));
            if (is_surrogate(value)) {
                return invalid();
            }
            return character_atom(value, after + 4);
        }
        case 'd':
        case 'D':
        case 's':
        case 'S':
            if (ecmascript) {
                return fragment_atom(*ecmascript_class_text(c), after);
            }
            return fragment_atom(pattern.substr(position, 2), after);
        case 'w':
        case 'W':
            if (ecmascript) {
                return fragment_atom(*ecmascript_class_text(c), after);
            }
            return fragment_atom(c == 'w' ? kNetWordClass : kNetNonWordClass, after);
        case 'p':
        case 'P': {
            if (after >= pattern.size() || pattern[after] != '{') {
                return invalid();
            }
            const std::size_t close = pattern.find('}', after + 1);
            // The braces are required inside a class, and the name has to pass is_category_name;
            // `\pL` fails.
            if (close == std::string_view::npos ||
                !is_category_name(pattern.substr(after + 1, close - after - 1))) {
                return invalid();
            }
            return fragment_atom(pattern.substr(position, close + 1 - position), close + 1);
        }
        case '-':
            // An escaped "-" cannot start a range, so `[\--a]` holds "-" and "a". It may still end
            // one, as in `[+-\-]`.
            return character_atom('-', after, false);
        default:
            break;
    }
    if (is_octal_digit(c)) {
        std::uint32_t value = 0;
        std::size_t end = position + 1;
        // Reads at most three digits, starting with the one already seen: `\101` is 65, "A". In
        // ECMAScript mode `\400` stops at 32 after two digits and leaves the last "0" as text.
        while (end < pattern.size() && end < position + 4 && is_octal_digit(pattern[end])) {
            value = value * 8 + static_cast<std::uint32_t>(pattern[end] - '0');
            ++end;
            // ECMAScript takes a third digit only while the value stays below 32.
            if (ecmascript && value >= 0x20) {
                break;
            }
        }
        // Three digits can reach 511, and only the low eight bits are kept: `\777` gives 255.
        return character_atom(value & 0xFF, end);
    }
    const Utf8Char escaped = decode_utf8_at(pattern, position + 1);
    // Without ECMAScript an escaped word character that has no meaning above is an error, as in
    // `\q` or `\_`, while `\.` is just the dot.
    if (!ecmascript && is_word_escape_char(escaped.code_point)) {
        return invalid();
    }
    return character_atom(escaped.code_point, position + 1 + escaped.length);
}

// Expects `position` on the "[" and returns the offset of the first member. The "^" goes inside
// the inner bracket, so it negates this class alone and not the difference it may be part of.
std::size_t open_net_class(std::string_view pattern, std::size_t position, std::string& out) {
    ++position;
    out += "[[";
    if (position < pattern.size() && pattern[position] == '^') {
        out += '^';
        ++position;
    }
    return position;
}

bool is_word_escape_char(char32_t c) {
    // The two joiners are format characters (Cf), which the mask below does not cover.
    if (c == 0x200C || c == 0x200D) {
        return true;
    }
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_MN_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool is_category_name(std::string_view name) {
    // Any name that begins with "Is" is accepted, whatever follows; the comparison with the list
    // below is exact and case-sensitive.
    if (name.starts_with("Is")) {
        return true;
    }
    for (const std::string_view category : kCategoryNames) {
        if (name == category) {
            return true;
        }
    }
    return false;
}

Expected<std::string, std::string> translate_character_classes(std::string_view pattern,
                                                               RegexOptions options) {
    return ClassPass(pattern, options).run();
}

}  // namespace qm
