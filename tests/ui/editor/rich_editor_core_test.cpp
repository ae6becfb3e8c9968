// The visual rich editor's core: loading HTML and messenger content onto the document canvas,
// the canvas nodes, commits of the canvas's edits with their undo history (merging, the cap,
// pending edits, byte-exact undo and redo over random edit scripts), pending inline styles,
// block-boundary keys, clearing and re-theming.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/utf.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/editor/model/rich_im_edit.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"
#include "ui/widgets/native_canvas_layout.h"
#include "uikit/app.h"

namespace qm::rich {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Entity;
using widgets::NativeCanvas;

// Receives the editor's events.
struct RichCoreListener {
    std::vector<RichEditorEvent> events;
    uikit::Subscription subscription;
};

class RichEditorCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_.set_clock([this] { return now_; });
        const DesignTokens tokens = widgets_test::document_tokens();
        editor_ = app_.make<RichEditor>([&](Context<RichEditor>& cx) {
            return create_rich_editor(tokens, false, std::nullopt, cx);
        });
        listener_ = app_.make<RichCoreListener>([&](Context<RichCoreListener>& cx) {
            RichCoreListener listener;
            listener.subscription = cx.subscribe<RichEditorEvent>(
                *editor_,
                [](RichCoreListener& self, const Entity<RichEditor>&, const RichEditorEvent& event,
                   Context<RichCoreListener>&) { self.events.push_back(event); });
            return listener;
        });
    }

    const RichEditor& editor() { return app_.read(*editor_); }
    const NativeCanvas& canvas() { return app_.read(editor().document_canvas); }
    void update(const std::function<void(RichEditor&, Context<RichEditor>&)>& fn) {
        editor_->update(app_, [&](RichEditor& e, Context<RichEditor>& cx) { fn(e, cx); });
    }
    void update_canvas(const std::function<void(NativeCanvas&, Context<NativeCanvas>&)>& fn) {
        editor().document_canvas.update(
            app_, [&](NativeCanvas& c, Context<NativeCanvas>& cx) { fn(c, cx); });
    }
    std::vector<RichEditorEvent> take_events() {
        return listener_->update(app_, [](RichCoreListener& l, Context<RichCoreListener>&) {
            return std::exchange(l.events, {});
        });
    }

    void load(RichContentMode mode, std::string_view text,
              ImRichFamily family = ImRichFamily::Unknown) {
        update([&](RichEditor& e, Context<RichEditor>& cx) {
            load_rich_editor_content(e, mode, text, family, cx);
        });
    }
    // What the user does on the canvas: select start..end, then type or delete there.
    void edit(std::size_t start, std::size_t end, std::string_view text) {
        update_canvas([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            widgets::set_canvas_selection(c, start, end, false, cx);
            widgets::replace_canvas_text_in_range(c, std::nullopt, text, cx);
        });
    }
    void undo_redo(bool redo) {
        update([&](RichEditor& e, Context<RichEditor>& cx) {
            undo_redo_rich_editor(e, redo, nullptr, cx);
        });
    }
    void advance(std::chrono::milliseconds step) { now_ += step; }

    // The canvas shows exactly the content: the flattening the document keeps, which must be
    // that of a fresh scan of its source.
    void expect_canvas_shows_content() {
        EXPECT_EQ(canvas().text(), flatten_rich_content(editor()));
        EXPECT_EQ(editor().text, serialize_rich_content(editor()));
        if (const auto* html = std::get_if<HtmlEditDocument>(&editor().content)) {
            const HtmlCanvasText fresh =
                flatten_html_model_to_canvas_text(make_html_document(html->source));
            EXPECT_EQ(canvas().text(), fresh.text);
            if (const HtmlCanvasText* kept = kept_html_canvas_text(*html)) {
                EXPECT_TRUE(*kept == fresh) << kept->text << " vs " << fresh.text;
            }
        }
    }

    // The history holds one step for each recorded text: undoing them all gives back each text
    // before its step, from the last step to the first, and redoing them each text after it.
    void undo_and_redo_every_step(const std::vector<std::string>& before,
                                  const std::vector<std::string>& after) {
        ASSERT_EQ(editor().history.undo.size(), before.size());
        for (std::size_t i = before.size(); i-- > 0;) {
            undo_redo(false);
            ASSERT_EQ(editor().text, before[i]) << "undo to step " << i;
            expect_canvas_shows_content();
        }
        for (std::size_t i = 0; i < after.size(); ++i) {
            undo_redo(true);
            ASSERT_EQ(editor().text, after[i]) << "redo of step " << i;
            expect_canvas_shows_content();
        }
    }

    App app_;
    uikit::Instant now_ = uikit::Instant{} + std::chrono::hours(1);
    std::optional<Entity<RichEditor>> editor_;
    std::optional<Entity<RichCoreListener>> listener_;
};

constexpr std::string_view kRichCoreImXml =
    "<QQRichEditFormat><EditElement type='0'>hello</EditElement>"
    "<EditElement type='1' filepath='C:\\pics\\a.png'/>"
    "<EditElement type='4' filepath='C:\\docs\\'/>"
    "<EditElement type='4' filepath='/home/me/report.pdf'/>"
    "<EditElement type='0'>world</EditElement></QQRichEditFormat>";

TEST_F(RichEditorCoreTest, LoadsHtmlOntoTheCanvasWithSpansBlocksAndImages) {
    load(RichContentMode::Html,
         "<p>a<b>b</b></p><ul><li>c</li></ul><p><img src=\"file:///tmp/x%20y.png\" "
         "style=\"width:50%\"></p>");
    expect_canvas_shows_content();
    EXPECT_EQ(canvas().text(), "ab\nc\n\xEF\xBF\xBC\n");
    EXPECT_TRUE(canvas().terminal_newline);
    EXPECT_FALSE(canvas().edit.read_only);
    ASSERT_EQ(canvas().spans.size(), 3u);
    EXPECT_TRUE(canvas().spans[1].style.bold);
    ASSERT_EQ(canvas().blocks.size(), 3u);
    ASSERT_TRUE(canvas().blocks[1].block.has_value());
    EXPECT_EQ(canvas().blocks[1].block->kind, kHtmlBlockListItem);
    EXPECT_EQ(canvas().blocks[1].start, 3u);
    EXPECT_EQ(canvas().blocks[1].end, 5u);
    ASSERT_EQ(canvas().objects.size(), 1u);
    const widgets::CanvasObject& image = canvas().objects[0];
    EXPECT_EQ(image.role, "image");
    EXPECT_EQ(image.label, "\xF0\x9F\x96\xBC file:///tmp/x%20y.png");
    EXPECT_EQ(image.image_path, "/tmp/x y.png");
    ASSERT_TRUE(image.sizing.has_value());
    EXPECT_EQ(image.sizing->width.kind, widgets::CssLengthSpec::Kind::Percent);
    EXPECT_EQ(image.sizing->width.value, 50.0f);
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{0, 0}));
}

