// The history window over a live test host with a real store and the real operations of the
// method router (the item actions' pipeline has its own tests, in action_pipeline_test.cpp).
// The history operation worker on the same host: its sequence numbers, probes, retries, failure
// table and the quit gate's wait for it. The HistoryActions entity: the add-text and
// clear-history dialogs drawn offscreen (their controls, texts in both languages, replies that
// arrive late, failures shown once and in order, the exit lock) and the deferred clear's banner
// with its undo.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/history/pending_history_clear.h"
#include "core/history/service/history_clear.h"
#include "core/history/service/history_worker.h"
#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/util/time.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/ui/history/history_host_recorder.h"
#include "tests/uikit/ui_reply_await.h"
#include "ui/app/window_hosts/core_history_host.h"
#include "ui/app/window_hosts/core_history_window_host.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_actions.h"
#include "ui/history/history_worker_registry.h"
#include "ui/history/item_actions.h"
#include "ui/history/quit_gate.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;

// Runs what is already posted to the UI thread (two rounds: a posted step may post its own),
// without waiting for the window to fall idle, which its periodic tick never lets it do.
void run_posted_work(App& app) {
    for (int round = 0; round < 2; ++round) {
        bool ran = false;
        // The marker is queued behind what is already posted, so once it has run, that work has
        // run too. Work which those steps posted in turn lies behind the marker and is covered by
        // the second round.
        app.post([&ran](App&) { ran = true; });
        EXPECT_TRUE(app.foreground().run_until([&] { return ran; }));
    }
}

constexpr WindowHandle kHistoryWindow = 0x101;
// Every paste resolves to this one target, so a test can tell what was pasted from, but not steer
// where it goes.
const InputTarget kActionsTestEditor{0x500001, 4242};

// The paste's window and keys: records the source of every paste and the chords it sent.
class RecordingPasteInput final : public PasteInput {
public:
    // The methods of PasteInput are const, so whatever they record has to be mutable. The mutex
    // covers `sources` and `chords`; hold it when reading them.
    mutable std::mutex mutex;
    mutable std::vector<std::optional<std::int64_t>> sources;
    mutable int chords = 0;

    // Activating and focusing succeed without touching a window, so a paste on this host can't
    // fail because of its target.
    Expected<void, std::string> activate_target(const HostCore&,
                                                const InputTarget&) const override {
        return {};
    }
    Expected<InputTarget, std::string> resolve_and_activate_target(
        const HostCore&, std::optional<std::int64_t> source) const override {
        std::lock_guard lock(mutex);
        sources.push_back(source);
        return kActionsTestEditor;
    }
    Expected<void, std::string> ensure_target_focused(const HostCore&,
                                                      const InputTarget&) const override {
        return {};
    }
    Expected<void, std::string> send_paste_keystroke(const HostCore&,
                                                     const PasteChordRequest&) const override {
        std::lock_guard lock(mutex);
        ++chords;
        return {};
    }
};

// The list's rows straight from the store, in the history's order.
class StoreListSource final : public HistoryListSource {
public:
    explicit StoreListSource(SharedStore store) : store_(std::move(store)) {}
    bool is_live() const override { return true; }
    // The query and the text argument are ignored: filters and order change nothing, and each page
    // is cut from a full read of the store. With 5 records, skip 3 and take 10, the page has 2
    // rows, a total of 5 and a `next_skip` of 5.
    Expected<HistoryPage, std::string> load_page(const HistoryQuery&, std::string_view,
                                                 std::uint64_t skip, std::uint64_t take) override {
        auto records = select_all_clip_items(*store_->lock());
        if (!records)
            return std::unexpected(std::string("store read failed"));
        HistoryPage page;
        page.skip = skip;
        page.take = take;
        page.total = records->size();
        // Both bounds are needed: the first stops at the end of the store, the second at the end
        // of the page. A skip at or past the end gives no rows, and `next_skip` then stays at
        // `skip`.
        for (std::size_t i = skip; i < records->size() && i < skip + take; ++i)
            page.rows.push_back(
                HistoryRow{build_clipboard_item_dto((*records)[i], std::nullopt), "", {}});
        page.next_skip = skip + page.rows.size();
        return page;
    }
    // Reports success and keeps nothing, so configuration updates can't be observed through this
    // source.
    Expected<void, std::string> update_clip_config(const Json&) override { return {}; }

private:
    SharedStore store_;
};

// The process's history host operations, recording the operations they are asked for (each
// call wakes the UI thread's event loop through `poster`).
struct RecordingHost {
    uikit::Poster poster;
    std::mutex mutex;
    std::vector<std::string> names;

    std::shared_ptr<const HistoryHostOperations> operations(const HostCore& host) {
        // The callback only listens: it notes the name, wakes the UI thread and returns no reply
        // of its own, while the real core operations are handed over beside it. It holds a plain
        // pointer to this recorder, which therefore has to outlive the operations.
        return std::make_shared<const test::HeardHistoryHost>(
            [this](std::string_view name, const Json&) -> std::optional<HistoryHostReply> {
                std::lock_guard lock(mutex);
                names.emplace_back(name);
                poster.post([](App&) {});
                return std::nullopt;
            },
            core_history_host_operations(host));
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex);
        return names;
    }
};

// The history operations of a worker that the test holds: each operation waits until the test
// opens the gate (each one that starts wakes the UI thread), then runs on the host; an add-text
// whose text begins with "fail" fails instead with "failed: " and its text.
struct OperationGate {
    uikit::Poster poster;
    std::mutex mutex;
    std::condition_variable opened_cv;
    // Open from the start, so operations run straight through until a test closes the gate.
    bool opened = true;
    int started = 0;
    std::vector<HistoryOperation> operations;  // in the order they started

    // The runner owns a share of the gate. A worker thread that is still waiting when the test
    // lets go of its own pointer therefore finds the mutex and the condition variable alive.
    static HistoryOperationRunner runner(std::shared_ptr<OperationGate> gate) {
        return [gate](const HostCore& host, const HistoryOperation& operation) {
            {
                // Counting, recording and waiting happen under one lock, so a test that sees
                // `started` at 1 also finds that operation in the list. The wait gives the lock
                // up, which is what lets the test read the count and open the gate while an
                // operation is held.
                std::unique_lock lock(gate->mutex);
                ++gate->started;
                gate->operations.push_back(operation);
                gate->poster.post([](App&) {});
                // An open gate stops nobody: the predicate is tested first, and the wait returns
                // at once when it holds. Closing the gate later holds only operations that have
                // not yet passed this point.
                gate->opened_cv.wait(lock, [&] { return gate->opened; });
            }
            // This branch returns before the host is touched, so a failing text leaves no record
            // in the store. `fail b` gives the error `failed: fail b`. Operations other than
            // add-text always go on to the host.
            if (const auto* add = std::get_if<HistoryOperation::AddText>(&operation.value);
                add && add->text.starts_with("fail"))
                return HistoryOperationReply(std::unexpected("failed: " + add->text));
            return run_history_operation(host, operation);
        };
    }
    void close() {
        std::lock_guard lock(mutex);
        opened = false;
    }
    void open() {
        {
            // The flag changes under the lock and the waiters are notified after it is released.
            // Without the lock, a worker that had just tested the flag could fall asleep after the
            // notification and never wake.
            std::lock_guard lock(mutex);
            opened = true;
        }
        opened_cv.notify_all();
    }
    int started_count() {
        std::lock_guard lock(mutex);
        return started;
    }
    std::vector<HistoryOperation> started_operations() {
        std::lock_guard lock(mutex);
        return operations;
    }
};

// Registers a worker for `host` that runs its operations through `gate`, before anything
// acquires one.
std::shared_ptr<HistoryWorkerEntry> register_gated_worker(
    App& app, const HostCore& host, const std::shared_ptr<OperationGate>& gate) {
    // Set before the worker exists, because the runner posts through it as soon as the first
    // operation starts.
    gate->poster = app.foreground().poster();
    auto entry =
        start_history_worker(*core_history_window_operations(host), OperationGate::runner(gate));
    HistoryWorkerRegistryState& registry = history_worker_registry(app);
    std::lock_guard lock(registry.mutex);
    // Later lookups for the same host go through this list. Being in it first is what makes a
    // window or entity opened afterwards use the gated worker instead of starting an ordinary one.
    registry.entries.push_back(entry);
    return entry;
}

// A worker whose thread is gone: its channel refuses every job.
std::shared_ptr<HistoryWorkerEntry> register_gone_worker(App& app, const HostCore& host) {
    // The receiver is moved into a local of the small block below and destroyed at its end. The
    // sender then has no other end, so sending fails from the first job on, and no thread is
    // involved.
    auto [sender, receiver] = make_channel<HistoryJob>();
    { const ChannelReceiver<HistoryJob> gone = std::move(receiver); }
    // The entry carries the host's own worker key; under another key, acquiring a worker for this
    // host would not find it and would not run into the dead channel.
    auto entry = std::make_shared<HistoryWorkerEntry>(
        HistoryWorkerEntry{std::move(sender), core_history_window_operations(host)->worker_key(),
                           std::make_shared<Guarded<HistoryWorkerState>>()});
    HistoryWorkerRegistryState& registry = history_worker_registry(app);
    std::lock_guard lock(registry.mutex);
    registry.entries.push_back(entry);
    return entry;
}

// What a UI task awaiting the receiver got: nothing yet, or the reply (none: abandoned).
template <class T>
using Awaited = test::AwaitedReply<T>;

// The default here is one record for the whole text. A fresh dialog starts the other way round,
// with one record per line, so tests that compare with a dialog's submission have to pass the
// option.
HistoryOperation add_text_operation(std::string text, bool line_by_line = false) {
    return HistoryOperation{HistoryOperation::AddText{std::move(text), line_by_line}};
}

// A document that fails to load is recorded as a test failure, and default tokens are returned so
// that callers need no error path of their own.
DesignTokens test_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens.value_or(DesignTokens{});
}

