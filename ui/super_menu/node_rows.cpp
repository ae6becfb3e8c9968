#include "ui/super_menu/node_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/icons/fa_icon_names.h"
#include "core/util/text.h"
#include "ui/content/content_icons.h"
#include "ui/super_menu/node_gestures.h"
#include "ui/super_menu/node_values.h"
#include "ui/super_menu/super_menu_frame.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"

namespace qm {

namespace {

using uikit::Div;
using uikit::div;
using uikit::px;

constexpr std::size_t kRowNumberBase = 100000;
constexpr float kSeparatorHeight = 7;

const Json* object_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<double> nested_number(const Json& node, std::string_view object,
                                    std::string_view key) {
    const Json* outer = object_member(node, object);
    if (outer == nullptr) {
        return std::nullopt;
    }
    const Json* inner = object_member(*outer, key);
    return inner == nullptr ? std::nullopt : menu_json_number(*inner);
}

bool node_checked(const Json& node) {
    const Json* check = object_member(node, "check");
    return check != nullptr && menu_node_flag(*check, "isChecked");
}

// round() takes halves away from zero; the text has no fraction part and never reads "-0".
std::string whole_number_text(double value) {
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded == 0) {
        return "0";
    }
    return std::to_string(static_cast<long long>(rounded));
}

// The line in the darker border colour: in the card border's own colour it hardly shows on
// the card (about 1.3 : 1 in both themes) and reads as a gap between rows.
Div separator_row(const ThemeTokens& theme) {
    return div()
        .h(px(kSeparatorHeight))
        .flex_none()
        .px_(px(7))
        .child(div().mt(px(3)).h(px(1)).w_full().bg(theme_color_rgba(theme.border_secondary)));
}

// The label's box: grows and shrinks, clips, one line cut with "…". In the window hub's
// action panel, whose rows wrap and take their own width, the box starts from the label's width
// (from nothing, the rows would keep no room for their labels).
// The icons of the window hub's entries that carry no vector icon of their own: each entry its
// own, so that a toggle and the slider are told apart from the clipboard's rows.
struct RoleIcon {
    std::string_view role;
    std::string_view icon;
};
constexpr std::array<RoleIcon, 6> kWindowRoleIcons{{
    {"window-topmost", "pin-top"},
    {"window-min", "window-minimize"},
    {"window-max", "window-maximize"},
    {"window-penetrate", "click-through"},
    {"window-opacity", "opacity"},
    {"window-kill", "end-process"},
}};

// The width of a value's text in ems: room for "100%".
constexpr float kValueTextEms = 3.2f;

Div row_label(std::string label, bool own_width) {
    Div box = div().flex_grow().flex_shrink().min_w(px(0)).overflow_hidden();
    if (!own_width) {
        box.flex_basis(px(0));
    }
    box.whitespace_nowrap().text_ellipsis();
    if (!label.empty()) {
        box.child(uikit::text(std::move(label)));
    }
    return box;
}

struct GlyphIcon {
    std::string_view glyph;  // the glyph's name without its style, in lower case
    std::string_view icon;   // the design tokens' icon drawn for it
};

// The design tokens' icons for the glyph names nodes ask for; a glyph without one here draws
// the icon of the node's kind and role.
constexpr std::array<GlyphIcon, 33> kGlyphIcons{{
    {"arrowalttoleft", "level-up"},
    {"arrowsalt", "sort"},
    {"bookmark", "star"},
    {"check", "check"},
    {"clipboard", "clipboard"},
    {"code", "code"},
    {"cog", "settings"},
    {"copy", "copy"},
    {"edit", "edit"},
    {"file", "file"},
    {"folder", "folder"},
    {"folderminus", "delete"},
    {"folderopen", "folder-open"},
    {"folderplus", "plus"},
    {"folders", "folder"},
    {"foldertree", "tree"},
    {"globe", "link"},
    {"history", "refresh"},
    {"infocircle", "more"},
    {"keyboard", "keyboard"},
    {"link", "link"},
    {"listol", "list"},
    {"mapmarker", "search"},
    {"paperplane", "paste"},
    {"plus", "plus"},
    {"pluscircle", "plus"},
    {"squarefull", "all"},
    {"text", "text"},
    {"times", "close"},
    {"trash", "delete"},
    {"windowrestore", "all"},
    {"wrench", "gear"},
    {"search", "search"},
}};

// The glyph name and tone of a node's own vector icon ("fa:Light_Times:red"); none when the
// node names no such icon.
std::optional<FaIcon> own_glyph(const Json& node) {
    const std::optional<std::string> icon = menu_node_text(node, "icon");
    if (!icon || !is_vector_icon_name(*icon)) {
        return std::nullopt;
    }
    return parse_fa_icon_spec(*icon);
}

// The design tokens' icon for the node's own vector icon; none when it names none we draw.
std::optional<std::string_view> own_icon_name(const Json& node) {
    const std::optional<FaIcon> glyph = own_glyph(node);
    if (!glyph) {
        return std::nullopt;
    }
    const std::size_t style = glyph->key.find('_');
    const std::string name =
        ascii_lower(style == std::string::npos ? glyph->key : glyph->key.substr(style + 1));
    for (const GlyphIcon& entry : kGlyphIcons) {
        if (entry.glyph == name) {
            return entry.icon;
        }
    }
    return std::nullopt;
}

// Whether the node's own icon asks for the warning tone (a delete, a close, an end): drawn in
// the theme's error colour rather than the muted one.
bool own_icon_warns(const Json& node) {
    const std::optional<FaIcon> glyph = own_glyph(node);
    if (!glyph) {
        return false;
    }
    // The tone as the palette gives it: "danger" and "error" are the palette's red.
    const std::string color = ascii_lower(glyph->color);
    return color == "red" || color == "#ef4444";
}
}  // namespace

