// The detail preview beside the quick-paste list, drawn offscreen from details built by hand:
// the values the frame derives for it (sides, height limit, body height, image, colour and file
// rows, inset, content width), the column and card (alignment by side, the framed picture, the
// colour card, the HTML with its truncation notice, the file list, the row's own text with the
// loading and error lines, rich segments and steps), and its report to the placement. Each kind
// is saved as a picture under the test root.
#include "ui/quick_paste/detail_preview_render.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/quick_paste/overlay_render_test_support.h"
#include "ui/native/native_host.h"
#include "ui/quick_paste/overlay_colors.h"
#include "ui/quick_paste/overlay_rows.h"
#include "ui/quick_paste/overlay_text_width.h"
#include "ui/quick_paste/preview_images.h"

namespace qm {
namespace {

using namespace overlay_render_test;

// A PNG of `width` x `height`: a blue-to-orange gradient with a white diagonal, so that a
// picture that is cut or stretched shows it.
ContentImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 110, 220));
    gradient.setColorAt(1, QColor(240, 150, 40));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, std::max(1, width / 60)));
    painter.drawLine(0, 0, width, height);
    painter.end();
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    EXPECT_TRUE(writer.write(image));
    const std::vector<std::uint8_t> bytes(out.begin(), out.end());
    std::optional<ContentImage> decoded = decode_preview_image(bytes, "image/png", false);
    EXPECT_TRUE(decoded.has_value());
    return decoded.value_or(ContentImage{});
}

Json image_row(const std::string& id, const std::string& title) {
    Json row = text_row(id, title);
    row["kind"] = "ImageClipItem";
    return row;
}

DetailPreview text_detail(std::string text) {
    DetailPreview detail;
    detail.preview_text = std::move(text);
    detail.has_body_text = !detail.preview_text.empty();
    return detail;
}

// An HTML preview of one paragraph per text.
std::shared_ptr<const OverlayHtmlPreview> html_of(const std::vector<std::string>& paragraphs,
                                                  bool truncated) {
    auto html = std::make_shared<OverlayHtmlPreview>();
    for (const std::string& text : paragraphs) {
        HtmlParagraph paragraph;
        HtmlPreviewRun run;
        run.text = text;
        paragraph.inlines.emplace_back(run);
        html->blocks.push_back(HtmlPreviewBlock{paragraph});
    }
    html->truncated = truncated;
    return html;
}

uikit::Task<void> pending_load() {
    co_return;
}

// A 900 x 640 overlay window in English with a preview 360 px wide on the right.
class QuickPastePreviewRender : public OverlayWindowFixture {
protected:
    void SetUp() override {
        open_overlay({900, 640});
        with_overlay([this](QuickPasteOverlay& overlay) {
            overlay.overlay_hwnd = host_window_handle(window());
        });
    }

    static Json preview_state(Json rows, std::uint64_t active = 0, double preview_px = 360,
                              bool on_left = false) {
        Json state = overlay_state(std::move(rows), active);
        state["previewWidthPx"] = preview_px;
        state["previewOnLeft"] = on_left;
        if (on_left)
            state["clusterOffsetLeftPx"] = 40;
        return state;
    }

    // Installs the detail (or none), its error and a running load, as the loader leaves them.
    void set_detail(std::optional<DetailPreview> detail, std::optional<std::string> error = {},
                    bool loading = false) {
        with_overlay([&](QuickPasteOverlay& overlay) {
            overlay.detail_preview = std::move(detail);
            overlay.detail_preview_error = std::move(error);
            overlay.preview_task.reset();
            if (loading)
                overlay.preview_task.emplace(pending_load());
        });
    }

    // The layout the frame derives for the active row of the applied state.
    QuickPastePreviewLayout layout_of(const Json& row, float preview_width, float viewport_height,
                                      bool row_actions = false, bool on_left = false) {
        QuickPastePreviewLayout layout;
        with_overlay([&](QuickPasteOverlay& overlay) {
            layout = quick_paste_preview_layout(overlay, row, 8, 8, 380, preview_width, on_left,
                                                viewport_height, row_actions, 0, window());
        });
        return layout;
    }

    float measure(std::string_view text, std::string_view family, float size) {
        return measure_text_block_width(window(), text, family, size);
    }

