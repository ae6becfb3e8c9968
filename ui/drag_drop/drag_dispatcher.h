#pragma once
// A window's drag dispatcher: the bridge between the worker that prepares an outgoing drag and
// the window's UI thread, on which the desktop's drag must run while the user still holds the
// button. A worker hands the dispatcher one request and waits; the dispatcher posts a task to
// the UI thread, which runs the request through the runner given at attach time and sends the
// answer back. At most one request is pending at a time; every waiting worker gets exactly one
// answer (or learns that the dispatcher closed).
//
// The dispatcher carries its own binding (separate from the drop target's) and the snapshot of
// the gesture whose drag is being prepared (the accepted gesture). Hiding the window retires the
// binding and answers a pending request; the window's destruction retires the dispatcher.
//
// Locks: the dispatcher's lock is held only to look at or change the pending slot, the accepted
// gesture and the retired flag, never across the runner or a wait.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/drop/interaction_channels.h"
#include "core/drop/native_binding.h"
#include "core/drop/outgoing_drag_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// The refusals of the dispatcher, in the order its checks run.
inline constexpr std::string_view kDragOwnThreadText = "OLE runner cannot wait on its own UI STA.";
inline constexpr std::string_view kDragDispatcherUnavailableText = "OLE dispatcher is unavailable.";
inline constexpr std::string_view kDragNoGestureText = "OLE drag has no accepted native gesture.";
inline constexpr std::string_view kDragPostFailedText =
    "The drag could not be handed to the window's UI thread.";
inline constexpr std::string_view kDragDispatcherClosedText = "OLE dispatcher closed.";
inline constexpr std::string_view kDragWindowOwnershipText =
    "OLE window must belong to this process and UI STA.";
inline constexpr std::string_view kDragGestureEndedText = "Drag gesture ended before OLE was ready.";
inline constexpr std::string_view kDragRetiredDestinationText =
    "OLE drag belongs to a retired window or destination.";
inline constexpr std::string_view kDragWindowRetiredText = "OLE dispatch window retired.";
inline constexpr std::string_view kDragDispatcherAlreadyAttachedText =
    "OLE dispatcher already attached to this window.";
inline constexpr std::string_view kNativeDragBusyText =
    "A native drag is already preparing or active.";

// Runs one drag on the UI thread with the accepted gesture's snapshot (blocks inside the
// desktop's drag loop until the drop ends): the drag's result value or the error text.
using DragDispatchRunner =
    std::function<Expected<Json, std::string>(OutgoingDragRequest request, const BindingSnapshot&)>;

// What the dispatcher asks of the desktop on the UI thread.
struct DragDispatcherDesktop {
    // Whether the left mouse button is still held (default: asks the X server).
    std::function<bool()> left_button_down;
};

class DragDispatcher;

// The window's registration: detaching it (or dropping it) retires the dispatcher.
class DragDispatcherRegistration {
public:
    DragDispatcherRegistration(std::shared_ptr<DragDispatcher> dispatcher,
                              uikit::Subscription window_changes);
    DragDispatcherRegistration(const DragDispatcherRegistration&) = delete;
    DragDispatcherRegistration& operator=(const DragDispatcherRegistration&) = delete;
    ~DragDispatcherRegistration();

    const std::shared_ptr<DragDispatcher>& dispatcher() const { return dispatcher_; }
    // Retires the dispatcher and takes it off the window (idempotent; a window that went away is
    // left alone).
    void detach();

private:
    std::shared_ptr<DragDispatcher> dispatcher_;
    uikit::Subscription window_changes_;
    bool detached_ = false;
};

class DragDispatcher : public std::enable_shared_from_this<DragDispatcher> {
public:
    DragDispatcher(std::shared_ptr<NativeBinding> binding, DragDispatchRunner runner,
                  DragDispatcherDesktop desktop, uikit::Window& window);

    const std::shared_ptr<NativeBinding>& binding() const { return binding_; }
    uikit::WindowId window() const { return window_; }

    // From a worker (never the UI thread): posts the request to the UI thread and waits for the
    // answer.
    Expected<Json, std::string> run(OutgoingDragRequest request);

