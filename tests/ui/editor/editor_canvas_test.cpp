// The editor's text canvas in an offscreen window: typing recorded in grouped undo steps on the
// App's clock, Ctrl+Z and Ctrl+Y, the canvas keys by mode, the editor's own whole-text
// replacements (recorded or not), input-method compositions, the mode switch and the probe
// object.

#include "ui/editor/editor_canvas.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/native_canvas_test_host.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/clipboard.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;
using Kind = EditorCanvasEvent::Kind;

// The window's root: the canvas above a box that counts the keys that pass it.
struct CanvasHost {
    // Not fixed for the host's lifetime: ACanvasWithoutAHistoryLeavesTheHistoryKeysToItsOwner puts
    // another canvas here, and then has to replace the subscription below as well, or the events
    // of the new canvas would not reach the list.
    Entity<EditorCanvas> canvas;
    std::vector<EditorCanvasEvent> events;
    uikit::Subscription subscription;
    // Only ever counts up within one host, so the tests compare it with a value read just before
    // the keys they care about. A new open() starts a new host at 0.
    int keys_past_canvas = 0;

    // The key listener sits on the outer box, so it counts a key only when the canvas inside has
    // let it go on. The canvas gets a fixed box of 320 px, the height that SettingsReachTheCanvas
    // measures.
    AnyElement render(Window&, Context<CanvasHost>& cx) {
        return uikit::div()
            .id("host")
            .size_full()
            .flex()
            .flex_col()
            .font_family("DejaVu Sans")
            .on_key_down(cx.listener([](CanvasHost& h, const uikit::KeyDownEvent&, Window&,
                                        Context<CanvasHost>&) { ++h.keys_past_canvas; }))
            .child(uikit::div().w_full().h(uikit::px(320)).child(uikit::AnyView(canvas)));
    }
};

// Time stands still for these tests unless they move it: type() advances the clock by its delay,
// some tests add to now_ directly, and key() leaves it alone. Whether two edits share an undo step
// therefore never depends on how fast the machine runs.
class EditorCanvasTest : public widgets_test::CanvasWindowFixture<CanvasHost> {
protected:
    void SetUp() override {
        // The lambda reads now_ at each call, so a later change to now_ is what the App sees from
        // then on. It is installed before the first window opens.
        app_.set_clock([this] { return now_; });
        open(false);
    }

    // Tests call this again to start over with a new host and canvas in the wanted mode. The event
    // list, the key counter and the undo history of the previous window do not carry over.
    void open(bool single_line) {
        const DesignTokens tokens = widgets_test::document_tokens();
        const bool opened = open_window({400, 360}, [&](Context<CanvasHost>& cx) {
            CanvasHost host{cx.app().make<EditorCanvas>([&](Context<EditorCanvas>& ccx) {
                return make_editor_canvas(tokens, false, single_line, ccx);
            })};
            host.subscription = subscribe_editor_canvas(
                cx, host.canvas,
                [](CanvasHost& h, const Entity<EditorCanvas>&, const EditorCanvasEvent& e,
                   Context<CanvasHost>&) { h.events.push_back(e); });
            return host;
        });
        // Without a window there is nothing to focus or draw, so the set-up stops here.
        if (!opened)
            return;
        focus();
        draw();
    }

    // Copies the list out and then empties it in the host, so each expectation covers just the
    // events since the previous call. Tests also call it for the emptying alone, to drop what
    // their preparation raised.
    std::vector<EditorCanvasEvent> take_events() {
        std::vector<EditorCanvasEvent> out = host().events;
        (void)window_.update(
            app_, [](CanvasHost& h, Window&, Context<CanvasHost>&) { h.events.clear(); });
        return out;
    }
    const std::string& text() { return canvas_text(app_, entity()); }
    TextSnapshot snapshot() { return canvas_snapshot(canvas(), app_); }

