/*
 * Gives access to the slot that holds the drag runner and supplies one shared checkpoint that
 * always succeeds. A null slot reads as no runner.
 */
#include "core/drop/ole_drag_request.h"

namespace qm {

DragCheckpoint::~DragCheckpoint() = default;
OleRunner::~OleRunner() = default;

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

std::shared_ptr<OleRunner> installed_ole_runner(const std::shared_ptr<OleRunnerSlot>& slot) {
    if (!slot) {
        return nullptr;
    }
    // The shared_ptr is copied out, so the caller's runner outlives a later replacement in the
    // slot.
    return *slot->lock();
}

void install_ole_runner(const std::shared_ptr<OleRunnerSlot>& slot,
                        std::shared_ptr<OleRunner> runner) {
    if (slot) {
        *slot->lock() = std::move(runner);
    }
}

}  // namespace qm
