// The internal drag shared by the program's windows: the drag value and its gesture, drop
// locations, the request a drop sends and the preview text.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ui/favorites/content_drag_windows.h"
#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/drag_routing.h"

namespace qm::content_drag_routing_test {
namespace {

using ::testing::MatchesRegex;
using P = DropPlacement;

// Checks how a drag is built, routed between windows and ended. Copies of a drag share one
// gesture, which can be finished once; whoever finishes it also releases the marks it placed on
// hosts. RecordedIncomingDrags stands in for the records behind those marks and hands out rising
// sequence numbers, so the tests can tell an old drag's record from a newer one. The later tests
// run on two fake windows, registering pages first, then starting drags and reading the routing
// registry, the route table and the drag slot.
FavoriteDropTarget drop_before(std::optional<std::string> folder, std::string anchor) {
    return {std::move(folder), std::move(anchor), P::Before};
}
// The folder is the one that holds the anchor; nullopt there stands for the top level.
FavoriteDropTarget drop_after(std::optional<std::string> folder, std::string anchor) {
    return {std::move(folder), std::move(anchor), P::After};
}
// Has no anchor, because the folder itself is the destination.
FavoriteDropTarget drop_into_folder(std::optional<std::string> folder) {
    return {std::move(folder), std::nullopt, P::Into};
}

// The host's incoming-drag record as a host keeps it: one record per host, set by each begin
// with the next sequence number and cleared only by its own number.
class RecordedIncomingDrags final : public IncomingDrags {
public:
    // The interface is const, so the state behind it is mutable and guarded by the mutex. A new
    // begin overwrites the host's record, which makes earlier numbers for that host stale.
    Expected<std::uint64_t, std::string> begin_incoming_native_drop(
        const DragHost& host, std::string_view surface, WindowHandle native) const override {
        std::lock_guard lock(mutex_);
        // Logged before the refusal is decided, so tests can see that an attempt was made even
        // when no record came of it.
        begun.push_back({std::string(surface), native});
        if (refuse)
            return std::unexpected(std::string("Unsupported native drop source."));
        // One counter serves all hosts and is raised before use, so the first number is 1 and no
        // number is given twice by one object.
        records[&host] = ++last_sequence;
        return last_sequence;
    }
    void clear_incoming_drop(const DragHost& host, std::uint64_t sequence) const override {
        std::lock_guard lock(mutex_);
        auto found = records.find(&host);
        // A stale number is ignored without an error. With record 2 in place, a request to clear 1
        // leaves it alone, so a late release by an old drag cannot remove the record of a newer
        // one.
        if (found != records.end() && found->second == sequence)
            records.erase(found);
    }
    std::optional<std::uint64_t> record_of(const DragHost& host) const {
        std::lock_guard lock(mutex_);
        auto found = records.find(&host);
        // No record is reported as nullopt, which differs from any number handed out.
        if (found == records.end())
            return std::nullopt;
        return found->second;
    }

