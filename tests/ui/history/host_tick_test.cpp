// The history window's host tick: the event table and the lag rule folding a tick's events into
// one batch, the hand-over from the reader thread, and the surface binding release.

#include "ui/history/host_tick.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/menu/super_menu_state_record.h"
#include "core/surface/copy_toast/toast_state.h"
#include "ui/lists/process_presets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/drop/native_binding.h"
#include "core/drop/native_interaction_types.h"
#include "core/host/service/notice_toasts.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/surface/surface_test_host.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/app/window_hosts/core_history_window_host.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/host_event_batch.h"
#include "ui/native/native_host.h"
#include "uikit/native_window.h"

namespace qm::test {
namespace {

using runtime::UiEvent;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

Json delta(std::string_view field, Json first, Json ids = Json::array()) {
    return Json{{"op", "delta"}, {std::string(field), std::move(first)}, {"ids", std::move(ids)}};
}

HostEventBatch batch_of(const std::vector<UiEvent>& events) {
    HostEventBatch batch;
    for (const UiEvent& event : events) {
        add_host_event(batch, event.name, event.data);
    }
    return batch;
}

TEST(HostEventBatch, ReadsTheIdsOfADeltaOnlyWhenEveryElementNamesOne) {
    struct Case {
        const char* what;
        Json payload;
        std::optional<std::vector<std::string>> ids;
    };
    const std::vector<Case> cases = {
        {"items as objects, then ids",
         delta("items", Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}}), {"c"}),
         std::vector<std::string>{"a", "b", "c"}},
        {"strings in both arrays", delta("items", {"a"}, {"a", "d"}),
         std::vector<std::string>{"a", "d"}},
        {"empty arrays", delta("items", Json::array()), std::vector<std::string>{}},
        {"an item without id", delta("items", Json::array({Json{{"text", "x"}}})), std::nullopt},
        {"an id that is a number", delta("items", Json::array({Json{{"id", 7}}})), std::nullopt},
        {"a number element", delta("items", {"a"}, {1}), std::nullopt},
        {"a reload", Json{{"op", "reload"}}, std::nullopt},
        {"no ids array", Json{{"op", "delta"}, {"items", Json::array()}}, std::nullopt},
        {"not an object", Json("delta"), std::nullopt},
        {"the field missing", delta("upsertIds", {"a"}), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DeltaIds> ids = read_delta_ids(c.payload, "items");
        ASSERT_EQ(ids.has_value(), c.ids.has_value()) << c.what;
        if (ids) {
            EXPECT_EQ(*ids, DeltaIds(c.ids->begin(), c.ids->end())) << c.what;
        }
    }
}

