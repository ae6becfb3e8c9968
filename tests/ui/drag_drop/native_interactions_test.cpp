// The native interactions record of a window on an offscreen window: attaching (its refusals,
// the host's drag runner), rebinding (what moves the bindings' epochs and the hover owner, and
// what does not), the poll of finished outgoing drags and detaching.
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/drag_drop/native_interactions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/drop/outgoing_drag_request.h"
#include "core/host/process_mode.h"
#include "tests/support/blank_host.h"
#include "tests/ui/drag_drop/drag_drop_test_window.h"
#include "tests/ui/hover/hover_test_services.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/drag_drop/native_runtime.h"
#include "ui/drag_drop/window_native_interactions.h"

namespace qm {
namespace {

// The object can be called like an attached one: queries give empty answers and nothing needs a
// null check. Rebinding returns no value on success, so the text here is a refusal.
TEST(UnavailableNativeInteractions, IsNeverAttachedPollsNothingAndRefusesRebinding) {
    const auto interactions = unavailable_native_interactions();
    EXPECT_FALSE(interactions->attached());
    EXPECT_TRUE(interactions->poll_native_interaction_events().empty());
    EXPECT_EQ(interactions->update_native_interaction_page(
                  1, true, NativePageKey{.page_id = std::nullopt, .surface = "clipboard"}),
              "Rebinding the window's native interactions is not available in this process.");
    EXPECT_EQ(interactions->hover_owner(), std::nullopt);
}

// Jobs posted to the blocking pool wait here.
class QueuedRuntime final : public NativeRuntime {
public:
    // Reports success but runs nothing, so posted work stays pending for the whole test.
    Expected<void, std::string> post_blocking(std::function<void()> job) const override {
        jobs.push_back(std::move(job));
        return {};
    }
    mutable std::vector<std::function<void()>> jobs;
};

// The default page of attach(). Passing it again to a rebind with the same generation therefore
// counts as no change.
const NativePageKey kHistoryPage{std::nullopt, "clipboard", -1};

// Holds one offscreen window and the parts an attach needs. Tests set the error members or replace
// the host first and then attach, since native_host() is built anew from them on each attach.
class NativeInteractionsTest : public ::testing::Test {
public:
    void SetUp() override {
        window_id = test::open_plain_window(app);
        ASSERT_NE(window_id, 0u);
        windows->own.insert(0);
        auto made = create_hover_registry(
            HoverRegistryParts{.windows = windows},
            [this]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                return popup;
            });
        ASSERT_TRUE(made) << made.error();
        registry = *made;
    }

    uikit::Window& window() { return *app.window_registry().find(window_id); }

    NativeInteractionHost native_host() {
        NativeInteractionHost out;
        out.host = core_drop_host(host);
        out.runtime = [this]() -> Expected<std::shared_ptr<NativeRuntime>, std::string> {
            // Looked at when the runtime is asked for, not when the host description is built; the
            // lambda captures the fixture, which must outlive it.
            if (runtime_error)
                return std::unexpected(*runtime_error);
            return runtime;
        };
        // Offscreen windows have no X window to register as hover owners: the record runs
        // without row previews unless a case asks for a failing hover service.
        if (hover_error) {
            out.hover_service = [this]() -> Expected<std::shared_ptr<HoverRegistry>, std::string> {
                return std::unexpected(*hover_error);
            };
        }
        return out;
    }

    Expected<std::shared_ptr<NativeInteractions>, std::string> attach(
        std::uint64_t generation = 1, const NativePageKey& key = kHistoryPage) {
        return attach_native_interactions(native_host(), window(), generation, key);
    }

    // Null when the window has no record, which the tests use to see that a refused attach or a
    // detach left nothing behind.
    std::shared_ptr<WindowNativeInteractions> record() {
        return find_window_native_interactions(window());
    }