    // One attempt as the caller made it: the page's surface and the native window. The default
    // comparison lets a test check the whole log at once.
    struct Begin {
        std::string surface;
        WindowHandle native = 0;
        bool operator==(const Begin&) const = default;
    };
    // Public and read without the lock, so tests look at it only when no begin is running on
    // another thread.
    mutable std::vector<Begin> begun;
    // When set, begin reports an error and leaves the records and the counter as they were.
    bool refuse = false;

private:
    mutable std::mutex mutex_;
    // Keyed by the host's address, so each host has at most one record. The key does not keep the
    // host alive.
    mutable std::map<const void*, std::uint64_t> records;
    mutable std::uint64_t last_sequence = 0;
};

// Each call makes a separate host, and so one without a record.
std::shared_ptr<const DragHost> new_host() {
    return std::make_shared<const content_drag_test::FakeDragHost>();
}

// The source names folder "f1" and revision "rev-1", the values that the request tests expect back
// as sourceParentId and expectedRevision.
ContentDrag favorites_drag(std::vector<std::string> ids, std::string label = "Notes") {
    return start_drag_gesture({DragSource::Kind::Favorite, "rev-1", "f1"}, std::move(ids), {}, 1, 2,
                              std::move(label));
}
// History has neither a folder nor a revision, which shows in a request as a null sourceParentId
// and an empty expectedRevision.
ContentDrag history_drag(std::vector<std::string> ids, std::string label = "Clip") {
    return start_drag_gesture({DragSource::Kind::History, "", std::nullopt}, std::move(ids), {}, 1,
                              2, std::move(label));
}

// ----- Drop locations

TEST(FavoriteDropTargets, AdjustOnlyAfterTheOpenFolderRowItself) {
    const std::optional<std::string> child = "c1";
    // All three conditions hold: the placement is after, the anchor is the open folder, and there
    // is a child. The drop moves from beside "f1" in "top" to inside "f1", before "c1".
    EXPECT_EQ(adjust_drop_after_open_folder(drop_after("top", "f1"), "f1", child),
              drop_before("f1", "c1"));
    // With no child there is nothing to land before, so the drop stays after the folder's own row.
    EXPECT_EQ(adjust_drop_after_open_folder(drop_after("top", "f1"), "f1", std::nullopt),
              drop_after("top", "f1"));
    // The remaining cases each break one condition, the anchor or the placement, and must come
    // back unchanged.
    EXPECT_EQ(adjust_drop_after_open_folder(drop_after("top", "x"), "f1", child),
              drop_after("top", "x"));
    EXPECT_EQ(adjust_drop_after_open_folder(drop_before("top", "f1"), "f1", child),
              drop_before("top", "f1"));
    EXPECT_EQ(adjust_drop_after_open_folder(drop_into_folder("f1"), "f1", child),
              drop_into_folder("f1"));
}

TEST(FavoriteDropTargets, TheRowPathEndsAtTheAnchorBesideWhichTheDropLands) {
    const std::vector<std::string> folder{"top", "f1"};
    struct Case {
        const char* name;
        std::vector<std::string> folder_path;
        FavoriteDropTarget target;
        std::vector<std::string> expected;
    };
    // The anchor is added only when the target's folder is the last one on the path: "top", "f1"
    // plus "i3". A drop into the folder has no anchor to add, and one in "f9" gets the path alone.
    // At the top level the anchor is left out even though the path is empty.
    const std::vector<Case> cases = {
        {"before an anchor of the folder", folder, drop_before("f1", "i3"), {"top", "f1", "i3"}},
        {"after an anchor of the folder", folder, drop_after("f1", "i3"), {"top", "f1", "i3"}},
        {"into the folder", folder, drop_into_folder("f1"), folder},
        {"an anchor of another folder", folder, drop_after("f9", "i3"), folder},
        {"the top level", {}, drop_before(std::nullopt, "i3"), {}},
        {"a top-level target under a folder path", folder, drop_before(std::nullopt, "i3"), folder},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drop_target_row_path(c.folder_path, c.target), c.expected) << c.name;
}

// ----- The drag value

TEST(DragGestureState, FinishesExactlyOnce) {
    DragGesture gesture;
    EXPECT_EQ(gesture.finished(), DragFinish::Live);
    // Live is not an end, so asking for it is refused and does not use up the one finish: the next
    // call still succeeds.
    EXPECT_FALSE(gesture.finish(DragFinish::Live));
    EXPECT_TRUE(gesture.finish(DragFinish::Dropped));
    // The loser learns from the result that someone else ended the drag, and the first reason
    // stays.
    EXPECT_FALSE(gesture.finish(DragFinish::Ended));
    EXPECT_EQ(gesture.finished(), DragFinish::Dropped);
}

TEST(DragGestureState, OneOfManyRacingPartiesEndsIt) {
    // A race may not show in a single run, so it is repeated with a new gesture each time.
    for (int round = 0; round < 50; ++round) {
        DragGesture gesture;
        std::atomic<int> winners{0};
        std::vector<std::thread> parties;
        for (int i = 0; i < 4; ++i) {
            parties.emplace_back([&, i] {
                // Two threads ask for a drop and two for an end. Which reason wins is left open;
                // the test needs only a single winner among the four.
                if (gesture.finish(i % 2 == 0 ? DragFinish::Dropped : DragFinish::Ended))
                    winners.fetch_add(1);
            });
        }
        // All threads must be joined before the count is read, and before the gesture they refer
        // to goes out of scope.
        for (std::thread& party : parties)
            party.join();
        EXPECT_EQ(winners.load(), 1);
    }
}

TEST(DragGestureState, OverrideAndHostMarks) {
    DragGesture gesture;
    // Unset is nullopt and not an empty string, because an empty revision is a value that a
    // history source really has.
    EXPECT_EQ(gesture.expected_revision_override(), std::nullopt);
    gesture.set_expected_revision_override("rev-2");
    EXPECT_EQ(gesture.expected_revision_override(), std::optional<std::string>("rev-2"));
    EXPECT_TRUE(gesture.take_host_marks().empty());
}

TEST(ContentDragValue, FreshGestureIdsAndSharedState) {
    // Both drags are started with equal arguments, so any difference between their ids comes from
    // the gesture alone.
    const ContentDrag a = start_drag_gesture({}, {"i1"}, {{"f", "i1"}}, 1, 2, "A");
    const ContentDrag b = start_drag_gesture({}, {"i1"}, {{"f", "i1"}}, 1, 2, "A");
    // The pattern is that of a random UUID: the fixed 4 is the version digit, and the group after
    // it starts with one of the four variant digits.
    EXPECT_THAT(a.gesture_id,
                MatchesRegex("drag-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                             "[0-9a-f]{12}"));
    EXPECT_NE(a.gesture_id, b.gesture_id);
    ASSERT_TRUE(a.gesture);
    EXPECT_EQ(a.gesture->finished(), DragFinish::Live);

    // A copy holds the same gesture pointer. Ending the copy therefore ends the first drag too,
    // while the second one stays live.
    const ContentDrag copy = a;
    EXPECT_TRUE(copy.gesture->finish(DragFinish::Ended));
    EXPECT_EQ(a.gesture->finished(), DragFinish::Ended);
    EXPECT_EQ(b.gesture->finished(), DragFinish::Live);
}

TEST(DragGestureState, TheWinnerOfTheFinishReleasesTheHostMarksOnce) {
    auto records = std::make_shared<RecordedIncomingDrags>();
    const std::shared_ptr<const DragHost> host = new_host();
    const ContentDrag drag = favorites_drag({"i1"});
    // The result is dereferenced without a check, which holds because refuse is off by default.
    // This is the first begin, so the sequence is 1.
    const std::uint64_t sequence = *records->begin_incoming_native_drop(*host, "favorites", 7);
    // A mark carries all that is needed to undo it later: the host, the number, and the records
    // object that issued the number.
    drag.gesture->add_host_mark({host, sequence, records});

    // The call that wins the finish also clears the record. Code that set the state on the gesture
    // directly would have to release the marks itself.
    EXPECT_TRUE(finish_drag_gesture(drag.gesture.get(), DragFinish::Ended));
    EXPECT_EQ(records->record_of(*host), std::nullopt);
    // A later drag's record is not cleared by a second finish of the first one.
    const std::uint64_t newer = *records->begin_incoming_native_drop(*host, "favorites", 7);
    // The newer record has number 2. The second finish loses, so it changes neither the reason nor
    // that record.
    EXPECT_FALSE(finish_drag_gesture(drag.gesture.get(), DragFinish::Dropped));
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Ended);
    EXPECT_EQ(records->record_of(*host), newer);
}

TEST(DragGestureState, ReleasingAStaleMarkLeavesTheNewerRecord) {
    auto records = std::make_shared<RecordedIncomingDrags>();
    const std::shared_ptr<const DragHost> host = new_host();
    const ContentDrag old_drag = favorites_drag({"i1"});
    // The mark holds number 1. The next begin on the same host replaces the record with 2, as when
    // another drag has started before the old one lets go.
    old_drag.gesture->add_host_mark(
        {host, *records->begin_incoming_native_drop(*host, "favorites", 7), records});
    const std::uint64_t newer = *records->begin_incoming_native_drop(*host, "favorites", 7);
    // Releasing asks to clear 1, which no longer matches, so record 2 survives. The mark is still
    // used up and is not tried again.
    release_drag_host_marks(old_drag.gesture.get());
    EXPECT_EQ(records->record_of(*host), newer);
    EXPECT_TRUE(old_drag.gesture->take_host_marks().empty());
}

TEST(DragGestureState, TheLastCopyGoingReleasesTheMarksLeft) {
    auto records = std::make_shared<RecordedIncomingDrags>();
    const std::shared_ptr<const DragHost> host = new_host();
    {
        ContentDrag drag = favorites_drag({"i1"});
        drag.gesture->add_host_mark(
            {host, *records->begin_incoming_native_drop(*host, "clipboard", 3), records});
        // The clone shares the gesture, so there are now two holders, and clearing the first must
        // not release anything yet.
        const ContentDrag copy = clone_drag_payload(drag);
        drag = {};
        EXPECT_TRUE(records->record_of(*host).has_value()) << "a copy still holds the gesture";
    }
    // The clone left its scope without a finish, and the gesture released the mark as it was
    // destroyed. The records and the host are held outside that scope, so they are still there to
    // be cleared and read.
    EXPECT_EQ(records->record_of(*host), std::nullopt);
}

TEST(ContentDragValue, AClonedPayloadSharesOnlyTheGesture) {
    ContentDrag drag = start_drag_gesture({DragSource::Kind::Favorite, "rev", "f1"}, {"i1", "i2"},
                                          {{"f1", "i1"}, {"f1", "i2"}}, 5, 6, "Two");
    ContentDrag copy = clone_drag_payload(drag);
    // Ids and label belong to each copy, so changing them here must not reach the first drag.
    copy.item_ids.push_back("i3");
    copy.label = "Three";
    EXPECT_EQ(drag.item_ids, (std::vector<std::string>{"i1", "i2"}));
    EXPECT_EQ(drag.label, "Two");
    EXPECT_EQ(copy.gesture, drag.gesture);
    EXPECT_EQ(copy.gesture_id, drag.gesture_id);
    // A default drag has no gesture and counts as ended, so callers can ask for the state without
    // testing the pointer first.
    EXPECT_EQ(drag_finish_state(ContentDrag{}), DragFinish::Ended);
}

// ----- What a drop sends

TEST(DragRequests, FavoritesCarryTheirFolderTargetAndRevisionInOrder) {
    const ContentDrag drag = favorites_drag({"i1", "i2"});
    const Json request = build_drag_request(drag, drop_after("f2", "a1"), false);
    // Compared as dumped text, which also compares the order of the keys. The operationId is the
    // gesture id, so both requests built from this drag carry the same one.
    EXPECT_EQ(request.dump(),
              Json::parse(R"({"sourceKind":"favorite","sourceParentId":"f1","itemIds":["i1","i2"],)"
                          R"("targetParentId":"f2","anchorId":"a1","placement":"after",)"
                          R"("copy":false,"expectedRevision":"rev-1","operationId":")" +
                          drag.gesture_id + R"("})")
                  .dump());
    // The key order is part of the request.
    std::vector<std::string> keys;
    // The expected order is not alphabetical, so this holds only while Json keeps keys in the
    // order they were inserted.
    for (const auto& [key, value] : request.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sourceKind", "sourceParentId", "itemIds",
                                              "targetParentId", "anchorId", "placement", "copy",
                                              "expectedRevision", "operationId"}));
    // For favorites the caller's copy argument decides, in contrast to history items.
    EXPECT_TRUE(build_drag_request(drag, drop_into_folder(std::nullopt), true)["copy"]);
}

