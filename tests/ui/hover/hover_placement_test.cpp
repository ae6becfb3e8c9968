// Where the hover popup goes and how large it is: the layout quantities per scale, the text
// preview beside the row (right, flipped left, above, clamped), the image preview beside the
// owner window (scaled down, never up, hidden when it does not fit), the monitor chosen for a
// row, and one text measured by the real drawing surface.
#include "ui/native_popup/hover_placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/native_popup/hover_requests.h"
#include "ui/native_popup/hover_surface.h"

namespace qm {
namespace {

constexpr HoverScreenRect kDesktop{0, 0, 1920, 1040};

// A measure that answers a fixed size and records the widths and font heights it was asked for.
struct FixedMeasure {
    std::pair<std::int32_t, std::int32_t> size;
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;

    HoverTextMeasure text() {
        return [this](std::int32_t width, std::int32_t font) {
            asked.emplace_back(width, font);
            return size;
        };
    }
};

TEST(HoverPlacement, LayoutQuantitiesFollowTheScaleAndTheWorkArea) {
    struct Case {
        double scale;
        bool image;
        HoverScreenRect work;
        HoverLayoutMetrics expected;
    };
    const Case cases[] = {
        {1.0, false, kDesktop, {8, 10, 36, 8, 14, 960, 760, 520}},
        {1.0, true, kDesktop, {8, 12, 40, 8, 14, 960, 760, 520}},
        {1.5, false, {0, 0, 2880, 1560}, {12, 15, 54, 12, 21, 1440, 1140, 780}},
        {1.5, true, {0, 0, 2880, 1560}, {12, 18, 60, 12, 21, 1440, 1140, 780}},
        {1.25, false, kDesktop, {10, 13, 46, 10, 18, 1200, 950, 650}},
        // A small work area limits the popup (16 pixels short of it, never below 40).
        {1.0, false, {0, 0, 300, 200}, {8, 10, 36, 8, 14, 284, 184, 284}},
        {1.0, false, {0, 0, 30, 20}, {8, 10, 36, 8, 14, 40, 40, 40}},
        // A scale that is not a positive finite number is taken as 1.
        {0.0, false, kDesktop, {8, 10, 36, 8, 14, 960, 760, 520}},
        {-2.0, true, kDesktop, {8, 12, 40, 8, 14, 960, 760, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " image " << c.image);
        EXPECT_EQ(hover_layout_metrics(c.scale, c.image, c.work), c.expected);
    }
}

TEST(HoverPlacement, TextPreviewsGoRightThenLeftThenAboveTheRow) {
    struct Case {
        const char* name;
        HoverScreenRect work;
        HoverScreenRect anchor;
        std::pair<std::int32_t, std::int32_t> measured;
        HoverScreenRect expected;
    };
    const Case cases[] = {
        {"right of the row", kDesktop, {100, 200, 400, 230}, {200, 50}, {408, 200, 644, 286}},
        {"flipped left at the edge",
         kDesktop,
         {1600, 200, 1800, 230},
         {200, 50},
         {1356, 200, 1592, 286}},
        // Fits neither side: overlaps the row horizontally and goes above it.
        {"above a wide row", {0, 0, 600, 800}, {50, 300, 550, 330}, {400, 50}, {50, 206, 486, 292}},
        // No room above either: stays at the row's top.
        {"at the top of a wide row",
         {0, 0, 600, 800},
         {50, 40, 550, 70},
         {400, 50},
         {50, 40, 486, 126}},
        // A small work area: the popup is as large as it allows and clamped into it.
        {"clamped into a small area",
         {0, 0, 300, 200},
         {100, 150, 200, 170},
         {248, 400},
         {16, 16, 300, 200}},
        // A monitor left of the primary one, with negative coordinates.
        {"negative origin, right of the row",
         {-1920, 0, 0, 1040},
         {-600, 100, -300, 130},
         {200, 50},
         {-292, 100, -56, 186}},
        {"negative origin, flipped left",
         {-1920, 0, 0, 1040},
         {-400, 100, -100, 130},
         {200, 50},
         {-644, 100, -408, 186}},
        {"negative origin above",
         {-1920, -1080, 0, -40},
         {-1900, -500, -20, -470},
         {200, 50},
         {-1900, -594, -1664, -508}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedMeasure measure{c.measured, {}};
        const HoverPopupPlacement placement =
            place_hover_text_popup(c.anchor, c.work, 1.0, measure.text());
        EXPECT_EQ(placement.rect, c.expected);
        EXPECT_EQ(placement.inset, 18);
        EXPECT_EQ(placement.image_width, 0);
        EXPECT_EQ(placement.image_height, 0);
        ASSERT_EQ(measure.asked.size(), 1u);
        EXPECT_EQ(measure.asked[0].second, 14);
    }
}

TEST(HoverPlacement, TextIsMeasuredAtTheWidthLimitLessTheChrome) {
    FixedMeasure at_one{{484, 40}, {}};
    place_hover_text_popup({0, 0, 10, 10}, kDesktop, 1.0, at_one.text());
    EXPECT_EQ(at_one.asked, (std::vector<std::pair<std::int32_t, std::int32_t>>{{484, 14}}));

    FixedMeasure at_one_and_a_half{{300, 60}, {}};
    const HoverPopupPlacement placement = place_hover_text_popup(
        {100, 200, 400, 245}, {0, 0, 2880, 1560}, 1.5, at_one_and_a_half.text());
    EXPECT_EQ(at_one_and_a_half.asked,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{780 - 54, 21}}));
    EXPECT_EQ(placement.rect, (HoverScreenRect{412, 200, 766, 314}));
    EXPECT_EQ(placement.inset, 27);

    // The limit never leaves less than one pixel for the text.
    FixedMeasure tiny{{14, 14}, {}};
    place_hover_text_popup({0, 0, 10, 10}, {0, 0, 20, 20}, 1.0, tiny.text());
    EXPECT_EQ(tiny.asked[0].first, 4);
}

TEST(HoverPlacement, TallTextIsCutAtTheMaximumHeightAndScrolls) {
    FixedMeasure tall{{484, 5000}, {}};
    const HoverPopupPlacement placement =
        place_hover_text_popup({100, 500, 400, 530}, kDesktop, 1.0, tall.text());
    // 760 high; the rest of the 5000 + 36 is the scroll range; moved up to stay on screen.
    EXPECT_EQ(placement.rect, (HoverScreenRect{408, 280, 928, 1040}));
    EXPECT_EQ(placement.scroll, (HoverScrollState{0, 0, 5036 - 760}));

    // A work area lower than the maximum limits the height in its place.
    FixedMeasure in_small{{248, 400}, {}};
    const HoverPopupPlacement small =
        place_hover_text_popup({100, 150, 200, 170}, {0, 0, 300, 200}, 1.0, in_small.text());
    EXPECT_EQ(small.rect.height(), 184);
    EXPECT_EQ(small.scroll.range, 436 - 184);

    // A short text is at least one line high and does not scroll.
    FixedMeasure short_text{{10, 5}, {}};
    const HoverPopupPlacement one_line =
        place_hover_text_popup({100, 200, 400, 230}, kDesktop, 1.0, short_text.text());
    EXPECT_EQ(one_line.rect.height(), 36 + 14);
    EXPECT_EQ(one_line.scroll.range, 0);
}

// A caption measure: none, or a fixed size when it fits the width (else none).
HoverCaptionMeasure caption_of(std::optional<std::pair<std::int32_t, std::int32_t>> size,
                               std::vector<std::int32_t>* widths = nullptr) {
    return [size, widths](std::int32_t width,
                          std::int32_t) -> std::optional<std::pair<std::int32_t, std::int32_t>> {
        if (widths)
            widths->push_back(width);
        if (!size || size->first > width)
            return std::nullopt;
        return size;
    };
}

TEST(HoverPlacement, ImagePreviewsSitBesideTheOwnerWindow) {
    const std::pair<std::int32_t, std::int32_t> no_caption{0, 0};
    struct Case {
        const char* name;
        HoverScreenRect owner;
        std::int32_t width;
        std::int32_t height;
        std::pair<std::int32_t, std::int32_t> caption;
        HoverScreenRect expected;
        std::int32_t drawn_width;
        std::int32_t drawn_height;
    };
    const Case cases[] = {
        // Smaller than the space: drawn at its own size.
        {"own size, right",
         {100, 100, 900, 900},
         400,
         300,
         no_caption,
         {908, 300, 1348, 640},
         400,
         300},
        // Larger: scaled down to the width left (920 of 1600), aspect kept.
        {"scaled down",
         {100, 100, 900, 900},
         1600,
         1200,
         no_caption,
         {908, 300, 1868, 1030},
         920,
         690},
        // Scaled down to the height left (760 less the chrome), and moved up to stay on screen.
        {"scaled to the height",
         {100, 100, 900, 900},
         400,
         1440,
         no_caption,
         {908, 280, 1148, 1040},
         200,
         720},
        {"left of the owner",
         {1000, 100, 1900, 900},
         400,
         300,
         no_caption,
         {552, 300, 992, 640},
         400,
         300},
        // A caption below the picture widens the popup and adds its height and the spacing.
        {"with a caption",
         {100, 100, 900, 900},
         200,
         100,
         {300, 40},
         {908, 300, 1248, 492},
         200,
         100},
    };
    const HoverScreenRect anchor{120, 300, 880, 330};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = place_hover_image_popup(anchor, c.owner, kDesktop, 1.0, c.width,
                                                       c.height, caption_of(c.caption));
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->rect, c.expected);
        EXPECT_EQ(placement->image_width, c.drawn_width);
        EXPECT_EQ(placement->image_height, c.drawn_height);
        EXPECT_EQ(placement->scroll, HoverScrollState{});
        EXPECT_EQ(placement->inset, 20);
    }
}

