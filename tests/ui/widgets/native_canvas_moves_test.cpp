/*
 * Checks the caret, selection, wheel and mouse handling of NativeCanvas in a test window by
 * comparing its selection, scroll offset, history and events afterwards. A test first calls setup,
 * which writes text and selection straight into the canvas and drops its layout. It then calls
 * lay_out if it needs real glyph positions, and point_of turns a byte offset into a window point
 * on that layout. Most tests call the canvas functions directly, through act and the mouse
 * helpers, while the key test and the last drag test send input through the window. Positions are
 * byte offsets into UTF-8 text, so an object character takes three of them.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/json.h"
#include "tests/ui/widgets/native_canvas_test_host.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/widgets/native_canvas.h"
#include "uikit/app.h"
#include "uikit/key_context.h"
#include "uikit/keymap.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using widgets_test::CanvasMode;

// An object character (U+FFFC).
constexpr std::string_view kObj = "\xEF\xBF\xBC";

// The helpers that change the canvas run inside edit(), which supplies the window and context the
// canvas functions ask for. They skip focus and event routing; focus() and key() are the helpers
// that go through the window.
class NativeCanvasTest : public widgets_test::NativeCanvasWindowTest {
protected:
    // The canvas in a 120 px box above an element "below"; opened neither focused nor drawn.
    NativeCanvasTest() : NativeCanvasWindowTest({.box_height = 120, .focus_on_open = false}) {}

    // A rich canvas has no undo history, so a test that looks at history opens the canvas again in
    // Multiline mode.
    void SetUp() override { open(CanvasMode::Rich); }

    // Puts a text, object ranges and a selection into the canvas, with one layout line per
    // given line range.
    void setup(std::string_view text, std::vector<ByteRange> objects, bool terminal_newline,
               ByteRange selection, bool reversed = false, std::vector<ByteRange> lines = {}) {
        // The fields are written directly, not through set_canvas_selection, so nothing is
        // clamped, no event is sent and the history does not hear of the new text. That lets a
        // test put a caret inside an object. Bounds, scroll offset and composition state are left
        // as they were, so they carry over from an earlier setup in the same test.
        edit([&](NativeCanvas& c, Window&, Context<NativeCanvas>&) {
            c.edit.text = std::string(text);
            c.objects.clear();
            for (const ByteRange& o : objects)
                c.objects.push_back(CanvasObject{.label = "[img]", .start = o.start, .end = o.end});
            c.terminal_newline = terminal_newline;
            c.edit.selected_range = selection;
            c.edit.selection_reversed = reversed;
            // The old layout holds offsets into the old text. With no line ranges given the canvas
            // stays without a layout, which some tests need as a case of its own.
            c.layout.reset();
            if (!lines.empty()) {
                CanvasLayout layout;
                float top = 0;
                // Lines are stacked 19 px apart: two ranges get tops 0 and 19 and a layout height
                // of 38. No layout items are added, so this serves Home, End and the wheel, while
                // tests that point at text call lay_out.
                for (const ByteRange& r : lines) {
                    layout.lines.push_back(
                        LayoutLine{.start = r.start, .end = r.end, .top = top, .height = 19});
                    top += 19;
                }
                layout.height = top;
                c.layout = std::move(layout);
            }
        });
    }
    // Builds the action from its registered name and hands it to the caret code, so neither the
    // keymap nor focus plays a part. A failed assertion here leaves this helper but not the
    // calling test.
    void act(std::string_view name) {
        auto action = app_.actions().build(name);
        ASSERT_TRUE(action.has_value()) << action.error();
        edit([&](NativeCanvas& c, Window&, Context<NativeCanvas>& cx) {
            // The first star unwraps the build result and the second the pointer it holds.
            move_canvas_caret(c, **action, cx);
        });
    }
    ByteRange selection() { return canvas().edit.selected_range; }

    // Lays the canvas out for `width` with the window's text system, painted at `origin`.
    void lay_out(float width, uikit::Point origin = {10, 20}, float height = 120) {
        // Must come after setup, which throws the layout away. The bounds are set along with it
        // because mouse positions are window points and need the canvas origin to be turned into
        // content positions.
        edit([&](NativeCanvas& c, Window&, Context<NativeCanvas>& cx) {
            c.layout = layout_canvas(c, cx.app().text_system(), width);
            c.bounds = uikit::Bounds{origin, {width, height}};
        });
    }
    // The window point of the caret at `offset` (middle of its line).
    uikit::Point point_of(std::size_t offset) {
        const NativeCanvas& c = canvas();
        // Takes the last line that starts at or before the offset. In "abc\nabc" the lines start
        // at 0 and 4, so offset 3 stays on the first line and 4 goes to the second. Where a
        // wrapped row ends at the offset at which the next begins, the later row wins. The canvas
        // needs a layout and bounds by now.
        const LayoutLine* line = &c.layout->lines.front();
        for (const LayoutLine& l : c.layout->lines) {
            if (l.start <= offset)
                line = &l;
        }
        const CanvasCaretPoint at = canvas_caret_point(*c.layout, c.edit.text, offset, *line);
        // Half the line height keeps the point clear of the border between two lines. The scroll
        // offset is taken off because the caret point is measured in the content, not in the
        // visible box.
        return {c.bounds->origin.x + at.x,
                c.bounds->origin.y + at.top + at.height * 0.5f - c.scroll_y};
    }
    void mouse_down(uikit::Point at, std::size_t clicks = 1, bool shift = false) {
        edit([&](NativeCanvas& c, Window& w, Context<NativeCanvas>& cx) {
            uikit::MouseDownEvent e;
            e.position = at;
            e.click_count = clicks;
            e.modifiers.shift = shift;
            canvas_mouse_down(c, e, w, cx);
        });
    }
    void mouse_move(uikit::Point at, bool pressed = true) {
        edit([&](NativeCanvas& c, Window& w, Context<NativeCanvas>& cx) {
            uikit::MouseMoveEvent e;
            e.position = at;
            // Without a pressed button the event is a plain hover, which must not extend a
            // selection even during a drag.
            if (pressed)
                e.pressed_button = uikit::MouseButton::Left;
            canvas_mouse_move(c, e, w, cx);
        });
    }
    void focus() {
        const uikit::FocusHandle handle = canvas().focus_handle;
        (void)window_.any().update(app_, [&](Window& window, App&) { window.focus(handle); });
    }
    // Returns what the dispatch reports, which the tests expect to be true for a key bound to the
    // focused canvas.
    bool key(std::string_view keystroke) {
        auto parsed = uikit::parse_keystroke(keystroke);
        EXPECT_TRUE(parsed.has_value()) << keystroke;
        return dispatch(uikit::KeyDownEvent{*parsed, false});
    }
    void mouse_up() {
        edit([&](NativeCanvas& c, Window& w, Context<NativeCanvas>& cx) {
            // The release carries no position, so it tests just the end of a drag.
            canvas_mouse_up(c, uikit::MouseUpEvent{}, w, cx);
        });
    }
};

// ----- The key table

struct BindingRow {
    std::string_view keystroke;
    std::string_view action;
};

// Serves both as the expected key bindings and as the list of action names. The number of rows is
// compared with the number of live bindings, so a key added to the canvas needs a row here too.
constexpr BindingRow kBindingRows[] = {
    {"left", "clip_native_canvas::Left"},
    {"right", "clip_native_canvas::Right"},
    {"shift-left", "clip_native_canvas::SelectLeft"},
    {"shift-right", "clip_native_canvas::SelectRight"},
    {"up", "clip_native_canvas::Up"},
    {"down", "clip_native_canvas::Down"},
    {"shift-up", "clip_native_canvas::SelectUp"},
    {"shift-down", "clip_native_canvas::SelectDown"},
    {"home", "clip_native_canvas::Home"},
    {"end", "clip_native_canvas::End"},
    {"shift-home", "clip_native_canvas::SelectHome"},
    {"shift-end", "clip_native_canvas::SelectEnd"},
    {"ctrl-home", "clip_native_canvas::DocumentHome"},
    {"ctrl-end", "clip_native_canvas::DocumentEnd"},
    {"ctrl-shift-home", "clip_native_canvas::SelectDocumentHome"},
    {"ctrl-shift-end", "clip_native_canvas::SelectDocumentEnd"},
    {"ctrl-a", "clip_native_canvas::SelectAll"},
    {"backspace", "clip_native_canvas::Backspace"},
    {"delete", "clip_native_canvas::Delete"},
    {"ctrl-c", "clip_native_canvas::Copy"},
    {"ctrl-x", "clip_native_canvas::Cut"},
    {"ctrl-v", "clip_native_canvas::Paste"},
};

TEST_F(NativeCanvasTest, EveryKeyOfTheTableFiresItsActionOnlyInTheCanvasContext) {
    // A second canvas in the same App binds nothing more.
    (void)app_.make<NativeCanvas>([](Context<NativeCanvas>& cx) {
        return create_plain_text_canvas(widgets_test::document_tokens(), true, true, cx);
    });
    auto context = uikit::KeyContext::parse(kNativeCanvasKeyContext);
    // The parsed contexts are dereferenced further down, so a failed parse has to end the test
    // here.
    ASSERT_TRUE(context.has_value());
    auto other = uikit::KeyContext::parse("ClipMultilineInput");
    ASSERT_TRUE(other.has_value());
    // Counts the bindings whose predicate holds in the canvas context and passes over those
    // without a predicate. Had the second canvas registered the 22 keys again, the count would be
    // 44.
    std::size_t in_context = 0;
    for (const uikit::KeyBinding& binding : app_.keymap().bindings()) {
        const uikit::KeyContext path[] = {*context};
        if (binding.predicate && binding.predicate->eval(path))
            ++in_context;
    }
    EXPECT_EQ(in_context, std::size(kBindingRows));
    for (const BindingRow& row : kBindingRows) {
        SCOPED_TRACE(row.keystroke);
        auto stroke = uikit::parse_keystroke(row.keystroke);
        ASSERT_TRUE(stroke.has_value());
        const uikit::Keystroke input[] = {*stroke};
        const uikit::KeyContext path[] = {*context};
        const uikit::KeymapMatch match = app_.keymap().bindings_for_input(input, path);
        // Exactly one match means that no second binding competes for the key in this context.
        ASSERT_EQ(match.bindings.size(), 1u);
        EXPECT_EQ(match.bindings.front().action->name(), row.action);
        // The other context may bind the same key to an action of its own, so the names are
        // compared instead of expecting an empty result.
        const uikit::KeyContext elsewhere[] = {*other};
        for (const uikit::KeyBinding& b :
             app_.keymap().bindings_for_input(input, elsewhere).bindings)
            EXPECT_NE(b.action->name(), row.action);
    }
}

TEST_F(NativeCanvasTest, EveryActionIsRegisteredByNameAndIgnoresItsJsonValue) {
    for (const BindingRow& row : kBindingRows) {
        SCOPED_TRACE(row.action);
        auto plain = app_.actions().build(row.action);
        ASSERT_TRUE(plain.has_value()) << plain.error();
        // Any valid JSON will do, since the point is that building with a value gives an action
        // equal to the one built without.
        auto value = parse_json_strict(R"({"any": [1, 2]})");
        ASSERT_TRUE(value.has_value());
        auto with_value = app_.actions().build(row.action, *value);
        ASSERT_TRUE(with_value.has_value()) << with_value.error();
        // Both sides are dereferenced twice to compare the actions themselves and not the pointers
        // to them.
        EXPECT_EQ(**plain, **with_value);
        EXPECT_EQ(*(*plain)->boxed_clone(), **plain);
        EXPECT_EQ((*plain)->name(), row.action);
    }
    // Guards the equality checks above: they would also pass if every two actions compared equal.
    auto left = app_.actions().build("clip_native_canvas::Left");
    auto right = app_.actions().build("clip_native_canvas::Right");
    ASSERT_TRUE(left && right);
    EXPECT_FALSE(**left == **right);
}

TEST_F(NativeCanvasTest, CreationSetsTheInitialFieldsByKind) {
    const NativeCanvas& rich = canvas();
    EXPECT_FALSE(rich.history.has_value());
    EXPECT_FALSE(rich.single_line);
    EXPECT_EQ(rich.min_height, 320);
    EXPECT_EQ(rich.padding_x, 8);
    EXPECT_EQ(rich.padding_y, 6);
    EXPECT_EQ(rich.revision, 0u);
    const DesignTokens tokens = widgets_test::document_tokens();
    EXPECT_EQ(rich.colors, canvas_colors_from_palette(tokens.themes.light));
    // Shows that the two palettes differ; otherwise the check before it could not tell which theme
    // was used.
    EXPECT_NE(rich.colors, canvas_colors_from_palette(tokens.themes.dark));

    struct PlainRow {
        bool single_line;
        float min_height;
        float padding_y;
    };
    // A single-line canvas starts with a minimum height of 30 and 3 px of vertical padding, a
    // multiline one with 300 and 6. Both are created with true as the second argument and must
    // come out in the dark palette.
    for (const PlainRow row : {PlainRow{true, 30, 3}, PlainRow{false, 300, 6}}) {
        auto plain = app_.make<NativeCanvas>([&](Context<NativeCanvas>& cx) {
            return create_plain_text_canvas(tokens, true, row.single_line, cx);
        });
        const NativeCanvas& c = app_.read(plain);
        EXPECT_EQ(c.single_line, row.single_line);
        EXPECT_EQ(c.min_height, row.min_height);
        EXPECT_EQ(c.padding_y, row.padding_y);
        EXPECT_TRUE(c.reveal_caret);
        EXPECT_EQ(c.revision, 0u);
        EXPECT_EQ(c.colors, canvas_colors_from_palette(tokens.themes.dark));
        ASSERT_TRUE(c.history.has_value());
        // The history already knows the empty starting state, while its undo stack is empty
        // because nothing has been edited yet.
        ASSERT_TRUE(c.history->last_state.has_value());
        EXPECT_EQ(*c.history->last_state, (CanvasEditState{"", {0, 0}, false}));
        EXPECT_TRUE(c.history->undo_stack.empty());
    }
}

// ----- Caret stops and moves

struct MoveRow {
    std::string_view label;
    // Owned strings, because with_obj returns a temporary that a view would outlive.
    std::string text;
    std::vector<ByteRange> objects;
    bool terminal_newline;
    ByteRange selection;
    bool reversed;
    // Left empty, the canvas has no layout during the move.
    std::vector<ByteRange> lines;
    std::string_view action;
    // Ranges are ordered with start first; the reversed flag tells that the caret sits at the
    // start and the anchor at the end.
    ByteRange want;
    bool want_reversed;
};

// The object character is three bytes long, so with_obj("a", "b") is five bytes with its object at
// 1 to 4.
std::string with_obj(std::string_view a, std::string_view b) {
    return std::string(a) + std::string(kObj) + std::string(b);
}

TEST_F(NativeCanvasTest, MovesLandOnCaretStops) {
    // Extending moves the caret and keeps the anchor. For "select document home" the selection 3
    // to 5 has its anchor at 3; the caret goes from 5 to 0, which gives 0 to 3, reversed. For
    // "select document end" the same range is reversed, so the anchor is 5 and the caret goes from
    // 3 to 6, giving 5 to 6, not reversed. When the caret meets the anchor, as in "select left
    // crossing", the empty selection counts as not reversed.
    const std::vector<MoveRow> rows = {
        // An empty canvas keeps the caret at 0.
        {"empty left", "", {}, false, {0, 0}, false, {{0, 0}}, "Left", {0, 0}, false},
        {"empty right", "", {}, false, {0, 0}, false, {{0, 0}}, "Right", {0, 0}, false},
        {"empty home", "", {}, false, {0, 0}, false, {{0, 0}}, "Home", {0, 0}, false},
        {"empty end", "", {}, false, {0, 0}, false, {{0, 0}}, "End", {0, 0}, false},
        {"empty select all", "", {}, false, {0, 0}, false, {}, "SelectAll", {0, 0}, false},
        // The line feed that ends a rich HTML text is no caret stop.
        {"terminal end", "abc\n", {}, true, {0, 0}, false, {}, "DocumentEnd", {3, 3}, false},
        {"terminal all", "abc\n", {}, true, {1, 1}, false, {}, "SelectAll", {0, 3}, false},
        {"terminal right", "abc\n", {}, true, {3, 3}, false, {}, "Right", {3, 3}, false},
        {"plain end", "abc\n", {}, false, {0, 0}, false, {}, "DocumentEnd", {4, 4}, false},
        // An object is one stop.
        {"object right",
         with_obj("a", "b"),
         {{1, 4}},
         false,
         {1, 1},
         false,
         {},
         "Right",
         {4, 4},
         false},
        {"object left",
         with_obj("a", "b"),
         {{1, 4}},
         false,
         {4, 4},
         false,
         {},
         "Left",
         {1, 1},
         false},
        {"object select right",
         with_obj("a", "b"),
         {{1, 4}},
         false,
         {1, 1},
         false,
         {},
         "SelectRight",
         {1, 4},
         false},
        // A letter with a combining accent is one grapheme cluster.
        {"combining left", "xe\xCC\x81", {}, false, {4, 4}, false, {}, "Left", {1, 1}, false},
        {"combining right", "xe\xCC\x81", {}, false, {1, 1}, false, {}, "Right", {4, 4}, false},
        // A selection collapses to its edge without moving further.
        {"collapse left", "abcdef", {}, false, {2, 4}, false, {}, "Left", {2, 2}, false},
        {"collapse right", "abcdef", {}, false, {2, 4}, true, {}, "Right", {4, 4}, false},
        // Extending starts from the caret, not the selection's edge.
        {"select left reversed", "abcdef", {}, false, {2, 4}, true, {}, "SelectLeft", {1, 4}, true},
        {"select left crossing",
         "abcdef",
         {},
         false,
         {2, 3},
         false,
         {},
         "SelectLeft",
         {2, 2},
         false},
        // Home and End go to the caret's layout line.
        {"home second line",
         "abc\ndef",
         {},
         false,
         {6, 6},
         false,
         {{0, 3}, {4, 7}},
         "Home",
         {4, 4},
         false},
        {"end first line",
         "abc\ndef",
         {},
         false,
         {1, 1},
         false,
         {{0, 3}, {4, 7}},
         "End",
         {3, 3},
         false},
        {"select home",
         "abc\ndef",
         {},
         false,
         {6, 6},
         false,
         {{0, 3}, {4, 7}},
         "SelectHome",
         {4, 6},
         true},
        {"select end",
         "abc\ndef",
         {},
         false,
         {4, 4},
         false,
         {{0, 3}, {4, 7}},
         "SelectEnd",
         {4, 7},
         false},
        {"home without layout", "abc", {}, false, {2, 2}, false, {}, "Home", {2, 2}, false},
        // The document moves.
        {"document home", "abcdef", {}, false, {3, 5}, false, {}, "DocumentHome", {0, 0}, false},
        {"select document home",
         "abcdef",
         {},
         false,
         {3, 5},
         false,
         {},
         "SelectDocumentHome",
         {0, 3},
         true},
        {"select document home at 0",
         "abcdef",
         {},
         false,
         {0, 2},
         false,
         {},
         "SelectDocumentHome",
         {0, 0},
         false},
        {"select document end",
         "abcdef",
         {},
         false,
         {3, 5},
         true,
         {},
         "SelectDocumentEnd",
         {5, 6},
         false},
    };
    for (const MoveRow& row : rows) {
        SCOPED_TRACE(row.label);
        // Text, objects, selection and layout are all replaced for each row, so the rows do not
        // depend on their order.
        setup(row.text, row.objects, row.terminal_newline, row.selection, row.reversed, row.lines);
        act("clip_native_canvas::" + std::string(row.action));
        EXPECT_EQ(selection(), row.want);
        EXPECT_EQ(canvas().edit.selection_reversed, row.want_reversed);
    }
}

TEST_F(NativeCanvasTest, NoStopLiesInsideAnObject) {
    // Two objects side by side, then a letter.
    const std::string text = std::string(kObj) + std::string(kObj) + "z";
    setup(text, {{0, 3}, {3, 6}}, false, {0, 0});
    std::vector<std::size_t> stops = {0};
    // Three moves reach the end of the seven bytes; the fourth shows that Right stays at 7 there.
    // Offset 3 ends one object and starts the next, yet it is a single stop.
    for (int i = 0; i < 4; ++i) {
        act("clip_native_canvas::Right");
        stops.push_back(selection().end);
    }
    EXPECT_EQ(stops, (std::vector<std::size_t>{0, 3, 6, 7, 7}));
    // A caret put inside an object by its owner steps to the object's edges.
    setup(text, {{0, 3}, {3, 6}}, false, {4, 4});
    // The caret at 4 lies in the second object, so going back stops at 3, that object's start, and
    // not at 0.
    EXPECT_EQ(previous_caret_stop(canvas()), 3u);
    EXPECT_EQ(next_caret_stop(canvas()), 6u);
    // An object whose range covers several characters is still one stop.
    setup("abcdefg", {{1, 5}}, false, {1, 1});
    // The range alone makes the object: bytes 1 to 5 are the ordinary letters "bcde", and one step
    // crosses them all.
    EXPECT_EQ(next_caret_stop(canvas()), 5u);
    setup("abcdefg", {{1, 5}}, false, {5, 5});
    EXPECT_EQ(previous_caret_stop(canvas()), 1u);
}

TEST_F(NativeCanvasTest, MovesWaitWhileAnInputMethodComposes) {
    setup("abcdef", {}, false, {3, 3});
    // A marked range by itself is enough to hold back the moves.
    edit([](NativeCanvas& c, Window&, Context<NativeCanvas>&) { c.edit.marked_range = {{2, 3}}; });
    for (std::string_view a : {"Left", "Right", "SelectAll", "DocumentHome", "DocumentEnd"}) {
        act("clip_native_canvas::" + std::string(a));
        EXPECT_EQ(selection(), (ByteRange{3, 3})) << a;
    }
    edit([](NativeCanvas& c, Window&, Context<NativeCanvas>& cx) {
        // The marked range is cleared first so that the composition record alone has to block the
        // change. It blocks set_canvas_selection as well, so the request for 0 to 1 leaves the
        // caret at 3.
        c.edit.marked_range.reset();
        c.composition = CompositionEdit{2, 2, 2, 3};
        set_canvas_selection(c, 0, 1, false, cx);
    });
    EXPECT_EQ(selection(), (ByteRange{3, 3}));
    EXPECT_TRUE(events().empty());
}

TEST_F(NativeCanvasTest, SettingASelectionClampsItToCaretPositions) {
    struct Row {
        std::string_view label;
        std::size_t start, end;
        bool reversed;
        ByteRange want;
        bool want_reversed;
    };
    const std::string text = with_obj("ab", "c\n");  // object at 2..5, final "\n" at 6
    // The text is seven bytes long and the last caret position is 6, before the final line feed,
    // so 9 becomes 6. Offsets 3 and 4 both fall back to the object's start at 2, and the now empty
    // selection drops its reversed flag. Ends given as 6 and 1 are put in order. An object's end,
    // 5, is a valid position and stays.
    const Row rows[] = {
        {"past the end", 9, 9, false, {6, 6}, false},
        {"inside the object", 3, 4, true, {2, 2}, false},
        {"ordered", 6, 1, true, {1, 6}, true},
        {"object end", 5, 5, true, {5, 5}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        setup(text, {{2, 5}}, true, {0, 0});
        edit([&](NativeCanvas& c, Window&, Context<NativeCanvas>& cx) {
            // Cleared beforehand so that the true value checked below must come from the call.
            c.reveal_caret = false;
            set_canvas_selection(c, row.start, row.end, row.reversed, cx);
        });
        EXPECT_EQ(selection(), row.want);
        EXPECT_EQ(canvas().edit.selection_reversed, row.want_reversed);
        EXPECT_TRUE(canvas().reveal_caret);
    }
    // Set from outside: no SelectionChanged.
    EXPECT_TRUE(events().empty());
}

// ----- Words, selection notification, wheel

TEST_F(NativeCanvasTest, TheWordAroundAPositionStopsAtWhiteSpaceAndObjects) {
    struct Row {
        std::string_view label;
        std::string text;
        std::vector<ByteRange> objects;
        std::size_t at;
        ByteRange want;
    };
    // A word includes its end: position 7 in "foo bar" gives 4 to 7, and position 3, just before
    // the space, gives the word on its left. The no-break space takes two bytes and the
    // ideographic space three, so "cd" in the last row starts at 5. Both separate words as a plain
    // space does.
    const std::vector<Row> rows = {
        {"second word", "foo bar", {}, 5, {4, 7}},
        {"word end", "foo bar", {}, 7, {4, 7}},
        {"first word", "foo bar", {}, 0, {0, 3}},
        {"on the space", "foo bar", {}, 3, {0, 3}},
        {"before an object", with_obj("foo", "bar"), {{3, 6}}, 1, {0, 3}},
        {"after an object", with_obj("foo", "bar"), {{3, 6}}, 7, {6, 9}},
        {"no-break space",
         "a\xC2\xA0"
         "b",
         {},
         0,
         {0, 1}},
        {"ideographic space",
         "ab\xE3\x80\x80"
         "cd",
         {},
         6,
         {5, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        setup(row.text, row.objects, false, {0, 0});
        EXPECT_EQ(canvas_word_at(canvas(), row.at), row.want);
    }
}

TEST_F(NativeCanvasTest, SelectionChangesNotifyAndStartANewUndoStep) {
    // This mode keeps an undo history, which the canvas opened by SetUp lacks.
    open(CanvasMode::Multiline);
    setup("abc", {}, false, {3, 3});
    // The history saw a different text: it starts over from the current state.
    act("clip_native_canvas::Left");
    ASSERT_TRUE(canvas().history.has_value());
    ASSERT_TRUE(canvas().history->last_state.has_value());
    EXPECT_EQ(*canvas().history->last_state, (CanvasEditState{"abc", {2, 2}, false}));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events().back().kind, NativeCanvasEvent::Kind::SelectionChanged);

    // A moved caret clears the grouping time, so the next typing is a step of its own.
    edit([](NativeCanvas& c, Window&, Context<NativeCanvas>&) {
        // A made-up time of the last edit; the move that follows has to clear it.
        c.history->last_time = EditTimestamp{5, 0};
        c.reveal_caret = false;
    });
    act("clip_native_canvas::SelectLeft");
    EXPECT_FALSE(canvas().history->last_time.has_value());
    // The caret goes from 2 to 1 while the anchor stays at 2, and the history records this
    // selection as its latest state.
    EXPECT_EQ(*canvas().history->last_state, (CanvasEditState{"abc", {1, 2}, true}));
    EXPECT_TRUE(canvas().reveal_caret);

    // A move that lands where the selection was keeps it.
    edit([](NativeCanvas& c, Window&, Context<NativeCanvas>&) {
        c.history->last_time = EditTimestamp{6, 0};
    });
    act("clip_native_canvas::DocumentHome");
    act("clip_native_canvas::DocumentHome");
    // The first move collapsed the selection to 0 and cleared the time; the second changed nothing
    // and must not bring it back.
    EXPECT_FALSE(canvas().history->last_time.has_value());
    edit([](NativeCanvas& c, Window&, Context<NativeCanvas>&) {
        c.history->last_time = EditTimestamp{7, 0};
    });
    act("clip_native_canvas::DocumentHome");
    // The caret was at 0 already, so the time survives and typing could still join the previous
    // step.
    EXPECT_EQ(canvas().history->last_time, (EditTimestamp{7, 0}));
    // Five moves were made and five events arrived: a move is reported even if the selection ends
    // up where it was. Just the grouping time depends on a real change.
    EXPECT_EQ(events().size(), 5u);
}

TEST_F(NativeCanvasTest, TheWheelScrollsByLinesOfTheBaseSizeWithinTheContent) {
    const float line = widgets_test::document_tokens().typography.font_size + 6;
    // The wheel needs the content height, not the text, so all the ranges can be empty.
    std::vector<ByteRange> lines(20, ByteRange{0, 0});
    setup("", {}, false, {0, 0}, false, lines);  // 20 lines of 19 px: 380 px of content
    auto wheel = [&](uikit::ScrollDelta::Kind kind, float dy) {
        edit([&](NativeCanvas& c, Window& w, Context<NativeCanvas>& cx) {
            // The box is 100 px high, which allows scrolling by at most 380 - 100 = 280.
            c.bounds = uikit::Bounds{{0, 0}, {300, 100}};
            canvas_scroll_wheel(c, uikit::ScrollWheelEvent{{5, 5}, {kind, {0, dy}}, {}}, w, cx);
        });
        return canvas().scroll_y;
    };
    // A negative delta scrolls down the content. The steps run from 0 to one line, then 10 px
    // further; 100 lines up stops at 0 and 100 lines down stops at 280.
    EXPECT_FLOAT_EQ(wheel(uikit::ScrollDelta::Kind::Lines, -1), line);
    // The wheel switches reveal_caret off, whereas caret moves switch it on.
    EXPECT_FALSE(canvas().reveal_caret);
    EXPECT_FLOAT_EQ(wheel(uikit::ScrollDelta::Kind::Pixels, -10), line + 10);
    EXPECT_FLOAT_EQ(wheel(uikit::ScrollDelta::Kind::Lines, 100), 0);
    EXPECT_FLOAT_EQ(wheel(uikit::ScrollDelta::Kind::Lines, -100), 380 - 100);
    // Without a layout the wheel does nothing.
    setup("", {}, false, {0, 0});
    // The helper still sets the bounds, so the missing layout is the one reason for the offset to
    // stay at 7.
    edit([](NativeCanvas& c, Window&, Context<NativeCanvas>&) { c.scroll_y = 7; });
    EXPECT_FLOAT_EQ(wheel(uikit::ScrollDelta::Kind::Lines, -1), 7);
}

// ----- Vertical moves and the mouse, on the canvas's own layout

TEST_F(NativeCanvasTest, UpAndDownHitTestTheNeighbourLineAtTheCaretsX) {
    struct Row {
        std::string_view label;
        std::size_t caret;
        std::string_view action;
        ByteRange want;
        bool want_reversed;
    };
    // Three lines of equal letters: a column is the same offset in each line.
    const Row rows[] = {
        {"down", 5, "Down", {9, 9}, false},
        {"up", 9, "Up", {5, 5}, false},
        {"up on the first line", 1, "Up", {1, 1}, false},
        {"down on the last line", 10, "Down", {10, 10}, false},
        {"select down", 5, "SelectDown", {5, 9}, false},
        {"select up", 9, "SelectUp", {5, 9}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The lines start at 0, 4 and 8. Offset 5 is column 1 of the second line, so Down leads to
        // 9, column 1 of the third.
        setup("abc\nabc\nabc", {}, false, {row.caret, row.caret});
        lay_out(300);
        // Confirms that 300 px is wide enough for no line to wrap, which the expected offsets rely
        // on.
        ASSERT_EQ(canvas().layout->lines.size(), 3u);
        act("clip_native_canvas::" + std::string(row.action));
        EXPECT_EQ(selection(), row.want);
        EXPECT_EQ(canvas().edit.selection_reversed, row.want_reversed);
    }
    // An empty canvas keeps its caret at 0; without a layout nothing moves.
    for (std::string_view a : {"Up", "Down"}) {
        setup("", {}, false, {0, 0});
        lay_out(300);
        act("clip_native_canvas::" + std::string(a));
        EXPECT_EQ(selection(), (ByteRange{0, 0})) << a;
        // No lay_out follows this setup, so the canvas has no layout when the action runs.
        setup("abc\nabc", {}, false, {5, 5});
        act("clip_native_canvas::" + std::string(a));
        EXPECT_EQ(selection(), (ByteRange{5, 5})) << a;
    }
    // A wrapped line: Down from the first visual row reaches the second one.
    setup("aaaa bbbb cccc dddd eeee ffff", {}, false, {2, 2});
    lay_out(60);
    ASSERT_GT(canvas().layout->lines.size(), 1u);
    act("clip_native_canvas::Down");
    // Where the text wraps depends on the font, so the check accepts any offset within the second
    // row.
    EXPECT_GE(selection().start, canvas().layout->lines[1].start);
    EXPECT_LE(selection().start, canvas().layout->lines[1].end);
}

TEST_F(NativeCanvasTest, AClickPlacesTheCaretAShiftClickExtendsADragSelects) {
    setup("hello world", {}, false, {0, 0});
    lay_out(300);
    mouse_down(point_of(3));
    EXPECT_EQ(selection(), (ByteRange{3, 3}));
    EXPECT_TRUE(canvas().drag_selecting);
    bool focused = false;
    (void)window_.any().update(
        app_, [&](Window& w, App&) { focused = w.is_focused(canvas().focus_handle); });
    EXPECT_TRUE(focused);
    mouse_move(point_of(8));
    // The click set the anchor at 3. Dragging to 8 selects 3 to 8; dragging back past the anchor
    // to 1 selects 1 to 3 with the caret at the start.
    EXPECT_EQ(selection(), (ByteRange{3, 8}));
    mouse_move(point_of(1));
    EXPECT_EQ(selection(), (ByteRange{1, 3}));
    EXPECT_TRUE(canvas().edit.selection_reversed);
    mouse_up();
    EXPECT_FALSE(canvas().drag_selecting);
    // The left button is reported as pressed here, but the release has ended the drag, so the
    // selection stays.
    mouse_move(point_of(9));
    EXPECT_EQ(selection(), (ByteRange{1, 3}));
    // Shift+click extends from the anchor.
    mouse_down(point_of(9), 1, true);
    // The selection was 1 to 3 reversed, so its anchor is 3 and not 1; clicking at 9 gives 3 to 9.
    EXPECT_EQ(selection(), (ByteRange{3, 9}));
    EXPECT_FALSE(canvas().edit.selection_reversed);
    mouse_up();
    // A move without the left button does not extend.
    mouse_down(point_of(2));
    mouse_move(point_of(6), false);
    EXPECT_EQ(selection(), (ByteRange{2, 2}));
    mouse_up();
    // While composing a click only focuses.
    edit([](NativeCanvas& c, Window&, Context<NativeCanvas>&) { c.edit.marked_range = {{2, 2}}; });
    // The marked range is empty, at 2 to 2, but its presence still counts as composing.
    mouse_down(point_of(7));
    EXPECT_EQ(selection(), (ByteRange{2, 2}));
    EXPECT_FALSE(canvas().drag_selecting);
}

TEST_F(NativeCanvasTest, ADragPastAnEdgeScrollsBySixteenPixels) {
    setup("a\nb\nc\nd\ne\nf\ng\nh\ni\nj", {}, false, {0, 0});
    // The box spans 20 to 80 vertically, so y = 200 is below it and y = 0 above it.
    lay_out(300, {10, 20}, 60);
    mouse_down(point_of(0));
    mouse_move({20, 200});  // below the bottom edge
    // The step is 16 px however far away the pointer is, and each move event adds one even at an
    // unchanged position.
    EXPECT_FLOAT_EQ(canvas().scroll_y, 16);
    mouse_move({20, 200});
    EXPECT_FLOAT_EQ(canvas().scroll_y, 32);
    mouse_move({20, 0});  // above the top edge
    EXPECT_FLOAT_EQ(canvas().scroll_y, 16);
    mouse_move({20, 0});
    mouse_move({20, 0});
    // The first of these two moves reaches 0 and the second shows that the offset does not go
    // below it.
    EXPECT_FLOAT_EQ(canvas().scroll_y, 0);
    EXPECT_EQ(selection().start, 0u);
}

TEST_F(NativeCanvasTest, ADoubleClickSelectsTheWordOrTheObjectUnderThePointer) {
    setup("foo bar", {}, false, {0, 0});
    lay_out(300);
    mouse_down(point_of(5), 2);
    EXPECT_EQ(selection(), (ByteRange{4, 7}));
    EXPECT_FALSE(canvas().edit.selection_reversed);
    // A double click starts no drag, so a later move of the pointer does not replace the selected
    // word.
    EXPECT_FALSE(canvas().drag_selecting);
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back().kind, NativeCanvasEvent::Kind::SelectionChanged);

    // A word touching an object stops at the object; the object itself is selected whole.
    setup(with_obj("foo", "bar"), {{3, 6}}, false, {0, 0});
    lay_out(300);
    mouse_down(point_of(1), 2);
    EXPECT_EQ(selection(), (ByteRange{0, 3}));
    mouse_down(point_of(8), 2);
    EXPECT_EQ(selection(), (ByteRange{6, 9}));
    const LayoutObjectItem* object = nullptr;
    // Layout items are a variant of kinds; this picks out the one object in the text to learn
    // where it was placed.
    for (const LayoutItem& item : canvas().layout->items) {
        if (const auto* o = std::get_if<LayoutObjectItem>(&item))
            object = o;
    }
    ASSERT_NE(object, nullptr);
    // Item positions are relative to the canvas, so the default origin of lay_out, 10 and 20, is
    // added. Nothing has scrolled here, so no scroll offset enters the sum.
    const uikit::Point centre{10 + object->x + object->width * 0.5f,
                              20 + object->y + object->height * 0.5f};
    mouse_down(centre, 2);
    EXPECT_EQ(selection(), (ByteRange{3, 6}));
}

TEST_F(NativeCanvasTest, KeysReachTheFocusedCanvasThroughItsActions) {
    setup("abc def", {}, false, {3, 3});
    draw();
    // Not focused: the canvas's bindings are not live.
    key("ctrl-a");
    EXPECT_EQ(selection(), (ByteRange{3, 3}));
    focus();
    draw();
    EXPECT_TRUE(key("ctrl-a"));
    // From here each key builds on the last: "right" collapses the selection to 7,
    // "ctrl-shift-home" extends from 7 back to 0, and "ctrl-home" puts the caret at 0, where
    // Delete removes the "a".
    EXPECT_EQ(selection(), (ByteRange{0, 7}));
    EXPECT_TRUE(key("right"));
    EXPECT_EQ(selection(), (ByteRange{7, 7}));
    EXPECT_TRUE(key("ctrl-shift-home"));
    EXPECT_EQ(selection(), (ByteRange{0, 7}));
    EXPECT_TRUE(canvas().edit.selection_reversed);
    EXPECT_TRUE(key("ctrl-home"));
    // The editing actions are the canvas's too: Delete removes a letter, Paste on a rich canvas
    // is its owner's.
    EXPECT_TRUE(key("delete"));
    EXPECT_EQ(canvas().text(), "bc def");
    EXPECT_TRUE(key("ctrl-v"));
    std::vector<NativeCanvasEvent::Kind> kinds;
    for (const NativeCanvasEvent& e : events())
        kinds.push_back(e.kind);
    using EventKind = NativeCanvasEvent::Kind;
    // Four selection moves, one edit and one paste request. The key pressed before focusing left
    // no event, and Delete reports an edit without a separate selection change.
    EXPECT_EQ(kinds,
              (std::vector<EventKind>{EventKind::SelectionChanged, EventKind::SelectionChanged,
                                      EventKind::SelectionChanged, EventKind::SelectionChanged,
                                      EventKind::Edited, EventKind::PasteRequested}));
}

TEST_F(NativeCanvasTest, ADragGoesOnOutsideTheCanvasUntilTheButtonIsReleased) {
    setup("a\nb\nc\nd\ne\nf\ng\nh", {}, false, {0, 0});
    // A rich canvas starts with a minimum height of 320, more than the 120 px box around it.
    edit([](NativeCanvas& c, Window&, Context<NativeCanvas>&) { c.min_height = 60; });
    draw();
    if (!canvas().bounds)
        lay_out(300, {8, 6}, 108);
    const uikit::Point start = point_of(0);
    // Sends the event through the window's own dispatch, so this also covers the routing of moves
    // outside the canvas, which the mouse helpers bypass. Drawing after each event lets the next
    // one meet an up-to-date layout.
    auto mouse = [&](uikit::InputEvent event) {
        (void)window_.any().update(
            app_, [&](Window& window, App& app) { return window.dispatch_input(event, app); });
        draw();
    };
    uikit::MouseDownEvent down;
    down.position = start;
    mouse(down);
    ASSERT_TRUE(canvas().drag_selecting);
    const float bottom = canvas().bounds->bottom();
    // Below the canvas, outside its own box: the drag scrolls and extends.
    uikit::MouseMoveEvent below;
    below.position = {20, 180};
    // Makes sure that the point really lies below the canvas; otherwise the test could pass
    // without leaving it.
    ASSERT_GT(below.position.y, bottom + 6);
    below.pressed_button = uikit::MouseButton::Left;
    mouse(below);
    // Scrolled down (by the drag's step, then as far as the moved caret needs).
    EXPECT_GE(canvas().scroll_y, 16);
    EXPECT_GT(selection().end, 0u);
    // A release outside ends the drag: later moves change nothing.
    uikit::MouseUpEvent up;
    up.position = below.position;
    mouse(up);
    EXPECT_FALSE(canvas().drag_selecting);
    const ByteRange after = selection();
    const float scrolled = canvas().scroll_y;
    // The same event that scrolled and extended before, still with the left button reported as
    // pressed. It must have no effect now that the drag is over.
    mouse(below);
    EXPECT_EQ(selection(), after);
    EXPECT_FLOAT_EQ(canvas().scroll_y, scrolled);
}

}  // namespace
}  // namespace qm::widgets
