// The text canvas's editing: the keys it handles itself by input mode, Backspace and Delete over
// grapheme clusters, objects and block boundaries, Copy with object labels, Cut and Paste, plain
// undo and redo with their limits, and whole texts and states put into a canvas. Keys go through
// the window (key map, focus path, propagation) like a user's.

#include <chrono>
#include <initializer_list>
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
#include "uikit/clipboard.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::Context;
using EditEventKind = NativeCanvasEvent::Kind;
using widgets_test::CanvasMode;

// An object character (U+FFFC).
constexpr std::string_view kEditObj = "\xEF\xBF\xBC";

// Adds to the window fixture a clock the tests move by hand and short readers of the canvas.
// text() and selection() return copies, so a value taken before an edit does not follow the canvas
// afterwards.
class NativeCanvasEditTest : public widgets_test::NativeCanvasWindowTest {
protected:
    // The root counts what reaches it past the canvas.
    NativeCanvasEditTest() : NativeCanvasWindowTest({.count_keys = true}) {}

    // The lambda reads clock_ at each call rather than a stored time, so a later advance() is seen
    // by the app at once.
    void SetUp() override {
        app_.set_clock([this] { return clock_; });
    }

    // Time moves nowhere else, so whether two edits fall into one undo group depends on the test
    // and not on how fast it runs.
    void advance(int milliseconds) { clock_ += std::chrono::milliseconds(milliseconds); }
    std::string text() { return canvas().edit.text; }
    ByteRange selection() { return canvas().edit.selected_range; }
    // A canvas may have no history at all. That counts as depth 0 here, so a 0 does not tell a
    // missing history from an empty stack.
    std::size_t undo_depth() { return canvas().history ? canvas().history->undo_stack.size() : 0; }

    // Edits made with no advance() between them carry the same time. Opening another canvas does
    // not set the clock back.
    std::chrono::steady_clock::time_point clock_{std::chrono::seconds(100)};
};

// The Edited event told for a text put over start..end.
constexpr auto& edit_edited = widgets_test::edited_event;
// Builds an event with nothing set but its kind and the backspace flag; the other fields keep
// their defaults. Expected Edited events, which carry a text and a range, come from edit_edited
// instead.
NativeCanvasEvent edit_signal(EditEventKind kind, bool backspace = false) {
    NativeCanvasEvent e;
    e.kind = kind;
    e.backspace = backspace;
    return e;
}

// A block record over canvas bytes start..end.
CanvasBlock edit_block_of(std::uint8_t kind, std::uint8_t list, std::uint8_t indent,
                          std::size_t start, std::size_t end) {
    HtmlBlock b;
    b.kind = kind;
    // The level follows from the kind: a heading gets level 2, everything else 0, so callers
    // cannot build a paragraph with a heading level.
    b.heading_level = kind == kHtmlBlockHeading ? 2 : 0;
    b.list = list;
    b.indent = indent;
    // The range takes in the line feed that ends the block: for "abc\n" it is 0..4, and a next
    // block would start at 4.
    return CanvasBlock{b, start, end};
}

// ----- Keys the canvas handles itself, by input mode

// The block records of a rich canvas in the key table below (text "abc\n" or "abc\n\n").
enum class KeyBlocks { None, Heading, Paragraph, EmptyListItem };

// Gives ranges that fit the text of the table row using them. EmptyListItem needs "abc\n\n": the
// paragraph takes 0..4 and the item 4..5, which is its line feed alone, so a caret at 4 is in an
// item without content.
std::vector<CanvasBlock> edit_key_blocks(KeyBlocks blocks) {
    switch (blocks) {
        case KeyBlocks::None:
            return {};
        case KeyBlocks::Heading:
            return {edit_block_of(kHtmlBlockHeading, kHtmlListNone, 0, 0, 4)};
        case KeyBlocks::Paragraph:
            return {edit_block_of(kHtmlBlockParagraph, kHtmlListNone, 0, 0, 4)};
        case KeyBlocks::EmptyListItem:
            return {edit_block_of(kHtmlBlockParagraph, kHtmlListNone, 0, 0, 4),
                    edit_block_of(kHtmlBlockListItem, kHtmlListBullet, 0, 4, 5)};
    }
    // Reached just for a value outside the enumerators. The switch has no default, and a function
    // that returns a value must not run off its end.
    return {};
}

// The two overloads keep the events column readable: no argument means the canvas tells nothing,
// one argument means exactly that one event.
std::vector<NativeCanvasEvent> edit_told() {
    return {};
}
std::vector<NativeCanvasEvent> edit_told(NativeCanvasEvent event) {
    return {std::move(event)};
}

