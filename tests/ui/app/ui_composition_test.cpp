// The windows' composition step and the table of window requests it builds: which window owns
// each kind, what a kind no window serves answers, the text prompt's installation in the host for
// exactly as long as the step's services live, the settings and editor pages that answer the
// quit, and the favorites view the history window embeds.
#include "ui/app/ui_composition.h"
#include "ui/management/management_window.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/drop/accepted_drop_writes.h"
#include "core/host/host_core.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/quit_gate.h"
#include "ui/history/surface_navigation.h"
#include "ui/history/window_routes.h"
#include "ui/history/window_state_report.h"
#include "ui/management/lan/lan_action_worker.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/app/window_hosts/core_text_prompt_host.h"

namespace qm {
namespace {

using K = SurfaceRequestKind;

// Records what a handler or the refusal did with each request.
class RecordingDrain final : public WindowRequestDrain {
public:
    void refuse(const SurfaceRequest& request, std::string_view window_name) override {
        refused.push_back(std::string(request.name.empty() ? window_name : request.name));
    }
    void notice(std::string_view text) override { notices.emplace_back(text); }
    void open_stored_route(const SurfaceRequestEnvelope& envelope,
                           std::string_view surface) override {
        routes.push_back(std::to_string(envelope.request.kind) + " opens " + std::string(surface));
    }
    void drop_stored_route() override { routes.emplace_back("dropped"); }
    std::vector<std::string> refused;
    std::vector<std::string> notices;
    // The stored routes it was asked to open or drop, in order.
    std::vector<std::string> routes;
};

// A prompt installed by someone else; it is never shown.
class OtherPrompt final : public TextPrompt {
public:
    std::optional<std::string> prompt_native_text(const HostCore&, std::string_view,
                                                  platform::WindowId) const override {
        return std::nullopt;
    }
};

SurfaceRequestEnvelope envelope_of(std::uint8_t kind, std::string_view name = {}) {
    SurfaceRequestEnvelope envelope;
    envelope.request.kind = kind;
    envelope.request.name = name;
    return envelope;
}

// A kind no window serves: refused with the window it asks for, or dropped when it only hides
// or updates a window that is not there.
struct UnservedCase {
    K kind;
    std::optional<std::string> refusal;
};

TEST(WindowRequestRegistry, AKindNoWindowServesIsRefusedWithTheWindowItAsksFor) {
    const WindowRequestRegistry registry;
    const UnservedCase cases[] = {
        {K::ShowQuickPaste, "The quick-paste overlay"},
        {K::OpenCopyToastEditor, "The item editor"},
        {K::ShowSuperMenu, "The super menu"},
        {K::ShowPanel, "The favorite panel"},
        {K::HideQuickPaste, std::nullopt},
        {K::HideSuperMenu, std::nullopt},
        {K::HidePanel, std::nullopt},
        {K::PanelRoutedKey, std::nullopt},
        {K::BeginWindowDrag, std::nullopt},
        {K::RefreshHostState, std::nullopt},
    };
    for (const UnservedCase& c : cases) {
        SCOPED_TRACE(int(kind_byte(c.kind)));
        RecordingDrain drain;
        registry.apply(envelope_of(kind_byte(c.kind)), drain);
        EXPECT_EQ(registry.owner_of(kind_byte(c.kind)), std::nullopt);
        EXPECT_EQ(drain.refused, c.refusal ? std::vector{*c.refusal} : std::vector<std::string>{});
    }
    // The request's own name wins over the window's; a byte that names no kind is dropped.
    RecordingDrain drain;
    registry.apply(envelope_of(kind_byte(K::ShowSuperMenu), "A test request"), drain);
    registry.apply(envelope_of(kSurfaceRequestKindCount), drain);
    EXPECT_EQ(drain.refused, std::vector<std::string>{"A test request"});
}

// A window's own kind that no window serves asks for the window its push named, and for none
// without a name; a byte between the host's kinds and the windows' names no kind, named or not.
TEST(WindowRequestRegistry, AWindowsOwnKindNoWindowServesIsRefusedWithTheNameItWasPushedWith) {
    const WindowRequestRegistry registry;
    RecordingDrain drain;
    registry.apply(envelope_of(kFirstWindowRequestKind, "The test window"), drain);
    registry.apply(envelope_of(255, "The last window"), drain);
    registry.apply(envelope_of(kFirstWindowRequestKind + 1), drain);
    registry.apply(envelope_of(kFirstWindowRequestKind - 1, "Nobody's window"), drain);
    EXPECT_EQ(drain.refused, (std::vector<std::string>{"The test window", "The last window"}));
    EXPECT_EQ(registry.owner_of(kFirstWindowRequestKind), std::nullopt);
}

TEST(WindowRequestRegistry, ARegisteredWindowTakesItsKindsAndALaterOneTakesItsPlace) {
    WindowRequestRegistry registry;
    std::vector<std::string> applied;
    const auto handler = [&](std::string who) {
        return [&applied, who](const SurfaceRequestEnvelope& envelope, WindowRequestDrain&) {
            applied.push_back(who + ":" + std::to_string(envelope.request.kind));
        };
    };
    registry.add(K::ShowQuickPaste, "quick-paste", handler("quick-paste"));
    registry.add(K::ShowCopyToast, "history", handler("history"));
    registry.add(K::ShowCopyToast, "copy-toast", handler("copy-toast"));

    RecordingDrain drain;
    registry.apply(envelope_of(kind_byte(K::ShowQuickPaste)), drain);
    registry.apply(envelope_of(kind_byte(K::ShowCopyToast)), drain);
    EXPECT_EQ(applied, (std::vector<std::string>{"quick-paste:8", "copy-toast:10"}));
    EXPECT_TRUE(drain.refused.empty());
    EXPECT_EQ(registry.owner_of(kind_byte(K::ShowCopyToast)), "copy-toast");
}

TEST(WindowRequestRegistry, FollowersSeeEveryRequestOfTheirKindAfterItsOwner) {
    WindowRequestRegistry registry;
    std::vector<std::string> applied;
    const auto handler = [&](std::string who) {
        return [&applied, who](const SurfaceRequestEnvelope&, WindowRequestDrain&) {
            applied.push_back(who);
        };
    };
    registry.follow(K::RouteOwnerReleased, handler("panel"));
    registry.add(K::RouteOwnerReleased, "history", handler("history"));
    registry.follow(K::RouteOwnerReleased, handler("overlay"));
    // A kind no window owns still reaches its followers, after the refusal.
    registry.follow(K::ShowPanel, handler("watcher"));

    RecordingDrain drain;
    registry.apply(envelope_of(kind_byte(K::RouteOwnerReleased)), drain);
    registry.apply(envelope_of(kind_byte(K::ShowPanel)), drain);
    EXPECT_EQ(applied, (std::vector<std::string>{"history", "panel", "overlay", "watcher"}));
    EXPECT_EQ(drain.refused, std::vector<std::string>{"The favorite panel"});
    EXPECT_EQ(registry.owner_of(kind_byte(K::RouteOwnerReleased)), "history");
}

// Awaits a quit writer's flush and keeps its outcome.
uikit::Task<void> await_quit_flush(LeaveReplyReceiver reply,
                                   std::optional<std::optional<LeaveOutcome>>* into) {
    std::optional<LeaveOutcome> outcome = co_await reply;
    *into = std::move(outcome);
}

class UiCompositionTest : public ::testing::Test {
protected:
    uikit::App app;
};

TEST_F(UiCompositionTest, TheHistoryWindowOwnsItsKindsAndNoOther) {
    const UiServices services = compose_ui_services(app, nullptr);
    ASSERT_NE(services.window_requests, nullptr);
    for (const K kind :
         {K::OpenLog, K::QuitUi, K::ShowCopyToast, K::RoutedDigit, K::RoutedKey, K::RoutedKeystroke,
          K::RoutedTab, K::RoutedBackspace, K::ClipboardRoutingActivated, K::RoutedFocusSearch,
          K::RoutedChar, K::RoutedEscape}) {
        EXPECT_EQ(services.window_requests->owner_of(kind_byte(kind)), "history")
            << int(kind_byte(kind));
    }
    // The management window's showing and hide are its own, and it is not built without a host.
    for (const K kind : {K::ShowQuickPaste, K::OpenCopyToastEditor, K::ShowSuperMenu, K::ShowPanel,
                         K::HidePanel, K::SurfaceRoutingActivated, K::ShowMain, K::HideMain}) {
        EXPECT_EQ(services.window_requests->owner_of(kind_byte(kind)), std::nullopt)
            << int(kind_byte(kind));
    }
    // No page window is built yet: the openers refuse and none is open.
    EXPECT_FALSE(services.modules->openers()
                     .get<SettingsOpener>()
                     ->open_settings("/main/settings")
                     .has_value());
    EXPECT_FALSE(services.modules->openers().get<SettingsOpener>()->settings_open());
    // The design preview has no host to install a prompt in.
    EXPECT_EQ(services.text_prompt.prompt(), nullptr);
}

TEST_F(UiCompositionTest, TheLiveHostsCopyToastServesItsShowHideAndEditorRequests) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const UiServices services = compose_ui_services(app, &host);
    for (const K kind : {K::ShowCopyToast, K::HideCopyToast, K::OpenCopyToastEditor}) {
        EXPECT_EQ(services.window_requests->owner_of(kind_byte(kind)), "copy-toast")
            << int(kind_byte(kind));
    }
    // The host shows no toast: the show opens no window and tells nothing; the hide of a window
    // never opened does nothing.
    RecordingDrain drain;
    services.window_requests->apply(envelope_of(kind_byte(K::ShowCopyToast)), drain);
    services.window_requests->apply(envelope_of(kind_byte(K::HideCopyToast)), drain);
    EXPECT_TRUE(drain.refused.empty());
    EXPECT_TRUE(drain.notices.empty());
    EXPECT_TRUE(app.windows().empty());
}

TEST_F(UiCompositionTest, TheLiveHostsSuperMenuServesItsShowAndHide) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const UiServices services = compose_ui_services(app, &host);
    for (const K kind : {K::ShowSuperMenu, K::HideSuperMenu}) {
        EXPECT_EQ(services.window_requests->owner_of(kind_byte(kind)), "super-menu")
            << int(kind_byte(kind));
    }
    // The host shows no menu: the show opens no window and tells nothing; the hide of a window
    // never opened does nothing.
    RecordingDrain drain;
    services.window_requests->apply(envelope_of(kind_byte(K::ShowSuperMenu)), drain);
    services.window_requests->apply(envelope_of(kind_byte(K::HideSuperMenu)), drain);
    EXPECT_TRUE(drain.refused.empty());
    EXPECT_TRUE(drain.notices.empty());
    EXPECT_TRUE(app.windows().empty());
}