// A history window over the test host: the root view with its list and history actions, the
// actions' events applied as the window applies them.
class HistoryActionsWindow : public ::testing::Test {
protected:
    // Services and poster are put in place before `open`, while no window or worker exists that
    // could pick up the old ones. The router's poster has to be set by then because every recorded
    // operation posts through it.
    void SetUp() override {
        set_process_resolved_ui_language(UiLanguageCode::English);
        host_.state->lock()->history_window = kHistoryWindow;
        test::replace_service(host_, &HostServices::paste_input, paste_);
        test::replace_service(host_, &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
        router_.poster = app_.foreground().poster();
        // The ages 1, 2 and 3 are subtracted from one fixed time, so `a` is the newest record and
        // `c` the oldest. Distinct times keep the order from resting on a tie.
        add_text("a", "one", 1);
        add_text("b", "two", 2);
        add_text("c", "three", 3);
    }
    // Opens the gate before the members are destroyed. An operation still held there would
    // otherwise keep the worker's thread waiting for ever.
    void TearDown() override {
        gate_->open();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }

    void add_text(const std::string& id, const std::string& body, std::int64_t age) {
        ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
        record.body_text = body;
        record.create_time = Instant{1714550950 - age, 0};
        record.update_time = record.create_time;
        fixture_.insert(record);
    }

    // With `preview` the list comes from the embedded fixture and the view gets no history host.
    // Otherwise the list, the events and the operations all belong to the one live test host. The
    // recorder is wrapped around the host operations in both cases.
    void open(bool preview = false) {
        ClipboardPreviewOptions options;
        options.tokens = test_tokens();
        options.host_operations = router_.operations(host_);
        std::shared_ptr<HistoryListSource> source;
        if (preview) {
            auto fixture = load_preview_fixture(assets::preview_fixture_document());
            ASSERT_TRUE(fixture.has_value()) << fixture.error();
            options.fixture = std::make_shared<const FixtureSource>(std::move(*fixture));
            source = make_fixture_list_source(options.fixture);
        } else {
            source = std::make_shared<StoreListSource>(fixture_.store);
            options.host = HistoryWindowHost{.list_source = source,
                                             .events = ui_events_,
                                             .operations = core_history_window_operations(host_)};
        }
        uikit::WindowOptions window_options;
        window_options.centered_size = {420, 640};
        // The window stays hidden and unfocused, so nothing appears on the desktop and no keys are
        // taken from it; frames are drawn when a test asks for them.
        window_options.show = false;
        window_options.focus = false;
        auto opened = app_.open_window<ClipboardPreview>(
            window_options, [&](uikit::Window& window, App& owner) {
                return owner.make<ClipboardPreview>([&](Context<ClipboardPreview>& cx) {
                    ClipboardPreview view(std::move(options), window, cx);
                    complete_view(view, source, window, cx);
                    return view;
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // The window finishes its start (its history actions among it) one effect cycle later.
        app_.foreground().run_until([&] { return view().history_actions.has_value(); });
        // Starts a load explicitly, whoever built the list, so the wait that follows has one to
        // see through to the end.
        with_view([](ClipboardPreview& view, uikit::Window& window, Context<ClipboardPreview>& cx) {
            view.list->update(cx.app(), [&](HistoryListView& list, Context<HistoryListView>& lcx) {
                list.reload_history_list(window, lcx);
            });
        });
        wait_until_loaded();
    }

    // What the root view builds at its construction, for as long as it does not build it yet.
    static void complete_view(ClipboardPreview& view, std::shared_ptr<HistoryListSource> source,
                              uikit::Window& window, Context<ClipboardPreview>& cx) {
        // A list the view has built itself is left alone; only a missing one is made, over the
        // same source, tokens and actions.
        if (!view.list) {
            HistoryListConfig config;
            config.source = std::move(source);
            config.tokens = view.tokens;
            config.actions = make_history_list_actions(cx.weak_entity(), window.handle(), cx.app());
            view.list = cx.app().make<HistoryListView>(
                [&](Context<HistoryListView>& lcx) { return HistoryListView(config, lcx); });
        }
    }
    // A change to the root needs two nested updates, the window's outside and the view's inside,
    // and `fn` gets both contexts together. It runs before this method returns, so capturing
    // locals by reference is fine. The result of the window update is dropped: had the window
    // gone, `fn` would simply not run.
    template <class F>
    void with_view(F&& fn) {
        auto root = window_.root_view(app_);
        ASSERT_TRUE(root.has_value());
        (void)window_.any().update(app_, [&](uikit::Window& window, App& app) {
            root->update(app, [&](ClipboardPreview& view, Context<ClipboardPreview>& cx) {
                fn(view, window, cx);
            });
        });
    }
    const ClipboardPreview& view() { return window_.root_view(app_)->read(app_); }
    const HistoryListView& list() { return view().list->read(app_); }
    // Hands out the entity's state without an update. Reading is what it is meant for: a write
    // through this reference would tell no observer, so changes that have to be redrawn go through
    // `with_view`.
    HistoryActions& actions_state() {
        return const_cast<HistoryActions&>(view().history_actions->read(app_));
    }
    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const HistoryRow& row : list().rows())
            ids.push_back(row.item.id);
        return ids;
    }
    // Not loading is no proof on its own, since it also holds before the first load begins. A
    // generation other than 0 shows that a page has been applied.
    bool wait_until_loaded() {
        return app_.foreground().run_until(
            [&] { return !list().list.loading && list().list.applied_generation != 0; });
    }
    // Waits until the item actions' jobs have finished, their results were applied and the
    // reloads they started are done.
    bool wait_until_idle() {
        const auto quiet = [&] {
            return app_.background().jobs_in_flight() == 0 && !list().list.loading;
        };
        // A finished job may still have its result waiting on the UI thread, and applying that
        // result may start a reload. So quiet is followed by a run of the posted work, twice over,
        // and has to hold once more at the end.
        for (int round = 0; round < 2; ++round) {
            if (!app_.foreground().run_until(quiet))
                return false;
            run_posted_work(app_);
        }
        return app_.foreground().run_until(quiet);
    }
    // Writes the selection straight into the list's state, so no click or key handling takes part.
    // `focus` need not be one of `ids`; nothing here checks it.
    void select(std::vector<std::string> ids, std::string focus) {
        with_view([&](ClipboardPreview& v, uikit::Window&, Context<ClipboardPreview>& cx) {
            v.list->update(cx.app(), [&](HistoryListView& l, Context<HistoryListView>&) {
                l.list.selection.selected_ids = ids;
                l.list.selection.focus_id = focus;
            });
        });
    }
    std::vector<std::string> store_ids() { return fixture_.history_ids(); }
    std::string clipboard_text() {
        return fixture_.desktop.clipboard().read_format("CF_UNICODETEXT").value().value_or("");
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
    std::shared_ptr<RecordingPasteInput> paste_ = std::make_shared<RecordingPasteInput>();
    RecordingHost router_;
    std::shared_ptr<OperationGate> gate_ = std::make_shared<OperationGate>();
    runtime::UiEventSender ui_events_ = runtime::create_ui_event_channel();
    // Members are destroyed in reverse order, so the window handle and the App go before the host,
    // the recorder and the gate that they refer to. Keep the App below them.
    App app_;
    uikit::WindowHandle<ClipboardPreview> window_;
};

TEST_F(HistoryActionsWindow, TheAddTextFieldTakesThePalettesColoursAndFollowsTheTheme) {
    open(/*preview=*/true);
    const DesignTokens tokens = test_tokens();
    const auto field_background = [&] {
        return actions_state().text_input->read(app_).background_color;
    };
    EXPECT_EQ(field_background(), uikit::Rgba(theme_color_hsla(tokens.themes.light.tertiary)));
    // The same tokens are passed again with the dark flag set. They hold both palettes, so the
    // flag alone has to change the field's colours, and the open field has to follow without being
    // rebuilt by the test.
    with_view([&](ClipboardPreview& v, uikit::Window&, Context<ClipboardPreview>& cx) {
        v.history_actions->update(cx.app(), [&](HistoryActions& a, Context<HistoryActions>& acx) {
            set_history_actions_theme(a, tokens, true, acx);
        });
    });
    EXPECT_EQ(field_background(), uikit::Rgba(theme_color_hsla(tokens.themes.dark.tertiary)));
    const widgets::MultilineInput& field = actions_state().text_input->read(app_);
    EXPECT_EQ(field.caret_color, uikit::Rgba(theme_color_hsla(tokens.themes.dark.accent)));
    EXPECT_EQ(field.selection_color, uikit::Rgba(theme_color_hsla(tokens.themes.dark.selected)));
    // The editor is 160 px high, in the tokens' font size, with 8 px spacing.
    EXPECT_EQ(field.height, 160.0f);
    // A font size below 1 in the tokens is raised to 1, so the expectation applies the same lower
    // limit.
    EXPECT_EQ(field.font_size, std::max(tokens.typography.font_size, 1.0f));
    EXPECT_EQ(field.padding_x, 8.0f);
}

TEST_F(HistoryActionsWindow, AQuitWaitsForTheHistoryWorkerAndIsRefusedWithItsOldestFailure) {
    // The worker is registered first and the window opened second, because the actions take their
    // worker when they are created. The comparison after `open` confirms that it is this one.
    const auto worker = register_gated_worker(app_, host_, gate_);
    gate_->close();
    open();
    EXPECT_EQ(actions_state().worker, worker);
    int quits = 0;
    // Puts a counter in the place of the real quit, so the test can tell a quit that went through
    // from one that was refused.
    set_quit_application(app_, [&](App&) { ++quits; });
    // Three jobs held by the gate; the second fails.
    for (const char* text : {"kept one", "fail two", "kept three"})
        (void)submit_history_operation(app_, *worker, *core_history_window_operations(host_),
                                       add_text_operation(text), std::nullopt);
    with_view([](ClipboardPreview& v, uikit::Window& w, Context<ClipboardPreview>& cx) {
        begin_quit(v, w, cx);
    });
    // One started operation means the worker is inside the first job, with the other two queued
    // behind it. The worker takes one job at a time, so the count can't pass 1 while the gate is
    // closed.
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->started_count() == 1; }));
    // Gives a quit that did not wait the chance to go through before the counter is read.
    run_posted_work(app_);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(view().quit.quitting);
    // The exit lock holds the dialogs back while the quit waits.
    EXPECT_TRUE(actions_state().exit_locked);
    with_view([](ClipboardPreview& v, uikit::Window& w, Context<ClipboardPreview>& cx) {
        open_history_dialog(v, 0, w, cx);
    });
    run_posted_work(app_);
    EXPECT_FALSE(history_dialog_open(actions_state()));

    gate_->open();
    // The refusal comes only after all three jobs have run: the worker does not stop at the
    // failure, and `kept three` is carried out as well. Quitting then ends, the failure's text is
    // shown and the lock on the dialogs is lifted.
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().quit.quitting; }));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(view().error_message, std::optional<std::string>("failed: fail two"));
    EXPECT_FALSE(actions_state().exit_locked);
    EXPECT_EQ(worker->state->lock()->in_flight, 0u);
    // The failed add-text stays until it is retried or dismissed; then the quit goes through.
    EXPECT_EQ(snapshot_history_failures(*worker).size(), 1u);
    forget_history_failure(*worker, 2);
    with_view([](ClipboardPreview& v, uikit::Window& w, Context<ClipboardPreview>& cx) {
        begin_quit(v, w, cx);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return quits == 1; }));
}