// One row is a starting state, a key press and everything that may be seen of it. The rows are
// filled by position, so a new field has to go into each of them at the same place.
struct KeyDownCase {
    const char* name;
    CanvasMode mode;
    const char* text;
    // A byte offset into text, used as both ends of the selection.
    std::size_t caret;
    KeyBlocks blocks;  // a rich canvas with blocks has terminal_newline
    bool read_only;
    const char* keystroke;
    bool held;
    const char* text_after;
    std::vector<NativeCanvasEvent> events;
    // Whether the key itself went on to the root. This is separate from events: Enter at the end
    // of a heading tells the owner through a BlockBoundaryKey event, yet the key stops at the
    // canvas, so the value there is false.
    bool reaches_owner;
};

// Some rows expect the key to reach the root and later ones expect it not to, so each row relies
// on open() to start with no events and a key count of zero.
TEST_F(NativeCanvasEditTest, KeysTheCanvasHandlesByInputMode) {
    using M = CanvasMode;
    using B = KeyBlocks;
    const NativeCanvasEvent submitted = edit_signal(EditEventKind::Submitted);
    const NativeCanvasEvent cancelled = edit_signal(EditEventKind::Cancelled);
    // The flag tells the owner which key met the boundary: false for Enter here, true for
    // Backspace in the list item test below.
    const NativeCanvasEvent enter_boundary = edit_signal(EditEventKind::BlockBoundaryKey, false);
    // The rich Enter rows differ in one thing at a time. In "abc\n" with a heading over 0..4,
    // caret 3 stands right before the line feed and is the end, while caret 1 is inside and gives
    // "a\nbc\n". A paragraph with the same caret 3 types a line feed, so the block kind decides
    // too.
    const KeyDownCase cases[] = {
        // name, mode, text, caret, blocks, read-only, key, held, text after, events, past
        {"multiline: enter types a line feed", M::Multiline, "ab", 2, B::None, false, "enter",
         false, "ab\n", edit_told(edit_edited("\n", 2, 2)), false},
        {"multiline: held enter types nothing", M::Multiline, "ab", 2, B::None, false, "enter",
         true, "ab", edit_told(), false},
        {"multiline: shift-enter goes on", M::Multiline, "ab", 2, B::None, false, "shift-enter",
         false, "ab", edit_told(), true},
        {"multiline: enter when read-only does nothing", M::Multiline, "ab", 2, B::None, true,
         "enter", false, "ab", edit_told(), false},
        {"multiline: tab types a tab", M::Multiline, "ab", 1, B::None, false, "tab", false, "a\tb",
         edit_told(edit_edited("\t", 1, 1)), false},
        {"multiline: escape cancels", M::Multiline, "ab", 0, B::None, false, "escape", false, "ab",
         edit_told(cancelled), false},
        {"multiline: escape cancels when read-only", M::Multiline, "ab", 0, B::None, true, "escape",
         false, "ab", edit_told(cancelled), false},
        {"multiline: ctrl-s submits when read-only", M::Multiline, "ab", 0, B::None, true, "ctrl-s",
         false, "ab", edit_told(submitted), false},
        {"multiline: held ctrl-s does nothing", M::Multiline, "ab", 0, B::None, false, "ctrl-s",
         true, "ab", edit_told(), false},
        {"single-line: enter submits and inserts nothing", M::SingleLine, "ab", 2, B::None, false,
         "enter", false, "ab", edit_told(submitted), false},
        {"single-line: tab goes on", M::SingleLine, "ab", 2, B::None, false, "tab", false, "ab",
         edit_told(), true},
        {"single-line: ctrl-z with nothing to undo stays", M::SingleLine, "ab", 2, B::None, false,
         "ctrl-z", false, "ab", edit_told(), false},
        {"rich: tab goes to the owner", M::Rich, "abc\n", 1, B::Paragraph, false, "tab", false,
         "abc\n", edit_told(), true},
        {"rich: shift-tab goes to the owner", M::Rich, "abc\n", 1, B::Paragraph, false, "shift-tab",
         false, "abc\n", edit_told(), true},
        {"rich: held tab stays", M::Rich, "abc\n", 1, B::Paragraph, false, "tab", true, "abc\n",
         edit_told(), false},
        {"rich: ctrl-z goes to the owner", M::Rich, "abc\n", 1, B::Paragraph, false, "ctrl-z",
         false, "abc\n", edit_told(), true},
        {"rich: enter at the end of a heading goes to the owner", M::Rich, "abc\n", 3, B::Heading,
         false, "enter", false, "abc\n", edit_told(enter_boundary), false},
        {"rich: enter inside a heading types a line feed", M::Rich, "abc\n", 1, B::Heading, false,
         "enter", false, "a\nbc\n", edit_told(edit_edited("\n", 1, 1)), false},
        {"rich: enter at the end of a paragraph types a line feed", M::Rich, "abc\n", 3,
         B::Paragraph, false, "enter", false, "abc\n\n", edit_told(edit_edited("\n", 3, 3)), false},
        {"rich: enter in an empty list item goes to the owner", M::Rich, "abc\n\n", 4,
         B::EmptyListItem, false, "enter", false, "abc\n\n", edit_told(enter_boundary), false},
    };
    for (const KeyDownCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.mode);
        setup(c.text, {c.caret, c.caret});
        // Done after setup(), because the block ranges are offsets into the text that setup() puts
        // in. Read-only is set here as well, once the starting text is in place.
        edit([&](NativeCanvas& nc, Context<NativeCanvas>&) {
            nc.blocks = edit_key_blocks(c.blocks);
            nc.terminal_newline = !nc.blocks.empty();
            nc.edit.read_only = c.read_only;
        });
        press(c.keystroke, c.held);
        EXPECT_EQ(text(), c.text_after);
        EXPECT_EQ(events(), c.events);
        // The root keeps a count; comparing it with zero turns it into the yes or no that the row
        // states.
        EXPECT_EQ(host().keys_past_canvas > 0, c.reaches_owner);
    }
}

