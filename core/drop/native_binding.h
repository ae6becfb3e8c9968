#pragma once
// The binding of a window's drop target or drag dispatcher to the page the window shows, and
// the tickets taken from it. Every asynchronous result of drag and drop (a drop being imported,
// an outgoing drag being prepared) carries the ticket it was started with and reaches the
// window only while that ticket is still current; a stale result is dropped without a message.
//
// A binding is shared between the UI thread and workers; each field is an atomic of its own
// and no lock is taken. Rebinding writes `active` false before it moves the epoch and stores
// the new generation, so that a concurrent check sees the binding inactive while it changes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// A window of the desktop as the platform names it (the X window id); 0 is no window.
using WindowHandle = std::uint64_t;

// The refusal of a request whose window or page is no longer the one it was made for.
inline constexpr std::string_view kRetiredPageText =
    "Drag request belongs to a retired window or page.";

struct NativeBinding {
    explicit NativeBinding(WindowHandle window_handle) : window(window_handle) {}
    NativeBinding(const NativeBinding&) = delete;
    NativeBinding& operator=(const NativeBinding&) = delete;

    const WindowHandle window;
    // Raised every time the binding is retired or rebound; starts at 1.
    std::atomic<std::uint64_t> epoch{1};
    // The number the owning window gives the page presentation it shows.
    std::atomic<std::uint64_t> presentation_generation{0};
    // Raised for every snapshot issued.
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<bool> active{false};
};

// A ticket taken from a binding: the binding and its values when the ticket was issued.
struct BindingSnapshot {
    std::shared_ptr<NativeBinding> binding;
    std::uint64_t epoch = 0;
    std::uint64_t presentation_generation = 0;
    std::uint64_t sequence = 0;

    // The window of the binding (0 for a snapshot of no binding).
    WindowHandle window() const { return binding ? binding->window : 0; }
    // The same binding and the same three values.
    bool operator==(const BindingSnapshot& other) const {
        return binding == other.binding && epoch == other.epoch &&
               presentation_generation == other.presentation_generation &&
               sequence == other.sequence;
    }
};

// A new binding of the window: epoch 1, generation 0, sequence 0, inactive.
std::shared_ptr<NativeBinding> make_native_binding(WindowHandle window);

// Changes the binding only when the generation or the active flag differs from the stored one:
// then, in this order, active false, epoch + 1, the generation, the active flag.
void set_binding(NativeBinding& binding, std::uint64_t presentation_generation, bool active);
// Active false, epoch + 1.
void retire_binding(NativeBinding& binding);
// A snapshot of the binding (its sequence raised, so every earlier snapshot is stale), or
// kRetiredPageText when the binding is inactive or changed while the snapshot was taken.
Expected<BindingSnapshot, std::string> issue_binding_snapshot(
    const std::shared_ptr<NativeBinding>& binding);
// The binding is active and still has the snapshot's epoch, generation and sequence.
bool is_snapshot_current(const BindingSnapshot& snapshot);

}  // namespace qm
