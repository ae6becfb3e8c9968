// The editor window's content pages on a real X server (scripts/with-xvfb, also run at 144 dpi):
// every row of the visual HTML editor's toolbars can be reached in a window that fits the
// screen, also in a window 701 px tall; a copied table shows as a grid of cells in the visual
// editor and keeps its table through an edit of a cell and a save; the HTML source tab shows the
// document without the clipboard's header and a save from it stores one header over the edited
// fragment; the wheel turned up over an image zooms in. xdotool plays the user; screenshots of
// the window (light and dark, both languages where it shows text) are kept under
// <test root>/editor-pages-desktop/. Nothing sleeps: every wait processes events until its
// condition holds.

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "tests/ui/editor/editor_desktop_test_support.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_image_viewer.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/editor_windows.h"
#include "ui/editor/rich_editor.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

// The table a browser puts on the clipboard, as the capture stores it (with the clipboard's
// header around it).
constexpr std::string_view kTableFragment =
    "<table><tr><th>Name</th><th>Qty</th></tr><tr><td>Apples</td><td>3</td></tr></table>";

class EditorPagesDesktopTest : public editor_test::EditorDesktopFixture {
protected:
    void SetUp() override {
        ClipRecord table = test::test_clip("table", ClipKind::HtmlClipItem);
        table.html_data = build_cf_html(kTableFragment, std::nullopt);
        table.body_text = "Name\tQty\nApples\t3";
        host_.insert(table);

        ClipRecord page = test::test_clip("page", ClipKind::HtmlClipItem);
        page.html_data = build_cf_html("<p>start</p>", std::string("https://example.test/a"));
        page.body_text = "start";
        host_.insert(page);

        const std::filesystem::path picture = host_.core.layout->images / "wheel.png";
        std::filesystem::create_directories(picture.parent_path());
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
        ClipRecord shot = test::test_clip("shot", ClipKind::ImageClipItem);
        shot.image_path = picture.string();
        host_.insert(shot);

        EditorDesktopFixture::SetUp();
    }

    // Opens the item and returns its loaded window's X window (0 when it never loads).
    std::uint32_t open_item(std::string_view id, bool dark = false) {
        if (editors_->open(EditorItemKey{false, std::string(id)}, tokens_, dark) != std::nullopt)
            return 0;
        const std::uint32_t x_id = loaded_window();
        if (x_id != 0)
            (void)wait_for([&] {
                return test::output_of("xwininfo -id " + std::to_string(x_id))
                           .find("IsViewable") != std::string::npos;
            });
        return x_id;
    }

    // Runs `fn` on the newest editor window.
    void with_editor(const std::function<void(EditorWindow&, Window&)>& fn) {
        (void)editors_->windows().back().update(
            app_, [&](EditorWindow& e, Window& w, Context<EditorWindow>&) { fn(e, w); });
    }

    // The laid-out bounds of element `id` (window coordinates, logical pixels), once drawn.
    std::optional<uikit::Bounds> bounds_of(std::string_view id) {
        std::optional<uikit::Bounds> found;
        (void)wait_for([&] {
            with_editor([&](EditorWindow&, Window& w) {
                if (const auto element = widgets_test::find_inspected(w.inspect(), id))
                    found = element->bounds;
            });
            return found.has_value();
        });
        return found;
    }

    float scale() {
        float factor = 1;
        with_editor([&](EditorWindow&, Window& w) { factor = w.scale_factor(); });
        return factor;
    }

    // A point in the window's device pixels as xdotool takes it.
    std::string device_point(uikit::Point p) {
        const float s = scale();
        return std::to_string(static_cast<int>(p.x * s)) + " " +
               std::to_string(static_cast<int>(p.y * s));
    }

    bool click(std::uint32_t window, std::string_view id) {
        const auto b = bounds_of(id);
        return b && test::command_succeeds("xdotool mousemove --window " + std::to_string(window) +
                                           " " + device_point(b->center()) + " click 1");
    }