TEST(HostEventBatch, FoldsATicksEventsByTheEventTable) {
    // Two deltas and a reload: any clip may have changed, and it stays so.
    HostEventBatch burst = batch_of({{"clipChanged", delta("items", {"a"})},
                                     {"clipChanged", Json{{"op", "reload"}}},
                                     {"clipChanged", delta("items", {"b"})}});
    EXPECT_TRUE(burst.clip_touched);
    EXPECT_FALSE(burst.clip_ids.has_value());

    // Two deltas alone: their ids merge.
    HostEventBatch deltas =
        batch_of({{"clipChanged", delta("items", Json::array({Json{{"id", "a"}}}), {"gone"})},
                  {"clipChanged", delta("items", {"b"})}});
    ASSERT_TRUE(deltas.clip_ids.has_value());
    EXPECT_THAT(*deltas.clip_ids, UnorderedElementsAre("a", "b", "gone"));

    // An element without "id" turns the whole tick into a full refresh.
    EXPECT_FALSE(batch_of({{"clipChanged", delta("items", Json::array({Json::object()}))}})
                     .clip_ids.has_value());

    // The configuration also touches every clip, because its name contains "clip".
    const HostEventBatch config = batch_of({{"clipConfigChanged", Json::object()}});
    EXPECT_TRUE(config.clip_config_changed);
    EXPECT_TRUE(config.clip_touched);
    EXPECT_FALSE(config.clip_ids.has_value());

    const HostEventBatch settings = batch_of({{"nativeSettingsChanged", Json::object()}});
    EXPECT_TRUE(settings.native_settings_changed);
    EXPECT_FALSE(settings.clip_touched);

    const HostEventBatch favorites =
        batch_of({{"favoritesChanged", delta("upsertIds", {"f1"}, {"f2"})}});
    EXPECT_TRUE(favorites.favorites_touched);
    EXPECT_FALSE(favorites.clip_touched);
    EXPECT_THAT(*favorites.favorite_ids, UnorderedElementsAre("f1", "f2"));

    // The bridge's "something was lost" event refreshes both lists.
    const HostEventBatch refresh = batch_of({{"nativeRefreshRequired", Json{{"lagged", 3}}}});
    EXPECT_TRUE(refresh.favorites_touched && refresh.clip_touched);
    EXPECT_FALSE(refresh.favorite_ids.has_value() || refresh.clip_ids.has_value());

    // Any other name with "clip" or "Clip"; names without are ignored.
    EXPECT_TRUE(batch_of({{"clipboardSyncChanged", Json()}}).clip_touched);
    EXPECT_TRUE(batch_of({{"lanClipReceived", Json()}}).clip_touched);
    EXPECT_TRUE(
        batch_of({{"superMenuState", Json()}, {"toast", Json()}, {"hostShow", Json()}}).empty());
    EXPECT_TRUE(batch_of({{"CLIPCHANGED", Json()}}).empty());

    const HostEventBatch misc = batch_of({{"foregroundProcessChanged", Json()},
                                          {"processFilterPresetsChanged", Json()},
                                          {"nativeServiceError", Json("first")},
                                          {"nativeServiceError", Json{{"message", "disk full"}}},
                                          {"lan.peers.changed", Json{{"n", 1}}},
                                          {"lan.peers.changed", Json{{"n", 2}}}});
    EXPECT_TRUE(misc.foreground_changed && misc.presets_changed);
    EXPECT_EQ(misc.service_error, R"({"message":"disk full"})");
    ASSERT_EQ(misc.lan_events.size(), 1U);
    EXPECT_EQ(misc.lan_events.at("lan.peers.changed"), (Json{{"n", 2}}));
    EXPECT_EQ(batch_of({{"nativeServiceError", Json("text")}}).service_error, "\"text\"");
}

TEST(HostEventBatch, ALaggingReceiverRefreshesEverythingAndGoesOnDraining) {
    HostEventInbox inbox;
    EXPECT_TRUE(inbox.push(UiEvent{"clipChanged", delta("items", {"a"})}));
    EXPECT_FALSE(inbox.push(runtime::Lagged{5}));  // a wake is already due
    (void)inbox.push(UiEvent{"lan.share.changed", Json{{"on", true}}});
    HostEventBatch batch;
    EXPECT_EQ(inbox.drain_into(batch), 3U);
    EXPECT_TRUE(batch.clip_touched && batch.favorites_touched && batch.clip_config_changed &&
                batch.presets_changed);
    EXPECT_FALSE(batch.clip_ids.has_value() || batch.favorite_ids.has_value());
    EXPECT_EQ(batch.lan_events.at("lan.peers.changed"), Json());
    EXPECT_EQ(batch.lan_events.at("lan.share.changed"), (Json{{"on", true}}));

    // Drained: the next push needs a wake again; a closed channel ends nothing but the reads.
    EXPECT_TRUE(inbox.push(runtime::ChannelClosed{}));
    EXPECT_TRUE(inbox.closed());
    HostEventBatch after;
    EXPECT_EQ(inbox.drain_into(after), 0U);
    EXPECT_TRUE(after.empty());
}

TEST(HostEventBatch, AnInboxTheUiStoppedTakingFromOverflowsIntoAFullRefresh) {
    HostEventInbox inbox;
    for (std::size_t i = 0; i < kHostEventInboxLimit + 10; ++i) {
        (void)inbox.push(UiEvent{"clipChanged", delta("items", {std::to_string(i)})});
    }
    HostEventBatch batch;
    EXPECT_EQ(inbox.drain_into(batch), kHostEventInboxLimit + 1);
    EXPECT_TRUE(batch.clip_touched);
    EXPECT_FALSE(batch.clip_ids.has_value());
}

