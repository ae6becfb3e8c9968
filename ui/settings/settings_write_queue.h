#pragma once
// Field writes of a settings form and the queue that carries them to the core.
//
// Every change to a field takes one path: the new value goes into the form's `fields` at once
// (the form redraws without waiting) and one write is queued on the form's SettingsWriteQueue.
// One drain task per queue sends the writes strictly one at a time, in the order they were made,
// to the core (settings.form.update with exactly one key), records failures per (config id,
// key), and applies each reply to the form without overwriting edits made meanwhile: a reply
// keeps the core's value of a field only when the field still holds what it held when the write
// was queued. A failed write never reverts the field: the key joins the form's failed keys, the
// notice shows the failure, and the next commit of the same value sends it again.
//
// Every queue is listed process-wide (per App) when it is made; the settings window's leave
// protocol waits on one queue (wait_for_settings_writes) and the quit gate on all of them
// (wait_for_all_settings_writes). Their failures outlive the forms: a write of a form that is
// gone or was reloaded still lands in the queue's failure registry.
//
// The core call goes through the queue's `update_call` (update_settings_form of the core unless
// replaced), run on the background executor; everything else runs on the UI thread. The queue's
// lock is held only to append, to take the oldest write, to update the failure registry and to
// collect waiters, never across the core call or a form update.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/task.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// One queued change.
struct SettingsWrite {
    std::string config_id;
    std::string key;
    // Every field of the form right after the change.
    std::vector<Json> snapshot;
    // The value written.
    Json value;
    // The form's load generation when queued; a reply for another generation leaves the form
    // alone.
    std::uint64_t generation = 0;
};

// The core call of one write: the request {"configId", "values"} to the fresh form, or the
// error text.
using SettingsFormUpdateCall =
    std::function<Expected<Json, std::string>(const SettingsHost& host, const Json& request)>;

// settings.form.update of the core, through the host.
Expected<Json, std::string> core_settings_form_update(const SettingsHost& host,
                                                      const Json& request);

// Who waits for a queue to run empty: answered with the failure summary (none when every write
// stored its value).
using SettingsWriteWaiter = uikit::UiReplySender<std::optional<std::string>>;
using SettingsWriteWait = uikit::UiReplyReceiver<std::optional<std::string>>;

// The failure registry: the last failure of each (config id, key) not yet followed by a success.
using SettingsWriteFailures = std::map<std::pair<std::string, std::string>, std::string>;

struct SettingsWriteQueue {
    std::mutex lock;
    // Guarded by `lock`:
    std::deque<SettingsWrite> pending;  // oldest first
    std::vector<SettingsWriteWaiter> waiters;
    SettingsWriteFailures write_failures;
    bool running = false;  // a drain task exists for this queue

    // Set when the queue is made; replaced by tests.
    SettingsFormUpdateCall update_call = &core_settings_form_update;
};

// A new idle queue, appended to the App's list of settings write queues.
std::shared_ptr<SettingsWriteQueue> new_settings_write_queue(uikit::App& app);

// The App's settings write queues, oldest first (idle queues without failures that nobody else
// holds are dropped from the list as new ones are made).
std::vector<std::shared_ptr<SettingsWriteQueue>> settings_write_queues(uikit::App& app);

// (The error-level messages of a form reply are read by read_form_messages, shared with the
// category save worker: ui/filters/category_save_worker.h.)

// The failure texts of the registry joined with line feeds; none when it is empty.
std::optional<std::string> summarize_write_failures(const SettingsWriteFailures& failures);

// Under the queue's lock: the summary of the form's queue's failures; when there is none, the
// text of a failed category-tab save the form holds; else none.
std::optional<std::string> outstanding_write_failure(const SettingsForm& form);

// Under the queue's lock: whether the form's queue holds a failure of its field `key`.
bool has_write_failure(const SettingsForm& form, const std::string& key);

// A wait for `queue` to run empty: answered at once with the summary when the queue is idle,
// else when its drain task next finds it empty; at once with "Settings write queue is
// unavailable." when there is no queue.
SettingsWriteWait wait_for_settings_writes(uikit::App& app,
                                           const std::shared_ptr<SettingsWriteQueue>& queue);

// A wait for every listed queue to run empty (the quit gate's flush): answered with the summaries
// of all of them joined by line feeds, none when no write failed. A queue whose wait went
// unanswered (its drain is gone) counts as settings_write_worker_unavailable_text().
SettingsWriteWait wait_for_all_settings_writes(uikit::App& app);