const ThemeTokens& super_menu_theme(const SuperMenuView& view) {
    return view.dark_mode ? view.tokens.themes.dark : view.tokens.themes.light;
}

std::size_t node_row_number(std::size_t column, std::size_t row) {
    return column * kRowNumberBase + row;
}

NodeRowMetrics node_row_metrics(const Json& state, MenuCategory category, const Json& node) {
    const bool file = category == MenuCategory::File;
    NodeRowMetrics metrics;
    metrics.font_size = static_cast<float>(
        std::clamp(super_menu_style_number(state, "menuFontSize").value_or(13), 10.0, 24.0));
    if (file) {
        metrics.font_size = std::min(metrics.font_size, 12.0f);
    }
    std::optional<double> icon = nested_number(node, "visual", "iconSize");
    if (!icon) {
        icon = super_menu_style_number(state, "iconSize");
    }
    metrics.icon_size = static_cast<float>(std::clamp(icon.value_or(16), 8.0, 64.0));
    if (file) {
        metrics.icon_size = std::min(metrics.icon_size, 14.0f);
    }
    metrics.line_height = metrics.font_size * 1.25f;
    return metrics;
}

float node_row_height(const Json& state, MenuCategory category, const Json& node) {
    if (menu_node_is_kind(node, "Separator")) {
        return kSeparatorHeight;
    }
    const NodeRowMetrics metrics = node_row_metrics(state, category, node);
    float tallest = metrics.line_height;
    if (!menu_node_is_kind(node, "Check") || node_row_icon_name(node) != "clipboard") {
        tallest = std::max(tallest, metrics.icon_size);  // a toggle of no icon has its mark only
    }
    if (menu_node_is_kind(node, "Value")) {
        tallest = std::max(tallest, kValueSliderHeight);
    } else if (node_opens_column(node)) {
        tallest = std::max(tallest, metrics.line_height + 10);
    }
    return tallest + 8;
}

