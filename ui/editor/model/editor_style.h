#pragma once
// The sizes of the editor window: the "editorDock" group of the built-in design-token document,
// which the validated token record does not type. The document is parsed a second time, once per
// process on the first read from any thread, into a generic JSON value kept until the process
// ends; every read afterwards is two keyed lookups in it, without locking or allocating.
//
// Every reader passes as its fallback the number the built-in document holds for its key, so the
// window looks the same when the group, a key or a value is missing or unusable. The values are
// logical pixels; bounds of their own (at least 1 for a height, not below 0 for a padding) are
// the reader's business.

#include <string_view>

#include "core/util/json.h"

namespace qm {

// The token `key` of the "editorDock" group: its value when it is a finite, non-negative JSON
// number (integer or floating, 0 and -0 included), else `fallback`. Never fails; any thread.
float editor_dock_token(std::string_view key, float fallback);

// The whole built-in document as parsed on the first read (the same object for every caller).
// A document that does not parse is a build fault: the first read stops the program with
// "editor design tokens".
const Json& editor_design_token_document();

// The reader's rule applied to any document (the built-in one above, or a test's).
float editor_dock_token_in(const Json& document, std::string_view key, float fallback);

}  // namespace qm
