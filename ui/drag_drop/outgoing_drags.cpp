#include "ui/drag_drop/outgoing_drags.h"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/drop/drag_payload.h"
#include "core/drop/interaction_channels.h"
#include "core/drop/native_binding.h"
#include "core/drop/native_interaction_types.h"
#include "core/drop/service/drag_out.h"
#include "ui/drag_drop/ole_dispatcher.h"
#include "ui/drag_drop/window_native_interactions.h"

namespace qm {

namespace {
constexpr std::string_view kOutgoingNotBuilt =
    "Dragging items to other applications is not built yet.";
}

Expected<void, std::string> start_native_item_drag(WindowNativeInteractions&, const ContentDrag&) {
    return std::unexpected(std::string(kOutgoingNotBuilt));
}

HostCore clone_host_with_ole_runner(const HostCore& host, std::shared_ptr<OleRunner> runner) {
    HostCore copy = clone_host_handle(host);
    copy.ole_runner = std::make_shared<OleRunnerSlot>(std::move(runner));
    return copy;
}

Expected<Json, std::string> run_ole_drag_drop(uikit::Window& window, const DragPayload& payload,
                                              const DragCheckpoint& checkpoint) {
    // Only a process with windows gets here: a headless one has no window to drag from.
    QM_TRY(checkpoint.check());
    if (!drag_payload_offers_anything(payload)) {
        return std::unexpected(std::string(kNoTransferableFormatsText));
    }
    QM_TRY(checkpoint.check());
    uikit::SystemDragData data;
    for (DragMimeFormat& format : drag_mime_formats(payload)) {
        data.formats.push_back({std::move(format.mime_type), std::move(format.bytes)});
    }
    data.still_wanted = [&checkpoint]() -> std::optional<std::string> {
        auto passed = checkpoint.check();
        if (!passed) {
            return std::move(passed.error());
        }
        return std::nullopt;
    };
    auto dropped = window.start_system_drag(data);
    if (!dropped) {
        return std::unexpected(std::move(dropped.error()));
    }
    QM_TRY(checkpoint.check());
    Json result = Json::object();
    result["dropped"] = *dropped != uikit::DropAction::None;
    return result;
}

Expected<SystemDragStart, std::string> NativeSystemItemDrags::start_native_item_drag(
    uikit::Window&, const ContentDrag&) const {
    return std::unexpected(std::string(kOutgoingNotBuilt));
}

namespace {

// Runs the loopback API's drags on the UI thread from the history window.
class RouteDragRunner final : public OleRunner {
public:
    RouteDragRunner(uikit::App& app, uikit::AnyWindowHandle window)
        : poster_(app.poster()), window_(window), ui_thread_(std::this_thread::get_id()) {}

    Expected<Json, std::string> run(OleDragRequest request) override {
        if (std::this_thread::get_id() == ui_thread_) {
            return std::unexpected(std::string(kOleOwnThreadText));
        }
        auto [sender, receiver] = make_one_result_channel<Expected<Json, std::string>>();
        auto task = [request = std::move(request), sender = std::move(sender),
                     window = window_](uikit::App& app) mutable {
            auto ran = window.update(app, [&](uikit::Window& source, uikit::App&) {
                return run_ole_drag_drop(source, request.payload,
                                         *always_passing_drag_checkpoint());
            });
            (void)sender.send(
                ran ? std::move(*ran)
                    : Expected<Json, std::string>(std::unexpected(std::move(ran.error()))));
        };
        if (!poster_.post(std::move(task))) {
            return std::unexpected(std::string(kOleDispatcherClosedText));
        }
        auto answer = receiver.wait();
        if (!answer) {
            return std::unexpected(std::string(kOleDispatcherClosedText));
        }
        return std::move(*answer);
    }

private:
    uikit::Poster poster_;
    uikit::AnyWindowHandle window_;
    std::thread::id ui_thread_;
};

}  // namespace

std::shared_ptr<OleRunner> make_route_drag_runner(uikit::App& app, uikit::AnyWindowHandle window) {
    return std::make_shared<RouteDragRunner>(app, window);
}

}  // namespace qm