// The management window's showing opens the route the host stored for the main surface through
// the draining window, and its hide drops a parked one; the history window serves neither.
TEST_F(UiCompositionTest, TheLiveHostsManagementWindowServesItsShowingAndHide) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const UiServices services = compose_ui_services(app, &host);
    for (const K kind : {K::ShowMain, K::HideMain}) {
        EXPECT_EQ(services.window_requests->owner_of(kind_byte(kind)), "management")
            << int(kind_byte(kind));
    }
    RecordingDrain drain;
    services.window_requests->apply(envelope_of(kind_byte(K::ShowMain)), drain);
    services.window_requests->apply(envelope_of(kind_byte(K::HideMain)), drain);
    EXPECT_EQ(drain.routes,
              (std::vector<std::string>{std::to_string(kind_byte(K::ShowMain)) + " opens main",
                                        "dropped"}));
    EXPECT_TRUE(drain.refused.empty());
    EXPECT_TRUE(app.windows().empty());
}

TEST_F(UiCompositionTest, TheLiveHostsQuickPasteOverlayServesItsShowAndHide) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const UiServices services = compose_ui_services(app, &host);
    ASSERT_NE(services.quick_paste, nullptr);
    for (const K kind : {K::ShowQuickPaste, K::HideQuickPaste}) {
        EXPECT_EQ(services.window_requests->owner_of(kind_byte(kind)), "quick-paste")
            << int(kind_byte(kind));
    }
    // The host shows no session: the show opens nothing and tells nothing; the hide of a window
    // never opened does nothing.
    RecordingDrain drain;
    services.window_requests->apply(envelope_of(kind_byte(K::ShowQuickPaste)), drain);
    services.window_requests->apply(envelope_of(kind_byte(K::HideQuickPaste)), drain);
    EXPECT_TRUE(drain.refused.empty());
    EXPECT_TRUE(drain.notices.empty());
    EXPECT_FALSE(services.quick_paste->window().has_value());
    EXPECT_TRUE(app.windows().empty());
}

