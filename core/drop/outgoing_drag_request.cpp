/*
 * Reads and fills the slot that holds the outgoing drag runner and supplies a process-wide
 * checkpoint that always succeeds. With a null slot, reading gives null and installing has no
 * effect.
 */
#include "core/drop/outgoing_drag_request.h"

namespace qm {

DragCheckpoint::~DragCheckpoint() = default;
OutgoingDragRunner::~OutgoingDragRunner() = default;

namespace {
class AlwaysPassingCheckpoint final : public DragCheckpoint {
public:
    Expected<void, std::string> check() const override { return {}; }
};
}  // namespace

std::shared_ptr<const DragCheckpoint> always_passing_drag_checkpoint() {
    static const auto checkpoint = std::make_shared<const AlwaysPassingCheckpoint>();
    return checkpoint;
}

std::shared_ptr<OutgoingDragRunner> installed_outgoing_drag_runner(const std::shared_ptr<OutgoingDragRunnerSlot>& slot) {
    if (!slot) {
        return nullptr;
    }
    // Returns its own reference, so a runner in use survives being replaced.
    return *slot->lock();
}

void install_outgoing_drag_runner(const std::shared_ptr<OutgoingDragRunnerSlot>& slot,
                        std::shared_ptr<OutgoingDragRunner> runner) {
    if (slot) {
        *slot->lock() = std::move(runner);
    }
}

}  // namespace qm