// Includes keys that act even on a read-only canvas, such as Escape and ctrl-s. During a
// composition they must neither change the text, nor tell an event, nor go on to the root.
TEST_F(NativeCanvasEditTest, KeysWaitWhileACompositionRuns) {
    open(CanvasMode::Multiline);
    setup("ab", {2, 2});
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        // With no range given, the marked text goes in at the caret: "ni" at 2 turns "ab" into
        // "abni".
        replace_and_mark_canvas_text(c, std::nullopt, "ni", std::nullopt, cx);
    });
    // All keys are pressed into the same composition, so each of them must leave it running for
    // the next one to be tested.
    for (std::string_view key : {"enter", "tab", "escape", "ctrl-s", "ctrl-z", "backspace",
                                 "delete", "ctrl-x", "ctrl-v"}) {
        SCOPED_TRACE(key);
        press(key);
        EXPECT_EQ(text(), "abni");
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(host().keys_past_canvas, 0);
    }
}

// ----- Backspace and Delete

// Objects (3 bytes each) starting at the given offsets.
std::vector<ByteRange> edit_objects_at(std::initializer_list<std::size_t> starts) {
    std::vector<ByteRange> out;
    // U+FFFC takes three bytes in UTF-8, so the starts {1, 5} give the ranges 1..4 and 5..8.
    for (std::size_t start : starts)
        out.push_back({start, start + 3});
    return out;
}

// Equal selection offsets mean a caret. The objects are listed before and after the key, since an
// edit has to drop the ones it deletes and shift the ones behind it.
struct DeletionCase {
    const char* name;
    CanvasMode mode;
    std::string text;
    std::size_t selection_start;
    std::size_t selection_end;
    std::vector<ByteRange> objects;
    const char* keystroke;
    std::string text_after;
    std::vector<NativeCanvasEvent> events;
    std::vector<ByteRange> objects_after;
};

