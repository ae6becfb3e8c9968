// The quit start and the quit gate: one-shot leave replies, the writer registry and the fixed
// waiting order with its failure collection (fake writers), and quits of a history window that
// wait for a queued clip configuration write, are refused by a failed one or by a category name
// being composed.
#include "ui/history/quit_gate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/clipboard/capture/capture_store_queue.h"
#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/clip_record.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/history/clip_config_writes.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/window_extras.h"
#include "ui/lists/process_preset_writes.h"
#include "ui/lists/process_presets.h"
#include "ui/windows/window_module.h"
#include "uikit/app.h"
#include "uikit/ui_reply.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::AsyncApp;
using uikit::Context;
using uikit::Window;

// A writer answered by the test: its flushes are kept until answered; it records its flushes
// and exit locks in a shared log.
struct FakeWriter {
    std::string name;
    std::shared_ptr<std::vector<std::string>> log;
    std::vector<LeaveReplySender> waiting;

    QuitWriter writer(std::shared_ptr<FakeWriter> self) {
        return QuitWriter{
            .name = name,
            .flush =
                [self](App& app) {
                    self->log->push_back("flush " + self->name);
                    LeaveReply reply = make_leave_reply(app);
                    self->waiting.push_back(std::move(reply.sender));
                    return std::move(reply.receiver);
                },
            .set_exit_lock =
                [self](bool locked) {
                    self->log->push_back((locked ? "lock " : "unlock ") + self->name);
                },
        };
    }
    void answer(LeaveOutcome outcome) {
        for (LeaveReplySender& sender : std::exchange(waiting, {}))
            sender.send(outcome);
    }
    void drop() { waiting.clear(); }
};

// Attached interactions that record what the window asks of them.
class FakeInteractions final : public NativeInteractions {
public:
    struct Rebind {
        std::uint64_t generation = 0;
        bool hover_allowed = false;
        NativePageKey route;
    };
    std::vector<std::string> calls;
    std::vector<Rebind> rebinds;

    bool attached() const override { return true; }
    void cancel_owner_hover() override { calls.emplace_back("cancel hover"); }
    std::optional<std::string> update_native_interaction_page(std::uint64_t generation,
                                                              bool hover_allowed,
                                                              const NativePageKey& route) override {
        calls.emplace_back("rebind");
        rebinds.push_back({generation, hover_allowed, route});
        return std::nullopt;
    }
    std::optional<HoverOwner> hover_owner() const override { return std::nullopt; }
};

class FakeCategoryEditor final : public QuitCategoryEditor {
public:
    bool composing = false;
    std::vector<bool> locks;
    bool name_composing() const override { return composing; }
    void set_exit_lock(bool locked) override { locks.push_back(locked); }
};

// A window module whose windows answer the quit's leave requests (one answer each), and which
// keeps `editors` editor windows open.
class FakeLeaveWindows final : public WindowModule {
public:
    std::size_t editors = 0;
    std::vector<LeaveOutcome> answers;
    int asked = 0;
    std::string_view name() const override { return "fake-windows"; }
    std::vector<WindowLeaveAnswer> leave_for_quit(App& app) override {
        ++asked;
        std::vector<WindowLeaveAnswer> replies;
        for (const LeaveOutcome& answer : answers) {
            uikit::UiReply<std::optional<std::string>> reply =
                uikit::make_ui_reply<std::optional<std::string>>(app);
            reply.sender.send(answer ? std::nullopt : std::optional<std::string>(answer.error()));
            replies.push_back(std::move(reply.receiver));
        }
        return replies;
    }
    std::size_t open_editors() const override { return editors; }
};

class QuitGateTest : public history_test::HistoryWindowTest {
protected:
    void SetUp() override {
        history_test::HistoryWindowTest::SetUp();
        set_quit_application(app_, [this](App&) { ++quits_; });
        log_ = std::make_shared<std::vector<std::string>>();
    }

    void open(std::shared_ptr<WindowModule> windows = nullptr) {
        ClipboardPreviewOptions options = preview_options();
        if (windows) {
            auto modules = std::make_shared<WindowModules>();
            modules->add(std::move(windows));
            options.modules = std::move(modules);
        }
        open_window(std::move(options));
    }

    std::shared_ptr<FakeWriter> add_writer(QuitWriterKind kind, std::string name) {
        auto writer = std::make_shared<FakeWriter>(FakeWriter{std::move(name), log_, {}});
        registrations_.push_back(register_quit_writer(app_, kind, writer->writer(writer)));
        return writer;
    }

