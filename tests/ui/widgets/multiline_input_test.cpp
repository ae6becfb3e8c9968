/*
 * Drives a multi-line text field through a hidden window and checks what it stores, announces,
 * paints and lets through. The fixture's root view holds the field and records its events as well
 * as the keys and wheel turns that get past it. Tests change the field inside an update, feed
 * input events to the window, then compare text, caret, events and the elements of the last frame.
 * Caret, selection and row geometry come from a drawn frame, so draw() must run before they are
 * read. Offsets are bytes, except that the input handler counts UTF-16 units. The closing example
 * embeds the field in a small owner view with its own App.
 */
#include "ui/widgets/multiline_input.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/utf.h"
#include "uikit/app.h"
#include "uikit/clipboard.h"
#include "uikit/div.h"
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
using uikit::Point;
using uikit::Window;

// Height of one text row in px. Vertical expectations are built from it, so row n of an unscrolled
// field starts at kTop + n * kLh.
constexpr float kLh = 19;
// The text area of a field at the window's top-left: its padding is 8 px left and right and
// 6 px above and below.
constexpr float kLeft = 8;
// With these paddings the default 300 x 220 field leaves a text area of 284 x 208, which is where
// the 208 in the scrolling tests comes from.
constexpr float kTop = 6;

// The window's root view: the field under a box that counts what reaches it past the field,
// and a status line with the field's last event (the demo window shows that line too).
struct Host {
    // Must stay the first member: open() builds the Host by aggregate initialisation with the
    // field alone and leaves the rest at their defaults.
    Entity<MultilineInput> input;
    std::vector<MultilineInputEvent> events;
    uikit::Subscription subscription;
    // Both counters only ever go up, and counting does not mark the event as handled, so
    // dispatch() still reports false for an event that ends here.
    int keys_past_field = 0;
    int wheels_past_field = 0;

    // Rebuilds the status line from the newest event. The number is a count of bytes in the text,
    // not of characters, so "Hi" plus a line feed gives "changed: 3 bytes".
    AnyElement render(Window&, Context<Host>& cx) {
        std::string status = "no event";
        if (!events.empty()) {
            const MultilineInputEvent& last = events.back();
            status = last.kind == MultilineInputEvent::Kind::Changed
                         ? "changed: " + std::to_string(last.text.size()) + " bytes"
                     : last.kind == MultilineInputEvent::Kind::Submit ? "submit"
                                                                      : "escape";
        }
        // The field is a child of the box that listens, so a key or wheel turn is counted here
        // when the field lets it travel on to its ancestors. The growing box at the end takes up
        // the height left under the field and the status line.
        return uikit::div()
            .id("host")
            .size_full()
            .flex()
            .flex_col()
            .font_family("DejaVu Sans")
            .bg(uikit::rgb(0x101010))
            .text_color(uikit::rgb(0xffffff))
            .on_key_down(cx.listener([](Host& h, const uikit::KeyDownEvent&, Window&,
                                        Context<Host>&) { ++h.keys_past_field; }))
            .on_scroll_wheel(cx.listener([](Host& h, const uikit::ScrollWheelEvent&, Window&,
                                            Context<Host>&) { ++h.wheels_past_field; }))
            .child(uikit::AnyView(input))
            .child(uikit::div().id("status").h(uikit::px(20)).child(uikit::text(status)))
            .child(uikit::div().flex_grow());
    }
};

// Each test starts with an open 300 px wide window that is neither shown nor focused and has not
// been drawn. A test therefore calls focus() and draw() itself when it depends on them.
class MultilineInputTest : public ::testing::Test {
protected:
    void SetUp() override { open(300); }