TEST_F(HistoryActionsWindow, TheShownWindowFollowsTheDeferredClearWithABannerUnderTheList) {
    open();
    // Draws before it inspects, so every search sees the present state and not an earlier frame.
    const auto window_elements = [&] {
        std::vector<uikit::InspectedElement> found;
        (void)window_.any().update(app_, [&](uikit::Window& w, App& app) {
            w.draw(app);
            found = w.inspect();
        });
        return found;
    };
    const auto find = [&](std::string_view own_id) -> std::optional<uikit::InspectedElement> {
        for (auto& e : window_elements())
            if (e.id.ends_with("/" + std::string(own_id)))
                return e;
        return std::nullopt;
    };
    // A clear started elsewhere (the management window offers the same clear).
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    // The window does not count as shown yet, so its actions have not looked at the host and know
    // nothing of the clear.
    EXPECT_FALSE(actions_state().pending_clear.has_value());
    // The window is shown: the actions catch up with the host at once.
    host_.state->lock()->input_routing.history_window_visible = true;
    // The host's event reaches the window (its tick may have stopped while it was hidden).
    ui_events_.send(runtime::UiEvent{"hostState", Json::object()});
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return actions_state().active && actions_state().pending_clear.has_value(); }));
    const auto banner = find("history-deferred-clear");
    ASSERT_TRUE(banner.has_value());
    // The three items are the records from SetUp. The rest of the line counts seconds and changes
    // while the test runs, so only its beginning is compared.
    EXPECT_TRUE(banner->text.value_or("").starts_with("Clear scheduled for all records (3 items)"))
        << banner->text.value_or("");
    const auto list_area = find("history-page");
    ASSERT_TRUE(list_area.has_value());
    // The banner begins where the list ends, not on top of it. Half a pixel is allowed for edges
    // that fall between pixels.
    EXPECT_GE(banner->bounds.top(), list_area->bounds.bottom() - 0.5f);
    // Undone elsewhere: a later host event finds it gone and the banner goes.
    ASSERT_TRUE(cancel_clip_clear(host_, Json::object()).has_value());
    ASSERT_TRUE(
        app_.foreground().run_until([&] { return !actions_state().pending_clear.has_value(); }));
    EXPECT_FALSE(find("history-deferred-clear").has_value());
    // Hidden: the actions are inactive and a dialog they had open closes.
    with_view([](ClipboardPreview& v, uikit::Window& w, Context<ClipboardPreview>& cx) {
        open_history_dialog(v, 1, w, cx);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().history_dialog_open; }));
    host_.state->lock()->input_routing.history_window_visible = false;
    ui_events_.send(runtime::UiEvent{"hostState", Json::object()});
    ASSERT_TRUE(app_.foreground().run_until([&] { return !actions_state().active; }));
    EXPECT_FALSE(history_dialog_open(actions_state()));
    // The view keeps its own flag for the open dialog, which follows the actions' state with a
    // delay, so it gets a wait of its own.
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().history_dialog_open; }));
}

// ----- the worker

// Workers on a host with a real store (and on a second one), reached through the App's registry.
class HistoryWorkerLink : public ::testing::Test {
protected:
    void SetUp() override { set_process_resolved_ui_language(UiLanguageCode::English); }
    void TearDown() override {
        gate_->open();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }

    // Waits for the outer optional only. It is also set when the reply was abandoned, so a caller
    // that needs the reply still has to look at the inner one.
    template <class T>
    bool wait_for(const Awaited<T>& awaited) {
        return app_.foreground().run_until([&] { return awaited->has_value(); });
    }
    // Sorted, so the comparisons say which texts were stored without depending on the history's
    // order.
    std::vector<std::string> texts(test::ClipItemTestHost& fixture) {
        std::vector<std::string> found;
        for (const ClipRecord& record : fixture.history())
            found.push_back(record.body_text.value_or(""));
        std::sort(found.begin(), found.end());
        return found;
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
    // A second host with a store of its own. Workers are kept per host, and this one shows that
    // neither counters nor records get mixed up.
    test::ClipItemTestHost other_;
    std::shared_ptr<OperationGate> gate_ = std::make_shared<OperationGate>();
    runtime::UiEventSender ui_events_ = runtime::create_ui_event_channel();
    App app_;
};

TEST_F(HistoryWorkerLink, TheFirstJobIsOneAndTheEntitiesOfOneHostShareTheCounter) {
    const auto first =
        create_history_actions(core_history_window_operations(host_), test_tokens(), false, app_);
    const auto second =
        create_history_actions(core_history_window_operations(host_), test_tokens(), false, app_);
    const auto elsewhere = create_history_actions(core_history_window_operations(other_.core),
                                                  test_tokens(), false, app_);
    // The worker is looked up by host and not by entity: the two entities of the first host share
    // one entry, and the third has another.
    const std::shared_ptr<HistoryWorkerEntry> worker = first.read(app_).worker;
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(second.read(app_).worker, worker);
    EXPECT_NE(elsewhere.read(app_).worker, worker);

    HistorySubmission one =
        submit_history_operation(app_, *worker, *core_history_window_operations(host_),
                                 add_text_operation("one"), std::nullopt);
    // Submitted through the second entity, yet it has to continue the first one's numbers with 2,
    // because the counter belongs to the shared worker. The other host's job begins again at 1.
    HistorySubmission two = submit_history_operation(app_, *second.read(app_).worker,
                                                     *core_history_window_operations(host_),
                                                     add_text_operation("two"), std::nullopt);
    HistorySubmission other = submit_history_operation(app_, *elsewhere.read(app_).worker,
                                                       *core_history_window_operations(other_.core),
                                                       add_text_operation("other"), std::nullopt);
    EXPECT_EQ(one.sequence, 1u);
    EXPECT_EQ(two.sequence, 2u);
    EXPECT_EQ(other.sequence, 1u);
    const auto one_reply = test::spawn_reply_await(app_, std::move(one.reply));
    const auto two_reply = test::spawn_reply_await(app_, std::move(two.reply));
    const auto other_reply = test::spawn_reply_await(app_, std::move(other.reply));
    ASSERT_TRUE(wait_for(one_reply) && wait_for(two_reply) && wait_for(other_reply));
    // Three layers have to be opened: whether the task got an answer, whether that answer is a
    // reply or was abandoned, and the operation's own result, whose JSON holds the number of
    // records added.
    ASSERT_TRUE(one_reply->value().has_value());
    EXPECT_EQ(one_reply->value().value()->at("count"), 1);
    EXPECT_EQ(texts(fixture_), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(texts(other_), std::vector<std::string>{"other"});
    EXPECT_EQ(worker->state->lock()->in_flight, 0u);
}

TEST_F(HistoryWorkerLink, AProbeAnswersAfterEveryEarlierJobWithTheOldestFailure) {
    struct Case {
        std::vector<std::string> texts;
        std::optional<std::string> answer;
    };
    // The second case has two failures in a row, which tells the oldest from the latest: the
    // answer has to name `fail b` although `fail c` ran after it.
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, std::nullopt},
        {{"a", "fail b", "fail c"}, "failed: fail b"},
    };
    for (const Case& c : cases) {
        // Each case gets its own host, gate and worker, so the failures and numbers of one case
        // can't reach the next.
        test::ClipItemTestHost fixture;
        auto gate = std::make_shared<OperationGate>();
        const auto worker = register_gated_worker(app_, fixture.core, gate);
        gate->close();
        std::vector<Awaited<HistoryOperationReply>> replies;
        for (const std::string& text : c.texts) {
            replies.push_back(test::spawn_reply_await(
                app_, submit_history_operation(app_, *worker,
                                               *core_history_window_operations(fixture.core),
                                               add_text_operation(text), std::nullopt)
                          .reply));
        }
        const auto probe = test::spawn_reply_await(app_, probe_history_worker(app_, *worker));
        ASSERT_TRUE(app_.foreground().run_until([&] { return gate->started_count() == 1; }));
        run_posted_work(app_);
        EXPECT_FALSE(probe->has_value()) << "answered before the jobs ran";
        // The probe is not counted as a job: with three texts submitted and the probe asked behind
        // them, the count is 3 and not 4.
        EXPECT_EQ(worker->state->lock()->in_flight, 3u);
        gate->open();
        ASSERT_TRUE(wait_for(probe));
        // No further waiting here. If the probe really came last, every earlier reply has arrived
        // by the time it answers.
        for (const auto& reply : replies)
            EXPECT_TRUE(reply->has_value()) << "the probe overtook a job";
        EXPECT_EQ(*probe->value(), c.answer);
        EXPECT_EQ(worker->state->lock()->in_flight, 0u);
    }
}

TEST_F(HistoryWorkerLink, ARetryRemovesTheFailureItNamesEvenWhenItFails) {
    const auto worker = register_gated_worker(app_, host_, gate_);
    // Waits for the reply before it returns, so the jobs run strictly one after the other and the
    // failure table is settled whenever it is read.
    const auto run = [&](const std::string& text, std::optional<std::uint64_t> retry_of) {
        HistorySubmission submitted =
            submit_history_operation(app_, *worker, *core_history_window_operations(host_),
                                     add_text_operation(text), retry_of);
        const auto reply = test::spawn_reply_await(app_, std::move(submitted.reply));
        EXPECT_TRUE(wait_for(reply));
        return submitted.sequence;
    };
    // Six successes use up the numbers 1 to 6. The failure then comes as 7, so its number can't be
    // confused with its position in the table, which is the first.
    for (const char* text : {"a", "b", "c", "d", "e", "f"})
        (void)run(text, std::nullopt);
    EXPECT_EQ(run("fail g", std::nullopt), 7u);
    const auto sequences = [&] {
        std::vector<std::uint64_t> found;
        for (const RecordedHistoryFailure& failure : snapshot_history_failures(*worker))
            found.push_back(failure.sequence);
        return found;
    };
    EXPECT_EQ(sequences(), std::vector<std::uint64_t>{7});
    // Failing again: 7 goes, the retry's own failure is kept under its new number.
    EXPECT_EQ(run("fail g again", 7), 8u);
    EXPECT_EQ(sequences(), std::vector<std::uint64_t>{8});
    // A recorded failure keeps the operation itself beside its text and number. That is what lets
    // a dialog offer the same text and option again later.
    EXPECT_EQ(
        snapshot_history_failures(*worker).front(),
        (RecordedHistoryFailure{"failed: fail g again", add_text_operation("fail g again"), 8}));
    // Succeeding: 8 is simply gone.
    EXPECT_EQ(run("g", 8), 9u);
    EXPECT_TRUE(sequences().empty());
}

TEST_F(HistoryWorkerLink, ForgettingAFailureThatIsNotRecordedChangesNothing) {
    const auto worker = acquire_history_worker(app_, *core_history_window_operations(host_));
    // The failure is written straight into the table without running a job, so the outcome depends
    // on nothing but the table.
    worker->state->lock()->failures.insert_or_assign(
        2, HistoryOperationFailure{"two failed", add_text_operation("two")});
    forget_history_failure(*worker, 5);
    EXPECT_EQ(snapshot_history_failures(*worker),
              (std::vector<RecordedHistoryFailure>{{"two failed", add_text_operation("two"), 2}}));
    // The second call names a number that has just been removed and must change nothing, just as
    // the call with 5 did.
    forget_history_failure(*worker, 2);
    forget_history_failure(*worker, 2);
    EXPECT_TRUE(snapshot_history_failures(*worker).empty());
}

