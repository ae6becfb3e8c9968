// The file chips, the one-image footer and the single-path body in an offscreen window: the
// element tree read back (ids, bounds, texts, backgrounds), pixels of the rendered image, and
// clicks and hovers fed through the window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/rgba_image.h"
#include "tests/ui/content/body_test_support.h"
#include "ui/content/content_model.h"
#include "ui/content/file_chips.h"
#include "ui/content/path_footers.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {
using content_test::distance;
using content_test::solid_png;

constexpr float kWindowWidth = 460;

FileListModel file_model(std::vector<std::string> paths, std::uint8_t layout_flag = 0) {
    return build_file_entries(paths, layout_flag, "", {});
}

struct Reported {
    std::string name;
    std::size_t index = 0;
    Bounds bounds;
};

class BodyRenderers : public content_test::BodyWindowTest {
protected:
    // Shows `body` at (10, 10) on the palette's surface in a window of `height`.
    void show(std::function<AnyElement()> body, float height = 220) {
        open_view(
            [this, body](Window&, App&) -> AnyElement {
                reported_.clear();
                return surface_column()
                    .text_color(theme_color_hsla(palette_.text))
                    .child(div().id("body").w(px(kWindowWidth - 20)).child(body()));
            },
            {kWindowWidth, height});
        draw_window();
    }

    ImageBoundsCallback reporter() {
        return [this](std::string_view name, std::size_t index, bool, Bounds bounds) {
            reported_.push_back({std::string(name), index, bounds});
        };
    }
    FileOpenCallback opener() {
        return
            [this](const FileOpenRequest& request, Window&, App&) { opened_.push_back(request); };
    }

    // Moves the pointer to `p`, then presses and releases there.
    void click(Point p, std::size_t count) {
        move_to(p);
        BodyWindowTest::click(p, count);
    }
    // Hovers `p` and waits for the tooltip; its text.
    std::optional<std::string> tooltip_at(Point p) {
        move_to(p);
        const bool shown = app_.foreground().run_until([&] {
            draw_window();
            return element("tooltip").has_value();
        });
        if (!shown)
            return std::nullopt;
        return element("tooltip")->text;
    }

