#pragma once
// The quick-paste action bar: one button per shortcut action of the active row (keys 1 and 2),
// each with its key badge, icon and label. The button of the action the core armed glows, the
// one under the pointer lights up (both eased over 120 ms), every button dims while a row action
// is in flight, and a click runs the action at once. The bar fades in each time it appears after
// a render without buttons. UI thread only.

#include <cstdint>
#include <string_view>

#include "core/drop/row_actions.h"
#include "core/util/json.h"
#include "ui/preview/theme_tokens.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/entity.h"
#include "uikit/style.h"
#include "uikit/window.h"

namespace qm {

// How long the armed and hover looks take to follow, and the bar's fade-in.
inline constexpr std::uint32_t kQuickPasteActionTweenNs = 120'000'000;
inline constexpr std::uint32_t kQuickPasteActionBarFadeNs = 140'000'000;

// The embedded icon file of an action: pin, keyboard, or link or folder for an open action of a
// "uri" or other target.
std::string_view quick_paste_action_icon(const RowAction& action);

// The label of an action in the UI language.
std::string_view quick_paste_action_label(const RowAction& action, bool chinese);

// Whether `state` arms the action on `row`: "armedItemId" is the row's string id and
// "armedKind" the action's kind.
bool quick_paste_action_armed(const Json& state, const Json& row, const RowAction& action);

// The colours of one button at armed progress `armed` and hover progress `hovered` (0..1).
struct ActionButtonColors {
    uikit::Hsla background;
    uikit::Hsla border;
    uikit::Hsla text;
    uikit::BoxShadow ring;
    uikit::BoxShadow glow;
    uikit::Hsla badge_background;
    uikit::Hsla badge_border;

    bool operator==(const ActionButtonColors&) const = default;
};
ActionButtonColors quick_paste_action_button_colors(const ThemeTokens& theme, float armed,
                                                    float hovered);

// Appends the bar of `active_row` to `parent`: element ids ("qp-row-action", slot) per button
// inside the fade-in wrapper ("qp-action-bar-in", reveal count), or "qp-action-bar" as the bare
// bar under reduced motion or without buttons. Updates the overlay's shown flag, reveal count
// and tweens; asks for animation frames while a tween runs. Call inside an update of the
// overlay.
void render_quick_paste_action_bar(uikit::Div& parent, QuickPasteOverlay& overlay,
                                   const Json& active_row, uikit::Window& window,
                                   uikit::Context<QuickPasteOverlay>& cx);

}  // namespace qm
