#pragma once
// The desktop portal's file chooser (org.freedesktop.portal.FileChooser) over sd-bus: one
// OpenFile call, then the wait for the Response signal of its Request.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "platform/api/file_dialogs.h"

namespace qm::platform {

// Why the portal gave no answer.
struct PortalFailure {
    // True when no portal answered the call at all (no bus, no portal, no file chooser in it):
    // another way of showing the dialog may be tried. False when the portal took the call and
    // then failed.
    bool unanswered = false;
    std::string message;
};

// The chosen items of a dialog; none when the user cancelled.
using DialogAnswer = std::optional<std::vector<DialogItem>>;

// How long the portal may take to take the call (it answers at once with the request that the
// dialog then ends); a portal that has not answered by then counts as none.
inline constexpr std::chrono::milliseconds kPortalCallLimit{10000};

// Shows the request through the portal on the bus at `bus_address` (a D-Bus address) and blocks
// until the user closes the dialog. The OpenFile call itself waits at most `call_limit`; the
// dialog, once shown, as long as the user keeps it open. Only the Response signal sent by the
// connection that answered the call counts. Chosen "file://" URIs become paths; other URIs are
// items without a path.
Expected<DialogAnswer, PortalFailure> run_portal_open_file(
    std::string_view bus_address, const OpenDialogRequest& request,
    std::chrono::milliseconds call_limit = kPortalCallLimit);

}  // namespace qm::platform
