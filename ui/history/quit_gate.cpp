#include "ui/history/quit_gate.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/filters/category_save_worker.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_keyboard.h"
#include "ui/lists/process_preset_writes.h"
#include "ui/lists/process_presets.h"
#include "uikit/executor.h"

namespace qm {

namespace detail {

struct LeaveReplyState {
    std::mutex mutex;
    std::optional<LeaveOutcome> value;
    bool closed = false;  // answered, or the sender went without a value
    std::weak_ptr<uikit::detail::TaskCore> waiter;
    std::uint64_t waiter_wait = 0;
    uikit::Poster poster;
};

}  // namespace detail

namespace {

using uikit::App;
using uikit::AsyncApp;
using uikit::Context;
using uikit::Task;

// Sends a UI reply's answer on: none is success, a text the failure; an answer that never comes
// drops the sender unanswered.
Task<void> forward_leave_answer(uikit::UiReplyReceiver<std::optional<std::string>> answer,
                                LeaveReplySender sender) {
    std::optional<std::optional<std::string>> text = co_await answer;
    if (!text)
        co_return;
    if (*text)
        sender.send(std::unexpected(std::move(**text)));
    else
        sender.send({});
}

// Closes the reply with `value` (none: interrupted) and resumes its waiting task on the UI
// thread; a reply closed before stays as it is.
void close_reply(const std::shared_ptr<detail::LeaveReplyState>& state,
                 std::optional<LeaveOutcome> value) {
    std::shared_ptr<uikit::detail::TaskCore> waiter;
    std::uint64_t wait = 0;
    {
        std::lock_guard lock(state->mutex);
        if (state->closed)
            return;
        state->closed = true;
        state->value = std::move(value);
        waiter = state->waiter.lock();
        wait = state->waiter_wait;
    }
    if (!waiter)
        return;
    std::weak_ptr<uikit::detail::TaskCore> weak = waiter;
    waiter.reset();
    state->poster.post([weak, wait](App&) {
        if (auto core = weak.lock())
            uikit::detail::resume_task(core, wait);
    });
}

struct QuitWriterRegistryState {
    std::mutex mutex;
    std::uint64_t next_id = 0;
    std::vector<RegisteredQuitWriter> writers;  // registration order
};

// The App's registry of writers (a global made on first use).
struct QuitWriterRegistry {
    std::shared_ptr<QuitWriterRegistryState> state = std::make_shared<QuitWriterRegistryState>();
};

QuitWriterRegistryState& registry(App& app) {
    if (!app.has_global<QuitWriterRegistry>())
        app.set_global(QuitWriterRegistry{});
    return *app.global<QuitWriterRegistry>().state;
}

struct QuitApplication {
    std::function<void(App&)> quit;
};

// Kinds whose step reports only its first failure; the others join their lines.
bool reports_first_failure_only(QuitWriterKind kind) {
    switch (kind) {
        case QuitWriterKind::HistoryOperations:
        case QuitWriterKind::LanOperations:
        case QuitWriterKind::CategorySaves:
        case QuitWriterKind::FavoritesViewState:
            return true;
        default:
            return false;
    }
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty())
            joined += '\n';
        joined += line;
    }
    return joined;
}

// Whether `text` is already among the failures or the lines collected, as one of their lines:
// a window and its writer may report the same failure, which the quit shows once.
bool already_reported(const std::vector<std::string>& failures,
                      const std::vector<std::string>& lines, std::string_view text) {
    const auto holds_line = [&](std::string_view entry) {
        while (!entry.empty()) {
            const std::size_t end = entry.find('\n');
            if (entry.substr(0, end) == text)
                return true;
            if (end == std::string_view::npos)
                break;
            entry.remove_prefix(end + 1);
        }
        return false;
    };
    return std::ranges::any_of(failures, holds_line) || std::ranges::any_of(lines, holds_line);
}

void set_writer_exit_locks(App& app, bool locked) {
    for (const RegisteredQuitWriter& entry : snapshot_quit_writers(app)) {
        if (entry.writer->set_exit_lock)
            entry.writer->set_exit_lock(locked);
    }
}

void set_list_quitting(ClipboardPreview& view, bool quitting, App& app) {
    if (!view.list)
        return;
    view.list->update(app, [&](HistoryListView& list, Context<HistoryListView>& lcx) {
        list.quitting = quitting;
        lcx.notify();
    });
}

