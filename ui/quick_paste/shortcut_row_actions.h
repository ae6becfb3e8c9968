#pragma once
// Which actions the active row of the quick-paste overlay offers on the keys 1 and 2, from the
// row and the state's pin-tool flags and shortcut settings. The core resolves the same slots
// when a key is pressed; the overlay only shows and clicks them.

#include <vector>

#include "core/drop/row_actions.h"
#include "core/util/json.h"

namespace qm {

// The names of the kinds as the state's "armedKind" has them.
inline constexpr std::string_view kShortcutKindPin = "pin";
inline constexpr std::string_view kShortcutKindSimulate = "simulate";
inline constexpr std::string_view kShortcutKindOpen = "open";

// 0, 1 or 2 entries, slot 1 before slot 2, each numbered with its slot. Pure.
std::vector<RowActionEntry> resolve_shortcut_row_actions(const Json& row, const Json& state);

}  // namespace qm
