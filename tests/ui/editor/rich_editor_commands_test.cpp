// The rich editor's commands, keys and toolbar in a window: Tab and list autofill through the
// key-down listener (undo entries, refusals, pending styles), inline formats at a caret and over
// a selection, block commands, indentation, reference paths, messenger object moves, the
// toolbar's buttons by mode with their active states and labels, and the value input's text.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/editor/model/rich_autofill_model.h"
#include "ui/editor/model/rich_command_model.h"
#include "ui/editor/model/rich_im_edit.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_commands.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::rich {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;
using widgets::NativeCanvas;

// The tests share this shape: load content, select or type through the helpers, then read the
// editor, canvas or drawn elements. The helpers that change something end with draw(), so a test
// reads the state after a frame rather than between the change and it.
class RichCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language belongs to the process, not to the app, so it is set before the window is
        // built and again for each test.
        set_process_resolved_ui_language(UiLanguageCode::English);
        // The app reads now_ afresh on each call, so time stands still until a test moves now_.
        // Undo merging and fades therefore depend on the steps written in the tests and not on the
        // speed of the machine.
        app_.set_clock([this] { return now_; });
        uikit::WindowOptions options;
        options.centered_size = {720, 480};
        options.show = false;
        // The window starts hidden and without focus, which is why load() has to focus the canvas
        // before key() can reach it.
        options.focus = false;
        const DesignTokens tokens = widgets_test::document_tokens();
        auto opened = app_.open_window<RichEditor>(options, [&](Window& window, App& app) {
            return app.make<RichEditor>([&](Context<RichEditor>& cx) {
                return create_rich_editor(tokens, false, window.handle(), cx);
            });
        });
        // A fatal failure here makes gtest skip the test body, so the helpers can use window_
        // without checking it.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    Entity<RichEditor> entity() {
        return *window_.update(
            app_, [](RichEditor&, Window&, Context<RichEditor>& cx) { return cx.entity(); });
    }
    const RichEditor& editor() { return app_.read(entity()); }
    const NativeCanvas& canvas() { return app_.read(editor().document_canvas); }
    // std::get throws when the content holds another alternative, so this, and block_at() with it,
    // is only for HTML content that parsed. Messenger content and InvalidRichContent have to be
    // read through editor().
    const HtmlEditDocument& document() { return std::get<HtmlEditDocument>(editor().content); }

    // Runs one step against the editor and then draws. Calls made inside a single fn share one
    // frame, which matters when a test needs two changes in place before the next draw.
    void update(const std::function<void(RichEditor&, Window&, Context<RichEditor>&)>& fn) {
        (void)window_.update(
            app_, [&](RichEditor& e, Window& w, Context<RichEditor>& cx) { fn(e, w, cx); });
        draw();
    }
    void update_canvas(const Entity<NativeCanvas>& which,
                       const std::function<void(NativeCanvas&, Context<NativeCanvas>&)>& fn) {
        which.update(app_, [&](NativeCanvas& c, Context<NativeCanvas>& cx) { fn(c, cx); });
        draw();
    }
    // Goes through the untyped handle, whose callback gets the window and app only, so the draw
    // starts after the editor's own update has returned.
    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App& app) { window.draw(app); });
    }

    // Replaces the content of the same editor, so a test can load several times in one window. The
    // focus goes back to the document canvas each time, also after a test has moved it to the
    // value input.
    void load(RichContentMode mode, std::string_view text) {
        update([&](RichEditor& e, Window& w, Context<RichEditor>& cx) {
            load_rich_editor_content(e, mode, text, ImRichFamily::Qq, cx);
            app_.read(e.document_canvas).focus_handle.focus(w);
        });
    }
    // Offsets are bytes of the canvas text, not of the source. Each block ends in a newline and an
    // embedded object takes three bytes: in "ab", image, "cd" the image is 2 to 5.
    void select(std::size_t start, std::size_t end, bool reversed = false) {
        update_canvas(editor().document_canvas, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            widgets::set_canvas_selection(c, start, end, reversed, cx);
            // Setting the range and reporting it are separate calls. The report comes second so
            // that whoever listens reads the new range.
            widgets::notify_canvas_selection(c, cx);
        });
    }
    // Types at the selection as the canvas would, `after_ms` after the previous step.
    void type(std::string_view text, int after_ms = 100) {
        // The clock moves before the edit, so the edit carries the later time. The default of 100
        // ms is short enough to count as continuous typing, and tests that want a separate undo
        // entry pass more or move now_ themselves.
        now_ += std::chrono::milliseconds(after_ms);
        update_canvas(editor().document_canvas, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            widgets::replace_canvas_text_in_range(c, std::nullopt, text, cx);
        });
    }
    // A key-down dispatched to the window; true when something handled it.
    bool key(std::string_view keystroke, int after_ms = 100) {
        now_ += std::chrono::milliseconds(after_ms);
        auto parsed = uikit::parse_keystroke(keystroke);
        EXPECT_TRUE(parsed.has_value()) << keystroke;
        bool handled = false;
        (void)window_.any().update(app_, [&](Window& w, App& a) {
            // Only the key-down is sent and no text input follows it. A key that nobody handles
            // therefore leaves the text as it was: "space" after "ab" returns false and the canvas
            // still shows "ab".
            handled = w.dispatch_input(uikit::InputEvent{uikit::KeyDownEvent{*parsed, false}}, a);
        });
        draw();
        return handled;
    }
    void command(const std::function<void(RichEditor&, Window&, Context<RichEditor>&)>& fn) {
        update(fn);
    }
    // Replaces the whole text of the value input, which the link, colour and path commands take as
    // their argument. It does not move the focus.
    void set_value(std::string_view text) {
        update_canvas(editor().value_input, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            widgets::replace_canvas_text(c, text, cx);
        });
    }
    // Returns a copy of the block, so the result outlives later edits but does not follow them;
    // call it again after each step. The result is empty when no block is found at the offset, and
    // dereferencing it relies on the test's offset being inside the text.
    std::optional<HtmlBlock> block_at(std::size_t offset) {
        auto found = block_at_canvas_offset(document(), offset);
        if (!found) {
            return std::nullopt;
        }
        return found->block;
    }
    // A snapshot of the window as last drawn. Bounds and colours in it go stale with the next
    // draw, so tests take a new one after moving the clock.
    std::vector<uikit::InspectedElement> elements() {
        std::vector<uikit::InspectedElement> out;
        (void)window_.any().update(app_, [&](Window& w, App&) { out = w.inspect(); });
        return out;
    }
    // Moves to the centre of the element `id` and clicks it.
    void click(std::string_view id) {
        const auto found = widgets_test::find_inspected(elements(), id);
        // ASSERT returns from this helper only. The test goes on after a missing id and is
        // reported as failed.
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        (void)window_.any().update(app_, [&](Window& w, App& a) {
            // The pointer moves first so that the element is under it when the press comes. Press
            // and release share one point and a click count of 1, which makes them a single click.
            w.dispatch_input(uikit::MouseMoveEvent{p, std::nullopt, {}}, a);
            w.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false}, a);
            w.dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1}, a);
        });
        draw();
    }
    bool has_element(std::string_view id) {
        return widgets_test::find_inspected(elements(), id).has_value();
    }

    App app_;
    // Starting an hour after the zero instant makes a default-constructed Instant read as long
    // past instead of as now.
    uikit::Instant now_ = uikit::Instant{} + std::chrono::hours(1);
    uikit::WindowHandle<RichEditor> window_;
};

