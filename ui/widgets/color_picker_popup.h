#pragma once
// The colour picker popup of a settings colour field: a saturation/value square, a hue strip,
// an alpha strip, the starting and the working colour side by side, a hex text input, the
// eyedropper that takes a colour from the screen, twelve preset colours and up to eight recent
// ones. It edits a working colour and closes with exactly one SettingsColorPopupEvent, which
// carries the new colour text only when the colour changed; it never writes a setting itself.
//
// Keys (only without Ctrl, Alt, Super or Fn): Escape cancels, Enter confirms, Tab and Shift+Tab
// move among the square, the strips and the hex input, the arrow keys move the focused control
// (Shift: ten times the step). Mouse: press and drag on the square and the strips, a click on a
// swatch takes its colour, a press outside the popup (and outside its field's swatch) closes it
// keeping the colour.
//
// The eyedropper runs the screen picker handed in at creation on a background thread. Every
// pick has a number; the shared token holds the running pick's number, 0 once the popup closes
// or no pick is wanted, so the picker can end early and a late answer is dropped.
//
// The owner makes it with `new_settings_color_popup`, subscribes to SettingsColorPopupEvent,
// places the entity in its tree and drops it after the event.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/api/screen_color_pick.h"
#include "ui/preview/theme_tokens.h"
#include "ui/theme/settings_colors.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/settings_controls.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::widgets {

// Fixed geometry, in pixels.
inline constexpr float kColorPopupWidth = 242;
inline constexpr float kColorSquareWidth = 220;
inline constexpr float kColorSquareHeight = 140;
inline constexpr float kColorStripHeight = 12;
inline constexpr float kColorStripThumb = 14;
// The thumbs' left edges run over 0..kColorStripTravel.
inline constexpr float kColorStripTravel = kColorSquareWidth - kColorStripThumb;
// Estimated popup heights without and with a recent-colour row (for placement).
inline constexpr float kColorPopupHeight = 264;
inline constexpr float kColorPopupHeightWithRecent = 290;
inline constexpr std::size_t kColorPopupMaxRecent = 8;

// The preset colours in their order; ids "settings-color-preset-<index>".
inline constexpr std::array<std::string_view, 12> kColorPresets = {
    "#FFFFFFFF", "#FFF3F3F3", "#FF8A8A8A", "#FF1F1F1F", "#FF000000", "#FF0078D4",
    "#FF107C10", "#FFFFB900", "#FFD83B01", "#FFE81123", "#FF881798", "#00FFFFFF"};

// Why the popup closed (the numbers are the codes the settings form reads).
enum class ColorPopupCloseReason : std::uint8_t {
    Cancelled = 0,      // Escape, or the hex input's cancel
    ClosedOutside = 1,  // a press outside, or a second press on the field's swatch
    Confirmed = 2,      // Enter, or the hex input's submit
};

// The one event of a popup: how it closed and, when the colour changed (and it was not
// cancelled), the field key and the new "#AARRGGBB" text.
struct SettingsColorPopupEvent {
    ColorPopupCloseReason reason = ColorPopupCloseReason::Cancelled;
    std::optional<std::pair<std::string, std::string>> change;

    bool operator==(const SettingsColorPopupEvent&) const = default;
};

// Abandons the running screen pick (token 0) when the popup goes: a popup its owner drops
// emits nothing, and the picker must not stay up for it.
class ColorPickAbandon {
public:
    explicit ColorPickAbandon(std::shared_ptr<std::atomic<std::uint64_t>> token)
        : token_(std::move(token)) {}
    ColorPickAbandon(ColorPickAbandon&& other) noexcept : token_(std::move(other.token_)) {}
    ColorPickAbandon& operator=(ColorPickAbandon&& other) noexcept {
        if (this != &other) {
            abandon();
            token_ = std::move(other.token_);
        }
        return *this;
    }
    ColorPickAbandon(const ColorPickAbandon&) = delete;
    ColorPickAbandon& operator=(const ColorPickAbandon&) = delete;
    ~ColorPickAbandon() { abandon(); }

private:
    void abandon() {
        if (token_) {
            token_->store(0, std::memory_order_release);
        }
    }
    std::shared_ptr<std::atomic<std::uint64_t>> token_;
};

// The window bounds of a control, written when it is laid out.
using ColorBoundsCell = std::shared_ptr<std::optional<uikit::Bounds>>;

// Which control the pointer is dragging.
enum class ColorDragTarget : std::uint8_t { None, Square, Hue, Alpha };

// Takes one colour from the screen; blocks, runs on a background thread. `owner` is the
// popup's native window.
using ScreenColorPickFn = std::function<platform::ScreenColorPickResult(
    platform::WindowId owner, platform::PickStillCurrent still_current)>;