    uikit::RgbaImage picture() {
        uikit::RgbaImage image = BodyWindowTest::picture();
        scale_ = float(image.width) / kWindowWidth;
        return image;
    }
    Rgba at(const uikit::RgbaImage& image, float x, float y) const {
        return image.color_at(int(x * scale_), int(y * scale_));
    }
    // The longest horizontal run of pixels that differ from `background` on any row of `box`.
    int longest_ink_run(const uikit::RgbaImage& image, Bounds box, Rgba background) const {
        int longest = 0;
        for (int y = int(box.top() * scale_); y < int(box.bottom() * scale_); ++y) {
            int run = 0;
            for (int x = int(box.left() * scale_); x < int(box.right() * scale_); ++x) {
                run = distance(image.color_at(x, y), background) > 40 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }
    // The pixel of `box` farthest from `background`.
    Rgba strongest_ink(const uikit::RgbaImage& image, Bounds box, Rgba background) const {
        return content_test::strongest_ink(image, box, background, scale_);
    }

    BodyTextArgs text_args_{"row", false, InlineFlowStyle{3, 440, 13, 1.35f}, {}, {}};
    std::vector<Reported> reported_;
    std::vector<FileOpenRequest> opened_;
    float scale_ = 1;
};

TEST_F(BodyRenderers, TenPathsGiveEightChipsKeyedByTheirStoredPositionsAndAnOverflowChip) {
    // Empty entries are neither shown nor counted, but the ids keep the stored positions.
    const FileListModel model =
        file_model({"C:\\a\\one.txt", "", "two.txt", "three.txt", "  ", "four.txt", "five.txt",
                    "six.txt", "seven.txt", "eight.txt", "nine.txt", "ten.txt"});
    ASSERT_EQ(model.total, 10u);
    show([&] {
        return render_file_chips("r1", model, {}, 440, tokens_, false, opener(), reporter(), true,
                                 text_args_);
    });
    const auto chips = elements_with("history-file-chip-r1-");
    std::vector<std::string> ids;
    for (const auto& chip : chips)
        ids.push_back(chip.id.substr(chip.id.rfind('/') + 1));
    EXPECT_EQ(ids, (std::vector<std::string>{"history-file-chip-r1-0", "history-file-chip-r1-2",
                                             "history-file-chip-r1-3", "history-file-chip-r1-5",
                                             "history-file-chip-r1-6", "history-file-chip-r1-7",
                                             "history-file-chip-r1-8", "history-file-chip-r1-9"}));
    EXPECT_EQ(chips.front().text.value_or("").substr(0, 7), "one.txt");
    // The chips take the list look.
    EXPECT_EQ(to_rgba8(*chips.front().background),
              to_rgba8(Rgba(theme_color_hsla(palette_.tertiary)).opacity(0.75f)));

    const auto overflow = element("history-files-overflow");
    ASSERT_TRUE(overflow.has_value());
    EXPECT_EQ(overflow->text, "...");
    EXPECT_GE(overflow->bounds.size.width, 36);
    // The overflow chip follows the last chip.
    const Bounds last = chips.back().bounds;
    EXPECT_TRUE(overflow->bounds.left() > last.left() || overflow->bounds.top() > last.top());
    EXPECT_EQ(tooltip_at(overflow->bounds.center()), "2 more files");
}

TEST_F(BodyRenderers, OnlyTheLastChipOfAListThatDoesNotOverflowGetsASizeOnlyPill) {
    const FileListModel model = file_model({"/tmp/a.txt", "/tmp/b.txt"});
    ContentResources resources;
    resources.path_states["/tmp/a.txt"] = PathMeta{512, true};
    resources.path_states["/tmp/b.txt"] = PathMeta{1536, true};
    show([&] {
        return render_file_chips("r", model, resources, 440, tokens_, false, opener(), {}, true,
                                 text_args_);
    });
    const auto pills = elements_with("history-file-meta");
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_TRUE(pills.front().id.find("history-file-chip-r-1/") != std::string::npos);
    EXPECT_EQ(pills.front().text, "1.5KB");
    // The pill's tooltip repeats its text.
    EXPECT_EQ(tooltip_at(pills.front().bounds.center()), "1.5KB");
}

TEST_F(BodyRenderers, WithoutEntriesTheTextBodyIsShownInsteadOfChips) {
    FileListModel model =
        build_file_entries(std::vector<std::string>{"", "  "}, 0, "just text", {});
    show([&] {
        return render_file_chips("r", model, {}, 440, tokens_, false, opener(), {}, true,
                                 text_args_);
    });
    EXPECT_TRUE(elements_with("history-file-chip").empty());
    const auto body = elements_with("native-inline-row-primary");
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body.front().text, "just text");
}

TEST_F(BodyRenderers, AMissingFileIsStruckThroughAndItsMutedOpenButtonIgnoresClicks) {
    const FileListModel model =
        file_model({"/data/present-report-final.docx", "/data/missing-report-final.png"});
    ContentResources resources;
    resources.path_states["/data/missing-report-final.png"] = PathMeta{std::nullopt, false};
    // Even a decoded picture of the missing file is not shown.
    resources.images["/data/missing-report-final.png"] =
        ContentImage{solid_png(8, 8, 0xff0000ff), 8, 8};
    show([&] {
        return render_file_chips("r", model, resources, 440, tokens_, false, opener(), reporter(),
                                 false, text_args_);
    });
    for (const auto& report : reported_)
        EXPECT_NE(report.name, "file-image");

    const auto present = element("history-file-chip-r-0");
    const auto missing = element("history-file-chip-r-1");
    const auto present_open = element("history-file-open-r-0");
    const auto missing_open = element("history-file-open-r-1");
    ASSERT_TRUE(present && missing && present_open && missing_open);
    EXPECT_EQ(missing_open->text, "Open");

    // The name: from the icon's end to the button. A struck-through name has one long line.
    const uikit::RgbaImage image = picture();
    const Rgba chip_background = at(image, missing->bounds.left() + 3, missing->bounds.top() + 2);
    const auto name_box = [](const InspectedElement& chip, const InspectedElement& open) {
        return Bounds::from_corners({chip.bounds.left() + 30, chip.bounds.top() + 1},
                                    {open.bounds.left() - 2, chip.bounds.bottom() - 1});
    };
    EXPECT_GT(longest_ink_run(image, name_box(*missing, *missing_open), chip_background), 60);
    EXPECT_LT(longest_ink_run(image, name_box(*present, *present_open), chip_background), 20);

    // The present file's button is in the accent colour, the missing one's muted.
    const Rgba accent = theme_color_hsla(palette_.accent);
    const Rgba muted = theme_color_hsla(palette_.text_muted);
    const Rgba live = strongest_ink(image, present_open->bounds, chip_background);
    const Rgba dead = strongest_ink(image, missing_open->bounds, chip_background);
    EXPECT_LT(distance(live, accent), distance(live, muted));
    EXPECT_LT(distance(dead, muted), distance(dead, accent));

    click(missing_open->bounds.center(), 1);
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(tooltip_at(missing_open->bounds.center()), "Path unavailable");
    EXPECT_EQ(tooltip_at(present_open->bounds.center()), "Open in the file manager or the default application");
    click(present_open->bounds.center(), 1);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_.front(), (FileOpenRequest{"/data/present-report-final.docx", "r"}));
}

