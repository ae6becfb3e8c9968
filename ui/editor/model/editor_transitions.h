#pragma once
// The decisions of the editor window's save, close, switch and exit flow, as pure functions of
// the window's flags. The window (ui/editor/editor_flow, editor_events) reads its state into
// these facts, asks for the next step and carries it out; keeping the branching here lets every
// path be checked in a table without a window, a canvas or a writer thread.
//
// The counters are the window's: the edit version counts draft changes since the item loaded;
// a save captures it when it starts, a close request captures it when it is asked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/editor/model/editor_types.h"

namespace qm {

// ----- Texts of the flow -----

// Exit refused while an input method composes ("请先完成输入法组合再退出。").
std::string finish_composing_before_exit_text();
// Exit answered when the window switches to another item ("退出已取消：编辑条目已切换。").
std::string exit_cancelled_item_changed_text();
// Exit answered when a favorite's edits are cancelled (one language).
inline constexpr std::string_view kExitCancelledByEditorText = "Exit cancelled by the editor.";
// Exit answered when the window went away before its save and close finished (one language).
inline constexpr std::string_view kEditorDestroyedText =
    "Editor was destroyed before save/close completed.";
// The prefix of the quit gate's answer for a window it cannot reach (one language).
inline constexpr std::string_view kEditorWindowUnavailablePrefix = "Editor window is unavailable: ";
// Logged when the final save of a released history window cannot be queued.
inline constexpr std::string_view kFinalSaveNotQueuedText =
    "Native editor final save could not be queued; edit session retained.";

// ----- Where the edits of the inputs go -----

// The draft field (or the bulk-paths text) that the content canvas's text is stored in.
enum class ContentCanvasTarget : std::uint8_t {
    BodyText,
    HtmlData,
    QqRichText,
    ExecuteParam,
    StepData,
    Command,
    LinkUrl,
    BulkPaths,  // a file item's bulk panel text: not a draft change
    Nothing,    // the rich tab: the rich editor reports its own changes
};
// By the content tab and the loaded item's exact "kind" (empty when nothing is loaded).
ContentCanvasTarget content_canvas_destination(ContentTab tab, std::string_view kind);
// Whether the content canvas's text change counts as a draft change.
bool content_target_is_draft(ContentCanvasTarget target);

// The draft field of the rich editor's serialised content: qqRichText for "QQRichTextItem",
// htmlData for "HtmlClipItem"; none for any other kind or when nothing is loaded.
std::optional<DraftField> rich_content_destination(bool has_detail, std::string_view kind);

// Whether a title edit also writes linkTitle: a favorite whose kind is exactly "LinkClipItem".
bool title_edit_follows_link_title(bool is_favorite, std::string_view kind);

// ----- Loading -----

// Rich for "QQRichTextItem" and "HtmlClipItem", else Plain.
ContentTab content_tab_for_loaded_kind(std::string_view kind);

enum class EditorFocusTarget : std::uint8_t { Title, ContentCanvas, RichEditor };
// Where the keyboard focus goes after a load: the rich editor on the Rich tab; the content
// canvas for a favorite command, step, link or action; the title otherwise.
EditorFocusTarget focus_after_load(ContentTab tab, bool is_favorite, std::string_view kind);

// Whether a load or save outcome that started with `captured_generation` and `captured_key`
// must be dropped: the window is closing, or another load or item came since.
bool editor_outcome_is_stale(bool closing, std::uint64_t load_generation,
                             std::uint64_t captured_generation, const EditorItemKey& key,
                             const EditorItemKey& captured_key);

// ----- Starting a save -----

enum class SaveStartStep : std::uint8_t {
    RichErrorRefused,  // the rich editor reports an error: the post-save action becomes none
    AlreadySaving,     // one save at a time: nothing
    Composing,         // an input method composes: nothing
    NothingLoaded,     // no item detail: act on the post-save action at once (no_item_action)
    Send,              // queue the save on the writer
};
SaveStartStep decide_save_start(bool rich_error, bool saving, bool composing, bool has_detail);

// What a save without a loaded item does with the post-save action it takes.
enum class NoItemStep : std::uint8_t {
    CommitClose,  // close the window, answering waiting exits with success
    OpenTarget,   // start loading the switch target
    Nothing,      // none, or a switch after a running save (dropped)
};
struct NoItemDecision {
    NoItemStep step = NoItemStep::Nothing;
    std::optional<EditorItemKey> target;
};
NoItemDecision decide_no_item_action(const PostSaveAction& action);

// ----- A save's outcome -----

// After a successful save was reconciled into the draft (steps 6 to 8 of applying a reply).
struct SaveSuccessFacts {
    bool composing = false;              // any input composes now
    bool exit_waiters = false;           // the quit gate waits for this window
    bool unsaved = false;                // the draft still differs from the stored record
    std::uint64_t captured_version = 0;  // edit version when the save started
    std::uint64_t current_version = 0;
    PostSaveAction action;  // the window's post-save action before the reply
};

enum class AfterSaveStep : std::uint8_t {
    RefuseComposing,  // answer waiting exits and show finish_composing_before_exit_text()
    SaveAgain,        // start another save, keeping `action`
    CommitClose,      // close the window
    OpenTarget,       // release the session lease and start loading `target`
    Nothing,          // stay open (a lapsed close, or nothing was asked)
};
struct AfterSaveDecision {
    AfterSaveStep step = AfterSaveStep::Nothing;
    PostSaveAction action;  // the window's post-save action afterwards
    std::optional<EditorItemKey> target;
};
AfterSaveDecision decide_after_successful_save(const SaveSuccessFacts& facts);

// ----- Closing, switching, leaving -----

enum class SwitchStep : std::uint8_t {
    SameItem,          // the target is the item shown: a pending switch is dropped
    Dropped,           // an input method composes: the target is dropped
    RichRefused,       // a history window's rich editor reports an error (rich_error_gate)
    SaveThenSwitch,    // history: switch after this window's save, starting it when idle
    AfterRunningSave,  // favorite with a save in flight: switch when it ends, unsaved edits lost
    DiscardAndOpen,    // favorite, idle: discard, release and open the target at once
};
SwitchStep decide_item_switch(bool same_item, bool composing, bool is_favorite, bool rich_error,
                              bool saving);

enum class ReleaseStep : std::uint8_t {
    Shutdown,                  // closed already, or nothing held: only shut the writer down
    ReleaseThenShutdown,       // a lease but no item: release it here, then shut down
    QueueReleaseThenShutdown,  // a favorite: the writer releases the lease (no save)
    FinalSaveThenShutdown,     // a history item: the writer saves the draft, then shuts down
};
ReleaseStep decide_window_release(bool closing, bool has_lease, bool has_detail, bool is_favorite);

enum class ExitRequestStep : std::uint8_t {
    AnswerSuccess,    // the window is closing already
    RefuseComposing,  // answer and show finish_composing_before_exit_text()
    WaitForClose,     // add the waiter and request the close
};
ExitRequestStep decide_exit_request(bool closing, bool composing);

// ----- The pending open request -----

// The three states in which no open request is taken or kept: the window is closing, exits
// wait for it, or a close is pending.
bool open_requests_frozen(bool closing, bool exit_waiters, const PostSaveAction& action);

enum class QueueOpenStep : std::uint8_t {
    Dropped,   // blank id or a frozen window
    Kept,      // equal to the one pending
    Replaced,  // stored as the pending request; the save failed flag is cleared
};
QueueOpenStep decide_queue_open(std::string_view item_id, bool frozen,
                                const std::optional<EditorItemKey>& pending,
                                const EditorItemKey& request);

enum class AdvanceOpenStep : std::uint8_t {
    Nothing,   // frozen, or nothing pending
    SameItem,  // the pending request names the item shown: take it and switch to that item
    HeldBack,  // composing, a rich-editor error or a failed save holds it back
    Switch,    // take it and switch to it
};
AdvanceOpenStep decide_advance_open(bool frozen, const std::optional<EditorItemKey>& pending,
                                    const EditorItemKey& key, bool composing, bool rich_error,
                                    bool save_failed);

// ----- Keys of the window root -----

struct EditorKeyPress {
    std::string_view key;  // the key's name ("escape", "s", ...)
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super_key = false;
    bool function = false;
    bool repeat = false;  // an auto-repeat of a key already down
};

enum class EditorKeyAction : std::uint8_t {
    EndDrag,  // consume; clear the drop marker and stop the active drag
    Close,    // consume; request_editor_close
    Save,     // consume; start_editor_save
    PassOn,   // not the window's key
};
EditorKeyAction editor_window_key_action(const EditorKeyPress& press, bool drag_active,
                                         bool composing);

}  // namespace qm
