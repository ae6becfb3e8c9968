// The LAN page's life: creation, the status and conversation loads, actions and their replies,
// the failure poll, host events, activation and suspension, the conversation choice and the
// composer's attachments. Everything here runs on the UI thread; LAN operations run on the
// background executor (loads) or on the LAN operation worker (actions).

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/surface/surface_requests.h"
#include "core/util/json_params.h"
#include "ui/management/lan/lan_composer_page.h"
#include "ui/management/lan/lan_devices_drawer.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan/lan_settings_values.h"
#include "ui/native/native_tasks.h"
#include "uikit/ui_reply.h"

namespace qm {

using uikit::AsyncApp;
using uikit::Context;
using uikit::WeakEntity;

namespace {

// Keeps one LanManagementPage in step with the LAN host. Loads and actions take the same path: the
// page's counters are captured on the UI thread, the call runs elsewhere, and the result returns
// through a weak handle to an apply function that drops it when the counters have moved on.
// run_action admits one action at a time through `busy`, and a successful reply restarts the loads
// it has outdated. Failed requests stay with the worker until discarded; the poll and
// apply_action_reply share `seen_failures` so that neither repeats the other's report.
constexpr std::chrono::milliseconds kLanFailurePollInterval{750};
// The wait between a host event and the reload it asks for; events arriving in the meantime share
// that reload.
constexpr std::chrono::milliseconds kLanRefreshDelay{24};

bool json_is_true(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    return member != nullptr && member->is_boolean() && member->get<bool>();
}

std::string json_text(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    return member != nullptr && member->is_string() ? member->get<std::string>() : std::string();
}

std::vector<Json> json_elements(const Json& value) {
    // The check is needed because iterating a JSON object would yield its member values, and those
    // are not list elements.
    if (!value.is_array())
        return {};
    return std::vector<Json>(value.begin(), value.end());
}

// The worker's reply, awaited on the UI thread: none when the worker went without one.
uikit::UiReplyReceiver<LanReply> ui_lan_reply(LanReplyReceiver reply, uikit::App& app) {
    auto [sender, receiver] = uikit::make_ui_reply<LanReply>(app);
    auto settled = [sender = std::move(sender)](std::optional<LanReply> outcome) mutable {
        // Without an outcome nothing is sent; the awaiting coroutine then gets nullopt, which
        // apply_action_reply turns into closed_reply.
        if (outcome)
            sender.send(std::move(*outcome));
    };
    reply.when_settled(std::move(settled));
    // `receiver` is a structured binding, which a plain return would copy instead of moving.
    return std::move(receiver);
}

// Stands in for a reply that never came, so that a lost worker takes the same error path as a
// failed action.
LanReply closed_reply() {
    return std::unexpected(lan_ui_text(lan_texts::kWorkerUnavailable));
}

// Renews the lease: the old ones are void, the alive flag follows the page.
void renew_lease(LanManagementPage& page) {
    // The flag goes down before the generation moves, so while the lease is being renewed a reader
    // on another thread finds it inactive. The new flag is published last, with the new generation
    // already in place.
    page.lease_state->active.store(false, std::memory_order_release);
    page.lease_state->generation.fetch_add(1, std::memory_order_acq_rel);
    page.lease_state->active.store(page.active && !page.suspended, std::memory_order_release);
}

// Makes a running status load stale and lets a new one start at once. Clearing `status_loading` is
// part of it: the stale result returns before it would clear the flag, and load_lan_status would
// otherwise only mark a reload as pending.
void restart_status_load_state(LanManagementPage& page) {
    ++page.status_generation;
    page.status_loading = false;
    page.status_reload_pending = false;
}

// The same for the conversation load. Callers use it when something has changed that a running
// load may have read too early.
void restart_conversation_load_state(LanManagementPage& page) {
    ++page.conversation_generation;
    page.conversations_loading = false;
    page.conversations_reload_pending = false;
}

// What one status load brings back from the background. `status` is null when that call failed,
// and `peers` is empty when its call failed.
struct LanStatusLoad {
    Json status;
    std::vector<Json> peers;
};

void apply_lan_status(LanManagementPage& page, LanStatusLoad load, std::uint64_t epoch,
                      std::uint64_t generation, std::uint64_t form_generation, bool report,
                      Context<LanManagementPage>& cx) {
    // A stale result must leave `status_loading` alone, since the flag may belong to a newer load.
    // If load 4 is restarted and load 6 is running, the result of 4 ends here and 6 still counts
    // as running.
    if (!page.active || page.epoch != epoch || page.status_generation != generation)
        return;
    page.status_loading = false;
    // The form is filled only if the user has not edited it, its generation is the one captured
    // when the load began, and neither input is composing. It is done before `load.status` is
    // moved away below.
    if (!page.form_edited && page.form_generation == form_generation &&
        !lan_form_composing(page, cx.app()))
        fill_form_from_status(page, load.status, cx.app());
    page.status = std::move(load.status);
    page.peers = std::move(load.peers);
    sync_pairing_code_inputs(page, cx);
    refresh_page_inputs(page, cx.app());
    // A failed status call arrives as null and is mentioned only when the load was asked to
    // report; the quiet reloads leave the notice as it is.
    if (report && !page.status.is_object())
        page.notice = lan_ui_text(lan_texts::kStatusLoadFailed);
    if (page.status_reload_pending) {
        // The flag is cleared before the new load, which does not clear it itself; left set, every
        // finished load would start another.
        page.status_reload_pending = false;
        load_lan_status(page, false, cx);
    }
    cx.notify();
}

// The send's error reply: the composer keeps its content and the next send retries the failed
// request. A refused retry (sequence 0) names no request: the page keeps the request it retried
// while that retry is still running, else the next send is a new request.
void note_failed_send(LanManagementPage& page, std::uint64_t sequence) {
    // A real sequence is remembered so that the next send can name the failed request.
    if (sequence != 0) {
        page.failed_send = sequence;
        return;
    }
    // For example, with `failed_send` at 7 and that retry still running, a refused second attempt
    // leaves 7 in place.
    if (page.failed_send && !is_retry_in_flight(page.worker, *page.failed_send))
        page.failed_send.reset();
}

// Applies a successful reply by the kind of action. Some kinds need the activation that asked for
// them (`same_epoch`); the others also take effect after the page was left, and the loads they
// start return at once on an inactive page.
void apply_action_success(LanManagementPage& page, const LanAction& action, Json reply,
                          bool same_epoch, std::uint64_t form_generation,
                          Context<LanManagementPage>& cx) {
    using namespace lan_actions;
    uikit::App& app = cx.app();
    switch (action.index()) {
        case lan_action_index<UpdateConfig>: {
            // A status load begun before the change could bring back the old configuration, so it
            // is made stale before the reply is shown.
            restart_status_load_state(page);
            page.status = reply;
            // The form takes the saved values only if its generation has not changed since the
            // action started and no input is composing; otherwise `form_edited` and the user's
            // text stay.
            if (page.form_generation == form_generation && !lan_form_composing(page, app)) {
                page.form_edited = false;
                fill_form_from_status(page, reply, app);
            }
            load_lan_status(page, false, cx);
            refresh_page_inputs(page, app);
            break;
        }
        case lan_action_index<RefreshPairingCode>:
            // The running load is dropped because it may still carry the previous code and would
            // overwrite the new one.
            restart_status_load_state(page);
            // Before the first status has arrived there is nothing to hold the code, so an object
            // is made for it.
            if (page.status.is_null())
                page.status = Json::object();
            // A status of another type has no member to set; the next status load replaces it.
            if (page.status.is_object())
                page.status["pairingCode"] = std::move(reply);
            break;
        case lan_action_index<DiscoverPeers>:
            // Peers found for an earlier activation are not shown in a later one.
            if (!same_epoch)
                return;
            restart_status_load_state(page);
            page.peers = json_elements(reply);
            sync_pairing_code_inputs(page, cx);
            refresh_page_inputs(page, app);
            break;
        case lan_action_index<PairPeer>:
        case lan_action_index<ForgetPeer>:
            // Pairing and forgetting affect both the peers and the conversations, so both loads
            // are restarted and run again.
            restart_status_load_state(page);
            restart_conversation_load_state(page);
            load_lan_status(page, false, cx);
            load_lan_conversations(page, false, cx);
            break;
        case lan_action_index<SendMessage>: {
            const auto& sent = std::get<SendMessage>(action);
            restart_conversation_load_state(page);
            if (same_epoch && sent.conversation_id == page.selected_conversation_id) {
                // The merge works on a copy because set_lan_messages compares the new list with
                // `page.messages` and takes the reader's place from the old rows. Changing
                // `page.messages` directly would make the two equal, and the list would not be
                // reset.
                std::vector<Json> merged = page.messages;
                merge_lan_message(merged, reply);
                set_lan_messages(page, std::move(merged));
            }
            // The composer is emptied only if it still matches what was sent; otherwise its
            // content stays. Emptying it also forgets the failed request, so the next send is a
            // new one.
            if (composer_matches_sent(page, sent, app)) {
                set_lan_composer_text(page, std::string(), app);
                page.composer_snapshot.clear();
                page.composer_files.clear();
                page.failed_send.reset();
                ++page.composer_revision;
            }
            load_lan_conversations(page, false, cx);
            break;
        }
        case lan_action_index<SendClipItems>:
        case lan_action_index<RetryMessage>:
        case lan_action_index<CancelMessage>:
            // These actions change stored messages without returning something to merge here, so
            // the list is read again.
            restart_conversation_load_state(page);
            load_lan_conversations(page, false, cx);
            break;
        case lan_action_index<PickFiles>:
            // Files picked for an earlier activation are not added to the composer.
            if (!same_epoch)
                return;
            add_picked_attachments(page, std::get<PickFiles>(action).single, reply, app);
            break;
        default:  // OpenAttachment, RevealAttachment, MarkConversationRead
            break;
    }
}

}  // namespace

// Ends an action started by run_action. `epoch`, the generations and `lease` are the values
// captured at that start, and comparing them with the page tells what the reply may still change.
void apply_action_reply(LanManagementPage& page, const LanAction& action, std::uint64_t sequence,
                        std::optional<LanReply> received, std::uint64_t epoch,
                        std::uint64_t action_generation, std::uint64_t form_generation,
                        const std::optional<WindowLease>& lease, Context<LanManagementPage>& cx) {
    LanReply reply = received ? std::move(*received) : closed_reply();
    // A reply to a superseded action must not clear `busy`, which then belongs to the newer one.
    if (page.action_generation != action_generation)
        return;
    // Cleared before the epoch is looked at: an action keeps the page busy across a deactivation,
    // and its reply has to release it even if the page is now inactive or in a later activation.
    page.busy = false;
    const bool same_epoch = page.active && page.epoch == epoch;
    // A pick counts only in the window session that opened it. If the page was left or suspended,
    // or the lease was renewed meanwhile, the reply is dropped without a message and any failure
    // recorded for it is discarded.
    if (lan_action_is<lan_actions::PickFiles>(action) &&
        (!same_epoch || page.suspended || !lease || !window_lease_valid(*lease, page.host))) {
        discard_failed_request(page.worker, sequence);
        cx.notify();
        return;
    }
    // Any picker reply the page takes closes the attach menu, a failed pick too.
    if (lan_action_is<lan_actions::PickFiles>(action))
        page.attach_menu_open = false;
    if (!reply) {
        show_lan_error(page, reply.error(), cx);
        // Marks the failure as shown, so that the next poll tick does not report the same sequence
        // again.
        page.seen_failures.insert(sequence);
        if (lan_action_is<lan_actions::SendMessage>(action)) {
            // A failed send stays with the worker, because the next send can retry it under this
            // sequence.
            note_failed_send(page, sequence);
        } else if (!lan_action_is<lan_actions::SendClipItems>(action)) {
            // Failed clip sends are kept for the history's retry and discard triggers. The
            // remaining kinds have no later use once shown, so their record is removed.
            discard_failed_request(page.worker, sequence);
        }
    } else {
        apply_action_success(page, action, std::move(*reply), same_epoch, form_generation, cx);
    }
    cx.notify();
}

namespace {

// One tick of the failure poll.
void poll_lan_failures_once(LanManagementPage& page, Context<LanManagementPage>& cx) {
    // The tick does nothing on an inactive page, but the loop goes on, so polling resumes by
    // itself after activation.
    if (!page.active)
        return;
    for (FailedLanRequest& failure : snapshot_failed_requests(page.worker)) {
        // insert reports whether the sequence is new; a failure that was already shown is passed
        // over.
        if (!page.seen_failures.insert(failure.sequence).second)
            continue;
        show_lan_error(page, failure.message, cx);
        if (lan_action_is<lan_actions::SendMessage>(failure.action)) {
            // The failed text and files go back only into an idle, empty composer, so nothing the
            // user is writing is overwritten. In the other case the failure is still shown and its
            // record stays with the worker.
            if (!page.busy && lan_composer_text(page, cx.app()).empty() &&
                !lan_composer_composing(page, cx.app()) && page.composer_files.empty()) {
                const std::string before = page.selected_conversation_id;
                restore_failed_send(page, cx);
                // Restoring can switch to the conversation of the failed send. A running load was
                // started for the old one, so it is dropped and the new one is loaded with its
                // errors shown.
                if (page.selected_conversation_id != before) {
                    restart_conversation_load_state(page);
                    load_lan_conversations(page, true, cx);
                }
            }
        } else if (!lan_action_is<lan_actions::SendClipItems>(failure.action)) {
            discard_failed_request(page.worker, failure.sequence);
        }
        cx.notify();
    }
    // Each tick also refreshes the conversations quietly; while a load is running, this only marks
    // a reload as pending.
    load_lan_conversations(page, false, cx);
}

void start_failure_poll(LanManagementPage& page, Context<LanManagementPage>& cx) {
    // The task is kept in the page instead of being detached like the loads.
    page.failure_poll =
        cx.spawn([](WeakEntity<LanManagementPage> self, AsyncApp& acx) -> uikit::Task<void> {
            for (;;) {
                co_await acx.app().foreground().timer(kLanFailurePollInterval);
                auto tick = [](LanManagementPage& p, Context<LanManagementPage>& pcx) {
                    poll_lan_failures_once(p, pcx);
                };
                // The update has no value once the page entity is gone, which is what ends the
                // loop.
                if (!self.update(acx.app(), tick).has_value())
                    co_return;
            }
        });
}

void refresh_lan_page_soon(LanManagementPage& page, Context<LanManagementPage>& cx) {
    // Captured so that a timer started in one activation does nothing in the next.
    const std::uint64_t epoch = page.epoch;
    cx.spawn([epoch](WeakEntity<LanManagementPage> self, AsyncApp& acx) -> uikit::Task<void> {
          co_await acx.app().foreground().timer(kLanRefreshDelay);
          (void)self.update(acx.app(),
                            [epoch](LanManagementPage& p, Context<LanManagementPage>& pcx) {
                                // This check comes before the flag is cleared: set_lan_page_active
                                // has already reset `refresh_scheduled`, and in a new activation
                                // it may stand for another timer.
                                if (!p.active || p.epoch != epoch)
                                    return;
                                p.refresh_scheduled = false;
                                // Set by a peers event. It is cleared first because
                                // load_lan_status sets it again if a load is already running.
                                if (p.status_reload_pending) {
                                    p.status_reload_pending = false;
                                    load_lan_status(p, false, pcx);
                                }
                                load_lan_conversations(p, false, pcx);
                            });
      }).detach();
}

// Whether an event's message has the members needed to show it at once. One that fails this test
// is not merged, but the event still leads to a reload.
bool is_shared_message(const Json& message) {
    if (!message.is_object())
        return false;
    const Json* id = json_member(message, "id");
    const Json* attachments = json_member(message, "attachments");
    const Json* deliveries = json_member(message, "deliveries");
    return id != nullptr && id->is_string() && attachments != nullptr && attachments->is_array() &&
           deliveries != nullptr && deliveries->is_array();
}

// The X window that shows the page (the host's main window once registered); 0 without one.
platform::WindowId lan_page_native_window(uikit::Window& window) {
    const auto xid = owned_x11_window(window);
    // window_lease_valid refuses the owner 0, so a page without a native window never holds a
    // valid lease.
    return xid ? static_cast<platform::WindowId>(*xid) : 0;
}

}  // namespace

bool lan_sharing_enabled(const LanManagementPage& page) {
    return json_is_true(page.status, "enabled");
}

std::string lan_text(std::string_view chinese, std::string_view english) {
    return process_ui_string(chinese, english);
}

// A lease is valid while its state is active, its generation is the current one and the host still
// shows the owner window. With a lease of generation 3, one renewal makes the current value 4 and
// the lease stays void, even after the page is active again.
bool window_lease_valid(const WindowLease& lease,
                        const std::shared_ptr<const LanPageWindowHost>& host) {
    // The acquire loads pair with the release writes in renew_lease, so a reader that sees the new
    // active flag also sees the new generation.
    if (!lease.state || !lease.state->active.load(std::memory_order_acquire) ||
        lease.state->generation.load(std::memory_order_acquire) != lease.generation)
        return false;
    if (!host || lease.owner == 0)
        return false;
    return host->management_window_shown(lease.owner);
}

void merge_lan_message(std::vector<Json>& list, const Json& message) {
    const Json* id = json_member(message, "id");
    // A message without an id matches nothing and is appended.
    auto same = std::ranges::find_if(list, [&](const Json& existing) {
        const Json* other = json_member(existing, "id");
        return id != nullptr && other != nullptr && *other == *id;
    });
    // A known message is replaced where it stands, so an update of its status does not move its
    // row.
    if (same != list.end()) {
        *same = message;
    } else {
        list.push_back(message);
    }
    // Entries are dropped from the front, where the earlier ones are: a full list that gains one
    // message loses its first. The size test also keeps the iterator arithmetic within the list.
    if (list.size() > kLanMessageLimit)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kLanMessageLimit));
}