TEST_F(NativeCanvasEditTest, BackspaceAndDeleteTakeGraphemesAndWholeObjects) {
    using M = CanvasMode;
    const std::string obj(kEditObj);
    // One byte for the letter and two for the accent. In accent + "x" the caret at 3 is thus right
    // after the grapheme, and Backspace takes 0..3 in one go.
    const std::string accent = "e\xCC\x81";  // e + combining acute accent: one grapheme
    const std::vector<ByteRange> none;
    // Shifting, worked through: in "a" + obj + "b" + obj the objects lie at 1..4 and 5..8.
    // Deleting 1..4 removes three bytes, so the second moves from 5 to 2. On an empty canvas the
    // modes differ: a plain one stays silent, a rich one still tells an Edited event with empty
    // text over 0..0.
    const DeletionCase cases[] = {
        // name, mode, text, selection, objects, key, text after, events, objects after
        {"plain: backspace on an empty canvas tells nothing", M::Multiline, "", 0, 0, none,
         "backspace", "", edit_told(), none},
        {"plain: delete on an empty canvas tells nothing", M::Multiline, "", 0, 0, none, "delete",
         "", edit_told(), none},
        {"rich: backspace on an empty canvas tells an empty edit", M::Rich, "", 0, 0, none,
         "backspace", "", edit_told(edit_edited("", 0, 0)), none},
        {"rich: delete on an empty canvas tells an empty edit", M::Rich, "", 0, 0, none, "delete",
         "", edit_told(edit_edited("", 0, 0)), none},
        {"backspace takes a letter with its accent", M::Multiline, accent + "x", 3, 3, none,
         "backspace", "x", edit_told(edit_edited("", 0, 3)), none},
        {"delete takes a letter with its accent", M::Multiline, "x" + accent, 1, 1, none, "delete",
         "x", edit_told(edit_edited("", 1, 4)), none},
        {"backspace takes the selection", M::Multiline, "abcd", 1, 3, none, "backspace", "ad",
         edit_told(edit_edited("", 1, 3)), none},
        {"backspace after an object takes the whole object", M::Rich, "a" + obj + "b", 4, 4,
         edit_objects_at({1}), "backspace", "ab", edit_told(edit_edited("", 1, 4)), none},
        {"delete before an object takes the whole object", M::Rich, "a" + obj + "b", 1, 1,
         edit_objects_at({1}), "delete", "ab", edit_told(edit_edited("", 1, 4)), none},
        {"deleting an object moves the objects after it back", M::Rich, "a" + obj + "b" + obj, 1, 4,
         edit_objects_at({1, 5}), "delete", "ab" + obj, edit_told(edit_edited("", 1, 4)),
         edit_objects_at({2})},
        {"deleting a letter before an object moves it back", M::Rich, "ab" + obj, 0, 0,
         edit_objects_at({2}), "delete", "b" + obj, edit_told(edit_edited("", 0, 1)),
         edit_objects_at({1})},
    };
    for (const DeletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.mode);
        setup(c.text, {c.selection_start, c.selection_end});
        // The ranges must match the object characters already in the text, so the records are
        // added after setup().
        edit([&](NativeCanvas& nc, Context<NativeCanvas>&) {
            for (const ByteRange& o : c.objects)
                nc.objects.push_back(
                    CanvasObject{.label = "[img]", .start = o.start, .end = o.end});
        });
        press(c.keystroke);
        EXPECT_EQ(text(), c.text_after);
        EXPECT_EQ(events(), c.events);
        // Compares ranges alone, as the rows state nothing else about the objects that remain.
        std::vector<ByteRange> objects;
        for (const CanvasObject& o : canvas().objects)
            objects.push_back({o.start, o.end});
        EXPECT_EQ(objects, c.objects_after);
    }
}

