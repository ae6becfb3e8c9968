// The owner windows on real uikit windows of an X server (run under scripts/with-xvfb; skipped on
// the offscreen platform, which has no X windows): a window is an owner of the thread that added
// it only, its client origin is its client area on the screen, and every event of the window
// that takes a preview down reaches the registry through the cleanup hook, also the input a
// listener of the window swallows.
#include "ui/hover/hover_owner_windows.h"

#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/ui/hover/hover_test_services.h"
#include "uikit/app.h"
#include "uikit/detail/qt_window.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Bounds;
using uikit::Context;
using uikit::DispatchPhase;
using uikit::InputEvent;
using uikit::KeyDownEvent;
using uikit::KeyUpEvent;
using uikit::Modifiers;
using uikit::ModifiersChangedEvent;
using uikit::MouseButton;
using uikit::MouseDownEvent;
using uikit::MouseMoveEvent;
using uikit::MouseUpEvent;
using uikit::parse_keystroke;
using uikit::PhysicalBounds;
using uikit::ScrollDelta;
using uikit::ScrollWheelEvent;
using uikit::Window;
using uikit::WindowOptions;

// A view whose listeners swallow every pointer and key event they get.
struct SwallowingView {
    AnyElement render(Window& window, Context<SwallowingView>&) {
        window.add_key_listener(
            [](const InputEvent&, DispatchPhase, Window& w, App&) { w.stop_propagation(); });
        return uikit::div()
            .id("swallow")
            .size_full()
            .bg(uikit::rgb(0x203040))
            .on_mouse_down(MouseButton::Left,
                           [](const MouseDownEvent&, Window& w, App&) { w.stop_propagation(); });
    }
};

class HoverOwnerWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
        WindowOptions options;
        options.bounds = Bounds{{120, 140}, {320, 240}};
        options.show = false;
        options.focus = false;
        auto opened = app.open_window<SwallowingView>(options, [](Window&, App& owner) {
            return owner.make<SwallowingView>(
                [](Context<SwallowingView>&) { return SwallowingView{}; });
        });
        ASSERT_TRUE(opened.has_value());
        handle = *opened;
        auto added = windows->add_owner_window(window());
        ASSERT_TRUE(added) << added.error();
        xid = *added;
        window().draw(app);
    }

    Window& window() { return *app.window_registry().find(handle.window_id()); }
    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, std::chrono::seconds(10));
    }

    App app;
    uikit::WindowHandle<SwallowingView> handle;
    std::shared_ptr<UikitHoverOwnerWindows> windows = std::make_shared<UikitHoverOwnerWindows>();
    WindowHandle xid = 0;
};

TEST_F(HoverOwnerWindowsTest, AWindowIsAnOwnerOfTheThreadThatAddedItOnly) {
    EXPECT_TRUE(windows->check_own_window(xid));
    // Added again: the same id.
    auto again = windows->add_owner_window(window());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, xid);

    Expected<void, std::string> elsewhere;
    std::optional<ScreenPoint> origin_elsewhere{ScreenPoint{}};
    std::thread([&] {
        elsewhere = windows->check_own_window(xid);
        origin_elsewhere = windows->client_origin(xid);
    }).join();
    ASSERT_FALSE(elsewhere);
    EXPECT_EQ(elsewhere.error(), kHoverOwnerNotOwnWindow);
    EXPECT_EQ(origin_elsewhere, std::nullopt);

    // A window nobody added, and none at all.
    for (WindowHandle other : {xid + 1000, WindowHandle{0}}) {
        const auto checked = windows->check_own_window(other);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), kHoverOwnerNotOwnWindow);
        EXPECT_EQ(windows->client_origin(other), std::nullopt);
    }

    // A window that went is no owner any more.
    app.window_registry().remove(handle.window_id());
    EXPECT_FALSE(windows->check_own_window(xid));
    EXPECT_FALSE(windows->cleanup_hook(xid).has_value());
}

TEST_F(HoverOwnerWindowsTest, TheClientOriginIsTheClientAreaOnTheScreen) {
    ASSERT_TRUE(window().native().set_physical_bounds(PhysicalBounds{230, 170, 320, 240}));
    ASSERT_TRUE(wait_until([&] { return window().native().physical_bounds().x == 230; }));
    const auto origin = windows->client_origin(xid);
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(*origin, (ScreenPoint{230, 170}));
}

TEST_F(HoverOwnerWindowsTest, TheHookHoldsTheRegistryItWasInstalledFor) {
    EXPECT_FALSE(windows->cleanup_hook(xid).has_value());
    auto registry = std::make_shared<HoverRegistry>(HoverRegistryParts{.windows = windows},
                                                    std::make_shared<test::RecordingHoverPopup>());
    EXPECT_TRUE(windows->install_cleanup_hook(xid, registry));
    const auto hook = windows->cleanup_hook(xid);
    ASSERT_TRUE(hook.has_value());
    EXPECT_EQ(hook->lock(), registry);
    EXPECT_TRUE(windows->remove_cleanup_hook(xid));
    EXPECT_FALSE(windows->cleanup_hook(xid).has_value());
    EXPECT_FALSE(windows->install_cleanup_hook(xid + 1000, registry));
}