    // May be called again within a test: window_ then points to a new window with a new field, an
    // empty event list and zeroed counters, and all helpers follow it. Focus, text and read-only
    // state have to be set again afterwards.
    void open(float width) {
        uikit::WindowOptions options;
        options.centered_size = {width, 260};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<Host>(options, [](Window&, App& app) {
            return app.make<Host>([](Context<Host>& cx) {
                Host host{cx.app().make<MultilineInput>(
                    [](Context<MultilineInput>& icx) { return new_multiline_input(icx.app()); })};
                // The subscription is kept in the Host beside the field it watches. Each event is
                // copied into the list, and notify() asks for a new render so that the status line
                // follows.
                host.subscription = cx.subscribe<MultilineInputEvent>(
                    host.input, [](Host& h, const Entity<MultilineInput>&,
                                   const MultilineInputEvent& e, Context<Host>& hcx) {
                        h.events.push_back(e);
                        hcx.notify();
                    });
                return host;
            });
        });
        // ASSERT_TRUE leaves the function with a plain return, so open() has to be void and hands
        // the window over through window_.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }

    // Fetches the field through an update of the current window, so it must not be cached across a
    // call to open().
    Entity<MultilineInput> entity() {
        return *window_.update(app_, [](Host& h, Window&, Context<Host>&) { return h.input; });
    }
    const MultilineInput& input() { return app_.read(entity()); }
    const Host& host() {
        return app_.read(
            *window_.update(app_, [](Host&, Window&, Context<Host>& cx) { return cx.entity(); }));
    }
    std::vector<MultilineInputEvent> events() { return host().events; }

    // Runs fn(MultilineInput&, Window&, Context<MultilineInput>&) inside an update of the field.
    void edit(const std::function<void(MultilineInput&, Window&, Context<MultilineInput>&)>& fn) {
        auto field = entity();
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            field.update(
                app, [&](MultilineInput& in, Context<MultilineInput>& cx) { fn(in, window, cx); });
        });
    }
    // Replaces the text the way an owner does, which sends no Changed event and puts the caret at
    // offset 0.
    void set_text(std::string_view text) {
        edit([&](MultilineInput& in, Window&, Context<MultilineInput>& cx) {
            set_multiline_text(in, text, cx);
        });
    }
    // Moves the caret by byte offset straight in the edit state, without a key or mouse event;
    // hence the explicit notify().
    void set_caret(std::size_t at) {
        edit([&](MultilineInput& in, Window&, Context<MultilineInput>& cx) {
            move_caret_to(in.edit, at);
            cx.notify();
        });
    }
    // input() itself runs an update of the window to find the field, so the handle is fetched
    // before the update below instead of inside it.
    void focus() {
        const uikit::FocusHandle handle = input().focus_handle;
        (void)window_.any().update(app_, [&](Window& window, App&) { window.focus(handle); });
    }
    // Produces one frame. Tests that follow layout over time call it once per step, as a long text
    // needs several frames to be laid out.
    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App& app) { window.draw(app); });
    }
    // Feeds an event; true when something in the window handled it.
    bool dispatch(const uikit::InputEvent& event) {
        auto handled = window_.any().update(
            app_, [&](Window& window, App& app) { return window.dispatch_input(event, app); });
        // False covers both an update that failed and an event that nothing handled.
        return handled && *handled;
    }
    // Sends a named keystroke such as "ctrl-s"; held marks it as a key repeat. Unlike type(), it
    // does not draw, so a test can look at the state between the key and the next frame.
    bool key(std::string_view keystroke, bool held = false) {
        auto parsed = uikit::parse_keystroke(keystroke);
        EXPECT_TRUE(parsed.has_value()) << keystroke;
        return dispatch(uikit::KeyDownEvent{*parsed, held});
    }
    // Sends the text as the character of a single key press, then draws. The dispatch result is
    // dropped because a read-only field is also typed into, and the tests judge by the text and
    // events.
    void type(std::string_view text) {
        uikit::Keystroke stroke;
        stroke.key = std::string(text);
        stroke.key_char = std::string(text);
        dispatch(uikit::KeyDownEvent{stroke, false});
        draw();
    }
    // Runs fn on the input handler of the focused element, the path an input method uses. The
    // field must have focus first. The result is unwrapped and passed on, so callbacks with
    // nothing to report return 0.
    template <class F>
    auto with_handler(F&& fn) {
        return *window_.any().update(app_, [&](Window& window, App& app) {
            auto handler = window.focused_input_handler();
            EXPECT_TRUE(handler != nullptr);
            return fn(*handler, window, app);
        });
    }
    std::vector<uikit::InspectedElement> inspect() {
        return *window_.any().update(app_, [](Window& window, App&) { return window.inspect(); });
    }
    // Matches the end of an id and returns the first hit, so "/caret" finds
    // "multiline-input/caret" whatever the parents are called. An empty result is how tests prove
    // that something is not painted.
    std::optional<uikit::InspectedElement> element(std::string_view suffix) {
        for (const auto& e : inspect()) {
            if (e.id.size() >= suffix.size() &&
                e.id.compare(e.id.size() - suffix.size(), suffix.size(), suffix) == 0)
                return e;
        }
        return std::nullopt;
    }
    // Collects the painted selection rectangles in the order inspect() lists them; the tests index
    // them as rows from top to bottom.
    std::vector<uikit::InspectedElement> selection_rows() {
        std::vector<uikit::InspectedElement> out;
        for (const auto& e : inspect()) {
            if (e.id.find("/selection.") != std::string::npos)
                out.push_back(e);
        }
        return out;
    }
    // The index counts bytes from the start of the logical line, not of the text. The point is
    // relative to the text area, so tests add kLeft and kTop to compare it with window bounds.
    Point position(std::size_t line, std::size_t index) {
        return input().layout.line_position(line, index);
    }

    App app_;
    uikit::WindowHandle<Host> window_;
};

// Text positions are sums of fractional glyph widths, so bounds are compared within 0.01 px
// instead of exactly.
void expect_bounds(const Bounds& got, const Bounds& want) {
    EXPECT_NEAR(got.origin.x, want.origin.x, 0.01);
    EXPECT_NEAR(got.origin.y, want.origin.y, 0.01);
    EXPECT_NEAR(got.size.width, want.size.width, 0.01);
    EXPECT_NEAR(got.size.height, want.size.height, 0.01);
}