    // The texts of the elements named (`name`, 0), (`name`, 1), ... up to the first missing one.
    std::vector<std::string> indexed_texts(const std::string& name) {
        std::vector<std::string> out;
        const auto elements = inspect();
        for (std::size_t index = 0;; ++index) {
            const auto found = find_suffix(elements, name + "." + std::to_string(index));
            if (!found)
                return out;
            out.push_back(found->text.value_or(""));
        }
    }

    ScopedOverlayLanguage language_{UiLanguageCode::English};
};

// ----- The frame's values

TEST_F(QuickPastePreviewRender, SidesAndHeightLimits) {
    const Json row = text_row("a", "alpha");
    struct Case {
        const char* name;
        float viewport;
        float limit;
    };
    // min(viewport - top - 8, 0.7 x viewport, 520); top is 8.
    const std::vector<Case> cases{
        {"tall window: the fixed cap", 1000, 520},
        {"middle: 70 % of the window", 640, 448},
        {"short: what is left under the top", 20, 4},
        {"no room at all", 0, 0},
    };
    for (const Case& c : cases) {
        const QuickPastePreviewLayout layout = layout_of(row, 360, c.viewport);
        EXPECT_FLOAT_EQ(layout.height_limit, c.limit) << c.name;
        EXPECT_GE(layout.body_height, 1) << c.name;
    }
    // The preview is right of the list, or at the cluster's left edge when it is on the left.
    EXPECT_FLOAT_EQ(layout_of(row, 360, 640).left, 8 + 380 + 8);
    EXPECT_FLOAT_EQ(layout_of(row, 360, 640, false, true).left, 8);
    EXPECT_FLOAT_EQ(layout_of(row, 360, 640).width, 360);
    // The bar above the card takes 56 off the card's height.
    EXPECT_FLOAT_EQ(layout_of(row, 360, 640, true).body_height, 448 - 56);
    EXPECT_FLOAT_EQ(layout_of(row, 360, 640, false).body_height, 448);
    EXPECT_FLOAT_EQ(layout_of(row, 360, 40, true).body_height, 1);
}

TEST_F(QuickPastePreviewRender, ImageColourAndFileRows) {
    const Json photo = image_row("p", "Screenshot");
    const Json colour = text_row("c", "#3e7cf0");
    const Json files = file_row("f", {"/home/u/a.txt", "/home/u/b.txt"}, 2);

    // Before any detail the row's own image source decides, and the text path is kept.
    set_detail(std::nullopt);
    QuickPastePreviewLayout layout = layout_of(photo, 360, 640);
    EXPECT_TRUE(layout.shows_image);
    EXPECT_TRUE(layout.image_from_row);
    EXPECT_FLOAT_EQ(layout.body_height, 448 + 24);
    EXPECT_FLOAT_EQ(layout.inset, 0);
    EXPECT_FLOAT_EQ(layout.content_width, 2);  // no picture yet
    // A failed load shows no image.
    set_detail(std::nullopt, "Item not found.");
    layout = layout_of(photo, 360, 640);
    EXPECT_FALSE(layout.shows_image);
    EXPECT_FALSE(layout.image_from_row);
    EXPECT_FLOAT_EQ(layout.inset, 22);

    // A loaded picture: fitted into the width less 2 and the body less 24, never enlarged.
    DetailPreview loaded;
    loaded.content.images.emplace(std::string(kDetailPrimaryImageKey), picture(40, 10));
    loaded.content.images[std::string(kDetailPrimaryImageKey)].width = 4000;
    loaded.content.images[std::string(kDetailPrimaryImageKey)].height = 1000;
    set_detail(loaded);
    layout = layout_of(photo, 300, 640);
    EXPECT_TRUE(layout.shows_image);
    EXPECT_FALSE(layout.image_from_row);
    EXPECT_FLOAT_EQ(layout.content_width, 300);
    loaded.content.images[std::string(kDetailPrimaryImageKey)].width = 100;
    loaded.content.images[std::string(kDetailPrimaryImageKey)].height = 50;
    set_detail(loaded);
    EXPECT_FLOAT_EQ(layout_of(photo, 300, 640).content_width, 102);
    // An unusable size gives the 2-px frame, never a division by zero.
    loaded.content.images[std::string(kDetailPrimaryImageKey)].height = 0;
    set_detail(loaded);
    EXPECT_FLOAT_EQ(layout_of(photo, 300, 640).content_width, 2);
    // A detail whose picture is missing is no image preview, whatever the row says.
    set_detail(text_detail("Screenshot"));
    EXPECT_FALSE(layout_of(photo, 360, 640).shows_image);

    // A colour row needs its plain detail.
    set_detail(std::nullopt);
    EXPECT_FALSE(layout_of(colour, 360, 640).color_row);
    set_detail(text_detail("#3e7cf0"));
    layout = layout_of(colour, 360, 640);
    EXPECT_TRUE(layout.color_row);
    EXPECT_FLOAT_EQ(layout.inset, 2);
    EXPECT_FLOAT_EQ(layout.content_width,
                    std::min(measure("#3e7cf0", "DejaVu Sans Mono", 13) + 92, 220.0f));
    EXPECT_FLOAT_EQ(layout_of(colour, 120, 640).content_width, 120);
    DetailPreview with_html = text_detail("#3e7cf0");
    with_html.html = html_of({"#3e7cf0"}, false);
    set_detail(with_html);
    EXPECT_FALSE(layout_of(colour, 360, 640).color_row);
    EXPECT_FLOAT_EQ(layout_of(colour, 360, 640).content_width, 360);
    set_detail(text_detail("#3e7cf0"), "Item not found.");
    EXPECT_FALSE(layout_of(colour, 360, 640).color_row);

    // A file row keeps the card's edges free too.
    set_detail(std::nullopt);
    layout = layout_of(files, 360, 640);
    EXPECT_TRUE(layout.file_row);
    EXPECT_FALSE(layout.color_row);
    EXPECT_FLOAT_EQ(layout.inset, 2);
    EXPECT_FLOAT_EQ(layout_of(text_row("t", "plain words"), 360, 640).inset, 22);
}

