// The history window's history actions entity against a live test host with a real store and
// the real operations of the method router: the worker's flush for the quit gate, and the
// add-text and clear-history dialogs drawn offscreen, their controls, texts in both languages
// and the undo. (The item actions' pipeline has its tests in action_pipeline_test.cpp.)

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "bridge/method_table.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/runtime/service/host_event_bridge.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/item_actions.h"
#include "ui/history/history_actions.h"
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
        app.post([&ran](App&) { ran = true; });
        EXPECT_TRUE(app.foreground().run_until([&] { return ran; }));
    }
}

constexpr WindowHandle kHistoryWindow = 0x101;
const InputTarget kEditor{0x500001, 4242};

// The paste's window and keys: records the source of every paste and the chords it sent.
class RecordingPasteInput final : public PasteInput {
public:
    mutable std::mutex mutex;
    mutable std::vector<std::optional<std::int64_t>> sources;
    mutable int chords = 0;

    Expected<void, std::string> activate_target(const HostCore&,
                                                const InputTarget&) const override {
        return {};
    }
    Expected<InputTarget, std::string> resolve_and_activate_target(
        const HostCore&, std::optional<std::int64_t> source) const override {
        std::lock_guard lock(mutex);
        sources.push_back(source);
        return kEditor;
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
    Expected<HistoryPage, std::string> load_page(const HistoryQuery&, std::string_view,
                                                 std::uint64_t skip, std::uint64_t take) override {
        auto records = select_all_clip_items(*store_->lock());
        if (!records)
            return std::unexpected(std::string("store read failed"));
        HistoryPage page;
        page.skip = skip;
        page.take = take;
        page.total = records->size();
        for (std::size_t i = skip; i < records->size() && i < skip + take; ++i)
            page.rows.push_back(
                HistoryRow{build_clipboard_item_dto((*records)[i], std::nullopt), "", {}});
        page.next_skip = skip + page.rows.size();
        return page;
    }
    Expected<void, std::string> update_clip_config(const Json&) override { return {}; }

private:
    SharedStore store_;
};

// The router of the process, counting the methods it is asked for (each call wakes the UI
// thread's event loop through `poster`); a method named in `gate` waits until the test opens it.
struct RecordingRouter {
    uikit::Poster poster;
    std::mutex mutex;
    std::condition_variable opened;
    std::vector<std::string> methods;
    std::optional<std::string> gate;

    HistoryOperationCall call() {
        return [this](const HostCore& host, std::string_view method,
                      const Json& params) -> Expected<Json, std::string> {
            {
                std::unique_lock lock(mutex);
                methods.emplace_back(method);
                poster.post([](App&) {});
                opened.wait(lock, [&] { return !gate || *gate != method; });
            }
            return call_host_method(host, method, params);
        };
    }
    void open_gate() {
        {
            std::lock_guard lock(mutex);
            gate.reset();
        }
        opened.notify_all();
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex);
        return methods;
    }
};

DesignTokens test_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens.value_or(DesignTokens{});
}