// Builds the page in two steps: first the plain state, then, on the finished entity, what needs
// its context. The order in the second step matters, as noted there.
uikit::Entity<LanManagementPage> create_lan_management_page(
    std::shared_ptr<const LanPageWindowHost> host, std::shared_ptr<const LanPageHost> lan,
    uikit::Window& window, bool active, const DesignTokens& theme, bool dark, uikit::App& app) {
    auto entity = app.make<LanManagementPage>([&](Context<LanManagementPage>&) {
        LanManagementPage page;
        page.host = host;
        if (lan)
            page.lan = std::move(lan);
        page.theme = theme;
        page.dark_mode = dark;
        page.active = active;
        page.window_handle = lan_page_native_window(window);
        return page;
    });
    entity.update(app, [&](LanManagementPage& page, Context<LanManagementPage>& cx) {
        start_failure_poll(page, cx);
        // The lease must be set before any pick, since run_action copies its generation into the
        // pick's lease.
        page.lease_state->generation.store(1, std::memory_order_release);
        page.lease_state->active.store(page.active, std::memory_order_release);
        // The worker has to be running before restore_failed_send, which reads the failed requests
        // from it.
        page.worker = start_lan_action_worker(page.host ? page.host->lan_worker_owner() : nullptr);
        // The default choice; restore_failed_send may replace it below.
        page.selected_conversation_id = "all";
        page.epoch = 1;
        // The inputs come before the restore because set_lan_composer_text does nothing without
        // the composer input, and the restored text would be lost.
        make_lan_page_inputs(page, cx);
        refresh_page_inputs(page, cx.app());
        // Runs ahead of the first loads, so they already ask for the conversation of the restored
        // send.
        restore_failed_send(page, cx);
        page.subscriptions.push_back(window.observe_window_activation(
            [weak = cx.weak_entity()](uikit::Window& w, uikit::App& a) {
                // The observer is called for both directions of the change; only gaining
                // activation reloads.
                if (!w.is_window_active())
                    return;
                (void)weak.update(a, [](LanManagementPage& p, Context<LanManagementPage>& pcx) {
                    if (!p.active)
                        return;
                    load_lan_conversations(p, false, pcx);
                    load_lan_status(p, false, pcx);
                });
            }));
        if (page.active) {
            load_lan_status(page, true, cx);
            load_lan_conversations(page, true, cx);
        }
    });
    return entity;
}