class HoverOwnerEventsTest : public HoverOwnerWindowsTest {
protected:
    void SetUp() override {
        HoverOwnerWindowsTest::SetUp();
        if (IsSkipped())
            return;
        auto made = create_hover_registry(
            HoverRegistryParts{.windows = windows},
            [this]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                return popup;
            });
        ASSERT_TRUE(made);
        registry = *made;
        auto registered = registry->register_hover_owner(xid, test::kHoverPage);
        ASSERT_TRUE(registered) << registered.error();
        owner.emplace(std::move(*registered));
    }

    // A text preview of the window, pending.
    void request() {
        const auto ticket = registry->request_hover(
            *owner, HoverRequest{HoverTarget::text("note"), 10, 10, 40, 20, 1, false});
        ASSERT_TRUE(ticket && ticket->has_value());
        ASSERT_TRUE(registry->pending_hover_request().has_value());
    }
    bool down() { return !registry->pending_hover_request().has_value(); }

    std::shared_ptr<test::RecordingHoverPopup> popup =
        std::make_shared<test::RecordingHoverPopup>();
    std::shared_ptr<HoverRegistry> registry;
    std::optional<HoverOwner> owner;
};

TEST_F(HoverOwnerEventsTest, InputTheViewSwallowsStillTakesThePreviewDown) {
    const struct {
        const char* name;
        InputEvent event;
    } cases[] = {
        {"key", KeyDownEvent{*parse_keystroke("a"), false}},
        {"system key", KeyDownEvent{*parse_keystroke("alt-f4"), false}},
        {"modifier alone", ModifiersChangedEvent{Modifiers{.shift = true}}},
        {"left button", MouseDownEvent{MouseButton::Left, {20, 20}, {}, 1, false}},
        {"right button", MouseDownEvent{MouseButton::Right, {20, 20}, {}, 1, false}},
        {"middle button", MouseDownEvent{MouseButton::Middle, {20, 20}, {}, 1, false}},
        {"wheel", ScrollWheelEvent{{20, 20}, ScrollDelta{ScrollDelta::Kind::Lines, {0, -1}}, {}}},
        {"sideways wheel",
         ScrollWheelEvent{{20, 20}, ScrollDelta{ScrollDelta::Kind::Lines, {1, 0}}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Modifiers held from an earlier case are released first.
        window().dispatch_input(ModifiersChangedEvent{}, app);
        request();
        const std::size_t hides = popup->hides().size();
        window().dispatch_input(c.event, app);
        EXPECT_TRUE(down());
        ASSERT_EQ(popup->hides().size(), hides + 1);
        EXPECT_EQ(popup->hides().back().reason, HoverHideReason::owner_cleared);
        EXPECT_TRUE(owner->is_current());
    }
}

TEST_F(HoverOwnerEventsTest, ReleasesPointerMovesAndLettingGoOfAModifierLeaveItStanding) {
    window().dispatch_input(ModifiersChangedEvent{Modifiers{.control = true}}, app);
    request();
    const InputEvent passing[] = {
        KeyUpEvent{*parse_keystroke("a")},
        ModifiersChangedEvent{},
        MouseMoveEvent{{30, 30}, std::nullopt, {}},
        MouseUpEvent{MouseButton::Left, {30, 30}, {}, 1},
    };
    for (const InputEvent& event : passing)
        window().dispatch_input(event, app);
    EXPECT_FALSE(down());
    EXPECT_TRUE(popup->hides().empty());
}

TEST_F(HoverOwnerEventsTest, MovesResizesAndScreenChangesTakeItDownAndAHideEndsTheRegistration) {
    // Shown first: the window manager's placement of a new window is no event of the test.
    window().qt_window().show();
    ASSERT_TRUE(wait_until([&] { return window().native().is_exposed(); }));
    QWindow& qt = window().qt_window();
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"move", [&] { qt.setPosition(qt.position() + QPoint(15, 9)); }},
        {"resize", [&] { qt.resize(qt.size() + QSize(20, 10)); }},
        {"screen", [&] { window().handle_screen_changed(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        request();
        c.act();
        EXPECT_TRUE(wait_until([&] { return down(); }));
        EXPECT_TRUE(owner->is_current());
    }
    request();
    qt.hide();
    EXPECT_TRUE(wait_until([&] { return down(); }));
    EXPECT_FALSE(owner->is_current());
}

TEST_F(HoverOwnerEventsTest, TheWindowsEndTakesItDownEndsTheRegistrationAndForgetsTheWindow) {
    request();
    app.window_registry().remove(handle.window_id());
    EXPECT_TRUE(down());
    EXPECT_FALSE(owner->is_current());
    EXPECT_FALSE(windows->check_own_window(xid));
    // A registry that went before the window leaves the hook harmless.
    EXPECT_FALSE(windows->cleanup_hook(xid).has_value());
}

TEST_F(HoverOwnerEventsTest, AHookOfARegistryThatWentDoesNothing) {
    const auto hook = windows->cleanup_hook(xid);
    ASSERT_TRUE(hook.has_value());
    owner.reset();
    registry.reset();
    EXPECT_TRUE(hook->expired());
    window().dispatch_input(MouseDownEvent{MouseButton::Left, {20, 20}, {}, 1, false}, app);
    app.window_registry().remove(handle.window_id());
    EXPECT_TRUE(popup->hides().empty());
}

}  // namespace
}  // namespace qm