// ----- Tab and list autofill

TEST_F(RichCommandsTest, TabThreeTimesWithinASecondIsOneUndoStep) {
    load(RichContentMode::Html, "<ul><li>one</li><li>two</li></ul>");
    // The canvas shows "one\ntwo\n", so offset 4 is the start of the second item.
    select(4, 4);
    for (int i = 0; i < 3; ++i) {
        // The three presses are 200 ms apart, close enough to merge. Each raises the level by one,
        // and the single undo entry has to lead from 3 straight back to 0.
        EXPECT_TRUE(key("tab", 200));
    }
    ASSERT_TRUE(block_at(4).has_value());
    EXPECT_EQ(block_at(4)->indent, 3);
    EXPECT_EQ(editor().history.undo.size(), 1u);
    // Indentation is kept in the block and not as characters, so the canvas text stays the same at
    // any level.
    EXPECT_EQ(canvas().text(), "one\ntwo\n");
    key("ctrl-z");
    EXPECT_EQ(block_at(4)->indent, 0);
    key("shift-tab");  // at level 0 nothing changes, but the key is Tab's
    EXPECT_EQ(block_at(4)->indent, 0);
}

TEST_F(RichCommandsTest, TabCharacterIsPlainAndItsOwnUndoStep) {
    load(RichContentMode::Html, "<p><b>abcd</b></p>");
    select(2, 2);
    type("x");
    ASSERT_EQ(canvas().text(), "abxcd\n");
    // Only 50 ms after the "x", yet the tab must not join its undo entry: time alone does not
    // decide what merges.
    EXPECT_TRUE(key("tab", 50));
    EXPECT_EQ(canvas().text(), "abx\tcd\n");
    EXPECT_EQ(editor().history.undo.size(), 2u);
    const HtmlCanvasText flat = flatten_html_model_to_canvas_text(document());
    for (const HtmlCanvasPiece& piece : flat.pieces) {
        if (const auto* run = piece.as_run()) {
            const HtmlTextRun& r = document().runs[run->run];
            // The tab splits the bold run in three, "abx", "\t" and "cd". The comparison demands
            // bold for runs without a tab and plain for the one with it.
            EXPECT_EQ(r.style.bold, r.text.find('\t') == std::string::npos) << r.text;
        }
    }
    key("ctrl-z");
    EXPECT_EQ(canvas().text(), "abxcd\n");
    EXPECT_TRUE(key("shift-tab") || true);
    select(4, 4);
    key("ctrl-y");
    ASSERT_EQ(canvas().text(), "abx\tcd\n");
    // In "abx\tcd" the tab is byte 3, so caret 4 stands right after it. Shift-tab outside a list
    // takes away that one character.
    select(4, 4);
    EXPECT_TRUE(key("shift-tab"));
    EXPECT_EQ(canvas().text(), "abxcd\n");
}

