/*
 * Runs an editor window's writes on a thread of their own and keeps a draft whose write failed
 * from being lost. A started worker is listed in the registry, then takes commands from its queue
 * one at a time, so its loop state needs no lock; the retained drafts, the finished flag and the
 * registry are shared with other threads and have their own guards. A save is compared with the
 * newest known record, sent to the host, and its result settles the failure maps, the edit session
 * and the reply in that order. Recorded failures decide whether a shutdown or a quit query is
 * refused.
 */
#include "ui/editor/model/editor_write_worker.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>

#include <spdlog/spdlog.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/free_memory.h"
#include "core/util/json_params.h"
#include "core/util/operation_error_text.h"
#include "ui/editor/model/editor_save_request.h"

namespace qm {
namespace {

// The full name has 18 characters and pthread_setname_np refuses more than 15 plus the terminator,
// so the thread is called "clip-editor-wri".
constexpr std::size_t kWriterThreadNameBytes = 15;

using WriterKey = std::pair<bool, std::string>;

// A history item and a favorite with the same id get different keys. Since false sorts before
// true, history items come before favorites in every map keyed this way.
WriterKey writer_map_key(const EditorItemKey& key) {
    return {key.is_favorite, key.id};
}

// The state the worker thread owns.
struct WriterLoopState {
    // An entry in failed_saves blocks Shutdown, Release and the quit query for its key or worker;
    // saved_records holds the base for the next save of a key.
    EditorWriterContext context;
    std::map<WriterKey, Json> saved_records;
    std::map<WriterKey, std::string> failed_saves;
};

// Picks the host operation by the key's flag and turns any exception into an error outcome. An
// exception that left the thread's function would end the whole program.
SaveOutcome writer_call_host(const WriterLoopState& state, const EditorItemKey& key,
                             const Json& request) {
    const EditorItemWrite& write =
        key.is_favorite ? state.context.update_favorite : state.context.patch_clip;
    try {
        return write(*state.context.host, request);
    } catch (...) {
        return std::unexpected(std::string(kEditorWriterPanicText));
    }
}

// The lock is taken here, so a caller must not already hold the retained mutex: it is not
// recursive.
void writer_forget_retained(WriterLoopState& state, const WriterKey& key) {
    std::lock_guard lock(state.context.retained->mutex);
    state.context.retained->drafts.erase(key);
}

// Stores the draft of a history item as a new item; the key's failed save and retained draft go
// once it is stored, else the failure is recorded (the draft stays retained).
SaveOutcome writer_keep_as_new(WriterLoopState& state, const EditorItemKey& key, const Json& record,
                               const EditorDraft& draft) {
    const WriterKey map_key = writer_map_key(key);
    // This error stands when no keep is attempted, which is the case for a favorite or when no
    // keep operation is set.
    SaveOutcome outcome = std::unexpected(std::string(kEditorWriterUnavailableText));
    if (!key.is_favorite && state.context.keep_clip) {
        try {
            outcome = state.context.keep_clip(*state.context.host,
                                              build_editor_keep_request(key, record, draft));
        } catch (...) {
            outcome = std::unexpected(std::string(kEditorWriterPanicText));
        }
    }
    if (outcome) {
        spdlog::warn("{}{} (new item {})", kDraftKeptLog, key.id,
                     string_member(*outcome, "id").value_or(""));
        state.failed_saves.erase(map_key);
        // The edits now live in another item, so the next save of this key starts again from the
        // record in its own command.
        state.saved_records.erase(map_key);
        writer_forget_retained(state, map_key);
    } else {
        spdlog::error("{}{}: {}", kDraftLostLog, key.id, outcome.error());
        {
            std::lock_guard lock(state.context.retained->mutex);
            // Replaces whatever was retained for the key, so the stored error is that of the keep
            // attempt and no longer that of the update before it.
            state.context.retained->drafts.insert_or_assign(
                map_key, RetainedDraft{key, draft, record, outcome.error()});
        }
        state.failed_saves[map_key] = outcome.error();
    }
    return outcome;
}

// The session is given back only after the draft is stored. The reply goes last because sending
// moves the outcome, which the session step still reads.
void writer_handle_keep(WriterLoopState& state, EditorWriteCommand::KeepAsNew& keep) {
    SaveOutcome outcome = writer_keep_as_new(state, keep.key, keep.record, keep.draft);
    if (keep.session) {
        if (outcome) {
            release_edit_session(*keep.session);
        } else {
            spdlog::warn("{}{}", kFinalSaveFailedLog, outcome.error());
        }
    }
    if (keep.reply) {
        keep.reply->send(std::move(outcome));
    }
}

// The registry's owner is gone (the program ends): the retained drafts of history items whose
// save failed are kept as new items.
void writer_keep_retained(WriterLoopState& state) {
    // Walks a copy, not the live map: writer_keep_as_new locks the same mutex and erases entries,
    // which would deadlock or break the iteration otherwise.
    for (const RetainedDraft& retained : state.context.retained->snapshot()) {
        if (!retained.key.is_favorite && state.failed_saves.contains(writer_map_key(retained.key)))
            (void)writer_keep_as_new(state, retained.key, retained.record, retained.draft);
    }
}

void writer_handle_save(WriterLoopState& state, EditorWriteCommand::Save& save) {
    const WriterKey map_key = writer_map_key(save.key);
    const auto saved = state.saved_records.find(map_key);
    // Copied rather than referenced, because writer_keep_as_new may erase the map entry while this
    // record is still in use. Example: two saves queued together both carry record A; the first
    // returns B, so the second is built against B.
    Json record = saved != state.saved_records.end() ? saved->second : save.record;

    // Without a request the host is not called and the record itself is the outcome. That counts
    // as a success, so it also clears an earlier failure of the key.
    SaveOutcome outcome = record;
    if (std::optional<Json> request = build_editor_save_request(save.key, record, save.draft)) {
        outcome = writer_call_host(state, save.key, *request);
    }

    if (outcome) {
        state.saved_records[map_key] = *outcome;
        state.failed_saves.erase(map_key);
        writer_forget_retained(state, map_key);
    } else {
        {
            std::lock_guard lock(state.context.retained->mutex);
            // Retained before any attempt to keep the draft as a new item, together with the
            // record it was compared with, so a later Stop can retry from the same pair.
            state.context.retained->drafts.insert_or_assign(
                map_key, RetainedDraft{save.key, save.draft, record, outcome.error()});
        }
        state.failed_saves[map_key] = outcome.error();
    }

    // The final save of a released window: nobody is left to decide about a failure, so the
    // draft of a history item is kept as a new item.
    if (!outcome && !save.reply && !save.key.is_favorite) {
        spdlog::warn("{}{}", kFinalSaveFailedLog, outcome.error());
        // The new outcome replaces the failed one, so a draft stored this way also lets the
        // session below be given back.
        outcome = writer_keep_as_new(state, save.key, record, save.draft);
    }
    if (save.session) {
        if (outcome) {
            release_edit_session(*save.session);
        } else {
            spdlog::warn("{}{}", kFinalSaveFailedLog, outcome.error());
        }
    }
    if (save.reply) {
        save.reply->send(std::move(outcome));
    }
}

// Reports one failure even if several are recorded: the first in key order, so a history item's
// error is shown before a favorite's.
WriterQueryAnswer writer_query_answer(const WriterLoopState& state) {
    if (state.failed_saves.empty()) {
        return std::nullopt;
    }
    return editor_failure_text(state.failed_saves.begin()->second);
}

// Leaves the registry and marks the worker finished, then answers the queries already queued;
// the first other command, or an empty queue, ends the thread.
void writer_finish(WriterLoopState& state, ChannelReceiver<EditorWriteCommand>& receiver) {
    // The registry is held only for this block. If its owner let go meanwhile, this hold is the
    // last one and the registry's destructor runs on this very thread.
    if (std::shared_ptr<EditorWriterRegistry> registry = state.context.registry.lock()) {
        registry->remove_worker(state.context.worker_id);
    }
    // Set before the queue is drained, so that a query refused once the receiver is gone finds the
    // flag set and reads it as nothing left to block the exit. The release order pairs with the
    // acquire loads of the readers.
    state.context.finished->store(true, std::memory_order_release);
    while (std::optional<EditorWriteCommand> next = receiver.try_receive()) {
        auto* query = std::get_if<EditorWriteCommand::Query>(&next->value);
        if (query == nullptr) {
            return;
        }
        query->reply.send(std::nullopt);
    }
}

}  // namespace

std::uint64_t EditorWriterRegistry::next_worker_id() {
    std::lock_guard lock(mutex_);
    // Counts up from 0, so the first id is 1; after the largest value the counter wraps to 0,
    // which is skipped.
    ++last_id_;
    if (last_id_ == 0) {
        last_id_ = 1;
    }
    return last_id_;
}

void EditorWriterRegistry::add(EditorWriterHandle handle) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(handle));
}

