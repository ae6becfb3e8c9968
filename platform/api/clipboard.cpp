#include "platform/api/clipboard.h"

namespace qm::platform {

ClipboardSubscription::~ClipboardSubscription() = default;
Clipboard::~Clipboard() = default;

std::uint32_t Clipboard::sequence_number_synced() {
    return sequence_number();
}

std::expected<void, ClipboardError> Clipboard::offer_as_primary(std::optional<std::uint32_t>) {
    return {};
}

std::expected<std::optional<SelectionText>, ClipboardError> Clipboard::read_primary_text() {
    return std::nullopt;
}

// A desktop that keeps the content in memory (the sim) checks the owner and the number; the X
// server's backend has the server refuse an ownership asked for with an older time.
std::expected<std::uint32_t, ClipboardError> Clipboard::take_when_ownerless(
    const std::vector<ClipboardEntry>& entries, std::uint32_t ownerless_sequence) {
    if (owner()) {
        return std::unexpected(
            ClipboardError{ClipboardFailure::kChanged, "the clipboard has an owner again"});
    }
    return write(entries, ownerless_sequence);
}

}  // namespace qm::platform
