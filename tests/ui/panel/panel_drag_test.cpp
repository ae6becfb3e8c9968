// The panel's drag handling and drops, over a host with a real favorites store: the timing of
// spring-loaded folders and the edge-scroll steps; the drag start and Escape; what the end keeps
// after a drop and puts back after a cancel; the drop commit through the core's drag
// transaction with the revision the page read (a conflict moves nothing and reloads); the
// guards that end a drag without a write; the reply of a panel hidden meanwhile; the undo of the
// last drop, once; and the accepted-write tickets held while the write runs.

#include "ui/panel/panel_drag.h"

#include "core/host/host_favorites_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/drop/accepted_drop_writes.h"
#include "core/host/host_handle.h"
#include "tests/ui/panel/panel_drag_fixture.h"
#include "ui/panel/panel_native_events.h"

namespace qm::panel_drag_test {
namespace {

using namespace panel_drag_fixture;

using namespace std::chrono_literals;
using Target = PanelDropTarget;
constexpr DropPlacement kInto = DropPlacement::Into;
const PanelClock::time_point kT0{std::chrono::seconds(1000)};

class PanelDrag : public PanelDragFixture {
protected:
    void SetUp() override {
        PanelDragFixture::SetUp();
        inbox_ = make_folder("Inbox");
        note_ = add_text(inbox_, "welcome note");
        archive_ = make_folder("Archive");
        load_tree();
        panel().page.favorite_id = inbox_;
        panel().page.navigation_path = {inbox_};
        panel().page.page = Json{{"currentFavorId", inbox_}};
    }

    void end(PanelClock::time_point now = PanelClock::now()) {
        with_window([&](uikit::Window& w) { end_panel_drag(panel(), w, app_, handlers_, now); });
    }
    void begin(const ContentDrag& drag) {
        with_window([&](uikit::Window& w) { begin_panel_drag(panel(), drag, w, handlers_); });
    }
    void commit(const ContentDrag& drag, std::optional<Target> target, bool copy = false) {
        with_window([&](uikit::Window& w) {
            commit_panel_drop(panel(), drag, std::move(target), copy, w, app_, handlers_);
        });
    }
    // Waits for the drop's reply to come back.
    bool settle() {
        return app_.foreground().run_until([&] { return !panel().command.in_flight; });
    }
    // The note dragged out of the inbox into the archive, as the page shows it now.
    ContentDrag note_drag() { return favorites_drag({note_}, inbox_); }
    Target into_archive() const { return Target{archive_, std::nullopt, kInto}; }

