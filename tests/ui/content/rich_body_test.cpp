// The messenger rich-text body: its fragments (picture sizes, ids, the unavailable chip, the
// collapsed text) and the block drawn in an offscreen window.
#include "ui/content/rich_body.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "core/util/image/rgba_image.h"
#include "tests/ui/content/body_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {
using content_test::solid_png;

using ImageMap = std::map<std::string, ContentImage, std::less<>>;

ImRichDisplaySegment text_segment(std::string text) {
    return {ImRichDisplayKind::Text, std::move(text), std::nullopt};
}
// A path of nullopt stands for a picture whose file is not known; the text stays empty for
// pictures.
ImRichDisplaySegment image_segment(std::optional<std::string> path) {
    return {ImRichDisplayKind::Image, "", std::move(path)};
}

// Both at() and std::get throw on a wrong index or kind, so a fragment of another kind fails the
// test instead of being misread. The result refers into the vector, which must outlive it.
const InlineImageAtom& image_at(const std::vector<InlineFragment>& fragments, std::size_t i) {
    return std::get<InlineImageAtom>(std::get<InlineAtomicFragment>(fragments.at(i)).kind);
}
const InlineChipAtom& chip_at(const std::vector<InlineFragment>& fragments, std::size_t i) {
    return std::get<InlineChipAtom>(std::get<InlineAtomicFragment>(fragments.at(i)).kind);
}

TEST(ImRichFragments, PicturesFitTheBodyWidthAndFiftySixPixelsAndAreNeverEnlarged) {
    // One 2 x 2 bitmap serves all the entries, so the fitted sizes depend on the natural sizes in
    // the map and not on the pixels.
    const ImageHolder holder = solid_png(2, 2, 0xff0000ff);
    const ImageMap images{{"/p/wide.png", {holder, 1000, 200}},
                          {"/p/emoji.png", {holder, 20, 20}},
                          {"/p/tall.png", {holder, 100, 50}},
                          {"/p/unknown.png", {holder, 0, NAN}}};
    struct Case {
        const char* path;
        float body_width;
        float width;
        float height;
    };
    // The factor is the smallest of width limit / width, 56 / height and 1. For the wide picture,
    // 292 / 1000 = 0.292 and 56 / 200 = 0.28, so it becomes 280 x 56. The 292 is the body's 300
    // less 8; a 4 px body would go below zero that way and gets 1 px, so 100 x 50 shrinks to 1 x
    // 0.5.
    const Case cases[] = {
        {"/p/wide.png", 300, 280, 56},  // width limit 0.292, height limit 0.28: the smaller
        {"/p/emoji.png", 300, 20, 20},  // never enlarged
        {"/p/tall.png", 4, 1, 0.5f},    // a 4 px body still leaves a 1 px width limit
        {"/p/unknown.png", 300, 1, 1},  // unknown natural sizes count as 1
    };
    for (const Case& c : cases) {
        const std::vector<ImRichDisplaySegment> segments{image_segment(c.path)};
        const auto fragments = build_im_rich_fragments(segments, images, c.body_width, {});
        // Has to stop the test on failure, since the next line reads the first fragment.
        ASSERT_EQ(fragments.size(), 1u);
        const InlineImageAtom& atom = image_at(fragments, 0);
        EXPECT_NEAR(atom.width, c.width, 1e-3) << c.path;
        EXPECT_NEAR(atom.height, c.height, 1e-3) << c.path;
        // The atom carries the same holder that the map was given, not a new picture.
        EXPECT_EQ(atom.image, holder);
    }
}

TEST(ImRichFragments, OneFragmentPerSegmentWithTextCollapsedAndUnloadedPicturesAsChips) {
    // An entry whose holder is null: the path is known to the map, but there is no picture to
    // draw.
    const ImageMap images{{"/p/dropped.png", {nullptr, 10, 10}}};
    // The three pictures lack an image for different reasons: no path, a path missing from the
    // map, and a null holder. All three must end as the same chip, at their own positions.
    const std::vector<ImRichDisplaySegment> segments{
        text_segment("hello\t\tthere\r\n  friend"),
        image_segment(std::nullopt),
        image_segment("/p/not-loaded.png"),
        image_segment("/p/dropped.png"),
        ImRichDisplaySegment{ImRichDisplayKind::File, "report  final.docx", "/d/report.docx"},
        ImRichDisplaySegment{ImRichDisplayKind::Placeholder, "[表情]", std::nullopt}};
    const auto fragments = build_im_rich_fragments(segments, images, 300, {});
    // Each segment keeps its index even when its picture is unavailable; the checks below rely on
    // that to find their fragment.
    ASSERT_EQ(fragments.size(), segments.size());
    const auto& text = std::get<InlineTextFragment>(fragments[0]);
    EXPECT_EQ(text.text, "hello there friend");
    EXPECT_FALSE(text.link.has_value());
    EXPECT_FALSE(text.highlighted);
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(chip_at(fragments, i).label, "[Image unavailable]") << i;
        EXPECT_TRUE(chip_at(fragments, i).placeholder) << i;
        EXPECT_FALSE(chip_at(fragments, i).detail.has_value()) << i;
    }
    // File names have their white space collapsed like texts: the two spaces in the segment become
    // one.
    EXPECT_EQ(chip_at(fragments, 4).label, "report final.docx");
    EXPECT_FALSE(chip_at(fragments, 4).placeholder);
    EXPECT_EQ(chip_at(fragments, 5).label, "[表情]");

    // The chip's label is chosen while the fragments are built, so the same segments give another
    // label after a switch. English is put back before the check because the language is
    // process-wide and later tests expect English labels.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    const auto chinese = build_im_rich_fragments(segments, images, 300, {});
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(chip_at(chinese, 1).label, "[图片不可用]");
}