// The owner gets Backspace when the caret is at the very start of a block that is a list item or
// has an indent. The rows take away one condition at a time: no list and no indent, a caret one
// byte further in, or Delete in place of Backspace.
TEST_F(NativeCanvasEditTest, BackspaceAtTheStartOfAListItemOrIndentedBlockGoesToTheOwner) {
    struct Row {
        const char* name;
        CanvasBlock second;
        std::size_t caret;
        std::string keystroke;
        bool to_owner;
    };
    // The second block covers "def\n", bytes 4..8, in each row. Caret 4 is therefore its start and
    // caret 5 is already inside.
    const Row rows[] = {
        {"list item", edit_block_of(kHtmlBlockListItem, kHtmlListBullet, 0, 4, 8), 4, "backspace",
         true},
        {"indented paragraph", edit_block_of(kHtmlBlockParagraph, kHtmlListNone, 1, 4, 8), 4,
         "backspace", true},
        {"plain paragraph", edit_block_of(kHtmlBlockParagraph, kHtmlListNone, 0, 4, 8), 4,
         "backspace", false},
        {"inside the list item", edit_block_of(kHtmlBlockListItem, kHtmlListBullet, 0, 4, 8), 5,
         "backspace", false},
        {"delete never goes to the owner",
         edit_block_of(kHtmlBlockListItem, kHtmlListBullet, 0, 4, 8), 4, "delete", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(CanvasMode::Rich);
        setup("abc\ndef\n", {row.caret, row.caret});
        // The first block is always a plain paragraph over "abc\n", so what happens depends on the
        // second block.
        edit([&](NativeCanvas& c, Context<NativeCanvas>&) {
            c.terminal_newline = true;
            c.blocks = {edit_block_of(kHtmlBlockParagraph, kHtmlListNone, 0, 0, 4), row.second};
        });
        press(row.keystroke);
        if (row.to_owner) {
            EXPECT_EQ(text(), "abc\ndef\n");
            EXPECT_EQ(events(), (std::vector{edit_signal(EditEventKind::BlockBoundaryKey, true)}));
        } else {
            // A loose check: the text has to change and one Edited event has to be told, but the
            // exact result is not stated here.
            EXPECT_NE(text(), "abc\ndef\n");
            // The size is asserted, not just expected, because the next line reads the first event
            // and must not run on an empty list.
            ASSERT_EQ(events().size(), 1u);
            EXPECT_EQ(events()[0].kind, EditEventKind::Edited);
        }
    }
}

TEST_F(NativeCanvasEditTest, EditsOnAReadOnlyCanvasAreIgnored) {
    open(CanvasMode::Multiline);
    setup("abc", {1, 2});
    // Put in before the keys are pressed, so that ctrl-v has something to paste and a copy made by
    // ctrl-x would show as a changed clipboard.
    ASSERT_TRUE(app_.clipboard().write_text("zz").has_value());
    edit([](NativeCanvas& c, Context<NativeCanvas>&) { c.edit.read_only = true; });
    for (std::string_view key : {"backspace", "delete", "ctrl-x", "ctrl-v", "tab", "enter"}) {
        SCOPED_TRACE(key);
        press(key);
        EXPECT_EQ(text(), "abc");
        EXPECT_TRUE(events().empty());
    }
    // On a read-only canvas Cut does not even copy: the selected "b" has not replaced "zz".
    EXPECT_EQ(app_.clipboard().read_text(), std::optional<std::string>("zz"));
    // Copy is no edit.
    press("ctrl-c");
    EXPECT_EQ(app_.clipboard().read_text(), std::optional<std::string>("b"));
}

// ----- Clipboard

TEST_F(NativeCanvasEditTest, CopyPutsEachWholeObjectsLabelInItsPlace) {
    const std::string obj(kEditObj);
    struct Row {
        const char* name;
        ByteRange selection;
        std::string copied;
    };
    // "x" [image] "y" [file] "z"
    const std::string text = "x" + obj + "y" + obj + "z";
    // The text is nine bytes long, with the objects at 1..4 and 5..8. The selection 0..5 covers
    // "x", the first object and "y", and so copies as "x[image]y".
    const Row rows[] = {
        {"everything", {0, text.size()}, "x[image]y[file]z"},
        {"one object", {1, 4}, "[image]"},
        {"text around one object", {0, 5}, "x[image]y"},
        {"no object", {4, 5}, "y"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(CanvasMode::Rich);
        setup(text, row.selection);
        edit([](NativeCanvas& c, Context<NativeCanvas>&) {
            c.objects = {CanvasObject{.label = "[image]", .start = 1, .end = 4},
                         CanvasObject{.label = "[file]", .role = "file", .start = 5, .end = 8}};
        });
        // Written anew for each row, so the copy made by the row before cannot pass for this
        // one's.
        ASSERT_TRUE(app_.clipboard().write_text("before").has_value());
        press("ctrl-c");
        EXPECT_EQ(app_.clipboard().read_text(), std::optional<std::string>(row.copied));
        EXPECT_EQ(canvas().edit.text, text);
        EXPECT_TRUE(events().empty());
    }
}

// Marking "xy" at offset 0 moves the object from 1..4 to 3..6, while its record still says 1..4.
// Copy has to account for those two bytes, or it would look for the label in the wrong place.
TEST_F(NativeCanvasEditTest, CopyWorksWhileComposingAndFindsTheObjectsWhereTheyAreNow) {
    open(CanvasMode::Rich);
    const std::string obj(kEditObj);
    setup("a" + obj + "b", {0, 0});
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        c.objects = {CanvasObject{.label = "[image]", .start = 1, .end = 4}};
        replace_and_mark_canvas_text(c, std::nullopt, "xy", std::nullopt, cx);
        // The object's stored range is still the one from before the composition.
        ASSERT_EQ(c.objects[0].start, 1u);
        // Selects the whole composed text, 0..7: two marked bytes, "a", the three-byte object and
        // "b".
        c.edit.selected_range = {0, c.edit.text.size()};
    });
    ASSERT_TRUE(app_.clipboard().write_text("before").has_value());
    press("ctrl-c");
    EXPECT_EQ(app_.clipboard().read_text(), std::optional<std::string>("xya[image]b"));
}

// An empty selection must not write an empty string over what the user copied earlier. Cut has
// nothing to remove either, so the text stays too.
TEST_F(NativeCanvasEditTest, CopyWithACaretLeavesTheClipboardAlone) {
    open(CanvasMode::Multiline);
    setup("abc", {1, 1});
    ASSERT_TRUE(app_.clipboard().write_text("before").has_value());
    press("ctrl-c");
    press("ctrl-x");
    EXPECT_EQ(app_.clipboard().read_text(), std::optional<std::string>("before"));
    EXPECT_EQ(text(), "abc");
}

