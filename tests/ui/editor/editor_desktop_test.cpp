// The editor window on a real X server (scripts/with-xvfb: Xvfb with openbox), on a host of text
// clips and without a history window: a new window is mapped centred on the primary display at
// its default size with the keyboard focus and undocked; a second request for another item
// reuses it; typing into it with xdotool and Escape saves the item and closes the window. Where
// the window is and whether it is mapped is read back with xwininfo and xdotool. Nothing sleeps:
// every wait processes events until its condition holds.

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/x11_witness.h"
#include "tests/ui/editor/editor_desktop_test_support.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/editor_windows.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

using editor_test::desktop_x_geometry;
using editor_test::XGeometry;
using uikit::Context;
using uikit::Window;

bool desktop_x_viewable(std::uint32_t id) {
    return test::output_of("xwininfo -id " + std::to_string(id)).find("IsViewable") !=
           std::string::npos;
}

std::uint32_t desktop_active_window() {
    return static_cast<std::uint32_t>(
        std::strtoul(test::output_of("xdotool getactivewindow 2>/dev/null").c_str(), nullptr, 10));
}

class EditorDesktopTest : public editor_test::EditorDesktopFixture {
protected:
    void SetUp() override {
        for (const char* id : {"d1", "d2"}) {
            ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
            record.body_text = std::string("text of ") + id;
            host_.insert(record);
        }
        EditorDesktopFixture::SetUp();
    }
};

TEST_F(EditorDesktopTest, NewWindowOpensCentredWithTheFocusAndIsReused) {
    ASSERT_EQ(editors_->open(EditorItemKey{false, "d1"}, tokens_, false), std::nullopt);
    const std::uint32_t id = loaded_window();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(wait_for([&] { return desktop_x_viewable(id); }));
    ASSERT_TRUE(wait_for([&] { return desktop_active_window() == id; }))
        << "active " << desktop_active_window() << ", editor " << id;

    const std::optional<uikit::DisplayInfo> primary = uikit::primary_display();
    ASSERT_TRUE(primary.has_value());
    const float scale = primary->scale_factor;
    const XGeometry at = desktop_x_geometry(id);
    // At a fractional scale the logical geometry Qt takes may come out a device pixel short.
    EXPECT_NEAR(at.width, 480 * scale, 1) << at.x << "," << at.y << " " << at.height;
    EXPECT_NEAR(at.height, 600 * scale, 1) << at.x << "," << at.y << " " << at.width;
    // Centred on the primary display (no history window to dock beside), within a pixel.
    const auto& screen = primary->physical_bounds;
    EXPECT_NEAR(at.x - screen.x, (screen.width - at.width) / 2, 1);
    EXPECT_NEAR(at.y - screen.y, (screen.height - at.height) / 2, 1);

    // Another item: the same X window shows it, still at its place and size.
    ASSERT_EQ(editors_->open(EditorItemKey{false, "d2"}, tokens_, false), std::nullopt);
    ASSERT_TRUE(wait_for([&] {
        bool shown = false;
        (void)editors_->windows().back().update(
            app_, [&](EditorWindow& e, Window&, Context<EditorWindow>&) {
                shown = e.item_key.id == "d2" && !e.loading && e.item_detail.has_value();
            });
        return shown;
    }));
    EXPECT_EQ(editors_->open_count(), 1u);
    EXPECT_EQ(loaded_window(), id);
    const XGeometry again = desktop_x_geometry(id);
    EXPECT_EQ(again.width, at.width);
    EXPECT_EQ(again.height, at.height);
}

TEST_F(EditorDesktopTest, EscapeSavesTheTypedTitleAndCloses) {
    ASSERT_EQ(editors_->open(EditorItemKey{false, "d1"}, tokens_, false), std::nullopt);
    const std::uint32_t id = loaded_window();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(wait_for([&] { return desktop_active_window() == id; }));
    // The title input has the keyboard after the load.
    ASSERT_TRUE(test::command_succeeds("xdotool type --delay 30 -- 'Typed title'"));
    ASSERT_TRUE(wait_for([&] {
        std::string title;
        (void)editors_->windows().back().update(
            app_, [&](EditorWindow& e, Window&, Context<EditorWindow>&) { title = e.draft.title; });
        return title == "Typed title";
    }));
    ASSERT_TRUE(test::command_succeeds("xdotool key --delay 30 Escape"));
    ASSERT_TRUE(wait_for([&] { return editors_->windows().empty(); }));
    EXPECT_TRUE(wait_for([&] { return !desktop_x_viewable(id); }));
    EXPECT_EQ(host_.read("d1").title, std::optional<std::string>("Typed title"));
    EXPECT_EQ(host_.read("d1").body_text, "text of d1");
}

}  // namespace
}  // namespace qm
