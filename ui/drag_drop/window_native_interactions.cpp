/*
 * Implements the live record of a window and the function that builds it.
 * attach_window_interactions creates the record, registers a drop target and a drag dispatcher
 * whose callbacks share the record's channels and cells, and then binds the first page through the
 * same update that serves later page changes. Results come back through queues and one-result
 * channels, which the poll empties; drag results and rejections count only while their binding
 * snapshot is current. Outgoing drags find the record through a weak table in the App's globals.
 * Detaching is final: a detached record refuses to be rebound.
 */
#include "ui/drag_drop/window_native_interactions.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/config/ui_language/unavailable.h"
#include "core/drop/service/native_drop_import.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/drag_drop/drop_formats.h"
#include "ui/drag_drop/drop_routing.h"
#include "ui/drag_drop/native_runtime.h"
#include "ui/drag_drop/outgoing_drags.h"
#include "ui/hover/hover_owner_windows.h"
#include "uikit/native_window.h"

namespace qm {

namespace {

// The attached records of the App's windows, for the outgoing drags (UI thread only). An entry
// is replaced by the window's next attach; a record that went away leaves an expired entry.
struct AttachedRecords {
    // Weak references, so the table does not keep a record alive and dropping a window's last
    // reference still runs the detach in the destructor.
    std::map<uikit::WindowId, std::weak_ptr<WindowNativeInteractions>> records;
};

AttachedRecords& attached_records(uikit::App& app) {
    if (!app.has_global<AttachedRecords>())
        app.set_global(AttachedRecords{});
    return app.global<AttachedRecords>();
}

// The check an outgoing drag of a window runs while the drag lasts: the internal gesture (when
// the drag carries one) is still live and the dispatcher's snapshot still current.
class GestureCheckpoint final : public DragCheckpoint {
public:
    GestureCheckpoint(std::shared_ptr<const DragExchange> drags, std::optional<std::string> token,
                      BindingSnapshot snapshot)
        : drags_(std::move(drags)), token_(std::move(token)), snapshot_(std::move(snapshot)) {}
    // The gesture is asked first, so its own error text wins when both checks would fail. A drag
    // without a token depends on the snapshot alone.
    Expected<void, std::string> check() const override {
        if (token_) {
            if (auto live = drags_->ensure_gesture_live(*token_); !live)
                return live;
        }
        if (!is_snapshot_current(snapshot_))
            return std::unexpected(std::string(kRetiredPageText));
        return {};
    }

private:
    std::shared_ptr<const DragExchange> drags_;
    std::optional<std::string> token_;
    BindingSnapshot snapshot_;
};

bool installs_host_runner(std::string_view surface) {
    return surface == "history" || surface == "clipboard" || surface == "favorites";
}

}  // namespace

// The cells held by shared_ptr are also held by the drop target's callbacks. They are changed in
// place, through the pointer, so that the callbacks see the new content without being registered
// again.
struct WindowNativeInteractions::State {
    NativeInteractionHost native_host;
    std::shared_ptr<NativeRuntime> runtime;
    uikit::App* app = nullptr;
    // The App's drag exchange, which the window's drags and drops read where they run.
    std::shared_ptr<DragExchange> drags;
    // The id finds the window in the App's registry, while the handle below names it to the drag
    // exchange and the hover registry.
    uikit::WindowId window = 0;
    WindowHandle window_handle = 0;

    NativeEventSender event_sender;
    NativeEventReceiver events;
    DropRejectionSender rejection_sender;
    DropRejectionReceiver rejections;
    std::vector<DragWorker> workers;
    std::vector<PendingGesture> pending_gestures;
    NativePageKeyCell page_key = std::make_shared<NativePageKey>();
    PendingIncomingRouteCell pending_incoming_route =
        std::make_shared<std::optional<PendingIncomingRoute>>();
    // The page's folder rows and tiles, read by the drop handler (UI thread only).
    std::shared_ptr<std::vector<FolderDropSpot>> folder_spots =
        std::make_shared<std::vector<FolderDropSpot>>();
    std::unique_ptr<DropTargetRegistration> drop_target;
    std::unique_ptr<DragDispatcherRegistration> dispatcher;
    // Empty until an update has run to its end, which makes the first update count as a page
    // change.
    std::optional<std::uint64_t> bound_generation;
    std::optional<HoverOwner> hover_owner;
    bool hover_suppressed = false;
    bool detached = false;