    std::string inbox_;
    std::string note_;
    std::string archive_;
};

// ----- Timing

TEST_F(PanelDrag, ASpringLoadedFolderOpensAfterTheRestOnTheSameFolderAndMode) {
    constexpr uikit::Point kOnRow{50, 12};
    const uikit::Bounds row{{0, 0}, {100, 24}};
    set_panel_hover_open(panel(), "F", "R", "F", PanelHoverOpenMode::Expand, row, kT0);
    // The same folder in the same mode keeps the timer; the bounds follow.
    const uikit::Bounds moved{{0, 2}, {100, 24}};
    set_panel_hover_open(panel(), "F", "R", "F", PanelHoverOpenMode::Expand, moved, kT0 + 400ms);
    EXPECT_EQ(take_due_panel_hover_open(panel(), kOnRow, kT0 + 649ms), std::nullopt);
    const std::optional<PanelHoverOpen> due =
        take_due_panel_hover_open(panel(), kOnRow, kT0 + 650ms);
    ASSERT_TRUE(due.has_value());
    EXPECT_EQ(due->folder_id, "F");
    EXPECT_EQ(due->bounds, moved);
    EXPECT_EQ(due->started, kT0);
    // Taken: it does not fire again.
    EXPECT_EQ(take_due_panel_hover_open(panel(), kOnRow, kT0 + 2s), std::nullopt);

    // Another folder, or the same folder in another mode, restarts the timer.
    set_panel_hover_open(panel(), "F", "R", "F", PanelHoverOpenMode::Expand, row, kT0);
    set_panel_hover_open(panel(), "G", "R", "G", PanelHoverOpenMode::Expand, row, kT0 + 400ms);
    EXPECT_EQ(take_due_panel_hover_open(panel(), kOnRow, kT0 + 1049ms), std::nullopt);
    set_panel_hover_open(panel(), "G", "R", "G", PanelHoverOpenMode::Open, row, kT0 + 500ms);
    EXPECT_EQ(take_due_panel_hover_open(panel(), kOnRow, kT0 + 1149ms), std::nullopt);
    ASSERT_TRUE(take_due_panel_hover_open(panel(), kOnRow, kT0 + 1150ms).has_value());
}

TEST_F(PanelDrag, APointerThatLeftTheFolderCancelsItsSpringLoadedOpen) {
    const uikit::Bounds tile{{10, 40}, {100, 30}};
    struct Case {
        uikit::Point pointer;
        bool stays;
    };
    // The edges count as inside; a pixel beyond any of them is outside.
    for (const Case c :
         {Case{{10, 40}, true}, Case{{110, 70}, true}, Case{{60, 55}, true}, Case{{9, 55}, false},
          Case{{111, 55}, false}, Case{{60, 39}, false}, Case{{60, 71}, false}}) {
        SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y);
        set_panel_hover_open(panel(), "F", "R", "F", PanelHoverOpenMode::Open, tile, kT0);
        // Before the delay the pending open stays only while the pointer is on the tile ...
        EXPECT_EQ(take_due_panel_hover_open(panel(), c.pointer, kT0 + 100ms), std::nullopt);
        EXPECT_EQ(panel().drag.hover_open.has_value(), c.stays);
        // ... and a cancelled one does not fire once the pointer is back after the delay.
        EXPECT_EQ(take_due_panel_hover_open(panel(), {60, 55}, kT0 + 700ms).has_value(), c.stays);
        panel().drag.hover_open.reset();
    }
}

TEST_F(PanelDrag, TheEdgeScrollMovesBySpeedTimesTheCappedElapsedTime) {
    panel().drag.auto_scroll =
        PanelAutoScroll{PanelScrollList::Items, {{0, 0}, {100, 300}}, -420, kT0};
    std::optional<float> delta = step_panel_auto_scroll(panel(), {10, 5}, kT0 + 50ms);
    ASSERT_TRUE(delta.has_value());
    EXPECT_NEAR(*delta, -21, 0.001);
    // A long frame moves at most a tenth of a second's worth.
    delta = step_panel_auto_scroll(panel(), {10, 5}, kT0 + 1050ms);
    ASSERT_TRUE(delta.has_value());
    EXPECT_NEAR(*delta, -42, 0.001);
    // The pointer left the list: the scroll stops.
    EXPECT_EQ(step_panel_auto_scroll(panel(), {10, 305}, kT0 + 1100ms), std::nullopt);
    EXPECT_FALSE(panel().drag.auto_scroll.has_value());
}

TEST(PanelDropPicks, EachElementTakesOnlyItsOwnTarget) {
    const std::optional<Target> into_f = Target{"F", std::nullopt, kInto};
    const std::optional<Target> before_t = Target{"F", "t", DropPlacement::Before};
    const std::optional<Target> into_shown = Target{"shown", std::nullopt, kInto};
    EXPECT_EQ(panel_tile_drop_target(before_t, "t"), before_t);
    EXPECT_EQ(panel_tile_drop_target(into_f, "F"), into_f);
    EXPECT_EQ(panel_tile_drop_target(before_t, "F"), std::nullopt);
    EXPECT_EQ(panel_tile_drop_target(into_shown, "t"), std::nullopt);
    EXPECT_EQ(panel_background_drop_target(into_shown, "shown"), into_shown);
    EXPECT_EQ(panel_background_drop_target(before_t, "F"), std::nullopt);
    EXPECT_EQ(panel_background_drop_target(std::nullopt, "shown"), std::nullopt);
    EXPECT_EQ(panel_back_drop_target(into_f, std::string("F")), into_f);
    EXPECT_EQ(panel_back_drop_target(into_f, std::nullopt), std::nullopt);
    const std::optional<Target> into_top = Target{std::nullopt, std::nullopt, kInto};
    EXPECT_EQ(panel_back_drop_target(into_top, std::nullopt), into_top);
}

TEST(PanelUndoRecord, PairsTheUndoIdWithTheReplysRevisionText) {
    EXPECT_EQ(make_undo_record("u1", Json{{"revision", "r9"}}), (PanelUndoRecord{"u1", "r9"}));
    EXPECT_EQ(make_undo_record("u1", Json{{"revision", 9}}), (PanelUndoRecord{"u1", ""}));
    EXPECT_EQ(make_undo_record("u1", Json::object()), (PanelUndoRecord{"u1", ""}));
}

// ----- The handling

TEST_F(PanelDrag, ADragStartTakesOnlyPayloadsOfThePageShownNow) {
    const ContentDrag stale = note_drag();
    ++panel().presentation.load_generation;  // the page reloaded since the press
    bool taken = true;
    with_window([&](uikit::Window& w) {
        taken = begin_panel_item_drag(panel(), stale, w, app_, handlers_);
    });
    EXPECT_FALSE(taken);
    EXPECT_EQ(drag_finish_state(stale), DragFinish::Ended);
    EXPECT_FALSE(panel().drag.handling);

    const ContentDrag fresh = note_drag();
    with_window([&](uikit::Window& w) {
        taken = begin_panel_item_drag(panel(), fresh, w, app_, handlers_);
    });
    EXPECT_TRUE(taken);
    EXPECT_TRUE(panel().drag.handling);
    EXPECT_EQ(panel().drag.own_gesture_id, fresh.gesture_id);
    const std::optional<ContentDrag> routed = live_routed_drag(app_);
    ASSERT_TRUE(routed.has_value());
    EXPECT_EQ(routed->gesture_id, fresh.gesture_id);
}

TEST_F(PanelDrag, NoHandlingBeginsWhileADialogIsOpenOrACommandRuns) {
    dialog_open_ = true;
    begin(note_drag());
    EXPECT_FALSE(panel().drag.handling);
    dialog_open_ = false;
    panel().command.in_flight = true;
    begin(note_drag());
    EXPECT_FALSE(panel().drag.handling);
    EXPECT_TRUE(overlay_reports_.empty());
}

TEST_F(PanelDrag, EscapeCancelsADragNotHandedToTheSystem) {
    const ContentDrag drag = note_drag();
    begin(drag);
    panel().drag.system_drag_out = true;
    bool used = true;
    with_window(
        [&](uikit::Window& w) { used = cancel_panel_drag_on_escape(panel(), w, app_, handlers_); });
    EXPECT_FALSE(used);
    panel().drag.system_drag_out = false;
    with_window(
        [&](uikit::Window& w) { used = cancel_panel_drag_on_escape(panel(), w, app_, handlers_); });
    EXPECT_TRUE(used);
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Ended);
    EXPECT_FALSE(panel().drag.handling);
}

