#include "platform/api/clipboard.h"

namespace qm::platform {

ClipboardSubscription::~ClipboardSubscription() = default;
Clipboard::~Clipboard() = default;

}  // namespace qm::platform
