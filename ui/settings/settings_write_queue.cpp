/*
 * Carries accepted edits of settings fields to the core and brings the replies back into the form.
 * An edit ends in queue_settings_field_write, which changes the form, appends a write with a
 * snapshot of its fields, and starts a drain task unless one runs. The drain sends each write on
 * the background executor, updates the failure registry, then merges the reply into the form if
 * that still exists. `running`, `pending` and `waiters` are tested and changed together under the
 * queue's lock, so neither a write nor a waiter can slip past a drain that is ending. Picked
 * colours go through a smaller queue with the same handshake.
 */
#include "ui/settings/settings_write_queue.h"

#include <algorithm>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/operation_error.h"
#include "platform/api/platform.h"
#include "ui/filters/category_save_worker.h"
#include "ui/settings/color_field.h"
#include "ui/settings/editor_focus.h"
#include "ui/settings/removal_confirmation.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;

// The App's list of settings write queues (the quit gate walks it).
struct SettingsWriteQueueList {
    // Shared ownership: the list's reference keeps a queue with unsaved writes or recorded
    // failures alive after its form is gone.
    std::vector<std::shared_ptr<SettingsWriteQueue>> queues;
};

// A queue that holds nothing for anybody: no write pending or running, no failure, no waiter,
// and no form or window holding it.
bool write_queue_forgotten(const std::shared_ptr<SettingsWriteQueue>& queue) {
    // A count of 1 is the list's own reference. A running drain task holds one too, so a queue
    // still being drained already fails here.
    if (queue.use_count() > 1)
        return false;
    std::lock_guard lock(queue->lock);
    return queue->pending.empty() && !queue->running && queue->write_failures.empty() &&
           queue->waiters.empty();
}

// The separator depends on the text so far, not on the index: {"a", "b"} gives "a", line feed,
// "b", while an empty first line leaves no blank line in front.
std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

// The returned pointer refers into `field` and is valid only while that JSON value is left
// unchanged. Null covers a non-object, a missing key and a key that is not a string.
const std::string* key_of(const Json& field) {
    if (!field.is_object())
        return nullptr;
    const auto found = field.find("key");
    return found != field.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                      : nullptr;
}

// The first match wins when a key occurs twice. The result points into `fields`, so it must not
// outlive that vector or a change to it.
const Json* field_with_key(const std::vector<Json>& fields, const std::string& key) {
    for (const Json& field : fields) {
        const std::string* own = key_of(field);
        if (own != nullptr && *own == key)
            return &field;
    }
    return nullptr;
}

// The success of a write of the UI language (on the write task, outside any update): the
// process takes the stored setting and every window draws again in it; the host tick is woken
// too, so that a window that is not drawn now (the hidden history window) makes its texts again
// in the new language. The settings window relabels its pages, title and forms at once, so that
// its next frame is already in the new language rather than one ticker period later.
void apply_written_ui_language(const SettingsHost& host, App& app) {
    // Must come before the loop over the windows: the texts they make again are meant to follow
    // the newly adopted setting.
    host.adopt_stored_ui_language();
    for (const uikit::AnyWindowHandle& handle : app.windows()) {
        (void)handle.update(app, [](uikit::Window& window, App& a) {
            if (const auto settings = window.root_view<SettingsWindow>()) {
                (void)settings->update(a, [&](SettingsWindow& s, Context<SettingsWindow>& cx) {
                    settings_window_tick(s, window, cx);
                });
            }
            window.refresh();
        });
    }
}

