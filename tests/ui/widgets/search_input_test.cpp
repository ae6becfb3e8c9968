// The search input in a small demo window, offscreen: typing through the window's key path and
// its input-method handler, the actions of its key context, the mouse, the events its owner
// sees, and what it paints (placeholder, caret, selection, scroll) read back from the window's
// element tree.
#include "ui/widgets/search_input.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "uikit/app.h"
#include "uikit/clipboard.h"
#include "uikit/div.h"
#include "uikit/keymap.h"
#include "uikit/keystroke.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Bounds;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

using SearchEventKind = SearchInputEvent::Kind;

// Drives one search input in a window that is never shown, by handing key, mouse and input-method
// calls straight to the window. Keys and mouse events go through dispatch(), input-method calls
// through with_handler(), and text set by the owner through set_text(); these helpers draw a frame
// afterwards. The frame matters, because the line layout, the element bounds and the focused input
// handler that later steps read come from painting. What the field announces gathers in the root
// view, and the tests compare it with the field's edit state, its state report and the painted
// elements.
constexpr float kDemoWidth = 300;
constexpr float kDemoPadding = 10;
// The flag of France (one grapheme cluster of two regional indicators).
constexpr std::string_view kFranceFlag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";

// The demo window's root: a strip holding one search input and recording its events.
struct SearchDemo {
    Entity<SearchInput> input;
    // Holds whole events in order of arrival, so a test can check kind, text and number in one
    // comparison.
    std::vector<SearchInputEvent> events;
    uikit::Subscription subscription;

    AnyElement render(Window&, Context<SearchDemo>&) {
        return uikit::div()
            .id("demo")
            .flex()
            .flex_row()
            .w(uikit::px(kDemoWidth))
            .p(uikit::px(kDemoPadding))
            .bg(uikit::rgb(0x101010))
            .child(uikit::AnyView(input));
    }
};

class SearchInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        uikit::WindowOptions options;
        options.centered_size = {kDemoWidth, 60};
        // The window stays hidden and unfocused; frames come from draw(), and a test that needs
        // the focus asks for it.
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<SearchDemo>(options, [](Window&, App& app) {
            auto input = app.make<SearchInput>(
                [](Context<SearchInput>& cx) { return new_search_input(cx.app()); });
            return app.make<SearchDemo>([input](Context<SearchDemo>& cx) {
                SearchDemo demo{input, {}, {}};
                // The handler gets the demo as self instead of capturing the local, which is
                // returned by value below.
                demo.subscription = cx.template subscribe<SearchInputEvent>(
                    input,
                    [](SearchDemo& self, const Entity<SearchInput>&, const SearchInputEvent& event,
                       Context<SearchDemo>&) { self.events.push_back(event); });
                return demo;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        input_ = window_.root_view(app_).value().read(app_).input;
    }

    // Runs fn on the field with its context and hands back fn's result. It does not draw, so a
    // caller that goes on to read layout or elements must call draw() itself.
    template <class F>
    auto with_input(F&& fn) {
        return app_.update(
            *input_, [&](SearchInput& input, Context<SearchInput>& cx) { return fn(input, cx); });
    }
    // Refers to the live field: what is read through it changes with the next key, so a test that
    // needs an earlier state must copy it.
    const SearchInput& input() { return app_.read(*input_); }
    std::vector<SearchInputEvent> events() {
        return window_.root_view(app_).value().read(app_).events;
    }

    // The draw after the focus change is what registers the input handler and paints the caret;
    // with_handler() fails without it.
    void focus() {
        (void)window_.any().update(
            app_, [&](Window& window, App&) { window.focus(input().focus_handle); });
        draw();
    }
    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App& app) { window.draw(app); });
    }
    // Sets text as the owner would. The edit drops the shaped line, and the draw makes a new one
    // for x_of() and text_bounds().
    void set_text(std::string_view text) {
        with_input(
            [&](SearchInput& in, Context<SearchInput>& cx) { set_input_text(in, text, cx); });
        draw();
    }
    // Feeds one key press through the window's key path (keymap, actions, listeners, typing).
    bool press(std::string_view keystroke, bool held = false) {
        auto parsed = uikit::parse_keystroke(keystroke);
        EXPECT_TRUE(parsed.has_value()) << keystroke;
        // held marks the repeat of a key kept down. The result says whether the window handled the
        // key.
        return dispatch(uikit::KeyDownEvent{*parsed, held});
    }
    // Types text as key presses that carry it.
    void type(std::string_view text) {
        // Goes byte by byte, so the text must be ASCII; a longer character would be split over
        // several keys. type("hi") makes two key presses and two frames.
        for (char c : text) {
            dispatch(uikit::KeyDownEvent{uikit::Keystroke{{}, std::string(1, c), std::string(1, c)},
                                         false});
        }
    }
    bool dispatch(const uikit::InputEvent& event) {
        // The result is taken before the draw and is false when the window can no longer be
        // updated.
        const bool handled =
            window_.any()
                .update(app_,
                        [&](Window& window, App& app) { return window.dispatch_input(event, app); })
                .value_or(false);
        draw();
        return handled;
    }
    // Runs fn(InputHandler&, Window&) on the focused input handler, as the input method does.
    template <class F>
    void with_handler(F&& fn) {
        (void)window_.any().update(app_, [&](Window& window, App&) {
            auto handler = window.focused_input_handler();
            // A failed ASSERT leaves just this lambda, so fn is not run, but the draw below and
            // the rest of the test still follow.
            ASSERT_TRUE(handler) << "the focused field registered no input handler";
            fn(*handler, window);
        });
        draw();
    }
    // Finds the first painted element whose id ends in the suffix, or nothing when none was
    // painted, which is how tests check that a caret or selection is absent. "demo/search-input"
    // does not match the id ending in "/search-input-text", because the comparison is made from
    // the end.
    std::optional<uikit::InspectedElement> element(std::string_view id_suffix) {
        const auto elements =
            window_.any().update(app_, [](Window& window, App&) { return window.inspect(); });
        for (const auto& e : elements.value()) {
            // The length test must come first: the sizes are unsigned, and the subtraction would
            // wrap for an id shorter than the suffix.
            if (e.id.size() >= id_suffix.size() &&
                e.id.compare(e.id.size() - id_suffix.size(), id_suffix.size(), id_suffix) == 0) {
                return e;
            }
        }
        return std::nullopt;
    }
    // Throws if the field has not been painted yet.
    Bounds text_bounds() { return element("/search-input-text").value().bounds; }
    // Measures from the start of the line, so callers add the text's left edge. That sum is the
    // painted position while scroll_x is 0. It needs a layout, thus a draw or a bounds query since
    // the last edit.
    float x_of(std::size_t index) { return input().last_layout->x_for_index(index); }
    Json report() { return search_input_state_report(input()); }

    App app_;
    uikit::WindowHandle<SearchDemo> window_;
    std::optional<Entity<SearchInput>> input_;
};