TEST_F(RichEditorCoreTest, LoadsMessengerContentWithObjectLabels) {
    load(RichContentMode::Im, kRichCoreImXml, ImRichFamily::Qq);
    ASSERT_TRUE(std::holds_alternative<RichEditDocument>(editor().content));
    expect_canvas_shows_content();
    EXPECT_FALSE(canvas().terminal_newline);
    ASSERT_EQ(canvas().objects.size(), 3u);
    EXPECT_EQ(canvas().objects[0].role, "image");
    EXPECT_EQ(canvas().objects[0].image_path, "C:\\pics\\a.png");
    // A path ending in a separator shows the generic label, else the file name.
    EXPECT_TRUE(canvas().objects[1].label == "[File]" || canvas().objects[1].label == "[文件]");
    EXPECT_EQ(canvas().objects[1].role, "file");
    EXPECT_EQ(canvas().objects[2].label, "report.pdf");
    EXPECT_FALSE(canvas().objects[0].sizing.has_value());
}

TEST_F(RichEditorCoreTest, PaddingsFollowTheModeAndTheColoursAreReapplied) {
    load(RichContentMode::Html, "<p>x</p>");
    EXPECT_EQ(canvas().padding_x, 15.0f);
    EXPECT_EQ(canvas().padding_y, 14.0f);
    const std::uint64_t revision = canvas().revision;
    update([](RichEditor& e, Context<RichEditor>&) {
        e.custom_colors = RichCustomColors{uikit::Hsla{0.1f, 0.2f, 0.3f, 1.0f},
                                           uikit::Hsla{0.4f, 0.5f, 0.6f, 1.0f}};
    });
    load(RichContentMode::Im, kRichCoreImXml, ImRichFamily::Qq);
    EXPECT_EQ(canvas().padding_x, 14.0f);
    EXPECT_EQ(canvas().padding_y, 14.0f);
    EXPECT_GT(canvas().revision, revision);
    EXPECT_EQ(canvas().colors.search_background, (uikit::Hsla{0.4f, 0.5f, 0.6f, 1.0f}));
}

TEST_F(RichEditorCoreTest, ABrokenEnvelopeLoadsAsInvalidReadOnlyContent) {
    const std::string broken = "<QQRichEditFormat><EditElement type='0'>x</QQRichEditFormat>";
    load(RichContentMode::Im, broken, ImRichFamily::Qq);
    ASSERT_TRUE(std::holds_alternative<InvalidRichContent>(editor().content));
    EXPECT_FALSE(
        rich_edit_error_text(std::get<InvalidRichContent>(editor().content).error).empty());
    EXPECT_EQ(editor().text, broken);
    EXPECT_EQ(serialize_rich_content(editor()), broken);
    EXPECT_EQ(canvas().text(), "");
    EXPECT_TRUE(canvas().edit.read_only);
}

TEST_F(RichEditorCoreTest, LoadingTheSameTextKeepsSelectionAndHistory) {
    const std::string html = "<p>hello</p>";
    load(RichContentMode::Html, html);
    edit(5, 5, "!");
    const std::string edited = editor().text;
    ASSERT_NE(edited, html);
    ASSERT_EQ(editor().history.undo.size(), 1u);
    update_canvas([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        widgets::set_canvas_selection(c, 1, 3, true, cx);
    });
    load(RichContentMode::Html, edited);
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{1, 3}));
    EXPECT_TRUE(canvas().edit.selection_reversed);
    EXPECT_EQ(editor().history.undo.size(), 1u);

    load(RichContentMode::Html, "<p>other</p>");
    EXPECT_TRUE(editor().history.undo.empty());
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{0, 0}));
}

TEST_F(RichEditorCoreTest, ALoadWhileComposingIsDroppedAndTheNextOneApplies) {
    load(RichContentMode::Html, "<p>one</p>");
    update_canvas([](NativeCanvas& c, Context<NativeCanvas>&) {
        c.edit.marked_range = widgets::ByteRange{0, 1};
    });
    load(RichContentMode::Html, "<p>two</p>");
    EXPECT_EQ(editor().text, "<p>one</p>");
    update_canvas([](NativeCanvas& c, Context<NativeCanvas>&) { c.edit.marked_range.reset(); });
    load(RichContentMode::Html, "<p>two</p>");
    EXPECT_EQ(editor().text, "<p>two</p>");
    EXPECT_EQ(canvas().text(), "two\n");
}

TEST_F(RichEditorCoreTest, ABuildWhileComposingLeavesTheCanvasAsItIs) {
    load(RichContentMode::Im, kRichCoreImXml, ImRichFamily::Qq);
    const std::string shown = canvas().text();
    update_canvas([](NativeCanvas& c, Context<NativeCanvas>&) {
        c.edit.marked_range = widgets::ByteRange{0, 0};
    });
    const std::uint64_t revision = canvas().revision;
    update([](RichEditor& e, Context<RichEditor>& cx) {
        e.mode = RichContentMode::Html;
        e.content = make_html_document("<p>new</p>");
        build_rich_canvas_nodes(e, 0, 0, false, cx);
    });
    EXPECT_EQ(canvas().text(), shown);
    EXPECT_EQ(canvas().revision, revision);
    EXPECT_FALSE(canvas().terminal_newline);
}

TEST_F(RichEditorCoreTest, SelectionsAreClampedBeforeTheFinalLineFeedAndOffObjects) {
    load(RichContentMode::Html, "<p>ab<img src=\"x.png\">c</p>");
    ASSERT_EQ(canvas().text(),
              "ab\xEF\xBF\xBC"
              "c\n");
    update([](RichEditor& e, Context<RichEditor>& cx) {
        build_rich_canvas_nodes(e, 99, 99, false, cx);
    });
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{6, 6}));
    update([](RichEditor& e, Context<RichEditor>& cx) {
        build_rich_canvas_nodes(e, 3, 4, false, cx);
    });
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{2, 2}));
}

