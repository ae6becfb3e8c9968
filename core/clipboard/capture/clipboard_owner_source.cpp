#include "core/clipboard/capture/clipboard_owner_source.h"

#include <string_view>

namespace qm {

std::optional<std::string> clipboard_owner_process_name(
    const SourceDesktop& desktop, const std::optional<platform::ClipboardOwner>& owner) {
    if (!owner || owner->own || owner->process_id == 0 ||
        owner->process_id == desktop.own_process) {
        return std::nullopt;
    }
    const auto executable = desktop.facts.executable_name(owner->process_id);
    if (!executable) {
        return std::nullopt;
    }
    const std::string_view path = *executable;
    const std::size_t slash = path.find_last_of("\\/");
    std::string key =
        source_process_key(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (key.empty()) {
        return std::nullopt;
    }
    return key;
}

void note_clipboard_owner_source(const SourceDesktop& desktop, std::optional<ClipboardSource>& slot,
                                 std::uint32_t sequence, const CaptureStartedHook& hook,
                                 const std::optional<platform::ClipboardOwner>& owner) {
    if (slot && slot->sequence == sequence) {
        return;
    }
    std::optional<std::string> owner_name = clipboard_owner_process_name(desktop, owner);
    if (!owner_name) {
        note_clipboard_source(desktop, slot, sequence, hook);
        return;
    }
    std::optional<CaptureToken> token = hook ? hook() : std::nullopt;
    slot = ClipboardSource{std::move(*owner_name), std::move(token), sequence};
}

}  // namespace qm