TEST_F(HistoryWorkerLink, WithTheWorkerGoneASubmissionFailsAtOnceUnderANewNumber) {
    const auto worker = register_gone_worker(app_, host_);
    // Acquiring returns the registered entry even though its channel is dead: an entry that has
    // stopped working is not replaced by a fresh worker.
    EXPECT_EQ(acquire_history_worker(app_, *core_history_window_operations(host_)), worker);
    struct Case {
        UiLanguageCode language;
        std::string text;
    };
    // A refused submission uses up a number too, so the English round gets 1 and the Chinese round
    // 2.
    std::uint64_t expected_sequence = 0;
    for (const Case& c :
         std::vector<Case>{{UiLanguageCode::English, "History operation worker unavailable"},
                           {UiLanguageCode::Chinese, "历史操作线程不可用"}}) {
        set_process_resolved_ui_language(c.language);
        HistorySubmission submitted =
            submit_history_operation(app_, *worker, *core_history_window_operations(host_),
                                     HistoryOperation{HistoryOperation::Clear{true}}, std::nullopt);
        EXPECT_EQ(submitted.sequence, ++expected_sequence);
        EXPECT_TRUE(submitted.reply.await_ready()) << "the reply is complete at once";
        const auto reply = test::spawn_reply_await(app_, std::move(submitted.reply));
        ASSERT_TRUE(wait_for(reply));
        EXPECT_EQ(reply->value(), HistoryOperationReply(std::unexpected(c.text)));
        // The text is stored in the language in force at the time of the submission. The newest
        // failure stands last, so in the second round the English one is still in front of it.
        EXPECT_EQ(snapshot_history_failures(*worker).back(),
                  (RecordedHistoryFailure{c.text, HistoryOperation{HistoryOperation::Clear{true}},
                                          expected_sequence}));
        const auto probe = test::spawn_reply_await(app_, probe_history_worker(app_, *worker));
        ASSERT_TRUE(wait_for(probe));
        // In the second round the oldest recorded failure is the English one, yet the probe
        // answers in Chinese. With the worker gone it reports that fact in the present language
        // instead of quoting the table.
        EXPECT_EQ(*probe->value(), std::optional<std::string>(c.text));
    }
    // A submission that was refused must not stay counted as in flight, or everything that waits
    // for the count to reach zero would hang.
    EXPECT_EQ(worker->state->lock()->in_flight, 0u);
}

TEST_F(HistoryWorkerLink, TheQuitWriterWaitsForEveryWorkerAndDropsTheEntriesWithoutFailures) {
    // One worker is held at the gate and the other runs freely, so the flush finds both kinds: one
    // it has to wait for and one that is done.
    const auto held = register_gated_worker(app_, host_, gate_);
    const auto quick = acquire_history_worker(app_, *core_history_window_operations(other_.core));
    gate_->close();
    (void)submit_history_operation(app_, *held, *core_history_window_operations(host_),
                                   add_text_operation("fail held"), std::nullopt);
    (void)submit_history_operation(app_, *quick, *core_history_window_operations(other_.core),
                                   add_text_operation("quick"), std::nullopt);
    std::shared_ptr<const QuitWriter> writer;
    // Only an entry with a `flush` can be waited on, so the others are passed over.
    for (const RegisteredQuitWriter& entry :
         snapshot_quit_writers(app_, QuitWriterKind::HistoryOperations)) {
        if (entry.writer->flush)
            writer = entry.writer;
    }
    ASSERT_NE(writer, nullptr);
    // Starts a flush and returns at once with a place for its result. The outer optional says
    // whether the flush has ended, the inner one whether it was answered, and inside that is the
    // outcome. The place is shared, since the detached task writes to it after this lambda has
    // returned.
    const auto flush = [&] {
        auto out = std::make_shared<std::optional<std::optional<LeaveOutcome>>>();
        app_.spawn([receiver = writer->flush(app_), out](
                       uikit::AsyncApp&) mutable -> uikit::Task<void> { *out = co_await receiver; })
            .detach();
        return out;
    };
    const auto first = flush();
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->started_count() == 1; }));
    run_posted_work(app_);
    EXPECT_FALSE(first->has_value());
    gate_->open();
    ASSERT_TRUE(app_.foreground().run_until([&] { return first->has_value(); }));
    EXPECT_EQ(first->value(), LeaveOutcome(std::unexpected(std::string("failed: fail held"))));
    const auto registered = [&] {
        HistoryWorkerRegistryState& registry = history_worker_registry(app_);
        std::lock_guard lock(registry.mutex);
        return registry.entries;
    };
    // The other worker finished without a failure, so the flush removed its entry. The held one
    // stays registered, because its failure would be lost together with the entry.
    EXPECT_EQ(registered(), std::vector<std::shared_ptr<HistoryWorkerEntry>>{held});
    // Once the failure is dismissed nothing holds the quit back, and no entry is left.
    forget_history_failure(*held, 1);
    const auto second = flush();
    ASSERT_TRUE(app_.foreground().run_until([&] { return second->has_value(); }));
    // A default outcome is success, which here means that nothing stands against leaving.
    EXPECT_EQ(second->value(), LeaveOutcome{});
    EXPECT_TRUE(registered().empty());
}

// ----- the dialogs

// The HistoryActions entity drawn in a window of its own (the root view lays the dialog over its
// content and the banner under the list the same way), on the same live test host.
class HistoryDialogs : public HistoryActionsWindow {
protected:
    // A null `host` gives the design preview, in which the actions have no worker. Anything that
    // calls `worker()` needs the version with a host.
    void open_dialog_window(std::shared_ptr<const HistoryWindowOperations> host) {
        actions_ = create_history_actions(std::move(host), test_tokens(), false, app_);
        // The records are shared with the callbacks, which keep their own pointers to them. A new
        // pair is made for each window, so counts never carry over.
        events_ = std::make_shared<std::vector<HistoryActionsEvent>>();
        notifications_ = std::make_shared<int>(0);
        uikit::WindowOptions options;
        options.centered_size = {420, 640};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<Host>(options, [&](uikit::Window&, App& owner) {
            return owner.make<Host>([&](Context<Host>& cx) {
                Host view{*actions_, {}, {}};
                // Events and notifications are recorded apart, because they mean different things:
                // an event tells the window that something happened, a notification only asks for
                // a redraw. The view keeps both subscriptions, so the recording lasts as long as
                // the view.
                view.subscription = cx.subscribe<HistoryActionsEvent>(
                    *actions_, [events = events_](Host&, const uikit::Entity<HistoryActions>&,
                                                  const HistoryActionsEvent& e,
                                                  Context<Host>&) { events->push_back(e); });
                view.observation = cx.observe(
                    *actions_, [count = notifications_](Host&, const uikit::Entity<HistoryActions>&,
                                                        Context<Host>&) { ++*count; });
                return view;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        dialog_window_ = *opened;
        // The entity is created before its window exists, so the window's handle can only be given
        // to it now.
        actions_->update(app_, [&](HistoryActions& a, Context<HistoryActions>&) {
            a.window = dialog_window_.any();
        });
        draw();
    }
    void open_dialog_window() { open_dialog_window(core_history_window_operations(host_)); }
    struct Host {
        uikit::Entity<HistoryActions> actions;
        uikit::Subscription subscription;
        uikit::Subscription observation;
        // Both parts are asked for on every draw and may give nothing, in which case no element is
        // added. That is how a test sees a banner or dialog disappear: its id is no longer found
        // after the next draw.
        uikit::AnyElement render(uikit::Window& window, Context<Host>& cx) {
            auto root = uikit::div().id("root").relative().size_full().flex().flex_col();
            if (auto banner = render_deferred_clear_banner(actions, cx.app()))
                root.child(std::move(*banner));
            if (auto dialog = render_history_action_dialog(actions, window, cx.app()))
                root.child(std::move(*dialog));
            return root;
        }
    };

    // Draws after every change, so elements and texts looked up next already show it. Changes made
    // in any other way need a `draw` of their own.
    template <class F>
    void with_actions(F&& fn) {
        (void)dialog_window_.any().update(app_, [&](uikit::Window&, App& app) {
            actions_->update(app,
                             [&](HistoryActions& a, Context<HistoryActions>& cx) { fn(a, cx); });
        });
        draw();
    }
    const HistoryActions& state() { return actions_->read(app_); }
    // Dereferences without asking, so it is only for windows with a host; in the design preview
    // the pointer is null.
    const HistoryWorkerEntry& worker() { return *state().worker; }
    // The add-text dialog has an opener of its own, which also brings back the oldest failed text.
    // The kinds of clear share the general one.
    void open_kind(HistoryDialogKind kind) {
        with_actions([kind](HistoryActions& a, Context<HistoryActions>& cx) {
            if (kind == HistoryDialogKind::AddText)
                open_add_text_dialog(a, cx);
            else
                open_history_dialog(a, kind, cx);
        });
    }
    // Closing is not cancelling. A failed add-text that the dialog offers again stays recorded
    // after this call, while the cancel button and Escape make the worker forget it.
    void close_dialog() {
        with_actions(
            [](HistoryActions& a, Context<HistoryActions>& cx) { close_history_dialog(a, cx); });
    }
    void sync() {
        with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
            sync_deferred_clear_state(a, cx);
        });
    }
    void drain() {
        with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
            drain_history_operation_results(a, cx);
        });
    }
    void draw() {
        (void)dialog_window_.any().update(app_, [&](uikit::Window& w, App& app) { w.draw(app); });
    }
    // Describes the frame drawn last and draws nothing itself, so call it after a `draw` or after
    // a helper that ends with one.
    std::vector<uikit::InspectedElement> elements() {
        std::vector<uikit::InspectedElement> found;
        (void)dialog_window_.any().update(app_,
                                          [&](uikit::Window& w, App&) { found = w.inspect(); });
        return found;
    }
    // An id is a path, so either the whole of it or its last segment has to match. The added slash
    // keeps an id from matching the tail of a longer name, and with several matches the first is
    // returned.
    std::optional<uikit::InspectedElement> element(std::string_view own_id) {
        for (auto& e : elements())
            if (e.id == own_id || e.id.ends_with("/" + std::string(own_id)))
                return e;
        return std::nullopt;
    }
    // The texts drawn inside the element with that id, one a line.
    std::string text_of(std::string_view own_id) {
        // A missing element and one without text both read as an empty string. To check that
        // something is gone, ask `element` instead.
        const auto found = element(own_id);
        return found && found->text ? *found->text : std::string();
    }
    // The ids of the buttons in the button row, left to right.
    std::vector<std::string> buttons() {
        // Pairs are compared by their first member, so sorting them by the left edge gives the
        // order on the screen, whatever the order of the drawn elements.
        std::vector<std::pair<float, std::string>> found;
        for (auto& e : elements()) {
            // Takes the last segment of the path. For an id without a slash `rfind` gives `npos`,
            // and adding 1 wraps round to 0, so the id is kept whole.
            const std::string own = e.id.substr(e.id.rfind('/') + 1);
            // The prefix also covers the banner's `history-clear-undo`, so the list is that of the
            // dialog's buttons only while no banner is drawn.
            if (own.starts_with("history-clear-") || own == "history-add-submit" ||
                own == "history-action-cancel")
                found.emplace_back(e.bounds.left(), own);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> ids;
        for (auto& [x, id] : found)
            ids.push_back(id);
        return ids;
    }
    void send(uikit::InputEvent event) {
        (void)dialog_window_.any().update(
            app_, [&](uikit::Window& w, App& app) { w.dispatch_input(std::move(event), app); });
        draw();
    }
    void click(uikit::Point p) {
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
    }
    // The position comes from the last drawn frame, and the press goes through the window's normal
    // input path: whatever lies on top at that point receives it, just as with a real mouse.
    void click(std::string_view id) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        click(found->bounds.center());
    }
    // `held` marks the event as the repeat of a key that is kept down, which the dialog treats
    // differently from a fresh press.
    void press_escape(bool held) {
        send(uikit::KeyDownEvent{*uikit::parse_keystroke("escape"), held});
    }
    // Waits until no dialog submission, undo or job of the worker is on its way.
    bool wait_idle() {
        return app_.foreground().run_until([&] {
            draw();
            // The worker's count can reach zero before the UI has applied the reply, so the
            // dialog's and the banner's own flags have to be clear as well. In the design preview
            // there is no worker to ask.
            return !state().busy && !state().undo_running &&
                   (!state().worker || state().worker->state->lock()->in_flight == 0);
        });
    }
    // An edit of the add-text field, as typing makes it (the field reports the whole text).
    void edit_input(std::string_view text) {
        state().text_input->update(
            app_, [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                // Sets the field's text and then sends the change event by hand. Both are needed
                // to keep the two copies alike: the field holds its own text, and the actions take
                // `dialog_text` from the event.
                widgets::set_multiline_text(input, text, icx);
                icx.emit(widgets::MultilineInputEvent{widgets::MultilineInputEvent::Kind::Changed,
                                                      std::string(text)});
            });
        draw();
    }
    std::string input_text() { return state().text_input->read(app_).text(); }
    bool input_read_only() { return state().text_input->read(app_).read_only(); }
    // The texts come in the history's order, newest first, so index 0 is the record a test has
    // just added.
    std::vector<std::string> store_texts() {
        std::vector<std::string> texts;
        for (const ClipRecord& record : fixture_.history())
            texts.push_back(record.body_text.value_or(""));
        return texts;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const HistoryActionsEvent& e : *events_)
            if (e.kind == HistoryActionsEvent::Kind::Message)
                texts.push_back(e.text);
        return texts;
    }
    int count_events(HistoryActionsEvent::Kind kind) {
        return static_cast<int>(std::ranges::count_if(
            *events_, [kind](const HistoryActionsEvent& e) { return e.kind == kind; }));
    }
    void record_failure(std::uint64_t sequence, std::string text, HistoryOperation operation) {
        auto shared = worker().state->lock();
        shared->failures.insert_or_assign(
            sequence, HistoryOperationFailure{std::move(text), std::move(operation)});
        // `next_sequence` holds the last number given out. Raising it to the recorded number keeps
        // later jobs from reusing one: after failures 4 and 9 the next job becomes 10. Taking the
        // maximum means that failures can be recorded in any order.
        shared->next_sequence = std::max(shared->next_sequence, sequence);
    }
    std::vector<std::uint64_t> failure_numbers() {
        std::vector<std::uint64_t> numbers;
        for (const RecordedHistoryFailure& failure : snapshot_history_failures(worker()))
            numbers.push_back(failure.sequence);
        return numbers;
    }
    // A pending clear on the host whose deadline is `expires_at_unix_ms`.
    void set_pending_clear(std::string id, bool non_top, std::vector<std::string> ids,
                           std::int64_t expires_at_unix_ms) {
        PendingHistoryClear clear;
        clear.clear_id = std::move(id);
        clear.non_top = non_top;
        clear.ids = std::move(ids);
        // Two separate clocks: the steady deadline lies an hour ahead, so the clear does not fall
        // due during the test, while the countdown on the banner follows `expires_at`. That is why
        // a test may pass a time long gone and still find the clear pending.
        clear.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
        clear.expires_at = from_unix_millis(expires_at_unix_ms);
        host_.state->lock()->pending_history_clear = std::move(clear);
    }

    // Optional because the entity can only be made once the App exists and a test has chosen its
    // host.
    std::optional<uikit::Entity<HistoryActions>> actions_;
    std::shared_ptr<std::vector<HistoryActionsEvent>> events_;
    std::shared_ptr<int> notifications_;
    uikit::WindowHandle<Host> dialog_window_;
};

