#pragma once
// The history window's actions on items (copy, paste, pin, delete, add text, clear history), the
// worker that runs them off the UI thread and reports back, and the dialog slot of the add-text
// and clear-history dialogs.
//
// The actions are the host's own operations, reached in process by their router method names
// ("clip.items.paste", "clip.items.delete", ...) through the App's HistoryOperationRouter, which
// the process start-up installs (the router lives above this layer). Each runs as a job on the
// background executor; its result comes back to the UI thread and is applied only while what it
// was started for is still current.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host/host_core.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/history/history_list_view.h"
#include "ui/history/quit_gate.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/multiline_input.h"
#include "uikit/app.h"
#include "uikit/focus.h"
#include "uikit/scroll_handle.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// Which dialog the slot shows. A confirmation and its ClearScope share the low bit.
enum class HistoryActionDialogKind : std::uint8_t {
    ConfirmClearAll = 0,
    ConfirmClearUnpinned = 1,
    ChooseClear = 2,
    AddText = 3,
    None = 4,
};
enum class ClearScope : std::uint8_t { All = 0, Unpinned = 1 };

// What the entity tells the history window.
struct HistoryActionsEvent {
    enum class Kind : std::uint8_t {
        HistoryChanged = 0,  // reload the list
        OverlayChanged = 1,  // a dialog opened or closed: `overlay_open`
        ErrorText = 2,       // an operation ended: `error` becomes the window's error text
                             // (a failure's text; none after a success clears it)
    };
    Kind kind = Kind::HistoryChanged;
    bool overlay_open = false;
    std::optional<std::string> error;

    bool operator==(const HistoryActionsEvent&) const = default;
};

// One host operation by router method name with its params: the reply value or the failure
// text. Blocking; called on the background executor only.
using HistoryOperationCall = std::function<Expected<Json, std::string>(
    const HostCore& host, std::string_view method, const Json& params)>;

// The App's global through which every history action reaches the host. Without one each
// action fails with "The history operation router is not available in this process.".
struct HistoryOperationRouter {
    HistoryOperationCall call;
};
void install_history_operation_router(uikit::App& app, HistoryOperationCall call);
// The installed router, or one that refuses every method with the unavailable text.
HistoryOperationCall history_operation_router(uikit::App& app);
// One call through `call` that never throws: whatever escapes the operation is its failure.
Expected<Json, std::string> call_history_operation(const HistoryOperationCall& call,
                                                   const HostCore& host, std::string_view method,
                                                   const Json& params);

// The operations accepted and not yet finished, for the quit gate: everything runs on the UI
// thread (the jobs on the background executor report back there).
class HistoryOperationWorker {
public:
    using Reply = std::move_only_function<void(Expected<void, std::string>)>;

    // Counts one accepted operation.
    void begin();
    // Counts it finished; a failure's text is kept for the next flush reply.
    void finish(const Expected<Json, std::string>& result);
    std::size_t pending() const { return pending_; }
    // Answers once every accepted operation has finished (at once when none runs): success, or
    // the text of the first failure since the previous flush.
    void request_flush(Reply reply);

private:
    void answer_if_idle();

    std::size_t pending_ = 0;
    std::optional<std::string> first_failure_;
    std::vector<Reply> waiting_;
};

// The deferred clear the host holds after a clear, as its report gave it.
struct DeferredClearState {
    std::string clear_id;
    std::string mode;  // "all" or "nonTop"
    std::int64_t item_count = 0;
    std::int64_t expires_at_unix_ms = 0;
};

class HistoryActions {
public:
    // `host` is none in the design preview: every host step is skipped there.
    HistoryActions(std::optional<HostCore> host, DesignTokens tokens, bool dark,
                   uikit::Context<HistoryActions>& cx);
    // Without a host: the dialogs open and close but add and clear nothing (as in the design
    // preview). The live window makes its entity with make_history_actions.
    explicit HistoryActions(uikit::Context<HistoryActions>& cx)
        : HistoryActions(std::nullopt, DesignTokens{}, false, cx) {}

    std::optional<HostCore> host;
    std::shared_ptr<HistoryOperationWorker> worker = std::make_shared<HistoryOperationWorker>();

