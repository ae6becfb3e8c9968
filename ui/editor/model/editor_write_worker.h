#pragma once
// The write worker of an editor window: one thread per window ("clip-editor-writes", cut to the
// 15 bytes Linux allows) that performs every write the window makes to the host. It turns a
// draft into a save request, calls the host's update of a history item or a favorite, keeps the
// record each successful save returned (so that back-to-back saves of one item diff against,
// and send the revision of, the previous save's record), remembers which saves failed, gives
// edit sessions back, and answers the quit gate whether a failed save is left.
//
// The UI thread queues commands on an unbounded first-in-first-out channel that never blocks;
// answers come back on one-shot replies that a UI task awaits. A worker asked to shut down while
// a failed save is recorded stays alive, keeping that item's session, so that the quit gate keeps
// refusing the exit with the failure's text; otherwise it leaves the writer registry, sets its
// finished flag, answers the queries already queued and ends.
//
// Every worker is listed in the process's writer registry (EditorWriterRegistry, one shared
// object, locked for each add, removal and walk), through which the quit gate reaches workers
// whose windows are gone.

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/history/service/history_worker.h"
#include "core/host/host_core.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/model/editor_types.h"
#include "uikit/executor.h"
#include "uikit/task.h"

namespace qm {

// ----- EditorReply: one value handed from any thread to its receiver

namespace detail {

template <typename T>
struct EditorReplyState {
    std::mutex mutex;
    std::condition_variable closed_signal;
    std::optional<T> value;
    bool closed = false;  // answered, or the sender went without a value
    std::weak_ptr<uikit::detail::TaskCore> waiter;
    std::uint64_t waiter_wait = 0;
    uikit::Poster poster;

    // Closes the reply with `answer` (none: the sender went without one) and wakes whoever
    // waits: a task is resumed on the UI thread; a reply closed before stays as it is.
    void close(std::optional<T> answer) {
        std::shared_ptr<uikit::detail::TaskCore> core;
        std::uint64_t wait = 0;
        {
            std::lock_guard lock(mutex);
            if (closed) {
                return;
            }
            closed = true;
            value = std::move(answer);
            core = waiter.lock();
            wait = waiter_wait;
        }
        closed_signal.notify_all();
        if (!core) {
            return;
        }
        // A task's state is only ever released on the UI thread.
        std::weak_ptr<uikit::detail::TaskCore> weak = core;
        core.reset();
        poster.post([weak, wait](uikit::App&) {
            if (auto resumed = weak.lock()) {
                uikit::detail::resume_task(resumed, wait);
            }
        });
    }
};

}  // namespace detail

// The sending end; movable, used from any thread. Dropping it unanswered closes the reply
// without a value.
template <typename T>
class EditorReplySender {
public:
    EditorReplySender() = default;
    explicit EditorReplySender(std::shared_ptr<detail::EditorReplyState<T>> state)
        : state_(std::move(state)) {}
    EditorReplySender(EditorReplySender&&) noexcept = default;
    EditorReplySender& operator=(EditorReplySender&& other) noexcept {
        if (this != &other) {
            if (state_) {
                state_->close(std::nullopt);
            }
            state_ = std::move(other.state_);
        }
        return *this;
    }
    EditorReplySender(const EditorReplySender&) = delete;
    EditorReplySender& operator=(const EditorReplySender&) = delete;
    ~EditorReplySender() {
        if (state_) {
            state_->close(std::nullopt);
        }
    }

    // Answers once; later calls (and a sender that holds nothing) do nothing. A receiver that
    // stopped listening drops the value.
    void send(T value) {
        if (!state_) {
            return;
        }
        state_->close(std::move(value));
        state_.reset();
    }

private:
    std::shared_ptr<detail::EditorReplyState<T>> state_;
};

// The receiving end: awaited once inside a UI task, or waited for on a thread that may block.
// Yields the value, or none when the sender went without one. An empty receiver yields none.
template <typename T>
class EditorReplyReceiver {
public:
    EditorReplyReceiver() = default;
    explicit EditorReplyReceiver(std::shared_ptr<detail::EditorReplyState<T>> state)
        : state_(std::move(state)) {}

    // Whether the reply is closed (answered or abandoned).
    bool is_closed() const {
        if (!state_) {
            return true;
        }
        std::lock_guard lock(state_->mutex);
        return state_->closed;
    }

    bool await_ready() const { return is_closed(); }
    template <uikit::detail::TaskPromiseType P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        const std::shared_ptr<uikit::detail::TaskCore>& core = handle.promise().core();
        std::lock_guard lock(state_->mutex);
        if (state_->closed) {
            return false;
        }
        state_->waiter = core;
        state_->waiter_wait = core->begin_wait();
        return true;
    }
    std::optional<T> await_resume() { return take(); }

    // Blocks the calling thread until the reply closes, then yields as awaiting does. Never on
    // the UI thread.
    std::optional<T> wait() {
        if (!state_) {
            return std::nullopt;
        }
        std::unique_lock lock(state_->mutex);
        state_->closed_signal.wait(lock, [&] { return state_->closed; });
        return std::move(state_->value);
    }

private:
    std::optional<T> take() {
        if (!state_) {
            return std::nullopt;
        }
        std::lock_guard lock(state_->mutex);
        return std::move(state_->value);
    }

    std::shared_ptr<detail::EditorReplyState<T>> state_;
};

template <typename T>
struct EditorReply {
    EditorReplySender<T> sender;
    EditorReplyReceiver<T> receiver;
};