TEST(ImRichFragments, PicturesPastTheIdListUseTheirPositionWithoutTheExplicitFlag) {
    const ImageHolder holder = solid_png(2, 2, 0x00ff00ff);
    const ImageMap images{{"/p/a.png", {holder, 10, 10}}};
    const std::vector<ImRichDisplaySegment> segments{
        image_segment("/p/a.png"), image_segment("/p/a.png"), image_segment("/p/a.png")};
    // Two ids for three pictures. The first two take 71 and 72 in order; the third falls back to
    // its position, 2, and explicit_id is false so that this number is not taken for a given id.
    const std::vector<std::uint64_t> ids{71, 72};
    const auto fragments = build_im_rich_fragments(segments, images, 300, ids);
    EXPECT_TRUE(image_at(fragments, 0).explicit_id);
    EXPECT_EQ(image_at(fragments, 0).image_id, 71u);
    EXPECT_EQ(image_at(fragments, 1).image_id, 72u);
    EXPECT_FALSE(image_at(fragments, 2).explicit_id);
    EXPECT_EQ(image_at(fragments, 2).image_id, 2u);
}

class RichBodyWindow : public content_test::BodyWindowTest {
protected:
    void show(std::vector<ImRichDisplaySegment> segments, ImageMap images, float width) {
        // Segments and images are captured by value, so the view does not depend on the caller's
        // arguments. The window is 20 wider than the body, which makes it 320 for a body of 300;
        // the scale in the picture test relies on that.
        open_view(
            [this, segments, images, width](Window&, App&) -> AnyElement {
                return surface_column().child(div().id("body").w(px(width)).child(
                    render_im_rich_body(segments, images, InlineFlowStyle{1, width, 13, 1.35f},
                                        tokens_, false, {}, {}, {})));
            },
            {width + 20, 240});
        draw_window();
    }
};

TEST_F(RichBodyWindow, ThePictureIsDrawnAtItsFittedSizeAndTheUnavailableChipInItsPlace) {
    // The bitmap is 50 x 10 but is declared as 1000 x 200, so the expected size is 280 x 56, as in
    // the fragment test.
    const ImageMap images{{"/p/wide.png", {solid_png(50, 10, 0xff0000ff), 1000, 200}}};
    show({text_segment("before"), image_segment("/p/wide.png"), image_segment("/p/gone.png")},
         images, 300);
    const uikit::RgbaImage shot = picture();
    const float scale = float(shot.width) / 320;
    // The red picture: rows and columns where red shows.
    int top = shot.height;
    // The limits start inside out, so the first red pixel sets all four. If none is found, bottom
    // stays at -1 and the assertion after the loop stops the test.
    int bottom = -1;
    int left = shot.width;
    int right = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const std::uint32_t p = shot.pixel(x, y) & 0xFFFFFF;
            // Pure red alone counts. Blended edge pixels are left out, which is why the sizes
            // below have a tolerance.
            if (p == 0xFF0000) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(bottom, 0);
    // Both end rows are included, hence the + 1: rows 10 to 65 are 56 rows. Dividing by the scale
    // turns device pixels back into window units.
    EXPECT_NEAR((bottom - top + 1) / scale, 56, 3);
    EXPECT_NEAR((right - left + 1) / scale, 280, 10);
    // The number in the id is the segment's position: the missing picture is the third segment, so
    // index 2.
    const auto chip = element("inline-chip.2");
    ASSERT_TRUE(chip.has_value());
    EXPECT_EQ(chip->text, "[Image unavailable]");
}

TEST_F(RichBodyWindow, TheBlockIsClippedToTheFontSizeTimesOnePointFourFivePlusSixtyPixels) {
    std::vector<ImRichDisplaySegment> segments;
    // Twelve wrapping texts in 200 px are far taller than the limit, so the measured height is the
    // limit and not the content's.
    for (int i = 0; i < 12; ++i)
        segments.push_back(text_segment("a line of messenger text that wraps in a narrow body"));
    show(segments, {}, 200);
    const auto body = element("body");
    ASSERT_TRUE(body.has_value());
    // 13 x 1.45 + 56 + 4 = 78.85, and the 2 px bottom margin.
    EXPECT_NEAR(body->bounds.size.height, 78.85f + 2, 0.01);
}

}  // namespace
}  // namespace qm::uikit