TEST_F(HistoryDialogs, TextsAndButtonsFollowTheKindInBothLanguages) {
    open_dialog_window();
    struct Case {
        HistoryDialogKind kind;
        UiLanguageCode language;
        std::string title;
        std::vector<std::string> buttons;
        std::string first_label;
    };
    // The plain clear dialog offers both modes side by side. The other two kinds each confirm a
    // single mode, so they have one clearing button and a label that says which.
    const std::vector<Case> cases = {
        {HistoryDialogKind::Clear,
         UiLanguageCode::English,
         "Clear clipboard history",
         {"history-clear-all", "history-clear-non-top", "history-action-cancel"},
         "Clear all"},
        {HistoryDialogKind::Clear,
         UiLanguageCode::Chinese,
         "清空剪贴历史",
         {"history-clear-all", "history-clear-non-top", "history-action-cancel"},
         "清空全部"},
        {HistoryDialogKind::ClearUnpinned,
         UiLanguageCode::English,
         "Clear unpinned history",
         {"history-clear-non-top", "history-action-cancel"},
         "Confirm clear unpinned"},
        {HistoryDialogKind::ClearUnpinned,
         UiLanguageCode::Chinese,
         "清空非置顶记录",
         {"history-clear-non-top", "history-action-cancel"},
         "确认清空非置顶"},
        {HistoryDialogKind::ClearAll,
         UiLanguageCode::English,
         "Clear all clipboard history",
         {"history-clear-all", "history-action-cancel"},
         "Confirm clear all"},
        {HistoryDialogKind::AddText,
         UiLanguageCode::English,
         "Add text",
         {"history-add-submit", "history-action-cancel"},
         "Add"},
        {HistoryDialogKind::AddText,
         UiLanguageCode::Chinese,
         "添加文本",
         {"history-add-submit", "history-action-cancel"},
         "添加"},
    };
    for (const Case& c : cases) {
        set_process_resolved_ui_language(c.language);
        open_kind(c.kind);
        EXPECT_EQ(text_of("history-action-title"), c.title);
        EXPECT_EQ(buttons(), c.buttons) << c.title;
        EXPECT_EQ(text_of(c.buttons[0]), c.first_label);
        close_dialog();
        // The whole overlay is gone after closing, so no title or button of one case can be found
        // in the next.
        EXPECT_FALSE(element("history-action-overlay").has_value());
    }
    set_process_resolved_ui_language(UiLanguageCode::English);
    // The card never exceeds 420 px and is centred in the backdrop.
    open_kind(HistoryDialogKind::Clear);
    const auto card = element("history-action-card");
    ASSERT_TRUE(card.has_value());
    EXPECT_LE(card->bounds.size.width, 420.0f);
    const auto overlay = element("history-action-overlay");
    ASSERT_TRUE(overlay.has_value());
    EXPECT_NEAR(card->bounds.center().x, overlay->bounds.center().x, 1.0f);
}

TEST_F(HistoryDialogs, OpeningTakesTheWindowsFocusAndClosingTellsTheWindow) {
    open_dialog_window();
    const auto focused = [&](const uikit::FocusHandle& handle) {
        bool is = false;
        (void)dialog_window_.any().update(
            app_, [&](uikit::Window& w, App&) { is = handle.is_focused(w); });
        return is;
    };
    open_kind(HistoryDialogKind::Clear);
    EXPECT_EQ(*events_, (std::vector<HistoryActionsEvent>{
                            {HistoryActionsEvent::Kind::DialogOpenChanged, true, ""}}));
    EXPECT_TRUE(focused(state().focus_handle));
    // The dialog is no modal of the host's routing: the keys keep coming through it.
    EXPECT_FALSE(host_.state->lock()->input_routing.clipboard_spa_modal_open);
    // The generation moves with every change of the dialog: 1 for the first opening, 2 for the
    // switch to add-text and 3 for the close. A later test relies on it standing still when a late
    // reply arrives.
    EXPECT_EQ(state().dialog_generation, 1u);
    open_kind(HistoryDialogKind::AddText);
    EXPECT_TRUE(focused(state().text_input->read(app_).focus_handle));
    EXPECT_EQ(state().dialog_generation, 2u);
    close_dialog();
    EXPECT_EQ(events_->back(),
              (HistoryActionsEvent{HistoryActionsEvent::Kind::DialogOpenChanged, false, ""}));
    EXPECT_EQ(state().dialog_generation, 3u);
    // Nothing was submitted here, and still this stands at 1 after the two openings and the close,
    // so it can't be read as a count of submissions.
    EXPECT_EQ(state().submit_generation, 1u);
    EXPECT_EQ(state().dialog_error, std::nullopt);
}

TEST_F(HistoryDialogs, EscapeAndClicksCancelOnlyOutsideTheCard) {
    open_dialog_window();
    open_kind(HistoryDialogKind::Clear);
    // A press on the card (its padding included) keeps the dialog.
    const auto card = element("history-action-card");
    ASSERT_TRUE(card.has_value());
    click(uikit::Point{card->bounds.left() + 3, card->bounds.top() + 3});
    EXPECT_TRUE(history_dialog_open(state()));
    // A held Escape is swallowed and cancels nothing.
    press_escape(true);
    EXPECT_TRUE(history_dialog_open(state()));
    press_escape(false);
    EXPECT_FALSE(history_dialog_open(state()));
    open_kind(HistoryDialogKind::Clear);
    click(uikit::Point{4, 4});  // the backdrop
    EXPECT_FALSE(history_dialog_open(state()));
    // Two dialogs were opened and two closed, which makes four changes. The press on the card and
    // the held Escape must not add any.
    EXPECT_EQ(count_events(HistoryActionsEvent::Kind::DialogOpenChanged), 4);
}

