#pragma once
// The two moments a stored record enters an editor window: an item load finishes, and a save
// returns the record as the host stored it. Both leave the record, the draft and the inputs that
// show it in agreement, but a save's record never overwrites what the user typed while the save
// ran, nor text an input method is still composing; inputs whose field did not change are not
// touched, so their caret and selection stay. UI thread only.

#include <cstdint>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/model/editor_reconcile.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/model/editor_types.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// The window's composition facts now: which inputs compose, and whether the rich editor holds
// an error.
CompositionFacts editor_composition_facts(const EditorWindow& editor, uikit::App& app);

// Merges the record `stored` that a successful save returned into the draft (fields the user
// left as `sent` take the stored value unless their input composes), makes it the window's
// record and refreshes the inputs whose field changed.
void reconcile_saved_record(EditorWindow& editor, const Json& stored, const EditorDraft& sent,
                            uikit::Window& window, uikit::Context<EditorWindow>& cx);

// The end of an item load started for `captured_key` in load `captured_generation`: a stale
// outcome is dropped (giving back the session it created); an error becomes the notice; a record
// fills the draft and the inputs, picks the content tab and the focus.
void apply_editor_item_load(EditorWindow& editor, Expected<LoadedEditItem, std::string> outcome,
                            std::uint64_t captured_generation, const EditorItemKey& captured_key,
                            uikit::Window& window, uikit::Context<EditorWindow>& cx);

}  // namespace qm