// Drags, drops and hovers begun before the quit belong to a page that is gone: the owner's
// hover goes, the hover bindings are cleared and the interactions move to a fresh page, on
// which no hover may start while the quit runs.
void cancel_hover_and_rebind_for_quit(ClipboardPreview& view, App& app) {
    NativeInteractions& interactions = *view.native_interactions;
    if (interactions.attached())
        interactions.cancel_owner_hover();
    dismiss_hover(view, app);
    view.page_generation = next_page_generation(app);
    if (interactions.attached()) {
        // A binding that cannot move is not a reason to keep the application running: the
        // gate's outcome replaces the window's error line either way.
        (void)interactions.update_native_interaction_page(
            view.page_generation, false,
            NativePageKey{.page_id = "clipboard", .surface = "clipboard", .scope = -1});
    }
}

// The end of a gate in the history window: quits with no failure, else gives the quit up,
// lifts the exit locks and shows every failure entry.
void apply_quit_outcome(ClipboardPreview& view, std::vector<std::string> failures,
                        Context<ClipboardPreview>& cx) {
    App& app = cx.app();
    view.quit.quitting = false;
    if (failures.empty()) {
        if (app.has_global<QuitApplication>() && app.global<QuitApplication>().quit) {
            app.global<QuitApplication>().quit(app);
        } else {
            app.quit();
        }
        return;
    }
    if (view.quit.category_editor)
        view.quit.category_editor->set_exit_lock(false);
    set_writer_exit_locks(app, false);
    set_list_quitting(view, false, app);
    view.error_message = join_lines(failures);
    cx.notify();
}

Task<void> run_quit_gate(std::vector<LeaveReplyReceiver> replies,
                         std::shared_ptr<const WindowModules> modules,
                         uikit::WindowHandle<ClipboardPreview> window, AsyncApp cx) {
    // The editor windows still open, as their modules tell.
    auto editors = [modules]() -> std::size_t { return modules ? modules->open_editors() : 0; };
    auto collect = collect_quit_failures(std::move(replies), std::move(editors), cx);
    std::vector<std::string> failures = co_await collect;
    // A window (or root view) that is gone shows nothing and does not quit.
    (void)window.update(
        cx.app(), [&](ClipboardPreview& view, uikit::Window&, Context<ClipboardPreview>& vcx) {
            apply_quit_outcome(view, std::move(failures), vcx);
        });
}

// One effect cycle after begin_quit: the other windows are asked to leave and the gate starts.
void request_windows_leave_for_quit(App& app, uikit::WindowHandle<ClipboardPreview> window) {
    std::shared_ptr<const WindowModules> modules;
    (void)window.update(app, [&](ClipboardPreview& view, uikit::Window&,
                                 Context<ClipboardPreview>&) { modules = view.modules; });
    // One reply per window asked, in the order of the modules.
    std::vector<LeaveReplyReceiver> replies;
    if (modules) {
        for (WindowLeaveAnswer& answer : modules->leave_for_quit(app))
            replies.push_back(leave_reply_of(app, std::move(answer)));
    }
    app.spawn([replies = std::move(replies), modules, window](AsyncApp& acx) mutable {
           return run_quit_gate(std::move(replies), std::move(modules), window, acx);
       })
        .detach();
}

}  // namespace

// ----- LeaveReply

LeaveReplySender::LeaveReplySender(std::shared_ptr<detail::LeaveReplyState> state)
    : state_(std::move(state)) {}

LeaveReplySender& LeaveReplySender::operator=(LeaveReplySender&& other) noexcept {
    if (this != &other) {
        if (state_)
            close_reply(state_, std::nullopt);
        state_ = std::move(other.state_);
    }
    return *this;
}

LeaveReplySender::~LeaveReplySender() {
    if (state_)
        close_reply(state_, std::nullopt);
}

void LeaveReplySender::send(LeaveOutcome outcome) {
    if (!state_)
        return;
    close_reply(state_, std::move(outcome));
    state_.reset();
}

bool LeaveReplyReceiver::await_ready() const {
    if (!state_)
        return true;
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

bool LeaveReplyReceiver::park(const std::shared_ptr<uikit::detail::TaskCore>& core) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed)
        return false;
    state_->waiter = core;
    state_->waiter_wait = core->begin_wait();
    return true;
}

std::optional<LeaveOutcome> LeaveReplyReceiver::await_resume() const {
    if (!state_)
        return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return state_->value;
}

LeaveReply make_leave_reply(App& app) {
    auto state = std::make_shared<detail::LeaveReplyState>();
    state->poster = app.poster();
    return LeaveReply{LeaveReplySender(state), LeaveReplyReceiver(state)};
}

LeaveReplyReceiver answered_leave_reply(App& app, LeaveOutcome outcome) {
    LeaveReply reply = make_leave_reply(app);
    reply.sender.send(std::move(outcome));
    return std::move(reply.receiver);
}

LeaveReplyReceiver leave_reply_of(App& app,
                                  uikit::UiReplyReceiver<std::optional<std::string>> answer) {
    LeaveReply reply = make_leave_reply(app);
    app.spawn([answer = std::move(answer), sender = std::move(reply.sender)](AsyncApp&) mutable {
           return forward_leave_answer(std::move(answer), std::move(sender));
       })
        .detach();
    return std::move(reply.receiver);
}