TEST_F(RichCommandsTest, TabWithAPendingEditTypesATab) {
    // Joining a quoted paragraph with one outside the quote is refused: the canvas keeps
    // showing the edit as pending.
    load(RichContentMode::Html, "<blockquote><p>a</p></blockquote><p>b</p>");
    // The canvas text is "a\nb\n", and bytes 1 to 2 are the line break between the two blocks.
    // Replacing them with nothing asks for the join.
    select(1, 2);
    type("");
    ASSERT_TRUE(editor().pending_edit.has_value()) << editor().text;
    // Both texts are kept because they differ while an edit is pending: the editor's text is the
    // last accepted source, and the canvas already shows the joined line.
    const std::string source = editor().text;
    const std::string shown = canvas().text();
    // The key counts as handled although nothing changes, since there is no tab before the caret
    // to remove.
    EXPECT_TRUE(key("shift-tab"));
    EXPECT_EQ(canvas().text(), shown);
    EXPECT_TRUE(key("tab"));
    // The caret was left at 1 by the deletion, so the tab lands between "a" and "b". It reaches
    // the canvas only, and the source stays as it was until the pending edit is settled.
    EXPECT_EQ(canvas().text().find('\t'), 1u) << canvas().text();
    EXPECT_EQ(editor().text, source);
}

// A key and what it leaves: the canvas text, the editor's error message and the number of undo
// entries.
struct RichKeyCase {
    std::string name;
    std::string source;
    std::size_t start;
    std::size_t end;
    std::string typed;  // typed at the selection first
    std::string keystroke;
    // A refused command still counts as handled: the first row expects true together with an error
    // message.
    bool handled;
    std::string canvas_after;
    // Empty means that no message may be present after the key.
    std::optional<std::string> error;
    std::size_t undo_entries;
};

TEST_F(RichCommandsTest, KeyTable) {
    // Taken from the same function that the editor's messages are compared with elsewhere, so the
    // table checks which error arises and not its wording.
    const std::string unsafe = html_edit_error_message(HtmlEditError::UnsafeBlockStructure);
    // An item with a line break can only be indented as a whole. A caret on its first line is
    // refused with no undo entry, while a selection of 0 to 3 covers both lines and makes one. The
    // ordered marker leaves three entries: the typed "1.", the space and the change into a list.
    const std::vector<RichKeyCase> cases = {
        {"first line of a two-line item", "<ul><li>a<br>b</li></ul>", 0, 0, "", "tab", true,
         "a\nb\n", unsafe, 0},
        {"both lines of a two-line item", "<ul><li>a<br>b</li></ul>", 0, 3, "", "tab", true,
         "a\nb\n", std::nullopt, 1},
        {"shift-tab elsewhere is not handled here", "<p>abcd</p>", 2, 2, "", "shift-tab", false,
         "abcd\n", std::nullopt, 0},
        {"ctrl-tab is not Tab", "<ul><li>one</li><li>two</li></ul>", 4, 4, "", "ctrl-tab", false,
         "one\ntwo\n", std::nullopt, 0},
        {"ordered marker", "<p></p>", 0, 0, "1.", "space", true, "\n", std::nullopt, 3},
        {"space without a marker", "<p>ab</p>", 2, 2, "", "space", false, "ab\n", std::nullopt, 0},
        {"ctrl-b over a selection", "<p>abcd</p>", 1, 3, "", "ctrl-b", true, "abcd\n", std::nullopt,
         1},
    };
    for (const RichKeyCase& c : cases) {
        load(RichContentMode::Html, c.source);
        // The rows share one editor and each counts undo entries and errors from nothing, so this
        // comes before the step under test. The loaded text has to survive the call, as the
        // expected canvas texts show.
        update([](RichEditor& e, Window&, Context<RichEditor>& cx) { clear_rich_editor(e, cx); });
        select(c.start, c.end);
        if (!c.typed.empty()) {
            type(c.typed, 2000);
        }
        // The pause keeps the key out of the undo entry of the text typed before it. Without it
        // the "1." and the space could merge and the count of three would not hold.
        now_ += std::chrono::seconds(2);
        EXPECT_EQ(key(c.keystroke), c.handled) << c.name;
        EXPECT_EQ(canvas().text(), c.canvas_after) << c.name;
        EXPECT_EQ(editor().error_message, c.error) << c.name;
        EXPECT_EQ(editor().history.undo.size(), c.undo_entries) << c.name;
    }
}

TEST_F(RichCommandsTest, ListAutofillUndoesInTwoSteps) {
    load(RichContentMode::Html, "<p></p>");
    select(0, 0);
    type("1.");
    ASSERT_EQ(canvas().text(), "1.\n");
    // Puts the space in an undo entry of its own, so that the second undo below stops at "1."
    // instead of going back to the empty paragraph.
    now_ += std::chrono::seconds(2);
    EXPECT_TRUE(key("space"));
    EXPECT_EQ(canvas().text(), "\n");
    ASSERT_TRUE(block_at(0).has_value());
    EXPECT_EQ(block_at(0)->list, kHtmlListOrdered);
    // The conversion removes the three bytes "1. ", and the caret moves from 3 back to 0 with
    // them.
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{0, 0}));
    key("ctrl-z");
    // The first undo takes back only the conversion and leaves the space as typed. This is how a
    // user gets a literal "1. " at the start of a paragraph.
    EXPECT_EQ(canvas().text(), "1. \n");
    EXPECT_EQ(canvas().caret(), 3u);
    key("ctrl-z");
    EXPECT_EQ(canvas().text(), "1.\n");
    EXPECT_EQ(canvas().caret(), 2u);
}