    void focus() {
        auto c = entity();
        (void)window_.any().update(
            app_, [&](Window& window, App& app) { focus_editor_canvas(app, c, window); });
    }
    // Sends a parsed keystroke such as "ctrl-z" and returns whether the dispatch reported it as
    // handled, which is how the tests tell a consumed key from one left to others. `held` marks
    // the event as an auto-repeat. The clock does not move, so an edit made this way carries the
    // same time as the edit before it.
    bool key(std::string_view keystroke, bool held = false) {
        auto parsed = uikit::parse_keystroke(keystroke);
        EXPECT_TRUE(parsed.has_value()) << keystroke;
        const bool handled = dispatch(uikit::KeyDownEvent{*parsed, held});
        draw();
        return handled;
    }
    // Types one character, `after_ms` after the previous key.
    void type(std::string_view character, int after_ms = 100) {
        // The clock moves before the key is sent, so the edit is stamped with the later time. With
        // the default of 100 ms a run of characters stays in one undo step; the tests pass 600 or
        // 1000 to force a new one.
        now_ += std::chrono::milliseconds(after_ms);
        uikit::Keystroke stroke;
        stroke.key = std::string(character);
        // The character goes in as the text the key produces as well as the key's name, because it
        // stands for typed input, not for a shortcut.
        stroke.key_char = std::string(character);
        dispatch(uikit::KeyDownEvent{stroke, false});
        draw();
    }
    // Runs `fn` on the input handler of the focused element, the route an input method takes, so
    // the canvas must have the focus. The result of the update is dereferenced and returned, which
    // is why the callers' lambdas return a dummy 0 instead of nothing.
    template <class F>
    auto with_handler(F&& fn) {
        return *window_.any().update(app_, [&](Window& window, App& app) {
            auto handler = window.focused_input_handler();
            EXPECT_TRUE(handler != nullptr);
            return fn(*handler, window, app);
        });
    }
    void mark(std::string_view composing) {
        with_handler([&](uikit::InputHandler& h, Window& w, App& a) {
            // No range is given, so the text goes to the current composition if there is one, else
            // to the selection. Marking "n" and then "ni" after "ab" shows "abni", not "abnni".
            h.replace_and_mark_text_in_range(std::nullopt, composing, std::nullopt, w, a);
            return 0;
        });
    }
    void commit(std::string_view committed) {
        with_handler([&](uikit::InputHandler& h, Window& w, App& a) {
            // Without a range this replaces the composing text and ends the composition: "abni"
            // becomes "ab你" when "你" is committed.
            h.replace_text_in_range(std::nullopt, committed, w, a);
            return 0;
        });
    }
    // Counts steps, not characters. It dereferences the history, so it must not be called on a
    // canvas created without one.
    std::size_t undo_depth() { return canvas().history->undo_stack.size(); }

    uikit::Instant now_ = std::chrono::steady_clock::now();
};

TEST_F(EditorCanvasTest, ThreeQuickKeysAreOneStepThatUndoesAndRedoes) {
    type("a");
    type("b");
    type("c");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(undo_depth(), 1u);
    // An event holds the inserted text and the byte range it replaced, measured in the text before
    // the edit. Typing "b" after "a" is an insertion at 1..1.
    EXPECT_EQ(take_events(), (std::vector<EditorCanvasEvent>{{Kind::Changed, "a", 0, 0},
                                                             {Kind::Changed, "b", 1, 1},
                                                             {Kind::Changed, "c", 2, 2}}));

    // The history keys stop at the canvas.
    const int past = host().keys_past_canvas;
    EXPECT_TRUE(key("ctrl-z"));
    EXPECT_EQ(text(), "");
    // Undo is announced as an ordinary change: the three bytes 0..3 are replaced by nothing. The
    // redo further down is the reverse, "abc" put in at 0..0.
    EXPECT_EQ(take_events(), (std::vector<EditorCanvasEvent>{{Kind::Changed, "", 0, 3}}));

    EXPECT_TRUE(key("ctrl-y"));
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(snapshot().selected_range, (widgets::ByteRange{3, 3}));
    EXPECT_EQ(take_events(), (std::vector<EditorCanvasEvent>{{Kind::Changed, "abc", 0, 0}}));
    EXPECT_EQ(host().keys_past_canvas, past);
}

// The "c" comes 600 ms after the "b", so the steps are "ab" and "c", and the first Ctrl+Z goes
// back to "ab". If the held repeats also undid, one long press would run through the whole
// history.
TEST_F(EditorCanvasTest, APauseOpensANewStepAndAHeldUndoKeyUndoesOnce) {
    type("a");
    type("b");
    type("c", 600);
    EXPECT_EQ(undo_depth(), 2u);
    const int past = host().keys_past_canvas;
    EXPECT_TRUE(key("ctrl-z"));
    EXPECT_EQ(text(), "ab");
    // The repeats of the held key are consumed and change nothing.
    EXPECT_TRUE(key("ctrl-z", true));
    EXPECT_TRUE(key("ctrl-z", true));
    EXPECT_EQ(text(), "ab");
    EXPECT_TRUE(key("ctrl-z"));
    EXPECT_EQ(text(), "");
    // Undo with nothing left: the key is still consumed.
    EXPECT_TRUE(key("ctrl-z"));
    EXPECT_EQ(text(), "");
    EXPECT_EQ(host().keys_past_canvas, past);
}