TEST_F(UiCompositionTest, TheTextPromptIsTheHostsWhileTheServicesLive) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const std::shared_ptr<TextPromptSlot>& slot = host.services->text_prompt;
    EXPECT_EQ(slot->installed(), nullptr);
    {
        UiServices services = compose_ui_services(app, &host);
        ASSERT_NE(services.text_prompt.prompt(), nullptr);
        EXPECT_EQ(slot->installed(), services.text_prompt.prompt());
        EXPECT_NE(dynamic_cast<const UikitTextPrompt*>(slot->installed().get()), nullptr);

        // Moved along with the start's record, it stays installed.
        UiServices kept = std::move(services);
        EXPECT_EQ(slot->installed(), kept.text_prompt.prompt());
    }
    EXPECT_EQ(slot->installed(), nullptr);

    // Going, an installation leaves alone a prompt that took its place.
    auto other = std::make_shared<const OtherPrompt>();
    {
        UiServices services = compose_ui_services(app, &host);
        slot->install(other);
    }
    EXPECT_EQ(slot->installed(), other);
}

TEST_F(UiCompositionTest, TheLiveHostsSettingsAndEditorWindowsAreTheOpenersAndAnswerTheQuit) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const UiServices services = compose_ui_services(app, &host);
    ASSERT_NE(services.editors, nullptr);
    // The route handling finds the settings window's close on the process's settings opener.
    const WindowOpeners& windows = services.modules->openers();
    ASSERT_NE(services.settings, nullptr);
    EXPECT_EQ(windows.get<SettingsOpener>(), services.settings);
    EXPECT_FALSE(windows.get<SettingsOpener>()->settings_open());
    EXPECT_EQ(windows.get<SettingsOpener>()->settings_report(app), std::nullopt);
    // The quit asks the windows' modules in their order: the editor windows before the settings
    // window.
    std::vector<std::string> names;
    for (const std::shared_ptr<WindowModule>& module : services.modules->all())
        names.emplace_back(module->name());
    EXPECT_EQ(names, (std::vector<std::string>{"history", "quick-paste", "super-menu", "copy-toast",
                                               "favorite-panel", "editor", "settings", "management",
                                               "fifo-preview"}));
    // The management window is the process's own: built, not open, nothing to report.
    EXPECT_NE(std::dynamic_pointer_cast<ManagementWindowOpener>(windows.get<ManagementOpener>()),
              nullptr);
    EXPECT_FALSE(windows.get<ManagementOpener>()->management_open());
    // No editor window yet: none open, none to report, nothing asked at quit.
    EXPECT_FALSE(windows.get<ItemEditorOpener>()->editor_open());
    EXPECT_EQ(services.modules->open_editors(), 0u);
    EXPECT_EQ(windows.get<ItemEditorOpener>()->editor_report(app), std::nullopt);
    EXPECT_TRUE(services.modules->leave_for_quit(app).empty());
    // A blank id opens nothing.
    auto blank = windows.get<ItemEditorOpener>()->open_item_editor(
        ItemEditorRequest{.is_favorite = false, .item_id = " "}, app);
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error(), "No item is selected");
    EXPECT_TRUE(app.windows().empty());
    // The editor saves are the quit's first writer; with no worker its flush answers success.
    const auto writers = snapshot_quit_writers(app, QuitWriterKind::EditorSaves);
    ASSERT_EQ(writers.size(), 1u);
    EXPECT_EQ(writers[0].writer->name, "editor saves");
    std::optional<std::optional<LeaveOutcome>> outcome;
    app.spawn([reply = writers[0].writer->flush(app), into = &outcome](uikit::AsyncApp&) mutable {
           return await_quit_flush(std::move(reply), into);
       })
        .detach();
    ASSERT_TRUE(app.foreground().run_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_TRUE((*outcome)->has_value());
}