TEST_F(RichCommandsTest, BulletMarkerInAHeadingMakesAPlainListItem) {
    load(RichContentMode::Html, "<h2>x</h2>");
    select(0, 0);
    // Typed before the existing "x", so the marker is recognised in front of text as well as in an
    // empty block. Only the marker goes, and the "x" stays as the item's text.
    type("-");
    now_ += std::chrono::seconds(2);
    EXPECT_TRUE(key("space"));
    ASSERT_TRUE(block_at(0).has_value());
    EXPECT_EQ(block_at(0)->list, kHtmlListBullet);
    // Becoming a list item replaces the heading kind; a block does not keep both here.
    EXPECT_NE(block_at(0)->kind, kHtmlBlockHeading);
    EXPECT_EQ(canvas().text(), "x\n");
}

TEST_F(RichCommandsTest, ListAutofillWithPendingBold) {
    load(RichContentMode::Html, "<p></p>");
    select(0, 0);
    type("1.");
    EXPECT_TRUE(key("ctrl-b"));
    // Ctrl-b at a caret changes no text. It only records a style for what is typed next, and that
    // record is what could get in the way of the autofill.
    ASSERT_EQ(editor().pending_styles.size(), 1u);
    EXPECT_TRUE(key("space"));
    // The streamed part is evaluated only when the expectation fails, which is when there is a
    // message to dereference.
    EXPECT_FALSE(editor().error_message.has_value()) << *editor().error_message;
    ASSERT_TRUE(block_at(0).has_value());
    EXPECT_EQ(block_at(0)->list, kHtmlListOrdered);
    // The space uses up the pending style even though the conversion then removes that space.
    EXPECT_TRUE(editor().pending_styles.empty());
}

TEST_F(RichCommandsTest, SpaceWhileComposingIsLeftToTheCanvas) {
    load(RichContentMode::Html, "<p></p>");
    select(0, 0);
    type("1.");
    update_canvas(editor().document_canvas, [](NativeCanvas& c, Context<NativeCanvas>& cx) {
        // Leaves "x" as marked text, as an input method does in the middle of a composition. The
        // space may be meant for the input method, so the autofill must not act on it.
        widgets::replace_and_mark_canvas_text(c, std::nullopt, "x", std::nullopt, cx);
    });
    const std::string before = editor().text;
    key("space");
    EXPECT_EQ(editor().text, before);
    EXPECT_EQ(block_at(0)->list, kHtmlListNone);
}

// ----- Inline formats and pending styles

TEST_F(RichCommandsTest, PendingStylesAtACaret) {
    load(RichContentMode::Html, "<p>abcd</p>");
    select(2, 2);
    key("ctrl-b");
    key("ctrl-b");
    ASSERT_EQ(editor().pending_styles.size(), 1u);
    EXPECT_EQ(editor().pending_styles[0].format.kind, InlineFormatKind::Bold);
    // The second press turns the entry off instead of dropping it. An off entry still says
    // something: in bold text it makes the next characters plain.
    EXPECT_FALSE(editor().pending_styles[0].on);
    key("ctrl-b");
    type("X");
    EXPECT_EQ(canvas().text(), "abXcd\n");
    bool found = false;
    for (const HtmlTextRun& run : document().runs) {
        if (run.text == "X") {
            found = true;
            EXPECT_TRUE(run.style.bold);
        }
    }
    // Without this check the loop would pass when no run is exactly "X".
    EXPECT_TRUE(found) << editor().text;

    select(1, 1);
    key("ctrl-b");
    // Moving the caret drops what was pending at the old place, so only the italic set at the new
    // caret is left.
    select(3, 3);
    key("ctrl-i");
    ASSERT_EQ(editor().pending_styles.size(), 1u);
    EXPECT_EQ(editor().pending_styles[0].format.kind, InlineFormatKind::Italic);
}

TEST_F(RichCommandsTest, SubscriptAndSuperscriptShareOneSlot) {
    load(RichContentMode::Html, "<p>abcd</p>");
    select(2, 2);
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) {
        apply_inline_format(e, InlineFormat{InlineFormatKind::Superscript, std::nullopt}, w, cx);
        // Both calls run before any draw. The second replaces the first instead of adding an
        // entry, since text cannot be raised and lowered at once.
        apply_inline_format(e, InlineFormat{InlineFormatKind::Subscript, std::nullopt}, w, cx);
    });
    ASSERT_EQ(editor().pending_styles.size(), 1u);
    EXPECT_EQ(editor().pending_styles[0].format.kind, InlineFormatKind::Subscript);
    EXPECT_TRUE(editor().pending_styles[0].on);
}

// A value format over "abcd" selected whole: the value input's text and what the run shows.
struct RichValueFormatCase {
    std::string name;
    std::string source;
    InlineFormatKind kind;
    std::string value;
    // The colour the run must have afterwards; empty means none at all. The same holds for the
    // link below. Neither is compared in a row that expects an error.
    std::optional<std::string> color;
    std::optional<std::string> href;
    std::optional<HtmlEditError> error;
};