    void quit() {
        auto done = window_.update(
            app_, [](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
                begin_quit(view, window, cx);
            });
        ASSERT_TRUE(done.has_value()) << done.error();
    }
    void view_update(const std::function<void(ClipboardPreview&)>& fn) {
        auto done = window_.update(
            app_, [&](ClipboardPreview& view, Window&, Context<ClipboardPreview>&) { fn(view); });
        ASSERT_TRUE(done.has_value()) << done.error();
    }
    // Lets the loop run a while (for things that must not happen).
    void let_run() { (void)app_.foreground().run_until_idle(std::chrono::milliseconds(300)); }

    int quits_ = 0;
    std::shared_ptr<std::vector<std::string>> log_;
    std::vector<QuitWriterRegistration> registrations_;
};

// Runs the gate's writer steps to their end and returns the failures.
std::vector<std::string> collect(App& app, std::vector<LeaveReplyReceiver> replies,
                                 std::function<std::size_t()> editors,
                                 const std::function<void()>& while_waiting) {
    std::optional<std::vector<std::string>> result;
    auto task = app.spawn([&](AsyncApp& cx) -> uikit::Task<void> {
        auto inner = collect_quit_failures(std::move(replies), std::move(editors), cx);
        result = co_await inner;
    });
    while_waiting();
    EXPECT_TRUE(app.foreground().run_until([&] { return result.has_value(); }));
    return result.value_or(std::vector<std::string>{});
}

TEST_F(QuitGateTest, LeaveReplyIsAnsweredFromAnotherThreadOrInterruptedByADroppedSender) {
    LeaveReply answered = make_leave_reply(app_);
    LeaveReply dropped = make_leave_reply(app_);
    std::optional<std::optional<LeaveOutcome>> first;
    std::optional<std::optional<LeaveOutcome>> second;
    auto task = app_.spawn([&](AsyncApp&) -> uikit::Task<void> {
        first = co_await answered.receiver;
        second = co_await dropped.receiver;
    });
    std::thread writer([sender = std::move(answered.sender)]() mutable {
        sender.send(std::unexpected(std::string("disk full")));
    });
    writer.join();
    ASSERT_TRUE(app_.foreground().run_until([&] { return first.has_value(); }));
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(first->value().error(), "disk full");
    EXPECT_FALSE(second.has_value());

    dropped.sender = LeaveReplySender();  // the old sender goes without a value
    ASSERT_TRUE(app_.foreground().run_until([&] { return second.has_value(); }));
    EXPECT_FALSE(second->has_value());
}

TEST_F(QuitGateTest, WritersAreWaitedForKindByKindAndTheirFailuresCollected) {
    // Registered out of order: the gate's order is the kinds', not the registration's.
    auto presets = add_writer(QuitWriterKind::ProcessPresets, "presets");
    auto history_a = add_writer(QuitWriterKind::HistoryOperations, "history-a");
    auto history_b = add_writer(QuitWriterKind::HistoryOperations, "history-b");
    auto settings_a = add_writer(QuitWriterKind::SettingsWrites, "settings-a");
    auto settings_b = add_writer(QuitWriterKind::SettingsWrites, "settings-b");
    auto editor = add_writer(QuitWriterKind::EditorSaves, "editor");
    auto window = add_writer(QuitWriterKind::WindowSettings, "window");

    std::vector<LeaveReplyReceiver> replies;
    replies.push_back(answered_leave_reply(app_, std::unexpected(std::string("panel refused"))));
    replies.push_back(LeaveReplyReceiver{});  // a window whose reply went without a value
    replies.push_back(answered_leave_reply(app_, {}));

    const auto failures = collect(
        app_, std::move(replies), [] { return std::size_t{0}; },
        [&] {
            // Each kind is flushed only once the one before it is done.
            ASSERT_TRUE(app_.foreground().run_until([&] { return !editor->waiting.empty(); }));
            EXPECT_EQ(*log_, std::vector<std::string>{"flush editor"});
            editor->answer({});
            ASSERT_TRUE(app_.foreground().run_until([&] { return !history_b->waiting.empty(); }));
            // Both workers of a kind are asked before either is awaited.
            EXPECT_EQ(log_->size(), 3u);
            history_b->answer(std::unexpected(std::string("second history failure")));
            history_a->answer(std::unexpected(std::string("first history failure")));
            ASSERT_TRUE(app_.foreground().run_until([&] { return !settings_b->waiting.empty(); }));
            settings_a->answer(std::unexpected(std::string("settings one")));
            settings_b->drop();
            ASSERT_TRUE(app_.foreground().run_until([&] { return !window->waiting.empty(); }));
            EXPECT_TRUE(presets->waiting.empty());
            window->answer({});
            ASSERT_TRUE(app_.foreground().run_until([&] { return !presets->waiting.empty(); }));
            presets->answer(std::unexpected(std::string("preset save failed")));
        });

    EXPECT_EQ(*log_, (std::vector<std::string>{"flush editor", "flush history-a", "flush history-b",
                                               "flush settings-a", "flush settings-b",
                                               "flush window", "flush presets"}));
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "panel refused",
                            "Saving was interrupted; the application remains open.",
                            "first history failure",
                            "settings one\nSettings write worker is unavailable.",
                            "preset save failed",
                        }));
}