TEST_F(MultilineInputTest, AnEmptyFieldShowsItsCaretOnlyWhileFocused) {
    draw();
    ASSERT_TRUE(input().last_layout());
    // Empty text still has one line of full height, which gives the caret a row to stand in.
    EXPECT_EQ(input().last_layout()->lines().size(), 1u);
    EXPECT_FLOAT_EQ(input().last_layout()->content_height(), kLh);
    EXPECT_FALSE(element("/caret"));
    const auto field = element("multiline-input");
    ASSERT_TRUE(field);
    // 220 is the field's own default height: the window is 260 high, the status line takes 20, and
    // the growing box below gets the last 20.
    expect_bounds(field->bounds, {{0, 0}, {300, 220}});
    EXPECT_EQ(field->background, uikit::rgb(0x20242B));

    focus();
    draw();
    const auto caret = element("multiline-input/caret");
    ASSERT_TRUE(caret);
    expect_bounds(caret->bounds, {{kLeft, kTop}, {1, kLh}});
    EXPECT_EQ(caret->background, uikit::rgb(0x75ADFF));
    const auto image =
        *window_.any().update(app_, [](Window& window, App&) { return window.render_to_image(); });
    // The image may hold several pixels per logical px, so sample points are scaled. The point x =
    // 8, y = 15 lies on the 1 px wide caret, near the middle of its 19 px row.
    const float scale = float(image.width) / 300;
    const uikit::Rgba pixel = image.color_at(int(kLeft * scale), int((kTop + 9) * scale));
    EXPECT_NEAR(pixel.r, 0x75 / 255.0, 0.02);
    EXPECT_NEAR(pixel.b, 1.0, 0.02);
}

