/*
 * Lets callers run unchanged without a clipboard service: the two capture calls return at once,
 * and only reading reports an error.
 */
#include "core/clipboard/clipboard_service.h"

#include "core/config/ui_language/unavailable.h"
#include "core/util/expected.h"

namespace qm {

ClipboardService::~ClipboardService() = default;

void UnavailableClipboardService::suppress_capture_until(std::chrono::milliseconds) const {}

void UnavailableClipboardService::capture_before_write(platform::Clipboard&) const {}

Expected<std::optional<std::string>, std::string> UnavailableClipboardService::read_text_or_files(
    const HostCore&) const {
    // An error, since an empty optional would mean the clipboard holds neither text nor files.
    return std::unexpected(operation_unavailable_message("Reading the clipboard"));
}

}  // namespace qm
