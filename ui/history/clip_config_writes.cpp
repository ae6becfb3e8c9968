#include "ui/history/clip_config_writes.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/history/history_list_view.h"
#include "ui/history/quit_gate.h"
#include "ui/lists/history_query.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;

// How many collapse waits a failure waits for a pending reload before it is shown anyway, so
// that a load that never ends cannot hold it back for good.
constexpr int kErrorWaitTurns = 100;

struct ClipConfigWrite {
    std::shared_ptr<HistoryListSource> source;
    Json fields;
    std::uint64_t revision = 0;  // the queue's count of writes when it was queued
    uikit::WeakEntity<HistoryListView> view;
};

// The newest queued value of one key of a source, held until the write that queued it ends.
struct PendingOverride {
    std::shared_ptr<HistoryListSource> source;
    std::string key;
    Json value;
    std::uint64_t revision = 0;
};

bool same_keys(const Json& a, const Json& b) {
    if (!a.is_object() || !b.is_object() || a.size() != b.size())
        return false;
    return std::ranges::all_of(a.items(), [&](const auto& item) { return b.contains(item.key()); });
}

// A write that failed and that no later write has made good: the values the list shows were
// never stored. The first quit after it is refused with its text and what is not saved; once a
// quit was told, the next one goes through and leaves it unsaved.
struct UnresolvedClipConfigWrite {
    std::shared_ptr<HistoryListSource> source;
    Json fields;
    std::string text;
    bool told = false;  // a quit was refused with it
};

struct ClipConfigWriteQueue {
    std::deque<ClipConfigWrite> pending;
    bool draining = false;  // a run_clip_config_write_task runs
    std::uint64_t revision = 0;
    std::vector<PendingOverride> overrides;  // in the order their keys were first queued
    // Quits waiting for the queue to empty.
    std::vector<LeaveReplySender> flushes;
    std::vector<UnresolvedClipConfigWrite> unresolved;  // in the order they failed
    QuitWriterRegistration registration;

    bool has_newer(const ClipConfigWrite& write) const {
        return std::ranges::any_of(pending, [&](const ClipConfigWrite& waiting) {
            return waiting.source == write.source && same_keys(waiting.fields, write.fields);
        });
    }
};

// Whether `written` stored every key of `failed` (for the same source).
bool covers(const ClipConfigWrite& written, const UnresolvedClipConfigWrite& failed) {
    if (written.source != failed.source || !written.fields.is_object() ||
        !failed.fields.is_object())
        return false;
    return std::ranges::all_of(failed.fields.items(), [&](const auto& item) {
        return written.fields.contains(item.key());
    });
}

void record_write_outcome(ClipConfigWriteQueue& queue, const ClipConfigWrite& write,
                          const Expected<void, std::string>& result) {
    std::erase_if(queue.unresolved,
                  [&](const UnresolvedClipConfigWrite& failed) { return covers(write, failed); });
    if (!result)
        queue.unresolved.push_back({write.source, write.fields, result.error()});
    // The write has ended either way: the configuration read after it decides from now on,
    // except for the keys a later write still carries.
    std::erase_if(queue.overrides, [&](const PendingOverride& entry) {
        return entry.source == write.source && entry.revision == write.revision;
    });
}

void add_overrides(ClipConfigWriteQueue& queue, const ClipConfigWrite& write) {
    if (!write.fields.is_object())
        return;
    for (const auto& [key, value] : write.fields.items()) {
        const auto found = std::ranges::find_if(queue.overrides, [&](const PendingOverride& entry) {
            return entry.source == write.source && entry.key == key;
        });
        if (found != queue.overrides.end()) {
            found->value = value;
            found->revision = write.revision;
        } else {
            queue.overrides.push_back({write.source, key, value, write.revision});
        }
    }
}

// Whether `stored` holds `value`: an object holds every member of an object value (a patch of
// some members of an appearance), anything else must be equal.
bool holds_value(const Json& stored, const Json& value) {
    if (!value.is_object())
        return stored == value;
    if (!stored.is_object())
        return false;
    return std::ranges::all_of(value.items(), [&](const auto& item) {
        const auto found = stored.find(item.key());
        return found != stored.end() && holds_value(*found, item.value());
    });
}

