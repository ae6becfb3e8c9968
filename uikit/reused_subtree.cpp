/*
 * Prepaint decides for each frame whether the window can take the subtree from its record or must
 * run the child again; paint follows that decision through `reused_` and `kept_`, so it has to
 * come after prepaint.
 */
#include "uikit/reused_subtree.h"

#include "uikit/detail/subtree_record.h"
#include "uikit/window.h"

namespace qm::uikit {

struct ReusedSubtree::Kept {
    std::shared_ptr<const void> key;
    detail::SubtreeRecord record;
};

ReusedSubtree::ReusedSubtree(ElementId id, std::shared_ptr<const void> key,
                             bool (*same)(const void*, const void*), AnyElement element)
    : id_(std::move(id)), key_(std::move(key)), same_(same), child_(std::move(element)) {}

LayoutId ReusedSubtree::request_layout(Window& window, App&) {
    return window.request_layout(style_, {});
}

void ReusedSubtree::prepaint(Bounds bounds, Window& window, App& app) {
    GlobalElementId state_id = window.global_element_id();
    state_id.path.push_back(id_);
    kept_ = window.element_state<Kept>(state_id);
    // On the first frame under this id the kept key is null, so `same_` is not called and the
    // child is drawn.
    const bool same_key = kept_->key && same_(kept_->key.get(), key_.get());
    kept_->key = key_;
    // An equal key is not enough: the window may still refuse, and then the child is prepainted
    // and recorded afresh.
    reused_ = same_key && window.reuse_subtree_prepaint(kept_->record, bounds);
    if (reused_)
        return;
    window.begin_subtree_prepaint(kept_->record, bounds);
    child_.prepaint_as_root(bounds.origin, bounds.size, window, app);
    window.end_subtree_prepaint(kept_->record);
}

void ReusedSubtree::paint(Bounds, Window& window, App& app) {
    // Without a prepaint there is no record, and nothing is painted.
    if (!kept_)
        return;
    if (reused_) {
        window.reuse_subtree_paint(kept_->record);
        return;
    }
    window.begin_subtree_paint(kept_->record);
    child_.paint(window, app);
    window.end_subtree_paint(kept_->record);
}

}  // namespace qm::uikit