TEST_F(PanelDrag, ACancelPutsBackTheViewAndTheExpansionTheDragChanged) {
    const ContentDrag drag = note_drag();
    begin(drag);
    panel().page.expanded_folders = {"x"};
    panel().selection.selected = {note_};
    panel().selection.cursor = 0;
    panel().page.search_text = "wel";
    // A spring-loaded folder opened the archive: the origin and the expansion were kept first.
    save_panel_drag_origin(panel(), PanelListScroll{3, 12.5f});
    save_panel_drag_expansion(panel());
    panel().page.favorite_id = archive_;
    panel().page.folder_id = "deeper";
    panel().page.navigation_path = {archive_, "deeper"};
    panel().page.search_text.clear();
    panel().page.expanded_folders = {"x", archive_};
    save_panel_drag_origin(panel(), PanelListScroll{0, 0});  // a second open keeps the first
    panel().drag.shown_target = into_archive();

    end(kT0);
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Ended);
    EXPECT_FALSE(panel().drag.handling);
    EXPECT_EQ(panel().drag.shown_target, std::nullopt);
    EXPECT_EQ(panel().page.favorite_id, inbox_);
    EXPECT_EQ(panel().page.folder_id, std::nullopt);
    EXPECT_EQ(panel().page.navigation_path, std::vector<std::string>{inbox_});
    EXPECT_EQ(panel().page.search_text, "wel");
    EXPECT_EQ(panel().pending_search_text, "wel");
    EXPECT_EQ(panel().page.expanded_folders, std::set<std::string>{"x"});
    ASSERT_TRUE(kept_context_.has_value());
    EXPECT_EQ(kept_context_->selected, std::set<std::string>{note_});
    EXPECT_EQ(kept_context_->scroll, (PanelListScroll{3, 12.5f}));
    EXPECT_EQ(reloads_, 1);
    EXPECT_FALSE(panel().drag.origin.has_value());
    EXPECT_EQ(panel().click_suppression_deadline, kT0 + 300ms);
    EXPECT_EQ(overlay_reports_.back(), false);

    // A second end changes nothing more.
    end(kT0 + 1s);
    EXPECT_EQ(reloads_, 1);
    EXPECT_EQ(panel().click_suppression_deadline, kT0 + 300ms);
}

