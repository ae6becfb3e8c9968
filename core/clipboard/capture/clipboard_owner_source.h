#pragma once
// The program that owns the clipboard as the source of a change. The desktop names the owner's
// process (X11: the owner window's client), so a copy made behind the window in front (a script,
// a sync tool, a password manager clearing the clipboard) is attributed to the program that made
// it, and the black list sees it; the foreground window stands in only where no owner is named.

#include <optional>
#include <string>

#include "core/clipboard/capture/source_identification.h"
#include "platform/api/clipboard.h"

namespace qm {

// The process-key name of the clipboard's owner: none when nobody owns it, the desktop cannot
// name its process, the owner is this program, or its executable cannot be read.
std::optional<std::string> clipboard_owner_process_name(
    const SourceDesktop& desktop, const std::optional<platform::ClipboardOwner>& owner);

// Notes the source of a change with this sequence number as note_clipboard_source does, with
// the owner's process in place of the foreground's when the owner is named.
void note_clipboard_owner_source(const SourceDesktop& desktop, std::optional<ClipboardSource>& slot,
                                 std::uint32_t sequence, const CaptureStartedHook& hook,
                                 const std::optional<platform::ClipboardOwner>& owner);

}  // namespace qm
