#pragma once
// The list-appearance controls: one entity with chips for the density and the appearance slot
// and, while the slot is the user's own, the editor of that appearance (row chrome, row layout,
// process and time, hover actions). Every click changes the controls at once and emits an
// `AppearanceChanged` with the clipboard-configuration keys that changed; the owner merges and
// persists the patch, then hands the re-read appearance back. Also the walk over the hover
// actions a kind of row supports.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/util/json.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/list_appearance.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// The edits of the controls, one per chip or check row.
struct SetAppearanceSlot {
    ListAppearanceSlot slot = ListAppearanceSlot::Standard;
};
struct SetLayoutDensity {
    bool relaxed = false;
};
struct SetRowChrome {
    RowChrome chrome = RowChrome::Rounded;
};
struct SetRowLayout {
    bool minimal = false;
};
struct SetShowProcess {
    bool show = false;
};
struct SetShowTime {
    bool show = false;
};
struct ToggleHoverAction {
    HoverAction action = HoverAction::Primary;
    bool enable = false;
};
enum class AppearancePreset : std::uint8_t { Standard = 0, Simple = 1 };
struct CopyAppearancePreset {
    AppearancePreset preset = AppearancePreset::Standard;
};
using AppearanceEdit =
    std::variant<SetAppearanceSlot, SetLayoutDensity, SetRowChrome, SetRowLayout, SetShowProcess,
                 SetShowTime, ToggleHoverAction, CopyAppearancePreset>;

// Applies one edit to `appearance` and returns the settings patch: {"clipListAppearanceSlot"}
// for a slot, {"clipListLayoutDensity"} for the density, and for every edit of the user's own
// appearance the slot "custom" followed by the whole "clipListCustomAppearance" object.
Json apply_appearance_edit(ListAppearance& appearance, const AppearanceEdit& edit);

// The event of the controls: the changed clipboard-configuration keys.
struct AppearanceChanged {
    Json patch;
};

// The controls entity: the appearance it shows and edits and the palette it draws with (the
// effective theme's tokens and dark flag; the chips take the settings' `chip_height`).
struct AppearanceControls {
    ListAppearance appearance;
    EffectiveTheme theme;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<AppearanceControls>& cx);
};

// The element tree of the controls (the entity's render): chips "appearance-compact" ...
// "appearance-custom", and in the custom slot the copy chips, chrome and layout chips and the
// check rows "appearance-process", "appearance-time", "appearance-toggle-<action>".
uikit::AnyElement render_appearance_controls(AppearanceControls& controls,
                                             uikit::Context<AppearanceControls>& cx);
// Applies the edit, emits `AppearanceChanged` with its patch and re-renders.
void emit_appearance_edit(AppearanceControls& controls, const AppearanceEdit& edit,
                          uikit::Context<AppearanceControls>& cx);

// A walk over candidate hover actions that keeps those a kind of row supports: with `mode` 1
// the primary action is skipped; a candidate is kept when its stored name equals one of
// `supported` byte for byte.
struct SupportedHoverActionWalk {
    std::vector<HoverAction> candidates;
    std::int32_t mode = 0;
    std::vector<std::string> supported;
    std::size_t position = 0;
};
// The next kept candidate; none once the candidates are used up (and on every later call).
std::optional<HoverAction> next_supported_hover_action(SupportedHoverActionWalk& walk);

}  // namespace qm