uikit::AnyElement LanManagementPage::render(uikit::Window& window, Context<LanManagementPage>& cx) {
    return render_lan_page(*this, window, cx);
}

// Starts a status load, or marks one as pending if a load is running. However many calls arrive
// during a load, only one more follows it. `report` decides whether a failure becomes a notice,
// and a pending reload runs without reporting.
void load_lan_status(LanManagementPage& page, bool report, Context<LanManagementPage>& cx) {
    if (!page.active)
        return;
    if (page.status_loading) {
        page.status_reload_pending = true;
        return;
    }
    page.status_loading = true;
    // The new number is captured below and is what apply_lan_status compares, so only the latest
    // load can be applied.
    ++page.status_generation;
    const std::uint64_t epoch = page.epoch;
    const std::uint64_t generation = page.status_generation;
    const std::uint64_t form_generation = page.form_generation;
    cx.spawn([lan = page.lan, epoch, generation, form_generation, report](
                 WeakEntity<LanManagementPage> self, AsyncApp& acx) -> uikit::Task<void> {
          // The job runs off the UI thread, so it holds its own pointer to the LAN host and
          // touches nothing of the page.
          auto job = [lan] {
              LanStatusLoad load;
              LanReply status = lan->status();
              // A failed call becomes a null status, which apply_lan_status recognises as a
              // failure because it is not an object.
              load.status = status ? std::move(*status) : Json();
              LanReply peers = lan->peers();
              if (peers)
                  load.peers = json_elements(*peers);
              return load;
          };
          LanStatusLoad load = co_await acx.app().background().spawn(std::move(job));
          (void)self.update(acx.app(), [&](LanManagementPage& p, Context<LanManagementPage>& pcx) {
              apply_lan_status(p, std::move(load), epoch, generation, form_generation, report, pcx);
          });
      }).detach();
    cx.notify();
}