    // The dialog slot.
    bool active = false;
    HistoryActionDialogKind dialog_kind = HistoryActionDialogKind::None;
    bool working = false;
    bool quitting = false;  // the quit gate's exit lock
    bool one_record_per_line = false;
    std::optional<std::string> dialog_error;
    std::optional<uikit::Entity<widgets::MultilineInput>> add_text_input;
    uikit::ScrollHandle dialog_scroll;
    uikit::FocusHandle focus_handle;
    // Raised by every dialog request and close: a result of an older one is dropped.
    std::uint64_t request_sequence = 0;
    // Raised by every item action: only the newest action applies its result.
    std::uint64_t action_sequence = 0;
    DesignTokens tokens;
    bool dark = false;

    // The clear that can still be undone, and the task that forgets it at its expiry.
    std::optional<DeferredClearState> pending_clear;
    uikit::Task<void> pending_clear_expiry;

    std::vector<uikit::Subscription> subscriptions;
    // The worker as the quit gate's history-operations writer: its flush waits for every
    // accepted operation; its exit lock is set_history_actions_exit_lock.
    QuitWriterRegistration quit_writer;
    // With a host: the copies the capture could not store yet, as the quit's last writer.
    QuitWriterRegistration captured_copies_writer;
};

// The copies the capture could not store yet as a quit writer: its flush answers once they are
// stored, or with the failure of the attempt it brings about (copies_not_stored_text and the
// store's error); while the store has not answered since, the next flush answers at once.
QuitWriter captured_copies_quit_writer(const HostCore& host);

// A job of the entity's operations (run on the background executor) and what applies its
// result on the UI thread while the entity lives.
using HistoryOperationJob = std::function<Expected<Json, std::string>()>;
using HistoryOperationApply = std::move_only_function<void(
    HistoryActions&, uikit::Context<HistoryActions>&, Expected<Json, std::string>)>;
// Counts the operation with the worker and runs it.
void run_history_operation(HistoryActions& actions, uikit::Context<HistoryActions>& cx,
                           HistoryOperationJob job, HistoryOperationApply apply);
// A job that calls the router method with the params.
HistoryOperationJob history_method_job(uikit::App& app, const HostCore& host, std::string method,
                                       Json params);
// The entity's events: an error text (none clears it), and a changed history.
void emit_history_actions_error(uikit::Context<HistoryActions>& cx,
                                std::optional<std::string> error);
void emit_history_changed(uikit::Context<HistoryActions>& cx);

// The entity, made by the history window at its construction.
uikit::Entity<HistoryActions> make_history_actions(std::optional<HostCore> host,
                                                   const DesignTokens& tokens, bool dark,
                                                   uikit::App& app);

// Kind 0 add text, 1 clear history: closes the window's other layers, then asks the entity to
// open the dialog one effect cycle later.
void open_history_dialog(ClipboardPreview& view, int kind, uikit::Window& window,
                         uikit::Context<ClipboardPreview>& cx);

// ----- The dialog slot

void open_history_action_dialog(HistoryActions& actions, HistoryActionDialogKind kind,
                                uikit::Window& window, uikit::Context<HistoryActions>& cx);
void cancel_history_action_dialog(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
void deactivate_history_actions(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
void submit_add_text(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
void start_history_clear(HistoryActions& actions, ClearScope scope,
                         uikit::Context<HistoryActions>& cx);
// Undoes the pending clear (clip.items.clear.cancel with its id).
void undo_history_clear(HistoryActions& actions, uikit::Context<HistoryActions>& cx);
// The quit gate's exit lock: locks the dialog and makes its text field read-only.
void set_history_actions_exit_lock(HistoryActions& actions, bool locked,
                                   uikit::Context<HistoryActions>& cx);
// Follows the window's light or dark palette (the dialogs and the add-text field).
void set_history_actions_theme(HistoryActions& actions, bool dark,
                               uikit::Context<HistoryActions>& cx);
// Whether a dialog is open.
bool history_dialog_open(const HistoryActions& actions);

// The dialog laid over the window while one is open (history_dialogs.cpp).
std::optional<uikit::AnyElement> render_history_action_dialog(
    const uikit::Entity<HistoryActions>& actions, uikit::Window& window, uikit::App& app);
// The undo banner while a clear can be undone (history_dialogs.cpp).
std::optional<uikit::AnyElement> render_deferred_clear_banner(
    const uikit::Entity<HistoryActions>& actions, uikit::App& app);

}  // namespace qm