// Applies the outcome of one write to its form (which still exists, in its window).
void apply_write_outcome(SettingsForm& form, const SettingsWrite& write,
                         const Expected<Json, std::string>& result,
                         const std::optional<std::string>& failure, uikit::Window& window,
                         Context<SettingsForm>& cx) {
    // A form reloaded since the write was queued has another generation, and this reply would
    // overwrite the newer load. A failure is not lost by returning, because the drain has already
    // put it in the queue's registry.
    if (form.generation != write.generation)
        return;
    // The form's fields are left alone, so the user's value stays visible. The entry in
    // `failed_keys` is what lets a later commit of the same value through, although it no longer
    // differs from the field.
    if (failure) {
        form.failed_keys.insert(write.key);
        form.status = FormStatus::save_failed(*failure);
        cx.notify();
        return;
    }
    form.failed_keys.erase(write.key);
    // With A and B both failed, a success of A leaves the notice up until B succeeds as well. The
    // drain erased A from the registry before this call. The check takes the queue's lock, which
    // is not recursive, so no caller may hold it here.
    if (form.status.kind == FormStatusKind::SaveFailed && !outstanding_write_failure(form))
        form.status = FormStatus::empty();
    Json reply = *result;
    std::vector<Json> reply_fields;
    if (reply.is_object()) {
        const auto found = reply.find("fields");
        if (found != reply.end() && found->is_array())
            reply_fields.assign(found->begin(), found->end());
    }
    // The written key has left `failed_keys` by now, so the core's version of it can be taken,
    // provided the field was not edited again meanwhile.
    std::vector<Json> merged = merge_write_reply_fields(
        reply_fields, form.fields, write, form.failed_keys, form.category_tabs_saving);
    if (!reply.is_object())
        reply = Json::object();
    reply["fields"] = Json(std::move(merged));
    install_form_fields(form, reply, false, window, cx);
    relabel_settings_form(form, window, cx);
    cx.notify();
}

}  // namespace

// The default `update_call` of a queue. It turns the core's error into display text here, so the
// rest of the queue handles failures as plain strings.
Expected<Json, std::string> core_settings_form_update(const SettingsHost& host,
                                                      const Json& request) {
    OperationResult<Json> reply = host.update_settings_form(request);
    if (!reply)
        return std::unexpected(display_operation_error(reply.error()));
    return std::move(*reply);
}

std::shared_ptr<SettingsWriteQueue> new_settings_write_queue(App& app) {
    if (!app.has_global<SettingsWriteQueueList>())
        app.set_global(SettingsWriteQueueList{});
    auto& list = app.global<SettingsWriteQueueList>().queues;
    // The sweep happens only when another queue is made, so a forgotten queue stays listed until
    // then. Queues with failures are kept, which lets a wait for all queues still report them.
    std::erase_if(list, write_queue_forgotten);
    auto queue = std::make_shared<SettingsWriteQueue>();
    list.push_back(queue);
    return queue;
}

// Returns a copy of the list. Its references raise the use counts, so a sweep can't drop these
// queues while the caller holds them; a queue made later is not in the copy.
std::vector<std::shared_ptr<SettingsWriteQueue>> settings_write_queues(App& app) {
    if (!app.has_global<SettingsWriteQueueList>())
        return {};
    return app.global<SettingsWriteQueueList>().queues;
}

// The texts follow the map's order of (config id, key), not the order of failing: a failure under
// "b" is listed before one under "global", even if it happened later.
std::optional<std::string> summarize_write_failures(const SettingsWriteFailures& failures) {
    if (failures.empty())
        return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& [field, text] : failures)
        texts.push_back(text);
    return joined_lines(texts);
}

// The registry comes first, and the category-tab failure shows only once the registry is empty.
// The caller must not hold the queue's lock.
std::optional<std::string> outstanding_write_failure(const SettingsForm& form) {
    if (form.write_queue) {
        std::lock_guard lock(form.write_queue->lock);
        if (auto summary = summarize_write_failures(form.write_queue->write_failures))
            return summary;
    }
    return form.category_undo_failure;
}

// An earlier failure still counts while a retry of the same key is pending or running, since only
// a success removes it.
bool has_write_failure(const SettingsForm& form, const std::string& key) {
    if (!form.write_queue)
        return false;
    std::lock_guard lock(form.write_queue->lock);
    return form.write_queue->write_failures.contains({form.config_id, key});
}

std::string settings_write_worker_unavailable_text() {
    return process_ui_string("设置保存线程不可用。", "Settings write worker is unavailable.");
}