    // The window's content as the X server shows it, kept as <name>-<dpi>.png.
    void screenshot(std::uint32_t window, const std::string& name) {
        // The frame of the current size and scroll on the screen, not one still on its way.
        EXPECT_TRUE(app_.foreground().run_until_idle());
        with_editor([](EditorWindow&, Window& w) { w.draw_and_present(); });
        EXPECT_TRUE(app_.foreground().run_until_idle());
        const std::filesystem::path dir =
            std::filesystem::path(test::test_root()) / "editor-pages-desktop";
        std::filesystem::create_directories(dir);
        const int dpi = static_cast<int>(std::lround(96 * scale()));
        const std::filesystem::path path = dir / (name + "-" + std::to_string(dpi) + ".png");
        std::filesystem::remove(path);
        EXPECT_TRUE(test::command_succeeds("import -window " + std::to_string(window) + " '" +
                                           path.string() + "'"));
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }

    // Whether the whole element lies inside the page's scroll viewport, and that inside the
    // window.
    bool inside_page(std::string_view id) {
        const auto element = bounds_of(id);
        const auto page = bounds_of("editor-scroll");
        float window_height = 0;
        with_editor([&](EditorWindow&, Window& w) { window_height = w.viewport_size().height; });
        return element && page && element->top() >= page->top() - 0.5f &&
               element->bottom() <= page->bottom() + 0.5f &&
               page->bottom() <= window_height + 0.5f;
    }

    // Turns the wheel over the page (in its left padding, beside the editor's boxes) until
    // element `id` is inside the page's viewport; false when 40 notches do not bring it there.
    bool scroll_page_to(std::uint32_t window, std::string_view id) {
        for (int notch = 0; notch < 40; ++notch) {
            if (inside_page(id))
                return true;
            const auto page = bounds_of("editor-scroll");
            const auto element = bounds_of(id);
            if (!page || !element)
                return false;
            // Button 4 turns the wheel away from the user (the page moves down), 5 towards.
            const char* button = element->top() < page->top() ? "4" : "5";
            const uikit::Point at{page->left() + 4, page->center().y};
            if (!test::command_succeeds("xdotool mousemove --window " + std::to_string(window) +
                                        " " + device_point(at) + " click " + button))
                return false;
            // The smooth wheel eases towards its target: wait until the page stops moving.
            std::optional<float> last;
            (void)wait_for([&] {
                const auto now = bounds_of(id);
                const bool still = now && last && std::abs(now->top() - *last) < 0.01f;
                last = now ? std::optional<float>(now->top()) : std::nullopt;
                return still;
            });
        }
        return inside_page(id);
    }

    // Whether the footer (status, Close, Save) lies inside the window.
    bool footer_shown() {
        const auto footer = bounds_of("editor-footer");
        float window_height = 0;
        with_editor([&](EditorWindow&, Window& w) { window_height = w.viewport_size().height; });
        return footer && footer->bottom() <= window_height + 0.5f;
    }

    // Resizes the window through the window manager as a user would; false when it does not
    // take the height (within the device pixel a scaled desktop may round away).
    bool resize_window(std::uint32_t id, int height) {
        const editor_test::XGeometry at = editor_test::desktop_x_geometry(id);
        return test::command_succeeds("xdotool windowsize " + std::to_string(id) + " " +
                                      std::to_string(at.width) + " " + std::to_string(height)) &&
               wait_for([&] {
                   if (std::abs(editor_test::desktop_x_geometry(id).height - height) > 1)
                       return false;
                   // Then a frame laid out at that size.
                   bool drawn = false;
                   with_editor([&](EditorWindow&, Window& w) {
                       w.draw(app_);
                       const auto root = widgets_test::find_inspected(w.inspect(), "editor-footer");
                       drawn = root && std::abs(root->bounds.bottom() * w.scale_factor() -
                                                static_cast<float>(height)) <= 1.5f;
                   });
                   return drawn;
               });
    }
};