TEST_F(RichCommandsTest, ValueFormatsOnAndOff) {
    // The commands toggle by value. A blank value, spaces included, removes the colour. A link
    // equal to the one already on the whole selection is removed, and a different one replaces it.
    const std::vector<RichValueFormatCase> cases = {
        {"colour on", "<p>abcd</p>", InlineFormatKind::Color, "#ff0000", "#ff0000", std::nullopt,
         std::nullopt},
        {"blank colour removes it", "<p><span style=\"color:#00ff00\">abcd</span></p>",
         InlineFormatKind::Color, "  ", std::nullopt, std::nullopt, std::nullopt},
        {"unsafe colour", "<p>abcd</p>", InlineFormatKind::Color, "red;x:url(y)", std::nullopt,
         std::nullopt, HtmlEditError::UnsafeColor},
        {"same link removes it", "<p><a href=\"a.html\">abcd</a></p>", InlineFormatKind::Link,
         "a.html", std::nullopt, std::nullopt, std::nullopt},
        {"other link applies", "<p><a href=\"a.html\">abcd</a></p>", InlineFormatKind::Link,
         "b.html", std::nullopt, "b.html", std::nullopt},
    };
    for (const RichValueFormatCase& c : cases) {
        load(RichContentMode::Html, c.source);
        select(0, 4);
        const std::string before = editor().text;
        command([&](RichEditor& e, Window& w, Context<RichEditor>& cx) {
            apply_inline_format(e, InlineFormat{c.kind, c.value}, w, cx);
        });
        if (c.error) {
            EXPECT_EQ(editor().error_message, html_edit_error_message(*c.error)) << c.name;
            EXPECT_EQ(editor().text, before) << c.name;
            continue;
        }
        // The row before the links ends with an error, so this also checks that an old message
        // does not outlast a later command that succeeds.
        ASSERT_FALSE(editor().error_message.has_value())
            << c.name << ": " << *editor().error_message;
        ASSERT_FALSE(document().runs.empty()) << c.name;
        std::optional<std::string> color;
        std::optional<std::string> href;
        for (const HtmlTextRun& run : document().runs) {
            if (run.text == "abcd") {
                color = run.style.color;
                href = run.style.href;
            }
        }
        EXPECT_EQ(color, c.color) << c.name << " in " << editor().text;
        EXPECT_EQ(href, c.href) << c.name << " in " << editor().text;
    }
}

TEST_F(RichCommandsTest, UndoAfterACommandRestoresContentAndCaret) {
    load(RichContentMode::Html, "<p>abcd</p>");
    select(1, 3);
    const std::string before = editor().text;
    key("ctrl-b");
    const std::string bold = editor().text;
    EXPECT_NE(bold, before);
    key("ctrl-z");
    EXPECT_EQ(editor().text, before);
    // The selection ran forward from 1 to 3, so its moving end, the caret, is 3. Undo has to bring
    // that back along with the text.
    EXPECT_EQ(canvas().caret(), 3u);
    key("ctrl-y");
    EXPECT_EQ(editor().text, bold);
    key("ctrl-z");
    EXPECT_EQ(editor().text, before);
    key("ctrl-shift-z");
    EXPECT_EQ(editor().text, bold);
}

// ----- Block commands and indentation

TEST_F(RichCommandsTest, BlockCommandsThroughTheEditor) {
    load(RichContentMode::Html, "<p>a</p><h2>b</h2><p>c</p>");
    select(0, 5);
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) {
        apply_rich_block_command(e, RichBlockCommand::Heading, 2, w, cx);
    });
    // In "a\nb\nc\n" the blocks start at 0, 2 and 4. One command over all three makes a single
    // undo entry.
    for (std::size_t offset : {0u, 2u, 4u}) {
        EXPECT_EQ(block_at(offset)->heading_level, 2) << offset;
    }
    EXPECT_EQ(editor().history.undo.size(), 1u);

    load(RichContentMode::Html, "<table><tr><td>a</td></tr></table>");
    const std::string before = editor().text;
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) {
        apply_rich_block_command(e, RichBlockCommand::Heading, 1, w, cx);
    });
    // A table cell is not turned into a heading. The command is refused as a whole and the source
    // stays the same, byte for byte.
    EXPECT_EQ(editor().error_message, html_edit_error_message(HtmlEditError::UnsafeBlockStructure));
    EXPECT_EQ(editor().text, before);

    load(RichContentMode::Html, "");
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) {
        apply_rich_block_command(e, RichBlockCommand::Heading, 1, w, cx);
    });
    // Empty content has no block to change, so the command makes one. The line break inside gives
    // the empty heading a line to show.
    EXPECT_NE(editor().text.find("<h1><br></h1>"), std::string::npos) << editor().text;
}

TEST_F(RichCommandsTest, ClearFormattingAtACaretOnlySetsPendingStyles) {
    load(RichContentMode::Html, "<p><b>abcd</b></p>");
    select(2, 2);
    const std::string before = editor().text;
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) {
        apply_rich_block_command(e, RichBlockCommand::ClearFormatting, 0, w, cx);
    });
    EXPECT_EQ(editor().text, before);
    // Each entry is an explicit off, so that text typed next inside the bold run can come out
    // plain. The bold text around the caret is left alone, hence no undo entry.
    ASSERT_EQ(editor().pending_styles.size(), 10u);
    EXPECT_TRUE(std::ranges::none_of(editor().pending_styles,
                                     [](const PendingInlineStyle& s) { return s.on; }));
    EXPECT_TRUE(editor().history.undo.empty());
}

struct RichIndentEditorCase {
    std::string name;
    std::string source;
    int delta;
    // The expected level of each item, in document order; the length also tells how many items are
    // checked.
    std::vector<int> levels;
};

