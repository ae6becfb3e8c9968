// History rows: the derived metrics, rows of every kind in the standard and minimal layouts
// (relaxed and compact) with metadata, bodies and hover bar read back from the element tree,
// the pointer handlers, and one picture of mixed rows in both palettes under the test root
// (<test root>/history-rows/*.png) for people to look at.
#include "ui/history/history_row.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/rgba_image.h"
#include "tests/support/test_root.h"
#include "tests/ui/history/history_row_test_support.h"
#include "ui/history/row_bodies.h"

namespace qm {
namespace {

using row_test::json;
using row_test::make_row;

ListAppearance appearance_of(ListAppearanceSlot slot, bool relaxed,
                             std::int32_t preview_height = 160) {
    ListAppearance appearance;
    appearance.slot = slot;
    appearance.relaxed = relaxed;
    appearance.image_preview_max_height_px = preview_height;
    return appearance;
}

class HistoryRowMetricsTest : public content_test::BodyWindowTest {};

TEST_F(HistoryRowMetricsTest, PaddingGapsLimitsAndWidths) {
    struct Case {
        const char* name;
        ListAppearance appearance;
        RowChrome chrome;
        bool minimal;
        bool process;
        bool time;
        HistoryRowMetrics expected;
    };
    // contentPaddingX 3, rowMetaWidth 40, minimalImageMaxHeight 120; window 420.
    const std::vector<Case> cases{
        {"standard compact",
         appearance_of(ListAppearanceSlot::Standard, false),
         RowChrome::Rounded,
         false,
         true,
         true,
         {9, 4, 1.45f, 2, 160, 0, 420 - 6 - 18}},
        {"standard relaxed",
         appearance_of(ListAppearanceSlot::Standard, true),
         RowChrome::Rounded,
         false,
         true,
         true,
         {10, 7, 1.52f, 2, 160, 0, 420 - 6 - 20}},
        {"hairline is 12 whatever the density",
         appearance_of(ListAppearanceSlot::Custom, true),
         RowChrome::Hairline,
         false,
         false,
         false,
         {12, 7, 1.52f, 2, 160, 0, 420 - 6 - 24}},
        {"minimal rounded without texts reserves rowMetaWidth - padding",
         appearance_of(ListAppearanceSlot::Custom, false),
         RowChrome::Rounded,
         true,
         false,
         false,
         {6, 4, 1.45f, 3, 120, 34, 420 - 6 - 12 - 34}},
        {"minimal hairline without texts",
         appearance_of(ListAppearanceSlot::Simple, false),
         RowChrome::Hairline,
         true,
         false,
         false,
         {12, 4, 1.45f, 3, 120, 28, 420 - 6 - 24 - 28}},
        {"minimal with a time text reserves 92",
         appearance_of(ListAppearanceSlot::Custom, true),
         RowChrome::Flush,
         true,
         false,
         true,
         {6, 7, 1.52f, 3, 100, 92, 420 - 6 - 12 - 92}},
    };
    for (Case c : cases) {
        if (std::string_view(c.name).starts_with("minimal with"))
            c.appearance.image_preview_max_height_px = 100;  // below the token: it wins
        RowAppearance row;
        row.chrome = c.chrome;
        row.minimal = c.minimal;
        EXPECT_EQ(history_row_metrics(c.appearance, row, tokens_, 420, c.process, c.time),
                  c.expected)
            << c.name;
    }
    // The content width is at least 1.
    EXPECT_EQ(history_row_metrics(ListAppearance{}, RowAppearance{}, tokens_, 10, true, true)
                  .content_width,
              1);
}

TEST(HistoryRowFrameFlags, SelectionFocusPinAndJoinsNext) {
    std::vector<HistoryRow> rows{make_row("a", "TextClipItem", "a"),
                                 make_row("b", "TextClipItem", "b"),
                                 make_row("c", "TextClipItem", "c")};
    rows[1].item.is_top = true;
    HistorySelectionState selection;
    HistoryRowContext context;
    context.rows = rows;
    context.selection = &selection;
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::string focus;
        std::size_t index;
        bool is_selected, current, pinned, last;
    };
    const std::vector<Case> cases{
        {"nothing selected: only the last row joins", {}, "", 0, false, false, false, false},
        {"the last row always joins", {}, "", 2, false, false, false, true},
        {"a row before a selected one joins it", {"b"}, "", 0, false, false, false, true},
        {"the selected row itself", {"b"}, "b", 1, true, true, true, false},
        {"ids compare byte for byte", {"B"}, "B", 1, false, false, true, false},
        {"a multi-selection", {"a", "c"}, "a", 1, false, false, true, true},
    };
    for (const Case& c : cases) {
        selection.selected_ids = c.selected;
        selection.focus_id = c.focus;
        const RowFrameFlags flags = history_row_frame_flags(rows[c.index], c.index, context);
        EXPECT_EQ(flags.selected, c.is_selected) << c.name;
        EXPECT_EQ(flags.current, c.current) << c.name;
        EXPECT_EQ(flags.pinned, c.pinned) << c.name;
        EXPECT_EQ(flags.last, c.last) << c.name;
        EXPECT_FALSE(flags.hover_off) << c.name;
    }
    // A snapshot draws no pointer hover; the window's picture makes the rows translucent.
    context.snapshot = true;
    context.translucent = true;
    const RowFrameFlags snapshot = history_row_frame_flags(rows[0], 0, context);
    EXPECT_TRUE(snapshot.hover_off);
    EXPECT_TRUE(snapshot.background_image);
    // Without a selection or rows nothing is selected and every row is last.
    const RowFrameFlags bare = history_row_frame_flags(rows[0], 5, HistoryRowContext{});
    EXPECT_FALSE(bare.selected);
    EXPECT_TRUE(bare.last);
}

// Rows of every kind, as the history list shows them.
std::vector<HistoryRow> mixed_rows(const std::string& picture_path) {
    std::vector<HistoryRow> rows;
    HistoryRow text =
        make_row("t1", "TextClipItem", "Meeting moved to 3 pm, see https://example.com/agenda", 2);
    text.item.summary = "Meeting moved to 3 pm\nBring the quarterly numbers and the signed forms";
    rows.push_back(text);

    HistoryRow html =
        make_row("h1", "HtmlClipItem", "Release notes: faster search, new themes", 45);
    html.item.source_process_name = "firefox";
    rows.push_back(html);

    HistoryRow rich = make_row("r1", "QQRichTextItem", "look at this [image] ok", 90);
    rich.item.source_process_name = "QQ.exe";
    rich.item.im_rich_segments = {json(R"({"kind":"text","text":"look at this"})"),
                                  json(R"({"kind":"image","path":"/pics/cat.png"})"),
                                  json(R"({"kind":"text","text":"ok"})")};
    rows.push_back(rich);

    HistoryRow image = make_row("i1", "ImageClipItem", "", 200);
    image.item.source_process_name = "gimp";
    image.item.image_size_bytes = 400'000;
    image.thumbnail = PreviewThumbnail{1000, 400, "screenshot", picture_path};
    rows.push_back(image);

    HistoryRow files = make_row("f1", "FileClipItem", "report.pdf notes.txt", 600);
    files.item.source_process_name = "nautilus";
    files.item.file_paths = {"/home/me/report.pdf", "/home/me/notes.txt"};
    files.item.file_count = 2;
    rows.push_back(files);

    HistoryRow step = make_row("s1", "StepClipItem", "Deploy", 1500);
    step.item.step_presentation = json(
        R"({"primaryIcon":"fa:Light_ListOl","statsLabel":"3 steps","previewLines":[{"title":"Build","detail":"make all"},{"title":"Test"},{"title":"Ship","detail":"upload"}]})");
    rows.push_back(step);

    // Stored clips name their paths in Windows forms; only those are single-path bodies.
    HistoryRow path = make_row("p1", "TextClipItem", "C:\\Users\\me\\Pictures\\holiday.png", 3000);
    rows.push_back(path);

    HistoryRow pinned =
        make_row("n1", "TextClipItem", "A pinned snippet that stays on top", 60 * 24 * 40);
    pinned.item.is_top = true;
    rows.push_back(pinned);
    return rows;
}

class HistoryRowWindow : public row_test::RowWindowTest {
protected:
    void SetUp() override {
        RowWindowTest::SetUp();
        folder_ = std::filesystem::path(test::test_root()) / "history-rows";
        std::filesystem::create_directories(folder_);
        picture_path_ = (folder_ / "thumbnail.png").string();
        rows_ = mixed_rows(picture_path_);
    }