SettingsWriteWait wait_for_settings_writes(App& app,
                                           const std::shared_ptr<SettingsWriteQueue>& queue) {
    auto reply = uikit::make_ui_reply<std::optional<std::string>>(app);
    // Without a queue nothing can confirm the form's writes: the leave it waits for must fail.
    if (!queue) {
        reply.sender.send(
            process_ui_string("设置保存队列不可用。", "Settings write queue is unavailable."));
        return std::move(reply.receiver);
    }
    std::optional<std::string> summary;
    {
        std::lock_guard lock(queue->lock);
        // `pending` alone is not enough: while the last write is at the core the deque is already
        // empty but `running` is still true. Testing and adding the waiter under one lock means
        // that the ending drain either sees this waiter or has already cleared `running`.
        if (queue->running || !queue->pending.empty()) {
            queue->waiters.push_back(std::move(reply.sender));
            return std::move(reply.receiver);
        }
        summary = summarize_write_failures(queue->write_failures);
    }
    // An idle queue answers through the same channel, after the lock is released, so the caller
    // awaits the result the same way in both cases.
    reply.sender.send(std::move(summary));
    return std::move(reply.receiver);
}

namespace {

// The queues are taken by value, so the coroutine's frame keeps them alive across each co_await.
// They are waited for one after another, and a failure in one does not stop the wait for the rest.
uikit::Task<void> wait_for_queues_task(std::vector<std::shared_ptr<SettingsWriteQueue>> queues,
                                       SettingsWriteWaiter waiter, uikit::AsyncApp& cx) {
    std::vector<std::string> failures;
    for (const std::shared_ptr<SettingsWriteQueue>& queue : queues) {
        SettingsWriteWait wait = wait_for_settings_writes(cx.app(), queue);
        // Two levels of optional: an empty outer one means that the sender went away without
        // answering, an empty inner one that the queue ran empty without failures, and a text is
        // that queue's summary.
        std::optional<std::optional<std::string>> answer = co_await wait;
        if (!answer)
            failures.emplace_back(settings_write_worker_unavailable_text());
        else if (*answer)
            failures.push_back(std::move(**answer));
    }
    if (failures.empty())
        waiter.send(std::nullopt);
    else
        waiter.send(joined_lines(failures));
}

}  // namespace

SettingsWriteWait wait_for_all_settings_writes(App& app) {
    auto reply = uikit::make_ui_reply<std::optional<std::string>>(app);
    // The list is copied at the time of the call, so queues made afterwards are not waited for.
    // With no queue listed the task answers "no failure".
    app.spawn([queues = settings_write_queues(app),
               sender = std::move(reply.sender)](uikit::AsyncApp& cx) mutable {
           return wait_for_queues_task(std::move(queues), std::move(sender), cx);
       })
        .detach();
    return std::move(reply.receiver);
}

// ----- The form's entry points

void update_settings_field_value(SettingsForm& form, std::string_view key, Json value,
                                 uikit::Window& window, Context<SettingsForm>& cx) {
    // A write that would delete stored clips waits for the user's answer.
    if (ask_before_removal(form, key, value, window, cx))
        return;
    queue_settings_field_write(form, key, std::move(value), window, cx);
}

void queue_settings_field_write(SettingsForm& form, std::string_view key, Json value,
                                uikit::Window& window, Context<SettingsForm>& cx) {
    // The field changes before the snapshot below is taken. If the snapshot still held the old
    // value, the merge would take the user's own change for a later edit and refuse the core's
    // value of this field.
    if (Json* field = find_form_field(form, key))
        (*field)["value"] = value;
    sync_field_slider(form, key, window, cx);
    form.status = FormStatus::empty();
    cx.notify();
    const std::shared_ptr<SettingsWriteQueue> queue = form.write_queue;
    {
        std::lock_guard lock(queue->lock);
        queue->pending.push_back(SettingsWrite{form.config_id, std::string(key), form.fields,
                                               std::move(value), form.generation});
        // A running drain will reach the new write by itself. Setting `running` under the lock
        // that guards the append keeps it to one drain: of two quick edits, the first starts the
        // task and the second only appends.
        if (queue->running)
            return;
        queue->running = true;
    }
    // The task shares the host and the queue but holds the form weakly, so closing the form does
    // not drop writes that are already queued.
    cx.app()
        .spawn([host = form.host, queue, weak = cx.weak_entity(),
                handle = window.handle()](uikit::AsyncApp& acx) {
            return run_settings_write_queue(host, queue, weak, handle, acx);
        })
        .detach();
}

void update_field_value_unless_locked(SettingsForm& form, std::string_view key, Json value,
                                      uikit::Window& window, Context<SettingsForm>& cx) {
    if (form.locked)
        return;
    update_settings_field_value(form, key, std::move(value), window, cx);
}