void EditorWriterRegistry::remove_worker(std::uint64_t worker_id) {
    std::vector<EditorWriterHandle> removed;
    {
        std::lock_guard lock(mutex_);
        // Entries to keep move to the front in their old order. With workers 1, 2, 3 and a removal
        // of 2, the list becomes 1, 3 and the handle of 2 moves to the local vector.
        auto keep = std::stable_partition(
            entries_.begin(), entries_.end(),
            [&](const EditorWriterHandle& entry) { return entry.worker_id != worker_id; });
        removed.assign(std::make_move_iterator(keep), std::make_move_iterator(entries_.end()));
        entries_.erase(keep, entries_.end());
    }
    // `removed` goes here, outside the lock: dropping a sender may close the channel.
}

std::vector<EditorWriterHandle> EditorWriterRegistry::entries() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller can send to workers without holding the lock that a finishing worker
    // needs to leave the registry.
    return entries_;
}

void EditorWriterRegistry::keep_thread(const EditorWriterHandle& handle, std::thread thread) {
    std::vector<WorkerThread> ended;
    {
        std::lock_guard lock(mutex_);
        // Running workers stay in front; finished ones are taken out so their threads do not pile
        // up until the registry ends. Joining happens after the lock is released.
        auto running =
            std::stable_partition(threads_.begin(), threads_.end(), [](const WorkerThread& worker) {
                return !worker.finished->load(std::memory_order_acquire);
            });
        ended.assign(std::make_move_iterator(running), std::make_move_iterator(threads_.end()));
        threads_.erase(running, threads_.end());
        threads_.push_back(WorkerThread{handle.sender, handle.finished, std::move(thread)});
    }
    // A finished worker only answers its last queries and returns; it needs no lock for that.
    for (WorkerThread& worker : ended) {
        worker.thread.join();
    }
}

