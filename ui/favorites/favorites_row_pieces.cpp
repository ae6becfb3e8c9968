#include "ui/favorites/favorites_row_pieces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tooltip.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr std::array<std::string_view, 4> kLayoutNames{"sidebar-list", "tree", "sidebar-tree",
                                                       "list"};
constexpr std::array<HoverAction, 5> kHoverOrder{HoverAction::Primary, HoverAction::Edit,
                                                 HoverAction::Pin, HoverAction::Favorite,
                                                 HoverAction::Delete};

const ThemeTokens& piece_palette(const DesignTokens& tokens, bool dark) {
    return dark ? tokens.themes.dark : tokens.themes.light;
}

uikit::Rgba piece_color(std::string_view value) {
    return theme_color_hsla(value);
}

// A positive finite extent, else 1.
float piece_extent(float value) {
    return std::isfinite(value) ? std::max(value, 1.0f) : 1.0f;
}

}  // namespace

// --- names

std::string_view favorites_layout_name(std::uint8_t layout) {
    return layout < kLayoutNames.size() ? kLayoutNames[layout] : std::string_view();
}

std::optional<std::uint8_t> parse_favorites_layout_name(std::string_view name) {
    for (std::size_t i = 0; i < kLayoutNames.size(); ++i)
        if (kLayoutNames[i] == name)
            return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

std::string_view favorite_hover_action_name(HoverAction action) {
    return hover_action_name(action);
}

std::vector<HoverAction> parse_favorite_hover_actions(const std::vector<std::string>& hover) {
    std::vector<bool> named(kHoverOrder.size(), false);
    for (const std::string& name : hover)
        if (const std::optional<HoverAction> action = parse_hover_action(name))
            named[static_cast<std::size_t>(*action)] = true;
    std::vector<HoverAction> actions;
    for (const HoverAction action : kHoverOrder)
        if (named[static_cast<std::size_t>(action)])
            actions.push_back(action);
    return actions;
}

bool favorite_hover_shows(const std::vector<std::string>& hover, HoverAction action) {
    return std::find(hover.begin(), hover.end(), favorite_hover_action_name(action)) != hover.end();
}

std::vector<std::string> toggle_favorite_hover_action(std::vector<std::string> hover,
                                                      HoverAction action) {
    const std::string_view name = favorite_hover_action_name(action);
    const auto removed = std::remove(hover.begin(), hover.end(), name);
    if (removed != hover.end())
        hover.erase(removed, hover.end());
    else
        hover.emplace_back(name);
    return hover;
}

// --- categories

std::string favorite_category_label(std::uint8_t category) {
    switch (category) {
        case kFavoriteCategoryAll:
            return std::string(process_ui_text("全部", "All"));
        case kFavoriteCategoryText:
            return std::string(process_ui_text("文本", "Text"));
        case kFavoriteCategoryImages:
            return std::string(process_ui_text("图片", "Images"));
        case kFavoriteCategoryFiles:
            return std::string(process_ui_text("文件", "Files"));
        case kFavoriteCategoryLinks:
            return std::string(process_ui_text("链接", "Links"));
        case kFavoriteCategoryFolders:
            return std::string(process_ui_text("收藏夹", "Folders"));
        default:
            return std::string(process_ui_text("其他", "Other"));
    }
}

std::string_view favorite_category_icon(std::uint8_t category) {
    switch (category) {
        case kFavoriteCategoryAll:
            return "grid";
        case kFavoriteCategoryText:
            return "text";
        case kFavoriteCategoryImages:
            return "image";
        case kFavoriteCategoryFiles:
            return "file";
        case kFavoriteCategoryLinks:
            return "link";
        case kFavoriteCategoryFolders:
            return "folder";
        default:
            return "clipboard";
    }
}

std::string_view favorite_kind_icon_name(const FavorItemDto& row) {
    if (row.is_folder)
        return "folder-closed";
    return favorite_category_icon(favorite_row_category(row));
}

// --- icons and the thumbnail

uikit::AnyElement render_named_icon(const DesignTokens& tokens, std::string_view name,
                                    uikit::Rgba color_value, float size) {
    const auto it = tokens.icons.find(std::string(name));
    // An unknown name: an empty file, which keeps the box and draws nothing.
    return embedded_icon_element(it != tokens.icons.end() ? it->second : std::string(), color_value,
                                 size);
}

uikit::AnyElement render_favorite_icon(const DesignTokens& tokens, const ThemeTokens& palette,
                                       std::string_view name, float size) {
    return render_named_icon(tokens, name, piece_color(palette.text_muted), size);
}

FavoriteThumbnailSize favorite_thumbnail_size(float width, float height, float max_width,
                                              float max_height, float scale) {
    const float w = piece_extent(width);
    const float h = piece_extent(height);
    const float s = std::isfinite(scale) && scale > 1.0005f ? scale : 1.0f;
    const float f = std::min({s * piece_extent(max_width) / w, piece_extent(max_height) / h, 1.0f});
    return FavoriteThumbnailSize{w * f / s, h * f / s, 4.0f / s};
}

uikit::AnyElement render_favorite_thumbnail(const ContentImage& image, float max_width,
                                            float max_height, float scale) {
    const FavoriteThumbnailSize size =
        favorite_thumbnail_size(image.width, image.height, max_width, max_height, scale);
    uikit::Div box = uikit::div();
    box.flex_none()
        .w(px(size.width))
        .h(px(size.height))
        .max_w(uikit::full())
        .rounded(size.radius)
        .overflow_hidden();
    if (image.image)
        box.child(holder_image_element(image.image, std::nullopt, {}, size.radius));
    return uikit::AnyElement(std::move(box));
}

// --- chips

std::vector<uikit::AnyElement> render_category_chips(const FavoriteCategoryStrip& strip) {
    std::vector<uikit::AnyElement> chips;
    if (strip.tokens == nullptr)
        return chips;
    const DesignTokens& tokens = *strip.tokens;
    for (std::size_t position = 0; position < strip.categories.size(); ++position) {
        const std::uint8_t category = strip.categories[position];
        const bool active = category == strip.active;
        const uikit::Rgba text_color = active ? strip.active_text : strip.inactive_text;
        uikit::Div chip = uikit::div();
        chip.id("favorite-category", position)
            .h(px(tokens.layout.chip_height))
            .rounded(tokens.layout.chip_radius)
            .flex()
            .items_center()
            .justify_center()
            .flex_none()
            .text_size(tokens.typography.category_font_size)
            .text_color(text_color)
            .whitespace_nowrap()
            .cursor(uikit::CursorStyle::PointingHand);
        if (active)
            chip.bg(strip.active_background);
        else
            chip.hover([hover = strip.hover](uikit::Style& style) {
                style.background = uikit::solid_background(hover);
            });
        const std::string label = favorite_category_label(category);
        if (category == kFavoriteCategoryAll || strip.icon_only) {
            chip.w(px(tokens.layout.icon_button_size))
                .child(render_named_icon(tokens, favorite_category_icon(category), text_color,
                                         tokens.layout.icon_size));
        } else {
            chip.px_(px(tokens.layout.chip_padding_x)).child(uikit::text(label));
        }
        attach_tooltip(chip, label, tokens, strip.dark);
        if (strip.on_select)
            chip.on_click([on_select = strip.on_select, category](
                              const uikit::ClickEvent&, uikit::Window& window, uikit::App& app) {
                on_select(category, window, app);
            });
        chips.emplace_back(std::move(chip));
    }
    return chips;
}

// --- buttons

void attach_tooltip(uikit::Div& element, std::string text, const DesignTokens& tokens, bool dark) {
    element.tooltip(
        themed_tooltip(std::move(text), tooltip_look(piece_palette(tokens, dark), tokens.layout)));
}

uikit::Div render_header_icon_button(const HeaderIconButton& button, const DesignTokens& tokens,
                                     bool dark) {
    const ThemeTokens& palette = piece_palette(tokens, dark);
    uikit::Div box = uikit::div();
    box.id(button.id)
        .size(px(tokens.layout.icon_button_size))
        .rounded(tokens.layout.chip_radius)
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = button.hover](uikit::Style& style) {
            style.background = uikit::solid_background(hover);
        })
        .child(render_named_icon(tokens, button.icon,
                                 piece_color(button.active ? palette.text : palette.text_muted),
                                 tokens.layout.chrome_icon_size));
    if (!button.tooltip.empty())
        attach_tooltip(box, button.tooltip, tokens, dark);
    if (button.on_click)
        box.on_click([on_click = button.on_click](const uikit::ClickEvent&, uikit::Window& window,
                                                  uikit::App& app) { on_click(window, app); });
    return box;
}