// The backspace follows "b" at the same instant and joins the group, so that step runs from "" to
// "a" and undoing it never shows "ab" again. The three steps are the typing, the paste and the
// "z".
TEST_F(EditorCanvasTest, BackspacesJoinTheTypingTheyTouchAndAPasteStandsAlone) {
    type("a");
    type("b");
    key("backspace");
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(undo_depth(), 1u);
    ASSERT_TRUE(app_.clipboard().write_text("XY").has_value());
    // The paste is only 100 ms after the last typing, close enough for typed keys to join. What
    // keeps it apart is its kind, not a pause, and the "z" 100 ms after it cannot join it either.
    now_ += std::chrono::milliseconds(100);
    key("ctrl-v");
    type("z");
    EXPECT_EQ(text(), "aXYz");
    EXPECT_EQ(undo_depth(), 3u);
    key("ctrl-z");
    EXPECT_EQ(text(), "aXY");
    key("ctrl-z");
    EXPECT_EQ(text(), "a");
    key("ctrl-z");
    EXPECT_EQ(text(), "");
}

// One row of the table below: the mode, the key sent to a canvas holding "ab" with the caret at 2,
// and what should follow. An empty event list means that the key must announce nothing.
struct CanvasModeKeyCase {
    const char* name;
    bool single_line;
    bool read_only;
    const char* keystroke;
    std::string text_after;
    std::vector<EditorCanvasEvent> events;
    bool passes;  // the key reached the window beyond the canvas
};

TEST_F(EditorCanvasTest, TheCanvasKeysByMode) {
    const std::vector<CanvasModeKeyCase> cases = {
        {"enter in a multi-line canvas breaks the line",
         false,
         false,
         "enter",
         "ab\n",
         {{Kind::Changed, "\n", 2, 2}},
         false},
        {"enter in a single-line canvas submits",
         true,
         false,
         "enter",
         "ab",
         {{Kind::Submit, "", 0, 0}},
         false},
        {"enter in a read-only canvas does nothing", true, true, "enter", "ab", {}, false},
        {"escape in a read-only canvas cancels",
         false,
         true,
         "escape",
         "ab",
         {{Kind::Cancel, "", 0, 0}},
         false},
        {"ctrl-s in a read-only canvas submits",
         false,
         true,
         "ctrl-s",
         "ab",
         {{Kind::Submit, "", 0, 0}},
         false},
        {"ctrl-s in a single-line canvas submits",
         true,
         false,
         "ctrl-s",
         "ab",
         {{Kind::Submit, "", 0, 0}},
         false},
        {"tab in a multi-line canvas types a tab",
         false,
         false,
         "tab",
         "ab\t",
         {{Kind::Changed, "\t", 2, 2}},
         false},
        {"tab in a single-line canvas goes on", true, false, "tab", "ab", {}, true},
        {"shift-enter goes on", false, false, "shift-enter", "ab", {}, true},
        {"ctrl-z on a read-only canvas changes nothing", false, true, "ctrl-z", "ab", {}, false},
    };
    for (const CanvasModeKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own window, so the read-only flag, the text and the history of one
        // row cannot influence the next.
        open(c.single_line);
        edit([&](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
            replace_canvas_text(ec, "ab", cx);
            // The replacement leaves the caret of a multi-line canvas at 0. Without this move
            // Enter would give "\nab" instead of "ab\n" and the expected positions of 2 would be
            // wrong.
            set_canvas_selection(ec, 2, 2, false, cx);
            set_canvas_read_only(ec, c.read_only, cx);
        });
        draw();
        take_events();
        const int past_before = host().keys_past_canvas;
        key(c.keystroke);
        EXPECT_EQ(text(), c.text_after);
        EXPECT_EQ(take_events(), c.events);
        // Handling and passing on are checked apart from the text: a read-only Enter changes
        // nothing and is still stopped at the canvas, while Shift+Enter changes nothing and goes
        // on to the host.
        EXPECT_EQ(host().keys_past_canvas - past_before, c.passes ? 1 : 0);
    }
}

// Read-only blocks edits, not the caret: Ctrl+A still selects all five bytes of "fixed". The event
// list is emptied only at the end, so it also shows that neither the replacement nor the mode
// change was announced.
TEST_F(EditorCanvasTest, ReadOnlyCanvasesRefuseTypingButSelect) {
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, "fixed", cx);
        set_canvas_read_only(ec, true, cx);
    });
    draw();
    type("x");
    key("backspace");
    EXPECT_EQ(text(), "fixed");
    key("ctrl-a");
    EXPECT_EQ(snapshot().selected_range, (widgets::ByteRange{0, 5}));
    EXPECT_TRUE(take_events().empty());
}