// Table of single key presses, each on an empty field. Three outcomes are told apart: the key
// acts, it is swallowed without effect (handled, no event), or it goes on to the ancestors.
TEST_F(MultilineInputTest, KeysOfTheKeyDownListener) {
    struct Case {
        const char* name;
        bool read_only;
        const char* keystroke;
        bool held;
        std::string text_after;
        std::vector<MultilineInputEvent> events;
        bool handled;  // false: the key went on to the field's ancestors
    };
    using Kind = MultilineInputEvent::Kind;
    // Submit and Escape are expected with an empty text; in this table only Changed carries the
    // content. An owner that wants the text on Submit reads it from the field.
    const std::vector<Case> cases = {
        {"enter inserts one LF", false, "enter", false, "\n", {{Kind::Changed, "\n"}}, true},
        {"held enter inserts nothing", false, "enter", true, "", {}, true},
        {"shift-enter goes on", false, "shift-enter", false, "", {}, false},
        {"ctrl-enter goes on", false, "ctrl-enter", false, "", {}, false},
        {"tab inserts a tab", false, "tab", false, "\t", {{Kind::Changed, "\t"}}, true},
        {"read-only tab is swallowed", true, "tab", false, "", {}, true},
        {"ctrl-s submits", false, "ctrl-s", false, "", {{Kind::Submit, ""}}, true},
        {"held ctrl-s submits nothing", false, "ctrl-s", true, "", {}, true},
        {"read-only ctrl-s goes on", true, "ctrl-s", false, "", {}, false},
        {"escape", false, "escape", false, "", {{Kind::Escape, ""}}, true},
        {"read-only escape goes on", true, "escape", false, "", {}, false},
        {"shift-escape goes on", false, "shift-escape", false, "", {}, false},
        {"page down is swallowed", false, "pagedown", false, "", {}, true},
        {"read-only page up is swallowed", true, "pageup", false, "", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row, so that text, events and read-only state from the previous
        // key cannot leak into this one.
        open(300);
        edit([&](MultilineInput& in, Window&, Context<MultilineInput>& cx) {
            set_multiline_read_only(in, c.read_only, cx);
        });
        focus();
        draw();
        const int past_before = host().keys_past_field;
        EXPECT_EQ(key(c.keystroke, c.held), c.handled);
        EXPECT_EQ(input().text(), c.text_after);
        EXPECT_EQ(events(), c.events);
        // Checks the other side of handled: a key the field took must not reach the host, and one
        // it passed on must reach it exactly once.
        EXPECT_EQ(host().keys_past_field - past_before, c.handled ? 0 : 1);
    }
    // Enter in an empty field leaves the caret after the LF.
    open(300);
    focus();
    draw();
    key("enter");
    EXPECT_EQ(input().caret(), 1u);
}

// Byte offsets in "a\r\nb" are a = 0, CR = 1, LF = 2, b = 3. The caret goes from 1 to 3 in one
// step and so never rests between CR and LF.
TEST_F(MultilineInputTest, HomeEndAndGraphemeStepsOverCrLf) {
    focus();
    set_text("a\r\nb");
    draw();
    EXPECT_EQ(input().caret(), 0u);
    key("end");
    EXPECT_EQ(input().caret(), 1u) << "End stops before the CR";
    key("right");
    EXPECT_EQ(input().caret(), 3u) << "CR LF is one step";
    key("home");
    EXPECT_EQ(input().caret(), 3u) << "Home right after an LF stays";
    // No frame is drawn from here to the end of the test: these moves work on the new text without
    // a fresh layout, unlike Up and Down.
    set_text("abc def\nxyz");
    set_caret(5);
    key("home");
    EXPECT_EQ(input().caret(), 0u);
    key("shift-end");
    // The line feed is at offset 7, so Shift+End selects the seven bytes before it and leaves the
    // break out.
    EXPECT_EQ(input().edit.selected_range, (ByteRange{0, 7}));
    key("ctrl-end");
    EXPECT_EQ(input().caret(), 11u);
    key("ctrl-home");
    EXPECT_EQ(input().caret(), 0u);
    key("ctrl-a");
    EXPECT_EQ(input().edit.selected_range, (ByteRange{0, 11}));
}

// The lines start at offsets 0, 7 and 10. From column 4 the first Down is cut to the end of "ab"
// (7 + 2 = 9), and the second starts from that shorter x and lands at 10 + 2 = 12, not at column 4
// again.
TEST_F(MultilineInputTest, UpAndDownFollowVisualRowsTakingTheColumnAfresh) {
    focus();
    set_text("abcdef\nab\nabcdef");
    set_caret(4);
    draw();
    key("down");
    EXPECT_EQ(input().caret(), 9u) << "the short line's end";
    draw();
    key("down");
    EXPECT_EQ(input().caret(), 12u) << "no remembered column: the x of the short line's end";
    draw();
    key("down");
    EXPECT_EQ(input().caret(), 10u) << "below the last row: the last line's start";
    set_caret(2);
    draw();
    key("up");
    EXPECT_EQ(input().caret(), 2u) << "the first row keeps the caret";
    draw();
    key("shift-down");
    // The anchor stays at 2 while the moving end goes to the same column one row down, 7 + 2 = 9.
    EXPECT_EQ(input().edit.selected_range, (ByteRange{2, 9}));

    // After an edit and before the next layout pass, a vertical move does nothing.
    set_caret(4);
    draw();
    type("x");
    edit([](MultilineInput& in, Window&, Context<MultilineInput>& cx) {
        (void)replace_utf16_range(in.edit, std::nullopt, "y", false);
        // replace_utf16_range is handed only the edit state, so the flag is cleared by hand to say
        // that the rows no longer match the text. A vertical move must not use such rows, since
        // their offsets belong to the old text.
        in.layout_current = false;
        cx.notify();
    });
    const std::size_t before = input().caret();
    key("down");
    EXPECT_EQ(input().caret(), before);
}

TEST_F(MultilineInputTest, DownInAWrappedLineGoesToItsNextRow) {
    focus();
    std::string line;
    for (int i = 0; i < 30; ++i)
        line += "word ";
    set_text(line + "\nend");
    set_caret(2);
    draw();
    // Guards the test itself: without wrapping, Down would leave the logical line and the checks
    // below would mean nothing.
    ASSERT_GT(input().last_layout()->lines()[0].rows, 2u);
    key("down");
    const std::size_t caret = input().caret();
    EXPECT_LT(caret, line.size()) << "still in the first logical line";
    EXPECT_FLOAT_EQ(position(0, caret).y, kLh);
    // The caret lands on a character boundary near the old x, not exactly on it, so the tolerance
    // is about the size of a glyph.
    EXPECT_NEAR(position(0, caret).x, position(0, 2).x, 8);
}

// The selection {1, 7} in "abc\n\ndef" covers "bc", the empty line and "de". Offset 7 is index 2
// of the third line, which starts at 5.
TEST_F(MultilineInputTest, SelectionRowsArePaintedLineByLine) {
    focus();
    set_text("abc\n\ndef");
    edit([](MultilineInput& in, Window&, Context<MultilineInput>& cx) {
        select_range(in.edit, {1, 7});
        cx.notify();
    });
    draw();
    const auto rows = selection_rows();
    ASSERT_EQ(rows.size(), 3u);
    const float a = position(0, 1).x;
    const float b = position(0, 3).x;
    // The first line from the start offset to its last glyph (not to the right edge).
    expect_bounds(rows[0].bounds, {{kLeft + a, kTop}, {b - a, kLh}});
    // The empty middle line shows a 2 px mark.
    expect_bounds(rows[1].bounds, {{kLeft, kTop + kLh}, {2, kLh}});
    // The last line from its left edge to the end offset.
    expect_bounds(rows[2].bounds, {{kLeft, kTop + 2 * kLh}, {position(2, 2).x, kLh}});
    EXPECT_EQ(rows[0].background, uikit::rgba(0x4086D970));
    EXPECT_FALSE(element("/caret")) << "no caret over a selection";

    // The mark is drawn: the middle of the 2 px mark differs from the field's background.
    const auto image =
        *window_.any().update(app_, [](Window& window, App&) { return window.render_to_image(); });
    const float scale = float(image.width) / 300;
    // The second row spans y = 25 to 44, so kTop + 28 = 34 is near its middle. x = 9 falls inside
    // the 2 px mark and x = 28 well to the right of it, on bare background.
    const uikit::Rgba mark = image.color_at(int((kLeft + 1) * scale), int((kTop + 28) * scale));
    const uikit::Rgba plain = image.color_at(int((kLeft + 20) * scale), int((kTop + 28) * scale));
    EXPECT_GT(mark.b, plain.b + 0.1);

    // Unfocused: no selection is shown.
    (void)window_.any().update(app_, [](Window& window, App&) { window.blur(); });
    draw();
    EXPECT_TRUE(selection_rows().empty());
}

// The selection leaves out two bytes at each end, so the first and last rows are partial. With
// more than two rows, rows[1] is a middle one, and it must span the whole text area from 8 to 292.
TEST_F(MultilineInputTest, WrappedRowsInsideASelectionFillToTheRightEdge) {
    focus();
    std::string line;
    for (int i = 0; i < 30; ++i)
        line += "word ";
    set_text(line);
    edit([&](MultilineInput& in, Window&, Context<MultilineInput>& cx) {
        select_range(in.edit, {2, line.size() - 2});
        cx.notify();
    });
    draw();
    const auto rows = selection_rows();
    ASSERT_GT(rows.size(), 2u);
    EXPECT_NEAR(rows[1].bounds.left(), kLeft, 0.01);
    EXPECT_NEAR(rows[1].bounds.right(), 300 - kLeft, 0.01);
}

// Follows an input method from the first composed letter to the commit. The text already contains
// the composition while it is open, but owners hear nothing until it is replaced by the final
// text.
TEST_F(MultilineInputTest, ACompositionInTheMiddleOfALineIsAnnouncedOnlyWhenCommitted) {
    focus();
    set_text("hello world");
    set_caret(5);
    draw();
    with_handler([](uikit::InputHandler& h, Window& w, App& a) {
        h.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, w, a);
        // With no range given, the call replaces the part still marked: "ni" takes the place of
        // "n", so the result is "helloni" and not "hellonni".
        h.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, w, a);
        return 0;
    });
    EXPECT_EQ(input().text(), "helloni world");
    EXPECT_EQ(input().edit.marked_range, (ByteRange{5, 7}));
    EXPECT_EQ(input().caret(), 7u);
    EXPECT_TRUE(events().empty());
    draw();
    // The composed part is underlined; the caret is drawn inside the composition.
    const auto runs = input().last_layout()->pieces()[0].wrapped->rows()[0].line.runs();
    // The line is split into "hello", "ni" and " world", so the composed part is the middle run.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[1].underline);
    const auto caret = element("/caret");
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->bounds.left(), kLeft + position(0, 7).x, 0.01);

    // While composing, caret keys and Enter change nothing.
    key("left");
    key("enter");
    EXPECT_EQ(input().text(), "helloni world");
    EXPECT_EQ(input().caret(), 7u);

    // The candidate rectangle: as wide as the composed range on its row, 1 px for a caret.
    const auto [wide, narrow] = with_handler([](uikit::InputHandler& h, Window& w, App& a) {
        // The text area in window coordinates, 300 - 16 by 220 - 12. The ranges are in UTF-16
        // units, which equal byte offsets here because the text is still plain ASCII.
        const Bounds element{{kLeft, kTop}, {284, 208}};
        return std::pair(*h.bounds_for_range({5, 7}, element, w, a),
                         *h.bounds_for_range({7, 7}, element, w, a));
    });
    expect_bounds(wide,
                  {{kLeft + position(0, 5).x, kTop}, {position(0, 7).x - position(0, 5).x, kLh}});
    expect_bounds(narrow, {{kLeft + position(0, 7).x, kTop}, {1, kLh}});

    with_handler([](uikit::InputHandler& h, Window& w, App& a) {
        h.replace_text_in_range(std::nullopt, "你", w, a);
        return 0;
    });
    EXPECT_EQ(input().text(), "hello你 world");
    EXPECT_FALSE(input().edit.marked_range);
    // The committed character replaces the two marked bytes and takes three bytes in UTF-8, so the
    // caret moves to 5 + 3 = 8.
    EXPECT_EQ(input().caret(), 8u);
    using Kind = MultilineInputEvent::Kind;
    // Exactly one Changed for the whole composition; the two intermediate steps and the ignored
    // keys left no event.
    EXPECT_EQ(events(), (std::vector<MultilineInputEvent>{{Kind::Changed, "hello你 world"}}));
}

