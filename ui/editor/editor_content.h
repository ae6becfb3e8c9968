#pragma once
// The editor window's Content page: rebuilt on every render from the loaded detail, the draft,
// the content tab and the theme. The item's kind chooses the sections from top to bottom (the
// HTML and messenger tab strips and their bodies, the text body, a favorite's link, step,
// command or action editor, the read-only original data of every other kind, the folder page of
// a favorite folder) and hands file and image items to the file-paths page and the image viewer.
// The page writes nothing: the surfaces it places (the content canvas, the rich editor) write
// the draft through their own events, and what they hold is editor_content_load.h's business.
//
// Also the small section builders the other pages share: the muted note, the token icon, the
// canvas section with its counter and the reference card.

#include <string>
#include <string_view>

#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_types.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// The page: a column (gap `contentGap`) of the sections the item's kind calls for.
uikit::AnyElement render_content_page(EditorWindow& editor, uikit::Window& window,
                                      uikit::Context<EditorWindow>& cx);

// A tab of the HTML or messenger strip was clicked: nothing when it is the current tab or an
// input composes; refused (with the rich editor's message as the notice) while the rich editor
// holds an error; otherwise the rich editor is reset when the switch enters or leaves Rich, the
// tab changes, the editors reload from the draft, the focus moves to the tab's editor and the
// window re-renders.
void switch_content_tab(EditorWindow& editor, ContentTab tab, uikit::Window& window,
                        uikit::Context<EditorWindow>& cx);

// One text run at the typography's small font size in `textMuted`.
uikit::AnyElement muted_note(const EditorWindow& editor, std::string text);

// The icon `name` of the design tokens' icon map as an SVG `size` px square in `textMuted`; a name
// the map lacks keeps its box and draws nothing.
uikit::AnyElement content_icon(const EditorWindow& editor, std::string_view name, float size);

// The empty state of a page or list: the icon `icon` (`icon_size` px) over a muted note, centred in
// a column of at least `contentEmptyMinHeight` with the gap `contentEmptyGap`, with the id `id`.
uikit::AnyElement content_empty_state(const EditorWindow& editor, std::string_view id,
                                      std::string_view icon, float icon_size, std::string text);

// A labelled box holding the content canvas: a header row (label in `textSecondary` on the left,
// the canvas's "c characters · l lines" in `textMuted` on the right, at the small font size) over
// a box of at least `contentBodyMinHeight` with a 1 px `border` and radius `contentControlRadius`.
uikit::Div canvas_section(EditorWindow& editor, std::string label,
                          uikit::Context<EditorWindow>& cx);

// A card (padding `referencePadding`, 1 px `border`, radius `contentCardRadius`, on `secondary`)
// with an icon box `referenceIconSize` square on `surface` holding the 16 px icon, then the
// title (weight 500) over the subtitle as a muted note.
uikit::Div reference_card(const EditorWindow& editor, std::string_view icon, std::string title,
                          std::string subtitle);

}  // namespace qm