TEST_F(BodyRenderers, ADoubleClickOnOpenOpensTheFileOnce) {
    const FileListModel model = file_model({"  /home/me/notes\nsecond line.txt  "});
    show([&] {
        return render_file_chips("k", model, {}, 440, tokens_, false, opener(), {}, false,
                                 text_args_);
    });
    const Point open = element("history-file-open-k-0")->bounds.center();
    click(open, 1);
    click(open, 2);
    ASSERT_EQ(opened_.size(), 1u);
    // The request carries the whole trimmed path, the name only its first line.
    EXPECT_EQ(opened_.front().path, "/home/me/notes\nsecond line.txt");
    EXPECT_EQ(element("history-file-chip-k-0")->text.value_or("").substr(0, 5), "notes");
}

TEST_F(BodyRenderers, CaptionChipsShowTheirOpenButtonOnlyWhileHovered) {
    const FileListModel model = file_model({"/a/one.txt", "/a/two.txt"}, 1);
    show([&] {
        return render_file_chips("c", model, {}, 440, tokens_, false, opener(), {}, false,
                                 text_args_);
    });
    const auto chip = element("history-file-chip-c-0");
    const auto open = element("history-file-open-c-0");
    ASSERT_TRUE(chip && open);
    EXPECT_EQ(to_rgba8(*chip->background), to_rgba8(theme_color_hsla(palette_.secondary)));
    // Hidden until its chip is hovered: the button's pixels are the chip's background.
    const Rgba chip_background = theme_color_hsla(palette_.secondary);
    const auto ink = [&] { return strongest_ink(picture(), open->bounds, chip_background); };
    EXPECT_LT(distance(ink(), chip_background), 8);
    move_to({chip->bounds.left() + 4, chip->bounds.center().y});
    EXPECT_GT(distance(ink(), chip_background), 40);
}

