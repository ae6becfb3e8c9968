#include "uikit/executor.h"

#include <pthread.h>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "uikit/app.h"

namespace qm::uikit {

namespace detail {

// Callbacks posted to the UI thread. `target` is null once the App is gone; posting then drops
// the callback. One wake-up event is in Qt's queue while callbacks wait.
struct PostQueue {
    std::mutex mutex;
    std::deque<std::move_only_function<void(App&)>> items;
    QObject* target = nullptr;
    bool wake_pending = false;
};

namespace {

int drain_event_type() {
    static const int type = QEvent::registerEventType();
    return type;
}

// Puts one wake-up event in Qt's queue unless one is there; the queue's mutex is held.
void request_wake(PostQueue& queue) {
    if (queue.wake_pending || queue.target == nullptr)
        return;
    queue.wake_pending = true;
    // Qt takes ownership of a posted event.
    QCoreApplication::postEvent(
        queue.target,
        std::make_unique<QEvent>(static_cast<QEvent::Type>(drain_event_type())).release());
}

}  // namespace

// The UI-thread side of the foreground executor: a private QObject receives the wake-up events
// of posted callbacks and the timer events.
class ForegroundState {
public:
    explicit ForegroundState(App& app_ref)
        : app(app_ref), sink(*this), posts(std::make_shared<PostQueue>()) {
        posts->target = &sink;
    }

    class Sink : public QObject {
    public:
        explicit Sink(ForegroundState& state) : state_(state) {}

    protected:
        bool event(QEvent* event) override {
            if (event->type() == static_cast<QEvent::Type>(drain_event_type())) {
                state_.drain_posts();
                return true;
            }
            return QObject::event(event);
        }
        void timerEvent(QTimerEvent* event) override { state_.fire_timer(event->timerId()); }

    private:
        ForegroundState& state_;
    };

    // Callbacks are taken from the shared queue one at a time, with a wake-up left in Qt's
    // queue while more wait: a callback that runs a nested event loop (a system drag, a modal
    // dialog) then lets the loop run the callbacks queued behind it, still in posting order.
    // One drain runs at most the callbacks queued when it began, so a callback that posts
    // again does not starve the event loop.
    void drain_posts() {
        std::size_t budget = 0;
        {
            std::lock_guard lock(posts->mutex);
            posts->wake_pending = false;
            budget = posts->items.size();
        }
        for (; budget > 0 && !shut_down; --budget) {
            std::move_only_function<void(App&)> fn;
            {
                std::lock_guard lock(posts->mutex);
                if (posts->items.empty())
                    break;
                fn = std::move(posts->items.front());
                posts->items.pop_front();
                if (!posts->items.empty())
                    request_wake(*posts);
            }
            EffectScope scope(app);
            fn(app);
        }
    }

    void fire_timer(int id) {
        sink.killTimer(id);
        if (guard_timers.erase(id) > 0)
            return;
        auto it = timers.find(id);
        if (it == timers.end())
            return;
        auto fire = std::move(it->second);
        timers.erase(it);
        EffectScope scope(app);
        fire();
    }

    std::size_t queued_posts() const {
        std::lock_guard lock(posts->mutex);
        return posts->items.size();
    }

