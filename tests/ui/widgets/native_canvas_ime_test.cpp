// The text canvas and the input method: compositions sent as the platform's input-method events
// to the window (one undo step and one Edited per composition, the input method's selection
// inside the marked text, a composition over a selection, cancels on plain and rich canvases,
// surrogate pairs), read-only canvases, and the caret and hit-test geometry on hand-built
// layouts.

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/native_canvas_test_host.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/widgets/native_canvas.h"
#include "ui/widgets/native_canvas_edit.h"
#include "ui/widgets/native_canvas_ime.h"
#include "uikit/app.h"
#include "uikit/detail/qt_window.h"
#include "uikit/text_system.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::App;
using uikit::Context;
using widgets_test::CanvasMode;

// Drives a canvas in a window with Qt events and reads back its edit state and the events its
// owner hears, then checks caret and hit-test arithmetic on layouts filled in by hand. An input
// method test opens a canvas in one mode, sets text and selection with setup, and then sends
// preedits followed by a commit or a cancel. Each helper redraws before it returns, so a test
// reads the state after a full frame. Canvas offsets are UTF-8 bytes while Qt and the input
// handler count UTF-16 units, and many expected numbers check that conversion. The geometry tests
// need no window.
class NativeCanvasImeTest : public widgets_test::NativeCanvasWindowTest {
protected:
    NativeCanvasImeTest() : NativeCanvasWindowTest({.draw_after_setup = true}) {}

    void SetUp() override {
        // The clock stands still at one hour past its epoch, so whatever measures time through the
        // app sees none pass between two events, however slowly the test runs.
        app_.set_clock([] { return std::chrono::steady_clock::time_point(std::chrono::hours(1)); });
    }
    // A preedit with the input method's cursor at UTF-16 offset `cursor` of it.
    void preedit(std::string_view text, int cursor) {
        // The size is passed because a string_view need not end in a null. After the conversion
        // the cursor counts QString units: kNiHao is six bytes but two units, so its cursor runs
        // from 0 to 2.
        const QString q = QString::fromUtf8(text.data(), qsizetype(text.size()));
        // For a Cursor attribute the length only says whether the caret shows: 1 keeps it visible
        // and 0 would hide it.
        QList<QInputMethodEvent::Attribute> attributes{
            QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, 1, QVariant())};
        QInputMethodEvent event(q, attributes);
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack.
        QCoreApplication::sendEvent(&window().qt_window(), &event);
        window().draw(app_);
    }
    void commit(std::string_view text) {
        // The preedit part stays empty, so this one event both ends a running composition and
        // delivers its final text.
        QInputMethodEvent event;
        event.setCommitString(QString::fromUtf8(text.data(), qsizetype(text.size())));
        QCoreApplication::sendEvent(&window().qt_window(), &event);
        window().draw(app_);
    }
    void cancel() {
        // An empty preedit with no commit string is how Qt reports a composition that ended
        // without a result.
        QInputMethodEvent event(QString(), {});
        QCoreApplication::sendEvent(&window().qt_window(), &event);
        window().draw(app_);
    }
};

// The Edited event told for a text put over start..end.
constexpr auto& ime_edited = widgets_test::edited_event;

// U+4F60 U+597D, three bytes each.
constexpr std::string_view kNiHao = "\xE4\xBD\xA0\xE5\xA5\xBD";

