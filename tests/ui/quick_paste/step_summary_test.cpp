// The detail preview's step list and fitted picture: the sizes a picture is fitted to, and both
// builders drawn in an offscreen window, read back through their element ids and pixels.
#include "ui/quick_paste/step_summary.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/content/body_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm {
namespace {

using content_test::distance;
using content_test::solid_png;
using uikit::Bounds;
using uikit::px;
using uikit::Rgba;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(FittedPreviewImageSize, ScalesDownKeepingTheProportionsAndNeverUp) {
    struct Case {
        float w, h, max_w, max_h;
        float out_w, out_h;
    };
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<Case> cases = {
        {800, 400, 300, 300, 300, 150},  // the width decides
        {400, 800, 300, 300, 150, 300},  // the height decides
        {100, 50, 300, 300, 100, 50},    // already fits: kept, not enlarged
        {300, 300, 300, 300, 300, 300},
        {100, 50, kInf, kInf, 100, 50},  // an unbounded box never enlarges either
        {800, 400, 0, 300, 0, 0},        // a box of width 0
        {800, 400, 300, 0, 0, 0},
        {800, 400, -5, 300, 0, 0},
        {800, 400, kNaN, 300, 0, 0},
        {800, 400, 300, kNaN, 0, 0},
        {0, 400, 300, 300, 0, 0},  // a picture of no width or height
        {800, 0, 300, 300, 0, 0},
        {-800, 400, 300, 300, 0, 0},
        {kNaN, 400, 300, 300, 0, 0},
        {800, kNaN, 300, 300, 0, 0},
        {kInf, 400, 300, 300, 0, 0},
        {800, kInf, 300, 300, 0, 0},
        {800, tiny, 300, 300, 0, 0},  // a subnormal height is refused
    };
    for (const Case& c : cases) {
        const uikit::Size size = fitted_preview_image_size(c.w, c.h, c.max_w, c.max_h);
        EXPECT_FLOAT_EQ(size.width, c.out_w) << c.w << " x " << c.h << " in " << c.max_w << " x "
                                             << c.max_h;
        EXPECT_FLOAT_EQ(size.height, c.out_h) << c.w << " x " << c.h << " in " << c.max_w
                                              << " x " << c.max_h;
    }
}

PreviewLine line(std::string title, std::string detail = {}, bool disabled = false,
                 std::string icon = "fa:Light_ListOl") {
    return PreviewLine{std::move(title), std::move(detail), {}, std::move(icon), disabled};
}

class StepSummaryWindow : public content_test::BodyWindowTest {
protected:
    static constexpr float kSide = 360;

