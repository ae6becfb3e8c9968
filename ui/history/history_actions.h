#pragma once
// The history window's HistoryActions entity: the add-text and clear-history dialogs, the banner
// of a deferred clear with its undo, and the ordered display of the history operation worker's
// failures. The dialogs' operations go to the host core's worker (history_worker_registry.h),
// one at a time in the order they were asked for, and come back in UI tasks that apply a reply
// only while the dialog is still in the state it was submitted in (the generations below); a
// reply that arrives too late reaches the user through the drain of the worker's failure table.
// The window draws the dialogs and the banner from the entity's fields (history_dialogs.cpp) and
// follows its events.
//
// Also here, for the window's item actions: the guard that turns whatever escapes a host
// operation into its failure text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/history/history_window_operations.h"
#include "ui/history/history_worker_registry.h"
#include "ui/history/quit_gate.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/multiline_input.h"
#include "uikit/app.h"
#include "uikit/executor.h"
#include "uikit/focus.h"
#include "uikit/scroll_handle.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// The dialog shown. The two clear confirmations are fixed to one mode (their number is the
// mode: 0 all records, 1 the unpinned ones); `Clear` lets the user pick.
enum class HistoryDialogKind : std::uint8_t {
    ClearAll = 0,
    ClearUnpinned = 1,
    Clear = 2,
    AddText = 3,
    None = 4,
};

// What the entity tells the history window.
struct HistoryActionsEvent {
    enum class Kind : std::uint8_t {
        HistoryChanged = 0,     // the history changed (text added, a deferred clear appeared,
                                // changed or went): reload the list
        DialogOpenChanged = 1,  // a dialog opened (`open` true) or closed
        Message = 2,            // a failure text to show: `text`
    };
    Kind kind = Kind::HistoryChanged;
    bool open = false;
    std::string text;

    bool operator==(const HistoryActionsEvent&) const = default;
};

// The deferred clear the host holds, as its status tells.
struct PendingClearBanner {
    std::string clear_id;          // never empty
    std::uint64_t item_count = 0;  // at least 1
    std::int64_t expires_at_unix_ms = 0;
    bool non_top = false;  // the unpinned records only

    bool operator==(const PendingClearBanner&) const = default;
};

class HistoryActions {
public:
    // `host` is none in the design preview: no worker is acquired and every host step is
    // skipped there (the dialogs open and close but add and clear nothing).
    HistoryActions(std::shared_ptr<const HistoryWindowOperations> host, DesignTokens tokens,
                   bool dark, uikit::Context<HistoryActions>& cx);

    // The failed add-text that the open dialog retries.
    std::optional<std::uint64_t> retry_of;
    DesignTokens tokens;
    // The add-text dialog's text as last edited or submitted, and its "one record per line".
    std::string dialog_text;
    bool line_by_line = true;
    std::vector<uikit::Subscription> subscriptions;
    // The failure text shown in the open dialog.
    std::optional<std::string> dialog_error;
    std::optional<PendingClearBanner> pending_clear;
    // When sync_deferred_clear_state last ran.
    uikit::Instant last_sync;
    uikit::FocusHandle focus_handle;
    uikit::ScrollHandle dialog_scroll;
    std::shared_ptr<const HistoryWindowOperations> host;  // none in the design preview
    std::shared_ptr<HistoryWorkerEntry> worker;           // none without a host
    // The add-text dialog's editor (always made).
    std::optional<uikit::Entity<widgets::MultilineInput>> text_input;
    // +1 each time a dialog opens or closes.
    std::uint64_t dialog_generation = 0;
    // +1 each time the add-text text is replaced or edited.
    std::uint64_t text_revision = 0;
    // +1 on each dialog submission and on each close.
    std::uint64_t submit_generation = 0;
    // The highest worker sequence number whose failure was shown.
    std::uint64_t last_applied_sequence = 0;
    // +1 on each undo.
    std::uint64_t undo_generation = 0;
    // Whole seconds before the pending clear's permanent deletion, as the last sync saw them.
    std::uint64_t remaining_seconds = 0;
    bool dark = false;
    // The history view is shown (the window sets it).
    bool active = true;
    // A dialog submission is running.
    bool busy = false;
    // The application waits to quit: the dialogs are frozen.
    bool exit_locked = false;
    bool undo_running = false;
    HistoryDialogKind dialog_kind = HistoryDialogKind::None;

    // The window the dialogs are drawn in (the focus hand-off and its no-activate policy); none
    // until the window sets it.
    std::optional<uikit::AnyWindowHandle> window;
    // The window states the modal flag is reported through (the window hands in its own).
    std::shared_ptr<WindowStateStore> window_states = std::make_shared<WindowStateStore>();
    // Whether a clipboard editor window is open (the window's pages tell; none: never).
    std::function<bool()> editor_open;
    // The quit gate's exit lock of this entity, and (with a host) the captured copies' writer.
    QuitWriterRegistration exit_lock_writer;
    QuitWriterRegistration captured_copies_writer;
};

// The copies the capture could not store yet as a quit writer: its flush answers once they are
// stored, or with the failure of the attempt it brings about (copies_not_stored_text and the
// store's error); while the store has not answered since, the next flush answers at once.
QuitWriter captured_copies_quit_writer(std::shared_ptr<const HistoryWindowOperations> host);

