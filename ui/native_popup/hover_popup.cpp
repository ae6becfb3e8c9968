#include "ui/native_popup/hover_popup.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <exception>

#include "core/util/named_thread.h"
#include "ui/native_popup/hover_popup_window.h"

namespace qm {
namespace {

std::string service_text(std::string_view text) {
    return std::string(text);
}

// Frees a gate's permit and wakes its waiters.
void release_gate(NativeHoverState& state, HoverGate gate) {
    {
        std::lock_guard lock(state.mutex);
        (gate == HoverGate::fetch ? state.fields.fetch_busy : state.fields.decode_busy) = false;
    }
    state.wake.notify_all();
}

// Whether the popup window can take a message: the popup thread stored its window and port and
// has not let go of them.
bool window_stored(const NativeHoverFields& fields) {
    return fields.window != 0 && fields.port != nullptr;
}

// The one value the popup thread reports to the starter: its window, or why it has none. The
// starter may stop waiting; the thread then finds nobody to report to.
struct HoverReadiness {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Expected<WindowHandle, std::string>> value;
    bool sender_gone = false;
    bool receiver_gone = false;

    // False when the starter gave up waiting.
    bool send(Expected<WindowHandle, std::string> sent) {
        {
            std::lock_guard lock(mutex);
            if (receiver_gone)
                return false;
            value = std::move(sent);
        }
        changed.notify_all();
        return true;
    }
    void drop_sender() {
        {
            std::lock_guard lock(mutex);
            sender_gone = true;
        }
        changed.notify_all();
    }
    Expected<WindowHandle, std::string> receive(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        const bool answered =
            changed.wait_for(lock, timeout, [&] { return value.has_value() || sender_gone; });
        if (!answered) {
            receiver_gone = true;
            return std::unexpected(service_text(kHoverUiTimeoutText));
        }
        if (!value) {
            receiver_gone = true;
            return std::unexpected(service_text(kHoverUiDisconnectedText));
        }
        return std::move(*value);
    }
};

// The popup thread: opens the window, reports it, runs the loop, and closes the service when the
// loop ends. The window goes with the thread's end.
void run_hover_ui_thread(std::shared_ptr<NativeHoverState> state,
                         std::shared_ptr<HoverReadiness> readiness,
                         platform::OpenPopupWindow open_window,
                         std::function<HoverClock::time_point()> clock,
                         std::shared_ptr<spdlog::logger> log) {
    HoverPopupWindowState window_state(state, std::move(clock), std::move(log));
    auto opened = open_window(platform::PopupWindowSpec{service_text(kHoverPopupClassName),
                                                        service_text(kHoverPopupTitle)});
    if (!opened || !*opened) {
        std::string error = opened ? service_text(kHoverWindowUnavailableText) : opened.error();
        close_native_hover_service(*state, error);
        {
            std::lock_guard lock(state->mutex);
            state->fields.finalized = true;
        }
        readiness->send(std::unexpected(std::move(error)));
        readiness->drop_sender();
        return;
    }
    std::unique_ptr<platform::PopupWindow> window = std::move(*opened);
    const WindowHandle id = window->id();
    {
        std::lock_guard lock(state->mutex);
        state->fields.window = id;
        state->fields.port = window->port();
        state->fields.thread_id = std::this_thread::get_id();
    }
    std::optional<std::string> error;
    if (!readiness->send(id))
        error = service_text(kHoverReadinessClosedText);
    readiness->drop_sender();
    if (!error)
        error = run_hover_popup_loop(*window, window_state);
    close_native_hover_service(*state, std::move(error));
    {
        // Nothing reaches the window once the service is closed; it is finalized as it goes.
        std::lock_guard lock(state->mutex);
        state->fields.finalized = true;
    }
    window.reset();
}

// The ticket filter of every request, under the state lock: a ticket not above the owner's last
// one is ignored (false); a newer one is stored (true); the close error once closed.
Expected<bool, std::string> accept_owner_ticket(NativeHoverFields& fields, WindowHandle owner,
                                                std::uint64_t ticket) {
    if (fields.closed)
        return std::unexpected(hover_close_error(fields));
    std::uint64_t& last = fields.owner_tickets[owner];
    if (ticket <= last)
        return false;
    last = ticket;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// HoverImageCache

std::shared_ptr<const HoverImage> HoverImageCache::lookup(std::string_view key) {
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    if (found == entries_.end())
        return nullptr;
    entries_.splice(entries_.begin(), entries_, found);
    return entries_.front().image;
}

void HoverImageCache::store(std::string key, std::shared_ptr<const HoverImage> image) {
    if (const auto found = std::ranges::find(entries_, key, &Entry::key); found != entries_.end()) {
        total_ -= found->image ? found->image->byte_size : 0;
        entries_.erase(found);
    }
    const std::uint64_t size = image ? image->byte_size : 0;
    while (!entries_.empty() && (total_ + size > budget_ || total_ + size < total_)) {
        total_ -= entries_.back().image ? entries_.back().image->byte_size : 0;
        entries_.pop_back();
    }
    total_ += size;
    entries_.push_front(Entry{std::move(key), std::move(image)});
}

void HoverImageCache::clear() {
    entries_.clear();
    total_ = 0;
}

std::vector<std::string> HoverImageCache::keys() const {
    std::vector<std::string> keys;
    for (const Entry& entry : entries_)
        keys.push_back(entry.key);
    return keys;
}

// ---------------------------------------------------------------------------------------------
// The state

std::string hover_close_error(const NativeHoverFields& fields) {
    return fields.close_error.value_or(service_text(kHoverServiceClosedText));
}

void close_native_hover_state(NativeHoverFields& fields, std::optional<std::string> error) {
    if (!fields.closed)
        ++fields.popup_generation;
    fields.closed = true;
    fields.current_owner = 0;
    fields.pending = std::monostate{};
    fields.owner_tickets.clear();
    if (!fields.close_error && error)
        fields.close_error = std::move(error);
}

void close_native_hover_service(NativeHoverState& state, std::optional<std::string> error) {
    {
        std::lock_guard lock(state.mutex);
        close_native_hover_state(state.fields, std::move(error));
        state.fields.window = 0;
        state.fields.port.reset();
        state.fields.destroying = true;
        state.fields.bound_owners.clear();
        state.fields.owner_queries.clear();
    }
    state.wake.notify_all();
    std::lock_guard lock(state.cache_mutex);
    state.cache.clear();
}

bool is_popup_generation_current(NativeHoverState& state, std::uint64_t generation) {
    std::lock_guard lock(state.mutex);
    return !state.fields.closed && state.fields.popup_generation == generation;
}

Expected<bool, std::string> check_popup_generation(NativeHoverState& state,
                                                   std::uint64_t generation) {
    std::lock_guard lock(state.mutex);
    if (state.fields.closed)
        return std::unexpected(hover_close_error(state.fields));
    return state.fields.popup_generation == generation;
}

std::shared_ptr<const HoverImage> lookup_hover_image(NativeHoverState& state,
                                                     std::string_view key) {
    std::lock_guard lock(state.cache_mutex);
    return state.cache.lookup(key);
}

Expected<bool, std::string> store_hover_image(NativeHoverState& state, std::string key,
                                              std::shared_ptr<const HoverImage> image,
                                              std::uint64_t generation) {
    std::lock_guard lock(state.mutex);
    if (state.fields.closed)
        return std::unexpected(hover_close_error(state.fields));
    if (state.fields.popup_generation != generation)
        return false;
    std::lock_guard cache_lock(state.cache_mutex);
    state.cache.store(std::move(key), std::move(image));
    return true;
}

Expected<void, std::string> post_hover_message(NativeHoverState& state, std::uint32_t message,
                                               bool allow_closed) {
    std::unique_lock lock(state.mutex);
    NativeHoverFields& fields = state.fields;
    if (fields.closed && !allow_closed)
        return std::unexpected(hover_close_error(fields));
    // A closed service still posts its close message to a window it has not let go of: that
    // message is what ends the popup's loop.
    if (!window_stored(fields)) {
        close_native_hover_state(fields, service_text(kHoverWindowUnavailableText));
        lock.unlock();
        state.wake.notify_all();
        return std::unexpected(service_text(kHoverWindowUnavailableText));
    }
    auto posted = fields.port->post(message);
    if (posted)
        return {};
    std::string error = service_text(kHoverDispatchFailedText) + posted.error();
    close_native_hover_state(fields, error);
    lock.unlock();
    state.wake.notify_all();
    return std::unexpected(std::move(error));
}

Expected<void, std::string> hide_native_hover_for_owner(NativeHoverState& state,
                                                        WindowHandle owner) {
    {
        std::lock_guard lock(state.mutex);
        NativeHoverFields& fields = state.fields;
        if (fields.closed)
            return std::unexpected(hover_close_error(fields));
        if (owner == 0 || fields.current_owner != owner)
            return {};
        ++fields.popup_generation;
        fields.current_owner = 0;
        fields.pending = HoverHideCommand{};
    }
    return post_hover_message(state, kHoverApplyMessage, false);
}

std::optional<HoverOwnerSnapshot> query_hover_owner(NativeHoverState& state, WindowHandle owner) {
    auto query = std::make_shared<HoverOwnerQuery>(HoverOwnerQuery{owner, std::nullopt});
    {
        std::lock_guard lock(state.mutex);
        if (state.fields.closed)
            return std::nullopt;
        state.fields.owner_queries.push_back(query);
    }
    if (!post_hover_message(state, kHoverOwnerQueryMessage, false)) {
        std::lock_guard lock(state.mutex);
        std::erase(state.fields.owner_queries, query);
        return std::nullopt;
    }
    std::unique_lock lock(state.mutex);
    state.wake.wait_for(lock, state.owner_query_timeout,
                        [&] { return query->answer.has_value() || state.fields.closed; });
    std::erase(state.fields.owner_queries, query);
    return query->answer;
}

void answer_hover_owner_queries(NativeHoverState& state, const platform::PopupWindow& window) {
    std::vector<std::shared_ptr<HoverOwnerQuery>> queries;
    {
        std::lock_guard lock(state.mutex);
        for (const auto& query : state.fields.owner_queries) {
            if (!query->answer)
                queries.push_back(query);
        }
    }
    if (queries.empty())
        return;
    std::vector<HoverOwnerSnapshot> answers;
    for (const auto& query : queries)
        answers.push_back({window.window_visible(query->owner), window.window_rect(query->owner)});
    {
        std::lock_guard lock(state.mutex);
        for (std::size_t i = 0; i < queries.size(); ++i)
            queries[i]->answer = answers[i];
    }
    state.wake.notify_all();
}

// ---------------------------------------------------------------------------------------------
// NativeHoverRequests

Expected<std::optional<std::uint64_t>, std::string> NativeHoverRequests::begin_show(
    WindowHandle owner, std::uint64_t ticket) {
    // Asked before the decision, since only the popup thread may ask the window system.
    const std::optional<HoverOwnerSnapshot> snapshot = query_hover_owner(*state_, owner);
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(state_->mutex);
        NativeHoverFields& fields = state_->fields;
        QM_ASSIGN_OR_RETURN(const bool newer, accept_owner_ticket(fields, owner, ticket));
        if (!newer)
            return std::optional<std::uint64_t>();
        if (!snapshot || !snapshot->visible)
            return std::optional<std::uint64_t>();
        generation = ++fields.popup_generation;
        fields.current_owner = owner;
        fields.pending = HoverHideCommand{};
    }
    QM_TRY(post_hover_message(*state_, kHoverApplyMessage, false));
    return std::optional<std::uint64_t>(generation);
}

Expected<void, std::string> NativeHoverRequests::submit_hide(WindowHandle owner,
                                                             std::uint64_t ticket,
                                                             HoverHideReason reason) {
    {
        std::lock_guard lock(state_->mutex);
        NativeHoverFields& fields = state_->fields;
        QM_ASSIGN_OR_RETURN(const bool newer, accept_owner_ticket(fields, owner, ticket));
        if (!newer || owner == 0 || fields.current_owner != owner)
            return {};
        const std::uint64_t before = fields.popup_generation++;
        if (reason == HoverHideReason::owner_cleared) {
            fields.pending = HoverHideCommand{};
        } else {
            const auto* pending_rekey = std::get_if<HoverRekeyCommand>(&fields.pending);
            fields.pending = HoverRekeyCommand{
                .generation = fields.popup_generation,
                .previous_generation = pending_rekey ? pending_rekey->previous_generation : before,
                .owner = owner,
            };
        }
    }
    return post_hover_message(*state_, kHoverApplyMessage, false);
}

std::optional<ScreenPoint> NativeHoverRequests::client_origin(WindowHandle owner) const {
    const std::optional<HoverOwnerSnapshot> snapshot = query_hover_owner(*state_, owner);
    if (!snapshot || !snapshot->rect)
        return std::nullopt;
    return ScreenPoint{snapshot->rect->left, snapshot->rect->top};
}

Expected<HoverGatePermit, std::string> NativeHoverRequests::acquire_gate(HoverGate gate) {
    std::unique_lock lock(state_->mutex);
    NativeHoverFields& fields = state_->fields;
    bool& busy = gate == HoverGate::fetch ? fields.fetch_busy : fields.decode_busy;
    state_->wake.wait(lock, [&] { return fields.closed || !busy; });
    if (fields.closed)
        return std::unexpected(hover_close_error(fields));
    busy = true;
    return HoverGatePermit([state = state_, gate] { release_gate(*state, gate); });
}

Expected<bool, std::string> NativeHoverRequests::show(HoverShowCommand command) {
    {
        std::lock_guard lock(state_->mutex);
        NativeHoverFields& fields = state_->fields;
        if (fields.closed)
            return std::unexpected(hover_close_error(fields));
        if (fields.popup_generation != command.generation)
            return false;
        fields.pending = std::move(command);
    }
    QM_TRY(post_hover_message(*state_, kHoverApplyMessage, false));
    return true;
}

HoverGenerationCheck NativeHoverRequests::check_generation(std::uint64_t generation) const {
    auto checked = check_popup_generation(*state_, generation);
    if (!checked)
        return {HoverGenerationCheck::State::Closed, std::move(checked.error())};
    return {*checked ? HoverGenerationCheck::State::Current : HoverGenerationCheck::State::Stale,
            {}};
}

std::shared_ptr<const HoverImage> NativeHoverRequests::lookup_image(std::string_view key) const {
    return lookup_hover_image(*state_, key);
}

void NativeHoverRequests::store_image(std::string key, std::shared_ptr<const HoverImage> image) {
    std::lock_guard lock(state_->mutex);
    if (state_->fields.closed)
        return;
    std::lock_guard cache_lock(state_->cache_mutex);
    state_->cache.store(std::move(key), std::move(image));
}

// ---------------------------------------------------------------------------------------------
// NativeHoverService

NativeHoverService::NativeHoverService(std::shared_ptr<NativeHoverState> state, WindowHandle window,
                                       std::shared_ptr<const HoverPopupHost> host,
                                       HoverBlockingRunner run_blocking,
                                       std::shared_ptr<spdlog::logger> log, std::thread thread)
    : state_(std::move(state)),
      requests_(std::make_shared<NativeHoverRequests>(state_)),
      window_(window),
      host_(std::move(host)),
      run_blocking_(std::move(run_blocking)),
      log_(std::move(log)),
      thread_(std::move(thread)) {}

NativeHoverService::~NativeHoverService() {
    request_shutdown();
    std::lock_guard lock(thread_mutex_);
    if (thread_ && thread_->joinable())
        thread_->detach();
    thread_.reset();
}

bool NativeHoverService::is_native_hover_window_live() {
    std::lock_guard lock(state_->mutex);
    const NativeHoverFields& fields = state_->fields;
    return !fields.closed && window_stored(fields) && fields.window == window_;
}

Expected<void, std::string> NativeHoverService::link_owner_window(WindowHandle owner) {
    std::lock_guard lock(state_->mutex);
    NativeHoverFields& fields = state_->fields;
    if (fields.closed)
        return std::unexpected(hover_close_error(fields));
    if (!window_stored(fields) || fields.window != window_)
        return std::unexpected(service_text(kHoverWindowUnavailableText));
    if (owner == 0 || owner == fields.window)
        return std::unexpected(service_text(kHoverLinkOwnerText));
    fields.bound_owners.insert(owner);
    return {};
}

Expected<HoverSubmitState, std::string> NativeHoverService::submit_hide(
    const HoverHideRequest& request) {
    QM_TRY(requests_->submit_hide(request.owner, request.ticket, request.reason));
    return HoverSubmitState::done;
}

void NativeHoverService::submit_show(NativeHoverRequest request, HoverShowDone done) {
    // Answers `done` exactly once: with the request's result, or, when the pool drops the job
    // unrun, with that failure.
    struct Job {
        std::shared_ptr<NativeHoverRequests> requests;
        std::shared_ptr<const HoverPopupHost> host;
        NativeHoverRequest request;
        HoverShowDone done;

        Job(std::shared_ptr<NativeHoverRequests> r, std::shared_ptr<const HoverPopupHost> h,
            NativeHoverRequest q, HoverShowDone d)
            : requests(std::move(r)),
              host(std::move(h)),
              request(std::move(q)),
              done(std::move(d)) {}
        Job(Job&&) = default;
        Job& operator=(Job&&) = delete;
        ~Job() {
            if (done)
                done(std::unexpected(service_text(kHoverWorkerDroppedText)));
        }
        void operator()() {
            auto result = submit_native_hover_request(*requests, request, host);
            std::exchange(done, nullptr)(std::move(result));
        }
    };
    if (!run_blocking_) {
        done(std::unexpected(service_text(kHoverWorkerRefusedText)));
        return;
    }
    auto job = std::make_shared<Job>(requests_, host_, std::move(request), std::move(done));
    const bool taken = run_blocking_([job]() mutable { (*job)(); });
    if (!taken && job->done)
        std::exchange(job->done, nullptr)(std::unexpected(service_text(kHoverWorkerRefusedText)));
}

void NativeHoverService::hide_for_owner_quietly(WindowHandle owner) {
    auto hidden = hide_native_hover_for_owner(*state_, owner);
    if (!hidden && log_)
        log_->debug("Hover owner hide was retired (error: {})", hidden.error());
}

Expected<void, std::string> NativeHoverService::shutdown_native_hover() {
    {
        std::lock_guard lock(state_->mutex);
        NativeHoverFields& fields = state_->fields;
        if (fields.finalized || fields.window == 0)
            return std::unexpected(hover_close_error(fields));
        close_native_hover_state(fields, std::nullopt);
    }
    state_->wake.notify_all();
    return post_hover_message(*state_, kHoverCloseMessage, true);
}

void NativeHoverService::request_shutdown() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->fields.finalized || state_->fields.window == 0)
            return;
    }
    auto shut = shutdown_native_hover();
    if (!shut && log_)
        log_->warn("Hover UI shutdown dispatch failed (error: {})", shut.error());
}