// The counterpart of load_lan_status for the conversations and the selected conversation's
// messages. Unlike that one it also refuses while the page is suspended.
void load_lan_conversations(LanManagementPage& page, bool report, Context<LanManagementPage>& cx) {
    if (!page.active || page.suspended)
        return;
    if (page.conversations_loading) {
        page.conversations_reload_pending = true;
        return;
    }
    page.conversations_loading = true;
    ++page.conversation_generation;
    // The selected conversation travels with the load, because the user may choose another before
    // the result is back; apply_lan_conversations then drops the result.
    LanConversationLoad started{.epoch = page.epoch,
                                .generation = page.conversation_generation,
                                .conversation_id = page.selected_conversation_id,
                                .report = report};
    cx.spawn([lan = page.lan, started = std::move(started)](
                 WeakEntity<LanManagementPage> self, AsyncApp& acx) mutable -> uikit::Task<void> {
          auto job = [lan, started]() mutable {
              LanReply conversations = lan->conversations();
              // A failure of this call leaves the conversations empty. The outcome of the messages
              // call is kept whole, and its error is the one that can be reported.
              if (conversations)
                  started.conversations = json_elements(*conversations);
              started.messages = lan->messages(started.conversation_id, kLanMessageLimit);
              return started;
          };
          LanConversationLoad load = co_await acx.app().background().spawn(std::move(job));
          (void)self.update(acx.app(), [&](LanManagementPage& p, Context<LanManagementPage>& pcx) {
              apply_lan_conversations(p, std::move(load), pcx);
          });
      }).detach();
    cx.notify();
}