TEST(DragRequests, HistoryItemsAreAlwaysCopiedWithoutASourceFolder) {
    const ContentDrag drag = history_drag({"h1"});
    // The copy argument is false on purpose: the request below must still say true, since history
    // items are saved and not moved.
    const Json request = build_drag_request(drag, drop_into_folder(std::nullopt), false);
    EXPECT_EQ(request["sourceKind"], "history");
    EXPECT_TRUE(request["sourceParentId"].is_null());
    // A drop into the top level has no folder to name, so the target parent is null and not an
    // empty string.
    EXPECT_TRUE(request["targetParentId"].is_null());
    EXPECT_TRUE(request["anchorId"].is_null());
    EXPECT_EQ(request["placement"], "into");
    EXPECT_EQ(request["copy"], true);
    EXPECT_EQ(request["expectedRevision"], "");
}

TEST(DragRequests, TheOverrideReplacesTheRevisionOfTheSource) {
    const ContentDrag favorites = favorites_drag({"i1"});
    // The drag is const, but the override lives in the shared gesture, so it reaches all copies of
    // the drag.
    favorites.gesture->set_expected_revision_override("rev-9");
    EXPECT_EQ(build_drag_request(favorites, drop_before("f1", "a"), false)["expectedRevision"],
              "rev-9");
    const ContentDrag history = history_drag({"h1"});
    // The override also wins over a source without a revision: "rev-7" is sent in place of the
    // empty string.
    history.gesture->set_expected_revision_override("rev-7");
    EXPECT_EQ(build_drag_request(history, drop_into_folder("f1"), false)["expectedRevision"],
              "rev-7");
}

