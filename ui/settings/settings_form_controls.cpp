/*
 * Binds the shared widget builders to one form. For a control, a scope is assembled from the
 * form's motion state, colours and metrics plus the app's clock, and the widgets function draws
 * with it. Hover runs the other way: a listener records the id in form.motion and requests a
 * redraw, and the animation helpers read that same state on the next render. The number stepper
 * additionally carries a click, which goes to step_number_field.
 */
#include "ui/settings/settings_form_controls.h"

#include <utility>

#include "ui/settings/number_steps.h"
#include "ui/settings/settings_form.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/tween.h"

namespace qm {

// The clock and the reduced-motion preference are sampled once here, so the parts of one control
// animate against the same instant. The listener factory captures cx by reference and must not be
// kept past the render; the listeners it makes own their id instead.
widgets::SettingsControlScope settings_control_scope(SettingsForm& form, const ThemeTokens& tokens,
                                                     const SettingsControlPalette& palette,
                                                     uikit::Context<SettingsForm>& cx) {
    uikit::App& app = cx.app();
    return widgets::SettingsControlScope{
        form.motion,   tokens,
        palette,       form.tokens.settings,
        app.now(),     reduced_motion(app),
        form.embedded, [&cx](const std::string& id) { return settings_form_listener(id, cx); }};
}

// The running value lives in form.motion under the id and channel, so later frames must pass the
// same pair to continue the movement.
float animate_form_value(SettingsForm& form, std::string_view id, std::uint8_t channel,
                         std::chrono::nanoseconds duration, float target,
                         uikit::Context<SettingsForm>& cx) {
    return widgets::animate_control_value(form.motion, id, channel, duration, target,
                                          cx.app().now(), reduced_motion(cx.app()));
}

// Takes no target, because the hovered ids decide it; the id must therefore be the same string
// that was given to the hover listener.
float animate_hover(SettingsForm& form, std::string_view id, std::chrono::nanoseconds duration,
                    uikit::Context<SettingsForm>& cx) {
    return widgets::animate_control_hover(form.motion, id, duration, cx.app().now(),
                                          reduced_motion(cx.app()));
}

uikit::HoverListener settings_form_listener(std::string id, uikit::Context<SettingsForm>& cx) {
    // The id is moved into the closure because the listener outlives this call. The form comes in
    // as an argument when the event fires, so no reference to it is captured.
    return cx.listener([id = std::move(id)](SettingsForm& form, bool hovered, uikit::Window&,
                                            uikit::Context<SettingsForm>& fcx) {
        if (widgets::set_control_hovered(form.motion, id, hovered))
            fcx.notify();
    });
}

uikit::Div attach_settings_hover_handler(uikit::Div element, std::string id,
                                         uikit::Context<SettingsForm>& cx) {
    element.on_hover(settings_form_listener(std::move(id), cx));
    return element;
}

uikit::Div render_settings_button(SettingsForm& form, std::string id, std::string label,
                                  const ThemeTokens& tokens, uikit::Context<SettingsForm>& cx) {
    // The scope is built inside the argument list, so even a palette returned by value lives until
    // the widget builder returns. Storing the scope in a local first would lose that guarantee.
    return widgets::settings_button(
        settings_control_scope(form, tokens, settings_form_palette(form), cx), std::move(id),
        std::move(label));
}

uikit::Div render_settings_chip(SettingsForm& form, std::string id, std::string label,
                                bool selected, bool segmented, const ThemeTokens& tokens,
                                uikit::Context<SettingsForm>& cx) {
    return widgets::settings_chip(
        settings_control_scope(form, tokens, settings_form_palette(form), cx), std::move(id),
        std::move(label), selected, segmented);
}

uikit::Div render_boxed_input(SettingsForm& form, const uikit::Entity<widgets::SearchInput>& input,
                              const ThemeTokens& tokens, uikit::Window& window,
                              uikit::Context<SettingsForm>& cx) {
    // Focus is asked of the input at draw time and not kept in the form, so the frame shows a
    // focus change only once the form renders again.
    const bool focused = input.read(cx.app()).focus_handle.is_focused(window);
    return widgets::boxed_input_frame(
        settings_control_scope(form, tokens, settings_form_palette(form), cx),
        uikit::AnyView(input), input.id(), focused);
}

uikit::Div render_number_stepper(SettingsForm& form, std::string_view key, std::string_view label,
                                 double delta, const ThemeTokens& tokens,
                                 uikit::Context<SettingsForm>& cx) {
    uikit::Div button = widgets::number_stepper(
        settings_control_scope(form, tokens, settings_form_palette(form), cx), key, label);
    // The key is copied into a std::string because the view passed in may be gone by the time of
    // the click. The step acts on the form handed to the handler, not on the one captured at
    // render time.
    button.on_click(cx.listener(
        [key = std::string(key), delta](SettingsForm& f, const uikit::ClickEvent&,
                                        uikit::Window& window, uikit::Context<SettingsForm>& fcx) {
            step_number_field(f, key, delta, window, fcx);
        }));
    return button;
}

// Unlike its siblings it takes the theme from the form itself, so a caller supplies only the text
// and its colour.
uikit::Div render_settings_caption(SettingsForm& form, std::string text, std::string_view color,
                                   uikit::Context<SettingsForm>& cx) {
    return widgets::settings_caption(
        settings_control_scope(form, settings_form_theme(form), settings_form_palette(form), cx),
        std::move(text), color);
}

uikit::Div render_settings_switch(SettingsForm& form, std::string_view key, bool on,
                                  const ThemeTokens& tokens, uikit::Context<SettingsForm>& cx) {
    return widgets::settings_switch(
        settings_control_scope(form, tokens, settings_form_palette(form), cx), key, on);
}

bool settings_form_animating(const SettingsForm& form, uikit::Context<SettingsForm>& cx) {
    return widgets::settings_animations_running(form.motion, cx.app().now());
}

}  // namespace qm
