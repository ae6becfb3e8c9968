#pragma once
// The decisions of the editor window's frame, apart from its elements: the kind the header
// shows for the loaded detail, which controls are enabled in the window's present state, and
// the save status (its word and the colour of its dot).
//
// The frame draws a control that cannot act at half opacity and keeps its click handler, which
// checks its own guards; the enabled flags decided here only dim.

#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// The detail's "kind" string; empty without a detail, for a detail that is no object and for a
// "kind" that is missing or not a string.
std::string editor_detail_kind(const std::optional<Json>& detail);

// The kind the frame shows: a favorite whose detail has "isFolder" true is a
// "FavoriteClipItem"; everything else (a history item with "isFolder" true included) is shown
// by its own kind.
std::string editor_frame_kind(const std::optional<Json>& detail, bool is_favorite);

// Whether the detail describes a favorite folder (a favorite target and "isFolder" the boolean
// true).
bool editor_shows_folder(const std::optional<Json>& detail, bool is_favorite);

// The state of the window that the frame's enabled flags and status follow.
struct EditorFrameState {
    bool has_item = false;     // a detail is loaded
    bool loading = false;      // an item load is in flight
    bool saving = false;       // a save is in flight
    bool closing = false;      // the window is going away
    bool composing = false;    // some text input holds an uncommitted composition
    bool rich_error = false;   // the rich editor holds a validation error
    bool dirty = false;        // unsaved changes (false while nothing is loaded)
    bool has_notice = false;   // the one-line notice is set
    bool is_favorite = false;  // the target is a favorite (else a history item)
};

// What the frame enables.
struct EditorFrameFlags {
    bool busy = false;            // composing or closing
    bool tabs_enabled = false;    // the page tabs (and the content tabs)
    bool save_enabled = false;    // "editor-save"
    bool close_enabled = false;   // the header's "editor-close"
    bool cancel_enabled = false;  // the footer's "editor-cancel"

    bool operator==(const EditorFrameFlags&) const = default;
};

EditorFrameFlags editor_frame_flags(const EditorFrameState& state);

// The save status word: the first that applies of loading, saving, a notice, unsaved changes;
// otherwise saved.
enum class EditorStatusWord { Loading, Saving, NeedsAttention, Unsaved, Saved };
// The dot beside it: the error colour while a notice is set, else the accent while there are
// unsaved changes, else the muted text colour.
enum class EditorStatusDot { Error, Accent, Muted };

EditorStatusWord editor_status_word(const EditorFrameState& state);
EditorStatusDot editor_status_dot(const EditorFrameState& state);
// The word in the UI language ("已保存" / "Saved", ...).
std::string_view editor_status_text(EditorStatusWord word);

}  // namespace qm
