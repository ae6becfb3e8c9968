// One offscreen picture of each body kind, written as a PNG under the test root
// (<test root>/content-pictures/<kind>.png) for people to look at, and each checked to show its
// body's key pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/rgba_image.h"
#include "tests/support/test_root.h"
#include "tests/ui/content/body_test_support.h"
#include "ui/content/content_model.h"
#include "ui/content/file_chips.h"
#include "ui/content/item_card.h"
#include "ui/content/path_footers.h"
#include "ui/content/rich_body.h"
#include "ui/content/step_list.h"
#include "ui/content/text_body.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {
using content_test::distance;
using content_test::solid_png;

// Renders bodies of clip content into an offscreen window and counts the pixels near an expected
// colour, so a body that fails to draw its picture, link or text is caught without comparing whole
// images. Each test builds a model and the resources it needs, then hands picture() a closure that
// makes the body. picture() opens a view around that body, draws it, saves the PNG and returns the
// image for pixels_near(). palette_ and tokens_ come from the base fixture and must be settled
// before picture() runs, since the surface, the text and the expected colours are read from them.
constexpr float kPictureWidth = 440;

// The kind given to picture() becomes a file name in one shared folder, so it has to differ
// between pictures: two with the same kind would write to the same file.
class ContentPictures : public content_test::BodyWindowTest {
protected:
    void SetUp() override {
        // This override hides the base fixture's SetUp, so it has to be called by hand; the window
        // and palette members used below belong to that base.
        BodyWindowTest::SetUp();
        folder_ = std::filesystem::path(test::test_root()) / "content-pictures";
        // A folder that is already there is not an error, so the pictures can be made again in the
        // same test root.
        std::filesystem::create_directories(folder_);
    }

    // Draws `body` on the surface, writes the picture as <kind>.png and returns it.
    uikit::RgbaImage picture(const std::string& kind, std::function<AnyElement()> body,
                             float height) {
        // The closure takes its own copy of `body`, because the parameter ends with this call
        // while the view keeps the closure. palette_ is reached through `this`, so it is read when
        // the view is built.
        open_view(
            [this, body](Window&, App&) -> AnyElement {
                // The body gets 440 - 24 = 416 px, which is the picture's width less twice the 12
                // given to surface_column. The renderers are passed the same 416, so the two must
                // change together.
                return surface_column(12, "picture")
                    .text_color(theme_color_hsla(palette_.text))
                    .text_size(13.0f)
                    .child(div().id("body").w(px(kPictureWidth - 24)).child(body()));
            },
            {kPictureWidth, height});
        // The view has to be drawn before the picture is taken on the next line.
        draw_window();
        // The base method has to be named in full: this class's three-argument picture() hides it,
        // and an unqualified call would not compile.
        uikit::RgbaImage image = BodyWindowTest::picture();
        const std::filesystem::path file = folder_ / (kind + ".png");
        const auto saved = image.save_png(file.string());
        EXPECT_TRUE(saved.has_value()) << kind;
        // This form of file_size throws when the file does not exist, so a save that left nothing
        // behind also ends the test here.
        EXPECT_GT(std::filesystem::file_size(file), 0u) << kind;
        EXPECT_GT(image.width, 0) << kind;
        return image;
    }
    // How many pixels are within `tolerance` of `color`.
    static int pixels_near(const uikit::RgbaImage& image, Rgba color, int tolerance = 2) {
        // The tolerance is inclusive, and the count runs over the whole picture, not over the
        // body's own box. A test colour must therefore not occur in the surface or the text around
        // it.
        int count = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                count += distance(image.color_at(x, y), color) <= tolerance ? 1 : 0;
        return count;
    }
    // Goes through the same conversion picture() uses for the text colour, so the expected and the
    // drawn colours are made from the palette in the same way.
    Rgba token(const std::string& hex) const { return theme_color_hsla(hex); }

    std::filesystem::path folder_;
    // The flow width repeats the 416 px body width set in picture(), so that text is laid out for
    // the box it is drawn in.
    BodyTextArgs text_args_{
        "picture", false, InlineFlowStyle{3, kPictureWidth - 24, 13, 1.35f}, {}, {}};
};