TEST(HostEventBatch, AForegroundChangeMattersOnlyToAPresetThatFollowsTheForeground) {
    const std::vector<ProcessPreset> presets = {
        {.id = "fg",
         .display_name = "Front",
         .include_exe_names = {"notepad.exe", " ForeGround\t"}},
        {.id = "plain", .display_name = "Editors", .include_exe_names = {"code", "foreground.exe"}},
    };
    EXPECT_TRUE(active_preset_follows_foreground(presets, std::string("fg")));
    EXPECT_FALSE(active_preset_follows_foreground(presets, std::string("plain")));
    EXPECT_FALSE(active_preset_follows_foreground(presets, std::string("missing")));
    EXPECT_FALSE(active_preset_follows_foreground(presets, std::nullopt));
    EXPECT_TRUE(is_foreground_token("FOREGROUND"));
    EXPECT_FALSE(is_foreground_token("fore ground"));
    EXPECT_FALSE(is_foreground_token(""));
}

TEST(HostEventBatch, ChangedIdsChooseWhichCachedRowContentsAreRebuilt) {
    EXPECT_TRUE(row_content_changed(std::nullopt, "any"));
    const std::optional<DeltaIds> ids = DeltaIds{"a"};
    EXPECT_TRUE(row_content_changed(ids, "a"));
    EXPECT_FALSE(row_content_changed(ids, "b"));
    EXPECT_FALSE(row_content_changed(DeltaIds{}, "a"));
}

TEST(HostEventBatch, TheReaderHandsEventsOverFromAnotherThread) {
    runtime::UiEventSender sender = runtime::create_ui_event_channel();
    runtime::UiEventReceiver receiver = sender.subscribe();
    HostEventInbox inbox;
    std::thread reader([&] {
        for (int taken = 0; taken < 2;) {
            if (auto result = receiver.recv_for(std::chrono::seconds(5))) {
                (void)inbox.push(std::move(*result));
                ++taken;
            } else {
                return;
            }
        }
    });
    sender.send(UiEvent{"clipChanged", delta("items", {"x"})});
    sender.send(UiEvent{"foregroundProcessChanged", Json()});
    reader.join();
    HostEventBatch batch;
    EXPECT_EQ(inbox.drain_into(batch), 2U);
    EXPECT_THAT(*batch.clip_ids, UnorderedElementsAre("x"));
    EXPECT_TRUE(batch.foreground_changed);
}

// --- The clipboard surface binding ---

class SurfaceBindingRelease : public ::testing::Test {
protected:
    SurfaceBindingRelease() {
        auto state = t.host.state->lock();
        state->history_window = kHistoryWindow;
        state->history_surface_live = true;
        state->history_window_active = true;
        state->input_routing.history_window_visible = true;
        push_surface_request(t.host, *state,
                             request_of(SurfaceRequestKind::RoutedChar, Json{{"character", "a"}}),
                             false);
        push_surface_request(t.host, *state, request_of(SurfaceRequestKind::ShowClipboard), true);
    }
    InputTestHost t;
};

TEST_F(SurfaceBindingRelease, TheBoundWindowsRequestsAndSessionsGoWithIt) {
    core_history_window_operations(t.host)->release_surface(kHistoryWindow);
    const auto state = t.host.state->lock();
    EXPECT_THAT(queued_kinds(*state), ::testing::IsEmpty());
    EXPECT_EQ(state->history_window, 0U);
    EXPECT_FALSE(state->history_surface_live);
    EXPECT_FALSE(state->history_window_active);
    EXPECT_FALSE(state->input_routing.history_window_visible);
}

TEST_F(SurfaceBindingRelease, AWindowThatLostTheSurfaceLeavesTheHostAlone) {
    core_history_window_operations(t.host)->release_surface(kHistoryWindow + 1);
    const auto state = t.host.state->lock();
    EXPECT_EQ(queued_kinds(*state).size(), 2U);
    EXPECT_EQ(state->history_window, kHistoryWindow);
    EXPECT_TRUE(state->history_surface_live);
    EXPECT_TRUE(state->input_routing.history_window_visible);
}

// --- The tick on a live window ---

