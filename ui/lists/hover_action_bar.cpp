#include "ui/lists/hover_action_bar.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/content_icons.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tooltip.h"
#include "uikit/div.h"

namespace qm {

namespace {

using uikit::px;

constexpr std::array kCanonicalOrder{HoverAction::Primary, HoverAction::Edit, HoverAction::Pin,
                                     HoverAction::Favorite, HoverAction::Delete};

constexpr float kButtonSize = 22;
constexpr float kButtonRadius = 4;
constexpr float kIconSize = 16;
constexpr float kStandardGap = 2;
constexpr float kPillRadius = 7;
constexpr float kPillPadding = 2;
constexpr float kPillLift = 5;

uikit::Hsla scaled_alpha(uikit::Hsla color, float factor) {
    color.a *= factor;
    return color;
}

uikit::AnyElement hover_button(const HoverActionBarArgs& args, HoverAction action, bool minimal,
                               const DesignTokens& tokens, const ThemeTokens& palette) {
    using namespace uikit;
    const HoverActionKind kind = hover_action_kind(action, args.execute_mode);
    const bool destructive = kind == HoverActionKind::Delete;
    const Rgba icon_color = theme_color_hsla(destructive ? palette.error : palette.text);
    const Rgba hover_background = icon_color.opacity(destructive ? 0.14f : 0.10f);
    const std::string id =
        "hover-btn-" + std::string(hover_action_name(action)) + "-" + args.row_id;

    Div button = div();
    button.id(id)
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .h(px(kButtonSize))
        .min_w(px(kButtonSize))
        .px_(px(hover_button_padding_x(args.row_width, minimal)))
        .rounded(kButtonRadius)
        .cursor(CursorStyle::PointingHand)
        .hover([hover_background](Style& style) {
            style.background = solid_background(hover_background);
        })
        .tooltip(themed_tooltip(hover_action_tooltip(kind, args.pinned, args.execute_mode),
                                tooltip_look(palette, tokens.layout)));
    if (auto icon = token_icon(tokens, hover_action_icon(kind, args.pinned), icon_color, kIconSize))
        button.child(std::move(*icon));
    // The press and the click stay with the button: the row under it must not select, paste
    // or copy.
    button.on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window& window, App&) {
        window.stop_propagation();
    });
    button.on_click([on_action = args.on_action, row_id = args.row_id, kind](
                        const ClickEvent&, Window& window, App& app) {
        window.stop_propagation();
        if (on_action)
            on_action(row_id, kind, window, app);
    });
    return AnyElement(std::move(button));
}

}  // namespace

std::vector<HoverAction> visible_hover_actions(std::span<const HoverAction> configured,
                                               bool live_host) {
    std::vector<HoverAction> shown;
    for (const HoverAction action : kCanonicalOrder) {
        if (action == HoverAction::Favorite && !live_host)
            continue;
        if (std::find(configured.begin(), configured.end(), action) != configured.end())
            shown.push_back(action);
    }
    return shown;
}

HoverActionKind hover_action_kind(HoverAction action, std::int32_t execute_mode) {
    switch (action) {
        case HoverAction::Primary:
            return execute_mode == 2 || execute_mode == 3 ? HoverActionKind::Paste
                                                          : HoverActionKind::Copy;
        case HoverAction::Edit:
            return HoverActionKind::Edit;
        case HoverAction::Pin:
            return HoverActionKind::PinToggle;
        case HoverAction::Favorite:
            return HoverActionKind::Favorite;
        case HoverAction::Delete:
            break;
    }
    return HoverActionKind::Delete;
}

std::string_view hover_action_icon(HoverActionKind kind, bool pinned) {
    switch (kind) {
        case HoverActionKind::Copy:
            return "copy";
        case HoverActionKind::Paste:
            return "paste";
        case HoverActionKind::Edit:
            return "edit";
        case HoverActionKind::PinToggle:
            return pinned ? "unpin-top" : "pin-top";
        case HoverActionKind::Favorite:
            return "star";
        case HoverActionKind::Delete:
            break;
    }
    return "delete";
}

std::string hover_action_label(HoverActionKind kind, bool pinned) {
    switch (kind) {
        case HoverActionKind::Copy:
            return std::string(process_ui_text("复制", "Copy"));
        case HoverActionKind::Paste:
            return std::string(process_ui_text("粘贴", "Paste"));
        case HoverActionKind::Edit:
            return std::string(process_ui_text("编辑", "Edit"));
        case HoverActionKind::PinToggle:
            return std::string(pinned ? process_ui_text("取消置顶", "Unpin")
                                      : process_ui_text("置顶", "Pin"));
        case HoverActionKind::Favorite:
            return std::string(process_ui_text("收藏", "Favorite"));
        case HoverActionKind::Delete:
            break;
    }
    return std::string(process_ui_text("删除", "Delete"));
}

std::string hover_action_tooltip(HoverActionKind kind, bool pinned, std::int32_t execute_mode) {
    if (kind == HoverActionKind::Copy)
        return std::string(process_ui_text("复制到剪贴板（单击列表项已粘贴）",
                                           "Copy to clipboard (a row click pastes)"));
    if (kind == HoverActionKind::Paste && execute_mode == 2)
        return std::string(process_ui_text("粘贴到目标窗口（单击列表项已复制）",
                                           "Paste to target (a row click copies)"));
    if (kind == HoverActionKind::Paste && execute_mode == 3)
        return std::string(process_ui_text("粘贴到目标窗口（双击列表项或点此粘贴）",
                                           "Paste to target (double-click the row or click here)"));
    return hover_action_label(kind, pinned);
}

float hover_button_padding_x(float row_width, bool minimal) {
    return minimal || row_width <= 460 ? 4.0f : 6.0f;
}

uikit::AnyElement render_hover_action_bar(const HoverActionBarArgs& args,
                                          const RowAppearance& appearance,
                                          const DesignTokens& tokens, bool dark) {
    using namespace uikit;
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    const std::vector<HoverAction> actions =
        visible_hover_actions(appearance.hover_actions, args.live_host);

    Div bar = div();
    bar.id("hover-actions-" + args.row_id).flex().flex_row().flex_none().items_center();
    for (const HoverAction action : actions)
        bar.child(hover_button(args, action, appearance.minimal, tokens, palette));
    // Shown while the pointer is over the row. Transparent rather than hidden: a hidden box is
    // not painted, so no group-hover style could bring it back; the buttons lie inside the row,
    // so the pointer never reaches them while they are transparent.
    bar.opacity(0).group_hover(
        args.hover_group.empty() ? std::string(kHistoryRowHoverGroup) : args.hover_group,
        [](Style& style) { style.opacity = 1; });
    if (!appearance.minimal) {
        bar.gap(px(kStandardGap));
        return AnyElement(std::move(bar));
    }
    bar.absolute().top(px(-kPillLift)).right(px(0));
    // An empty pill would float as a blob of shadow.
    if (!actions.empty()) {
        bar.rounded(kPillRadius)
            .p(px(kPillPadding))
            .bg(theme_color_hsla(palette.surface))
            .shadow({BoxShadow{scaled_alpha(theme_color_hsla(palette.border), 0.7f), {0, 0}, 0, 1},
                     BoxShadow{Rgba{0, 0, 0, 0.12f}, {0, 2}, 6, 0}});
    }
    return AnyElement(std::move(bar));
}

}  // namespace qm
