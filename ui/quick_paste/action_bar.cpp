#include "ui/quick_paste/action_bar.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "ui/content/content_icons.h"
#include "ui/quick_paste/overlay_colors.h"
#include "ui/quick_paste/overlay_row.h"
#include "ui/quick_paste/overlay_row_action_run.h"
#include "ui/quick_paste/shortcut_row_actions.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tween.h"
#include "uikit/animation.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Div;
using uikit::div;
using uikit::Hsla;
using uikit::px;

Hsla qp_bar_alpha_times(Hsla color, float factor) {
    color.a *= factor;
    return color;
}

std::string qp_bar_slot_key(std::uint64_t slot) {
    return "action-" + std::to_string(slot);
}

Div qp_action_button(const RowActionEntry& entry, const ActionButtonColors& colors, bool dimmed,
                     bool chinese, QuickPasteOverlay& overlay,
                     uikit::Context<QuickPasteOverlay>& cx) {
    const std::uint64_t slot = entry.number;
    Div badge = div();
    badge.id("qp-row-action-key")
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .h(px(20))
        .min_w(px(20))
        .px_(px(5))
        .border(1.0f)
        .border_color(colors.badge_border)
        .rounded(6)
        .bg(colors.badge_background)
        .text_size(11)
        .font_weight(uikit::FontWeight::Bold)
        .child(uikit::text(std::to_string(slot)));

    Div button = div();
    button.id("qp-row-action", static_cast<std::size_t>(slot))
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .cursor(uikit::CursorStyle::PointingHand)
        .min_h(px(40))
        .py(px(6))
        .px_(px(12))
        .gap(px(8))
        .border(1.0f)
        .border_color(colors.border)
        .rounded(10)
        .bg(colors.background)
        .shadow({colors.ring, colors.glow})
        .text_color(colors.text)
        .child(std::move(badge))
        .child(div()
                   .id("qp-row-action-icon")
                   .flex_none()
                   .size(px(18))
                   .child(embedded_icon_element(std::string(quick_paste_action_icon(entry.action)),
                                                colors.text, 18)))
        .child(
            div()
                .id("qp-row-action-label")
                .text_size(13)
                .font_weight(uikit::FontWeight::Semibold)
                .whitespace_nowrap()
                .child(uikit::text(std::string(quick_paste_action_label(entry.action, chinese)))));
    if (dimmed)
        button.opacity(0.5f);

    // The press stays on the button: the row and the list under it keep no press of their own.
    button.on_mouse_down(uikit::MouseButton::Left,
                         [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                             window.stop_propagation();
                         });
    button.on_click([click = capture_row_action_click(overlay, cx.weak_entity(), entry)](
                        const uikit::ClickEvent&, uikit::Window& window, uikit::App& app) {
        handle_row_action_click(click, window, app);
    });
    button.on_hover(cx.listener([slot](QuickPasteOverlay& view, bool hovered, uikit::Window&,
                                       uikit::Context<QuickPasteOverlay>& view_cx) {
        const auto key = static_cast<std::uint8_t>(slot);
        const bool changed =
            hovered ? view.hovered_actions.insert(key).second : view.hovered_actions.erase(key) > 0;
        if (changed)
            view_cx.notify();
    }));
    return button;
}

}  // namespace

std::string_view quick_paste_action_icon(const RowAction& action) {
    if (action.kind == kRowActionPin)
        return "quick-paste-pin.svg";
    if (action.kind == kRowActionSimulate)
        return "quick-paste-keyboard.svg";
    return action.open_target_kind == kOpenTargetUri ? "quick-paste-link.svg"
                                                     : "quick-paste-folder.svg";
}

std::string_view quick_paste_action_label(const RowAction& action, bool chinese) {
    if (action.kind == kRowActionPin)
        return chinese ? "贴图" : "Pin image";
    if (action.kind == kRowActionSimulate)
        return chinese ? "模拟输入" : "Simulate typing";
    return chinese ? "打开" : "Open";
}

bool quick_paste_action_armed(const Json& state, const Json& row, const RowAction& action) {
    if (!state.is_object() || !row.is_object())
        return false;
    const auto armed_id = state.find("armedItemId");
    const auto armed_kind = state.find("armedKind");
    const auto row_id = row.find("id");
    if (armed_id == state.end() || armed_kind == state.end() || row_id == row.end())
        return false;
    if (!armed_id->is_string() || !armed_kind->is_string() || !row_id->is_string())
        return false;
    return armed_id->get_ref<const std::string&>() == row_id->get_ref<const std::string&>() &&
           armed_kind->get_ref<const std::string&>() == action.kind;
}