// The history window over a live test host, with the period of its tick made so long that, once
// the tick that was already due has run, only a wake can run it.
class HostTickWindowTest : public history_test::HistoryWindowTest {
protected:
    void SetUp() override {
        HistoryWindowTest::SetUp();
        open_live();
        with_window([](ClipboardPreview& view, uikit::Window&, uikit::Context<ClipboardPreview>&) {
            view.tick.idle_period = std::chrono::hours(1);
        });
        const std::uint64_t timed = view().tick.timed_ticks;
        ASSERT_TRUE(app_.foreground().run_until([&] { return view().tick.timed_ticks > timed; }));
        ASSERT_TRUE(view().native_binding && view().native_binding->attached);
    }

    std::vector<std::string> rows() {
        std::vector<std::string> ids;
        for (const HistoryRow& row : list().rows()) {
            ids.push_back(row.item.id);
        }
        return ids;
    }
    void queue(SurfaceRequestKind kind, Json payload = Json(), bool activation = false) {
        live_->with_state([&](HostState& state) {
            push_surface_request(live_->host, state, request_of(kind, std::move(payload)),
                                 activation);
        });
    }
    bool queue_empty() {
        return live_->with_state(
            [](HostState& state) { return state.surface_bookkeeping.surface_queue.empty(); });
    }
};

TEST_F(HostTickWindowTest, AClipChangeReachesTheListThroughAWakeNotThePoll) {
    ASSERT_EQ(rows().front(), "clip-40");
    const std::uint64_t timed = view().tick.timed_ticks;
    live_->source->add_clip_on_top();
    live_->ui_events.send(
        UiEvent{"clipChanged", delta("items", Json::array({Json{{"id", "new-1"}}}))});
    ASSERT_TRUE(app_.foreground().run_until([&] { return rows().front() == "new-1"; }));
    // The poll is an hour away: the event reached the list through the reader's wake.
    EXPECT_EQ(view().tick.timed_ticks, timed);
}

// Hidden with nothing in hand, the window does not tick every 50 ms: the period stops and the
// event loop goes idle; the wake that shows the window starts the period again, and once hidden
// again the period stops by itself.
TEST_F(HostTickWindowTest, AHiddenWindowStopsThePeriodUntilAWakeShowsIt) {
    ASSERT_TRUE(view().tick.period_stopped);
    with_window([](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        v.tick.idle_period = kHostTickIdlePeriod;
    });
    // A running period would keep a timer pending for ever.
    EXPECT_TRUE(app_.foreground().run_until_idle(std::chrono::seconds(5)));

    const auto set_visible = [&](bool visible) {
        live_->with_state(
            [&](HostState& state) { state.input_routing.history_window_visible = visible; });
        queue(SurfaceRequestKind::RefreshHostState);
    };
    const std::uint64_t timed = view().tick.timed_ticks;
    set_visible(true);
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().tick.timed_ticks > timed + 2; }));
    EXPECT_FALSE(view().tick.period_stopped);

    set_visible(false);
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().tick.period_stopped; }));
    EXPECT_TRUE(app_.foreground().run_until_idle(std::chrono::seconds(5)));
}

TEST_F(HostTickWindowTest, AConfigurationChangeAppliesTheSettingsAndReloadsTheList) {
    live_->with_state([](HostState& state) { state.clip_config.clear_filter_while_hide = true; });
    const std::size_t loads = live_->source->load_count();
    live_->ui_events.send(UiEvent{"clipConfigChanged", Json::object()});
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return live_->source->load_count() > loads && !list().list.loading; }));
    EXPECT_EQ(view().ui_preferences.value("clearFilterWhileHide", false), true);
}

TEST_F(HostTickWindowTest, AQueuedShowRequestWakesTheTickAndShowsTheWindow) {
    live_->with_state([](HostState& state) {
        state.input_routing.history_window_visible = true;
        state.clip_config.show_window_location = "NA";
        state.clipboard_normal_size = LogicalSize{500, 600};
    });
    queue(SurfaceRequestKind::ShowClipboard, Json(), true);
    ASSERT_TRUE(app_.foreground().run_until([&] {
        return window_.any()
            .update(app_, [](uikit::Window& w,
                             uikit::App&) { return w.native().physical_bounds().width == 500; })
            .value_or(false);
    }));
    EXPECT_TRUE(queue_empty());
}

