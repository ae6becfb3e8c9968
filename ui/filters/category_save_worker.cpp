/*
 * Runs category saves one after another on a background thread. submit_category_save queues a job
 * and starts a worker if none runs; the worker writes the jobs in order, records each outcome,
 * sends it to the submitter, and ends when the queue is empty. The queue, the in-flight and failed
 * entries, the waiters and the flags share state.mutex, which is not held while a writer runs. A
 * failed job keeps its texts and writer. exit_pending refuses new saves, and drain_category_saves
 * waits for those already accepted.
 */
#include "ui/filters/category_save_worker.h"

#include <limits>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/util/named_thread.h"
#include "ui/filters/failed_category_saves.h"

namespace qm {
namespace {

std::atomic<std::uint64_t> g_category_session_counter{0};

}  // namespace

std::string category_save_text(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

namespace {

// Runs the job's writer; a writer that throws (or an empty one) fails the job.
CategorySaveResult run_category_save_writer(const CategorySaveJob& job) {
    // An exception that escaped the worker thread would terminate the process; as an error result
    // it is recorded and the next job still runs.
    try {
        return job.writer(job.request.save_text);
    } catch (...) {
        return std::unexpected(category_save_text(
            "分类保存线程失败，请重试或明确放弃该保存。",
            "Category save worker failed. Retry or explicitly discard this save."));
    }
}

// Takes the queued jobs one at a time, finishes each with `run(job)`, and answers the waiters
// once the queue is empty.
template <class Run>
void drain_category_save_queue(CategorySaveState& state, Run run) {
    for (;;) {
        CategorySaveJob job;
        {
            std::lock_guard lock(state.mutex);
            // The emptiness test and the clearing of worker_running happen under one lock. A
            // submission therefore either comes before the test and is taken by this loop, or
            // comes after it and starts a new worker; no job is left behind.
            if (state.queue.empty()) {
                release_category_save_waiters(state);
                return;
            }
            job = std::move(state.queue.front());
            state.queue.pop_front();
        }
        CategorySaveResult result = run(job);
        finish_category_save_job(state, std::move(job), std::move(result));
    }
}

// The submitting thread's answer to a worker that could not start: every queued job fails with
// `message`, then the waiters are answered as the worker's end would.
void fail_queued_category_saves(CategorySaveState& state, const std::string& message) {
    // worker_running was already set, so other submissions may have counted on this worker;
    // draining the whole queue answers those jobs too.
    drain_category_save_queue(state, [&message](const CategorySaveJob&) -> CategorySaveResult {
        return std::unexpected(message);
    });
}

}  // namespace

CategorySaveThreadStarter default_category_save_thread_starter() {
    return [](std::move_only_function<void()> body) -> Expected<void, std::string> {
        auto thread = start_named_thread(kCategorySaveThreadName, std::move(body));
        if (!thread)
            return std::unexpected(std::move(thread.error()));
        // Nobody joins the thread, so the body must own what it uses; the worker's body holds a
        // shared_ptr to the state.
        thread->detach();
        return {};
    };
}

CategorySaveState::CategorySaveState(Passkey, CategorySaveThreadStarter starter)
    : start_thread(std::move(starter)) {}

std::shared_ptr<CategorySaveState> CategorySaveState::create(CategorySaveThreadStarter starter) {
    return std::make_shared<CategorySaveState>(Passkey{}, std::move(starter));
}

const std::shared_ptr<CategorySaveState>& category_save_state() {
    // Never destroyed: a detached worker may still be ending when the process exits.
    static const auto* const state =
        new std::shared_ptr<CategorySaveState>(CategorySaveState::create());
    return *state;
}

std::uint64_t next_category_session_key() {
    // Relaxed order is enough because the keys need to differ, not to order other memory.
    return g_category_session_counter.fetch_add(1, std::memory_order_relaxed);
}

Expected<AcceptedCategorySave, std::string> submit_category_save(
    uikit::App& app, CategorySaveState& state, std::uint64_t session_key, bool replace,
    std::uint64_t expected_write_id, CategorySaveWriter writer, CategorySaveRequest request) {
    AcceptedCategorySave accepted;
    bool start_worker = false;
    {
        std::lock_guard lock(state.mutex);
        // A draft reopened from failed write 5 is refused when the session has since failed again
        // as write 8, so the newer draft is not replaced by the older one.
        if (replace) {
            const auto kept = state.failed.find(session_key);
            if (kept == state.failed.end() || kept->second.write_id != expected_write_id)
                return std::unexpected(category_save_text(
                    "失败分类保存已更新，请重新打开最新草稿后再保存。",
                    "The failed category save changed. Reopen its latest draft before saving."));
        }
        if (state.exit_pending)
            return std::unexpected(category_save_text(
                "正在退出，未接受新的分类保存；草稿已保留。",
                "Exit is pending. The new category save was not accepted; its draft was kept."));
        if (state.in_flight.contains(session_key))
            return std::unexpected(category_save_text(
                "分类仍在保存，请等待完成。", "Categories are still saving. Wait for completion."));
        // Another increment would wrap to 0 and break the rule that a higher id means a later
        // save.
        if (state.next_write_id == std::numeric_limits<std::uint64_t>::max())
            return std::unexpected(std::string("Category write ID exhausted."));

        accepted.write_id = ++state.next_write_id;
        state.in_flight.insert(session_key);
        auto reply = uikit::make_ui_reply<CategorySaveResult>(app);
        accepted.completion = std::move(reply.receiver);
        state.queue.push_back(CategorySaveJob{std::move(request), std::move(writer), session_key,
                                              accepted.write_id, std::move(reply.sender)});
        start_worker = !state.worker_running;
        state.worker_running = true;
    }
    // Started outside the lock, because the worker and the failure path below take the mutex
    // themselves. If the start fails, the save still counts as accepted and its error arrives
    // through the completion.
    if (start_worker) {
        auto started = state.start_thread(
            [share = state.shared_from_this()]() mutable { run_category_save_worker(share); });
        if (!started)
            fail_queued_category_saves(
                state,
                category_save_text("分类保存线程无法启动", "Category save worker could not start") +
                    ": " + started.error());
    }
    return accepted;
}

void run_category_save_worker(std::shared_ptr<CategorySaveState> state) {
    drain_category_save_queue(*state, [](const CategorySaveJob& job) {
        CategorySaveResult result = run_category_save_writer(job);
        if (!result)
            spdlog::error("category save failed ({}): {}", job.session_key, result.error());
        return result;
    });
}

void finish_category_save_job(CategorySaveState& state, CategorySaveJob job,
                              CategorySaveResult result) {
    {
        // The outcome is stored before the completion is sent, so whoever receives it finds the
        // failed entry already up to date. A success clears an earlier failure of the same
        // session.
        std::lock_guard lock(state.mutex);
        state.in_flight.erase(job.session_key);
        if (result) {
            state.failed.erase(job.session_key);
        } else {
            state.failed.insert_or_assign(
                job.session_key,
                FailedCategorySave{std::move(job.request.save_text),
                                   std::move(job.request.draft_text),
                                   std::move(job.request.data_root_text), result.error(),
                                   job.write_id, std::move(job.writer), job.session_key});
        }
    }
    job.completion.send(std::move(result));
}

// The caller must hold state.mutex. Taking the list out leaves it empty, so a waiter is answered
// once.
void release_category_save_waiters(CategorySaveState& state) {
    state.worker_running = false;
    const std::optional<std::string> summary = category_save_failure_message(state);
    std::vector<uikit::UiReplySender<std::optional<std::string>>> waiters =
        std::exchange(state.waiters, {});
    for (auto& waiter : waiters)
        waiter.send(summary);
}

CategorySaveBarrier register_category_save_waiter(uikit::App& app, CategorySaveState& state) {
    auto reply = uikit::make_ui_reply<std::optional<std::string>>(app);
    std::lock_guard lock(state.mutex);
    // in_flight can be empty while worker_running is still true, between the last finished job and
    // the worker's end; a waiter added then is answered by that end.
    if (state.worker_running || !state.in_flight.empty())
        state.waiters.push_back(std::move(reply.sender));
    else
        reply.sender.send(category_save_failure_message(state));
    return std::move(reply.receiver);
}

void set_category_save_exit_pending(CategorySaveState& state, bool pending) {
    std::lock_guard lock(state.mutex);
    state.exit_pending = pending;
}

// The state is taken by value to keep it alive across suspensions; app is a reference and must
// outlive the task.
uikit::Task<CategorySavesDrained> drain_category_saves(uikit::App& app,
                                                       std::shared_ptr<CategorySaveState> state) {
    for (;;) {
        CategorySaveBarrier barrier = register_category_save_waiter(app, *state);
        const std::optional<std::optional<std::string>> answer = co_await barrier;
        if (!answer)
            co_return CategorySavesDrained{false, std::nullopt};
        CategorySavesDrained drained;
        bool idle = false;
        {
            std::lock_guard lock(state->mutex);
            // A save accepted between the answer and this resumption makes the state busy again,
            // so it is checked anew and the wait repeated if needed. The failures are read under
            // the same lock and so belong to the idle moment.
            idle = !state->worker_running && state->in_flight.empty();
            if (idle)
                drained.failures = category_save_failure_message(*state);
        }
        if (idle)
            co_return drained;
    }
}

uikit::Task<CategorySaveResult> await_category_save_result(CategorySaveCompletion completion) {
    std::optional<CategorySaveResult> result = co_await completion;
    if (!result)
        co_return std::unexpected(
            category_save_text("分类保存线程不可用。", "Category save worker is unavailable."));
    co_return std::move(*result);
}

std::optional<std::string> read_form_messages(const Json& reply) {
    if (!reply.is_object())
        return std::nullopt;
    const auto messages = reply.find("messages");
    if (messages == reply.end() || !messages->is_array())
        return std::nullopt;
    // Stays empty until an error entry is found, so an error without text gives an empty string,
    // which still counts as a failure. Two errors "A" and "B" are joined by a line break.
    std::optional<std::string> joined;
    for (const Json& message : *messages) {
        if (!message.is_object())
            continue;
        const auto level = message.find("level");
        if (level == message.end() || !level->is_string() || level->get<std::string>() != "error")
            continue;
        const auto text = message.find("text");
        const std::string line =
            text != message.end() && text->is_string() ? text->get<std::string>() : std::string();
        if (joined)
            *joined += '\n';
        else
            joined.emplace();
        *joined += line;
    }
    return joined;
}

CategorySaveResult write_filter_items(const CategoryTabsHost& host, std::string_view save_text) {
    Json values = Json::object();
    values["FilterItems"] = std::string(save_text);
    Json params = Json::object();
    params["configId"] = "clip";
    params["values"] = std::move(values);
    auto reply = host.update_settings_form(params);
    if (!reply)
        return std::unexpected(std::move(reply.error()));
    // The call itself can succeed and its reply still carry form errors, so both are checked
    // before success is reported.
    if (auto errors = read_form_messages(*reply))
        return std::unexpected(std::move(*errors));
    return {};
}

CategorySaveWriter filter_items_writer(std::shared_ptr<const CategoryTabsHost> host) {
    // The shared pointer keeps the host alive for as long as the writer is queued or stored with a
    // failed save.
    return [host = std::move(host)](std::string_view save_text) {
        return write_filter_items(*host, save_text);
    };
}

}  // namespace qm
