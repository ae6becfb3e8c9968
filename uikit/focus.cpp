/*
 * Keeps a focus id and tab index in state shared by a handle's copies, and passes focus queries
 * and moves to the Window.
 */
#include "uikit/focus.h"

#include "uikit/window.h"

namespace qm::uikit {

// Starts with no tab index, so Tab order excludes it until tab_index() is called.
FocusHandle::FocusHandle(App& app)
    : state_(std::make_shared<detail::FocusState>(
          detail::FocusState{app.window_registry().next_focus_id(), std::nullopt})) {}

FocusHandle& FocusHandle::tab_index(int index) & {
    state_->tab_index = index;
    return *this;
}

FocusHandle& FocusHandle::no_tab_stop() & {
    state_->tab_index.reset();
    return *this;
}

bool FocusHandle::is_focused(const Window& window) const {
    return window.is_focused(*this);
}

bool FocusHandle::contains_focused(const Window& window) const {
    return window.contains_focus(*this);
}

bool FocusHandle::within_focused(const Window& window) const {
    return window.within_focus(*this);
}

void FocusHandle::focus(Window& window) const {
    window.focus(*this);
}

WeakFocusHandle FocusHandle::downgrade() const {
    // The id is copied so the weak handle can still report it after the state dies.
    return WeakFocusHandle(state_, state_->id);
}

std::optional<FocusHandle> WeakFocusHandle::upgrade() const {
    // Locking fails once the last FocusHandle is gone.
    if (auto state = state_.lock())
        return FocusHandle(std::move(state));
    return std::nullopt;
}

}  // namespace qm::uikit
