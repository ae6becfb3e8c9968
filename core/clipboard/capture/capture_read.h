#pragma once
// One clipboard change read and built into an item, lazily: the opening step, then for each
// representation of the source's order its read and its build, until one gives a record. What
// the monitor does with the result (storing, de-duplicating, announcing) is its own.

#include <cstdint>
#include <optional>

#include "core/clipboard/capture/capture_item.h"
#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"

namespace qm {

// What the monitor knows when it reads a settled change.
struct CaptureReadRequest {
    // The sequence number the held source was noted for; none when no source is held (then own
    // content is not skipped and no number is expected).
    std::optional<std::uint32_t> source_sequence;
    bool monitor_on = true;
    bool sync_capture_enabled = false;
};

// The outcome of a read that did not abort.
struct CaptureRead {
    std::optional<ClipRecord> record;
    ClipboardSnapshot snapshot;
    // Whether the snapshot goes to the clipboard-sync observer (not for own content).
    bool observe = false;
    // The read state's expected number at the end; 0 when it has none.
    std::uint32_t sequence = 0;
};

// Reads the change and builds its record: none for own content, an excluded copy, a copy
// marked by the sync origin while a source is held, or with monitoring off.
Expected<CaptureRead, ClipboardReadAbort> read_and_build_capture(const ClipboardReader& reader,
                                                                 const CaptureReadRequest& request,
                                                                 const CaptureContext& context);

// Reads what one rich-text sub-step needs (0 messenger rich edit and its text, 1 the files, 2
// HTML, its text and the source URL, 3 the text) into the snapshot.
ReadStep read_rich_sub_step(const ClipboardReader& reader, ClipboardReadState& state, int sub_step,
                            ClipboardSnapshot& snapshot);

}  // namespace qm
