#pragma once
// The delayed showing of an accepted hover request. Every request the registry accepts starts
// one task on the host's async runtime: it waits for the request's deadline, checks with the
// registry that the request is still the one to show, turns its target into something the popup
// can draw (a text as it is; an item's or a favorite's detail fetched from the host on the
// runtime's blocking pool and made into the preview text; an image named by its loopback path)
// and hands a show request to the popup service. A failure goes back to the owner window as a
// notice, which the registry accepts only while the request is still pending. The task never
// retries and never stops another: a task whose ticket was withdrawn or replaced finds out at its
// next check and ends quietly. The registry's lock is held only inside those checks.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/runtime/async_runtime.h"
#include "ui/hover/hover_content.h"
#include "ui/hover/hover_host.h"
#include "ui/hover/hover_registry.h"

namespace qm {

// The loopback path that names an image target: "/api/clip/items/{id}/image",
// "/api/clip/favorites/{id}/image" or "/api/clip/local-image?path={path}", id and path
// percent-encoded; none for a target that is not an image.
std::optional<std::string> hover_image_path(const HoverTarget& target);

// What the detail step gives: the request went stale (nothing to show, no notice), the host
// operation's failure message, or the preview text.
struct HoverDetailStale {
    bool operator==(const HoverDetailStale&) const = default;
};
struct HoverDetailFailure {
    std::string message;
    bool operator==(const HoverDetailFailure&) const = default;
};
using HoverDetailResolution = std::variant<HoverDetailStale, HoverDetailFailure, std::string>;

// The detail step of an item or favorite target, run on a blocking worker: checks the request,
// reads the detail through the host operation of clip.items.detail.get (a history item) or
// favor.item.get (a favorite) with {"id": id}, checks the request again, and builds the preview
// text from the detail. Takes the host's locks, never the registry's across the read.
HoverDetailResolution resolve_hover_detail(const HoverHost& host, const HoverOwner& owner,
                                           std::uint64_t ticket, const std::string& id,
                                           bool favorite);

// Waits, on the awaiting task's executor, until the clock the registry reads has reached the
// deadline.
using HoverDeadlineWait =
    std::function<boost::asio::awaitable<void>(HoverClock::time_point deadline)>;

// A wait on a timer of the steady clock (the registry's default clock).
HoverDeadlineWait hover_timer_wait();

// What the delay tasks of one registry share: the runtime whose blocking pool fetches details
// (it outlives the tasks: they run on it), the host the details are read from, the log the
// tasks' ends go to (none: not logged) and the wait.
struct HoverExecution {
    runtime::AsyncRuntime* runtime = nullptr;
    std::shared_ptr<const HoverHost> host;
    std::shared_ptr<spdlog::logger> log;
    HoverDeadlineWait wait_until;  // null: hover_timer_wait()
};

// How one delay task ended.
enum class HoverRequestEnd : std::uint8_t {
    shown,   // the popup service took the show request (it may still have found it stale)
    stale,   // withdrawn, replaced or retired at a check: nothing sent, no notice
    failed,  // a failure was handed to the registry as a notice for the owner
};

// The delay task of one accepted request. `owner` is the task's own reference to the request's
// owner; it is released when the task ends.
boost::asio::awaitable<HoverRequestEnd> run_hover_request(
    std::shared_ptr<const HoverExecution> execution, HoverOwner owner, HoverPendingRequest request);

// The registry's start of delayed showings: spawns run_hover_request on the execution's runtime
// for each accepted request, detached; the end is logged at debug level through the execution's
// log.
HoverRequestStart hover_request_start(std::shared_ptr<const HoverExecution> execution);

}  // namespace qm