std::string_view node_row_icon_name(const Json& node) {
    if (const std::optional<std::string_view> own = own_icon_name(node)) {
        return *own;
    }
    const std::string role = menu_node_text(node, "role").value_or("");
    for (const RoleIcon& entry : kWindowRoleIcons) {
        if (entry.role == role) {
            return entry.icon;
        }
    }
    // An open folder is a folder whether or not it expands.
    if (menu_node_is_kind(node, "Folder") || role == "opened-folder") {
        return "folder-open";
    }
    if (role == "text" || role == "text-action") {
        return "text";
    }
    if (role == "file") {
        return "file";
    }
    if (role == "setting") {
        return "settings";
    }
    if (role == "bookmark" || role == "bookmarks" || role == "favor-link") {
        return "link";
    }
    if (role == "window" || role == "window-group") {
        return "window";
    }
    return "clipboard";
}

bool node_row_checked(const Json& node) {
    return menu_node_is_kind(node, "Check") && node_checked(node);
}

std::string node_row_label(const Json& node) {
    // A toggle keeps its title in both states: the check mark says whether it holds, and a
    // checked verb ("✓ Unpin") would read as its opposite.
    return menu_node_text(node, "title").value_or("");
}

std::string node_value_text(const Json& node, double value) {
    const MenuValueRange range = read_node_value_range(node);
    const double shown = snap_menu_node_value(range, value);
    if (range.upper >= 200) {
        return whole_number_text(shown / range.upper * 100) + "%";
    }
    if (!(range.upper > range.min)) {
        return whole_number_text(shown);
    }
    return whole_number_text((shown - range.min) / (range.upper - range.min) * 100) + "%";
}

uikit::AnyElement render_node_row(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                  std::size_t column, std::size_t row, const Json& node,
                                  float anchor_y) {
    const ThemeTokens& theme = super_menu_theme(view);
    if (menu_node_is_kind(node, "Separator")) {
        return uikit::AnyElement(separator_row(theme));
    }
    const NodeRowMetrics metrics = node_row_metrics(view.last_state, view.category, node);
    const std::size_t number = node_row_number(column, row);
    const bool enabled = menu_node_enabled(node);
    const std::string node_id = menu_node_id(node);
    const bool open =
        column + 1 < view.columns.size() && view.columns[column + 1].node_id == node_id;
    const float opacity =
        enabled ? static_cast<float>(nested_number(node, "visual", "opacity").value_or(1)) : 0.45f;

    auto gesture = std::make_shared<const NodeRowGesture>(
        NodeRowGesture{menu_gesture_origin(view), node, column, anchor_y});

    Div element = div();
    element.id("super-node", number)
        .flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .py(px(4))
        .px_(px(9))
        .min_h(px(metrics.line_height + 8))
        .h(px(node_row_height(view.last_state, view.category, node)))
        .flex_none()
        .rounded(6)
        .text_size(metrics.font_size)
        .line_height(px(metrics.line_height))
        .opacity(opacity)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = theme_color_rgba(theme.hover)](uikit::Style& style) {
            style.background = uikit::solid_background(hover);
        })
        .on_mouse_down(
            uikit::MouseButton::Left,
            cx.listener([gesture](SuperMenuView& v, const uikit::MouseDownEvent&,
                                  uikit::Window& window, uikit::Context<SuperMenuView>&) {
                if (on_node_row_left_mouse_down(v, *gesture)) {
                    window.stop_propagation();
                }
            }))
        .on_mouse_down(
            uikit::MouseButton::Right,
            cx.listener([gesture](SuperMenuView& v, const uikit::MouseDownEvent&,
                                  uikit::Window& window, uikit::Context<SuperMenuView>& vcx) {
                if (on_node_row_right_mouse_down(v, vcx, *gesture)) {
                    window.stop_propagation();
                }
            }))
        .on_hover(cx.listener([gesture](SuperMenuView& v, bool hovered, uikit::Window&,
                                        uikit::Context<SuperMenuView>& vcx) {
            on_node_row_hover(v, vcx, *gesture, hovered);
        }))
        .on_click(cx.listener([gesture](SuperMenuView& v, const uikit::ClickEvent&, uikit::Window&,
                                        uikit::Context<SuperMenuView>& vcx) {
            on_node_row_click(v, vcx, *gesture);
        }));
    if (open) {
        element.bg(theme_color_rgba(theme.selected));
    }

    if (menu_node_is_kind(node, "Check")) {
        Div mark = div().w(px(16)).flex_none();
        if (node_checked(node)) {
            mark.child(uikit::text("✓"));
        }
        element.child(std::move(mark));
    }
    if (own_icon_warns(node)) {
        if (auto icon =
                token_icon(view.tokens, node_row_icon_name(node),
                           theme_color_rgba(super_menu_theme(view).error), metrics.icon_size)) {
            element.child(std::move(*icon));
        }
    } else if (menu_node_is_kind(node, "Check") && node_row_icon_name(node) == "clipboard") {
        // A toggle of no icon of its own shows its mark alone.
    } else if (auto icon = super_menu_icon(view, node_row_icon_name(node), metrics.icon_size)) {
        element.child(std::move(*icon));
    }
    Div label = row_label(node_row_label(node), column == kWindowHubActionColumn);
    element.child(std::move(label));

    if (menu_node_is_kind(node, "Value")) {
        // As wide as "100%" whatever the value, so that the controls after it stay put.
        element.child(div()
                          .flex()
                          .flex_row()
                          .justify_end()
                          .flex_none()
                          .w(px(metrics.font_size * kValueTextEms))
                          .child(uikit::text(node_value_text(node, shown_node_value(view, node)))));
        element.child(render_value_track(view, cx, node, number));
    } else if (node_opens_column(node)) {
        element.child(super_menu_indexed_pill_button(view, "super-expand", number, "›")
                          .border(0.0f)
                          .on_click(cx.listener(
                              [gesture](SuperMenuView& v, const uikit::ClickEvent&,
                                        uikit::Window& window, uikit::Context<SuperMenuView>& vcx) {
                                  if (on_expand_arrow_click(v, vcx, *gesture)) {
                                      window.stop_propagation();
                                  }
                              })));
    }
    return uikit::AnyElement(std::move(element));
}

