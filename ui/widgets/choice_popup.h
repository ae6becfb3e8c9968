#pragma once
// The choice popup of the settings controls: a list of values drawn over the window next to the
// control that opened it (its anchor), placed below the anchor, above it when there is no room
// below, and kept inside the window. It takes the keyboard focus while open and closes with
// exactly one ChoicePopupEvent: a chosen value, or a dismissal saying where the focus should go.
//
// Keys: Up and Down move the highlight (stopping at the ends; a list taller than the popup
// scrolls to keep it in view), Home and End jump to them, Enter
// or Space choose the highlighted value, Escape dismisses back to the anchor, Tab and Shift+Tab
// dismiss towards the next or the previous control. Mouse: hovering highlights, a click on an
// item chooses it, a press outside the popup dismisses it with no focus move.
//
// The owner makes it with `new_settings_choice_popup`, subscribes to ChoicePopupEvent, places the
// entity in its tree while it is open and drops it after the event.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/theme/settings_control_palette.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/keystroke.h"
#include "uikit/scroll_handle.h"
#include "uikit/window.h"

namespace qm::widgets {

// One entry of the popup.
struct ChoiceItem {
    std::string value;
    std::string label;
    std::optional<std::string> description;

    bool operator==(const ChoiceItem&) const = default;
};

// Where the focus goes after a dismissal (the numbers are the codes the settings form reads).
enum class ChoiceNavigation : std::uint8_t {
    NextControl = 0,
    PreviousControl = 1,
    Anchor = 2,
    Nothing = 3,
};

// How the popup closed.
struct ChoicePopupEvent {
    enum class Kind : std::uint8_t { Chosen, Dismissed };
    Kind kind = Kind::Dismissed;
    std::string value;                                        // Chosen: the item's value
    ChoiceNavigation navigation = ChoiceNavigation::Nothing;  // Dismissed: where focus goes

    bool operator==(const ChoicePopupEvent&) const = default;
};

// Metrics of the popup.
inline constexpr float kChoicePopupRowHeight = 28;
inline constexpr float kChoicePopupDescribedRowHeight = 44;
inline constexpr float kChoicePopupPaddingY = 4;
inline constexpr float kChoicePopupMaxHeight = 320;
// The box is at least as wide as its anchor (and this), wider for long labels, never wider
// than the window less its margins.
inline constexpr float kChoicePopupMinWidth = 120;
inline constexpr float kChoicePopupTextSize = 13;
inline constexpr float kChoicePopupWindowMargin = 8;
inline constexpr float kChoicePopupAnchorGap = 4;

// The popup's record (a view: make it an entity with new_settings_choice_popup).
struct ChoicePopup {
    std::string id;
    std::vector<ChoiceItem> items;
    // The item that holds the selected value, if any.
    std::optional<std::size_t> current;
    // The item Enter would choose (none when there are no items).
    std::optional<std::size_t> highlighted;
    uikit::Rgba text_color;
    SettingsControlPalette palette;
    // The opening control's bounds, in window coordinates.
    uikit::Bounds anchor;
    uikit::FocusHandle focus_handle;
    // The scroll position of the items (a long list scrolls to keep the highlight in view).
    uikit::ScrollHandle list_scroll;
    // The popup asked for the keyboard focus (once, at its first render).
    bool focus_requested = false;
    // Set once the close event is out; the popup then ignores every input.
    bool closed = false;

    explicit ChoicePopup(uikit::App& app) : focus_handle(app) {}

    uikit::AnyElement render(uikit::Window& window, uikit::Context<ChoicePopup>& cx);
};

// A new popup with `items`; the item whose value equals `selected` ignoring ASCII case is the
// current value and starts highlighted (else the first item). `text_color` draws the labels,
// `palette` the box, rows and highlight; `anchor` is the opening control's bounds.
uikit::Entity<ChoicePopup> new_settings_choice_popup(std::string id, std::string_view selected,
                                                     std::vector<ChoiceItem> items,
                                                     uikit::Rgba text_color,
                                                     const SettingsControlPalette& palette,
                                                     uikit::Bounds anchor, uikit::App& app);

// Handles one key: true when the popup used it. Closing keys emit the event.
bool choice_popup_key(ChoicePopup& popup, const uikit::Keystroke& key,
                      uikit::Context<ChoicePopup>& cx);

// Chooses item `index` (emits Chosen with its value); nothing once closed or out of range.
void choose_popup_item(ChoicePopup& popup, std::size_t index, uikit::Context<ChoicePopup>& cx);

// Closes without a value (emits Dismissed with `navigation`); nothing once closed.
void dismiss_choice_popup(ChoicePopup& popup, ChoiceNavigation navigation,
                          uikit::Context<ChoicePopup>& cx);

// Where the popup's box of `size` goes for `anchor` in a window of `window_size`: below the
// anchor at its left edge, above it when it does not fit below but does above, then kept at
// least the margin inside the window where it fits.
uikit::Bounds place_choice_popup(uikit::Bounds anchor, uikit::Size size, uikit::Size window_size);

// The popup's height for its items (capped; the rest scrolls).
float choice_popup_height(const std::vector<ChoiceItem>& items);

}  // namespace qm::widgets
