/*
 * Builds the quit gate's writer for editor saves. A flush copies the registry's entries, spawns a
 * task that queries the workers one after another, and returns the receiver on which that task's
 * single combined reply arrives.
 */
#include "ui/app/editor_quit_writer.h"

#include <string>
#include <utility>
#include <vector>

#include "ui/editor/model/editor_write_worker.h"
#include "uikit/executor.h"
#include "uikit/task.h"

namespace qm {

namespace {

// The flush of the editor saves: every registry entry asked in turn.
uikit::Task<void> flush_editor_writers(std::vector<EditorWriterHandle> entries,
                                       LeaveReplySender sender, uikit::AsyncApp cx) {
    std::string failures;
    for (const EditorWriterHandle& entry : entries) {
        uikit::UiReplyReceiver<WriterQueryAnswer> query = query_editor_writer(cx.app(), entry);
        std::optional<WriterQueryAnswer> answer = co_await query;
        std::optional<std::string> failure;
        if (!answer) {
            // No answer is harmless when the worker's finished flag is set; a missing flag counts
            // as not finished, so it is reported as a failure.
            if (!entry.finished || !entry.finished->load(std::memory_order_acquire))
                failure = quit_writer_unavailable_text(QuitWriterKind::EditorSaves);
        } else if (*answer) {
            // The outer optional says that the worker answered, the inner one holds a failure text
            // if there is one.
            failure = std::move(**answer);
        }
        if (failure) {
            // The separator goes only between texts, so "a" and "b" become "a\nb".
            if (!failures.empty())
                failures.push_back('\n');
            failures += *failure;
        }
    }
    if (failures.empty())
        sender.send({});
    else
        sender.send(std::unexpected(std::move(failures)));
}

}  // namespace

QuitWriter editor_saves_quit_writer(std::shared_ptr<EditorWindows> editors) {
    // A weak reference keeps the writer from prolonging the editor windows' life. Once they are
    // gone, the flush has no entries and reports success, and the exit lock does nothing.
    std::weak_ptr<EditorWindows> weak = editors;
    QuitWriter writer;
    writer.name = "editor saves";
    writer.flush = [weak](uikit::App& app) {
        LeaveReply reply = make_leave_reply(app);
        std::vector<EditorWriterHandle> entries;
        if (auto owner = weak.lock())
            entries = owner->writers()->entries();
        // The entries and the sender are moved into the coroutine's own parameters, so they
        // outlive this lambda across each wait.
        app.spawn([entries = std::move(entries),
                   sender = std::move(reply.sender)](uikit::AsyncApp& cx) mutable {
               return flush_editor_writers(std::move(entries), std::move(sender), cx);
           })
            .detach();
        return std::move(reply.receiver);
    };
    writer.set_exit_lock = [weak](bool locked) {
        if (auto owner = weak.lock())
            owner->set_quitting(locked);
    };
    return writer;
}

}  // namespace qm