TEST_F(SearchInputTest, NewFieldShowsThePlaceholderWithTheCaretAtTheLeftEdge) {
    focus();
    const auto row = element("demo/search-input");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->background, uikit::rgb(0x20242B));
    EXPECT_EQ(row->bounds.size.height, 28);
    // The strip is 300 wide with 10 of padding on both sides, which leaves 280 for the field.
    EXPECT_EQ(row->bounds.size.width, kDemoWidth - 2 * kDemoPadding);
    const auto text = element("/search-input-text");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, std::string(kSearchPlaceholderEnglish));
    // The text starts 8 px inside the row.
    EXPECT_EQ(text->bounds.origin.x, row->bounds.origin.x + 8);
    EXPECT_EQ(text->bounds.size.height, 17);  // font size 13 + 4
    const auto caret = element("/caret");
    ASSERT_TRUE(caret.has_value());
    // The caret is 1 px wide, as tall as the text, and stands exactly at the text's origin: the
    // placeholder's width does not push it along.
    EXPECT_EQ(caret->bounds, (Bounds{text->bounds.origin, {1, text->bounds.size.height}}));
    EXPECT_EQ(caret->background, uikit::rgb(0x75ADFF));
    // The placeholder is drawn in its colour, not the text colour.
    ASSERT_TRUE(input().last_layout.has_value());
    EXPECT_EQ(input().last_layout->runs()[0].color, uikit::rgb(0x9098A5));
    // The placeholder is painted but never becomes the field's text.
    EXPECT_EQ(input().text(), "");
}

TEST_F(SearchInputTest, PlaceholderFollowsTheUiLanguageAtCreation) {
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    const SearchInput chinese = new_search_input(app_);
    // The language is shared by the whole process, so English is put back at once for the checks
    // below and for later tests. The field made before this line keeps its Chinese placeholder.
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(chinese.placeholder, kSearchPlaceholderChinese);
    EXPECT_EQ(new_search_input(app_).placeholder, kSearchPlaceholderEnglish);
    // The bindings are installed once per App however many fields are made.
    std::size_t backspace_bindings = 0;
    // Three fields have been made on app_ by now, one in SetUp and two here. Installing the
    // bindings per field would give 3.
    for (const auto& binding : app_.keymap().bindings()) {
        backspace_bindings += binding.action->name() == "clip_search_input::Backspace";
    }
    EXPECT_EQ(backspace_bindings, 1u);
}

TEST_F(SearchInputTest, StateReportOfANewField) {
    // The comparison is made on the dumped text, so key names, their order and null for an absent
    // range or box are checked along with the values.
    EXPECT_EQ(report().dump(),
              R"({"displayedText":"","committedText":"","selectionUtf16":[0,0],)"
              R"("selectionReversed":false,"markedRangeUtf16":null,"compositionUpdates":0,)"
              R"("compositionCommits":0,"compositionCancels":0,"changedEvents":0,)"
              R"("submitEvents":0,"escapeEvents":0,"candidateBoundsRequests":0,)"
              R"("heldEnterKeysSuppressed":0,"heldEscapeKeysSuppressed":0,)"
              R"("candidateBounds":null})");
}