// Shown again, the window starts at the newest row and the top of the list, also when the copy
// made while it was hidden reloads the list in the tick that shows it; while it stays shown the
// selection follows its row through reloads.
TEST_F(HostTickWindowTest, AWindowShownAgainFocusesTheNewestRowAndScrollsToTheTop) {
    const auto set_visible = [&](bool visible) {
        live_->with_state(
            [&](HostState& state) { state.input_routing.history_window_visible = visible; });
    };
    const auto focused = [&] { return list().list.selection.focus_id; };
    const auto browse_to = [&](std::size_t index) {
        with_window([&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>& cx) {
            v.list->update(cx.app(), [&](HistoryListView& l, uikit::Context<HistoryListView>&) {
                const std::string id = l.rows()[index].item.id;
                l.list.selection = HistorySelectionState{id, index, {id}};
                l.list.list_state.scroll_to(uikit::ListOffset{index, 0});
            });
        });
    };
    const auto copy_made = [&](std::string id) {
        live_->source->add_clip_on_top();
        live_->ui_events.send(
            UiEvent{"clipChanged", delta("items", Json::array({Json{{"id", std::move(id)}}}))});
    };
    const auto settled = [&] {
        return !list().list.loading &&
               list().list.applied_generation == list().list.request_generation;
    };

    set_visible(true);
    queue(SurfaceRequestKind::RefreshHostState);
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().tick.shown_seen; }));
    ASSERT_TRUE(app_.foreground().run_until([&] { return focused() == rows().front(); }));

    // Browsing while shown: a copy reloads the list, the focus stays on the row browsed to.
    browse_to(5);
    const std::string browsed = rows()[5];
    copy_made("new-1");
    ASSERT_TRUE(
        app_.foreground().run_until([&] { return rows().front() == "new-1" && settled(); }));
    EXPECT_EQ(focused(), browsed);

    // Hidden, then shown again in the tick that brings the next copy.
    set_visible(false);
    queue(SurfaceRequestKind::RefreshHostState);
    ASSERT_TRUE(app_.foreground().run_until([&] { return !view().tick.shown_seen; }));
    EXPECT_EQ(focused(), browsed);
    set_visible(true);
    copy_made("new-2");
    ASSERT_TRUE(
        app_.foreground().run_until([&] { return rows().front() == "new-2" && settled(); }));
    // The tick after the reload (the period in use, a wake here) puts the focus on the new row.
    queue(SurfaceRequestKind::RefreshHostState);
    ASSERT_TRUE(app_.foreground().run_until([&] { return focused() == "new-2"; })) << focused();
    EXPECT_EQ(list().list.selection.selected_ids, std::vector<std::string>{"new-2"});
    EXPECT_EQ(list().list.list_state.logical_scroll_top().item_ix, 0u);
    EXPECT_FALSE(view().tick.focus_first_row_pending);
}

// An error line belongs to the showing it was raised in: hiding the window clears it, so the
// next showing starts without it; one raised while the window is hidden stays for the showing.
TEST_F(HostTickWindowTest, HidingTheWindowClearsTheErrorLine) {
    const auto set_visible = [&](bool visible) {
        live_->with_state(
            [&](HostState& state) { state.input_routing.history_window_visible = visible; });
        queue(SurfaceRequestKind::RefreshHostState);
        ASSERT_TRUE(app_.foreground().run_until([&] { return view().tick.shown_seen == visible; }));
    };
    const auto raise = [&](std::string text) {
        with_window([&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
            v.error_message = std::move(text);
        });
    };
    set_visible(true);
    raise("first");
    set_visible(false);
    EXPECT_EQ(view().error_message, std::nullopt);

    raise("raised while hidden");
    set_visible(true);
    EXPECT_EQ(view().error_message, "raised while hidden");
}

TEST_F(HostTickWindowTest, AWindowThatIsNotBuiltIsRefusedWithTheHostsText) {
    live_->host.services->super_menu->lock()->super_menu_open = true;
    queue(SurfaceRequestKind::ShowSuperMenu);
    EXPECT_TRUE(app_.foreground().run_until([&] {
        return view().error_message == "A test request is not available in this process.";
    })) << view().error_message.value_or("");
    EXPECT_TRUE(queue_empty());
}

