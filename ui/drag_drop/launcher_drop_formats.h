#pragma once
// The outside launcher's drag formats in a drop: which offered formats count as launcher action
// formats and in which order they are tried, their reading within the drop's transfer budget,
// the choice of the launcher action data among what was read, and the decoding of the launcher's
// step format. The byte shapes themselves (UTF-8, UTF-16, the serialized object) are the
// launcher payload decoders' (CaptureServices); a process without them refuses launcher drags
// with their "not available" text. Every message is English only.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/drop/native_drop_record.h"
#include "core/util/expected.h"

namespace qm {

class CaptureServices;

namespace uikit {
class DropDataReader;
}

// The launcher action formats looked for in every drop, in the order they are tried.
inline constexpr std::array<std::string_view, 5> kLauncherActionDropFormats = {
    "ulvoran-action-item-json", "ulvoran-action-drag-item", "ulvoran-action-item",
    "Ulvoran.Common.ActionItemDragObject", "Ulvoran.Common.ActionItem"};
// The launcher's step format: never an action format, it has a record member of its own.
inline constexpr std::string_view kLauncherStepsDropFormat = "ulvoran-action-steps";
// How many of the source's offered formats are looked at for further launcher action formats.
inline constexpr std::size_t kLauncherFormatScanLimit = 256;

// The launcher action formats in the order they are tried: the fixed names (offered or not;
// one that is not offered is found absent when read), then every other of the first 256
// offered formats whose name, ASCII letters lowered, contains "ulvoran-action" or
// "actionitemdrag", in the source's order. The step format (in any letter case) never counts,
// and a name already listed is not listed again.
std::vector<std::string> list_launcher_drop_formats(std::span<const std::string> offered);

// Reads the listed launcher action formats in their order within the drop's remaining budget:
// an absent format records nothing, one read records its bytes, a failed read records its error
// text and the reading goes on; only kDropBudgetExceededText (drop_formats.h) stops
// the whole reading (and the drop).
Expected<std::vector<LauncherFormatRead>, std::string> read_launcher_drop_formats(
    uikit::DropDataReader& reader, std::size_t& remaining_budget);

// The launcher action data (a JSON object text) of the first read whose bytes hold an action
// with a valid id; none when nothing was read. When reads exist but none holds an action, the
// error is "No valid Ulvoran action drag format. " followed by one "name: reason" a read, joined
// with "; ". Later reads are not parsed once one gave the data.
Expected<std::optional<std::string>, std::string> resolve_launcher_action_drop(
    std::span<const LauncherFormatRead> reads, const CaptureServices& services);

// The text of the launcher's step format; none when it was not dropped, and
// "Invalid Ulvoran steps drag format." when its bytes are empty, above 32 MiB or hold no text.
Expected<std::optional<std::string>, std::string> decode_launcher_steps_drop(
    const std::optional<std::string>& bytes, const CaptureServices& services);

}  // namespace qm
