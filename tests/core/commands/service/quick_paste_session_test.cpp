// The quick-paste session on the in-memory desktop, driven the way the hooks drive it: inputs
// queued in the routing record and taken by tick passes. The process is headless, so targets
// are taken as they are and nothing is written to a real clipboard; the paste's chord reaches a
// recording paste input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/commands/service/quick_paste/quick_paste_commit.h"
#include "core/commands/service/quick_paste/quick_paste_open.h"
#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/commands/service/quick_paste/quick_paste_tick.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/process_mode.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/paste_settle.h"
#include "core/surface/surface_queue.h"
#include "core/util/time.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using CommandKind = QuickPasteCommand::Kind;
using Clock = std::chrono::steady_clock;

constexpr WindowHandle kSessionEditor = 0x500;

// Polls `condition` until it holds or 10 s have passed.
bool eventually(const std::function<bool()>& condition) {
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > give_up) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Records the chords a paste sends; the focus is always where the paste wants it.
class RecordingPasteInput final : public PasteInput {
public:
    Expected<void, std::string> activate_target(const HostCore&,
                                                const InputTarget&) const override {
        return {};
    }
    Expected<InputTarget, std::string> resolve_and_activate_target(
        const HostCore&, std::optional<std::int64_t>) const override {
        return InputTarget{};
    }
    Expected<void, std::string> ensure_target_focused(const HostCore&,
                                                      const InputTarget&) const override {
        return {};
    }
    Expected<void, std::string> send_paste_keystroke(
        const HostCore&, const PasteChordRequest& request) const override {
        chords->push_back(request.target);
        return {};
    }
    std::shared_ptr<std::vector<InputTarget>> chords = std::make_shared<std::vector<InputTarget>>();
};

class QuickPasteSessionTest : public ::testing::Test {
protected:
    QuickPasteSessionTest() {
        host.core.process_mode = std::make_shared<ProcessMode>(nullptr);
        host.core.process_mode->set_headless();
        test::replace_service(host.core, &HostServices::paste_input, paste);
        test::replace_service(host.core, &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
        host.fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind, Json,
                                                              bool) { requests.push_back(kind); };
    }

    // Stores `count` text clips, newest last; answers their ids in list order (newest first).
    std::vector<std::string> add_clips(int count) {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) {
            ClipRecord record = new_text_clip("clip " + std::to_string(i), "editor");
            record.create_time = from_unix_millis(1'000'000 + i * 1000);
            record.update_time = record.create_time;
            host.insert(record);
            ids.insert(ids.begin(), record.id);
        }
        return ids;
    }

    // A keyboard press of the trigger as the trigger machine queues it.
    QuickPasteInput press(std::int32_t offset = 0) {
        auto state = host.core.state->lock();
        InputRoutingState& routing = state->input_routing;
        ++routing.trigger_token;
        routing.quick_paste_phase = kQuickPastePhaseOpening;
        routing.cycle_count = offset + 1;
        return QuickPasteInput{.window = kSessionEditor,
                               .anchor_kind = kQuickPasteAnchorKeyboard,
                               .command = {.kind = CommandKind::BeginSession},
                               .epoch = routing.retire_epoch,
                               .token = routing.trigger_token,
                               .initial_offset = offset};
    }

    // An input of the loaded press with the current epoch.
    QuickPasteInput command(QuickPasteCommand command) {
        auto state = host.core.state->lock();
        return QuickPasteInput{.command = command,
                               .epoch = state->input_routing.retire_epoch,
                               .token = state->input_routing.trigger_token};
    }

    // Queues the inputs and runs one pass.
    void tick(std::vector<QuickPasteInput> inputs) {
        {
            auto state = host.core.state->lock();
            for (QuickPasteInput& input : inputs) {
                state->input_routing.quick_paste_inputs.push_back(input);
            }
        }
        run_quick_paste_tick(host.core);
    }

    void open(std::int32_t offset = 0) {
        tick({press(offset)});
        ASSERT_TRUE(session().visible);
    }

    QuickPasteSession session() { return *host.core.quick_paste->lock(); }

    // The "quickPasteState" payloads published so far (taken out of the queue).
    std::vector<Json> published() {
        std::vector<Json> states;
        for (HostEvent& event : host.take_events()) {
            if (event.name == "quickPasteState") {
                states.push_back(std::move(event.payload));
            }
        }
        return states;
    }

    void remember(std::uint32_t row, std::chrono::seconds age, std::int32_t memory_seconds) {
        auto state = host.core.state->lock();
        state->quick_paste_config.selection_memory_seconds = memory_seconds;
        host.core.quick_paste->lock()->selection_memory =
            SelectionMemory{.saved_at = Clock::now() - age, .index = row};
    }

    test::ClipItemTestHost host;
    std::shared_ptr<RecordingPasteInput> paste = std::make_shared<RecordingPasteInput>();
    std::vector<std::uint8_t> requests;
};