TEST_F(PanelDrag, LeavingThePanelClearsTheTargetsAndKeepsTheDragInsideWithoutASystemDrag) {
    const ContentDrag drag = note_drag();
    with_window(
        [&](uikit::Window& w) { (void)begin_panel_item_drag(panel(), drag, w, app_, handlers_); });
    const uikit::Bounds root{{0, 0}, {150, 80}};
    const auto leave = [&](uikit::Point at) {
        panel().drag.shown_target = into_archive();
        panel().drag.last_hover_target = into_archive();
        set_panel_hover_open(panel(), archive_, archive_, archive_, PanelHoverOpenMode::Open, root,
                             kT0);
        with_window([&](uikit::Window& w) {
            hand_off_panel_drag(
                panel(),
                uikit::DragMoveEvent<ContentDrag>{
                    uikit::MouseMoveEvent{at, uikit::MouseButton::Left, {}}, root, drag},
                w, app_);
        });
    };
    // Inside the root element: the targets stay.
    leave({20, 20});
    EXPECT_EQ(panel().drag.shown_target, into_archive());
    // Beside it, still in the window: cleared.
    leave({180, 20});
    EXPECT_EQ(panel().drag.shown_target, std::nullopt);
    EXPECT_EQ(panel().drag.last_hover_target, std::nullopt);
    EXPECT_FALSE(panel().drag.hover_open.has_value());
    // Out of the window: this desktop has no drags to other applications; the drag goes on
    // inside the program without a notice.
    leave({-5, 20});
    EXPECT_EQ(panel().drag.shown_target, std::nullopt);
    EXPECT_FALSE(panel().drag.system_drag_out);
    EXPECT_EQ(panel().notice, std::nullopt);
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Live);
}

// ----- Drops

TEST_F(PanelDrag, ADropMovesTheItemsAndShowsTheReceivingFolderWithThemSelected) {
    const ContentDrag drag = note_drag();
    owner_ = inbox_;  // both folders are top-level favorites of their own
    panel().drag.target_path = std::vector<std::string>{archive_};
    commit(drag, into_archive());
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Dropped);
    EXPECT_TRUE(panel().command.in_flight);
    EXPECT_FALSE(panel().drag.handling);
    ASSERT_TRUE(settle());

    EXPECT_EQ(holders_of(note_), std::vector<std::string>{archive_});
    EXPECT_EQ(panel().notice, std::nullopt);
    EXPECT_EQ(panel().page.pending_selection, std::vector<std::string>{note_});
    ASSERT_TRUE(panel().drag.undo.has_value());
    EXPECT_FALSE(panel().drag.undo->undo_id.empty());
    EXPECT_FALSE(panel().drag.undo->revision.empty());
    EXPECT_EQ(panel().page.favorite_id, archive_);
    EXPECT_EQ(panel().page.folder_id, std::nullopt);  // the folder is the favorite itself
    EXPECT_EQ(panel().page.navigation_path, std::vector<std::string>{archive_});
    EXPECT_EQ(reloads_, 1);
}

