#include "ui/drag_drop/drag_dispatcher.h"

#include <set>
#include <utility>

#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm {

namespace {

// The windows of the App that carry a dispatcher (UI thread only).
struct AttachedDispatchers {
    std::set<uikit::WindowId> windows;
};

AttachedDispatchers& attached_dispatchers(uikit::App& app) {
    if (!app.has_global<AttachedDispatchers>())
        app.set_global(AttachedDispatchers{});
    return app.global<AttachedDispatchers>();
}

Expected<Json, std::string> refusal(std::string_view text) {
    return std::unexpected(std::string(text));
}

class DispatcherOutgoingDragRunner final : public OutgoingDragRunner {
public:
    explicit DispatcherOutgoingDragRunner(std::shared_ptr<DragDispatcher> dispatcher)
        : dispatcher_(std::move(dispatcher)) {}
    Expected<Json, std::string> run(OutgoingDragRequest request) override {
        return run_on_drag_dispatcher(*dispatcher_, std::move(request));
    }

private:
    std::shared_ptr<DragDispatcher> dispatcher_;
};

}  // namespace

DragDispatcher::DragDispatcher(std::shared_ptr<NativeBinding> binding, DragDispatchRunner runner,
                             DragDispatcherDesktop desktop, uikit::Window& window)
    : binding_(std::move(binding)),
      runner_(std::move(runner)),
      desktop_(std::move(desktop)),
      app_(&window.app()),
      poster_(window.app().poster()),
      window_(window.id()),
      window_ptr_(&window),
      ui_thread_(std::this_thread::get_id()) {
    if (!desktop_.left_button_down)
        desktop_.left_button_down = [] { return uikit::left_button_held_now(); };
}

Expected<Json, std::string> DragDispatcher::run(OutgoingDragRequest request) {
    if (std::this_thread::get_id() == ui_thread_)
        return refusal(kDragOwnThreadText);
    auto [reply, answer] = make_one_result_channel<Expected<Json, std::string>>();
    {
        std::lock_guard lock(mutex_);
        if (retired_ || pending_)
            return refusal(kDragDispatcherUnavailableText);
        if (!accepted_gesture_)
            return refusal(kDragNoGestureText);
        if (!is_snapshot_current(*accepted_gesture_))
            return refusal(kRetiredPageText);
        pending_.emplace(Pending{std::move(request), std::move(reply), *accepted_gesture_});
        auto task = [weak = weak_from_this()](uikit::App&) {
            if (const auto dispatcher = weak.lock())
                dispatcher->dispatch_pending();
        };
        if (!poster_.post(std::move(task))) {
            // Nothing will take the request: it leaves the slot again.
            pending_.reset();
            return refusal(kDragPostFailedText);
        }
    }
    auto answered = answer.wait();
    if (!answered)
        return refusal(kDragDispatcherClosedText);
    return std::move(*answered);
}

std::optional<DragDispatcher::Pending> DragDispatcher::take_pending() {
    std::lock_guard lock(mutex_);
    if (pending_ && accepted_gesture_ && pending_->snapshot == *accepted_gesture_)
        accepted_gesture_dispatched_ = true;
    return std::exchange(pending_, std::nullopt);
}

bool DragDispatcher::passes_ownership_test() const {
    return std::this_thread::get_id() == ui_thread_ && window_ptr_ != nullptr;
}

void DragDispatcher::window_destroyed() {
    retire();
    if (window_ptr_ != nullptr)
        attached_dispatchers(*app_).windows.erase(window_);
    window_ptr_ = nullptr;
}

void DragDispatcher::dispatch_pending() {
    auto pending = take_pending();
    if (!pending)
        return;
    Expected<Json, std::string> answer = refusal(kDragGestureEndedText);
    if (!passes_ownership_test()) {
        answer = refusal(kDragWindowOwnershipText);
    } else if (!is_snapshot_current(pending->snapshot)) {
        answer = refusal(kRetiredPageText);
    } else {
        if (window_ptr_->is_visible() && desktop_.left_button_down())
            answer = runner_(std::move(pending->request), pending->snapshot);
    }
    (void)pending->reply.send(std::move(answer));
}

Expected<BindingSnapshot, std::string> DragDispatcher::accept_gesture() {
    std::lock_guard lock(mutex_);
    if (retired_ || (accepted_gesture_ && !accepted_gesture_dispatched_) || pending_)
        return std::unexpected(std::string(kNativeDragBusyText));
    auto snapshot = issue_binding_snapshot(binding_);
    if (!snapshot)
        return std::unexpected(std::move(snapshot.error()));
    accepted_gesture_ = *snapshot;
    accepted_gesture_dispatched_ = false;
    return *snapshot;
}

