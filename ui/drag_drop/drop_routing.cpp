/*
 * Decides where a drop on a window goes and queues the work. A drop carrying an internal token
 * becomes a favorites request checked against the live drag's route; any other drop becomes an
 * import with a folder resolved from the page or the pointer. Both paths check first, then take a
 * write ticket, then post a job to the blocking pool, and once a ticket is held every exit has to
 * finish it. Enter and leave events separately keep the host's incoming drop in step through a
 * shared cell, and the folder helpers turn a pointer position or page id into a target.
 */
#include "ui/drag_drop/drop_routing.h"

#include <memory>
#include <utility>

#include "core/drop/accepted_drop_writes.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/util/text.h"
#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/drag_drop/drop_import_worker.h"
#include "ui/drag_drop/native_runtime.h"

namespace qm {
namespace {

std::unexpected<std::string> refuse(std::string_view text) {
    return std::unexpected(std::string(text));
}

std::string no_drop_location_text(const DropHost& host) {
    return host.ui_language_is_chinese() ? "没有有效的收藏投放位置"
                                         : "No valid favorite drop location";
}

std::string drop_location_changed_text(const DropHost& host) {
    return host.ui_language_is_chinese() ? "投放位置已改变，请重新拖动"
                                         : "The drop location changed; drag again";
}

// A job whose post failed: its ticket is finished with the failure (the drop is refused, but
// the quit's report still tells of it) and nothing else happens.
template <class Job>
void fail_unposted(Job& job, const std::string& error) {
    finish_accepted_drop_write(std::move(job.ticket), std::unexpected(error));
}

Expected<void, std::string> route_external_drop(const NativeDropHandlerContext& context,
                                                NativeDropRequest request) {
    const NativePageKey page = context.page_key ? *context.page_key : NativePageKey{};
    const std::optional<DropRouteKind> kind = drop_route_kind(page.surface);
    if (!kind) {
        return refuse(kUnsupportedDropSourceText);
    }
    if (!is_snapshot_current(request.snapshot)) {
        return refuse(kRetiredPageText);
    }
    // The page's own folder is resolved first, so a page id that is refused here ends the drop
    // even when a folder row lies under the pointer.
    QM_ASSIGN_OR_RETURN(std::optional<std::string> folder,
                        resolve_drop_target_folder(*kind, page.page_id));
    // A folder row or tile under the pointer takes the drop rather than the folder shown.
    if (*kind != DropRouteKind::History && context.folder_at) {
        if (std::optional<std::string> spot = context.folder_at(request.point)) {
            // The detached-favorites entry lists what lies outside every folder; it is not a
            // folder a drop can go into, and the folder shown is not what the pointer was over.
            if (*spot == kDetachedOrphansFolderId) {
                return std::unexpected(no_drop_location_text(*context.host));
            }
            // The spot passes the same rules as a page id, so a spot of "root" is refused too.
            // When folder_at finds nothing, the page's folder stays the target.
            QM_ASSIGN_OR_RETURN(folder, resolve_drop_target_folder(*kind, spot));
        }
    }

    DropRoute route;
    route.kind = *kind;
    route.target_folder = std::move(folder);
    route.scope = page.scope;
    route.window = request.snapshot.window();
    route.snapshot = request.snapshot;
    route.point = request.point;
    route.source_window = request.source_window;
    // Takes the route by reference and writes the host's session values into it, so it has to run
    // before the route is moved into the job.
    QM_TRY(context.host->admit_external_drop(route));
    QM_TRY(check_drop_snapshot_current(route));
    // Taken after the last check that can refuse, so the early returns above have no ticket to
    // finish. From here on, either the job or fail_unposted finishes it.
    QM_ASSIGN_OR_RETURN(AcceptedWriteTicket ticket, begin_accepted_drop_write());

    NativeDropImportJob job{.record = std::move(request.record),
                            .route = std::move(route),
                            .ticket = std::move(ticket),
                            .events = context.events,
                            .host = context.host,
                            .services = context.host->capture_services()};
    // Kept aside so that a refused post can still finish the ticket.
    auto shared = std::make_shared<NativeDropImportJob>(std::move(job));
    if (!context.runtime) {
        fail_unposted(*shared, std::string(kNativeRuntimeUnavailableText));
        return refuse(kNativeRuntimeUnavailableText);
    }
    // std::function needs a copyable callable, which the shared pointer provides whatever the job
    // holds. Running it moves the job out, so it is good for one run.
    std::function<void()> run = [shared] { run_native_drop_import(std::move(*shared)); };
    if (auto posted = context.runtime->post_blocking(std::move(run)); !posted) {
        fail_unposted(*shared, posted.error());
        return std::unexpected(std::move(posted.error()));
    }
    return {};
}

// The body of an accepted internal drop, on the blocking pool.
struct InternalDropJob {
    std::shared_ptr<const DropHost> host;
    Json request;
    AcceptedWriteTicket ticket;
    NativeEventSender events;
};

void apply_internal_drop(InternalDropJob job) {
    Expected<void, std::string> outcome;
    if (auto applied = job.host->apply_favorite_drag(job.request); !applied) {
        outcome = std::unexpected(std::move(applied.error()));
    }
    // The outcome is copied into the ticket here because the event below takes it by move.
    finish_accepted_drop_write(std::move(job.ticket), outcome);
    (void)job.events.send(native_events::DragApplied{std::move(outcome)});
}

Expected<void, std::string> route_internal_drop(const NativeDropHandlerContext& context,
                                                NativeDropRequest request) {
    if (!is_snapshot_current(request.snapshot)) {
        return refuse(kRetiredPageText);
    }
    // Refers into the request, which therefore has to stay unmoved for as long as the token is
    // used. The caller has already checked that a token is present.
    const std::string& token = *request.record.internal_token;
    // Still the system drag's gesture, live or taken by a drop that accepted it; which window
    // took it shows below, in the route table entry.
    QM_TRY(check_native_drop_request(
        *context.drags, NativeDropGestureCheck{.gesture_id = token, .page_current = true}));

    const std::optional<WindowDropRoute> entry = context.drags->route(request.snapshot.window());
    // Stricter than the check above: this window's own route entry has to carry items, belong to
    // the same gesture and still be live. A gesture already finished elsewhere stops here.
    if (!entry || entry->drag.item_ids.empty() || entry->drag.gesture_id != token ||
        !entry->drag.gesture || entry->drag.gesture->finished() != DragFinish::Live) {
        return std::unexpected(no_drop_location_text(*context.host));
    }
    const platform::PixelRect& rect = entry->screen_rect;
    const DropPoint point = request.point;
    // Left and top edges count as inside, right and bottom as outside: with left 100 and right
    // 200, x = 100 is accepted and x = 200 is refused.
    if (!(rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
          point.y < rect.bottom)) {
        return std::unexpected(drop_location_changed_text(*context.host));
    }
    Json drag_request = build_drag_request(entry->drag, entry->target, request.control);
    // Taken before the gesture is finished: if no ticket is given, the return leaves the gesture
    // live instead of marking it dropped with nothing written.
    QM_ASSIGN_OR_RETURN(AcceptedWriteTicket ticket, begin_accepted_drop_write());

    // The gesture is accepted once, by whichever window wins; winning also releases its host
    // marks.
    DragGesture* gesture = entry->drag.gesture.get();
    // A false result means something else finished the gesture after the live check above, so the
    // ticket just taken is closed with the refusal.
    if (!finish_drag_gesture(gesture, DragFinish::Dropped)) {
        finish_accepted_drop_write(std::move(ticket), refuse(kInternalDropTakenText));
        return refuse(kInternalDropTakenText);
    }
    gesture->system_drop_accepted.store(1);

    auto shared = std::make_shared<InternalDropJob>(InternalDropJob{
        .host = context.host,
        .request = std::move(drag_request),
        .ticket = std::move(ticket),
        .events = context.events,
    });
    if (!context.runtime) {
        fail_unposted(*shared, std::string(kNativeRuntimeUnavailableText));
        return refuse(kNativeRuntimeUnavailableText);
    }
    std::function<void()> run = [shared] { apply_internal_drop(std::move(*shared)); };
    if (auto posted = context.runtime->post_blocking(std::move(run)); !posted) {
        fail_unposted(*shared, posted.error());
        return std::unexpected(std::move(posted.error()));
    }
    return {};
}

// Takes the cell's entry out and closes its incoming drop on the host (which keeps a newer one).
void end_pending_route(const NativeDragEventContext& context) {
    if (!context.pending_incoming_route || !*context.pending_incoming_route) {
        return;
    }
    // Copied out first, because the reset destroys the entry that holds it.
    const std::uint64_t sequence = (*context.pending_incoming_route)->sequence;
    context.pending_incoming_route->reset();
    (void)context.host->end_incoming_drop(sequence);
}

}  // namespace

// The token alone picks the path: a record that has one goes the internal way whatever else it
// holds.
Expected<void, std::string> route_native_drop(const NativeDropHandlerContext& context,
                                              NativeDropRequest request) {
    if (request.record.internal_token) {
        return route_internal_drop(context, std::move(request));
    }
    return route_external_drop(context, std::move(request));
}

// Keeps at most one incoming drop remembered in the cell. The hover event at the end is sent in
// every case, also for a snapshot that is no longer current.
void handle_native_drag_event(const NativeDragEventContext& context, NativeDragEventKind kind,
                              const BindingSnapshot& snapshot) {
    const PendingIncomingRouteCell& cell = context.pending_incoming_route;
    if (kind == NativeDragEventKind::Left) {
        // Only a leave for the same snapshot closes the entry, so a late leave from an earlier
        // page cannot close the drop opened for a newer one.
        if (cell && *cell && (*cell)->snapshot == snapshot) {
            end_pending_route(context);
        }
    } else if (is_snapshot_current(snapshot)) {
        // Closes whatever an earlier enter left open before a new sequence is asked for, since the
        // cell has room for one.
        end_pending_route(context);
        const std::string surface = context.page_key ? context.page_key->surface : std::string();
        auto sequence = context.host->begin_incoming_drop(surface, snapshot.window());
        if (sequence) {
            // Without a cell nothing could remember the sequence for a later leave, so the drop
            // just opened is closed again at once.
            if (cell) {
                *cell = PendingIncomingRoute{snapshot, *sequence};
            } else {
                (void)context.host->end_incoming_drop(*sequence);
            }
        } else {
            (void)context.rejections.send(DropRejection{std::move(sequence.error()), snapshot});
        }
    }
    (void)context.events.send(
        native_events::DragHover{kind == NativeDragEventKind::Entered, snapshot});
}

// Scans all elements without stopping at a hit, so the last listed match wins. Bounds include all
// four edges: for rows spanning y 0 to 40 and 40 to 80, a point at y = 40 lies in both, and the
// later row is returned.
std::optional<std::string> folder_drop_spot_at(std::span<const uikit::InspectedElement> elements,
                                               std::span<const FolderDropSpot> spots,
                                               uikit::Point point) {
    std::optional<std::string> found;
    for (const uikit::InspectedElement& element : elements) {
        const uikit::Bounds& b = element.bounds;
        if (!(b.left() <= point.x && point.x <= b.right() && b.top() <= point.y &&
              point.y <= b.bottom()))
            continue;
        // Spots are compared with the last part of the element id: "list/row-7" is matched as
        // "row-7", and an id without a slash is matched whole.
        const std::size_t slash = element.id.rfind('/');
        const std::string_view last =
            std::string_view(element.id).substr(slash == std::string::npos ? 0 : slash + 1);
        for (const FolderDropSpot& spot : spots) {
            if (spot.element == last) {
                found = spot.folder_id;
                break;
            }
        }
    }
    return found;
}

// Has three results: an error refuses the drop, an empty optional means no particular folder, and
// a string is the folder id with surrounding whitespace trimmed.
Expected<std::optional<std::string>, std::string> resolve_drop_target_folder(
    DropRouteKind kind, const std::optional<std::string>& page_id) {
    // A missing id and one of only whitespace both end up empty and are treated alike below.
    const std::string_view id = page_id ? trim_unicode(*page_id) : std::string_view();
    if (kind == DropRouteKind::History) {
        if (!id.empty()) {
            return refuse(kHistoryDropFolderText);
        }
        return std::optional<std::string>();
    }
    // For the page shown, the detached entry means no folder. The same id under the pointer never
    // gets here, because route_external_drop refuses it first.
    if (id.empty() || id == kDetachedOrphansFolderId) {
        return std::optional<std::string>();
    }
    // The comparison ignores ASCII case, so "Root" and "ROOT" are refused as well.
    if (equals_ascii_ci(id, "root")) {
        return refuse(kRootParentRefusal);
    }
    return std::optional<std::string>(std::string(id));
}

}  // namespace qm
