#pragma once
// The quick-paste overlay's colours and small decorations: the active row's colours, the faint
// inner ring of rounded boxes, the preview panel's shadows, the image fallback of the HTML
// preview and the fade step of the action bar's entrance. Colour texts are validated theme
// colours ("#RRGGBB" or "#RRGGBBAA"); anything else stops the program (theme_color_hsla). The
// blend and the interpolation of HSLA colours come from ui/theme.

#include <array>
#include <string_view>
#include <utility>

#include "ui/preview/theme_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/style.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// The five colours of a list row between its rest look (progress 0) and its active look
// (progress 1). A pinned row's fill carries a gold tint; its text keeps the colours of every
// other row, so that it reads on the highlight card of both palettes (the pin shows on its
// badge, pinned_badge_colors).
struct ActiveRowColors {
    uikit::Hsla border;
    uikit::Hsla fill;
    uikit::Hsla text;
    uikit::Hsla border_secondary;
    uikit::Hsla accent;

    bool operator==(const ActiveRowColors&) const = default;
};
ActiveRowColors active_row_colors(const ThemeTokens& theme, bool pinned, float progress);

// The contrast the hint line keeps against the panel (the 4.5 : 1 that small text needs).
inline constexpr float kQuickPasteHintContrast = 4.5f;

// The hint line's colour: the muted text colour, or the least change of it towards black or
// white that reads on the panel's surface with kQuickPasteHintContrast (a custom theme's muted
// colour may lie too close to its background).
uikit::Hsla quick_paste_hint_color(const ThemeTokens& theme);

// The number badge of a pinned row: a solid gold face with dark digits, which stand out from
// the row and read on it in both palettes and at every progress, and a gold halo around the face
// that grows with the row's highlight (transparent at rest).
struct PinnedBadgeColors {
    uikit::Hsla face;
    uikit::Hsla halo;
    uikit::Hsla digits;

    bool operator==(const PinnedBadgeColors&) const = default;
};
PinnedBadgeColors pinned_badge_colors(float progress);

// Paints a 1-px ring just inside `bounds` (inset 1 px, corner radius max(radius - 1, 0)), no fill.
void paint_inner_ring(uikit::Bounds bounds, uikit::Hsla color, float radius, uikit::Window& window);

// An element covering its parent that paints the inner ring in `color` at 8 % of its alpha.
uikit::AnyElement inner_ring_element(std::string_view color, float radius);

// The preview panel's two shadows: a soft black drop and a 1-px ring in `color` at 12 % alpha.
std::array<uikit::BoxShadow, 2> preview_panel_shadows(std::string_view color);

// What an image of the HTML preview shows when it cannot be loaded ("[Image failed to load]").
uikit::AnyElement overlay_image_fallback();

// The action bar's entrance at progress `t`: the element's opacity is `t`.
uikit::Style overlay_fade_step(uikit::Style style, float t);

// The same step on an element that carries a style, for with_animation.
template <class E>
E overlay_fade_step(E element, float t) {
    element.style() = overlay_fade_step(std::move(element.style()), t);
    return element;
}

}  // namespace qm
