// Row bodies: the picture size rule and its loading, preview-text normalisation, the summary
// line rules, and the bodies as drawn (picture states, file entries, the file metadata label).
#include "ui/history/row_bodies.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/rgba_image.h"
#include "tests/support/large_png.h"
#include "tests/support/test_root.h"
#include "tests/ui/history/history_row_test_support.h"
#include "ui/content/file_chips.h"
#include "ui/lists/row_frame.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using row_test::make_row;

// The scale enters twice: it widens the limit to device pixels, and it divides the result back to
// layout units. The height limit is already in device pixels, so it is not multiplied. For 2000 x
// 100 at scale 1, k = min(300 / 2000, 160 / 100, 1) = 0.15, which gives 300 x 15. For 100 x 1000
// the height decides: k = 0.16 gives 16 x 160.
TEST(PictureBodySize, FitsWidthAndDeviceHeightNeverEnlarges) {
    struct Case {
        std::uint32_t w, h;
        float content_width, max_height, scale;
        PictureSize expected;
    };
    const std::vector<Case> cases{
        // k = min(2 x 300 / 1000, 160 / 400, 1) = 0.4 -> 400 x 160 device px = 200 x 80.
        {1000, 400, 300, 160, 2, {200, 80}},
        {50, 20, 300, 160, 1, {50, 20}},
        // Never beyond one image pixel per device pixel.
        {50, 20, 300, 160, 2, {25, 10}},
        {2000, 100, 300, 160, 1, {300, 15}},
        {100, 1000, 300, 160, 1, {16, 160}},
        // Sides of 0 count as 1; a scale that is not above 0 counts as 1.
        {0, 0, 300, 160, 1, {1, 1}},
        {100, 50, 300, 160, 0, {100, 50}},
    };
    // The streamed sizes and scale name the failing row of the table, since one loop checks them
    // all and the expectations let it run on.
    for (const Case& c : cases) {
        const PictureSize size =
            picture_body_size(c.w, c.h, c.content_width, c.max_height, c.scale);
        EXPECT_FLOAT_EQ(size.width, c.expected.width) << c.w << "x" << c.h << " @" << c.scale;
        EXPECT_FLOAT_EQ(size.height, c.expected.height) << c.w << "x" << c.h << " @" << c.scale;
    }
    // The radius shrinks with the scale, 4 / 2 = 2, but a scale within rounding of 1 counts as
    // exactly 1. A plain division by 1.0004 would give about 3.998, which the float comparison
    // would reject.
    EXPECT_FLOAT_EQ(picture_corner_radius(4, 2), 2);
    EXPECT_FLOAT_EQ(picture_corner_radius(4, 1.0004f), 4);
    EXPECT_FLOAT_EQ(picture_corner_radius(4, 1), 4);
}

// CR LF counts as one line break, while a lone CR is a break of its own, so "a\r\rb\n" keeps an
// empty line between a and b. White space beside a break and at both ends of the text goes, and a
// run inside a line becomes one plain space.
TEST(NormalizePreviewText, LineBreaksAndWhiteSpaceRuns) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {" \r\nA \r\n B ", "A\nB"},
        {"a   b", "a b"},
        {"a\t \u00a0\u3000b", "a b"},
        {"a\r\rb\n", "a\n\nb"},
        {"\xe2\x80\xa8x\xef\xbb\xbf", "x"},  // U+2028 and U+FEFF are white space
        {"a\xc2\x85z", "a\xc2\x85z"},        // U+0085 is not
        {"  \r\n \n ", ""},
        {"", ""},
        {"one\n  two  \n", "one\ntwo"},
        {"bad \xff byte", "bad \xff byte"},  // malformed bytes are copied
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(normalize_preview_text(text), expected) << text;
}