    uikit::App app;
    uikit::WindowId window_id = 0;
    HostCore host;
    std::shared_ptr<QueuedRuntime> runtime = std::make_shared<QueuedRuntime>();
    std::optional<std::string> runtime_error;
    // Unset means that no hover service is given at all, not that a working one is.
    std::optional<std::string> hover_error;
    std::shared_ptr<test::HoverTestWindows> windows = std::make_shared<test::HoverTestWindows>();
    std::shared_ptr<test::RecordingHoverPopup> popup =
        std::make_shared<test::RecordingHoverPopup>();
    std::shared_ptr<HoverRegistry> registry;
};

// A refusal must leave neither a drop target nor a record on the window. The successful attach at
// the end, on the same window, shows that none of the refusals blocks a later try.
TEST_F(NativeInteractionsTest, AttachRefusesAndLeavesNothingRegistered) {
    struct AttachCase {
        const char* name;
        std::function<void(NativeInteractionsTest&)> arrange;
        std::string error;
    };
    const std::vector<AttachCase> cases = {
        {"headless",
         [](NativeInteractionsTest& t) {
             t.host.process_mode = std::make_shared<ProcessMode>(nullptr);
             t.host.process_mode->set_headless();
         },
         "Native interactions require a desktop window."},
        {"the runtime has stopped",
         [](NativeInteractionsTest& t) { t.runtime_error = "Native runtime has stopped."; },
         "Native runtime has stopped."},
        {"no hover service",
         [](NativeInteractionsTest& t) {
             t.hover_error = "Native hover requires a running desktop host.";
         },
         "Native hover requires a running desktop host."},
    };
    for (const AttachCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, so that each case has a single reason to fail; the new host
        // also drops the headless process mode.
        host = HostCore();
        runtime_error.reset();
        hover_error.reset();
        c.arrange(*this);
        auto attached = attach();
        ASSERT_FALSE(attached);
        EXPECT_EQ(attached.error(), c.error);
        EXPECT_FALSE(window().native_drop_target());
        EXPECT_EQ(record(), nullptr);
    }
    host = HostCore();
    runtime_error.reset();
    hover_error.reset();
    auto attached = attach();
    ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
    EXPECT_TRUE((*attached)->attached());
    EXPECT_TRUE(window().native_drop_target());
    // Attaching succeeded without a hover service, so there is no owner to report.
    EXPECT_EQ((*attached)->hover_owner(), std::nullopt);
}

TEST_F(NativeInteractionsTest, TheManagementWindowsPagesInstallTheHostsDragRunnerThePanelDoesNot) {
    struct RunnerCase {
        std::string surface;
        bool installs;
    };
    for (const RunnerCase& c : std::vector<RunnerCase>{
             {"clipboard", true}, {"favorites", true}, {"history", true}, {"panel", false}}) {
        SCOPED_TRACE(c.surface);
        // A new host for each surface, so a runner installed for an earlier one can't be mistaken
        // for this one's.
        host = HostCore();
        auto attached = attach(1, NativePageKey{std::nullopt, c.surface, -1});
        ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
        // The runner is looked for in the fixture's own host, though the attach was handed what
        // core_drop_host made of it. The detach that follows frees the window for the next
        // surface, as a window takes one record at a time.
        EXPECT_EQ(installed_outgoing_drag_runner(host.outgoing_drag_runner) != nullptr, c.installs);
        (*attached)->detach_native_interactions();
    }
}

TEST_F(NativeInteractionsTest, RebindingMovesTheBindingsOnlyWhenThePageChanged) {
    auto attached = attach(5);
    ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
    NativeInteractions& interactions = **attached;
    const auto self = record();
    ASSERT_NE(self, nullptr);
    // References and not copies, so the loads after each rebind see the live values. Drops and
    // outgoing drags have separate bindings, and both are followed.
    const auto& drop_binding = *self->drop_target()->binding();
    const auto& dispatch_binding = *self->dispatcher()->binding();
    const std::uint64_t drop_epoch = drop_binding.epoch.load();
    const std::uint64_t dispatch_epoch = dispatch_binding.epoch.load();

    // The same page again: nothing moves, the hover owner stays.
    EXPECT_EQ(interactions.update_native_interaction_page(5, true, kHistoryPage), std::nullopt);
    EXPECT_EQ(drop_binding.epoch.load(), drop_epoch);
    EXPECT_EQ(dispatch_binding.epoch.load(), dispatch_epoch);

    // The same generation with another folder: off and on, so older snapshots go stale.
    const auto before = issue_binding_snapshot(self->drop_target()->binding());
    ASSERT_TRUE(before);
    const NativePageKey folder{"folder-1", "favorites", -1};
    EXPECT_EQ(interactions.update_native_interaction_page(5, true, folder), std::nullopt);
    // One step for switching off and one for switching on: an epoch of 3 would end at 5.
    EXPECT_EQ(drop_binding.epoch.load(), drop_epoch + 2);
    EXPECT_EQ(dispatch_binding.epoch.load(), dispatch_epoch + 2);
    // The generation stayed at 5, so the changed page key alone made the snapshot stale.
    EXPECT_FALSE(is_snapshot_current(*before));
    EXPECT_EQ(self->page_key(), folder);

    // Inactive: no drops.
    EXPECT_EQ(interactions.update_native_interaction_page(6, false, folder), std::nullopt);
    // With no outgoing drag in preparation, going inactive switches off both bindings, although
    // the page key is the same as before.
    EXPECT_FALSE(drop_binding.active.load());
    EXPECT_FALSE(dispatch_binding.active.load());
}

TEST_F(NativeInteractionsTest, OneRecordPerWindowAndAFailingHoverStepLeavesNothing) {
    auto attached = attach(1);
    ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
    const auto self = record();
    // The same record with a hover service that fails from now on.
    hover_error = "Native hover is unavailable.";
    // The hover service would fail here too, but the window that is already taken is what gets
    // reported.
    auto failing = attach_native_interactions(native_host(), window(), 1, kHistoryPage);
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error(), "Native drop target already attached to this window.");
    (*attached)->detach_native_interactions();
    // With the window free, the same call now gets as far as the hover failure.
    auto refused = attach_native_interactions(native_host(), window(), 1, kHistoryPage);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Native hover is unavailable.");
    // A target left behind would make the next attach fail as already attached.
    EXPECT_FALSE(window().native_drop_target());
}