TEST_F(QuitGateTest, AWriterRegisteredWhileItsKindWaitsIsFlushedToo) {
    auto first = add_writer(QuitWriterKind::HistoryOperations, "first");
    std::shared_ptr<FakeWriter> late;
    std::vector<std::string> failures = collect(app_, {}, {}, [&] {
        ASSERT_TRUE(app_.foreground().run_until([&] { return !first->waiting.empty(); }));
        late = add_writer(QuitWriterKind::HistoryOperations, "late");
        first->answer({});
        ASSERT_TRUE(app_.foreground().run_until([&] { return !late->waiting.empty(); }));
        late->answer(std::unexpected(std::string("late failure")));
    });
    EXPECT_EQ(*log_, (std::vector<std::string>{"flush first", "flush late"}));
    EXPECT_EQ(failures, std::vector<std::string>{"late failure"});
}

TEST_F(QuitGateTest, AnUnregisteredWriterIsNotWaitedFor) {
    auto gone = add_writer(QuitWriterKind::DropWrites, "gone");
    registrations_.clear();
    EXPECT_TRUE(snapshot_quit_writers(app_).empty());
    EXPECT_TRUE(collect(app_, {}, {}, [] {}).empty());
    EXPECT_TRUE(log_->empty());
}

TEST_F(QuitGateTest, NothingToWaitForQuitsAtOnce) {
    open();
    quit();
    EXPECT_TRUE(view().quit.quitting);
    ASSERT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
    EXPECT_FALSE(view().quit.quitting);
    EXPECT_FALSE(view().error_message.has_value());
}

TEST_F(QuitGateTest, AQuitTakesTheHoverDownRebindsToAFreshPageAndClosesTheModal) {
    open();
    auto interactions = std::make_shared<FakeInteractions>();
    std::uint64_t page_before = 0;
    view_update([&](ClipboardPreview& view) {
        view.native_interactions = interactions;
        view.modal_open = true;  // the process-filter editor
        page_before = view.page_generation;
    });
    // Another window of the process drew a page meanwhile: the quit's page is newer than both.
    const std::uint64_t other_page = next_page_generation(app_);
    auto worker = add_writer(QuitWriterKind::HistoryOperations, "worker");
    quit();
    EXPECT_EQ(interactions->calls, (std::vector<std::string>{"cancel hover", "rebind"}));
    ASSERT_EQ(interactions->rebinds.size(), 1u);
    const FakeInteractions::Rebind& rebind = interactions->rebinds.front();
    EXPECT_GT(rebind.generation, std::max(page_before, other_page));
    EXPECT_EQ(rebind.generation, view().page_generation);
    // No hover may start on the page of a quitting window.
    EXPECT_FALSE(rebind.hover_allowed);
    EXPECT_EQ(rebind.route,
              (NativePageKey{.page_id = "clipboard", .surface = "clipboard", .scope = -1}));
    EXPECT_FALSE(view().modal_open);
    EXPECT_FALSE(view().modal_pending);
    ASSERT_TRUE(app_.foreground().run_until([&] { return !worker->waiting.empty(); }));
    worker->answer({});
    ASSERT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
}

TEST_F(QuitGateTest, WithoutNativeInteractionsTheQuitStillMovesToAFreshPageAndClosesTheModal) {
    open();
    std::uint64_t page_before = 0;
    view_update([&](ClipboardPreview& view) {
        view.modal_pending = true;
        page_before = view.page_generation;
    });
    EXPECT_FALSE(view().native_interactions->attached());
    EXPECT_EQ(view().native_interactions->update_native_interaction_page(
                  1, true, NativePageKey{.surface = "clipboard"}),
              "Rebinding the window's native interactions is not available in this process.");
    quit();
    EXPECT_GT(view().page_generation, page_before);
    EXPECT_FALSE(view().modal_pending);
    ASSERT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
}