// A history window over the test host: the root view with its list and history actions, the
// actions' events applied as the window applies them.
class HistoryActionsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        set_process_resolved_ui_language(UiLanguageCode::English);
        host_.state->lock()->clipboard_window = kHistoryWindow;
        test::replace_service(host_, &HostServices::paste_input, paste_);
        test::replace_service(host_, &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
        router_.poster = app_.foreground().poster();
        install_history_operation_router(app_, router_.call());
        add_text("a", "one", 1);
        add_text("b", "two", 2);
        add_text("c", "three", 3);
    }
    void TearDown() override {
        router_.open_gate();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }

    void add_text(const std::string& id, const std::string& body, std::int64_t age) {
        ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
        record.body_text = body;
        record.create_time = Instant{1714550950 - age, 0};
        record.update_time = record.create_time;
        fixture_.insert(record);
    }

    void open(bool preview = false) {
        ClipboardPreviewOptions options;
        options.tokens = test_tokens();
        std::shared_ptr<HistoryListSource> source;
        if (preview) {
            auto fixture = load_preview_fixture(assets::preview_fixture_document());
            ASSERT_TRUE(fixture.has_value()) << fixture.error();
            options.fixture = std::make_shared<const FixtureSource>(std::move(*fixture));
            source = make_fixture_list_source(options.fixture);
        } else {
            source = std::make_shared<StoreListSource>(fixture_.store);
            options.host = HistoryWindowHost{host_,   source,  runtime::create_ui_event_channel(),
                                             nullptr, nullptr, ""};
        }
        uikit::WindowOptions window_options;
        window_options.centered_size = {420, 640};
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
        // The window finishes its start one effect cycle later; the actions are then wired as
        // the window wires them.
        app_.foreground().run_until([&] { return view().history_actions.has_value(); });
        with_view([](ClipboardPreview& view, uikit::Window& window, Context<ClipboardPreview>& cx) {
            wire_actions(view, window, cx);
            view.list->update(cx.app(), [&](HistoryListView& list, Context<HistoryListView>& lcx) {
                list.reload_history_list(window, lcx);
            });
        });
        wait_until_loaded();
    }

    // What the root view builds at its construction, for as long as it does not build it yet.
    static void complete_view(ClipboardPreview& view, std::shared_ptr<HistoryListSource> source,
                              uikit::Window& window, Context<ClipboardPreview>& cx) {
        if (!view.list) {
            HistoryListConfig config;
            config.source = std::move(source);
            config.tokens = view.tokens;
            config.actions = make_history_list_actions(cx.weak_entity(), window.handle(), cx.app());
            view.list = cx.app().make<HistoryListView>(
                [&](Context<HistoryListView>& lcx) { return HistoryListView(config, lcx); });
        }
        if (!view.history_actions && view.preview_mode())
            wire_actions(view, window, cx);
    }
    // The history actions of the window with their events applied as the window applies them.
    static void wire_actions(ClipboardPreview& view, uikit::Window& window,
                             Context<ClipboardPreview>& cx) {
        std::optional<HostCore> host;
        if (view.live)
            host = view.live->host;
        view.history_actions = make_history_actions(host, view.tokens, view.dark, cx.app());
        const uikit::AnyWindowHandle handle = window.handle();
        view.subscriptions.push_back(cx.subscribe<HistoryActionsEvent>(
            *view.history_actions,
            [handle](ClipboardPreview& self, const uikit::Entity<HistoryActions>&,
                     const HistoryActionsEvent& event, Context<ClipboardPreview>& vcx) {
                switch (event.kind) {
                    case HistoryActionsEvent::Kind::HistoryChanged:
                        (void)handle.update(vcx.app(), [&](uikit::Window& w, App& app) {
                            self.list->update(
                                app, [&](HistoryListView& list, Context<HistoryListView>& l) {
                                    list.reload_history_list(w, l);
                                });
                        });
                        break;
                    case HistoryActionsEvent::Kind::OverlayChanged:
                        self.actions_overlay_open = event.overlay_open;
                        break;
                    case HistoryActionsEvent::Kind::ErrorText:
                        self.error_message = event.error;
                        break;
                }
                vcx.notify();
            }));
    }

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
    HistoryActions& actions_state() {
        return const_cast<HistoryActions&>(view().history_actions->read(app_));
    }
    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const HistoryRow& row : list().rows())
            ids.push_back(row.item.id);
        return ids;
    }
    bool wait_until_loaded() {
        return app_.foreground().run_until(
            [&] { return !list().list.loading && list().list.applied_generation != 0; });
    }
    // Waits until every accepted operation has finished and its result was applied.
    bool wait_until_idle() {
        return app_.foreground().run_until(
            [&] { return actions_state().worker->pending() == 0 && !list().list.loading; });
    }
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
    RecordingRouter router_;
    App app_;
    uikit::WindowHandle<ClipboardPreview> window_;
};

