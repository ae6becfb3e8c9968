// Drags of history rows: a press on a row and a move past the drag threshold start a drag of the
// row (or of the selection it belongs to) with the History source, made current in the routing
// registry; a release without moving stays a click; Escape ends the drag; every render registers
// the list's page as "clipboard". The list runs offscreen on a bare host; the favorites drag
// revision is read by the test's own reader.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "tests/support/blank_host.h"
#include "tests/ui/history/history_test_support.h"
#include "ui/app/window_hosts/core_history_window_host.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/history/history_list_view.h"
#include "ui/history/history_row_drag.h"

namespace qm {
namespace {

using history_test::GeneratedHistorySource;
using history_test::HistoryListWindowTest;

// Records the row clicks the list hands to its window.
class RecordingActions final : public HistoryListActions {
public:
    Expected<void, std::string> run_row_action(HoverActionKind, const HistoryRowRef&) override {
        return {};
    }
    Expected<void, std::string> run_row_click(const std::string& id, int, std::int32_t) override {
        clicks.push_back(id);
        return {};
    }
    Expected<void, std::string> run_entry_action(const HistoryRowRef&, bool,
                                                 const RowEntryRequest&) override {
        return {};
    }
    Expected<void, std::string> open_row_menu(const HistoryRowRef&, uikit::Point) override {
        return {};
    }
    Expected<void, std::string> open_list_area_menu(uikit::Point) override { return {}; }

    std::vector<std::string> clicks;
};

class HistoryRowDragTest : public HistoryListWindowTest {
protected:
    void open_drag_list(DragRevisionReader reader) {
        HistoryListConfig config = make_config(source);
        config.actions = actions;
        operations = core_history_window_operations(host);
        config.drag_host = operations;
        config.drag_revision_reader = std::move(reader);
        open_list(std::move(config));
    }
    void open_drag_list() {
        open_drag_list([](const DragHost&) -> Expected<std::string, std::string> {
            return std::string("rev-7");
        });
    }
    uikit::Point centre_of(const std::string& id) {
        const auto e = element(id);
        EXPECT_TRUE(e.has_value()) << id;
        if (!e)
            return {};
        return {e->bounds.origin.x + e->bounds.size.width / 2,
                e->bounds.origin.y + e->bounds.size.height / 2};
    }
    std::string row_id(std::size_t index) { return view().rows()[index].item.id; }
    uikit::Point row_centre(std::size_t index) { return centre_of("history-row-" + row_id(index)); }

    void down(uikit::Point p) {
        send(uikit::MouseMoveEvent{p, std::nullopt, {}});
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false});
    }
    void drag_to(uikit::Point p) { send(uikit::MouseMoveEvent{p, uikit::MouseButton::Left, {}}); }
    void up(uikit::Point p) { send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1}); }

    Routing& routing() { return drag_routing(app_); }

    HostCore host = test::blank_host_core(0);
    std::shared_ptr<const HistoryWindowOperations> operations;
    std::shared_ptr<GeneratedHistorySource> source = std::make_shared<GeneratedHistorySource>(12);
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
};

TEST_F(HistoryRowDragTest, EveryRenderRegistersTheListAsTheClipboardPage) {
    open_drag_list();
    ASSERT_EQ(routing().entries.size(), 1u);
    EXPECT_EQ(routing().entries[0].surface, "clipboard");
    EXPECT_EQ(routing().entries[0].window, window_.any());
    EXPECT_EQ(routing().entries[0].host, operations->drag_host());
    // Another frame keeps the one entry of the window.
    draw();
    EXPECT_EQ(routing().entries.size(), 1u);
}

TEST_F(HistoryRowDragTest, AListWithoutHostTakesNoPartInDrags) {
    open_list(source);
    EXPECT_EQ(find_drag_routing(app_), nullptr);
    const uikit::Point at = row_centre(1);
    down(at);
    drag_to({at.x + 20, at.y + 20});
    EXPECT_FALSE(app_.has_active_drag());
    up({at.x + 20, at.y + 20});
}