TEST_F(RichEditorCoreTest, TypingWithinASecondIsOneUndoStep) {
    load(RichContentMode::Html, "<p>x</p>");
    for (int i = 0; i < 10; ++i) {
        edit(1 + i, 1 + i, "a");
        advance(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(canvas().text(), "xaaaaaaaaaa\n");
    EXPECT_EQ(editor().history.undo.size(), 1u);
    advance(std::chrono::milliseconds(1500));
    edit(11, 11, "b");
    EXPECT_EQ(editor().history.undo.size(), 2u);
    undo_redo(false);
    EXPECT_EQ(canvas().text(), "xaaaaaaaaaa\n");
    undo_redo(false);
    EXPECT_EQ(editor().text, "<p>x</p>");
    EXPECT_EQ(editor().history.redo.size(), 2u);
    // A new edit empties the redo list.
    edit(0, 0, "z");
    EXPECT_TRUE(editor().history.redo.empty());
}

TEST_F(RichEditorCoreTest, TheHundredAndFirstEntryDropsTheOldest) {
    load(RichContentMode::Html, "<p>x</p>");
    std::vector<std::string> texts;
    for (int i = 0; i < 101; ++i) {
        texts.push_back(editor().text);
        advance(std::chrono::seconds(2));
        edit(0, 0, "a");
    }
    ASSERT_EQ(editor().history.undo.size(), 100u);
    EXPECT_EQ(editor().history.undo.front().text, texts[1]);
    for (int i = 0; i < 100; ++i)
        undo_redo(false);
    EXPECT_EQ(editor().text, texts[1]);
    undo_redo(false);  // nothing left
    EXPECT_EQ(editor().text, texts[1]);
}

// Each step keeps the text it goes back to, not a copy of the document scanned from it (its
// runs, blocks and segments take many times the text: a hundred steps of a document of a few
// megabytes would take gigabytes); undo and redo bring back the document a load of that text
// gives, run for run, through commands and typing alike.
TEST_F(RichEditorCoreTest, UndoStepsKeepTheirTextAndRestoreTheDocumentItScansTo) {
    std::string html;
    for (int i = 0; i < 200; ++i)
        html += "<p>para " + std::to_string(i) + " <b>bold</b> and <a href=\"x\">link</a></p>";
    load(RichContentMode::Html, html);
    std::vector<std::string> texts{editor().text};
    for (int i = 0; i < 3; ++i) {
        advance(std::chrono::seconds(2));
        edit(0, 0, "typed ");
        texts.push_back(editor().text);
    }
    ASSERT_EQ(editor().history.undo.size(), 3u);
    for (const RichUndoEntry& entry : editor().history.undo) {
        const auto* kept = std::get_if<HtmlEditDocument>(&entry.content);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->runs.empty() && kept->blocks.empty() && kept->source.empty());
    }
    for (int step = 2; step >= 0; --step) {
        undo_redo(false);
        EXPECT_EQ(editor().text, texts[static_cast<std::size_t>(step)]);
        const auto& shown = std::get<HtmlEditDocument>(editor().content);
        const HtmlEditDocument scanned = make_html_document(texts[static_cast<std::size_t>(step)]);
        EXPECT_EQ(shown.source, scanned.source);
        EXPECT_EQ(shown.runs, scanned.runs);
        EXPECT_EQ(shown.blocks, scanned.blocks);
        EXPECT_EQ(shown.run_segments, scanned.run_segments);
    }
    for (const RichUndoEntry& entry : editor().history.redo)
        EXPECT_TRUE(std::get<HtmlEditDocument>(entry.content).runs.empty());
    undo_redo(true);
    EXPECT_EQ(editor().text, texts[1]);
    EXPECT_EQ(std::get<HtmlEditDocument>(editor().content).runs, make_html_document(texts[1]).runs);
}

TEST_F(RichEditorCoreTest, TheAutofillPairRestoresItsCaretOnUndoAndRedo) {
    load(RichContentMode::Html, "<p>1.</p>");
    // The pair as list autofill pushes it: the state before the marker, then the typed marker
    // (caret 2), then the list item the autofill made, whose caret (0) the pair records.
    update([&](RichEditor& e, Context<RichEditor>&) {
        RichUndoEntry first = snapshot_rich_editor(e, app_);
        first.content = make_html_document("<p></p>");
        first.text = "<p></p>";
        RichUndoEntry second = snapshot_rich_editor(e, app_);
        second.caret_utf16 = 2;
        push_autofill_undo_pair(e.history, std::move(first), std::move(second), 0, app_.now());
        e.content = make_html_document("<ol><li><br></li></ol>");
    });
    update([](RichEditor& e, Context<RichEditor>& cx) {
        mark_rich_content_changed(e, cx);
        build_rich_canvas_nodes(e, 0, 0, false, cx);
    });
    ASSERT_EQ(editor().history.undo.size(), 2u);
    EXPECT_EQ(editor().history.last_kind, kRichUndoCommand);
    EXPECT_EQ(editor().history.undo.back().restore_caret, 0u);

    undo_redo(false);  // back to the typed marker, caret after it
    EXPECT_EQ(editor().text, "<p>1.</p>");
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{2, 2}));
    undo_redo(true);  // the list item again, with the caret the pair recorded
    EXPECT_EQ(editor().text, "<ol><li><br></li></ol>");
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{0, 0}));
    undo_redo(false);
    undo_redo(false);  // before the marker
    EXPECT_EQ(editor().text, "<p></p>");
}

TEST_F(RichEditorCoreTest, ARefusedEditStaysPendingAndUndoRestoresTheContent) {
    // Joining the text after a nested block with the next paragraph has no safe markup: the
    // document refuses it.
    const std::string html = "<div>a<p>b</p>c</div><p>d</p>";
    load(RichContentMode::Html, html);
    const std::string shown = canvas().text();
    ASSERT_EQ(shown, "a\nb\nc\nd\n");
    take_events();
    edit(5, 6, "");
    ASSERT_TRUE(editor().pending_edit.has_value()) << editor().text;
    EXPECT_EQ(editor().error_message, editor().pending_edit);
    EXPECT_EQ(editor().text, html);
    EXPECT_EQ(canvas().text(), "a\nb\ncd\n");  // the user still sees the edit
    const auto events = take_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, RichEditorEvent::Kind::EditFailed);
    EXPECT_EQ(events.back().text, *editor().pending_edit);

    undo_redo(false);
    EXPECT_FALSE(editor().pending_edit.has_value());
    EXPECT_FALSE(editor().error_message.has_value());
    EXPECT_EQ(canvas().text(), shown);
    EXPECT_EQ(editor().text, html);
    EXPECT_TRUE(editor().history.redo.empty());
    undo_redo(true);
    EXPECT_EQ(editor().text, html);
}

// The markup forms of a table, each loaded, laid out as the canvas draws it, edited in one cell
// as the user types there and refused a key that would join two cells.
struct RichTableCase {
    std::string name;
    std::string html;
    std::string canvas;
    // Per cell box: its column and row, in text order.
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    std::size_t columns = 0;
    // A caret in a cell, the text typed there and the HTML after it.
    std::size_t caret = 0;
    std::string typed;
    std::string edited;
    // A line feed of the canvas between two cells, which Delete before it would remove.
    std::size_t cell_end = 0;
};