TEST_F(QuickPastePreviewRender, FileRowWidthBeforeAndAfterItsDetail) {
    const std::string long_name = "quarterly-report-final-version.odt";
    Json row = file_row("f", {"/home/user/projects/" + long_name, "C:\\tmp\\b.txt"}, 1234567);
    set_detail(std::nullopt);
    // Before the detail: the names of the row's paths (not the folders), the label counting the
    // row's fileCount.
    const float name = measure(long_name, "DejaVu Sans", 12) + 34;
    const float label = measure("Files · 1234567", "DejaVu Sans", 10) + 26;
    ASSERT_GT(name, label);
    EXPECT_FLOAT_EQ(layout_of(row, 360, 640).content_width, name);
    // A count that is no count gives the number of paths; the label then is narrower than the
    // short names of this row.
    Json counted = file_row("g", {"/x/a.txt", "/x/b.txt", "/x/c.txt"}, 0);
    counted["fileCount"] = "many";
    EXPECT_FLOAT_EQ(layout_of(counted, 360, 640).content_width,
                    std::max(measure("a.txt", "DejaVu Sans", 12) + 34,
                             measure("Files · 3", "DejaVu Sans", 10) + 26));
    // The detail's own list wins once it is there; the width stays within min(preview, 400).
    DetailPreview detail = text_detail("");
    detail.file_paths = {"/d/" + std::string(120, 'n') + ".txt"};
    set_detail(detail);
    EXPECT_FLOAT_EQ(layout_of(row, 360, 640).content_width, 360);
    EXPECT_FLOAT_EQ(layout_of(row, 900, 640).content_width, 400);
    // An empty detail list falls back to the row's.
    detail.file_paths.clear();
    set_detail(detail);
    EXPECT_FLOAT_EQ(layout_of(row, 360, 640).content_width, name);
}