TEST_F(MultilineInputTest, PointsMapToOffsetsAndADoubleClickSelectsAWord) {
    focus();
    set_text("foo bar\nlast line");
    draw();
    // Half a px to the right of the middle of the "f", where the nearest boundary is the one after
    // it. The word is still found from there.
    const Point between_f_and_o{kLeft + (position(0, 0).x + position(0, 1).x) / 2 + 0.5f, kTop + 5};
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, between_f_and_o, {}, 2});
    EXPECT_EQ(input().edit.selected_range, (ByteRange{0, 3}));
    // A double click must not start a drag, or the next mouse move would change the selected word.
    EXPECT_FALSE(input().is_selecting);
    dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, between_f_and_o, {}, 2});
    draw();
    // A click below the text: the start of the last logical line.
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, {kLeft + 40, kTop + 150}, {}, 1});
    // y = 156 is inside the field but below its two rows, which end at 44. The last line starts at
    // 8, after "foo bar" and its line feed.
    EXPECT_EQ(input().caret(), 8u);
    // The input method asks for the same offsets in UTF-16 units.
    const auto index = with_handler([&](uikit::InputHandler& h, Window& w, App& a) {
        return h.character_index_for_point({kLeft + 1000, kTop + kLh + 2}, w, a);
    });
    // A point far to the right maps to the end of its row: the second line starts at 8 and "last
    // line" has 9 characters, giving 17.
    EXPECT_EQ(index, std::optional<std::size_t>(17));
    // A drag extends the selection; a release outside the field ends it.
    dispatch(uikit::MouseMoveEvent{{kLeft + 1, kTop + 2}, uikit::MouseButton::Left, {}});
    // The anchor is offset 8 from the click above and the pointer is now at the start of the text.
    // The range stays ordered as {0, 8}, and the reversed flag tells that the caret is at its
    // front.
    EXPECT_EQ(input().edit.selected_range, (ByteRange{0, 8}));
    EXPECT_TRUE(input().edit.selection_reversed);
    draw();
    // y = 250 is below both the field (ending at 220) and the status line. The drag must end there
    // too, or the field would go on selecting with the button up.
    dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, {150, 250}, {}, 1});
    EXPECT_FALSE(input().is_selecting);
}

