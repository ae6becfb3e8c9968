#include "core/runtime/service/host_event_bridge.h"

#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"

namespace qm::runtime {

EventTextSender create_host_event_channel() {
    return make_broadcast_channel<std::string>(kEventChannelCapacity);
}

UiEventSender create_ui_event_channel() {
    return make_broadcast_channel<UiEvent>(kEventChannelCapacity);
}

std::string write_event_text(std::string_view type, std::string_view event_name,
                             const Json& payload) {
    std::string text;
    text.reserve(128);
    JsonWriter writer(text);
    writer.begin_object()
        .key("type")
        .string(type)
        .key("eventName")
        .string(event_name)
        .key("data")
        .value(payload)
        .end_object();
    return text;
}

void broadcast_host_event(const EventTextSender& sender, std::string_view type,
                          std::string_view event_name, const Json& payload) {
    sender.send(write_event_text(type, event_name, payload));
}

void publish_host_events(const ApiServerState& state) {
    const std::shared_ptr<HostEventQueue> queue = state.host.state->lock()->events;
    // The tick, the wake-driven publisher and the request handlers publish at the same time;
    // holding the publishing lock from the drain to the last send keeps a batch drained later
    // from overtaking one drained earlier, and lets a handler that returns from here know that
    // every event its host call queued has been sent.
    const std::unique_lock publishing = queue->publishing();
    std::vector<HostEvent> events;
    {
        auto locked = state.host.state->lock();
        events = drain_host_events(*locked);
    }
    for (const HostEvent& event : events) {
        broadcast_host_event(state.events, "event", event.name, event.payload);
    }
}

namespace {

// The UI event of one event text; none for a text that is not an object with a string
// "eventName".
std::optional<UiEvent> ui_event_of(std::string_view text) {
    auto parsed = parse_json(text, DuplicateKeys::KeepLast);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const auto name = parsed->find("eventName");
    if (name == parsed->end() || !name->is_string()) {
        return std::nullopt;
    }
    const auto data = parsed->find("data");
    return UiEvent{name->get<std::string>(), data == parsed->end() ? Json(nullptr) : *data};
}

}  // namespace

boost::asio::awaitable<void> run_event_bridge(EventTextReceiver receiver, UiEventSender ui_sender) {
    for (;;) {
        RecvResult<std::string> next = co_await receiver.recv();
        if (const auto* text = std::get_if<std::string>(&next)) {
            if (auto event = ui_event_of(*text)) {
                ui_sender.send(std::move(*event));
            }
        } else if (const auto* lagged = std::get_if<Lagged>(&next)) {
            Json data = Json::object();
            data["lagged"] = lagged->missed;
            ui_sender.send(UiEvent{"nativeRefreshRequired", std::move(data)});
        } else {
            co_return;
        }
    }
}

}  // namespace qm::runtime
