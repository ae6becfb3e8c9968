#include "ui/lists/list_appearance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::int32_t kDefaultImagePreviewHeight = 160;
constexpr double kMinImagePreviewHeight = 40;
constexpr double kMaxImagePreviewHeight = 640;

// The text trimmed of Unicode white space and lower-cased in ASCII: how every stored name of
// the list appearance is compared.
std::string normalized(std::string_view text) {
    return ascii_lower(trim_unicode(text));
}

// A positive finite height rounded half away from zero into 40..640; anything else 160.
std::int32_t image_preview_height(const Json* value) {
    if (value == nullptr || !value->is_number())
        return kDefaultImagePreviewHeight;
    const double height = value->get<double>();
    if (!std::isfinite(height) || !(height > 0))
        return kDefaultImagePreviewHeight;
    // Clamped before the conversion so that a huge value never overflows the integer.
    return static_cast<std::int32_t>(
        std::clamp(std::round(height), kMinImagePreviewHeight, kMaxImagePreviewHeight));
}

RowAppearance row_appearance_of(const ClipListCustomAppearance& custom) {
    return RowAppearance{custom.hover_actions, custom.minimal, custom.show_process,
                         custom.show_time, custom.chrome};
}

}  // namespace

ClipListCustomAppearance standard_appearance_preset() {
    return ClipListCustomAppearance{RowChrome::Rounded,
                                    false,
                                    true,
                                    true,
                                    {HoverAction::Primary, HoverAction::Edit, HoverAction::Pin,
                                     HoverAction::Favorite, HoverAction::Delete}};
}

ClipListCustomAppearance simple_appearance_preset() {
    return ClipListCustomAppearance{RowChrome::Hairline,
                                    true,
                                    false,
                                    false,
                                    {HoverAction::Primary, HoverAction::Pin, HoverAction::Delete}};
}

std::string_view appearance_slot_name(ListAppearanceSlot slot) {
    switch (slot) {
        case ListAppearanceSlot::Simple:
            return "simple";
        case ListAppearanceSlot::Custom:
            return "custom";
        case ListAppearanceSlot::Standard:
            break;
    }
    return "standard";
}

std::string_view row_chrome_name(RowChrome chrome) {
    switch (chrome) {
        case RowChrome::Hairline:
            return "hairline";
        case RowChrome::Flush:
            return "flush";
        case RowChrome::Rounded:
            break;
    }
    return "rounded";
}

std::string_view hover_action_name(HoverAction action) {
    switch (action) {
        case HoverAction::Edit:
            return "edit";
        case HoverAction::Pin:
            return "pin";
        case HoverAction::Favorite:
            return "favorite";
        case HoverAction::Delete:
            return "delete";
        case HoverAction::Primary:
            break;
    }
    return "primary";
}

ListAppearanceSlot parse_appearance_slot(std::string_view text) {
    const std::string name = normalized(text);
    if (name == "simple" || name == "minimal")
        return ListAppearanceSlot::Simple;
    if (name == "custom")
        return ListAppearanceSlot::Custom;
    return ListAppearanceSlot::Standard;
}

bool display_mode_is_minimal(std::string_view text) {
    return normalized(text) == "minimal";
}

bool density_is_relaxed(std::string_view text) {
    return normalized(text) == "relaxed";
}

RowChrome parse_row_chrome(std::string_view text) {
    const std::string name = normalized(text);
    if (name == "flush")
        return RowChrome::Flush;
    if (name == "hairline")
        return RowChrome::Hairline;
    return RowChrome::Rounded;
}

std::optional<HoverAction> parse_hover_action(std::string_view text) {
    static constexpr std::array kActions{HoverAction::Primary, HoverAction::Edit, HoverAction::Pin,
                                         HoverAction::Favorite, HoverAction::Delete};
    const std::string name = normalized(text);
    for (HoverAction action : kActions) {
        if (name == hover_action_name(action))
            return action;
    }
    return std::nullopt;
}