TEST_F(HistoryActionsWindow, TheQuitGateFlushWaitsForAcceptedOperationsAndGetsTheirFailure) {
    open();
    fixture_.run_sql("DELETE FROM clip_item WHERE id = 'b'");
    router_.gate = "clip.items.delete";
    // An operation the worker accepted, which fails once the test lets it run.
    with_view([&](ClipboardPreview& v, uikit::Window&, Context<ClipboardPreview>& cx) {
        v.history_actions->update(cx.app(), [&](HistoryActions& a, Context<HistoryActions>& acx) {
            run_history_operation(
                a, acx,
                history_method_job(acx.app(), host_, "clip.items.delete", Json{{"id", "b"}}),
                [](HistoryActions&, Context<HistoryActions>&, Expected<Json, std::string>) {});
        });
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return router_.asked().size() == 1; }));
    const auto writers = snapshot_quit_writers(app_, QuitWriterKind::HistoryOperations);
    ASSERT_EQ(writers.size(), 1u);
    auto outcome = std::make_shared<std::optional<std::optional<LeaveOutcome>>>();
    auto waiter = app_.foreground().spawn(
        [receiver = writers[0].writer->flush(app_),
         outcome](uikit::AsyncApp&) mutable -> uikit::Task<void> { *outcome = co_await receiver; });
    run_posted_work(app_);
    EXPECT_FALSE(outcome->has_value());  // the delete is still running
    router_.open_gate();
    ASSERT_TRUE(app_.foreground().run_until([&] { return outcome->has_value(); }));
    ASSERT_TRUE(outcome->value().has_value());
    EXPECT_EQ(*outcome->value(), LeaveOutcome(std::unexpected(std::string("Item not found."))));
    // The exit lock holds the dialogs back.
    writers[0].writer->set_exit_lock(true);
    EXPECT_TRUE(actions_state().quitting);
    with_view([](ClipboardPreview& v, uikit::Window& w, Context<ClipboardPreview>& cx) {
        open_history_dialog(v, 0, w, cx);
    });
    run_posted_work(app_);
    EXPECT_FALSE(history_dialog_open(actions_state()));
}

TEST(HistoryOperationWorker, FlushAnswersWhenAcceptedOperationsFinishWithTheFirstFailure) {
    HistoryOperationWorker worker;
    std::vector<Expected<void, std::string>> replies;
    worker.request_flush([&](Expected<void, std::string> r) { replies.push_back(r); });
    ASSERT_EQ(replies.size(), 1u);  // nothing pending: at once
    EXPECT_TRUE(replies[0].has_value());
    worker.begin();
    worker.begin();
    worker.request_flush([&](Expected<void, std::string> r) { replies.push_back(r); });
    worker.finish(std::unexpected(std::string("first")));
    EXPECT_EQ(replies.size(), 1u);
    worker.finish(std::unexpected(std::string("second")));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], (Expected<void, std::string>(std::unexpected(std::string("first")))));
    // The failure was reported once.
    worker.request_flush([&](Expected<void, std::string> r) { replies.push_back(r); });
    EXPECT_TRUE(replies.back().has_value());
}

// ----- the dialogs