TEST_F(HistoryDialogs, AddTextAsOneRecordPerLineOrAsOneRecord) {
    open_dialog_window();
    open_kind(HistoryDialogKind::AddText);
    // One record per line is the option a fresh dialog starts with.
    EXPECT_TRUE(state().line_by_line);
    EXPECT_EQ(text_of("history-add-line-mode"), "☑\nOne record per line");
    // The empty line in the middle makes no record: `x` and `y` join the three records from SetUp,
    // which gives the 5 expected below.
    edit_input("x\n\ny");
    EXPECT_EQ(state().dialog_text, "x\n\ny");
    click("history-add-submit");
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));
    EXPECT_EQ(store_texts().size(), 5u);

    open_kind(HistoryDialogKind::AddText);
    EXPECT_EQ(input_text(), "") << "a fresh dialog starts empty";
    click("history-add-line-mode");
    EXPECT_FALSE(state().line_by_line);
    EXPECT_EQ(text_of("history-add-line-mode"), "☐\nOne record per line");
    // With the option off the line break stays inside the record, so the store grows by one, from
    // 5 to 6.
    edit_input("first\nsecond");
    click("history-add-submit");
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));
    EXPECT_EQ(store_texts().size(), 6u);
    EXPECT_EQ(store_texts()[0], "first\nsecond");
    // One event for each submission and not for each record: the first added two records and still
    // counts once.
    EXPECT_EQ(count_events(HistoryActionsEvent::Kind::HistoryChanged), 2);
    EXPECT_TRUE(messages().empty());
}

TEST_F(HistoryDialogs, ASubmissionKeepsTheDialogBusyUntilItsReplyArrives) {
    register_gated_worker(app_, host_, gate_);
    open_dialog_window();
    gate_->close();
    open_kind(HistoryDialogKind::AddText);
    edit_input("held");
    click("history-add-submit");
    // The dialog is busy as soon as the click returns, before the worker has begun the job. That
    // closes the gap in which a second click could submit again.
    EXPECT_TRUE(state().busy);
    EXPECT_TRUE(input_read_only());
    EXPECT_EQ(text_of("history-add-submit"), "Working…");
    // Busy: cancel, Escape, the line mode and a second submission refuse.
    click("history-action-cancel");
    press_escape(false);
    click("history-add-line-mode");
    click("history-add-submit");
    EXPECT_TRUE(history_dialog_open(state()));
    EXPECT_TRUE(state().line_by_line);
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->started_count() == 1; }));
    // Still 1, so the second click on the submit button did not create a job.
    EXPECT_EQ(worker().state->lock()->next_sequence, 1u);
    gate_->open();
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));
    EXPECT_FALSE(input_read_only());

    // An edit while the job runs: the reply ends the submission, the dialog stays with the
    // newer text.
    gate_->close();
    open_kind(HistoryDialogKind::AddText);
    edit_input("first");
    click("history-add-submit");
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->started_count() == 2; }));
    // Hands the event to the actions directly, since the field is read-only while the dialog is
    // busy. It stands for an edit that arrives after the submission took its copy of the text.
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        handle_add_text_input_event(
            a, widgets::MultilineInputEvent{widgets::MultilineInputEvent::Kind::Changed, "first!"},
            cx);
    });
    gate_->open();
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(history_dialog_open(state()));
    EXPECT_FALSE(state().busy);
    EXPECT_EQ(state().dialog_text, "first!");
    // Both jobs succeeded and changed the history, although the second one left its dialog open.
    EXPECT_EQ(count_events(HistoryActionsEvent::Kind::HistoryChanged), 2);
}

TEST_F(HistoryDialogs, TheOldestFailedAddTextIsOfferedAgainAndASuccessfulRetryRemovesIt) {
    open_dialog_window();
    record_failure(4, "four failed", add_text_operation("four", false));
    record_failure(9, "nine failed", add_text_operation("nine", true));
    open_kind(HistoryDialogKind::AddText);
    // The lowest number is the oldest, so 4 comes before 9. Its text, its line option and its
    // error return together, and `retry_of` ties the next submission to it.
    EXPECT_EQ(input_text(), "four");
    EXPECT_EQ(state().dialog_text, "four");
    EXPECT_FALSE(state().line_by_line);
    EXPECT_EQ(state().retry_of, std::optional<std::uint64_t>(4));
    EXPECT_EQ(state().dialog_error, std::optional<std::string>("four failed"));
    EXPECT_EQ(messages(), std::vector<std::string>{"four failed"});
    // Offering the failure counts as showing it. The mark moves up to 4, so a later drain does not
    // report the same failure a second time.
    EXPECT_EQ(state().last_applied_sequence, 4u);
    click("history-add-submit");
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));
    // The retry ran under a new number and took only the failure it named out of the table; 9 has
    // to wait for the next opening.
    EXPECT_EQ(failure_numbers(), std::vector<std::uint64_t>{9});
    EXPECT_EQ(store_texts()[0], "four");
    // The next dialog offers 9 with its own option.
    open_kind(HistoryDialogKind::AddText);
    EXPECT_EQ(input_text(), "nine");
    EXPECT_TRUE(state().line_by_line);
    EXPECT_EQ(state().retry_of, std::optional<std::uint64_t>(9));
}

TEST_F(HistoryDialogs, CancellingARetryForgetsItsFailureAndTheNextOpenOffersTheNextOne) {
    open_dialog_window();
    record_failure(4, "four failed", add_text_operation("four"));
    record_failure(9, "nine failed", add_text_operation("nine"));
    // Number 6 lies between the two add-texts, so the next offer has to pass over it by its kind
    // and not just take the lowest number left.
    record_failure(6, "clear failed", HistoryOperation{HistoryOperation::Clear{false}});
    open_kind(HistoryDialogKind::AddText);
    click("history-action-cancel");
    EXPECT_FALSE(history_dialog_open(state()));
    // Cancelling gives the failed text up: 4 is forgotten, and the other two are left as they
    // were.
    EXPECT_EQ(failure_numbers(), (std::vector<std::uint64_t>{6, 9}));
    open_kind(HistoryDialogKind::AddText);
    EXPECT_EQ(input_text(), "nine");
    EXPECT_EQ(state().retry_of, std::optional<std::uint64_t>(9));
    // Escape cancels in the same way as the button, so 9 is forgotten as well and the dialog
    // opened next starts empty.
    press_escape(false);
    open_kind(HistoryDialogKind::AddText);
    EXPECT_EQ(input_text(), "");
    EXPECT_EQ(state().retry_of, std::nullopt);
    EXPECT_TRUE(state().line_by_line);
    EXPECT_EQ(failure_numbers(), std::vector<std::uint64_t>{6}) << "a failed clear is no retry";
}

TEST_F(HistoryDialogs, AReplyAfterTheDialogWasClosedAndReopenedLeavesTheNewDialogAlone) {
    register_gated_worker(app_, host_, gate_);
    open_dialog_window();
    gate_->close();
    open_kind(HistoryDialogKind::AddText);
    edit_input("fail late");
    click("history-add-submit");
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->started_count() == 1; }));
    // The view is hidden (the dialog closes) and shown again; the dialog is opened anew.
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        set_history_view_active(a, false, cx);
    });
    EXPECT_FALSE(history_dialog_open(state()));
    // Hiding the view ends the busy state although the job is still held at the gate. From here on
    // its reply belongs to no open dialog.
    EXPECT_FALSE(state().busy);
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        set_history_view_active(a, true, cx);
    });
    open_kind(HistoryDialogKind::Clear);
    const std::uint64_t generation = state().dialog_generation;
    gate_->open();
    // Waits for the worker's side alone: the failure is recorded there whether or not a dialog is
    // left to show it.
    ASSERT_TRUE(app_.foreground().run_until([&] {
        // Reads the count in a statement of its own, so the lock is released before
        // `failure_numbers` needs the same state. Within one expression the guard would live to
        // its end and block the second call.
        const bool finished = worker().state->lock()->in_flight == 0;
        return finished && !failure_numbers().empty();
    }));
    run_posted_work(app_);
    EXPECT_TRUE(history_dialog_open(state()));
    EXPECT_EQ(state().dialog_kind, HistoryDialogKind::Clear);
    EXPECT_EQ(state().dialog_generation, generation);
    EXPECT_EQ(state().dialog_error, std::nullopt);
    EXPECT_EQ(state().retry_of, std::nullopt);
    EXPECT_TRUE(messages().empty());
    // The drain shows it once; a failed add-text stays in the table.
    drain();
    drain();
    EXPECT_EQ(messages(), std::vector<std::string>{"failed: fail late"});
    EXPECT_EQ(state().dialog_error, std::optional<std::string>("failed: fail late"));
    EXPECT_EQ(failure_numbers(), std::vector<std::uint64_t>{1});
}

TEST_F(HistoryDialogs, OpeningAClearDialogWhileAddTextIsShownSwitchesAndKeepsTheText) {
    open_dialog_window();
    open_kind(HistoryDialogKind::AddText);
    edit_input("draft");
    open_kind(HistoryDialogKind::Clear);
    EXPECT_EQ(state().dialog_kind, HistoryDialogKind::Clear);
    EXPECT_EQ(buttons(), (std::vector<std::string>{"history-clear-all", "history-clear-non-top",
                                                   "history-action-cancel"}));
    // The clear dialog does not use the text, but switching to it must not throw the draft away
    // either; field and state both keep it.
    EXPECT_EQ(input_text(), "draft");
    EXPECT_EQ(state().dialog_text, "draft");
    // Only the first opening told the window.
    EXPECT_EQ(count_events(HistoryActionsEvent::Kind::DialogOpenChanged), 2);
    EXPECT_EQ(events_->back(),
              (HistoryActionsEvent{HistoryActionsEvent::Kind::DialogOpenChanged, true, ""}));
}

TEST_F(HistoryDialogs, TheExitLockFreezesOpeningSubmittingAndCancelling) {
    open_dialog_window();
    open_kind(HistoryDialogKind::AddText);
    edit_input("kept");
    with_actions(
        [](HistoryActions& a, Context<HistoryActions>& cx) { set_history_exit_lock(a, true, cx); });
    // The lock reaches the text field too, so the draft can't change while a quit is being
    // decided.
    EXPECT_TRUE(input_read_only());
    const std::uint64_t generation = state().dialog_generation;
    struct Case {
        const char* name;
        std::function<void(HistoryActions&, Context<HistoryActions>&)> step;
    };
    const std::vector<Case> cases = {
        {"submit", [](HistoryActions& a, Context<HistoryActions>& cx) { submit_add_text(a, cx); }},
        {"cancel",
         [](HistoryActions& a, Context<HistoryActions>& cx) { cancel_history_dialog(a, cx); }},
        {"open clear",
         [](HistoryActions& a, Context<HistoryActions>& cx) {
             open_history_dialog(a, HistoryDialogKind::Clear, cx);
         }},
        {"open add text",
         [](HistoryActions& a, Context<HistoryActions>& cx) { open_add_text_dialog(a, cx); }},
        {"clear", [](HistoryActions& a, Context<HistoryActions>& cx) {
             submit_history_clear(a, false, cx);
         }}};
    // Every step is tried on the same open dialog. It has to stay the add-text dialog with its
    // generation unmoved and must not turn busy, so one step that was let through can't hide
    // behind the next.
    for (const Case& c : cases) {
        with_actions(c.step);
        EXPECT_EQ(state().dialog_kind, HistoryDialogKind::AddText) << c.name;
        EXPECT_EQ(state().dialog_generation, generation) << c.name;
        EXPECT_FALSE(state().busy) << c.name;
    }
    // 0 means that no job was ever handed to the worker: a refused submission does not even use up
    // a number.
    EXPECT_EQ(worker().state->lock()->next_sequence, 0u);
    EXPECT_EQ(input_text(), "kept");
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        set_history_exit_lock(a, false, cx);
    });
    EXPECT_FALSE(input_read_only());
    click("history-action-cancel");
    EXPECT_FALSE(history_dialog_open(state()));
}

