#include "core/clipboard/write/clipboard_paste.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

ClipboardPaste::~ClipboardPaste() = default;

Expected<void, std::string> UnavailableClipboardPaste::write_then_paste(const HostCore&,
                                                                        const PasteWrite&) const {
    return std::unexpected(operation_unavailable_message("write_then_paste"));
}

}  // namespace qm