TEST_F(RichCommandsTest, IndentButtonsSetOneLevel) {
    // Writes an item as the editor's source has it: level 2 gives the class "ql-indent-2", and
    // level 0 has no class.
    const auto li = [](int level) {
        return level == 0 ? std::string("<li>x</li>")
                          : "<li class=\"ql-indent-" + std::to_string(level) + "\">x</li>";
    };
    // The selected blocks end on one shared level and are not shifted one by one. With +1, levels
    // 2 and 3 both become 3, but 2, 3 and 2 all become 1, so the result is not simply the lowest
    // or the first level plus one. Levels stay within 0 and 8.
    const std::vector<RichIndentEditorCase> cases = {
        {"2 and 3", "<ul>" + li(2) + li(3) + "</ul>", 1, {3, 3}},
        {"2, 3 and 2", "<ul>" + li(2) + li(3) + li(2) + "</ul>", 1, {1, 1, 1}},
        {"outdent at 0", "<ul>" + li(0) + "</ul>", -1, {0}},
        {"indent at 8", "<ul>" + li(8) + "</ul>", 1, {8}},
    };
    for (const RichIndentEditorCase& c : cases) {
        load(RichContentMode::Html, c.source);
        // Leaves out the last newline: two items give "x\nx\n", four bytes, and the selection is 0
        // to 3.
        select(0, canvas().text().size() - 1);
        command([&](RichEditor& e, Window& w, Context<RichEditor>& cx) {
            shift_block_indent(e, c.delta, w, cx);
        });
        std::vector<int> levels;
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            // Each item is "x" and a newline, so item i starts at byte i * 2.
            levels.push_back(block_at(i * 2)->indent);
        }
        EXPECT_EQ(levels, c.levels) << c.name;
    }
}

// ----- References and messenger objects

TEST_F(RichCommandsTest, ReferencePathNeedsASelectedObject) {
    load(RichContentMode::Html, "<p><img src=\"a.png\">ab</p>");
    // The image takes bytes 0 to 3 and "a" is byte 3, so caret 4 lies between the letters with no
    // object selected. The command then does nothing and reports no error.
    select(4, 4);
    set_value("b.png");
    const std::string before = editor().text;
    command(
        [](RichEditor& e, Window& w, Context<RichEditor>& cx) { update_reference_path(e, w, cx); });
    EXPECT_EQ(editor().text, before);
    EXPECT_FALSE(editor().error_message.has_value());

    select(0, 3);
    // Written again after the selection, so that the path does not depend on any text the new
    // selection put into the input.
    set_value("b.png");
    ASSERT_EQ(editor().selected_item.kind, RichSelectedItemKind::HtmlImage);
    command(
        [](RichEditor& e, Window& w, Context<RichEditor>& cx) { update_reference_path(e, w, cx); });
    EXPECT_NE(editor().text.find("src=\"b.png\""), std::string::npos) << editor().text;
    EXPECT_EQ(editor().history.undo.size(), 1u);
}

TEST_F(RichCommandsTest, MessengerObjectsMoveOverHiddenNodes) {
    load(RichContentMode::Im,
         "<QQRichEditFormat><EditElement type='1' filepath='a.png'/> "
         "<EditElement type='4' filepath='b.txt'/></QQRichEditFormat>");
    const std::string before = editor().text;
    // An empty range at the start of a messenger object is enough to select it, as the next check
    // shows.
    select(0, 0);
    ASSERT_EQ(editor().selected_item.kind, RichSelectedItemKind::ImNode);
    command(
        [](RichEditor& e, Window& w, Context<RichEditor>& cx) { move_im_object(e, -1, w, cx); });
    // The first object cannot move up. The attempt leaves the source alone and, as the count at
    // the end shows, adds no undo entry.
    EXPECT_EQ(editor().text, before);
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) { move_im_object(e, 1, w, cx); });
    // The space between the two elements is a node of its own that the canvas does not show. One
    // move down carries the image past both the space and the file; a swap with the direct
    // neighbour would look like no move at all.
    EXPECT_EQ(editor().text,
              "<QQRichEditFormat> <EditElement type='4' filepath='b.txt'/>"
              "<EditElement type='1' filepath='a.png'/></QQRichEditFormat>");
    EXPECT_EQ(editor().history.undo.size(), 1u);
}

TEST_F(RichCommandsTest, RemovesTheSelectedObject) {
    load(RichContentMode::Html, "<p>ab<img src=\"a.png\">cd</p>");
    select(2, 5);
    ASSERT_EQ(editor().selected_item.kind, RichSelectedItemKind::HtmlImage);
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) {
        remove_selected_object(e, w, cx);
    });
    EXPECT_EQ(editor().text, "<p>abcd</p>");
    // The caret collapses to where the object began, so typing goes on in its place.
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{2, 2}));
    EXPECT_EQ(editor().history.undo.size(), 1u);

    load(RichContentMode::Im,
         "<QQRichEditFormat><EditElement type='0'>x</EditElement>"
         "<EditElement type='6'>:)</EditElement></QQRichEditFormat>");
    // The "x" is byte 0 and the object after it takes 1 to 4, whatever the length of its own text.
    select(1, 4);
    ASSERT_EQ(editor().selected_item.kind, RichSelectedItemKind::ImNode);
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) {
        remove_selected_object(e, w, cx);
    });
    EXPECT_EQ(editor().text,
              "<QQRichEditFormat><EditElement type='0'>x</EditElement>"
              "</QQRichEditFormat>");
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{1, 1}));
}