TEST_F(SearchInputTest, TypedKeysInsertTextAndAnnounceEachChange) {
    focus();
    type("hi");
    EXPECT_EQ(input().text(), "hi");
    EXPECT_EQ(input().edit.selected_range, (ByteRange{2, 2}));
    // An event carries the whole text after the change, not the typed character: "h", then "hi".
    EXPECT_EQ(events(), (std::vector<SearchInputEvent>{{SearchEventKind::Changed, "h"},
                                                       {SearchEventKind::Changed, "hi"}}));
    EXPECT_EQ(element("/search-input-text")->text, "hi");
    // With text present the run has the text colour instead of the placeholder's.
    EXPECT_EQ(input().last_layout->runs()[0].color, uikit::rgb(0xE5E7EB));
    // The caret sits after the text.
    EXPECT_FLOAT_EQ(element("/caret")->bounds.origin.x, text_bounds().origin.x + x_of(2));
}

TEST_F(SearchInputTest, ProgrammaticTextIsSilentAndTheNextKeyAnnouncesTheWholeText) {
    focus();
    set_text("abc\r\ndef");
    // \r and \n are replaced one for one, so the length stays 3 + 2 + 3 = 8, which is also where
    // the caret lands.
    EXPECT_EQ(input().text(), "abc  def");
    // Text set by the owner counts as committed at once.
    EXPECT_EQ(input().committed_text, "abc  def");
    EXPECT_EQ(input().edit.selected_range, (ByteRange{8, 8}));
    EXPECT_TRUE(events().empty());
    type("!");
    EXPECT_EQ(events(), (std::vector<SearchInputEvent>{{SearchEventKind::Changed, "abc  def!"}}));
    // The count covers announced changes, so the text set above is not in it.
    EXPECT_EQ(report()["changedEvents"], 1);
}

TEST_F(SearchInputTest, PasteFlattensLineBreaksAndKeepsControlCharacters) {
    focus();
    ASSERT_TRUE(app_.clipboard().write_text("foo\r\nbar\t\x01").has_value());
    press("ctrl-v");
    // Line breaks turn into spaces, while the tab and the \x01 byte stay as they are.
    EXPECT_EQ(input().text(), "foo  bar\t\x01");
    // 3 + 2 + 3 + 1 + 1 = 10 bytes, with the caret after the last one.
    EXPECT_EQ(input().edit.selected_range, (ByteRange{10, 10}));
    EXPECT_EQ(events(),
              (std::vector<SearchInputEvent>{{SearchEventKind::Changed, "foo  bar\t\x01"}}));
}