// The popup's native window (for the screen picker), or the text of why there is none. UI
// thread.
using PopupWindowIdFn = std::function<Expected<platform::WindowId, std::string>(uikit::Window&)>;

// What the popup shows and how it reaches outside itself.
struct ColorPopupLook {
    SettingsControlPalette palette;
    uikit::Hsla text;
    uikit::Hsla accent;
    uikit::Hsla error;
    ThemeTokens tokens;
    // true: English texts (the eyedropper's tooltip; the picker's own failures stay Chinese).
    bool english = false;
};

// The popup's record (a view: make it an entity with new_settings_color_popup).
struct SettingsColorPopup {
    std::string field_key;
    HsvaColor working;
    ArgbColor starting;
    bool open = true;
    ColorDragTarget drag = ColorDragTarget::None;
    // Recorded by each control at every layout; empty until it was laid out.
    ColorBoundsCell square_bounds = std::make_shared<std::optional<uikit::Bounds>>();
    ColorBoundsCell hue_bounds = std::make_shared<std::optional<uikit::Bounds>>();
    ColorBoundsCell alpha_bounds = std::make_shared<std::optional<uikit::Bounds>>();
    // The field's swatch, in window pixels.
    uikit::Bounds anchor;
    std::optional<std::string> hovered_swatch;
    bool eyedropper_hovered = false;

    // Screen pick state.
    bool picking = false;
    std::uint64_t pick_counter = 0;
    std::uint64_t current_pick = 0;
    std::optional<std::string> error_message;
    // A pick ended: the square takes the focus back at the next render.
    bool refocus_square = false;
    std::shared_ptr<std::atomic<std::uint64_t>> pick_token =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    ColorPickAbandon pick_abandon{pick_token};

    std::vector<ArgbColor> recent;
    uikit::FocusHandle square_focus;
    uikit::FocusHandle hue_focus;
    uikit::FocusHandle alpha_focus;
    uikit::Entity<SearchInput> hex_input;
    uikit::Subscription hex_events;
    uikit::Subscription hex_focus_out;
    bool hex_focus_watched = false;
    ColorPopupLook look;
    SettingsControlMotion motion;
    ScreenColorPickFn pick_screen;
    PopupWindowIdFn window_id;

    SettingsColorPopup(uikit::App& app, uikit::Entity<SearchInput> hex)
        : square_focus(app), hue_focus(app), alpha_focus(app), hex_input(std::move(hex)) {}

    uikit::AnyElement render(uikit::Window& window, uikit::Context<SettingsColorPopup>& cx);
};

// A new open popup for field `field_key` whose text is `current_text` (opaque white when it is no
// colour text), placed against `anchor`. The popup subscribes to its hex input; the owner then
// focuses `square_focus` and subscribes to the popup's events.
uikit::Entity<SettingsColorPopup> new_settings_color_popup(
    std::string field_key, std::string_view current_text, std::vector<ArgbColor> recent,
    ColorPopupLook look, uikit::Bounds anchor, ScreenColorPickFn pick_screen,
    PopupWindowIdFn window_id, uikit::App& app);

// Closes the open popup (abandoning a running pick) and emits its event; nothing once closed.
void close_color_popup(SettingsColorPopup& popup, ColorPopupCloseReason reason,
                       uikit::Context<SettingsColorPopup>& cx);

// Puts the canonical text of the working colour into the hex input when it differs.
void sync_popup_hex_input(SettingsColorPopup& popup, uikit::App& app);

// Handles one key of the popup: true when the key is used up.
bool color_popup_key(SettingsColorPopup& popup, const uikit::Keystroke& key, bool repeat,
                     uikit::Window& window, uikit::Context<SettingsColorPopup>& cx);

// Starts a screen pick (the eyedropper's click): nothing while closed or already picking.
void start_screen_pick(SettingsColorPopup& popup, uikit::Window& window,
                       uikit::Context<SettingsColorPopup>& cx);

// The new anchor of the popup (the swatch moved); repaints when it changed.
void set_color_popup_anchor(SettingsColorPopup& popup, uikit::Bounds anchor,
                            uikit::Context<SettingsColorPopup>& cx);

// Where the popup's top-left corner goes (downward) or its bottom-left corner (upward).
struct ColorPopupPlacement {
    uikit::Point corner;
    bool upward = false;

    bool operator==(const ColorPopupPlacement&) const = default;
};
ColorPopupPlacement place_color_popup(uikit::Bounds anchor, uikit::Size viewport, bool has_recent);

}  // namespace qm::widgets