void DragDispatcher::clear_accepted_gesture() {
    std::lock_guard lock(mutex_);
    accepted_gesture_.reset();
}

void DragDispatcher::clear_accepted_gesture(const BindingSnapshot& gesture) {
    std::lock_guard lock(mutex_);
    if (accepted_gesture_ && *accepted_gesture_ == gesture)
        accepted_gesture_.reset();
}

std::unique_lock<std::timed_mutex> DragDispatcher::take_preparation_turn(
    std::chrono::milliseconds deadline) {
    std::unique_lock<std::timed_mutex> turn(preparation_turn_, std::defer_lock);
    (void)turn.try_lock_for(deadline);
    return turn;
}

void DragDispatcher::set_binding(std::uint64_t presentation_generation, bool active) {
    qm::set_binding(*binding_, presentation_generation, active);
    std::optional<Pending> stale;
    {
        std::lock_guard lock(mutex_);
        if (pending_ && !is_snapshot_current(pending_->snapshot))
            stale = std::exchange(pending_, std::nullopt);
    }
    if (stale)
        (void)stale->reply.send(refusal(kDragRetiredDestinationText));
}

void DragDispatcher::window_hidden() {
    retire_binding(*binding_);
    if (auto pending = take_pending())
        (void)pending->reply.send(refusal(kDragRetiredDestinationText));
}

void DragDispatcher::retire() {
    retire_binding(*binding_);
    std::optional<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        retired_ = true;
        accepted_gesture_.reset();
        pending = std::exchange(pending_, std::nullopt);
    }
    if (pending)
        (void)pending->reply.send(refusal(kDragWindowRetiredText));
}

bool DragDispatcher::has_pending_request() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value();
}

bool DragDispatcher::retired() const {
    std::lock_guard lock(mutex_);
    return retired_;
}

DragDispatcherRegistration::DragDispatcherRegistration(std::shared_ptr<DragDispatcher> dispatcher,
                                                     uikit::Subscription window_changes)
    : dispatcher_(std::move(dispatcher)), window_changes_(std::move(window_changes)) {}

DragDispatcherRegistration::~DragDispatcherRegistration() {
    detach();
}

void DragDispatcherRegistration::detach() {
    if (detached_)
        return;
    detached_ = true;
    // A window that went away already took the dispatcher off.
    dispatcher_->window_destroyed();
    window_changes_ = uikit::Subscription();
}

Expected<std::unique_ptr<DragDispatcherRegistration>, std::string> attach_drag_dispatcher(
    uikit::Window& window, DragDispatchRunner runner, DragDispatcherDesktop desktop) {
    uikit::App& app = window.app();
    if (!app.is_ui_thread())
        return std::unexpected(std::string(kDragWindowOwnershipText));
    auto& attached = attached_dispatchers(app);
    if (attached.windows.contains(window.id()))
        return std::unexpected(std::string(kDragDispatcherAlreadyAttachedText));
    const WindowHandle handle = window.native().x11_window_id().value_or(0);
    auto dispatcher = std::make_shared<DragDispatcher>(
        make_native_binding(handle), std::move(runner), std::move(desktop), window);
    // The window's hiding retires the binding; its destruction retires the dispatcher.
    auto changes = window.observe_window_changes([weak = std::weak_ptr<DragDispatcher>(dispatcher)](
                                                     uikit::WindowChange change, uikit::Window&) {
        const auto target = weak.lock();
        if (!target)
            return;
        if (change == uikit::WindowChange::Hidden)
            target->window_hidden();
        else if (change == uikit::WindowChange::Destroyed)
            target->window_destroyed();
    });
    attached.windows.insert(window.id());
    return std::make_unique<DragDispatcherRegistration>(std::move(dispatcher), std::move(changes));
}

Expected<Json, std::string> run_on_drag_dispatcher(DragDispatcher& dispatcher,
                                                  OutgoingDragRequest request) {
    return dispatcher.run(std::move(request));
}

void set_dispatcher_binding(DragDispatcher& dispatcher, std::uint64_t presentation_generation,
                            bool active) {
    dispatcher.set_binding(presentation_generation, active);
}

void retire_drag_dispatcher(DragDispatcher& dispatcher) {
    dispatcher.retire();
}

void detach_drag_dispatcher(DragDispatcherRegistration& registration) {
    registration.detach();
}

std::shared_ptr<OutgoingDragRunner> dispatcher_outgoing_drag_runner(std::shared_ptr<DragDispatcher> dispatcher) {
    return std::make_shared<DispatcherOutgoingDragRunner>(std::move(dispatcher));
}

}  // namespace qm