TEST_F(MultilineInputTest, TheWheelScrollsOnlyContentLongerThanTheField) {
    focus();
    set_text("short");
    draw();
    const uikit::ScrollWheelEvent down{{50, 50}, {uikit::ScrollDelta::Kind::Lines, {0, -2}}, {}};
    EXPECT_FALSE(dispatch(down));
    // One row fits in the field, so it leaves the wheel to whatever encloses it.
    EXPECT_EQ(host().wheels_past_field, 1);

    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line " + std::to_string(i) + "\n";
    set_text(text);
    draw();
    const float content = input().last_layout()->content_height();
    // Thirty lines that each end in a line feed leave an empty 31st row, so the content is 31 * 19
    // = 589 px high.
    EXPECT_FLOAT_EQ(content, 31 * kLh);
    EXPECT_TRUE(dispatch(down));
    EXPECT_FLOAT_EQ(input().scroll_y, 2 * kLh);
    EXPECT_EQ(host().wheels_past_field, 1);
    draw();
    EXPECT_FLOAT_EQ(input().scroll_y, 2 * kLh) << "painting does not bring the caret back";
    dispatch(uikit::ScrollWheelEvent{{50, 50}, {uikit::ScrollDelta::Kind::Pixels, {0, -5000}}, {}});
    // Scrolling stops when the last row touches the bottom: 589 - 208 = 381, however far the wheel
    // turns. The value is clamped on the event itself, before any draw.
    EXPECT_FLOAT_EQ(input().scroll_y, content - 208);
    dispatch(uikit::ScrollWheelEvent{{50, 50}, {uikit::ScrollDelta::Kind::Lines, {0, 100}}, {}});
    EXPECT_FLOAT_EQ(input().scroll_y, 0);
    // Moves the first row, with the caret in it, out of view again. Without this the check after
    // the key would pass even if nothing scrolled back.
    dispatch(down);
    draw();
    // The next caret movement brings the caret back into view.
    key("right");
    draw();
    EXPECT_FLOAT_EQ(input().scroll_y, 0);
}

TEST_F(MultilineInputTest, TypingPastTheBottomScrollsTheCaretRowIntoView) {
    focus();
    draw();
    for (int i = 0; i < 15; ++i) {
        key("enter");
        draw();
    }
    // 16 rows: the caret's row (the 16th) sits at the bottom of the 208 px text area.
    EXPECT_FLOAT_EQ(input().scroll_y, 16 * kLh - 208);
    const auto caret = element("/caret");
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->bounds.bottom(), kTop + 208, 0.01);
    key("ctrl-home");
    draw();
    EXPECT_FLOAT_EQ(input().scroll_y, 0);
}

