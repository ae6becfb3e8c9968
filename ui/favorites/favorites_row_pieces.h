#pragma once
// The small builders the favorites page and its rows share: the category chips above the list,
// the toggles that choose which hover actions a row offers, the square icon buttons of the page's
// bars and the base box of the folder sidebar's rows, the small controls of the list-settings
// popover, the kind icon and the thumbnail of a row; and the names the page gives its layouts
// in its view-state file and its hover actions in the display settings. Builders take plain
// records and callbacks (never the view), so that each can be drawn on its own; every handler is
// a copyable callable that the view makes from its listeners. UI thread only.
//
// The texts a row shows (title, summary, file paths, text content, rich content) are read by
// favorites_row_content.h; the category of a row by favorite_titles.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/content/image_holders.h"
#include "ui/favorites/favorites_row_content.h"
#include "ui/lists/list_appearance.h"
#include "ui/preview/design_tokens.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"

namespace qm {

// A click of one of the builders' controls.
using FavoritePieceClick = std::function<void(uikit::Window&, uikit::App&)>;

// --- names -----------------------------------------------------------------------------------

// The layouts' names in the view-state file: "sidebar-list" (0), "tree" (1), "sidebar-tree" (2),
// "list" (3); a byte past 3 has no name (empty).
std::string_view favorites_layout_name(std::uint8_t layout);
// The layout byte of a stored name (exact, case-sensitive); none for any other text.
std::optional<std::uint8_t> parse_favorites_layout_name(std::string_view name);

// The hover actions' names in the display settings' `hover` list, by index: "primary", "edit",
// "pin", "favorite", "delete".
std::string_view favorite_hover_action_name(HoverAction action);
// The actions the `hover` list names (ASCII case and surrounding blanks ignored), each once, in
// the order primary, edit, pin, favorite, delete; unknown names are skipped.
std::vector<HoverAction> parse_favorite_hover_actions(const std::vector<std::string>& hover);
// Whether the list names the action (exactly, as the display settings store it).
bool favorite_hover_shows(const std::vector<std::string>& hover, HoverAction action);
// The list with the action's name removed when present, else appended.
std::vector<std::string> toggle_favorite_hover_action(std::vector<std::string> hover,
                                                      HoverAction action);

// --- categories and texts --------------------------------------------------------------------

// The chip label of a category (0 all ... 6 other) in the UI language: "全部" / "All", "文本" /
// "Text", "图片" / "Images", "文件" / "Files", "链接" / "Links", "收藏夹" / "Folders", "其他" /
// "Other" (a value past 6 reads as other).
std::string favorite_category_label(std::uint8_t category);
// The design-token icon of a category: "grid", "text", "image", "file", "link", "folder",
// "clipboard".
std::string_view favorite_category_icon(std::uint8_t category);
// The kind icon of a row: "folder-closed" for folders, else by its category ("text", "image",
// "file", "link", "clipboard").
std::string_view favorite_kind_icon_name(const FavorItemDto& row);

// --- icons and the thumbnail -----------------------------------------------------------------

// The icon `name` of the tokens' icon table, `size` square, in `color`, neither growing nor
// shrinking; a name the table lacks keeps its box and draws nothing.
uikit::AnyElement render_named_icon(const DesignTokens& tokens, std::string_view name,
                                    uikit::Rgba color, float size);
// The same in the palette's `textMuted`.
uikit::AnyElement render_favorite_icon(const DesignTokens& tokens, const ThemeTokens& palette,
                                       std::string_view name, float size);

// The size a w x h picture is shown at within max_width x max_height at UI scale `scale`:
// f = min(s W / w, H / h, 1), shown at (w f / s, h f / s); w and h count as at least 1, a
// maximum below 1 or not finite as 1, a scale only when finite and above 1.0005.
struct FavoriteThumbnailSize {
    float width = 0;
    float height = 0;
    float radius = 4;