TEST_F(EditorCanvasTest, ARecordedReplaceIsOneUndoStepAndKeepsTheSelection) {
    type("a");
    type("b");
    type("c");
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        // A reversed selection in the middle is the telling case: both its ends fit in the four
        // bytes of "xyz!", so the range and its direction must come through the replacement
        // unchanged.
        set_canvas_selection(ec, 1, 2, true, cx);
    });
    take_events();
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        set_canvas_text_recorded(ec, "xyz!", cx);
    });
    EXPECT_EQ(text(), "xyz!");
    const TextSnapshot s = snapshot();
    EXPECT_EQ(s.selected_range, (widgets::ByteRange{1, 2}));
    EXPECT_TRUE(s.selection_reversed);
    // The editor's own rewrite is not announced.
    EXPECT_TRUE(take_events().empty());
    // One step for the typed "abc" and one for the rewrite. The rewrite does not join the typing,
    // although the clock has not moved since the "c".
    EXPECT_EQ(undo_depth(), 2u);

    // The same text again changes nothing.
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        set_canvas_text_recorded(ec, "xyz!", cx);
    });
    EXPECT_EQ(undo_depth(), 2u);

    key("ctrl-z");
    EXPECT_EQ(text(), "abc");
    key("ctrl-z");
    EXPECT_EQ(text(), "");
    key("ctrl-y");
    key("ctrl-y");
    EXPECT_EQ(text(), "xyz!");
}

// The new text has 1 + 3 = 4 bytes, and both ends of the old selection 8..11 lie beyond that. They
// are moved to the end of the text, which leaves a plain caret at 4.
TEST_F(EditorCanvasTest, ARecordedReplaceMovesASelectionPastTheNewTextBack) {
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, "a long text", cx);
        set_canvas_selection(ec, 8, 11, false, cx);
        set_canvas_text_recorded(ec, "a\xE4\xBD\xA0", cx);  // a, then one 3-byte character
    });
    EXPECT_EQ(snapshot().selected_range, (widgets::ByteRange{4, 4}));
}

// Steps recorded against the old text would not fit the new one. The typed group is therefore
// dropped with the replacement, and the Ctrl+Z that follows finds nothing to undo and announces
// nothing.
TEST_F(EditorCanvasTest, AnUnrecordedReplaceStartsTheHistoryOver) {
    type("a");
    type("b");
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, "loaded\ntext", cx);
    });
    EXPECT_EQ(text(), "loaded\ntext");
    // A multi-line canvas puts the caret at the start.
    EXPECT_EQ(snapshot().selected_range, (widgets::ByteRange{0, 0}));
    EXPECT_EQ(undo_depth(), 0u);
    take_events();
    key("ctrl-z");
    EXPECT_EQ(text(), "loaded\ntext");
    EXPECT_TRUE(take_events().empty());
}

// Each line break byte becomes one space, so "\r\n" gives two and the length stays the same: 3 + 2
// + 3 + 1 + 5 = 14, where the caret ends up. The undo at the end takes back only the "!", because
// the replacement itself is not a step.
TEST_F(EditorCanvasTest, ASingleLineCanvasFlattensLineBreaksAndPutsTheCaretAtTheEnd) {
    open(true);
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, "one\r\ntwo\nthree", cx);
    });
    EXPECT_EQ(text(), "one  two three");
    EXPECT_EQ(snapshot().selected_range, (widgets::ByteRange{14, 14}));
    type("!");
    EXPECT_EQ(text(), "one  two three!");
    key("ctrl-z");
    EXPECT_EQ(text(), "one  two three");
}

TEST_F(EditorCanvasTest, ACompositionIsRecordedOnceWhenCommitted) {
    type("a");
    type("b", 600);
    const std::size_t depth = undo_depth();
    take_events();
    // Only 100 ms after the "b", so typed text would still join its group. The depth still grows
    // by one at the commit, which shows that a composition stays apart whatever the timing.
    now_ += std::chrono::milliseconds(100);
    mark("n");
    mark("ni");
    EXPECT_TRUE(canvas_composing(app_, entity()));
    EXPECT_TRUE(take_events().empty());
    EXPECT_EQ(undo_depth(), depth);

    // While composing, the editor's replacements and selection changes leave the canvas alone.
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        // Each of these three calls would be visible in the result if it took effect. Changing the
        // text or the selection under a running composition would pull away the range that the
        // input method is still editing.
        replace_canvas_text(ec, "new content", cx);
        set_canvas_text_recorded(ec, "other", cx);
        set_canvas_selection(ec, 0, 0, false, cx);
    });
    EXPECT_EQ(text(), "abni");
    // Keys the canvas owns are consumed without effect.
    EXPECT_TRUE(key("escape"));
    EXPECT_TRUE(key("ctrl-z"));
    EXPECT_EQ(text(), "abni");

    commit("你");
    EXPECT_FALSE(canvas_composing(app_, entity()));
    EXPECT_EQ(text(), "ab你");
    // The event is given against the text before the composition, "ab", so it is an insertion at
    // 2..2. The intermediate "ni" at 2..4 was never announced, and a listener that applies the
    // events in turn stays in step.
    EXPECT_EQ(take_events(), (std::vector<EditorCanvasEvent>{{Kind::Changed, "你", 2, 2}}));
    EXPECT_EQ(undo_depth(), depth + 1);
    // The composition is a step of its own: typing right after it opens another.
    type("c");
    EXPECT_EQ(undo_depth(), depth + 2);
    key("ctrl-z");
    EXPECT_EQ(text(), "ab你");
    key("ctrl-z");
    EXPECT_EQ(text(), "ab");
}