// Text set by the owner and text typed by the user are kept apart: the first is silent, which
// keeps an owner from being told of its own change, and the second is announced with the full new
// text.
TEST_F(MultilineInputTest, OwnerTextIsQuietAndTheNextKeystrokeIsAnnounced) {
    focus();
    set_text("abc");
    draw();
    EXPECT_EQ(input().caret(), 0u);
    EXPECT_FLOAT_EQ(input().scroll_y, 0);
    EXPECT_TRUE(events().empty());
    type("x");
    using Kind = MultilineInputEvent::Kind;
    EXPECT_EQ(events(), (std::vector<MultilineInputEvent>{{Kind::Changed, "xabc"}}));
    EXPECT_EQ(input().committed_text, "xabc");
    // A read-only field takes no typing but still copies.
    edit([](MultilineInput& in, Window&, Context<MultilineInput>& cx) {
        set_multiline_read_only(in, true, cx);
        // {1, 3} in "xabc" is "ab". The selection stays in place through the refused keys below,
        // so the copy at the end still has something to take.
        select_range(in.edit, {1, 3});
    });
    draw();
    type("y");
    key("backspace");
    key("ctrl-x");
    EXPECT_EQ(input().text(), "xabc");
    EXPECT_EQ(events().size(), 1u);
    // Puts a known other value on the clipboard after Ctrl+X, so "ab" can only have come from
    // Ctrl+C.
    ASSERT_TRUE(app_.clipboard().write_text("before").has_value());
    key("ctrl-c");
    EXPECT_EQ(app_.clipboard().read_text(), std::optional<std::string>("ab"));
}

TEST_F(MultilineInputTest, PastesKeepLineBreaksTabsAndControlCharacters) {
    focus();
    draw();
    // The explicit length 9 takes in the literal's closing zero byte after its eight characters,
    // so a NUL is pasted as well. With "\rd" the text is 11 bytes long.
    const std::string pasted = std::string("a\r\nb\tc\x01\x7f", 9) + "\rd";
    ASSERT_TRUE(app_.clipboard().write_text(pasted).has_value());
    key("ctrl-v");
    EXPECT_EQ(input().text(), pasted);
    EXPECT_EQ(input().caret(), pasted.size());
    draw();
    // Only the LF starts a new line; the lone CR before "d" stays inside the second one.
    EXPECT_EQ(input().last_layout()->lines().size(), 2u);
    // Malformed UTF-8 handed over by the input method is stored repaired, never as is.
    with_handler([](uikit::InputHandler& h, Window& w, App& a) {
        h.replace_text_in_range(std::nullopt,
                                "\xff\xfe"
                                "ok",
                                w, a);
        return 0;
    });
    EXPECT_TRUE(is_valid_utf8(input().text()));
    // Each of the two invalid bytes becomes its own replacement character (U+FFFD, three bytes),
    // added at the caret, which the paste left at the end.
    EXPECT_EQ(input().text(), pasted +
                                  "\xEF\xBF\xBD\xEF\xBF\xBD"
                                  "ok");
}

TEST_F(MultilineInputTest, AOneMebibytePasteIsLaidOutOverSeveralFrames) {
    focus();
    draw();
    std::string pasted;
    for (int i = 0; pasted.size() < 1024 * 1024; ++i) {
        pasted += "row " + std::to_string(i) +
                  " of a pasted megabyte, long enough to wrap at the field's width\n";
    }
    pasted += "the end";
    ASSERT_TRUE(app_.clipboard().write_text(pasted).has_value());
    key("ctrl-v");
    EXPECT_EQ(input().text().size(), pasted.size());
    // The size of the paste does not matter to the owner: one key, one Changed event, sent before
    // any of the text is laid out.
    ASSERT_EQ(events().size(), 1u);
    draw();
    // The first frame shapes what it shows (the caret's rows at the end) and a budget, not the
    // whole megabyte; the caret is drawn inside the text area.
    ASSERT_TRUE(input().last_layout());
    EXPECT_FALSE(input().last_layout()->complete());
    auto caret = element("/caret");
    ASSERT_TRUE(caret);
    EXPECT_GE(caret->bounds.top(), kTop - 0.01);
    EXPECT_LE(caret->bounds.bottom(), kTop + 208 + 0.01);
    // Starts at 1 for the frame drawn above. The limit of 200 turns a layout that never completes
    // into a failed check instead of an endless loop.
    int frames = 1;
    while (!input().last_layout()->complete() && frames < 200) {
        draw();
        ++frames;
    }
    EXPECT_TRUE(input().last_layout()->complete());
    EXPECT_GT(frames, 2);
    caret = element("/caret");
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->bounds.bottom(), kTop + 208, 0.01) << "the caret row stays in view";
    // The content height can change as more rows are shaped, so the offset is compared with the
    // final height: the view must still end at the last row.
    EXPECT_FLOAT_EQ(input().scroll_y, input().last_layout()->content_height() - 208);
}

