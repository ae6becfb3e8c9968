#include "core/host/host_events.h"

#include <chrono>
#include <utility>

#include "core/host/hook_context.h"
#include "core/host/host_core.h"
#include "core/lan/context/lan_host_calls.h"
#include "core/model/change_payloads.h"

namespace qm {

namespace {

constexpr std::chrono::seconds kCaptureSuppression{1};

void append_event(std::vector<HostEvent>& events, std::string name, Json payload) {
    events.push_back(HostEvent{std::move(name), std::move(payload)});
}

class QueueLanEventSink final : public LanEventSink {
public:
    explicit QueueLanEventSink(std::shared_ptr<HostEventQueue> queue) : queue_(std::move(queue)) {}

    void emit(std::string name, Json payload) const override {
        push_host_event(*queue_, std::move(name), std::move(payload));
    }

private:
    std::shared_ptr<HostEventQueue> queue_;
};

}  // namespace

std::shared_ptr<const LanEventSink> queue_lan_event_sink(std::shared_ptr<HostEventQueue> queue) {
    return std::make_shared<const QueueLanEventSink>(std::move(queue));
}

void push_host_event(HostEventQueue& queue, std::string name, Json payload) {
    if (in_hook_callback()) {
        // A hook procedure must never wait: a busy queue costs this event, not the input.
        if (auto events = queue.try_lock()) {
            append_event(**events, std::move(name), std::move(payload));
        } else {
            return;
        }
    } else {
        append_event(*queue.lock(), std::move(name), std::move(payload));
    }
    // After the queue lock is released, so the woken publisher finds it free.
    queue.wake().notify();
}

void emit_host_event(Guarded<HostState>& state, std::string name, Json payload) {
    auto locked = state.lock();
    push_host_event(*locked->events, std::move(name), std::move(payload));
}

void emit_clip_changed(Guarded<HostState>& state, std::span<const ClipRecord> changed,
                       std::span<const std::string> removed_ids) {
    Json payload = build_clip_changed_payload(changed, removed_ids);
    emit_host_event(state, "clipChanged", std::move(payload));
}

void emit_favorites_changed(Guarded<HostState>& state, std::span<const std::string> upsert_ids,
                            std::span<const std::string> removed_ids) {
    Json payload = build_favorites_changed_payload(upsert_ids, removed_ids);
    emit_host_event(state, "favoritesChanged", std::move(payload));
}

std::vector<HostEvent> drain_host_events(HostState& state) {
    auto queued = state.events->lock();
    std::vector<HostEvent> drained;
    drained.reserve(queued->size());
    for (HostEvent& event : *queued) {
        drained.push_back(std::move(event));
    }
    queued->clear();  // keeps the queue's room for the next burst
    return drained;
}

void suppress_clipboard_capture(const HostCore& host) {
    {
        auto state = host.state->lock();
        const auto deadline = std::chrono::steady_clock::now() + kCaptureSuppression;
        *state->capture_suppressed_until->lock() = deadline;
    }
    host.services->clipboard->suppress_capture_until(kCaptureSuppression);
}

}  // namespace qm