TEST_F(NativeCanvasImeTest, ACommittedCompositionIsOneEditAndOneUndoStep) {
    open(CanvasMode::Multiline);
    setup("ab", {1, 1});
    // Each preedit replaces the marked text of the one before it and does not add to it. After the
    // third, the five bytes of "nihao" stand at 1..6.
    preedit("n", 1);
    preedit("ni", 2);
    preedit("nihao", 5);
    EXPECT_EQ(canvas().edit.text, "anihaob");
    EXPECT_EQ(canvas().edit.marked_range, (std::optional<ByteRange>(ByteRange{1, 6})));
    EXPECT_TRUE(events().empty());  // the owner hears nothing while it runs
    commit(kNiHao);
    EXPECT_EQ(canvas().edit.text, "a" + std::string(kNiHao) + "b");
    EXPECT_FALSE(canvas().composition);
    EXPECT_FALSE(canvas().edit.marked_range);
    // The commit swaps the five marked bytes for the six of kNiHao, so the caret lands at 1 + 6 =
    // 7.
    EXPECT_EQ(canvas().edit.selected_range, (ByteRange{7, 7}));
    // The reported range 1..1 belongs to the text from before the composition, not to the marked
    // range 1..6. An owner that still holds "ab" can apply the event to it directly.
    EXPECT_EQ(events(), (std::vector{ime_edited(std::string(kNiHao), 1, 1)}));
    // ASSERT leaves the test here if there is no history; the next line would otherwise
    // dereference an empty one.
    ASSERT_TRUE(canvas().history);
    EXPECT_EQ(canvas().history->undo_stack.size(), 1u);
    press("ctrl-z");
    // Undo goes back past all the preedits to the text and caret from before the first; "anihaob"
    // is never a step of its own.
    EXPECT_EQ(canvas().edit.text, "ab");
    EXPECT_EQ(canvas().edit.selected_range, (ByteRange{1, 1}));
}

TEST_F(NativeCanvasImeTest, TypedCharactersReplaceTheSelectionAsOneTypingStep) {
    open(CanvasMode::Multiline);
    setup("a-b", {1, 2});
    // Both events carry Key_X and differ only in their text, so the "y" in the result shows that
    // the canvas inserts the event's text and not the key code.
    for (const char* typed : {"x", "y"}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QString::fromUtf8(typed));
        QCoreApplication::sendEvent(&window().qt_window(), &key);
        window().draw(app_);
    }
    EXPECT_EQ(canvas().edit.text, "axyb");
    // The owner gets one event per key, while the history below joins both keys into one step. The
    // first replaces the "-" at 1..2; the second is an insertion at 2, where the caret stands
    // after "x".
    EXPECT_EQ(events(), (std::vector{ime_edited("x", 1, 2), ime_edited("y", 2, 2)}));
    EXPECT_EQ(canvas().history->undo_stack.size(), 1u);
    press("ctrl-z");
    EXPECT_EQ(canvas().edit.text, "a-b");
    // Undoing the joined step also brings back the selection that the first key replaced.
    EXPECT_EQ(canvas().edit.selected_range, (ByteRange{1, 2}));
}

TEST_F(NativeCanvasImeTest, TheSelectionInsideTheMarkedTextFollowsTheInputMethod) {
    open(CanvasMode::Rich);
    setup("ab", {2, 2});
    preedit("nihao", 2);
    // The marked text starts at byte 2 and its letters are one byte each, so cursor 2 gives 2 + 2
    // = 4.
    EXPECT_EQ(canvas().edit.selected_range, (ByteRange{4, 4}));
    preedit(kNiHao, 1);  // UTF-16 offset 1 is byte 3 of the marked text
    // One UTF-16 unit into kNiHao is past a three-byte character: 2 + 3 = 5. The marked range
    // covers all six bytes, 2..8.
    EXPECT_EQ(canvas().edit.selected_range, (ByteRange{5, 5}));
    EXPECT_EQ(canvas().edit.marked_range, (std::optional<ByteRange>(ByteRange{2, 8})));
    // No selection change is told during a composition.
    EXPECT_TRUE(events().empty());
    // U+1F600 is two UTF-16 units and four bytes: after it is byte 4 of the marked text.
    preedit("\xF0\x9F\x98\x80x", 2);
    EXPECT_EQ(canvas().edit.selected_range, (ByteRange{6, 6}));
    // Four bytes of emoji and one of "x" make five, so the range ends at 7 and the caret before
    // the "x" is at 2 + 4 = 6.
    EXPECT_EQ(canvas().edit.marked_range, (std::optional<ByteRange>(ByteRange{2, 7})));
    commit("\xF0\x9F\x98\x80x");
    EXPECT_EQ(canvas().edit.text, "ab\xF0\x9F\x98\x80x");
    // The owner hears of the composition once, when it ends.
    EXPECT_EQ(events(), (std::vector{ime_edited("\xF0\x9F\x98\x80x", 2, 2)}));
}

