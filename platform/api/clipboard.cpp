#include "platform/api/clipboard.h"

namespace qm::platform {

ClipboardSubscription::~ClipboardSubscription() = default;
Clipboard::~Clipboard() = default;

std::expected<void, ClipboardError> Clipboard::offer_as_primary(std::optional<std::uint32_t>) {
    return {};
}

}  // namespace qm::platform
