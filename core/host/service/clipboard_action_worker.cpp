#include "core/host/service/clipboard_action_worker.h"

#include <spdlog/logger.h>

#include <condition_variable>
#include <deque>
#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_threads.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/clip_text_forms.h"
#include "core/model/clipboard_item_dto.h"
#include "core/util/text.h"

namespace qm {

struct ClipboardActionWorker::Queue {
    enum class Offer { Queued, Full, NoReceiver };

    std::mutex lock;
    std::condition_variable wake;
    std::deque<ClipboardChangeJob> jobs;
    bool closed = false;
    bool receiver = true;

    Offer offer(ClipboardChangeJob&& job) {
        {
            const std::scoped_lock guard(lock);
            if (!receiver) {
                return Offer::NoReceiver;
            }
            if (jobs.size() >= kClipboardActionQueueCapacity) {
                return Offer::Full;
            }
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
        return Offer::Queued;
    }

    // The next job in queue order; none once the queue is closed.
    std::optional<ClipboardChangeJob> take() {
        std::unique_lock guard(lock);
        wake.wait(guard, [this] { return closed || !jobs.empty(); });
        if (closed) {
            return std::nullopt;
        }
        ClipboardChangeJob job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }

    void close() {
        std::deque<ClipboardChangeJob> dropped;
        {
            const std::scoped_lock guard(lock);
            closed = true;
            dropped.swap(jobs);
        }
        wake.notify_all();
        // The dropped jobs' host handles are released here, outside the queue lock.
    }

    void receiver_gone() {
        std::deque<ClipboardChangeJob> dropped;
        const std::scoped_lock guard(lock);
        receiver = false;
        dropped.swap(jobs);
    }
};

ClipboardActionWorker::ClipboardActionWorker(Runner run) : run_(std::move(run)) {}

ClipboardActionWorker::~ClipboardActionWorker() {
    const std::scoped_lock guard(lock_);
    if (queue_) {
        queue_->close();
    }
    if (thread_.joinable()) {
        // The last host handle may be released by a job on the worker itself.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

Expected<void, std::string> ClipboardActionWorker::offer(ClipboardChangeJob job) {
    const std::scoped_lock guard(lock_);
    if (!queue_) {
        if (thread_.joinable()) {
            thread_.join();  // the worker that went away has ended
        }
        auto queue = std::make_shared<Queue>();
        auto started = start_host_thread(kClipboardActionThreadName, [queue, run = run_] {
            while (std::optional<ClipboardChangeJob> next = queue->take()) {
                run(std::move(*next));
            }
            queue->receiver_gone();
        });
        if (!started) {
            return std::unexpected(std::string(kClipboardActionThreadStartFailed) +
                                   started.error());
        }
        queue_ = std::move(queue);
        thread_ = std::move(*started);
    }
    switch (queue_->offer(std::move(job))) {
        case Queue::Offer::Queued:
            return {};
        case Queue::Offer::Full:
            return std::unexpected(std::string(kClipboardActionQueueFull));
        case Queue::Offer::NoReceiver:
            queue_.reset();
            return std::unexpected(std::string(kClipboardActionThreadStopped));
    }
    return {};
}

void queue_clipboard_change_action(const HostCore& host, ClipboardActionWorker& worker,
                                   const ClipRecord& clip) {
    std::string placement_setting;
    bool show_copy_message = false;
    std::string action_id;
    {
        const auto state = host.state->lock();
        placement_setting = state->clip_config.copy_toast_placement;
        show_copy_message = state->clip_config.show_copy_message;
        action_id = state->clip_config.clip_changed_action_id;
    }

    // The copy notification comes before any action and whatever the action's outcome.
    if (show_copy_message) {
        const Json item = clipboard_item_dto_to_json(build_clipboard_item_dto(clip, std::nullopt));
        emit_toast_event(host, "", "success", std::nullopt, kCopyToastDurationMs,
                         normalize_toast_placement(placement_setting), item);
    }

    if (is_blank(action_id)) {
        return;
    }
    auto offered = worker.offer(ClipboardChangeJob{
        .host = host, .action_id = std::move(action_id), .input_text = clip_item_plain_text(clip)});
    if (!offered) {
        report_change_action_failure(host, offered.error());
    }
}

void run_clipboard_change_job(ClipboardChangeJob job) {
    auto invoked = job.host.services->launcher_actions->invoke_launcher_action(
        host_opener(job.host), job.action_id, job.input_text);
    if (!invoked) {
        report_change_action_failure(job.host, invoked.error());
    }
}

void report_change_action_failure(const HostCore& host, std::string_view error) {
    if (host.log) {
        host.log->warn("Clipboard change action failed; clipboard item remains saved error={}",
                       error);
    }
    const bool chinese = host_ui_language_is_chinese(host);
    const std::string message =
        (chinese ? std::string("剪贴内容已保存，Ulvoran 动作未启动：")
                 : std::string("Clipboard content saved; Ulvoran action could not start: ")) +
        std::string(error);
    show_host_toast(host, message, "warning", chinese ? "警告" : "Warning", kAlertToastDurationMs);
}

WorkerClipboardChangeActions::WorkerClipboardChangeActions()
    : worker_(std::make_shared<ClipboardActionWorker>(&run_clipboard_change_job)) {}

void WorkerClipboardChangeActions::queue_clipboard_change_action(const HostCore& host,
                                                                 ClipRecord record) const {
    qm::queue_clipboard_change_action(host, *worker_, record);
}

}  // namespace qm
