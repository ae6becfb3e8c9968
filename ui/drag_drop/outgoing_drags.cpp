#include "ui/drag_drop/outgoing_drags.h"

#include <pthread.h>

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/drop/interaction_channels.h"
#include "core/drop/native_binding.h"
#include "core/drop/native_interaction_types.h"
#include "core/drop/payload/drag_payload.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/drag_drop/drag_dispatcher.h"
#include "ui/drag_drop/window_native_interactions.h"

namespace qm {
namespace {

// The preparation thread's name, cut to the 15 bytes Linux keeps.
void name_prepare_thread() {
    const std::string name(kDragPrepareThreadName.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), name.c_str());
}

std::string drag_in_progress_text() {
    return process_ui_string(kDragInProgressChineseText, kDragInProgressEnglishText);
}

// What the preparation thread takes.
struct PrepareJob {
    Json request;
    std::shared_ptr<const DropHost> host;
    // The runner of the window's dispatcher, which runs this drag rather than the host's own.
    std::shared_ptr<OutgoingDragRunner> runner;
    std::shared_ptr<DragDispatcher> dispatcher;
    BindingSnapshot snapshot;
    OneResultSender<DragWorkerResult> result;
};

// How long a worker waits for the one before it, whose drag already returned, to finish.
constexpr std::chrono::seconds kPreparationTurnDeadline{10};

void run_outgoing_drag_prepare_worker(PrepareJob job) {
    DragWorkerResult result = std::unexpected(std::string(kRetiredPageText));
    {
        // The last gesture's worker may still be finishing after its drag returned.
        const auto turn = job.dispatcher->take_preparation_turn(kPreparationTurnDeadline);
        if (!turn.owns_lock()) {
            result = std::unexpected(std::string(kNativeDragBusyText));
        } else if (is_snapshot_current(job.snapshot)) {
            try {
                result = job.host->start_drag_out(job.request, job.runner);
            } catch (...) {
                result = std::unexpected(std::string(kDragPreparationFailedText));
            }
        }
    }
    job.dispatcher->clear_accepted_gesture(job.snapshot);
    (void)job.result.send(std::move(result));
}

}  // namespace

Expected<void, std::string> start_native_item_drag(WindowNativeInteractions& interactions,
                                                   const ContentDrag& drag) {
    // The window's hover preview gives way to the drag; the gesture is copied.
    interactions.cancel_owner_hover();
    ContentDrag copy = clone_drag_payload(drag);
    // One gesture with a system drag at a time in the whole process.
    const std::shared_ptr<DragExchange> drags = interactions.drag_exchange();
    if (!drags->claim(copy)) {
        return std::unexpected(drag_in_progress_text());
    }
    const std::string token = copy.gesture_id;
    const auto refuse = [&](std::string text) -> Expected<void, std::string> {
        drags->end_gesture(token);
        return std::unexpected(std::move(text));
    };
    const std::shared_ptr<DragDispatcher> dispatcher = interactions.dispatcher();
    if (!dispatcher) {
        return refuse(std::string(kDragDispatcherUnavailableText));
    }
    std::shared_ptr<const DropHost> host = interactions.host();
    std::shared_ptr<OutgoingDragRunner> runner = dispatcher_outgoing_drag_runner(dispatcher);
    Json request = Json::object();
    request["ids"] = copy.item_ids;
    request["sourceKind"] = copy.source.kind == DragSource::Kind::Favorite ? "favorite" : "history";
    request["internalDragToken"] = token;
    if (!dispatcher->passes_ownership_test()) {
        return refuse(std::string(kDragWindowOwnershipText));
    }
    auto snapshot = dispatcher->accept_gesture();
    if (!snapshot) {
        return refuse(std::move(snapshot.error()));
    }
    // The preparation runs on a thread of its own; its end comes back through the poll.
    auto [sender, receiver] = make_one_result_channel<DragWorkerResult>();
    try {
        std::thread thread([job = PrepareJob{std::move(request), std::move(host), std::move(runner),
                                             dispatcher, *snapshot, std::move(sender)}]() mutable {
            name_prepare_thread();
            run_outgoing_drag_prepare_worker(std::move(job));
        });
        thread.detach();
    } catch (const std::system_error& error) {
        dispatcher->clear_accepted_gesture(*snapshot);
        return refuse(error.what());
    }
    interactions.add_outgoing_drag(PendingGesture{*snapshot, token},
                                   DragWorker{*snapshot, std::move(receiver)});
    return {};
}