TEST_F(RichEditorCoreTest, TablesAreDrawnAsGridsAndEditedCellByCell) {
    const std::vector<RichTableCase> cases = {
        {"rows of data cells",
         "<table><tr><td>Name</td><td>Qty</td></tr><tr><td>Apples</td><td>12</td></tr></table>",
         "Name\nQty\nApples\n12\n",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         2,
         15,
         " pie",
         "<table><tr><td>Name</td><td>Qty</td></tr><tr><td>Apples pie</td><td>12</td></tr>"
         "</table>",
         4},
        {"a head of header cells and a body",
         "<table><thead><tr><th>Name</th><th>Qty</th></tr></thead><tbody><tr><td>Pears</td>"
         "<td>3</td></tr></tbody></table>",
         "Name\nQty\nPears\n3\n",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         2,
         16,
         "0",
         "<table><thead><tr><th>Name</th><th>Qty</th></tr></thead><tbody><tr><td>Pears</td>"
         "<td>30</td></tr></tbody></table>",
         8},
        {"inline formatting, an empty cell and a row of three",
         "<table><tr><td><b>Big</b> pears</td><td></td><td>7</td></tr></table>",
         "Big pears\n\n7\n",
         {{0, 0}, {1, 0}, {2, 0}},
         3,
         10,
         "x",
         "<table><tr><td><b>Big</b> pears</td><td>x</td><td>7</td></tr></table>",
         9},
        {"a spanning cell over a row of two",
         "<table><tr><td colspan=\"2\">wide</td></tr><tr><td>a</td><td>b</td></tr></table>",
         "wide\na\nb\n",
         {{0, 0}, {0, 1}, {1, 1}},
         2,
         5,
         "z",
         "<table><tr><td colspan=\"2\">wide</td></tr><tr><td>za</td><td>b</td></tr></table>",
         6},
    };
    const float width = 400;
    for (const RichTableCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(RichContentMode::Html, c.html);
        ASSERT_EQ(canvas().text(), c.canvas);
        const widgets::CanvasLayout layout =
            widgets::layout_canvas(canvas(), app_.text_system(), width);
        ASSERT_EQ(layout.cells.size(), c.cells.size());
        const float column = width / static_cast<float>(c.columns);
        std::vector<float> row_tops;
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            const widgets::LayoutTableCellBox& box = layout.cells[i];
            const auto [col, row] = c.cells[i];
            EXPECT_FLOAT_EQ(box.x, static_cast<float>(col) * column) << "cell " << i;
            EXPECT_FLOAT_EQ(box.width, column) << "cell " << i;
            if (row == row_tops.size())
                row_tops.push_back(box.y);
            EXPECT_FLOAT_EQ(box.y, row_tops[row]) << "cell " << i;
            // Every line of the cell lies inside its box.
            for (const widgets::LayoutLine& line : layout.lines) {
                if (line.start < box.start || line.end > box.end)
                    continue;
                EXPECT_GE(line.x, box.x);
                EXPECT_LE(line.width, box.x + box.width);
                EXPECT_GE(line.top, box.y);
                EXPECT_LE(line.top + line.height, box.y + box.height);
            }
        }
        // A row starts under the one above it.
        for (std::size_t r = 1; r < row_tops.size(); ++r)
            EXPECT_GT(row_tops[r], row_tops[r - 1]);
        EXPECT_GE(layout.height, layout.cells.back().y + layout.cells.back().height);

        // Typing in a cell changes that cell alone.
        widgets::CanvasLayoutMemo memo;
        widgets::layout_canvas_memoised(canvas(), memo, app_.text_system(), width);
        edit(c.caret, c.caret, c.typed);
        EXPECT_FALSE(editor().pending_edit.has_value());
        EXPECT_EQ(editor().text, c.edited);
        expect_canvas_shows_content();
        // The layout after the edit, taking the unchanged cells from the one before, is the
        // layout made afresh.
        const widgets::CanvasLayout kept =
            widgets::layout_canvas_memoised(canvas(), memo, app_.text_system(), width);
        const widgets::CanvasLayout fresh =
            widgets::layout_canvas(canvas(), app_.text_system(), width);
        EXPECT_GT(memo.reused, 0u);
        EXPECT_EQ(kept.cells, fresh.cells);
        ASSERT_EQ(kept.lines.size(), fresh.lines.size());
        for (std::size_t i = 0; i < kept.lines.size(); ++i) {
            EXPECT_EQ(kept.lines[i].start, fresh.lines[i].start) << "line " << i;
            EXPECT_FLOAT_EQ(kept.lines[i].top, fresh.lines[i].top) << "line " << i;
            EXPECT_FLOAT_EQ(kept.lines[i].x, fresh.lines[i].x) << "line " << i;
            EXPECT_EQ(kept.lines[i].cell_columns, fresh.lines[i].cell_columns) << "line " << i;
        }
        EXPECT_FLOAT_EQ(kept.height, fresh.height);

        // Delete at a cell's end would join it with the next: refused, the canvas as it was,
        // the message in the toolbar, nothing held back and no failed edit for the window.
        const std::string before = canvas().text();
        const std::size_t at = c.cell_end + (c.caret <= c.cell_end ? c.typed.size() : 0);
        ASSERT_EQ(before[at], '\n');
        take_events();
        edit(at, at + 1, "");
        EXPECT_FALSE(editor().pending_edit.has_value());
        EXPECT_EQ(editor().error_message,
                  html_edit_error_message(HtmlEditError::TableCellBoundary));
        EXPECT_EQ(canvas().text(), before);
        EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{at, at}));
        EXPECT_EQ(editor().text, c.edited);
        for (const RichEditorEvent& event : take_events())
            EXPECT_NE(event.kind, RichEditorEvent::Kind::EditFailed) << event.text;
        // Enter in a cell is refused the same way.
        edit(at, at, "\n");
        EXPECT_EQ(canvas().text(), before);
        EXPECT_EQ(editor().text, c.edited);
        // The next edit in a cell goes on and clears the message.
        edit(at, at, "!");
        EXPECT_FALSE(editor().error_message.has_value());
        EXPECT_NE(editor().text, c.edited);
        expect_canvas_shows_content();
    }
}

// A row is as tall as its tallest cell: a cell whose text wraps makes the row's other cells as
// tall, and the next row starts below it.
TEST_F(RichEditorCoreTest, ARowIsAsTallAsItsTallestCell) {
    load(RichContentMode::Html,
         "<table><tr><td>short</td><td>a long cell whose words wrap onto several lines in its "
         "narrow column</td></tr><tr><td>next</td><td>row</td></tr></table>");
    const widgets::CanvasLayout layout = widgets::layout_canvas(canvas(), app_.text_system(), 240);
    ASSERT_EQ(layout.cells.size(), 4u);
    std::size_t long_lines = 0;
    for (const widgets::LayoutLine& line : layout.lines) {
        if (line.start >= layout.cells[1].start && line.end <= layout.cells[1].end)
            ++long_lines;
    }
    EXPECT_GT(long_lines, 2u);
    EXPECT_FLOAT_EQ(layout.cells[0].height, layout.cells[1].height);
    EXPECT_FLOAT_EQ(layout.cells[2].y, layout.cells[0].y + layout.cells[0].height);
    // A point in the short cell's empty lower part puts the caret in that cell, not in the
    // long one beside it nor in the row below.
    const std::size_t hit =
        widgets::canvas_offset_for_point(layout, canvas().edit.text, layout.cells[0].x + 20,
                                         layout.cells[0].y + layout.cells[0].height - 4);
    EXPECT_GE(hit, layout.cells[0].start);
    EXPECT_LE(hit, layout.cells[0].end);
    const std::size_t beside =
        widgets::canvas_offset_for_point(layout, canvas().edit.text, layout.cells[1].x + 20,
                                         layout.cells[1].y + layout.cells[1].height - 4);
    EXPECT_GE(beside, layout.cells[1].start);
    EXPECT_LE(beside, layout.cells[1].end);
}

