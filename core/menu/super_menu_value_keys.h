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

// A value node's range: the value moves between min and max in steps of step.
struct MenuValueRange {
    double min = 0.0;
    double max = 0.0;
    double step = 1.0;

    bool operator==(const MenuValueRange&) const = default;
};

// The range of a node from "value"."min", "max" and "step": a missing or non-numeric min is 0,
// a missing max (or one below min) is min, a missing or non-positive step is 1.
MenuValueRange menu_node_value_range(const Json& node);

// The node's stored value, "value"."current" (integer or floating point); none without one.
std::optional<double> menu_node_current_value(const Json& node);

// Where the key moves `current`: Left one step down, Right one step up, Home to min, End to
// max; the result is clamped to the range and snapped to min + k * step (rounding half away
// from zero), and snapped back inside the range when the last step overshoots max. A target
// that is not finite (no current value) gives min.
double step_menu_value(double current, const MenuValueRange& range, MenuValueKey key);

}  // namespace qm
