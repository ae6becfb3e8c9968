#pragma once
// The look of the clip lists as the user chose it in the clipboard settings: appearance slot
// (standard, simple or the user's own), row density, the user's own appearance (row chrome, row
// layout, which metadata and hover actions a row shows) and the image preview height; and the
// row appearance every row renderer resolves from it. Pure readers; nothing here fails.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

enum class ListAppearanceSlot : std::uint8_t { Standard = 0, Simple = 1, Custom = 2 };
enum class RowChrome : std::uint8_t { Rounded = 0, Hairline = 1, Flush = 2 };
// 5 means none where a byte is stored.
enum class HoverAction : std::uint8_t { Primary = 0, Edit = 1, Pin = 2, Favorite = 3, Delete = 4 };

// The user's own appearance ("clipListCustomAppearance").
struct ClipListCustomAppearance {
    RowChrome chrome = RowChrome::Hairline;
    bool minimal = true;  // row layout: minimal (true) or standard
    bool show_process = false;
    bool show_time = false;
    std::vector<HoverAction> hover_actions{HoverAction::Primary, HoverAction::Pin,
                                           HoverAction::Delete};  // no duplicates, at most five

    bool operator==(const ClipListCustomAppearance&) const = default;
};

// The two presets: the standard and simple slots, "Copy standard" / "Copy simple", defaults.
ClipListCustomAppearance standard_appearance_preset();
ClipListCustomAppearance simple_appearance_preset();

// The resolved list appearance.
struct ListAppearance {
    ListAppearanceSlot slot = ListAppearanceSlot::Standard;
    bool relaxed = false;
    ClipListCustomAppearance custom;
    std::int32_t image_preview_max_height_px = 160;  // 40..640

    bool operator==(const ListAppearance&) const = default;
};

// Stored names: "standard" / "simple" / "custom"; "rounded" / "hairline" / "flush";
// "primary" / "edit" / "pin" / "favorite" / "delete".
std::string_view appearance_slot_name(ListAppearanceSlot slot);
std::string_view row_chrome_name(RowChrome chrome);
std::string_view hover_action_name(HoverAction action);

// Text readers (trimmed, ASCII case-insensitive).
ListAppearanceSlot parse_appearance_slot(std::string_view text);
bool display_mode_is_minimal(std::string_view text);
bool density_is_relaxed(std::string_view text);
RowChrome parse_row_chrome(std::string_view text);
std::optional<HoverAction> parse_hover_action(std::string_view text);
// Absent or null: primary, pin, delete; another non-array: empty; an array: the parsed names in
// order, each once.
std::vector<HoverAction> read_hover_actions(const Json* value);
// Absent or null: the simple preset; a non-object: per-field defaults; an object: field by field.
ClipListCustomAppearance read_custom_appearance(const Json* value);
// {"chrome","layout","showProcess","showTime","hoverActions"} in this order.
Json write_custom_appearance(const ClipListCustomAppearance& custom);

// The list appearance from the user settings object (absent keys, other types and a non-object
// read as defaults): slot, density, custom appearance and image height.
ListAppearance read_list_appearance(const Json& settings);

// What a row shows, resolved from the slot: the standard and simple presets, or the user's own.
struct RowAppearance {
    std::vector<HoverAction> hover_actions;
    bool minimal = false;  // layout flag 1
    bool show_process = true;
    bool show_time = true;
    RowChrome chrome = RowChrome::Rounded;

    bool operator==(const RowAppearance&) const = default;
};
RowAppearance resolve_row_appearance(const ListAppearance& appearance);
// The layout flag byte of the settings' resolved appearance (0 standard, 1 minimal): the rows'
// layout key in the reconcile and the row content cache.
std::uint8_t resolved_list_layout(const Json& settings);

// "clipListExecuteMode": an integer within the signed 64-bit range gives its low 32 bits; any
// other value, or none, gives 1. Only 2 (a click copies) and 3 (a double-click pastes) differ
// from 1 (a click pastes).
std::int32_t read_execute_mode(const Json& settings);
// "clipListImageHoverPreviewEnabled": false only for the JSON boolean false.
bool image_hover_preview_enabled(const Json& settings);

}  // namespace qm