// The first marked character already removes "world" (bytes 6..11), long before anything is
// recorded. The step must still start from the state before the composition, so a single undo
// brings back both the word and its selection.
TEST_F(EditorCanvasTest, ACompositionOverASelectionReplacesItAsOneStep) {
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, "hello world", cx);
        set_canvas_selection(ec, 6, 11, false, cx);
    });
    draw();
    mark("w");
    mark("wo");
    commit("世界");
    EXPECT_EQ(text(), "hello 世界");
    EXPECT_EQ(undo_depth(), 1u);
    key("ctrl-z");
    EXPECT_EQ(text(), "hello world");
    EXPECT_EQ(snapshot().selected_range, (widgets::ByteRange{6, 11}));
}

// The selection 0..5 covers "https". Enter in the one-line mode submits and leaves the selected
// text alone, whereas in the multi-line mode it is an edit and would replace it.
TEST_F(EditorCanvasTest, SwitchingTheModeKeepsTheTextAndSelection) {
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, "https://example.com", cx);
        set_canvas_selection(ec, 0, 5, false, cx);
        set_canvas_single_line(ec, true, cx);
    });
    // The tests take the focus again and draw after each switch of the mode before they send keys.
    focus();
    draw();
    EXPECT_EQ(text(), "https://example.com");
    EXPECT_EQ(snapshot().selected_range, (widgets::ByteRange{0, 5}));
    EXPECT_TRUE(canvas().single_line);
    take_events();
    key("enter");
    EXPECT_EQ(take_events(), (std::vector<EditorCanvasEvent>{{Kind::Submit, "", 0, 0}}));

    // Back to multi-line: the text goes along, Enter breaks lines again.
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        set_canvas_single_line(ec, false, cx);
        // Collapsed to a caret behind "https", so that the Enter below inserts a break there and
        // does not overwrite the word.
        set_canvas_selection(ec, 5, 5, false, cx);
    });
    focus();
    draw();
    key("enter");
    EXPECT_EQ(text(), "https\n://example.com");
    // A multi-line canvas again fills its box, at least 300 px high.
    EXPECT_EQ(canvas().min_height, 300);
    EXPECT_TRUE(canvas().fill_height);
}

TEST_F(EditorCanvasTest, SettingsReachTheCanvas) {
    const DesignTokens tokens = widgets_test::document_tokens();
    CanvasColors colors = canvas_colors_from_theme(tokens.themes.dark);
    colors.search_background = theme_color_hsla("#123456");
    // The revision is compared rather than checked for a fixed number: settings that change
    // something must raise it, and a setting that already has its value must leave it alone, as
    // the end of this test shows.
    const std::uint64_t before = canvas().revision;
    edit([&](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, "mono", cx);
        set_canvas_monospace(ec, true, cx);
        set_canvas_colors(ec, colors, cx);
        set_canvas_padding(ec, 12, -4, cx);
        set_canvas_text_size(ec, 17, cx);
    });
    draw();
    const EditorCanvas& c = canvas();
    EXPECT_GT(c.revision, before);
    EXPECT_TRUE(c.monospace);
    EXPECT_EQ(c.colors.search_background, theme_color_hsla("#123456"));
    EXPECT_EQ(c.padding_x, 12);
    // The -4 asked for was raised to 0; a negative padding is not kept.
    EXPECT_EQ(c.padding_y, 0);
    EXPECT_EQ(c.theme.typography.font_size, 17);
    // The layout follows the settings: every run in the monospace family at the new size.
    ASSERT_TRUE(c.layout.has_value());
    ASSERT_FALSE(c.layout->items.empty());
    const auto* run = std::get_if<widgets::LayoutTextItem>(&c.layout->items.front());
    ASSERT_NE(run, nullptr);
    // The layout's item is turned back into a shaped line together with the canvas's text, so the
    // font checked here is the one the layout uses and not just the stored setting.
    const uikit::ShapedLine shaped = widgets::canvas_item_line(*c.layout, c.edit.text, *run);
    ASSERT_FALSE(shaped.runs().empty());
    EXPECT_EQ(shaped.runs().front().font.family, kEditorMonospaceFamily);
    EXPECT_FLOAT_EQ(shaped.font_size(), 17);
    // A multi-line canvas fills the 320 px box it is placed in (its padding inside).
    ASSERT_TRUE(c.bounds);
    EXPECT_NEAR(c.bounds->size.height, 320, 0.5);
    EXPECT_NEAR(c.bounds->origin.x, 12, 0.5);

    // Copied before the edit so that the comparison afterwards is against the old number. The
    // layout must also still be there: a repeated setting that dropped it would cost a full new
    // layout for nothing.
    const std::uint64_t revision = c.revision;
    edit([&](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        set_canvas_monospace(ec, true, cx);  // unchanged: no new layout
    });
    EXPECT_EQ(canvas().revision, revision);
    EXPECT_TRUE(canvas().layout.has_value());
}

