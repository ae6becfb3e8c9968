#pragma once
// The request of one outgoing drag and the runner that carries it out. The drag-out operation
// builds the payload (what the dragged items look like in each format) on a worker and hands it
// to the host handle's runner, which runs the desktop's drag on the window's UI thread while
// the user still holds the button, and answers the drag's result or an error text.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace qm {

// What one drag offers. An optional field is offered when present; the payload builders set one
// only with non-empty content.
struct DragPayload {
    // Plain text; empty means none.
    std::string plain_text;
    // Absolute file paths; empty means none.
    std::vector<std::string> file_paths;
    // The program's own drag token (the private internal drag format).
    std::optional<std::string> internal_drag_token;
    // A complete CF_HTML document (header with byte offsets and fragment markers).
    std::optional<std::string> html;
    // QQ rich-edit XML.
    std::optional<std::string> qq_rich_text;
    // WeChat rich-edit XML.
    std::optional<std::string> wechat_rich_text;
    // The picture as PNG bytes (what X11 programs take; image/png).
    std::optional<std::string> image_png;
    // The outside launcher's step data.
    std::optional<std::string> action_steps;

    bool operator==(const DragPayload&) const = default;
};

// Whether a drag is still wanted; consulted from the drag's thread only.
class DragCheckpoint {
public:
    virtual ~DragCheckpoint();
    virtual Expected<void, std::string> check() const = 0;
};

// The checkpoint that always passes.
std::shared_ptr<const DragCheckpoint> always_passing_drag_checkpoint();

// One outgoing drag as the drag-out operation hands it to the runner.
struct OutgoingDragRequest {
    DragPayload payload;
};

// Runs an outgoing drag: the drag's result value, or the error text.
class OutgoingDragRunner {
public:
    virtual ~OutgoingDragRunner();
    virtual Expected<Json, std::string> run(OutgoingDragRequest request) = 0;
};

// The host handle's runner slot (HostCore::outgoing_drag_runner): empty until a window installs its own.
using OutgoingDragRunnerSlot = Guarded<std::shared_ptr<OutgoingDragRunner>>;

// The text of a drag-out asked for while no window runs drags.
inline constexpr std::string_view kNoOutgoingDragRunnerText =
    "Dragging to other applications is not available in this process.";

// The runner in the slot, or none.
std::shared_ptr<OutgoingDragRunner> installed_outgoing_drag_runner(const std::shared_ptr<OutgoingDragRunnerSlot>& slot);
// Puts `runner` into the slot (none empties it).
void install_outgoing_drag_runner(const std::shared_ptr<OutgoingDragRunnerSlot>& slot,
                        std::shared_ptr<OutgoingDragRunner> runner);

}  // namespace qm
