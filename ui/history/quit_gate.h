#pragma once
// The quit start and the quit gate: a quit waits for every write the user already submitted.
//
// A quit begins with the host's exit request (begin_quit). The window locks what could start new
// writes, asks the windows it opened to leave, and the gate then waits, in a fixed order of
// writer kinds, until every registered background writer has finished what it accepted. Every
// failure becomes one line of text; with none the application quits, otherwise the quit is
// given up, the exit locks are lifted and the text is shown in the window.
//
// Writers register with the App's QuitWriterRegistry (register_quit_writer): a name, a flush
// that answers a LeaveReply once everything accepted so far is written, and optionally an exit
// lock that holds back new work while the quit runs. A kind with no writer registered is
// skipped, so subsystems that do not exist in this process cost nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/filters/quit_category_editor.h"
#include "uikit/app.h"
#include "uikit/task.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// ----- LeaveReply: a one-shot reply of success or an error text -----

// What a reply carries: success, or the error text.
using LeaveOutcome = Expected<void, std::string>;

namespace detail {
struct LeaveReplyState;
}

// The sending end; movable, used from any thread. Dropping it unanswered counts as interrupted.
class LeaveReplySender {
public:
    LeaveReplySender() = default;
    explicit LeaveReplySender(std::shared_ptr<detail::LeaveReplyState> state);
    LeaveReplySender(LeaveReplySender&& other) noexcept = default;
    LeaveReplySender& operator=(LeaveReplySender&& other) noexcept;
    LeaveReplySender(const LeaveReplySender&) = delete;
    LeaveReplySender& operator=(const LeaveReplySender&) = delete;
    ~LeaveReplySender();

    // Answers once; later calls (and a sender that holds nothing) do nothing.
    void send(LeaveOutcome outcome);

private:
    std::shared_ptr<detail::LeaveReplyState> state_;
};

// The receiving end; awaited once inside a UI task. Yields the outcome, or none when the sender
// was dropped without a value (interrupted). An empty receiver yields none at once.
class LeaveReplyReceiver {
public:
    LeaveReplyReceiver() = default;
    explicit LeaveReplyReceiver(std::shared_ptr<detail::LeaveReplyState> state)
        : state_(std::move(state)) {}

    bool await_ready() const;
    template <uikit::detail::TaskPromiseType P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        return park(handle.promise().core());
    }
    std::optional<LeaveOutcome> await_resume() const;

private:
    bool park(const std::shared_ptr<uikit::detail::TaskCore>& core);
    std::shared_ptr<detail::LeaveReplyState> state_;
};

struct LeaveReply {
    LeaveReplySender sender;
    LeaveReplyReceiver receiver;
};

// A new reply whose receiver resumes its task on the App's UI thread.
LeaveReply make_leave_reply(uikit::App& app);
// A receiver already answered with `outcome`.
LeaveReplyReceiver answered_leave_reply(uikit::App& app, LeaveOutcome outcome);
// The leave reply of a UI reply that answers none (success) or a text (the failure or refusal);
// a UI reply that never answers leaves it unanswered (interrupted).
LeaveReplyReceiver leave_reply_of(uikit::App& app,
                                  uikit::UiReplyReceiver<std::optional<std::string>> answer);

// ----- The writer registry -----

// The kinds of background writer, in the order the gate waits for them.
enum class QuitWriterKind : std::uint8_t {
    EditorSaves = 0,
    HistoryOperations = 1,
    SettingsWrites = 2,
    LanOperations = 3,
    CategorySaves = 4,
    WindowSettings = 5,  // the history window's own settings (clip configuration) writes
    DropWrites = 6,
    ProcessPresets = 7,
    FavoritesViewState = 8,
    CapturedCopies = 9,  // copies the capture could not store yet
};
inline constexpr std::size_t kQuitWriterKindCount = 10;

// One writer: its name, its flush (called on the UI thread; answers once everything it accepted
// is written, with the failure text when a write failed) and, optionally, its exit lock
// (called with true when a quit begins and false when it is given up).
struct QuitWriter {
    std::string name;
    std::function<LeaveReplyReceiver(uikit::App&)> flush;
    std::function<void(bool locked)> set_exit_lock;
};