TEST_F(UiCompositionTest, TheQuitWaitsForTheSettingsWritesAndHearsTheirFailures) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const UiServices services = compose_ui_services(app, &host);
    // The settings forms' writes and the favorite panel's settings page are the two.
    const auto writers = snapshot_quit_writers(app, QuitWriterKind::SettingsWrites);
    std::vector<std::string> names;
    for (const auto& entry : writers)
        names.push_back(entry.writer->name);
    ASSERT_EQ(names, (std::vector<std::string>{"settings writes", "favorite panel settings"}));
    const auto flush = [&] {
        std::optional<std::optional<LeaveOutcome>> outcome;
        app.spawn(
               [reply = writers[0].writer->flush(app), into = &outcome](uikit::AsyncApp&) mutable {
                   return await_quit_flush(std::move(reply), into);
               })
            .detach();
        EXPECT_TRUE(app.foreground().run_until([&] { return outcome.has_value(); }));
        return outcome.value_or(std::nullopt);
    };
    // No form has written: the quit goes ahead.
    auto idle = flush();
    ASSERT_TRUE(idle.has_value());
    EXPECT_TRUE(idle->has_value());
    // A form's write that failed (its form may be gone by now) refuses the quit with its text.
    const std::shared_ptr<SettingsWriteQueue> queue = new_settings_write_queue(app);
    {
        std::lock_guard lock(queue->lock);
        queue->write_failures[{"clip", "MaxItemSize"}] = "disk full";
    }
    auto failed = flush();
    ASSERT_TRUE(failed.has_value());
    ASSERT_FALSE(failed->has_value());
    EXPECT_EQ(failed->error(), "disk full");
}

