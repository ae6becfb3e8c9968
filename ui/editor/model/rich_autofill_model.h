#pragma once
// Applying a Tab plan of the visual HTML editor. plan_html_tab (ui/html_document/html_autofill.h)
// says what Tab or Shift+Tab means at the selection: text edits (a tab character, two spaces of
// a preformatted line) or indent levels for whole lines. apply_html_tab_plan checks the plan
// against the document's canvas text, applies it step by step to a copy through the text replace
// and the block rewrite, compares the canvas text after every step with what the step must
// produce, and only then swaps the copy in. A plan that does not fit the document, or a step
// whose result differs, is refused with an HtmlEditError and the document stays as it was.
//
// Also the two small lookups the rich editor's structural keys share: whether a canvas range is
// usable (check_canvas_range) and which block holds a canvas offset (block_at_canvas_offset).
// Pure: no editor, no canvas; the rich editor calls these on the UI thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/util/expected.h"
#include "ui/html_document/html_autofill.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_document.h"

namespace qm {

// Ok when start <= end <= last and both offsets are character boundaries of the text (the
// text's length counts as one); InvalidTextSelection otherwise.
Expected<void, HtmlEditError> check_canvas_range(std::string_view text, std::uint64_t start,
                                                 std::uint64_t end, std::uint64_t last);

// The block whose canvas line span (from the end of the previous block's "\n" to the end of its
// own "\n") holds the offset, with the block its reference resolves to; nothing when no block
// holds it or the reference no longer resolves.
std::optional<HtmlResolvedBlock> block_at_canvas_offset(const HtmlEditDocument& document,
                                                        std::uint64_t offset);
std::optional<HtmlResolvedBlock> block_at_canvas_offset(const HtmlEditDocument& document,
                                                        const HtmlCanvasText& canvas,
                                                        std::uint64_t offset);

// Applies a Tab plan. Refuses with InvalidTextSelection a plan whose edits or selection do not
// fit the canvas text (off its range or character boundaries, inside an image, overlapping or
// out of order, of a shape Tab never plans, or both text edits and indent updates), with
// BlockGone a line whose block cannot be found, and with UnsafeBlockStructure a block whose
// lines would not all get the same level or a step whose result differs from what it should
// give; passes on the errors of the text replace and the block rewrite. On success the document
// has been replaced by the edited copy; on failure it is unchanged.
Expected<void, HtmlEditError> apply_html_tab_plan(HtmlEditDocument& document,
                                                  const HtmlTabPlan& plan);

}  // namespace qm
