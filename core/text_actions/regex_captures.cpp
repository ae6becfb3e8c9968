/*
 * Numbers the capture groups of a pattern and compiles replacement text against that numbering.
 * number_capture_groups turns the list of slot names into a GroupTable in passes whose order
 * decides which group gets which number. compile_replacement then walks the replacement from left
 * to right, looks its group references up in that table and gathers text and references in a
 * PieceList. The table has to come from the same capture list that is passed with it, because its
 * values are indices into that list. Failures come back as message strings, and nothing is kept
 * between calls.
 */
#include "core/text_actions/regex_captures.h"

#include <expected>
#include <utility>

#include "core/text_actions/regex_mask.h"
#include "core/text_actions/regex_messages.h"

namespace qm {
namespace {

// Empty text does not count as a digit run. An empty group name therefore fails in
// parse_explicit_group_number, and the reference in `${}` is looked up as a name.
bool is_digit_run(std::string_view text) {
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
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so `value` cannot wrap. With 1844674407370955161 read so far,
        // a next digit 5 gives exactly UINT64_MAX and passes, while for 6 the limit drops to
        // 1844674407370955160 and the number is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Collects pieces in output order. Text waits in `literal_` until another kind of piece or take()
// flushes it, so "a$$b", which arrives as "a", "$" and "b", ends up as the single literal "a$b".
class PieceList {
public:
    void literal(std::string_view text) { literal_ += text; }

    void piece(ReplacementPieceKind kind, std::size_t slot = 0) {
        // The waiting text was written before this reference, so it has to enter the list first.
        flush();
        pieces_.push_back({kind, {}, slot});
    }

    std::vector<ReplacementPiece> take() {
        // A replacement that ends in text still has that text waiting here.
        flush();
        return std::move(pieces_);
    }

private:
    void flush() {
        if (!literal_.empty()) {
            pieces_.push_back({ReplacementPieceKind::Literal, std::move(literal_), 0});
            // A moved-from string may hold anything, and leftovers would be repeated in the next
            // literal.
            literal_.clear();
        }
    }

    std::string literal_;
    std::vector<ReplacementPiece> pieces_;
};

}  // namespace

Expected<std::uint32_t, std::string> parse_explicit_group_number(std::string_view name) {
    constexpr std::uint64_t kMax = 2147483647;
    std::uint64_t value = 0;
    bool in_range = is_digit_run(name);
    // The loop ends as soon as the value passes kMax, so even a very long digit run cannot
    // overflow the 64-bit value. Leading zeros are accepted: "007" gives 7.
    for (std::size_t i = 0; in_range && i < name.size(); ++i) {
        value = value * 10 + static_cast<std::uint64_t>(name[i] - '0');
        in_range = value <= kMax;
    }
    if (!in_range || value == 0) {
        return std::unexpected(
            regex_message_with({"捕获组编号必须在 1 到 2147483647 之间：",
                                "A capture group number must be from 1 to 2147483647: "},
                               name, {"，已停止替换。", "; nothing was replaced."}));
    }
    return static_cast<std::uint32_t>(value);
}

// Example with slots 1 to 4 named "a", unnamed, "3" and "b": the unnamed slot 2 gets number 1,
// slot 3 gets 3, then "a" gets 2, and "b" skips the taken 3 and gets 4. Slot 0 keeps number 0
// throughout, so the passes start at slot 1.
Expected<GroupTable, std::string> number_capture_groups(const CaptureList& captures) {
    GroupTable table;
    table.numbers.emplace(0, 0);
    table.owners.resize(captures.size());
    for (std::size_t slot = 0; slot < captures.size(); ++slot) {
        table.owners[slot] = slot;
    }

    // Unnamed groups: 1, 2, 3, ... in written order.
    std::uint64_t counter = 1;
    for (std::size_t slot = 1; slot < captures.size(); ++slot) {
        if (!captures[slot]) {
            table.numbers.emplace(counter++, slot);
        }
    }
    // Numeric names take their number; a number taken already makes the two groups one.
    for (std::size_t slot = 1; slot < captures.size(); ++slot) {
        const auto& name = captures[slot];
        if (!name || !is_digit_run(*name) || name->front() == '0') {
            continue;
        }
        QM_ASSIGN_OR_RETURN(const std::uint32_t number, parse_explicit_group_number(*name));
        if (const auto held = table.numbers.find(number); held != table.numbers.end()) {
            // The map holds only slots that own their number, so one look-up gives the final owner
            // and owners do not form chains. In `(a)(?<1>b)` slot 2 gets slot 1 as its owner.
            table.owners[slot] = held->second;
        } else {
            table.numbers.emplace(number, slot);
        }
    }
    // Other names: the lowest free numbers after the unnamed groups, in written order.
    for (std::size_t slot = 1; slot < captures.size(); ++slot) {
        const auto& name = captures[slot];
        if (!name || is_digit_run(*name)) {
            continue;
        }
        // The counter goes on from the unnamed groups and skips numbers claimed by numeric names,
        // which is why those names are handled first.
        while (table.numbers.contains(counter)) {
            ++counter;
        }
        table.numbers.emplace(counter++, slot);
    }
    // Numeric names with a leading zero only ever join a group that has the number.
    for (std::size_t slot = 1; slot < captures.size(); ++slot) {
        const auto& name = captures[slot];
        if (!name || !is_digit_run(*name) || name->front() != '0') {
            continue;
        }
        // This pass runs last so that "02" can also join a named group that was given number 2
        // just above. A name worth zero, such as "0", fails in the parse itself.
        QM_ASSIGN_OR_RETURN(const std::uint32_t number, parse_explicit_group_number(*name));
        const auto held = table.numbers.find(number);
        if (held == table.numbers.end()) {
            return std::unexpected(regex_message_with(
                {"捕获组编号尚未定义：", "The capture group number is not defined: "}, *name,
                {"，已停止替换。", "; nothing was replaced."}));
        }
        table.owners[slot] = held->second;
    }
    return table;
}

std::optional<std::size_t> resolve_replacement_group(const GroupTable& table,
                                                     const CaptureList& captures,
                                                     std::string_view reference) {
    if (is_digit_run(reference)) {
        const auto number = parse_unsigned_decimal(reference);
        if (!number) {
            return std::nullopt;
        }
        const auto held = table.numbers.find(*number);
        if (held == table.numbers.end()) {
            return std::nullopt;
        }
        return held->second;
    }
    for (std::size_t slot = 0; slot < captures.size(); ++slot) {
        // The slot is returned without consulting `owners`: only digit names can share another
        // slot, and a digit reference does not get this far.
        if (captures[slot] && *captures[slot] == reference) {
            return slot;
        }
    }
    return std::nullopt;
}

Expected<std::vector<ReplacementPiece>, std::string> compile_replacement(
    std::string_view replacement, const GroupTable& table, const CaptureList& captures,
    bool ecmascript) {
    PieceList pieces;
    std::size_t pos = 0;
    while (pos < replacement.size()) {
        const std::size_t dollar = replacement.find('$', pos);
        if (dollar == std::string_view::npos) {
            pieces.literal(replacement.substr(pos));
            break;
        }
        pieces.literal(replacement.substr(pos, dollar - pos));
        const std::size_t next = dollar + 1;
        // Whatever follows an unrecognised "$" is read again as ordinary text from `next`.
        pos = next;
        if (next == replacement.size()) {
            pieces.literal("$");
            break;
        }
        switch (replacement[next]) {
            case '$':
                pieces.literal("$");
                pos = next + 1;
                continue;
            case '&':
                pieces.piece(ReplacementPieceKind::Group, 0);
                pos = next + 1;
                continue;
            case '`':
                pieces.piece(ReplacementPieceKind::BeforeMatch);
                pos = next + 1;
                continue;
            case '\'':
                pieces.piece(ReplacementPieceKind::AfterMatch);
                pos = next + 1;
                continue;
            case '_':
                pieces.piece(ReplacementPieceKind::WholeInput);
                pos = next + 1;
                continue;
            case '+':
                // `$+` means the group with the highest number, which the ordered map keeps last;
                // this need not be the group written last.
                pieces.piece(ReplacementPieceKind::Group,
                             table.numbers.empty() ? 0 : table.numbers.rbegin()->second);
                pos = next + 1;
                continue;
            case '{': {
                const std::size_t close = replacement.find('}', next + 1);
                if (close == std::string_view::npos) {
                    pieces.literal("$");
                    continue;
                }
                const std::string_view reference = replacement.substr(next + 1, close - next - 1);
                if (is_digit_run(reference)) {
                    // Checked before the look-up, so a number out of range fails the whole
                    // replacement instead of staying in the output as text.
                    QM_TRY(parse_group_number(reference));
                }
                if (const auto slot = resolve_replacement_group(table, captures, reference)) {
                    pieces.piece(ReplacementPieceKind::Group, *slot);
                    pos = close + 1;
                } else {
                    // Only the "$" is emitted, and reading resumes at the "{". In "${a$1}" with no
                    // group of the name "a$1", the inner "$1" is therefore still recognised.
                    pieces.literal("$");
                }
                continue;
            }
            default:
                break;
        }
        std::size_t end = next;
        while (end < replacement.size() && replacement[end] >= '0' && replacement[end] <= '9') {
            ++end;
        }
        if (end == next) {
            pieces.literal("$");
            continue;
        }
        const std::string_view digits = replacement.substr(next, end - next);
        QM_TRY(parse_group_number(digits));
        // Here the digits count as a whole: with only group 1 defined, "$12" stays as text,
        // whereas the ECMAScript branch below gives group 1 followed by "2".
        if (!ecmascript) {
            if (const auto slot = resolve_replacement_group(table, captures, digits)) {
                pieces.piece(ReplacementPieceKind::Group, *slot);
                pos = end;
            } else {
                pieces.literal("$");
            }
            continue;
        }
        // The longest leading digits that name a group; the rest stays as text.
        for (std::size_t length = digits.size(); length > 0; --length) {
            // The result is used unchecked because parse_group_number has already refused digits
            // beyond the signed 32-bit range, and a prefix is not larger. Number 0 is in the
            // table, so "$05" without a group 5 becomes the whole match followed by "5".
            const auto number = parse_unsigned_decimal(digits.substr(0, length));
            const auto held = table.numbers.find(*number);
            if (held != table.numbers.end()) {
                pieces.piece(ReplacementPieceKind::Group, held->second);
                pos = next + length;
                break;
            }
        }
        // A match consumes at least one digit, so an unmoved `pos` means that no prefix named a
        // group.
        if (pos == next) {
            pieces.literal("$");
        }
    }
    return pieces.take();
}

}  // namespace qm
