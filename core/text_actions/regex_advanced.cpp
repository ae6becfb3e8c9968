/*
 * Turns a parsed regular expression into a DialectExpr tree and writes such a tree as pattern text
 * for a backtracking or an automaton engine. Conversion walks the nodes in pattern order with one
 * shared group counter and capture list, which the two entry points restore on failure. Before
 * writing, the other functions can renumber capture slots, list the order in which groups will
 * open, and tell whether the tree needs the directional executor. For right-to-left matching the
 * writers mirror the pattern so that it runs over reversed text. What an engine cannot take comes
 * back as error text.
 */
#include "core/text_actions/regex_advanced.h"

#include <algorithm>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/text_actions/regex_messages.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The largest count the backtracking engine takes in a braced quantifier.
constexpr std::uint64_t kAdvancedBacktrackingRepeatLimit = 65535;
// The largest count the automaton engine takes in a braced quantifier.
constexpr std::uint64_t kAdvancedAutomatonRepeatLimit = 1000;

// .NET's word characters (letters, non-spacing marks, decimal digits, connector punctuation),
// spelled out so that the engine's own idea of a word character never applies.
constexpr std::string_view kAdvancedWordClass = "[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}]";

// Empty text is refused because advanced_parse_unsigned would read it as 0: a name made of the
// placeholder prefix alone would otherwise point at the first pattern reference.
bool advanced_is_digit_run(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A run of ASCII digits as an unsigned 64-bit number; none when it does not fit.
std::optional<std::uint64_t> advanced_parse_unsigned(std::string_view digits) {
    // Relies on the caller having checked the text with advanced_is_digit_run; another character
    // would be turned into a wrong digit value here.
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. For
        // 18446744073709551615 the value before the last digit is 1844674407370955161, which
        // equals (max - 5) / 10 and passes; with a last digit of 6 the bound drops to
        // 1844674407370955160 and the number is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// The slot of the first capture-list entry named `name`, appending a new entry when there is
// none: groups of one name share one slot.
std::size_t advanced_slot_of_name(CaptureList& capture_list, std::string_view name) {
    for (std::size_t slot = 0; slot < capture_list.size(); ++slot) {
        // Unnamed groups hold an empty optional and are passed over, so they do not share a slot
        // with a named one.
        if (capture_list[slot] && *capture_list[slot] == name) {
            return slot;
        }
    }
    capture_list.emplace_back(std::string(name));
    return capture_list.size() - 1;
}

DialectExpr advanced_node(DialectExpr::Kind kind) {
    DialectExpr expr;
    expr.kind = kind;
    return expr;
}

DialectExpr advanced_with_child(DialectExpr::Kind kind, DialectExpr child) {
    DialectExpr expr = advanced_node(kind);
    expr.children.push_back(std::move(child));
    return expr;
}

// Everything the recursive conversion passes down unchanged.
struct AdvancedConversion {
    // The members refer to the arguments of the entry point that builds this, so it must not
    // outlive that call. The counter and the capture list are passed separately because the walk
    // changes them.
    const ParserGroupNames& names;
    // A group name made of this prefix and digits is a scanner placeholder, the digits being an
    // index into group_refs. With an empty prefix no name is read that way.
    std::string_view prefix;
    const std::vector<PatternReference>& group_refs;
    // When set, unnamed groups capture nothing and take no slot.
    bool explicit_capture;
};

// Declared ahead because the conversion is mutually recursive: this dispatches on the node kind,
// and the helpers below call it again for the children.
Expected<DialectExpr, std::string> advanced_convert(RegexNode node, std::uint64_t& counter,
                                                    const AdvancedConversion& conversion,
                                                    CaptureList& capture_list);

Expected<std::vector<DialectExpr>, std::string> advanced_convert_children(
    std::vector<RegexNode> children, std::uint64_t& counter, const AdvancedConversion& conversion,
    CaptureList& capture_list) {
    std::vector<DialectExpr> converted;
    converted.reserve(children.size());
    for (RegexNode& child : children) {
        // Children are converted strictly left to right, since the counter and new slots depend on
        // that order. The first failure ends the walk with both already advanced;
        // convert_expression and convert_children undo this.
        QM_ASSIGN_OR_RETURN(DialectExpr expr,
                            advanced_convert(std::move(child), counter, conversion, capture_list));
        converted.push_back(std::move(expr));
    }
    return converted;
}

// The one child of a group, look-around, repetition or atomic group. A node without exactly one
// child is no structure the dialect knows.
Expected<DialectExpr, std::string> advanced_convert_only_child(RegexNode& node,
                                                               std::uint64_t& counter,
                                                               const AdvancedConversion& conversion,
                                                               CaptureList& capture_list) {
    if (node.children.size() != 1) {
        return std::unexpected(kUnsupportedStructureText.text());
    }
    // Moves the child out of the node. The node's other fields stay intact, so callers may still
    // read its look-around kind or repeat counts afterwards.
    return advanced_convert(std::move(node.children.front()), counter, conversion, capture_list);
}

// A capturing group of the parser: an unnamed capture, a placeholder of the scanner (a
// back-reference or the group test of a conditional), a balancing group or a named capture.
Expected<DialectExpr, std::string> advanced_convert_group(RegexNode& node, std::uint64_t& counter,
                                                          const AdvancedConversion& conversion,
                                                          CaptureList& capture_list) {
    // Counts a group when it opens, before its content, so an outer group has a lower number than
    // those inside it. It counts placeholders and groups that end up not capturing too: the keys
    // of `names` are these numbers, and a skipped group would shift the names of those after it.
    ++counter;
    std::optional<std::string> name;
    // A name recorded for this number takes precedence over the one on the node.
    if (const auto found = conversion.names.find(counter); found != conversion.names.end()) {
        name = found->second;
    } else {
        name = node.name;
    }

    if (!name) {
        if (conversion.explicit_capture) {
            // The group vanishes from the tree and its content takes its place. The counter has
            // already moved on, so later groups keep their numbers.
            return advanced_convert_only_child(node, counter, conversion, capture_list);
        }
        // The slot is taken before the content is converted, so slots follow the opening
        // parentheses: for ((a)b) on an empty list the outer group gets slot 0 and the inner one
        // slot 1.
        capture_list.emplace_back(std::nullopt);
        DialectExpr capture = advanced_node(DialectExpr::Kind::Capture);
        capture.slot = capture_list.size() - 1;
        QM_ASSIGN_OR_RETURN(DialectExpr child,
                            advanced_convert_only_child(node, counter, conversion, capture_list));
        capture.children.push_back(std::move(child));
        return capture;
    }

    const std::string_view text = *name;
    // Placeholders are tested before balancing and ordinary names, because a placeholder stands
    // for a reference and must not add a slot to the capture list.
    if (!conversion.prefix.empty() && text.starts_with(conversion.prefix) &&
        advanced_is_digit_run(text.substr(conversion.prefix.size()))) {
        const auto index = advanced_parse_unsigned(text.substr(conversion.prefix.size()));
        if (!index || *index >= conversion.group_refs.size()) {
            // A placeholder name the scanner never gave out.
            return std::unexpected(kInvalidGroupNameText.text());
        }
        const PatternReference& reference = conversion.group_refs[*index];
        // The placeholder's content is dropped and not converted. The reference is kept as text
        // and resolved to a slot at writing time, so it may name a group that opens later in the
        // pattern.
        DialectExpr expr = advanced_node(reference.kind == PatternReferenceKind::BackReference
                                             ? DialectExpr::Kind::BackReference
                                             : DialectExpr::Kind::GroupTest);
        expr.text = reference.text;
        // The scanner's placeholder holds one literal character; it was read case-insensitively
        // exactly when the reference stands where case is ignored.
        expr.ignore_case = node.children.size() == 1 &&
                           node.children.front().kind == RegexNode::Kind::Leaf &&
                           node.children.front().leaf.kind == RegexLeaf::Kind::Literal &&
                           node.children.front().leaf.ignore_case;
        return expr;
    }

    if (const auto balancing = split_balancing_name(text)) {
        DialectExpr expr = advanced_node(DialectExpr::Kind::Balancing);
        expr.text = std::string(balancing->other);
        // A balancing group may have no name of its own; own_slot then stays unset, and
        // contains_capture and written_group_order do not treat it as a capture.
        if (!balancing->own.empty()) {
            expr.own_slot = advanced_slot_of_name(capture_list, balancing->own);
        }
        QM_ASSIGN_OR_RETURN(DialectExpr child,
                            advanced_convert_only_child(node, counter, conversion, capture_list));
        expr.children.push_back(std::move(child));
        return expr;
    }

    if (!is_valid_group_name(text)) {
        return std::unexpected(kInvalidGroupNameText.text());
    }
    DialectExpr capture = advanced_node(DialectExpr::Kind::Capture);
    // A repeated name gets the slot it already has: in (?<x>a)(?<x>b) both captures carry the same
    // slot, and the list grows by one entry.
    capture.slot = advanced_slot_of_name(capture_list, text);
    QM_ASSIGN_OR_RETURN(DialectExpr child,
                        advanced_convert_only_child(node, counter, conversion, capture_list));
    capture.children.push_back(std::move(child));
    return capture;
}

Expected<DialectExpr, std::string> advanced_convert(RegexNode node, std::uint64_t& counter,
                                                    const AdvancedConversion& conversion,
                                                    CaptureList& capture_list) {
    switch (node.kind) {
        case RegexNode::Kind::Leaf: {
            DialectExpr leaf = advanced_node(DialectExpr::Kind::Leaf);
            leaf.leaf = std::move(node.leaf);
            return leaf;
        }
        case RegexNode::Kind::Concat:
        case RegexNode::Kind::Alternation: {
            DialectExpr list = advanced_node(node.kind == RegexNode::Kind::Concat
                                                 ? DialectExpr::Kind::Concat
                                                 : DialectExpr::Kind::Alternation);
            // An empty list of children is accepted and gives an empty list node.
            QM_TRY_ASSIGN(list.children,
                          advanced_convert_children(std::move(node.children), counter, conversion,
                                                    capture_list));
            return list;
        }
        case RegexNode::Kind::Group:
            return advanced_convert_group(node, counter, conversion, capture_list);
        case RegexNode::Kind::LookAround: {
            QM_ASSIGN_OR_RETURN(DialectExpr child, advanced_convert_only_child(
                                                       node, counter, conversion, capture_list));
            DialectExpr look = advanced_with_child(DialectExpr::Kind::LookAround, std::move(child));
            look.look = node.look;
            return look;
        }
        case RegexNode::Kind::Repeat: {
            QM_ASSIGN_OR_RETURN(DialectExpr child, advanced_convert_only_child(
                                                       node, counter, conversion, capture_list));
            DialectExpr repeat = advanced_with_child(DialectExpr::Kind::Repeat, std::move(child));
            repeat.minimum = node.minimum;
            repeat.maximum = node.maximum;
            repeat.greedy = node.greedy;
            return repeat;
        }
        case RegexNode::Kind::Atomic: {
            QM_ASSIGN_OR_RETURN(DialectExpr child, advanced_convert_only_child(
                                                       node, counter, conversion, capture_list));
            return advanced_with_child(DialectExpr::Kind::Atomic, std::move(child));
        }
        case RegexNode::Kind::Conditional: {
            // Three children are required and are converted in their stored order, so groups
            // inside them continue the same numbering.
            if (node.children.size() != 3) {
                return std::unexpected(kUnsupportedStructureText.text());
            }
            DialectExpr conditional = advanced_node(DialectExpr::Kind::Conditional);
            QM_TRY_ASSIGN(conditional.children,
                          advanced_convert_children(std::move(node.children), counter, conversion,
                                                    capture_list));
            return conditional;
        }
        // Leaves the switch for the error below, which also covers a kind value outside the enum.
        case RegexNode::Kind::Unsupported:
            break;
    }
    return std::unexpected(kUnsupportedStructureText.text());
}

// What a written-out leaf may use of its engine.
enum class AdvancedEngine { Backtracking, Automaton };

// A range of one code point is written as a single escape, without a dash. Escaping both ends
// keeps characters such as ] or - from being read as class syntax.
void advanced_append_class_range(std::string& out, char32_t first, char32_t last) {
    append_code_point_escape(out, first);
    if (last != first) {
        out += '-';
        append_code_point_escape(out, last);
    }
}

// A set of code points as a bracketed class. Surrogates are left out: they never occur in valid
// UTF-8 text, and the backtracking engine refuses them in a pattern.
void advanced_write_class(const CodePointRanges& ranges, AdvancedEngine engine, std::string& out) {
    // Collected apart from `out` so that the brackets are written only once it is known that
    // something is left to put in them.
    std::string body;
    for (const CodePointRange& range : ranges) {
        const char32_t first = range.first;
        // Cuts the range at the last Unicode code point; a range that starts beyond it becomes
        // reversed and is skipped.
        const char32_t last = std::min<char32_t>(range.last, 0x10FFFF);
        if (first > last) {
            continue;
        }
        // A range that spans the surrogates is split in two: D000 to FFFF becomes D000 to D7FF and
        // E000 to FFFF. One that lies wholly within D800 to DFFF passes neither test and adds
        // nothing.
        if (first < 0xD800) {
            advanced_append_class_range(body, first, std::min<char32_t>(last, 0xD7FF));
        }
        if (last > 0xDFFF) {
            advanced_append_class_range(body, std::max<char32_t>(first, 0xE000), last);
        }
    }
    if (!body.empty()) {
        out += '[';
        out += body;
        out += ']';
    } else if (engine == AdvancedEngine::Backtracking) {
        // An empty set must still match nothing, so it cannot simply be left out: the text around
        // it would then match without it. An empty negative look-ahead fails at every position.
        out += "(?!)";
    } else {
        // The automaton engine has no negative look-ahead; the complement of every character
        // matches nothing just as well.
        out += "[^\\x{0}-\\x{10ffff}]";
    }
}

void advanced_write_literal(const RegexLeaf& leaf, bool mirrored, std::string& out) {
    // Decoded to code points first because mirroring has to reverse characters, not bytes;
    // reversing the bytes would break up multi-byte UTF-8 sequences.
    std::vector<char32_t> characters;
    for (std::size_t offset = 0; offset < leaf.text.size();) {
        const Utf8Char c = decode_utf8_at(leaf.text, offset);
        characters.push_back(c.code_point);
        offset += c.length;
    }
    // The flag is scoped to this group, so case folding does not leak into what follows. Both
    // forms are non-capturing and leave the group numbers alone.
    out += leaf.ignore_case ? "(?i:" : "(?:";
    if (mirrored) {
        for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
            append_code_point_escape(out, *it);
        }
    } else {
        for (const char32_t c : characters) {
            append_code_point_escape(out, c);
        }
    }
    out += ')';
}

// Word boundaries by .NET's word characters: a word character on exactly one side.
void advanced_write_word_boundary(bool boundary, std::string& out) {
    // Takes no mirrored flag because both conditions are symmetric: swapping what lies before and
    // after a position gives the same answer. Before the first letter of a text there is no word
    // character behind and one ahead, so the second alternative of the boundary form matches.
    const std::string w(kAdvancedWordClass);
    if (boundary) {
        out += "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
    } else {
        out += "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
    }
}

Expected<void, std::string> advanced_write_assertion(const RegexLeaf& leaf, bool mirrored,
                                                     AdvancedEngine engine, std::string& out) {
    switch (leaf.assertion) {
        case RegexAssertionKind::StartText:
            // In the reversed text the start lies at the end, so the two text anchors trade places
            // when mirrored.
            out += mirrored ? "\\z" : "\\A";
            return {};
        case RegexAssertionKind::EndText:
            out += mirrored ? "\\A" : "\\z";
            return {};
        case RegexAssertionKind::StartLine:
        case RegexAssertionKind::EndLine: {
            // The line anchors written below know LF breaks only, so an assertion that asks for CR
            // LF handling is refused rather than written with another meaning.
            if (leaf.crlf) {
                return std::unexpected(kUnsupportedAssertionText.text());
            }
            // The comparison swaps the anchors when mirrored: StartLine gives true != true, hence
            // false, and is written as the end anchor; EndLine gives false != true and is written
            // as the start anchor.
            const bool start = (leaf.assertion == RegexAssertionKind::StartLine) != mirrored;
            out += start ? "(?m:^)" : "(?m:$)";
            return {};
        }
        case RegexAssertionKind::WordBoundary:
        case RegexAssertionKind::NotWordBoundary:
            if (engine == AdvancedEngine::Automaton) {
                // The automaton engine's boundaries know ASCII word characters only.
                return std::unexpected(kNonBacktrackingWordBoundaryText.text());
            }
            advanced_write_word_boundary(leaf.assertion == RegexAssertionKind::WordBoundary, out);
            return {};
        case RegexAssertionKind::EndTextBeforeFinalLineFeed:
        case RegexAssertionKind::StartWord:
        case RegexAssertionKind::EndWord:
            break;
    }
    return std::unexpected(kUnsupportedAssertionText.text());
}

Expected<void, std::string> advanced_write_leaf(const RegexLeaf& leaf, bool mirrored,
                                                AdvancedEngine engine, std::string& out) {
    // Only literals and assertions depend on direction. The other leaves match a single character
    // or nothing and read the same in mirrored text.
    switch (leaf.kind) {
        case RegexLeaf::Kind::Empty:
            return {};
        case RegexLeaf::Kind::AnyCharacter:
            if (leaf.dot_all) {
                out += "(?s:.)";
            } else if (leaf.crlf) {
                // Without dot_all the line break characters are excluded explicitly, so the result
                // does not hang on the newline setting of the engine.
                out += "[^\\x{a}\\x{d}]";
            } else {
                out += "[^\\x{a}]";
            }
            return {};
        case RegexLeaf::Kind::Assertion:
            return advanced_write_assertion(leaf, mirrored, engine, out);
        case RegexLeaf::Kind::Literal:
            advanced_write_literal(leaf, mirrored, out);
            return {};
        case RegexLeaf::Kind::Class:
            advanced_write_class(leaf.ranges, engine, out);
            return {};
    }
    return std::unexpected(kUnsupportedStructureText.text());
}

// The braced quantifier of a repetition; the counts were checked against the engine's limit.
void advanced_write_quantifier(const DialectExpr& repeat, std::string& out) {
    // The braced form is used for all repetitions: a lazy optional item becomes {0,1}?, a greedy
    // star {0,} and exactly three {3,3}.
    out += '{';
    out += std::to_string(repeat.minimum);
    out += ',';
    if (repeat.maximum != kRegexUnbounded) {
        out += std::to_string(repeat.maximum);
    }
    out += '}';
    if (!repeat.greedy) {
        out += '?';
    }
}

bool advanced_repeat_fits(const DialectExpr& repeat, std::uint64_t limit) {
    // An unbounded maximum is a marker and not a count, so it is exempt from the limit. With a
    // limit of 1000, {1000,} fits while {2,1001} does not.
    return repeat.minimum <= limit &&
           (repeat.maximum == kRegexUnbounded || repeat.maximum <= limit);
}

// The slot a back-reference names: digits by group number, anything else by name.
std::optional<std::size_t> advanced_resolve_reference(
    std::string_view text, const CaptureList& capture_list,
    const std::map<std::uint64_t, std::size_t>& number_map) {
    // Digits are looked up by number only. A number that overflows or has no group gives none and
    // is not tried as a name.
    if (advanced_is_digit_run(text)) {
        const auto number = advanced_parse_unsigned(text);
        if (!number) {
            return std::nullopt;
        }
        const auto found = number_map.find(*number);
        if (found == number_map.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    for (std::size_t slot = 0; slot < capture_list.size(); ++slot) {
        if (capture_list[slot] && *capture_list[slot] == text) {
            return slot;
        }
    }
    return std::nullopt;
}

// Writes a tree as one pattern for the backtracking engine. Captures are written as plain
// parentheses without their slot, so the engine numbers them by opening order; written_position_
// maps a slot to that engine number. All other groups written here must stay non-capturing, or the
// back-references would point at the wrong group.
class AdvancedBacktrackingWriter {
public:
    AdvancedBacktrackingWriter(bool mirrored, const CaptureList& capture_list,
                               const std::map<std::uint64_t, std::size_t>& number_map,
                               const WrittenPositions& written_position, std::string& out)
        : mirrored_(mirrored),
          capture_list_(capture_list),
          number_map_(number_map),
          written_position_(written_position),
          out_(out) {}

    Expected<void, std::string> write(const DialectExpr& expr) {
        switch (expr.kind) {
            case DialectExpr::Kind::Leaf:
                return advanced_write_leaf(expr.leaf, mirrored_, AdvancedEngine::Backtracking,
                                           out_);
            case DialectExpr::Kind::Concat:
                // The wrapper keeps the sequence together when an alternation or a quantifier
                // surrounds it.
                out_ += "(?:";
                // A mirrored sequence is written back to front while its parts mirror themselves:
                // the sequence of a and b+ becomes b+ followed by a, which matches the reversed
                // text.
                if (mirrored_) {
                    for (auto it = expr.children.rbegin(); it != expr.children.rend(); ++it) {
                        QM_TRY(write(*it));
                    }
                } else {
                    for (const DialectExpr& child : expr.children) {
                        QM_TRY(write(child));
                    }
                }
                out_ += ')';
                return {};
            case DialectExpr::Kind::Alternation:
                out_ += "(?:";
                // The branches keep their order even when mirrored, because the engine tries them
                // from left to right and that order decides which one wins.
                for (std::size_t i = 0; i < expr.children.size(); ++i) {
                    if (i != 0) {
                        out_ += '|';
                    }
                    QM_TRY(write(expr.children[i]));
                }
                out_ += ')';
                return {};
            case DialectExpr::Kind::Capture:
                out_ += '(';
                QM_TRY(write_children(expr));
                out_ += ')';
                return {};
            case DialectExpr::Kind::LookAround:
                out_ += look_around_opening(expr.look);
                QM_TRY(write_children(expr));
                out_ += ')';
                return {};
            case DialectExpr::Kind::Repeat:
                // Checked before anything is written, so an oversized count is reported with its
                // own message and is not left to the engine to reject.
                if (!advanced_repeat_fits(expr, kAdvancedBacktrackingRepeatLimit)) {
                    return std::unexpected(kRepeatTooLargeText.text());
                }
                // The group makes the quantifier apply to the whole content; a literal of two
                // characters would otherwise repeat just its last one.
                out_ += "(?:";
                QM_TRY(write_children(expr));
                out_ += ')';
                advanced_write_quantifier(expr, out_);
                return {};
            case DialectExpr::Kind::Atomic:
                out_ += "(?>";
                QM_TRY(write_children(expr));
                out_ += ')';
                return {};
            case DialectExpr::Kind::BackReference:
                return write_back_reference(expr);
            case DialectExpr::Kind::Balancing:
            case DialectExpr::Kind::GroupTest:
            case DialectExpr::Kind::Conditional:
                break;
        }
        // Reached by the kinds that this engine has no form for; needs_directional_executor tells
        // beforehand whether a tree contains one.
        return std::unexpected(kNeedsDirectionalText.text());
    }

private:
    Expected<void, std::string> write_children(const DialectExpr& expr) {
        for (const DialectExpr& child : expr.children) {
            QM_TRY(write(child));
        }
        return {};
    }

    std::string_view look_around_opening(LookAroundKind look) const {
        // Matched against the reversed text, what lies ahead of a position lay behind it.
        switch (look) {
            case LookAroundKind::Ahead:
                return mirrored_ ? "(?<=" : "(?=";
            case LookAroundKind::NegativeAhead:
                return mirrored_ ? "(?<!" : "(?!";
            case LookAroundKind::Behind:
                return mirrored_ ? "(?=" : "(?<=";
            case LookAroundKind::NegativeBehind:
                return mirrored_ ? "(?!" : "(?<!";
        }
        return "(?=";
    }

    Expected<void, std::string> write_back_reference(const DialectExpr& expr) {
        const auto slot = advanced_resolve_reference(expr.text, capture_list_, number_map_);
        // Two failures end alike here: a reference that names no slot, and a slot that has no
        // place in the written pattern.
        const auto position = slot ? written_position_.find(*slot) : written_position_.end();
        if (position == written_position_.end()) {
            return std::unexpected(kMissingBackReferencePrefix.text() + expr.text);
        }
        // The wrapper scopes the case flag to the reference and separates its digits from the text
        // after it, so that a reference to group 1 followed by a digit is not read as group 10 or
        // above.
        out_ += expr.ignore_case ? "(?i:" : "(?:";
        if (position->second == 0) {
            // The whole match has not been captured while the pattern is still matching, so a
            // reference to it never matches. (The engine would read "\0" as a NUL character.)
            out_ += "(?!)";
        } else if (position->second < 10) {
            out_ += '\\';
            out_ += std::to_string(position->second);
        } else {
            // The engine reads "\" and two or more digits as an octal escape when fewer groups
            // open before it; the braced form always refers to the group.
            out_ += "\\g{";
            out_ += std::to_string(position->second);
            out_ += '}';
        }
        out_ += ')';
        return {};
    }

    // Set when the pattern is to run over reversed text.
    bool mirrored_;
    const CaptureList& capture_list_;
    const std::map<std::uint64_t, std::size_t>& number_map_;
    const WrittenPositions& written_position_;
    std::string& out_;
};

// Counterpart of AdvancedBacktrackingWriter for the automaton engine, with the same grouping and
// mirroring but a smaller set of kinds and a lower repeat limit. It needs no capture list or
// positions because it writes no back-references. On failure `out` keeps what was written so far.
Expected<void, std::string> advanced_write_automaton(const DialectExpr& expr, bool mirrored,
                                                     std::string& out) {
    switch (expr.kind) {
        case DialectExpr::Kind::Leaf:
            return advanced_write_leaf(expr.leaf, mirrored, AdvancedEngine::Automaton, out);
        case DialectExpr::Kind::Concat:
            out += "(?:";
            if (mirrored) {
                for (auto it = expr.children.rbegin(); it != expr.children.rend(); ++it) {
                    QM_TRY(advanced_write_automaton(*it, mirrored, out));
                }
            } else {
                for (const DialectExpr& child : expr.children) {
                    QM_TRY(advanced_write_automaton(child, mirrored, out));
                }
            }
            out += ')';
            return {};
        case DialectExpr::Kind::Alternation:
            out += "(?:";
            // As in the backtracking writer, mirroring leaves the order of the branches alone.
            for (std::size_t i = 0; i < expr.children.size(); ++i) {
                if (i != 0) {
                    out += '|';
                }
                QM_TRY(advanced_write_automaton(expr.children[i], mirrored, out));
            }
            out += ')';
            return {};
        case DialectExpr::Kind::Capture:
            // Refuses a slot that does not fit in 32 bits. The slot itself is not written; the
            // parentheses are numbered by their opening order.
            if (expr.slot > std::numeric_limits<std::uint32_t>::max()) {
                return std::unexpected(kTooManyGroupsText.text());
            }
            out += '(';
            for (const DialectExpr& child : expr.children) {
                QM_TRY(advanced_write_automaton(child, mirrored, out));
            }
            out += ')';
            return {};
        case DialectExpr::Kind::Repeat:
            if (!advanced_repeat_fits(expr, kAdvancedAutomatonRepeatLimit)) {
                return std::unexpected(kRepeatTooLargeText.text());
            }
            out += "(?:";
            for (const DialectExpr& child : expr.children) {
                QM_TRY(advanced_write_automaton(child, mirrored, out));
            }
            out += ')';
            advanced_write_quantifier(expr, out);
            return {};
        // These kinds have no automaton form. One of them anywhere in the tree fails the whole
        // expression, since the error is passed up through every level.
        case DialectExpr::Kind::Balancing:
        case DialectExpr::Kind::LookAround:
        case DialectExpr::Kind::Atomic:
        case DialectExpr::Kind::BackReference:
        case DialectExpr::Kind::GroupTest:
        case DialectExpr::Kind::Conditional:
            break;
    }
    return std::unexpected(kNonBacktrackingUnsupportedText.text());
}

}  // namespace

// The caller keeps the counter and the capture list between calls, so that several pieces of one
// pattern can be converted in turn with continuous numbering. Pieces must therefore be passed in
// pattern order.
Expected<DialectExpr, std::string> convert_expression(
    RegexNode node, std::uint64_t& counter, const ParserGroupNames& names, std::string_view prefix,
    const std::vector<PatternReference>& group_refs, bool explicit_capture,
    CaptureList& capture_list) {
    const std::uint64_t counter_before = counter;
    const std::size_t captures_before = capture_list.size();
    const AdvancedConversion conversion{names, prefix, group_refs, explicit_capture};
    auto result = advanced_convert(std::move(node), counter, conversion, capture_list);
    if (!result) {
        counter = counter_before;
        // Conversion only appends to the list, so cutting it to its old length restores it
        // exactly. Without this a failed attempt would leave slots of groups that exist in no
        // tree, and the next group would be numbered too high.
        capture_list.resize(captures_before);
    }
    return result;
}

// Converts a list of sibling nodes as one unit: if a later sibling fails, the numbers and slots
// taken by the earlier ones are given back as well.
Expected<std::vector<DialectExpr>, std::string> convert_children(
    std::vector<RegexNode> children, std::uint64_t& counter, const ParserGroupNames& names,
    std::string_view prefix, const std::vector<PatternReference>& group_refs, bool explicit_capture,
    CaptureList& capture_list) {
    const std::uint64_t counter_before = counter;
    const std::size_t captures_before = capture_list.size();
    const AdvancedConversion conversion{names, prefix, group_refs, explicit_capture};
    auto result = advanced_convert_children(std::move(children), counter, conversion, capture_list);
    if (!result) {
        counter = counter_before;
        capture_list.resize(captures_before);
    }
    return result;
}

const std::vector<DialectExpr>& child_expressions(const DialectExpr& expr) {
    return expr.children;
}

// Replaces each slot by its entry in `owners`: with owners {0, 1, 0} a capture in slot 2 moves to
// slot 0. A slot beyond the end of the list stays as it is. The lookup is a single step, so a
// second run would map slots that are already mapped. References keep their text and are not
// touched.
void renumber_groups(DialectExpr& expr, const std::vector<std::size_t>& owners) {
    if (expr.kind == DialectExpr::Kind::Capture && expr.slot < owners.size()) {
        expr.slot = owners[expr.slot];
    }
    if (expr.kind == DialectExpr::Kind::Balancing && expr.own_slot &&
        *expr.own_slot < owners.size()) {
        expr.own_slot = owners[*expr.own_slot];
    }
    for (DialectExpr& child : expr.children) {
        renumber_groups(child, owners);
    }
}

// Appends the slots in the order in which their groups open in the written text, an outer group
// before those inside it. A slot shared by several groups appears once for each of them. The list
// is added to and not cleared first.
void written_group_order(const DialectExpr& expr, bool right_to_left,
                         std::vector<std::size_t>& list) {
    if (expr.kind == DialectExpr::Kind::Capture) {
        list.push_back(expr.slot);
    } else if (expr.kind == DialectExpr::Kind::Balancing && expr.own_slot) {
        list.push_back(*expr.own_slot);
    }
    // Must mirror sequences just as the writers do, or the computed positions would not match the
    // engine's numbers. For (a)(b) with slots 0 and 1 the order is 0, 1 from left to right and 1,
    // 0 from right to left.
    if (right_to_left && expr.kind == DialectExpr::Kind::Concat) {
        for (auto it = expr.children.rbegin(); it != expr.children.rend(); ++it) {
            written_group_order(*it, right_to_left, list);
        }
        // Ends here so that the loop below does not list the same children a second time.
        return;
    }
    for (const DialectExpr& child : expr.children) {
        written_group_order(child, right_to_left, list);
    }
}

// Whether the tree stores a capture anywhere, its root included. A balancing group counts only
// when it has a slot of its own.
bool contains_capture(const DialectExpr& expr) {
    if (expr.kind == DialectExpr::Kind::Capture ||
        (expr.kind == DialectExpr::Kind::Balancing && expr.own_slot)) {
        return true;
    }
    for (const DialectExpr& child : expr.children) {
        if (contains_capture(child)) {
            return true;
        }
    }
    return false;
}

// Decides whether the tree is beyond what the backtracking writer can express. One such node at
// any depth is enough.
bool needs_directional_executor(const DialectExpr& expr) {
    switch (expr.kind) {
        case DialectExpr::Kind::Balancing:
        case DialectExpr::Kind::GroupTest:
        case DialectExpr::Kind::Conditional:
            return true;
        case DialectExpr::Kind::LookAround:
            // A look-around counts only when something inside it captures. Without a capture the
            // loop below still checks its content for the other kinds.
            if (contains_capture(expr)) {
                return true;
            }
            break;
        default:
            break;
    }
    for (const DialectExpr& child : expr.children) {
        if (needs_directional_executor(child)) {
            return true;
        }
    }
    return false;
}

Expected<void, std::string> write_backtracking_pattern(
    const DialectExpr& expr, bool right_to_left, const CaptureList& capture_list,
    const std::map<std::uint64_t, std::size_t>& number_map,
    const WrittenPositions& written_position, std::string& out) {
    // Text already in `out` belongs to the caller. On failure the string is cut back to this
    // length, so a half-written pattern with open parentheses is not left behind.
    const std::size_t size_before = out.size();
    AdvancedBacktrackingWriter writer(right_to_left, capture_list, number_map, written_position,
                                      out);
    auto result = writer.write(expr);
    if (!result) {
        out.resize(size_before);
    }
    return result;
}

Expected<std::string, std::string> build_automaton_expression(const DialectExpr& expr,
                                                              bool right_to_left) {
    // Built in a local string, so a failure discards the partial text and needs no rollback.
    std::string out;
    QM_TRY(advanced_write_automaton(expr, right_to_left, out));
    return out;
}

std::string backtracking_build_error(std::string engine_error) {
    // The engine's own text is kept as the detail after the lead, which is supplied in both
    // languages.
    return regex_message_with({"正则表达式无法执行：", "The regular expression cannot run: "},
                              engine_error);
}

}  // namespace qm