EditorWriterRegistry::~EditorWriterRegistry() {
    std::vector<WorkerThread> threads;
    {
        std::lock_guard lock(mutex_);
        // The threads are taken out under the lock and joined without it, so no worker is waited
        // for while the mutex is held.
        threads.swap(threads_);
    }
    // Every worker gets its Stop before the first join, so they all wind down at the same time
    // instead of one after another. Commands queued earlier are still handled first.
    for (WorkerThread& worker : threads) {
        // A worker that already ended refuses the command; joining it is then immediate.
        worker.sender.send(EditorWriteCommand{EditorWriteCommand::Stop{}});
    }
    for (WorkerThread& worker : threads) {
        if (!worker.thread.joinable()) {
            continue;
        }
        // Joining itself would be a deadlock error, and destroying a joinable thread object would
        // end the program, so detaching is the way out here.
        if (worker.thread.get_id() == std::this_thread::get_id()) {
            // The worker's own brief hold on the registry was the last one: it is finishing.
            worker.thread.detach();
        } else {
            worker.thread.join();
        }
    }
}

// Copies under the lock so that the caller can work through the drafts while the worker changes
// the map.
std::vector<RetainedDraft> RetainedDrafts::snapshot() {
    std::lock_guard lock(mutex);
    std::vector<RetainedDraft> copy;
    copy.reserve(drafts.size());
    for (const auto& [key, draft] : drafts) {
        copy.push_back(draft);
    }
    return copy;
}

EditorItemWrite host_clip_item_write() {
    return [](const EditorItemHost& host, const Json& request) {
        return host.patch_clip_item(request);
    };
}

EditorItemWrite host_favorite_item_write() {
    return [](const EditorItemHost& host, const Json& request) {
        return host.update_favorite_item(request);
    };
}