std::vector<HoverAction> read_hover_actions(const Json* value) {
    if (value == nullptr || value->is_null())
        return simple_appearance_preset().hover_actions;
    std::vector<HoverAction> actions;
    if (!value->is_array())
        return actions;
    for (const Json& element : *value) {
        if (!element.is_string())
            continue;
        const auto action = parse_hover_action(element.get_ref<const std::string&>());
        if (action && std::find(actions.begin(), actions.end(), *action) == actions.end())
            actions.push_back(*action);
    }
    return actions;
}

ClipListCustomAppearance read_custom_appearance(const Json* value) {
    if (value == nullptr || value->is_null())
        return simple_appearance_preset();
    if (!value->is_object()) {
        return ClipListCustomAppearance{RowChrome::Rounded, false, false, false,
                                        read_hover_actions(nullptr)};
    }
    ClipListCustomAppearance custom;
    custom.chrome = parse_row_chrome(string_member(*value, "chrome").value_or(""));
    custom.minimal = display_mode_is_minimal(string_member(*value, "layout").value_or(""));
    custom.show_process = bool_member(*value, "showProcess").value_or(false);
    custom.show_time = bool_member(*value, "showTime").value_or(false);
    custom.hover_actions = read_hover_actions(json_member(*value, "hoverActions"));
    return custom;
}

Json write_custom_appearance(const ClipListCustomAppearance& custom) {
    Json actions = Json::array();
    for (HoverAction action : custom.hover_actions)
        actions.push_back(std::string(hover_action_name(action)));
    Json object = Json::object();
    object["chrome"] = std::string(row_chrome_name(custom.chrome));
    object["layout"] = custom.minimal ? "minimal" : "standard";
    object["showProcess"] = custom.show_process;
    object["showTime"] = custom.show_time;
    object["hoverActions"] = std::move(actions);
    return object;
}

ListAppearance read_list_appearance(const Json& settings) {
    ListAppearance appearance;
    const auto slot = string_member(settings, "clipListAppearanceSlot");
    if (slot && !is_blank(*slot)) {
        appearance.slot = parse_appearance_slot(*slot);
    } else {
        appearance.slot =
            display_mode_is_minimal(string_member(settings, "clipListDisplayMode").value_or(""))
                ? ListAppearanceSlot::Simple
                : ListAppearanceSlot::Standard;
    }
    appearance.relaxed =
        density_is_relaxed(string_member(settings, "clipListLayoutDensity").value_or(""));
    // The value as it is: the reader gives a non-object its per-field defaults.
    appearance.custom = read_custom_appearance(json_member(settings, "clipListCustomAppearance"));
    appearance.image_preview_max_height_px =
        image_preview_height(json_member(settings, "clipListImagePreviewMaxHeightPx"));
    return appearance;
}

RowAppearance resolve_row_appearance(const ListAppearance& appearance) {
    switch (appearance.slot) {
        case ListAppearanceSlot::Simple:
            return row_appearance_of(simple_appearance_preset());
        case ListAppearanceSlot::Custom:
            return row_appearance_of(appearance.custom);
        case ListAppearanceSlot::Standard:
            break;
    }
    return row_appearance_of(standard_appearance_preset());
}

std::uint8_t resolved_list_layout(const Json& settings) {
    return resolve_row_appearance(read_list_appearance(settings)).minimal ? 1 : 0;
}

std::int32_t read_execute_mode(const Json& settings) {
    const Json* value = json_member(settings, "clipListExecuteMode");
    if (value == nullptr)
        return 1;
    const auto mode = integer_in_range<std::int64_t>(*value);
    if (!mode)
        return 1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*mode));
}

bool image_hover_preview_enabled(const Json& settings) {
    const Json* value = json_member(settings, "clipListImageHoverPreviewEnabled");
    return value == nullptr || !value->is_boolean() || value->get<bool>();
}

}  // namespace qm
