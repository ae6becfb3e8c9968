// The drag dispatcher of a window on an offscreen window: a worker hands it a request, the UI
// thread runs it through the runner while the window is visible and the button held, and every
// refusal comes back as its text, in the order the checks run.
#include "ui/drag_drop/drag_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "tests/ui/drag_drop/drag_drop_test_window.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

class DragDispatcherTest : public ::testing::Test {
public:
    void SetUp() override {
        window_id = test::open_plain_window(app);
        ASSERT_NE(window_id, 0u);
        attach();
    }
    void TearDown() override {
        if (worker.joinable())
            worker.join();
    }

    uikit::Window& window() { return *app.window_registry().find(window_id); }

    void attach() {
        DragDispatchRunner runner =
            [this](OutgoingDragRequest request,
                   const BindingSnapshot& snapshot) -> Expected<Json, std::string> {
            ++runs;
            ran_with = snapshot;
            Json reply = Json::object();
            reply["text"] = request.payload.plain_text;
            return reply;
        };
        DragDispatcherDesktop desktop;
        desktop.left_button_down = [this] { return button_down.load(); };
        auto attached = attach_drag_dispatcher(window(), std::move(runner), std::move(desktop));
        ASSERT_TRUE(attached) << attached.error();
        registration = std::move(*attached);
        dispatcher = registration->dispatcher();
    }

    // Binds the dispatcher to a page and accepts a gesture on it.
    BindingSnapshot accept(std::uint64_t generation = 1) {
        set_dispatcher_binding(*dispatcher, generation, true);
        auto accepted = dispatcher->accept_gesture();
        EXPECT_TRUE(accepted) << (accepted ? "" : accepted.error());
        return accepted ? *accepted : BindingSnapshot{};
    }

    // Starts a worker that runs one request; waits (without running the UI thread) until the
    // request is pending or the worker has its answer.
    void run_from_worker(std::string text = "dragged") {
        worker = std::thread([this, text] {
            OutgoingDragRequest request;
            request.payload.plain_text = text;
            auto result = run_on_drag_dispatcher(*dispatcher, std::move(request));
            answer = result ? result->dump() : "error: " + result.error();
            answered.store(true);
            wake_ui_thread();
        });
        while (!dispatcher->has_pending_request() && !answered.load())
            std::this_thread::yield();
    }

    // The UI thread's wait ends at its next event: the worker's answer is one.
    void wake_ui_thread() {
        (void)poster.post([](uikit::App&) {});
    }

    // Lets the UI thread work until the worker has its answer.
    std::string wait_for_answer() {
        EXPECT_TRUE(app.foreground().run_until([this] { return answered.load(); }));
        worker.join();
        return answer;
    }

    uikit::App app;
    uikit::Poster poster = app.poster();
    uikit::WindowId window_id = 0;
    std::unique_ptr<DragDispatcherRegistration> registration;
    std::shared_ptr<DragDispatcher> dispatcher;
    std::atomic<bool> button_down{true};
    std::atomic<bool> answered{false};
    std::string answer;
    std::thread worker;
    int runs = 0;
    std::optional<BindingSnapshot> ran_with;
};

TEST_F(DragDispatcherTest, RunsTheRequestOnTheUiThreadWithTheAcceptedGesture) {
    const BindingSnapshot gesture = accept();
    run_from_worker("hello");
    EXPECT_EQ(wait_for_answer(), R"({"text":"hello"})");
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(ran_with);
    EXPECT_TRUE(*ran_with == gesture);
    EXPECT_FALSE(dispatcher->has_pending_request());
}

TEST_F(DragDispatcherTest, RefusesOnTheWorkerSideInCheckOrder) {
    // From the UI thread itself: waiting there could never end.
    accept();
    auto own = run_on_drag_dispatcher(*dispatcher, OutgoingDragRequest{});
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error(), "OLE runner cannot wait on its own UI STA.");
    EXPECT_FALSE(dispatcher->has_pending_request());

    // No accepted gesture.
    dispatcher->clear_accepted_gesture();
    run_from_worker();
    EXPECT_EQ(wait_for_answer(), "error: OLE drag has no accepted native gesture.");

    // A gesture of a page no longer shown.
    answered.store(false);
    accept(2);
    set_dispatcher_binding(*dispatcher, 3, true);
    run_from_worker();
    EXPECT_EQ(wait_for_answer(), "error: Drag request belongs to a retired window or page.");

    // A retired dispatcher.
    answered.store(false);
    retire_drag_dispatcher(*dispatcher);
    run_from_worker();
    EXPECT_EQ(wait_for_answer(), "error: OLE dispatcher is unavailable.");
    EXPECT_EQ(runs, 0);
}

TEST_F(DragDispatcherTest, ASecondRequestWhileOneIsPendingIsRefused) {
    accept();
    run_from_worker("first");
    ASSERT_TRUE(dispatcher->has_pending_request());
    std::string second;
    std::thread other([&] {
        auto result = run_on_drag_dispatcher(*dispatcher, OutgoingDragRequest{});
        second = result ? result->dump() : result.error();
    });
    other.join();
    EXPECT_EQ(second, "OLE dispatcher is unavailable.");
    EXPECT_EQ(wait_for_answer(), R"({"text":"first"})");
}