// Starts an action and returns without doing anything if the page is inactive, suspended or busy
// with another one. `retry` with `request_id` names a failed request to run again; new actions
// pass false and 0. The reply is handled in apply_action_reply.
void run_action(LanManagementPage& page, LanAction action, bool retry, std::uint64_t request_id,
                Context<LanManagementPage>& cx) {
    if (!page.active || page.busy || page.suspended)
        return;
    capture_form_values(page, cx.app());
    page.notice.reset();
    // Stays set until the reply is applied, which makes actions strictly one at a time.
    page.busy = true;
    ++page.action_generation;
    LanSubmission submission;
    std::optional<WindowLease> lease;
    // Only a pick opens a window of its own, so only a pick takes a lease on the present window
    // session; other actions go through submit_host_action.
    if (const auto* pick = std::get_if<lan_actions::PickFiles>(&action)) {
        lease = WindowLease{.state = page.lease_state,
                            .generation = page.lease_state->generation.load(),
                            .owner = page.window_handle};
        const PagePickKind kind = pick->single ? PagePickKind::Image : PagePickKind::Files;
        // The job keeps copies of the host pointer and the lease, not the page, since it runs on
        // the worker.
        LanJobRun run = [host = page.host, session = *lease, kind]() mutable -> LanReply {
            // Only a page made without its host (a test of the page's parts) has none; it
            // answers as the worker does for a pick without its lease.
            if (!host)
                return std::unexpected(
                    std::string("File picker requires its original window lease."));
            return host->pick_files(session, kind);
        };
        submission = submit_lan_action(page.worker, action, retry, request_id, std::move(run));
    } else {
        submission = submit_host_action(page.worker, page.lan, action, retry, request_id);
    }
    auto reply = ui_lan_reply(std::move(submission.reply), cx.app());
    // `action` is moved only here, after the submission above has used it. The counters are
    // captured now because the page may have changed by the time the reply arrives.
    cx.spawn([action = std::move(action), sequence = submission.sequence, reply = std::move(reply),
              epoch = page.epoch, generation = page.action_generation,
              form_generation = page.form_generation, lease = std::move(lease)](
                 WeakEntity<LanManagementPage> self, AsyncApp& acx) mutable -> uikit::Task<void> {
          std::optional<LanReply> received = co_await reply;
          (void)self.update(acx.app(), [&](LanManagementPage& p, Context<LanManagementPage>& pcx) {
              apply_action_reply(p, action, sequence, std::move(received), epoch, generation,
                                 form_generation, lease, pcx);
          });
      }).detach();
    cx.notify();
}