// A single-line canvas takes its height from the row: 24 less 4 above and 4 below leaves 16 for
// the text, which starts at y = 4. The row height is kept as min_height.
TEST_F(EditorCanvasTest, TheOneRowLayoutIsItsRowHeight) {
    open(true);
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        set_canvas_row_height(ec, 24, cx);
        set_canvas_padding(ec, 10, 4, cx);
        set_canvas_placeholder(ec, "Add an item title", cx);
    });
    draw();
    EXPECT_EQ(canvas().min_height, 24);
    EXPECT_EQ(canvas().placeholder, "Add an item title");
    // The row less its vertical padding, below the top padding.
    ASSERT_TRUE(canvas().bounds);
    EXPECT_NEAR(canvas().bounds->size.height, 16, 0.01);
    EXPECT_NEAR(canvas().bounds->origin.y, 4, 0.01);
}

TEST_F(EditorCanvasTest, ARangeReplacementIsRecordedWithThePendingKind) {
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec,
                            "a\xE4\xBD\xA0"
                            "b",
                            cx);  // a, 你, b
    });
    // The replacement left the caret at 0, so the "x" goes in front of the "a" and everything
    // after it moves by one.
    type("x");  // "xa你b", a typing group at 0..1
    take_events();
    // UTF-16 1..2 is the 你: replaced by a paste-kind insertion, which never joins the group.
    edit([](EditorCanvas& ec, Window& window, Context<EditorCanvas>& cx) {
        // Sets the kind for the next replacement only. It is back to Typing afterwards, as checked
        // below; if it stayed, later typed characters would be recorded as pastes and no longer
        // group.
        ec.edit_kind = TextEditKind::Paste;
        // Counted in UTF-16 units, x is 0, a is 1, 你 is 2 and b is 3, so 2..3 is the 你. In bytes
        // it is 2..5, the range in the event. The three inserted bytes start at 2, which puts the
        // caret at 5.
        replace_canvas_range(ec, uikit::Utf16Range{2, 3}, "Z\nY", window, cx);
    });
    EXPECT_EQ(text(), "xaZ\nYb");
    EXPECT_EQ(snapshot().selected_range, (widgets::ByteRange{5, 5}));
    EXPECT_EQ(canvas().edit_kind, TextEditKind::Typing);
    EXPECT_EQ(take_events(), (std::vector<EditorCanvasEvent>{{Kind::Changed, "Z\nY", 2, 5}}));
    EXPECT_EQ(undo_depth(), 2u);
    key("ctrl-z");
    EXPECT_EQ(text(),
              "xa\xE4\xBD\xA0"
              "b");

    // A read-only canvas takes no replacement.
    edit([](EditorCanvas& ec, Window& window, Context<EditorCanvas>& cx) {
        set_canvas_read_only(ec, true, cx);
        replace_canvas_range(ec, std::nullopt, "no", window, cx);
    });
    EXPECT_EQ(text(),
              "xa\xE4\xBD\xA0"
              "b");

    // A single-line canvas flattens what it is given.
    open(true);
    edit([](EditorCanvas& ec, Window& window, Context<EditorCanvas>& cx) {
        // With no range given, the text goes in at the selection, here the caret of an empty
        // canvas. The line feed becomes a space, as it does in a whole-text replacement.
        replace_canvas_range(ec, std::nullopt, "one\ntwo", window, cx);
    });
    EXPECT_EQ(text(), "one two");
}