// Up and Down in a table go to the cell above or below in the same column, across a row of
// cells whose lines stand side by side, and on to the paragraphs around the table.
TEST_F(RichEditorCoreTest, UpAndDownInATableKeepTheColumn) {
    load(RichContentMode::Html,
         "<p>top</p><table><tr><td>Name</td><td>Qty</td></tr><tr><td>Apples</td><td>12</td></tr>"
         "</table><p>end</p>");
    ASSERT_EQ(canvas().text(), "top\nName\nQty\nApples\n12\nend\n");
    auto press = [&](std::size_t caret, int direction) {
        std::size_t now = 0;
        update_canvas([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            c.layout = widgets::layout_canvas(c, cx.app().text_system(), 400);
            widgets::set_canvas_selection(c, caret, caret, false, cx);
            widgets::move_caret_vertically(c, direction, false, cx);
            now = c.caret();
        });
        return now;
    };
    const auto in = [](std::size_t caret, std::size_t start, std::size_t end) {
        return start <= caret && caret <= end;
    };
    // Down from "Qty" (the second column) goes to "12", not to "Apples" or back into "Name".
    EXPECT_PRED3(in, press(10, +1), 20u, 22u);
    // Down from "Name" goes to "Apples"; Up from "Apples" back to "Name".
    EXPECT_PRED3(in, press(5, +1), 13u, 19u);
    EXPECT_PRED3(in, press(15, -1), 4u, 8u);
    // Up from "Qty" leaves the table for the paragraph above; Down from "12" for the one below.
    EXPECT_PRED3(in, press(10, -1), 0u, 3u);
    EXPECT_PRED3(in, press(21, +1), 23u, 26u);
    // Down from the paragraph above enters the first row at the caret's column.
    EXPECT_PRED3(in, press(0, +1), 4u, 8u);
}

TEST_F(RichEditorCoreTest, MessengerTypingRewritesTheTextElement) {
    load(RichContentMode::Im, kRichCoreImXml, ImRichFamily::Qq);
    edit(5, 5, " there & more");
    ASSERT_FALSE(editor().pending_edit.has_value()) << *editor().pending_edit;
    EXPECT_NE(editor().text.find("hello there &amp; more"), std::string::npos) << editor().text;
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{18, 18}));
    expect_canvas_shows_content();
    undo_redo(false);
    EXPECT_EQ(editor().text, kRichCoreImXml);
}

TEST_F(RichEditorCoreTest, AnEmptyEditIsIgnored) {
    load(RichContentMode::Html, "<p>x</p>");
    const std::uint64_t revision = editor().revision;
    take_events();
    update([](RichEditor& e, Context<RichEditor>& cx) {
        handle_rich_canvas_event(e, widgets::NativeCanvasEvent{}, nullptr, cx);
    });
    EXPECT_EQ(editor().revision, revision + 1);
    EXPECT_TRUE(take_events().empty());
    EXPECT_TRUE(editor().history.undo.empty());
}

TEST_F(RichEditorCoreTest, APastedCrLfCountsAsOneByteForTheCaret) {
    load(RichContentMode::Html, "<p>ab</p>");
    edit(1, 1, "x\r\ny");
    EXPECT_EQ(canvas().text(), "ax\nyb\n");
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{4, 4}));
    expect_canvas_shows_content();
}

// Typing that merges into the previous undo step with a pending style the document refuses (an
// unsafe colour): the edit is refused as a whole and the document stays as it was.
TEST_F(RichEditorCoreTest, ARefusedPendingStyleLeavesTheDocumentWhileTypingMerges) {
    load(RichContentMode::Html, "<p>ab</p>");
    edit(1, 1, "x");
    advance(std::chrono::milliseconds(100));
    const std::string text = editor().text;
    ASSERT_EQ(text, "<p>axb</p>");
    update_canvas([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
        widgets::set_canvas_selection(c, 2, 2, false, cx);
    });
    update([&](RichEditor& e, Context<RichEditor>&) {
        e.pending_styles = {
            PendingInlineStyle{InlineFormat{InlineFormatKind::Color, "url(x)"}, true}};
        e.pending_style_anchor = PendingStyleAnchor{false, 2, 2, 2};
    });
    edit(2, 2, "y");
    ASSERT_TRUE(editor().pending_edit.has_value());
    EXPECT_EQ(editor().text, text);
    EXPECT_EQ(serialize_rich_content(editor()), text) << "the document must not have changed";
    EXPECT_EQ(editor().history.undo.size(), 1u);
    undo_redo(false);  // drops the refused text
    EXPECT_EQ(canvas().text(), "axb\n");
    undo_redo(false);
    EXPECT_EQ(editor().text, "<p>ab</p>");
}

TEST_F(RichEditorCoreTest, PendingBoldAppliesToTextTypedAtItsCaretOnly) {
    load(RichContentMode::Html, "<p>ab</p>");
    const auto arm = [&](std::size_t caret) {
        update_canvas([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            widgets::set_canvas_selection(c, caret, caret, false, cx);
        });
        update([&](RichEditor& e, Context<RichEditor>&) {
            e.pending_styles = {PendingInlineStyle{InlineFormat{InlineFormatKind::Bold, {}}, true}};
            e.pending_style_anchor = PendingStyleAnchor{false, caret, caret, caret};
        });
    };
    arm(1);
    EXPECT_TRUE(is_inline_format_active(editor(), InlineFormat{InlineFormatKind::Bold, {}}, app_));
    edit(1, 1, "X");
    EXPECT_EQ(canvas().text(), "aXb\n");
    bool bold_x = false;
    for (const widgets::CanvasSpan& span : canvas().spans) {
        if (span.start == 1 && span.end == 2)
            bold_x = span.style.bold;
    }
    EXPECT_TRUE(bold_x) << editor().text;
    EXPECT_TRUE(editor().pending_styles.empty());

    // Typed elsewhere than the anchor: nothing bold.
    advance(std::chrono::seconds(2));
    arm(0);
    edit(3, 3, "Y");
    for (const widgets::CanvasSpan& span : canvas().spans) {
        if (span.end == 4) {
            EXPECT_FALSE(span.style.bold) << editor().text;
        }
    }
}