std::optional<uikit::AnyElement> super_menu_icon(const SuperMenuView& view, std::string_view name,
                                                 float size) {
    if (name == "link") {
        name = "list";
    } else if (name == "window") {
        name = "all";
    }
    return token_icon(view.tokens, name, theme_color_rgba(super_menu_theme(view).text_muted), size);
}

uikit::MouseDownListener content_press_listener(uikit::Context<SuperMenuView>& cx) {
    return cx.listener([](SuperMenuView& view, const uikit::MouseDownEvent&, uikit::Window& window,
                          uikit::Context<SuperMenuView>&) {
        report_menu_content_pointer(view);
        window.stop_propagation();
    });
}

uikit::Div super_menu_card(const SuperMenuView& view, std::string_view id) {
    const ThemeTokens& theme = super_menu_theme(view);
    return div()
        .id(std::string(id))
        .flex()
        .flex_col()
        .rounded(12)
        .border(1.0f)
        .border_color(theme_color_rgba(theme.border))
        .bg(theme_color_rgba(theme.surface));
}

uikit::Div super_menu_indexed_card(const SuperMenuView& view, std::string_view name,
                                   std::size_t index) {
    return super_menu_card(view, name).id(std::string(name), index);
}

uikit::Div super_menu_pill_button(const SuperMenuView& view, std::string_view id,
                                  std::string_view label) {
    const ThemeTokens& theme = super_menu_theme(view);
    return div()
        .id(std::string(id))
        .flex()
        .flex_row()
        .items_center()
        .justify_center()
        .cursor(uikit::CursorStyle::PointingHand)
        .rounded(7)
        .py(px(5))
        .px_(px(10))
        .gap(px(6))
        .border(1.0f)
        .border_color(theme_color_rgba(theme.border))
        .bg(theme_color_rgba(theme.secondary))
        .hover([hover = theme_color_rgba(theme.hover)](uikit::Style& style) {
            style.background = uikit::solid_background(hover);
        })
        .child(uikit::text(std::string(label)));
}

uikit::Div super_menu_indexed_pill_button(const SuperMenuView& view, std::string_view name,
                                          std::size_t index, std::string_view label) {
    return super_menu_pill_button(view, name, label).id(std::string(name), index);
}

}  // namespace qm
