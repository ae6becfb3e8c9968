#pragma once
// The plain-text clipboard of the desktop, through Qt (UI thread only).

#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm::uikit {

// Reads and writes plain text on the system clipboard.
class PlatformClipboard {
public:
    // The clipboard's text; none when it holds no text. Malformed UTF-16 becomes U+FFFD.
    std::optional<std::string> read_text() const;
    // Puts text on the clipboard (this process then owns it). Fails without a clipboard.
    Expected<void, std::string> write_text(std::string_view text);
    // True when the clipboard holds text.
    bool has_text() const;
};

}  // namespace qm::uikit