// The dialog slot over a window of its own (the root view lays it over its content the same
// way), on the same live test host.
class HistoryDialogs : public HistoryActionsWindow {
protected:
    void open_dialog_window() {
        actions_ = make_history_actions(host_, test_tokens(), false, app_);
        events_ = std::make_shared<std::vector<HistoryActionsEvent>>();
        uikit::WindowOptions options;
        options.centered_size = {420, 640};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<Host>(options, [&](uikit::Window&, App& owner) {
            return owner.make<Host>([&](Context<Host>& cx) {
                Host host{*actions_, {}};
                host.subscription = cx.subscribe<HistoryActionsEvent>(
                    *actions_, [events = events_](Host&, const uikit::Entity<HistoryActions>&,
                                                  const HistoryActionsEvent& e,
                                                  Context<Host>&) { events->push_back(e); });
                return host;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        dialog_window_ = *opened;
        draw();
    }
    struct Host {
        uikit::Entity<HistoryActions> actions;
        uikit::Subscription subscription;
        uikit::AnyElement render(uikit::Window& window, Context<Host>& cx) {
            auto root = uikit::div().id("root").relative().size_full();
            if (auto dialog = render_history_action_dialog(actions, window, cx.app()))
                root.child(std::move(*dialog));
            if (auto banner = render_deferred_clear_banner(actions, cx.app()))
                root.child(std::move(*banner));
            return root;
        }
    };

    template <class F>
    void with_actions(F&& fn) {
        (void)dialog_window_.any().update(app_, [&](uikit::Window& window, App& app) {
            actions_->update(
                app, [&](HistoryActions& a, Context<HistoryActions>& cx) { fn(a, window, cx); });
        });
    }
    const HistoryActions& state() { return actions_->read(app_); }
    void open_kind(HistoryActionDialogKind kind) {
        with_actions([kind](HistoryActions& a, uikit::Window& w, Context<HistoryActions>& cx) {
            open_history_action_dialog(a, kind, w, cx);
        });
        draw();
    }
    void draw() {
        (void)dialog_window_.any().update(app_, [&](uikit::Window& w, App& app) { w.draw(app); });
    }
    std::vector<uikit::InspectedElement> elements() {
        std::vector<uikit::InspectedElement> found;
        (void)dialog_window_.any().update(app_,
                                          [&](uikit::Window& w, App&) { found = w.inspect(); });
        return found;
    }
    std::optional<uikit::InspectedElement> element(std::string_view own_id) {
        for (auto& e : elements())
            if (e.id == own_id || e.id.ends_with("/" + std::string(own_id)))
                return e;
        return std::nullopt;
    }
    // The texts drawn inside the element with that id, one a line.
    std::string text_of(std::string_view own_id) {
        const auto found = element(own_id);
        return found && found->text ? *found->text : std::string();
    }
    // The ids of the buttons in the button row, left to right.
    std::vector<std::string> buttons() {
        std::vector<std::pair<float, std::string>> found;
        for (auto& e : elements()) {
            const std::string own = e.id.substr(e.id.rfind('/') + 1);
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
    void click(std::string_view id) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        click(found->bounds.center());
    }
    void press_escape(bool held) {
        send(uikit::KeyDownEvent{*uikit::parse_keystroke("escape"), held});
    }
    bool wait_idle() {
        return app_.foreground().run_until([&] {
            draw();
            return state().worker->pending() == 0;
        });
    }
    void set_input(std::string_view text) {
        state().add_text_input->update(
            app_, [&](widgets::MultilineInput& input, Context<widgets::MultilineInput>& icx) {
                widgets::set_multiline_text(input, text, icx);
            });
        draw();
    }
    std::vector<std::string> store_texts() {
        std::vector<std::string> texts;
        for (const ClipRecord& record : fixture_.history())
            texts.push_back(record.body_text.value_or(""));
        return texts;
    }

    std::optional<uikit::Entity<HistoryActions>> actions_;
    std::shared_ptr<std::vector<HistoryActionsEvent>> events_;
    uikit::WindowHandle<Host> dialog_window_;
};

TEST_F(HistoryDialogs, TextsAndButtonsFollowTheKindInBothLanguages) {
    open_dialog_window();
    struct Case {
        HistoryActionDialogKind kind;
        UiLanguageCode language;
        std::string title;
        std::vector<std::string> buttons;
        std::string first_label;
    };
    const std::vector<Case> cases = {
        {HistoryActionDialogKind::ChooseClear,
         UiLanguageCode::English,
         "Clear clipboard history",
         {"history-clear-all", "history-clear-non-top", "history-action-cancel"},
         "Clear all"},
        {HistoryActionDialogKind::ChooseClear,
         UiLanguageCode::Chinese,
         "清空剪贴历史",
         {"history-clear-all", "history-clear-non-top", "history-action-cancel"},
         "清空全部"},
        {HistoryActionDialogKind::ConfirmClearUnpinned,
         UiLanguageCode::English,
         "Clear unpinned history",
         {"history-clear-non-top", "history-action-cancel"},
         "Confirm clear unpinned"},
        {HistoryActionDialogKind::ConfirmClearUnpinned,
         UiLanguageCode::Chinese,
         "清空非置顶记录",
         {"history-clear-non-top", "history-action-cancel"},
         "确认清空非置顶"},
        {HistoryActionDialogKind::ConfirmClearAll,
         UiLanguageCode::English,
         "Clear all clipboard history",
         {"history-clear-all", "history-action-cancel"},
         "Confirm clear all"},
        {HistoryActionDialogKind::AddText,
         UiLanguageCode::English,
         "Add text",
         {"history-add-submit", "history-action-cancel"},
         "Add"},
        {HistoryActionDialogKind::AddText,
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
        with_actions([](HistoryActions& a, uikit::Window&, Context<HistoryActions>& cx) {
            deactivate_history_actions(a, cx);
        });
        draw();
        EXPECT_FALSE(element("history-action-overlay").has_value());
    }
    set_process_resolved_ui_language(UiLanguageCode::English);
    // The card never exceeds 420 px and is centred in the backdrop.
    open_kind(HistoryActionDialogKind::ChooseClear);
    const auto card = element("history-action-card");
    ASSERT_TRUE(card.has_value());
    EXPECT_LE(card->bounds.size.width, 420.0f);
    const auto overlay = element("history-action-overlay");
    ASSERT_TRUE(overlay.has_value());
    EXPECT_NEAR(card->bounds.center().x, overlay->bounds.center().x, 1.0f);
}

TEST_F(HistoryDialogs, EscapeAndClicksCancelOnlyOutsideTheCard) {
    open_dialog_window();
    open_kind(HistoryActionDialogKind::ChooseClear);
    EXPECT_EQ(events_->size(), 1u);  // overlay opened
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
    open_kind(HistoryActionDialogKind::ChooseClear);
    click(uikit::Point{4, 4});  // the backdrop
    EXPECT_FALSE(history_dialog_open(state()));
    ASSERT_GE(events_->size(), 2u);
    EXPECT_EQ(events_->at(1), (HistoryActionsEvent{HistoryActionsEvent::Kind::OverlayChanged, false,
                                                   std::nullopt}));
}

TEST_F(HistoryDialogs, AddTextAsOneRecordAndOneRecordPerLine) {
    open_dialog_window();
    open_kind(HistoryActionDialogKind::AddText);
    set_input("first\nsecond");
    click("history-add-submit");
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));
    EXPECT_EQ(store_texts().size(), 4u);
    EXPECT_EQ(store_texts()[0], "first\nsecond");

    open_kind(HistoryActionDialogKind::AddText);
    EXPECT_EQ(text_of("history-add-line-mode"), "☐\nOne record per line");
    click("history-add-line-mode");
    EXPECT_TRUE(state().one_record_per_line);
    EXPECT_EQ(text_of("history-add-line-mode"), "☑\nOne record per line");
    set_input("x\n\ny");
    click("history-add-submit");
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(store_texts().size(), 6u);
    EXPECT_FALSE(history_dialog_open(state()));
    bool reloaded = false;
    for (const auto& e : *events_)
        reloaded = reloaded || e.kind == HistoryActionsEvent::Kind::HistoryChanged;
    EXPECT_TRUE(reloaded);
}

TEST_F(HistoryDialogs, WorkingLocksTheDialogAndAFailureStaysInIt) {
    open_dialog_window();
    open_kind(HistoryActionDialogKind::AddText);
    set_input("held");
    router_.gate = "clip.items.addText";
    click("history-add-submit");
    EXPECT_TRUE(state().working);
    EXPECT_EQ(text_of("history-add-submit"), "Working…");
    // Locked: cancel and the line mode refuse.
    click("history-action-cancel");
    click("history-add-line-mode");
    EXPECT_TRUE(history_dialog_open(state()));
    EXPECT_FALSE(state().one_record_per_line);
    EXPECT_EQ(text_of("history-action-cancel"), "Cancel");
    router_.open_gate();
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));

    // A text without content is refused by the host; the dialog stays open with the reason,
    // shown in the error colour, and the window gets the same text.
    open_kind(HistoryActionDialogKind::AddText);
    set_input("");
    click("history-add-submit");
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(history_dialog_open(state()));
    EXPECT_FALSE(state().working);
    EXPECT_EQ(state().dialog_error, std::optional<std::string>("There is no text to add."));
    EXPECT_EQ(text_of("history-action-error"), "There is no text to add.");
    EXPECT_EQ(events_->back(), (HistoryActionsEvent{HistoryActionsEvent::Kind::ErrorText, false,
                                                    "There is no text to add."}));
}

TEST_F(HistoryDialogs, ClearUnpinnedCanBeUndone) {
    {
        ClipRecord pinned = test::test_clip("p", ClipKind::TextClipItem);
        pinned.body_text = "kept";
        pinned.is_top = true;
        fixture_.insert(pinned);
    }
    open_dialog_window();
    open_kind(HistoryActionDialogKind::ConfirmClearAll);
    // A confirmation of the other scope refuses the unpinned clear.
    with_actions([](HistoryActions& a, uikit::Window&, Context<HistoryActions>& cx) {
        start_history_clear(a, ClearScope::Unpinned, cx);
    });
    EXPECT_FALSE(state().working);
    with_actions([](HistoryActions& a, uikit::Window&, Context<HistoryActions>& cx) {
        deactivate_history_actions(a, cx);
    });
    open_kind(HistoryActionDialogKind::ChooseClear);
    click("history-clear-non-top");
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(history_dialog_open(state()));
    {
        const auto pending = host_.state->lock()->pending_history_clear;
        ASSERT_TRUE(pending.has_value());
        EXPECT_TRUE(pending->non_top);
        EXPECT_EQ(pending->ids.size(), 3u);
    }
    ASSERT_TRUE(state().pending_clear.has_value());
    EXPECT_EQ(state().pending_clear->item_count, 3);
    EXPECT_EQ(text_of("history-clear-undo-banner"), "Cleared 3 records");
    EXPECT_EQ(text_of("history-clear-undo"), "Undo");
    click("history-clear-undo");
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(host_.state->lock()->pending_history_clear.has_value());
    EXPECT_FALSE(element("history-clear-undo-banner").has_value());
    EXPECT_EQ(fixture_.history_ids().size(), 4u);
}

TEST_F(HistoryDialogs, DesignPreviewDialogsCallNoHost) {
    actions_ = make_history_actions(std::nullopt, test_tokens(), true, app_);
    events_ = std::make_shared<std::vector<HistoryActionsEvent>>();
    uikit::WindowOptions options;
    options.centered_size = {420, 640};
    options.show = false;
    auto opened = app_.open_window<Host>(options, [&](uikit::Window&, App& owner) {
        return owner.make<Host>([&](Context<Host>&) { return Host{*actions_, {}}; });
    });
    ASSERT_TRUE(opened.has_value());
    dialog_window_ = *opened;
    open_kind(HistoryActionDialogKind::AddText);
    set_input("preview");
    click("history-add-submit");
    open_kind(HistoryActionDialogKind::ChooseClear);
    click("history-clear-all");
    run_posted_work(app_);
    EXPECT_TRUE(router_.asked().empty());
    EXPECT_FALSE(state().working);
}

}  // namespace
}  // namespace qm
