#pragma once
// The editor probe snapshot as JSON: the object ("schemaVersion" 1) that the history window's
// diagnostic snapshot embeds as its member "editor", built from plain values the window reads
// (its flags and counters, a copy of its last-paint record, the rich editor's state and the
// probe objects of its text canvases). Members keep the order written here; counters and the
// window handle are integers, values of 32-bit floats floating numbers or null when not finite.

#include <cstdint>
#include <optional>
#include <string>

#include "core/util/json.h"
#include "ui/editor/editor_paint_record.h"
#include "ui/editor/model/editor_types.h"
#include "uikit/geometry.h"

namespace qm {

// Everything the snapshot reads, copied from the window.
struct EditorProbeInputs {
    bool loading = false;
    bool saving = false;
    bool closing = false;
    bool has_notice = false;
    EditorItemKey target;
    std::uint64_t generation = 0;
    std::uint64_t edit_version = 0;
    std::string document_kind;  // the detail's "kind" string, "" otherwise
    ContentTab tab = ContentTab::Plain;
    bool properties_shown = false;
    bool composing = false;
    std::optional<std::string> pending_target;  // id of the pending open request
    bool save_failed = false;
    // The last-paint record's copy; none when it could not be read.
    std::optional<EditorPaintRecord> paint;
    // The rich editor's own description (rich_editor_probe_snapshot).
    Json rich_editor = Json::object();
    Json title_input = Json::object();
    Json body_input = Json::object();
    Json link_title_input = Json::object();
};

// {"x", "y", "width", "height"}, each a number, null when not finite.
Json bounds_to_json(const uikit::Bounds& bounds);

// "closed" when closing; else "failed" with a notice; else "saving"; else "loading"; else
// "editing".
std::string_view editor_save_state(bool closing, bool has_notice, bool saving, bool loading);

// The paint object of a record copy; {"paintCompleted": false} when none could be read.
Json editor_paint_json(const std::optional<EditorPaintRecord>& record);

// The whole snapshot.
Json editor_probe_json(const EditorProbeInputs& inputs);

}  // namespace qm