TEST_F(QuitGateTest, ASecondQuitRequestWhileOneRunsDoesNothing) {
    open();
    auto worker = add_writer(QuitWriterKind::HistoryOperations, "worker");
    quit();
    quit();
    ASSERT_TRUE(app_.foreground().run_until([&] { return !worker->waiting.empty(); }));
    let_run();
    EXPECT_EQ(std::ranges::count(*log_, std::string("flush worker")), 1);
    EXPECT_EQ(std::ranges::count(*log_, std::string("lock worker")), 1);
    worker->answer({});
    ASSERT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
    let_run();
    EXPECT_EQ(quits_, 1);
}

class ClipConfigQuitTest : public QuitGateTest {
protected:
    // A history list in a window of its own whose source holds its writes; one write queued.
    void queue_held_write() {
        source_ = std::make_shared<history_test::GatedWriteSource>(true, 0);
        source_->gate.hold();
        source_->gate.wake_on_arrival(app_.poster());
        HistoryListConfig config;
        config.source = source_;
        config.tokens = tokens_;
        auto opened = history_test::open_history_list_window(app_, std::move(config), {420, 300});
        ASSERT_TRUE(opened.has_value()) << opened.error();
        list_window_ = *opened;
        queue_write(Json{{"autoSortAfterPaste", true}});
        ASSERT_TRUE(app_.foreground().run_until([&] { return source_->gate.arrivals() == 1; }));
    }
    void queue_write(Json fields) {
        auto done = list_window_.update(
            app_, [&](HistoryListView& view, Window&, Context<HistoryListView>& cx) {
                queue_clip_config_write(view, std::move(fields), cx);
            });
        ASSERT_TRUE(done.has_value()) << done.error();
    }

    // Asks for the quit and lets the fake worker answer it.
    void quit_and_answer(FakeWriter& worker) {
        quit();
        ASSERT_TRUE(app_.foreground().run_until([&] { return !worker.waiting.empty(); }));
        worker.answer({});
        ASSERT_TRUE(app_.foreground().run_until([&] { return !view().quit.quitting; }));
    }

    const std::string kNotSaved =
        "The list settings are not saved (autoSortAfterPaste); quit again to leave them unsaved.";
    std::shared_ptr<history_test::GatedWriteSource> source_;
    uikit::WindowHandle<HistoryListView> list_window_;
};

TEST_F(ClipConfigQuitTest, AQuitWhileAConfigWriteIsQueuedWaitsForItThenQuits) {
    open();
    queue_held_write();
    auto worker = add_writer(QuitWriterKind::HistoryOperations, "worker");
    quit();
    ASSERT_TRUE(app_.foreground().run_until([&] { return !worker->waiting.empty(); }));
    worker->answer({});
    let_run();
    // The write is still held: no quit yet.
    EXPECT_EQ(quits_, 0);
    EXPECT_TRUE(view().quit.quitting);
    EXPECT_EQ(source_->writes().size(), 0u);

    source_->gate.release();
    ASSERT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
    EXPECT_EQ(source_->writes().size(), 1u);
    EXPECT_FALSE(view().error_message.has_value());
}

TEST_F(ClipConfigQuitTest, AFailedWriteRefusesTheQuitLiftsTheLocksAndShowsTheText) {
    open();
    queue_held_write();
    auto worker = add_writer(QuitWriterKind::DropWrites, "worker");
    auto editor = std::make_shared<FakeCategoryEditor>();
    auto done =
        window_.update(app_, [&](ClipboardPreview& view, Window&, Context<ClipboardPreview>&) {
            view.quit.category_editor = editor;
        });
    ASSERT_TRUE(done.has_value());
    quit();
    EXPECT_EQ(editor->locks, std::vector<bool>{true});
    EXPECT_EQ(*log_, std::vector<std::string>{"lock worker"});

    source_->fail_with("The configuration file is read-only.");
    source_->gate.release();
    ASSERT_TRUE(app_.foreground().run_until([&] { return !worker->waiting.empty(); }));
    worker->answer({});
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().quit.quitting; }));
    let_run();
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(view().error_message, "The configuration file is read-only.\n" + kNotSaved);
    EXPECT_EQ(editor->locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(log_->back(), "unlock worker");

    // The value the list shows was never stored, and the user was told: the next quit goes
    // through, also after a write of other keys went through meanwhile.
    source_->fail_with(std::nullopt);
    queue_write(Json{{"clipListSeparatePinnedUi", true}});
    ASSERT_TRUE(app_.foreground().run_until([&] { return source_->writes().size() == 2; }));
    view_update([](ClipboardPreview& view) { view.error_message.reset(); });
    quit_and_answer(*worker);
    ASSERT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
}