TEST(RowSummaryLine, OnlyWhenTheSummarySaysMore) {
    // The last argument of make_row is the row's display text, which the summary is compared with.
    // Here the summary starts with that text and goes on, so it has something to add.
    HistoryRow text = make_row("t", "TextClipItem", "first line");
    text.item.summary = "first line\nand a second, https://example.com";
    const auto line = row_summary_line(text, false);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "first line\nand a second, https://example.com");
    // The summary goes through link detection too, so its address becomes one link of the line.
    EXPECT_EQ(line->links.size(), 1u);

    EXPECT_FALSE(row_summary_line(text, true));  // minimal rows

    // Differences of white space alone give no line.
    HistoryRow spaced = make_row("t", "TextClipItem", "a b");
    // Both texts are normalised before they are compared: " a   b " becomes "a b", equal to the
    // display text.
    spaced.item.summary = " a   b ";
    EXPECT_FALSE(row_summary_line(spaced, false));

    // Empty after normalising.
    spaced.item.summary = " \r\n ";
    EXPECT_FALSE(row_summary_line(spaced, false));

    // The title stands in for an empty display text, the summary for both.
    HistoryRow titled = make_row("t", "HtmlClipItem", "");
    // With no display text the title is what the summary is compared with, and the two are equal
    // here. Once the title is cleared as well, the summary is compared with itself, so it can
    // never differ and no line comes out.
    titled.item.title = "Title";
    titled.item.summary = "Title";
    EXPECT_FALSE(row_summary_line(titled, false));
    titled.item.title.clear();
    EXPECT_FALSE(row_summary_line(titled, false));

    // The summary differs from the display text in both rows, so it is the kind alone that rules
    // the line out.
    for (const char* kind : {"ImageClipItem", "FileClipItem"}) {
        HistoryRow row = make_row("k", kind, "x");
        row.item.summary = "something else";
        EXPECT_FALSE(row_summary_line(row, false)) << kind;
    }
    // A step row with a presentation has none; without one it can have a line.
    HistoryRow step = make_row("s", "StepClipItem", "steps");
    step.item.summary = "run two steps";
    EXPECT_TRUE(row_summary_line(step, false));
    // The same row is asked again after only the presentation is set, so that field alone turns
    // the line off.
    step.item.step_presentation = row_test::json(R"({"previewLines":[{"title":"One"}]})");
    EXPECT_FALSE(row_summary_line(step, false));
}

// Comparing with the parser's own result ties the two functions together, and the count guards
// against both returning nothing.
TEST(CollectImSegments, OneEntryPerParsedSegment) {
    const std::vector<Json> stored{row_test::json(R"({"kind":"text","text":"hi"})"),
                                   row_test::json(R"({"kind":"image","path":"/p/a.png"})")};
    const auto segments = collect_im_segments(stored);
    EXPECT_EQ(segments, parse_im_rich_segments(stored));
    EXPECT_EQ(segments.size(), 2u);
}

TEST(RowContentNeedsBuild, ThumbnailsAndResourceBodies) {
    // The content is empty in both image checks, so the thumbnail alone decides that there is
    // something to build. Plain text without links needs no build, as its body uses no loaded
    // resource.
    HistoryRow image = make_row("i", "ImageClipItem", "");
    EXPECT_FALSE(row_content_needs_build(image, EmptyContent{}));
    image.thumbnail = PreviewThumbnail{10, 10, "x", "/tmp/x.png"};
    EXPECT_TRUE(row_content_needs_build(image, EmptyContent{}));
    const HistoryRow text = make_row("t", "TextClipItem", "plain");
    EXPECT_FALSE(row_content_needs_build(text, build_linked_text("plain", {})));
}

// Gives the loading tests real files in a folder of their own under the test root.
class ThumbnailFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // An existing folder is no error for create_directories, so the setup works again for a
        // later test or run.
        folder_ = std::filesystem::path(test::test_root()) / "history-row-thumbnails";
        std::filesystem::create_directories(folder_);
    }
    std::string write(const std::string& name, std::span<const std::uint8_t> bytes) {
        const auto path = folder_ / name;
        // Binary mode keeps the image bytes unchanged, and truncation drops what an earlier run
        // left under the same name. The stream closes when the method returns, so the caller can
        // read the complete file from the returned path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::filesystem::path folder_;
};

