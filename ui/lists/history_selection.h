#pragma once
// Keyboard steps of the history list: the step a key name stands for, what one step does to the
// selection (or which category tab it switches to), and the single-row and range selections the
// mouse shares. Pure functions over the row ids in list order; the view applies the outcome.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/lists/history_query.h"

namespace qm {

// None stands for a key that does not navigate.
enum class NavStep : std::uint8_t { Left, Right, Up, Down, Home, End, Space, None };

// The working form of one step: the focus as an index into the current rows (found afresh from
// the focus id before every step), the range anchor and the selected ids in list order.
struct HistorySelection {
    std::optional<std::size_t> focus;
    std::optional<std::size_t> range_anchor;
    std::vector<std::string> selected_ids;

    bool operator==(const HistorySelection&) const = default;
};

// Left and Right: switch to the previous (forward false) or next category tab.
struct NavSwitchCategory {
    bool forward = false;

    bool operator==(const NavSwitchCategory&) const = default;
};

// A new selection; `reveal` when the list should scroll the focused row into view (the focus
// is new or moved).
struct NavSelect {
    HistorySelection selection;
    bool reveal = false;

    bool operator==(const NavSelect&) const = default;
};

// What one step does: nothing (monostate), a category switch or a new selection.
using NavOutcome = std::variant<std::monostate, NavSwitchCategory, NavSelect>;

// The step of a key name, matched exactly on the whole name ("Left", "left", "ArrowLeft", ...,
// " ", "Space", "space", "Spacebar"); None for every other name, other letter cases included.
NavStep parse_history_nav_key(std::string_view name);

// The first position whose id is `focus_id`; none when it is empty or not among the rows.
std::optional<std::size_t> find_focus_index(std::span<const std::string> row_ids,
                                            std::string_view focus_id);

// One step over the rows: Left/Right switch category; with no rows nothing; Up, Down, Home, End
// move the focus (extend: a range from the anchor, else the old focus); Space grows the
// selection by the row after its last one (nothing when that is the last row).
NavOutcome compute_nav_step(std::span<const std::string> row_ids, const HistorySelection& selection,
                            NavStep step, bool extend);

// The row at `index` alone: focus and range anchor at it.
HistorySelection select_single_row(std::span<const std::string> row_ids, std::size_t index);

// The rows from the smaller of start and end to the larger (at most the last row), focus at
// `end`, the anchor kept as given.
HistorySelection select_row_range(std::span<const std::string> row_ids,
                                  std::optional<std::size_t> anchor, std::size_t start,
                                  std::size_t end);

// The position of the tab a category switch makes active: forward after the active tab (the
// first after the last; position 1, or 0 for one tab, when the active id matches none), backward
// before it (the last before the first, and when the active id matches none). None without tabs.
std::optional<std::size_t> next_category_index(std::span<const CategoryTab> tabs,
                                               std::string_view active_id, bool forward);

}  // namespace qm