// ----- Registry

QuitWriterRegistration::QuitWriterRegistration(std::weak_ptr<void> registry, std::uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

QuitWriterRegistration::QuitWriterRegistration(QuitWriterRegistration&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

QuitWriterRegistration& QuitWriterRegistration::operator=(QuitWriterRegistration&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

QuitWriterRegistration::~QuitWriterRegistration() {
    reset();
}

void QuitWriterRegistration::reset() {
    if (auto held = std::static_pointer_cast<QuitWriterRegistryState>(registry_.lock())) {
        std::lock_guard lock(held->mutex);
        std::erase_if(held->writers, [&](const RegisteredQuitWriter& w) { return w.id == id_; });
    }
    registry_.reset();
    id_ = 0;
}

QuitWriterRegistration register_quit_writer(App& app, QuitWriterKind kind, QuitWriter writer) {
    QuitWriterRegistryState& state = registry(app);
    std::shared_ptr<QuitWriterRegistryState> shared = app.global<QuitWriterRegistry>().state;
    std::lock_guard lock(state.mutex);
    const std::uint64_t id = ++state.next_id;
    state.writers.push_back(
        {.id = id, .kind = kind, .writer = std::make_shared<const QuitWriter>(std::move(writer))});
    return QuitWriterRegistration(std::weak_ptr<void>(shared), id);
}

std::vector<RegisteredQuitWriter> snapshot_quit_writers(App& app,
                                                        std::optional<QuitWriterKind> kind) {
    if (!app.has_global<QuitWriterRegistry>())
        return {};
    QuitWriterRegistryState& state = registry(app);
    std::lock_guard lock(state.mutex);
    std::vector<RegisteredQuitWriter> writers;
    for (const RegisteredQuitWriter& w : state.writers) {
        if (!kind || w.kind == *kind)
            writers.push_back(w);
    }
    return writers;
}

std::string quit_writer_unavailable_text(QuitWriterKind kind) {
    switch (kind) {
        case QuitWriterKind::EditorSaves:
            return "Editor write worker is unavailable.";
        case QuitWriterKind::HistoryOperations:
            return std::string(
                process_ui_text("历史操作线程不可用", "History operation worker unavailable"));
        case QuitWriterKind::SettingsWrites:
            return "Settings write worker is unavailable.";
        case QuitWriterKind::LanOperations:
            return "LAN operation worker unavailable";
        case QuitWriterKind::CategorySaves:
            return std::string(
                process_ui_text("分类保存屏障不可用。", "Category save barrier is unavailable."));
        case QuitWriterKind::WindowSettings:
            return std::string(
                process_ui_text("设置保存已中断。", "The settings save was interrupted."));
        case QuitWriterKind::DropWrites:
            return std::string(
                process_ui_text("拖放写入已中断。", "An accepted drop write was interrupted."));
        case QuitWriterKind::ProcessPresets:
            return "Process preset write registry is unavailable.";
        case QuitWriterKind::FavoritesViewState:
            return std::string(process_ui_text("收藏视图状态保存已中断。",
                                               "Saving the favorites view state was interrupted."));
        case QuitWriterKind::CapturedCopies:
            return std::string(process_ui_text("复制内容的保存已中断。",
                                               "Saving the copied items was interrupted."));
    }
    return leave_reply_interrupted_text();
}

std::string leave_reply_interrupted_text() {
    return std::string(process_ui_text("保存等待已中断，程序继续运行。",
                                       "Saving was interrupted; the application remains open."));
}

std::string_view composing_category_name_text() {
    return process_ui_text("请先完成分类名称的输入，再退出程序。",
                           "Finish composing the category name before exiting.");
}

std::string_view editors_still_open_text() {
    return process_ui_text("仍有编辑窗口打开，请先完成保存或关闭。",
                           "Some editors are still open; finish saving or closing them first.");
}

std::string copies_not_stored_text(std::size_t waiting) {
    return fmt::format(
        fmt::runtime(process_ui_text("有 {} 条复制内容尚未保存到数据库；再次退出将放弃它们。",
                                     "{} copied items are not saved to the database yet; quit "
                                     "again to leave them unsaved.")),
        waiting);
}

void set_quit_application(App& app, std::function<void(App&)> quit) {
    app.set_global(QuitApplication{std::move(quit)});
}

QuitWriter process_preset_quit_writer(std::shared_ptr<ProcessPresetWriteRegistry> registry) {
    auto flush = [registry](App& app) {
        LeaveReply reply = make_leave_reply(app);
        // The waiter may be kept (and copied) by the registry until the last live write ends.
        auto sender = std::make_shared<LeaveReplySender>(std::move(reply.sender));
        when_process_preset_writes_idle(registry, [sender](std::vector<std::string> failures) {
            if (failures.empty()) {
                sender->send({});
            } else {
                sender->send(std::unexpected(join_lines(failures)));
            }
        });
        return std::move(reply.receiver);
    };
    return QuitWriter{.name = "process presets", .flush = std::move(flush), .set_exit_lock = {}};
}

namespace {

Task<void> flush_category_saves(std::shared_ptr<CategorySaveState> state, LeaveReplySender sender,
                                AsyncApp cx) {
    const CategorySavesDrained drained = co_await drain_category_saves(cx.app(), std::move(state));
    if (!drained.answered)
        co_return;  // dropping the sender unanswered: the barrier is unavailable
    if (drained.failures)
        sender.send(std::unexpected(*drained.failures));
    else
        sender.send({});
}

}  // namespace

QuitWriter category_saves_quit_writer(std::shared_ptr<CategorySaveState> save_state) {
    QuitWriter writer;
    writer.name = "category saves";
    writer.flush = [save_state](App& app) {
        LeaveReply reply = make_leave_reply(app);
        app.spawn([save_state, sender = std::move(reply.sender)](AsyncApp& cx) mutable {
               return flush_category_saves(save_state, std::move(sender), cx);
           })
            .detach();
        return std::move(reply.receiver);
    };
    writer.set_exit_lock = [save_state](bool locked) {
        set_category_save_exit_pending(*save_state, locked);
    };
    return writer;
}

// ----- The gate

Task<std::vector<std::string>> collect_quit_failures(std::vector<LeaveReplyReceiver> leave_replies,
                                                     std::function<std::size_t()> open_editor_count,
                                                     AsyncApp cx) {
    std::vector<std::string> failures;
    for (LeaveReplyReceiver& reply : leave_replies) {
        const std::optional<LeaveOutcome> outcome = co_await reply;
        if (!outcome) {
            failures.push_back(leave_reply_interrupted_text());
        } else if (!*outcome) {
            failures.push_back(outcome->error());
        }
    }
    for (std::size_t k = 0; k < kQuitWriterKindCount; ++k) {
        const auto kind = static_cast<QuitWriterKind>(k);
        std::vector<std::string> lines;
        std::set<std::uint64_t> flushed;
        // A writer registered while the kind waits is flushed in another round, until a round
        // finds none that was not flushed yet.
        for (;;) {
            std::vector<RegisteredQuitWriter> fresh;
            for (RegisteredQuitWriter& entry : snapshot_quit_writers(cx.app(), kind)) {
                if (flushed.insert(entry.id).second)
                    fresh.push_back(std::move(entry));
            }
            if (fresh.empty())
                break;
            // Every flush is asked for first, then the replies are awaited in order.
            std::vector<LeaveReplyReceiver> replies;
            for (const RegisteredQuitWriter& entry : fresh) {
                replies.push_back(entry.writer->flush ? entry.writer->flush(cx.app())
                                                      : answered_leave_reply(cx.app(), {}));
            }
            for (LeaveReplyReceiver& reply : replies) {
                const std::optional<LeaveOutcome> outcome = co_await reply;
                if (!outcome) {
                    lines.push_back(quit_writer_unavailable_text(kind));
                } else if (!*outcome && !already_reported(failures, lines, outcome->error())) {
                    lines.push_back(outcome->error());
                }
            }
        }
        if (kind == QuitWriterKind::EditorSaves && open_editor_count && open_editor_count() > 0)
            lines.emplace_back(editors_still_open_text());
        if (lines.empty())
            continue;
        failures.push_back(reports_first_failure_only(kind) ? lines.front() : join_lines(lines));
    }
    co_return failures;
}

void begin_quit(ClipboardPreview& view, uikit::Window& window, Context<ClipboardPreview>& cx) {
    if (view.quit.quitting)
        return;
    if (view.quit.category_editor && view.quit.category_editor->name_composing()) {
        view.error_message = std::string(composing_category_name_text());
        cx.notify();
        return;
    }
    App& app = cx.app();
    if (view.quit.category_editor)
        view.quit.category_editor->set_exit_lock(true);
    view.quit.quitting = true;
    // Pages and workers that could start new writes hold back until the quit ends.
    set_writer_exit_locks(app, true);
    set_list_quitting(view, true, app);
    cancel_hover_and_rebind_for_quit(view, app);
    close_modal(view, cx);
    cx.notify();
    const uikit::WindowHandle<ClipboardPreview> handle(window.handle().window_id());
    app.defer([handle](App& deferred) { request_windows_leave_for_quit(deferred, handle); });
}

}  // namespace qm
