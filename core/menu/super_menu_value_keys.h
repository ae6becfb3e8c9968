#pragma once
// The value keys of the super menu's value nodes (a slider such as a window's opacity): which
// key names move a value, and where a key moves it. The window applies the moved value at once
// and commits it when the key is released. Pure rules: no state, no lock.

#include <optional>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// The keys that move a value node's value.
enum class MenuValueKey { Left, Right, Home, End };

// The key a name stands for: "left"/"ArrowLeft", "right"/"ArrowRight", "home"/"Home" and
// "end"/"End" (the window's own lower-case names and the keyboard session's names); none for
// any other name.
std::optional<MenuValueKey> normalize_menu_value_key(std::string_view name);

// The normalised name of the key ("left", "right", "home", "end"), the key of the held-keys map.
std::string_view menu_value_key_name(MenuValueKey key);

// A value node's range: the value moves between min and the upper bound (never below min) in
// steps of step (always above 0).
struct MenuValueRange {
    double min = 0.0;
    double upper = 100.0;
    double step = 1.0;

    bool operator==(const MenuValueRange&) const = default;
};

// The range of a node from "value"."min", "max" and "step": a missing, non-numeric or infinite
// min is 0, such a max is 100, a max below min is min, and a step that is not a finite number
// above 0 is 1. A node without a "value" object has the range 0 to 100 in steps of 1.
MenuValueRange menu_node_value_range(const Json& node);

// `value` snapped to the range: clamped to [min, upper], moved to the nearest min + k * step
// (halves away from zero) and clamped again; the clamped value when the snapped one is not
// finite, min for a value that is not finite.
double snap_menu_value(double value, const MenuValueRange& range);

// The node's stored value, "value"."current" (integer or floating point); none without one.
std::optional<double> menu_node_current_value(const Json& node);

// Where the key moves `current`: Left one step down, Right one step up, Home to min, End to
// the upper bound; the result snapped to the range (snap_menu_value), so a last step that
// overshoots the upper bound lands on the highest grid point inside it. A target that is not finite
// gives min.
double step_menu_value(double current, const MenuValueRange& range, MenuValueKey key);

}  // namespace qm