TEST_F(EditorPagesDesktopTest, EveryToolbarRowOfTheVisualEditorCanBeReachedInAWindowThatFits) {
    for (const bool dark : {false, true}) {
        for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
            test::ScopedProcessLanguage scoped(language);
            const std::string name = std::string(dark ? "dark" : "light") +
                                     (language == UiLanguageCode::English ? "-en" : "-zh");
            const std::uint32_t id = open_item("table", dark);
            ASSERT_NE(id, 0u);
            ASSERT_TRUE(click(id, "editor-rich-tab"));
            ASSERT_TRUE(bounds_of("rich-editor").has_value());

            // The window fits its screen.
            const std::optional<uikit::DisplayInfo> primary = uikit::primary_display();
            ASSERT_TRUE(primary.has_value());
            const editor_test::XGeometry at = editor_test::desktop_x_geometry(id);
            const auto& screen = primary->physical_bounds;
            EXPECT_GE(at.y, screen.y) << name;
            EXPECT_LE(at.y + at.height, screen.y + screen.height) << name << " " << at.height;
            EXPECT_LE(at.x + at.width, screen.x + screen.width) << name;
            screenshot(id, "toolbar-" + name);

            // The first and the last button of each row and the value box between them show
            // without scrolling, in the window as it opens and in one 701 px tall.
            const char* const tools[] = {"B", "rich-clean", "rich-value", "rich-image",
                                         "rich-delete"};
            for (const char* tool : tools)
                EXPECT_TRUE(inside_page(tool)) << name << " " << tool;
            EXPECT_TRUE(footer_shown()) << name;
            ASSERT_TRUE(resize_window(id, 701));
            for (const char* tool : tools)
                EXPECT_TRUE(inside_page(tool)) << name << " 701 " << tool;
            EXPECT_TRUE(footer_shown()) << name << " 701";
            screenshot(id, "toolbar-701-" + name);

            // In a window too low for all of them (360 logical pixels) the page scrolls to each.
            const int low = static_cast<int>(std::lround(360 * scale()));
            ASSERT_TRUE(resize_window(id, low)) << editor_test::desktop_x_geometry(id).height;
            for (const char* tool : {"rich-delete", "B", "rich-image"})
                EXPECT_TRUE(scroll_page_to(id, tool)) << name << " 360 " << tool;
            EXPECT_TRUE(footer_shown()) << name << " 360";
            screenshot(id, "toolbar-360-" + name);

            for (const auto& window : editors_->windows())
                (void)window.any().update(app_,
                                          [](uikit::Window& w, uikit::App&) { w.remove_window(); });
            ASSERT_TRUE(wait_for([&] { return editors_->windows().empty(); }));
        }
    }
}

TEST_F(EditorPagesDesktopTest, TheHtmlSourceTabShowsTheDocumentAndASaveKeepsOneHeader) {
    const std::string stored = *host_.read("page").html_data;
    std::uint32_t id = 0;
    for (const bool dark : {false, true}) {
        id = open_item("page", dark);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(click(id, "editor-html-tab"));
        std::string shown;
        ASSERT_TRUE(wait_for([&] {
            with_editor([&](EditorWindow& e, Window&) {
                shown = canvas_text(app_, e.content_canvas);
            });
            return shown == "<p>start</p>";
        })) << shown;
        screenshot(id, std::string("source-") + (dark ? "dark" : "light"));
        if (!dark) {
            for (const auto& window : editors_->windows())
                (void)window.any().update(app_,
                                          [](uikit::Window& w, uikit::App&) { w.remove_window(); });
            ASSERT_TRUE(wait_for([&] { return editors_->windows().empty(); }));
        }
    }
    // Nothing was typed: the store still holds the document as it was.
    EXPECT_EQ(host_.read("page").html_data, stored);

    // Typed before the closing tag and saved: one header, the edited fragment, the source page.
    ASSERT_TRUE(click(id, "editor-canvas-box"));
    ASSERT_TRUE(test::command_succeeds("xdotool key --delay 30 ctrl+End Left Left Left Left"));
    ASSERT_TRUE(test::command_succeeds("xdotool type --delay 30 -- ' more'"));
    ASSERT_TRUE(test::command_succeeds("xdotool key --delay 30 ctrl+s"));
    ASSERT_TRUE(wait_for([&] { return host_.read("page").html_data != stored; }));
    const std::string saved = host_.read("page").html_data.value_or("");
    ASSERT_TRUE(is_cf_html(saved)) << saved;
    EXPECT_EQ(saved.find("Version:"), saved.rfind("Version:")) << saved;
    const std::optional<ParsedCfHtml> parsed = parse_cf_html(saved);
    ASSERT_TRUE(parsed.has_value()) << saved;
    EXPECT_EQ(parsed->fragment, "<p>start more</p>") << saved;
    EXPECT_EQ(parsed->source_url, std::optional<std::string>("https://example.test/a"));
    EXPECT_EQ(host_.read("page").body_text, "start more");
}

