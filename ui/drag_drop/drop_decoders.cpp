#include "ui/drag_drop/drop_decoders.h"

namespace qm {

// Not built yet: no record decodes.
std::optional<ClipboardSnapshot> decode_native_drop_record(const NativeDropRecord&) {
    return std::nullopt;
}

}  // namespace qm