TEST_F(PanelDrag, TheRequestCarriesTheRevisionThePageReadAndAConflictMovesNothing) {
    // Another window changed the favorites after the page read its tree.
    (void)make_folder("Elsewhere");
    const ContentDrag drag = note_drag();
    panel().page.search_text = "kept";
    commit(drag, into_archive());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(panel().notice.has_value());
    // The message in the UI language, without the machine code the failure carries.
    EXPECT_EQ(*panel().notice,
              "The favorites were changed in another window; refresh and try again.");
    EXPECT_EQ(holders_of(note_), std::vector<std::string>{inbox_});
    EXPECT_EQ(reloads_, 1);
    // Nothing navigates and nothing can be undone.
    EXPECT_EQ(panel().page.favorite_id, inbox_);
    EXPECT_EQ(panel().page.search_text, "kept");
    EXPECT_FALSE(panel().drag.undo.has_value());
    // The conflict is the write's failure, kept for the exit to report.
    const auto writes = accepted_drop_writes().writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back()->outcome().state, AcceptedWriteOutcome::State::Failed);
    accepted_drop_writes().remove(writes);
}

TEST_F(PanelDrag, GuardsEndTheDragWithoutAWrite) {
    struct Case {
        const char* name;
        std::function<void(PanelDrag&)> arrange;
        std::optional<Target> target;
    };
    const Target into{archive_, std::nullopt, kInto};
    const std::vector<Case> cases = {
        {"a command in flight", [](PanelDrag& t) { t.panel().command.in_flight = true; }, into},
        {"the page loading", [](PanelDrag& t) { t.panel().page.page_loading = true; }, into},
        {"the panel hidden",
         [](PanelDrag& t) { t.store_host_.panel->lock()->window_visible = false; }, into},
        {"no target handed over", [](PanelDrag&) {}, std::nullopt},
        {"a refused target (into the note)", [](PanelDrag&) {}, Target{note_, std::nullopt, kInto}},
    };
    for (const Case& c : cases) {
        present();
        panel().command.in_flight = false;
        panel().page.page_loading = false;
        const ContentDrag drag = note_drag();
        begin(drag);
        c.arrange(*this);
        const bool was_in_flight = panel().command.in_flight;
        commit(drag, c.target);
        EXPECT_EQ(drag_finish_state(drag), DragFinish::Ended) << c.name;
        EXPECT_FALSE(panel().drag.handling) << c.name;
        EXPECT_EQ(panel().command.in_flight, was_in_flight) << c.name;
    }
    EXPECT_EQ(holders_of(note_), std::vector<std::string>{inbox_});
    EXPECT_TRUE(accepted_drop_writes().writes().empty());
}

TEST_F(PanelDrag, ADropDuringTheExitIsRefusedWithItsText) {
    set_drop_writes_exit_pending(true);
    commit(note_drag(), into_archive());
    EXPECT_EQ(panel().notice, std::string(kDropWritesExitPendingText));
    EXPECT_FALSE(panel().command.in_flight);
    EXPECT_EQ(holders_of(note_), std::vector<std::string>{inbox_});
}

TEST_F(PanelDrag, TheTicketIsHeldFromTheWriteStartUntilTheReplyIsStored) {
    std::vector<std::shared_ptr<AcceptedDropWrite>> during;
    {
        // The store is busy: the write waits for it, holding its ticket.
        auto store = store_host_.store->lock();
        commit(note_drag(), into_archive());
        during = accepted_drop_writes().writes();
    }
    ASSERT_EQ(during.size(), 1U);
    EXPECT_EQ(during[0]->outcome().state, AcceptedWriteOutcome::State::Pending);
    ASSERT_TRUE(settle());
    EXPECT_EQ(during[0]->outcome().state, AcceptedWriteOutcome::State::Succeeded);
    EXPECT_TRUE(accepted_drop_writes().writes().empty());
}

