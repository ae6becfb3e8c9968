// The drop handler and the drag event sink of a window: which page an external drop lands on,
// what refuses it before anything is begun, the import worker's one outcome, and the host's
// incoming drop following a drag over the window.

#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/drag_drop/drop_routing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/drop/accepted_drop_writes.h"
#include "core/drop/native_binding.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/host/host_core.h"
#include "core/launcher/service/launcher_capture_services.h"
#include "core/model/favor_record.h"
#include "core/model/tables/favor_table.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/launcher/nrbf_stream_builder.h"
#include "ui/drag_drop/drop_import_worker.h"
#include "ui/drag_drop/native_runtime.h"

namespace qm {
namespace {

constexpr WindowHandle kHistoryWindow = 0x4100001;
constexpr WindowHandle kPanelWindow = 0x4200001;

// The blocking pool as the routing sees it: the jobs wait here until the test runs them, as
// the pool's threads would.
class HeldRuntime final : public NativeRuntime {
public:
    Expected<void, std::string> post_blocking(std::function<void()> job) const override {
        if (stopped) {
            return std::unexpected(std::string(kNativeRuntimeStoppedText));
        }
        jobs.push_back(std::move(job));
        return {};
    }
    void run_all() {
        std::vector<std::function<void()>> taken = std::move(jobs);
        jobs.clear();
        for (auto& job : taken) {
            job();
        }
    }

    mutable std::vector<std::function<void()>> jobs;
    bool stopped = false;
};

// The program's accepted writes as they were before the test; writes the test left are taken
// out again at its end.
class AcceptedWritesScope {
public:
    AcceptedWritesScope() : before_(accepted_drop_writes().writes().size()) {}
    ~AcceptedWritesScope() {
        set_drop_writes_exit_pending(false);
        const auto writes = accepted_drop_writes().writes();
        accepted_drop_writes().remove(writes);
    }
    std::size_t added() const { return accepted_drop_writes().writes().size() - before_; }

private:
    std::size_t before_;
};

// A host whose history window and favorite panel show live pages, a window binding for each,
// and the routing's and the sink's contexts around them.
struct RoutingHost : test::ClipItemTestHost {
    RoutingHost() {
        auto state = core.state->lock();
        state->history_window = kHistoryWindow;
        state->panel_window = kPanelWindow;
        state->history_window_active = true;
        state->history_surface_live = true;
        state->input_routing.history_window_visible = true;
        state->surface_bookkeeping.panel_window_open = true;
        core.panel->lock()->window_visible = true;
    }

    // The window of the page, bound and active; its snapshot as DragEnter takes it.
    BindingSnapshot enter(const NativePageKey& key) {
        binding = make_native_binding(key.surface == "panel" ? kPanelWindow : kHistoryWindow);
        set_binding(*binding, 5, true);
        *page_key = key;
        return issue_binding_snapshot(binding).value();
    }

    NativeDropHandlerContext handler() {
        return {.events = events_sender,
                .runtime = runtime,
                .page_key = page_key,
                .host = core_drop_host(core),
                .folder_at = folder_at};
    }
    NativeDragEventContext sink() {
        return {.rejections = rejections_sender,
                .events = events_sender,
                .pending_incoming_route = pending,
                .host = core_drop_host(core),
                .page_key = page_key};
    }

    Expected<void, std::string> drop(const BindingSnapshot& snapshot, NativeDropRecord record) {
        return route_native_drop(handler(), NativeDropRequest{.record = std::move(record),
                                                              .snapshot = snapshot,
                                                              .point = {10, 10},
                                                              .control = false});
    }