TEST_F(RichEditorCoreTest, BlockBoundaryKeysChangeListsIndentsAndHeadings) {
    struct Case {
        const char* source;
        std::size_t caret;
        bool backspace;
        const char* canvas_after;
        std::uint8_t kind_after;  // of the block holding the caret afterwards
        std::uint8_t indent_after;
    };
    const Case cases[] = {
        // Enter in an empty bullet item: a paragraph without indentation.
        {"<ul><li>a</li><li></li></ul>", 2, false, "a\n\n", kHtmlBlockParagraph, 0},
        // Backspace at the start of an unindented list item: it leaves the list.
        {"<ul><li>a</li></ul>", 0, true, "a\n", kHtmlBlockParagraph, 0},
        // Enter at the end of a heading: a paragraph below it.
        {"<h2>t</h2>", 1, false, "t\n\n", kHtmlBlockParagraph, 0},
        // Backspace at the start of a block indented twice: indented once.
        {"<p class=\"ql-indent-2\">a</p>", 0, true, "a\n", kHtmlBlockParagraph, 1},
        // Enter elsewhere in a heading is the canvas's own line break: the heading splits.
        {"<h2>t</h2>", 0, false, "\nt\n", kHtmlBlockHeading, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        load(RichContentMode::Html, c.source);
        update_canvas([&](NativeCanvas& cv, Context<NativeCanvas>& cx) {
            widgets::set_canvas_selection(cv, c.caret, c.caret, false, cx);
        });
        widgets::NativeCanvasEvent key;
        key.kind = widgets::NativeCanvasEvent::Kind::BlockBoundaryKey;
        key.backspace = c.backspace;
        const std::size_t undo_before = editor().history.undo.size();
        update([&](RichEditor& e, Context<RichEditor>& cx) {
            handle_rich_canvas_event(e, key, nullptr, cx);
        });
        EXPECT_FALSE(editor().error_message.has_value()) << *editor().error_message;
        EXPECT_EQ(canvas().text(), c.canvas_after) << editor().text;
        const std::size_t caret = canvas().caret();
        const auto* html = std::get_if<HtmlEditDocument>(&editor().content);
        ASSERT_NE(html, nullptr);
        std::optional<HtmlBlock> block;
        for (const widgets::CanvasBlock& b : canvas().blocks) {
            if (b.start <= caret && caret < b.end)
                block = b.block;
        }
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(block->kind, c.kind_after) << editor().text;
        EXPECT_EQ(block->indent, c.indent_after) << editor().text;
        EXPECT_EQ(editor().history.undo.size(), undo_before + 1);
        expect_canvas_shows_content();
    }
}

TEST_F(RichEditorCoreTest, TheValueInputFollowsTheSelectedLinkImageOrObject) {
    load(RichContentMode::Html,
         "<p>a<a href=\"https://x.example/\">link</a><img src=\"C:\\p.png\"></p>");
    ASSERT_EQ(canvas().text(), "alink\xEF\xBF\xBC\n");
    const auto select = [&](std::size_t start, std::size_t end) {
        update_canvas([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            widgets::set_canvas_selection(c, start, end, false, cx);
        });
        update([](RichEditor& e, Context<RichEditor>& cx) {
            e.value_text.reset();
            sync_value_input_target(e, cx);
        });
    };
    struct Case {
        std::size_t start, end;
        ValueInputTargetKind mode;
        RichSelectedItemKind selected;
        const char* value;
        bool target_changed;
    };
    const Case cases[] = {
        {2, 3, ValueInputTargetKind::HtmlLink, RichSelectedItemKind::TextRun, "https://x.example/",
         true},
        {3, 4, ValueInputTargetKind::HtmlLink, RichSelectedItemKind::TextRun, "https://x.example/",
         false},  // the same link again
        {5, 8, ValueInputTargetKind::HtmlImageSource, RichSelectedItemKind::HtmlImage, "C:\\p.png",
         true},
        {0, 1, ValueInputTargetKind::None, RichSelectedItemKind::TextRun, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end);
        select(c.start, c.end);
        EXPECT_EQ(editor().value_target.kind, c.mode);
        EXPECT_EQ(editor().selected_item.kind, c.selected);
        ASSERT_TRUE(editor().value_text.has_value());
        EXPECT_EQ(editor().value_text->text, c.value);
        EXPECT_EQ(editor().value_text->target_changed, c.target_changed);
    }
    // While the value input composes, the target waits.
    editor().value_input.update(app_, [](NativeCanvas& c, Context<NativeCanvas>&) {
        c.edit.marked_range = widgets::ByteRange{0, 0};
    });
    select(5, 8);
    EXPECT_EQ(editor().value_target.kind, ValueInputTargetKind::None);
    EXPECT_FALSE(editor().value_text.has_value());
}

TEST_F(RichEditorCoreTest, ClearingKeepsTheContentAndDropsTheEditingState) {
    load(RichContentMode::Html, "<p>ab</p>");
    edit(0, 0, "x");
    update([](RichEditor& e, Context<RichEditor>&) {
        e.error_message = "old";
        e.pending_styles = {PendingInlineStyle{}};
    });
    const std::string text = editor().text;
    update([](RichEditor& e, Context<RichEditor>& cx) { clear_rich_editor(e, cx); });
    EXPECT_EQ(editor().text, text);
    EXPECT_TRUE(editor().history.undo.empty());
    EXPECT_TRUE(editor().pending_styles.empty());
    EXPECT_FALSE(editor().error_message.has_value());
    EXPECT_EQ(editor().value_target.kind, ValueInputTargetKind::NotComputed);
    EXPECT_EQ(canvas().text(), "xab\n");
}

// ----- Random edit scripts: undo and redo give back every recorded text byte for byte.

struct RichScriptCase {
    const char* name;
    RichContentMode mode;
    const char* text;
};

class RichEditorScriptTest : public RichEditorCoreTest,
                             public ::testing::WithParamInterface<RichScriptCase> {};

std::size_t rich_script_pick(std::mt19937& rng, std::size_t bound) {
    return bound == 0 ? 0 : static_cast<std::size_t>(rng() % (bound + 1));
}

TEST_P(RichEditorScriptTest, UndoAndRedoGiveBackEveryRecordedTextExactly) {
    const char* const typed[] = {"a",  "xy",     " ",    "\xC3\xA9", "\xE4\xB8\xAD",
                                 "\n", "p\r\nq", "t\rs", "<&>",      "\xF0\x9F\x98\x80"};
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " (" << GetParam().name << ")");
        load(GetParam().mode, "");
        load(GetParam().mode, GetParam().text, ImRichFamily::Qq);
        std::mt19937 rng(seed);
        std::vector<std::string> before;  // the text before each recorded step
        std::vector<std::string> after;   // and after it
        for (int step = 0; step < 40; ++step) {
            advance(std::chrono::seconds(2));  // every change its own undo step
            const std::string start_text = editor().text;
            const std::size_t length = canvas().text().size();
            std::size_t a = rich_script_pick(rng, length);
            std::size_t b = a;
            std::string insert;
            switch (rng() % 4) {
                case 0:  // typing or a plain paste
                    insert = typed[rng() % std::size(typed)];
                    break;
                case 1:  // deleting, often across blocks
                    b = rich_script_pick(rng, length);
                    break;
                case 2:  // Enter
                    insert = "\n";
                    break;
                default:  // replacing a selection
                    b = rich_script_pick(rng, length);
                    insert = typed[rng() % std::size(typed)];
                    break;
            }
            if (b < a)
                std::swap(a, b);
            edit(a, b, insert);
            if (editor().pending_edit) {
                // A refused edit: undo drops it and the content is as it was.
                undo_redo(false);
                ASSERT_FALSE(editor().pending_edit.has_value());
                ASSERT_EQ(editor().text, start_text);
                expect_canvas_shows_content();
                continue;
            }
            expect_canvas_shows_content();
            if (editor().text != start_text) {
                before.push_back(start_text);
                after.push_back(editor().text);
            }
        }
        EXPECT_FALSE(before.empty()) << "the script changed nothing";
        ASSERT_NO_FATAL_FAILURE(undo_and_redo_every_step(before, after));
    }
}