    App& app;
    Sink sink;
    std::shared_ptr<PostQueue> posts;
    std::unordered_map<int, std::function<void()>> timers;
    std::unordered_set<int> guard_timers;  // wake-ups of run_until, not work
    std::unordered_map<TaskCore*, std::shared_ptr<TaskCore>> detached;
    bool shut_down = false;
};

namespace {

bool post_to(const std::shared_ptr<PostQueue>& queue, std::move_only_function<void(App&)> fn) {
    std::lock_guard lock(queue->mutex);
    if (queue->target == nullptr)
        return false;
    queue->items.push_back(std::move(fn));
    request_wake(*queue);
    return true;
}

// One step of a task: resume it inside an effect scope, then finish, cancel or hand over to the
// task awaiting it.
void run_step(const std::shared_ptr<TaskCore>& core_ref) {
    std::shared_ptr<TaskCore> core = core_ref;  // the caller's reference may be the last one
    auto state = core->executor.lock();
    if (!state || state->shut_down || !core->frame)
        return;
    std::shared_ptr<TaskCore> continuation;
    std::uint64_t continuation_wait = 0;
    {
        EffectScope scope(state->app);
        core->running = true;
        core->frame.resume();
        core->running = false;
        if (core->frame.done()) {
            core->done = true;
            continuation = core->continuation.lock();
            continuation_wait = core->continuation_wait;
            if (core->detached || core->cancel_requested) {
                state->detached.erase(core.get());
                destroy_task_frame(*core);
            }
        } else if (core->cancel_requested) {
            destroy_task_frame(*core);
        }
    }
    // A task whose handle was dropped while it ran has no result to give: its awaiter stays
    // suspended (until it is dropped in turn) rather than reading a destroyed frame.
    if (continuation && !core->cancel_requested)
        resume_task(continuation, continuation_wait);
}

}  // namespace

void destroy_task_frame(TaskCore& core) {
    if (!core.frame)
        return;
    // The frame refers to the spawned lambda: destroy the frame first. The promise in the frame
    // may hold the last reference to `core`, so touch nothing of it afterwards.
    auto keep_alive = std::move(core.keep_alive);
    auto frame = std::exchange(core.frame, {});
    frame.destroy();
}

void start_task(const std::shared_ptr<TaskCore>& core) {
    if (core->started || !core->frame)
        return;
    if (core->executor.expired())
        fail_fast("uikit: a task was started without an executor (spawn it through the App)");
    core->started = true;
    run_step(core);
}

void resume_task(const std::shared_ptr<TaskCore>& core, std::uint64_t wait) {
    if (!core->frame || !core->started || core->done || core->running || core->wait != wait)
        return;
    run_step(core);
}

void detach_task(const std::shared_ptr<TaskCore>& core) {
    if (core->done || !core->frame) {
        destroy_task_frame(*core);
        return;
    }
    auto state = core->executor.lock();
    if (!state)
        fail_fast("uikit: detach() of a task that was never spawned");
    core->detached = true;
    state->detached.emplace(core.get(), core);
}

void report_task_error(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "uikit: a task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "uikit: a task failed with an unknown exception\n");
    }
}

void fail_task_await(const char* message) {
    fail_fast(std::string("uikit: ") + message);
}

int start_timer(const std::weak_ptr<ForegroundState>& state_ref, std::chrono::milliseconds delay,
                std::function<void()> fire) {
    auto state = state_ref.lock();
    if (!state || state->shut_down)
        return 0;
    const int id =
        state->sink.startTimer(std::max<std::chrono::milliseconds>(delay, {}), Qt::PreciseTimer);
    if (id == 0)
        fail_fast("uikit: Qt could not start a timer");
    state->timers.emplace(id, std::move(fire));
    return id;
}

void cancel_timer(const std::weak_ptr<ForegroundState>& state_ref, int timer_id) {
    auto state = state_ref.lock();
    if (!state)
        return;
    if (state->timers.erase(timer_id) > 0)
        state->sink.killTimer(timer_id);
}

void schedule_task_start(const std::shared_ptr<ForegroundState>& state,
                         const std::shared_ptr<TaskCore>& core) {
    std::weak_ptr<TaskCore> weak = core;
    post_to(state->posts, [weak](App&) {
        if (auto strong = weak.lock())
            start_task(strong);
    });
}

}  // namespace detail

bool Poster::post(std::move_only_function<void(App&)> fn) const {
    if (!queue_)
        return false;
    return detail::post_to(queue_, std::move(fn));
}

ForegroundExecutor::ForegroundExecutor(App& app)
    : app_(app), state_(std::make_shared<detail::ForegroundState>(app)) {}

ForegroundExecutor::~ForegroundExecutor() {
    shut_down();
}