// ----- The preview

TEST(DragPreviewText, VerbLabelAndFurtherItems) {
    struct Case {
        ContentDrag drag;
        bool control;
        bool chinese;
        std::string expected;
    };
    // The suffix counts the ids after the first: three ids give "(+2)", two give "(+1)", one or
    // none gives no suffix. The control key changes the verb for favorites only; history has its
    // own verb with the key up or down.
    const std::vector<Case> cases = {
        {favorites_drag({"a", "b", "c"}, "3 favorites"), false, false, "Move · 3 favorites (+2)"},
        {favorites_drag({"a", "b", "c"}, "3 个收藏项"), false, true, "移动 · 3 个收藏项 (+2)"},
        {favorites_drag({"a", "b", "c"}, "3 favorites"), true, false, "Copy · 3 favorites (+2)"},
        {favorites_drag({"a"}, "Notes"), true, true, "复制 · Notes"},
        {history_drag({"h1"}, "Clip"), true, false, "Save favorite · Clip"},
        {history_drag({"h1", "h2"}, "Clip"), false, true, "收藏 · Clip (+1)"},
        {favorites_drag({}, "Empty"), false, false, "Move · Empty"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drag_preview_text(c.drag, c.control, c.chinese), c.expected) << c.expected;
}

// ----- The registry

class DragRoutingTest : public content_drag_test::DragWindowsTest {
protected:
    void SetUp() override {
        records_ = std::make_shared<RecordedIncomingDrags>();
        // The records object is shared with the app, so tests can read what a drag did to it and
        // switch its refusal on.
        install_incoming_drags(app_, records_);
        // The handles appear in decimal in the surface names, so 0x10 reads as 16 and 0x20 as 32.
        history_ = open(0x10, 0, 0);
        // The window's left edge at 600 is the offset that the screen rectangle test adds to its
        // horizontal edges.
        panel_ = open(0x20, 600, 0);
    }

    // Gives the entries in registry order, each as surface and handle, so one comparison covers
    // the content and the order.
    std::vector<std::string> surfaces() {
        std::vector<std::string> names;
        for (const RouteEntry& entry : drag_routing(app_).entries)
            names.push_back(entry.surface + "@" + std::to_string(entry.native_window));
        return names;
    }

    std::shared_ptr<RecordedIncomingDrags> records_;
    content_drag_test::DragWindow history_;
    content_drag_test::DragWindow panel_;
};

TEST_F(DragRoutingTest, EachWindowKeepsOneEntryForThePageItRenderedLast) {
    register_page(history_, "favorites");
    register_page(panel_, "panel");
    register_page(history_, "favorites");
    register_page(history_, "clipboard");
    // A window's new entry goes to the end and its old one is dropped. The history window rendered
    // last, so its entry follows the panel's, and of its pages only "clipboard" is left.
    EXPECT_EQ(surfaces(), (std::vector<std::string>{"panel@32", "clipboard@16"}));

    // A window whose native handle another entry holds replaces that entry.
    desktop_->natives[panel_.handle.window_id()] = 0x10;
    // Two entries go at once: the panel's own earlier one, and the clipboard entry that holds
    // handle 16.
    register_page(panel_, "panel");
    EXPECT_EQ(surfaces(), (std::vector<std::string>{"panel@16"}));
}

TEST_F(DragRoutingTest, APageWithoutNativeWindowIsRegisteredWithoutHandle) {
    // The window stays open but has no native handle any more. Its page must still be registered,
    // with 0 in place of the handle.
    desktop_->natives.erase(panel_.handle.window_id());
    register_page(panel_, "panel");
    register_page(history_, "clipboard");
    EXPECT_EQ(surfaces(), (std::vector<std::string>{"panel@0", "clipboard@16"}));
}

TEST_F(DragRoutingTest, ADragMarksTheHostsOfItsSourceWindowOnly) {
    register_page(history_, "favorites");
    register_page(panel_, "panel");
    const ContentDrag drag = favorites_drag({"i1"});
    begin_drag(history_, drag);
    // Two windows are registered, but only the page of the window where the drag began is marked.
    EXPECT_EQ(records_->begun,
              (std::vector<RecordedIncomingDrags::Begin>{{"favorites", history_.native}}));
    ASSERT_TRUE(records_->record_of(*host_));
    ASSERT_TRUE(drag_routing(app_).current_drag);
    EXPECT_EQ(drag_routing(app_).current_drag->gesture_id, drag.gesture_id);
    // The registry remembers the window that started the drag next to the drag itself.
    EXPECT_EQ(drag_routing(app_).source_window, history_.handle);
    EXPECT_EQ(live_routed_drag(app_)->gesture_id, drag.gesture_id);
}

TEST_F(DragRoutingTest, ARefusedMarkLeavesTheDragGoing) {
    register_page(history_, "favorites");
    records_->refuse = true;
    const ContentDrag drag = favorites_drag({"i1"});
    begin_drag(history_, drag);
    // The mark was tried and refused. The gesture therefore holds nothing to release, yet the drag
    // goes on and stays the current one.
    EXPECT_EQ(records_->begun.size(), 1u);
    EXPECT_TRUE(drag.gesture->take_host_marks().empty());
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Live);
    EXPECT_TRUE(drag_routing(app_).current_drag);

    install_incoming_drags(app_, std::make_shared<UnavailableIncomingDrags>());
    EXPECT_EQ(UnavailableIncomingDrags().begin_incoming_native_drop(*host_, "favorites", 1).error(),
              "Incoming drag records are not available in this process.");
}

