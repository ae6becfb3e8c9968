#include "ui/hover/hover_execution.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <spdlog/logger.h>

#include "core/runtime/completion_registry.h"
#include "core/util/text.h"

namespace qm {

namespace asio = boost::asio;

namespace {

// The answer of a show request whose service let go of its completion without calling it.
constexpr std::string_view kHoverShowDropped = "The hover popup dropped the show request";

using ShowResult = Expected<void, std::string>;

// The completion of one show request: hands the service's answer to the awaiting task on the
// task's own executor, once. If the service destroys it unanswered, the task learns that too
// instead of waiting for ever (and holding its owner) until the runtime shuts down.
class ShowCompletion {
public:
    explicit ShowCompletion(std::shared_ptr<runtime::detail::PendingResult<ShowResult>> pending)
        : pending_(std::move(pending)) {}
    ShowCompletion(ShowCompletion&&) noexcept = default;
    ShowCompletion& operator=(ShowCompletion&&) = delete;
    ~ShowCompletion() {
        if (pending_)
            pending_->complete(std::unexpected(std::string(kHoverShowDropped)));
    }

    void operator()(ShowResult result) {
        if (const auto pending = std::exchange(pending_, nullptr))
            pending->complete(std::move(result));
    }

private:
    std::shared_ptr<runtime::detail::PendingResult<ShowResult>> pending_;
};

// Submits the show request and resumes the task when the service has answered.
asio::awaitable<ShowResult> submit_show(HoverPopupService& popup, NativeHoverRequest request) {
    auto initiate = [&popup, &request](auto handler) {
        auto pending = runtime::detail::register_completion<ShowResult>(std::move(handler));
        if (!pending)
            return;  // the task's runtime is shutting down: the task is destroyed with it
        popup.submit_show(std::move(request), ShowCompletion(std::move(pending)));
    };
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(ShowResult)>(
        std::move(initiate), asio::use_awaitable);
}

bool is_detail_target(const HoverTarget& target) {
    return target.kind == HoverTarget::Kind::history_item ||
           target.kind == HoverTarget::Kind::favorite_item;
}

const char* end_name(HoverRequestEnd end) {
    switch (end) {
        case HoverRequestEnd::shown:
            return "shown";
        case HoverRequestEnd::stale:
            return "stale";
        case HoverRequestEnd::failed:
            return "failed";
    }
    return "unknown";
}

// One detached delay task: a runtime that shuts down while the task waits cancels it, which is
// an end like any other, not a failure to log.
asio::awaitable<void> run_detached(std::shared_ptr<const HoverExecution> execution,
                                   HoverOwner owner, HoverPendingRequest request) {
    const std::shared_ptr<spdlog::logger> log = execution->log;
    const std::uint64_t ticket = request.ticket;
    try {
        const HoverRequestEnd end =
            co_await run_hover_request(std::move(execution), std::move(owner), std::move(request));
        if (log)
            log->debug("Hover request ended (message: {}, ticket: {})", end_name(end), ticket);
    } catch (const boost::system::system_error& error) {
        if (error.code() != asio::error::operation_aborted)
            throw;
    }
}

}  // namespace

std::optional<std::string> hover_image_path(const HoverTarget& target) {
    switch (target.kind) {
        case HoverTarget::Kind::history_image:
            return "/api/clip/items/" + percent_encode_component(target.value) + "/image";
        case HoverTarget::Kind::favorite_image:
            return "/api/clip/favorites/" + percent_encode_component(target.value) + "/image";
        case HoverTarget::Kind::local_image:
            return "/api/clip/local-image?path=" + percent_encode_component(target.value);
        case HoverTarget::Kind::text:
        case HoverTarget::Kind::history_item:
        case HoverTarget::Kind::favorite_item:
            break;
    }
    return std::nullopt;
}

HoverDetailResolution resolve_hover_detail(const HoverHost& host, const HoverOwner& owner,
                                           std::uint64_t ticket, const std::string& id,
                                           bool favorite) {
    HoverRegistry& registry = owner.registry();
    if (!registry.is_hover_request_valid(owner.key(), ticket))
        return HoverDetailStale{};
    const Json params = Json{{"id", id}};
    OperationResult<Json> detail = favorite ? host.favorite_item(params) : host.item_detail(params);
    if (!registry.is_hover_request_valid(owner.key(), ticket))
        return HoverDetailStale{};
    if (!detail)
        return HoverDetailFailure{std::move(detail.error().message)};
    return build_hover_detail_text(*detail);
}

HoverDeadlineWait hover_timer_wait() {
    return [](HoverClock::time_point deadline) -> asio::awaitable<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        timer.expires_at(deadline);
        co_await timer.async_wait(asio::use_awaitable);
    };
}

asio::awaitable<HoverRequestEnd> run_hover_request(std::shared_ptr<const HoverExecution> execution,
                                                   HoverOwner owner, HoverPendingRequest request) {
    HoverRegistry& registry = owner.registry();
    const HoverOwnerKey key = owner.key();
    const std::uint64_t ticket = request.ticket;
    const HoverDeadlineWait wait =
        execution->wait_until ? execution->wait_until : hover_timer_wait();

    co_await wait(request.request_time + kHoverDelay);
    if (!registry.is_hover_request_valid(key, ticket))
        co_return HoverRequestEnd::stale;

    const HoverTarget& target = request.target;
    std::string text = target.value;
    if (is_detail_target(target)) {
        // A named local: GCC 12 destroys a lambda temporary inside a co_await expression twice.
        auto fetch = [host = execution->host, owner, ticket, id = target.value,
                      favorite = target.kind == HoverTarget::Kind::favorite_item] {
            return resolve_hover_detail(*host, owner, ticket, id, favorite);
        };
        auto resolved = co_await execution->runtime->run_blocking(std::move(fetch));
        if (!resolved) {
            registry.post_hover_failure(key, ticket, std::move(resolved.error().description));
            co_return HoverRequestEnd::failed;
        }
        if (std::holds_alternative<HoverDetailStale>(*resolved))
            co_return HoverRequestEnd::stale;
        if (auto* failure = std::get_if<HoverDetailFailure>(&*resolved)) {
            registry.post_hover_failure(key, ticket, std::move(failure->message));
            co_return HoverRequestEnd::failed;
        }
        text = std::move(std::get<std::string>(*resolved));
    }
    if (!registry.is_hover_request_valid(key, ticket))
        co_return HoverRequestEnd::stale;

    NativeHoverRequest show{.owner = key.window,
                            .ticket = ticket,
                            .anchor = request.anchor,
                            .scale = request.scale,
                            .dark = request.dark};
    if (target.is_image()) {
        show.kind = NativeHoverKind::image;
        show.image_path = hover_image_path(target);
        show.caption = target.caption;
    } else {
        show.kind = NativeHoverKind::text;
        show.text = std::move(text);
    }
    ShowResult submitted = co_await submit_show(registry.popup_service(), std::move(show));
    if (!submitted) {
        registry.post_hover_failure(key, ticket, std::move(submitted.error()));
        co_return HoverRequestEnd::failed;
    }
    co_return HoverRequestEnd::shown;
}

HoverRequestStart hover_request_start(std::shared_ptr<const HoverExecution> execution) {
    return [execution = std::move(execution)](HoverOwner owner, HoverPendingRequest request) {
        execution->runtime->spawn(
            [execution, owner, request]() { return run_detached(execution, owner, request); });
    };
}

}  // namespace qm
