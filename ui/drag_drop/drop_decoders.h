#pragma once
// The decoding of a dropped record into the clipboard snapshot that the drop import stores.
// Runs on a worker. Decoders of outside data answer none and leave the message to the caller.

#include <optional>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/drop/native_drop_record.h"

namespace qm {

// The snapshot the record decodes to, or none when nothing in it can be imported.
std::optional<ClipboardSnapshot> decode_native_drop_record(const NativeDropRecord& record);

}  // namespace qm