TEST_F(DragRoutingTest, ASecondDragEndsTheFirstAndReleasesItsMarks) {
    register_page(history_, "favorites");
    const ContentDrag first = favorites_drag({"i1"});
    begin_drag(history_, first);
    const ContentDrag second = favorites_drag({"i2"});
    // The first's record is cleared before the second places its own.
    begin_drag(history_, second);
    // Starting the second drag ends the first through the shared gesture, so a window still
    // holding a copy of it sees the end.
    EXPECT_EQ(first.gesture->finished(), DragFinish::Ended);
    EXPECT_EQ(second.gesture->finished(), DragFinish::Live);
    EXPECT_TRUE(first.gesture->take_host_marks().empty());
    // The first drag's begin took number 1 and the second's took 2, so the record that is left
    // belongs to the second.
    EXPECT_EQ(records_->record_of(*host_), 2u);
    EXPECT_EQ(drag_routing(app_).current_drag->gesture_id, second.gesture_id);
}

TEST_F(DragRoutingTest, ACancelEndsALiveDragEverywhere) {
    register_page(history_, "favorites");
    const ContentDrag drag = favorites_drag({"i1"});
    begin_drag(history_, drag);
    // Gives the panel a route, although the drag started in the history window, so that the cancel
    // has something to remove in another window.
    on(panel_, [&](uikit::Window& w) {
        set_window_drag_route(drag, drop_into_folder("f1"), {{0, 0}, {10, 10}}, w);
    });
    on(history_, [&](uikit::Window& w) { cancel_content_drag(w, app_); });
    // A cancel has to undo the state in each place that holds it: the gesture, the host's record,
    // the panel's route, the UI framework's drag and the registry.
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Ended);
    EXPECT_EQ(records_->record_of(*host_), std::nullopt);
    EXPECT_FALSE(drag_exchange(app_).route(panel_.native));
    EXPECT_FALSE(app_.has_active_drag());
    EXPECT_FALSE(drag_routing(app_).current_drag);
    EXPECT_FALSE(live_routed_drag(app_));
}

