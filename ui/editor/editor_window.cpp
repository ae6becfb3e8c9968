// The editor window's build and its theme: the effective theme (glass colours while the history
// window shows a background picture), and the updates that follow the history window's look.

#include "ui/editor/editor_window.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/lists/effective_theme.h"

namespace qm {

DesignTokens editor_effective_theme(const DesignTokens& snapshot, bool picture_present,
                                    std::uint8_t blend) {
    // The editor's rule: glass colours whenever a picture is shown, frosted or not.
    return resolve_effective_theme(snapshot, ThemeInputs{.dark = false,
                                                         .frosted_backdrop = picture_present,
                                                         .backdrop_blend = blend})
        .tokens;
}

std::string editor_title_placeholder() {
    return std::string(process_ui_text("为条目添加标题", "Add an item title"));
}

void apply_editor_theme(EditorWindow& editor, DesignTokens theme_snapshot, bool dark,
                        uikit::Context<EditorWindow>& cx) {
    if (editor.closing)
        return;
    editor.theme_snapshot = std::move(theme_snapshot);
    editor.dark = dark;
    recompute_editor_theme(editor, cx);
}

void apply_editor_appearance(EditorWindow& editor, std::shared_ptr<const LoadedBackground> picture,
                             WindowBackgroundSettings settings, DesignTokens theme_snapshot,
                             bool dark, uikit::Context<EditorWindow>& cx) {
    if (editor.closing)
        return;
    editor.background = std::move(picture);
    editor.background_settings = std::move(settings);
    editor.theme_snapshot = std::move(theme_snapshot);
    editor.dark = dark;
    recompute_editor_theme(editor, cx);
}

void recompute_editor_theme(EditorWindow& editor, uikit::Context<EditorWindow>& cx) {
    editor.effective_theme = editor_effective_theme(
        editor.theme_snapshot, editor.background != nullptr, editor.background_settings.blend);
    push_editor_theme(editor, cx);
    cx.notify();
}

}  // namespace qm