TEST_F(UiCompositionTest, TheQuitWaitsForTheLanJobsInFlightAndHearsAFailureStillListed) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const UiServices services = compose_ui_services(app, &host);
    const auto writers = snapshot_quit_writers(app, QuitWriterKind::LanOperations);
    ASSERT_EQ(writers.size(), 1u);
    EXPECT_EQ(writers[0].writer->name, "LAN operations");
    std::optional<std::optional<LeaveOutcome>> outcome;
    const auto start_flush = [&] {
        outcome.reset();
        app.spawn(
               [reply = writers[0].writer->flush(app), into = &outcome](uikit::AsyncApp&) mutable {
                   return await_quit_flush(std::move(reply), into);
               })
            .detach();
    };
    const LanActionWorker worker = start_lan_action_worker(host.state);
    // Failures other tests of this process left behind do not count here.
    for (const LanActionWorker& any : lan_action_workers()) {
        for (const FailedLanRequest& listed : snapshot_failed_requests(any))
            discard_failed_request(any, listed.sequence);
    }
    // A job in flight holds the quit until it ends; its failure then refuses it.
    std::promise<void> gate;
    LanSubmission held =
        submit_lan_action(worker, lan_actions::SendClipItems{.ids = {"1"}}, false, 0,
                          [opened = gate.get_future().share()]() -> LanReply {
                              opened.wait();
                              return std::unexpected(std::string("还没有已配对设备。"));
                          });
    start_flush();
    EXPECT_FALSE(outcome.has_value());
    gate.set_value();
    ASSERT_TRUE(app.foreground().run_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    ASSERT_FALSE((*outcome)->has_value());
    EXPECT_EQ((*outcome)->error(), "还没有已配对设备。");
    // Once the failure is discarded the quit goes ahead.
    discard_failed_request(worker, held.sequence);
    start_flush();
    ASSERT_TRUE(app.foreground().run_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_TRUE((*outcome)->has_value());
}

TEST_F(UiCompositionTest, TheQuitWaitsForTheDropsOfEveryWindowFromTheStart) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    const UiServices services = compose_ui_services(app, &host);
    // No window has made a page of its own yet: a drop the favorite panel accepted counts too.
    const auto writers = snapshot_quit_writers(app, QuitWriterKind::DropWrites);
    ASSERT_EQ(writers.size(), 1u);

    // While a quit runs no new drop is accepted; given up, drops are accepted again.
    writers.front().writer->set_exit_lock(true);
    auto refused = begin_accepted_drop_write();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kDropWritesExitPendingText);
    writers.front().writer->set_exit_lock(false);

    // A drop write that failed refuses the quit with its text (and is taken out of the registry).
    auto ticket = begin_accepted_drop_write();
    ASSERT_TRUE(ticket.has_value());
    finish_accepted_drop_write(std::move(*ticket), std::unexpected(std::string("disk full")));
    std::optional<std::optional<LeaveOutcome>> outcome;
    app.spawn([reply = writers.front().writer->flush(app), into = &outcome](
                  uikit::AsyncApp&) mutable { return await_quit_flush(std::move(reply), into); })
        .detach();
    ASSERT_TRUE(app.foreground().run_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    ASSERT_FALSE((*outcome)->has_value());
    EXPECT_EQ((*outcome)->error(), "disk full");
    EXPECT_TRUE(accepted_drop_writes().writes().empty());
}

TEST_F(UiCompositionTest, TheDesignPreviewHasNoEditorWindows) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    const UiServices services = compose_ui_services(app, nullptr);
    EXPECT_EQ(services.editors, nullptr);
    auto refused = services.modules->openers().get<ItemEditorOpener>()->open_item_editor(
        ItemEditorRequest{.is_favorite = false, .item_id = "1"}, app);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The editor window is not available in the design preview.");
    EXPECT_EQ(snapshot_quit_writers(app, QuitWriterKind::EditorSaves).size(), 0u);
}

