#pragma once
// The follow-ups of every stored clip: the copy notification and the clipboard-change launcher
// action. The action can be slow or hang on the launcher's side, so it runs on a thread of its
// own, "clipboard-actions", fed through a bounded queue that the capture never waits on. A
// dropped or failed action never undoes the capture: the clip stays and a warning is shown.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/clipboard_change_actions.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"

namespace qm {

inline constexpr std::string_view kClipboardActionThreadName = "clipboard-actions";
inline constexpr std::size_t kClipboardActionQueueCapacity = 64;
inline constexpr std::int32_t kCopyToastDurationMs = 3200;

inline constexpr UiTextPair kClipboardActionThreadStartFailed{
    "无法启动剪贴板动作线程：", "Could not start the clipboard action thread: "};
inline constexpr UiTextPair kClipboardActionQueueFull{"剪贴板动作队列已满。",
                                                      "The clipboard action queue is full."};
inline constexpr UiTextPair kClipboardActionThreadStopped{
    "剪贴板动作线程已停止。", "The clipboard action thread has stopped."};

// One queued action: its own host handle, the configured action id (untrimmed) and the new
// clip's plain text.
struct ClipboardChangeJob {
    HostCore host;
    std::string action_id;
    std::string input_text;
};

// The worker cell: not started, or the sending end of a bounded queue whose jobs one thread runs
// in order. Its own lock is held while the worker is started and a job offered, so two clips
// never start two workers. Dropping the cell closes the queue; the thread ends after its job.
class ClipboardActionWorker {
public:
    using Runner = std::function<void(ClipboardChangeJob)>;

    // `run` is what the thread does with each job (run_clipboard_change_job in a process).
    explicit ClipboardActionWorker(Runner run);
    ~ClipboardActionWorker();
    ClipboardActionWorker(const ClipboardActionWorker&) = delete;
    ClipboardActionWorker& operator=(const ClipboardActionWorker&) = delete;

    // Starts the worker when none runs, then offers the job without waiting. The error text
    // when the thread cannot start, the queue is full or the worker has gone; the job is then
    // dropped.
    Expected<void, std::string> offer(ClipboardChangeJob job);

    struct Queue;

private:
    Runner run_;
    std::mutex lock_;
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

// The follow-ups of one stored clip (called after the clip was stored and the new-clip flag
// set): the copy notification when it is on, then the clipboard-change action queued when one
// is configured. Never waits for the action; every failure is reported to the user.
void queue_clipboard_change_action(const HostCore& host, ClipboardActionWorker& worker,
                                   const ClipRecord& clip);

// One job on the worker thread: the launcher action; a failure is reported.
void run_clipboard_change_job(ClipboardChangeJob job);

// Logs the warning "Clipboard change action failed; clipboard item remains saved" and shows a
// warning toast in the UI language with the error text.
void report_change_action_failure(const HostCore& host, std::string_view error);

// The process's clipboard-change actions: the worker cell lives as long as this service.
class WorkerClipboardChangeActions final : public ClipboardChangeActions {
public:
    WorkerClipboardChangeActions();
    void queue_clipboard_change_action(const HostCore& host, ClipRecord record) const override;

private:
    std::shared_ptr<ClipboardActionWorker> worker_;
};

}  // namespace qm