TEST_F(QuickPastePreviewRender, TextWidthNarrowsForShortPlainTexts) {
    const auto width_of = [&](const Json& row, float preview_width = 360) {
        return layout_of(row, preview_width, 640).content_width;
    };
    set_detail(std::nullopt);
    const Json short_row = text_row("s", "hello");
    EXPECT_FLOAT_EQ(width_of(short_row),
                    measure_preview_text_width("hello", "DejaVu Sans", window()) + 22);
    EXPECT_LT(width_of(short_row), 100);
    // 160 characters of short lines are measured; 161 take the whole width.
    std::string lines;
    for (int i = 0; i < 80; ++i)
        lines += "a\n";
    ASSERT_EQ(lines.size(), 160u);
    EXPECT_LT(width_of(text_row("l", lines)), 60);
    EXPECT_FLOAT_EQ(width_of(text_row("l", lines + "a")), 360);
    // Characters, not bytes: 100 three-byte characters are a short text.
    std::string wide;
    for (int i = 0; i < 50; ++i)
        wide += "字\n";
    EXPECT_LT(width_of(text_row("w", wide)), 60);
    // The loaded text replaces the row's.
    set_detail(text_detail(std::string(300, 'x')));
    EXPECT_FLOAT_EQ(width_of(short_row), 360);
    EXPECT_FLOAT_EQ(width_of(short_row, 700), 400);
    // Rich details, step and file kinds and rows with a picture take the whole width.
    DetailPreview rich = text_detail("hi");
    rich.segments.push_back(PreviewSegment{"hi", std::nullopt});
    set_detail(rich);
    EXPECT_FLOAT_EQ(width_of(short_row), 360);
    set_detail(std::nullopt);
    Json step = text_row("st", "go");
    step["kind"] = "StepClipItem";
    EXPECT_FLOAT_EQ(width_of(step), 360);
    set_detail(std::nullopt, "Item not found.");
    EXPECT_FLOAT_EQ(width_of(image_row("p", "pic")), 360);
}

// ----- Drawn

TEST_F(QuickPastePreviewRender, ColumnAlignsToTheListSide) {
    const Json rows = Json::array({text_row("a", "alpha"), text_row("b", "beta")});
    set_detail(text_detail("alpha"));
    for (const bool on_left : {false, true}) {
        show(preview_state(rows, 0, 360, on_left));
        settle();
        const auto column = element("qp-detail-preview");
        const auto card = element("qp-detail-preview-body");
        const auto bar = element("qp-preview-actions");
        const auto list = element("qp-list-panel");
        EXPECT_FLOAT_EQ(column.bounds.size.width, 360) << on_left;
        EXPECT_FLOAT_EQ(column.bounds.top(), 8);
        // The short text narrows the card; the bar comes first.
        EXPECT_LT(card.bounds.size.width, 200) << on_left;
        EXPECT_LT(bar.bounds.top(), card.bounds.top());
        EXPECT_FLOAT_EQ(card.bounds.top() - bar.bounds.bottom(), 4);
        if (on_left) {
            EXPECT_FLOAT_EQ(column.bounds.left(), 40);
            EXPECT_FLOAT_EQ(list.bounds.left(), 40 + 360 + 8);
            EXPECT_FLOAT_EQ(card.bounds.right(), column.bounds.right());
            EXPECT_FLOAT_EQ(bar.bounds.right(), column.bounds.right());
            save(image(), "preview-left.png");
        } else {
            EXPECT_FLOAT_EQ(column.bounds.left(), list.bounds.right() + 8);
            EXPECT_FLOAT_EQ(card.bounds.left(), column.bounds.left());
            EXPECT_FLOAT_EQ(bar.bounds.left(), column.bounds.left());
        }
        // The bar is no longer under the list.
        EXPECT_FALSE(has_element("qp-action-bar-slot"));
    }
}