TEST_F(NativeCanvasEditTest, CutCopiesAndRemovesTheSelection) {
    open(CanvasMode::Multiline);
    setup("abcd", {1, 3});
    press("ctrl-x");
    EXPECT_EQ(app_.clipboard().read_text(), std::optional<std::string>("bc"));
    EXPECT_EQ(text(), "ad");
    // Cut is told as one replacement of 1..3 by an empty text, just like a deletion.
    EXPECT_EQ(events(), (std::vector{edit_edited("", 1, 3)}));
    press("ctrl-z");
    EXPECT_EQ(text(), "abcd");
    // Undo brings back the selection as it was before the cut, not a caret at the place of the
    // edit.
    EXPECT_EQ(selection(), (ByteRange{1, 3}));
}

TEST_F(NativeCanvasEditTest, PasteIntoASingleLineCanvasFlattensLineBreaks) {
    open(CanvasMode::SingleLine);
    setup("[]", {1, 1});
    ASSERT_TRUE(app_.clipboard().write_text("a\r\nb").has_value());
    press("ctrl-v");
    // CR and LF each become a space, so "\r\n" leaves two. The pasted text is four bytes long and
    // the caret moves from 1 to 5.
    EXPECT_EQ(text(), "[a  b]");
    EXPECT_EQ(selection(), (ByteRange{5, 5}));
    EXPECT_EQ(events(), (std::vector{edit_edited("a  b", 1, 1)}));
    // A paste is its own undo step, even right after typing.
    advance(10);
    press("ctrl-v");
    EXPECT_EQ(text(), "[a  ba  b]");
    // The two pastes are just 10 ms apart, near enough to be joined if they were typing.
    EXPECT_EQ(undo_depth(), 2u);
}

TEST_F(NativeCanvasEditTest, PasteOnARichCanvasIsLeftToItsOwner) {
    open(CanvasMode::Rich);
    setup("abc", {1, 1});
    ASSERT_TRUE(app_.clipboard().write_text("zz").has_value());
    press("ctrl-v");
    EXPECT_EQ(text(), "abc");
    // The event equals a bare signal with nothing but its kind set, and the text is untouched.
    // What to insert is up to the owner.
    EXPECT_EQ(events(), (std::vector{edit_signal(EditEventKind::PasteRequested)}));
}

// ----- Undo and redo of plain canvases

TEST_F(NativeCanvasEditTest, UndoRestoresTheTextBeforeTypingAndRedoReappliesIt) {
    open(CanvasMode::Multiline);
    setup("ab", {2, 2});
    for (std::string_view typed : {"c", "d", "e"}) {
        // With no range given, each letter replaces the current selection, here the caret that the
        // letter before has moved on.
        edit([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            replace_canvas_text_in_range(c, std::nullopt, typed, cx);
        });
        advance(100);
    }
    ASSERT_EQ(text(), "abcde");
    EXPECT_EQ(undo_depth(), 1u);  // fast local typing is one step
    // Drops the events of the three typed letters, so the checks below see those of the undo
    // alone.
    clear_events();
    press("ctrl-z");
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(selection(), (ByteRange{2, 2}));
    // Undo is told as a replacement of the whole text, not of the part that differs: "ab" over
    // 0..5. Redo works the same way, with "abcde" over 0..2.
    EXPECT_EQ(events(), (std::vector{edit_edited("ab", 0, 5)}));
    clear_events();
    press("ctrl-y");
    EXPECT_EQ(text(), "abcde");
    EXPECT_EQ(events(), (std::vector{edit_edited("abcde", 0, 2)}));
    // Nothing left to redo: the key is the canvas's and nothing happens.
    clear_events();
    press("ctrl-y");
    EXPECT_EQ(text(), "abcde");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(host().keys_past_canvas, 0);
}