// A failure that a later write of the same key makes good, or whose value the configuration
// holds when it is read back (right after the write, or at the quit), refuses no quit.
TEST_F(ClipConfigQuitTest, AFailureWhoseValueIsStoredRefusesNoQuit) {
    struct Case {
        const char* name;
        std::function<void()> after_failure;
        bool stored_by_failing_write;
    };
    const std::vector<Case> cases = {
        {"the same key written again",
         [this] {
             source_->fail_with(std::nullopt);
             queue_write(Json{{"autoSortAfterPaste", true}});
             ASSERT_TRUE(
                 app_.foreground().run_until([&] { return source_->writes().size() == 2; }));
         },
         false},
        {"stored by the failing write itself", [] {}, true},
        {"stored by another window before the quit",
         [this] { source_->set_stored("autoSortAfterPaste", true); }, false},
    };
    open();
    auto worker = add_writer(QuitWriterKind::DropWrites, "worker");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quits_ = 0;
        queue_held_write();
        source_->fail_with("The configuration file is read-only.", c.stored_by_failing_write);
        source_->gate.release();
        ASSERT_TRUE(app_.foreground().run_until([&] { return source_->writes().size() == 1; }));
        let_run();
        c.after_failure();
        quit();
        ASSERT_TRUE(app_.foreground().run_until([&] { return !worker->waiting.empty(); }));
        worker->answer({});
        ASSERT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
        EXPECT_FALSE(view().error_message.has_value()) << *view().error_message;
    }
}

TEST_F(QuitGateTest, AComposingCategoryNameRefusesTheQuitAndLocksNothing) {
    open();
    auto worker = add_writer(QuitWriterKind::HistoryOperations, "worker");
    auto editor = std::make_shared<FakeCategoryEditor>();
    editor->composing = true;
    auto done =
        window_.update(app_, [&](ClipboardPreview& view, Window&, Context<ClipboardPreview>&) {
            view.quit.category_editor = editor;
        });
    ASSERT_TRUE(done.has_value());
    quit();
    let_run();
    EXPECT_FALSE(view().quit.quitting);
    EXPECT_EQ(view().error_message, "Finish composing the category name before exiting.");
    EXPECT_TRUE(editor->locks.empty());
    EXPECT_TRUE(log_->empty());
    EXPECT_EQ(quits_, 0);
}

TEST_F(QuitGateTest, OpenEditorsAndRefusingWindowsRefuseTheQuitWithEveryText) {
    auto pages = std::make_shared<FakeLeaveWindows>();
    pages->editors = 1;
    pages->answers = {LeaveOutcome{},
                      std::unexpected(std::string("Finish composing text before exiting."))};
    open(pages);
    auto presets = add_writer(QuitWriterKind::ProcessPresets, "presets");
    quit();
    // The windows are asked one effect cycle later, once.
    ASSERT_TRUE(app_.foreground().run_until([&] { return !presets->waiting.empty(); }));
    EXPECT_EQ(pages->asked, 1);
    presets->answer(std::unexpected(
        std::string("Process preset save failed; the submitted draft was retained.")));
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().quit.quitting; }));
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(view().error_message,
              "Finish composing text before exiting.\n"
              "Some editors are still open; finish saving or closing them first.\n"
              "Process preset save failed; the submitted draft was retained.");
}

