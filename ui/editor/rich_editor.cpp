// The rich editor's creation with its two canvases, and the serialisation of its content.
#include <utility>

#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_scanner.h"

namespace qm::rich {

using uikit::Context;
using uikit::Entity;
using widgets::NativeCanvas;
using widgets::NativeCanvasEvent;

// HTML content returns the source its document already holds, while messenger content is rendered
// again on every call.
std::string serialize_rich_content(const RichEditor& editor) {
    if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content))
        return html->source;
    if (const auto* im = std::get_if<RichEditDocument>(&editor.content)) {
        return render_rich_edit_document(*im);
    }
    // Content that did not parse has nothing to render. Handing back the text itself means that
    // storing the result in the editor's text again leaves the loaded text unchanged.
    return editor.text;
}

RichEditor create_rich_editor(const DesignTokens& theme, bool dark,
                              std::optional<uikit::AnyWindowHandle> window,
                              Context<RichEditor>& cx) {
    uikit::App& app = cx.app();
    Entity<NativeCanvas> document = app.make<NativeCanvas>([&](Context<NativeCanvas>& ccx) {
        NativeCanvas canvas = widgets::create_native_canvas(theme, dark, ccx);
        canvas.terminal_newline = true;
        return canvas;
    });
    Entity<NativeCanvas> value = app.make<NativeCanvas>([&](Context<NativeCanvas>& ccx) {
        return widgets::create_plain_text_canvas(theme, dark, true, ccx);
    });
    std::vector<uikit::Subscription> subscriptions;
    // The window handle is captured by value because the callback outlives this function.
    subscriptions.push_back(cx.subscribe<NativeCanvasEvent>(
        document, [window](RichEditor& self, const Entity<NativeCanvas>&,
                           const NativeCanvasEvent& event, Context<RichEditor>& ecx) {
            // Set inside the window callback, so it stays false when there is no window or the
            // update never runs the callback. The event is then handled below without a window,
            // and in either case exactly once.
            bool handled = false;
            if (window) {
                (void)window->update(ecx.app(), [&](uikit::Window& w, uikit::App&) {
                    handled = true;
                    handle_rich_canvas_event(self, event, &w, ecx);
                });
            }
            if (!handled)
                handle_rich_canvas_event(self, event, nullptr, ecx);
        }));
    // The value input's Enter and Escape are the editor's; its edits re-render the toolbar.
    subscriptions.push_back(cx.subscribe<NativeCanvasEvent>(
        value, [](RichEditor&, const Entity<NativeCanvas>&, const NativeCanvasEvent& event,
                  Context<RichEditor>& ecx) {
            switch (event.kind) {
                case NativeCanvasEvent::Kind::Submitted:
                    ecx.emit(RichEditorEvent{RichEditorEvent::Kind::Submitted, {}});
                    return;
                case NativeCanvasEvent::Kind::Cancelled:
                    ecx.emit(RichEditorEvent{RichEditorEvent::Kind::Cancelled, {}});
                    return;
                // Typing here only asks for a new render; this handler changes neither the content
                // nor the serialised text.
                case NativeCanvasEvent::Kind::Edited:
                    ecx.notify();
                    return;
                default:
                    return;
            }
        }));
    // Designated initialisers must follow the order in which RichEditor declares its fields.
    // Fields not named keep their defaults, so text starts empty and revision at 0. The canvases
    // are moved out here, which is why the subscriptions are made earlier; the editor then owns
    // those.
    return RichEditor{
        .content = make_html_document(""),
        .theme = theme,
        .document_canvas = std::move(document),
        .value_input = std::move(value),
        .subscriptions = std::move(subscriptions),
        .dark = dark,
        .mode = RichContentMode::Html,
    };
}

// Without a window handle, document canvas events reach their handler with a null window.
RichEditor create_rich_editor(const DesignTokens& theme, bool dark, Context<RichEditor>& cx) {
    return create_rich_editor(theme, dark, std::nullopt, cx);
}

}  // namespace qm::rich