TEST_F(NativeCanvasEditTest, TypingApartInTimeOrPlaceMakesSeparateSteps) {
    open(CanvasMode::Multiline);
    setup("", {0, 0});
    // Types at the caret at the current clock time, so the tests below steer the grouping through
    // advance() and the caret.
    auto type = [&](std::string_view s) {
        edit([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            replace_canvas_text_in_range(c, std::nullopt, s, cx);
        });
    };
    type("a");
    advance(600);  // past the half second
    type("b");
    advance(10);
    // A caret move closes the group.
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        c.edit.selected_range = {0, 0};
        // The range above is written straight into the edit state, so this call is what reports
        // the move to the canvas.
        notify_canvas_selection(c, cx);
    });
    // Just 10 ms after "b", so time alone would join the two; the caret move is what splits them.
    // The letter lands at offset 0 and gives "cab".
    type("c");
    EXPECT_EQ(text(), "cab");
    EXPECT_EQ(undo_depth(), 3u);
    press("ctrl-z");
    EXPECT_EQ(text(), "ab");
    press("ctrl-z");
    EXPECT_EQ(text(), "a");
    press("ctrl-z");
    EXPECT_EQ(text(), "");
}

TEST_F(NativeCanvasEditTest, TheUndoStackKeepsItsNewest101StepsBeforeThe121stPush) {
    open(CanvasMode::Multiline);
    setup("", {0, 0});
    for (int i = 0; i < 121; ++i) {
        edit([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            // The clock stands still in this loop, so plain typing would merge into a single step.
            // The kind is set again before each insertion.
            c.edit_kind = EditKind::Paste;  // each its own step
            replace_canvas_text_in_range(c, std::nullopt, "x", cx);
        });
        if (i == 119) {
            EXPECT_EQ(undo_depth(), 120u);
        }
    }
    // The 121st push finds 120 steps, keeps the newest 101 and adds its own, which makes 102. Each
    // step holds the text before its paste: the 120 steps hold 0 to 119 letters, and the newest
    // 101 begin at 19.
    EXPECT_EQ(undo_depth(), 102u);
    int undone = 0;
    // Each press takes one step off the stack, so the count of presses has to equal the depth
    // checked above.
    while (undo_depth() > 0) {
        press("ctrl-z");
        ++undone;
    }
    EXPECT_EQ(undone, 102);
    // The oldest state kept is the text after the 19th paste.
    EXPECT_EQ(text(), std::string(19, 'x'));
    clear_events();
    press("ctrl-z");
    EXPECT_EQ(text(), std::string(19, 'x'));
    EXPECT_TRUE(events().empty());
}

// The saved step belongs to a text that is no longer there. Restoring "ab" would throw away the
// owner's "xyz", so undo drops its steps and leaves the text alone.
TEST_F(NativeCanvasEditTest, UndoAfterAnUnseenTextChangeStartsTheHistoryOver) {
    open(CanvasMode::Multiline);
    setup("ab", {2, 2});
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        replace_canvas_text_in_range(c, std::nullopt, "c", cx);
    });
    ASSERT_EQ(undo_depth(), 1u);
    // The owner changes the text behind the history's back.
    edit([](NativeCanvas& c, Context<NativeCanvas>&) { c.edit.text = "xyz"; });
    clear_events();
    press("ctrl-z");
    EXPECT_EQ(text(), "xyz");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(undo_depth(), 0u);
}

TEST_F(NativeCanvasEditTest, AReplacementThatChangesNothingAddsNoStepOnAPlainCanvas) {
    open(CanvasMode::Multiline);
    // The selection 1..2 is the letter "b", and it is replaced by the same letter.
    setup("abc", {1, 2});
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        replace_canvas_text_in_range(c, std::nullopt, "b", cx);
    });
    EXPECT_EQ(text(), "abc");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(undo_depth(), 0u);

    // The same replacement on a rich canvas: its owner is still told, though the text stays equal.
    open(CanvasMode::Rich);
    setup("abc", {1, 2});
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        replace_canvas_text_in_range(c, std::nullopt, "b", cx);
    });
    EXPECT_EQ(events(), (std::vector{edit_edited("b", 1, 2)}));
}

TEST_F(NativeCanvasEditTest, EveryTextChangeDropsTheLayoutAndRaisesTheRevision) {
    open(CanvasMode::Rich);
    setup("abc", {3, 3});
    // Puts both fields into the state the edit must undo. Without a layout and a false flag
    // beforehand, the checks below would hold even if the edit touched neither.
    edit([](NativeCanvas& c, Context<NativeCanvas>&) {
        c.layout = CanvasLayout{};
        c.reveal_caret = false;
    });
    const std::uint64_t before = canvas().revision;
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        replace_canvas_text_in_range(c, std::nullopt, "d", cx);
    });
    // One replacement raises the revision by exactly one.
    EXPECT_EQ(canvas().revision, before + 1);
    EXPECT_FALSE(canvas().layout);
    EXPECT_TRUE(canvas().reveal_caret);
    // text_copy has to follow edit.text with each change.
    EXPECT_EQ(canvas().text_copy, "abcd");
}

