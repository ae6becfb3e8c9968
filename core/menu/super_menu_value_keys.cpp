#include "core/menu/super_menu_value_keys.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/util/json_params.h"

namespace qm {

namespace {

const Json& value_object(const Json& node) {
    static const Json kEmpty = Json::object();
    if (!node.is_object()) {
        return kEmpty;
    }
    const auto found = node.find("value");
    return found != node.end() && found->is_object() ? *found : kEmpty;
}

}  // namespace

std::optional<MenuValueKey> normalize_menu_value_key(std::string_view name) {
    if (name == "left" || name == "ArrowLeft") {
        return MenuValueKey::Left;
    }
    if (name == "right" || name == "ArrowRight") {
        return MenuValueKey::Right;
    }
    if (name == "home" || name == "Home") {
        return MenuValueKey::Home;
    }
    if (name == "end" || name == "End") {
        return MenuValueKey::End;
    }
    return std::nullopt;
}

std::string_view menu_value_key_name(MenuValueKey key) {
    switch (key) {
        case MenuValueKey::Left:
            return "left";
        case MenuValueKey::Right:
            return "right";
        case MenuValueKey::Home:
            return "home";
        case MenuValueKey::End:
            return "end";
    }
    return "left";
}

MenuValueRange menu_node_value_range(const Json& node) {
    const Json& value = value_object(node);
    const auto finite = [&](std::string_view key) -> std::optional<double> {
        const auto number = number_member(value, key);
        return number && std::isfinite(*number) ? number : std::nullopt;
    };
    MenuValueRange range;
    range.min = finite("min").value_or(0.0);
    // A range whose max lies below its min would make every clamp undefined; it holds min only.
    range.upper = std::max(range.min, finite("max").value_or(100.0));
    const double step = finite("step").value_or(1.0);
    range.step = step > 0.0 ? step : 1.0;
    return range;
}

double snap_menu_value(double value, const MenuValueRange& range) {
    if (!std::isfinite(value)) {
        return range.min;
    }
    const double clamped = std::clamp(value, range.min, range.upper);
    // std::round rounds half away from zero.
    const double snapped = range.min + range.step * std::round((clamped - range.min) / range.step);
    if (!std::isfinite(snapped)) {
        return clamped;
    }
    return std::clamp(snapped, range.min, range.upper);
}

std::optional<double> menu_node_current_value(const Json& node) {
    return number_member(value_object(node), "current");
}

double step_menu_value(double current, const MenuValueRange& range, MenuValueKey key) {
    double target = current;
    switch (key) {
        case MenuValueKey::Left:
            target = current - range.step;
            break;
        case MenuValueKey::Right:
            target = current + range.step;
            break;
        case MenuValueKey::Home:
            target = range.min;
            break;
        case MenuValueKey::End:
            target = range.upper;
            break;
    }
    return snap_menu_value(target, range);
}

}  // namespace qm