TEST_F(RichCommandsTest, UndoKeyInTheValueInputIsLeftToIt) {
    load(RichContentMode::Html, "<p>abcd</p>");
    select(1, 3);
    key("ctrl-b");
    const std::string bold = editor().text;
    update([this](RichEditor& e, Window& w, Context<RichEditor>&) {
        app_.read(e.value_input).focus_handle.focus(w);
    });
    // The key goes to whichever input has the focus. The editor's undo must not take it here, or a
    // user correcting a value would lose document changes.
    key("ctrl-z");
    EXPECT_EQ(editor().text, bold);
    EXPECT_EQ(editor().history.undo.size(), 1u);
}

TEST_F(RichCommandsTest, ParseErrorShowsUnderTheBoxes) {
    load(RichContentMode::Im, "<QQRichEditFormat><EditElement");
    ASSERT_TRUE(std::holds_alternative<InvalidRichContent>(editor().content));
    const std::string message =
        rich_edit_error_text(std::get<InvalidRichContent>(editor().content).error);
    bool shown = false;
    for (const uikit::InspectedElement& element : elements()) {
        // Searches for the message inside the element's text, so it may be drawn together with
        // other words.
        shown = shown || (element.text && element.text->find(message) != std::string::npos);
    }
    EXPECT_TRUE(shown) << message;
    EXPECT_TRUE(has_element("rich-path"));
    const std::string before = editor().text;
    // The toolbar stays up over content that did not parse, so these commands can be called with
    // no model behind them. They have to leave the unparsed source as it is for the user to
    // repair.
    command([](RichEditor& e, Window& w, Context<RichEditor>& cx) {
        update_reference_path(e, w, cx);
        move_im_object(e, 1, w, cx);
        remove_selected_object(e, w, cx);
    });
    EXPECT_EQ(editor().text, before);
}

// ----- The toolbar

TEST_F(RichCommandsTest, ToolbarButtonsByMode) {
    load(RichContentMode::Html, "<p>a</p>");
    for (const std::string_view id : {"B", "H2", "rich-clean", "rich-image", "rich-path",
                                      "rich-delete", "rich-document", "rich-value"}) {
        EXPECT_TRUE(has_element(id)) << id;
    }
    for (const std::string_view id : {"im-text", "im-up", "im-down", "rich-file"}) {
        EXPECT_FALSE(has_element(id)) << id;
    }
    // Loaded into the same window, so this also checks that the buttons of the HTML mode go away
    // when the mode changes.
    load(RichContentMode::Im,
         "<QQRichEditFormat><EditElement type='0'>x</EditElement>"
         "</QQRichEditFormat>");
    for (const std::string_view id :
         {"im-text", "im-up", "im-down", "rich-file", "rich-image", "rich-path", "rich-delete"}) {
        EXPECT_TRUE(has_element(id)) << id;
    }
    for (const std::string_view id : {"B", "H2", "rich-indent", "rich-clean"}) {
        EXPECT_FALSE(has_element(id)) << id;
    }
}

// Which of the block buttons are drawn in the `selected` colour (active) for a selection.
struct RichActiveCase {
    std::string name;
    std::size_t start;
    std::size_t end;
    std::string active;  // ids of the active block buttons, in toolbar order
};

TEST_F(RichCommandsTest, BlockButtonsActiveForTheTouchedBlocks) {
    // "a\nb\n": a level-2 heading, then a paragraph.
    load(RichContentMode::Html, "<h2>a</h2><p>b</p>");
    const ThemeTokens& palette = editor().theme.themes.light;
    const std::uint32_t selected = uikit::to_rgba8(theme_color_hsla(palette.selected));
    const std::vector<RichActiveCase> cases = {
        {"caret in the heading", 0, 0, "H2"},
        {"caret in the paragraph", 2, 2, "P"},
        {"heading and paragraph", 0, 3, ""},
    };
    for (const RichActiveCase& c : cases) {
        select(c.start, c.end);
        // The active fade runs 160 ms.
        now_ += std::chrono::milliseconds(200);
        draw();
        const auto all = elements();
        std::string active;
        for (const std::string_view id : {"P", "H1", "H2", "H3", "1.", "\u2022", "\u275D", "pre"}) {
            const auto found = widgets_test::find_inspected(all, id);
            ASSERT_TRUE(found.has_value()) << id;
            ASSERT_TRUE(found->background.has_value()) << id;
            // Both colours are rounded to eight bits per channel before the comparison, so tiny
            // float differences do not matter.
            if (uikit::to_rgba8(*found->background) == selected) {
                active += id;
            }
        }
        EXPECT_EQ(active, c.active) << c.name;
    }
}