TEST_F(ThumbnailFiles, LoadsLocalFilesAndEmbeddedAssetsOffTheUiThread) {
    const ImageHolder png = content_test::solid_png(120, 60, 0x2e8b57ff);
    const std::string path = write("shot.png", png->bytes());
    const ContentImage loaded = load_thumbnail_image(path);
    ASSERT_TRUE(loaded.image);
    EXPECT_FLOAT_EQ(loaded.width, 120);
    EXPECT_FLOAT_EQ(loaded.height, 60);

    // The design preview's bare asset name is the embedded picture.
    EXPECT_TRUE(load_thumbnail_image("clip-main-thumbnail.png").image);

    // Failures keep no picture; a store keeps the key.
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n',
                                         ' ', 'i', 'm', 'a', 'g', 'e'};
    // Each kind of failure is reported as a result without an image, not as an exception:
    // undecodable bytes, a missing file, a folder, an empty path and an unknown asset name.
    EXPECT_FALSE(load_thumbnail_image(write("junk.png", junk)).image);
    EXPECT_FALSE(load_thumbnail_image((folder_ / "missing.png").string()).image);
    EXPECT_FALSE(load_thumbnail_image(folder_.string()).image);  // a folder
    EXPECT_FALSE(load_thumbnail_image("").image);
    EXPECT_FALSE(load_thumbnail_image("no-such-asset.png").image);

    ContentResources resources;
    const PreviewThumbnail missing{10, 10, "m", (folder_ / "missing.png").string()};
    add_thumbnail_resource(resources, missing, kRowContentByteBudget);
    // A failed load still leaves an entry, so a non-null result with no image means "tried and
    // failed", while null means "not built yet". The picture body draws the two differently:
    // failure text for the first, an empty box for the second.
    ASSERT_TRUE(thumbnail_resource(resources, missing));
    EXPECT_FALSE(thumbnail_resource(resources, missing)->image);
    const PreviewThumbnail shot{120, 60, "s", path};
    // Still null here: the entry stored for the other thumbnail must not answer for this one.
    EXPECT_FALSE(thumbnail_resource(resources, shot));
    add_thumbnail_resource(resources, shot, kRowContentByteBudget);
    ASSERT_TRUE(thumbnail_resource(resources, shot));
    EXPECT_TRUE(thumbnail_resource(resources, shot)->image);
}

// Adds to the row window fixture a way to draw a single body without a whole history row around
// it.
class RowBodyWindow : public row_test::RowWindowTest {
protected:
    // Keeps the current frame under the test root, for a look.
    void save_artefact(const std::string& name) {
        const auto folder = std::filesystem::path(test::test_root()) / "history-row-bodies";
        std::filesystem::create_directories(folder);
        // A fatal assertion in this helper leaves only the helper, not the test that called it.
        ASSERT_TRUE(picture().save_png((folder / name).string()));
    }
    // The view keeps its own copy of the callable, but a body that captures by reference still
    // refers to the test's locals. Those have to outlive the view that draws them.
    void show(std::function<uikit::AnyElement()> body, float height = 200) {
        open_view(
            [this, body](uikit::Window&, uikit::App&) -> uikit::AnyElement {
                return surface_column(10, "root")
                    .text_color(theme_color_hsla(palette_.text))
                    .child(body());
            },
            {420, height});
        // The frame has to be drawn before a test looks up elements or reads pixels, so every body
        // shown here is drawn before show returns.
        draw_window();
    }
};

TEST_F(RowBodyWindow, PictureLoadedFailedAndPending) {
    // The size recorded in the thumbnail decides the box, not the size of the loaded image. 1000 x
    // 400 gives 200 x 80 at scale 2, while the 100 x 40 image would give only 50 x 20 by the same
    // rule.
    const PreviewThumbnail thumbnail{1000, 400, "shot", "/pictures/shot.png"};
    ContentResources loaded;
    // Entries are found by the thumbnail's asset, so the test can place a picture in the store
    // without any file at that path.
    loaded.images[thumbnail.asset] =
        ContentImage{content_test::solid_png(100, 40, 0xe07020ff), 100, 40};
    show(
        [&] { return render_picture_body("p1", thumbnail, &loaded, 300, 160, 2, tokens_, false); });
    const auto picture = element("history-image-p1");
    ASSERT_TRUE(picture);
    EXPECT_FLOAT_EQ(picture->bounds.size.width, 200);
    EXPECT_FLOAT_EQ(picture->bounds.size.height, 80);
    // The local variable picture hides the fixture's method of the same name, hence the explicit
    // this.
    const uikit::RgbaImage shown = this->picture();
    EXPECT_LE(content_test::distance(
                  shown.color_at(int(picture->bounds.center().x), int(picture->bounds.center().y)),
                  uikit::rgb(0xe07020)),
              2);
    EXPECT_FALSE(element("history-image-failed"));

    // The build found nothing: the failure text in the same box.
    ContentResources failed;
    // A default ContentImage holds no image, which is the form a failed load takes in the store.
    failed.images[thumbnail.asset] = ContentImage{};
    show(
        [&] { return render_picture_body("p1", thumbnail, &failed, 300, 160, 2, tokens_, false); });
    ASSERT_TRUE(element("history-image-failed"));
    EXPECT_EQ(element("history-image-failed")->text, "Image failed to load");
    // The failure keeps the height of the loaded picture, so the row does not change size when a
    // load fails.
    EXPECT_FLOAT_EQ(element("history-image-p1")->bounds.size.height, 80);

    // Bytes that do not decode: the same text.
    ContentResources broken;
    // The holder is not null here, so a check for a missing image would not catch this case. The
    // failure shows only when the bytes are decoded.
    broken.images[thumbnail.asset] = ContentImage{
        make_image_holder(uikit::Image(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2},
                                       uikit::ImageFormat::Png)),
        100, 40};
    show(
        [&] { return render_picture_body("p1", thumbnail, &broken, 300, 160, 1, tokens_, false); });
    EXPECT_TRUE(element("history-image-failed"));

    // Not built yet: an empty box of the final size.
    show(
        [&] { return render_picture_body("p1", thumbnail, nullptr, 300, 160, 1, tokens_, false); });
    // A null store means pending, so no failure may be announced yet.
    EXPECT_FALSE(element("history-image-failed"));
    EXPECT_FLOAT_EQ(element("history-image-p1")->bounds.size.height, 120);  // k = 0.3
}

