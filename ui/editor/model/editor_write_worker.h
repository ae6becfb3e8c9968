#pragma once
// The write worker of an editor window: one thread per window ("clip-editor-writes", cut to the
// 15 bytes Linux allows) that performs every write the window makes to the host. It turns a
// draft into a save request, calls the host's update of a history item or a favorite, keeps the
// record each successful save returned (so that back-to-back saves of one item diff against,
// and send the revision of, the previous save's record), remembers which saves failed, gives
// edit sessions back, and answers the quit gate whether a failed save is left.
//
// The UI thread queues commands on an unbounded first-in-first-out channel that never blocks;
// answers come back on one-shot replies that a UI task awaits. The draft of a history item whose
// save failed is never given up: when its window goes away (the final save of a released window
// failing too), when the user leaves it (KeepAsNew) and when the registry's owner stops the
// worker, it is stored as a new history item instead. A worker asked to shut down while a failed
// save is still recorded (a favorite's, or a draft that could not be kept) stays alive, keeping
// that item's session, so that the quit gate keeps refusing the exit with the failure's text;
// otherwise it leaves the writer registry, sets its finished flag, answers the queries already
// queued and ends.
//
// Every worker is listed in the process's writer registry (EditorWriterRegistry, one shared
// object, locked for each add, removal and walk), through which the quit gate reaches workers
// whose windows are gone. The registry also keeps every worker's thread: when its owner lets it
// go, it ends each worker after the commands already queued and waits for it, so that no save
// or log line outlives the program's teardown.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/history/service/history_worker.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/editor/model/editor_session.h"
#include "ui/editor/model/editor_types.h"
#include "uikit/app.h"
#include "uikit/ui_reply.h"

namespace qm {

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
        std::optional<uikit::UiReplySender<SaveOutcome>> reply;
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
    // The user leaves a history item whose last save failed: the draft is stored as a new item
    // of the history instead (KeepAsNew), the key's failed save no longer counts, and the
    // session is given back once that is stored. The reply carries the new item's detail.
    struct KeepAsNew {
        EditorItemKey key;
        Json record;
        std::optional<uikit::UiReplySender<SaveOutcome>> reply;
        EditorDraft draft;
        SharedEditSession session;
    };
    // The quit gate's question.
    struct Query {
        uikit::UiReplySender<WriterQueryAnswer> reply;
    };
    // The window is gone: finish unless a failed save is left.
    struct Shutdown {};
    // The registry's owner is gone: finish, failed saves or not.
    struct Stop {};

    std::variant<Save, Forget, Discard, Release, KeepAsNew, Query, Shutdown, Stop> value;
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
    EditorWriterRegistry() = default;
    EditorWriterRegistry(const EditorWriterRegistry&) = delete;
    EditorWriterRegistry& operator=(const EditorWriterRegistry&) = delete;
    // Stops every worker it keeps the thread of (after the commands already queued) and waits
    // for each.
    ~EditorWriterRegistry();

    // A process-unique worker id (never 0).
    std::uint64_t next_worker_id();
    void add(EditorWriterHandle handle);
    // Removes every entry of the worker.
    void remove_worker(std::uint64_t worker_id);
    // The entries in the order they were added.
    std::vector<EditorWriterHandle> entries() const;
    // Keeps a started worker's thread until it finished or the registry ends; the threads of
    // workers that finished meanwhile are joined here.
    void keep_thread(const EditorWriterHandle& handle, std::thread thread);

private:
    struct WorkerThread {
        ChannelSender<EditorWriteCommand> sender;
        std::shared_ptr<std::atomic<bool>> finished;
        std::thread thread;
    };

    mutable std::mutex mutex_;
    std::vector<EditorWriterHandle> entries_;
    std::vector<WorkerThread> threads_;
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
    std::function<Expected<Json, std::string>(const EditorItemHost& host, const Json& request)>;

// What the worker thread is handed.
struct EditorWriterContext {
    std::shared_ptr<const EditorItemHost> host;
    // Not owned: the registry's end waits for the worker.
    std::weak_ptr<EditorWriterRegistry> registry;
    std::shared_ptr<RetainedDrafts> retained;
    std::shared_ptr<std::atomic<bool>> finished;
    std::uint64_t worker_id = 0;
    EditorItemWrite patch_clip;       // history items
    EditorItemWrite update_favorite;  // favorites
    EditorItemWrite keep_clip;        // a history item's draft kept as a new item
};

// The host's own update operations, as the worker calls them.
EditorItemWrite host_clip_item_write();
EditorItemWrite host_favorite_item_write();
// keep_clip_edit_as_new_item, which also shows a warning toast saying where the text went.
EditorItemWrite host_clip_keep_write();

// The request that keeps `draft` of a history item as a new item: every member of the item's
// kind, as the draft holds it (a member the save request would send, as it sends it), "id" last.
Json build_editor_keep_request(const EditorItemKey& key, const Json& record,
                               const EditorDraft& draft);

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
inline constexpr std::string_view kDraftKeptLog =
    "Editor draft kept as a new history item after its save failed: ";
inline constexpr std::string_view kDraftLostLog =
    "Editor draft could not be kept as a new history item: ";
// The text a window shows after the draft of a failed save was kept (also the toast's).
std::string draft_kept_as_new_item_text();

// Starts the worker of a new window with the host's update operations and adds its handle to
// the registry. When the thread cannot be started the failure is logged and the handle returned
// refuses every command; it is not listed, since nothing it could answer would be true.
StartedEditorWriter start_editor_writer(std::shared_ptr<const EditorItemHost> host,
                                        std::shared_ptr<EditorWriterRegistry> registry);
// The same with the update operations given (tests that make the host call fail or throw); the
// keep write is the host's unless given.
StartedEditorWriter start_editor_writer(std::shared_ptr<const EditorItemHost> host,
                                        std::shared_ptr<EditorWriterRegistry> registry,
                                        EditorItemWrite patch_clip, EditorItemWrite update_favorite,
                                        EditorItemWrite keep_clip = {});

// The quit gate's question to one registry entry: none at once for a finished worker; else the
// answer of a queued Query; a refused Query answers none when the worker finished meanwhile,
// else kEditorWriterUnavailableText. The receiver closes empty when the worker ended before
// answering (the gate checks the finished flag then).
uikit::UiReplyReceiver<WriterQueryAnswer> query_editor_writer(uikit::App& app,
                                                              const EditorWriterHandle& entry);

}  // namespace qm
