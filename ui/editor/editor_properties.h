#pragma once
// The editor window's Properties page: an overview of the edited item (kind badge, kind label,
// title) and one card per section of the properties model (model/editor_properties_model.h).
// The page is read-only; each row value sits in a read-only multi-line input so that it can be
// selected and copied with the input's keys. The Identifiers card collapses and expands through
// a keyboard-focusable header whose background fades toward the hover colour while it is
// hovered (120 ms) or focused (140 ms).
//
// The window owns one EditorProperties entity. On every render while the Properties page is
// shown the frame calls refresh_editor_properties with the window's state and then places the
// entity's view. The refresh stops before touching anything when the model and the look are
// unchanged (the common case on every frame); inputs are made once per row key and item, their
// text is replaced only when it changed, and value heights are estimated only when the text,
// the look, the wrap width or the font size changed. A change of item (another favorite flag or
// id) collapses the Identifiers card, scrolls to the top and recreates the inputs.
//
// Sizes are the "prop..." tokens of editorDock read on every render. UI thread only.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/util/json.h"
#include "ui/editor/model/editor_properties_model.h"
#include "ui/editor/model/editor_types.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/tween.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/scroll_handle.h"
#include "uikit/window.h"

namespace qm {

// The element ids of the page.
inline constexpr std::string_view kPropertiesScrollId = "editor-properties-scroll";
inline constexpr std::string_view kPropertiesIdentifiersId = "editor-properties-identifiers";

// The input of one row and what its text was last measured for.
struct PropertyInputEntry {
    uikit::Entity<widgets::MultilineInput> input;
    std::string text;  // the display text last placed into the input
    bool measured = false;
    float wrap_width = 0;
    float font_size = 0;
    float height = 0;  // estimated text height of the last estimate + 12 px
};

struct EditorProperties {
    // The window's effective theme and dark flag as of the last refresh that changed something.
    DesignTokens theme;
    bool dark = false;
    PropertiesModel model;
    // One entry per row key since the last change of item.
    std::unordered_map<std::string, PropertyInputEntry> row_inputs;
    uikit::FocusHandle identifiers_focus;
    uikit::ScrollHandle scroll;
    // "identifiers-hover" and "identifiers-focus".
    KeyedTweens<std::string> animations;
    bool identifiers_expanded = false;
    bool identifiers_hovered = false;

    EditorProperties(uikit::App& app, DesignTokens theme, bool dark);

    uikit::AnyElement render(uikit::Window& window, uikit::Context<EditorProperties>& cx);
};

// Brings the page up to date with the window: builds the model, and unless the item, the model
// and the look are unchanged, restyles and refills the row inputs and re-renders.
void refresh_editor_properties(EditorProperties& properties, const std::optional<Json>& detail,
                               bool is_favorite, const EditorDraft& working_copy,
                               const std::optional<EditorImageSize>& image_size,
                               const DesignTokens& theme, bool dark, uikit::Window& window,
                               uikit::Context<EditorProperties>& cx);

// The same on the window's entity (from the frame's render).
void refresh_editor_properties(const uikit::Entity<EditorProperties>& properties,
                               const std::optional<Json>& detail, bool is_favorite,
                               const EditorDraft& working_copy,
                               const std::optional<EditorImageSize>& image_size,
                               const DesignTokens& theme, bool dark, uikit::Window& window,
                               uikit::App& app);

// The page's element tree.
uikit::AnyElement render_editor_properties(EditorProperties& properties, uikit::Window& window,
                                           uikit::Context<EditorProperties>& cx);

// The estimated height of a text block: each line (split at LF, one trailing CR dropped) shaped
// in `font_family` at `font_size` and wrapped at `wrap_width` gives (font_size + 6) per wrapped
// row, at least one row; the sum over the lines (the empty text is one line).
float estimate_text_height(std::string_view text, std::string_view font_family,
                           uikit::Window& window, float wrap_width, float font_size);

// The display text of a row value: the value when it is not blank, else "未提供" /
// "Not provided".
std::string property_display_text(std::string_view value);

}  // namespace qm
