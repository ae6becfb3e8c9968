#pragma once
// The host's guarded clipboard write followed by the paste chord (ClipboardPaste,
// core/clipboard/write/clipboard_paste.h), the one implementation every caller that puts a
// payload on the clipboard and pastes it into a window goes through.

#include <string>

#include "core/clipboard/write/clipboard_paste.h"
#include "core/util/expected.h"

namespace qm {

// The write-then-paste of the handle it is given: the handle's paste lock, its clipboard writer
// (the desktop's clipboard, the headless flag, the clipboard-write thread), input routing's
// paste steps, the input runner and the handle's own hooks. It keeps no state, so the one the
// composition root installs serves every handle of the host, an action's own among them.
class HostClipboardPaste final : public ClipboardPaste {
public:
    Expected<void, std::string> write_then_paste(const HostCore& host,
                                                 const PasteWrite& write) const override;
};

}  // namespace qm