Expected<Json, std::string> run_outgoing_drag(uikit::Window& window, const DragPayload& payload,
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
    // The gesture is over once the desktop's drag loop returned: it ends now, and the drag's
    // state is cleaned up before the next input event, rather than at the window's next poll.
    // A row pressed and dragged out again right after the drop is then a new drag of its own
    // that the desktop gets, instead of one refused as still in progress.
    if (payload.internal_drag_token) {
        drag_exchange(window.app()).end_gesture(*payload.internal_drag_token);
        window.app().defer([](uikit::App& app) { poll_system_drag_pointer(app); });
    }
    if (!dropped) {
        return std::unexpected(std::move(dropped.error()));
    }
    // A drag that ended without a drop still reports a checkpoint that failed meanwhile; one
    // that a target took is done, even when taking it ended the gesture (a drop on one of the
    // program's own windows finishes the gesture it carries).
    if (*dropped == uikit::DropAction::None) {
        QM_TRY(checkpoint.check());
    }
    Json result = Json::object();
    result["dropped"] = *dropped != uikit::DropAction::None;
    return result;
}

Expected<SystemDragStart, std::string> NativeSystemItemDrags::start_native_item_drag(
    uikit::Window& window, const ContentDrag& drag) const {
    const std::shared_ptr<WindowNativeInteractions> interactions =
        find_window_native_interactions(window);
    if (!interactions) {
        // A window without its native side: the drag goes on inside the program.
        return std::unexpected(std::string(kSystemItemDragsUnavailableText));
    }
    QM_TRY(qm::start_native_item_drag(*interactions, drag));
    return SystemDragStart::Started;
}

namespace {

// Runs the loopback API's drags on the UI thread from the history window.
class RouteDragRunner final : public OutgoingDragRunner {
public:
    RouteDragRunner(uikit::App& app, uikit::AnyWindowHandle window)
        : poster_(app.poster()), window_(window), ui_thread_(std::this_thread::get_id()) {}

    Expected<Json, std::string> run(OutgoingDragRequest request) override {
        if (std::this_thread::get_id() == ui_thread_) {
            return std::unexpected(std::string(kDragOwnThreadText));
        }
        auto [sender, receiver] = make_one_result_channel<Expected<Json, std::string>>();
        auto task = [request = std::move(request), sender = std::move(sender),
                     window = window_](uikit::App& app) mutable {
            auto ran = window.update(app, [&](uikit::Window& source, uikit::App&) {
                return run_outgoing_drag(source, request.payload,
                                         *always_passing_drag_checkpoint());
            });
            (void)sender.send(
                ran ? std::move(*ran)
                    : Expected<Json, std::string>(std::unexpected(std::move(ran.error()))));
        };
        if (!poster_.post(std::move(task))) {
            return std::unexpected(std::string(kDragDispatcherClosedText));
        }
        auto answer = receiver.wait();
        if (!answer) {
            return std::unexpected(std::string(kDragDispatcherClosedText));
        }
        return std::move(*answer);
    }

private:
    uikit::Poster poster_;
    uikit::AnyWindowHandle window_;
    std::thread::id ui_thread_;
};

}  // namespace

std::shared_ptr<OutgoingDragRunner> make_route_drag_runner(uikit::App& app, uikit::AnyWindowHandle window) {
    return std::make_shared<RouteDragRunner>(app, window);
}

}  // namespace qm