// A screenshot of 8192 x 8192 pixels (256 MiB once decoded, a small file) is read at the size
// of the row's picture, kept within the row's budget, and shown, not the failure text.
TEST_F(RowBodyWindow, ALargePictureFileIsShownAtTheRowsSize) {
    const auto folder = std::filesystem::path(test::test_root()) / "history-row-large-picture";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "large.png").string();
    {
        // The inner block frees the encoded picture before loading starts. The temporary stream
        // closes at the end of its statement, so the whole file is on disk by then.
        const std::string png = test::two_colour_png(8192, 8192);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << png;
    }
    const PreviewThumbnail thumbnail{8192, 8192, "large", path};
    ContentResources resources;
    add_thumbnail_resource(resources, thumbnail, kRowContentByteBudget);
    const ContentImage* loaded = thumbnail_resource(resources, thumbnail);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->image);
    // The reported size stays that of the file, even though the pixels are read at a smaller size.
    EXPECT_FLOAT_EQ(loaded->width, 8192);
    EXPECT_FLOAT_EQ(loaded->height, 8192);
    show([&] {
        return render_picture_body("p1", thumbnail, &resources, 300, 160, 1, tokens_, false);
    });
    EXPECT_FALSE(element("history-image-failed"));
    const auto picture = element("history-image-p1");
    ASSERT_TRUE(picture);
    // Both sides are equal, so the smaller limit decides: k = min(300 / 8192, 160 / 8192, 1),
    // which gives 160 x 160.
    EXPECT_FLOAT_EQ(picture->bounds.size.width, 160);
    EXPECT_FLOAT_EQ(picture->bounds.size.height, 160);
    const uikit::RgbaImage shown = this->picture();
    const uikit::Bounds box = picture->bounds;
    const int middle_y = int(box.center().y);
    // Samples at a quarter and three quarters of the width, 40 and 120 units into the 160 wide
    // box. Both lie well away from the seam, where scaling may blend the colours, and finding red
    // and then blue shows that the whole picture is drawn, not one part of it.
    EXPECT_LE(
        content_test::distance(shown.color_at(int(box.origin.x + box.size.width / 4), middle_y),
                               uikit::rgb(0xff0000)),
        2);
    EXPECT_LE(
        content_test::distance(shown.color_at(int(box.origin.x + box.size.width * 3 / 4), middle_y),
                               uikit::rgb(0x0000ff)),
        2);
}

TEST_F(RowBodyWindow, FailureTextFollowsTheLanguage) {
    // Set before the body is drawn, since the lookup below reads the text of that frame.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    show([] { return render_image_load_failed(); }, 60);
    EXPECT_EQ(element("history-image-failed")->text, "图片加载失败");
}