void set_number_field_value(SettingsForm& form, std::string_view key, const Json& number,
                            uikit::Window& window, Context<SettingsForm>& cx) {
    if (form.locked || !number.is_number())
        return;
    const Json* field = find_form_field(form, key);
    if (field == nullptr)
        return;
    const FieldEditorKind kind = settings_field_editor_kind(*field);
    if (kind != FieldEditorKind::Number && kind != FieldEditorKind::Slider)
        return;
    const double x = number.get<double>();
    if (!std::isfinite(x))
        return;
    form.number_notes.erase(std::string(key));
    Json v = clamp_field_number(*field, x);
    if (const auto input = form.text_inputs.find(std::string(key));
        input != form.text_inputs.end()) {
        // Replacing the text would break an input method's unfinished composition, so the number
        // is dropped before anything is written.
        if (input->second.read(cx.app()).composing())
            return;
        const std::string text = settings_value_text(v);
        input->second.update(cx.app(),
                             [&](widgets::SearchInput& edit, Context<widgets::SearchInput>& icx) {
                                 set_input_text(edit, text, icx);
                             });
    }
    // The clamped value is compared, not the requested one. With a maximum of 100 and 100 stored,
    // a request for 150 puts 100 back into the input and writes nothing, unless the last write of
    // this key failed.
    if (!form_values_equal(v, field_value_or_null(*field)) ||
        form.failed_keys.contains(std::string(key))) {
        update_settings_field_value(form, key, std::move(v), window, cx);
        return;
    }
    // The write path syncs the slider itself. Without a write it is done here, so that a slider
    // moved to a value that was clamped or rounded away returns to the stored one.
    sync_field_slider(form, key, window, cx);
    cx.notify();
}

void commit_field_editor(SettingsForm& form, std::string_view key, uikit::Window& window,
                         Context<SettingsForm>& cx) {
    const Json* field = find_form_field(form, key);
    if (field == nullptr)
        return;
    PendingFieldValue pending = pending_field_input_value(form, *field, cx.app());
    if (std::holds_alternative<NothingToCommit>(pending))
        return;
    if (auto* error = std::get_if<PendingValueError>(&pending)) {
        // A number field says it beside itself too: the form's notice may lie out of view.
        if (settings_field_editor_kind(*field) == FieldEditorKind::Number)
            form.number_notes.insert_or_assign(std::string(key), error->text);
        // The text is moved only now because the number note above needed its own copy.
        form.status = FormStatus::input_notice(true, std::move(error->text));
        cx.notify();
        return;
    }
    Json value = std::get<Json>(std::move(pending));
    // A number is stored clamped and rounded as the field asks: its input shows what is stored.
    if (settings_field_editor_kind(*field) == FieldEditorKind::Number) {
        set_number_field_value(form, key, value, window, cx);
        return;
    }
    // The colour input shows the value as it is written.
    show_settings_colour_edit(form, key, value, cx);
    // The core stores a path list's lines joined with CR LF: the same lines are the same value.
    const Json stored = field_value_or_null(*field);
    const bool unchanged = settings_field_editor_kind(*field) == FieldEditorKind::PathList &&
                                   value.is_string() && stored.is_string()
                               ? split_form_text_lines(value.get<std::string>()) ==
                                     split_form_text_lines(stored.get<std::string>())
                               : form_values_equal(value, stored);
    // A failed write leaves the new value in the field, so a second commit compares as unchanged.
    // The test of `failed_keys` is what makes that commit a retry.
    if (!unchanged || form.failed_keys.contains(std::string(key)))
        update_settings_field_value(form, key, std::move(value), window, cx);
}