TEST_F(NativeCanvasImeTest, ACompositionOverASelectionReportsTheSelectedRange) {
    open(CanvasMode::Multiline);
    setup("abcd", {1, 3});
    preedit("x", 1);
    // The first preedit already takes the selected "bc" out of the canvas text, before anything is
    // committed.
    EXPECT_EQ(canvas().edit.text, "axd");
    commit("X");
    EXPECT_EQ(canvas().edit.text, "aXd");
    // By now the marked text covers only 1..2, yet the event names 1..3, the selection before the
    // first preedit. With 1..2 an owner holding "abcd" would keep the "c".
    EXPECT_EQ(events(), (std::vector{ime_edited("X", 1, 3)}));
    press("ctrl-z");
    EXPECT_EQ(canvas().edit.text, "abcd");
    EXPECT_EQ(canvas().edit.selected_range, (ByteRange{1, 3}));
}

TEST_F(NativeCanvasImeTest, ACancelledCompositionLeavesThePlainTextAsItWas) {
    open(CanvasMode::Multiline);
    setup("ab", {1, 1});
    preedit("ni", 2);
    cancel();
    EXPECT_EQ(canvas().edit.text, "ab");
    EXPECT_FALSE(canvas().composition);
    EXPECT_FALSE(canvas().edit.marked_range);
    // The text ends as it began, so a plain canvas tells nothing and leaves no empty step for
    // ctrl-z to stop at.
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(canvas().history->undo_stack.size(), 0u);
    // The canvas is no longer composing: Backspace works again.
    press("backspace");
    // Backspace removes the "a", which shows that the caret is back at 1 and not at the end of the
    // dropped "ni".
    EXPECT_EQ(canvas().edit.text, "b");
}

TEST_F(NativeCanvasImeTest, ACancelledCompositionStillTellsARichCanvasOwner) {
    open(CanvasMode::Rich);
    setup("ab", {1, 1});
    preedit("ni", 2);
    cancel();
    EXPECT_EQ(canvas().edit.text, "ab");
    EXPECT_FALSE(canvas().composition);
    // Empty text over the empty range 1..1 changes no bytes, but it tells the owner that the
    // composition is over. The plain canvas in the test above sends nothing in the same case.
    EXPECT_EQ(events(), (std::vector{ime_edited("", 1, 1)}));
}

TEST_F(NativeCanvasImeTest, ACompositionCarriesTheNodesThroughOnceWhenItEnds) {
    open(CanvasMode::Rich);
    // "a" [object] "b", the span over "b".
    setup(
        "a\xEF\xBF\xBC"
        "b",
        {4, 4});
    // The object covers the three bytes of its U+FFFC placeholder, 1..4. The caret at 4 is thus
    // both the object's end and the span's start, the position where it matters which node takes
    // in new text.
    edit([](NativeCanvas& c, Context<NativeCanvas>&) {
        c.objects = {CanvasObject{.label = "[img]", .start = 1, .end = 4}};
        c.spans = {CanvasSpan{.start = 4, .end = 5}};
    });
    preedit("xy", 2);
    // The nodes keep the positions from before the composition while it runs.
    EXPECT_EQ(canvas().spans[0].start, 4u);
    commit("XY");
    EXPECT_EQ(canvas().edit.text, "a\xEF\xBF\xBCXYb");
    // The object ends where the insertion happens, so it neither moves nor grows.
    EXPECT_EQ(canvas().objects[0].start, 1u);
    // The span began where the composition was typed: it takes the composed text in.
    EXPECT_EQ(canvas().spans[0].start, 4u);
    // The end moves by the two committed bytes, 5 + 2 = 7. A shift for the preedit as well as for
    // the commit would give 9.
    EXPECT_EQ(canvas().spans[0].end, 7u);
}