void ForegroundExecutor::shut_down() {
    if (state_->shut_down)
        return;
    // The dropped callbacks are destroyed outside the lock: their captures may post (and then
    // learn that the App is gone).
    std::deque<std::move_only_function<void(App&)>> dropped;
    {
        std::lock_guard lock(state_->posts->mutex);
        state_->posts->target = nullptr;
        dropped.swap(state_->posts->items);
    }
    dropped.clear();
    for (const auto& [id, fire] : state_->timers)
        state_->sink.killTimer(id);
    state_->timers.clear();
    for (int id : state_->guard_timers)
        state_->sink.killTimer(id);
    state_->guard_timers.clear();
    // Detached tasks die with the App; their frames may release more tasks, so take them out
    // before destroying.
    while (!state_->detached.empty()) {
        auto detached = std::move(state_->detached);
        state_->detached.clear();
        for (auto& [raw, core] : detached)
            detail::destroy_task_frame(*core);
    }
    state_->shut_down = true;
}

TimerAwaitable ForegroundExecutor::timer(std::chrono::nanoseconds delay) {
    return TimerAwaitable(state_, std::chrono::ceil<std::chrono::milliseconds>(delay));
}

Poster ForegroundExecutor::poster() const {
    return Poster(state_->posts);
}

void ForegroundExecutor::adopt(const std::shared_ptr<detail::TaskCore>& core,
                               std::shared_ptr<void> keep_alive) {
    core->executor = state_;
    core->keep_alive = std::move(keep_alive);
    detail::schedule_task_start(state_, core);
}

std::size_t ForegroundExecutor::pending_work() const {
    return state_->queued_posts() + state_->timers.size();
}

bool ForegroundExecutor::run_until(const std::function<bool()>& condition,
                                   std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A timer wakes the blocking wait at the deadline at the latest.
    const int guard = state_->sink.startTimer(timeout, Qt::PreciseTimer);
    state_->guard_timers.insert(guard);
    bool satisfied = condition();
    while (!satisfied && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        satisfied = condition();
    }
    if (state_->guard_timers.erase(guard) > 0)
        state_->sink.killTimer(guard);
    return satisfied;
}

bool ForegroundExecutor::run_until_idle(std::chrono::milliseconds timeout) {
    return run_until(
        [this] {
            // The jobs first: a job posts its result before it stops counting, so the posts read
            // after a count of none hold the result of every job that ended before it. Read the
            // other way round, a job ending between the two reads leaves its result unseen.
            const bool no_jobs = app_.background().jobs_in_flight() == 0;
            return no_jobs && pending_work() == 0;
        },
        timeout);
}

BackgroundExecutor::BackgroundExecutor(Poster poster) : poster_(std::move(poster)) {
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    const unsigned count = std::min(4U, hardware);
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        threads_.emplace_back([this] { worker_loop(); });
}

BackgroundExecutor::~BackgroundExecutor() {
    std::deque<std::move_only_function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        in_flight_ -= queue_.size();
        dropped.swap(queue_);
    }
    wake_.notify_all();
    // Outside the lock: the captures of a dropped job may submit (ignored now) or be what a
    // running job waits for.
    dropped.clear();
    for (auto& thread : threads_)
        thread.join();
}

void BackgroundExecutor::submit(std::move_only_function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        ++in_flight_;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void BackgroundExecutor::worker_loop() {
    pthread_setname_np(pthread_self(), "uikit-bg");
    while (true) {
        std::move_only_function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& e) {
            // Jobs from spawn() keep their exception for the awaiting task; run() jobs have no
            // one to tell.
            std::fprintf(stderr, "uikit: a background job failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "uikit: a background job failed with an unknown exception\n");
        }
        job = nullptr;  // its captures go before the job counts as finished
        // The UI thread may be blocked waiting for events while it waits for the pool to go
        // idle (run_until_idle): wake it.
        if (--in_flight_ == 0)
            poster_.post([](App&) {});
    }
}

}  // namespace qm::uikit
