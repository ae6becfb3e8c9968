/*
 * Draws the colour popup and turns pointer, keyboard, hex text and screen-pick input into one
 * working HSVA colour, from which the controls, the swatches and the hex text are drawn. Input
 * handlers change that colour, write its text into the hex input where needed and ask for a
 * repaint; render then rebuilds the element tree. A drag spans several frames: the press records
 * its target, and the next render adds window-wide mouse listeners for it. A screen pick runs on a
 * background thread and is matched to the popup by number. Closing emits an event that carries a
 * change when the colour differs from the starting one.
 */
#include "ui/widgets/color_picker_popup.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "assets/embedded_assets.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/alpha_checkerboard.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/theme_tooltip.h"
#include "ui/widgets/tween.h"
#include "uikit/animation.h"
#include "uikit/canvas.h"
#include "uikit/deferred.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/svg.h"
#include "uikit/task.h"
#include "uikit/text_element.h"

namespace qm::widgets {
namespace {

using namespace std::chrono_literals;
using uikit::px;

constexpr auto kColorPopupTween = 120ms;
constexpr auto kColorPopupEntry = 120ms;
// Used twice: place_color_popup keeps the box this far from the window's edges, and render passes
// the same number to the anchored element's snapping, so the two agree on the allowed area.
constexpr float kColorPopupMargin = 8;
constexpr float kColorPopupGap = 4;
// Separates the hover fade from other values that may be stored in the same motion record under
// the same control id.
constexpr std::uint8_t kColorHoverChannel = 2;
constexpr std::string_view kEyedropperId = "settings-color-eyedropper";
constexpr std::string_view kEyedropperTooltipChinese = "屏幕取色";
constexpr std::string_view kEyedropperTooltipEnglish = "Pick from screen";

uikit::Hsla color_popup_with_alpha(uikit::Hsla color, float alpha) {
    color.a = alpha;
    return color;
}

// Goes through ArgbColor, so the colour painted is the one the hex text and the close event
// report, not the finer HSVA value behind it.
uikit::Hsla color_popup_working_hsla(const HsvaColor& working) {
    return argb_to_hsla(hsva_to_argb(working));
}

// Sets `target` to `value` unless the value is not finite; true when it changed.
bool color_popup_set_component(float& target, float value) {
    // NaN passes through std::clamp unchanged, since its comparisons are false, so the callers'
    // clamping does not stop it; this test does. The equality test lets a caller see that nothing
    // moved.
    if (!std::isfinite(value) || target == value) {
        return false;
    }
    target = value;
    return true;
}

// For changes that do not come from typing in the hex input. Its Changed handler calls notify
// alone, so the text is not rewritten under the user's caret.
void color_popup_sync_and_notify(SettingsColorPopup& popup,
                                 uikit::Context<SettingsColorPopup>& cx) {
    sync_popup_hex_input(popup, cx.app());
    cx.notify();
}

// Moves the dragged (or pressed) control's component to the pointer; true when it changed.
bool color_popup_apply_pointer(SettingsColorPopup& popup, ColorDragTarget target,
                               uikit::Point pointer) {
    switch (target) {
        case ColorDragTarget::Square: {
            const std::optional<uikit::Bounds>& b = *popup.square_bounds;
            // The cell is empty until the square has been laid out once. The negated comparisons
            // also turn away a NaN size, and a zero size that would divide by zero below.
            if (!b || !(b->size.width > 0) || !(b->size.height > 0)) {
                return false;
            }
            // Both components are set before the results are combined. Calling the setters inside
            // the || would skip the value whenever the saturation had changed. For a square at x
            // 100 that is 200 wide, a pointer at x 150 gives s 0.25; a pointer beyond an edge is
            // clamped to 0 or 1, so a drag may leave the square.
            const bool s = color_popup_set_component(
                popup.working.s, std::clamp((pointer.x - b->origin.x) / b->size.width, 0.0f, 1.0f));
            // Window y grows downwards while the value grows upwards, hence the 1 minus: the top
            // edge gives v 1 and the bottom edge v 0.
            const bool v = color_popup_set_component(
                popup.working.v,
                std::clamp(1.0f - (pointer.y - b->origin.y) / b->size.height, 0.0f, 1.0f));
            return s || v;
        }
        case ColorDragTarget::Hue:
        case ColorDragTarget::Alpha: {
            const std::optional<uikit::Bounds>& b =
                target == ColorDragTarget::Hue ? *popup.hue_bounds : *popup.alpha_bounds;
            // A strip no wider than its thumb has no travel, and the division below would be by
            // zero or turn the direction round.
            if (!b || !(b->size.width - kColorStripThumb > 0)) {
                return false;
            }
            // Maps the centre of the thumb, not the strip's edges, so half a thumb is taken off on
            // the left and a whole one off the width. With a strip at x 0 that is 212 wide and a
            // thumb of 12, x 6 gives 0, x 106 gives 0.5 and x 206 gives 1.
            const float fraction = std::clamp((pointer.x - b->origin.x - kColorStripThumb / 2) /
                                                  (b->size.width - kColorStripThumb),
                                              0.0f, 1.0f);
            if (target == ColorDragTarget::Hue) {
                // The right end stops at kMaxStoredHue and does not wrap round to 0, so the thumb
                // stays at the end it was dragged to.
                return color_popup_set_component(
                    popup.working.h, std::clamp(fraction * kMaxStoredHue, 0.0f, kMaxStoredHue));
            }
            return color_popup_set_component(popup.working.a, fraction);
        }
        case ColorDragTarget::None:
            break;
    }
    return false;
}

// Starts a drag on one of the three pointer controls. It focuses the control itself, so that the
// arrow keys act on it afterwards, then applies the press position at once: a plain click already
// sets the colour without any movement.
void color_popup_press_control(SettingsColorPopup& popup, ColorDragTarget target,
                               uikit::Point pointer, uikit::Window& window,
                               uikit::Context<SettingsColorPopup>& cx) {
    if (!popup.open) {
        return;
    }
    window.focus(target == ColorDragTarget::Square ? popup.square_focus
                 : target == ColorDragTarget::Hue  ? popup.hue_focus
                                                   : popup.alpha_focus);
    window.prevent_default();
    popup.drag = target;
    color_popup_apply_pointer(popup, target, pointer);
    // Runs even when the press changed no component. The repaint is what makes render see
    // popup.drag and register the move and release listeners; without it a press exactly on the
    // current colour could not turn into a drag.
    color_popup_sync_and_notify(popup, cx);
}

// The focus stops in Tab order: square, hue strip, alpha strip, hex input.
std::optional<int> color_popup_focused_stop(const SettingsColorPopup& popup,
                                            const uikit::Window& window, uikit::App& app) {
    if (window.is_focused(popup.square_focus)) {
        return 0;
    }
    if (window.is_focused(popup.hue_focus)) {
        return 1;
    }
    if (window.is_focused(popup.alpha_focus)) {
        return 2;
    }
    // Tests for focus within the input rather than on the handle itself, so focus held by
    // something inside the input also counts as this stop.
    if (window.contains_focus(popup.hex_input.read(app).focus_handle)) {
        return 3;
    }
    return std::nullopt;
}

// The inverse of color_popup_focused_stop: the numbers must stay in step with it, as the Tab
// arithmetic in color_popup_key passes them from one to the other. Stop 3 falls under default.
void color_popup_focus_stop(SettingsColorPopup& popup, int stop, uikit::Window& window,
                            uikit::App& app) {
    switch (stop) {
        case 0:
            window.focus(popup.square_focus);
            break;
        case 1:
            window.focus(popup.hue_focus);
            break;
        case 2:
            window.focus(popup.alpha_focus);
            break;
        default:
            window.focus(popup.hex_input.read(app).focus_handle);
            break;
    }
}

// Escape, or the hex input's cancel: closes without a change.
void color_popup_cancel(SettingsColorPopup& popup, uikit::Context<SettingsColorPopup>& cx) {
    popup.drag = ColorDragTarget::None;
    popup.picking = false;
    // A running pick polls the token and goes on while it holds that pick's number, so storing 0
    // tells the background job to stop. The release store pairs with the acquire load in
    // color_popup_run_pick.
    popup.pick_token->store(0, std::memory_order_release);
    // The state is reset in any case, but the event goes out just on the change from open to
    // closed, so a second cancel emits nothing. Unlike close_color_popup, this leaves the hex text
    // and the working colour as they are and reports no change.
    const bool was_open = popup.open;
    popup.open = false;
    if (was_open) {
        cx.emit(SettingsColorPopupEvent{ColorPopupCloseReason::Cancelled, std::nullopt});
    }
    cx.notify();
}

// Takes the answer of a pick back on the popup's side. A failed pick sets the message that render
// shows below the presets and leaves the colour alone; a successful one replaces the colour's red,
// green and blue.
void color_popup_apply_pick(SettingsColorPopup& popup, std::uint64_t number,
                            platform::ScreenColorPickResult result,
                            uikit::Context<SettingsColorPopup>& cx) {
    // Both tests are needed: closing clears picking, while the number tells an old answer from
    // that of a pick started later, during which picking is true again.
    if (!popup.picking || popup.current_pick != number) {
        return;  // closed meanwhile, or a newer pick replaced this one
    }
    popup.picking = false;
    popup.pick_token->store(0, std::memory_order_release);
    std::optional<platform::Rgb8> picked;
    if (result) {
        picked = *result;
    } else {
        popup.error_message = popup.look.english
                                  ? platform::screen_pick_error_english(result.error())
                                  : std::move(result.error());
    }
    if (!popup.open) {
        return;
    }
    if (picked) {
        // The screen gives no transparency, so the 255 is filler; keep_alpha asks for the alpha
        // the user has already set to be kept.
        popup.working = argb_to_hsva(ArgbColor{255, picked->r, picked->g, picked->b}, popup.working,
                                     /*keep_alpha=*/true);
        sync_popup_hex_input(popup, cx.app());
    }
    // There is no Window here to move the focus with, so the request is left in a flag that the
    // next render carries out. It is set after a failed pick too.
    popup.refocus_square = true;
    cx.notify();
}

// The parameters the coroutine still needs after suspending are held by value in its frame. The
// popup is held weakly, so a long pick does not keep it alive; if it is gone when the answer
// comes, the update has nothing to act on and its result is dropped on purpose.
uikit::Task<void> color_popup_run_pick(uikit::WeakEntity<SettingsColorPopup> self,
                                       uikit::AsyncApp& cx, std::uint64_t number,
                                       platform::WindowId owner,
                                       std::shared_ptr<std::atomic<std::uint64_t>> token,
                                       ScreenColorPickFn pick) {
    // A named job, not a lambda inside the co_await (the GCC 12 rule of uikit/task.h).
    auto job = [pick = std::move(pick), owner, token = std::move(token), number] {
        // Runs on a background thread and must not touch the popup. What it shares with the popup
        // is the atomic token, kept alive by its own shared_ptr even after the popup is gone.
        return pick(owner,
                    [token, number] { return token->load(std::memory_order_acquire) == number; });
    };
    platform::ScreenColorPickResult result = co_await cx.app().background().spawn(std::move(job));
    (void)self.update(cx.app(),
                      [&](SettingsColorPopup& popup, uikit::Context<SettingsColorPopup>& pcx) {
                          color_popup_apply_pick(popup, number, std::move(result), pcx);
                      });
}

// An invisible layer over its parent that records the parent's window bounds at every layout.
uikit::AnyElement color_popup_bounds_layer(ColorBoundsCell cell) {
    // The cell is taken by value but points at the optional the popup reads, so the bounds written
    // here reach color_popup_apply_pointer. They are those of the latest layout, in window
    // coordinates like the pointer positions they are compared with.
    return uikit::AnyElement(
        uikit::canvas([cell = std::move(cell)](uikit::Bounds bounds, uikit::Window&,
                                               uikit::App&) { *cell = bounds; },
                      [](uikit::Bounds, uikit::Window&, uikit::App&) {})
            .absolute()
            .inset(px(0)));
}

uikit::Div color_popup_focus_ring(uikit::Hsla accent, float radius) {
    uikit::Div ring = uikit::div();
    // The negative inset puts the ring 2 pixels outside its parent. Being absolute, it takes no
    // room, so gaining the focus does not shift the layout.
    ring.absolute().inset(px(-2)).border(1.0f).border_color(accent).rounded(radius);
    return ring;
}

uikit::Div color_popup_strip_thumb(float left, uikit::Hsla fill) {
    uikit::Div thumb = uikit::div();
    thumb.absolute()
        .top(px(-1))
        .left(px(left))
        .w(px(kColorStripThumb))
        .h(px(kColorStripThumb))
        .rounded(999)
        .border(2.0f)
        .border_color(uikit::kWhite)
        .bg(fill);
    return thumb;
}

// The hue strip's fill: red, yellow, green, cyan, blue, magenta and red again.
uikit::Background color_popup_hue_gradient() {
    static const std::array<uikit::ColorStop, 7> stops = [] {
        std::array<uikit::ColorStop, 7> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The remainder brings the seventh stop back to hue 0 while its position is 1. For
            // example, i = 2 gives hue 1/3 (green) at a third of the width, and i = 6 gives red
            // again at the right end.
            const float h = static_cast<float>(i % 6) / 6.0f;
            out[i] = {uikit::Hsla{h, 1, 0.5f, 1}.to_rgba(), static_cast<float>(i) / 6.0f};
        }
        return out;
    }();
    return uikit::linear_gradient(90, stops);
}

// Returns how far the hover fade has come, from 0 to 1. Asking for the value is also what starts
// or turns the fade, so it has to be called in the render where the target changes, before render
// checks whether an animation is running.
float color_popup_hover(SettingsColorPopup& popup, std::string_view id, bool target,
                        uikit::App& app) {
    return animate_control_value(popup.motion, id, kColorHoverChannel, kColorPopupTween,
                                 target ? 1.0f : 0.0f, app.now(), reduced_motion(app));
}

uikit::Div color_popup_swatch_button(SettingsColorPopup& popup, std::string id, ArgbColor color,
                                     uikit::App& app, uikit::Context<SettingsColorPopup>& cx) {
    const SettingsControlPalette& palette = popup.look.palette;
    // Compares whole ARGB colours, alpha included: a swatch of the same red, green and blue but
    // another alpha is not marked. Equal colours in the presets and the recent list are all marked
    // at once.
    const bool selected = color == hsva_to_argb(popup.working);
    const float t = color_popup_hover(popup, id, popup.hovered_swatch == id, app);
    const uikit::Hsla base =
        selected ? palette.hsla(SettingsPaletteEntry::Accent) : uikit::Hsla{0, 0, 0, 0};
    uikit::Div button = uikit::div();
    button.id(uikit::element_id(id))
        .flex_none()
        .border(1.0f)
        .border_color(
            blend_settings_colors(base, palette.hsla(SettingsPaletteEntry::AccentSoftBorder), t))
        .rounded(4)
        .cursor(uikit::CursorStyle::PointingHand)
        .child(color_swatch(argb_to_hsla(color), palette.hsla(SettingsPaletteEntry::ControlBorder),
                            16, 16, 3, 4.5f))
        .on_hover(cx.listener([id](SettingsColorPopup& p, bool hovered, uikit::Window&,
                                   uikit::Context<SettingsColorPopup>& pcx) {
            // One optional id serves all the swatches. When the pointer goes from one swatch to
            // the next, the new one may report its entry before the old one reports the exit; the
            // exit therefore clears the id just when it is still its own, or it would wipe out the
            // new hover.
            if (hovered && p.hovered_swatch != id) {
                p.hovered_swatch = id;
                pcx.notify();
            } else if (!hovered && p.hovered_swatch == id) {
                p.hovered_swatch.reset();
                pcx.notify();
            }
        }))
        .on_click(cx.listener([color](SettingsColorPopup& p, const uikit::ClickEvent&,
                                      uikit::Window&, uikit::Context<SettingsColorPopup>& pcx) {
            if (!p.open) {
                return;
            }
            // A swatch brings its own alpha along, unlike a screen pick. The popup stays open, so
            // the user can go on adjusting the colour.
            p.working = argb_to_hsva(color, p.working, /*keep_alpha=*/false);
            color_popup_sync_and_notify(p, pcx);
        }));
    return button;
}

// Loaded and parsed at the first call and kept for the life of the process, as render asks for it
// in each frame. A missing or unreadable asset gives an empty result, which is kept in the same
// way.
std::optional<uikit::SvgSource> color_popup_eyedropper_icon() {
    static const std::optional<uikit::SvgSource> source = [] {
        std::optional<uikit::SvgSource> parsed;
        if (auto bytes = assets::load_embedded_asset("eyedropper.svg")) {
            auto made = uikit::SvgSource::from_bytes(
                std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
            if (made) {
                parsed = std::move(*made);
            }
        }
        return parsed;
    }();
    return source;
}

}  // namespace

// Builds the hex input first and then the popup around it. The starting colour is kept beside the
// working one, so that closing can tell whether anything changed.
uikit::Entity<SettingsColorPopup> new_settings_color_popup(
    std::string field_key, std::string_view current_text, std::vector<ArgbColor> recent,
    ColorPopupLook look, uikit::Bounds anchor, ScreenColorPickFn pick_screen,
    PopupWindowIdFn window_id, uikit::App& app) {
    // Text that does not parse starts the popup at opaque white. White then also counts as the
    // starting colour: confirming without touching anything reports no change, and the unreadable
    // text is not overwritten.
    const ArgbColor starting = parse_argb_hex(current_text).value_or(ArgbColor{255, 255, 255, 255});
    const HsvaColor working = argb_to_hsva(starting, HsvaColor{}, /*keep_alpha=*/false);
    // A reference into look, which is moved into the popup further down; it must not be used after
    // that move.
    const ThemeTokens& tokens = look.tokens;
    auto hex = app.make<SearchInput>([&](uikit::Context<SearchInput>&) {
        SearchInput input = new_search_input(app);
        input.placeholder = "#AARRGGBB";
        input.height = 26;
        input.font_size = 12;
        input.padding_x = 8;
        input.text_color = theme_color_hsla(tokens.text);
        input.placeholder_color = theme_color_hsla(tokens.text_muted);
        input.border_color = look.palette.hsla(SettingsPaletteEntry::ControlBorder);
        input.selection_color = theme_color_hsla(tokens.tab_active);
        input.caret_color = theme_color_hsla(tokens.accent);
        // The hex box around the input draws its surface and border.
        input.background_color = uikit::kTransparent;
        return input;
    });
    // The first text is set before the popup subscribes to the input, so filling it in cannot come
    // back as a user's edit.
    hex.update(app, [&](SearchInput& input, uikit::Context<SearchInput>& icx) {
        set_input_text(input, format_argb_hex(hsva_to_argb(working)), icx);
    });
    return app.make<SettingsColorPopup>([&](uikit::Context<SettingsColorPopup>& cx) {
        SettingsColorPopup popup(app, hex);
        popup.field_key = std::move(field_key);
        popup.starting = starting;
        popup.working = working;
        popup.recent = std::move(recent);
        popup.look = std::move(look);
        popup.anchor = anchor;
        popup.pick_screen = std::move(pick_screen);
        popup.window_id = std::move(window_id);
        popup.hex_events = cx.subscribe<SearchInputEvent>(
            hex, [](SettingsColorPopup& p, const uikit::Entity<SearchInput>&,
                    const SearchInputEvent& event, uikit::Context<SettingsColorPopup>& pcx) {
                switch (event.kind) {
                    case SearchInputEvent::Kind::Changed:
                        if (!p.open) {
                            return;
                        }
                        // Half-typed text that does not parse leaves the last good colour in
                        // place, with no error shown. Text that parses moves the controls at once,
                        // but the input keeps what the user typed until its focus leaves or
                        // another control changes the colour.
                        if (const std::optional<ArgbColor> parsed = parse_argb_hex(event.text)) {
                            p.working = argb_to_hsva(*parsed, p.working, /*keep_alpha=*/false);
                            pcx.notify();
                        }
                        return;
                    case SearchInputEvent::Kind::Submit:
                        close_color_popup(p, ColorPopupCloseReason::Confirmed, pcx);
                        return;
                    case SearchInputEvent::Kind::Escape:
                        color_popup_cancel(p, pcx);
                        return;
                }
            });
        return popup;
    });
}

// Closes and reports the result; calls after the first do nothing. The state is settled before the
// event goes out, so a subscriber finds the popup closed, with no drag and no pick under way.
void close_color_popup(SettingsColorPopup& popup, ColorPopupCloseReason reason,
                       uikit::Context<SettingsColorPopup>& cx) {
    if (!popup.open) {
        return;
    }
    popup.drag = ColorDragTarget::None;
    popup.picking = false;
    popup.pick_token->store(0, std::memory_order_release);
    popup.open = false;
    SettingsColorPopupEvent event{reason, std::nullopt};
    const ArgbColor now = hsva_to_argb(popup.working);
    // A press outside keeps the edit just as Enter does; Cancelled alone drops it. The comparison
    // is with the colour at opening, so moving a strip away and back to the same ARGB value
    // reports no change, and the owner gets an event with an empty change.
    if (reason != ColorPopupCloseReason::Cancelled && !(now == popup.starting)) {
        event.change = std::pair(popup.field_key, format_argb_hex(now));
    }
    cx.emit(std::move(event));
    cx.notify();
}

// Writes the working colour's canonical text. The comparison leaves an input that already shows
// this text untouched, so repeated calls during a drag that stays on one colour do no work there.
void sync_popup_hex_input(SettingsColorPopup& popup, uikit::App& app) {
    const std::string text = format_argb_hex(hsva_to_argb(popup.working));
    popup.hex_input.update(app, [&](SearchInput& input, uikit::Context<SearchInput>& icx) {
        if (input.text() != text) {
            set_input_text(input, text, icx);
        }
    });
}

// Returns true when the key was used, and the container then stops its propagation. Control, Alt,
// platform and function combinations are passed on; Shift is let through because it reverses Tab
// and enlarges the arrow steps.
bool color_popup_key(SettingsColorPopup& popup, const uikit::Keystroke& key, bool repeat,
                     uikit::Window& window, uikit::Context<SettingsColorPopup>& cx) {
    if (!popup.open) {
        return false;
    }
    const uikit::Modifiers& m = key.modifiers;
    if (m.control || m.alt || m.platform || m.function) {
        return false;
    }
    if (key.key == "escape") {
        // A held key is swallowed without acting. Returning true still matters: otherwise the
        // repeats of a key held down would travel on to whatever lies behind the popup.
        if (!repeat) {
            color_popup_cancel(popup, cx);
        }
        return true;
    }
    if (key.key == "enter") {
        if (!repeat) {
            close_color_popup(popup, ColorPopupCloseReason::Confirmed, cx);
        }
        return true;
    }
    if (key.key == "tab") {
        if (!repeat) {
            const std::optional<int> at = color_popup_focused_stop(popup, window, cx.app());
            // Keeps the focus cycling inside the popup. Adding 3 modulo 4 is one step back without
            // a negative number: from the square (0), Shift+Tab gives 3, the hex input, and Tab
            // from 3 gives 0. With no stop focused, Tab enters at the first and Shift+Tab at the
            // last.
            const int next = !at ? (m.shift ? 3 : 0) : m.shift ? (*at + 3) % 4 : (*at + 1) % 4;
            color_popup_focus_stop(popup, next, window, cx.app());
            cx.notify();
        }
        return true;
    }
    const bool left = key.key == "left";
    const bool right = key.key == "right";
    const bool up = key.key == "up";
    const bool down = key.key == "down";
    if (!left && !right && !up && !down) {
        return false;
    }
    const std::optional<int> at = color_popup_focused_stop(popup, window, cx.app());
    // In the hex input the arrows belong to the text caret, so they are passed on.
    if (!at || *at == 3) {
        return false;
    }
    const float step = m.shift ? 0.1f : 0.01f;
    HsvaColor& w = popup.working;
    const HsvaColor before = w;
    if (*at == 0) {
        if (left || right) {
            // Repeats are accepted here, so holding an arrow glides. At s 0.95, Shift+Right would
            // give 1.05 and is clamped to 1.
            w.s = std::clamp(w.s + (right ? step : -step), 0.0f, 1.0f);
        } else {
            w.v = std::clamp(w.v + (up ? step : -step), 0.0f, 1.0f);
        }
    } else if (*at == 1) {
        const float degrees = m.shift ? 10.0f : 1.0f;
        w.h = std::clamp(w.h + (right || up ? degrees : -degrees), 0.0f, kMaxStoredHue);
    } else {
        w.a = std::clamp(w.a + (right || up ? step : -step), 0.0f, 1.0f);
    }
    // At the end of a range nothing is redrawn, yet the key still counts as used, so it does not
    // start moving something outside the popup.
    if (!(w == before)) {
        color_popup_sync_and_notify(popup, cx);
    }
    return true;
}

// Starts one screen pick at a time; calls while one is running or after closing do nothing. The
// owner window is looked up before any state changes, so a failure there leaves no pick marked as
// running and just shows its message.
void start_screen_pick(SettingsColorPopup& popup, uikit::Window& window,
                       uikit::Context<SettingsColorPopup>& cx) {
    if (!popup.open || popup.picking) {
        return;
    }
    Expected<platform::WindowId, std::string> owner =
        popup.window_id ? popup.window_id(window)
                        : Expected<platform::WindowId, std::string>(
                              std::unexpected(std::string(platform::kScreenPickNoWindow)));
    if (!owner) {
        popup.error_message = popup.look.english
                                  ? platform::screen_pick_error_english(owner.error())
                                  : std::move(owner.error());
        cx.notify();
        return;
    }
    popup.picking = true;
    // A fresh number for this pick lets color_popup_apply_pick recognise its own answer. It must
    // be in the token before the task is spawned, or the job could find another number there and
    // give up at once.
    popup.pick_counter += 1;
    popup.current_pick = popup.pick_counter;
    popup.error_message.reset();
    popup.pick_token->store(popup.current_pick, std::memory_order_release);
    popup.eyedropper_hovered = false;
    popup.drag = ColorDragTarget::None;
    cx.notify();
    ScreenColorPickFn pick =
        popup.pick_screen ? popup.pick_screen
                          : ScreenColorPickFn([](platform::WindowId, platform::PickStillCurrent) {
                                return platform::ScreenColorPickResult(
                                    std::unexpected(std::string(platform::kScreenPickUnavailable)));
                            });
    auto task = cx.spawn([number = popup.current_pick, id = *owner, token = popup.pick_token,
                          pick = std::move(pick)](uikit::WeakEntity<SettingsColorPopup> self,
                                                  uikit::AsyncApp& acx) mutable {
        return color_popup_run_pick(std::move(self), acx, number, id, token, std::move(pick));
    });
    // The popup keeps no handle to the task; a pick is called off through the token instead.
    task.detach();
}

void set_color_popup_anchor(SettingsColorPopup& popup, uikit::Bounds anchor,
                            uikit::Context<SettingsColorPopup>& cx) {
    // Bounds that are already set cause no repaint, so the anchor can be passed in again after a
    // layout without setting off another one.
    if (popup.anchor == anchor) {
        return;
    }
    popup.anchor = anchor;
    cx.notify();
}

// Lines the left edge up with the anchor's and moves the box left when it would pass the right
// margin. The height is an estimate, as the box has not been laid out yet; the error line is not
// in it, and the snapping in render shifts the box for what remains.
ColorPopupPlacement place_color_popup(uikit::Bounds anchor, uikit::Size viewport, bool has_recent) {
    // In a window narrower than two margins the margin shrinks to half the width. The inner max on
    // the next line pins a box wider than the window to the left margin rather than to a negative
    // x.
    const float m = std::clamp(viewport.width / 2, 0.0f, kColorPopupMargin);
    const float x =
        std::min(std::max(anchor.origin.x, m), std::max(viewport.width - m - kColorPopupWidth, m));
    const float estimated = has_recent ? kColorPopupHeightWithRecent : kColorPopupHeight;
    const float anchor_bottom = anchor.origin.y + anchor.size.height;
    const float below = std::max(viewport.height - anchor_bottom - kColorPopupGap - m, 0.0f);
    bool upward = false;
    // With a window 600 high and an anchor at y 500 that is 30 high, there is 600 - 530 - 4 - 8 =
    // 58 below and 500 - 4 - 8 = 488 above. An estimate over 58 then opens the box upwards with
    // its bottom at y 496. Equal room on both sides stays downwards.
    if (below < estimated) {
        const float above = std::max(anchor.origin.y - kColorPopupGap - m, 0.0f);
        upward = below < above;
    }
    if (upward) {
        return {{x, anchor.origin.y - kColorPopupGap}, true};
    }
    return {{x, anchor_bottom + kColorPopupGap}, false};
}

// Besides building the tree, it does work that needs a Window: it installs the focus listener once
// and carries out a pending refocus. Both come before the tree is built, so the focus rings below
// already show the new focus.
uikit::AnyElement SettingsColorPopup::render(uikit::Window& window,
                                             uikit::Context<SettingsColorPopup>& cx) {
    using namespace uikit;
    if (!open) {
        return AnyElement(div());
    }
    App& app = cx.app();
    // The flag keeps later frames from adding the listener again. The weak handle keeps the
    // listener from holding the popup alive.
    if (!hex_focus_watched) {
        hex_focus_watched = true;
        // Leaving the hex input puts the working colour's canonical text back.
        hex_focus_out = window.on_focus_out(
            hex_input.read(app).focus_handle, [weak = cx.weak_entity()](Window&, App& a) {
                (void)weak.update(a, [&](SettingsColorPopup& p, Context<SettingsColorPopup>&) {
                    if (p.open) {
                        sync_popup_hex_input(p, a);
                    }
                });
            });
    }
    if (refocus_square) {
        refocus_square = false;
        window.focus(square_focus);
    }
    const SettingsControlPalette& palette = look.palette;
    const Hsla accent = look.accent;
    const Hsla current = color_popup_working_hsla(working);
    const Hsla opaque = color_popup_with_alpha(current, 1);
    // Taken from the working colour and not from the converted one: a grey or black has no hue of
    // its own after conversion, and the square would jump to red as soon as the saturation or
    // value reached 0.
    const float hue = std::clamp(working.h / 360.0f, 0.0f, 1.0f);

    // The pointer during a drag, wherever it goes in the window.
    using MoveListener = std::function<void(const MouseMoveEvent&, DispatchPhase, Window&, App&)>;
    using UpListener = std::function<void(const MouseUpEvent&, DispatchPhase, Window&, App&)>;
    MoveListener on_move;
    UpListener on_up;
    // The listeners exist just while a drag is on. They check the popup's state again, because
    // those registered for the last frame can still be called after the drag has ended.
    if (drag != ColorDragTarget::None) {
        on_move = cx.listener([](SettingsColorPopup& p, const MouseMoveEvent& event,
                                 DispatchPhase phase, Window&, Context<SettingsColorPopup>& pcx) {
            if (phase != DispatchPhase::Capture || !p.open || p.drag == ColorDragTarget::None) {
                return;
            }
            // A release outside the window may not be reported. The first move without the left
            // button then ends the drag, so the colour does not follow a pointer that is no longer
            // pressed.
            if (event.pressed_button != MouseButton::Left) {
                p.drag = ColorDragTarget::None;
                pcx.notify();
                return;
            }
            color_popup_apply_pointer(p, p.drag, event.position);
            color_popup_sync_and_notify(p, pcx);
        });
        on_up = cx.listener([](SettingsColorPopup& p, const MouseUpEvent& event,
                               DispatchPhase phase, Window&, Context<SettingsColorPopup>& pcx) {
            if (phase != DispatchPhase::Capture || event.button != MouseButton::Left ||
                p.drag == ColorDragTarget::None) {
                return;
            }
            p.drag = ColorDragTarget::None;
            pcx.notify();
        });
    }
    Canvas drag_listeners = canvas([](Bounds, Window&, App&) {},
                                   [on_move, on_up](Bounds, Window& w, App&) {
                                       // Mouse listeners are registered while painting, for the
                                       // whole window rather than for the element's area. That is
                                       // how a drag goes on outside the square or strip. Empty
                                       // functions, when there is no drag, register nothing.
                                       if (on_move) {
                                           w.on_mouse_event<MouseMoveEvent>(on_move);
                                       }
                                       if (on_up) {
                                           w.on_mouse_event<MouseUpEvent>(on_up);
                                       }
                                   });
    drag_listeners.absolute().inset(px(0));

    // 1. The saturation/value square.
    Div square = div();
    // Two gradients make up the square: white to the pure hue from left to right, with transparent
    // to black from top to bottom over it. The right edge is thus full saturation and the top full
    // value, matching color_popup_apply_pointer. The 12 pixel marker is shifted by 6 so that its
    // centre marks the colour.
    square.id(element_id("settings-color-square"))
        .relative()
        .w(px(kColorSquareWidth))
        .h(px(kColorSquareHeight))
        .flex_none()
        .rounded(4)
        .cursor(CursorStyle::Crosshair)
        .track_focus(square_focus)
        .bg(linear_gradient(90, ColorStop{Hsla{hue, 0, 1, 1}.to_rgba(), 0},
                            ColorStop{Hsla{hue, 1, 0.5f, 1}.to_rgba(), 1}))
        .child(div().absolute().inset(px(0)).rounded(4).bg(
            linear_gradient(180, ColorStop{Rgba{0, 0, 0, 0}, 0}, ColorStop{kBlack, 1})))
        .child(color_popup_bounds_layer(square_bounds))
        .child(div()
                   .absolute()
                   .left(px(std::clamp(working.s * kColorSquareWidth - 6, -6.0f, 214.0f)))
                   .top(px(std::clamp((1 - working.v) * kColorSquareHeight - 6, -6.0f, 134.0f)))
                   .w(px(12))
                   .h(px(12))
                   .rounded(999)
                   .border(2.0f)
                   .border_color(kWhite)
                   .bg(opaque))
        .on_mouse_down(
            MouseButton::Left, cx.listener([](SettingsColorPopup& p, const MouseDownEvent& event,
                                              Window& w, Context<SettingsColorPopup>& pcx) {
                color_popup_press_control(p, ColorDragTarget::Square, event.position, w, pcx);
            }));
    if (window.is_focused(square_focus)) {
        square.child(color_popup_focus_ring(accent, 6));
    }

    // 2. The hue strip.
    Div hue_strip = div();
    // The thumb's offset is the inverse of the mapping in color_popup_apply_pointer.
    // kColorStripTravel has to stay equal to the strip's width less the thumb, or the thumb drifts
    // away from the pointer during a drag.
    hue_strip.id(element_id("settings-color-hue"))
        .relative()
        .w(px(kColorSquareWidth))
        .h(px(kColorStripHeight))
        .flex_none()
        .rounded(kColorStripHeight / 2)
        .cursor(CursorStyle::PointingHand)
        .track_focus(hue_focus)
        .bg(color_popup_hue_gradient())
        .child(color_popup_bounds_layer(hue_bounds))
        .child(color_popup_strip_thumb(
            std::clamp(working.h / kMaxStoredHue, 0.0f, 1.0f) * kColorStripTravel,
            Hsla{working.h / 360.0f, 1, 0.5f, 1}))
        .on_mouse_down(
            MouseButton::Left, cx.listener([](SettingsColorPopup& p, const MouseDownEvent& event,
                                              Window& w, Context<SettingsColorPopup>& pcx) {
                color_popup_press_control(p, ColorDragTarget::Hue, event.position, w, pcx);
            }));
    if (window.is_focused(hue_focus)) {
        hue_strip.child(color_popup_focus_ring(accent, 8));
    }

    // 3. The alpha strip.
    Canvas alpha_track =
        canvas([](Bounds, Window&, App&) {}, [paint = paint_alpha_slider_track(current)](
                                                 Bounds b, Window& w, App& a) { paint(b, w, a); });
    alpha_track.absolute().inset(px(0));
    Div alpha_strip = div();
    alpha_strip.id(element_id("settings-color-alpha"))
        .relative()
        .w(px(kColorSquareWidth))
        .h(px(kColorStripHeight))
        .flex_none()
        .cursor(CursorStyle::PointingHand)
        .track_focus(alpha_focus)
        .child(std::move(alpha_track))
        .child(color_popup_bounds_layer(alpha_bounds))
        .child(
            color_popup_strip_thumb(std::clamp(working.a, 0.0f, 1.0f) * kColorStripTravel, opaque))
        .on_mouse_down(
            MouseButton::Left, cx.listener([](SettingsColorPopup& p, const MouseDownEvent& event,
                                              Window& w, Context<SettingsColorPopup>& pcx) {
                color_popup_press_control(p, ColorDragTarget::Alpha, event.position, w, pcx);
            }));
    if (window.is_focused(alpha_focus)) {
        alpha_strip.child(color_popup_focus_ring(accent, 8));
    }

    // 4. Preview, hex box and eyedropper.
    const Hsla control_border = palette.hsla(SettingsPaletteEntry::ControlBorder);
    const bool hex_focused = window.contains_focus(hex_input.read(app).focus_handle);
    Div hex_box = div();
    hex_box.flex_1()
        .min_w(px(0))
        .h(px(28))
        .rounded(8)
        .border(1.0f)
        .border_color(hex_focused ? accent : control_border)
        .bg(palette.hsla(SettingsPaletteEntry::ControlSurface))
        .overflow_hidden()
        .flex()
        .items_center()
        .child(AnyView(hex_input));

    // The hover fades out while a pick runs, as the accent border and icon show that state
    // instead.
    const float eyedropper_t =
        color_popup_hover(*this, kEyedropperId, eyedropper_hovered && !picking, app);
    Svg icon = svg();
    icon.size(px(16)).flex_shrink_0().text_color(picking ? accent : look.text);
    // Without the icon the button stays in place and keeps working, just with no picture.
    if (std::optional<SvgSource> source = color_popup_eyedropper_icon()) {
        icon.path(std::move(*source));
    }
    Div eyedropper = div();
    eyedropper.id(element_id(std::string(kEyedropperId)))
        .flex_none()
        .w(px(28))
        .h(px(28))
        .flex()
        .items_center()
        .justify_center()
        .rounded(8)
        .border(1.0f)
        .border_color(picking
                          ? accent
                          : blend_settings_colors(
                                control_border,
                                palette.hsla(SettingsPaletteEntry::AccentSoftBorder), eyedropper_t))
        .bg(blend_settings_colors(palette.hsla(SettingsPaletteEntry::ControlSurface),
                                  palette.hsla(SettingsPaletteEntry::HoverFill), eyedropper_t))
        .child(std::move(icon))
        .on_hover(cx.listener(
            [](SettingsColorPopup& p, bool hovered, Window&, Context<SettingsColorPopup>& pcx) {
                if (p.eyedropper_hovered != hovered) {
                    p.eyedropper_hovered = hovered;
                    pcx.notify();
                }
            }))
        .on_click(
            cx.listener([](SettingsColorPopup& p, const ClickEvent&, Window& w,
                           Context<SettingsColorPopup>& pcx) { start_screen_pick(p, w, pcx); }));
    // A click during a pick still reaches start_screen_pick, which ignores it; leaving out the
    // hand cursor shows that.
    if (!picking) {
        eyedropper.cursor(CursorStyle::PointingHand);
    }
    Div eyedropper_tipped = attach_theme_tooltip(
        std::move(eyedropper), theme_tooltip_look(look.tokens),
        std::string(look.english ? kEyedropperTooltipEnglish : kEyedropperTooltipChinese));

    Div preview_row = div();
    // The starting and the working colour touch, without a gap, so that the two can be compared
    // directly.
    preview_row.flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .child(div()
                   .flex()
                   .flex_row()
                   .flex_none()
                   .child(color_swatch(argb_to_hsla(starting), control_border, 28, 20, 4, 4))
                   .child(color_swatch(current, control_border, 28, 20, 4, 4)))
        .child(std::move(hex_box))
        .child(std::move(eyedropper_tipped));

    // 5. Presets.
    Div presets = div();
    presets.flex().flex_row().w(relative(1.0f)).justify_between();
    for (std::size_t i = 0; i < kColorPresets.size(); ++i) {
        // A preset that does not parse is left out, and the others keep the ids of their own
        // positions.
        if (const std::optional<ArgbColor> color = parse_argb_hex(kColorPresets[i])) {
            presets.child(color_popup_swatch_button(
                *this, "settings-color-preset-" + std::to_string(i), *color, app, cx));
        }
    }

    Div container = div();
    container.id(element_id("settings-color-popup"))
        .flex()
        .flex_col()
        .w(px(kColorPopupWidth))
        .p(px(10))
        .gap(px(8))
        .border(1.0f)
        .border_color(control_border)
        .rounded(8)
        .bg(palette.hsla(SettingsPaletteEntry::CardSurface))
        .text_color(look.text)
        .occlude()
        .on_mouse_down(MouseButton::Left,
                       [](const MouseDownEvent&, Window& w, App&) { w.stop_propagation(); })
        .on_key_down(cx.listener([](SettingsColorPopup& p, const KeyDownEvent& event, Window& w,
                                    Context<SettingsColorPopup>& pcx) {
            if (color_popup_key(p, event.keystroke, event.is_held, w, pcx)) {
                w.stop_propagation();
            }
        }))
        .on_mouse_down_out(cx.listener([](SettingsColorPopup& p, const MouseDownEvent& event,
                                          Window&, Context<SettingsColorPopup>& pcx) {
            // A press on the anchor is left to the control that opened the popup. Closing here as
            // well could let that same press open it again.
            if (!p.anchor.contains(event.position)) {
                close_color_popup(p, ColorPopupCloseReason::ClosedOutside, pcx);
            }
        }))
        .child(std::move(drag_listeners))
        .child(std::move(square))
        .child(std::move(hue_strip))
        .child(std::move(alpha_strip))
        .child(std::move(preview_row))
        .child(std::move(presets));

    // 6. Recent colours.
    if (!recent.empty()) {
        Div row = div();
        row.flex().flex_row().w(relative(1.0f)).gap(px(4));
        for (std::size_t i = 0; i < std::min(recent.size(), kColorPopupMaxRecent); ++i) {
            row.child(color_popup_swatch_button(*this, "settings-color-recent-" + std::to_string(i),
                                                recent[i], app, cx));
        }
        container.child(std::move(row));
    }
    // 7. The last pick's error.
    if (error_message) {
        container.child(div()
                            .w(relative(1.0f))
                            .text_size(px(11))
                            .text_color(look.error)
                            .child(text(*error_message)));
    }
    // Must come after the hover values above have been read, since reading them starts the fades.
    // Without the request nothing would repaint between two inputs, and a fade would stop halfway.
    if (settings_animations_running(motion, app.now())) {
        window.request_animation_frame();
    }

    const ColorPopupPlacement placement =
        place_color_popup(anchor, window.viewport_size(), !recent.empty());
    const auto entry = reduced_motion(app) ? std::chrono::nanoseconds(0)
                                           : std::chrono::nanoseconds(kColorPopupEntry);
    // The entity's id is part of the name, so a new popup plays its own entry while repaints of
    // the same one carry on with theirs. Halfway, at t 0.5, the box is 2 pixels below its place at
    // half opacity.
    AnimationElement entering = with_animation(
        element_id("settings-color-popup-enter-" + std::to_string(cx.entity().id())),
        Animation{entry, bezier(0, 0, 0.58f, 1)}, std::move(container),
        [](Div d, float t) { return std::move(d).relative().top(px((1 - t) * 4)).opacity(t); });
    // Deferred so that it is painted over the rest of the window and not in the order of its place
    // in the tree. The corner named here must match the one place_color_popup computed: the
    // bottom-left when the box opens upwards.
    return AnyElement(deferred(anchored()
                                   .position(placement.corner)
                                   .anchor(placement.upward ? Corner::BottomLeft : Corner::TopLeft)
                                   .snap_to_window_with_margin(kColorPopupMargin)
                                   .child(std::move(entering)))
                          .with_priority(2));
}

}  // namespace qm::widgets
