/*
 * Draws the panel's buttons and icons and turns hover changes into background colours. The hover
 * listener writes the element id into the hovered tiles and notifies; the next render reads that
 * set, steps the tween stored under the same id and mixes the colour from its value. One id must
 * therefore serve the element, its listener and its tween. The text button stays outside this path
 * and uses the element's own hover style.
 */
#include "ui/panel/panel_icon_button.h"

#include <algorithm>
#include <utility>

#include "ui/content/content_icons.h"
#include "ui/native/native_tasks.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/platform_queries.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

// A tween whose end values differ by no more than this has nothing left to move.
constexpr float kTweenEpsilon = 1.1920929e-7f;

}  // namespace

// The reference points into the panel's tokens, so it must not be kept beyond them.
const ThemeTokens& panel_theme(const PanelWindow& panel) {
    return panel.dark ? panel.tokens.themes.dark : panel.tokens.themes.light;
}

const ThemeTokens& panel_window_theme(const PanelWindow& panel) {
    return panel.dark ? panel.window_tokens.themes.dark : panel.window_tokens.themes.light;
}

float step_tile_tween(KeyedTweens<std::string>& tweens, const std::string& element_id,
                      uikit::Instant now, float target, bool reduced_motion) {
    // The tween takes its length as 32-bit nanoseconds. 120 ms is 120,000,000 and fits; the limit
    // lies at about 4.29 seconds, so a much longer fade would overflow.
    const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(kPanelHoverFade);
    return animate_keyed_value(tweens, element_id, static_cast<std::uint32_t>(duration.count()),
                               now, target, reduced_motion);
}

bool panel_tweens_running(const KeyedTweens<std::string>& tweens, uikit::Instant now) {
    return std::ranges::any_of(tweens, [now](const auto& entry) {
        const BezierTween& tween = entry.second;
        // A tween counts only if its ends differ and its end time is still ahead. One started at
        // 1000 ms runs at 1119 ms and is over at 1120 ms. An element that merely rests, with equal
        // ends, asks for no frames.
        return std::abs(tween.to - tween.from) > kTweenEpsilon &&
               tween.start + tween.duration > now;
    });
}

uikit::Hsla mix_tile_background(uikit::Hsla base, uikit::Hsla hover, float g) {
    // The clamp keeps the mix between its two colours: a g of 1.2 gives the hover colour and -0.1
    // the base.
    return lerp_hsla(base, hover, std::clamp(g, 0.0f, 1.0f));
}

uikit::Hsla animate_tile_background(PanelWindow& panel, const std::string& element_id,
                                    uikit::Hsla base, uikit::Hsla hover, uikit::Window& window,
                                    uikit::App& app) {
    // Read once, so that the step and the check for running tweens judge the same moment.
    const uikit::Instant now = app.now();
    const float target = panel.tiles.hovered_tiles.contains(element_id) ? 1.0f : 0.0f;
    const float g =
        step_tile_tween(panel.tiles.tile_tweens, element_id, now, target, reduced_motion(app));
    // Checked after the step, so a tween that this very call started is counted. Checked before
    // it, the first frame of a fade could go unrequested and the colour would stand still until
    // something else rendered.
    if (panel_tweens_running(panel.tiles.tile_tweens, now))
        window.request_animation_frame();
    return mix_tile_background(base, hover, g);
}

// Entering twice or leaving without having entered changes nothing, because the ids form a set.
void set_panel_tile_hovered(PanelWindow& panel, const std::string& element_id, bool hovered) {
    if (hovered)
        panel.tiles.hovered_tiles.insert(element_id);
    else
        panel.tiles.hovered_tiles.erase(element_id);
}

void attach_panel_hover_listener(uikit::Div& element, const std::string& element_id,
                                 uikit::Context<PanelWindow>& cx) {
    // The id is captured by copy, since the listener runs long after the caller's string may be
    // gone. The notify is needed because the colour is worked out only during a render.
    element.on_hover(cx.listener([element_id](PanelWindow& panel, bool hovered, uikit::Window&,
                                              uikit::Context<PanelWindow>& pcx) {
        set_panel_tile_hovered(panel, element_id, hovered);
        pcx.notify();
    }));
}