// Whether the source's configuration, read back now, already holds every field: then a write
// that reported a failure stored what the list shows after all.
bool stored_on_read_back(HistoryListSource& source, const Json& fields) {
    if (!fields.is_object() || fields.empty())
        return false;
    const Expected<Json, std::string> config = source.read_clip_config();
    if (!config || !config->is_object())
        return false;
    return std::ranges::all_of(fields.items(), [&](const auto& item) {
        const auto found = config->find(item.key());
        return found != config->end() && holds_value(*found, item.value());
    });
}

std::string field_names(const Json& fields) {
    std::string names;
    if (!fields.is_object())
        return names;
    for (const auto& item : fields.items())
        names += (names.empty() ? "" : ", ") + item.key();
    return names;
}

// Tells the list's hosting window that a write ended, outside any update.
void report_write_ended(const ClipConfigWrite& write, App& app) {
    const auto view = write.view.upgrade();
    if (!view)
        return;
    const auto hook = view->read(app).config.clip_config_written;
    if (hook)
        hook(write.fields, app);
}

// The background body of one write: the source's configuration update, and after a failure the
// read-back, which decides: a configuration that holds the fields counts as stored.
Expected<void, std::string> write_clip_config_body(HistoryListSource& source, const Json& fields) {
    Expected<void, std::string> written = source.update_clip_config(fields);
    if (!written && stored_on_read_back(source, fields)) {
        spdlog::warn(
            "Clip configuration write reported a failure, but the read-back holds the "
            "values ({}): {}",
            field_names(fields), written.error());
        return {};
    }
    return written;
}

// The line after the failures of a refused quit: what is not saved, and that the next quit
// leaves it so.
std::string not_saved_line(const std::vector<const UnresolvedClipConfigWrite*>& failed) {
    std::string names;
    for (const UnresolvedClipConfigWrite* entry : failed) {
        const std::string more = field_names(entry->fields);
        if (!more.empty())
            names += (names.empty() ? "" : ", ") + more;
    }
    return fmt::format(
        fmt::runtime(process_ui_text("列表设置未保存（{}）；再次退出将不保存它们。",
                                     "The list settings are not saved ({}); quit again to leave "
                                     "them unsaved.")),
        names);
}

// What a quit is told once the queue is empty: success when no failure is left that no quit was
// told of yet; else every such failure's text and what is not saved (they are told from now on).
// A quit that goes through past told failures leaves a log line of what stays unsaved.
LeaveOutcome clip_config_outcome(ClipConfigWriteQueue& queue) {
    std::vector<const UnresolvedClipConfigWrite*> untold;
    for (UnresolvedClipConfigWrite& failed : queue.unresolved) {
        if (!failed.told)
            untold.push_back(&failed);
    }
    if (untold.empty()) {
        for (const UnresolvedClipConfigWrite& failed : queue.unresolved)
            spdlog::warn("Clip configuration not saved at exit ({}): {}",
                         field_names(failed.fields), failed.text);
        return {};
    }
    std::string text;
    for (const UnresolvedClipConfigWrite* failed : untold)
        text += (text.empty() ? "" : "\n") + failed->text;
    text += "\n" + not_saved_line(untold);
    for (UnresolvedClipConfigWrite& failed : queue.unresolved)
        failed.told = true;
    return std::unexpected(std::move(text));
}

uikit::Task<void> show_write_failure(const ClipConfigWrite& write, std::string text,
                                     uikit::AsyncApp& cx) {
    for (int turn = 0; turn < kErrorWaitTurns; ++turn) {
        const auto view = write.view.upgrade();
        if (!view || !view->read(cx.app()).list.loading)
            break;
        co_await cx.app().foreground().timer(kReloadCollapse);
    }
    if (cx.app().global<ClipConfigWriteQueue>().has_newer(write))
        co_return;
    (void)write.view.update(cx.app(), [&](HistoryListView& view, Context<HistoryListView>& vcx) {
        view.list.load_error = std::move(text);
        vcx.notify();
    });
}

void answer_flushes(ClipConfigWriteQueue& queue) {
    // Only a quit that waits is told.
    if (queue.flushes.empty())
        return;
    const LeaveOutcome outcome = clip_config_outcome(queue);
    for (LeaveReplySender& flush : std::exchange(queue.flushes, {}))
        flush.send(outcome);
}

