// The overlay's detail preview over stored clips on the simulated desktop: when a state
// application keeps, re-keys or reloads the preview, how superseded and stale loads are
// dropped, what the loader makes of text, image, rich-text, HTML and step items, and what the
// theme change and the hide request do to it.
#include "ui/quick_paste/detail_preview.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/model/tables/clip_table.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/quick_paste/overlay_test_host.h"
#include "ui/content/image_holders.h"

namespace qm::test {
namespace {

// A step item's stored steps: a notification and an assignment.
constexpr std::string_view kStepsText =
    R"({"Steps":[{"StepRunnerKey":"sys:notify","inputParams":{"summary":"hello"}},)"
    R"({"StepRunnerKey":"sys:assign"}]})";

ClipRecord text_clip(std::string id, std::string text) {
    ClipRecord clip = test_clip(std::move(id), ClipKind::TextClipItem);
    clip.body_text = std::move(text);
    return clip;
}

class DetailPreviewTest : public ::testing::Test, protected OverlayTestHost {
protected:
    // The clips become the core's session (stored unless `store` is false) with the active row
    // and state revision; the overlay applies the core's state.
    void show(std::vector<ClipRecord> clips, std::size_t active, std::int32_t revision = 4,
              bool store = true) {
        if (store) {
            for (const ClipRecord& clip : clips) {
                t.insert(clip);
            }
        }
        host_session(clips.size(), active, 3, revision);
        t.core.quick_paste->lock()->items = std::move(clips);
        apply(snapshot());
    }
    // The core moves to another row and state revision; the overlay applies it.
    void move_to(std::size_t active, std::int32_t revision) {
        {
            auto session = t.core.quick_paste->lock();
            session->active_index = active;
            session->state_revision = revision;
        }
        apply(snapshot());
    }
    // Waits until no load is held and the event loop is idle.
    bool loaded() {
        return wait_until([this] { return !overlay().preview_task.has_value(); }) &&
               app.foreground().run_until_idle();
    }
    // What the loader builds for the item with the row, the core showing the item.
    DetailPreview load_job(const std::string& id, Json row) {
        DetailPreviewJob job;
        job.key = OverlayActiveRow{id, 3, 4};
        job.row = std::move(row);
        job.foreground = "#202020";
        job.host = core_quick_paste_host(t.core);
        job.holders = overlay().holders;
        DetailPreviewOutcome outcome = load_detail_preview(job);
        auto* preview = std::get_if<DetailPreview>(&outcome);
        if (preview == nullptr) {
            ADD_FAILURE() << "no preview, outcome " << outcome.index();
            return {};
        }
        return std::move(*preview);
    }
    // The same for a clip stored and shown as the core's only row.
    DetailPreview load_stored(const ClipRecord& clip) {
        show({clip}, 0);
        EXPECT_TRUE(loaded());
        return load_job(clip.id, snapshot()["items"][0]);
    }
    const DetailPreview& installed() {
        static const DetailPreview kNone;
        const auto& preview = overlay().detail_preview;
        EXPECT_TRUE(preview.has_value());
        return preview ? *preview : kNone;
    }
    void theme_with_text(const std::string& text) {
        DesignTokens tokens = overlay().theme;
        tokens.themes.light.text = text;
        on_overlay([&](QuickPasteOverlay& o, uikit::Window& w, auto&) {
            apply_quick_paste_theme(o, std::move(tokens), false, w);
        });
    }
    void hide() {
        t.core.quick_paste->lock()->visible = false;
        on_overlay([](QuickPasteOverlay& o, uikit::Window& w, auto&) {
            handle_quick_paste_hide_request(o, w);
        });
    }
    // A PNG of w x h under the data root's image folder.
    std::string png_file(const std::string& name, int width, int height) {
        const std::filesystem::path file = t.core.layout->images / name;
        std::filesystem::create_directories(file.parent_path());
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
        return file.string();
    }
};

// ----- The refresh

TEST_F(DetailPreviewTest, AnotherItemResetsThePreviewAndStartsOneLoad) {
    show({text_clip("a", "first text"), text_clip("b", "second text")}, 0);
    EXPECT_TRUE(overlay().preview_task.has_value());
    EXPECT_EQ(overlay().preview_key, (OverlayActiveRow{"a", 3, 4}));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(installed().preview_text, "first text");
    EXPECT_FALSE(overlay().detail_preview_error.has_value());
    const std::uint64_t generation = overlay().preview_generation;

    move_to(1, 5);
    EXPECT_EQ(overlay().preview_generation, generation + 1);
    EXPECT_FALSE(overlay().detail_preview.has_value());
    EXPECT_TRUE(overlay().preview_task.has_value());
    EXPECT_EQ(overlay().preview_key, (OverlayActiveRow{"b", 3, 5}));
    EXPECT_EQ(overlay().preview_row["id"], "b");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(installed().preview_text, "second text");
    EXPECT_EQ(overlay().preview_generation, generation + 1);
}

TEST_F(DetailPreviewTest, ANewStateRevisionOfTheSameRowOnlyTakesTheNewKey) {
    show({text_clip("a", "first text"), text_clip("b", "second text")}, 0);
    ASSERT_TRUE(loaded());
    const std::uint64_t generation = overlay().preview_generation;
    const Json row = overlay().preview_row;

    move_to(0, 9);
    EXPECT_EQ(overlay().preview_key, (OverlayActiveRow{"a", 3, 9}));
    EXPECT_EQ(overlay().preview_row, row);
    EXPECT_EQ(overlay().preview_generation, generation);
    EXPECT_FALSE(overlay().preview_task.has_value());
    EXPECT_EQ(installed().preview_text, "first text");

    // The same state again changes nothing either.
    apply(snapshot());
    EXPECT_FALSE(overlay().preview_task.has_value());
    EXPECT_EQ(overlay().preview_generation, generation);
}

TEST_F(DetailPreviewTest, AChangedRowOfTheSameItemKeepsThePreviewOnScreenWhileItReloads) {
    ClipRecord clip = text_clip("a", "first text");
    show({clip}, 0);
    ASSERT_TRUE(loaded());
    const std::uint64_t generation = overlay().preview_generation;

    // The item is edited: stored and shown with a new text, same revisions.
    clip.body_text = "edited text";
    clip.content_hash = "hash-edited";
    ASSERT_TRUE(update_clip_item_row(*t.store->lock(), clip).has_value());
    t.core.quick_paste->lock()->items[0] = clip;
    on_overlay([](QuickPasteOverlay& o, auto&, auto&) { o.detail_preview_error = "earlier"; });
    apply(snapshot());
    EXPECT_EQ(overlay().preview_generation, generation + 1);
    EXPECT_TRUE(overlay().preview_task.has_value());
    EXPECT_FALSE(overlay().detail_preview_error.has_value());
    EXPECT_EQ(installed().preview_text, "first text");  // still on screen
    ASSERT_TRUE(loaded());
    EXPECT_EQ(installed().preview_text, "edited text");
    EXPECT_EQ(overlay().preview_key, (OverlayActiveRow{"a", 3, 4}));
}

TEST_F(DetailPreviewTest, WithoutAnActiveItemOnlyAHiddenIdleOverlayKeepsItsPreview) {
    show({text_clip("a", "first text")}, 0);
    ASSERT_TRUE(loaded());
    const std::uint64_t generation = overlay().preview_generation;

    // Hidden and idle: the loaded preview stays for the next show.
    Json hidden = snapshot();
    hidden["visible"] = false;
    apply(hidden);
    EXPECT_EQ(installed().preview_text, "first text");
    EXPECT_EQ(overlay().preview_generation, generation);

    // Visible without rows: reset, though idle.
    show({}, 0);
    EXPECT_FALSE(overlay().detail_preview.has_value());
    EXPECT_FALSE(overlay().preview_key.has_value());
    EXPECT_TRUE(overlay().preview_row.is_null());
    EXPECT_FALSE(overlay().preview_task.has_value());
    EXPECT_EQ(overlay().preview_generation, generation + 1);

    // Hidden while a load is held: reset as well.
    show({text_clip("b", "second text")}, 0, 4, false);
    ASSERT_TRUE(overlay().preview_task.has_value());
    apply(hidden);
    EXPECT_FALSE(overlay().preview_task.has_value());
    EXPECT_FALSE(overlay().preview_key.has_value());
}

TEST_F(DetailPreviewTest, TwoQuickPressesInstallOnlyTheSecondPreview) {
    show(
        {text_clip("a", "first text"), text_clip("b", "second text"), text_clip("c", "third text")},
        0);
    const std::uint64_t generation = overlay().preview_generation;
    // Both presses arrive before the first load could finish.
    move_to(1, 5);
    move_to(2, 6);
    EXPECT_EQ(overlay().preview_generation, generation + 2);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(installed().preview_text, "third text");
    EXPECT_EQ(overlay().preview_key, (OverlayActiveRow{"c", 3, 6}));
    EXPECT_EQ(overlay().preview_generation, generation + 2);
}

TEST_F(DetailPreviewTest, ALoadWhoseGenerationMovedOnLeavesTheOverlayUntouched) {
    show({text_clip("a", "first text")}, 0);
    ASSERT_TRUE(loaded());
    // A load of the active item, started under the current generation, outlives a reset.
    std::optional<uikit::Task<void>> task;
    on_overlay([&](QuickPasteOverlay& o, uikit::Window& w, uikit::Context<QuickPasteOverlay>& cx) {
        DetailPreviewJob job{.key = *o.preview_key,
                             .row = o.preview_row,
                             .foreground = overlay_palette(o).text,
                             .generation = o.preview_generation,
                             .host = o.host,
                             .holders = o.holders};
        reset_quick_paste_preview(o, w);
        task = cx.spawn([job, handle = w.handle()](uikit::WeakEntity<QuickPasteOverlay> self,
                                                   uikit::AsyncApp& acx) mutable {
            return run_detail_preview_task(std::move(self), handle, std::move(job), acx);
        });
    });
    ASSERT_TRUE(wait_until([&] { return task->core()->done; }));
    EXPECT_FALSE(overlay().detail_preview.has_value());
    EXPECT_FALSE(overlay().preview_key.has_value());
    EXPECT_FALSE(overlay().detail_preview_error.has_value());
}

TEST_F(DetailPreviewTest, AnItemTheCoreNoLongerShowsIsNotInstalledAndTheNextRefreshLoadsAgain) {
    show({text_clip("a", "first text"), text_clip("b", "second text")}, 0);
    // The core moves on before the load ran; the overlay has not been told yet.
    t.core.quick_paste->lock()->active_index = 1;
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(overlay().detail_preview.has_value());
    EXPECT_FALSE(overlay().detail_preview_error.has_value());
    EXPECT_FALSE(overlay().preview_key.has_value());
    EXPECT_TRUE(overlay().preview_row.is_null());

    // The same applied state again starts a fresh load, which now installs.
    t.core.quick_paste->lock()->active_index = 0;
    on_overlay(
        [](QuickPasteOverlay& o, uikit::Window& w, auto&) { refresh_quick_paste_preview(o, w); });
    EXPECT_TRUE(overlay().preview_task.has_value());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(installed().preview_text, "first text");
}

// ----- The loader

TEST_F(DetailPreviewTest, AnItemGoneFromTheStoreShowsTheHistoryServiceMessage) {
    show({text_clip("a", "first text")}, 0, 4, false);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(overlay().detail_preview_error, "Item not found.");
    EXPECT_FALSE(overlay().detail_preview.has_value());
    EXPECT_EQ(overlay().preview_key, (OverlayActiveRow{"a", 3, 4}));

    // The same key and row again: nothing is loaded, the message stays.
    apply(snapshot());
    EXPECT_FALSE(overlay().preview_task.has_value());
    EXPECT_EQ(overlay().detail_preview_error, "Item not found.");

    // A failed load keeps an installed preview: the item is deleted after its first preview.
    ClipRecord clip = text_clip("b", "second text");
    show({clip}, 0);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(overlay().detail_preview.has_value());
    const std::vector<std::string> ids{"b"};
    ASSERT_TRUE(delete_clip_items(*t.store->lock(), ids).has_value());
    clip.title = "renamed";
    t.core.quick_paste->lock()->items[0] = clip;
    apply(snapshot());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(overlay().detail_preview_error, "Item not found.");
    EXPECT_EQ(installed().preview_text, "second text");
}

TEST_F(DetailPreviewTest, AnImageItemGetsItsPictureUnlessItCannotBeDecoded) {
    ClipRecord image = test_clip("img", ClipKind::ImageClipItem);
    image.image_path = png_file("shot.png", 40, 30);
    const DetailPreview good = load_stored(image);
    const auto primary = good.content.images.find(kDetailPrimaryImageKey);
    ASSERT_NE(primary, good.content.images.end());
    ASSERT_NE(primary->second.image, nullptr);
    EXPECT_EQ(primary->second.width, 40);
    EXPECT_EQ(primary->second.height, 30);
    EXPECT_FALSE(good.primary_image_missing);
    ASSERT_NE(good.image_lease, nullptr);
    EXPECT_TRUE(is_image_retained(*overlay().holders, image_key(primary->second.image)));

    // The stored file is not a picture.
    ClipRecord broken = test_clip("broken", ClipKind::ImageClipItem);
    broken.image_path = (t.core.layout->images / "broken.png").string();
    std::ofstream(*broken.image_path) << "not a png at all";
    const DetailPreview bad = load_stored(broken);
    EXPECT_TRUE(bad.primary_image_missing);
    EXPECT_FALSE(bad.content.images.contains(kDetailPrimaryImageKey));
    EXPECT_EQ(bad.image_lease, nullptr);

    // A text item has no image source: nothing is missing.
    EXPECT_FALSE(load_stored(text_clip("t", "words")).primary_image_missing);
}

TEST_F(DetailPreviewTest, RichSegmentsShowTheirTextsPathsAndPictures) {
    const std::string picture = png_file("segment.png", 20, 10);
    const std::string gone = (t.folder.path() / "gone.png").string();
    ClipRecord rich = test_clip("rich", ClipKind::QQRichTextItem);
    rich.qq_rich_text =
        "<WeChatRichEditFormat><EditElement type=\"0\"><![CDATA[hi]]></EditElement>"
        "<EditElement type=\"1\" filepath=\"" +
        gone +
        "\"></EditElement>"
        "<EditElement type=\"1\" filepath=\"" +
        picture +
        "\"></EditElement>"
        "<EditElement type=\"3\" filepath=\"/tmp/doc.pdf\"></EditElement></WeChatRichEditFormat>";
    struct Case {
        UiLanguageCode language;
        const char* failed;
    };
    for (const Case& c : {Case{UiLanguageCode::English, "[Image failed to load]"},
                          Case{UiLanguageCode::Chinese, "[图片加载失败]"}}) {
        SCOPED_TRACE(c.failed);
        const ScopedProcessLanguage language(c.language);
        ClipRecord clip = rich;
        clip.id += c.failed;
        const DetailPreview preview = load_stored(clip);
        ASSERT_EQ(preview.segments.size(), 4u);
        EXPECT_EQ(preview.segments[0].text, "hi");
        EXPECT_FALSE(preview.segments[0].image.has_value());
        EXPECT_EQ(preview.segments[1].text, c.failed);
        EXPECT_FALSE(preview.segments[1].image.has_value());
        EXPECT_FALSE(preview.content.images.contains("segment:1"));
        // A picture that loaded keeps the segment's own (absent) text.
        EXPECT_EQ(preview.segments[2].text, "");
        ASSERT_TRUE(preview.segments[2].image.has_value());
        EXPECT_EQ(preview.segments[2].image->width, 20);
        const auto stored = preview.content.images.find("segment:2");
        ASSERT_NE(stored, preview.content.images.end());
        EXPECT_EQ(stored->second, *preview.segments[2].image);
        EXPECT_EQ(preview.segments[3].text, "/tmp/doc.pdf");
    }
}

TEST_F(DetailPreviewTest, FilesBodyTextAndHtml) {
    ClipRecord files = test_clip("files", ClipKind::FileClipItem);
    files.file_paths = {"/home/u/a.txt", "  ", "/home/u/b.txt"};
    const DetailPreview listed = load_stored(files);
    EXPECT_EQ(listed.file_paths, (std::vector<std::string>{"/home/u/a.txt", "/home/u/b.txt"}));
    EXPECT_FALSE(listed.has_body_text);

    const DetailPreview text = load_stored(text_clip("t", "  words  "));
    EXPECT_TRUE(text.has_body_text);
    EXPECT_EQ(text.html, nullptr);
    EXPECT_FALSE(load_stored(text_clip("blank", " \n\u3000")).has_body_text);

    ClipRecord html = test_clip("html", ClipKind::HtmlClipItem);
    html.body_text = "shown text";
    html.html_data = " \r\n\t\u00a0";
    const DetailPreview blank = load_stored(html);
    EXPECT_EQ(blank.html, nullptr);
    EXPECT_EQ(blank.preview_text, "shown text");

    html.id = "html-document";
    html.html_data = "<p>hello <b>world</b></p>";
    const DetailPreview document = load_stored(html);
    ASSERT_NE(document.html, nullptr);
    EXPECT_FALSE(document.html->blocks.empty());
    EXPECT_FALSE(document.html->truncated);
}

TEST_F(DetailPreviewTest, AStepItemShowsItsStepsAndALocalPrimaryIconAsAPicture) {
    ClipRecord steps = test_clip("steps", ClipKind::StepClipItem);
    steps.body_text = std::string(kStepsText);
    const DetailPreview preview = load_stored(steps);
    ASSERT_TRUE(preview.steps.has_value());
    EXPECT_EQ(preview.steps->preview_lines.size(), 2u);
    EXPECT_EQ(preview.preview_text, preview.steps->preview_text);
    // Its primary icon is a font glyph: no picture of its own (drawn in the palette's colour).
    EXPECT_TRUE(preview.content.icons.empty());

    // A primary icon naming a local SVG file is drawn into a picture under its reference.
    const std::filesystem::path svg = t.folder.path() / "mono.svg";
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                          R"(<rect width="16" height="16" fill="#000"/></svg>)";
    Json row = snapshot()["items"][0];
    row["stepPresentation"]["primaryIcon"] = svg.string();
    row["stepPresentation"]["previewLines"][0].erase("icon");
    const DetailPreview local = load_job("steps", row);
    ASSERT_TRUE(local.steps.has_value());
    EXPECT_EQ(local.steps->preview_lines[0].icon, svg.string());
    const auto icon = local.content.icons.find(svg.string());
    ASSERT_NE(icon, local.content.icons.end());
    ASSERT_NE(icon->second.image, nullptr);
    EXPECT_EQ(icon->second.width, 56);
    ASSERT_NE(local.image_lease, nullptr);
    EXPECT_TRUE(is_image_retained(*overlay().holders, image_key(icon->second.image)));
}

// ----- Theme change and hide request

TEST_F(DetailPreviewTest, ANewForegroundColourReloadsThePreview) {
    ClipRecord steps = test_clip("steps", ClipKind::StepClipItem);
    steps.body_text = std::string(kStepsText);
    show({steps}, 0);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(installed().steps.has_value());
    const std::uint64_t generation = overlay().preview_generation;

    // Another palette colour, the same text colour: the preview stays.
    DesignTokens tokens = overlay().theme;
    tokens.themes.light.accent = "#123456";
    on_overlay([&](QuickPasteOverlay& o, uikit::Window& w, auto&) {
        apply_quick_paste_theme(o, tokens, false, w);
    });
    EXPECT_EQ(overlay().preview_generation, generation);
    EXPECT_TRUE(overlay().detail_preview.has_value());
    EXPECT_FALSE(overlay().preview_task.has_value());

    // A new text colour: reset, then loaded again.
    theme_with_text("#0a0b0c");
    EXPECT_GT(overlay().preview_generation, generation);
    EXPECT_FALSE(overlay().detail_preview.has_value());
    EXPECT_TRUE(overlay().preview_task.has_value());
    EXPECT_EQ(overlay().preview_key, (OverlayActiveRow{"steps", 3, 4}));
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(installed().steps.has_value());
}

TEST_F(DetailPreviewTest, HidingCancelsARunningLoadButKeepsAnIdlePreview) {
    show({text_clip("a", "first text")}, 0);
    ASSERT_TRUE(loaded());
    const std::uint64_t generation = overlay().preview_generation;
    hide();
    EXPECT_EQ(installed().preview_text, "first text");
    EXPECT_EQ(overlay().preview_generation, generation);

    // Shown again with another item, hidden while its load runs.
    show({text_clip("a", "first text"), text_clip("b", "second text")}, 1, 5, false);
    ASSERT_TRUE(overlay().preview_task.has_value());
    const std::uint64_t loading = overlay().preview_generation;
    hide();
    EXPECT_FALSE(overlay().preview_task.has_value());
    EXPECT_EQ(overlay().preview_generation, loading + 1);
    EXPECT_FALSE(overlay().preview_key.has_value());
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_FALSE(overlay().detail_preview.has_value());
    EXPECT_FALSE(overlay().detail_preview_error.has_value());
}

TEST_F(DetailPreviewTest, AReplacedPreviewGivesUpItsPictures) {
    ClipRecord image = test_clip("img", ClipKind::ImageClipItem);
    image.image_path = png_file("shot.png", 40, 30);
    show({image, text_clip("t", "words")}, 0);
    ASSERT_TRUE(loaded());
    const auto& images = installed().content.images;
    ASSERT_TRUE(images.contains(kDetailPrimaryImageKey));
    const ImageHolder picture = images.at(std::string(kDetailPrimaryImageKey)).image;
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(is_image_retained(*overlay().holders, image_key(picture)));

    move_to(1, 5);
    EXPECT_FALSE(is_image_retained(*overlay().holders, image_key(picture)));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(installed().preview_text, "words");
}

}  // namespace
}  // namespace qm::test