TEST_F(QuickPasteSessionTest, APressOpensTheSessionOnTheNewestClipsAndPublishesIt) {
    const std::vector<std::string> ids = add_clips(3);
    open();
    const QuickPasteSession opened = session();
    EXPECT_EQ(opened.items.size(), 3U);
    EXPECT_EQ(opened.items[0].id, ids[0]);
    EXPECT_EQ(opened.active_index, 0U);
    EXPECT_EQ(opened.session_revision, opened.state_revision);
    ASSERT_TRUE(opened.target.has_value());
    EXPECT_EQ(opened.target->window, kSessionEditor);
    EXPECT_TRUE(opened.revealed) << "a placed overlay is revealed at once";
    EXPECT_EQ(requests, (std::vector<std::uint8_t>{8}));
    EXPECT_EQ(host.core.state->lock()->input_routing.quick_paste_phase, kQuickPastePhaseOpen);

    const std::vector<Json> states = published();
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(states[0]["visible"], true);
    EXPECT_EQ(states[0]["totalCount"], 3);
    EXPECT_EQ(states[0]["items"][1]["id"], ids[1]);
    ASSERT_EQ(states[0]["items"][1]["contentRevision"].size(), 3U);
    EXPECT_EQ(states[0]["items"][1]["contentRevision"][2], host.read(ids[1]).content_hash);
}

TEST_F(QuickPasteSessionTest, TheFirstRowFollowsTheRememberedRowAndThePresses) {
    struct Case {
        const char* name;
        std::uint32_t remembered;
        std::chrono::seconds age;
        std::int32_t memory_seconds;
        std::int32_t offset;
        std::uint64_t row;
    };
    const Case cases[] = {
        {"remembered row", 4, std::chrono::seconds(3), 10, 0, 4},
        {"moved on by two presses, wrapping", 4, std::chrono::seconds(3), 10, 2, 0},
        {"memory too old", 4, std::chrono::seconds(11), 10, 0, 0},
        {"row beyond the list", 7, std::chrono::seconds(3), 10, 0, 0},
        {"memory switched off", 4, std::chrono::seconds(3), 0, 0, 0},
        {"a negative offset counts as none", 4, std::chrono::seconds(3), 10, -3, 4},
    };
    add_clips(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remember(c.remembered, c.age, c.memory_seconds);
        open(c.offset);
        EXPECT_EQ(session().active_index, c.row);
        finish_quick_paste_session(host.core, false, false);
    }
}

TEST_F(QuickPasteSessionTest, EndingRemembersTheSelectedRowWhileTheMemoryIsOn) {
    add_clips(3);
    for (const std::int32_t seconds : {10, 0}) {
        SCOPED_TRACE(seconds);
        host.core.state->lock()->quick_paste_config.selection_memory_seconds = seconds;
        open();
        tick({command({.kind = CommandKind::MoveSelection, .delta = 1})});
        const QuickPasteSession before = session();
        (void)published();
        requests.clear();

        ASSERT_TRUE(finish_quick_paste_session(host.core, false, false));
        const QuickPasteSession after = session();
        if (seconds > 0) {
            ASSERT_TRUE(after.selection_memory.has_value());
            EXPECT_EQ(after.selection_memory->index, 1U);
            EXPECT_EQ(after.selection_memory->session_revision, before.session_revision);
        } else {
            EXPECT_FALSE(after.selection_memory.has_value());
        }
        EXPECT_EQ(requests, (std::vector<std::uint8_t>{9}));
        const std::vector<Json> states = published();
        ASSERT_EQ(states.size(), 1U);
        EXPECT_EQ(states[0]["visible"], false);
        EXPECT_EQ(states[0]["items"], Json::array());
        EXPECT_EQ(states[0]["stateRevision"], before.state_revision + 1);
    }
}