TEST_F(MultilineInputTest, ANarrowerFieldRewrapsAtTheNextFrame) {
    std::string line;
    for (int i = 0; i < 12; ++i)
        line += "word ";
    set_text(line);
    draw();
    const std::size_t wide_rows = input().last_layout()->lines()[0].rows;
    // Builds a second window with a new field, which is why the text is set again. Its text area
    // is 140 - 16 = 124 px wide instead of 284, so the same 60 characters need more rows.
    open(140);
    set_text(line);
    draw();
    EXPECT_GT(input().last_layout()->lines()[0].rows, wide_rows);
}

// The demo window of the field: a status line under it shows the field's last event.
TEST_F(MultilineInputTest, DemoWindow) {
    focus();
    draw();
    type("H");
    type("i");
    key("enter");
    draw();
    const auto status = element("status");
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->text);
    EXPECT_EQ(*status->text, "changed: 3 bytes");
    const auto field = element("multiline-input");
    ASSERT_TRUE(field && field->text);
    EXPECT_EQ(*field->text, "Hi\n");
    key("ctrl-s");
    // The status text is made in render(), so the submit shows up only after this frame.
    draw();
    EXPECT_EQ(*element("status")->text, "submit");
}

// The README's example.
struct NoteEditor {
    Entity<MultilineInput> note;
    std::string saved;
    uikit::Subscription on_note;

    // The text is set before the subscription exists and without an event, and saved starts with
    // the same text, so a new editor begins with nothing unsaved.
    static NoteEditor make(Context<NoteEditor>& cx, std::string_view text) {
        auto note = cx.app().make<MultilineInput>(
            [](Context<MultilineInput>& in) { return new_multiline_input(in.app()); });
        note.update(cx.app(), [&](MultilineInput& field, Context<MultilineInput>& in) {
            field.height = 160;
            set_multiline_text(field, text, in);  // silent: no Changed
        });
        NoteEditor editor{note, std::string(text), {}};
        editor.on_note = cx.subscribe<MultilineInputEvent>(
            note, [](NoteEditor& self, const Entity<MultilineInput>& field,
                     const MultilineInputEvent& event, Context<NoteEditor>& ecx) {
                // Changed and Escape are ignored here: typing alone never alters saved.
                if (event.kind == MultilineInputEvent::Kind::Submit) {
                    // Reads the text from the field, because the Submit event comes with an empty
                    // one.
                    self.saved = field.read(ecx.app()).text();
                    ecx.notify();
                }
            });
        return editor;
    }
    AnyElement render(Window&, Context<NoteEditor>&) {
        return uikit::div().id("note-editor").p(uikit::px(12)).child(uikit::AnyView(note));
    }
};

// Shows the field inside another owner, without the fixture: a height set by the owner is
// respected, and typed text reaches saved only through Ctrl+S.
TEST(MultilineInputExample, TheNoteEditorSavesOnCtrlS) {
    App app;
    uikit::WindowOptions options;
    options.centered_size = {300, 200};
    options.show = false;
    options.focus = false;
    auto opened = app.open_window<NoteEditor>(options, [](Window&, App& a) {
        return a.make<NoteEditor>(
            [](Context<NoteEditor>& cx) { return NoteEditor::make(cx, "draft"); });
    });
    ASSERT_TRUE(opened.has_value());
    auto run = [&](auto&& fn) {
        (void)opened->update(app, [&](NoteEditor& editor, Window& window, Context<NoteEditor>&) {
            fn(editor, window);
        });
    };
    run([&](NoteEditor& editor, Window& window) {
        window.focus(editor.note.read(app).focus_handle);
        window.draw(app);
    });
    // The lambda is called on the spot, so field holds its result. The full id is compared here,
    // which also shows that the owner's id is put in front of the field's.
    const auto field = [&] {
        std::optional<uikit::InspectedElement> found;
        run([&](NoteEditor&, Window& window) {
            for (const auto& e : window.inspect())
                if (e.id == "note-editor/multiline-input")
                    found = e;
        });
        return found;
    }();
    ASSERT_TRUE(field);
    EXPECT_NEAR(field->bounds.size.height, 160, 0.01);
    run([&](NoteEditor&, Window& window) {
        uikit::Keystroke typed;
        typed.key = "!";
        typed.key_char = "!";
        window.dispatch_input(uikit::KeyDownEvent{typed, false}, app);
        // Comes right after the "!" with no frame in between, so the submit must see the typed
        // text at once. The caret was at offset 0, hence "!draft".
        window.dispatch_input(uikit::KeyDownEvent{*uikit::parse_keystroke("ctrl-s"), false}, app);
    });
    run([&](NoteEditor& editor, Window&) { EXPECT_EQ(editor.saved, "!draft"); });
}

}  // namespace
}  // namespace qm::widgets