TEST_F(DragDispatcherTest, AnswersAPendingRequestWithoutRunningWhenTheDragCannotGoOn) {
    struct PendingCase {
        const char* name;
        std::function<void(DragDispatcherTest&)> between;
        std::string answer;
    };
    const std::vector<PendingCase> cases = {
        {"button released before the UI thread took the request",
         [](DragDispatcherTest& t) { t.button_down.store(false); },
         "error: Drag gesture ended before OLE was ready."},
        {"window hidden", [](DragDispatcherTest& t) { (void)t.window().native().hide(); },
         "error: OLE drag belongs to a retired window or destination."},
        {"rebound to another page",
         [](DragDispatcherTest& t) { set_dispatcher_binding(*t.dispatcher, 9, true); },
         "error: OLE drag belongs to a retired window or destination."},
        {"dispatcher retired", [](DragDispatcherTest& t) { retire_drag_dispatcher(*t.dispatcher); },
         "error: OLE dispatch window retired."},
        {"registration detached",
         [](DragDispatcherTest& t) { detach_drag_dispatcher(*t.registration); },
         "error: OLE dispatch window retired."},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.name);
        registration.reset();
        if (!window().is_visible())
            (void)window().native().show_without_activation();
        button_down.store(true);
        answered.store(false);
        attach();
        accept();
        run_from_worker();
        ASSERT_TRUE(dispatcher->has_pending_request());
        c.between(*this);
        EXPECT_EQ(wait_for_answer(), c.answer);
        EXPECT_EQ(runs, 0);
    }
}

TEST_F(DragDispatcherTest, OneDispatcherPerWindowAndTheGestureIsClaimedOnce) {
    auto second = attach_drag_dispatcher(window(), {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "OLE dispatcher already attached to this window.");

    // Inactive binding: no gesture can be accepted.
    auto inactive = dispatcher->accept_gesture();
    ASSERT_FALSE(inactive);
    EXPECT_EQ(inactive.error(), "Drag request belongs to a retired window or page.");
    accept();
    auto again = dispatcher->accept_gesture();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "A native drag is already preparing or active.");
    dispatcher->clear_accepted_gesture();
    EXPECT_TRUE(dispatcher->accept_gesture());

    // Once detached, the window takes a new dispatcher.
    registration.reset();
    auto fresh = attach_drag_dispatcher(window(), {});
    EXPECT_TRUE(fresh) << (fresh ? "" : fresh.error());
}

TEST_F(DragDispatcherTest, TheNextGestureIsAcceptedOnceTheLastOnesDragRanBeforeItsWorkerEnded) {
    const BindingSnapshot first = accept();
    // Until its drag has run, the gesture holds the dispatcher.
    auto early = dispatcher->accept_gesture();
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), "A native drag is already preparing or active.");
    run_from_worker("first");
    EXPECT_EQ(wait_for_answer(), R"({"text":"first"})");
    // Its drag ran (the button that held it is up); its worker has not said it ended yet. A new
    // press's gesture leaves all the same, and the late end of the first leaves it accepted.
    auto next = dispatcher->accept_gesture();
    ASSERT_TRUE(next) << next.error();
    dispatcher->clear_accepted_gesture(first);
    answered.store(false);
    run_from_worker("second");
    EXPECT_EQ(wait_for_answer(), R"({"text":"second"})");
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(ran_with);
    EXPECT_TRUE(*ran_with == *next);
}

TEST_F(DragDispatcherTest, RebindingWithTheSameValuesKeepsThePendingRequest) {
    accept(4);
    run_from_worker("kept");
    set_dispatcher_binding(*dispatcher, 4, true);
    EXPECT_TRUE(dispatcher->has_pending_request());
    EXPECT_EQ(wait_for_answer(), R"({"text":"kept"})");
}

TEST_F(DragDispatcherTest, TheWindowsDestructionRetiresTheDispatcher) {
    accept();
    window().remove_window();
    ASSERT_TRUE(app.foreground().run_until(
        [this] { return app.window_registry().find(window_id) == nullptr; }));
    EXPECT_TRUE(dispatcher->retired());
    run_from_worker();
    EXPECT_EQ(wait_for_answer(), "error: OLE dispatcher is unavailable.");
}

TEST_F(DragDispatcherTest, TheHostRunnerGoesThroughTheDispatcher) {
    accept();
    const auto runner = dispatcher_outgoing_drag_runner(dispatcher);
    worker = std::thread([&] {
        OutgoingDragRequest request;
        request.payload.plain_text = "through the host";
        auto result = runner->run(std::move(request));
        answer = result ? result->dump() : result.error();
        answered.store(true);
        wake_ui_thread();
    });
    EXPECT_EQ(wait_for_answer(), R"({"text":"through the host"})");
}

}  // namespace
}  // namespace qm