// A new reply; an awaiting task is resumed through `poster` (a default poster: the receiver is
// only waited for).
template <typename T>
EditorReply<T> make_editor_reply(uikit::Poster poster) {
    auto state = std::make_shared<detail::EditorReplyState<T>>();
    state->poster = std::move(poster);
    return EditorReply<T>{EditorReplySender<T>(state), EditorReplyReceiver<T>(state)};
}

// ----- Commands

// The worker's answer to the quit gate: none when nothing blocks the exit, else the text of a
// failed save.
using WriterQueryAnswer = std::optional<std::string>;

struct EditorWriteCommand {
    // Saves the draft of `key` against `record` (or against the record the previous save of the
    // key returned). With a reply the outcome goes back to the window; with a session (the final
    // save of a released window) the session is given back once the save succeeded.
    struct Save {
        EditorItemKey key;
        Json record;
        std::optional<EditorReplySender<SaveOutcome>> reply;
        EditorDraft draft;
        SharedEditSession session;
    };
    // A new load of the key: its next save diffs against the record in its command.
    struct Forget {
        EditorItemKey key;
    };
    // The user dropped the key's edits: its failed save no longer counts.
    struct Discard {
        EditorItemKey key;
    };
    // Gives the session back unless the key's last save failed.
    struct Release {
        EditorItemKey key;
        SharedEditSession session;
    };
    // The quit gate's question.
    struct Query {
        EditorReplySender<WriterQueryAnswer> reply;
    };
    // The window is gone: finish unless a failed save is left.
    struct Shutdown {};

    std::variant<Save, Forget, Discard, Release, Query, Shutdown> value;
};

// ----- The registry and the handle

// What a window and the registry hold of one worker.
struct EditorWriterHandle {
    ChannelSender<EditorWriteCommand> sender;
    std::shared_ptr<std::atomic<bool>> finished;
    std::uint64_t worker_id = 0;

    // Queues a command; false (the command dropped) once the worker has ended.
    bool send(EditorWriteCommand command) const { return sender.send(std::move(command)); }
};

// The process's writer registry.
class EditorWriterRegistry {
public:
    // A process-unique worker id (never 0).
    std::uint64_t next_worker_id();
    void add(EditorWriterHandle handle);
    // Removes every entry of the worker.
    void remove_worker(std::uint64_t worker_id);
    // The entries in the order they were added.
    std::vector<EditorWriterHandle> entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<EditorWriterHandle> entries_;
    std::uint64_t last_id_ = 0;
};

// A draft whose last save failed, kept by the worker for as long as it lives.
struct RetainedDraft {
    EditorItemKey key;
    EditorDraft draft;
    Json record;
    std::string error;
};

// The worker's retained drafts behind their lock, keyed by (is favorite, id).
struct RetainedDrafts {
    std::mutex mutex;
    std::map<std::pair<bool, std::string>, RetainedDraft> drafts;

    // A copy of the drafts, in key order.
    std::vector<RetainedDraft> snapshot();
};

// The host's update of one item, called on the worker: patch_clip_item for history items,
// update_favor_item for favorites; the updated detail object or the error text.
using EditorItemWrite =
    std::function<Expected<Json, std::string>(const HostCore& host, const Json& request)>;

// What the worker thread is handed.
struct EditorWriterContext {
    HostCore host;
    std::shared_ptr<EditorWriterRegistry> registry;
    std::shared_ptr<RetainedDrafts> retained;
    std::shared_ptr<std::atomic<bool>> finished;
    std::uint64_t worker_id = 0;
    EditorItemWrite patch_clip;     // history items
    EditorItemWrite update_favorite;  // favorites
};

// The host's own update operations, as the worker calls them.
EditorItemWrite host_clip_item_write();
EditorItemWrite host_favorite_item_write();

// The thread's body: handles commands one at a time in queue order until it finishes or the
// queue is closed and empty.
void run_editor_write_worker(ChannelReceiver<EditorWriteCommand> receiver,
                             EditorWriterContext context);

// A started worker: its handle (already in the registry) and its retained drafts.
struct StartedEditorWriter {
    EditorWriterHandle handle;
    std::shared_ptr<RetainedDrafts> retained;
};

// The thread's name as Linux keeps it.
inline constexpr std::string_view kEditorWriterThreadName = "clip-editor-writes";
// Texts of the worker.
inline constexpr std::string_view kEditorWriterPanicText =
    "Editor write worker panicked; draft was not saved.";
inline constexpr std::string_view kEditorWriterUnavailableText =
    "Editor write worker is unavailable.";
inline constexpr std::string_view kEditorWriterStartFailedLog =
    "Native editor write worker could not start: ";
inline constexpr std::string_view kFinalSaveFailedLog =
    "Native editor final save failed; edit session retained: ";

// Starts the worker of a new window with the host's update operations and adds its handle to
// the registry. When the thread cannot be started the failure is logged and the handle returned
// refuses every command; it is not listed, since nothing it could answer would be true.
StartedEditorWriter start_editor_writer(const HostCore& host,
                                        std::shared_ptr<EditorWriterRegistry> registry);
// The same with the two update operations given (tests that make the host call fail or throw).
StartedEditorWriter start_editor_writer(const HostCore& host,
                                        std::shared_ptr<EditorWriterRegistry> registry,
                                        EditorItemWrite patch_clip, EditorItemWrite update_favorite);

// The quit gate's question to one registry entry: none at once for a finished worker; else the
// answer of a queued Query; a refused Query answers none when the worker finished meanwhile,
// else kEditorWriterUnavailableText. The receiver closes empty when the worker ended before
// answering (the gate checks the finished flag then).
EditorReplyReceiver<WriterQueryAnswer> query_editor_writer(const EditorWriterHandle& entry,
                                                           uikit::Poster poster);

}  // namespace qm
