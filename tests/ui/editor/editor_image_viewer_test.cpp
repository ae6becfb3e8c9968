// The image viewer of an editor window in an offscreen window: the fitted first view, the
// toolbar's steps and bounds, the wheel zoom about the pointer, panning, the double click, the
// bodies without bytes or without a size, and pictures in both themes and languages.
#include "ui/editor/editor_image_viewer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/large_png.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/editor/editor_window_test_support.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

// A PNG of `width` x `height` pixels: four coloured quarters, so that the picture shows where
// the image lies.
std::vector<std::uint8_t> viewer_png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    {
        QPainter painter(&image);
        painter.fillRect(0, 0, width / 2, height / 2, QColor(230, 80, 60));
        painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2,
                         QColor(250, 200, 40, 160));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

class EditorImageViewerTest : public editor_test::EditorWindowFixture {
protected:
    // The pages' picture folder; each draw paints two frames, the second settles what a refresh
    // restyled.
    EditorImageViewerTest() : EditorWindowFixture("editor-pages", 2) {}

    // The window's drawable size for a 600 x 400 viewport with the shipped tokens: the width
    // less both 16 px paddings, the height less the header, the page tabs, the footer, the
    // paddings, the title field, the hint (3.5 small font sizes) and three gaps.
    uikit::Size viewport_600x400() const {
        return {632, 400 + 36 + 40 + 50 + 24 + 30 + 3.5f * tokens_.typography.small_font_size + 30};
    }

    void show_image(std::optional<EditorImageSize> size, bool with_bytes = true, bool dark = false,
                    std::optional<uikit::Size> window = std::nullopt) {
        open({false, "image-1"}, dark, window.value_or(viewport_600x400()));
        show_item({false, "image-1"}, Json{{"id", "image-1"}, {"kind", "ImageClipItem"}}, {});
        edit([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
            if (with_bytes) {
                e.image_bytes = viewer_png(64, 48);
                e.image_format = uikit::ImageFormat::Png;
            }
            e.image_size = size;
        });
        draw();
    }

    std::optional<float> zoom() { return editor().image_view.zoom; }
    std::string percent() { return texts_in("image-zoom-percent"); }

    uikit::Bounds picture_bounds() { return element("image-picture").value().bounds; }
    uikit::Bounds viewport_bounds() { return element(kImageViewportId).value().bounds; }

    void wheel(uikit::Point at, float lines) {
        dispatch(uikit::MouseMoveEvent{at, std::nullopt, {}});
        dispatch(uikit::ScrollWheelEvent{
            at, uikit::ScrollDelta{uikit::ScrollDelta::Kind::Lines, {0, lines}}, {}});
        draw();
    }

    test::ScopedProcessLanguage language_{UiLanguageCode::English};
};

TEST_F(EditorImageViewerTest, ALargeImageOpensFittedIntoTheViewport) {
    show_image(EditorImageSize{4000, 3000});
    const uikit::Bounds viewport = viewport_bounds();
    // Window sizes are whole pixels: the viewport may be half a pixel taller.
    EXPECT_NEAR(viewport.size.height, 400.0f, 0.5);
    ASSERT_TRUE(zoom().has_value());
    EXPECT_NEAR(*zoom(), viewport.size.height / 3000.0f, 1e-6);
    EXPECT_EQ(percent(), "13%");
    const uikit::Bounds shown = picture_bounds();
    EXPECT_NEAR(shown.size.width, 4000.0f * *zoom(), 0.01);
    EXPECT_NEAR(shown.size.height, viewport.size.height, 0.01);
    EXPECT_TRUE(
        has_text("Scroll to zoom, drag to pan, double-click to fit. Only the title is editable."));
    for (const char* id : {"image-fit", "image-native", "image-minus", "image-plus"}) {
        EXPECT_TRUE(element(id).has_value()) << id;
    }
}

TEST_F(EditorImageViewerTest, ASmallIconOpensAt100PercentCentred) {
    show_image(EditorImageSize{16, 16});
    EXPECT_EQ(zoom(), 1.0f);
    EXPECT_EQ(percent(), "100%");
    const uikit::Bounds viewport = viewport_bounds();
    const uikit::Bounds shown = picture_bounds();
    // Centred in the viewport's frame-less width (the window's and the viewport's own 1 px
    // borders aside).
    EXPECT_NEAR(shown.center().x, viewport.center().x, 2.0);
    EXPECT_NEAR(shown.center().y, viewport.center().y, 1.0);
    EXPECT_FLOAT_EQ(shown.size.width, 16.0f);
}

TEST_F(EditorImageViewerTest, PlusAndMinusStepBy1Point2WithinTheirBounds) {
    show_image(EditorImageSize{16, 16});
    click("image-plus");
    EXPECT_NEAR(*zoom(), 1.2f, 1e-6);
    EXPECT_EQ(percent(), "120%");
    click("image-plus");
    EXPECT_NEAR(*zoom(), 1.44f, 1e-5);
    for (int i = 0; i < 30; ++i) {
        click("image-plus");
    }
    EXPECT_EQ(zoom(), 32.0f);
    EXPECT_EQ(percent(), "3200%");
    click("image-native");
    EXPECT_EQ(zoom(), 1.0f);
    click("image-minus");
    EXPECT_NEAR(*zoom(), 0.8333333f, 1e-6);
    for (int i = 0; i < 40; ++i) {
        click("image-minus");
    }
    EXPECT_EQ(zoom(), 0.02f);
    EXPECT_EQ(percent(), "2%");
    // The toolbar's press never starts a pan.
    EXPECT_FALSE(editor().image_view.panning);
    click("image-fit");
    EXPECT_EQ(zoom(), 1.0f);
}