TEST_F(SearchInputTest, MalformedUtf8FromTheOwnerOrTheInputMethodIsRepaired) {
    focus();
    set_text("a\xFF");
    // The byte FF cannot occur in UTF-8 and is replaced by the three-byte replacement character.
    EXPECT_EQ(input().text(), "a\xEF\xBF\xBD");
    with_handler([&](uikit::InputHandler& handler, Window& window) {
        // C3 opens a two-byte character whose second byte is missing. With no range given, the
        // text goes in at the caret.
        handler.replace_text_in_range(std::nullopt, "\xC3", window, app_);
    });
    EXPECT_EQ(input().text(), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    // One byte for the a and three for each of the two replacement characters make 7.
    EXPECT_EQ(input().edit.selected_range, (ByteRange{7, 7}));
}

TEST_F(SearchInputTest, AMebibytePasteLandsWholeAndTheCaretStaysInView) {
    focus();
    std::string big;
    // A chunk is 23 bytes, so the loop stops after 45591 of them, at 1048593 bytes, the first
    // multiple past 1048576.
    while (big.size() < (1u << 20)) {
        big += "0123456789 abcdefghij\r\n";
    }
    ASSERT_TRUE(app_.clipboard().write_text(big).has_value());
    press("ctrl-v");
    // Sizes can be compared because a line-break byte becomes exactly one space.
    ASSERT_EQ(input().text().size(), big.size());
    EXPECT_EQ(input().text().find('\n'), std::string::npos);
    // One paste makes one event, whatever its size.
    EXPECT_EQ(events().size(), 1u);
    // The line scrolled so that the caret's left edge lies 2 px inside the right edge.
    const Bounds text = text_bounds();
    const auto caret = element("/caret");
    ASSERT_TRUE(caret.has_value());
    EXPECT_NEAR(caret->bounds.origin.x, text.origin.x + text.size.width - 2, 0.01);
    press("backspace");
    // The final \r\n is now two spaces, and backspace takes one of them.
    EXPECT_EQ(input().text().size(), big.size() - 1);
    press("home");
    EXPECT_EQ(input().scroll_x, 0);
}

TEST_F(SearchInputTest, CompositionIsShownButOnlyTheCommitReachesTheOwner) {
    focus();
    set_text("x");
    with_handler([&](uikit::InputHandler& handler, Window& window) {
        handler.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, window, app_);
        // With no range given, new composed text replaces the marked text. Otherwise the field
        // would show "xnni" rather than "xni".
        handler.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, window, app_);
    });
    EXPECT_EQ(report()["displayedText"], "xni");
    // The committed text leaves out the composition that is still open.
    EXPECT_EQ(report()["committedText"], "x");
    // Offsets are in UTF-16 units: x fills 0 to 1 and "ni" fills 1 to 3.
    EXPECT_EQ(report()["markedRangeUtf16"], Json::array({1, 3}));
    EXPECT_EQ(report()["compositionUpdates"], 2);
    EXPECT_TRUE(events().empty());
    // The composed text is underlined in its own run.
    const auto runs = input().last_layout->runs();
    // The line splits into the plain "x" and the underlined "ni".
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].underline.has_value());
    EXPECT_TRUE(runs[1].underline.has_value());
    EXPECT_EQ(runs[1].len, 2u);
    with_handler([&](uikit::InputHandler& handler, Window& window) {
        EXPECT_EQ(handler.marked_text_range(window, app_), (Utf16Range{1, 3}));
        EXPECT_EQ(handler.selected_text_range(window, app_), (Utf16Selection{{3, 3}, false}));
        // A commit without a range also takes the place of the marked text, so "ni" disappears and
        // one character of three UTF-8 bytes stands after the x.
        handler.replace_text_in_range(std::nullopt, "\xE4\xBD\xA0", window, app_);
    });
    EXPECT_EQ(input().text(), "x\xE4\xBD\xA0");
    EXPECT_FALSE(input().composing());
    EXPECT_EQ(report()["compositionCommits"], 1);
    // The whole composition yields a single event; "xn" and "xni" were never announced.
    EXPECT_EQ(events(),
              (std::vector<SearchInputEvent>{{SearchEventKind::Changed, "x\xE4\xBD\xA0"}}));
    // A composition ended with an empty commit counts as cancelled and changes nothing.
    with_handler([&](uikit::InputHandler& handler, Window& window) {
        handler.replace_and_mark_text_in_range(std::nullopt, "z", std::nullopt, window, app_);
        // The empty commit removes the marked z, so the text is back where it was and there is
        // nothing to announce.
        handler.replace_text_in_range(std::nullopt, "", window, app_);
    });
    EXPECT_EQ(report()["compositionCancels"], 1);
    EXPECT_EQ(events().size(), 1u);
    // unmark keeps the composed text and announces it.
    with_handler([&](uikit::InputHandler& handler, Window& window) {
        handler.replace_and_mark_text_in_range(std::nullopt, "ok", std::nullopt, window, app_);
        handler.unmark_text(window, app_);
    });
    EXPECT_EQ(input().text(), "x\xE4\xBD\xA0ok");
    // The count includes the earlier commit: keeping text through unmark_text is a commit too, not
    // a cancel.
    EXPECT_EQ(report()["compositionCommits"], 2);
    EXPECT_EQ(events().back(), (SearchInputEvent{SearchEventKind::Changed, "x\xE4\xBD\xA0ok"}));
}

TEST_F(SearchInputTest, WhileComposingKeysThatMoveOrEditAndEnterAreIgnored) {
    focus();
    set_text("ab");
    with_handler([&](uikit::InputHandler& handler, Window& window) {
        handler.replace_and_mark_text_in_range(std::nullopt, "k", std::nullopt, window, app_);
    });
    // Copied by value, since input() refers to the live field and would otherwise be compared with
    // itself.
    const TextEditState before = input().edit;
    for (const char* key : {"left", "home", "shift-left", "backspace", "delete", "ctrl-a"}) {
        press(key);
        // The whole edit state is compared, so a moved selection shows up as well as an edit.
        EXPECT_EQ(input().edit, before) << key;
    }
    // Enter reports as handled even though nothing is submitted, so it does not pass on to an
    // enclosing view while a composition is open.
    EXPECT_TRUE(press("enter"));  // swallowed
    press("escape");
    EXPECT_EQ(report()["submitEvents"], 0);
    EXPECT_EQ(report()["escapeEvents"], 0);
    EXPECT_TRUE(events().empty());
}

// One row of the table below: the state to start from, the keys to press, and the state expected
// after the last key. Ranges are byte offsets. A reversed selection has its active end, the one
// that shift moves, at its start.
struct ActionCase {
    const char* name;
    std::string text;
    ByteRange selection;
    bool reversed;
    std::vector<const char*> keys;
    ByteRange expected;
    bool expected_reversed;
    std::string expected_text;
};