// The copy toast is not built here: a host toast's own text goes to the error line instead of
// the window's "not available" text; a toast without a text is refused as before.
TEST_F(HostTickWindowTest, AHostToastTheWindowCannotShowGoesToTheErrorLineWithItsText) {
    show_clipboard_save_failed_toast(live_->host);
    EXPECT_TRUE(app_.foreground().run_until([&] {
        return view().error_message == std::string(kClipboardSaveFailedMessage);
    })) << view().error_message.value_or("");
    EXPECT_TRUE(queue_empty());

    live_->host.services->copy_toast->state->lock()->current = Json::object();
    queue(SurfaceRequestKind::ShowCopyToast);
    EXPECT_TRUE(app_.foreground().run_until([&] {
        return view().error_message == "A test request is not available in this process.";
    })) << view().error_message.value_or("");
}

TEST_F(HostTickWindowTest, TheExitRequestStartsTheQuit) {
    queue(SurfaceRequestKind::QuitUi);
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().quit.quitting; }));
    EXPECT_TRUE(queue_empty());
}

TEST_F(HostTickWindowTest, ClosingTheWindowReleasesItsHoldOnTheHost) {
    live_->with_state([](HostState& state) { state.history_surface_live = true; });
    queue(SurfaceRequestKind::ClipboardRoutingActivated);
    (void)window_.any().update(app_, [](uikit::Window& w, uikit::App&) { w.remove_window(); });
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return live_->with_state([](HostState& s) { return s.history_window == 0; }); }));
    EXPECT_TRUE(queue_empty());
    EXPECT_FALSE(live_->with_state([](HostState& s) { return s.history_surface_live; }));
}

// Interactions that keep their results as the window's own do: a rebinding to another page or
// generation makes every result taken under the page before stale, and the poll leaves those
// out. A refusal is taken under the binding as it stands, as the drop target does at the drop.
class BoundInteractions final : public NativeInteractions {
public:
    bool attached() const override { return true; }
    void cancel_owner_hover() override {}
    std::optional<std::string> update_native_interaction_page(std::uint64_t generation, bool active,
                                                              const NativePageKey&) override {
        set_binding(*binding, generation, active);
        return std::nullopt;
    }
    std::optional<HoverOwner> hover_owner() const override { return std::nullopt; }
    std::vector<NativeInteractionEvent> poll_native_interaction_events() override {
        std::vector<NativeInteractionEvent> out;
        for (DropRejection& rejection : std::exchange(rejections, {}))
            if (rejection.error && is_snapshot_current(rejection.snapshot))
                out.emplace_back(native_events::Message{std::move(*rejection.error)});
        return out;
    }
    bool refuse_drop(std::string text) {
        const auto snapshot = issue_binding_snapshot(binding);
        if (!snapshot)
            return false;
        rejections.push_back(DropRejection{std::move(text), *snapshot});
        return true;
    }
    std::shared_ptr<NativeBinding> binding = make_native_binding(11);
    std::vector<DropRejection> rejections;
};

// A drop refused on the page shown, and the host hearing only afterwards that the keyboard went
// to the program the drag came from (which gives the window a new identity, a new page for
// later drops): the tick that follows still shows why the drop was refused.
TEST_F(HostTickWindowTest, ADropRefusedBeforeTheWindowsIdentityChangedIsShown) {
    const auto interactions = std::make_shared<BoundInteractions>();
    with_window([&](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        v.native_interactions = interactions;
    });
    live_->with_state(
        [](HostState& state) { state.input_routing.history_window_visible = true; });
    queue(SurfaceRequestKind::RefreshHostState);
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return view().tick.shown_seen && interactions->binding->active.load(); }));

    with_window([](ClipboardPreview& v, uikit::Window&, uikit::Context<ClipboardPreview>&) {
        v.error_message.reset();
    });
    ASSERT_TRUE(interactions->refuse_drop("Invalid PNG drag format."));
    const std::uint64_t woken = view().tick.woken_ticks;
    live_->with_state([&](HostState& state) {
        live_->host.services->surfaces->discard_history_surface_requests(state);
    });
    queue(SurfaceRequestKind::RefreshHostState);
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().tick.woken_ticks > woken; }));
    EXPECT_EQ(view().error_message, "Invalid PNG drag format.");
}

}  // namespace
}  // namespace qm::test
