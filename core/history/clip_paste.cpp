/*
 * Defines the interface's destructor and the fallback whose methods ignore their arguments and
 * return an error text built from the operation's name, so a caller gets a failure value to
 * handle.
 */
#include "core/history/clip_paste.h"

#include "core/config/ui_language/unavailable.h"
#include "core/util/expected.h"

namespace qm {

ClipPaste::~ClipPaste() = default;

Expected<std::string, std::string> UnavailableClipPaste::foreground_process_name(
    const HostCore&) const {
    return std::unexpected(operation_unavailable_message("foreground_process_name"));
}

Expected<Json, std::string> UnavailableClipPaste::paste_clip_item(const HostCore&,
                                                                  const Json&) const {
    return std::unexpected(operation_unavailable_message("paste_clip_item"));
}

}  // namespace qm