// ----- Whole texts and states

TEST_F(NativeCanvasEditTest, PuttingATextIntoACanvasByInputMode) {
    struct Row {
        const char* name;
        CanvasMode mode;
        std::string text;
        std::string stored;
        std::size_t caret;
    };
    // In the first row both texts are four bytes long, as each line break byte becomes one space,
    // so the caret at the end is 4. In the last row the single byte 0xFF becomes U+FFFD, which
    // takes three bytes.
    const Row rows[] = {
        {"single-line: line breaks become spaces, caret at the end", CanvasMode::SingleLine,
         "a\r\nb", "a  b", 4},
        {"multiline: unchanged, caret at the start", CanvasMode::Multiline, "a\r\nb", "a\r\nb", 0},
        {"rich: unchanged, caret at the start", CanvasMode::Rich, "a\nb", "a\nb", 0},
        {"malformed UTF-8 becomes replacement characters", CanvasMode::Multiline, "a\xFF",
         "a\xEF\xBF\xBD", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(row.mode);
        setup("old", {1, 2});
        edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
            // The history is not there in every mode, so the step is made and checked just where
            // one exists.
            if (c.history) {
                replace_canvas_text_in_range(c, std::nullopt, "x", cx);
                EXPECT_EQ(c.history->undo_stack.size(), 1u);
            }
            // A scroll offset and an object are set first, so that their reset by the new text can
            // be seen.
            c.scroll_y = 40;
            c.objects = {CanvasObject{.label = "[img]", .start = 0, .end = 1}};
        });
        clear_events();
        edit([&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            replace_canvas_text(c, row.text, cx);
        });
        EXPECT_EQ(text(), row.stored);
        EXPECT_EQ(selection(), (ByteRange{row.caret, row.caret}));
        EXPECT_EQ(canvas().scroll_y, 0);
        EXPECT_TRUE(canvas().objects.empty());
        EXPECT_EQ(undo_depth(), 0u);
        // A text put in by the program is not told back as an edit.
        EXPECT_TRUE(events().empty());
        // Undo has nothing to restore: the history starts at the new text.
        press("ctrl-z");
        EXPECT_EQ(text(), row.stored);
    }
}

// While a composition runs, replace_canvas_text leaves both the text and the composition as they
// are: "abni" stays and "other" does not appear.
TEST_F(NativeCanvasEditTest, AWholeTextWaitsForNoComposition) {
    open(CanvasMode::Multiline);
    setup("ab", {2, 2});
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        replace_and_mark_canvas_text(c, std::nullopt, "ni", std::nullopt, cx);
        replace_canvas_text(c, "other", cx);
    });
    EXPECT_EQ(text(), "abni");
    EXPECT_TRUE(canvas().composition);
}

TEST_F(NativeCanvasEditTest, RestoringAStateEndsTheCompositionAndEmptiesTheNodes) {
    open(CanvasMode::Rich);
    setup("ab", {2, 2});
    // Fills everything the restore has to empty: spans, blocks, a running composition and a saved
    // pre-edit state.
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        c.spans = {CanvasSpan{.start = 0, .end = 2}};
        c.blocks = {edit_block_of(kHtmlBlockParagraph, kHtmlListNone, 0, 0, 3)};
        replace_and_mark_canvas_text(c, std::nullopt, "ni", std::nullopt, cx);
        c.pre_edit = current_canvas_state(c);
    });
    const std::uint64_t before = canvas().revision;
    // A selection past the text and inside a character is made safe.
    edit([](NativeCanvas& c, Context<NativeCanvas>& cx) {
        // The text is three bytes, "h" and a two-byte letter at 1..3. Offset 2 falls inside that
        // letter and goes back to 1; offset 9 lies past the end and becomes 3.
        restore_canvas_state(c, CanvasEditState{"h\xC3\xA9", {2, 9}, true}, cx);
    });
    EXPECT_EQ(text(), "h\xC3\xA9");
    EXPECT_EQ(selection(), (ByteRange{1, 3}));
    EXPECT_TRUE(canvas().edit.selection_reversed);
    EXPECT_FALSE(canvas().composition);
    EXPECT_FALSE(canvas().edit.marked_range);
    EXPECT_FALSE(canvas().pre_edit);
    EXPECT_TRUE(canvas().spans.empty());
    EXPECT_TRUE(canvas().blocks.empty());
    EXPECT_EQ(canvas().text_copy, "h\xC3\xA9");
    // Just a rise is required here, not a rise by one as for a single replacement.
    EXPECT_GT(canvas().revision, before);
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace qm::widgets