TEST(HoverPlacement, ImageCaptionIsMeasuredAtTheWidthThatIsLeft) {
    std::vector<std::int32_t> widths;
    // 500 pixels left of the owner: the caption is measured first at the widest the popup may
    // be, then at the space that holds the popup.
    const auto placement =
        place_hover_image_popup({600, 300, 1400, 330}, {540, 100, 1400, 900}, kDesktop, 1.0, 600,
                                300, caption_of(std::pair{100, 20}, &widths));
    ASSERT_TRUE(placement);
    EXPECT_EQ(widths, (std::vector<std::int32_t>{920, 532 - 40}));
    EXPECT_EQ(placement->image_width, 492);
    EXPECT_EQ(placement->image_height, 246);
    EXPECT_EQ(placement->rect, (HoverScreenRect{0, 300, 532, 300 + 246 + 32 + 40}));
}

TEST(HoverPlacement, ImagePreviewsThatDoNotFitAreHidden) {
    const HoverScreenRect anchor{120, 300, 880, 330};
    // The owner window fills the work area: no room beside it.
    EXPECT_FALSE(place_hover_image_popup(anchor, kDesktop, kDesktop, 1.0, 400, 300,
                                         caption_of(std::pair{0, 0})));
    // Room, but not more than the chrome.
    EXPECT_FALSE(place_hover_image_popup(anchor, {0, 0, 1890, 1040}, kDesktop, 1.0, 400, 300,
                                         caption_of(std::pair{0, 0})));
    // A caption that cannot be measured.
    EXPECT_FALSE(place_hover_image_popup(anchor, {100, 100, 900, 900}, kDesktop, 1.0, 400, 300,
                                         caption_of(std::nullopt)));
    // A low work area leaves no height for the picture under its caption.
    EXPECT_FALSE(place_hover_image_popup({10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 1920, 100}, 1.0,
                                         400, 300, caption_of(std::pair{100, 60})));
    // A picture without pixels.
    EXPECT_FALSE(place_hover_image_popup(anchor, {100, 100, 900, 900}, kDesktop, 1.0, 0, 300,
                                         caption_of(std::pair{0, 0})));
}

