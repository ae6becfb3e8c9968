// The software information and the donation gallery as the help page draws them: the loading,
// empty and not-connected states, the version rows' fallbacks, and the two payment codes. The
// blocks are drawn alone in a window of their own around a real page view.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/settings/window_driver_support.h"
#include "ui/app/window_hosts/core_management_host.h"
#include "ui/management/management_page.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

// Draws the page's software information above its donation gallery.
struct InfoBlocks {
    // The same page that show() changes: the test reaches it through this handle, so a new state
    // appears at the next draw.
    uikit::Entity<ManagementPage> page;
    uikit::AnyElement render(Window&, Context<InfoBlocks>& cx) {
        // The page lives in the app and the two block functions need a reference to it, so the
        // elements are built inside the update callback and handed out as its result.
        return cx.app().update(page, [](ManagementPage& p, Context<ManagementPage>&) {
            return uikit::AnyElement(uikit::div()
                                         .flex()
                                         .flex_col()
                                         .gap(uikit::px(12))
                                         .child(render_software_info_block(p))
                                         .child(render_donation_gallery_block(p)));
        });
    }
};

// Call open() first: show() dereferences window_, which is empty until the window exists.
class SoftwareInfoTest : public settings_test::WindowDriverFixture {
protected:
    SoftwareInfoTest() : WindowDriverFixture("management-window") {}
    ~SoftwareInfoTest() override {
        // Lets go of the window handle and then the app while the fixture's tokens_ and host_
        // still exist, because the page was created from them.
        window_.reset();
        app_.reset();
    }
    uikit::AnyWindowHandle driven_window() const override {
        // Before open() has succeeded there is no window, and the driver gets an empty handle.
        return window_ ? window_->any() : uikit::AnyWindowHandle();
    }