    // The exchange empties the cell before the host is told, so a second call finds nothing and
    // the same sequence is not ended twice.
    void end_pending_incoming_route() {
        if (auto pending = std::exchange(*pending_incoming_route, std::nullopt);
            pending && native_host.host)
            (void)native_host.host->end_incoming_drop(pending->sequence);
    }
    // Cancelling comes before the reset because the registry needs the owner to know whose pending
    // or shown hover to end.
    void drop_hover_owner() {
        if (hover_owner) {
            hover_owner->registry().cancel_owner_hover(*hover_owner);
            hover_owner.reset();
        }
    }
};

WindowNativeInteractions::WindowNativeInteractions(Parts parts)
    : state_(std::make_unique<State>()) {
    state_->native_host = std::move(parts.native_host);
    state_->runtime = std::move(parts.runtime);
    state_->app = parts.app;
    // Without an App the record gets a private exchange, so the methods can use it without a null
    // check.
    state_->drags =
        parts.app ? drag_routing(*parts.app).exchange : std::make_shared<DragExchange>();
    state_->window = parts.window;
    state_->window_handle = parts.window_handle;
    // The record keeps the receiving ends; copies of the senders go into the callbacks and out
    // through event_sender().
    auto [event_sender, events] = make_queue_channel<NativeInteractionEvent>();
    state_->event_sender = std::move(event_sender);
    state_->events = std::move(events);
    auto [rejection_sender, rejections] = make_queue_channel<DropRejection>();
    state_->rejection_sender = std::move(rejection_sender);
    state_->rejections = std::move(rejections);
}

// Does nothing more if the record was detached before, since detaching twice is harmless.
WindowNativeInteractions::~WindowNativeInteractions() {
    detach_native_interactions();
}

bool WindowNativeInteractions::attached() const {
    return !state_->detached;
}

// Ends what the owner shows or waits for but keeps its registration, unlike drop_hover_owner, so
// later hovers need no rebind.
void WindowNativeInteractions::cancel_owner_hover() {
    if (state_->hover_owner)
        state_->hover_owner->registry().cancel_owner_hover(*state_->hover_owner);
}

// Compares the request with the bound page, ends what belonged to the old one, switches the
// bindings, and then renews the hover owner where needed. The comparison has to come before the
// page key cell is overwritten.
std::optional<std::string> WindowNativeInteractions::update_native_interaction_page(
    std::uint64_t presentation_generation, bool active, const NativePageKey& key) {
    State& s = *state_;
    if (s.detached)
        return operation_unavailable_message("Rebinding the window's native interactions");
    const std::uint64_t g = presentation_generation;
    // With generation 5 bound, a call with 5 and another key gives same_generation true and
    // changed true, so the bindings go off and on again. A call with 6 is changed too, but the new
    // generation alone sets it apart.
    const bool same_generation = s.bound_generation == g;
    const bool changed = !same_generation || *s.page_key != key;

    // A drag over the window and an internal drop location belong to the page shown before.
    if (!active || changed) {
        s.drags->remove_route(s.window_handle);
        s.end_pending_incoming_route();
    }

    // The bindings. While an outgoing drag is being prepared, its dispatcher snapshot is kept.
    const bool drags_pending = !s.pending_gestures.empty();
    DragDispatcher* dispatcher = s.dispatcher ? s.dispatcher->dispatcher().get() : nullptr;
    if (active) {
        if (same_generation && changed) {
            // Off first: a new epoch even though the generation stays.
            if (s.drop_target)
                set_drop_target_binding(*s.drop_target, g, false);
            if (dispatcher != nullptr && !drags_pending)
                set_dispatcher_binding(*dispatcher, g, false);
        }
        if (s.drop_target)
            set_drop_target_binding(*s.drop_target, g, true);
        // A rebind skipped for a pending drag is not queued. It is made up by the next active
        // update after the poll has removed the gesture, because this line runs on every active
        // update and not just on a change.
        if (dispatcher != nullptr && !drags_pending)
            set_dispatcher_binding(*dispatcher, g, true);
    } else {
        if (s.drop_target)
            set_drop_target_binding(*s.drop_target, g, false);
        // Pending drags are not spared here, unlike in the active branch: a window that goes
        // inactive withdraws the dispatcher's binding even while a drag is being prepared.
        if (dispatcher != nullptr)
            set_dispatcher_binding(*dispatcher, g, false);
    }
    *s.page_key = key;

    // The hover owner.
    if (!active) {
        s.drop_hover_owner();
    } else if (!s.native_host.hover_service) {
        // A process without row previews: no hover owner.
    } else if (changed || !s.hover_owner || !s.hover_owner->is_current()) {
        // The old owner goes first, so if the service or the registration fails, no owner of the
        // earlier page remains.
        s.drop_hover_owner();
        auto registry = s.native_host.hover_service();
        // By now the drop target and the page key already belong to the new page. As no hover
        // owner is left, the next active update tries the registration again.
        if (!registry)
            return std::move(registry.error());
        auto owner =
            (*registry)->register_hover_owner(s.window_handle, static_cast<std::uintptr_t>(g));
        if (!owner)
            return std::move(owner.error());
        s.hover_owner.emplace(std::move(*owner));
        // Carries the remembered state over to the new registration, so a menu that stays open
        // across a page change keeps previews suppressed.
        if (auto suppressed =
                (*registry)->set_hover_owner_suppressed(*s.hover_owner, s.hover_suppressed);
            !suppressed)
            return std::move(suppressed.error());
    }
    // Recorded for inactive updates too. Activating the same page again is then not a change, but
    // the missing hover owner still leads to a new registration.
    s.bound_generation = g;
    return std::nullopt;
}

std::optional<HoverOwner> WindowNativeInteractions::hover_owner() const {
    return state_->hover_owner;
}

// Only remembered here and applied when update_native_interaction_page next registers an owner;
// one already registered is not touched by this call.
void WindowNativeInteractions::set_hover_suppressed(bool suppressed) {
    state_->hover_suppressed = suppressed;
}

void WindowNativeInteractions::set_folder_drop_spots(std::vector<FolderDropSpot> spots) {
    // Written into the existing vector, because the drop handler holds the same one; a new vector
    // in its place would leave the handler with the old spots. Equal spots are not written again.
    if (*state_->folder_spots != spots)
        *state_->folder_spots = std::move(spots);
}

// Collects without waiting: a worker that has not finished is kept for the next poll, and a
// finished one is reported at most once.
std::vector<NativeInteractionEvent> WindowNativeInteractions::poll_native_interaction_events() {
    State& s = *state_;
    std::vector<NativeInteractionEvent> out = s.events.drain();

    // The outgoing drags whose preparation finished.
    std::vector<DragWorker> running;
    for (DragWorker& worker : s.workers) {
        auto received = worker.result.try_receive();
        if (std::holds_alternative<OneResultPending>(received)) {
            running.push_back(std::move(worker));
            continue;
        }
        // A worker carries no gesture id, so its gesture is found by the snapshot they share. The
        // entry must go, since any entry left here holds back the dispatcher's rebinding.
        const auto gesture =
            std::find_if(s.pending_gestures.begin(), s.pending_gestures.end(),
                         [&](const PendingGesture& g) { return g.snapshot == worker.snapshot; });
        if (gesture != s.pending_gestures.end()) {
            // Copied because the erase destroys the string that the iterator refers to.
            const std::string id = gesture->gesture_id;
            s.pending_gestures.erase(gesture);
            s.drags->end_gesture(id);
        }
        // Checked only after the gesture was ended: a drag of a retired page reports nothing but
        // must still free the slot for the next one.
        if (!is_snapshot_current(worker.snapshot))
            continue;
        // A channel that is neither pending nor holding a result lost its sender without an
        // answer, which is reported as an interrupted worker.
        DragWorkerResult result =
            std::holds_alternative<DragWorkerResult>(received)
                ? std::move(std::get<DragWorkerResult>(received))
                : DragWorkerResult(std::unexpected(std::string(kDragWorkerInterruptedText)));
        out.emplace_back(native_events::OutgoingDragFinished{
            std::move(result), worker.snapshot.presentation_generation});
    }
    s.workers = std::move(running);

    // Rejected drops of the page still shown.
    for (DropRejection& rejection : s.rejections.drain()) {
        // An entry without an error text is taken from the queue but gives no message.
        if (rejection.error && is_snapshot_current(rejection.snapshot))
            out.emplace_back(native_events::Message{drop_refusal_in_language(
                *rejection.error, s.native_host.host->ui_language_is_chinese())});
    }

    if (s.hover_owner) {
        if (auto notice = s.hover_owner->registry().take_hover_notice(*s.hover_owner))
            out.emplace_back(native_events::Message{std::move(notice->message)});
    }
    return out;
}

// False once detached, because the drop target is gone by then.
bool WindowNativeInteractions::external_drag_over() const {
    return state_->drop_target && state_->drop_target->active_drag().has_value();
}

std::optional<std::string> WindowNativeInteractions::external_drag_folder() const {
    const State& s = *state_;
    if (!s.drop_target || s.app == nullptr || s.folder_spots->empty())
        return std::nullopt;
    const std::optional<ActiveDrag> drag = s.drop_target->active_drag();
    // A drag that entered under an earlier binding must not pick a folder among the spots of the
    // page shown now.
    if (!drag || !is_snapshot_current(drag->snapshot))
        return std::nullopt;
    // Looked up by id on each call, so a window that is gone gives null and not a dangling
    // pointer.
    const uikit::Window* window = s.app->window_registry().find(s.window);
    if (window == nullptr)
        return std::nullopt;
    return folder_drop_spot_at(window->inspect(), *s.folder_spots, drag->position);
}

void WindowNativeInteractions::detach_native_interactions() {
    State& s = *state_;
    if (s.detached)
        return;
    // Set before the teardown, so that a nested call to detach returns at once and a rebind is
    // refused while the parts are being taken down.
    s.detached = true;
    // The list is moved out first, so the record already has no pending gestures while the
    // exchange is told about each of them.
    for (const PendingGesture& gesture : std::exchange(s.pending_gestures, {}))
        s.drags->end_gesture(gesture.gesture_id);
    s.drop_hover_owner();
    // The binding is cleared while the registration still exists; the incoming route is ended
    // next, and only then is the target unregistered.
    if (s.drop_target)
        clear_drop_target_binding(*s.drop_target);
    s.end_pending_incoming_route();
    if (s.drop_target)
        s.drop_target->unregister();
    if (s.dispatcher)
        s.dispatcher->detach();
    s.drop_target.reset();
    s.dispatcher.reset();
    // Drops the receivers without waiting for the preparation threads. A thread that finishes
    // later ignores the outcome of its send, so its result is simply lost.
    s.workers.clear();
    s.events.close();
    s.rejections.close();
}

const std::shared_ptr<const DropHost>& WindowNativeInteractions::host() const {
    return state_->native_host.host;
}

// Null after a detach, which start_native_item_drag turns into a refusal that also ends the
// claimed gesture.
std::shared_ptr<DragDispatcher> WindowNativeInteractions::dispatcher() const {
    return state_->dispatcher ? state_->dispatcher->dispatcher() : nullptr;
}

WindowHandle WindowNativeInteractions::window_handle() const {
    return state_->window_handle;
}

uikit::WindowId WindowNativeInteractions::window_id() const {
    return state_->window;
}

// Both entries must carry the same snapshot, since the poll pairs them by it. From here until the
// poll removes the gesture, active updates leave the dispatcher's binding alone.
void WindowNativeInteractions::add_outgoing_drag(PendingGesture gesture, DragWorker worker) {
    state_->pending_gestures.push_back(std::move(gesture));
    state_->workers.push_back(std::move(worker));
}

const std::vector<PendingGesture>& WindowNativeInteractions::pending_gestures() const {
    return state_->pending_gestures;
}

std::size_t WindowNativeInteractions::drag_worker_count() const {
    return state_->workers.size();
}

NativeEventSender WindowNativeInteractions::event_sender() const {
    return state_->event_sender;
}

NativePageKey WindowNativeInteractions::page_key() const {
    return *state_->page_key;
}

const std::shared_ptr<DragExchange>& WindowNativeInteractions::drag_exchange() const {
    return state_->drags;
}

// The record keeps ownership; the pointer is null after a detach and must not be kept beyond one.
DropTargetRegistration* WindowNativeInteractions::drop_target() const {
    return state_->drop_target.get();
}

// Tests what the process offers before it registers anything, then builds up in order: owner
// window, record, drop target, dispatcher, first binding, entry in the table.
Expected<std::shared_ptr<NativeInteractions>, std::string> attach_window_interactions(
    const NativeInteractionHost& native_host, uikit::Window& window, std::uint64_t generation,
    const NativePageKey& key, NativeInteractionOptions options) {
    const std::shared_ptr<const DropHost>& host = native_host.host;
    if (host->headless())
        return std::unexpected(std::string(kNativeInteractionsHeadlessText));
    if (!native_host.runtime)
        return std::unexpected(std::string(kNativeRuntimeUnavailableText));
    auto runtime = native_host.runtime();
    if (!runtime)
        return std::unexpected(std::move(runtime.error()));

    // The window's handle: the one the hover owner windows know it by, else its X window.
    WindowHandle handle = window.native().x11_window_id().value_or(0);
    if (native_host.hover_windows) {
        auto added = native_host.hover_windows->add_owner_window(window);
        if (!added)
            return std::unexpected(std::move(added.error()));
        handle = *added;
    }
    uikit::App& app = window.app();
    // Created before the registrations because their callbacks copy its senders and cells.
    auto record = std::make_shared<WindowNativeInteractions>(
        WindowNativeInteractions::Parts{native_host, *runtime, &app, window.id(), handle});
    WindowNativeInteractions::State& s = *record->state_;

    // The element under a drop point, as the window drew its last frame.
    FolderAtDropPoint folder_at = [app_ptr = &app, window_id = window.id(), spots = s.folder_spots](
                                      DropPoint point) -> std::optional<std::string> {
        uikit::Window* target = app_ptr->window_registry().find(window_id);
        if (target == nullptr || spots->empty())
            return std::nullopt;
        const float scale = target->scale_factor();
        // Written as a negation so that a scale that is not a number is refused along with zero
        // and negative ones.
        if (!(scale > 0))
            return std::nullopt;
        const uikit::Bounds frame = target->bounds();
        // From screen pixels to the window's own units: at scale 2, with the frame's origin at
        // (100, 50), the drop point (600, 400) becomes (300 - 100, 200 - 50) = (200, 150).
        const uikit::Point at{static_cast<float>(point.x) / scale - frame.origin.x,
                              static_cast<float>(point.y) / scale - frame.origin.y};
        return folder_drop_spot_at(target->inspect(), *spots, at);
    };
    DropTargetCallbacks callbacks;
    // The callbacks capture the parts they need and not the record. The record owns the
    // registration that holds them, so a shared reference back would form a cycle and keep the
    // destructor from running.
    callbacks.drop_handler =
        [context = NativeDropHandlerContext{s.event_sender, s.runtime, s.page_key, host, s.drags,
                                            std::move(folder_at)}](NativeDropRequest request) {
            return route_native_drop(context, std::move(request));
        };
    callbacks.drag_event_sink =
        [context = NativeDragEventContext{s.rejection_sender, s.event_sender,
                                          s.pending_incoming_route, host, s.page_key}](
            NativeDragEventKind kind, const BindingSnapshot& snapshot) {
            handle_native_drag_event(context, kind, snapshot);
        };
    callbacks.rejection_sink = [sender = s.rejection_sender](std::string text,
                                                             const BindingSnapshot& snapshot) {
        (void)sender.send(DropRejection{std::move(text), snapshot});
    };
    callbacks.log = host->log();
    callbacks.formats = std::move(options.drop_formats);
    auto target = register_native_drop_target(window, std::move(callbacks));
    // No explicit detach is needed: this function holds the only reference to the record, and its
    // destructor detaches.
    if (!target)
        return std::unexpected(std::move(target.error()));
    s.drop_target = std::move(*target);

    // The runner of the window's outgoing drags, on its UI thread.
    DragDispatchRunner runner = [app_ptr = &app, window_id = window.id(), drags = s.drags](
                                   OutgoingDragRequest request,
                                   const BindingSnapshot& snapshot) -> Expected<Json, std::string> {
        const auto& token = request.payload.internal_drag_token;
        if (token) {
            // Asked before the window is looked up, so a gesture that ended while the request was
            // on its way is refused with its own text.
            if (auto live = drags->ensure_gesture_live(*token); !live)
                return std::unexpected(std::move(live.error()));
        }
        uikit::Window* source = app_ptr->window_registry().find(window_id);
        if (source == nullptr)
            return std::unexpected(std::string(kDragWindowOwnershipText));
        // May live on the stack, although run_outgoing_drag keeps a reference to it in the drag's
        // data, because that call returns only when the drag is over.
        const GestureCheckpoint checkpoint(drags, token, snapshot);
        return run_outgoing_drag(*source, request.payload, checkpoint);
    };
    auto dispatcher =
        attach_drag_dispatcher(window, std::move(runner), std::move(options.dispatcher_desktop));
    if (!dispatcher) {
        // Takes back the drop target registered above, so that a failed attach leaves no
        // half-connected window.
        record->detach_native_interactions();
        return std::unexpected(std::move(dispatcher.error()));
    }
    s.dispatcher = std::move(*dispatcher);

    // The main window's pages run the host's outgoing drags; the last one attached wins.
    if (installs_host_runner(key.surface))
        host->install_drag_runner(dispatcher_outgoing_drag_runner(s.dispatcher->dispatcher()));

    // Nothing is bound yet, so this counts as a change and also registers the hover owner where
    // the process has a hover service.
    if (auto failed = record->update_native_interaction_page(generation, true, key)) {
        record->detach_native_interactions();
        return std::unexpected(std::move(*failed));
    }
    // Entered last, so an outgoing drag can only find a record whose attach succeeded. An earlier
    // entry of the same window is overwritten.
    attached_records(app).records[window.id()] = record;
    return std::shared_ptr<NativeInteractions>(record);
}

std::shared_ptr<WindowNativeInteractions> find_window_native_interactions(uikit::Window& window) {
    auto& records = attached_records(window.app()).records;
    const auto found = records.find(window.id());
    if (found == records.end())
        return nullptr;
    auto record = found->second.lock();
    // A record can outlive its detach while someone still holds it, so a successful lock alone
    // does not mean that it is usable.
    if (!record || !record->attached())
        return nullptr;
    return record;
}

}  // namespace qm
