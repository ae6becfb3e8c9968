#pragma once
// A window's drop target: registered on the window in place of any native drop target it had
// (which comes back when this one is unregistered), bound to the page the window shows through
// its own binding, and retired when the window is hidden or destroyed.
//
// What it does with a drag of another program over the window:
// - enter: a snapshot of the binding is issued (every older snapshot goes stale); the drag is
//   taken as the window's active drag only when the source allows copying, the window is
//   visible, the snapshot stays current and an accepted format is offered (probed, never read);
//   the drag event sink hears "entered";
// - over: copy while the active drag's snapshot is current and the source allows copying; the
//   pointer's position is kept with the active drag, and a move redraws the window, which may
//   mark the folder under the pointer;
// - leave: the active drag ends (the sink hears "left") and the window is redrawn;
// - drop: only the drag that entered, while its snapshot is current: its formats are read, the
//   drop handler decides; a refusal is logged ("Native drop rejected") and handed to the
//   rejection sink while the drag was still the active one of a current snapshot.
// Everything runs on the window's UI thread; the binding is also read by workers through
// snapshots.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drop/native_binding.h"
#include "core/drop/native_drop_record.h"
#include "core/util/expected.h"
#include "ui/drag_drop/drop_routing.h"
#include "uikit/app.h"
#include "uikit/drag_drop.h"
#include "uikit/window.h"

namespace spdlog {
class logger;
}

namespace qm {

inline constexpr std::string_view kDropTargetAlreadyAttachedText =
    "Native drop target already attached to this window.";
inline constexpr std::string_view kNoTransferableContentText =
    "Drag source has no supported transferable content.";
inline constexpr std::string_view kDragSourceChangedText =
    "Drag source left or changed while its data was read.";

// How the target looks at a drag's formats: the probe of the enter (offered MIME types to the
// accepted ones, reading nothing) and the reading of the drop. The program's are the accepted
// drop formats (drop_formats.h), settled while the drop lasts (drop_decoders.h), so that the
// source hears of a drop refused for its content.
struct DropFormatReading {
    std::function<std::vector<std::string>(const std::vector<std::string>&)> probe;
    std::function<Expected<NativeDropRecord, std::string>(uikit::DropDataReader&)> read;
};
DropFormatReading accepted_drop_format_reading();

// What the drop target is built with.
struct DropTargetCallbacks {
    // Inside the drop: success takes the drop, a text refuses it.
    std::function<Expected<void, std::string>(NativeDropRequest)> drop_handler;
    // An external drag entered or left the window.
    std::function<void(NativeDragEventKind, const BindingSnapshot&)> drag_event_sink;
    // A refused drop of the active drag: its text and snapshot.
    std::function<void(std::string, const BindingSnapshot&)> rejection_sink;
    // Where the rejections are logged (none: not logged).
    std::shared_ptr<spdlog::logger> log;
    DropFormatReading formats = accepted_drop_format_reading();
};

// The drag the window took at its enter.
struct ActiveDrag {
    BindingSnapshot snapshot;
    std::uint64_t identity = 0;  // the drag's identity (uikit::NativeDragState::drag_id)
    uikit::Point position;       // where the pointer was at its enter or latest move (window)
};

namespace detail {
struct DropTargetState;
}

// A registered drop target. Unregistering (or dropping the registration) puts the window's
// previous target back when the window still has this one.
class DropTargetRegistration {
public:
    DropTargetRegistration(std::shared_ptr<detail::DropTargetState> state,
                           std::optional<uikit::NativeDropTarget> previous,
                           uikit::Subscription window_changes);
    DropTargetRegistration(const DropTargetRegistration&) = delete;
    DropTargetRegistration& operator=(const DropTargetRegistration&) = delete;
    ~DropTargetRegistration();

    const std::shared_ptr<NativeBinding>& binding() const;
    // The window's active drag, if any (for tests and the window's reactions).
    std::optional<ActiveDrag> active_drag() const;
    void unregister();

private:
    friend void set_drop_target_binding(DropTargetRegistration&, std::uint64_t, bool);
    friend void clear_drop_target_binding(DropTargetRegistration&);
    std::shared_ptr<detail::DropTargetState> state_;
    std::optional<uikit::NativeDropTarget> previous_;
    uikit::Subscription window_changes_;
    bool unregistered_ = false;
};

// Registers the window's drop target (UI thread): kDragWindowOwnershipText off the UI thread,
// kDropTargetAlreadyAttachedText when the window has one of ours. The binding starts inactive.
Expected<std::unique_ptr<DropTargetRegistration>, std::string> register_native_drop_target(
    uikit::Window& window, DropTargetCallbacks callbacks);
void unregister_native_drop_target(DropTargetRegistration& registration);
// Rebinds; an active drag whose snapshot went stale ends (the sink hears "left").
void set_drop_target_binding(DropTargetRegistration& registration,
                             std::uint64_t presentation_generation, bool active);
// Retires the binding and ends the active drag.
void clear_drop_target_binding(DropTargetRegistration& registration);

}  // namespace qm