    void open() {
        // The expected texts are English, so the language is set before the page is created.
        set_language(UiLanguageCode::English);
        app_.emplace();
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{700, 640};
        auto opened = app_->open_window<InfoBlocks>(options, [&](Window& w, uikit::App& app) {
            auto page = create_management_page(tokens_, false, "/main/docs",
                                               core_management_host(host_.core), w, app);
            return app.make<InfoBlocks>([&](Context<InfoBlocks>&) { return InfoBlocks{page}; });
        });
        // The message is evaluated only when the check fails, so error() is not read from a
        // successful result.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }
    // Sets the page's reload state and draws.
    void show(bool loading, std::optional<Json> status) {
        // Goes from the window's root view to the page entity and writes the two fields directly.
        // No reload takes part, so the page holds exactly the state the test names.
        const auto root = window_->root_view(*app_);
        app_->update(app_->read(*root).page, [&](ManagementPage& p, Context<ManagementPage>&) {
            p.loading = loading;
            p.runtime_status = std::move(status);
        });
        // The text checks are about what is on the window, so each change of state is followed by
        // a draw.
        draw();
    }

    std::optional<uikit::WindowHandle<InfoBlocks>> window_;
};

TEST_F(SoftwareInfoTest, ShowsEachStateOfTheRuntimeStatus) {
    // A failed ASSERT returns from open() alone; this wrapper also ends the test, which would
    // otherwise go on with an empty window_.
    ASSERT_NO_FATAL_FAILURE(open());
    struct Case {
        std::string_view what;
        bool loading;
        std::optional<Json> status;
        std::vector<std::string_view> shown;
        // Defaults to empty, so a row without texts to rule out can leave it off.
        std::vector<std::string_view> hidden = {};
    };
    // The rows fix which value wins. Loading beats a status that is already there. A null
    // fileVersion falls back to assemblyVersion, here "1.2.3". isDebugConfiguration given as the
    // string "true" does not count as a debug build, so "Release" is expected. An "error" key that
    // is present but empty still keeps both the hint and the default sentence away. Values that
    // are not text are shown as JSON, such as 3 and [].
    const std::vector<Case> cases = {
        {"loading", true, Json::object(), {"Reading version information…"}, {"Version"}},
        {"no report", false, std::nullopt, {"No software information."}},
        {"not an object", false, Json::array(), {"No software information."}},
        {"empty object",
         false,
         Json::object(),
         {"Quillmarsh", "—", "Release", "Launcher plugin (Ulvoran)",
          "The Ulvoran launcher is not connected (it is a separate program)."},
         {"StowLark", "Assembly version"}},
        {"assembly version only",
         false,
         Json{{"stowLark",
               {{"fileVersion", nullptr},
                {"assemblyVersion", "1.2.3"},
                {"isDebugConfiguration", "true"},
                {"runtime", "uikit"}}}},
         {"1.2.3", "Release", "uikit"},
         {"Debug"}},
        // The configuration by the name the build gave it, before the debug flag.
        {"a build with debug information",
         false,
         Json{{"stowLark", {{"isDebugConfiguration", false}, {"buildConfiguration", "RelWithDebInfo"}}}},
         {"Release with debug information"}},
        {"a debug build by name",
         false,
         Json{{"stowLark", {{"isDebugConfiguration", true}, {"buildConfiguration", "Debug"}}}},
         {"Debug"},
         {"Release"}},
        {"debug build, launcher error",
         false,
         Json{{"stowLark", {{"fileVersion", "2.0"}, {"isDebugConfiguration", true}}},
              {"ulvoran", {{"connected", false}, {"error", ""}, {"hint", "start the launcher"}}}},
         {"2.0", "Debug"},
         {"start the launcher", "The Ulvoran launcher is not connected"}},
        {"launcher hint",
         false,
         Json{{"ulvoran", {{"connected", false}, {"hint", "start the launcher"}}}},
         {"start the launcher"}},
        // The host's own hint and runtime label, named in the UI language.
        {"the host's status",
         false,
         Json{{"stowLark", {{"runtime", "native-ui"}}},
              {"ulvoran",
               {{"connected", false},
                {"pipe", "Galvorine_StowLark_Veyro_PipeRpc_KRWM2026"},
                {"hint", "Start Galvorine in Ulvoran and wait for the verb-pipe connection."}}}},
         {"Native UI",
          "The Ulvoran launcher is not connected. Ulvoran is a separate launcher program; while "
          "it runs, it connects through the socket Galvorine_StowLark_Veyro_PipeRpc_KRWM2026.sock "
          "in the runtime folder ($XDG_RUNTIME_DIR). Everything else works without it."},
         {"native-ui", "verb-pipe", "Galvorine plugin"}},
        {"connected",
         false,
         Json{{"ulvoran",
               {{"connected", true}, {"pluginVersion", 3}, {"protocolVersion", Json::array()}}}},
         {"Connected", "3", "[]", "Protocol version"},
         {"Not connected"}},
    };
    // One window serves all the rows, so a hidden text also shows that nothing is left over from
    // the row before. EXPECT lets the remaining rows run after a failure, and c.what names the
    // row.
    for (const Case& c : cases) {
        show(c.loading, c.status);
        for (const std::string_view text : c.shown)
            EXPECT_TRUE(shows_text(text)) << c.what << ": " << text;
        for (const std::string_view text : c.hidden)
            EXPECT_FALSE(shows_text(text)) << c.what << ": " << text;
    }
    // Both payment codes with their labels.
    EXPECT_TRUE(element("donation-gallery").has_value());
    // The gallery does not depend on the cases: it is checked once, on the window as the last row
    // left it.
    EXPECT_TRUE(shows_text("Alipay"));
    EXPECT_TRUE(shows_text("WeChat"));
    // The picture shows the last row's state, so a row added at the end changes it.
    save_picture("software-info");
}

TEST(SoftwareInfoImages, BothPaymentCodesAreEmbeddedImages) {
    // Needs no window or page. Only the number of loaded images is checked, not which is which.
    EXPECT_EQ(load_donation_images().size(), 2u);
}

}  // namespace
}  // namespace qm