TEST_F(SearchInputTest, CaretAndEditingActions) {
    // The flag is two code points of four bytes each, so this text is 9 bytes long and its only
    // caret stops are 0, 1 and 9.
    const std::string flag_text = "a" + std::string(kFranceFlag);
    // In the shift rows the anchor stays put while the active end moves. From 5, two steps left
    // give 3 to 5 reversed; three steps right then pass 4 and 5 and end at 6, so the range becomes
    // 5 to 6 and is no longer reversed. With 2 to 4 selected forwards the anchor is 2, so
    // shift-home gives 0 to 2. The e and its two-byte combining mark form one cluster, so delete
    // takes all three bytes and leaves "x".
    const std::vector<ActionCase> cases = {
        {"left collapses to the selection start",
         "hello",
         {1, 4},
         true,
         {"left"},
         {1, 1},
         false,
         "hello"},
        {"right collapses to the selection end",
         "hello",
         {1, 4},
         false,
         {"right"},
         {4, 4},
         false,
         "hello"},
        {"select left twice",
         "hello world",
         {5, 5},
         false,
         {"shift-left", "shift-left"},
         {3, 5},
         true,
         "hello world"},
        {"then select right three times",
         "hello world",
         {5, 5},
         false,
         {"shift-left", "shift-left", "shift-right", "shift-right", "shift-right"},
         {5, 6},
         false,
         "hello world"},
        {"home and end", "hello", {2, 2}, false, {"end"}, {5, 5}, false, "hello"},
        {"select home keeps the anchor",
         "hello",
         {2, 4},
         false,
         {"shift-home"},
         {0, 2},
         true,
         "hello"},
        {"select end", "hello", {2, 2}, true, {"shift-end"}, {2, 5}, false, "hello"},
        {"select all", "hello", {2, 2}, false, {"ctrl-a"}, {0, 5}, false, "hello"},
        {"left over a flag", flag_text, {9, 9}, false, {"left"}, {1, 1}, false, flag_text},
        {"backspace after a flag removes the cluster",
         flag_text,
         {9, 9},
         false,
         {"backspace"},
         {1, 1},
         false,
         "a"},
        {"backspace at 0 does nothing", "ab", {0, 0}, false, {"backspace"}, {0, 0}, false, "ab"},
        {"delete before a combining mark",
         "e\xCC\x81x",
         {0, 0},
         false,
         {"delete"},
         {0, 0},
         false,
         "x"},
        {"backspace deletes the selection",
         "hello",
         {1, 4},
         false,
         {"backspace"},
         {1, 1},
         false,
         "ho"},
        {"delete at the end does nothing", "ab", {2, 2}, false, {"delete"}, {2, 2}, false, "ab"},
    };
    focus();
    for (const ActionCase& c : cases) {
        with_input([&](SearchInput& in, Context<SearchInput>& cx) {
            // The text goes in first, because setting it moves the caret to the end and would undo
            // the selection set below.
            set_input_text(in, c.text, cx);
            in.edit.selected_range = c.selection;
            in.edit.selection_reversed = c.reversed;
        });
        draw();
        // Events pile up over the cases, so a case is judged by the difference.
        const std::size_t events_before = events().size();
        for (const char* key : c.keys) {
            // A key that has nothing to do, such as backspace at 0, must still report as handled.
            EXPECT_TRUE(press(key)) << c.name << ": " << key;
        }
        EXPECT_EQ(input().edit.selected_range, c.expected) << c.name;
        EXPECT_EQ(input().edit.selection_reversed, c.expected_reversed) << c.name;
        EXPECT_EQ(input().text(), c.expected_text) << c.name;
        // Setting the text is silent and no row edits twice, so a row adds one event if its text
        // changes and none otherwise.
        const bool changed = c.expected_text != c.text;
        EXPECT_EQ(events().size(), events_before + (changed ? 1 : 0)) << c.name;
    }
}

