#include "ui/hover/hover_owner_windows.h"

#include <unordered_map>
#include <utility>
#include <variant>

#include "uikit/input_events.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {

namespace {

// The registry's event for an input event of the window; none for the ones that leave a
// preview standing (releases, moves, the pointer leaving, drops).
// `held` is the window's modifiers before the event.
std::optional<HoverOwnerEvent> owner_event_of(const uikit::InputEvent& event,
                                              uikit::Modifiers held) {
    if (std::holds_alternative<uikit::KeyDownEvent>(event))
        return HoverOwnerEvent::key_down;
    if (const auto* changed = std::get_if<uikit::ModifiersChangedEvent>(&event)) {
        // A modifier key alone comes as a change of the modifiers: one pressed is a key going
        // down, one released is not.
        const uikit::Modifiers& now = changed->modifiers;
        const bool pressed = (now.control && !held.control) || (now.alt && !held.alt) ||
                             (now.shift && !held.shift) || (now.platform && !held.platform) ||
                             (now.function && !held.function);
        return pressed ? std::optional(HoverOwnerEvent::key_down) : std::nullopt;
    }
    if (std::holds_alternative<uikit::MouseDownEvent>(event))
        return HoverOwnerEvent::button_down;
    if (std::holds_alternative<uikit::ScrollWheelEvent>(event))
        return HoverOwnerEvent::wheel;
    return std::nullopt;
}

HoverOwnerEvent owner_event_of(uikit::WindowChange change) {
    switch (change) {
        case uikit::WindowChange::Moved:
            return HoverOwnerEvent::moved;
        case uikit::WindowChange::Resized:
            return HoverOwnerEvent::resized;
        case uikit::WindowChange::ScreenChanged:
            return HoverOwnerEvent::scale_changed;
        case uikit::WindowChange::Shown:
            return HoverOwnerEvent::shown;
        case uikit::WindowChange::Hidden:
            return HoverOwnerEvent::hidden;
        case uikit::WindowChange::Destroyed:
            break;
    }
    return HoverOwnerEvent::destroyed;
}

}  // namespace

struct UikitHoverOwnerWindows::Windows {
    struct Entry {
        uikit::Window* window = nullptr;  // valid while the entry exists (it goes with the window)
        std::thread::id thread;
        std::optional<std::weak_ptr<HoverRegistry>> hook;
    };
    Guarded<std::unordered_map<WindowHandle, Entry>> entries;

    // The entry's window when it is an owner of the calling thread.
    uikit::Window* own_window(WindowHandle handle) {
        auto entries_now = entries.lock();
        const auto found = entries_now->find(handle);
        if (found == entries_now->end() || found->second.thread != std::this_thread::get_id())
            return nullptr;
        return found->second.window;
    }

    // Hands one event of the window to the registry its hook was installed for.
    void deliver(WindowHandle handle, HoverOwnerEvent event) {
        std::optional<std::weak_ptr<HoverRegistry>> hook;
        {
            auto entries_now = entries.lock();
            const auto found = entries_now->find(handle);
            if (found == entries_now->end())
                return;
            hook = found->second.hook;
            if (event == HoverOwnerEvent::destroyed)
                entries_now->erase(found);
        }
        if (hook)
            deliver_hover_owner_event(*hook, handle, event);
    }
};

UikitHoverOwnerWindows::UikitHoverOwnerWindows() : windows_(std::make_shared<Windows>()) {}

UikitHoverOwnerWindows::~UikitHoverOwnerWindows() = default;

Expected<WindowHandle, std::string> UikitHoverOwnerWindows::add_owner_window(
    uikit::Window& window) {
    const std::optional<std::uint32_t> xid = window.native().x11_window_id();
    if (!xid || *xid == 0)
        return std::unexpected(std::string("Hover owner windows need an X11 window."));
    const WindowHandle handle = *xid;
    {
        auto entries = windows_->entries.lock();
        if (const auto found = entries->find(handle); found != entries->end()) {
            if (found->second.window == &window)
                return handle;
            // Another window had that id: it is gone (X ids are reused only after that).
            entries->erase(found);
        }
        entries->emplace(handle, Windows::Entry{&window, std::this_thread::get_id(), {}});
    }
    // The observations live as long as the window; once the layer is gone they do nothing.
    const std::weak_ptr<Windows> weak = windows_;
    window
        .observe_window_input(
            [weak, handle](const uikit::InputEvent& event, uikit::Window& observed) {
                // Observers run before the window takes the event's modifiers.
                const auto event_of_owner = owner_event_of(event, observed.modifiers());
                if (!event_of_owner)
                    return;
                if (const auto windows = weak.lock())
                    windows->deliver(handle, *event_of_owner);
            })
        .detach();
    window
        .observe_window_changes(
            [weak, handle, target = &window](uikit::WindowChange change, uikit::Window&) {
                const auto windows = weak.lock();
                if (!windows)
                    return;
                // A window added again under a new X id leaves its older entry to the new one.
                {
                    auto entries = windows->entries.lock();
                    const auto found = entries->find(handle);
                    if (found == entries->end() || found->second.window != target)
                        return;
                }
                windows->deliver(handle, owner_event_of(change));
            })
        .detach();
    return handle;
}

Expected<void, std::string> UikitHoverOwnerWindows::check_own_window(WindowHandle window) const {
    uikit::Window* own = windows_->own_window(window);
    // On the window's own thread the window can be asked directly: it goes only on that thread.
    if (own == nullptr || own->is_removed() || !own->native().on_owning_thread())
        return std::unexpected(std::string(kHoverOwnerNotOwnWindow));
    return {};
}

std::optional<ScreenPoint> UikitHoverOwnerWindows::client_origin(WindowHandle window) const {
    uikit::Window* own = windows_->own_window(window);
    if (own == nullptr)
        return std::nullopt;
    const uikit::PhysicalBounds bounds = own->native().physical_bounds();
    return ScreenPoint{bounds.x, bounds.y};
}

std::optional<std::weak_ptr<HoverRegistry>> UikitHoverOwnerWindows::cleanup_hook(
    WindowHandle window) const {
    auto entries = windows_->entries.lock();
    const auto found = entries->find(window);
    if (found == entries->end())
        return std::nullopt;
    return found->second.hook;
}

bool UikitHoverOwnerWindows::remove_cleanup_hook(WindowHandle window) {
    auto entries = windows_->entries.lock();
    const auto found = entries->find(window);
    if (found == entries->end())
        return false;
    found->second.hook.reset();
    return true;
}

bool UikitHoverOwnerWindows::install_cleanup_hook(WindowHandle window,
                                                  std::weak_ptr<HoverRegistry> registry) {
    auto entries = windows_->entries.lock();
    const auto found = entries->find(window);
    if (found == entries->end())
        return false;
    found->second.hook = std::move(registry);
    return true;
}

}  // namespace qm