TEST_F(QuickPastePreviewRender, FramedPictureIsTwoPixelsLargerThanTheScaledImage) {
    const Json rows = Json::array({image_row("p", "Panorama of the bay")});
    DetailPreview detail;
    ContentImage wide = picture(800, 200);
    wide.width = 4000;
    wide.height = 1000;
    detail.content.images.emplace(std::string(kDetailPrimaryImageKey), wide);
    set_detail(detail);
    show(preview_state(rows, 0, 300));
    settle();
    const float body = std::min({640.0f - 16, 0.7f * 640, 520.0f}) + 24;
    const float scale = std::min({298.0f / 4000, (body - 24) / 1000, 1.0f});
    const auto frame = element("qp-preview-frame");
    EXPECT_NEAR(frame.bounds.size.width, 4000 * scale + 2, 0.01);
    EXPECT_NEAR(frame.bounds.size.height, 1000 * scale + 2, 0.01);
    EXPECT_EQ(element("qp-preview-caption").text, "Panorama of the bay");
    // The card has no chrome of its own around the frame.
    const auto card = element("qp-detail-preview-body");
    EXPECT_FALSE(card.background.has_value());
    EXPECT_FLOAT_EQ(card.bounds.size.width, 300);
    // The picture fills the frame inside its border.
    const uikit::RgbaImage shot = image();
    const uikit::Rgba inside = pixel(shot, {frame.bounds.left() + 4, frame.bounds.center().y});
    EXPECT_TRUE(near(inside, uikit::Rgba{40 / 255.0f, 110 / 255.0f, 220 / 255.0f, 1}, 40))
        << describe(inside);
    save(shot, "preview-image.png");

    // A larger room keeps a small picture at its size; without a caption it gets 10 below.
    DetailPreview small;
    small.content.images.emplace(std::string(kDetailPrimaryImageKey), picture(120, 80));
    set_detail(small);
    Json untitled = image_row("q", "");
    untitled["summary"] = "";
    untitled["displayText"] = "";
    show(preview_state(Json::array({untitled}), 0, 300));
    EXPECT_FLOAT_EQ(element("qp-preview-frame").bounds.size.width, 122);
    EXPECT_FLOAT_EQ(element("qp-preview-frame").bounds.size.height, 82);
    EXPECT_FALSE(has_element("qp-preview-caption"));
}

TEST_F(QuickPastePreviewRender, ColourCardUnlessTheDetailHasHtml) {
    const Json rows = Json::array({text_row("c", "#3e7cf0")});
    set_detail(text_detail("#3e7cf0"));
    show(preview_state(rows));
    settle();
    const auto swatch = element("qp-preview-swatch");
    EXPECT_FLOAT_EQ(swatch.bounds.size.width, 56);
    ASSERT_TRUE(swatch.background.has_value());
    EXPECT_EQ(uikit::to_rgba8(*swatch.background), 0x3e7cf0ffu);
    EXPECT_EQ(element("qp-preview-color-text").text, "#3e7cf0");
    EXPECT_FALSE(has_element("qp-preview-content"));
    save(image(), "preview-colour.png");

    DetailPreview html = text_detail("#3e7cf0");
    html.html = html_of({"The colour #3e7cf0 in a sentence"}, false);
    set_detail(html);
    draw();
    EXPECT_FALSE(has_element("qp-preview-color"));
    EXPECT_TRUE(has_element("qp-preview-html"));
    EXPECT_FALSE(has_element("qp-preview-truncated"));
}