// The same scripts typed quickly, with a pause now and then: text edits within a second of the
// step's first push merge into it, and undo and redo go back to each step's first and last text.
TEST_P(RichEditorScriptTest, MergedTypingUndoesToTheStartOfEachStepExactly) {
    const char* const typed[] = {"a", "xy", " ", "\xC3\xA9", "\n", "p\r\nq", "<&>"};
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " (" << GetParam().name << ")");
        load(GetParam().mode, "");
        load(GetParam().mode, GetParam().text, ImRichFamily::Qq);
        std::mt19937 rng(seed);
        std::vector<std::string> before;  // the text before each undo step
        std::vector<std::string> after;   // and after its last merged edit
        bool merging = false;
        uikit::Instant step_start{};
        std::size_t changes = 0;
        for (int step = 0; step < 40; ++step) {
            advance(rng() % 5 == 0 ? std::chrono::milliseconds(1500)
                                   : std::chrono::milliseconds(120));
            const std::string start_text = editor().text;
            const std::size_t length = canvas().text().size();
            std::size_t a = rich_script_pick(rng, length);
            std::size_t b = rng() % 3 == 0 ? rich_script_pick(rng, length) : a;
            if (b < a)
                std::swap(a, b);
            edit(a, b, rng() % 4 == 0 ? "" : typed[rng() % std::size(typed)]);
            if (editor().pending_edit) {
                undo_redo(false);  // drops the refused text and ends the merging
                ASSERT_EQ(editor().text, start_text);
                merging = false;
                continue;
            }
            expect_canvas_shows_content();
            if (editor().text == start_text)
                continue;
            ++changes;
            if (!merging || now_ - step_start >= std::chrono::seconds(1)) {
                before.push_back(start_text);
                after.push_back(editor().text);
                step_start = now_;
                merging = true;
            } else {
                after.back() = editor().text;
            }
        }
        EXPECT_LT(before.size(), changes) << "no edit merged";
        ASSERT_NO_FATAL_FAILURE(undo_and_redo_every_step(before, after));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RichEditorScriptTest,
    ::testing::Values(
        RichScriptCase{"html", RichContentMode::Html,
                       "<h1>Title</h1><p>one <b>bold</b> and <i>it</i></p><ul><li>a</li>"
                       "<li>b</li></ul><blockquote><p>q</p></blockquote><p>x<br>y</p>"},
        RichScriptCase{"empty html", RichContentMode::Html, ""},
        RichScriptCase{"messenger", RichContentMode::Im, kRichCoreImXml.data()}),
    [](const testing::TestParamInfo<RichScriptCase>& param_info) {
        std::string name;
        for (const char* c = param_info.param.name; *c; ++c)
            name += *c == ' ' ? '_' : *c;
        return name;
    });

// One to four blocks, each a paragraph or (one time in three) a list item, of up to six pieces
// drawn from `pieces`.
template <std::size_t N>
std::string rich_core_random_html(std::mt19937& random, const char* const (&pieces)[N]) {
    std::string html;
    const int blocks = 1 + static_cast<int>(random() % 4);
    for (int b = 0; b < blocks; ++b) {
        const bool item = random() % 3 == 0;
        html += item ? "<ul><li>" : "<p>";
        const int count = static_cast<int>(random() % 7);
        for (int p = 0; p < count; ++p)
            html += pieces[random() % N];
        html += item ? "</li></ul>" : "</p>";
    }
    return html;
}

// The toolbar asks about every inline format with one flattening of the document: each answer
// must be the one the format's own flattening gives (random documents, carets and selections,
// with and without a pending style).
TEST_F(RichEditorCoreTest, InlineFormatStateFromOneFlatteningMatchesItsOwn) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    static constexpr const char* kPieces[] = {"ab",
                                              "<b>cd</b>",
                                              "<i>ef</i>",
                                              "<u>g</u>",
                                              "<s>hi</s>",
                                              "<sub>j</sub>",
                                              "<sup>k</sup>",
                                              "<code>lm</code>",
                                              "<a href=\"https://example.org/x\">no</a>",
                                              "<span style=\"color:#ff0000\">pq</span>",
                                              "<span style=\"background-color:#00ff00\">r</span>",
                                              "<b><i>st</i></b>",
                                              " ",
                                              "<br>"};
    const std::vector<InlineFormat> formats = {
        {InlineFormatKind::Bold, {}},
        {InlineFormatKind::Italic, {}},
        {InlineFormatKind::Underline, {}},
        {InlineFormatKind::Strike, {}},
        {InlineFormatKind::Subscript, {}},
        {InlineFormatKind::Superscript, {}},
        {InlineFormatKind::Code, {}},
        {InlineFormatKind::Color, "#ff0000"},
        {InlineFormatKind::Background, "#00ff00"},
        {InlineFormatKind::Link, "https://example.org/x"},
    };
    for (int round = 0; round < 30; ++round) {
        const std::string html = rich_core_random_html(random, kPieces);
        load(RichContentMode::Html, html);
        const std::size_t size = canvas().text().size();
        for (int probe = 0; probe < 8; ++probe) {
            std::size_t a = size == 0 ? 0 : random() % (size + 1);
            std::size_t b = random() % 2 == 0 ? a : (size == 0 ? 0 : random() % (size + 1));
            update_canvas([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
                widgets::set_canvas_selection(c, std::min(a, b), std::max(a, b), false, cx);
            });
            const bool pending = a == b && random() % 3 == 0;
            update([&](RichEditor& e, Context<RichEditor>&) {
                e.pending_styles.clear();
                if (pending)
                    e.pending_styles = {
                        PendingInlineStyle{formats[random() % formats.size()], random() % 2 == 0}};
            });
            const auto* document = std::get_if<HtmlEditDocument>(&editor().content);
            ASSERT_NE(document, nullptr) << html;
            const HtmlCanvasText flat = flatten_html_model_to_canvas_text(*document);
            for (const InlineFormat& format : formats) {
                EXPECT_EQ(is_inline_format_active(editor(), format, app_, flat),
                          is_inline_format_active(editor(), format, app_))
                    << html << " selection " << a << ".." << b << " format "
                    << static_cast<int>(format.kind);
            }
        }
    }
}