// Switches the page on or off. Setting the present state again changes nothing, so it does not
// restart loads.
void set_lan_page_active(LanManagementPage& page, bool active, Context<LanManagementPage>& cx) {
    if (page.active == active)
        return;
    page.active = active;
    // Results of loads from the previous activation are dropped by this step.
    ++page.epoch;
    renew_lease(page);
    page.devices_drawer_open = false;
    page.attach_menu_open = false;
    // Those dropped results will not clear the loading flags, so it is done here; otherwise the
    // next load would wait for one that never reports. `busy` is left alone, because the reply of
    // a running action still clears it.
    page.status_loading = false;
    page.status_reload_pending = false;
    page.conversations_loading = false;
    page.conversations_reload_pending = false;
    page.refresh_scheduled = false;
    page.preview.reset();
    forget_pending_image_loads(page);
    if (active) {
        load_lan_status(page, true, cx);
        load_lan_conversations(page, true, cx);
    }
    cx.notify();
}

void set_lan_page_suspended(LanManagementPage& page, bool suspended,
                            Context<LanManagementPage>& cx) {
    if (page.suspended == suspended)
        return;
    page.suspended = suspended;
    // A pick that is still open loses its lease, so its reply is ignored even if the page is
    // resumed before it arrives. The epoch stays, so status loads in progress are still applied.
    renew_lease(page);
    // The inputs are not refreshed while the composer is composing.
    if (!lan_composer_composing(page, cx.app()))
        refresh_page_inputs(page, cx.app());
    cx.notify();
}

void show_lan_error(LanManagementPage& page, std::string message, Context<LanManagementPage>& cx) {
    // The notice takes a copy because the next line moves the message into the event.
    page.notice = message;
    cx.emit(LanPageError{std::move(message)});
    cx.notify();
}

// Puts the last failed send back into the page: its conversation, text, files and sequence. It
// overwrites the composer and loads nothing; callers check that the composer is free and start the
// load that fits the selection.
void restore_failed_send(LanManagementPage& page, Context<LanManagementPage>& cx) {
    const std::vector<FailedLanRequest> failed = snapshot_failed_requests(page.worker);
    // Walks from the back, so the last send wins. For a send 3, a clip send 5 and a send 8, it
    // restores 8 and leaves 3 and 5 with the worker.
    for (auto it = failed.rbegin(); it != failed.rend(); ++it) {
        const auto* send = std::get_if<lan_actions::SendMessage>(&it->action);
        if (send == nullptr)
            continue;
        page.selected_conversation_id = send->conversation_id;
        page.composer_files = send->file_paths;
        page.composer_snapshot = send->text;
        set_lan_composer_text(page, send->text, cx.app());
        ++page.composer_revision;
        // With the sequence remembered, sending the restored content again can retry that request.
        page.failed_send = it->sequence;
        // The message is shown here, so the poll must not show it a second time.
        page.seen_failures.insert(it->sequence);
        show_lan_error(page, it->message, cx);
        return;
    }
}

