#include "ui/drag_drop/drop_target.h"

#include <spdlog/logger.h>

#include <set>
#include <thread>
#include <utility>

#include "ui/drag_drop/drop_decoders.h"
#include "ui/drag_drop/drop_formats.h"
#include "ui/drag_drop/drag_dispatcher.h"
#include "uikit/native_window.h"

namespace qm {

namespace {

// The windows of the App that carry one of our drop targets (UI thread only).
struct AttachedDropTargets {
    std::set<uikit::WindowId> windows;
};

AttachedDropTargets& attached_drop_targets(uikit::App& app) {
    if (!app.has_global<AttachedDropTargets>())
        app.set_global(AttachedDropTargets{});
    return app.global<AttachedDropTargets>();
}

}  // namespace

namespace detail {

struct DropTargetState {
    std::shared_ptr<NativeBinding> binding;
    DropTargetCallbacks callbacks;
    // The active-drag cell; a drop in progress holds a further reference to its drag.
    std::shared_ptr<ActiveDrag> active;
    // Raised at the start of every enter and every leave.
    std::uint64_t epoch = 0;
    uikit::App* app = nullptr;
    uikit::WindowId window_id = 0;
    // The window while it exists.
    uikit::Window* window = nullptr;
    // Identifies the target this state installed on the window.
    std::shared_ptr<const int> identity = std::make_shared<const int>(0);

    void end_active_drag() {
        auto drag = std::exchange(active, nullptr);
        // What the window marked under the pointer goes with the drag.
        if (drag && window != nullptr)
            window->refresh();
        if (drag && callbacks.drag_event_sink)
            callbacks.drag_event_sink(NativeDragEventKind::Left, drag->snapshot);
    }
    bool is_active_drag(const std::shared_ptr<ActiveDrag>& drag) const {
        return drag && is_snapshot_current(drag->snapshot) && active == drag;
    }
    void end_drag_if_active(const std::shared_ptr<ActiveDrag>& drag) {
        if (drag && active == drag)
            end_active_drag();
    }

    uikit::DropAction enter(const uikit::DropDataReader& data, const uikit::NativeDragState& drag) {
        const std::uint64_t entered_epoch = ++epoch;
        auto issued = issue_binding_snapshot(binding);
        end_active_drag();
        if (!issued || !drag.allowed.copy)
            return uikit::DropAction::None;
        const BindingSnapshot snapshot = *issued;
        const auto still_this_drag = [&] {
            return epoch == entered_epoch && is_snapshot_current(snapshot);
        };
        if (!still_this_drag() || window == nullptr || !window->is_visible())
            return uikit::DropAction::None;
        if (!callbacks.formats.probe || callbacks.formats.probe(data.offered_formats()).empty() ||
            !still_this_drag())
            return uikit::DropAction::None;
        auto taken =
            std::make_shared<ActiveDrag>(ActiveDrag{snapshot, drag.drag_id, drag.position});
        active = taken;
        if (callbacks.drag_event_sink)
            callbacks.drag_event_sink(NativeDragEventKind::Entered, snapshot);
        if (epoch == entered_epoch && is_active_drag(taken))
            return uikit::DropAction::Copy;
        return uikit::DropAction::None;
    }

    uikit::DropAction over(const uikit::NativeDragState& drag) {
        if (active && active->position != drag.position) {
            active->position = drag.position;
            if (window != nullptr)
                window->refresh();
        }
        if (active && is_snapshot_current(active->snapshot) && drag.allowed.copy)
            return uikit::DropAction::Copy;
        return uikit::DropAction::None;
    }

    void leave() {
        ++epoch;
        end_active_drag();
    }

    // The reading and handing over of a drop whose drag is the active one: none when the drop
    // was taken or nothing was done, else the refusal.
    std::optional<std::string> read_native_drop(uikit::DropDataReader& data,
                                                const uikit::NativeDragState& drag,
                                                const std::shared_ptr<ActiveDrag>& taken,
                                                uikit::DropAction& effect) {
        if (!drag.allowed.copy)
            return std::nullopt;
        if (!is_snapshot_current(taken->snapshot))
            return std::string(kRetiredPageText);
        if (!callbacks.formats.read)
            return std::string(kNoTransferableContentText);
        auto record = callbacks.formats.read(data);
        if (!record)
            return std::move(record.error());
        if (!is_snapshot_current(taken->snapshot))
            return std::string(kRetiredPageText);
        if (active != taken)
            return std::string(kDragSourceChangedText);
        NativeDropRequest request{std::move(*record), taken->snapshot,
                                  DropPoint{drag.screen_x, drag.screen_y}, drag.modifiers.control,
                                  drag.source_window};
        if (!callbacks.drop_handler)
            return std::string(kRetiredPageText);
        if (auto handled = callbacks.drop_handler(std::move(request)); !handled)
            return std::move(handled.error());
        effect = uikit::DropAction::Copy;
        return std::nullopt;
    }

