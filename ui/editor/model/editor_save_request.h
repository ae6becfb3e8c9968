#pragma once
// What an editor window saves: the draft is compared with the item record it started from, and
// only the fields that differ and that the item's kind may change are sent, with the item id and
// the revision the edit was based on. The same comparison tells the window whether it holds
// unsaved changes.
//
// The record is the item's detail object as the host returned it. Of it only "kind",
// "revision" and the ten draft keys are read; a member that is missing or of another JSON type
// reads as the empty string, and "filePaths" reads as the string elements of its array (others
// skipped), or as no paths when it is no array. A record that is no object reads as empty
// everywhere.
//
// The request is built on the window's write worker: extracting the plain text of edited HTML is
// too slow for the UI thread.

#include <optional>

#include "core/util/json.h"
#include "ui/editor/model/editor_types.h"

namespace qm {

// The prefix of a favorite's stored title that marks it as added from the history list; with
// digits and a closing bracket after it, the marker is not part of the title.
inline constexpr std::string_view kFavoriteAddTitleMarker = "[favorites-add:";

// The title a record shows and compares as: a history item's title unchanged; a favorite's
// without a leading "[favorites-add:" + ASCII digits + "]" marker, then without leading Unicode
// white space (trailing white space stays).
std::string editor_record_title(const Json& record, bool is_favorite);

// The record as a draft: the title by editor_record_title, the nine other fields as they stand.
EditorDraft editor_draft_from_record(const Json& record, bool is_favorite);

// Whether the draft differs from the record's draft, field by field in draft order (stops at the
// first difference). Every field counts, whatever the kind.
bool editor_draft_differs(const Json& record, bool is_favorite, const EditorDraft& draft);

// The dirty check of a window: false while it holds no record.
bool editor_has_unsaved_changes(const std::optional<Json>& record, bool is_favorite,
                                const EditorDraft& draft);

// The request object that saves `draft` for `key` (members in the order they are added: title,
// then the kind's content members, "id", "expectedRevision"), or none when no field is to be
// sent. Values are sent exactly as the draft holds them.
std::optional<Json> build_editor_save_request(const EditorItemKey& key, const Json& record,
                                              const EditorDraft& draft);

// A deep copy of a draft, so that the worker and the window never share one.
EditorDraft clone_editor_draft(const EditorDraft& draft);

}  // namespace qm