TEST_F(SearchInputTest, CopyCutAndPasteGoThroughTheClipboard) {
    focus();
    set_text("alpha beta");
    // A known value, so that a copy of nothing would be noticed.
    ASSERT_TRUE(app_.clipboard().write_text("before").has_value());
    press("ctrl-c");  // an empty selection leaves the clipboard alone
    EXPECT_EQ(app_.clipboard().read_text(), "before");
    // Bytes 0 to 6 are "alpha " with its trailing space.
    with_input([](SearchInput& in, Context<SearchInput>&) { in.edit.selected_range = {0, 6}; });
    press("ctrl-x");
    EXPECT_EQ(app_.clipboard().read_text(), "alpha ");
    EXPECT_EQ(input().text(), "beta");
    // The cut left the caret at 0; moving it to the end makes the paste append.
    press("end");
    press("ctrl-v");
    EXPECT_EQ(input().text(), "betaalpha ");
    // One event for the cut and one for the paste; copying makes none.
    EXPECT_EQ(events().size(), 2u);
    // Read-only: copy works, cut and paste do nothing.
    with_input([](SearchInput& in, Context<SearchInput>&) {
        in.edit.read_only = true;
        // In "betaalpha " the first 4 bytes are "beta". The selection is still there for the cut,
        // paste and typing that follow, so they would change the text if they were let through.
        in.edit.selected_range = {0, 4};
    });
    press("ctrl-c");
    EXPECT_EQ(app_.clipboard().read_text(), "beta");
    press("ctrl-x");
    press("ctrl-v");
    // Typing has to be refused as well, not just the clipboard actions.
    type("z");
    EXPECT_EQ(input().text(), "betaalpha ");
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(SearchInputTest, EnterAndEscapeWithoutModifiersAreTheFieldsAndHeldKeysAreSwallowed) {
    focus();
    EXPECT_TRUE(press("enter"));
    // The repeats count as handled but send nothing, so holding the key submits once.
    EXPECT_TRUE(press("enter", true));
    EXPECT_TRUE(press("enter", true));
    EXPECT_TRUE(press("escape"));
    EXPECT_TRUE(press("escape", true));
    // Five handled presses make two events. Both carry the field's text, which is empty here.
    EXPECT_EQ(events(), (std::vector<SearchInputEvent>{{SearchEventKind::Submit, ""},
                                                       {SearchEventKind::Escape, ""}}));
    EXPECT_EQ(report()["submitEvents"], 1);
    EXPECT_EQ(report()["heldEnterKeysSuppressed"], 2);
    EXPECT_EQ(report()["escapeEvents"], 1);
    EXPECT_EQ(report()["heldEscapeKeysSuppressed"], 1);
    // With a modifier the key is left to the enclosing views.
    EXPECT_FALSE(press("shift-enter"));
    EXPECT_FALSE(press("ctrl-escape"));
    EXPECT_EQ(events().size(), 2u);
    // The two actions without bindings do the same.
    (void)window_.any().update(app_, [&](Window& window, App& app) {
        // Runs the action without a keystroke. It needs the focus set at the start of the test to
        // reach the field.
        EXPECT_TRUE(window.dispatch_action(clip_search_input::Submit{}, app));
    });
    // The last event before this was an Escape, so a Submit at the back must be a new one.
    EXPECT_EQ(events().back(), (SearchInputEvent{SearchEventKind::Submit, ""}));
}

TEST_F(SearchInputTest, ClicksPlaceTheCaretAndDragsSelect) {
    set_text("hello world");
    draw();  // a first paint gives the field its line and bounds
    const Bounds text = text_bounds();
    const float y = text.origin.y + 5;
    // Turns a text index into a window x. This holds because the text is short enough not to
    // scroll.
    auto at = [&](std::size_t index) { return text.origin.x + x_of(index); };
    // The click lands 0.4 px to the right of the boundary at 2, and index 2 is still the nearest.
    // The last argument is the click count.
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, {at(2) + 0.4f, y}, {}, 1});
    // The test never calls focus(), so the focus can only have come from the click.
    EXPECT_TRUE(
        window_.any()
            .update(app_, [&](Window& w, App&) { return input().focus_handle.is_focused(w); })
            .value_or(false));
    EXPECT_EQ(input().edit.selected_range, (ByteRange{2, 2}));
    // The button press starts a drag, and this flag is what lets the following moves extend the
    // selection.
    EXPECT_TRUE(input().is_selecting);
    // The anchor stays where the button went down, at 2, and the active end follows to 7.
    dispatch(uikit::MouseMoveEvent{{at(7), y}, uikit::MouseButton::Left, {}});
    EXPECT_EQ(input().edit.selected_range, (ByteRange{2, 7}));
    // Selection painted from x(2) to x(7) in the selection colour, and no caret.
    const auto selection = element("/selection");
    ASSERT_TRUE(selection.has_value());
    // The painted box is checked against the shaped line, so the expected numbers do not depend on
    // the font.
    EXPECT_FLOAT_EQ(selection->bounds.origin.x, at(2));
    EXPECT_FLOAT_EQ(selection->bounds.size.width, x_of(7) - x_of(2));
    EXPECT_EQ(selection->bounds.size.height, text.size.height);
    EXPECT_EQ(selection->background, uikit::rgba(0x4086D970));
    EXPECT_FALSE(element("/caret").has_value());
    // Moves outside the row do not extend; a release outside ends the drag.
    dispatch(uikit::MouseMoveEvent{{at(9), y + 200}, uikit::MouseButton::Left, {}});
    EXPECT_EQ(input().edit.selected_range, (ByteRange{2, 7}));
    dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, {at(9), y + 200}, {}, 1});
    EXPECT_FALSE(input().is_selecting);
    // The pointer is back inside and the event still names the left button, yet the range stays:
    // the release has ended the drag.
    dispatch(uikit::MouseMoveEvent{{at(9), y}, uikit::MouseButton::Left, {}});
    EXPECT_EQ(input().edit.selected_range, (ByteRange{2, 7}));
    // Shift-click moves the active end; a click past the text puts the caret at the end.
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, {at(0), y}, {false, false, true}, 1});
    // The anchor 2 from the drag is kept and the active end jumps from 7 to 0, which turns the
    // selection round.
    EXPECT_EQ(input().edit.selected_range, (ByteRange{0, 2}));
    EXPECT_TRUE(input().edit.selection_reversed);
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, {text.origin.x + 250, y}, {}, 1});
    // The text is 11 bytes long, and a point to the right of it maps to its end.
    EXPECT_EQ(input().edit.selected_range, (ByteRange{11, 11}));
    // Moving the caret or the selection is never announced, since the text did not change.
    EXPECT_TRUE(events().empty());
}