TEST_F(HistoryRowDragTest, APressAndAMovePastTheThresholdDragTheRowWithTheHistorySource) {
    open_drag_list();
    const std::string id = row_id(2);
    const uikit::Point at = row_centre(2);
    down(at);
    // Below the threshold nothing starts.
    drag_to({at.x + 1, at.y + 1});
    EXPECT_FALSE(app_.has_active_drag());
    EXPECT_FALSE(routing().current_drag.has_value());
    drag_to({at.x + 10, at.y});
    ASSERT_TRUE(app_.has_active_drag());
    ASSERT_TRUE(routing().current_drag.has_value());
    const ContentDrag& drag = *routing().current_drag;
    EXPECT_EQ(drag.item_ids, std::vector<std::string>{id});
    EXPECT_TRUE(drag.item_paths.empty());
    EXPECT_EQ(drag.source, (DragSource{DragSource::Kind::History, "", std::nullopt}));
    EXPECT_TRUE(drag.gesture_id.starts_with("drag-"));
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Live);
    EXPECT_EQ(drag.label, view().rows()[2].preview_text.substr(0, kHistoryDragLabelChars));
    EXPECT_EQ(routing().source_window, window_.any());
    // The UI framework's drag carries the same gesture.
    const ContentDrag* carried = app_.active_drag()->payload<ContentDrag>();
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->gesture, drag.gesture);
    // The favorites drag revision arrives as the gesture's override.
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return drag.gesture->expected_revision_override().has_value(); }));
    EXPECT_EQ(drag.gesture->expected_revision_override(), "rev-7");
    // The release ends the UI framework's drag and is no click.
    up({at.x + 10, at.y});
    EXPECT_FALSE(app_.has_active_drag());
    EXPECT_TRUE(actions->clicks.empty());
    // The next plain click is one again.
    click(row_centre(0));
    EXPECT_EQ(actions->clicks, std::vector<std::string>{row_id(0)});
}

TEST_F(HistoryRowDragTest, APressOnASelectedRowDragsTheSelectionInListOrder) {
    open_drag_list();
    const std::vector<std::string> ids{row_id(1), row_id(3), row_id(4)};
    with_view([&](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
        v.list.selection.selected_ids = {ids[2], ids[0], ids[1]};
    });
    draw();
    const uikit::Point at = row_centre(3);
    down(at);
    drag_to({at.x, at.y + 12});
    ASSERT_TRUE(routing().current_drag.has_value());
    EXPECT_EQ(routing().current_drag->item_ids, ids);
    EXPECT_EQ(routing().current_drag->label, "3 clips");
    up({at.x, at.y + 12});

    // A row outside the selection drags alone.
    const uikit::Point other = row_centre(5);
    down(other);
    drag_to({other.x + 8, other.y});
    ASSERT_TRUE(routing().current_drag.has_value());
    EXPECT_EQ(routing().current_drag->item_ids, std::vector<std::string>{row_id(5)});
    up({other.x + 8, other.y});
}

TEST_F(HistoryRowDragTest, AReleaseWithoutMovingIsAClick) {
    open_drag_list();
    click(row_centre(1));
    EXPECT_EQ(actions->clicks, std::vector<std::string>{row_id(1)});
    EXPECT_FALSE(app_.has_active_drag());
    EXPECT_FALSE(routing().current_drag.has_value());
}

TEST_F(HistoryRowDragTest, EscapeEndsTheDragAndItsReleaseIsNoClick) {
    open_drag_list();
    const uikit::Point at = row_centre(0);
    down(at);
    drag_to({at.x + 10, at.y});
    ASSERT_TRUE(routing().current_drag.has_value());
    const ContentDrag drag = *routing().current_drag;
    press("escape");
    EXPECT_FALSE(app_.has_active_drag());
    // The window's next tick finishes the gesture the UI framework no longer carries.
    poll_system_drag_pointer(app_);
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Ended);
    up({at.x + 10, at.y});
    EXPECT_TRUE(actions->clicks.empty());
}

TEST_F(HistoryRowDragTest, CancellingTheRoutedDragEndsItsGestureAtOnce) {
    open_drag_list();
    const uikit::Point at = row_centre(0);
    down(at);
    drag_to({at.x + 10, at.y});
    ASSERT_TRUE(routing().current_drag.has_value());
    const ContentDrag drag = *routing().current_drag;
    (void)window_.any().update(
        app_, [](uikit::Window& w, uikit::App& app) { cancel_content_drag(w, app); });
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Ended);
    EXPECT_FALSE(app_.has_active_drag());
    EXPECT_FALSE(live_routed_drag(app_).has_value());
}

TEST_F(HistoryRowDragTest, AFailedRevisionReadBecomesTheNoticeAndTheDragGoesOn) {
    open_drag_list([](const DragHost&) -> Expected<std::string, std::string> {
        return std::unexpected(std::string("The favorites are not available."));
    });
    const uikit::Point at = row_centre(0);
    down(at);
    drag_to({at.x + 10, at.y});
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().notice_text.has_value(); }));
    EXPECT_EQ(view().notice_text, "The favorites are not available.");
    ASSERT_TRUE(routing().current_drag.has_value());
    EXPECT_EQ(drag_finish_state(*routing().current_drag), DragFinish::Live);
    EXPECT_FALSE(routing().current_drag->gesture->expected_revision_override().has_value());
    up({at.x + 10, at.y});
}