TEST_F(DragRoutingTest, ACancelWithoutALiveDragOnlyForgetsIt) {
    // No registry, then no current drag: nothing.
    on(history_, [&](uikit::Window& w) { cancel_content_drag(w, app_); });
    register_page(history_, "favorites");
    // The two early cancels have no checks of their own; they must simply return, once before any
    // page is registered and once with a registry but no current drag.
    on(history_, [&](uikit::Window& w) { cancel_content_drag(w, app_); });

    const ContentDrag drag = favorites_drag({"i1"});
    begin_drag(history_, drag);
    // The gesture is already dropped when the cancel comes, so the cancel may not turn it into an
    // ended one. It only removes the drag from the registry.
    ASSERT_TRUE(finish_drag_gesture(drag.gesture.get(), DragFinish::Dropped));
    on(history_, [&](uikit::Window& w) { cancel_content_drag(w, app_); });
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Dropped);
    EXPECT_TRUE(app_.has_active_drag()) << "the UI framework's drag ends with its release";
    EXPECT_FALSE(drag_routing(app_).current_drag);
}

// ----- The route table

TEST_F(DragRoutingTest, ARouteCarriesTheElementInScreenPixels) {
    const ContentDrag drag = favorites_drag({"i1"});
    on(panel_, [&](uikit::Window& w) {
        // The rectangle is given as origin and size in fractional window units, chosen so that
        // cutting and rounding give different results.
        set_window_drag_route(drag, drop_after("f1", "a"), {{10.7f, 20.2f}, {30.5f, 5.9f}}, w);
    });
    const std::optional<WindowDropRoute> route = drag_exchange(app_).route(panel_.native);
    ASSERT_TRUE(route);
    const auto cut = [](float v) { return std::int32_t(v); };
    // The far edges are cut after origin and size are added. At a scale of 1, the right edge is
    // 10.7 + 30.5 = 41.2, cut to 41; cutting both parts first would give 40 and lose a pixel.
    EXPECT_EQ(
        route->screen_rect,
        (platform::PixelRect{600 + cut(10.7f * scale_), cut(20.2f * scale_),
                             600 + cut((10.7f + 30.5f) * scale_), cut((20.2f + 5.9f) * scale_)}));
    EXPECT_EQ(route->target, drop_after("f1", "a"));
    EXPECT_EQ(route->drag.gesture_id, drag.gesture_id);

    // A newer route of the window replaces it; removing it leaves none.
    on(panel_, [&](uikit::Window& w) {
        set_window_drag_route(drag, drop_into_folder("f2"), {{0, 0}, {1, 1}}, w);
    });
    // The table keeps one route per native window, so the newest one wins without the older being
    // removed first.
    EXPECT_EQ(drag_exchange(app_).route(panel_.native)->target, drop_into_folder("f2"));
    on(panel_, [&](uikit::Window& w) { remove_window_drag_route(w); });
    EXPECT_FALSE(drag_exchange(app_).route(panel_.native));
}