TEST_F(QuickPasteSessionTest, AnEndUnderAnOldEpochChangesNothing) {
    add_clips(2);
    open();
    (void)published();
    requests.clear();
    const std::uint64_t epoch = host.core.state->lock()->input_routing.retire_epoch;
    EXPECT_FALSE(finish_quick_paste_session(host.core, true, true, epoch + 1));
    EXPECT_TRUE(session().visible);
    EXPECT_TRUE(published().empty());
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(host.core.state->lock()->input_routing.retire_epoch, epoch);
}

TEST_F(QuickPasteSessionTest, InputsOfAnOlderEpochOrAnotherPressAreDropped) {
    add_clips(5);
    open();
    QuickPasteInput stale = command({.kind = CommandKind::MoveSelection, .delta = 1});
    --stale.epoch;
    QuickPasteInput other_press = command({.kind = CommandKind::MoveSelection, .delta = 1});
    ++other_press.token;
    tick({command({.kind = CommandKind::MoveSelection, .delta = 1}), stale, other_press,
          command({.kind = CommandKind::MoveSelection, .delta = 1})});
    EXPECT_EQ(session().active_index, 2U);

    // A retiring end makes what was queued before it stale; a plain end does not.
    const QuickPasteInput queued_before = command({.kind = CommandKind::MoveSelection, .delta = 1});
    finish_quick_paste_session(host.core, true, false);
    tick({press()});
    const std::uint64_t reopened_row = session().active_index;
    tick({queued_before});
    EXPECT_EQ(session().active_index, reopened_row);

    // After a plain end an input of the same press still applies (here: to the next session
    // opened for that press).
    const QuickPasteInput same_press = command({.kind = CommandKind::MoveSelection, .delta = 1});
    finish_quick_paste_session(host.core, false, false);
    tick({QuickPasteInput{.command = {.kind = CommandKind::BeginSession},
                          .epoch = same_press.epoch,
                          .token = same_press.token}});
    const std::uint64_t row = session().active_index;
    tick({same_press});
    EXPECT_EQ(session().active_index, (row + 1) % 5);
}

TEST_F(QuickPasteSessionTest, MovingTheSelectionWrapsAndDropsTheArmedAction) {
    add_clips(5);
    open();
    host.core.quick_paste->lock()->armed_action = ArmedRowAction{.item_id = "x", .kind = "open"};
    tick({command({.kind = CommandKind::MoveSelection, .delta = -1})});
    EXPECT_EQ(session().active_index, 4U);
    EXPECT_FALSE(session().armed_action.has_value());
}

TEST_F(QuickPasteSessionTest, CommitPastesTheSelectedClipIntoTheCapturedTarget) {
    const std::vector<std::string> ids = add_clips(5);
    open();
    tick({command({.kind = CommandKind::MoveSelection, .delta = 1}),
          command({.kind = CommandKind::MoveSelection, .delta = 1})});
    const std::int32_t revision = session().session_revision;
    tick({command({.kind = CommandKind::Commit})});

    EXPECT_FALSE(session().visible);
    ASSERT_EQ(paste->chords->size(), 1U);
    EXPECT_EQ(paste->chords->front().window, kSessionEditor);
    EXPECT_EQ(host.read(ids[2]).usage_count, 1);
    // The next press within the memory time opens on the row after the pasted one.
    ASSERT_TRUE(session().selection_memory.has_value());
    EXPECT_EQ(session().selection_memory->index, 3U);
    EXPECT_EQ(session().selection_memory->session_revision, revision);
    EXPECT_FALSE(session().commit_in_progress);
    EXPECT_EQ(host.core.services->sequential_paste->session->lock()->paste_commits_in_flight, 0);
}

TEST_F(QuickPasteSessionTest, ACommitWhileAnotherRunsOrWithoutASessionDoesNothing) {
    add_clips(2);
    commit_quick_paste(host.core, false);
    EXPECT_TRUE(paste->chords->empty());

    open();
    host.core.quick_paste->lock()->commit_in_progress = true;
    commit_quick_paste(host.core, false);
    EXPECT_TRUE(session().visible);
    EXPECT_TRUE(paste->chords->empty());
}

