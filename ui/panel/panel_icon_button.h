#pragma once
// The favorite panel's small controls and its hover fade: the square icon button of the
// header, toolbar and footer with its tooltip, the small text button of the selection bar,
// settings bar and dialogs, the background fade that the icon buttons share with the List
// tiles, and the pointer position the drag code tests against stored bounds.
//
// The fade: each List tile and icon button keeps one tween under its element id in the panel's
// tile tweens. Its value runs from 0 (base colour) to 1 (hover colour) over 120 ms along the
// ease curve whenever the element's id enters or leaves the hovered tiles; a reversal half-way
// continues from the colour reached. Under reduced motion (the desktop's animation setting, read
// once per App as every animation of the program reads it) the colour switches at once. While
// any tween still runs the window is asked for another frame; no timer drives it.
//
// Everything here runs on the UI thread while the panel view renders.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/panel/panel_window.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/tween.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm {

// How long a hover fade takes.
inline constexpr std::chrono::milliseconds kPanelHoverFade{120};

// The theme of the panel's design tokens (T): dark when the panel's theme mode is dark.
const ThemeTokens& panel_theme(const PanelWindow& panel);
// The theme of the window-level token copy (W), chosen by the same flag.
const ThemeTokens& panel_window_theme(const PanelWindow& panel);

// The value of the element's fade at `now` heading for `target` (0 or 1): the first call for an
// id, and every call under reduced motion, stands at the target at once; a target that changed
// restarts the tween from the value shown, over 120 ms.
float step_tile_tween(KeyedTweens<std::string>& tweens, const std::string& element_id,
                      uikit::Instant now, float target, bool reduced_motion);
// Whether some tween between two different values has not reached its end at `now`.
bool panel_tweens_running(const KeyedTweens<std::string>& tweens, uikit::Instant now);
// The colour at fade value `g` (clamped to 0..1) between `base` and `hover`: the hue the shorter
// way round, a transparent end taking the other end's colour so that only the alpha fades.
uikit::Hsla mix_tile_background(uikit::Hsla base, uikit::Hsla hover, float g);

// The current background of a List tile or an icon button: steps its tween towards hover (its
// id among the hovered tiles) or rest, and asks the window for another frame while any tween
// of the panel still runs.
uikit::Hsla animate_tile_background(PanelWindow& panel, const std::string& element_id,
                                    uikit::Hsla base, uikit::Hsla hover, uikit::Window& window,
                                    uikit::App& app);

// The pointer entered (true) or left the element: its id joins or leaves the hovered tiles.
void set_panel_tile_hovered(PanelWindow& panel, const std::string& element_id, bool hovered);
// Adds the hover listener of List tiles and icon buttons: entering and leaving change the
// hovered tiles and re-render the panel.
void attach_panel_hover_listener(uikit::Div& element, const std::string& element_id,
                                 uikit::Context<PanelWindow>& cx);

// The tooltip view of an icon button: its text and the tokens and theme mode the button had at
// its last render (it reads nothing of the panel afterwards). One box: at most 400 px wide, a
// 1 px `border`, radius 4, padding 0.25 rem by 0.5 rem, on `surface` in `text` at smallFontSize.
struct PanelTooltip {
    std::string text;
    DesignTokens tokens;
    bool dark = false;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<PanelTooltip>& cx);
};

// The square icon button `element_id`: iconButtonSize, chipRadius, the icon at chromeIconSize
// in `text` when active and `textMuted` otherwise; its background fades from transparent to
// `hover` (both `neutralActive` when active); the tooltip builder makes a new PanelTooltip each
// time it is shown. The caller adds the click listener.
uikit::Div panel_icon_button(PanelWindow& panel, const std::string& element_id,
                             std::string_view icon_name, bool active, std::string tooltip,
                             uikit::Window& window, uikit::Context<PanelWindow>& cx);

// A small text button: the id, the label as its only child, padding 4 px by 8 px, radius 6, not
// growing or shrinking, a pointing hand, and `hover_colour` ("#RRGGBB", a theme colour) as its
// background while hovered. The caller adds the click listener.
uikit::Div panel_text_button(std::string element_id, std::string label,
                             std::string_view hover_colour);

// The icon `name` of the tokens' icon map, `size` square, in `color`, neither growing nor
// shrinking; a name the map lacks keeps its box and draws nothing.
uikit::AnyElement panel_named_icon(const DesignTokens& tokens, std::string_view name,
                                   uikit::Rgba color, float size);

// The pointer in the window's logical pixels: read from the desktop while the window has its
// native side, else the window's last known mouse position.
uikit::Point panel_pointer_position(uikit::Window& window);

}  // namespace qm
