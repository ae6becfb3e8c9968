#pragma once
// Focus handles: an element that can hold the keyboard focus tracks one (`Window::
// set_focus_handle` during paint); the window's focus is one handle, and its focus path runs from
// the root element to the element tracking it. Handles are shared values; the focus is lost when
// the last handle of the focused id goes away.

#include <cstdint>
#include <memory>
#include <optional>

namespace qm::uikit {

class App;
class Window;

using FocusId = std::uint64_t;

namespace detail {
struct FocusState {
    FocusId id = 0;
    std::optional<int> tab_index;  // tab order (lower first); nullopt = not a tab stop
};
}  // namespace detail

class WeakFocusHandle;

class FocusHandle {
public:
    // A handle with a new id unique within the application.
    explicit FocusHandle(App& app);

    FocusId id() const { return state_->id; }
    // Makes the handle a tab stop at `index` (lower indices first; equal ones in paint order).
    FocusHandle& tab_index(int index) &;
    FocusHandle&& tab_index(int index) && { return std::move(tab_index(index)); }
    // Removes the handle from the tab order (focus() still works).
    FocusHandle& no_tab_stop() &;
    std::optional<int> tab_order() const { return state_->tab_index; }

    // Whether this handle holds the window's focus.
    bool is_focused(const Window& window) const;
    // Whether the focus is this handle or an element inside the one that tracks it.
    bool contains_focused(const Window& window) const;
    // Whether the element tracking this handle is the focused one or lies inside it.
    bool within_focused(const Window& window) const;
    // Moves the window's focus here.
    void focus(Window& window) const;
    WeakFocusHandle downgrade() const;

    bool operator==(const FocusHandle& other) const { return id() == other.id(); }

private:
    friend class WeakFocusHandle;
    explicit FocusHandle(std::shared_ptr<detail::FocusState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::FocusState> state_;
};

// A handle that does not keep the focus id alive.
class WeakFocusHandle {
public:
    WeakFocusHandle() = default;
    FocusId id() const { return id_; }
    std::optional<FocusHandle> upgrade() const;

private:
    friend class FocusHandle;
    WeakFocusHandle(std::weak_ptr<detail::FocusState> state, FocusId id)
        : state_(std::move(state)), id_(id) {}
    std::weak_ptr<detail::FocusState> state_;
    FocusId id_ = 0;
};

}  // namespace qm::uikit
