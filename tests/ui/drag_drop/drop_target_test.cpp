// The drop target of a window on an offscreen window, driven through the window's native drop
// target as the window's drag events drive it: what is refused before the formats are looked
// at, what the window's hiding and rebinding do, and the registration's replacement and putting
// back of the window's previous target.
#include "ui/drag_drop/drop_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/drag_drop/drag_drop_test_window.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

class DropTargetTest : public ::testing::Test {
public:
    void SetUp() override {
        window_id = test::open_plain_window(app);
        ASSERT_NE(window_id, 0u);
        auto registered = register_native_drop_target(window(), callbacks());
        ASSERT_TRUE(registered) << registered.error();
        registration = std::move(*registered);
        set_drop_target_binding(*registration, 1, true);
    }

    uikit::Window& window() { return *app.window_registry().find(window_id); }

    DropTargetCallbacks callbacks() {
        DropTargetCallbacks out;
        out.drop_handler = [this](NativeDropRequest) -> Expected<void, std::string> {
            ++drops_handled;
            return {};
        };
        out.drag_event_sink = [this](NativeDragEventKind kind, const BindingSnapshot&) {
            sink.push_back(kind == NativeDragEventKind::Entered ? "entered" : "left");
        };
        out.rejection_sink = [this](std::string text, const BindingSnapshot&) {
            rejections.push_back(std::move(text));
        };
        return out;
    }

    static uikit::NativeDragState drag_state(bool copy, std::uint64_t id = 1) {
        uikit::NativeDragState state;
        state.allowed.copy = copy;
        state.allowed.move = true;
        state.drag_id = id;
        return state;
    }

    uikit::DropAction enter(uikit::DropDataReader& data, const uikit::NativeDragState& state) {
        const auto target = *window().native_drop_target();
        return target.enter(data, state);
    }
    uikit::DropAction over(const uikit::NativeDragState& state) {
        const auto target = *window().native_drop_target();
        return target.over(state);
    }
    uikit::DropAction drop(uikit::DropDataReader& data, const uikit::NativeDragState& state) {
        const auto target = *window().native_drop_target();
        return target.drop(data, state);
    }

    uikit::App app;
    uikit::WindowId window_id = 0;
    std::unique_ptr<DropTargetRegistration> registration;
    std::vector<std::string> sink;
    std::vector<std::string> rejections;
    int drops_handled = 0;
};

TEST_F(DropTargetTest, RefusesADragBeforeLookingAtItsFormatsWhenItCannotLand) {
    struct EnterCase {
        const char* name;
        std::function<void(DropTargetTest&)> before;
        bool copy_allowed;
    };
    const std::vector<EnterCase> cases = {
        {"the source allows only moving", [](DropTargetTest&) {}, false},
        {"the window is hidden", [](DropTargetTest& t) { (void)t.window().native().hide(); }, true},
        {"the page does not take drops",
         [](DropTargetTest& t) { set_drop_target_binding(*t.registration, 1, false); }, true},
        {"no format is one the window takes", [](DropTargetTest&) {}, true},
    };
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window().is_visible())
            (void)window().native().show_without_activation();
        set_drop_target_binding(*registration, 1, true);
        sink.clear();
        c.before(*this);
        test::ScriptedDropData data(test::DropFormats{{"application/x-nothing-taken", "bytes"}});
        const auto state = drag_state(c.copy_allowed);
        EXPECT_EQ(enter(data, state), uikit::DropAction::None);
        EXPECT_EQ(over(state), uikit::DropAction::None);
        EXPECT_EQ(registration->active_drag(), std::nullopt);
        EXPECT_EQ(drop(data, state), uikit::DropAction::None);
        EXPECT_EQ(data.reads, 0);
        EXPECT_EQ(drops_handled, 0);
        EXPECT_TRUE(sink.empty());
        EXPECT_TRUE(rejections.empty());
    }
}

TEST_F(DropTargetTest, EveryEnterMakesTheSnapshotsBeforeItStale) {
    const auto snapshot = issue_binding_snapshot(registration->binding());
    ASSERT_TRUE(snapshot);
    test::ScriptedDropData data(test::DropFormats{{"application/x-nothing-taken", "bytes"}});
    (void)enter(data, drag_state(true));
    EXPECT_FALSE(is_snapshot_current(*snapshot));
}

TEST_F(DropTargetTest, HidingTheWindowRetiresTheBinding) {
    const std::uint64_t epoch = registration->binding()->epoch.load();
    (void)window().native().hide();
    EXPECT_FALSE(registration->binding()->active.load());
    EXPECT_EQ(registration->binding()->epoch.load(), epoch + 1);
}

TEST_F(DropTargetTest, OneTargetPerWindowAndThePreviousOneComesBack) {
    auto second = register_native_drop_target(window(), callbacks());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Native drop target already attached to this window.");
    registration.reset();
    EXPECT_FALSE(window().native_drop_target());

    // A target installed before ours is replaced and put back.
    uikit::NativeDropTarget previous;
    previous.owner = std::make_shared<const int>(7);
    window().set_native_drop_target(previous);
    auto ours = register_native_drop_target(window(), callbacks());
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_NE(window().native_drop_target()->owner, previous.owner);
    unregister_native_drop_target(**ours);
    ASSERT_TRUE(window().native_drop_target());
    EXPECT_EQ(window().native_drop_target()->owner, previous.owner);

    // One installed after ours stays when ours goes.
    auto again = register_native_drop_target(window(), callbacks());
    ASSERT_TRUE(again) << again.error();
    uikit::NativeDropTarget later;
    later.owner = std::make_shared<const int>(8);
    window().set_native_drop_target(later);
    again->reset();
    ASSERT_TRUE(window().native_drop_target());
    EXPECT_EQ(window().native_drop_target()->owner, later.owner);
}

TEST_F(DropTargetTest, TheWindowsDestructionEndsTheRegistrationQuietly) {
    window().remove_window();
    ASSERT_TRUE(app.foreground().run_until(
        [this] { return app.window_registry().find(window_id) == nullptr; }));
    EXPECT_FALSE(registration->binding()->active.load());
    registration.reset();
}

}  // namespace
}  // namespace qm