uikit::AnyElement PanelTooltip::render(uikit::Window&, uikit::Context<PanelTooltip>&) {
    const ThemeTokens& theme = dark ? tokens.themes.dark : tokens.themes.light;
    return uikit::AnyElement(uikit::div()
                                 .id("panel-tooltip")
                                 .max_w(px(400))
                                 .border(1.0f)
                                 .border_color(theme_color_hsla(theme.border))
                                 .rounded(4.0f)
                                 .py(uikit::rems(0.25f))
                                 .px_(uikit::rems(0.5f))
                                 .bg(theme_color_hsla(theme.surface))
                                 .text_color(theme_color_hsla(theme.text))
                                 .text_size(tokens.typography.small_font_size)
                                 .child(uikit::text(text)));
}

uikit::Div panel_icon_button(PanelWindow& panel, const std::string& element_id,
                             std::string_view icon_name, bool active, std::string tooltip,
                             uikit::Window& window, uikit::Context<PanelWindow>& cx) {
    const ThemeTokens& theme = panel_theme(panel);
    const LayoutTokens& layout = panel.tokens.layout;
    const uikit::Hsla active_colour = theme_color_hsla(theme.neutral_active);
    // When active, both ends are the same colour: the tween still follows the pointer, but nothing
    // visible changes. Otherwise the base has alpha 0 and lets the surface behind show through.
    const uikit::Hsla base = active ? active_colour : uikit::Hsla{0, 0, 0, 0};
    const uikit::Hsla hover = active ? active_colour : theme_color_hsla(theme.hover);
    // Needs the same id as the listener attached below; with another one the button would never
    // see itself hovered.
    const uikit::Hsla background =
        animate_tile_background(panel, element_id, base, hover, window, cx.app());

    uikit::Div button = uikit::div();
    button.id(element_id)
        .size(px(layout.icon_button_size))
        .flex_none()
        .flex()
        .items_center()
        .justify_center()
        .rounded(layout.chip_radius)
        .cursor(uikit::CursorStyle::PointingHand)
        .bg(background)
        .child(panel_named_icon(panel.tokens, icon_name,
                                theme_color_hsla(active ? theme.text : theme.text_muted),
                                layout.chrome_icon_size));
    attach_panel_hover_listener(button, element_id, cx);
    // Text, tokens and theme mode are held by value, so the builder does not reach back into the
    // panel. The text is copied into each tooltip and not moved, which lets the builder run again
    // for the next showing.
    button.tooltip([text = std::move(tooltip), tokens = panel.tokens, dark = panel.dark](
                       uikit::Window&, uikit::App& app) {
        return uikit::AnyElement(
            uikit::AnyView(app.make<PanelTooltip>([&](uikit::Context<PanelTooltip>&) {
                return PanelTooltip{text, tokens, dark};
            })));
    });
    return button;
}

uikit::Div panel_text_button(std::string element_id, std::string label,
                             std::string_view hover_colour) {
    // Converted here and stored by value in the hover closure, because the view passed in need not
    // outlive this call. The colour switches at once, without a tween or an entry in the hovered
    // tiles.
    const uikit::Rgba hover = theme_color_hsla(hover_colour);
    uikit::Div button = uikit::div();
    button.id(std::move(element_id))
        .pt(px(4))
        .pb(px(4))
        .pl(px(8))
        .pr(px(8))
        .rounded(6.0f)
        .flex_none()
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::Style& style) { style.background = uikit::solid_background(hover); })
        .child(uikit::text(std::move(label)));
    return button;
}

uikit::AnyElement panel_named_icon(const DesignTokens& tokens, std::string_view name,
                                   uikit::Rgba color, float size) {
    // The result is compared with end() before its value is read; an unknown name passes an empty
    // icon on.
    const auto found = tokens.icons.find(std::string(name));
    return embedded_icon_element(found != tokens.icons.end() ? found->second : std::string(), color,
                                 size);
}

uikit::Point panel_pointer_position(uikit::Window& window) {
    // Without its native side (offscreen, or a window of another thread) the desktop's pointer
    // cannot be placed in the window; the last mouse event's position is the best known.
    if (!owned_x11_window(window))
        return window.mouse_position();
    // Both values are in desktop coordinates, so subtracting the window's origin gives the place
    // inside it: a pointer at 500, 300 and an origin of 420, 250 give 80, 50. Outside the window
    // the result is negative or larger than the window, and it is not clamped.
    const uikit::Point screen = uikit::cursor_position();
    const uikit::Bounds bounds = window.bounds();
    return {screen.x - bounds.origin.x, screen.y - bounds.origin.y};
}

}  // namespace qm
