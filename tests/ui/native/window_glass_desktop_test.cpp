// Frosted glass on a real X server: the blur-behind hint a compositor honours is set on the
// window while frosted glass is wanted and removed otherwise, read back with xprop.
#include <QGuiApplication>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/x11_witness.h"
#include "tests/ui/native/native_demo_window.h"
#include "ui/native/window_glass.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

TEST(WindowGlassDesktop, TheBlurBehindHintFollowsTheFrostedGlassSetting) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
    uikit::App app;
    auto window = test::open_native_demo(app, "frosted glass", {.show = true, .focus = false});
    auto apply = [&](const WindowBackgroundSettings& settings) {
        return window.any()
            .update(app,
                    [&](uikit::Window& w, uikit::App&) {
                        auto applied = apply_window_glass_hint(w.native(), settings);
                        EXPECT_TRUE(applied.has_value()) << applied.error();
                        return std::pair(w.native().x11_window_id().value_or(0),
                                         w.native().state().blur_behind);
                    })
            .value();
    };
    auto hint_of = [](std::uint32_t id) {
        return test::output_of("xprop -id " + std::to_string(id) +
                               " _KDE_NET_WM_BLUR_BEHIND_REGION");
    };
    WindowBackgroundSettings frosted{"/pictures/lake.png", true, 70};
    const auto [id, set] = apply(frosted);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(set);
    // An empty CARDINAL list: the whole window.
    EXPECT_NE(hint_of(id).find("_KDE_NET_WM_BLUR_BEHIND_REGION(CARDINAL)"), std::string::npos)
        << hint_of(id);

    WindowBackgroundSettings plain = frosted;
    plain.frosted_glass = false;
    const auto [same_id, still_set] = apply(plain);
    EXPECT_EQ(same_id, id);
    EXPECT_FALSE(still_set);
    EXPECT_NE(hint_of(id).find("not found"), std::string::npos) << hint_of(id);
}

}  // namespace
}  // namespace qm
