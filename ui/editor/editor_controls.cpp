/*
 * Builds the editor's buttons with their hover fade, records where controls are painted, tells
 * whether an input is composing and draws the file-path drag preview. A hover event changes
 * `hovered_buttons` and asks for a render; that render turns membership into a target of 1 or 0,
 * moves the tween stored under the same id and mixes the background from it. A button's id
 * therefore has to stay the same between renders and differ from the other buttons' ids.
 */
#include "ui/editor/editor_controls.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/model/editor_controls_model.h"
#include "ui/editor/model/editor_style.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/canvas.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

// Records whose ends differ by no more than this have nothing left to move.
constexpr float kHoverEpsilon = 1.1920929e-7f;

}  // namespace

float animate_hover_value(KeyedTweens<std::string>& animations, const std::string& id,
                          std::chrono::nanoseconds duration, uikit::Instant now, float target,
                          bool motion_off) {
    return animate_keyed_value(animations, id, static_cast<std::uint32_t>(duration.count()), now,
                               target, motion_off);
}

// True while at least one tween still has a distance to cover and time left; an empty map gives
// false. A 100 ms tween from 0 to 1 runs at 99 ms and is done at exactly 100 ms, as the comparison
// is strict.
bool hover_animations_running(const KeyedTweens<std::string>& animations, uikit::Instant now) {
    return std::ranges::any_of(animations, [now](const auto& entry) {
        const BezierTween& tween = entry.second;
        if (std::abs(tween.to - tween.from) <= kHoverEpsilon ||
            tween.duration <= std::chrono::nanoseconds::zero())
            return false;
        // A `now` earlier than the start counts as no time elapsed, so such a tween is reported as
        // running.
        const auto elapsed =
            now < tween.start
                ? std::chrono::nanoseconds::zero()
                : std::chrono::duration_cast<std::chrono::nanoseconds>(now - tween.start);
        return elapsed < tween.duration;
    });
}

// Returns the Div without a click handler, so the caller can chain its own handlers and children
// onto it. Rendering also advances the button's entry in `hover_animations`, which is why the
// editor is not const here.
uikit::Div editor_button(EditorWindow& editor, const std::string& id, std::string label,
                         uikit::Hsla text, uikit::Hsla background, uikit::Hsla hover,
                         uikit::Context<EditorWindow>& cx) {
    const ThemeTokens& palette = editor.palette();
    const float target = editor.hovered_buttons.contains(id) ? 1.0f : 0.0f;
    const float fade =
        std::clamp(animate_hover_value(editor.hover_animations, id, kEditorHoverFade,
                                       cx.app().now(), target, reduced_motion(cx.app())),
                   0.0f, 1.0f);

    uikit::Div button = uikit::div();
    button.id(id)
        .flex()
        .items_center()
        .justify_center()
        .h(px(editor_dock_token("controlHeight", 30)))
        .px_(px(editor_dock_token("controlPaddingX", 10)))
        .border(1.0f)
        .border_color(theme_color_hsla(palette.border))
        .rounded(editor_dock_token("controlRadius", 4))
        .text_size(editor.effective_theme.typography.font_size)
        .text_color(text)
        .cursor(uikit::CursorStyle::PointingHand)
        .bg(hover_fade_background(background, hover, fade));
    // The handler captures a copy of `id`, because it runs after this call has returned and the
    // parameter is only a reference.
    button.on_hover(cx.listener(
        [id](EditorWindow& e, bool hovered, uikit::Window&, uikit::Context<EditorWindow>& ecx) {
            // insert and erase report whether the set really changed, so a repeated enter or leave
            // event does not cause another render.
            const bool changed =
                hovered ? e.hovered_buttons.insert(id).second : e.hovered_buttons.erase(id) > 0;
            if (changed)
                ecx.notify();
        }));
    // An empty label adds no text child, which leaves the box free for content the caller adds.
    if (!label.empty())
        button.child(uikit::text(std::move(label)));
    return button;
}

// A primary button puts the `surface` colour as text on the accent and lightens the accent on
// hover; the other kind uses the palette's own text, surface and hover colours. Both are recorded
// as enabled.
uikit::Div editor_action_button(EditorWindow& editor, const std::string& id, std::string label,
                                bool primary, uikit::Context<EditorWindow>& cx) {
    const ThemeTokens& palette = editor.palette();
    if (primary) {
        const uikit::Hsla accent = theme_color_hsla(palette.accent);
        return record_control_paint(editor_button(editor, id, std::move(label),
                                                  theme_color_hsla(palette.surface), accent,
                                                  lighten_for_hover(accent), cx),
                                    editor, id, true);
    }
    // Recorded for the probe, as the tabs are, so that a desktop test finds the page's actions.
    return record_control_paint(editor_button(editor, id, std::move(label),
                                              theme_color_hsla(palette.text),
                                              theme_color_hsla(palette.surface),
                                              theme_color_hsla(palette.hover), cx),
                                editor, id, true);
}

uikit::Div record_control_paint(uikit::Div control, const EditorWindow& editor, std::string id,
                                bool enabled) {
    return record_control_paint(std::move(control), editor.paint, std::move(id), enabled);
}

// Without a paint record the control comes back unchanged, with no extra child. Otherwise the
// bounds are written again whenever the control is painted, so they follow layout changes.
uikit::Div record_control_paint(uikit::Div control, std::shared_ptr<EditorPaintShared> paint,
                                std::string id, bool enabled) {
    if (!paint)
        return control;
    // The overlay is absolute with a zero inset inside a relative parent, so its bounds are those
    // of the control and it takes no room in the layout. The callback owns a share of the record,
    // which keeps it alive until painting is over.
    control.relative().child(uikit::canvas([](uikit::Bounds, uikit::Window&, uikit::App&) {},
                                           [paint = std::move(paint), id = std::move(id), enabled](
                                               uikit::Bounds bounds, uikit::Window&, uikit::App&) {
                                               record_control_bounds(*paint, id, bounds, enabled);
                                           })
                                 .absolute()
                                 .inset(px(0)));
    return control;
}

// Asks every input, shown or not: the rich editor is checked on the other tabs too.
bool any_input_composing(const EditorWindow& editor, const uikit::App& app) {
    if (canvas_composing(app, editor.title_input) || canvas_composing(app, editor.content_canvas))
        return true;
    if (rich_composing(editor.rich_editor.read(app), app))
        return true;
    if (canvas_composing(app, editor.link_title_input))
        return true;
    // With no file-path rows this is false.
    return std::ranges::any_of(editor.file_path_inputs, [&app](const FilePathInput& row) {
        return row.input.read(app).composing();
    });
}

// The padding moves the label box by the grab offset: a grab at (40, 8) draws it 40 px right of
// and 8 px below the preview's origin.
uikit::AnyElement render_file_path_drag_preview(const FilePathDragPreview& preview) {
    return uikit::AnyElement(uikit::div()
                                 .pl(px(preview.grab_x))
                                 .pt(px(preview.grab_y))
                                 .child(uikit::div()
                                            .p(px(6))
                                            .rounded(4.0f)
                                            .bg(preview.background)
                                            .text_color(preview.text)
                                            .child(uikit::text(preview.label))));
}

}  // namespace qm
