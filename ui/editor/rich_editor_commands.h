#pragma once
// The rich editor's commands: what its toolbar buttons and keyboard shortcuts do. Inline formats
// (applied over a selection, or kept as pending styles for the next typed text at a caret), undo
// and redo, block formats and clear formatting, indentation, the selected image's or file's
// reference path, removing the selected object, moving a messenger object up or down, and the
// focus move to the document. Tab and Space, which change an HTML document's structure, are in
// rich_editor_autofill.cpp; rich_editor_key_down sends them there.
//
// Every command leaves the editor alone while either canvas composes input-method text or a
// refused edit is pending (undo and redo have their own rule for that). A command that changes
// the content records one undo step; one that fails leaves content, canvas and history as they
// were and shows its message as the editor's error message. UI thread only, inside updates of
// the editor entity.

#include <cstdint>
#include <string>

#include "ui/editor/model/rich_command_model.h"
#include "ui/editor/rich_editor.h"
#include "ui/html_document/html_inline_edits.h"
#include "uikit/div.h"
#include "uikit/entity.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm::rich {

// Either canvas composes, or a refused edit is pending: commands wait.
bool rich_editor_unsettled(const RichEditor& editor, const uikit::App& app);

// Switches `format` on or off over the selection, or at a caret as a pending style. Color,
// Background and Link take their value from `format.text` (the value input's text); an empty or
// blank value switches them off, and a link equal to the one at the selection too.
void apply_inline_format(RichEditor& editor, InlineFormat format, uikit::Window& window,
                         uikit::Context<RichEditor>& cx);

// A block command over the document canvas selection (HTML content only).
void apply_rich_block_command(RichEditor& editor, RichBlockCommand command, std::uint8_t parameter,
                              uikit::Window& window, uikit::Context<RichEditor>& cx);

// The indent buttons: the touched blocks' level moved by `delta` (-1, +1) within 0..8.
void shift_block_indent(RichEditor& editor, int delta, uikit::Window& window,
                        uikit::Context<RichEditor>& cx);

// Points the selected HTML image, or messenger image or file, at the value input's text.
void update_reference_path(RichEditor& editor, uikit::Window& window,
                           uikit::Context<RichEditor>& cx);

// Removes the selected HTML image, or messenger image, file or emoji.
void remove_selected_object(RichEditor& editor, uikit::Window& window,
                            uikit::Context<RichEditor>& cx);

// Moves the selected messenger image, file or emoji one step up (-1) or down (+1).
void move_im_object(RichEditor& editor, int direction, uikit::Window& window,
                    uikit::Context<RichEditor>& cx);

// Gives the document canvas the keyboard focus.
void focus_document_canvas(RichEditor& editor, uikit::Window& window,
                           uikit::Context<RichEditor>& cx);

// The key-down listener of the editor's root element: Space (list autofill), Ctrl+B/I/U,
// Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y and Tab. A key it handles stops there.
void rich_editor_key_down(RichEditor& editor, const uikit::KeyDownEvent& event,
                          uikit::Window& window, uikit::Context<RichEditor>& cx);

// A tool button of the toolbar (rich_editor_toolbar.cpp): the id, the label centred, the hover
// and active fades; the caller attaches the click handler.
uikit::Div render_rich_tool_button(RichEditor& editor, const std::string& id, std::string label,
                                   bool active, uikit::Context<RichEditor>& cx);

// ----- Tab and list autofill (rich_editor_autofill.cpp)

// Tab (Shift+Tab with `shift`) in the document canvas of an HTML document; true when the key
// stops here.
bool handle_rich_tab(RichEditor& editor, bool shift, uikit::Window& window,
                     uikit::Context<RichEditor>& cx);

// Space right after a list marker at a block start: the block becomes a list item. True when the
// key was consumed (applied, or refused with a message), false when the canvas types the space.
bool apply_html_list_autofill(RichEditor& editor, uikit::Window& window,
                              uikit::Context<RichEditor>& cx);

}  // namespace qm::rich