// Takes the host's LAN events while the page is active. Both kinds make a running load stale and
// share one delayed refresh; other names are ignored before anything is scheduled.
void handle_lan_host_event(LanManagementPage& page, std::string_view name, const Json& payload,
                           Context<LanManagementPage>& cx) {
    if (!page.active)
        return;
    if (name == "lan.peers.changed") {
        ++page.status_generation;
        page.status_loading = false;
        // No load starts here: the flag is read by the delayed refresh, or by a status load that
        // finishes earlier.
        page.status_reload_pending = true;
    } else if (name == "lan.share.changed") {
        restart_conversation_load_state(page);
        const Json* message = json_member(payload, "message");
        // A well-formed message of the selected conversation is shown without waiting for the
        // reload. For other conversations the reload brings the changes.
        if (message != nullptr && is_shared_message(*message) &&
            json_text(*message, "conversationId") == page.selected_conversation_id) {
            std::vector<Json> merged = page.messages;
            merge_lan_message(merged, *message);
            set_lan_messages(page, std::move(merged));
        }
    } else {
        return;
    }
    // The first event starts the timer and later ones find it running: events at 0, 10 and 20 ms
    // lead to one refresh at about 24 ms.
    if (!page.refresh_scheduled) {
        page.refresh_scheduled = true;
        refresh_lan_page_soon(page, cx);
    }
    cx.notify();
}

// Choosing the conversation that is already selected does nothing, so the reader keeps their
// place.
void select_lan_conversation(LanManagementPage& page, std::string id,
                             Context<LanManagementPage>& cx) {
    if (id == page.selected_conversation_id)
        return;
    page.selected_conversation_id = std::move(id);
    restart_conversation_load_state(page);
    // The old rows go at once, so they are not seen under the new choice while its messages load.
    page.messages.clear();
    page.message_list.reset(0);
    // Makes set_lan_messages put the new conversation at its end instead of looking for an earlier
    // reading position.
    page.scroll_to_latest = true;
    load_lan_conversations(page, true, cx);
    cx.notify();
}

// An emptied composer ends the wish to retry: the worker's record is dropped, so the next text is
// not sent as a retry of the old request. Text still being composed counts as content.
void give_up_failed_send_when_empty(LanManagementPage& page, const uikit::App& app) {
    if (!lan_composer_text(page, app).empty() || !page.composer_files.empty() ||
        lan_composer_composing(page, app))
        return;
    if (const std::optional<std::uint64_t> failed = std::exchange(page.failed_send, std::nullopt))
        discard_failed_request(page.worker, *failed);
}

// `path` must not refer to an element of `composer_files`: it is still read after the erase.
void remove_composer_file(LanManagementPage& page, const std::string& path,
                          Context<LanManagementPage>& cx) {
    std::erase(page.composer_files, path);
    forget_attachment_previews(page, path);
    // Changes with the content, as it does when the composer is cleared or restored.
    ++page.composer_revision;
    // Removing the last file may leave the composer empty, and then the failed send is given up
    // too.
    give_up_failed_send_when_empty(page, cx.app());
    cx.notify();
}

namespace {

uikit::Entity<widgets::SearchInput> make_lan_line_input(std::string placeholder, uikit::App& app) {
    return app.make<widgets::SearchInput>([&](Context<widgets::SearchInput>&) {
        widgets::SearchInput input = widgets::new_search_input(app);
        input.placeholder = std::move(placeholder);
        return input;
    });
}

}  // namespace

// Creates the two form inputs and the composer and subscribes to them. It must run before anything
// that writes to the inputs; the readers below treat a missing input as empty and not composing.
void make_lan_page_inputs(LanManagementPage& page, Context<LanManagementPage>& cx) {
    uikit::App& app = cx.app();
    page.alias_input = make_lan_line_input(lan_text("设备名称", "Device name"), app);
    page.port_input = make_lan_line_input(std::string(kLanDefaultPortText), app);
    page.composer_input = app.make<widgets::MultilineInput>(
        [&](Context<widgets::MultilineInput>&) { return widgets::new_multiline_input(app); });
    subscribe_lan_form_inputs(page, cx);
    page.subscriptions.push_back(cx.subscribe<widgets::MultilineInputEvent>(
        *page.composer_input,
        [](LanManagementPage& p, const uikit::Entity<widgets::MultilineInput>&,
           const widgets::MultilineInputEvent& event,
           Context<LanManagementPage>& pcx) { on_lan_composer_event(p, event, pcx); }));
}

void discard_history_failure(LanManagementPage& page, std::uint64_t sequence,
                             Context<LanManagementPage>& cx) {
    // Ignored while an action runs, because that action may be a retry of this very request.
    if (page.busy || page.suspended)
        return;
    discard_failed_request(page.worker, sequence);
    cx.notify();
}