TEST_F(RowBodyWindow, FileEntriesReportTheirPathAsAFileEntry) {
    const FileListModel files = build_file_entries(
        std::vector<std::string>{"/home/me/report.pdf", "/home/me/notes.txt"}, 0, "", {});
    ContentResources resources;
    // The sizes differ clearly, so the label checked below tells which of the two files it belongs
    // to.
    resources.path_states["/home/me/report.pdf"] = PathMeta{734'003, true};
    resources.path_states["/home/me/notes.txt"] = PathMeta{12, true};
    std::vector<RowEntryRequest> entries;
    RichBodyArgs args;
    args.id = "f1";
    args.width = 380;
    // The callback stores into the local list, which therefore has to live as long as the view
    // that can call it.
    args.on_entry = [&](const RowEntryRequest& entry, uikit::Window&, uikit::App&) {
        entries.push_back(entry);
    };
    show([&] { return render_rich_body(files, &resources, args, tokens_, false); });
    const auto body_meta = elements_with("history-file-meta");

    // The content layer shows the size of the last chip of a file list (and of pictures).
    ASSERT_EQ(body_meta.size(), 1u);
    EXPECT_EQ(body_meta[0].text, "12B");
    // The element id joins the body's id and the position of the entry, so "f1-0" is the first
    // file, report.pdf.
    const auto open = element("history-file-open-f1-0");
    ASSERT_TRUE(open);
    move_to(open->bounds.center());
    click(open->bounds.center());
    // Exactly one request must arrive for one click, carrying the full path and marked as a file.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].target, "/home/me/report.pdf");
    EXPECT_TRUE(entries[0].file);

    // Without resources the body still lays out, with nothing to show of sizes.
    show([&] { return render_rich_body(files, nullptr, args, tokens_, false); });
    EXPECT_TRUE(element("history-file-open-f1-0"));
}

TEST_F(RowBodyWindow, TextBodyTakesTheContentWidthAndSummaryIsSecondary) {
    RichBodyArgs args;
    args.id = "t1";
    args.width = 250;
    // The text is long on purpose: at 250 units it cannot fit one line, which the height check
    // below relies on.
    const LinkedText text = build_linked_text(
        "a body text long enough to wrap around twice "
        "within two hundred and fifty pixels of width",
        {});
    show([&] {
        return uikit::AnyElement(
            uikit::div()
                .id("both")
                .flex()
                .flex_col()
                .child(render_rich_body(text, nullptr, args, tokens_, false))
                .child(render_row_text_body("summary-t1", build_linked_text("summary", {}), false,
                                            tokens_, false, {}, 250)));
    });
    // The ids end in the text's role, so finding these two shows that the body is drawn as primary
    // and the summary as secondary text.
    const auto body = element("native-inline-t1-primary");
    const auto summary = element("native-inline-summary-t1-secondary");
    ASSERT_TRUE(body && summary);
    EXPECT_LE(body->bounds.size.width, 250);
    EXPECT_GT(body->bounds.size.height, 20);  // two lines (the standard limit)
    EXPECT_EQ(summary->text, "summary");
    const uikit::RgbaImage image = picture();
    // Thin glyph strokes blend with the background, so the strongest colour inside the summary's
    // bounds is compared, with a tolerance of 40 instead of the 2 used for flat picture colours.
    const uikit::Rgba ink =
        content_test::strongest_ink(image, summary->bounds, theme_color_hsla(palette_.surface), 1);
    EXPECT_LE(content_test::distance(ink, theme_color_hsla(palette_.text_secondary)), 40);
}

TEST_F(RowBodyWindow, FileMetaLabelHasItsId) {
    show([&] { return render_file_meta_label("1.2MB", tokens_, false); }, 60);
    const auto label = element("history-file-meta");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "1.2MB");
}