TEST_F(NativeCanvasImeTest, UTF16RangesThatSplitASurrogatePairAreClampedToTheCodePoint) {
    open(CanvasMode::Multiline);
    // U+1F600 is four bytes and two UTF-16 units: a = 0, the emoji = 1..3, b = 3.
    const std::string text =
        "a\xF0\x9F\x98\x80"
        "b";
    setup(text, {0, 0});
    // Calling the handler directly lets the test ask for UTF-16 ranges of its own choice, such as
    // half a pair. It is built from a weak handle to the canvas.
    auto handler = make_native_canvas_input_handler(entity().downgrade());
    std::optional<uikit::Utf16Range> adjusted;
    // Unit 2 lies between the two halves of the emoji, and half a pair has no UTF-8 form. The
    // start moves back to 1, and adjusted reports the range that the returned text really covers.
    const std::optional<std::string> got =
        handler->text_for_range({2, 3}, adjusted, window(), app_);
    EXPECT_EQ(got, std::optional<std::string>("\xF0\x9F\x98\x80"));
    EXPECT_EQ(adjusted, (std::optional<uikit::Utf16Range>(uikit::Utf16Range{1, 3})));
    // A replacement of half the pair replaces all of it.
    handler->replace_text_in_range(uikit::Utf16Range{1, 2}, "x", window(), app_);
    // Here the end is what splits the pair: 1..2 widens to 1..3, so all four bytes go and no
    // broken UTF-8 stays behind.
    EXPECT_EQ(canvas().edit.text, "axb");
    // The selection is reported in UTF-16 units.
    setup(text, {5, 5});
    // Byte 5 is after "a" (one byte, one unit) and the emoji (four bytes, two units), which makes
    // unit 3.
    EXPECT_EQ(handler->selected_text_range(window(), app_),
              (std::optional<uikit::Utf16Selection>(uikit::Utf16Selection{{3, 3}, false})));
    // Without a range the text goes in at the caret, unit 3. kNiHao adds one unit per character,
    // so the marked range is 3..5 in units although it spans six bytes.
    handler->replace_and_mark_text_in_range(std::nullopt, kNiHao, uikit::Utf16Range{1, 1}, window(),
                                            app_);
    EXPECT_EQ(handler->marked_text_range(window(), app_),
              (std::optional<uikit::Utf16Range>(uikit::Utf16Range{3, 5})));
}

TEST_F(NativeCanvasImeTest, AReadOnlyCanvasIgnoresTheInputMethodButEndsItsComposition) {
    open(CanvasMode::Multiline);
    setup("ab", {1, 1});
    preedit("ni", 2);
    // The flag is set only after the composition has begun, because a canvas that was read-only
    // from the start would have no marked text to end.
    edit([](NativeCanvas& c, Context<NativeCanvas>&) { c.edit.read_only = true; });
    preedit("nihao", 5);
    // The second preedit is dropped whole: the "ni" from before the flag stays, neither replaced
    // nor removed.
    EXPECT_EQ(canvas().edit.text, "anib");
    auto handler = make_native_canvas_input_handler(entity().downgrade());
    // Ending a composition changes no text, so it works on a read-only canvas too: "ni" stays and
    // merely stops being marked.
    handler->unmark_text(window(), app_);
    EXPECT_FALSE(canvas().composition);
    EXPECT_EQ(canvas().edit.text, "anib");
    // The "ni" went in while the canvas could still be edited, so the owner must hear of it or its
    // copy would stay at "ab".
    EXPECT_EQ(events(), (std::vector{ime_edited("ni", 1, 1)}));
}

TEST_F(NativeCanvasImeTest, AReleasedCanvasAnswersNothing) {
    // Declared outside the block so that the handler outlives the canvas it was made for.
    auto handler = std::shared_ptr<uikit::InputHandler>();
    {
        // A separate App, destroyed with its canvas at the end of the block. The handler holds
        // only a weak handle, which does not keep the canvas alive.
        App app;
        const DesignTokens tokens = widgets_test::document_tokens();
        auto c = app.make<NativeCanvas>([&](Context<NativeCanvas>& cx) {
            return create_plain_text_canvas(tokens, false, false, cx);
        });
        handler = make_native_canvas_input_handler(c.downgrade());
    }
    // This canvas is opened only to have a window to pass in; the handler still refers to the
    // released one.
    open(CanvasMode::Multiline);
    EXPECT_FALSE(handler->selected_text_range(window(), app_));
    EXPECT_FALSE(handler->marked_text_range(window(), app_));
}

// ----- Geometry on hand-built layouts