TEST_F(NativeInteractionsTest, WhileADragIsPreparedActiveRebindsKeepItsDispatcherSnapshot) {
    auto attached = attach(1);
    ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
    const auto self = record();
    // The snapshot is tied to the dispatcher's binding; whether it is still current decides if the
    // drag's result is delivered or dropped.
    auto gesture = self->dispatcher()->accept_gesture();
    ASSERT_TRUE(gesture) << gesture.error();
    // The test keeps the sending end and the record gets the receiving one, so the test decides
    // when the preparation ends without running a thread.
    auto [sender, receiver] = make_one_result_channel<DragWorkerResult>();
    self->add_outgoing_drag(PendingGesture{*gesture, "drag-1"},
                            DragWorker{*gesture, std::move(receiver)});

    // A new generation would normally renew both bindings. While the drag is prepared, the
    // dispatcher's is left alone so that the gesture stays current, and the drop target's moves on
    // to generation 2.
    EXPECT_EQ((*attached)->update_native_interaction_page(2, true, kHistoryPage), std::nullopt);
    EXPECT_TRUE(is_snapshot_current(*gesture));
    EXPECT_EQ(record()->drop_target()->binding()->presentation_generation.load(), 2u);

    // Made inactive, the dispatcher binding goes too: the preparation's result is then stale and
    // dropped without an event.
    EXPECT_EQ((*attached)->update_native_interaction_page(3, false, kHistoryPage), std::nullopt);
    EXPECT_FALSE(is_snapshot_current(*gesture));
    // Sending still succeeds, as the record holds the receiver until a poll takes the worker out.
    EXPECT_TRUE(sender.send(DragWorkerResult(Json::object())));
    EXPECT_TRUE((*attached)->poll_native_interaction_events().empty());
    // The poll clears the worker and its pending gesture even though it reports nothing; otherwise
    // a stale drag would stay on the record.
    EXPECT_EQ(self->drag_worker_count(), 0u);
    EXPECT_TRUE(self->pending_gestures().empty());
}