// Maps a control's id to its action; several prefixes are those the message rows give their
// buttons. True means the id was recognised, not that something ran: run_action may refuse, or the
// request may be gone. False is returned only for an id that fits no entry.
bool handle_lan_trigger(LanManagementPage& page, std::string_view id,
                        Context<LanManagementPage>& cx) {
    using namespace lan_actions;
    auto keyed = [&](std::string_view prefix) -> std::optional<std::string> {
        // The part after the prefix must not be empty, so a bare "lan-pair:" is not recognised.
        if (id.starts_with(prefix) && id.size() > prefix.size())
            return std::string(id.substr(prefix.size()));
        return std::nullopt;
    };
    auto sequence_of = [](const std::string& text) -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number that fits: "12" gives 12, while "12x", "-1" and a value
        // above 64 bits give none.
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    };
    if (id == "lan-enabled" || id == "lan-config-save") {
        const bool enabled = lan_sharing_enabled(page);
        // "lan-enabled" saves with the sharing state flipped, "lan-config-save" with the state as
        // it is. The state comes from the last known status, so before a status has arrived it
        // counts as off.
        save_lan_config(page, id == "lan-enabled" ? !enabled : enabled, cx);
    } else if (id == "lan-refresh-code") {
        lan_refresh_code_clicked(page, cx);
    } else if (id == "lan-scan") {
        lan_scan_clicked(page, cx);
    } else if (id == "lan-pick-image" || id == "lan-pick-files") {
        run_action(page, PickFiles{.single = id == "lan-pick-image"}, false, 0, cx);
    } else if (auto device = keyed("lan-pair:")) {
        lan_pair_clicked(page, *device, cx);
    } else if (auto forgotten = keyed("lan-forget:")) {
        lan_forget_clicked(page, *forgotten, cx);
    } else if (auto retried = keyed("lan-retry:")) {
        run_action(page, RetryMessage{.message_id = *retried}, false, 0, cx);
    } else if (auto cancelled = keyed("lan-cancel:")) {
        run_action(page, CancelMessage{.message_id = *cancelled}, false, 0, cx);
    } else if (auto opened = keyed("lan-open:")) {
        run_action(page, OpenAttachment{.attachment_id = *opened}, false, 0, cx);
    } else if (auto revealed = keyed("lan-reveal:")) {
        run_action(page, RevealAttachment{.attachment_id = *revealed}, false, 0, cx);
    } else if (auto history = keyed("lan-history-retry:")) {
        const auto sequence = sequence_of(*history);
        if (!sequence)
            return true;
        // The id carries only the sequence, so the items are taken from the worker's list. If the
        // request is no longer there or is not a clip send, nothing runs.
        for (const FailedLanRequest& failed : snapshot_failed_requests(page.worker)) {
            const auto* items = std::get_if<SendClipItems>(&failed.action);
            if (failed.sequence == *sequence && items != nullptr) {
                // The original sequence goes along as the request id, which marks this as a retry
                // and not a new send.
                run_action(page, *items, true, *sequence, cx);
                break;
            }
        }
    } else if (auto discarded = keyed("lan-history-discard:")) {
        if (const auto sequence = sequence_of(*discarded))
            discard_history_failure(page, *sequence, cx);
    } else if (auto conversation = keyed("lan-conversation:")) {
        select_lan_conversation(page, *conversation, cx);
    } else if (auto removed = keyed("lan-file-remove:")) {
        remove_composer_file(page, *removed, cx);
    } else {
        return false;
    }
    return true;
}

void push_lan_page_theme(LanManagementPage& page, const DesignTokens& theme, bool dark,
                         Context<LanManagementPage>& cx) {
    // This has to be a copy: lan_page_palette returns a reference into `page.theme`, which is
    // overwritten below, so a reference would compare the new palette with itself when the mode is
    // unchanged.
    const ThemeTokens before = lan_page_palette(page);
    const bool dark_before = page.dark_mode;
    page.theme = theme;
    page.dark_mode = dark;
    // The inputs are refreshed only if the mode or the palette in use has changed; a theme that
    // differs elsewhere just redraws the page.
    if (dark != dark_before || !(lan_page_palette(page) == before))
        refresh_page_inputs(page, cx.app());
    cx.notify();
}

// The reference points into the page and shows new values after a theme change; copy it to compare
// across one.
const ThemeTokens& lan_page_palette(const LanManagementPage& page) {
    return page.dark_mode ? page.theme.themes.dark : page.theme.themes.light;
}

// Decides whether apply_lan_conversations submits a read mark. An incoming message counts as
// unread unless "isRead" is the boolean true, so a missing member or the text "true" is unread as
// well.
bool lan_messages_unread(const std::vector<Json>& messages) {
    return std::ranges::any_of(messages, [](const Json& message) {
        const Json* read = json_member(message, "isRead");
        return json_text(message, "direction") == "incoming" &&
               !(read != nullptr && read->is_boolean() && read->get<bool>());
    });
}

bool lan_form_composing(const LanManagementPage& page, const uikit::App& app) {
    return (page.alias_input && app.read(*page.alias_input).composing()) ||
           (page.port_input && app.read(*page.port_input).composing());
}

// Used to hold back whatever would replace or refresh the composer's text while the user is in the
// middle of entering it.
bool lan_composer_composing(const LanManagementPage& page, const uikit::App& app) {
    return page.composer_input && app.read(*page.composer_input).composing();
}

std::string lan_composer_text(const LanManagementPage& page, const uikit::App& app) {
    return page.composer_input ? app.read(*page.composer_input).text() : std::string();
}

void set_lan_composer_text(LanManagementPage& page, std::string text, uikit::App& app) {
    // Without the input the text is dropped silently, so callers need make_lan_page_inputs to have
    // run.
    if (!page.composer_input)
        return;
    app.update(*page.composer_input,
               [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                   widgets::set_multiline_text(input, text, icx);
               });
}

}  // namespace qm