    std::shared_ptr<HeldRuntime> runtime = std::make_shared<HeldRuntime>();
    FolderAtDropPoint folder_at;
    NativePageKeyCell page_key = std::make_shared<NativePageKey>();
    PendingIncomingRouteCell pending = std::make_shared<std::optional<PendingIncomingRoute>>();
    std::shared_ptr<NativeBinding> binding;
    std::pair<NativeEventSender, NativeEventReceiver> events_channel =
        make_queue_channel<NativeInteractionEvent>();
    NativeEventSender events_sender = events_channel.first;
    NativeEventReceiver& events = events_channel.second;
    std::pair<DropRejectionSender, DropRejectionReceiver> rejections_channel =
        make_queue_channel<DropRejection>();
    DropRejectionSender rejections_sender = rejections_channel.first;
    DropRejectionReceiver& rejections = rejections_channel.second;
};

NativeDropRecord text_record(std::string text) {
    NativeDropRecord record;
    record.text = std::move(text);
    return record;
}

void make_folder(test::ClipItemTestHost& host, std::string id) {
    FavorRecord folder = new_favor_record(ClipKind::FavoriteClipItem, std::nullopt);
    folder.id = std::move(id);
    folder.is_folder = true;
    folder.name = "Folder";
    ASSERT_TRUE(insert_favor_items(*host.store->lock(), std::span(&folder, 1), -1));
}

TEST(ResolveDropTargetFolder, PicksTheFolderOfThePage) {
    using K = DropRouteKind;
    struct FolderCase {
        K kind;
        std::optional<std::string> page_id;
        Expected<std::optional<std::string>, std::string> folder;
    };
    const std::string history_refusal(kHistoryDropFolderText);
    const std::string root_refusal(kRootParentRefusal);
    const FolderCase cases[] = {
        {K::History, std::nullopt, std::nullopt},
        {K::History, " \u3000\t", std::nullopt},
        {K::History, "f1", std::unexpected(history_refusal)},
        {K::Favorites, std::nullopt, std::nullopt},
        {K::Favorites, "  ", std::nullopt},
        {K::Favorites, " f1\u00a0", std::optional<std::string>("f1")},
        {K::Panel, "__oru:detached-orphans", std::nullopt},
        {K::Panel, " __oru:detached-orphans ", std::nullopt},
        {K::Panel, "root", std::unexpected(root_refusal)},
        {K::Favorites, " RoOt ", std::unexpected(root_refusal)},
        {K::Panel, "rooted", std::optional<std::string>("rooted")},
    };
    for (const FolderCase& c : cases) {
        EXPECT_EQ(resolve_drop_target_folder(c.kind, c.page_id), c.folder)
            << static_cast<int>(c.kind) << " " << c.page_id.value_or("<none>");
    }
}

TEST(RouteNativeDrop, StoresAnExternalDropOnThePageItLandedOn) {
    struct PageCase {
        NativePageKey key;
        DropRouteKind kind;
        std::optional<std::string> folder;
    };
    const PageCase cases[] = {
        {{std::nullopt, "clipboard", -1}, DropRouteKind::History, std::nullopt},
        {{" ", "history", -1}, DropRouteKind::History, std::nullopt},
        {{" f1 ", "favorites", -1}, DropRouteKind::Favorites, "f1"},
        {{std::nullopt, "favor", -1}, DropRouteKind::Favorites, std::nullopt},
        {{"f1", "panel", -1}, DropRouteKind::Panel, "f1"},
        {{"__oru:detached-orphans", "panel", -1}, DropRouteKind::Panel, std::nullopt},
    };
    for (const PageCase& c : cases) {
        AcceptedWritesScope writes;
        RoutingHost fixture;
        make_folder(fixture, "f1");
        const BindingSnapshot snapshot = fixture.enter(c.key);
        ASSERT_TRUE(fixture.drop(snapshot, text_record("dropped text"))) << c.key.surface;
        EXPECT_EQ(writes.added(), 1u) << "the ticket is taken before the drop is answered";
        ASSERT_EQ(fixture.runtime->jobs.size(), 1u);
        EXPECT_TRUE(fixture.events.drain().empty()) << "nothing is stored inside the drop";

        fixture.runtime->run_all();
        std::vector<NativeInteractionEvent> events = fixture.events.drain();
        ASSERT_EQ(events.size(), 1u) << c.key.surface;
        const auto* imported = std::get_if<native_events::DropImported>(&events.front());
        ASSERT_NE(imported, nullptr);
        ASSERT_TRUE(imported->outcome.has_value()) << imported->outcome.error();
        EXPECT_EQ(imported->route.kind, c.kind) << c.key.surface;
        EXPECT_EQ(imported->route.target_folder, c.folder) << c.key.surface;
        EXPECT_EQ(imported->route.snapshot, snapshot);
        EXPECT_EQ(writes.added(), 0u) << "a stored drop leaves the accepted writes";

        const std::string id = imported->outcome->ids.at(0);
        if (c.kind == DropRouteKind::History) {
            EXPECT_EQ(fixture.read(id).body_text, "dropped text");
        } else {
            const FavorRecord stored = select_favor_item_by_id(*fixture.store->lock(), id).value();
            EXPECT_EQ(stored.parent_id, c.folder);
            EXPECT_EQ(stored.body_text, "dropped text");
        }
    }
}

TEST(FolderDropSpotAt, TheInnermostSpotUnderThePointNamesTheFolder) {
    const std::vector<uikit::InspectedElement> elements = {
        {"root", {{0, 0}, {300, 300}}, std::nullopt, std::nullopt},
        {"root/list/favorite-a", {{0, 10}, {300, 30}}, std::nullopt, std::nullopt},
        {"root/list/favorite-a/icon", {{4, 14}, {20, 20}}, std::nullopt, std::nullopt},
        {"root/list/favorite-b", {{0, 40}, {300, 30}}, std::nullopt, std::nullopt},
        {"root/list/favorite-b/favorite-c", {{200, 45}, {40, 20}}, std::nullopt, std::nullopt},
        {"root/list/favorite-item", {{0, 70}, {300, 30}}, std::nullopt, std::nullopt},
    };
    const std::vector<FolderDropSpot> spots = {
        {"favorite-a", "A"}, {"favorite-b", "B"}, {"favorite-c", "C"}};
    struct PointCase {
        uikit::Point point;
        std::optional<std::string> folder;
    };
    const PointCase cases[] = {
        {{150, 25}, "A"},
        {{10, 20}, "A"},  // over a child without a spot of its own
        {{0, 10}, "A"},
        {{300, 40}, "B"},           // edges count
        {{220, 50}, "C"},           // the inner spot wins
        {{150, 85}, std::nullopt},  // an item row
        {{150, 5}, std::nullopt},
        {{301, 25}, std::nullopt},
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(folder_drop_spot_at(elements, spots, c.point), c.folder)
            << c.point.x << "," << c.point.y;
    EXPECT_EQ(folder_drop_spot_at(elements, {}, {150, 25}), std::nullopt);
}

TEST(RouteNativeDrop, AnExternalDropOnAFolderSpotIsStoredInThatFolder) {
    struct SpotCase {
        NativePageKey key;
        std::optional<std::string> spot;
        Expected<std::optional<std::string>, std::string> folder;
    };
    const SpotCase cases[] = {
        {{std::nullopt, "favorites", -1}, "f2", std::optional<std::string>("f2")},
        {{"f1", "panel", -1}, "f2", std::optional<std::string>("f2")},
        {{"f1", "panel", -1}, std::nullopt, std::optional<std::string>("f1")},
        // The history stores every drop in the history; a spot there means nothing.
        {{std::nullopt, "clipboard", -1}, "f2", std::optional<std::string>()},
        // A spot's folder goes through the same rules as the page's.
        {{"f1", "favorites", -1}, "root", std::unexpected(std::string(kRootParentRefusal))},
        // The detached-favorites entry is no folder: the drop is refused, not put in the
        // folder shown.
        {{"f1", "panel", -1},
         std::string(kDetachedOrphansFolderId),
         std::unexpected(std::string("No valid favorite drop location"))},
    };
    for (const SpotCase& c : cases) {
        AcceptedWritesScope writes;
        RoutingHost fixture;
        make_folder(fixture, "f1");
        make_folder(fixture, "f2");
        std::vector<DropPoint> asked;
        fixture.folder_at = [&](DropPoint point) {
            asked.push_back(point);
            return c.spot;
        };
        const BindingSnapshot snapshot = fixture.enter(c.key);
        const auto dropped = fixture.drop(snapshot, text_record("dropped text"));
        if (!c.folder) {
            EXPECT_EQ(dropped, std::unexpected(c.folder.error()));
            EXPECT_TRUE(fixture.runtime->jobs.empty());
            continue;
        }
        ASSERT_TRUE(dropped) << dropped.error();
        fixture.runtime->run_all();
        std::vector<NativeInteractionEvent> events = fixture.events.drain();
        ASSERT_EQ(events.size(), 1u);
        const auto* imported = std::get_if<native_events::DropImported>(&events.front());
        ASSERT_NE(imported, nullptr);
        ASSERT_TRUE(imported->outcome.has_value()) << imported->outcome.error();
        EXPECT_EQ(imported->route.target_folder, *c.folder) << c.key.surface;
        if (c.key.surface != "clipboard") {
            EXPECT_EQ(asked, (std::vector<DropPoint>{DropPoint{10, 10}}));
            const FavorRecord stored =
                select_favor_item_by_id(*fixture.store->lock(), imported->outcome->ids.at(0))
                    .value();
            EXPECT_EQ(stored.parent_id, *c.folder);
        }
    }
}

// A launcher action dragged in as a serialized drag object is stored as an action item: the
// import decodes the drop with the host's capture services.
TEST(RouteNativeDrop, ASerializedLauncherActionIsStoredAsAnActionItem) {
    AcceptedWritesScope writes;
    RoutingHost fixture;
    HostServices services = *fixture.core.services;
    services.capture_services =
        std::make_shared<const LauncherCaptureServices>(services.launcher_link);
    fixture.core.services = std::make_shared<const HostServices>(std::move(services));

    test::NrbfBytes drag;
    test::NrbfBytes item_class;
    item_class.string("Ulvoran.Common.ActionItem").i32(2);
    drag.marker().header(1).library(2);
    drag.class_record(5, 1, "Ulvoran.Common.ActionItemDragObject",
                      {{test::backing_field("Action"), 4, item_class.bytes()}}, 2);
    drag.class_record(5, 5, "Ulvoran.Common.ActionItem",
                      test::string_members({"Id", "Title", "Description"}), 2);
    drag.object_string(6, "act-9").object_string(7, "Open notes").null().end();
    NativeDropRecord record;
    record.launcher_reads = {{"Ulvoran.Common.ActionItemDragObject", drag.bytes()}};

    const BindingSnapshot snapshot = fixture.enter({std::nullopt, "clipboard", -1});
    ASSERT_TRUE(fixture.drop(snapshot, std::move(record)));
    fixture.runtime->run_all();
    std::vector<NativeInteractionEvent> events = fixture.events.drain();
    ASSERT_EQ(events.size(), 1u);
    const auto* imported = std::get_if<native_events::DropImported>(&events.front());
    ASSERT_NE(imported, nullptr);
    ASSERT_TRUE(imported->outcome.has_value()) << imported->outcome.error();
    const ClipRecord stored = fixture.read(imported->outcome->ids.at(0));
    EXPECT_EQ(stored.kind, ClipKind::ActionClipItem);
    EXPECT_EQ(stored.body_text, R"({"Id":"act-9","Title":"Open notes"})");
}

TEST(RouteNativeDrop, RefusesBeforeAnythingIsBegun) {
    struct RefusalCase {
        const char* what;
        NativePageKey key;
        std::function<void(RoutingHost&, BindingSnapshot&)> change;
        std::string error;
    };
    const std::string retired(kRetiredPageText);
    const RefusalCase cases[] = {
        {"unknown surface",
         {std::nullopt, "Favorites", -1},
         [](RoutingHost&, BindingSnapshot&) {},
         std::string(kUnsupportedDropSourceText)},
        {"history page showing a folder",
         {"f1", "clipboard", -1},
         [](RoutingHost&, BindingSnapshot&) {},
         std::string(kHistoryDropFolderText)},
        {"panel on root",
         {"root", "panel", -1},
         [](RoutingHost&, BindingSnapshot&) {},
         std::string(kRootParentRefusal)},
        {"page rebound since the drag entered",
         {std::nullopt, "clipboard", -1},
         [](RoutingHost& h, BindingSnapshot&) { set_binding(*h.binding, 6, true); },
         retired},
        {"a later snapshot taken",
         {std::nullopt, "favorites", -1},
         [](RoutingHost& h, BindingSnapshot&) { (void)issue_binding_snapshot(h.binding); },
         retired},
        {"history window collapsed",
         {std::nullopt, "clipboard", -1},
         [](RoutingHost& h, BindingSnapshot&) {
             h.core.state->lock()->input_routing.clipboard_collapsed = true;
         },
         retired},
        {"history window owns the keys",
         {std::nullopt, "favorites", -1},
         [](RoutingHost& h, BindingSnapshot&) {
             h.core.state->lock()->input_routing.route_owner_surface = "clipboard";
         },
         retired},
        {"modal open",
         {std::nullopt, "clipboard", -1},
         [](RoutingHost& h, BindingSnapshot&) {
             h.core.state->lock()->input_routing.clipboard_spa_modal_open = true;
         },
         retired},
        {"panel overlay open",
         {"f1", "panel", -1},
         [](RoutingHost& h, BindingSnapshot&) { h.core.panel->lock()->spa_overlay_open = true; },
         retired},
        {"waiting for accepted writes to exit",
         {std::nullopt, "clipboard", -1},
         [](RoutingHost&, BindingSnapshot&) { set_drop_writes_exit_pending(true); },
         std::string(kDropWritesExitPendingText)},
    };
    for (const RefusalCase& c : cases) {
        AcceptedWritesScope writes;
        RoutingHost fixture;
        BindingSnapshot snapshot = fixture.enter(c.key);
        c.change(fixture, snapshot);
        const auto routed = fixture.drop(snapshot, text_record("refused"));
        ASSERT_FALSE(routed.has_value()) << c.what;
        EXPECT_EQ(routed.error(), c.error) << c.what;
        EXPECT_TRUE(fixture.runtime->jobs.empty()) << c.what;
        EXPECT_EQ(writes.added(), 0u) << c.what;
        EXPECT_TRUE(fixture.events.drain().empty()) << c.what;
        EXPECT_TRUE(fixture.history().empty()) << c.what;
    }
}

TEST(RouteNativeDrop, AStoppedRuntimeRefusesTheDropAndReportsItsTicket) {
    AcceptedWritesScope writes;
    RoutingHost fixture;
    fixture.runtime->stopped = true;
    const BindingSnapshot snapshot = fixture.enter({std::nullopt, "clipboard", -1});
    const auto routed = fixture.drop(snapshot, text_record("lost"));
    ASSERT_FALSE(routed.has_value());
    EXPECT_EQ(routed.error(), kNativeRuntimeStoppedText);
    const auto listed = accepted_drop_writes().writes();
    EXPECT_EQ(join_failed_drop_writes(listed), std::string(kNativeRuntimeStoppedText));
}

TEST(DropImportWorker, ReportsEachOutcomeOnceToTheTicketAndTheWindow) {
    AcceptedWritesScope writes;
    RoutingHost fixture;
    const BindingSnapshot snapshot = fixture.enter({std::nullopt, "clipboard", -1});
    // Nothing in it can be stored: the failure is the outcome.
    ASSERT_TRUE(fixture.drop(snapshot, text_record("")));
    fixture.runtime->run_all();

    std::vector<NativeInteractionEvent> events = fixture.events.drain();
    ASSERT_EQ(events.size(), 1u);
    const auto* imported = std::get_if<native_events::DropImported>(&events.front());
    ASSERT_NE(imported, nullptr);
    ASSERT_FALSE(imported->outcome.has_value());
    EXPECT_EQ(imported->outcome.error(), kCannotImportDropText);
    EXPECT_TRUE(fixture.history().empty());
    // The failed write stays listed for the quit, with its text.
    const auto listed = accepted_drop_writes().writes();
    ASSERT_EQ(writes.added(), 1u);
    EXPECT_EQ(join_failed_drop_writes(listed), std::string(kCannotImportDropText));
    EXPECT_TRUE(fixture.events.drain().empty());
}

TEST(DropImportWorker, AJobDroppedUnrunFailsItsTicketAsInterrupted) {
    AcceptedWritesScope writes;
    RoutingHost fixture;
    const BindingSnapshot snapshot = fixture.enter({std::nullopt, "clipboard", -1});
    ASSERT_TRUE(fixture.drop(snapshot, text_record("never stored")));
    fixture.runtime->jobs.clear();  // the pool went away before the job ran
    EXPECT_EQ(join_failed_drop_writes(accepted_drop_writes().writes()),
              std::string(kDropWriteInterruptedText));
    EXPECT_TRUE(fixture.events.drain().empty());
}

TEST(DropImportWorker, ASendToAClosedWindowIsDropped) {
    AcceptedWritesScope writes;
    RoutingHost fixture;
    const BindingSnapshot snapshot = fixture.enter({std::nullopt, "clipboard", -1});
    ASSERT_TRUE(fixture.drop(snapshot, text_record("stored anyway")));
    fixture.events.close();
    fixture.runtime->run_all();
    EXPECT_EQ(fixture.history().size(), 1u);
    EXPECT_EQ(writes.added(), 0u);
}

TEST(NativeDragEvents, AnEnteredDragOpensTheIncomingDropAndLeavingClosesIt) {
    RoutingHost fixture;
    const BindingSnapshot snapshot = fixture.enter({std::nullopt, "favorites", -1});
    handle_native_drag_event(fixture.sink(), NativeDragEventKind::Entered, snapshot);
    ASSERT_TRUE(fixture.pending->has_value());
    EXPECT_EQ((*fixture.pending)->snapshot, snapshot);
    EXPECT_EQ(incoming_native_drop(fixture.core),
              (IncomingDropRecord{"clipboard", (*fixture.pending)->sequence}));

    // A leave of another drag's snapshot changes nothing.
    const auto other_binding = make_native_binding(kHistoryWindow);
    set_binding(*other_binding, 5, true);
    const BindingSnapshot other = issue_binding_snapshot(other_binding).value();
    handle_native_drag_event(fixture.sink(), NativeDragEventKind::Left, other);
    EXPECT_TRUE(fixture.pending->has_value());

    handle_native_drag_event(fixture.sink(), NativeDragEventKind::Left, snapshot);
    EXPECT_FALSE(fixture.pending->has_value());
    EXPECT_EQ(incoming_native_drop(fixture.core), std::nullopt);

    std::vector<NativeInteractionEvent> events = fixture.events.drain();
    ASSERT_EQ(events.size(), 3u);
    const auto& entered = std::get<native_events::DragHover>(events[0]);
    const auto& left = std::get<native_events::DragHover>(events[2]);
    EXPECT_TRUE(entered.entering);
    EXPECT_FALSE(left.entering);
    EXPECT_EQ(entered.snapshot, left.snapshot);
    EXPECT_TRUE(fixture.rejections.drain().empty());
}

TEST(NativeDragEvents, AStaleEnterOnlyReportsTheHover) {
    RoutingHost fixture;
    const BindingSnapshot snapshot = fixture.enter({std::nullopt, "clipboard", -1});
    retire_binding(*fixture.binding);
    handle_native_drag_event(fixture.sink(), NativeDragEventKind::Entered, snapshot);
    EXPECT_FALSE(fixture.pending->has_value());
    EXPECT_EQ(incoming_native_drop(fixture.core), std::nullopt);
    EXPECT_TRUE(fixture.rejections.drain().empty());
    EXPECT_EQ(fixture.events.drain().size(), 1u);
}

TEST(NativeDragEvents, ARefusedEnterGoesToTheRejectionChannel) {
    RoutingHost fixture;
    const BindingSnapshot snapshot = fixture.enter({"f1", "panel", -1});
    fixture.core.panel->lock()->window_visible = false;
    handle_native_drag_event(fixture.sink(), NativeDragEventKind::Entered, snapshot);
    EXPECT_FALSE(fixture.pending->has_value());
    std::vector<DropRejection> rejections = fixture.rejections.drain();
    ASSERT_EQ(rejections.size(), 1u);
    EXPECT_EQ(rejections.front().error, std::string(kRetiredPageText));
    EXPECT_EQ(rejections.front().snapshot, snapshot);
    EXPECT_EQ(fixture.events.drain().size(), 1u);
}

TEST(NativeDragEvents, ANewEnterReplacesTheEarlierIncomingDrop) {
    RoutingHost fixture;
    const BindingSnapshot first = fixture.enter({std::nullopt, "clipboard", -1});
    handle_native_drag_event(fixture.sink(), NativeDragEventKind::Entered, first);
    const std::uint64_t first_sequence = (*fixture.pending)->sequence;
    const BindingSnapshot second = issue_binding_snapshot(fixture.binding).value();
    handle_native_drag_event(fixture.sink(), NativeDragEventKind::Entered, second);
    ASSERT_TRUE(fixture.pending->has_value());
    EXPECT_EQ((*fixture.pending)->snapshot, second);
    EXPECT_GT((*fixture.pending)->sequence, first_sequence);
    EXPECT_EQ(incoming_native_drop(fixture.core)->sequence, (*fixture.pending)->sequence);
}

}  // namespace
}  // namespace qm