// The history window over the live host's composition, as the UI start-up builds it.
class ComposedHistoryWindowTest : public history_test::HistoryWindowTest {
protected:
    void open_composed() {
        ClipboardPreviewOptions options = live_options();
        services_ = compose_ui_services(app_, &live_->host, tokens_, live_->window_states);
        hand_services_to_history_window(services_, options);
        open_window(std::move(options));
        settle_start_up_loads();
    }
    void navigate(std::string_view route) {
        with_window(
            [&](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
                navigate_surface(v, route, w, cx);
            });
        draw();
    }
    Json report() {
        return with_window(
            [](ClipboardPreview& v, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
                return build_window_state_report(v, w, cx.app());
            });
    }

    UiServices services_;
};

TEST_F(ComposedHistoryWindowTest, TheFavoritesRouteShowsTheComposedViewAndTheQuitWaitsForIt) {
    open_composed();
    ASSERT_NE(services_.favorites_view, nullptr);
    // Until its first route the view is not made: nothing of it to report or to wait for.
    EXPECT_TRUE(report()["favorites"].is_null());
    EXPECT_TRUE(snapshot_quit_writers(app_, QuitWriterKind::FavoritesViewState).empty());

    navigate("/favorites");
    EXPECT_TRUE(view().favorites_mode);
    EXPECT_EQ(view().error_message, std::nullopt);
    EXPECT_TRUE(element("favorites-view"));
    EXPECT_TRUE(report()["favorites"].is_object());
    // The quit waits for one last save of the view's state.
    EXPECT_EQ(snapshot_quit_writers(app_, QuitWriterKind::FavoritesViewState).size(), 1u);

    // The view is kept: back to the list and again to the favorites, it is not made twice.
    navigate("/clipboard");
    EXPECT_FALSE(view().favorites_mode);
    navigate("/favorites");
    EXPECT_TRUE(view().favorites_mode);
    EXPECT_EQ(snapshot_quit_writers(app_, QuitWriterKind::FavoritesViewState).size(), 1u);
    // The drops it accepts are waited for by the composition's one writer of every window's.
    EXPECT_EQ(snapshot_quit_writers(app_, QuitWriterKind::DropWrites).size(), 1u);
}

TEST_F(ComposedHistoryWindowTest, AFavoritesViewWithoutAWindowsHostRefusesItsRoutes) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    open_live();
    const std::shared_ptr<EmbeddedFavoritesView> favorites =
        compose_ui_services(app_, &live_->host, tokens_, live_->window_states).favorites_view;
    ASSERT_NE(favorites, nullptr);
    with_window([&](ClipboardPreview&, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
        const Expected<void, std::string> shown =
            favorites->show_favorites("/favorites", w, cx.app());
        ASSERT_FALSE(shown.has_value());
        EXPECT_EQ(shown.error(), "The favorites view is not available in the design preview.");
        EXPECT_FALSE(favorites->favorites_report(cx.app()).has_value());
    });
    EXPECT_TRUE(snapshot_quit_writers(app_, QuitWriterKind::FavoritesViewState).empty());
}

// The live host's window draws its two editors over the list, and the quit waits for the
// category saves for as long as the services live; the design preview has neither editor (its
// window shows their "not available" forms) and nothing to wait for.
TEST_F(UiCompositionTest, TheLiveHostsEditorsOverTheListComeWithTheCategorySavesWriter) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    {
        const UiServices services = compose_ui_services(app, &host);
        EXPECT_NE(services.category_editor, nullptr);
        EXPECT_NE(services.process_filter_editor, nullptr);
        const auto writers = snapshot_quit_writers(app, QuitWriterKind::CategorySaves);
        ASSERT_EQ(writers.size(), 1u);
        EXPECT_EQ(writers[0].writer->name, "category saves");
    }
    EXPECT_TRUE(snapshot_quit_writers(app, QuitWriterKind::CategorySaves).empty());

    const UiServices preview = compose_ui_services(app, nullptr);
    EXPECT_EQ(preview.category_editor, nullptr);
    EXPECT_EQ(preview.process_filter_editor, nullptr);
    EXPECT_TRUE(snapshot_quit_writers(app, QuitWriterKind::CategorySaves).empty());
}

}  // namespace
}  // namespace qm