TEST_F(SearchInputTest, DoubleClickEmptiesAnEditableFieldElseSelectsAll) {
    set_text("some text");
    const Bounds text = text_bounds();
    const uikit::Point p{text.origin.x + 10, text.origin.y + 5};
    // With clearing off, a double click selects all 9 bytes of the text.
    with_input([](SearchInput& in, Context<SearchInput>&) { in.clear_on_double_click = false; });
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 2});
    EXPECT_EQ(input().edit.selected_range, (ByteRange{0, 9}));
    // Unlike a single press, the double click starts no drag, so a small move afterwards cannot
    // shrink the selection.
    EXPECT_FALSE(input().is_selecting);
    with_input([](SearchInput& in, Context<SearchInput>&) {
        in.clear_on_double_click = true;
        // Clearing is on but the field is read-only, and read-only wins: the text must survive the
        // next double click.
        in.edit.read_only = true;
    });
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 2});
    EXPECT_EQ(input().text(), "some text");
    with_input([](SearchInput& in, Context<SearchInput>&) { in.edit.read_only = false; });
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 2});
    EXPECT_EQ(input().text(), "");
    // Of the three double clicks, the last one alone changed the text. Unlike a clear by the
    // owner, this one is announced.
    EXPECT_EQ(events(), (std::vector<SearchInputEvent>{{SearchEventKind::Changed, ""}}));
}

TEST_F(SearchInputTest, ALongLineScrollsToKeepTheCaretInView) {
    focus();
    // 200 wide letters need far more room than the field's 280 px.
    set_text(std::string(200, 'w'));
    const Bounds text = text_bounds();
    const float right = text.origin.x + text.size.width;
    // The caret's left edge is kept 2 px inside the right edge, which leaves room for its 1 px of
    // width.
    EXPECT_NEAR(element("/caret")->bounds.origin.x, right - 2, 0.01);
    EXPECT_GT(input().scroll_x, 0);
    press("home");
    EXPECT_EQ(input().scroll_x, 0);
    EXPECT_EQ(element("/caret")->bounds.origin.x, text.origin.x);
    // Stepping right scrolls only once the caret would leave the view.
    press("right");
    EXPECT_EQ(input().scroll_x, 0);
    press("end");
    EXPECT_GT(input().scroll_x, 0);
    // Deleting until the line fits brings the scroll back to 0.
    while (input().text().size() > 5) {
        press("backspace");
    }
    EXPECT_EQ(input().scroll_x, 0);
    EXPECT_FLOAT_EQ(element("/caret")->bounds.origin.x, text.origin.x + x_of(5));
}

TEST_F(SearchInputTest, CandidateBoxIsClampedToTheFieldAndAtLeastOnePixelWide) {
    focus();
    set_text(std::string(200, 'w'));
    const Bounds text = text_bounds();
    std::optional<Bounds> scrolled_out;
    std::optional<Bounds> at_caret;
    with_handler([&](uikit::InputHandler& handler, Window& window) {
        // The caret is at the end, so the first letter lies far out to the left. Its box is pulled
        // to the text's left edge and keeps a width of 1 px.
        scrolled_out = handler.bounds_for_range({0, 1}, text, window, app_);
        // An empty range at the end asks for the caret's own place. It would have no width without
        // the 1 px minimum.
        at_caret = handler.bounds_for_range({200, 200}, text, window, app_);
    });
    ASSERT_TRUE(scrolled_out.has_value());
    EXPECT_EQ(scrolled_out->origin.x, text.origin.x);
    EXPECT_EQ(scrolled_out->size.width, 1);
    EXPECT_EQ(scrolled_out->size.height, text.size.height);
    ASSERT_TRUE(at_caret.has_value());
    EXPECT_NEAR(at_caret->origin.x, text.origin.x + text.size.width - 2, 0.01);
    EXPECT_GE(at_caret->size.width, 1);
    EXPECT_EQ(report()["candidateBoundsRequests"], 2);
    // The report keeps the box of the latest query, so it matches the second call and not the
    // first.
    EXPECT_EQ(report()["candidateBounds"]["x"], at_caret->origin.x);
    EXPECT_EQ(report()["candidateBounds"]["width"], at_caret->size.width);
    // Right after an edit the line is shaped once for the query.
    with_input([](SearchInput& in, Context<SearchInput>& cx) { set_input_text(in, "abc", cx); });
    ASSERT_FALSE(input().last_layout.has_value());
    (void)window_.any().update(app_, [&](Window& window, App&) {
        auto handler = window.focused_input_handler();
        ASSERT_TRUE(handler);
        // Range 1 to 2 is the letter b, so the box runs from x(1) to x(2).
        const auto b = handler->bounds_for_range({1, 2}, text, window, app_);
        ASSERT_TRUE(b.has_value());
        // The line shaped for the query is kept in the field, and x_of() below relies on it.
        EXPECT_TRUE(input().last_layout.has_value());
        // The text's left edge plus x(1), with no offset left over from the long line that was
        // scrolled before.
        EXPECT_FLOAT_EQ(b->origin.x, text.origin.x + x_of(1));
        EXPECT_FLOAT_EQ(b->size.width, x_of(2) - x_of(1));
        // The index at a point, in UTF-16 units.
        EXPECT_EQ(handler->character_index_for_point({text.origin.x + x_of(2), text.origin.y},
                                                     window, app_),
                  2u);
    });
}

