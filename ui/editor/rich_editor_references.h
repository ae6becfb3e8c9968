#pragma once
// The rich editor's reference insertion: the "rich-image" and "rich-file" toolbar commands put
// a reference to the local image or file whose path the value input holds at the document
// canvas's selection. A messenger document gets a new element (splitting the text element the
// caret is in); an HTML document gets an `<img>` (images only). One undo step on success, the
// message as the editor's error otherwise. UI thread only.

#include "ui/editor/rich_editor.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm::rich {

// Inserts an image (`is_image`) or file reference at the document canvas's selection with the
// value input's text as its path; nothing while a canvas composes or an edit is pending, and
// nothing for a file on HTML content or on content that did not parse. `window` (may be null)
// gets the document canvas focused, also after a failure.
void insert_rich_reference(RichEditor& editor, bool is_image, uikit::Window* window,
                           uikit::Context<RichEditor>& cx);

}  // namespace qm::rich