TEST_F(DragRoutingTest, NoRouteWithoutNativeWindowOrClientOrigin) {
    const ContentDrag drag = favorites_drag({"i1"});
    desktop_->natives[panel_.handle.window_id()] = 0x99;  // no window of the desktop: no origin
    on(panel_, [&](uikit::Window& w) {
        set_window_drag_route(drag, {}, {{0, 0}, {1, 1}}, w);
    });
    // The screen position cannot be worked out without the window's origin, so no route is stored
    // under the new handle.
    EXPECT_FALSE(drag_exchange(app_).route(0x99));
    desktop_->natives.erase(panel_.handle.window_id());
    on(panel_, [&](uikit::Window& w) {
        set_window_drag_route(drag, {}, {{0, 0}, {1, 1}}, w);
    });
    // A window without a handle must not leave a route under 0 either, where a lookup for another
    // such window would find it.
    EXPECT_FALSE(drag_exchange(app_).route(0));
}

// ----- The system drag

TEST_F(DragRoutingTest, TheSystemDragIsNotAvailable) {
    const ContentDrag drag = favorites_drag({"i1"});
    on(history_, [&](uikit::Window& w) {
        const auto started = start_native_item_drag(w, drag, app_);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), "Dragging items to other applications is not available.");
    });
    // The failed start leaves the slot empty and the gesture live, so the drag can go on between
    // the program's own windows.
    EXPECT_FALSE(drag_exchange(app_).carried());
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Live);
}