TEST_F(NativeInteractionsTest, FinishedOutgoingDragsComeOutOfThePollOnce) {
    auto attached = attach(4);
    ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
    const auto self = record();

    // A worker that sent its result.
    auto gesture = self->dispatcher()->accept_gesture();
    ASSERT_TRUE(gesture);
    auto [sender, receiver] = make_one_result_channel<DragWorkerResult>();
    self->add_outgoing_drag(PendingGesture{*gesture, "drag-a"},
                            DragWorker{*gesture, std::move(receiver)});
    // Nothing has been sent yet: the poll doesn't wait, reports no event and keeps the worker for
    // a later look.
    EXPECT_TRUE((*attached)->poll_native_interaction_events().empty());
    EXPECT_EQ(self->drag_worker_count(), 1u);
    Json started = Json::object();
    started["ok"] = true;
    EXPECT_TRUE(sender.send(DragWorkerResult(started)));
    auto events = (*attached)->poll_native_interaction_events();
    ASSERT_EQ(events.size(), 1u);
    const auto* finished = std::get_if<native_events::OutgoingDragFinished>(&events[0]);
    ASSERT_NE(finished, nullptr);
    ASSERT_TRUE(finished->outcome);
    EXPECT_EQ(finished->outcome->dump(), R"({"ok":true})");
    // The event carries the generation given to attach, which ties the outcome to the page the
    // drag left from.
    EXPECT_EQ(finished->presentation_generation, 4u);
    EXPECT_TRUE(self->pending_gestures().empty());

    // A worker that ended without a result.
    self->dispatcher()->clear_accepted_gesture();
    auto second = self->dispatcher()->accept_gesture();
    ASSERT_TRUE(second);
    {
        // The sender dies unused at the end of this block. The receiver has moved to the record,
        // and the next poll finds it abandoned and reports an interruption instead of waiting
        // forever.
        auto [gone, waiting] = make_one_result_channel<DragWorkerResult>();
        self->add_outgoing_drag(PendingGesture{*second, "drag-b"},
                                DragWorker{*second, std::move(waiting)});
    }
    events = (*attached)->poll_native_interaction_events();
    ASSERT_EQ(events.size(), 1u);
    // Must be fetched again: the assignment to events replaced the vector that the old pointer
    // pointed into.
    finished = std::get_if<native_events::OutgoingDragFinished>(&events[0]);
    ASSERT_NE(finished, nullptr);
    ASSERT_FALSE(finished->outcome);
    EXPECT_EQ(finished->outcome.error(), "Native drag worker was interrupted.");
    // An outcome is handed out once; the poll that reported it also removed the worker.
    EXPECT_TRUE((*attached)->poll_native_interaction_events().empty());
    EXPECT_EQ(self->drag_worker_count(), 0u);
}