TEST_F(HistoryDialogs, TheDrainShowsOnlyNewerFailuresInOrderAndForgetsTheClearsItShowed) {
    open_dialog_window();
    record_failure(3, "three: clear", HistoryOperation{HistoryOperation::Clear{false}});
    record_failure(5, "five: add text", add_text_operation("five"));
    record_failure(6, "six: undo", HistoryOperation{HistoryOperation::CancelClear{"c"}});
    // Makes 3 count as applied already, so only 5 and 6 are newer than the mark.
    with_actions([](HistoryActions& a, Context<HistoryActions>&) { a.last_applied_sequence = 3; });
    drain();
    EXPECT_EQ(messages(), (std::vector<std::string>{"five: add text", "six: undo"}));
    EXPECT_EQ(state().last_applied_sequence, 6u);
    // 3 was not shown, so it stays; 5 is an add-text and stays; 6 was shown and goes.
    EXPECT_EQ(failure_numbers(), (std::vector<std::uint64_t>{3, 5}));
    drain();
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(HistoryDialogs, WithTheWorkerGoneTheDialogsShowTheUnavailableTextAndStayOpen) {
    register_gone_worker(app_, host_);
    open_dialog_window();
    open_kind(HistoryDialogKind::AddText);
    edit_input("lost");
    click("history-add-submit");
    ASSERT_TRUE(app_.foreground().run_until([&] { return !state().busy; }));
    draw();
    EXPECT_TRUE(history_dialog_open(state()));
    EXPECT_FALSE(input_read_only());
    EXPECT_EQ(state().dialog_error,
              std::optional<std::string>("History operation worker unavailable"));
    EXPECT_EQ(text_of("history-action-error"), "History operation worker unavailable");
    // The refused submission still got number 1. The dialog holds on to it, so submitting again
    // would count as a retry of that failure and replace it.
    EXPECT_EQ(state().retry_of, std::optional<std::uint64_t>(1));
    // Closed and not cancelled, so failure 1 stays in the table for the check at the end.
    close_dialog();
    open_kind(HistoryDialogKind::Clear);
    click("history-clear-all");
    ASSERT_TRUE(app_.foreground().run_until([&] { return !state().busy; }));
    EXPECT_TRUE(history_dialog_open(state()));
    EXPECT_EQ(messages().back(), "History operation worker unavailable");
    // The clear's failure was shown and is gone; the add-text's waits to be offered again.
    EXPECT_EQ(failure_numbers(), std::vector<std::uint64_t>{1});
}

TEST_F(HistoryDialogs, ShowingTheViewCatchesUpAndHidingItClosesTheDialog) {
    open_dialog_window();
    open_kind(HistoryDialogKind::AddText);
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        set_history_view_active(a, false, cx);
    });
    EXPECT_FALSE(state().active);
    EXPECT_EQ(state().dialog_kind, HistoryDialogKind::None);
    // What happened meanwhile is caught up with when the view is shown.
    record_failure(2, "two failed", HistoryOperation{HistoryOperation::Clear{true}});
    set_pending_clear("c-1", false, {"a"}, 1);
    // While hidden nothing is synchronised, however long ago the last sync was.
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        a.last_sync -= std::chrono::seconds(1);
        refresh_history_actions_if_due(a, cx);
    });
    EXPECT_FALSE(state().pending_clear.has_value());
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        set_history_view_active(a, true, cx);
    });
    EXPECT_TRUE(state().active);
    ASSERT_TRUE(state().pending_clear.has_value());
    EXPECT_EQ(messages(), std::vector<std::string>{"two failed"});
    // Shown: the next host event syncs again only once the period has passed.
    set_pending_clear("c-2", false, {"a"}, 1);
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        // With the last sync set to this moment the period can't have passed, so the banner keeps
        // `c-1` although the host has `c-2` by now.
        a.last_sync = std::chrono::steady_clock::now();
        refresh_history_actions_if_due(a, cx);
    });
    EXPECT_EQ(state().pending_clear->clear_id, "c-1");
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        // Moves the last sync back by one whole period, which makes the next one due without any
        // waiting.
        a.last_sync -= kHistoryActionsSyncPeriod;
        refresh_history_actions_if_due(a, cx);
    });
    EXPECT_EQ(state().pending_clear->clear_id, "c-2");
}

TEST_F(HistoryDialogs, DesignPreviewDialogsCallNoHost) {
    open_dialog_window(nullptr);
    EXPECT_EQ(state().worker, nullptr);
    open_kind(HistoryDialogKind::AddText);
    edit_input("preview");
    click("history-add-submit");
    open_kind(HistoryDialogKind::Clear);
    click("history-clear-all");
    run_posted_work(app_);
    EXPECT_TRUE(router_.asked().empty());
    EXPECT_FALSE(state().busy);
    // These are the three records from SetUp: neither the added text nor the clear reached the
    // store.
    EXPECT_EQ(store_texts().size(), 3u);
}

// ----- the deferred clear

TEST(PendingClearStatus, ReadsOnlyAClearWithAnIdAndItems) {
    struct Case {
        const char* status;
        std::optional<PendingClearBanner> banner;
    };
    // Fields are not equally important. Without a text id that is not empty and a whole count
    // above 0 there is no banner, while a bad mode or deadline falls back to a value.
    // 9223372036854775808 is one above the largest signed 64-bit integer, so it reads 0, and the
    // number just below it is kept.
    const std::vector<Case> cases = {
        {R"({"clearId":"c","mode":"all","itemCount":3,"expiresAtUnixMs":1700000000000})",
         PendingClearBanner{"c", 3, 1700000000000, false}},
        {R"({"clearId":"c","mode":"nonTop","itemCount":1,"expiresAtUnixMs":-5})",
         PendingClearBanner{"c", 1, -5, true}},
        // Any mode but "all" is the unpinned clear.
        {R"({"clearId":"c","mode":"All","itemCount":2,"expiresAtUnixMs":1})",
         PendingClearBanner{"c", 2, 1, true}},
        {R"({"clearId":"c","mode":7,"itemCount":2,"expiresAtUnixMs":1})",
         PendingClearBanner{"c", 2, 1, true}},
        {R"({"clearId":"c","itemCount":2,"expiresAtUnixMs":1})",
         PendingClearBanner{"c", 2, 1, true}},
        // The deadline reads 0 unless it is a signed 64-bit integer.
        {R"({"clearId":"c","mode":"all","itemCount":2,"expiresAtUnixMs":1.5e12})",
         PendingClearBanner{"c", 2, 0, false}},
        {R"({"clearId":"c","mode":"all","itemCount":2,"expiresAtUnixMs":1700000000000.5})",
         PendingClearBanner{"c", 2, 0, false}},
        {R"({"clearId":"c","mode":"all","itemCount":2,"expiresAtUnixMs":9223372036854775808})",
         PendingClearBanner{"c", 2, 0, false}},
        {R"({"clearId":"c","mode":"all","itemCount":2,"expiresAtUnixMs":9223372036854775807})",
         PendingClearBanner{"c", 2, 9223372036854775807, false}},
        {R"({"clearId":"c","mode":"all","itemCount":2,"expiresAtUnixMs":"1"})",
         PendingClearBanner{"c", 2, 0, false}},
        {R"({"clearId":"c","mode":"all","itemCount":2})", PendingClearBanner{"c", 2, 0, false}},
        // No banner.
        {R"(null)", std::nullopt},
        {R"([])", std::nullopt},
        {R"({"clearId":"c","mode":"all","itemCount":0,"expiresAtUnixMs":1})", std::nullopt},
        {R"({"clearId":"c","mode":"all","itemCount":-1,"expiresAtUnixMs":1})", std::nullopt},
        {R"({"clearId":"c","mode":"all","itemCount":1.5,"expiresAtUnixMs":1})", std::nullopt},
        {R"({"clearId":"c","mode":"all","expiresAtUnixMs":1})", std::nullopt},
        {R"({"clearId":"","mode":"all","itemCount":1,"expiresAtUnixMs":1})", std::nullopt},
        {R"({"mode":"all","itemCount":1,"expiresAtUnixMs":1})", std::nullopt},
        {R"({"clearId":4,"mode":"all","itemCount":1,"expiresAtUnixMs":1})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_pending_clear(Json::parse(c.status)), c.banner) << c.status;
}

TEST(PendingClearStatus, RemainingSecondsAreRoundedUpAndNeverNegative) {
    // The two limits show what happens when the difference does not fit: it is held at the largest
    // signed value. The expected result is therefore that maximum divided by 1000 and rounded up,
    // not a wrapped or negative number.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t expires;
        std::int64_t now;
        std::uint64_t seconds;
    };
    // Milliseconds are divided by 1000 and rounded up: 1500 left gives 2, 1000 gives 1 and 1001
    // gives 2. A single millisecond still reads 1, so 0 appears only once the deadline has been
    // reached.
    for (const Case& c :
         std::vector<Case>{{10'000, 8'500, 2},
                           {10'000, 9'000, 1},
                           {10'000, 8'999, 2},
                           {10'000, 9'999, 1},
                           {10'000, 10'000, 0},
                           {10'000, 12'000, 0},
                           {0, 0, 0},
                           {kMax, kMin, static_cast<std::uint64_t>(kMax) / 1000 + 1},
                           {kMin, kMax, 0}}) {
        EXPECT_EQ(pending_clear_seconds(c.expires, c.now), c.seconds) << c.expires << " " << c.now;
    }
}

TEST(PendingClearStatus, TheBannerLineInBothLanguages) {
    struct Case {
        UiLanguageCode language;
        bool non_top;
        std::uint64_t count;
        std::uint64_t seconds;
        std::string line;
    };
    // Items and seconds each choose their own plural, so the case with 1 and 1 covers both
    // singulars. At 0 seconds the countdown gives way to wording without a number.
    const std::vector<Case> cases = {
        {UiLanguageCode::English, false, 3, 5,
         "Clear scheduled for all records (3 items) · Permanent deletion in 5 seconds"},
        {UiLanguageCode::English, true, 1, 1,
         "Clear scheduled for unpinned records (1 item) · Permanent deletion in 1 second"},
        {UiLanguageCode::English, false, 12, 0,
         "Clear scheduled for all records (12 items) · Permanent deletion is pending"},
        {UiLanguageCode::Chinese, false, 3, 5, "已安排清空全部记录（3 条） · 5 秒后永久删除"},
        {UiLanguageCode::Chinese, true, 40, 0, "已安排清空非置顶记录（40 条） · 即将永久删除"},
    };
    for (const Case& c : cases) {
        set_process_resolved_ui_language(c.language);
        // The banner's own deadline is left at 0, because the line takes the seconds only from the
        // second argument.
        EXPECT_EQ(
            deferred_clear_banner_line(PendingClearBanner{"id", c.count, 0, c.non_top}, c.seconds),
            c.line);
    }
    set_process_resolved_ui_language(UiLanguageCode::English);
}

TEST_F(HistoryDialogs, ASyncRedrawsOnlyForChangedSecondsAndTellsOnlyAChangedClear) {
    open_dialog_window();
    EXPECT_FALSE(state().pending_clear.has_value());
    // Past its deadline a clear reads 0 seconds, however long the test takes.
    set_pending_clear("c-1", false, {"a", "b"}, 1000);
    sync();
    ASSERT_TRUE(state().pending_clear.has_value());
    // The item count comes from the number of ids in the host's clear, here two.
    EXPECT_EQ(*state().pending_clear, (PendingClearBanner{"c-1", 2, 1000, false}));
    EXPECT_EQ(count_events(HistoryActionsEvent::Kind::HistoryChanged), 1);
    EXPECT_EQ(text_of("history-deferred-clear"),
              "Clear scheduled for all records (2 items) · Permanent deletion is pending");
    // The same clear with the same seconds: nothing.
    events_->clear();
    *notifications_ = 0;
    sync();
    EXPECT_EQ(*notifications_, 0);
    EXPECT_TRUE(events_->empty());
    // Fewer seconds than shown: a redraw, no event.
    with_actions([](HistoryActions& a, Context<HistoryActions>&) { a.remaining_seconds = 5; });
    *notifications_ = 0;
    sync();
    EXPECT_EQ(state().remaining_seconds, 0u);
    // The state differs only in the shown seconds, 5 against 0. That needs a redraw, but the
    // history itself has not changed, so no event is sent.
    EXPECT_EQ(*notifications_, 1);
    EXPECT_TRUE(events_->empty());
    // Another clear: both.
    set_pending_clear("c-2", true, {"a"}, 1000);
    sync();
    EXPECT_EQ(*state().pending_clear, (PendingClearBanner{"c-2", 1, 1000, true}));
    // The recorded events were cleared after the first sync, so the 1 belongs to the change from
    // `c-1` to `c-2` alone.
    EXPECT_EQ(count_events(HistoryActionsEvent::Kind::HistoryChanged), 1);
    // The clear went: both, and the banner goes.
    host_.state->lock()->pending_history_clear.reset();
    sync();
    EXPECT_FALSE(state().pending_clear.has_value());
    EXPECT_EQ(count_events(HistoryActionsEvent::Kind::HistoryChanged), 2);
    EXPECT_FALSE(element("history-deferred-clear").has_value());
    *notifications_ = 0;
    // No clear before and none after is no change, so repeated syncs without a pending clear stay
    // silent.
    sync();
    EXPECT_EQ(*notifications_, 0);
}

TEST_F(HistoryDialogs, TheBannerCountsDownAndIsShownOnlyWhileTheViewIs) {
    open_dialog_window();
    const std::int64_t now = unix_millis(now_utc());
    set_pending_clear("c-1", true, {"a"}, now + 3'600'000);
    sync();
    const std::string line = text_of("history-deferred-clear");
    EXPECT_TRUE(
        line.starts_with("Clear scheduled for unpinned records (1 item) · Permanent deletion in "))
        << line;
    // The clear was set 3600 seconds ahead. Since seconds are rounded up, 3599 leaves room for
    // nearly two seconds to pass between setting it and reading it.
    EXPECT_GE(state().remaining_seconds, 3599u);
    const auto banner = element("history-deferred-clear");
    ASSERT_TRUE(banner.has_value());
    EXPECT_EQ(banner->background, std::optional<uikit::Rgba>(uikit::Rgba(
                                      theme_color_hsla(test_tokens().themes.light.tab_active))));
    EXPECT_EQ(text_of("history-clear-undo"), "Undo");
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        set_history_view_active(a, false, cx);
    });
    EXPECT_FALSE(element("history-deferred-clear").has_value());
}