    // UI thread: the gesture whose outgoing drag starts preparing. Refuses with
    // kNativeDragBusyText while the dispatcher is retired, has a pending request or an accepted
    // gesture whose drag has not yet been run (or refused), and with the snapshot's refusal;
    // otherwise the accepted snapshot. A gesture whose drag already ran is over (the button that
    // held it was released): its worker may still be finishing, but the next press's gesture
    // must not be lost to that, and the workers take their turns (take_preparation_turn).
    Expected<BindingSnapshot, std::string> accept_gesture();
    // Any thread: the preparation ended.
    void clear_accepted_gesture();
    // Any thread: the preparation of `gesture` ended; a later accepted gesture stays.
    void clear_accepted_gesture(const BindingSnapshot& gesture);
    // A worker, before it prepares its drag: waits, at most `deadline`, until the worker before
    // it is done (they share the host's one outgoing drag). The returned lock holds the turn; it
    // owns none when that worker was not done by then.
    std::unique_lock<std::timed_mutex> take_preparation_turn(std::chrono::milliseconds deadline);
    // Whether the calling thread is the UI thread and the window is still open.
    bool passes_ownership_test() const;

    // UI thread: rebinds the dispatcher's binding; a pending request whose snapshot went stale
    // is answered with kDragRetiredDestinationText.
    void set_binding(std::uint64_t presentation_generation, bool active);
    // The window was hidden: the binding retires, a pending request is answered with
    // kDragRetiredDestinationText.
    void window_hidden();
    // Retires the binding and the dispatcher; a pending request is answered with
    // kDragWindowRetiredText. New requests are refused from then on.
    void retire();
    bool retired() const;
    // UI thread: the window went away (or the registration ended): retired, and the window is
    // never touched again.
    void window_destroyed();

    // Whether a request waits for the UI thread.
    bool has_pending_request() const;
    // The posted task: takes the pending request and answers it on the UI thread.
    void dispatch_pending();

private:
    struct Pending {
        OutgoingDragRequest request;
        OneResultSender<Expected<Json, std::string>> reply;
        BindingSnapshot snapshot;
    };
    std::optional<Pending> take_pending();

    std::shared_ptr<NativeBinding> binding_;
    DragDispatchRunner runner_;
    DragDispatcherDesktop desktop_;
    uikit::App* app_;
    uikit::Poster poster_;
    uikit::WindowId window_;
    // The window while it exists (UI thread only).
    uikit::Window* window_ptr_;
    std::thread::id ui_thread_;

    mutable std::mutex mutex_;
    std::optional<Pending> pending_;
    std::optional<BindingSnapshot> accepted_gesture_;
    // Whether the accepted gesture's request was taken off the pending slot (run or refused).
    bool accepted_gesture_dispatched_ = false;
    bool retired_ = false;
    // Held by the worker that prepares a drag, for the whole preparation.
    std::timed_mutex preparation_turn_;
};

// Attaches a dispatcher to the window (UI thread): kDragWindowOwnershipText off the UI thread,
// kDragDispatcherAlreadyAttachedText when the window has one.
Expected<std::unique_ptr<DragDispatcherRegistration>, std::string> attach_drag_dispatcher(
    uikit::Window& window, DragDispatchRunner runner, DragDispatcherDesktop desktop = {});

// From a worker: the dispatcher runs the request on its UI thread.
Expected<Json, std::string> run_on_drag_dispatcher(DragDispatcher& dispatcher,
                                                  OutgoingDragRequest request);
void set_dispatcher_binding(DragDispatcher& dispatcher, std::uint64_t presentation_generation,
                            bool active);
void retire_drag_dispatcher(DragDispatcher& dispatcher);
void detach_drag_dispatcher(DragDispatcherRegistration& registration);

// The dispatcher as the host handle's drag runner.
std::shared_ptr<OutgoingDragRunner> dispatcher_outgoing_drag_runner(std::shared_ptr<DragDispatcher> dispatcher);

}  // namespace qm