TEST_F(QuickPastePreviewRender, FileListShowsTheNamesOnly) {
    const Json rows =
        Json::array({file_row("f",
                              {"/home/user/Documents/plan.odt", "C:\\Users\\me\\budget.xlsx",
                               "/home/user/Pictures/holiday.png"},
                              3)});
    DetailPreview detail = text_detail("/home/user/Documents/plan.odt");
    detail.file_paths = {"/home/user/Documents/plan.odt", "C:\\Users\\me\\budget.xlsx",
                         "/home/user/Pictures/holiday.png"};
    set_detail(detail);
    show(preview_state(rows));
    settle();
    EXPECT_EQ(element("qp-preview-files-header").text, "Files · 3");
    EXPECT_EQ(indexed_texts("qp-preview-file"),
              (std::vector<std::string>{"plan.odt", "budget.xlsx", "holiday.png"}));
    const auto first = element("qp-preview-file.0");
    ASSERT_TRUE(first.background.has_value());
    EXPECT_TRUE(near(*first.background, theme_color_hsla(tokens_.themes.light.secondary), 1));
    EXPECT_FALSE(has_element("qp-preview-text"));
    save(image(), "preview-files.png");

    ScopedOverlayLanguage chinese(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(element("qp-preview-files-header").text, "文件 · 3");
}

TEST_F(QuickPastePreviewRender, HtmlWithTheTruncationNotice) {
    const Json rows = Json::array({text_row("h", "Release notes")});
    // Truncated, plain text flagged but blank: the HTML and the notice.
    DetailPreview detail = text_detail("  \n ");
    detail.has_body_text = true;
    detail.html = html_of(
        {"Release notes", "Fixed the sync of pinned items.", "Faster start on large histories."},
        true);
    set_detail(detail);
    show(preview_state(rows));
    settle();
    EXPECT_TRUE(has_element("qp-preview-html"));
    EXPECT_EQ(element("qp-preview-truncated").text,
              "Preview truncated; the original content is preserved.");
    EXPECT_GT(element("qp-preview-truncated").bounds.top(),
              element("qp-preview-html").bounds.top());
    EXPECT_FALSE(has_element("qp-preview-text"));
    EXPECT_FLOAT_EQ(element("qp-detail-preview-body").bounds.size.width, 360);
    save(image(), "preview-html.png");

    // With a plain text to show, a truncated HTML gives way to it.
    detail.preview_text = "Release notes in full";
    set_detail(detail);
    draw();
    EXPECT_FALSE(has_element("qp-preview-html"));
    EXPECT_TRUE(has_element("qp-preview-text"));
    // Without the flag the HTML stays even with a text.
    detail.has_body_text = false;
    set_detail(detail);
    draw();
    EXPECT_TRUE(has_element("qp-preview-html"));

    ScopedOverlayLanguage chinese(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(element("qp-preview-truncated").text, "预览内容过长，已截取显示；原内容完整保留。");
}

TEST_F(QuickPastePreviewRender, RowTextWithLoadingAndErrorLines) {
    const Json rows = Json::array({text_row("a", "Row text before the detail")});
    set_detail(std::nullopt);
    show(preview_state(rows));
    EXPECT_TRUE(has_element("qp-preview-text"));
    EXPECT_FALSE(has_element("qp-preview-loading"));
    EXPECT_FALSE(has_element("qp-preview-error"));
    const std::string shown = [&] {
        std::string all;
        for (const auto& found : inspect()) {
            if (found.id.find("qp-preview-text") != std::string::npos && found.text)
                all += *found.text;
        }
        return all;
    }();
    EXPECT_NE(shown.find("Row text before the detail"), std::string::npos) << shown;

    set_detail(std::nullopt, std::nullopt, true);
    draw();
    const auto loading = element("qp-preview-loading");
    EXPECT_EQ(loading.text, "Loading full content…");
    EXPECT_GT(loading.bounds.top(), element("qp-preview-text").bounds.top());
    save(image(), "preview-loading.png");

    set_detail(std::nullopt, "Item not found.");
    draw();
    EXPECT_FALSE(has_element("qp-preview-loading"));
    EXPECT_TRUE(has_element("qp-preview-text"));
    const auto error = element("qp-preview-error");
    EXPECT_EQ(error.text, "Item not found.");
    save(image(), "preview-error.png");

    ScopedOverlayLanguage chinese(UiLanguageCode::Chinese);
    set_detail(std::nullopt, std::nullopt, true);
    draw();
    EXPECT_EQ(element("qp-preview-loading").text, "加载完整内容…");
}

TEST_F(QuickPastePreviewRender, ImageFailedLineAboveTheText) {
    const Json rows = Json::array({image_row("p", "Broken picture")});
    DetailPreview detail = text_detail("Broken picture");
    detail.primary_image_missing = true;
    set_detail(detail);
    show(preview_state(rows));
    const auto failed = element("qp-preview-image-failed");
    EXPECT_EQ(failed.text, "Image failed to load");
    EXPECT_LT(failed.bounds.top(), element("qp-preview-text").bounds.top());
    // The card is a text card again.
    EXPECT_TRUE(element("qp-detail-preview-body").background.has_value());
}

TEST_F(QuickPastePreviewRender, RichSegmentsAndSteps) {
    DetailPreview rich = text_detail("");
    rich.segments.push_back(PreviewSegment{"Look at this:", std::nullopt});
    rich.segments.push_back(PreviewSegment{"", picture(200, 120)});
    rich.segments.push_back(PreviewSegment{"/home/user/notes.txt", std::nullopt});
    set_detail(rich);
    show(preview_state(Json::array({text_row("m", "Look at this:")})));
    settle();
    // Each segment's picture, then its text when it has one (the ids keep the segment index).
    EXPECT_EQ(element("qp-preview-segment.0").text, "Look at this:");
    EXPECT_FALSE(has_element("qp-preview-segment.1"));
    EXPECT_EQ(element("qp-preview-segment.2").text, "/home/user/notes.txt");
    EXPECT_LT(element("qp-preview-segment.0").bounds.bottom(),
              element("qp-preview-segment.2").bounds.top() - 100);
    save(image(), "preview-segments.png");

    DetailPreview steps = text_detail("");
    StepPresentation presentation;
    presentation.preview_lines = {
        PreviewLine{"Open", " the browser", "", "fa:Light_Globe", false},
        PreviewLine{"Wait", " 2 s", "", "fa:Light_Clock", true},
        PreviewLine{"Type", " the address", "", "fa:Light_Keyboard", false}};
    presentation.stats_label = "3 steps";
    steps.steps = presentation;
    set_detail(steps);
    Json step_row = text_row("s", "Open site");
    step_row["kind"] = "StepClipItem";
    show(preview_state(Json::array({step_row})));
    settle();
    EXPECT_FALSE(has_element("qp-preview-text"));
    EXPECT_FLOAT_EQ(element("qp-detail-preview-body").bounds.size.width, 360);
    save(image(), "preview-steps.png");
}

TEST_F(QuickPastePreviewRender, LongTextFillsTheCardAndScrolls) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "Line " + std::to_string(i) + " of a long clip that wraps in the preview card.\n";
    set_detail(text_detail(text));
    show(preview_state(Json::array({text_row("t", "Line 0 of a long clip")})));
    settle();
    const auto card = element("qp-detail-preview-body");
    EXPECT_FLOAT_EQ(card.bounds.size.width, 360);
    // Within the body height (the bar above takes 56).
    EXPECT_LE(card.bounds.size.height, 448 - 56 + 0.5f);
    EXPECT_GT(card.bounds.size.height, 300);
    save(image(), "preview-text.png");
}

// A text of megabytes is laid out on every frame only as far as its first 16,000 characters,
// with the notice that the clip itself is whole; a text of exactly that length is not cut.
TEST_F(QuickPastePreviewRender, AHugeTextShowsItsBeginningWithTheNotice) {
    std::string huge;
    while (huge.size() < (8u << 20))
        huge += "Zeile mit Umlauten äöü und mehr Text, ";
    set_detail(text_detail(huge));
    show(preview_state(Json::array({text_row("t", "Zeile")})));
    settle();
    EXPECT_TRUE(has_element("qp-preview-text"));
    EXPECT_EQ(element("qp-preview-truncated").text,
              "Preview truncated; the original content is preserved.");

    std::string exact;
    while (exact.size() < 16000)
        exact += "abcdefghij";
    exact.resize(16000);
    set_detail(text_detail(exact));
    show(preview_state(Json::array({text_row("u", "abc")})));
    settle();
    EXPECT_TRUE(has_element("qp-preview-text"));
    EXPECT_FALSE(has_element("qp-preview-truncated"));
}

TEST_F(QuickPastePreviewRender, NoPreviewWithoutWidthOrRows) {
    set_detail(text_detail("alpha"));
    show(preview_state(Json::array({text_row("a", "alpha")}), 0, -40));
    EXPECT_FALSE(has_element("qp-detail-preview"));
    EXPECT_TRUE(has_element("qp-action-bar-slot"));
    show(preview_state(Json::array(), 0, 360));
    EXPECT_FALSE(has_element("qp-detail-preview"));
    // An active index past the rows keeps an empty card for the placement.
    show(preview_state(Json::array({text_row("a", "alpha")}), 5, 360));
    EXPECT_TRUE(has_element("qp-detail-preview-body"));
    EXPECT_FALSE(has_element("qp-preview-content"));
    EXPECT_FALSE(has_element("qp-preview-actions"));
}

TEST_F(QuickPastePreviewRender, PreviewReportsToThePlacement) {
    set_detail(text_detail("alpha"));
    show(preview_state(Json::array({text_row("a", "alpha"), text_row("b", "beta")}), 1));
    const OverlayLayoutBounds& recorded = overlay().frame_cell->bounds;
    ASSERT_TRUE(recorded.preview_panel.has_value());
    ASSERT_TRUE(recorded.action_bar.has_value());
    EXPECT_EQ(*recorded.preview_panel, element("qp-detail-preview-body").bounds);
    EXPECT_EQ(*recorded.action_bar, element("qp-preview-actions").bounds);
    EXPECT_TRUE(recorded.preview_shown);
    EXPECT_TRUE(recorded.action_bar_shown);
    // With the preview's parts the frame measures a cluster.
    EXPECT_TRUE(measure_overlay_placement(recorded).has_value());
}

}  // namespace
}  // namespace qm