TEST_F(HistoryDialogs, ClearingTheUnpinnedRecordsShowsTheBannerAndUndoBringsThemBack) {
    {
        ClipRecord pinned = test::test_clip("p", ClipKind::TextClipItem);
        pinned.body_text = "kept";
        pinned.is_top = true;
        fixture_.insert(pinned);
    }
    open_dialog_window();
    open_kind(HistoryDialogKind::ClearAll);
    // A confirmation of the other mode refuses.
    with_actions(
        [](HistoryActions& a, Context<HistoryActions>& cx) { submit_history_clear(a, true, cx); });
    EXPECT_FALSE(state().busy);
    close_dialog();
    open_kind(HistoryDialogKind::Clear);
    click("history-clear-non-top");
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));
    {
        // Copies the pending clear out, so the host's lock is held for this statement only and not
        // through the checks.
        const auto pending = host_.state->lock()->pending_history_clear;
        ASSERT_TRUE(pending.has_value());
        EXPECT_TRUE(pending->non_top);
        // Three of the four records: the pinned one is left out of an unpinned clear.
        EXPECT_EQ(pending->ids.size(), 3u);
    }
    // No sync was asked for here, so the banner comes from the clear's own reply.
    ASSERT_TRUE(state().pending_clear.has_value());
    EXPECT_EQ(state().pending_clear->item_count, 3u);
    EXPECT_TRUE(text_of("history-deferred-clear")
                    .starts_with("Clear scheduled for unpinned records (3 items) · "))
        << text_of("history-deferred-clear");
    click("history-clear-undo");
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(host_.state->lock()->pending_history_clear.has_value());
    EXPECT_FALSE(element("history-deferred-clear").has_value());
    // All four records are there again. Until its deadline a deferred clear only hides its items,
    // so the undo has nothing to restore from elsewhere.
    EXPECT_EQ(fixture_.history_ids().size(), 4u);
    EXPECT_TRUE(messages().empty());
}

TEST_F(HistoryDialogs, TwoQuickUndoClicksSubmitOneUndo) {
    register_gated_worker(app_, host_, gate_);
    open_dialog_window();
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    sync();
    ASSERT_TRUE(state().pending_clear.has_value());
    // Kept now, because the undo removes the banner's state before the id is compared.
    const std::string clear_id = state().pending_clear->clear_id;
    gate_->close();
    click("history-clear-undo");
    EXPECT_TRUE(state().undo_running);
    EXPECT_EQ(text_of("history-clear-undo"), "Working…");
    click("history-clear-undo");
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->started_count() == 1; }));
    // The second click was ignored while the first undo was under way, so the worker has been
    // given one job only.
    EXPECT_EQ(worker().state->lock()->next_sequence, 1u);
    gate_->open();
    ASSERT_TRUE(wait_idle());
    // The single operation carries the id of the clear that the banner was showing, so the undo is
    // tied to that clear.
    EXPECT_EQ(
        gate_->started_operations(),
        std::vector<HistoryOperation>{HistoryOperation{HistoryOperation::CancelClear{clear_id}}});
    EXPECT_FALSE(state().pending_clear.has_value());
    EXPECT_EQ(fixture_.history_ids().size(), 3u);
}

TEST_F(HistoryDialogs, AFailedClearStaysInItsDialogAndIsShownOnce) {
    register_gated_worker(app_, host_, gate_);
    open_dialog_window();
    // The store refuses: the clear fails with the store's text.
    fixture_.run_sql("DROP TABLE clip_item");
    open_kind(HistoryDialogKind::ClearUnpinned);
    click("history-clear-non-top");
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(history_dialog_open(state()));
    EXPECT_FALSE(state().busy);
    ASSERT_EQ(messages().size(), 1u);
    // The same text goes to the window as a message and stays in the dialog, which remains open
    // for another try.
    EXPECT_EQ(state().dialog_error, messages().front());
    EXPECT_EQ(text_of("history-action-error"), messages().front());
    // Unlike a failed add-text, a failed clear is forgotten once it has been shown. The drain that
    // follows therefore finds nothing to repeat.
    EXPECT_TRUE(failure_numbers().empty());
    drain();
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(HistoryDialogs, AnUndoThatFailsWhileTheViewIsHiddenIsShownWhenItIsShownAgain) {
    register_gated_worker(app_, host_, gate_);
    open_dialog_window();
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    sync();
    gate_->close();
    click("history-clear-undo");
    ASSERT_TRUE(app_.foreground().run_until([&] { return gate_->started_count() == 1; }));
    // Cancelled elsewhere meanwhile: the undo finds no clear to cancel.
    ASSERT_TRUE(cancel_clip_clear(host_, Json::object()).has_value());
    // Hidden before the gate opens, so the failure arrives while there is no view to show it in.
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        set_history_view_active(a, false, cx);
    });
    gate_->open();
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(messages().empty());
    // The failure was neither shown nor lost: it waits in the worker's table under its number.
    EXPECT_EQ(failure_numbers(), std::vector<std::uint64_t>{1});
    with_actions([](HistoryActions& a, Context<HistoryActions>& cx) {
        set_history_view_active(a, true, cx);
    });
    // Showing the view drains the table. The undo's failure is reported then, and being no
    // add-text it is forgotten at once.
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation failed."});
    EXPECT_TRUE(failure_numbers().empty());
    EXPECT_FALSE(state().pending_clear.has_value());
}

TEST_F(HistoryDialogs, AClearConfirmedWhileAnUndoRunsIsAcceptedAndEachTaskAppliesItsOwnReply) {
    register_gated_worker(app_, host_, gate_);
    open_dialog_window();
    // The first clear takes only the unpinned records and the second one all of them, so the mode
    // tells the two banners apart at the end.
    ASSERT_TRUE(start_clip_clear(host_, true).has_value());
    sync();
    gate_->close();
    click("history-clear-undo");
    open_kind(HistoryDialogKind::Clear);
    click("history-clear-all");
    // The dialog's clear and the banner's undo have a flag each, so both can be under way at once
    // and neither blocks the other.
    EXPECT_TRUE(state().busy);
    EXPECT_TRUE(state().undo_running);
    // Two jobs wait in the queue, the undo as 1 and the clear as 2. The worker runs them in that
    // order, so the clear begins only after the undo has ended.
    EXPECT_EQ(worker().state->lock()->next_sequence, 2u);
    gate_->open();
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));
    // The undo brought the first clear's items back; the second clear hides all of them.
    ASSERT_TRUE(state().pending_clear.has_value());
    // The banner has to be the second clear's. A reply to the undo applied too late, or by the
    // wrong task, would have removed it or left the first one standing.
    EXPECT_FALSE(state().pending_clear->non_top);
    EXPECT_EQ(state().pending_clear->item_count, 3u);
    EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace qm
