/*
 * Turns loosely typed JSON into the menu's own values: categories, columns, flags, window handles
 * and slider positions. Almost every reader goes through member(), which answers a missing key and
 * a non-object alike with null, so malformed input ends in a default instead of an exception.
 * Slider values flow from read_node_value_range, which guarantees an ordered range and a positive
 * step, into snap_menu_node_value, which relies on both. The one piece of shared state is the
 * atomic counter from which build_menu_column numbers its columns.
 */
#include "ui/super_menu/menu_records.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/util/text.h"

namespace qm {

namespace {

// Unique for the life of the process; never reset, not even when the window is.
std::atomic<std::uint64_t> column_identity_counter{0};

// The pointer refers into `object` and is good only while that object lives unchanged. A key
// holding JSON null gives a non-null pointer, so callers still test the type.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// These numbers are not the MenuCategory values, so a cast cannot replace the switch: 1 is Text
// here but Favor in the enum, and 2 is Bookmarks but File there. No number leads to Clipboard; 4
// and 5 end in Favor.
MenuCategory category_of_number(std::uint64_t number) {
    switch (number) {
        case 0:
            return MenuCategory::Window;
        case 1:
            return MenuCategory::Text;
        case 2:
            return MenuCategory::Bookmarks;
        case 3:
        case 6:
            return MenuCategory::File;
        default:
            return MenuCategory::Favor;
    }
}

// A text of decimal digits, at most one leading "+", that fits an unsigned 64-bit number.
std::optional<std::uint64_t> category_number_text(std::string_view text) {
    // std::from_chars accepts no plus sign, so it is removed first. "+3" reads as 3, while "++3"
    // fails the digit test below.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Digits that pass the test can still overflow: "18446744073709551616" is one above the 64-bit
    // maximum and gives none, which sends the caller on to the name comparison.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::string_view menu_category_name(MenuCategory category) {
    switch (category) {
        case MenuCategory::Window:
            return "window";
        case MenuCategory::File:
            return "file";
        case MenuCategory::Favor:
            return "favor";
        case MenuCategory::Bookmarks:
            return "bookmarks";
        case MenuCategory::Text:
            return "text";
        case MenuCategory::Clipboard:
            return "clipboard";
    }
    // Reached only by an enum object holding a value outside the listed ones.
    return "favor";
}

MenuCategory parse_menu_category(const Json& value) {
    // Unsigned comes first because is_number_integer is also true for unsigned values, and reading
    // a large one as signed would change it. Negative numbers pass both tests by and end in Favor.
    if (value.is_number_unsigned()) {
        return category_of_number(value.get<std::uint64_t>());
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return category_of_number(static_cast<std::uint64_t>(value.get<std::int64_t>()));
    }
    if (!value.is_string()) {
        return MenuCategory::Favor;
    }
    const std::string& text = value.get_ref<const std::string&>();
    // The number is tried on the untrimmed text; only the name is trimmed. " 3" is therefore no
    // number, matches no name and gives Favor.
    if (const auto number = category_number_text(text)) {
        return category_of_number(*number);
    }
    std::string name(trim_unicode(text));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (name == "window") {
        return MenuCategory::Window;
    }
    if (name == "file" || name == "reopen") {
        return MenuCategory::File;
    }
    if (name == "bookmarks") {
        return MenuCategory::Bookmarks;
    }
    if (name == "text") {
        return MenuCategory::Text;
    }
    if (name == "clipboard") {
        return MenuCategory::Clipboard;
    }
    return MenuCategory::Favor;
}

// A null page is valid input and gives an empty "Ready" column; open_node_column uses that as the
// placeholder it shows while loading.
MenuColumn build_menu_column(std::string node_id, std::string_view mode, const Json& page,
                             float anchor_y) {
    MenuColumn column;
    if (const Json* items = member(page, "items"); items && items->is_array()) {
        column.items.assign(items->begin(), items->end());
    }
    column.status = menu_node_text(page, "status").value_or("Ready");
    column.message = menu_node_text(page, "message").value_or("");
    // A "nextCursor" without "hasMore" is ignored. on_column_wheel takes a missing cursor to mean
    // that there is nothing further to load.
    if (menu_node_flag(page, "hasMore")) {
        column.next_cursor = menu_node_text(page, "nextCursor");
    }
    column.identity = column_identity_counter.fetch_add(1);
    column.node_id = std::move(node_id);
    column.mode = std::string(mode);
    column.anchor_y = anchor_y;
    return column;
}

std::optional<std::string> menu_node_text(const Json& node, std::string_view key) {
    const Json* value = member(node, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::string menu_node_id(const Json& node) {
    return menu_node_text(node, "id").value_or("");
}

bool menu_node_flag(const Json& node, std::string_view key) {
    const Json* value = member(node, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool menu_node_is_kind(const Json& node, std::string_view kind) {
    const Json* value = member(node, "kind");
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == kind;
}

bool menu_node_enabled(const Json& node) {
    const Json* value = member(node, "isEnabled");
    return value == nullptr || !value->is_boolean() || value->get<bool>();
}

std::optional<double> menu_json_number(const Json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    return value.get<double>();
}

std::int64_t menu_node_window_handle(const Json& node) {
    const Json* payload = member(node, "payload");
    const Json* handle = payload == nullptr ? nullptr : member(*payload, "windowHandle");
    if (handle == nullptr) {
        return 0;
    }
    if (handle->is_number_unsigned()) {
        const auto value = handle->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(value);
    }
    if (handle->is_number_integer()) {
        return handle->get<std::int64_t>();
    }
    return 0;
}

// Keeps the JSON type, unlike menu_node_id: an id of 7 comes back as the number 7 here and as
// empty text there.
Json menu_node_id_value(const Json& node) {
    const Json* value = member(node, "id");
    return value == nullptr ? Json(nullptr) : *value;
}

// "Value" is ruled out first, so such a node opens nothing even when its "hasChildren" is true.
bool node_opens_column(const Json& node) {
    if (!node.is_object() || menu_node_is_kind(node, "Value")) {
        return false;
    }
    return menu_node_flag(node, "hasChildren") || menu_node_is_kind(node, "Folder");
}

MenuValueRange read_node_value_range(const Json& node) {
    MenuValueRange range;
    const Json* value = member(node, "value");
    if (value == nullptr || !value->is_object()) {
        return range;
    }
    const auto finite = [&](std::string_view key) -> std::optional<double> {
        const Json* found = member(*value, key);
        if (found == nullptr) {
            return std::nullopt;
        }
        const auto number = menu_json_number(*found);
        return number && std::isfinite(*number) ? number : std::nullopt;
    };
    range.min = finite("min").value_or(0.0);
    // Keeps upper >= min, which the std::clamp calls in snap_menu_node_value require. With min 10
    // and max 5 the range shrinks to the single point 10.
    range.upper = std::max(range.min, finite("max").value_or(100.0));
    // A zero step would make the snapping divide by zero, so it falls back to the default of 1.
    if (const auto step = finite("step"); step && *step > 0) {
        range.step = *step;
    }
    return range;
}

double snap_menu_node_value(const MenuValueRange& range, double value) {
    if (!std::isfinite(value)) {
        return range.min;
    }
    const double clamped = std::clamp(value, range.min, range.upper);
    // Steps count from min, not from zero. In 0 to 100 with step 30, 50 gives 60 and 100 gives 90;
    // with step 40, 100 rounds up to 120 and the last clamp brings it back to 100.
    const double snapped = range.min + range.step * std::round((clamped - range.min) / range.step);
    // A very small step can make the quotient overflow to infinity.
    if (!std::isfinite(snapped)) {
        return clamped;
    }
    return std::clamp(snapped, range.min, range.upper);
}

// On a range of 0 to 100 with step 5, a fraction of 0.37 gives 37, which snaps to 35.
double node_value_at_fraction(const Json& node, double fraction) {
    const MenuValueRange range = read_node_value_range(node);
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return snap_menu_node_value(range, range.min + (range.upper - range.min) * f);
}

// Returned as stored: neither clamped into the node's range nor snapped to its steps.
std::optional<double> menu_node_current(const Json& node) {
    const Json* value = member(node, "value");
    const Json* current = value == nullptr ? nullptr : member(*value, "current");
    return current == nullptr ? std::nullopt : menu_json_number(*current);
}

}  // namespace qm