// Keeps a writer registered; dropping it unregisters the writer.
class QuitWriterRegistration {
public:
    QuitWriterRegistration() = default;
    QuitWriterRegistration(std::weak_ptr<void> registry, std::uint64_t id);
    QuitWriterRegistration(QuitWriterRegistration&& other) noexcept;
    QuitWriterRegistration& operator=(QuitWriterRegistration&& other) noexcept;
    QuitWriterRegistration(const QuitWriterRegistration&) = delete;
    QuitWriterRegistration& operator=(const QuitWriterRegistration&) = delete;
    ~QuitWriterRegistration();

    void reset();

private:
    std::weak_ptr<void> registry_;
    std::uint64_t id_ = 0;
};

// A registered writer as a snapshot gives it.
struct RegisteredQuitWriter {
    std::uint64_t id = 0;
    QuitWriterKind kind = QuitWriterKind::EditorSaves;
    std::shared_ptr<const QuitWriter> writer;
};

// Registers a writer of `kind` with the App's registry (made on first use). Any thread.
QuitWriterRegistration register_quit_writer(uikit::App& app, QuitWriterKind kind,
                                            QuitWriter writer);
// The writers of one kind in registration order (all kinds when none is given).
std::vector<RegisteredQuitWriter> snapshot_quit_writers(
    uikit::App& app, std::optional<QuitWriterKind> kind = std::nullopt);

// The text of a flush whose sender was dropped, per kind ("History operation worker
// unavailable", "Editor write worker is unavailable.", ...), in the UI language.
std::string quit_writer_unavailable_text(QuitWriterKind kind);
// The text of a window's leave reply whose sender was dropped.
std::string leave_reply_interrupted_text();

class CategorySaveState;
class ProcessPresetWriteRegistry;

// The writer of the process's preset saves: its flush answers once no save runs, with the text
// of every failed save (one line each) or success when none failed.
QuitWriter process_preset_quit_writer(std::shared_ptr<ProcessPresetWriteRegistry> registry);

// The writer of the category saves: its flush answers once no category save is queued or being
// written, with the summary of the kept failed saves ("Category save failed #<id>: <error>", one
// line each) or success; a barrier that closes unanswered leaves the sender dropped (the gate
// reports "分类保存屏障不可用。" / "Category save barrier is unavailable."). Its exit lock
// refuses new saves while the quit runs.
QuitWriter category_saves_quit_writer(std::shared_ptr<CategorySaveState> save_state);

// ----- The quit -----

struct QuitState {
    bool quitting = false;
    // The category-tab editor while it is open.
    std::shared_ptr<QuitCategoryEditor> category_editor;
};

// Texts of the quit.
std::string_view composing_category_name_text();  // the refusal of begin_quit
std::string_view editors_still_open_text();
// Copies that still wait for the store: the first line of the captured copies' failure (the
// store's error follows on the next).
std::string copies_not_stored_text(std::size_t waiting);

// The application's quit step of a gate that found no failure: App::quit unless the start-up
// (or a test) installs another with set_quit_application.
void set_quit_application(uikit::App& app, std::function<void(uikit::App&)> quit);

// Runs the writer steps of the gate in their fixed order after the leave replies: awaits every
// reply, flushes every registered writer kind by kind (a writer registered while its kind waits
// is flushed too) and returns the failure entries, one per failing step (an entry may hold
// several lines). `open_editor_count` is asked after the editor saves.
uikit::Task<std::vector<std::string>> collect_quit_failures(
    std::vector<LeaveReplyReceiver> leave_replies, std::function<std::size_t()> open_editor_count,
    uikit::AsyncApp cx);

// The host's exit request reached the window: refuses while a category name is being composed,
// else locks the pages, marks the quit, takes the hover down and moves the native interactions
// to a fresh page (drags, drops and hovers begun before are ignored), closes the open modal and
// starts the quit gate one effect cycle later.
void begin_quit(ClipboardPreview& view, uikit::Window& window,
                uikit::Context<ClipboardPreview>& cx);

}  // namespace qm