TEST_F(EditorCanvasTest, ACanvasWithoutAHistoryLeavesTheHistoryKeysToItsOwner) {
    const DesignTokens tokens = widgets_test::document_tokens();
    // Made with create_editor_canvas, which gives no undo history, unlike the make_editor_canvas
    // that the fixture uses. The `true` selects the dark colours, as compared below.
    Entity<EditorCanvas> plain = app_.make<EditorCanvas>(
        [&](Context<EditorCanvas>& cx) { return create_editor_canvas(tokens, true, cx); });
    (void)window_.update(app_, [&](CanvasHost& h, Window&, Context<CanvasHost>& cx) {
        h.canvas = plain;
        h.subscription = subscribe_editor_canvas(
            cx, plain,
            [](CanvasHost& host, const Entity<EditorCanvas>&, const EditorCanvasEvent& e,
               Context<CanvasHost>&) { host.events.push_back(e); });
        // The host has to render again to show the new canvas. The draw after this puts it in the
        // window before it is given the focus.
        cx.notify();
    });
    draw();
    focus();
    draw();
    EXPECT_FALSE(canvas().history);
    EXPECT_EQ(canvas().colors, canvas_colors_from_theme(tokens.themes.dark));
    type("a");
    EXPECT_EQ(take_events(), (std::vector<EditorCanvasEvent>{{Kind::Changed, "a", 0, 0}}));
    const int past = host().keys_past_canvas;
    // With no history the canvas does not claim Ctrl+Z: the key counts as unhandled and reaches
    // the host, so an owner with its own undo can act on it. A canvas with an empty history
    // consumes the same key.
    EXPECT_FALSE(key("ctrl-z"));
    EXPECT_EQ(host().keys_past_canvas, past + 1);
    EXPECT_EQ(text(), "a");
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        // The recorded replacement also works without a history: the text changes and there is
        // simply no step.
        set_canvas_text_recorded(ec, "b", cx);
    });
    EXPECT_EQ(text(), "b");
}

// The text mixes one-, three- and four-byte characters so that byte and UTF-16 positions differ: 1
// + 3 + 4 + 1 = 9 bytes but 1 + 1 + 2 + 1 = 5 units. The selected 你 is 1..4 in bytes and 1..2 in
// units.
TEST_F(EditorCanvasTest, TheProbeObjectDescribesTheCanvas) {
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, "a\xE4\xBD\xA0\xF0\x9F\x98\x80\n", cx);  // a, 你, 😀, LF
        set_canvas_selection(ec, 1, 4, true, cx);
    });
    draw();
    Json probe = canvas_probe_snapshot(canvas(), app_);
    // The names are compared in the order the object gives them, so a key that is added, dropped
    // or moved makes the test fail.
    std::vector<std::string> keys;
    for (auto it = probe.begin(); it != probe.end(); ++it)
        keys.push_back(it.key());
    // The canvas's own record, then the depths of its history.
    EXPECT_EQ(keys, (std::vector<std::string>{"coordinateSpace",
                                              "inputMode",
                                              "textLengthBytes",
                                              "textLengthUtf16",
                                              "selectionBytes",
                                              "selectionUtf16",
                                              "selectionReversed",
                                              "composing",
                                              "markedRangeUtf16",
                                              "readOnly",
                                              "focusObserved",
                                              "layoutReady",
                                              "bounds",
                                              "caretBounds",
                                              "objects",
                                              "tableCells",
                                              "frameId",
                                              "paintCompleted",
                                              "scaleFactor",
                                              "visibleBounds",
                                              "caretStops",
                                              "caretStopCoordinates",
                                              "scrollY",
                                              "terminalNewline",
                                              "history",
                                              "undoDepth",
                                              "redoDepth"}));
    EXPECT_EQ(probe["paintCompleted"], true);
    EXPECT_EQ(probe["coordinateSpace"], "window-client-logical-pixels");
    EXPECT_EQ(probe["inputMode"], "multiline");
    EXPECT_EQ(probe["textLengthBytes"], 9);
    EXPECT_EQ(probe["textLengthUtf16"], 5);
    EXPECT_EQ(probe["selectionBytes"], Json::array({1, 4}));
    EXPECT_EQ(probe["selectionUtf16"], Json::array({1, 2}));
    EXPECT_EQ(probe["selectionReversed"], true);
    EXPECT_EQ(probe["markedRangeUtf16"], nullptr);
    EXPECT_EQ(probe["composing"], false);
    EXPECT_EQ(probe["undoDepth"], 0);
    EXPECT_EQ(probe["focusObserved"], true);
    EXPECT_EQ(probe["layoutReady"], true);
    EXPECT_TRUE(probe["caretBounds"].is_object());
    EXPECT_TRUE(probe["visibleBounds"].is_object());
    // One stop per code point boundary; the final line feed of a plain text is one too.
    EXPECT_EQ(probe["caretStops"].size(), 5u);
    EXPECT_EQ(probe["terminalNewline"], false);
    EXPECT_EQ(probe["history"]["undoDepth"], 0);

    // A change not painted yet: the paint is not complete, the layout not ready.
    edit([](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        set_canvas_text_recorded(ec, "b", cx);
    });
    probe = canvas_probe_snapshot(canvas(), app_);
    EXPECT_EQ(probe["paintCompleted"], false);
    EXPECT_EQ(probe["layoutReady"], false);
    EXPECT_EQ(probe["undoDepth"], 1);
    EXPECT_EQ(probe["terminalNewline"], false);

    mark("x");
    probe = canvas_probe_snapshot(canvas(), app_);
    EXPECT_EQ(probe["composing"], true);
    // The new text "b" has one byte, so the old selection 1..4 shrank to a caret at 1. The
    // composed "x" goes in there, which makes the marked range 1..2.
    EXPECT_EQ(probe["markedRangeUtf16"], Json::array({1, 2}));
}