ActionButtonColors quick_paste_action_button_colors(const ThemeTokens& theme, float armed,
                                                    float hovered) {
    const Hsla surface = theme_color_hsla(theme.surface);
    const Hsla secondary = theme_color_hsla(theme.secondary);
    const Hsla border_secondary = theme_color_hsla(theme.border_secondary);
    const Hsla accent = theme_color_hsla(theme.accent);
    const float a = std::clamp(armed, 0.0f, 1.0f);
    const float h = std::clamp(hovered, 0.0f, 1.0f);

    const Hsla b0 = qp_bar_alpha_times(secondary, 0.82f);
    const Hsla b1 = blend_hsla_colors(surface, accent, 0.22f);
    const Hsla b2 = blend_hsla_colors(secondary, accent, 0.30f);
    const Hsla c0 = qp_bar_alpha_times(border_secondary, 0.70f);
    const Hsla c1 = blend_hsla_colors(border_secondary, accent, 0.62f);
    const Hsla c2 = blend_hsla_colors(border_secondary, accent, 0.40f);

    ActionButtonColors colors;
    colors.background = lerp_hsla(lerp_hsla(b0, b1, a), b2, h);
    colors.border = lerp_hsla(lerp_hsla(c0, c1, a), c2, h);
    colors.text = theme_color_hsla(theme.text);
    colors.ring = uikit::BoxShadow{qp_bar_alpha_times(accent, 0.38f * a), {0, 0}, 0, 2};
    colors.glow = uikit::BoxShadow{qp_bar_alpha_times(accent, 0.18f * a), {0, 4}, 14, 0};
    colors.badge_background = lerp_hsla(blend_hsla_colors(surface, accent, 0.30f),
                                        blend_hsla_colors(surface, accent, 0.55f), a);
    colors.badge_border = lerp_hsla(blend_hsla_colors(border_secondary, accent, 0.35f),
                                    blend_hsla_colors(border_secondary, accent, 0.70f), a);
    return colors;
}

void render_quick_paste_action_bar(uikit::Div& parent, QuickPasteOverlay& overlay,
                                   const Json& active_row, uikit::Window& window,
                                   uikit::Context<QuickPasteOverlay>& cx) {
    const std::vector<RowActionEntry> actions =
        resolve_shortcut_row_actions(active_row, overlay.applied_state);
    Div bar = div();
    bar.id("qp-action-bar").flex().flex_row().items_start().p(px(6)).gap(px(6));
    if (actions.empty()) {
        overlay.action_bar_shown = false;
        parent.child(std::move(bar));
        return;
    }
    if (!overlay.action_bar_shown)
        ++overlay.action_bar_reveal_count;
    overlay.action_bar_shown = true;

    uikit::App& app = cx.app();
    const bool reduced = reduced_motion(app);
    const uikit::Instant now = app.now();
    const ThemeTokens& theme = overlay_palette(overlay);
    const bool chinese = overlay.host->ui_language_is_chinese();
    const bool dimmed = overlay.pending_row_action.has_value();
    for (const RowActionEntry& entry : actions) {
        const std::string key = qp_bar_slot_key(entry.number);
        const float armed_target =
            quick_paste_action_armed(overlay.applied_state, active_row, entry.action) ? 1.0f : 0.0f;
        const float hover_target =
            overlay.hovered_actions.contains(static_cast<std::uint8_t>(entry.number)) ? 1.0f : 0.0f;
        const float armed =
            animate_keyed_value(overlay.animations, OverlayAnimationKey{key, 1},
                                kQuickPasteActionTweenNs, now, armed_target, reduced);
        const float hovered =
            animate_keyed_value(overlay.animations, OverlayAnimationKey{key, 2},
                                kQuickPasteActionTweenNs, now, hover_target, reduced);
        bar.child(qp_action_button(entry, quick_paste_action_button_colors(theme, armed, hovered),
                                   dimmed, chinese, overlay, cx));
    }

    if (reduced) {
        parent.child(std::move(bar));
    } else {
        // The reveal count names the fade: a bar that stays from frame to frame keeps its id and
        // so does not fade again.
        parent.child(uikit::with_animation(
            uikit::element_id("qp-action-bar-in",
                              static_cast<std::size_t>(overlay.action_bar_reveal_count)),
            uikit::Animation{std::chrono::nanoseconds(kQuickPasteActionBarFadeNs),
                             cubic_bezier_easing(kEaseCurve)},
            std::move(bar),
            [](Div faded, float t) { return overlay_fade_step(std::move(faded), t); }));
    }
    if (overlay_animations_running(overlay.animations, now))
        window.request_animation_frame();
}

}  // namespace qm