class NativeCanvasGeometryTest : public ::testing::Test {
protected:
    uikit::ShapedLine shape(std::string_view text) {
        // One run covers the whole text. Font and size 14 match those given to the layout items,
        // so widths measured here can be compared with the canvas's results.
        const uikit::TextRun run{text.size(), uikit::Font{"DejaVu Sans"}};
        return app_.text_system().shape_line(text, 14, std::span(&run, 1));
    }
    // Two lines 20 px high: "ab" at x 10 then an object box 30 px wide; then "cd" at x 0.
    // Text "ab" [object] "\n" "cd": bytes 0..2, 2..5, 6..8.
    CanvasLayout two_lines() {
        CanvasLayout layout;
        const uikit::ShapedLine ab = shape("ab");
        const uikit::ShapedLine cd = shape("cd");
        // Measured rather than written as a number, since the width depends on the font in use.
        // The tests build their expected x values from it.
        ab_width_ = ab.width();
        // Both text items share this run for its font; its length is 0, as the byte range is given
        // by each item's start and end.
        const auto run =
            std::make_shared<const uikit::TextRun>(uikit::TextRun{0, uikit::Font{"DejaVu Sans"}});
        // The items are given only a total width, so a position inside one, such as between "a"
        // and "b", has to be measured through the shaper.
        layout.shaper = app_.text_system().line_shaper();
        layout.items.push_back(LayoutTextItem{.run = run,
                                              .font_size = 14,
                                              .ascent = ab.ascent(),
                                              .descent = ab.descent(),
                                              .start = 0,
                                              .end = 2,
                                              .x = 10,
                                              .y = 0,
                                              .width = ab.width(),
                                              .height = 20,
                                              .box_height = 20});
        layout.items.push_back(LayoutObjectItem{.start = 2,
                                                .end = 5,
                                                .x = 10 + ab.width(),
                                                .y = 0,
                                                .width = 30,
                                                .height = 20,
                                                .object_index = 0});
        // Starts at 6 because the newline at byte 5 belongs to no item.
        layout.items.push_back(LayoutTextItem{.run = run,
                                              .font_size = 14,
                                              .ascent = cd.ascent(),
                                              .descent = cd.descent(),
                                              .start = 6,
                                              .end = 8,
                                              .x = 0,
                                              .y = 20,
                                              .width = cd.width(),
                                              .height = 20,
                                              .box_height = 20});
        // items_start and items_end are a half-open index range into layout.items: 0..2 here, 2..3
        // for the second line. The width includes the 10 px indent, so it is the x of the line's
        // right edge.
        layout.lines.push_back(LayoutLine{.start = 0,
                                          .end = 5,
                                          .items_start = 0,
                                          .items_end = 2,
                                          .top = 0,
                                          .height = 20,
                                          .x = 10,
                                          .width = 10 + ab.width() + 30});
        layout.lines.push_back(LayoutLine{.start = 6,
                                          .end = 8,
                                          .items_start = 2,
                                          .items_end = 3,
                                          .top = 20,
                                          .height = 20,
                                          .x = 0,
                                          .width = cd.width()});
        layout.height = 40;
        return layout;
    }

    // The text of two_lines().
    static constexpr std::string_view kText = "ab\xEF\xBF\xBC\ncd";

    App app_;
    // Stays 0 until two_lines() runs, so a test must build the layout before it uses this in an
    // expected value.
    float ab_width_ = 0;
};

