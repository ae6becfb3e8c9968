#pragma once
// What Enter and Backspace do at a block boundary of the visual HTML editor, before the canvas
// types them as text: Enter on an empty list item ends the list there, Enter on an empty heading
// (or at its start) leaves a plain line, Backspace at the start of an indented line takes one
// indent level off and at the start of a list item ends the list there. Pure: it works on the
// document it is given and reports what the canvas should do.

#include <cstdint>

#include "ui/html_document/html_document.h"

namespace qm {

// What a block-boundary key did.
enum class RichBoundaryResult { Handled, Refused, NotHandled };

struct RichBoundaryOutcome {
    RichBoundaryResult result = RichBoundaryResult::NotHandled;
    HtmlEditError error = HtmlEditError::UnsafeBlockStructure;
    std::uint64_t caret = 0;  // where the caret goes when handled
};

// Enter (`backspace` false) or Backspace at canvas offset `caret` of an empty selection. Handled:
// `document` holds the rewritten source and `caret` the caret's new place. NotHandled: the key
// is plain text editing for the canvas (the document is unchanged). Refused: the edit could not
// be made safely; `error` says why and the document is unchanged.
RichBoundaryOutcome rich_boundary_key(HtmlEditDocument& document, std::uint64_t caret,
                                      bool backspace);

}  // namespace qm
