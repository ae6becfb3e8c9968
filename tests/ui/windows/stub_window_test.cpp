// A window added by one registration of its own folder: the process's composition adds it to
// its list of windows, the history window's real tick drains its request to it and hands it the
// batch it follows, and the history window opens it through the opener interface the window
// declares itself.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/surface/service/surface_queue_service.h"
#include "tests/ui/history/history_window_test_support.h"
#include "tests/ui/windows/stub_window.h"
#include "ui/app/ui_composition.h"
#include "ui/windows/window_openers.h"

namespace qm {
namespace {

class StubWindowTest : public history_test::HistoryWindowTest {
protected:
    // The composition of a live process over the test host, and the history window over it.
    void open_composed() {
        ClipboardPreviewOptions options = live_options();
        services_ = compose_ui_services(app_, &live_->host, tokens_, live_->window_states);
        hand_services_to_history_window(services_, options);
        open_window(std::move(options));
    }
    std::shared_ptr<stub_window::StubWindow> stub() const {
        for (const std::shared_ptr<WindowModule>& module : services_.modules->all()) {
            if (auto found = std::dynamic_pointer_cast<stub_window::StubWindow>(module))
                return found;
        }
        return nullptr;
    }

    UiServices services_;
};

// The host's own request that hides the copy toast, which the stub window follows.
SurfaceRequest hide_copy_toast() {
    return SurfaceRequest{.kind = kind_byte(SurfaceRequestKind::HideCopyToast),
                          .payload = Json(),
                          .flag = false,
                          .name = {}};
}

TEST_F(StubWindowTest, TheCompositionAddsTheRegisteredWindowAfterTheProcesssOwn) {
    open_composed();
    ASSERT_NE(stub(), nullptr);
    EXPECT_EQ(services_.modules->all().back(), stub());
    EXPECT_EQ(services_.window_requests->owner_of(kind_byte(SurfaceRequestKind::HideCopyToast)),
              "stub");
}

TEST_F(StubWindowTest, TheTickAppliesItsRequestAndHandsItTheBatchItFollows) {
    open_composed();
    const std::shared_ptr<stub_window::StubWindow> window = stub();
    ASSERT_NE(window, nullptr);

    live_->with_state([&](HostState& state) {
        push_surface_request(live_->host, state, hide_copy_toast(), false);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return window->hides == 1; }));

    live_->ui_events.send(runtime::UiEvent{"clipConfigChanged", Json::object()});
    ASSERT_TRUE(app_.foreground().run_until([&] { return window->settings_batches >= 1; }));
    EXPECT_EQ(window->hides, 1u);
}

// A request of the stub window's own kind, as the code that pushes it writes it.
SurfaceRequest stub_show(std::string text, std::string_view name = stub_window::kStubWindowName) {
    return SurfaceRequest{.kind = kind_byte(stub_window::kStubShowKind),
                          .payload = Json{{"text", std::move(text)}},
                          .flag = false,
                          .name = name};
}

// The history window's refusal of the stub window's kind.
std::optional<std::string> refusal() {
    return "The stub window is not available in this process.";
}

TEST_F(StubWindowTest, ItsOwnKindIsDrainedToItAloneInTheOrderItWasPushed) {
    open_composed();
    const std::shared_ptr<stub_window::StubWindow> window = stub();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(services_.window_requests->owner_of(kind_byte(stub_window::kStubShowKind)), "stub");

    live_->with_state([&](HostState& state) {
        push_surface_request(live_->host, state, stub_show("one"), false);
        push_surface_request(live_->host, state, hide_copy_toast(), false);
        push_surface_request(live_->host, state, stub_show("two"), false);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return window->shown.size() == 2; }));
    EXPECT_EQ(window->shown, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(window->hides, 1u);
    // The history window did not refuse it.
    EXPECT_NE(view().error_message, refusal());
}

// The history window over the table of its own kinds only: a process the stub window is not
// built in.
TEST_F(StubWindowTest, WithoutItsWindowTheKindIsRefusedWithTheWindowThePushNamed) {
    open_live();
    EXPECT_EQ(view().window_requests->owner_of(kind_byte(stub_window::kStubShowKind)),
              std::nullopt);
    live_->with_state([&](HostState& state) {
        push_surface_request(live_->host, state, stub_show("one"), false);
    });
    ASSERT_TRUE(app_.foreground().run_until([&] { return view().error_message == refusal(); }));
}

// The history window holds the process's openers: the registered window's own interface reaches
// the window the composition added, and the process's windows keep theirs.
TEST_F(StubWindowTest, TheHistoryWindowOpensItThroughTheOpenerItRegistered) {
    open_composed();
    const std::shared_ptr<stub_window::StubWindow> window = stub();
    ASSERT_NE(window, nullptr);

    const std::shared_ptr<stub_window::StubOpener> opener =
        view().windows.get<stub_window::StubOpener>();
    EXPECT_NE(opener, stub_window::StubOpener::unavailable());
    EXPECT_EQ(opener, services_.modules->openers().get<stub_window::StubOpener>());
    ASSERT_TRUE(opener->open_stub("one").has_value());
    ASSERT_TRUE(opener->open_stub("two").has_value());
    EXPECT_EQ(window->opened, (std::vector<std::string>{"one", "two"}));

    // Its registration took no other window's place.
    EXPECT_EQ(view().windows.get<SettingsOpener>(), services_.settings);
    EXPECT_NE(view().windows.get<ManagementOpener>(), ManagementOpener::unavailable());
}

// A process the stub window is not built in: its interface answers with its own refusal.
TEST_F(StubWindowTest, WithoutItsWindowItsOpenerRefusesWithItsOwnText) {
    open_live();
    const auto opened = view().windows.get<stub_window::StubOpener>()->open_stub("one");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "The stub window is not available in this process.");
}

}  // namespace
}  // namespace qm