uikit::Div render_header_text_button(const HeaderTextButtonColors& colors, bool selected,
                                     const DesignTokens& tokens) {
    uikit::Div box = uikit::div();
    box.h(px(28))
        .gap(px(4))
        .pr(px(6))
        .rounded(tokens.layout.chip_radius)
        .flex()
        .items_center()
        .flex_none()
        .cursor(uikit::CursorStyle::PointingHand);
    if (selected) {
        box.text_color(colors.selected_text).bg(colors.selected_background);
    } else {
        box.text_color(colors.text).hover([hover = colors.hover](uikit::Style& style) {
            style.background = uikit::solid_background(hover);
        });
    }
    return box;
}

uikit::Div render_small_text_button(std::string id, std::string text, uikit::Rgba hover) {
    uikit::Div box = uikit::div();
    box.id(std::move(id))
        .py(px(4))
        .px_(px(8))
        .rounded(6)
        .flex_none()
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::Style& style) { style.background = uikit::solid_background(hover); })
        .child(uikit::text(std::move(text)));
    return box;
}

// --- the list-settings popover's controls

uikit::AnyElement render_settings_section_label(const ThemeTokens& palette, std::string text) {
    return uikit::AnyElement(uikit::div()
                                 .text_size(11)
                                 .text_color(piece_color(palette.text_muted))
                                 .mt(px(8))
                                 .mb(px(6))
                                 .child(uikit::text(std::move(text))));
}