TEST(HoverPlacement, TheRowChoosesTheMonitorItOverlapsOrIsNearest) {
    const std::vector<HoverMonitor> monitors = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
        {{-1920, -200, 0, 880}, {-1920, -200, 0, 850}},
    };
    struct Case {
        HoverScreenRect anchor;
        HoverScreenRect expected;
    };
    const Case cases[] = {
        {{100, 100, 400, 130}, monitors[0].work_area},
        {{-500, 100, -200, 130}, monitors[1].work_area},
        // Across the seam: the monitor holding more of the row.
        {{-100, 100, 300, 130}, monitors[0].work_area},
        {{-300, 100, 100, 130}, monitors[1].work_area},
        // Off every monitor: the nearest.
        {{3000, 0, 3010, 10}, monitors[0].work_area},
        {{-2500, -150, -2400, -100}, monitors[1].work_area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.left << "," << c.anchor.top);
        EXPECT_EQ(hover_work_area_for(c.anchor, monitors), c.expected);
    }
    EXPECT_FALSE(hover_work_area_for({0, 0, 10, 10}, {}));
}

TEST(HoverPlacement, ALongLineWrapsAtTheTextWidthLimit) {
    HoverSurface surface;
    std::u16string line;
    for (int i = 0; i < 200; ++i)
        line += u"word ";
    const HoverPopupContent content{.text = line, .truncated = false, .dark = false};
    const auto placement =
        place_hover_popup(surface, content, {100, 100, 400, 130}, {}, kDesktop, 1.0);
    ASSERT_TRUE(placement);
    // At most 520 wide (484 for the text and 36 of chrome), several lines high.
    EXPECT_LE(placement->rect.width(), 520);
    EXPECT_GT(placement->rect.width(), 400);
    EXPECT_GT(placement->rect.height(), 36 + 3 * 14);
    EXPECT_EQ(placement->rect.left, 408);
}

}  // namespace
}  // namespace qm