// The system drag as the test sees it: every start it was asked for, answered with `answer`.
class RecordingSystemDrags final : public SystemItemDrags {
public:
    Expected<SystemDragStart, std::string> start_native_item_drag(
        uikit::Window&, const ContentDrag& drag) const override {
        started.push_back(drag.gesture_id);
        return answer;
    }
    mutable std::vector<std::string> started;
    Expected<SystemDragStart, std::string> answer = SystemDragStart::Started;
};

class HistoryRowHandOffTest : public HistoryRowDragTest {
protected:
    void SetUp() override {
        HistoryRowDragTest::SetUp();
        install_system_item_drags(app_, drags);
        open_drag_list();
        set_attached(true);
    }
    void set_attached(bool attached) {
        with_view([&](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
            v.native_interactions_attached = attached;
        });
    }
    // Starts a drag of row 0 and answers its gesture id.
    std::string start_drag() {
        const uikit::Point at = row_centre(0);
        down(at);
        drag_to({at.x + 10, at.y});
        EXPECT_TRUE(routing().current_drag.has_value());
        return routing().current_drag ? routing().current_drag->gesture_id : std::string();
    }
    std::shared_ptr<RecordingSystemDrags> drags = std::make_shared<RecordingSystemDrags>();
};

TEST_F(HistoryRowHandOffTest, LeavingTheWindowHandsTheDragToTheSystemOncePerDrag) {
    const std::string gesture = start_drag();
    const uikit::Point inside = row_centre(1);
    drag_to(inside);
    EXPECT_TRUE(drags->started.empty());
    drag_to({-5, inside.y});
    drag_to({-40, inside.y});
    ASSERT_EQ(drags->started, std::vector<std::string>{gesture});
    EXPECT_TRUE(view().native_drag_started);
    // Back in and out again: still the one system drag.
    drag_to(inside);
    drag_to({inside.x, -3});
    EXPECT_EQ(drags->started.size(), 1u);
    // While the rows are out, a press on a row is no click.
    up({inside.x, -3});
    click(row_centre(2));
    EXPECT_TRUE(actions->clicks.empty());
    // Once the gesture ended the list gives the drag up with how it ended, and the next drag
    // may leave again.
    poll_system_drag_pointer(app_);
    std::optional<DragFinish> ended;
    with_view([&](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
        ended = v.take_ended_row_drag();
    });
    EXPECT_EQ(ended, DragFinish::Ended);
    EXPECT_FALSE(view().native_drag_started);
    const std::string second = start_drag();
    drag_to({-5, inside.y});
    EXPECT_EQ(drags->started, (std::vector<std::string>{gesture, second}));
    up({-5, inside.y});
}

TEST_F(HistoryRowHandOffTest, ADragStartedBeforeTheWindowSawTheLastOneEndIsHandedOverToo) {
    const std::string first = start_drag();
    drag_to({-5, 10});
    up({-5, 10});
    // The desktop's drag returned and its state was cleaned up, but the window has not yet
    // polled the drag's end when the next row is pressed and dragged out.
    poll_system_drag_pointer(app_);
    const std::string second = start_drag();
    drag_to({-5, 10});
    EXPECT_EQ(drags->started, (std::vector<std::string>{first, second}));
    EXPECT_TRUE(view().native_drag_started);
    up({-5, 10});
}

TEST_F(HistoryRowHandOffTest, NoHandOverWithoutInteractionsOrForAnEndedGesture) {
    set_attached(false);
    start_drag();
    drag_to({-5, 10});
    EXPECT_TRUE(drags->started.empty());
    up({-5, 10});
    // A gesture that ended (Escape) is never handed over.
    set_attached(true);
    const uikit::Point at = row_centre(0);
    down(at);
    drag_to({at.x + 10, at.y});
    press("escape");
    drag_to({-5, at.y});
    EXPECT_TRUE(drags->started.empty());
    up({-5, at.y});
    // A drag that is still live tells the list nothing to take out.
    start_drag();
    with_view([&](HistoryListView& v, uikit::Window&, uikit::Context<HistoryListView>&) {
        EXPECT_EQ(v.take_ended_row_drag(), std::nullopt);
    });
}