uikit::Div render_settings_choice(std::string id, bool selected, uikit::Rgba selected_background,
                                  std::string label, const ThemeTokens& palette) {
    uikit::Div pill = uikit::div();
    pill.id(std::move(id))
        .h(px(26))
        .px_(px(10))
        .rounded(13)
        .flex()
        .items_center()
        .cursor(uikit::CursorStyle::PointingHand)
        .text_size(12)
        .whitespace_nowrap();
    if (selected)
        pill.bg(selected_background).text_color(piece_color(palette.text));
    else
        pill.border(1)
            .border_color(piece_color(palette.border))
            .text_color(piece_color(palette.text_secondary));
    pill.child(uikit::text(std::move(label)));
    return pill;
}

std::string hover_action_toggle_tooltip(std::string_view label, bool shown) {
    std::string text(label);
    text += "（";
    text += shown ? process_ui_text("显示", "shown") : process_ui_text("隐藏", "hidden");
    text += "）";
    return text;
}

uikit::Div render_hover_action_toggle(const HoverActionToggle& toggle, const DesignTokens& tokens,
                                      bool dark) {
    const ThemeTokens& palette = piece_palette(tokens, dark);
    const bool shown = favorite_hover_shows(toggle.hover, toggle.action);
    uikit::Div box = uikit::div();
    box.id("favorite-hover-" + std::string(favorite_hover_action_name(toggle.action)))
        .w(px(32))
        .h(px(28))
        .flex()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand);
    if (shown)
        box.bg(toggle.shown_background);
    else
        box.border(1).border_color(piece_color(palette.border)).opacity(0.7f);
    box.child(render_named_icon(tokens, toggle.icon,
                                piece_color(shown ? palette.text : palette.text_muted),
                                tokens.layout.icon_size));
    attach_tooltip(box, hover_action_toggle_tooltip(toggle.label, shown), tokens, dark);
    if (toggle.on_toggle)
        box.on_click([on_toggle = toggle.on_toggle](const uikit::ClickEvent&, uikit::Window& window,
                                                    uikit::App& app) { on_toggle(window, app); });
    return box;
}

}  // namespace qm