TEST_F(QuickPasteSessionTest, ATriggerReleasedBeforeTheListShowedCommitsAtOnce) {
    const std::vector<std::string> ids = add_clips(4);
    const QuickPasteInput begin = press();
    {
        auto state = host.core.state->lock();
        state->input_routing.released_before_open = true;
        state->input_routing.cycle_count = 2;  // the trigger was pressed twice
    }
    tick({begin});
    EXPECT_FALSE(session().visible);
    EXPECT_EQ(host.core.state->lock()->input_routing.quick_paste_phase, kQuickPastePhaseIdle);
    ASSERT_EQ(paste->chords->size(), 1U);
    EXPECT_EQ(host.read(ids[1]).usage_count, 1);
    EXPECT_TRUE(std::find(requests.begin(), requests.end(), 8) == requests.end())
        << "the overlay was never shown";
}

TEST_F(QuickPasteSessionTest, TheGuardStopsThePasteOnceTheSessionMovedOn) {
    add_clips(2);
    const auto guard_of_state = [this] {
        auto state = host.core.state->lock();
        auto session = host.core.quick_paste->lock();
        return QuickPasteGuard{
            .host = host.core,
            .overlay_window = state->overlay_window,
            .session_revision = session->session_revision,
            .retire_epoch = state->input_routing.retire_epoch,
            .trigger_token = state->input_routing.trigger_token,
            .loaded_token = session->loaded_token,
            .sequential_paste_generation = read_sequential_paste_generation(*host.core.services->sequential_paste)};
    };
    struct Case {
        const char* name;
        void (*change)(HostState&);
        std::string_view error;
        void (*change_session)(QuickPasteSession&) = nullptr;
        void (*change_sequential_paste)(SequentialPasteSession&) = nullptr;
    };
    const Case cases[] = {
        {"nothing changed", [](HostState&) {}, ""},
        // The window layer registers the overlay's window when it presents it, and the toolkit
        // may give it a new one: the session is the same.
        {"the overlay's window registered", [](HostState& s) { s.overlay_window = 0x700; }, ""},
        {"another press", [](HostState& s) { ++s.input_routing.trigger_token; },
         kQuickPasteInputEndedText},
        {"a retiring end", [](HostState& s) { ++s.input_routing.retire_epoch; },
         kQuickPasteInputEndedText},
        {"another session", [](HostState&) {}, kQuickPasteInputEndedText,
         [](QuickPasteSession& q) { ++q.session_revision; }},
        {"another sequential paste", [](HostState&) {}, kQuickPasteSessionEndedText, nullptr,
         [](SequentialPasteSession& f) { ++f.generation; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const QuickPasteGuard guard = guard_of_state();
        c.change(*host.core.state->lock());
        if (c.change_session) {
            c.change_session(*host.core.quick_paste->lock());
        }
        if (c.change_sequential_paste) {
            c.change_sequential_paste(*host.core.services->sequential_paste->session->lock());
        }
        const auto checked = check_quick_paste_guard(guard);
        EXPECT_EQ(checked.has_value() ? std::string() : checked.error(), c.error);
        finish_quick_paste_session(host.core, true, false);
    }
    open();
    const QuickPasteGuard guard = guard_of_state();
    host.core.input_busy->store(true);
    const auto reset = check_quick_paste_guard(guard);
    ASSERT_FALSE(reset.has_value());
    EXPECT_EQ(reset.error(), kQuickPasteInputEndedText);
}

// The window layer registers the overlay's window when it presents the overlay, on its own
// thread: on a busy machine the trigger may be released before it got to the show request, and
// it registers the window while the commit runs. The paste still happens, and the sequential
// paste moves on.
TEST_F(QuickPasteSessionTest, AnOverlayRegisteredOnlyAfterTheReleaseStillPastesTheNextItem) {
    constexpr WindowHandle kOverlay = 0x700;
    const std::vector<std::string> ids = add_clips(3);
    arm_sequential_paste_queue(host.core, {ids[2], ids[1]});
    open();
    ASSERT_EQ(host.core.state->lock()->overlay_window, 0U) << "not presented yet";
    host.fakes.surfaces->on_push_surface_request = [this](HostState& state, std::uint8_t kind, Json,
                                                          bool) {
        requests.push_back(kind);
        if (kind == kind_byte(SurfaceRequestKind::HideQuickPaste)) {
            state.overlay_window = kOverlay;
        }
    };

    tick({command({.kind = CommandKind::Commit})});
    EXPECT_EQ(host.core.state->lock()->overlay_window, kOverlay);
    ASSERT_EQ(paste->chords->size(), 1U);
    EXPECT_EQ(paste->chords->front().window, kSessionEditor);
    EXPECT_EQ(host.read(ids[2]).usage_count, 1);
    EXPECT_EQ(host.core.services->sequential_paste->session->lock()->queue,
              (std::vector<std::string>{ids[1]}));
}

TEST_F(QuickPasteSessionTest, CancelEndsWithoutRetiringAndDeleteReloadsKeepingTheRow) {
    const std::vector<std::string> ids = add_clips(4);
    open();
    tick({command({.kind = CommandKind::MoveSelection, .delta = 3})});
    const std::optional<QuickPasteInstant> opened_at = session().opened_at;
    const std::int32_t session_revision = session().session_revision;

    tick({command({.kind = CommandKind::DeleteActive})});
    const QuickPasteSession reloaded = session();
    ASSERT_EQ(reloaded.items.size(), 3U);
    EXPECT_EQ(reloaded.active_index, 2U) << "the last row was deleted";
    EXPECT_EQ(reloaded.opened_at, opened_at);
    EXPECT_EQ(reloaded.session_revision, session_revision);
    EXPECT_EQ(host.history_ids(), (std::vector<std::string>{ids[0], ids[1], ids[2]}));

    host.core.state->lock()->quick_paste_config.enable_delete_shortcut = false;
    tick({command({.kind = CommandKind::DeleteActive})});
    EXPECT_EQ(host.history_ids().size(), 3U);

    const std::uint64_t epoch = host.core.state->lock()->input_routing.retire_epoch;
    tick({command({.kind = CommandKind::Cancel})});
    EXPECT_FALSE(session().visible);
    EXPECT_EQ(host.core.state->lock()->input_routing.retire_epoch, epoch);
    EXPECT_TRUE(paste->chords->empty());
}

TEST_F(QuickPasteSessionTest, AVisibleSessionIsEndedAndRetiredAtTheAgeLimit) {
    add_clips(2);
    for (const auto age : {std::chrono::seconds(119), std::chrono::seconds(120)}) {
        SCOPED_TRACE(age.count());
        open();
        const std::uint64_t epoch = host.core.state->lock()->input_routing.retire_epoch;
        host.core.quick_paste->lock()->opened_at = Clock::now() - age;
        ASSERT_TRUE(quick_paste_tick_has_work(host.core));
        run_quick_paste_tick(host.core);
        const bool ended = age >= kQuickPasteSessionAgeLimit;
        EXPECT_EQ(session().visible, !ended);
        EXPECT_EQ(host.core.state->lock()->input_routing.retire_epoch, ended ? epoch + 1 : epoch);
        finish_quick_paste_session(host.core, false, false);
    }
    EXPECT_FALSE(quick_paste_tick_has_work(host.core));
}

// With no session the tick's thread runs no interval: it waits for a wake alone. The hooks'
// press wakes it and the pass opens the session, which it then looks after every interval; once
// the session ends it waits for a wake again.
TEST_F(QuickPasteSessionTest, TheTickWaitsForAWakeWhileItHasNoWork) {
    add_clips(2);
    QuickPasteTicker ticker(host.core, false, std::make_shared<const UnavailableFocusDesktop>());
    ASSERT_TRUE(eventually([&] { return ticker.waiting_for_signal(); }));

    const QuickPasteInput begin = press();
    push_quick_paste_input(host.core.state->lock()->input_routing, begin);
    ASSERT_TRUE(eventually([&] { return session().visible; }));
    EXPECT_FALSE(ticker.waiting_for_signal());

    finish_quick_paste_session(host.core, false, false);
    EXPECT_TRUE(eventually([&] { return ticker.waiting_for_signal(); }));
}

TEST_F(QuickPasteSessionTest, ASequentialQueueIsOfferedWhileItHasClipsAndPastedInOrder) {
    const std::vector<std::string> ids = add_clips(3);
    const std::uint64_t generation = arm_sequential_paste_queue(host.core, {ids[2], ids[1]});
    open();
    ASSERT_TRUE(session().list_is_sequential);
    EXPECT_EQ(session().list_sequential_paste_generation, generation);
    ASSERT_EQ(session().items.size(), 2U);
    EXPECT_EQ(session().items[0].id, ids[2]);

    tick({command({.kind = CommandKind::Commit})});
    ASSERT_EQ(paste->chords->size(), 1U);
    EXPECT_EQ(host.core.services->sequential_paste->session->lock()->queue,
              (std::vector<std::string>{ids[1]}));
}

}  // namespace
}  // namespace qm