// A commit hands its flattening of the new document to the node rebuild: the canvas (text,
// spans, objects, blocks, selection), the selected item and the value input's target must be
// those of a rebuild that flattens the document itself (random documents with links and images,
// random selections).
TEST_F(RichEditorCoreTest, NodesFromAGivenFlatteningMatchThoseOfItsOwn) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    static constexpr const char* kPieces[] = {
        "ab",
        "<b>cd</b>",
        "<i>ef</i>",
        "<a href=\"https://example.org/x\">link</a>",
        "<img src=\"https://example.org/i.png\" width=\"20\">",
        "<code>lm</code>",
        " ",
        "<br>",
        "<span style=\"color:#ff0000\">pq</span>"};
    struct Built {
        std::string text;
        std::vector<widgets::CanvasSpan> spans;
        std::vector<widgets::CanvasObject> objects;
        std::vector<widgets::CanvasBlock> blocks;
        widgets::ByteRange selection;
        RichSelectedItem item;
        ValueInputTarget target;
        std::optional<PendingValueText> value_text;
        bool operator==(const Built&) const = default;
    };
    const auto build = [&](std::size_t a, std::size_t b, bool given) {
        update([&](RichEditor& e, Context<RichEditor>& cx) {
            e.value_target.kind = ValueInputTargetKind::NotComputed;
            e.value_text.reset();
            const auto* html = std::get_if<HtmlEditDocument>(&e.content);
            ASSERT_NE(html, nullptr);
            const HtmlCanvasText flat = flatten_html_model_to_canvas_text(*html);
            build_rich_canvas_nodes(e, a, b, false, cx, given ? &flat : nullptr);
        });
        const NativeCanvas& c = canvas();
        return Built{c.text(),
                     c.spans,
                     c.objects,
                     c.blocks,
                     c.edit.selected_range,
                     editor().selected_item,
                     editor().value_target,
                     editor().value_text};
    };
    for (int round = 0; round < 30; ++round) {
        const std::string html = rich_core_random_html(random, kPieces);
        load(RichContentMode::Html, html);
        const std::size_t size = canvas().text().size();
        for (int probe = 0; probe < 6; ++probe) {
            std::size_t a = random() % (size + 1);
            std::size_t b = random() % 2 == 0 ? a : random() % (size + 1);
            if (a > b)
                std::swap(a, b);
            const Built plain = build(a, b, false);
            const Built fast = build(a, b, true);
            EXPECT_TRUE(fast == plain) << html << " selection " << a << ".." << b;
        }
    }
}

// A session of edits on a large document: undoing all of them and redoing all of them gives
// every document in between back to the byte, and the history keeps one copy of the text and
// what each step changed.
TEST_F(RichEditorCoreTest, EveryStepOfALargeDocumentComesBackExactlyAndKeepsOnlyItsChange) {
    std::string html;
    for (int i = 0; html.size() < (1u << 18); ++i)
        html += "<p>row " + std::to_string(i) + " <b>bold</b> and <i>more</i> text</p>";
    load(RichContentMode::Html, html);
    const std::size_t mid = canvas().text().size() / 2;
    struct Step {
        const char* name;
        std::size_t start;
        std::size_t end;
        std::string text;
        bool opens;  // a second or more after the previous edit: a step of its own
    };
    const std::vector<Step> script = {
        {"type in the middle", mid, mid, "a", true},
        {"type on", mid + 1, mid + 1, "bé", false},
        {"replace a selection", 10, 20, "XYZ", true},
        {"delete a selection", 40, 52, "", true},
        {"insert lines", 0, 0, "pasted\nlines\nhere", true},
        {"delete a long stretch", 100, 5000, "", true},
        {"type at the end", std::string::npos, std::string::npos, "z", true},
    };
    std::vector<std::string> texts{editor().text};
    for (const Step& step : script) {
        advance(step.opens ? std::chrono::seconds(2) : std::chrono::milliseconds(100));
        const std::size_t size = canvas().text().size();
        edit(std::min(step.start, size - 1), std::min(step.end, size - 1), step.text);
        if (step.opens)
            texts.push_back(editor().text);
        else
            texts.back() = editor().text;
    }
    const std::size_t steps = texts.size() - 1;
    ASSERT_EQ(editor().history.undo.size(), steps);
    for (std::size_t i = 0; i < steps; ++i)
        EXPECT_TRUE(editor().history.undo[i].text == texts[i]) << "entry " << i;
    // One whole text (the newest entry's) and the steps' changes: a few KiB beside it.
    EXPECT_LT(editor().history.undo.text_bytes(), html.size() + 16 * 1024);

    for (std::size_t i = steps; i-- > 0;) {
        undo_redo(false);
        ASSERT_TRUE(editor().text == texts[i]) << "undo to " << i;
        expect_canvas_shows_content();
    }
    EXPECT_EQ(editor().history.redo.size(), steps);
    EXPECT_LT(editor().history.redo.text_bytes(), html.size() + 16 * 1024);
    for (std::size_t i = 1; i <= steps; ++i) {
        undo_redo(true);
        ASSERT_TRUE(editor().text == texts[i]) << "redo to " << i;
    }
    expect_canvas_shows_content();
}

TEST(RichUndoStack, OlderEntriesAreRebuiltExactlyFromTheNewest) {
    const std::vector<std::string> texts = {
        "", "abc", "abXc", "abXc and more", "something else entirely", "something", "",
        "日本語 text", "日本 text", std::string(10000, 'q') + "end",
    };
    RichUndoStack stack;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        RichUndoEntry entry;
        entry.text = texts[i];
        entry.caret_utf16 = i;
        stack.push_back(std::move(entry));
        for (std::size_t j = 0; j <= i; ++j) {
            EXPECT_EQ(stack[j].text, texts[j]) << i << " " << j;
            EXPECT_EQ(stack[j].caret_utf16, j);
        }
    }
    std::size_t seen = 0;
    for (const RichUndoEntry& entry : stack)
        EXPECT_EQ(entry.text, texts[seen++]);
    EXPECT_EQ(seen, texts.size());
    // The newest text is whole; the rest are the changes between neighbours (the last one
    // replaced everything, so its change holds the newest text once more).
    EXPECT_LT(stack.text_bytes(), 2 * 10003u + 200u);
    for (std::size_t i = texts.size(); i-- > 0;) {
        ASSERT_EQ(stack.back().text, texts[i]);
        const RichUndoEntry taken = stack.take_back();
        EXPECT_EQ(taken.text, texts[i]);
        EXPECT_EQ(taken.caret_utf16, i);
    }
    EXPECT_TRUE(stack.empty());
}

}  // namespace
}  // namespace qm::rich
