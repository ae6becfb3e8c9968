#include "core/menu/super_menu_value_keys.h"

#include <algorithm>
#include <cmath>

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
    MenuValueRange range;
    range.min = number_member(value, "min").value_or(0.0);
    // A range whose max lies below its min would make every clamp undefined; it holds min only.
    range.max = std::max(range.min, number_member(value, "max").value_or(range.min));
    const double step = number_member(value, "step").value_or(1.0);
    range.step = std::isfinite(step) && step > 0.0 ? step : 1.0;
    return range;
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
            target = range.max;
            break;
    }
    if (!std::isfinite(target)) {
        return range.min;
    }
    const double clamped = std::clamp(target, range.min, range.max);
    // std::round rounds half away from zero.
    const double snapped = range.min + range.step * std::round((clamped - range.min) / range.step);
    if (!std::isfinite(snapped)) {
        return clamped;
    }
    return std::clamp(snapped, range.min, range.max);
}

}  // namespace qm