    uikit::DropAction drop(uikit::DropDataReader& data, const uikit::NativeDragState& drag) {
        uikit::DropAction effect = uikit::DropAction::None;
        const std::shared_ptr<ActiveDrag> taken = active;
        if (!taken)
            return effect;
        // Only the drag that entered, while its page is still the one it entered.
        if (!is_snapshot_current(taken->snapshot) || active != taken ||
            drag.drag_id != taken->identity)
            return effect;
        auto refused = read_native_drop(data, drag, taken, effect);
        const bool still_active = is_active_drag(taken);
        end_drag_if_active(taken);
        if (refused) {
            if (callbacks.log)
                callbacks.log->warn("Native drop rejected error={}", *refused);
            if (still_active && is_snapshot_current(taken->snapshot) && callbacks.rejection_sink)
                callbacks.rejection_sink(std::move(*refused), taken->snapshot);
        }
        return effect;
    }

    // The window was hidden, or it goes away.
    void window_hidden() {
        retire_binding(*binding);
        end_active_drag();
    }
    void window_destroyed() {
        window_hidden();
        if (window != nullptr)
            attached_drop_targets(*app).windows.erase(window_id);
        window = nullptr;
    }
};

}  // namespace detail

DropFormatReading accepted_drop_format_reading() {
    return DropFormatReading{
        [](const std::vector<std::string>& offered) { return probe_drop_formats(offered); },
        [](uikit::DropDataReader& data) -> Expected<NativeDropRecord, std::string> {
            QM_ASSIGN_OR_RETURN(NativeDropRecord record, read_native_drop_record(data));
            QM_TRY(settle_native_drop_record(record));
            return record;
        }};
}

DropTargetRegistration::DropTargetRegistration(std::shared_ptr<detail::DropTargetState> state,
                                               std::optional<uikit::NativeDropTarget> previous,
                                               uikit::Subscription window_changes)
    : state_(std::move(state)),
      previous_(std::move(previous)),
      window_changes_(std::move(window_changes)) {}

DropTargetRegistration::~DropTargetRegistration() {
    unregister();
}

const std::shared_ptr<NativeBinding>& DropTargetRegistration::binding() const {
    return state_->binding;
}

std::optional<ActiveDrag> DropTargetRegistration::active_drag() const {
    if (!state_->active)
        return std::nullopt;
    return *state_->active;
}

void DropTargetRegistration::unregister() {
    if (unregistered_)
        return;
    unregistered_ = true;
    clear_drop_target_binding(*this);
    window_changes_ = uikit::Subscription();
    if (uikit::Window* window = state_->window) {
        // Only our own target is taken off; one installed by someone else meanwhile stays.
        const auto& current = window->native_drop_target();
        if (current && current->owner == state_->identity)
            window->set_native_drop_target(std::move(previous_));
        attached_drop_targets(*state_->app).windows.erase(state_->window_id);
        state_->window = nullptr;
    }
    previous_.reset();
}

Expected<std::unique_ptr<DropTargetRegistration>, std::string> register_native_drop_target(
    uikit::Window& window, DropTargetCallbacks callbacks) {
    uikit::App& app = window.app();
    if (!app.is_ui_thread())
        return std::unexpected(std::string(kDragWindowOwnershipText));
    auto& attached = attached_drop_targets(app);
    if (attached.windows.contains(window.id()))
        return std::unexpected(std::string(kDropTargetAlreadyAttachedText));
    auto state = std::make_shared<detail::DropTargetState>();
    state->binding = make_native_binding(window.native().x11_window_id().value_or(0));
    state->callbacks = std::move(callbacks);
    state->app = &app;
    state->window_id = window.id();
    state->window = &window;

    std::weak_ptr<detail::DropTargetState> weak = state;
    uikit::NativeDropTarget target;
    target.owner = state->identity;
    target.enter = [weak](const uikit::DropDataReader& data, const uikit::NativeDragState& drag) {
        const auto self = weak.lock();
        return self ? self->enter(data, drag) : uikit::DropAction::None;
    };
    target.over = [weak](const uikit::NativeDragState& drag) {
        const auto self = weak.lock();
        return self ? self->over(drag) : uikit::DropAction::None;
    };
    target.leave = [weak] {
        if (const auto self = weak.lock())
            self->leave();
    };
    target.drop = [weak](uikit::DropDataReader& data, const uikit::NativeDragState& drag) {
        const auto self = weak.lock();
        return self ? self->drop(data, drag) : uikit::DropAction::None;
    };
    auto changes =
        window.observe_window_changes([weak](uikit::WindowChange change, uikit::Window&) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (change == uikit::WindowChange::Hidden)
                self->window_hidden();
            else if (change == uikit::WindowChange::Destroyed)
                self->window_destroyed();
        });
    std::optional<uikit::NativeDropTarget> previous = window.native_drop_target();
    window.set_native_drop_target(std::move(target));
    attached.windows.insert(window.id());
    return std::make_unique<DropTargetRegistration>(std::move(state), std::move(previous),
                                                    std::move(changes));
}

void unregister_native_drop_target(DropTargetRegistration& registration) {
    registration.unregister();
}

void set_drop_target_binding(DropTargetRegistration& registration,
                             std::uint64_t presentation_generation, bool active) {
    auto& state = *registration.state_;
    set_binding(*state.binding, presentation_generation, active);
    if (state.active && !is_snapshot_current(state.active->snapshot))
        state.end_active_drag();
}

void clear_drop_target_binding(DropTargetRegistration& registration) {
    auto& state = *registration.state_;
    retire_binding(*state.binding);
    state.end_active_drag();
}

}  // namespace qm