EditorItemWrite host_clip_keep_write() {
    return [](const EditorItemHost& host, const Json& request) {
        Expected<Json, std::string> kept = host.keep_clip_edit_as_new_item(request);
        // The toast appears only once the host has stored the new item; a failure is returned
        // without one.
        if (kept) {
            host.show_warning_toast(draft_kept_as_new_item_text());
        }
        return kept;
    };
}

std::string draft_kept_as_new_item_text() {
    return std::string(process_ui_text("编辑的内容未能保存到原条目，已另存为历史记录中的新条目。",
                                       "Your edited text could not be saved to its item; it was "
                                       "kept as a new item in the history."));
}

Json build_editor_keep_request(const EditorItemKey& key, const Json& record,
                               const EditorDraft& draft) {
    // Starts from the members the save request would send and fills in the rest from the draft,
    // since a new item has no stored record to supply unchanged values. If no save request is
    // built, all members come from the draft.
    Json request = build_editor_save_request(key, record, draft).value_or(Json::object());
    // The id is taken out here and put back at the end, and the revision is dropped because it
    // belongs to an update of the existing item.
    request.erase("id");
    request.erase("expectedRevision");
    const auto put = [&](const char* member, const std::string& value) {
        // A member already in the request wins over the draft's plain value, so the form chosen by
        // the save request is preserved.
        if (!request.contains(member)) {
            request[member] = value;
        }
    };
    put("title", draft.title);
    // A record that is no object, or has no string kind, gives an empty kind and ends in the last
    // branch, which sends the title and the body text.
    const std::string kind =
        record.is_object() && record.contains("kind") && record["kind"].is_string()
            ? record["kind"].get<std::string>()
            : std::string();
    if (kind == "TextClipItem") {
        put("bodyText", draft.body_text);
    } else if (kind == "HtmlClipItem") {
        put("htmlData", draft.html_data);
        put("bodyText", draft.body_text);
    } else if (kind == "QQRichTextItem") {
        put("qqRichText", draft.qq_rich_text);
        put("bodyText", draft.body_text);
    } else if (kind == "FileClipItem") {
        if (!request.contains("filePaths")) {
            Json paths = Json::array();
            for (const std::string& path : draft.file_paths) {
                paths.push_back(path);
            }
            request["filePaths"] = std::move(paths);
        }
    } else {
        put("bodyText", draft.body_text);
    }
    request["id"] = key.id;
    return request;
}

namespace {

// The worker's loop: the commands until a shutdown (or the end of the queue).
void writer_serve(ChannelReceiver<EditorWriteCommand> receiver, EditorWriterContext context) {
    WriterLoopState state{std::move(context), {}, {}};
    // Blocks until a command arrives. Commands are visited by mutable reference because the
    // handlers move the outcome into the reply they carry.
    while (std::optional<EditorWriteCommand> command = receiver.receive()) {
        bool finish = false;
        std::visit(
            [&](auto& value) {
                using C = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<C, EditorWriteCommand::Save>) {
                    writer_handle_save(state, value);
                } else if constexpr (std::is_same_v<C, EditorWriteCommand::Forget>) {
                    // Drops only the comparison base; a recorded failure of the key remains and
                    // still blocks a shutdown.
                    state.saved_records.erase(writer_map_key(value.key));
                } else if constexpr (std::is_same_v<C, EditorWriteCommand::Discard>) {
                    const WriterKey key = writer_map_key(value.key);
                    // The failure and the retained draft go together. Clearing only the draft
                    // would leave the worker refusing the exit over edits the user has given up.
                    state.failed_saves.erase(key);
                    writer_forget_retained(state, key);
                } else if constexpr (std::is_same_v<C, EditorWriteCommand::Release>) {
                    // Queue order matters: a Release sent after a Save sees that save's result. If
                    // it failed, the session is not given back here.
                    if (!state.failed_saves.contains(writer_map_key(value.key)) && value.session) {
                        release_edit_session(*value.session);
                    }
                } else if constexpr (std::is_same_v<C, EditorWriteCommand::KeepAsNew>) {
                    writer_handle_keep(state, value);
                } else if constexpr (std::is_same_v<C, EditorWriteCommand::Query>) {
                    value.reply.send(writer_query_answer(state));
                } else if constexpr (std::is_same_v<C, EditorWriteCommand::Shutdown>) {
                    // A failed save holds the worker open.
                    finish = state.failed_saves.empty();
                } else {
                    // Only Stop reaches this branch. A new command type needs its own branch
                    // above, or it would end the worker too.
                    writer_keep_retained(state);
                    finish = true;
                }
            },
            command->value);
        if (finish) {
            writer_finish(state, receiver);
            return;
        }
    }
}

}  // namespace

