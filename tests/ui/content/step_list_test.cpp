// The step list and the dispatch of item bodies by content model, drawn in an offscreen window:
// rows read back through the hover targets they report, their colours from the rendered image.
#include "ui/content/step_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "core/util/image/rgba_image.h"
#include "tests/ui/content/body_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {
using content_test::distance;
using content_test::solid_png;

// In layout pixels. The body is 20 narrower by default, so 340.
constexpr float kWidth = 360;

// The default icon has no entry in the default resources, so such a row falls back to the list
// icon.
PreviewLine line(std::string title, std::string detail = {}, bool disabled = false,
                 std::string icon = "fa:Light_ListOl") {
    return PreviewLine{std::move(title), std::move(detail), {}, std::move(icon), disabled};
}

// Each show() opens a view whose rows report their bounds to the sink. Tests take positions from
// there and colours from the rendered image, and scale_ joins the two.
class StepListWindow : public content_test::BodyWindowTest {
protected:
    // The model and the resources are taken by value because the view's closure keeps copies and
    // may render again after this call has returned.
    void show(ItemContentModel model, ContentResources resources = {}, float width = kWidth - 20,
              BodyHoverArgs hover = {}) {
        // Whatever hover arguments a test passes, the reports go to the sink of the fixture.
        hover.sink = sink_;
        open_view(
            [this, model, resources, width, hover](Window&, App&) -> AnyElement {
                // A window can render more than once. Clearing first leaves the rows of the latest
                // render alone, so find() does not return bounds from an earlier one.
                sink_->reports.clear();
                return surface_column().child(div().id("body").child(
                    render_step_list("row", model, resources, InlineFlowStyle{2, width, 13, 1.35f},
                                     tokens_, false, hover)));
            },
            {kWidth, 200});
        draw_window();
    }

    // The own ids (last parts of the global ids) that start with `part`.
    std::vector<std::string> ids_with(const std::string& part) {
        std::vector<std::string> ids;
        for (auto& e : elements_with(part))
            ids.push_back(e.id.substr(e.id.rfind('/') + 1));
        return ids;
    }
    // Call this before ink_extent or strongest_ink, since both depend on the scale it sets. An
    // image 720 pixels wide gives a scale of 2.
    uikit::RgbaImage picture() {
        uikit::RgbaImage image = BodyWindowTest::picture();
        scale_ = float(image.width) / kWidth;
        return image;
    }
    // The leftmost and rightmost x (layout pixels) of `box` where something is drawn.
    std::pair<float, float> ink_extent(const uikit::RgbaImage& image, Bounds box) const {
        const Rgba surface = theme_color_hsla(palette_.surface);
        // These starting values are the wrong way round on purpose: a box without ink returns a
        // left edge greater than its right edge.
        int left = image.width;
        int right = -1;
        for (int y = int(box.top() * scale_); y < int(box.bottom() * scale_); ++y) {
            for (int x = int(box.left() * scale_); x < int(box.right() * scale_); ++x) {
                // The threshold skips pixels that hardly differ from the surface, such as the
                // faint rim of smoothed letters.
                if (distance(image.color_at(x, y), surface) > 40) {
                    left = std::min(left, x);
                    // One past the pixel, so that right minus left is the full width: ink in the
                    // single column 10 gives 10 to 11.
                    right = std::max(right, x + 1);
                }
            }
        }
        return {left / scale_, right / scale_};
    }
    Rgba strongest_ink(const uikit::RgbaImage& image, Bounds box) const {
        return content_test::strongest_ink(image, box, theme_color_hsla(palette_.surface), scale_);
    }

    std::shared_ptr<content_test::RecordingSink> sink_ =
        std::make_shared<content_test::RecordingSink>();
    float scale_ = 1;
};