TEST_F(PanelDrag, AReplyForAnEarlierShowingEndsTheCommandAndNavigatesNowhere) {
    {
        auto store = store_host_.store->lock();
        commit(note_drag(), into_archive());
        represent();  // hidden and shown again while the write waits
    }
    // The command generation moved with the new showing: the reply is dropped, the runner of
    // the new showing owns the in-flight flag.
    ASSERT_TRUE(app_.foreground().run_until_idle());
    EXPECT_EQ(reloads_, 0);
    EXPECT_EQ(panel().page.favorite_id, inbox_);
    EXPECT_FALSE(panel().drag.undo.has_value());

    // The same with the command generation unchanged: the flag clears, nothing else happens.
    const std::uint64_t generation = panel().presentation.command_generation;
    PanelDropCapture capture{generation,
                             panel().presentation.reset_generation - 1,
                             panel().presentation.presentation_generation,
                             archive_,
                             archive_,
                             {}};
    panel().command.in_flight = true;
    with_window([&](uikit::Window& w) {
        finish_panel_drop(panel(), capture, Json{{"selectedIds", {note_}}, {"undoId", "u"}}, w,
                          app_, handlers_);
    });
    EXPECT_FALSE(panel().command.in_flight);
    EXPECT_EQ(panel().page.favorite_id, inbox_);
    EXPECT_TRUE(panel().page.pending_selection.empty());
    EXPECT_EQ(reloads_, 0);
}

TEST_F(PanelDrag, TheUndoPutsTheLastDropBackOnce) {
    commit(note_drag(), into_archive());
    ASSERT_TRUE(settle());
    ASSERT_EQ(holders_of(note_), std::vector<std::string>{archive_});

    std::optional<PanelUndoWrite> undo;
    with_window([&](uikit::Window& w) { undo = start_panel_undo(panel(), w); });
    ASSERT_TRUE(undo.has_value());
    EXPECT_FALSE(panel().drag.undo.has_value());
    EXPECT_TRUE(undo->request.at("expectedRevision").is_string());
    const PanelWriteReply reply =
        run_panel_undo_write(favorites_context(store_host_), std::move(*undo));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(holders_of(note_), std::vector<std::string>{inbox_});
    EXPECT_TRUE(accepted_drop_writes().writes().empty());

    // The record was taken: a second undo does nothing.
    with_window([&](uikit::Window& w) { undo = start_panel_undo(panel(), w); });
    EXPECT_FALSE(undo.has_value());
}

TEST_F(PanelDrag, AnUndoRefusedByTheExitKeepsItsRecordAndAnUnknownOneFails) {
    panel().drag.undo = PanelUndoRecord{"not-the-last", "r"};
    set_drop_writes_exit_pending(true);
    std::optional<PanelUndoWrite> undo;
    with_window([&](uikit::Window& w) { undo = start_panel_undo(panel(), w); });
    EXPECT_FALSE(undo.has_value());
    EXPECT_EQ(panel().notice, std::string(kDropWritesExitPendingText));
    EXPECT_TRUE(panel().drag.undo.has_value());

    set_drop_writes_exit_pending(false);
    with_window([&](uikit::Window& w) { undo = start_panel_undo(panel(), w); });
    ASSERT_TRUE(undo.has_value());
    const PanelWriteReply reply =
        run_panel_undo_write(favorites_context(store_host_), std::move(*undo));
    ASSERT_FALSE(reply.has_value());
    accepted_drop_writes().remove(accepted_drop_writes().writes());
}

// ----- The results of drag and drop with other programs

class PanelNativeEvents : public PanelDrag {
protected:
    void apply(NativeInteractionEvent event) {
        with_window([&](uikit::Window& w) {
            apply_panel_native_event(panel(), std::move(event), w, app_, handlers_);
        });
    }
    // A current ticket of a binding of the page shown.
    BindingSnapshot ticket(std::uint64_t generation) {
        auto binding = make_native_binding(kPanelNative);
        set_binding(*binding, generation, true);
        auto snapshot = issue_binding_snapshot(binding);
        EXPECT_TRUE(snapshot.has_value());
        return snapshot ? *snapshot : BindingSnapshot{};
    }
    // The drop armed for the system drag path, into the archive, under the presentation now.
    void arm(const ContentDrag& drag) {
        const PanelPresentationKey key = panel().presentation_key();
        panel().drag.armed_drop = PanelArmedDrop{
            drag.gesture_id,      into_archive(),      std::vector<std::string>{archive_},
            key.reset_generation, key.load_generation, key.presentation_generation};
    }
};

