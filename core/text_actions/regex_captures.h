#pragma once
// How the replace actions' dialect numbers its capture groups, and the replacement syntax that
// refers to them by number and by name.
//
// The numbering follows .NET, not the written order: unnamed groups come first, then groups
// named with a number take that number (two groups of one number are one group), then the other
// named groups take the lowest free numbers. Every route of the dialect keeps the resulting group
// table with its compiled pattern; replacements and match results always go through it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

// One entry per capture slot, in the order of the groups' opening parentheses; entry 0 is the
// whole match and has no name. A name that repeats within a pattern is listed once.
using CaptureList = std::vector<std::optional<std::string>>;

struct GroupTable {
    // Group number -> the capture slot that holds it; always holds 0 -> 0.
    std::map<std::uint64_t, std::size_t> numbers;
    // Per slot, the slot that owns its group number: the slot itself, unless its group shares
    // the number with another group, in which case both capture into the owner's slot.
    std::vector<std::size_t> owners;
    bool operator==(const GroupTable&) const = default;
};

// Numbers the groups of `captures`. Fails when a numeric name is 0 or above 2147483647, or when a
// name with a leading zero gives a number no other group has.
Expected<GroupTable, std::string> number_capture_groups(const CaptureList& captures);

// A numeric group name's number: a non-empty run of ASCII digits worth 1 to 2147483647, else
// "捕获组编号必须在 1 到 2147483647 之间：" + name + "，已停止替换。".
Expected<std::uint32_t, std::string> parse_explicit_group_number(std::string_view name);

// The slot a replacement refers to: a run of ASCII digits by its number (unsigned 64-bit; a value
// that does not fit refers to nothing), any other text by the first capture of that exact name.
std::optional<std::size_t> resolve_replacement_group(const GroupTable& table,
                                                     const CaptureList& captures,
                                                     std::string_view reference);

enum class ReplacementPieceKind { Literal, Group, BeforeMatch, AfterMatch, WholeInput };

struct ReplacementPiece {
    ReplacementPieceKind kind = ReplacementPieceKind::Literal;
    std::string text;      // Literal only
    std::size_t slot = 0;  // Group only
    bool operator==(const ReplacementPiece&) const = default;
};

// A replacement text of the regular-expression mode compiled into its pieces: "$$", "$&", "$`",
// "$'", "$_", "$+", "${name}" and "$n"; a reference to no group stays in the output as written.
// `ecmascript` reads "$n" by the longest leading digits that name a group. Fails with
// "捕获组编号超过范围，已停止替换。" when a numeric reference does not fit a signed 32-bit number.
// Adjacent literal text is one piece.
Expected<std::vector<ReplacementPiece>, std::string> compile_replacement(
    std::string_view replacement, const GroupTable& table, const CaptureList& captures,
    bool ecmascript);

}  // namespace qm