TEST_F(StepListWindow, ThreeLinesGiveThreeRowsAndTheDisabledOneIsDrawnAt55Percent) {
    StepPresentation steps;
    // All three rows carry the same title and icon, so any difference in colour between them comes
    // from the disabled flag.
    steps.preview_lines = {line("Open the folder"), line("Open the folder", {}, true),
                           line("Open the folder")};
    show(steps);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto icon = sink_->find("step-icon", i);
        const auto text = sink_->find("step-text", i);
        ASSERT_TRUE(icon && text) << i;
        EXPECT_FALSE(icon->flag);  // no decoded icon: the "list" icon
        EXPECT_TRUE(text->flag);
        EXPECT_FLOAT_EQ(icon->bounds.size.width, 14);
        EXPECT_FLOAT_EQ(icon->bounds.size.height, 14);
        // The text begins 6 px after the 14 px icon, so 20 px from the icon's left edge.
        EXPECT_NEAR(text->bounds.left(), icon->bounds.right() + 6, 0.01);
        if (i > 0) {
            EXPECT_GT(icon->bounds.top(), sink_->find("step-icon", i - 1)->bounds.top());
        }
    }
    const uikit::RgbaImage image = picture();
    const Rgba surface = theme_color_hsla(palette_.surface);
    const Rgba text = theme_color_hsla(palette_.text);
    // The colour that 55 percent opacity gives over the surface, worked out per channel. With a
    // surface of 1.0 and a text of 0.0 the result is 0.45.
    const Rgba faded{surface.r + (text.r - surface.r) * 0.55f,
                     surface.g + (text.g - surface.g) * 0.55f,
                     surface.b + (text.b - surface.b) * 0.55f, 1};
    // The icon and the text are checked separately, because fading one of them alone would still
    // look right in the other.
    for (const char* name : {"step-icon", "step-text"}) {
        const Rgba first = strongest_ink(image, sink_->find(name, 0)->bounds);
        const Rgba second = strongest_ink(image, sink_->find(name, 1)->bounds);
        const Rgba third = strongest_ink(image, sink_->find(name, 2)->bounds);
        EXPECT_LT(distance(first, text), 12) << name;
        EXPECT_LT(distance(third, text), 12) << name;
        EXPECT_LT(distance(second, faded), 12) << name;
    }
}

TEST_F(StepListWindow, TheTitleIsSemiboldAndTheDetailFollowsItInTheMutedColour) {
    // Row 1 shows the title alone, which tells where the title ends in row 0; there the same
    // letters follow as the detail: narrower (regular weight) and never darker than muted.
    StepPresentation steps;
    steps.preview_lines = {line("MMMMWWWW", "MMMMWWWW"), line("MMMMWWWW")};
    show(steps);
    const uikit::RgbaImage image = picture();
    const Bounds row0 = sink_->find("step-text", 0)->bounds;
    const Bounds row1 = sink_->find("step-text", 1)->bounds;
    const auto [title_left, title_right] = ink_extent(image, row1);
    const auto [row_left, row_right] = ink_extent(image, row0);
    EXPECT_NEAR(row_left, title_left, 1);
    const float title_width = title_right - title_left;
    // The space between title and detail is counted as part of the detail. This can only make the
    // comparison of widths below harder to pass.
    const float detail_width = row_right - title_right;
    // Guards against a detail that is missing or cut to almost nothing, which would pass the width
    // comparison without proving anything.
    EXPECT_GT(detail_width, 20);
    EXPECT_GT(title_width, detail_width * 1.03f);
    const Rgba text = theme_color_hsla(palette_.text);
    const Rgba muted = theme_color_hsla(palette_.text_muted);
    // The two strips keep 1 px away from the end of the title on either side. Otherwise the edge
    // of its last letter could be read as the colour of the detail.
    const Rgba title_ink = strongest_ink(
        image, Bounds::from_corners({row0.left(), row0.top()}, {title_right - 1, row0.bottom()}));
    const Rgba detail_ink = strongest_ink(
        image, Bounds::from_corners({title_right + 1, row0.top()}, {row0.right(), row0.bottom()}));
    EXPECT_LT(distance(title_ink, text), 12);
    EXPECT_LT(distance(detail_ink, muted), 12);
}

TEST_F(StepListWindow, ADecodedIconIsShownAndAnUndecodableOneFallsBackToTheListIcon) {
    StepPresentation steps;
    steps.preview_lines = {line("Red", {}, false, "icon:red"),
                           line("Broken", {}, false, "icon:broken")};
    ContentResources resources;
    resources.icons["icon:red"] = ContentImage{solid_png(14, 14, 0xff0000ff), 14, 14};
    // These bytes lack the PNG signature, so the holder exists but decoding it fails. This is a
    // different path from an icon with no resource at all.
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    resources.icons["icon:broken"] =
        ContentImage{make_image_holder(Image(junk, ImageFormat::Png)), 14, 14};
    show(steps, resources);
    ASSERT_TRUE(sink_->find("step-icon", 0) && sink_->find("step-icon", 1));
    // The flag says whether the picture's decoded frame is there.
    EXPECT_TRUE(sink_->find("step-icon", 0)->flag);
    EXPECT_FALSE(sink_->find("step-icon", 1)->flag);
    const uikit::RgbaImage image = picture();
    // A solid picture has no smoothed letters, so its colour must match far more closely than text
    // does.
    EXPECT_LT(distance(strongest_ink(image, sink_->find("step-icon", 0)->bounds), rgb(0xff0000)),
              3);
    EXPECT_LT(distance(strongest_ink(image, sink_->find("step-icon", 1)->bounds),
                       theme_color_hsla(palette_.text)),
              12);
}

