#pragma once
// What the history methods ask of the paste service: the application a paste would go to, and
// pasting one item. The paste service implements ClipPaste; a process without one has
// UnavailableClipPaste.

#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

class ClipPaste {
public:
    virtual ~ClipPaste();

    // The normalised executable name of the application a paste would go to; empty when there
    // is no foreground window or it takes no activation. The error text when it cannot be told.
    virtual Expected<std::string, std::string> foreground_process_name(
        const HostCore& host) const = 0;
    // Pastes one history item into the remembered target window (the params of
    // clip.items.paste); the reply object, or the error text.
    virtual Expected<Json, std::string> paste_clip_item(const HostCore& host,
                                                        const Json& params) const = 0;
};

// No paste service in this process: both answer "… is not available in this process.".
class UnavailableClipPaste final : public ClipPaste {
public:
    Expected<std::string, std::string> foreground_process_name(const HostCore& host) const override;
    Expected<Json, std::string> paste_clip_item(const HostCore& host,
                                                const Json& params) const override;
};

}  // namespace qm