Expected<std::shared_ptr<NativeHoverService>, std::string> start_native_hover_service(
    NativeHoverServiceParts parts) {
    auto state = std::make_shared<NativeHoverState>();
    state->owner_query_timeout = parts.owner_query_timeout;
    auto readiness = std::make_shared<HoverReadiness>();
    if (!parts.open_window)
        parts.open_window = platform::open_unavailable_popup_window;

    auto thread = start_named_thread(
        kHoverUiThreadName, [state, readiness, open = std::move(parts.open_window),
                             clock = parts.clock, log = parts.log]() mutable {
            run_hover_ui_thread(std::move(state), std::move(readiness), std::move(open),
                                std::move(clock), std::move(log));
        });
    if (!thread)
        return std::unexpected(std::move(thread.error()));

    auto window = readiness->receive(parts.ready_timeout);
    if (!window) {
        thread->detach();
        return std::unexpected(std::move(window.error()));
    }
    std::shared_ptr<NativeHoverService> service(
        new NativeHoverService(state, *window, std::move(parts.host), std::move(parts.run_blocking),
                               std::move(parts.log), std::move(*thread)));
    if (service->is_native_hover_window_live())
        return service;
    std::string error;
    {
        std::lock_guard lock(state->mutex);
        error = hover_close_error(state->fields);
    }
    service.reset();
    return std::unexpected(std::move(error));
}

}  // namespace qm