TEST_F(StepListWindow, ALongTitleIsCutToOneLineAndTheStatsLabelKeepsItsRoom) {
    StepPresentation steps;
    // Forty wide letters come before the rest, so the title cannot fit on the line and has to be
    // cut.
    steps.preview_lines = {line(std::string(40, 'W') + " the end of a very long title")};
    steps.stats_label = "9 steps";
    show(steps);
    const auto text = sink_->find("step-text", 0);
    ASSERT_TRUE(text.has_value());
    const auto body = element("body");
    ASSERT_TRUE(body.has_value());
    // The body keeps the width it was given. The long title must not stretch it.
    EXPECT_NEAR(body->bounds.size.width, kWidth - 20, 0.01);
    // One line, ending before the 54 px kept for the label.
    EXPECT_LT(text->bounds.size.height, 13 * 1.35f * 1.5f);
    // In a body 340 px wide the text has to end within the first 286 px.
    EXPECT_LE(text->bounds.right(), body->bounds.right() - 54 + 0.01);
    EXPECT_NE(body->text.value_or("").find("9 steps"), std::string::npos);
    // The label is drawn in the muted colour in the bottom-right corner.
    const uikit::RgbaImage image = picture();
    // This strip is as tall as the body, not just as the label. The title ends to the left of it,
    // so the ink found here belongs to the label.
    const Bounds corner = Bounds::from_corners({body->bounds.right() - 54, body->bounds.top()},
                                               body->bounds.bottom_right());
    EXPECT_LT(distance(strongest_ink(image, corner), theme_color_hsla(palette_.text_muted)), 16);
}

TEST_F(StepListWindow, WithoutLinesThePreviewTextOrTheDefaultTextIsShown) {
    // With no lines to list, the preview text comes first. The default text is used when that is
    // empty too.
    show(StepPresentation{{}, "Three quick steps", ""});
    EXPECT_EQ(element("body")->text, "Three quick steps");
    show(StepPresentation{});
    EXPECT_EQ(element("body")->text, "Ulvoran steps");
    // The setting holds for the whole process, so the English default is checked before it
    // changes. The list is then shown again, because the text is chosen when it is rendered.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    show(StepPresentation{});
    EXPECT_EQ(element("body")->text, "Ulvoran 步骤");
}

TEST_F(StepListWindow, EachModelGoesToItsRenderer) {
    // Linked text: the text body under the row key.
    show(build_linked_text("see https://example.com", {}));
    // The row key passed to the renderer, "row", comes back at the end of this id.
    EXPECT_EQ(ids_with("native-inline-row-").size(), 1u);

    // Files: the chips, or the one-image footer with the 160 px picture limit.
    show(build_file_entries(std::vector<std::string>{"/a/x.txt", "/a/y.txt"}, 0, "", {}));
    // One chip for each of the two files.
    EXPECT_EQ(ids_with("history-file-chip-row-").size(), 2u);
    // Declared before the callback that fills it by reference, so it outlives every draw that
    // reports here.
    std::vector<content_test::HoverReport> pictures;
    BodyHoverArgs hover;
    hover.image_callback = [&](std::string_view name, std::size_t, bool, Bounds bounds) {
        pictures.push_back({std::string(name), 0, false, bounds});
    };
    ContentResources resources;
    // The PNG itself is 4 x 4, but it is declared as 400 x 800. The layout below must follow the
    // declared size.
    resources.images["/a/tall.png"] = ContentImage{solid_png(4, 4, 0x00ff00ff), 400, 800};
    show(build_file_entries(std::vector<std::string>{"/a/tall.png"}, 0, "", {}), resources,
         kWidth - 20, hover);
    EXPECT_EQ(ids_with("history-image-file-footer").size(), 1u);
    ASSERT_FALSE(pictures.empty());
    // The last report is the one checked, since more than one draw may have added to the list.
    EXPECT_EQ(pictures.back().name, "file-image");
    // The height of 800 is cut to 160, a fifth, and the width follows in proportion from 400 to
    // 80.
    EXPECT_NEAR(pictures.back().bounds.size.height, 160, 0.01);
    EXPECT_NEAR(pictures.back().bounds.size.width, 80, 0.01);

    // A single path: its body, with the Missing pill when gone.
    ContentResources gone;
    // The state is found by the path, so this key must equal the path of the model below.
    gone.path_states["C:\\x.txt"] = PathMeta{std::nullopt, false};
    show(SinglePathModel{"C:\\x.txt", build_linked_text("C:\\x.txt", {}), false}, gone);
    EXPECT_EQ(ids_with("history-path-missing").size(), 1u);

    // Rich segments: the messenger body shows its chip.
    show(RichSegmentsModel{{ImRichDisplaySegment{ImRichDisplayKind::Text, "hello", std::nullopt},
                            ImRichDisplaySegment{ImRichDisplayKind::Image, "", std::nullopt}}});
    // Only the picture segment becomes a chip. The "hello" segment is drawn as plain text.
    EXPECT_EQ(ids_with("inline-chip").size(), 1u);
}

}  // namespace
}  // namespace qm::uikit
