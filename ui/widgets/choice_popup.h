#pragma once
// The choice popup of the settings controls: a list of values drawn over the window next to the
// control that opened it (its anchor). Its right edge lines up with the anchor's right edge; it
// opens below the anchor, or above it when the room below is short and the room above larger,
// and stays inside the window. It takes the keyboard focus while open and closes with exactly
// one ChoicePopupEvent: a chosen value, or a dismissal saying where the focus should go.
//
// Keys (ignored while Ctrl, Alt, Super or Fn is held): Up and Down move the highlight (stopping
// at the ends; a long list scrolls to keep it in view), Home and End jump to the ends. Enter or
// Space chooses the highlighted value on release: the press arms the row and the release of the
// same key on the same row, with the popup still focused, chooses it, so a held or stray key
// never picks. Escape dismisses back to the anchor, Tab and Shift+Tab dismiss towards the next
// or the previous control. Mouse: rows fade in a hover colour, a click on a row chooses it, a
// press outside both the popup and the anchor dismisses it with no focus move (a press on the
// anchor is the anchor's own). The wheel glides (smooth wheel); the box fades and slides in.
//
// The owner makes it with `new_settings_choice_popup`, subscribes to ChoicePopupEvent, places the
// entity in its tree while it is open, keeps its anchor current with `set_choice_popup_anchor`
// and drops it after the event.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/theme/settings_control_palette.h"
#include "ui/widgets/tween.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"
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

// Where the focus goes after a dismissal (the numbers are the codes the settings form reads):
// Tab, Shift+Tab, Escape and a press outside, in this order.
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

// The key that armed a row (its release chooses it).
enum class ChoiceActivationKey : std::uint8_t { Enter, Space };

struct ChoiceActivation {
    ChoiceActivationKey key = ChoiceActivationKey::Enter;
    std::size_t index = 0;

    bool operator==(const ChoiceActivation&) const = default;
};

// Metrics of the popup.
inline constexpr float kChoicePopupRowEstimate = 36;           // a row of one line
inline constexpr float kChoicePopupDescribedRowEstimate = 54;  // a row with a description
inline constexpr float kChoicePopupRowMinHeight = 32;
inline constexpr float kChoicePopupPadding = 4;
inline constexpr float kChoicePopupMaxHeight = 240;
// The box is at least as wide as its anchor and this, never wider than the window less its
// margins.
inline constexpr float kChoicePopupMinWidth = 168;
inline constexpr float kChoicePopupTextSize = 12;
inline constexpr float kChoicePopupWindowMargin = 8;
inline constexpr float kChoicePopupAnchorGap = 4;
// Below this much room under the anchor (or the list's own height when smaller) the popup opens
// upward when the room above is larger.
inline constexpr float kChoicePopupUpwardThreshold = 160;
// The hover fade of a row and the entry motion.
inline constexpr std::uint32_t kChoiceHoverFadeNs = 120'000'000;
inline constexpr std::uint32_t kChoiceEntryNs = 120'000'000;
inline constexpr float kChoiceEntrySlidePx = 4;
// The smooth-wheel area of the list.
inline constexpr std::string_view kChoiceWheelArea = "choice-options";

// Where the popup goes for its anchor in a window (window pixels).
struct ChoicePopupPlacement {
    uikit::Point corner;  // the top-left corner (downward) or the bottom-left corner (upward)
    bool upward = false;
    float width = 0;
    float max_height = 0;

    bool operator==(const ChoicePopupPlacement&) const = default;
};

// The popup's record (a view: make it an entity with new_settings_choice_popup).
struct ChoicePopup {
    std::string id;
    // The rows' ids: this prefix and the row's index ("settings-choice-option-2"); when empty
    // the rows are id + "-item" with the index as the element id's number.
    std::string row_id_prefix;
    std::vector<ChoiceItem> items;
    // The item that holds the selected value, if any (fixed at creation).
    std::optional<std::size_t> current;
    // The keyboard cursor (none when there are no items).
    std::optional<std::size_t> highlighted;
    // A row armed by Enter or Space, chosen when the same key comes up on it.
    std::optional<ChoiceActivation> pending;
    // The row under the pointer.
    std::optional<std::size_t> hovered;
    // The rows' hover fades.
    KeyedTweens<std::size_t> hover_tweens;
    uikit::Rgba text_color;
    SettingsControlPalette palette;
    // The opening control's bounds, in window coordinates.
    uikit::Bounds anchor;
    uikit::FocusHandle focus_handle;
    // The scroll position of the items (a long list scrolls to keep the highlight in view).
    uikit::ScrollHandle list_scroll;
    // The popup asked for the keyboard focus (once, at its first render).
    bool focus_requested = false;
    // Dropping the armed row when the focus leaves (installed at the first render).
    std::optional<uikit::Subscription> focus_out;
    // Set once the close event is out; the popup then ignores every input and draws nothing.
    bool closed = false;

    explicit ChoicePopup(uikit::App& app) : focus_handle(app) {}

    uikit::AnyElement render(uikit::Window& window, uikit::Context<ChoicePopup>& cx);
};

// A new popup with `items`; the first item whose value equals `selected` ignoring ASCII case is
// the current value and starts highlighted (else the first item). `text_color` draws the labels,
// `palette` the box, rows and highlight; `anchor` is the opening control's bounds.
uikit::Entity<ChoicePopup> new_settings_choice_popup(std::string id, std::string_view selected,
                                                     std::vector<ChoiceItem> items,
                                                     uikit::Rgba text_color,
                                                     const SettingsControlPalette& palette,
                                                     uikit::Bounds anchor, uikit::App& app);

// Handles one key press: true when the popup used it (the caller stops its propagation).
// `focused`: the popup's own focus handle holds the focus (Enter and Space arm only then).
bool choice_popup_key_down(ChoicePopup& popup, const uikit::KeyDownEvent& event, bool focused,
                           uikit::Context<ChoicePopup>& cx);
// Handles one key release (Enter and Space): chooses the armed row when its key comes up.
bool choice_popup_key_up(ChoicePopup& popup, const uikit::KeyUpEvent& event, bool focused,
                         uikit::Context<ChoicePopup>& cx);

// Chooses item `index` (emits Chosen with its value); nothing once closed or out of range.
void choose_popup_item(ChoicePopup& popup, std::size_t index, uikit::Context<ChoicePopup>& cx);

// Closes without a value (emits Dismissed with `navigation`); once closed it only drops the
// armed row and emits nothing.
void dismiss_choice_popup(ChoicePopup& popup, ChoiceNavigation navigation,
                          uikit::Context<ChoicePopup>& cx);

// A press at `position` (window coordinates) outside the popup's box: dismisses it unless the
// press is on the anchor.
void choice_popup_press_outside(ChoicePopup& popup, uikit::Point position,
                                uikit::Context<ChoicePopup>& cx);

// Moves the anchor (the owner's control was laid out elsewhere); repaints when it changed.
void set_choice_popup_anchor(ChoicePopup& popup, uikit::Bounds anchor,
                             uikit::Context<ChoicePopup>& cx);

// Where the popup goes for `items` and `anchor` in a window of `viewport`.
ChoicePopupPlacement choice_popup_placement(const std::vector<ChoiceItem>& items,
                                            uikit::Bounds anchor, uikit::Size viewport);

// The texts of an empty list by UI language.
inline constexpr std::string_view kChoiceNoOptionsChinese = "无可选项";
inline constexpr std::string_view kChoiceNoOptionsEnglish = "No options";

}  // namespace qm::widgets