void move_path_list_row(SettingsForm& form, std::string_view key, uikit::EntityId moved_row,
                        uikit::EntityId target_row, bool before, uikit::Window& window,
                        Context<SettingsForm>& cx) {
    if (form.locked || settings_form_is_busy(form, window, cx.app()))
        return;
    const Json* field = find_form_field(form, key);
    const auto found = form.path_list_rows.find(std::string(key));
    if (field == nullptr || settings_field_editor_kind(*field) != FieldEditorKind::PathList ||
        found == form.path_list_rows.end() || found->second.empty())
        return;
    std::vector<PathListRow>& rows = found->second;
    // Rows are found by the id of their input, not by a position, which may have shifted since the
    // drag began. A row that has gone gives no index and the move is dropped.
    const auto index_of = [&](uikit::EntityId id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].input.id() == id)
                return i;
        }
        return std::nullopt;
    };
    const auto moved = index_of(moved_row);
    const auto target = index_of(target_row);
    if (!moved || !target)
        return;
    // `insertion` counts positions before the moved row is taken out; removing a row above it
    // shifts it down by one. With A B C D, moving A after C gives insertion 3 and destination 2,
    // so B C A D. Moving D before B gives 1 and 1, so A D B C. Moving A before B gives destination
    // 0, where A already is, and nothing is written.
    const std::size_t insertion = before ? *target : *target + 1;
    const std::size_t destination = *moved < insertion ? insertion - 1 : insertion;
    if (destination == *moved)
        return;
    PathListRow row = std::move(rows[*moved]);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*moved));
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(destination), std::move(row));
    form.line_drag = false;
    form.line_drop.reset();
    // The commit reads the editor's content, so the rows must be in their new order by now.
    commit_field_editor(form, key, window, cx);
    cx.notify();
}

// ----- The drain task

Json settings_write_request(std::string_view config_id, std::string_view key, const Json& value) {
    Json values = Json::object();
    values[std::string(key)] = value;
    Json request = Json::object();
    request["configId"] = std::string(config_id);
    request["values"] = std::move(values);
    return request;
}

Expected<Json, std::string> send_settings_form_update(const SettingsFormUpdateCall& call,
                                                      const SettingsHost& host,
                                                      std::string_view config_id,
                                                      std::string_view key, const Json& value) {
    // Calling an empty std::function would throw. Returned as an error text instead, it is
    // recorded like any other failed write.
    if (!call)
        return std::unexpected(std::string("Settings writes are not available."));
    return call(host, settings_write_request(config_id, key, value));
}

uikit::Task<void> run_settings_write_queue(std::shared_ptr<const SettingsHost> host,
                                           std::shared_ptr<SettingsWriteQueue> queue,
                                           uikit::WeakEntity<SettingsForm> form,
                                           uikit::AnyWindowHandle window, uikit::AsyncApp& cx) {
    for (;;) {
        SettingsWrite write;
        SettingsFormUpdateCall call;
        {
            std::unique_lock lock(queue->lock);
            if (queue->pending.empty()) {
                // Cleared under the same lock that found `pending` empty: a write appended before
                // this is seen by the loop, and one appended after it finds `running` false and
                // starts a new drain.
                queue->running = false;
                std::optional<std::string> summary =
                    summarize_write_failures(queue->write_failures);
                // The waiters are taken out under the lock and answered after it is released, so
                // whatever an answer sets off can use the queue again. All of them get the same
                // summary.
                std::vector<SettingsWriteWaiter> waiters = std::exchange(queue->waiters, {});
                lock.unlock();
                for (SettingsWriteWaiter& waiter : waiters)
                    waiter.send(summary);
                co_return;
            }
            write = std::move(queue->pending.front());
            queue->pending.pop_front();
            // Copied for each write under the lock, so a replaced `update_call` takes effect from
            // the next write on.
            call = queue->update_call;
        }
        const bool language_write = write.config_id == "global" && write.key == "UiLanguage";
        // A named job, not a lambda inside the co_await (the GCC 12 rule of uikit/task.h).
        auto job = [call = std::move(call), host, config_id = write.config_id, key = write.key,
                    value = write.value] {
            return send_settings_form_update(call, *host, config_id, key, value);
        };
        Expected<Json, std::string> result = co_await cx.app().background().spawn(std::move(job));
        std::optional<std::string> failure;
        // A write can fail in two ways: the call itself returns an error, or it returns a form
        // whose messages report one. Both end up in `failure` and are treated alike from here on.
        if (!result)
            failure = result.error();
        else
            failure = read_form_messages(*result);
        {
            std::lock_guard lock(queue->lock);
            // Recorded before the form is looked up, so the outcome counts even when the form is
            // gone. The last outcome of a key decides: if one write fails and the next succeeds,
            // the entry is erased.
            const auto field = std::make_pair(write.config_id, write.key);
            if (failure)
                queue->write_failures[field] = *failure;
            else
                queue->write_failures.erase(field);
        }
        // Independent of the form, which may be closed by now, and done before the reply is
        // installed and the form relabelled.
        if (!failure && language_write)
            apply_written_ui_language(*host, cx.app());
        // Upgraded only after the core call, so the drain does not keep a closed form alive while
        // it waits. Without a form the loop goes on, because the remaining writes must still reach
        // the core.
        const auto strong = form.upgrade();
        if (!strong)
            continue;
        (void)window.update(cx.app(), [&](uikit::Window& shown, App& app) {
            strong->update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
                apply_write_outcome(f, write, result, failure, shown, fcx);
            });
        });
    }
}