TEST_F(BodyRenderers, AOneImageFileShowsItsPictureWithTheSizeBadgeAndTheOpenLink) {
    const FileListModel model = file_model({"/pics/shot.png"});
    ContentResources resources;
    resources.images["/pics/shot.png"] = ContentImage{solid_png(16, 9, 0x2060c0ff), 1920, 1080};
    resources.path_states["/pics/shot.png"] = PathMeta{2'621'440, true};
    show(
        [&] {
            return render_image_file_footer("f", model, resources, 440, tokens_, false, 200, 1,
                                            opener(), reporter(), {}, text_args_);
        },
        320);
    EXPECT_TRUE(elements_with("history-file-chip").empty());
    const auto footer = element("history-image-file-footer");
    ASSERT_TRUE(footer.has_value());
    EXPECT_EQ(footer->text.value_or("").find("shot.png"), 0u);
    EXPECT_TRUE(element("history-file-open-f-0").has_value());
    // The badge's text belongs to the body.
    const std::string body_text = element("body")->text.value_or("");
    EXPECT_NE(body_text.find("1920×1080 · 2.5MB"), std::string::npos) << body_text;

    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_.front().name, "file-image");
    // 1920 x 1080 within 440 x 200: the height limit wins (k = 200 / 1080).
    EXPECT_NEAR(reported_.front().bounds.size.width, 1920 * 200.0f / 1080, 0.5f);
    EXPECT_NEAR(reported_.front().bounds.size.height, 200, 0.5f);
    EXPECT_LT(reported_.front().bounds.bottom(), footer->bounds.top() + 0.5f);
}

TEST_F(BodyRenderers, TwoImagesOrAMissingImageFallBackToChips) {
    const FileListModel two = file_model({"/p/a.png", "/p/b.png"});
    show([&] {
        return render_image_file_footer("t", two, {}, 440, tokens_, false, 160, 1, opener(), {}, {},
                                        text_args_);
    });
    EXPECT_FALSE(element("history-image-file-footer").has_value());
    EXPECT_EQ(elements_with("history-file-chip-t-").size(), 2u);

    const FileListModel one = file_model({"/p/gone.png"});
    ContentResources resources;
    resources.path_states["/p/gone.png"] = PathMeta{std::nullopt, false};
    show([&] {
        return render_image_file_footer("m", one, resources, 440, tokens_, false, 160, 1, opener(),
                                        {}, {}, text_args_);
    });
    EXPECT_FALSE(element("history-image-file-footer").has_value());
    ASSERT_TRUE(element("history-file-chip-m-0").has_value());
    EXPECT_EQ(tooltip_at(element("history-file-open-m-0")->bounds.center()), "Path unavailable");
}

TEST_F(BodyRenderers, ACaptionFooterHasACaptionAndNoOpenButton) {
    const FileListModel model = file_model({"/pics/shot.png"}, 1);
    show([&] {
        return render_image_file_footer("f", model, {}, 440, tokens_, false, 160, 1, opener(), {},
                                        {}, text_args_);
    });
    const auto caption = element("history-image-file-caption");
    ASSERT_TRUE(caption.has_value());
    EXPECT_EQ(caption->text, "shot.png");
    EXPECT_FALSE(element("history-file-open-f-0").has_value());
}