// "设置保存线程不可用。" / "Settings write worker is unavailable." by the UI language: a wait
// whose queue's drain is gone.
std::string settings_write_worker_unavailable_text();

// ----- The form's entry points (UI thread)

// Sets the first field with `key` to `value` (adding the member when absent), syncs its slider,
// clears the notice, redraws, and queues the write (a key no field has is still written). Never
// refused; a write that would delete stored clips first asks the user (removal_confirmation.h)
// and is queued only when confirmed.
void update_settings_field_value(SettingsForm& form, std::string_view key, Json value,
                                 uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The same without the confirmation: the write as update_settings_field_value queues it.
void queue_settings_field_write(SettingsForm& form, std::string_view key, Json value,
                                uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The same, but drops the value while the form is locked (the hotkey recorder and choice picks).
void update_field_value_unless_locked(SettingsForm& form, std::string_view key, Json value,
                                      uikit::Window& window, uikit::Context<SettingsForm>& cx);

// Sets a Number or Slider field from a JSON number (steppers, sliders, presets): clamped; the
// field's input shows it unless composing (then nothing happens); written when it differs from
// the stored value (as doubles) or the key's last write failed. Nothing while locked, for
// another kind or a number that is not finite.
void set_number_field_value(SettingsForm& form, std::string_view key, const Json& number,
                            uikit::Window& window, uikit::Context<SettingsForm>& cx);

// Commits what the field's editor holds (pending_field_input_value): an error becomes the
// notice (nothing written); a colour input shows its canonical text; a value that differs from
// the stored one (or whose key's last write failed) is written.
void commit_field_editor(SettingsForm& form, std::string_view key, uikit::Window& window,
                         uikit::Context<SettingsForm>& cx);

// Moves the path-list row whose input is `moved_row` before (or after) the row `target_row`,
// ends the row drag and commits the field; nothing while locked or busy, or when the row is
// already there.
void move_path_list_row(SettingsForm& form, std::string_view key, uikit::EntityId moved_row,
                        uikit::EntityId target_row, bool before, uikit::Window& window,
                        uikit::Context<SettingsForm>& cx);

// ----- The drain task and the core call

// Drains `queue` until it is empty (see the file comment); the form is held weakly and updated in
// `window`. Started by update_settings_field_value.
uikit::Task<void> run_settings_write_queue(std::shared_ptr<const SettingsHost> host,
                                           std::shared_ptr<SettingsWriteQueue> queue,
                                           uikit::WeakEntity<SettingsForm> form,
                                           uikit::AnyWindowHandle window, uikit::AsyncApp& cx);

// The request of one write: {"configId": config_id, "values": {key: value}}, in that order.
Json settings_write_request(std::string_view config_id, std::string_view key, const Json& value);

// One core call through `call`: the reply, or the error text.
Expected<Json, std::string> send_settings_form_update(const SettingsFormUpdateCall& call,
                                                      const SettingsHost& host,
                                                      std::string_view config_id,
                                                      std::string_view key, const Json& value);

// The colours committed from the colour popup, recorded in the recent colours one after another
// in the order of their commits (one drain task at a time on the background executor), so the
// last commit ends up first in the list.
struct RecentColorQueue {
    using RecordCall = std::function<void(const SettingsHost&, const std::string&)>;
    std::mutex lock;
    std::deque<std::pair<std::shared_ptr<const SettingsHost>, std::string>> pending;
    bool running = false;
    // Records one colour; the outcome is dropped.
    RecordCall record;
};

// The app's recent-colour queue (made on first use, recording through remember_picked_color).
std::shared_ptr<RecentColorQueue> recent_color_queue(uikit::App& app);

// Queues `color` on the app's recent-colour queue and starts its drain task unless one runs.
void record_recent_color_task(uikit::App& app, std::shared_ptr<const SettingsHost> host,
                              std::string color);

// The reply's fields merged with the form's local edits after a successful write: a reply field
// keeps the core's value only when `write`'s snapshot holds a field with that key whose value
// equals the local one; then fields in `failed_keys`, and "FilterItems" while the category tabs
// are saving, take the local value.
std::vector<Json> merge_write_reply_fields(const std::vector<Json>& reply_fields,
                                           const std::vector<Json>& local_fields,
                                           const SettingsWrite& write,
                                           const std::set<std::string>& failed_keys,
                                           bool category_tabs_saving);

}  // namespace qm