TEST_F(EditorPagesDesktopTest, AnEditOfATableCellInTheVisualEditorKeepsTheTable) {
    const std::uint32_t id = open_item("table");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(click(id, "editor-rich-tab"));
    ASSERT_TRUE(click(id, "rich-document"));
    // The last cell ("3") gets a digit typed after it.
    ASSERT_TRUE(test::command_succeeds("xdotool key --delay 30 ctrl+End"));
    ASSERT_TRUE(test::command_succeeds("xdotool type --delay 30 -- '0'"));
    ASSERT_TRUE(test::command_succeeds("xdotool key --delay 30 ctrl+s"));
    const std::string stored = build_cf_html(kTableFragment, std::nullopt);
    ASSERT_TRUE(wait_for([&] { return host_.read("table").html_data != stored; }));
    const std::optional<ParsedCfHtml> saved =
        parse_cf_html(host_.read("table").html_data.value_or(""));
    ASSERT_TRUE(saved.has_value());
    // Only the cell's text changed: the table's markup is as it was.
    EXPECT_EQ(saved->fragment,
              "<table><tr><th>Name</th><th>Qty</th></tr><tr><td>Apples</td><td>30</td></tr>"
              "</table>");
    screenshot(id, "table-edited");
}

TEST_F(EditorPagesDesktopTest, TheWheelTurnedUpOverAnImageZoomsIn) {
    const std::uint32_t id = open_item("shot");
    ASSERT_NE(id, 0u);
    const auto viewport = bounds_of(kImageViewportId);
    ASSERT_TRUE(viewport.has_value());
    std::optional<float> fitted;
    ASSERT_TRUE(wait_for([&] {
        with_editor([&](EditorWindow& e, Window&) { fitted = e.image_view.zoom; });
        return fitted.has_value();
    }));
    const std::string at = "xdotool mousemove --window " + std::to_string(id) + " " +
                           device_point(viewport->center());
    // Button 4 is the wheel turned away from the user (up).
    ASSERT_TRUE(test::command_succeeds(at + " click 4"));
    float zoom = *fitted;
    ASSERT_TRUE(wait_for([&] {
        with_editor([&](EditorWindow& e, Window&) { zoom = e.image_view.zoom.value_or(0); });
        return zoom != *fitted;
    }));
    EXPECT_GT(zoom, *fitted);
    // Button 5, towards the user, zooms out again.
    const float zoomed_in = zoom;
    ASSERT_TRUE(test::command_succeeds(at + " click 5"));
    ASSERT_TRUE(wait_for([&] {
        with_editor([&](EditorWindow& e, Window&) { zoom = e.image_view.zoom.value_or(0); });
        return zoom != zoomed_in;
    }));
    EXPECT_LT(zoom, zoomed_in);
}

}  // namespace
}  // namespace qm