TEST(FileImageThumbSize, FollowsTheLimitsAndTheScaleAndNeverEnlarges) {
    struct Case {
        float width, height, max_width, max_height, scale;
        float drawn_width, drawn_height;
    };
    const Case cases[] = {
        {1000, 1000, 300, 200, 2, 100, 100},        // the height limit in image pixels
        {1000, 1000, 300, 200, 1, 200, 200},        //
        {1000, 1000, 300, 200, 1.0005f, 200, 200},  // not above 1.0005: scale 1
        {1000, 100, 300, 200, 1, 300, 30},          // the width limit in layout pixels
        {50, 20, 300, 200, 1, 50, 20},              // never enlarged
        {50, 20, 300, 200, 2, 25, 10},              // image pixels at scale 2
        {0, NAN, 300, 200, 1, 1, 1},                // unknown sizes count as 1
        {500, 500, 0, NAN, 1, 1, 1},                // so do limits below 1
    };
    for (const Case& c : cases) {
        const Size size =
            file_image_thumb_size(c.width, c.height, c.max_width, c.max_height, c.scale);
        EXPECT_NEAR(size.width, c.drawn_width, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(size.height, c.drawn_height, 1e-3) << c.width << "x" << c.height;
    }
}

TEST_F(BodyRenderers, ThumbnailsAreDrawnAtTheirFittedSizeWithScaleTwoAndOne) {
    const ContentImage image{solid_png(10, 10, 0x00a000ff), 1000, 1000};
    for (const float scale : {2.0f, 1.0f}) {
        show([&] {
            return render_file_image_thumb(image, false, 4, palette_, reporter(), 300, 200, scale,
                                           {});
        });
        ASSERT_EQ(reported_.size(), 1u);
        EXPECT_EQ(reported_.front().index, 4u);
        EXPECT_FLOAT_EQ(reported_.front().bounds.size.width, 200 / scale);
        EXPECT_FLOAT_EQ(reported_.front().bounds.size.height, 200 / scale);
    }
}

TEST_F(BodyRenderers, TheCheckerboardShowsThroughATransparentPictureInsideTheCornersOnly) {
    // 1000 x 1000 fitted to 200 x 200 (scale 1: radius 6, cells of 7).
    const ContentImage image{solid_png(4, 4, 0x00000000), 1000, 1000};
    show([&] {
        return render_file_image_thumb(image, false, 0, palette_, reporter(), 300, 200, 1, {});
    });
    ASSERT_EQ(reported_.size(), 1u);
    const Bounds box = reported_.front().bounds;
    const uikit::RgbaImage shot = picture();
    const ThumbCheckerboard board = file_image_checkerboard(palette_, 1);
    EXPECT_FLOAT_EQ(board.radius, 6);
    EXPECT_FLOAT_EQ(board.cell_side, 7);
    const auto pixel = [&](float x, float y) { return at(shot, box.left() + x, box.top() + y); };
    // Row 1: column 1 is a cell (1 + 1 even), column 2 the base colour.
    EXPECT_LT(distance(pixel(10.5f, 10.5f), board.cell), 3);
    EXPECT_LT(distance(pixel(17.5f, 10.5f), board.base), 3);
    // Row 0 reaches into the corner zone, but away from the corner the strips are whole.
    EXPECT_LT(distance(pixel(3.5f, 3.5f), board.cell), 3);
    EXPECT_LT(distance(pixel(100.5f, 3.5f), board.cell), 3);
    // The very corners show the window's surface, not the board.
    const Rgba surface = theme_color_hsla(palette_.surface);
    EXPECT_LT(distance(pixel(0.5f, 0.5f), surface), 3);
    EXPECT_LT(distance(pixel(199.5f, 199.5f), surface), 3);
    EXPECT_LT(distance(pixel(0.5f, 199.5f), surface), 3);
    // The colours: A = 0.88 secondary + 0.12 tertiary, B = 0.55 tertiary + 0.45 border.
    const Rgba secondary = theme_color_hsla(palette_.secondary);
    const Rgba tertiary = theme_color_hsla(palette_.tertiary);
    const Rgba border = theme_color_hsla(palette_.border);
    EXPECT_NEAR(board.base.r, 0.88f * secondary.r + 0.12f * tertiary.r, 1e-5);
    EXPECT_NEAR(board.cell.g, 0.55f * tertiary.g + 0.45f * border.g, 1e-5);
    EXPECT_NEAR(board.cell.a, 1, 1e-5);
}

TEST_F(BodyRenderers, AMissingSinglePathShowsTheRedMissingPillOnTheTextsLine) {
    SinglePathModel model{"C:\\Temp\\report.docx", build_linked_text("C:\\Temp\\report.docx", {}),
                          false};
    ContentResources resources;
    resources.path_states[model.path] = PathMeta{std::nullopt, false};
    show([&] {
        return render_single_path_body("p", model, resources, 440, tokens_, false, 160, 1, {}, {},
                                       text_args_);
    });
    const auto pill = element("history-path-missing");
    ASSERT_TRUE(pill.has_value());
    EXPECT_EQ(pill->text, "Missing");
    const MissingBadgeColors colors = path_missing_badge_colors(palette_);
    EXPECT_EQ(to_rgba8(*pill->background), to_rgba8(colors.background));
    const auto text = elements_with("native-inline-row-primary");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_LT(pill->bounds.top(), text.front().bounds.bottom());
    EXPECT_GT(pill->bounds.bottom(), text.front().bounds.top());
    EXPECT_GT(pill->bounds.left(), text.front().bounds.left());
    EXPECT_EQ(tooltip_at(pill->bounds.center()), "Path does not exist or is inaccessible");
}

TEST(MissingBadgeColors, BlendTheThemeColoursWithRed) {
    ThemeTokens palette;
    palette.border_secondary = "#000000";
    palette.tertiary = "#FFFFFF";
    palette.text = "#102030";
    const MissingBadgeColors colors = path_missing_badge_colors(palette);
    const auto near = [](Rgba c, float r, float g, float b, float a) {
        EXPECT_NEAR(c.r * 255, r, 0.01);
        EXPECT_NEAR(c.g * 255, g, 0.01);
        EXPECT_NEAR(c.b * 255, b, 0.01);
        EXPECT_NEAR(c.a, a, 1e-5);
    };
    near(colors.border, 198 * 0.42f, 40 * 0.42f, 40 * 0.42f, 1);
    near(colors.background, 255 * 0.88f + 198 * 0.12f, 255 * 0.88f + 40 * 0.12f,
         255 * 0.88f + 40 * 0.12f, 1);
    near(colors.text, 16 * 0.88f + 198 * 0.12f, 32 * 0.88f + 40 * 0.12f, 48 * 0.88f + 40 * 0.12f,
         1);
    // A translucent theme colour: the alpha blends with the red's alpha of 1.
    palette.border_secondary = "#00000080";
    EXPECT_NEAR(path_missing_badge_colors(palette).border.a, (128 / 255.0f) * 0.58f + 0.42f, 1e-5);
}

TEST_F(BodyRenderers, APresentImagePathShowsThePictureWithItsSizeBadgeAboveTheText) {
    SinglePathModel model{"/home/me/pic.png", build_linked_text("/home/me/pic.png", {}), true};
    ContentResources resources;
    resources.images[model.path] = ContentImage{solid_png(8, 6, 0xc04020ff), 800, 600};
    show(
        [&] {
            return render_single_path_body("p", model, resources, 440, tokens_, false, 160, 1,
                                           reporter(), {}, text_args_);
        },
        320);
    EXPECT_FALSE(element("history-path-missing").has_value());
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_.front().name, "text-image");
    EXPECT_NEAR(reported_.front().bounds.size.height, 160, 0.5f);
    const auto text = elements_with("native-inline-row-primary");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_LE(reported_.front().bounds.bottom(), text.front().bounds.top());
    EXPECT_NE(element("body")->text.value_or("").find("800×600"), std::string::npos);
    // The badge sits over the picture's bottom-right corner: its surface-coloured box covers
    // the picture there, while the picture shows elsewhere.
    const uikit::RgbaImage shot = picture();
    const Bounds picture_bounds = reported_.front().bounds;
    const Rgba red = rgb(0xc04020);
    EXPECT_LT(distance(at(shot, picture_bounds.left() + 20, picture_bounds.top() + 20), red), 3);
    EXPECT_GT(distance(at(shot, picture_bounds.right() - 5, picture_bounds.bottom() - 5), red), 30);
}

}  // namespace
}  // namespace qm::uikit