TEST_F(PanelNativeEvents, AnAppliedSystemDropShowsTheReceivingFolderAndEndsTheDrag) {
    const ContentDrag drag = note_drag();
    begin(drag);
    ASSERT_TRUE(panel().drag.handling);
    // Without an armed drop the result is not this panel's.
    apply(native_events::DragApplied{});
    EXPECT_TRUE(panel().drag.handling);
    EXPECT_EQ(reloads_, 0);
    arm(drag);
    panel().drag.undo = PanelUndoRecord{"undo-1", "rev-1"};
    panel().page.search_text = "note";
    ASSERT_TRUE(finish_drag_gesture(drag.gesture.get(), DragFinish::Dropped));
    apply(native_events::DragApplied{});
    EXPECT_FALSE(panel().drag.armed_drop.has_value());
    EXPECT_FALSE(panel().drag.handling);
    EXPECT_EQ(panel().page.favorite_id, archive_);
    EXPECT_EQ(panel().page.navigation_path, std::vector<std::string>{archive_});
    EXPECT_EQ(panel().page.folder_id, std::nullopt);
    EXPECT_TRUE(panel().page.search_text.empty());
    EXPECT_FALSE(panel().drag.undo.has_value());
    EXPECT_EQ(reloads_, 1);
}

TEST_F(PanelNativeEvents, AFailedSystemDropReloadsWithItsTextAndAnOlderPresentationsIsDropped) {
    const ContentDrag drag = note_drag();
    begin(drag);
    arm(drag);
    apply(native_events::DragApplied{std::unexpected(std::string("WRITE_CONFLICT:changed"))});
    EXPECT_EQ(panel().notice, "changed");
    EXPECT_EQ(reloads_, 1);
    EXPECT_EQ(panel().page.favorite_id, inbox_);
    // Armed under a presentation that has since been replaced: taken, nothing else.
    const ContentDrag second = note_drag();
    begin(second);
    arm(second);
    represent();
    panel().notice.reset();
    apply(native_events::DragApplied{std::unexpected(std::string("WRITE_CONFLICT: changed"))});
    EXPECT_FALSE(panel().drag.armed_drop.has_value());
    EXPECT_FALSE(panel().notice.has_value());
    EXPECT_EQ(reloads_, 1);
}

TEST_F(PanelNativeEvents, HoverAndTheEndOfADragOutCountOnlyForThePageShown) {
    const std::uint64_t generation = panel().drop_route_generation;
    const BindingSnapshot current = ticket(generation);
    apply(native_events::DragHover{true, ticket(generation + 1)});
    EXPECT_FALSE(panel().system_drag_hover.has_value());
    apply(native_events::DragHover{true, current});
    EXPECT_EQ(panel().system_drag_hover, current.sequence);
    apply(native_events::DragHover{false, current});
    EXPECT_FALSE(panel().system_drag_hover.has_value());

    panel().drag.system_drag_out = true;
    apply(native_events::OutgoingDragFinished{Json::object(), generation + 1});
    EXPECT_TRUE(panel().drag.system_drag_out);
    apply(native_events::OutgoingDragFinished{
        std::unexpected(std::string("no transferable formats")), generation});
    EXPECT_FALSE(panel().drag.system_drag_out);
    EXPECT_EQ(panel().notice, "no transferable formats");
    ASSERT_TRUE(panel().click_suppression_deadline.has_value());
    EXPECT_GT(*panel().click_suppression_deadline, std::chrono::steady_clock::now());

    // A tile dragged out again before the panel saw the last drag end: the new drag may leave
    // (its start clears the mark), and the late end of the last one keeps the new one's.
    panel().drag.system_drag_out = true;
    const ContentDrag again = note_drag();
    with_window(
        [&](uikit::Window& w) { (void)begin_panel_item_drag(panel(), again, w, app_, handlers_); });
    EXPECT_FALSE(panel().drag.system_drag_out);
    panel().drag.system_drag_out = true;
    apply(native_events::OutgoingDragFinished{Json::object(), generation});
    EXPECT_TRUE(panel().drag.system_drag_out);
    (void)finish_drag_gesture(again.gesture.get(), DragFinish::Ended);
    apply(native_events::OutgoingDragFinished{Json::object(), generation});
    EXPECT_FALSE(panel().drag.system_drag_out);

    apply(native_events::Message{"Unsupported native drop source."});
    EXPECT_EQ(panel().notice, "Unsupported native drop source.");
}

}  // namespace
}  // namespace qm::panel_drag_test