    void show(std::function<void(uikit::Div&)> fill) {
        open_view(
            [this, fill](uikit::Window&, uikit::App&) -> uikit::AnyElement {
                uikit::Div body = uikit::div();
                body.id("body").w(px(kSide - 20)).flex().flex_col();
                fill(body);
                return surface_column()
                    .text_color(theme_color_hsla(palette_.text))
                    .text_size(13.0f)
                    .child(std::move(body));
            },
            {kSide, 240});
        draw_window();
    }
    void show_steps(const StepPresentation& steps, const StepIconImages& icons = {},
                    bool chinese = false) {
        show([this, steps, icons, chinese](uikit::Div& body) {
            render_step_summary_list(body, steps, icons, tokens_, palette_, chinese);
        });
    }
    // The own ids (the last parts of the global ids) of the elements, in drawing order.
    std::vector<std::string> own_ids() {
        std::vector<std::string> ids;
        for (const auto& e : elements())
            ids.push_back(e.id.substr(e.id.rfind('/') + 1));
        return ids;
    }
    Bounds bounds_of(const std::string& id) {
        const auto found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        return found ? found->bounds : Bounds{};
    }
    Rgba strongest_ink(const uikit::RgbaImage& image, Bounds box) const {
        return content_test::strongest_ink(image, box, theme_color_hsla(palette_.surface),
                                           float(image.width) / kSide);
    }
};

TEST_F(StepSummaryWindow, ThreeLinesUnderTheHeaderAndTheDisabledOneIsFaded) {
    StepPresentation steps;
    steps.preview_lines = {line("Open the folder", " · 2 files"),
                           line("Open the folder", " · 2 files", true),
                           line("Open the folder", " · 2 files")};
    steps.stats_label = "3 steps";
    show_steps(steps);

    const auto ids = own_ids();
    const std::vector<std::string> expected_order = {"qp-step-header", "qp-step-row.0",
                                                     "qp-step-row.1", "qp-step-row.2",
                                                     "qp-step-stats"};
    std::vector<std::string> order;
    for (const auto& id : ids)
        if (id.starts_with("qp-step-header") || id.starts_with("qp-step-row") ||
            id.starts_with("qp-step-stats"))
            order.push_back(id);
    EXPECT_EQ(order, expected_order);

    EXPECT_EQ(element("qp-step-header")->text, "Step summary");
    EXPECT_EQ(element("qp-step-stats")->text, "3 steps");
    // Header and footer at 11 px (one line of 1.3 x 11), the column's gap 5 between children.
    EXPECT_NEAR(bounds_of("qp-step-header").size.height, 11 * 1.3f, 0.01);
    EXPECT_NEAR(bounds_of("qp-step-stats").size.height, 11 * 1.3f, 0.01);
    EXPECT_NEAR(bounds_of("qp-step-row.0").top(), bounds_of("qp-step-header").bottom() + 5, 0.01);
    EXPECT_NEAR(bounds_of("qp-step-row.1").top(), bounds_of("qp-step-row.0").bottom() + 5, 0.01);
    EXPECT_NEAR(bounds_of("qp-step-stats").top(), bounds_of("qp-step-row.2").bottom() + 5, 0.01);

    for (int i = 0; i < 3; ++i) {
        const std::string row = "qp-step-row." + std::to_string(i);
        const Bounds icon = bounds_of(row + "/qp-step-icon");
        const Bounds text = bounds_of(row + "/qp-step-text");
        EXPECT_FLOAT_EQ(icon.size.width, 16) << row;
        EXPECT_FLOAT_EQ(icon.size.height, 16) << row;
        EXPECT_NEAR(text.left(), icon.right() + 6, 0.01) << row;
        EXPECT_NEAR(text.right(), bounds_of("body").right(), 0.01) << row;
        // Top-aligned: the icon and the text start at the row's top.
        EXPECT_NEAR(icon.top(), bounds_of(row).top(), 0.01) << row;
        EXPECT_NEAR(text.top(), bounds_of(row).top(), 0.01) << row;
        EXPECT_EQ(element(row + "/qp-step-text")->text, "Open the folder · 2 files");
    }

    // The disabled row's ink is the text colour faded to 55 % over the surface.
    const uikit::RgbaImage image = picture();
    const Rgba surface = theme_color_hsla(palette_.surface);
    const Rgba text = theme_color_hsla(palette_.text);
    const Rgba faded{surface.r + (text.r - surface.r) * 0.55f,
                     surface.g + (text.g - surface.g) * 0.55f,
                     surface.b + (text.b - surface.b) * 0.55f, 1};
    for (const char* part : {"/qp-step-icon", "/qp-step-text"}) {
        EXPECT_LT(distance(strongest_ink(image, bounds_of(std::string("qp-step-row.0") + part)),
                           text),
                  12)
            << part;
        EXPECT_LT(distance(strongest_ink(image, bounds_of(std::string("qp-step-row.1") + part)),
                           faded),
                  12)
            << part;
        EXPECT_LT(distance(strongest_ink(image, bounds_of(std::string("qp-step-row.2") + part)),
                           text),
                  12)
            << part;
    }
}

TEST_F(StepSummaryWindow, TheNameIsSemiboldAndTheDetailFollowsInTheMutedColour) {
    // Row 1 has the name alone: a single run in the text colour with nothing muted after it.
    StepPresentation steps;
    steps.preview_lines = {line("MMMMWWWW", "MMMMWWWW"), line("MMMMWWWW")};
    show_steps(steps);
    EXPECT_EQ(element("qp-step-row.0/qp-step-text")->text, "MMMMWWWWMMMMWWWW");
    EXPECT_EQ(element("qp-step-row.1/qp-step-text")->text, "MMMMWWWW");

    const uikit::RgbaImage image = picture();
    const float scale = float(image.width) / kSide;
    const Rgba surface = theme_color_hsla(palette_.surface);
    const Rgba text = theme_color_hsla(palette_.text);
    const Rgba muted = theme_color_hsla(palette_.text_muted);
    // Where the name's ink ends in row 1.
    const Bounds row1 = bounds_of("qp-step-row.1/qp-step-text");
    float name_right = row1.left();
    for (int y = int(row1.top() * scale); y < int(row1.bottom() * scale); ++y)
        for (int x = int(row1.left() * scale); x < int(row1.right() * scale); ++x)
            if (distance(image.color_at(x, y), surface) > 40)
                name_right = std::max(name_right, (x + 1) / scale);
    EXPECT_GT(name_right, row1.left() + 40);
    EXPECT_LT(distance(strongest_ink(image, row1), text), 12);

    const Bounds row0 = bounds_of("qp-step-row.0/qp-step-text");
    const Bounds name0 =
        Bounds::from_corners(row0.origin, {name_right - 1, row0.bottom()});
    const Bounds detail0 =
        Bounds::from_corners({name_right + 1, row0.top()}, row0.bottom_right());
    EXPECT_LT(distance(strongest_ink(image, name0), text), 12);
    EXPECT_LT(distance(strongest_ink(image, detail0), muted), 12);
    // The same letters drawn semibold take more room than the regular detail after them.
    float detail_right = name_right;
    for (int y = int(row0.top() * scale); y < int(row0.bottom() * scale); ++y)
        for (int x = int(row0.left() * scale); x < int(row0.right() * scale); ++x)
            if (distance(image.color_at(x, y), surface) > 40)
                detail_right = std::max(detail_right, (x + 1) / scale);
    EXPECT_GT(name_right - row0.left(), (detail_right - name_right) * 1.03f);
}

TEST_F(StepSummaryWindow, WithoutLinesTheHeaderAndThePreviewTextOnly) {
    show_steps(StepPresentation{{}, "", ""});
    std::vector<std::string> parts;
    for (const auto& id : own_ids())
        if (id.starts_with("qp-step-") && id != "qp-step-summary")
            parts.push_back(id);
    EXPECT_EQ(parts, (std::vector<std::string>{"qp-step-header", "qp-step-preview-text"}));
    EXPECT_EQ(element("qp-step-preview-text")->text.value_or(""), "");

    show_steps(StepPresentation{{}, "Rename and move", "2 steps"}, {}, true);
    EXPECT_EQ(element("qp-step-header")->text, "步骤摘要");
    EXPECT_EQ(element("qp-step-preview-text")->text, "Rename and move");
    EXPECT_EQ(element("qp-step-stats")->text, "2 steps");
    EXPECT_NEAR(bounds_of("qp-step-stats").top(), bounds_of("qp-step-preview-text").bottom() + 5,
                0.01);
}

TEST_F(StepSummaryWindow, AnIconIsTakenByItsExactReferenceElseTheListIcon) {
    StepPresentation steps;
    steps.preview_lines = {line("Red", {}, false, "icon:red"),
                           line("Other case", {}, false, "Icon:Red"),
                           line("Broken", {}, false, "icon:broken"),
                           line("Dropped", {}, false, "icon:dropped")};
    StepIconImages icons;
    icons["icon:red"] = ContentImage{solid_png(16, 16, 0xff0000ff), 16, 16};
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    icons["icon:broken"] = ContentImage{
        make_image_holder(uikit::Image(junk, uikit::ImageFormat::Png)), 16, 16};
    icons["icon:dropped"] = ContentImage{nullptr, 16, 16};  // trimmed by the budget
    show_steps(steps, icons);

    const uikit::RgbaImage image = picture();
    const Rgba text = theme_color_hsla(palette_.text);
    EXPECT_LT(distance(strongest_ink(image, bounds_of("qp-step-row.0/qp-step-icon")),
                       uikit::rgb(0xff0000)),
              3);
    for (int i = 1; i < 4; ++i) {
        const Bounds icon = bounds_of("qp-step-row." + std::to_string(i) + "/qp-step-icon");
        EXPECT_FLOAT_EQ(icon.size.width, 16) << i;
        EXPECT_LT(distance(strongest_ink(image, icon), text), 12) << i;
    }
}

TEST_F(StepSummaryWindow, APictureIsShownAtItsFittedSizeWithRoundedCorners) {
    const ContentImage wide{solid_png(80, 40, 0x2080e0ff), 800, 400};
    const ContentImage small{solid_png(100, 50, 0x2080e0ff), 100, 50};
    show([&](uikit::Div& body) {
        body.gap(px(10));
        preview_image_element(body, wide, 300, 300);
        preview_image_element(body, small, 300, 300);
        preview_image_element(body, wide, 0, 300);
    });
    std::vector<Bounds> boxes;
    for (const auto& e : elements_with("qp-preview-image"))
        boxes.push_back(e.bounds);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_FLOAT_EQ(boxes[0].size.width, 300);
    EXPECT_FLOAT_EQ(boxes[0].size.height, 150);
    EXPECT_FLOAT_EQ(boxes[1].size.width, 100);
    EXPECT_FLOAT_EQ(boxes[1].size.height, 50);
    EXPECT_FLOAT_EQ(boxes[2].size.width, 0);
    EXPECT_FLOAT_EQ(boxes[2].size.height, 0);

    const uikit::RgbaImage image = picture();
    const float scale = float(image.width) / kSide;
    const Rgba blue = uikit::rgb(0x2080e0);
    const Rgba surface = theme_color_hsla(palette_.surface);
    const Bounds b = boxes[0];
    EXPECT_LT(distance(image.color_at(int(b.center().x * scale), int(b.center().y * scale)), blue),
              3);
    // The corner pixel lies outside the 4 px rounding; a pixel 4 px in is inside.
    EXPECT_LT(distance(image.color_at(int(b.left() * scale), int(b.top() * scale)), surface), 40);
    EXPECT_LT(distance(image.color_at(int((b.left() + 4) * scale), int((b.top() + 4) * scale)),
                       blue),
              3);
}

}  // namespace
}  // namespace qm