    bool operator==(const FavoriteThumbnailSize&) const = default;
};
FavoriteThumbnailSize favorite_thumbnail_size(float width, float height, float max_width,
                                              float max_height, float scale);
// The picture of `image` at that size (at most its parent's width), corner radius 4 px (4 / s).
uikit::AnyElement render_favorite_thumbnail(const ContentImage& image, float max_width,
                                            float max_height, float scale);

// --- chips -----------------------------------------------------------------------------------

// What the category strip is drawn from.
struct FavoriteCategoryStrip {
    std::vector<std::uint8_t> categories;  // in strip order
    std::uint8_t active = 0;
    bool icon_only = false;
    uikit::Rgba active_text;
    uikit::Rgba active_background;
    uikit::Rgba inactive_text;
    uikit::Rgba hover;
    const DesignTokens* tokens = nullptr;
    bool dark = false;
    // A chip's click, with its category.
    std::function<void(std::uint8_t category, uikit::Window&, uikit::App&)> on_select;
};
// One chip per category of the strip, ids ("favorite-category", position): chipHeight high,
// chipRadius round, categoryFontSize; the All chip and, with the icon flag, every chip shows
// its icon in an iconButtonSize-wide box, the others their label with chipPaddingX; the active
// chip in the active colours without hover style, the others with the hover colour; each with
// its label as tooltip.
std::vector<uikit::AnyElement> render_category_chips(const FavoriteCategoryStrip& strip);

// --- buttons ---------------------------------------------------------------------------------

// A tooltip in the page's tooltip look on `element`.
void attach_tooltip(uikit::Div& element, std::string text, const DesignTokens& tokens, bool dark);

// A square icon button of the page's bars: iconButtonSize, chipRadius, the hover colour while
// hovered, the icon at chromeIconSize in `text` when active and `textMuted` otherwise.
struct HeaderIconButton {
    std::string id;
    std::string icon;
    bool active = false;
    uikit::Rgba hover;
    std::string tooltip;
    FavoritePieceClick on_click;
};
uikit::Div render_header_icon_button(const HeaderIconButton& button, const DesignTokens& tokens,
                                     bool dark);

// The base box of a folder sidebar row: 28 px high, gap 4, right padding 6, chipRadius, in the
// selected colours when selected, else in `text` with `hover` while hovered. The caller adds
// the content and the handlers.
struct HeaderTextButtonColors {
    uikit::Rgba text;
    uikit::Rgba hover;
    uikit::Rgba selected_text;
    uikit::Rgba selected_background;
};
uikit::Div render_header_text_button(const HeaderTextButtonColors& colors, bool selected,
                                     const DesignTokens& tokens);

// A small text button (the favorite panel's header): 4 px by 8 px padding, radius 6, `hover`
// while hovered.
uikit::Div render_small_text_button(std::string id, std::string text, uikit::Rgba hover);

// --- the list-settings popover's controls ----------------------------------------------------

// A section label: 11 px in `textMuted`, 8 px above and 6 px below.
uikit::AnyElement render_settings_section_label(const ThemeTokens& palette, std::string text);
// A choice pill: 26 px high, 10 px padding, radius 13, 12 px; selected: the given background
// and `text`; else a 1 px `border` and `textSecondary`.
uikit::Div render_settings_choice(std::string id, bool selected, uikit::Rgba selected_background,
                                  std::string label, const ThemeTokens& palette);

// One hover action toggle.
struct HoverActionToggle {
    HoverAction action = HoverAction::Primary;
    std::string icon;
    std::vector<std::string> hover;  // the display settings' list
    uikit::Rgba shown_background;
    std::string label;
    FavoritePieceClick on_toggle;
};
// Id "favorite-hover-" + the action's name, 32 x 28, radius 6: shown (named in the list) on the
// given background with the icon in `text`; hidden with a 1 px `border`, opacity 0.7 and the
// icon in `textMuted`; tooltip label + "（" + "显示" / "shown" or "隐藏" / "hidden" + "）".
uikit::Div render_hover_action_toggle(const HoverActionToggle& toggle, const DesignTokens& tokens,
                                      bool dark);
// That tooltip text.
std::string hover_action_toggle_tooltip(std::string_view label, bool shown);

}  // namespace qm
