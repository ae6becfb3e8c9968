/*
 * Ties the toast's locked state to its lock-free snapshot. The constructor gives the cell and the
 * context the same snapshot object; the end of each access writes to it, and the two snapshot
 * readers load from it. The other readers take the state lock, because the two flags are stored
 * one after the other and a lock-free reader may catch them between the stores.
 */
#include "core/surface/copy_toast/copy_toast_context.h"

#include <utility>

#include "core/surface/copy_toast/toast_presentations.h"
#include "core/surface/copy_toast/toast_state.h"

namespace qm {

CopyToastCell::CopyToastCell(std::shared_ptr<CopyToastShown> shown) : shown_(std::move(shown)) {}

// The body runs before the members are destroyed, so lock_ is still held during both stores.
CopyToastCell::Access::~Access() {
    cell_->shown_->visible.store(cell_->value_.visible, std::memory_order_release);
    cell_->shown_->hovered.store(cell_->value_.hovered, std::memory_order_release);
}

CopyToastContext::CopyToastContext() {
    auto published = std::make_shared<CopyToastShown>();
    state = std::make_shared<CopyToastCell>(published);
    shown = std::move(published);
    presentations = std::make_shared<Guarded<CopyToastPresentations>>();
}

bool copy_toast_visible(const CopyToastContext& toast) {
    return toast.shown->visible.load(std::memory_order_acquire);
}

bool copy_toast_hovered(const CopyToastContext& toast) {
    return toast.shown->hovered.load(std::memory_order_acquire);
}

std::optional<ShownCopyToast> read_shown_copy_toast(const CopyToastContext& toast) {
    const auto state = toast.state->lock();
    if (!state->visible) {
        return std::nullopt;
    }
    ShownCopyToast shown{.hovered = state->hovered};
    // A shown toast may have no layout yet; the height then stays empty.
    if (state->layout) {
        shown.window_height = state->layout->height;
    }
    return shown;
}

Json last_copy_toast_payload(const CopyToastContext& toast) {
    return toast.state->lock()->current;
}

}  // namespace qm