TEST_F(NativeCanvasGeometryTest, TheCaretPointOfAnOffset) {
    const CanvasLayout layout = two_lines();
    const LayoutLine& first = layout.lines[0];
    const float a_width = shape("a").width();
    struct Row {
        const char* name;
        std::size_t offset;
        float x;
    };
    const Row rows[] = {
        {"line start", 0, 10},
        {"inside the text", 1, 10 + a_width},
        {"before the object", 2, 10 + ab_width_},
        {"after the object", 5, 10 + ab_width_ + 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The caller names the line as well as the offset. The caret takes the line's top and full
        // height, 0 and 20, not the height of the glyphs.
        const CanvasCaretPoint p = canvas_caret_point(layout, kText, row.offset, first);
        EXPECT_NEAR(p.x, row.x, 0.01);
        EXPECT_EQ(p.top, 0);
        EXPECT_EQ(p.height, 20);
    }
    // Offset 8 is the end of the text. The second line starts at x 0, so the caret's x equals the
    // line's width.
    const CanvasCaretPoint second = canvas_caret_point(layout, kText, 8, layout.lines[1]);
    EXPECT_NEAR(second.x, layout.lines[1].width, 0.01);
    EXPECT_EQ(second.top, 20);
    // A line without items: its x at its start.
    CanvasLayout empty;
    empty.lines.push_back(LayoutLine{.start = 3, .end = 3, .top = 40, .height = 20, .x = 24});
    EXPECT_EQ(canvas_caret_point(empty, kText, 3, empty.lines[0]), (CanvasCaretPoint{24, 40, 20}));
}

TEST_F(NativeCanvasGeometryTest, TheOffsetNearestToAPoint) {
    const CanvasLayout layout = two_lines();
    // The object's left edge. It is 30 px wide, so its halves meet at object_x + 15, and the rows
    // at + 10 and + 20 fall on either side.
    const float object_x = 10 + ab_width_;
    struct Row {
        const char* name;
        float x;
        float y;
        std::size_t offset;
    };
    const Row rows[] = {
        {"left of the first line", 0, 5, 0},
        {"the left half of an object gives its start", object_x + 10, 5, 2},
        {"the right half of an object gives its end", object_x + 20, 5, 5},
        {"right of the first line: its end", object_x + 200, 5, 5},
        {"the first letter's left edge", 10.5f, 5, 0},
        {"the last letter's right edge", object_x - 0.5f, 5, 2},
        {"above the first line: the first line", 0, -50, 0},
        {"below the last line: the last line", 500, 300, 8},
        {"the second line's start", 0, 25, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(canvas_offset_for_point(layout, kText, row.x, row.y), row.offset);
    }
    // With no lines at all, any point gives offset 0.
    EXPECT_EQ(canvas_offset_for_point(CanvasLayout{}, kText, 5, 5), 0u);
    CanvasLayout no_items;
    no_items.lines.push_back(LayoutLine{.start = 4, .end = 4, .top = 0, .height = 20});
    // A line without items gives its own start, 4, however far to the right the point is.
    EXPECT_EQ(canvas_offset_for_point(no_items, kText, 50, 5), 4u);
}

TEST_F(NativeCanvasGeometryTest, WindowPointsNeedALayoutAndBounds) {
    const DesignTokens tokens = widgets_test::document_tokens();
    auto c = app_.make<NativeCanvas>(
        [&](Context<NativeCanvas>& cx) { return create_native_canvas(tokens, false, cx); });
    const CanvasLayout layout = two_lines();
    const float object_x = 10 + ab_width_;
    // State is set by hand inside update, with no window or drawing, so that each stage can be
    // checked: nothing, a layout only, then layout and bounds.
    c.update(app_, [&](NativeCanvas& nc, Context<NativeCanvas>&) {
        nc.edit.text = std::string("ab\xEF\xBF\xBC\ncd");
        nc.objects = {CanvasObject{.label = "[img]", .start = 2, .end = 5}};
        // Before the first layout the two functions differ: the offset falls back to 0, while the
        // character index gives no value.
        EXPECT_EQ(canvas_offset_for_window_point(nc, 100, 100), 0u);
        EXPECT_FALSE(canvas_character_index_for_point(nc, {100, 100}));
        nc.layout = layout;
        // A layout alone is not enough, since a window point cannot be turned into a canvas point
        // without the bounds.
        EXPECT_EQ(canvas_offset_for_window_point(nc, 100, 100), 0u);
        // The canvas at (100, 50), scrolled down by 20: the second line is at the top.
        nc.bounds = uikit::Bounds{{100, 50}, {200, 100}};
        nc.scroll_y = 20;
        // y is 55 - 50 + 20 = 25, inside the second line's 20..40, and x is far past its end,
        // which gives 8. Without the scroll, y would be 5, on the first line.
        EXPECT_EQ(canvas_offset_for_window_point(nc, 100 + 500, 55), 8u);
        nc.scroll_y = 0;
        // y is now 5, on the first line, and x is 25 px into the object, past its middle, so its
        // end at byte 5 is returned. In UTF-16 that is 3: "a", "b" and the object.
        EXPECT_EQ(canvas_offset_for_window_point(nc, 100 + object_x + 25, 55), 5u);
        // In UTF-16 units: the object is one unit.
        EXPECT_EQ(canvas_character_index_for_point(nc, {100 + object_x + 25, 55}),
                  std::optional<std::size_t>(3));
    });
}

}  // namespace
}  // namespace qm::widgets