TEST_F(ContentPictures, LinkedTextWithALinkAndAColourSwatch) {
    const LinkedText text =
        build_linked_text("Docs at https://example.com/guide, brand colour #3366cc.", {});
    // The closures in these tests capture by reference, which holds because picture() opens and
    // draws the view before it returns, while the test's locals are still alive.
    const uikit::RgbaImage image = picture(
        "linked-text",
        [&] {
            return render_text_body("picture", false, text, text_args_.style, tokens_.themes, false,
                                    {}, {});
        },
        90);
    EXPECT_GT(pixels_near(image, rgb(0x3366cc)), 40);               // the swatch
    // Letters are thin and blend into the surface at their edges, so few pixels have the full
    // accent colour; hence the wide tolerance of 40 and the low count.
    EXPECT_GT(pixels_near(image, token(palette_.accent), 40), 10);  // the link
}

TEST_F(ContentPictures, FileChips) {
    const FileListModel model = build_file_entries(
        std::vector<std::string>{"/home/me/Pictures/holiday.png", "/home/me/report-2026.pdf",
                                 "/home/me/gone.txt", "/home/me/a.txt", "/home/me/b.txt",
                                 "/home/me/c.txt", "/home/me/d.txt", "/home/me/e.txt",
                                 "/home/me/f.txt", "/home/me/g.txt"},
        0, "", {});
    // Images and path states are keyed by the full path text, so the keys must match the entries
    // given to build_file_entries. Paths such as a.txt have no state here, which puts entries of
    // unknown state beside a present and a missing one.
    ContentResources resources;
    // solid_png takes the colour with alpha as its last byte, so 0x2e8b57ff is the opaque form of
    // the 0x2e8b57 looked for below.
    resources.images["/home/me/Pictures/holiday.png"] =
        ContentImage{solid_png(40, 40, 0x2e8b57ff), 1600, 1200};
    resources.path_states["/home/me/Pictures/holiday.png"] = PathMeta{734'003, true};
    // No size and a false flag describe a file that is gone.
    resources.path_states["/home/me/gone.txt"] = PathMeta{std::nullopt, false};
    const uikit::RgbaImage image = picture(
        "file-chips",
        [&] {
            return render_file_chips("pic", model, resources, kPictureWidth - 24, tokens_, false,
                                     {}, {}, true, text_args_);
        },
        170);
    // The source holds 40 * 40 = 1600 pixels, so a count above 600 leaves room for the border and
    // for scaling.
    EXPECT_GT(pixels_near(image, rgb(0x2e8b57)), 600);  // the 40 x 40 thumbnail, inside its border
    EXPECT_GT(pixels_near(image, token(palette_.accent), 40), 20);  // the Open buttons
}

TEST_F(ContentPictures, OneImageFooter) {
    const FileListModel model =
        build_file_entries(std::vector<std::string>{"/home/me/Pictures/sunset.png"}, 0, "", {});
    ContentResources resources;
    // The bytes are a small 96 x 54 picture, while the width and height beside them are 1920 x
    // 1080, the same 16:9 shape.
    resources.images["/home/me/Pictures/sunset.png"] =
        ContentImage{solid_png(96, 54, 0xe07020ff, true), 1920, 1080};
    resources.path_states["/home/me/Pictures/sunset.png"] = PathMeta{2'621'440, true};
    const uikit::RgbaImage image = picture(
        "image-footer",
        [&] {
            return render_image_file_footer("pic", model, resources, kPictureWidth - 24, tokens_,
                                            false, 160, 1, {}, {}, {}, text_args_);
        },
        230);
    // Half of the source is 96 * 54 / 2 = 2592 pixels, so passing 4000 needs the picture to be
    // drawn larger than its source.
    EXPECT_GT(pixels_near(image, rgb(0xe07020)), 4000);  // the opaque half
    // The transparent half shows the checkerboard's cells.
    const ThumbCheckerboard board = file_image_checkerboard(palette_, 1);
    // The cell colour is asked from file_image_checkerboard and not written as a number, so the
    // check follows the palette.
    EXPECT_GT(pixels_near(image, board.cell, 1), 2000);
}

TEST_F(ContentPictures, SinglePathPresentAndMissing) {
    const SinglePathModel present{"/home/me/Pictures/cat.png",
                                  build_linked_text("/home/me/Pictures/cat.png", {}), true};
    ContentResources resources;
    resources.images[present.path] = ContentImage{solid_png(60, 40, 0x8040c0ff), 600, 400};
    const uikit::RgbaImage shown = picture(
        "single-path-present",
        [&] {
            return render_single_path_body("pic", present, resources, kPictureWidth - 24, tokens_,
                                           false, 120, 1, {}, {}, text_args_);
        },
        190);
    // The source has 60 * 40 = 2400 pixels, so this count is reached only when the picture is
    // scaled up.
    EXPECT_GT(pixels_near(shown, rgb(0x8040c0)), 8000);

    const SinglePathModel missing{"C:\\Users\\me\\Documents\\plan.docx",
                                  build_linked_text("C:\\Users\\me\\Documents\\plan.docx", {}),
                                  false};
    ContentResources gone;
    // The missing path gets a state but no image, so the check below looks for the badge's
    // background instead of picture pixels.
    gone.path_states[missing.path] = PathMeta{std::nullopt, false};
    const uikit::RgbaImage pill = picture(
        "single-path-missing",
        [&] {
            return render_single_path_body("pic", missing, gone, kPictureWidth - 24, tokens_, false,
                                           120, 1, {}, {}, text_args_);
        },
        60);
    EXPECT_GT(pixels_near(pill, path_missing_badge_colors(palette_).background), 60);
}

TEST_F(ContentPictures, StepList) {
    StepPresentation steps;
    // The three lines cover a line with a detail, one with its last flag set and one with neither.
    steps.preview_lines = {
        PreviewLine{"Open the project folder", ": ~/work/site", "", "icon:folder", false},
        PreviewLine{"Run the build", ": make release", "", "fa:Light_ListOl", true},
        PreviewLine{"Copy the result", "", "", "icon:green", false}};
    steps.stats_label = "3 steps";
    ContentResources resources;
    // Of the three icon keys used above, this is the one given a decoded image, so the green
    // pixels can come from the third line alone. The icon holds 14 * 14 = 196 pixels, against the
    // 100 asked for.
    resources.icons["icon:green"] = ContentImage{solid_png(14, 14, 0x20a040ff), 14, 14};
    const uikit::RgbaImage image = picture(
        "step-list",
        [&] {
            return render_step_list("pic", steps, resources, text_args_.style, tokens_, false, {});
        },
        90);
    EXPECT_GT(pixels_near(image, rgb(0x20a040)), 100);                  // the decoded icon
    EXPECT_GT(pixels_near(image, token(palette_.text_muted), 30), 10);  // details and stats
}

TEST_F(ContentPictures, MessengerRichText) {
    const std::vector<ImRichDisplaySegment> segments{
        {ImRichDisplayKind::Text, "Look at this\tone:", std::nullopt},
        {ImRichDisplayKind::Image, "", "/chat/photo.png"},
        {ImRichDisplayKind::Text, "and the file", std::nullopt},
        {ImRichDisplayKind::File, "notes.txt", "/chat/notes.txt"},
        {ImRichDisplayKind::Image, "", "/chat/missing.png"}};
    std::map<std::string, ContentImage, std::less<>> images;
    // /chat/missing.png is left out of the map on purpose of the case: the body must still draw
    // when an image segment has no decoded picture.
    images["/chat/photo.png"] = ContentImage{solid_png(100, 50, 0x1e90ffff), 1000, 500};
    const uikit::RgbaImage image = picture(
        "rich-text",
        [&] {
            return render_im_rich_body(segments, images, text_args_.style, tokens_, false, {}, {},
                                       {});
        },
        110);
    // The photo has 100 * 50 = 5000 source pixels, so it may be drawn somewhat smaller and still
    // pass.
    EXPECT_GT(pixels_near(image, rgb(0x1e90ff)), 2000);
}

TEST_F(ContentPictures, ItemCardKinds) {
    ItemCard image_card;
    image_card.payload = Json{{"clipItem", {{"kind", "ImageClipItem"}}}};
    // 112 * 64 = 7168 source pixels stand against the 5000 asked for, so most of the preview has
    // to be visible.
    image_card.preview_image = ContentImage{solid_png(112, 64, 0xcc3366ff), 1120, 640};
    EXPECT_GT(
        pixels_near(picture(
                        "item-card-image",
                        [&] { return render_item_card_body(image_card, tokens_, false); }, 90),
                    rgb(0xcc3366)),
        5000);

    ItemCard steps_card;
    steps_card.payload = Json{{"clipItem", {{"kind", "StepClipItem"}, {"id", "s"}}}};
    // The lines' icon key "x" has no image behind it, so the check counts pixels of the text
    // colour and not of an icon.
    steps_card.step_presentation = StepPresentation{
        {PreviewLine{"Open", ": the site", "", "x", false},
         PreviewLine{"Paste", "", "", "x", false}, PreviewLine{"Send", "", "", "x", false},
         PreviewLine{"Hidden by the 56 px", "", "", "x", false}},
        "",
        "4 steps"};
    EXPECT_GT(
        pixels_near(picture(
                        "item-card-steps",
                        [&] { return render_item_card_body(steps_card, tokens_, false); }, 90),
                    token(palette_.text), 30),
        30);

    ItemCard files_card;
    files_card.payload =
        Json{{"clipItem",
              {{"kind", "FileClipItem"},
               {"filePaths",
                {"/a/one.txt", "/a/two.pdf", "/a/three.png", "/a/four.txt", "/a/five.txt"}}}}};
    EXPECT_GT(
        pixels_near(picture(
                        "item-card-files",
                        [&] { return render_item_card_body(files_card, tokens_, false); }, 100),
                    token(palette_.text_muted), 20),
        30);

    ItemCard colour_card;
    colour_card.payload =
        Json{{"clipItem", {{"kind", "TextClipItem"}, {"displayText", "rgba(0,128,96,0.8)"}}}};
    // Holds the channels of the copied colour with alpha 1; the 0.8 is applied by hand in the
    // blend below.
    const Rgba translucent = Rgba{0, 128 / 255.0f, 96 / 255.0f, 1};
    const uikit::RgbaImage colour = picture(
        "item-card-colour", [&] { return render_item_card_body(colour_card, tokens_, false); }, 60);
    const Rgba surface = token(palette_.surface);
    // The expected swatch is the colour laid over the surface at 0.8: surface + (colour - surface)
    // * 0.8 for each channel. On a white surface, green would be 255 + (128 - 255) * 0.8, about
    // 153, and red 51.
    const Rgba over_surface{surface.r + (translucent.r - surface.r) * 0.8f,
                            surface.g + (translucent.g - surface.g) * 0.8f,
                            surface.b + (translucent.b - surface.b) * 0.8f, 1};
    // Tolerance 3 leaves room for rounding in the blend, which may differ by a step from the float
    // result above.
    EXPECT_GT(pixels_near(colour, over_surface, 3), 200);

    ItemCard text_card;
    text_card.payload = Json{{"clipItem",
                              {{"kind", "TextClipItem"},
                               {"id", "t"},
                               {"displayText",
                                "A copied paragraph\nwith its line breaks\n\nshown "
                                "as one flowing text of at most two lines, the "
                                "rest clipped away by the card."}}}};
    EXPECT_GT(pixels_near(picture(
                              "item-card-text",
                              [&] { return render_item_card_body(text_card, tokens_, false); }, 70),
                          token(palette_.text), 30),
              30);
}

TEST_F(ContentPictures, FileChipsAndStepListOnTheDarkPalette) {
    // The palette is swapped before the first picture, because picture() and token() both read
    // palette_. The renderers choose by their own dark flag, passed as true below; if the two
    // disagreed, a dark body would stand on a light surface.
    palette_ = tokens_.themes.dark;
    const FileListModel model = build_file_entries(
        std::vector<std::string>{"/home/me/notes.md", "/home/me/gone.txt"}, 0, "", {});
    ContentResources resources;
    resources.path_states["/home/me/notes.md"] = PathMeta{12'345, true};
    resources.path_states["/home/me/gone.txt"] = PathMeta{std::nullopt, false};
    const uikit::RgbaImage chips = picture(
        "file-chips-dark",
        [&] {
            return render_file_chips("pic", model, resources, kPictureWidth - 24, tokens_, true, {},
                                     {}, true, text_args_);
        },
        60);
    EXPECT_GT(pixels_near(chips, token(palette_.accent), 40), 10);

    StepPresentation steps;
    steps.preview_lines = {PreviewLine{"Open the project", ": ~/work", "", "x", false},
                           PreviewLine{"Build", "", "", "x", true}};
    steps.stats_label = "2 steps";
    // A second picture in the same test opens a new view, and palette_ is still the dark one.
    const uikit::RgbaImage list = picture(
        "step-list-dark",
        [&] { return render_step_list("pic", steps, {}, text_args_.style, tokens_, true, {}); },
        70);
    EXPECT_GT(pixels_near(list, token(palette_.text), 30), 30);
}

}  // namespace
}  // namespace qm::uikit