TEST_F(DragRoutingTest, TheSlotAnswersForItsOwnGestureOnly) {
    const ContentDrag drag = favorites_drag({"i1"});
    const ContentDrag other = favorites_drag({"i2"});
    const std::string ended = "The internal drag gesture has ended.";
    // An empty slot gives the same message as a foreign gesture, so the caller need not tell the
    // two apart.
    EXPECT_EQ(drag_exchange(app_).ensure_gesture_live(drag.gesture_id).error(), ended)
        << "empty slot";
    drag_exchange(app_).carry(drag);
    EXPECT_TRUE(drag_exchange(app_).ensure_gesture_live(drag.gesture_id));
    EXPECT_EQ(drag_exchange(app_).ensure_gesture_live(other.gesture_id).error(), ended);

    // Ending a gesture the slot does not carry changes nothing; only the matching id on the line
    // after next marks the carried drag.
    drag_exchange(app_).end_gesture(other.gesture_id);
    EXPECT_EQ(drag.gesture->system_drag_ended.load(), 0);
    drag_exchange(app_).end_gesture(drag.gesture_id);
    EXPECT_EQ(drag.gesture->system_drag_ended.load(), 2);
}

TEST_F(DragRoutingTest, NativeDropRequestsByPageAndGestureState) {
    const std::string retired = "Drag request belongs to a retired window or page.";
    const std::string ended = "The internal drag gesture has ended.";
    struct Case {
        const char* name;
        DragFinish finish;
        bool accepted;
        bool page_current;
        bool with_gesture;
        bool other_gesture;
        std::optional<std::string> error;
    };
    // A dropped gesture is accepted only together with the mark of a system drop; dropped without
    // it, it counts as ended. A request that names no gesture passes even after the drag has
    // ended, and a page that is not current is refused although its gesture is live.
    const std::vector<Case> cases = {
        {"live", DragFinish::Live, false, true, true, false, std::nullopt},
        {"accepted by a system drop", DragFinish::Dropped, true, true, true, false, std::nullopt},
        {"dropped inside the program", DragFinish::Dropped, false, true, true, false, ended},
        {"cancelled", DragFinish::Ended, false, true, true, false, ended},
        {"another gesture", DragFinish::Live, false, true, true, true, ended},
        {"no gesture", DragFinish::Ended, false, true, false, false, std::nullopt},
        {"a retired page", DragFinish::Live, false, false, true, false, retired},
    };
    for (const Case& c : cases) {
        const ContentDrag drag = favorites_drag({"i1"});
        // The slot takes a new drag in each case and replaces the one before, so no state carries
        // over.
        drag_exchange(app_).carry(drag);
        // Live is skipped because finish refuses it; the gesture already starts in that state.
        if (c.finish != DragFinish::Live)
            drag.gesture->finish(c.finish);
        if (c.accepted)
            drag.gesture->system_drop_accepted.store(1);
        NativeDropGestureCheck request;
        request.page_current = c.page_current;
        // The foreign id comes from a drag that is thrown away at once. It has the right form but
        // is not the one in the slot.
        if (c.with_gesture)
            request.gesture_id = c.other_gesture ? favorites_drag({}).gesture_id : drag.gesture_id;
        const auto checked = check_native_drop_request(drag_exchange(app_), request);
        if (c.error) {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error(), *c.error) << c.name;
        } else {
            EXPECT_TRUE(checked) << c.name;
        }
    }
}

}  // namespace
}  // namespace qm::content_drag_routing_test