TEST_F(NativeInteractionsTest, DetachTakesEverythingOffTheWindow) {
    auto attached = attach(1);
    ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
    // Taken before the detach, because the record can no longer be found on the window afterwards.
    const auto dispatcher = record()->dispatcher();
    (*attached)->detach_native_interactions();
    // The handle outlives the detach and still answers, now as not attached.
    EXPECT_FALSE((*attached)->attached());
    EXPECT_FALSE(window().native_drop_target());
    EXPECT_TRUE(dispatcher->retired());
    EXPECT_EQ((*attached)->hover_owner(), std::nullopt);
    EXPECT_EQ(record(), nullptr);
    // The window takes a new record.
    auto again = attach(2);
    EXPECT_TRUE(again) << (again ? "" : again.error());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Drags of "text/plain" are taken; reading one finds nothing to store.
NativeInteractionOptions refusing_reads() {
    // The probe accepts the drag, so entering answers Copy, and the read then fails. A drop thus
    // gets through its hover and is refused at the very end, which is the path the tests below
    // need.
    NativeInteractionOptions options;
    options.drop_formats.probe = [](const std::vector<std::string>& offered) {
        return std::find(offered.begin(), offered.end(), "text/plain") != offered.end()
                   ? std::vector<std::string>{"text/plain"}
                   : std::vector<std::string>{};
    };
    options.drop_formats.read =
        [](uikit::DropDataReader&) -> Expected<NativeDropRecord, std::string> {
        return std::unexpected(std::string("Drag source has no supported transferable content."));
    };
    return options;
}

// Keeps the order of the events and passes over the other kinds, so hover events in the same poll
// don't disturb a check of the texts.
std::vector<std::string> messages(const std::vector<NativeInteractionEvent>& events) {
    std::vector<std::string> out;
    for (const NativeInteractionEvent& event : events)
        if (const auto* message = std::get_if<native_events::Message>(&event))
            out.push_back(message->text);
    return out;
}

// True for a drag that enters and false for one that ends, in the order they were reported.
std::vector<bool> hovers(const std::vector<NativeInteractionEvent>& events) {
    std::vector<bool> out;
    for (const NativeInteractionEvent& event : events)
        if (const auto* hover = std::get_if<native_events::DragHover>(&event))
            out.push_back(hover->entering);
    return out;
}

TEST_F(NativeInteractionsTest, ARefusedDropOfTheShownPageIsAMessageAndOneOfAnOlderPageNever) {
    host = test::blank_host_core();
    auto attached =
        attach_window_interactions(native_host(), window(), 1, kHistoryPage, refusing_reads());
    ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
    NativeInteractions& interactions = **attached;
    // Plays one whole drag: entering is answered with Copy and the drop with None, since its read
    // fails. The target is fetched from the window on each call, and the id tells one drag from
    // the next.
    const auto drop_once = [&](std::uint64_t id) {
        test::ScriptedDropData data(test::DropFormats{{"text/plain", "x"}});
        uikit::NativeDragState state;
        state.allowed.copy = true;
        state.drag_id = id;
        const auto target = *window().native_drop_target();
        EXPECT_EQ(target.enter(data, state), uikit::DropAction::Copy);
        EXPECT_EQ(target.drop(data, state), uikit::DropAction::None);
    };

    drop_once(1);
    auto events = interactions.poll_native_interaction_events();
    // No leave was sent, so the closing false comes from the drop itself.
    EXPECT_EQ(hovers(events), (std::vector<bool>{true, false}));
    const auto shown = messages(events);
    // Counts this one text instead of comparing the whole list, so any other message in the poll
    // doesn't matter.
    EXPECT_EQ(std::count(shown.begin(), shown.end(),
                         "Drag source has no supported transferable content."),
              1);
    EXPECT_TRUE(interactions.poll_native_interaction_events().empty());

    // Rebound before the poll: the refusal belongs to a page no longer shown.
    drop_once(2);
    // The order is the point: the refusal is already waiting under generation 1 when the page
    // moves to 2, so the poll must drop it.
    EXPECT_EQ(interactions.update_native_interaction_page(2, true, kHistoryPage), std::nullopt);
    const auto stale = messages(interactions.poll_native_interaction_events());
    EXPECT_EQ(std::count(stale.begin(), stale.end(),
                         "Drag source has no supported transferable content."),
              0);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A drag stops being over the window in two ways, by leaving and by dropping, and the flag must
// fall in both. Here the drop is a refused one, so a failed read must not leave the flag set.
TEST_F(NativeInteractionsTest, TellsWhileADragOfAnotherProgramIsOverTheWindow) {
    host = test::blank_host_core();
    auto attached =
        attach_window_interactions(native_host(), window(), 1, kHistoryPage, refusing_reads());
    ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
    EXPECT_FALSE((*attached)->external_drag_over());
    test::ScriptedDropData data(test::DropFormats{{"text/plain", "x"}});
    uikit::NativeDragState state;
    state.allowed.copy = true;
    state.drag_id = 1;
    const auto target = *window().native_drop_target();
    ASSERT_EQ(target.enter(data, state), uikit::DropAction::Copy);
    EXPECT_TRUE((*attached)->external_drag_over());
    target.leave();
    EXPECT_FALSE((*attached)->external_drag_over());
    // The same drag comes back after leaving and is taken again, which sets the flag for the drop
    // to clear.
    ASSERT_EQ(target.enter(data, state), uikit::DropAction::Copy);
    (void)target.drop(data, state);
    EXPECT_FALSE((*attached)->external_drag_over());
}

}  // namespace
}  // namespace qm