// Rows that would otherwise draw an empty card: an image whose picture the host could not give
// (its file is gone), and text clips of white space only; in both languages.
TEST_F(RowBodyWindow, MissingPictureAndBlankTextSaySo) {
    // The display text holds only a no-break space, a plain space and an ideographic space, so the
    // blank check has to know more than ASCII white space.
    HistoryRow html = make_row("blank-html", "HtmlClipItem", "\u00a0 \u3000");
    // Its display text is blank too, but it has a file to show, so the empty-text notice must not
    // replace its body.
    HistoryRow file = make_row("file", "FileClipItem", " ");
    file.item.file_paths = {"/tmp/a.txt"};
    file.item.file_count = 1;
    rows_ = {make_row("image", "ImageClipItem", "[Image]"),
             make_row("blank", "TextClipItem", "  \n\t \r\n  "), html,
             make_row("text", "TextClipItem", "  words  "), file};
    struct Case {
        UiLanguageCode language;
        const char* image_text;
        const char* blank_text;
    };
    for (const Case c : {Case{UiLanguageCode::English, "Image failed to load", "Empty text"},
                         Case{UiLanguageCode::Chinese, "图片加载失败", "空文本"}}) {
        // The language has to change before the rows are drawn again, as each pass reads the texts
        // of its own frame.
        set_process_resolved_ui_language(c.language);
        show_rows();
        // The id ends in the row's id, "image". The failure text is looked up below it by path,
        // which shows that it sits inside this row's box.
        const auto missing = element("history-image-missing-image");
        ASSERT_TRUE(missing);
        // A box that collapsed to almost nothing would still be found by its id, so the height is
        // checked as well.
        EXPECT_GT(missing->bounds.size.height, 8);
        EXPECT_EQ(element("history-image-missing-image/history-image-failed")->text, c.image_text);
        for (const char* id : {"history-blank-blank", "history-blank-blank-html"}) {
            const auto blank = element(id);
            ASSERT_TRUE(blank) << id;
            EXPECT_EQ(blank->text, c.blank_text) << id;
        }
        // A row with words, and a file row, keep their own bodies.
        EXPECT_FALSE(element("history-blank-text"));
        EXPECT_FALSE(element("history-blank-file"));
        save_artefact(c.language == UiLanguageCode::English ? "blank-rows-en.png"
                                                            : "blank-rows-zh.png");
    }
    // The language is shared by the whole process, so it goes back to English once both passes are
    // done.
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_FALSE(row_text_is_blank(make_row("t", "TextClipItem", "x")));
    EXPECT_TRUE(row_text_is_blank(make_row("t", "TextClipItem", "")));
    // The kind is tested as well as the text: an image row with a blank display text does not
    // count as blank text.
    EXPECT_FALSE(row_text_is_blank(make_row("i", "ImageClipItem", " ")));
}

// A search hit in a selected row stands out from the selection in both palettes, where the
// usual hit colour is nearly the selection's own.
TEST_F(RowBodyWindow, SearchHitsKeepTheirContrastOnASelectedRow) {
    HistoryRow hit = make_row("hit", "TextClipItem", "find the needle here");
    // The range is half open: in "find the needle here" the n of needle is at 9 and the space
    // after the word at 15.
    hit.item.highlight_hit_ranges = {HighlightHitRangeDto{9, 15}};
    rows_ = {hit};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        set_dark(dark);
        // Read after the switch between dark and light, so the colours below belong to the palette
        // the rows are drawn with.
        const ThemeTokens& palette = theme_.palette();
        const uikit::Rgba selection = theme_color_hsla(palette.neutral_active);
        const uikit::Rgba hit_color = theme_color_hsla(selected_row_search_hit_color(palette));
        // The hit colour has two neighbours to stand out from: the selection around it, by at
        // least 40, and the letters drawn on it, by at least 100.
        EXPECT_GE(content_test::distance(hit_color, selection), 40);
        EXPECT_GE(content_test::distance(hit_color, theme_color_hsla(palette.text)), 100);

        // Counts the pixels of the row within a distance of 2 from the colour. It takes a new
        // picture at each call, so the rows must be shown again before it is used after a change.
        const auto pixels_near = [&](uikit::Rgba colour) {
            const uikit::RgbaImage image = picture();
            const auto row = element("history-row-hit");
            EXPECT_TRUE(row);
            int count = 0;
            for (int y = int(row->bounds.top()); y < int(row->bounds.bottom()); ++y)
                for (int x = int(row->bounds.left()); x < int(row->bounds.right()); ++x)
                    count += content_test::distance(image.color_at(x, y), colour) <= 2 ? 1 : 0;
            return count;
        };
        // The first pass leaves the row selected, so the selection is cleared before the
        // unselected state is checked in the second palette.
        selection_ = {};
        show_rows(200);
        // Not selected: the hit is on the usual colour.
        EXPECT_GT(pixels_near(theme_color_hsla(palette.selected)), 50);
        selection_ = HistorySelectionState{"hit", 0, {"hit"}};
        show_rows(200);
        // More than 50 matching pixels means a filled area behind the word, not a few blended edge
        // pixels that happen to come close.
        EXPECT_GT(pixels_near(hit_color), 50);
        save_artefact(dark ? "selected-hit-dark.png" : "selected-hit-light.png");
    }
}

}  // namespace
}  // namespace qm