// The entity, made by the history window at its construction: its text input (160 px high,
// the tokens' font size, 8 px spacing), the pending clear read from the host and the host
// core's worker.
uikit::Entity<HistoryActions> create_history_actions(
    std::shared_ptr<const HistoryWindowOperations> host, const DesignTokens& tokens, bool dark,
    uikit::App& app);

// ----- What the window calls

// The history view became shown (sync and drain) or stopped being shown (the dialog closes).
void set_history_view_active(HistoryActions& actions, bool active,
                             uikit::Context<HistoryActions>& cx);
// On the window's host events: sync and drain again while the view is shown and at least
// kHistoryActionsSyncPeriod passed since the last sync.
inline constexpr std::chrono::milliseconds kHistoryActionsSyncPeriod{250};
void refresh_history_actions_if_due(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
// Whether the shown view has something only the clock brings: a deferred clear's countdown, or
// operations in flight on the worker, whose late failures the drain shows. Without either, a
// window standing still may stop syncing until its next wake, once synced with
// sync_history_actions_now.
bool history_actions_wait_on_clock(const HistoryActions& actions);
// Syncs and drains now while the view is shown, however soon after the last sync.
void sync_history_actions_now(HistoryActions& actions, uikit::Context<HistoryActions>& cx);

// Opens the dialog of `kind` (nothing while exit-locked or busy). Opening while another dialog
// is shown switches it and keeps the add-text text.
void open_history_dialog(HistoryActions& actions, HistoryDialogKind kind,
                         uikit::Context<HistoryActions>& cx);
// Opens the add-text dialog, prefilled from the oldest failed add-text (which it then retries)
// or empty.
void open_add_text_dialog(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
void handle_add_text_input_event(HistoryActions& actions, const widgets::MultilineInputEvent& event,
                                 uikit::Context<HistoryActions>& cx);
void submit_add_text(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
// Closes the dialog (replies still on their way then leave it alone) and tells the host.
void close_history_dialog(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
// The dialog's dismissal: nothing while busy or exit-locked; a retried add-text's failure is
// forgotten for good.
void cancel_history_dialog(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
// The quit gate's exit lock: while set nothing opens, submits or cancels and the input is
// read-only.
void set_history_exit_lock(HistoryActions& actions, bool locked,
                           uikit::Context<HistoryActions>& cx);
void set_history_actions_theme(HistoryActions& actions, const DesignTokens& tokens, bool dark,
                               uikit::Context<HistoryActions>& cx);
// The failure text in the dialog and as a Message event.
void show_history_action_message(HistoryActions& actions, std::string text,
                                 uikit::Context<HistoryActions>& cx);
// Shows the worker's failures not shown yet, in sequence order; failed clears and undos are
// forgotten once shown, failed add-texts stay to be retried.
void drain_history_operation_results(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
// Whether a dialog is shown.
bool history_dialog_open(const HistoryActions& actions);

// ----- The deferred clear

// The banner of a pending-clear status (its JSON object), or none.
std::optional<PendingClearBanner> parse_pending_clear(const Json& status);
// Whole seconds from `now_unix_ms` to the deadline, rounded up, never below 0.
std::uint64_t pending_clear_seconds(std::int64_t expires_at_unix_ms, std::int64_t now_unix_ms);
// The banner's line in the UI language: its title, " · ", its detail.
std::string deferred_clear_banner_line(const PendingClearBanner& banner, std::uint64_t seconds);
// Reads the host's pending clear and follows it (a clear that appeared, went or changed emits
// HistoryChanged; changed seconds redraw).
void sync_deferred_clear_state(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
// The clear dialog's confirmation: all records (false) or the unpinned ones (true).
void submit_history_clear(HistoryActions& actions, bool non_top,
                          uikit::Context<HistoryActions>& cx);
// The banner's Undo.
void undo_history_clear(HistoryActions& actions, uikit::Context<HistoryActions>& cx);

// ----- The window's side

// The window's opening of a dialog: closes its other layers (hover previews, menus and popups),
// then, one effect cycle later, opens on the entity the add-text dialog or, for any clear kind,
// that clear dialog. Nothing opens on the favorites page or while the window quits.
void open_history_dialog(ClipboardPreview& view, HistoryDialogKind kind, uikit::Window& window,
                         uikit::Context<ClipboardPreview>& cx);
// The same by the list actions' number: 0 add text, 1 the clear dialog.
void open_history_dialog(ClipboardPreview& view, int kind, uikit::Window& window,
                         uikit::Context<ClipboardPreview>& cx);

// The dialog laid over the window while one is shown (history_dialogs.cpp).
std::optional<uikit::AnyElement> render_history_action_dialog(
    const uikit::Entity<HistoryActions>& actions, uikit::Window& window, uikit::App& app);
// The deferred clear's banner while the view is shown and a clear is pending
// (history_dialogs.cpp).
std::optional<uikit::AnyElement> render_deferred_clear_banner(
    const uikit::Entity<HistoryActions>& actions, uikit::App& app);

// ----- The item actions' guard

// Any operation of the item actions: whatever escapes it is its failure (its exception's text,
// else "Operation failed.").
Expected<Json, std::string> call_guarded(
    const std::function<Expected<Json, std::string>()>& operation);

}  // namespace qm