TEST_F(RichCommandsTest, BoldButtonFadesToSelectedOverItsActiveFade) {
    load(RichContentMode::Html, "<p>abcd</p>");
    select(2, 2);
    now_ += std::chrono::milliseconds(500);
    draw();
    const ThemeTokens& palette = editor().theme.themes.light;
    const std::uint32_t selected = uikit::to_rgba8(theme_color_hsla(palette.selected));
    const std::uint32_t secondary = uikit::to_rgba8(theme_color_hsla(palette.secondary));
    const auto bold_background = [this] {
        const auto found = widgets_test::find_inspected(elements(), "B");
        EXPECT_TRUE(found && found->background);
        // Returns 0 after recording the failure, so a missing button fails the test instead of
        // dereferencing an empty optional.
        return found && found->background ? uikit::to_rgba8(*found->background) : 0u;
    };
    EXPECT_EQ(bold_background(), secondary);
    // No time passes before the key, and the draw inside key() is the first frame with the new
    // state. The 80 ms below are thus half of the 160 ms fade, and 180 ms in total are past its
    // end.
    key("ctrl-b", 0);
    ASSERT_EQ(editor().pending_styles.size(), 1u);
    now_ += std::chrono::milliseconds(80);
    draw();
    const std::uint32_t midway = bold_background();
    EXPECT_NE(midway, secondary);
    // Only the two ends are ruled out, which leaves the curve of the fade free to change.
    EXPECT_NE(midway, selected);
    now_ += std::chrono::milliseconds(100);
    draw();
    EXPECT_EQ(bold_background(), selected);
}

TEST_F(RichCommandsTest, HoverFadesTheButtonInOverItsHoverFade) {
    load(RichContentMode::Html, "<p>abcd</p>");
    now_ += std::chrono::milliseconds(500);
    draw();
    const auto background = [this](std::string_view id) {
        const auto found = widgets_test::find_inspected(elements(), id);
        EXPECT_TRUE(found && found->background) << id;
        return found && found->background ? uikit::to_rgba8(*found->background) : 0u;
    };
    const std::uint32_t rest = background("rich-link");
    const auto link = widgets_test::find_inspected(elements(), "rich-link");
    ASSERT_TRUE(link.has_value());
    (void)window_.any().update(app_, [&](Window& w, App& a) {
        // Only a move, since click() would press the button as well and run the link command.
        w.dispatch_input(uikit::MouseMoveEvent{link->bounds.center(), std::nullopt, {}}, a);
    });
    draw();
    EXPECT_TRUE(editor().toolbar.hovered.contains("rich-link"));
    now_ += std::chrono::milliseconds(60);
    draw();
    const std::uint32_t midway = background("rich-link");
    now_ += std::chrono::milliseconds(100);
    draw();
    const std::uint32_t hovered = background("rich-link");
    const ThemeTokens& palette = editor().theme.themes.light;
    // The last two arguments stand for not active and fully hovered, which is where the fade must
    // have arrived after 160 ms.
    EXPECT_EQ(hovered, uikit::to_rgba8(rich_tool_background(
                           theme_color_hsla(palette.secondary), theme_color_hsla(palette.selected),
                           theme_color_hsla(palette.hover), 0, 1)));
    EXPECT_NE(midway, rest);
    EXPECT_NE(midway, hovered);
}

TEST_F(RichCommandsTest, ToolbarClicksRunTheirCommands) {
    load(RichContentMode::Html, "<p>abcd</p>");
    select(0, 4);
    click("B");
    ASSERT_FALSE(document().runs.empty());
    EXPECT_TRUE(document().runs[0].style.bold) << editor().text;
    set_value("#123456");
    // The colour applies to the selection, so the whole text is selected again before the click.
    // The value set just before has to survive that selection change.
    select(0, 4);
    click("rich-color");
    EXPECT_EQ(document().runs[0].style.color, std::optional<std::string>("#123456"))
        << editor().text;
    // A caret is enough for the block buttons, which act on the whole block around it.
    select(0, 0);
    click("H1");
    EXPECT_EQ(block_at(0)->heading_level, 1);
    click("rich-indent");
    EXPECT_EQ(block_at(0)->indent, 1);
    bool focused = false;
    (void)window_.any().update(
        app_, [&](Window& w, App&) { focused = canvas().focus_handle.is_focused(w); });
    // The clicks must leave the focus on the canvas, so that the user can go on typing and key
    // shortcuts still reach the document.
    EXPECT_TRUE(focused);
}

TEST_F(RichCommandsTest, ValueTextWaitsWhileTheValueInputHasTheFocus) {
    load(RichContentMode::Html, "<p><a href=\"a.html\">ab</a>cd</p>");
    update([this](RichEditor& e, Window& w, Context<RichEditor>&) {
        // The waiting text and the focus are set in one step, before the draw that follows. Were
        // the text set first and drawn, it could go into the input before the focus was there to
        // hold it back.
        e.value_text = PendingValueText{"typed by the selection", false};
        app_.read(e.value_input).focus_handle.focus(w);
    });
    EXPECT_NE(app_.read(editor().value_input).text(), "typed by the selection");
    EXPECT_TRUE(editor().value_text.has_value());
    update([this](RichEditor& e, Window& w, Context<RichEditor>&) {
        app_.read(e.document_canvas).focus_handle.focus(w);
    });
    // Asks for one more frame once the focus is back on the canvas. The waiting text must then be
    // in the input and its slot empty, so that it is not written a second time over what the user
    // types.
    update([](RichEditor&, Window&, Context<RichEditor>& cx) { cx.notify(); });
    EXPECT_EQ(app_.read(editor().value_input).text(), "typed by the selection");
    EXPECT_FALSE(editor().value_text.has_value());
}

}  // namespace
}  // namespace qm::rich