TEST_F(QuitGateTest, AProcessPresetSaveInFlightIsWaitedForAndItsFailureRefusesTheQuit) {
    auto registry = std::make_shared<ProcessPresetWriteRegistry>();
    registrations_.push_back(register_quit_writer(app_, QuitWriterKind::ProcessPresets,
                                                  process_preset_quit_writer(registry)));
    auto start_write = [&](ProcessPresetWriter writer) {
        auto write = register_process_preset_write(
            *registry, ProcessPresetSaveIntent{},
            std::make_shared<const ProcessPresetWriter>(std::move(writer)), std::nullopt);
        EXPECT_TRUE(write.has_value());
        return ProcessPresetWriterJob(registry, write.value_or(nullptr));
    };
    // An earlier save failed without a text of its own; another is held on its thread until the
    // test lets it go, and then fails too.
    start_write([](const std::vector<ProcessPreset>&) -> Expected<void, std::string> {
        return std::unexpected(std::string());
    })();
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> saving{false};
    std::thread save(
        [&,
         job = start_write([&](const std::vector<ProcessPreset>&) -> Expected<void, std::string> {
             saving = true;
             std::lock_guard wait(gate);
             return std::unexpected(std::string("The preset store is read-only."));
         })]() mutable { job(); });
    while (!saving)
        std::this_thread::yield();
    std::optional<std::vector<std::string>> failures;
    auto task = app_.spawn([&](AsyncApp& cx) -> uikit::Task<void> {
        auto inner = collect_quit_failures({}, {}, cx);
        failures = co_await inner;
    });
    EXPECT_FALSE(app_.foreground().run_until([&] { return failures.has_value(); },
                                             std::chrono::milliseconds(100)));
    held.unlock();
    save.join();
    ASSERT_TRUE(app_.foreground().run_until([&] { return failures.has_value(); }));
    EXPECT_EQ(*failures, std::vector<std::string>{
                             "Process preset save failed; the submitted draft was retained.\n"
                             "The preset store is read-only."});
}

// Copies the capture could not store yet refuse the first quit with their count and the store's
// error; the next quit goes through, and the shut-down gives them their last attempt.
TEST_F(QuitGateTest, CopiesWaitingForTheStoreRefuseTheFirstQuitAndNotTheSecond) {
    open_live();
    test::TempFolder folder;
    auto opened = open_store_connection(folder.path() / "userdata.db");
    ASSERT_TRUE(opened.has_value());
    auto store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    ASSERT_TRUE(execute_sql_batch(store->lock()->handle(),
                                  "ALTER TABLE clip_item RENAME TO clip_item_away;"));
    auto queue = std::make_shared<CaptureStoreQueue>(CaptureStoreContext{.store = store});
    live_->with_state([&](HostState& state) {
        state.clipboard_monitor_thread = std::make_shared<ClipboardMonitorHandle>(
            std::make_shared<ClipboardMonitorSignal>(), std::thread(), queue);
    });
    queue->push(new_text_clip(std::string("waits for the store"), std::string("notepad.exe")),
                std::nullopt);

    quit();
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().quit.quitting; }));
    EXPECT_EQ(quits_, 0);
    const std::string shown = view().error_message.value_or("");
    EXPECT_TRUE(shown.starts_with(copies_not_stored_text(1) + "\n")) << shown;
    EXPECT_NE(shown.find("clip_item"), std::string::npos) << shown;

    quit();
    EXPECT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
    live_->with_state([](HostState& state) { state.clipboard_monitor_thread.reset(); });
    queue->finish();
}

TEST_F(QuitGateTest, AWindowsProcessPresetRegistryIsWaitedForByEveryQuit) {
    open();
    auto registry = process_preset_write_registry(app_);
    EXPECT_EQ(registry, process_preset_write_registry(app_));
    auto write = register_process_preset_write(
        *registry, ProcessPresetSaveIntent{},
        std::make_shared<const ProcessPresetWriter>(
            [](const std::vector<ProcessPreset>&) -> Expected<void, std::string> {
                return std::unexpected(std::string("conflict"));
            }),
        std::nullopt);
    ASSERT_TRUE(write.has_value());
    ProcessPresetWriterJob(registry, *write)();
    quit();
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().quit.quitting; }));
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(view().error_message, "conflict");
}

TEST_F(QuitGateTest, AnOpenEditorOrASettingsWindowThatStaysRefusesTheQuit) {
    auto pages = std::make_shared<FakeLeaveWindows>();
    pages->editors = 1;
    pages->answers = {
        std::unexpected(std::string("The settings window has unsaved changes and stayed open."))};
    open(pages);
    quit();
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().quit.quitting; }));
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(pages->asked, 1);
    EXPECT_EQ(view().error_message,
              "The settings window has unsaved changes and stayed open.\n"
              "Some editors are still open; finish saving or closing them first.");

    // Once the editor is closed and the settings window closes, the next quit goes through.
    pages->editors = 0;
    pages->answers = {LeaveOutcome{}};
    quit();
    ASSERT_TRUE(app_.foreground().run_until([&] { return quits_ == 1; }));
    EXPECT_EQ(pages->asked, 2);
}

}  // namespace
}  // namespace qm