// A quit with failures left and nothing queued: each failure's source is read back first (off
// the UI thread), since the value may have been stored meanwhile (by another window, say); a
// failure whose fields the configuration holds no longer counts.
uikit::Task<void> read_back_then_answer(LeaveReplySender sender, uikit::AsyncApp cx) {
    std::vector<UnresolvedClipConfigWrite> failed =
        cx.app().global<ClipConfigWriteQueue>().unresolved;
    auto job = [failed] {
        std::vector<bool> stored;
        for (const UnresolvedClipConfigWrite& entry : failed)
            stored.push_back(stored_on_read_back(*entry.source, entry.fields));
        return stored;
    };
    const std::vector<bool> stored = co_await cx.app().background().spawn(std::move(job));
    auto& queue = cx.app().global<ClipConfigWriteQueue>();
    for (std::size_t i = 0; i < failed.size(); ++i) {
        if (!stored[i])
            continue;
        std::erase_if(queue.unresolved, [&](const UnresolvedClipConfigWrite& entry) {
            return entry.source == failed[i].source && entry.fields == failed[i].fields;
        });
    }
    if (queue.pending.empty() && !queue.draining) {
        sender.send(clip_config_outcome(queue));
    } else {
        // A write queued meanwhile: the queue's end answers.
        queue.flushes.push_back(std::move(sender));
    }
}

LeaveReplyReceiver flush_clip_config_writes(App& app) {
    auto& queue = app.global<ClipConfigWriteQueue>();
    LeaveReply reply = make_leave_reply(app);
    if (queue.pending.empty() && !queue.draining) {
        if (queue.unresolved.empty())
            return answered_leave_reply(app, {});
        app.spawn([sender = std::move(reply.sender)](uikit::AsyncApp& cx) mutable {
               return read_back_then_answer(std::move(sender), cx);
           })
            .detach();
        return std::move(reply.receiver);
    }
    queue.flushes.push_back(std::move(reply.sender));
    return std::move(reply.receiver);
}

// Applies the queued writes one after the other, each followed by the hosting window's read-back;
// ends (clearing the running flag) when it finds the queue empty.
uikit::Task<void> run_clip_config_write_task(uikit::AsyncApp& cx) {
    for (;;) {
        auto& queue = cx.app().global<ClipConfigWriteQueue>();
        if (queue.pending.empty()) {
            queue.draining = false;
            answer_flushes(queue);
            co_return;
        }
        ClipConfigWrite write = std::move(queue.pending.front());
        queue.pending.pop_front();
        // A named job, not a lambda inside the co_await (the GCC 12 rule of uikit/task.h).
        auto job = [source = write.source, fields = write.fields] {
            return write_clip_config_body(*source, fields);
        };
        Expected<void, std::string> result = co_await cx.app().background().spawn(std::move(job));
        record_write_outcome(cx.app().global<ClipConfigWriteQueue>(), write, result);
        report_write_ended(write, cx.app());
        if (!result) {
            auto shown = show_write_failure(write, std::move(result.error()), cx);
            co_await shown;
        }
    }
}

}  // namespace

void queue_clip_config_write(HistoryListView& view, Json fields, Context<HistoryListView>& cx) {
    if (!view.config.source || !view.config.source->is_live())
        return;
    App& app = cx.app();
    if (!app.has_global<ClipConfigWriteQueue>()) {
        app.set_global(ClipConfigWriteQueue{});
        // A quit waits for the writes already queued.
        app.global<ClipConfigWriteQueue>().registration =
            register_quit_writer(app, QuitWriterKind::WindowSettings,
                                 {.name = "clip configuration writes",
                                  .flush = &flush_clip_config_writes,
                                  .set_exit_lock = {}});
    }
    auto& queue = app.global<ClipConfigWriteQueue>();
    ClipConfigWrite write{view.config.source, std::move(fields), ++queue.revision,
                          cx.weak_entity()};
    add_overrides(queue, write);
    queue.pending.push_back(std::move(write));
    if (queue.draining)
        return;
    queue.draining = true;
    app.spawn([](uikit::AsyncApp& acx) { return run_clip_config_write_task(acx); }).detach();
}

Json pending_clip_config_overrides(App& app, const std::shared_ptr<HistoryListSource>& source) {
    Json overrides = Json::object();
    if (!app.has_global<ClipConfigWriteQueue>())
        return overrides;
    for (const PendingOverride& entry : app.global<ClipConfigWriteQueue>().overrides) {
        if (entry.source == source)
            overrides[entry.key] = entry.value;
    }
    return overrides;
}

}  // namespace qm