TEST_F(EditorImageViewerTest, TheWheelZoomsAboutThePointerSoTheCornerStays) {
    show_image(EditorImageSize{400, 300});
    const uikit::Bounds before = picture_bounds();
    const uikit::Point corner = before.origin;
    // Two lines of the wheel turned up (towards the top of the content) zoom in; five back
    // towards the user zoom out.
    wheel({corner.x + 0.5f, corner.y + 0.5f}, 2.0f);
    EXPECT_GT(*zoom(), 1.0f);
    EXPECT_NEAR(picture_bounds().origin.x, corner.x, 0.6);
    EXPECT_NEAR(picture_bounds().origin.y, corner.y, 0.6);
    wheel({corner.x + 0.5f, corner.y + 0.5f}, -5.0f);
    EXPECT_LT(*zoom(), 1.0f);
    EXPECT_NEAR(picture_bounds().origin.x, corner.x, 0.6);
    EXPECT_NEAR(picture_bounds().origin.y, corner.y, 0.6);
}

TEST_F(EditorImageViewerTest, DraggingPansAndADoubleClickFitsAgain) {
    show_image(EditorImageSize{400, 300});
    const uikit::Bounds fitted = picture_bounds();
    const uikit::Point start = viewport_bounds().center();
    dispatch(uikit::MouseMoveEvent{start, std::nullopt, {}});
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, start, {}, 1, false});
    dispatch(uikit::MouseMoveEvent{{start.x + 30, start.y - 20}, uikit::MouseButton::Left, {}});
    dispatch(uikit::MouseMoveEvent{{start.x + 40, start.y - 25}, uikit::MouseButton::Left, {}});
    dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, {start.x + 40, start.y - 25}, {}, 1});
    draw();
    EXPECT_FALSE(editor().image_view.panning);
    EXPECT_NEAR(picture_bounds().origin.x, fitted.origin.x + 40, 0.01);
    EXPECT_NEAR(picture_bounds().origin.y, fitted.origin.y - 25, 0.01);
    click("image-plus");
    click(kImageViewportId, 2);
    EXPECT_EQ(picture_bounds(), fitted);
    EXPECT_EQ(zoom(), 1.0f);
}

// A screenshot of 8192 x 8192 pixels (256 MiB once decoded, a small file) shows fitted into the
// viewport, not the failure text.
TEST_F(EditorImageViewerTest, AScreenshotOf8192PixelsASideShows) {
    const std::string png = test::two_colour_png(8192, 8192);
    open({false, "image-1"}, false, viewport_600x400());
    show_item({false, "image-1"}, Json{{"id", "image-1"}, {"kind", "ImageClipItem"}}, {});
    edit([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
        e.image_bytes = std::vector<std::uint8_t>(png.begin(), png.end());
        e.image_format = uikit::ImageFormat::Png;
        e.image_size = EditorImageSize{8192, 8192};
    });
    draw();
    EXPECT_FALSE(has_text("Image unavailable; the original content is retained."));
    const uikit::Bounds shown = picture_bounds();
    EXPECT_NEAR(shown.size.height, viewport_bounds().size.height, 0.01);
    EXPECT_NEAR(shown.size.width, shown.size.height, 0.01);
    const uikit::RgbaImage frame = picture();
    const int y = int(shown.center().y);
    const auto near = [](uikit::Rgba a, uikit::Rgba b) {
        return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) < 0.02f;
    };
    EXPECT_TRUE(
        near(frame.color_at(int(shown.origin.x + shown.size.width / 4), y), uikit::rgb(0xff0000)));
    EXPECT_TRUE(near(frame.color_at(int(shown.origin.x + shown.size.width * 3 / 4), y),
                     uikit::rgb(0x0000ff)));
}

TEST_F(EditorImageViewerTest, WithoutBytesTheFailureTextShowsAndNoToolbar) {
    show_image(EditorImageSize{400, 300}, false);
    EXPECT_TRUE(has_text("Image unavailable; the original content is retained."));
    EXPECT_FALSE(element(kImageViewportId).has_value());
    EXPECT_FALSE(element("image-toolbar").has_value());
}

TEST_F(EditorImageViewerTest, WithoutAUsableSizeTheImageShowsAloneWithoutControls) {
    for (const auto& size : {std::optional<EditorImageSize>{},
                             std::optional<EditorImageSize>(EditorImageSize{0, 10})}) {
        show_image(size);
        EXPECT_TRUE(element("image-unsized").has_value());
        EXPECT_FALSE(element(kImageViewportId).has_value());
        EXPECT_FALSE(element("image-toolbar").has_value());
        EXPECT_NEAR(element("image-unsized")->bounds.size.height, 400.0f, 0.5);
    }
}

TEST_F(EditorImageViewerTest, PicturesInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const auto language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            test::ScopedProcessLanguage scoped(language);
            const std::string suffix = std::string(dark ? "dark" : "light") + "-" +
                                       (language == UiLanguageCode::Chinese ? "zh" : "en");
            show_image(EditorImageSize{64, 48}, true, dark, uikit::Size{480, 600});
            click("image-plus");
            save_picture("image-viewer-" + suffix);
            show_image(EditorImageSize{64, 48}, false, dark, uikit::Size{480, 600});
            save_picture("image-unavailable-" + suffix);
            show_image(std::nullopt, true, dark, uikit::Size{480, 600});
            save_picture("image-unsized-" + suffix);
        }
    }
}

}  // namespace
}  // namespace qm