void run_editor_write_worker(ChannelReceiver<EditorWriteCommand> receiver,
                             EditorWriterContext context) {
    // The loop runs in a function of its own so that its state is destroyed on return, before free
    // memory is handed back below.
    writer_serve(std::move(receiver), std::move(context));
    // The saved records and drafts of a big item went with the loop's state, freed on this
    // thread: its heap gives their pages back, whatever the window's release did before.
    give_back_free_memory();
}

StartedEditorWriter start_editor_writer(std::shared_ptr<const EditorItemHost> host,
                                        std::shared_ptr<EditorWriterRegistry> registry) {
    return start_editor_writer(std::move(host), std::move(registry), host_clip_item_write(),
                               host_favorite_item_write(), host_clip_keep_write());
}

StartedEditorWriter start_editor_writer(std::shared_ptr<const EditorItemHost> host,
                                        std::shared_ptr<EditorWriterRegistry> registry,
                                        EditorItemWrite patch_clip, EditorItemWrite update_favorite,
                                        EditorItemWrite keep_clip) {
    // An empty operation is replaced here, so callers that supply only the two update operations
    // still have failed drafts kept through the host.
    if (!keep_clip) {
        keep_clip = host_clip_keep_write();
    }
    auto [sender, receiver] = make_channel<EditorWriteCommand>();
    // The finished flag and the retained drafts are created here and shared with the worker's
    // context, so the window, the registry and the thread all see the same objects.
    StartedEditorWriter started{
        EditorWriterHandle{std::move(sender), std::make_shared<std::atomic<bool>>(false),
                           registry->next_worker_id()},
        std::make_shared<RetainedDrafts>()};
    EditorWriterContext context{std::move(host),
                                registry,
                                started.retained,
                                started.handle.finished,
                                started.handle.worker_id,
                                std::move(patch_clip),
                                std::move(update_favorite),
                                std::move(keep_clip)};
    // Listed before the thread runs, so that a worker finishing at once still finds its entry.
    registry->add(started.handle);
    try {
        std::thread thread(
            [receiver = std::move(receiver), context = std::move(context)]() mutable {
                const std::string name(kEditorWriterThreadName.substr(0, kWriterThreadNameBytes));
                // Only a diagnostic aid: a refused name leaves the thread unnamed.
                pthread_setname_np(pthread_self(), name.c_str());
                run_editor_write_worker(std::move(receiver), std::move(context));
            });
        // The registry now owns the thread; a std::thread destroyed while still joinable would end
        // the program.
        registry->keep_thread(started.handle, std::move(thread));
    } catch (const std::system_error& error) {
        // The receiver went with the lambda, so every send now fails.
        registry->remove_worker(started.handle.worker_id);
        spdlog::warn("{}{}", kEditorWriterStartFailedLog, error.what());
    }
    return started;
}

uikit::UiReplyReceiver<WriterQueryAnswer> query_editor_writer(uikit::App& app,
                                                              const EditorWriterHandle& entry) {
    auto [sender, receiver] = uikit::make_ui_reply<WriterQueryAnswer>(app);
    // A finished worker is answered here without using its queue, where a late query might never
    // be read.
    if (entry.finished->load(std::memory_order_acquire)) {
        sender.send(std::nullopt);
        return receiver;
    }
    // A refused command comes back with its reply sender inside, so the question can still be
    // answered here.
    std::optional<EditorWriteCommand> refused = entry.sender.send_or_return(
        EditorWriteCommand{EditorWriteCommand::Query{std::move(sender)}});
    if (refused) {
        auto& query = std::get<EditorWriteCommand::Query>(refused->value);
        // Checked again because the worker may finish between the first check and the send. A
        // worker whose thread never started also refuses, but its flag stays false, so it answers
        // with the unavailable text.
        if (entry.finished->load(std::memory_order_acquire)) {
            query.reply.send(std::nullopt);
        } else {
            query.reply.send(std::string(kEditorWriterUnavailableText));
        }
    }
    return receiver;
}

}  // namespace qm
