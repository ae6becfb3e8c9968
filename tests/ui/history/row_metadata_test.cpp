// Row metadata: the counts of each row kind, their texts, the process name rule, and the
// header line and right strip as drawn.
#include "ui/history/row_metadata.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "tests/ui/history/history_row_test_support.h"
#include "ui/lists/hover_action_bar.h"

namespace qm {
namespace {

using row_test::make_row;

HistoryRow with(HistoryRow row, void (*change)(HistoryRow&)) {
    change(row);
    return row;
}

TEST(ComputeRowStats, CountsByKind) {
    struct Case {
        const char* name;
        HistoryRow row;
        RowStats expected;
    };
    const auto chars = [](std::uint64_t n) { return RowStats{RowCountKind::Characters, n}; };
    const auto files = [](std::uint64_t n) { return RowStats{RowCountKind::Files, n}; };
    const std::vector<Case> cases{
        {"stored length wins, even 0 for a non-empty text",
         with(make_row("a", "TextClipItem", "hello"),
              [](HistoryRow& r) { r.item.text_length = 0; }),
         chars(0)},
        {"characters, not bytes", make_row("a", "HtmlClipItem", "héllo 世界"), chars(8)},
        {"title when the display text is empty",
         with(make_row("a", "QQRichTextItem", ""), [](HistoryRow& r) { r.item.title = "abc"; }),
         chars(3)},
        {"summary last",
         with(make_row("a", "TextClipItem", ""), [](HistoryRow& r) { r.item.summary = "xy"; }),
         chars(2)},
        {"nothing at all counts 0", make_row("a", "TextClipItem", ""), chars(0)},
        {"a negative stored length is counted instead",
         with(make_row("a", "TextClipItem", "four"),
              [](HistoryRow& r) { r.item.text_length = -5; }),
         chars(4)},
        {"stored file count",
         with(make_row("f", "FileClipItem", "x"), [](HistoryRow& r) { r.item.file_count = 3; }),
         files(3)},
        {"non-blank paths when the count is 0",
         with(make_row("f", "FileClipItem", "x"),
              [](HistoryRow& r) {
                  r.item.file_paths = {"/a", "  ", "/b", ""};
              }),
         files(2)},
        {"no paths still counts one file", make_row("f", "FileClipItem", "x"), files(1)},
        {"only blank paths count one",
         with(make_row("f", "FileClipItem", "x"),
              [](HistoryRow& r) { r.item.file_paths = {" \t"}; }),
         files(1)},
        {"a negative stored count falls back to the paths",
         with(make_row("f", "FileClipItem", "x"),
              [](HistoryRow& r) {
                  r.item.file_count = -4;
                  r.item.file_paths = {"/a"};
              }),
         files(1)},
        {"steps have no count", make_row("s", "StepClipItem", "x"), RowStats{}},
        {"an image with its size and thumbnail dimensions",
         with(make_row("i", "ImageClipItem", ""),
              [](HistoryRow& r) {
                  r.item.image_size_bytes = 400'000;
                  r.thumbnail = PreviewThumbnail{1000, 400, "shot", "/tmp/shot.png"};
              }),
         RowStats{RowCountKind::None, 0, 400'000, std::pair{1000u, 400u}, true}},
        {"a negative image size is no size",
         with(make_row("i", "ImageClipItem", ""),
              [](HistoryRow& r) { r.item.image_size_bytes = -1; }),
         RowStats{RowCountKind::None, 0, std::nullopt, std::nullopt, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compute_row_stats(c.row, false), c.expected) << c.name;
    // Minimal rows skip everything.
    for (const Case& c : cases)
        EXPECT_EQ(compute_row_stats(c.row, true), RowStats{}) << c.name;
}

TEST(RowStatsText, LanguagesAndImageSizes) {
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(row_stats_text(RowStats{RowCountKind::Characters, 12}), "12 characters");
    EXPECT_EQ(row_stats_text(RowStats{RowCountKind::Files, 1}), "1 file");
    EXPECT_EQ(row_stats_text(RowStats{RowCountKind::Characters, 1}), "1 character");
    EXPECT_EQ(row_stats_text(RowStats{}), std::nullopt);
    EXPECT_EQ(
        row_stats_text(RowStats{RowCountKind::None, 0, 400'000, std::pair{1000u, 400u}, true}),
        "1000×400 · 390.63KB");
    EXPECT_EQ(row_stats_text(RowStats{RowCountKind::None, 0, 2048, std::nullopt, true}), "2KB");
    EXPECT_EQ(row_stats_text(RowStats{RowCountKind::None, 0, std::nullopt, std::nullopt, true}),
              std::nullopt);
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(row_stats_text(RowStats{RowCountKind::Characters, 12}), "12 字符");
    EXPECT_EQ(row_stats_text(RowStats{RowCountKind::Files, 3}), "3 个文件");
    set_process_resolved_ui_language(UiLanguageCode::English);
}

class RowMetaWindow : public row_test::RowWindowTest {
protected:
    // The header line or the strip of one row in a 420 px box.
    void show_meta(bool minimal, RowMetaArgs args, RowAppearance appearance, float width = 92) {
        auto shared = std::make_shared<RowMetaArgs>(std::move(args));
        open_view(
            [this, minimal, shared, appearance, width](uikit::Window&,
                                                       uikit::App&) -> uikit::AnyElement {
                RowMetaArgs copy{shared->index, shared->pinned, shared->texts, std::nullopt,
                                 uikit::AnyElement(uikit::div().id("bar"))};
                if (shared_icon_)
                    copy.process_icon =
                        render_process_icon(*shared_icon_, tokens_.themes.light, false);
                uikit::AnyElement meta = minimal
                                             ? render_minimal_row_meta(std::move(copy), appearance,
                                                                       width, tokens_, false)
                                             : render_standard_row_meta(std::move(copy), appearance,
                                                                        false, tokens_, false);
                return uikit::div().id("meta-root").flex().w(uikit::px(420)).child(std::move(meta));
            },
            {420, 60});
        draw_window();
    }
    std::optional<ProcessIconEntry> shared_icon_;
};

RelativeTimeText texts(std::string process, std::string time) {
    return RelativeTimeText{std::move(process), "", std::move(time)};
}

TEST_F(RowMetaWindow, StandardHeaderShowsIndexProcessAndTimeAsAppearanceSays) {
    const RowAppearance standard = resolve_row_appearance(ListAppearance{});
    show_meta(false, RowMetaArgs{0, false, texts("WINWORD.EXE", "3 minutes ago")}, standard);
    const auto index = element("history-row-index");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->text, "1");
    EXPECT_GE(index->bounds.size.width, 14);
    const auto process = element("appearance-source-process");
    ASSERT_TRUE(process);
    EXPECT_EQ(process->text, "WINWORD");
    const auto time = element("appearance-create-time");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->text, "3 minutes ago");
    EXPECT_LT(index->bounds.right(), process->bounds.left());
    EXPECT_LT(process->bounds.right(), time->bounds.left());
    // The bar sits at the right end.
    const auto bar = element("bar");
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->bounds.right(), 420);

    // Row 10 shows 10; empty texts and switched-off texts leave their labels out.
    RowAppearance no_time = standard;
    no_time.show_time = false;
    show_meta(false, RowMetaArgs{9, false, texts("", "now")}, no_time);
    EXPECT_EQ(element("history-row-index")->text, "10");
    EXPECT_FALSE(element("appearance-source-process"));
    EXPECT_FALSE(element("appearance-create-time"));
}

TEST_F(RowMetaWindow, ProcessIconReplacesTheName) {
    shared_icon_ = ProcessIconEntry{content_test::solid_png(32, 32, 0x3366ccff), false, false};
    show_meta(false, RowMetaArgs{0, false, texts("code", "now")},
              resolve_row_appearance(ListAppearance{}));
    const auto process = element("appearance-source-process");
    ASSERT_TRUE(process);
    EXPECT_FALSE(process->text.has_value());
    EXPECT_FLOAT_EQ(process->bounds.size.width, 16);
    EXPECT_FLOAT_EQ(process->bounds.size.height, 16);

    // A missing entry shows the name again, the program's name without the key's ".exe".
    shared_icon_ = ProcessIconEntry{nullptr, false, true};
    show_meta(false, RowMetaArgs{0, false, texts("code.exe", "now")},
              resolve_row_appearance(ListAppearance{}));
    EXPECT_EQ(element("appearance-source-process")->text, "code");
}

TEST_F(RowMetaWindow, MinimalStripNumbersOnlyTheFirstNineRows) {
    RowAppearance custom = resolve_row_appearance(ListAppearance{ListAppearanceSlot::Simple});
    custom.show_process = true;
    custom.show_time = true;
    show_meta(true, RowMetaArgs{8, true, texts("notepad", "now")}, custom, 140);
    EXPECT_EQ(element("history-row-index")->text, "9");
    EXPECT_TRUE(element("appearance-source-process"));
    EXPECT_TRUE(element("appearance-create-time"));
    // The strip is as wide as asked; the bar is at its right end.
    const auto bar = element("bar");
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->bounds.right(), 140);

    show_meta(true, RowMetaArgs{9, false, texts("notepad", "now")},
              resolve_row_appearance(ListAppearance{ListAppearanceSlot::Simple}), 34);
    EXPECT_FALSE(element("history-row-index"));
    EXPECT_FALSE(element("appearance-source-process"));  // the simple slot shows neither
    EXPECT_FALSE(element("appearance-create-time"));
}

TEST_F(RowMetaWindow, TooltipBoxIsAtMostThreeHundredWide) {
    open_view(
        [this](uikit::Window&, uikit::App&) -> uikit::AnyElement {
            return uikit::div().id("root").flex().items_start().child(render_metadata_tooltip(
                MetadataTooltip{std::string(400, 'w') + " and more words to wrap"}, palette_));
        },
        {420, 200});
    draw_window();
    const auto box = element("metadata-tooltip");
    ASSERT_TRUE(box);
    EXPECT_LE(box->bounds.size.width, 300);
    EXPECT_EQ(box->background, uikit::Rgba(theme_color_hsla(palette_.surface)));
}

}  // namespace
}  // namespace qm