namespace {

// App globals are looked up by type, so this wrapper gives the recent-colour queue a slot of its
// own.
struct RecentColorQueueGlobal {
    std::shared_ptr<RecentColorQueue> queue;
};

}  // namespace

std::shared_ptr<RecentColorQueue> recent_color_queue(App& app) {
    if (!app.has_global<RecentColorQueueGlobal>()) {
        auto queue = std::make_shared<RecentColorQueue>();
        queue->record = [](const SettingsHost& host, const std::string& color) {
            (void)host.remember_picked_color(color);
        };
        app.set_global(RecentColorQueueGlobal{std::move(queue)});
    }
    return app.global<RecentColorQueueGlobal>().queue;
}

void record_recent_color_task(App& app, std::shared_ptr<const SettingsHost> host,
                              std::string color) {
    const std::shared_ptr<RecentColorQueue> queue = recent_color_queue(app);
    {
        std::lock_guard lock(queue->lock);
        // Each entry shares its host, which therefore lives at least until that colour has been
        // recorded.
        queue->pending.emplace_back(std::move(host), std::move(color));
        if (queue->running)
            return;
        queue->running = true;
    }
    (void)app.background().spawn([queue] {
        for (;;) {
            std::pair<std::shared_ptr<const SettingsHost>, std::string> next;
            RecentColorQueue::RecordCall record;
            {
                std::lock_guard lock(queue->lock);
                // The same rule as in the settings drain: finding the deque empty and clearing
                // `running` are one step under the lock, so no colour is left without a task.
                if (queue->pending.empty()) {
                    queue->running = false;
                    return;
                }
                next = std::move(queue->pending.front());
                queue->pending.pop_front();
                record = queue->record;
            }
            // Called without the lock, so committing another colour does not wait for the
            // recording. An entry without a host is dropped and the loop moves on.
            if (record && next.first)
                record(*next.first, next.second);
        }
    });
}

std::vector<Json> merge_write_reply_fields(const std::vector<Json>& reply_fields,
                                           const std::vector<Json>& local_fields,
                                           const SettingsWrite& write,
                                           const std::set<std::string>& failed_keys,
                                           bool category_tabs_saving) {
    // The reply decides which fields exist and in what order: a local field that is missing from
    // it drops out, and a reply field unknown to the form stays as the core sent it.
    std::vector<Json> merged = reply_fields;
    for (Json& fresh : merged) {
        const std::string* key = key_of(fresh);
        if (key == nullptr)
            continue;
        const Json* local = field_with_key(local_fields, *key);
        if (local == nullptr)
            continue;
        const Json local_value = field_value_or_null(*local);
        const Json* queued = field_with_key(write.snapshot, *key);
        // Say A was queued as 1 and then edited to 2: the reply's 1 is refused, since the local 2
        // differs from the snapshot's 1. If B is untouched and the core now sends 5, B becomes 5.
        // The `contains` test keeps a snapshot field without a value from matching a local null.
        const bool unchanged_since_queued =
            queued != nullptr && queued->contains("value") &&
            form_values_equal(field_value_or_null(*queued), local_value);
        // The core did not store the value of a failed key, so its reply may carry the older one,
        // and taking that would wipe out what the user entered.
        const bool keep_local = !unchanged_since_queued || failed_keys.contains(*key) ||
                                (category_tabs_saving && *key == "FilterItems");
        // Only the value is replaced; the field's other members stay as the reply has them.
        if (keep_local && local->contains("value"))
            fresh["value"] = local_value;
    }
    return merged;
}

}  // namespace qm