    // Stores what the list's content build would give each row.
    void store_row_resources() {
        for (const HistoryRow& row : rows_) {
            ContentResources resources;
            if (row.item.id == "i1") {
                resources.images[picture_path_] =
                    ContentImage{content_test::solid_png(100, 40, 0x4a90d9ff), 100, 40};
            } else if (row.item.id == "r1") {
                resources.images["/pics/cat.png"] =
                    ContentImage{content_test::solid_png(48, 32, 0xe0a030ff), 48, 32};
            } else if (row.item.id == "f1") {
                resources.path_states["/home/me/report.pdf"] = PathMeta{734'003, true};
                resources.path_states["/home/me/notes.txt"] = PathMeta{1'200, true};
            } else if (row.item.id == "p1") {
                const std::string holiday = "C:\\Users\\me\\Pictures\\holiday.png";
                resources.images[holiday] =
                    ContentImage{content_test::solid_png(96, 54, 0x2e8b57ff), 1920, 1080};
                resources.path_states[holiday] = PathMeta{2'621'440, true};
            } else {
                continue;
            }
            store_resources(row, std::move(resources));
        }
    }

    std::filesystem::path folder_;
    std::string picture_path_;
};

TEST_F(HistoryRowWindow, StandardRowsOfEveryKindWithMetadataAndHoverBar) {
    for (const bool relaxed : {false, true}) {
        SCOPED_TRACE(relaxed ? "relaxed" : "compact");
        set_slot(ListAppearanceSlot::Standard, relaxed);
        fresh_cache();
        store_row_resources();
        show_rows(1400);
        for (const HistoryRow& row : rows_) {
            const std::string& id = row.item.id;
            const auto frame = element("history-row-" + id);
            ASSERT_TRUE(frame) << id;
            EXPECT_FLOAT_EQ(frame->bounds.size.width, 420 - 6) << id;
            EXPECT_TRUE(element("history-row-" + id + "/hover-actions-" + id)) << id;
            // Standard slot: primary, edit, pin, favorite (live host), delete.
            for (const char* word : {"primary", "edit", "pin", "favorite", "delete"})
                EXPECT_TRUE(element("hover-btn-" + std::string(word) + "-" + id)) << id << word;
            EXPECT_TRUE(element("history-row-" + id + "/appearance-source-process")) << id;
            EXPECT_TRUE(element("history-row-" + id + "/appearance-create-time")) << id;
        }
        EXPECT_EQ(element("history-row-t1/appearance-source-process")->text, "notepad");
        EXPECT_EQ(element("history-row-t1/appearance-create-time")->text, "2 minutes ago");
        EXPECT_EQ(element("history-row-h1/history-row-index")->text, "2");
        // The picture at the content width rule: 420 - 6 - 2 x padding wide at most, 160 high.
        const auto picture = element("history-image-i1");
        ASSERT_TRUE(picture);
        const float content = 420 - 6 - 2 * (relaxed ? 10.0f : 9.0f);
        EXPECT_FLOAT_EQ(picture->bounds.size.width, std::min(content, 400.0f));
        EXPECT_FLOAT_EQ(picture->bounds.size.height, std::min(content, 400.0f) * 0.4f);
        // Counts under the bodies, the file rows' size pills, the summary of the text row.
        EXPECT_EQ(element("history-row-i1/history-row-stats")->text, "1000×400 · 390.63KB");
        EXPECT_EQ(element("history-row-f1/history-row-stats")->text, "2 files");
        EXPECT_TRUE(element("history-row-t1/history-row-stats"));
        EXPECT_FALSE(element("history-row-s1/history-row-stats"));
        EXPECT_TRUE(element("history-row-f1/history-file-chip-f1-1/history-file-meta"));
        EXPECT_TRUE(element("native-inline-summary-t1-secondary"));
        EXPECT_FALSE(element("native-inline-summary-h1-secondary"));  // same as its text
        // The pinned row's button unpins.
        EXPECT_TRUE(element("hover-btn-pin-n1"));
    }
}

TEST_F(HistoryRowWindow, MinimalRowsShowTheStripAndNoCounts) {
    for (const bool relaxed : {false, true}) {
        SCOPED_TRACE(relaxed ? "relaxed" : "compact");
        set_slot(ListAppearanceSlot::Simple, relaxed);
        fresh_cache();
        store_row_resources();
        show_rows(1200);
        for (const HistoryRow& row : rows_) {
            const std::string& id = row.item.id;
            ASSERT_TRUE(element("history-row-" + id)) << id;
            EXPECT_TRUE(element("hover-btn-primary-" + id)) << id;
            EXPECT_TRUE(element("hover-btn-pin-" + id)) << id;
            EXPECT_TRUE(element("hover-btn-delete-" + id)) << id;
            EXPECT_FALSE(element("hover-btn-edit-" + id)) << id;
            EXPECT_FALSE(element("history-row-" + id + "/history-row-stats")) << id;
            EXPECT_FALSE(element("history-row-" + id + "/appearance-create-time")) << id;
            // The bar floats 5 px above the strip, at the row's right.
            const auto bar = element("hover-actions-" + id);
            ASSERT_TRUE(bar) << id;
        }
        EXPECT_EQ(element("history-row-t1/history-row-index")->text, "1");
        // Minimal pictures keep to minimalImageMaxHeight (120): 300 x 120 at most.
        const auto picture = element("history-image-i1");
        ASSERT_TRUE(picture);
        EXPECT_FLOAT_EQ(picture->bounds.size.height, 120);
        EXPECT_FLOAT_EQ(picture->bounds.size.width, 300);
    }
}

TEST_F(HistoryRowWindow, CustomSlotWithoutActionsHasNoButtons) {
    appearance_.slot = ListAppearanceSlot::Custom;
    appearance_.custom.hover_actions.clear();
    appearance_.custom.minimal = false;
    appearance_.custom.show_process = true;
    show_rows(1200);
    EXPECT_TRUE(elements_with("hover-btn-").empty());
    EXPECT_TRUE(element("hover-actions-t1"));
    EXPECT_TRUE(element("history-row-t1/appearance-source-process"));
    EXPECT_FALSE(element("history-row-t1/appearance-create-time"));
}

TEST_F(HistoryRowWindow, PointerHandlersCarryTheRowAsItWasDrawn) {
    rows_.resize(3);
    list_generation_ = 7;
    struct Call {
        std::string what;
        HistoryRowRef row;
        int count;
    };
    std::vector<Call> calls;
    int list_presses = 0;
    on_list_right_press_ = [&] { ++list_presses; };
    handlers_.click = [&](std::size_t index, const std::string& id, int count, uikit::Window&,
                          uikit::App&) {
        calls.push_back({"click", {index, id, 0}, count});
    };
    handlers_.menu = [&](const HistoryRowRef& row, uikit::Point, uikit::Window&, uikit::App&) {
        calls.push_back({"menu", row, 0});
    };
    handlers_.action = [&](const HistoryRowRef& row, HoverActionKind kind, uikit::Window&,
                           uikit::App&) {
        calls.push_back({"action", row, static_cast<int>(kind)});
    };
    execute_mode_ = 2;
    show_rows();
    const auto row = element("history-row-h1");
    ASSERT_TRUE(row);
    const uikit::Point inside{row->bounds.left() + 40, row->bounds.bottom() - 6};
    move_to(inside);
    click(inside);
    send(uikit::MouseDownEvent{uikit::MouseButton::Right, inside, {}, 1, false});
    send(uikit::MouseUpEvent{uikit::MouseButton::Right, inside, {}, 1});
    const auto paste = element("hover-btn-primary-h1");
    ASSERT_TRUE(paste);
    move_to(paste->bounds.center());
    click(paste->bounds.center());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "click");
    EXPECT_EQ(calls[0].row.index, 1u);
    EXPECT_EQ(calls[0].row.id, "h1");
    EXPECT_EQ(calls[0].count, 1);
    EXPECT_EQ(calls[1].what, "menu");
    EXPECT_EQ(calls[1].row, (HistoryRowRef{1, "h1", 7}));
    EXPECT_EQ(calls[2].what, "action");
    EXPECT_EQ(calls[2].row, (HistoryRowRef{1, "h1", 7}));
    EXPECT_EQ(calls[2].count, static_cast<int>(HoverActionKind::Paste));  // mode 2 pastes
    // The row's right press stops at the row; one above the rows (the list's top padding)
    // reaches the list.
    EXPECT_EQ(list_presses, 0);
    const auto list = element("list");
    ASSERT_TRUE(list);
    const uikit::Point above_rows{list->bounds.left() + 40, list->bounds.top() + 3};
    send(uikit::MouseDownEvent{uikit::MouseButton::Right, above_rows, {}, 1, false});
    EXPECT_EQ(list_presses, 1);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(HistoryRowWindow, SelectionLooksFollowTheIds) {
    rows_.resize(3);
    selection_.selected_ids = {"h1"};
    selection_.focus_id = "h1";
    show_rows();
    const auto selected = element("history-row-h1");
    const auto plain = element("history-row-t1");
    ASSERT_TRUE(selected && plain);
    EXPECT_EQ(selected->background, uikit::Rgba(theme_color_hsla(theme_.palette().neutral_active)));
    EXPECT_EQ(plain->background, uikit::Rgba(theme_color_hsla(theme_.palette().surface)));
}

// One picture per palette: a standard list and a minimal list side by side, the pointer over
// the second row so that its hover bar shows.
TEST_F(HistoryRowWindow, PictureOfMixedRows) {
    for (const bool dark : {false, true}) {
        set_dark(dark);
        for (const bool minimal : {false, true}) {
            set_slot(minimal ? ListAppearanceSlot::Simple : ListAppearanceSlot::Standard, false);
            fresh_cache();
            store_row_resources();
            selection_.focus_id = "r1";
            selection_.selected_ids = {"f1"};
            show_rows(minimal ? 500 : 1050);
            const auto hovered = element("history-row-h1");
            ASSERT_TRUE(hovered);
            move_to({hovered->bounds.left() + 60, hovered->bounds.center().y});
            uikit::RgbaImage image = picture();
            const std::string name = std::string(minimal ? "minimal" : "standard") + "-" +
                                     (dark ? "dark" : "light") + ".png";
            ASSERT_TRUE(image.save_png((folder_ / name).string()).has_value()) << name;
            // The hovered row's bar is drawn: its delete button's error-coloured icon.
            const auto remove = element("hover-btn-delete-h1");
            ASSERT_TRUE(remove);
            const uikit::Rgba ink = content_test::strongest_ink(
                image, remove->bounds, theme_color_hsla(theme_.palette().surface), 1);
            EXPECT_LE(content_test::distance(ink, theme_color_hsla(theme_.palette().error)), 60)
                << name;
            // The picture row shows its picture.
            const auto thumb = element("history-image-i1");
            ASSERT_TRUE(thumb);
            EXPECT_LE(content_test::distance(image.color_at(int(thumb->bounds.center().x),
                                                            int(thumb->bounds.center().y)),
                                             uikit::rgb(0x4a90d9)),
                      2)
                << name;
        }
    }
}

// Every row of a process shows its icon, on light rows and dark ones: a mostly dark icon is
// drawn as it is on the light palette and in the text colour on the dark one, never in the
// rows' own surface colour (where it would vanish).
TEST_F(HistoryRowWindow, EveryRowOfAProcessShowsItsIconOnBothPalettes) {
    rows_ = {row_test::make_row("a", "TextClipItem", "first"),
             row_test::make_row("b", "TextClipItem", "second"),
             row_test::make_row("c", "TextClipItem", "third")};
    const uikit::Rgba icon_colour = uikit::rgb(0x202020);
    icons_["notepad"] = ProcessIconEntry{content_test::solid_png(16, 16, 0x202020ff), true, false};
    for (const bool dark : {false, true}) {
        set_dark(dark);
        selection_.focus_id = "c";
        show_rows();
        const uikit::RgbaImage image = picture();
        const auto icons = elements_with("appearance-source-process");
        ASSERT_EQ(icons.size(), rows_.size()) << (dark ? "dark" : "light");
        const uikit::Rgba expected = dark ? theme_color_hsla(theme_.palette().text) : icon_colour;
        for (const uikit::InspectedElement& icon : icons) {
            EXPECT_FALSE(icon.text.has_value()) << icon.id;
            const uikit::Point centre = icon.bounds.center();
            EXPECT_LE(
                content_test::distance(image.color_at(int(centre.x), int(centre.y)), expected), 8)
                << icon.id << (dark ? " dark" : " light");
        }
    }
}

// The user's own minimal layout, relaxed, with process and time in the right strip (in Chinese,
// whose relative times fit the strip).
TEST_F(HistoryRowWindow, PictureOfCustomMinimalRowsWithTexts) {
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    appearance_.slot = ListAppearanceSlot::Custom;
    appearance_.relaxed = true;
    appearance_.custom.minimal = true;
    appearance_.custom.chrome = RowChrome::Rounded;
    appearance_.custom.show_process = true;
    appearance_.custom.show_time = true;
    appearance_.custom.hover_actions = {HoverAction::Primary, HoverAction::Favorite,
                                        HoverAction::Delete};
    fresh_cache();
    store_row_resources();
    show_rows(560);
    const auto strip_time = element("history-row-t1/appearance-create-time");
    ASSERT_TRUE(strip_time);
    const auto row = element("history-row-t1");
    ASSERT_TRUE(row);
    EXPECT_LE(strip_time->bounds.right(), row->bounds.right());
    const auto hovered = element("history-row-t1");
    move_to({hovered->bounds.left() + 60, hovered->bounds.center().y});
    ASSERT_TRUE(picture().save_png((folder_ / "custom-minimal-light.png").string()).has_value());
}

}  // namespace
}  // namespace qm