TEST_F(SearchInputTest, WithoutFocusNeitherCaretNorSelectionIsDrawn) {
    set_text("abc");
    // The selection is not empty, so without the focus rule it would be painted.
    with_input([](SearchInput& in, Context<SearchInput>&) { in.edit.selected_range = {0, 2}; });
    draw();
    EXPECT_FALSE(element("/caret").has_value());
    EXPECT_FALSE(element("/selection").has_value());
    // The text itself does not depend on the focus.
    EXPECT_EQ(element("/search-input-text")->text, "abc");
}

// The README's example, kept here so that the README stays true.
struct FilteredList {
    Entity<SearchInput> search;
    // all never changes after creation; shown is rebuilt from it, so items that an earlier query
    // hid can come back.
    std::vector<std::string> all, shown;
    // Kept in the view so that it lives as long as the list it updates.
    uikit::Subscription on_search;

    // Makes the input first, since the list holds it from the start, and subscribes afterwards,
    // once there is a list to store the subscription in.
    static FilteredList make(Context<FilteredList>& cx, std::vector<std::string> items) {
        auto search = cx.app().make<SearchInput>(
            [](Context<SearchInput>& in) { return new_search_input(in.app()); });
        FilteredList list{search, items, items, {}};
        list.on_search = cx.subscribe<SearchInputEvent>(
            search, [](FilteredList& self, const Entity<SearchInput>&,
                       const SearchInputEvent& event, Context<FilteredList>& list_cx) {
                // Filters from all and not from shown, so a shorter query widens the list again.
                // An empty text is found in every string and shows all items.
                if (event.kind == SearchInputEvent::Kind::Changed) {
                    self.shown.clear();
                    for (const auto& item : self.all)
                        if (item.find(event.text) != std::string::npos)
                            self.shown.push_back(item);
                    // Tells the app that the view changed, so that the rows are rendered anew.
                    list_cx.notify();
                } else if (event.kind == SearchInputEvent::Kind::Escape) {
                    // The field announces Escape but keeps its text, so emptying it is left to the
                    // owner.
                    self.search.update(list_cx.app(), [](SearchInput& in, auto& icx) {
                        set_input_text(in, "", icx);  // silent: no Changed
                    });
                    // Because the clear above sends no Changed event, the filter branch does not
                    // run and the full list is restored here.
                    self.shown = self.all;
                    list_cx.notify();
                }
            });
        return list;
    }
    // Builds the rows from shown at each render, so the handler has no elements to update itself.
    AnyElement render(Window&, Context<FilteredList>&) {
        auto rows = uikit::div().id("rows").flex().flex_col();
        for (const auto& item : shown)
            rows.child(uikit::text(item));
        return uikit::div()
            .id("filtered")
            .flex()
            .flex_col()
            .child(uikit::div().id("search-box").flex().child(uikit::AnyView(search)))
            .child(std::move(rows));
    }
};

TEST(SearchInputReadme, ASearchBoxFiltersTheListOfItsView) {
    App app;
    uikit::WindowOptions options;
    options.show = false;
    options.centered_size = {300, 200};
    auto window = app.open_window<FilteredList>(options, [](Window&, App& owner) {
        return owner.make<FilteredList>([](Context<FilteredList>& cx) {
            return FilteredList::make(cx, {"apple", "banana", "cherry"});
        });
    });
    ASSERT_TRUE(window.has_value()) << window.error();
    // Reads a copy of the rows from the root view, so each call gives the state of that moment.
    auto shown = [&] { return window->root_view(app).value().read(app).shown; };
    (void)window->update(app, [](FilteredList& list, Window& w, Context<FilteredList>& cx) {
        // Focus first, then a draw, so that the field is painted with the focus before the first
        // key arrives.
        w.focus(cx.app().read(list.search).focus_handle);
        w.draw(cx.app());
    });
    auto key = [&](uikit::Keystroke keystroke) {
        (void)window->any().update(app, [&](Window& w, App& a) {
            w.dispatch_input(uikit::KeyDownEvent{keystroke, false}, a);
            w.draw(a);
        });
    };
    // After "a" apple and banana remain; "an" is found in banana alone.
    key({{}, "a", "a"});
    key({{}, "n", "n"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"banana"}));
    // Escape carries no text, hence nullopt where the letters above have theirs.
    key({{}, "escape", std::nullopt});
    EXPECT_EQ(shown(), (std::vector<std::string>{"apple", "banana", "cherry"}));
    const auto search = window->root_view(app).value().read(app).search;
    // Shows that the owner's clear reached the field and that the list was not merely reset.
    EXPECT_EQ(app.read(search).text(), "");
}

}  // namespace
}  // namespace qm::widgets