// A session on a large text through the canvas's own keys: typing, deleting, replacing a
// selection, a paste, an edit in the middle and the editor's recorded rewrite of the whole text.
// Undoing everything and redoing everything shows every state in between exactly, with its
// selection, and the history's steps hold what the edits changed, not copies of the text.
TEST_F(EditorCanvasTest, UndoAndRedoOfALargeTextGiveEveryStateBackAndKeepOnlyTheChanges) {
    std::string large;
    for (int i = 0; large.size() < 128 * 1024; ++i)
        large += "line " + std::to_string(i) + " of the text\n";
    // The text is plain ASCII, so any byte offset is a character boundary and the offsets from
    // `mid` below can be chosen freely.
    const std::size_t mid = large.size() / 2;
    edit([&](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        replace_canvas_text(ec, large, cx);
        set_canvas_selection(ec, mid, mid, false, cx);
    });
    const auto select = [&](std::size_t start, std::size_t end, bool reversed) {
        edit([&](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
            set_canvas_selection(ec, start, end, reversed, cx);
        });
    };
    // The state before each step, and the state each step's group ended in.
    std::vector<TextSnapshot> befores;
    std::vector<TextSnapshot> afters;
    // Has to be called after select(), because an undo also restores the selection the step began
    // with. A state saved earlier would hold the wrong one.
    const auto opens = [&] { befores.push_back(snapshot()); };
    opens();
    // These four keys form one step whose net effect is "ac" at `mid`. The "b" that was typed and
    // deleted inside it must not show up again in any undo or redo.
    type("a", 1000);
    type("b");
    key("backspace");
    type("c");
    afters.push_back(snapshot());
    select(10, 20, true);
    opens();
    type("X", 1000);
    afters.push_back(snapshot());
    ASSERT_TRUE(app_.clipboard().write_text("pasted\ntext").has_value());
    select(5, 5, false);
    opens();
    now_ += std::chrono::milliseconds(1000);
    key("ctrl-v");
    afters.push_back(snapshot());
    select(mid + 40, mid + 45, false);
    opens();
    key("backspace");
    afters.push_back(snapshot());
    // A text action's result: the whole text again with two changes near its middle.
    std::string rewritten = text();
    // Four bytes for four, so the text behind them does not move and the insertion at mid + 200
    // lands exactly 100 bytes further on.
    rewritten.replace(mid + 100, 4, "LINE");
    rewritten.insert(mid + 200, "added by the action\n");
    opens();
    edit([&](EditorCanvas& ec, Window&, Context<EditorCanvas>& cx) {
        set_canvas_text_recorded(ec, rewritten, cx);
    });
    afters.push_back(snapshot());
    ASSERT_EQ(undo_depth(), befores.size());
    // The limit covers all five steps together. The text is over 128 KiB, so a single step that
    // kept a copy of it would break the limit at once.
    EXPECT_LT(widgets::text_history_step_bytes(*canvas().history), 512u);

    // The index is tested before it is lowered, so with five steps the body sees 4 down to 0 and
    // the unsigned value is never used after wrapping.
    for (std::size_t i = befores.size(); i-- > 0;) {
        key("ctrl-z");
        const TextSnapshot shown = snapshot();
        // The texts are compared inside EXPECT_TRUE, so a failure reports the step number and does
        // not print two strings of 128 KiB.
        EXPECT_TRUE(shown.text == befores[i].text) << "undo " << i;
        EXPECT_EQ(shown.selected_range, befores[i].selected_range) << "undo " << i;
        EXPECT_EQ(shown.selection_reversed, befores[i].selection_reversed) << "undo " << i;
    }
    EXPECT_TRUE(text() == large);
    // Measured again with every step on the redo side, because undoing must not turn small steps
    // into copies of the text either.
    EXPECT_LT(widgets::text_history_step_bytes(*canvas().history), 512u);
    for (std::size_t i = 0; i < afters.size(); ++i) {
        key("ctrl-y");
        EXPECT_TRUE(text() == afters[i].text) << "redo " << i;
        // The selection a redo shows is the one its state had when it was undone: the state
        // before the next step.
        const TextSnapshot& undone_at = i + 1 < befores.size() ? befores[i + 1] : afters[i];
        // After the first redo, for example, the selection is the reversed 10..20 that was set
        // before the "X", not the caret the typing left behind "ac". The last step has no
        // successor, so its own end state is used.
        EXPECT_EQ(snapshot().selected_range, undone_at.selected_range) << "redo " << i;
    }
    EXPECT_TRUE(text() == rewritten);
}

}  // namespace
}  // namespace qm
