// The hover half of the history window's native interactions on a real window of an X server
// (run under scripts/with-xvfb): attaching adds the window to the owner windows and registers it
// for its first page, each page registers the window for that page with the registry (again only
// when the page or the registration changed), and an inactive page takes the preview down and
// gives the registration up.
#include <QGuiApplication>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "core/host/host_handle.h"
#include "tests/ui/hover/hover_test_services.h"
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/drag_drop/native_runtime.h"
#include "ui/hover/hover_owner_windows.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

// The drop imports' pool, never used by these tests.
class IdleRuntime final : public NativeRuntime {
public:
    Expected<void, std::string> post_blocking(std::function<void()>) const override {
        return std::unexpected(std::string(kNativeRuntimeStoppedText));
    }
};

struct PlainView {
    uikit::AnyElement render(uikit::Window&, uikit::Context<PlainView>&) {
        return uikit::div().id("plain").size_full();
    }
};

class HoverInteractionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{80, 90}, {300, 200}};
        options.show = false;
        options.focus = false;
        auto opened = app.open_window<PlainView>(options, [](uikit::Window&, uikit::App& owner) {
            return owner.make<PlainView>([](uikit::Context<PlainView>&) { return PlainView{}; });
        });
        ASSERT_TRUE(opened.has_value());
        window_id = opened->window_id();
        auto made = create_hover_registry(
            HoverRegistryParts{.windows = windows},
            [this]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                return popup;
            });
        ASSERT_TRUE(made);
        registry = *made;
        NativeInteractionHost native_host;
        native_host.host = core_drop_host(HostCore{});
        native_host.runtime = []() -> Expected<std::shared_ptr<NativeRuntime>, std::string> {
            return std::make_shared<IdleRuntime>();
        };
        native_host.hover_service =
            [this]() -> Expected<std::shared_ptr<HoverRegistry>, std::string> { return registry; };
        native_host.hover_windows = windows;
        auto attached = attach_native_interactions(native_host, window(), 4,
                                                   NativePageKey{.surface = "clipboard"});
        ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
        interactions = *attached;
    }
    uikit::Window& window() { return *app.window_registry().find(window_id); }
    std::optional<std::string> page(std::uint64_t generation, bool hover_allowed) {
        return interactions->update_native_interaction_page(generation, hover_allowed,
                                                            NativePageKey{.surface = "clipboard"});
    }

    uikit::App app;
    uikit::WindowId window_id = 0;
    std::shared_ptr<UikitHoverOwnerWindows> windows = std::make_shared<UikitHoverOwnerWindows>();
    std::shared_ptr<test::RecordingHoverPopup> popup =
        std::make_shared<test::RecordingHoverPopup>();
    std::shared_ptr<HoverRegistry> registry;
    std::shared_ptr<NativeInteractions> interactions;
};

TEST_F(HoverInteractionsTest, EachPageRegistersTheWindowOnceAndAClosedPageGivesItUp) {
    EXPECT_TRUE(interactions->attached());
    // Attaching registers the window for its first page.
    ASSERT_TRUE(interactions->hover_owner().has_value());
    EXPECT_EQ(interactions->hover_owner()->key().page_token, 4u);

    ASSERT_EQ(page(5, true), std::nullopt);
    const auto first = interactions->hover_owner();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->key().window, *window().native().x11_window_id());
    EXPECT_EQ(first->key().page_token, 5u);
    EXPECT_TRUE(first->is_current());

    // The same page again keeps the registration.
    ASSERT_EQ(page(5, true), std::nullopt);
    EXPECT_EQ(interactions->hover_owner()->key(), first->key());

    // A new page replaces it; the preview of the old page goes.
    ASSERT_TRUE(registry->request_hover(
        *first, HoverRequest{HoverTarget::text("x"), 1, 1, 10, 10, 1, false}));
    ASSERT_EQ(page(6, true), std::nullopt);
    const auto second = interactions->hover_owner();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->key().page_token, 6u);
    EXPECT_FALSE(first->is_current());
    EXPECT_FALSE(registry->pending_hover_request().has_value());

    // A page without hover: the preview goes and no registration is left to ask with.
    ASSERT_TRUE(registry->request_hover(
        *second, HoverRequest{HoverTarget::text("y"), 1, 1, 10, 10, 1, false}));
    ASSERT_EQ(page(7, false), std::nullopt);
    EXPECT_EQ(interactions->hover_owner(), std::nullopt);
    EXPECT_FALSE(registry->pending_hover_request().has_value());

    // A registration the registry retired (the window was hidden) is made again.
    ASSERT_EQ(page(8, true), std::nullopt);
    const auto third = interactions->hover_owner();
    ASSERT_TRUE(third.has_value());
    registry->handle_owner_window_event(third->key().window, true);
    EXPECT_FALSE(third->is_current());
    ASSERT_EQ(page(8, true), std::nullopt);
    EXPECT_TRUE(interactions->hover_owner()->is_current());
    EXPECT_GT(interactions->hover_owner()->key().epoch, third->key().epoch);
}

TEST_F(HoverInteractionsTest, ARefusedRegistrationIsTheRebindsErrorText) {
    registry->close_hover_registry();
    EXPECT_EQ(page(3, true), std::optional<std::string>(std::string(kHoverServiceClosed)));
    EXPECT_EQ(interactions->hover_owner(), std::nullopt);
}

}  // namespace
}  // namespace qm