TEST_F(HistoryRowHandOffTest, AFailedStartIsTheNoticeAndTheNextMoveOutTriesAgain) {
    drags->answer = std::unexpected(std::string("Dragged file no longer exists: /gone"));
    start_drag();
    drag_to({-5, 10});
    EXPECT_EQ(view().notice_text, "Dragged file no longer exists: /gone");
    EXPECT_FALSE(view().native_drag_started);
    drags->answer = SystemDragStart::Started;
    drag_to({-9, 10});
    EXPECT_EQ(drags->started.size(), 2u);
    EXPECT_TRUE(view().native_drag_started);
    up({-9, 10});
}

TEST_F(HistoryRowHandOffTest, ADesktopWithoutSystemDragsKeepsTheDragInsideQuietly) {
    install_system_item_drags(app_, std::make_shared<UnavailableSystemItemDrags>());
    start_drag();
    drag_to({-5, 10});
    EXPECT_FALSE(view().notice_text.has_value());
    EXPECT_FALSE(view().native_drag_started);
    EXPECT_EQ(drag_finish_state(*routing().current_drag), DragFinish::Live);
    up({-5, 10});
}

TEST(HistoryDragIds, APressedRowOutsideTheSelectionDragsAlone) {
    const std::vector<std::string> list{"a", "b", "c", "d"};
    struct Case {
        std::vector<std::string> selected;
        std::string pressed;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {{}, "b", {"b"}},
        {{"c", "a"}, "b", {"b"}},
        {{"d", "b", "a"}, "b", {"a", "b", "d"}},
        // A selected id no longer loaded is left out.
        {{"b", "gone"}, "b", {"b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(history_drag_ids(list, c.selected, c.pressed), c.expected) << c.pressed;
}

TEST(HistoryDragLabel, OneRowShowsItsFirstLineCutAndSeveralTheirCount) {
    HistoryRow row;
    row.item.kind = "Text";
    row.preview_text = "\n   \n  first line  \nsecond";
    std::vector<const HistoryRow*> one{&row};
    EXPECT_EQ(history_drag_label(one, false), "first line");
    row.preview_text = std::string(50, 'x');
    EXPECT_EQ(history_drag_label(one, false), std::string(kHistoryDragLabelChars, 'x') + "…");
    // Cut by characters, never inside one.
    std::string wide;
    for (int i = 0; i < 45; ++i)
        wide += "字";
    row.preview_text = wide;
    std::string expected;
    for (std::size_t i = 0; i < kHistoryDragLabelChars; ++i)
        expected += "字";
    EXPECT_EQ(history_drag_label(one, true), expected + "…");
    row.preview_text = " \n ";
    EXPECT_EQ(history_drag_label(one, false), "Text");
    std::vector<const HistoryRow*> two{&row, &row};
    EXPECT_EQ(history_drag_label(two, false), "2 clips");
    EXPECT_EQ(history_drag_label(two, true), "2 条记录");
}

TEST(HistoryRowDragTrackerTest, OnlyALeftPressStillHeldStartsADragOnce) {
    HistoryRowDragTracker tracker;
    const HistoryDragPress row{1, "r1", 3};
    tracker.press(uikit::MouseDownEvent{uikit::MouseButton::Right, {10, 10}, {}, 1, false}, row);
    EXPECT_FALSE(tracker.armed());
    tracker.press(uikit::MouseDownEvent{uikit::MouseButton::Left, {10, 10}, {}, 1, false}, row);
    ASSERT_TRUE(tracker.armed());
    // A move without the left button disarms it.
    EXPECT_FALSE(tracker.move(uikit::MouseMoveEvent{{30, 10}, std::nullopt, {}}));
    EXPECT_FALSE(tracker.armed());
    EXPECT_FALSE(tracker.release());

    tracker.press(uikit::MouseDownEvent{uikit::MouseButton::Left, {10, 10}, {}, 1, false}, row);
    EXPECT_FALSE(tracker.move(uikit::MouseMoveEvent{{11, 11}, uikit::MouseButton::Left, {}}));
    const auto start = tracker.move(uikit::MouseMoveEvent{{10, 14}, uikit::MouseButton::Left, {}});
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->press, row);
    EXPECT_FALSE(tracker.move(uikit::MouseMoveEvent{{10, 30}, uikit::MouseButton::Left, {}}));
    EXPECT_TRUE(tracker.dragging());
    EXPECT_TRUE(tracker.release());
    EXPECT_FALSE(tracker.release());
}

}  // namespace
}  // namespace qm
