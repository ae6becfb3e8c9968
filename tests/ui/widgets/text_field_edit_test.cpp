// The edit report of the plain text fields: the pure steps (what one replace, one composition
// update and one commit report), then both fields in a window reporting typing, deleting,
// pasting and compositions to an owner, before their own Changed event, and taking back a
// remembered state quietly.

#include "ui/widgets/text_field_edit.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ui/widgets/multiline_input.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/clipboard.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::widgets {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// The selection is collapsed at the caret and every other field keeps its default. A test that
// needs a real selection sets selected_range afterwards.
TextEditState field_edit_state(std::string text, std::size_t caret) {
    TextEditState s;
    s.text = std::move(text);
    s.selected_range = {caret, caret};
    return s;
}

// ----- The pure steps

TEST(TextFieldEditReport, APlainReplaceReportsItsRangeKindAndSelections) {
    // An empty `pending` leaves the reporting at its default kind, and an empty `expected` means
    // that no report may come back.
    struct Case {
        const char* name;
        bool enabled;
        std::optional<EditKind> pending;
        TextReplacement applied;
        std::string text_after;
        std::optional<TextFieldEdit> expected;
    };
    const ByteRange sel{1, 3};
    // `applied` reads as start, old end and number of bytes put in. The report's inserted text is
    // cut from the text after the replace: {1, 3, 1} on "axd" gives byte 1, the "x". With no
    // pending kind, a length of zero turns the report into a Deletion.
    const Case cases[] = {
        {"typing",
         true,
         std::nullopt,
         {1, 3, 1},
         "axd",
         TextFieldEdit{1, 3, "x", EditKind::Typing, sel, true, {2, 2}, false}},
        {"deleting",
         true,
         std::nullopt,
         {1, 3, 0},
         "ad",
         TextFieldEdit{1, 3, "", EditKind::Deletion, sel, true, {2, 2}, false}},
        {"the pending kind wins",
         true,
         EditKind::Paste,
         {1, 3, 0},
         "ad",
         TextFieldEdit{1, 3, "", EditKind::Paste, sel, true, {2, 2}, false}},
        {"nothing replaced by nothing", true, std::nullopt, {2, 2, 0}, "abcd", std::nullopt},
        {"reporting off", false, std::nullopt, {1, 3, 1}, "axd", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditReporting reporting;
        reporting.enabled = c.enabled;
        // Only the paste row sets a kind, so it is the row in which the check at the end of the
        // loop proves a reset. The replace must put the kind back to Typing, or the next keystroke
        // would be reported as a paste.
        if (c.pending)
            reporting.pending_kind = *c.pending;
        // Caret 2 is the end of the text in "ad" and the place behind the "x" in "axd". It is the
        // source of the {2, 2} in each expected report.
        TextEditState after = field_edit_state(c.text_after, 2);
        const std::optional<TextFieldEdit> got =
            report_replacement(reporting, after, c.applied, {sel, true}, false);
        EXPECT_EQ(got, c.expected);
        // The pending kind serves one replace only.
        EXPECT_EQ(reporting.pending_kind, EditKind::Typing);
    }
}

TEST(TextFieldEditReport, ACompositionIsReportedOnceAgainstItsStart) {
    TextEditReporting reporting;
    reporting.enabled = true;
    // "hello world", selection 6..11 ("world") replaced by the marked "w", then "wo".
    TextEditState s = field_edit_state("hello world", 11);
    s.selected_range = {6, 11};
    // Taken before the replace, because marking text moves the selection and 6..11 could no longer
    // be read from the state.
    const SelectionBefore start = selection_before(s);
    TextReplacement first = replace_and_mark_text_range(s, {6, 11}, "w", std::nullopt);
    EXPECT_FALSE(report_composition_update(reporting, s, first, start));
    // The marked "w" at 6..7 is what gets replaced now, so this replacement alone no longer tells
    // that "world" stood there. That is why the start has to be remembered.
    TextReplacement second = replace_and_mark_text_range(s, *s.marked_range, "wo", std::nullopt);
    // The selection passed here is read after the update and is not the original one. The final
    // report still shows {6, 11}, so only the first update of a composition fixes its start.
    EXPECT_FALSE(report_composition_update(reporting, s, second, selection_before(s)));
    ASSERT_TRUE(reporting.composition);
    // The commit replaces the marked text.
    const SelectionBefore at_commit = selection_before(s);
    // The replace itself covers just the marked bytes 6..8. The six bytes of the two characters
    // take their place, which puts the caret at 12.
    TextReplacement committed = replace_text_range(s, *s.marked_range, "世界");
    const std::optional<TextFieldEdit> got =
        report_replacement(reporting, s, committed, at_commit, true);
    ASSERT_TRUE(got);
    // The range is the one the composition first replaced, 6..11, and not the 6..8 of the commit.
    // An owner that saw none of the updates can apply this single report to "hello world" and get
    // the new text.
    EXPECT_EQ(*got, (TextFieldEdit{
                        6, 11, "世界", EditKind::Composition, {6, 11}, false, {12, 12}, false}));
    EXPECT_FALSE(reporting.composition);
}

TEST(TextFieldEditReport, AnEmptyMarkEndsTheCompositionAndAnOwnerTextForgetsIt) {
    TextEditReporting reporting;
    reporting.enabled = true;
    TextEditState s = field_edit_state("ab", 2);
    // The same `reporting` serves all three compositions of this test, so each one has to leave it
    // without an open composition before the next starts.
    TextReplacement mark = replace_and_mark_text_range(s, {2, 2}, "x", std::nullopt);
    EXPECT_FALSE(report_composition_update(reporting, s, mark, {{2, 2}, false}));
    // Cancelled: an empty composition ends it, leaving the text as it was: nothing to report.
    TextReplacement cancel = replace_and_mark_text_range(s, *s.marked_range, "", std::nullopt);
    EXPECT_FALSE(s.composing());
    // Measured from its start, the composition replaced the empty range 2..2 with nothing, so it
    // is dropped just as an empty plain replace is.
    EXPECT_FALSE(report_composition_update(reporting, s, cancel, selection_before(s)));
    EXPECT_FALSE(reporting.composition);

    // Over a selection, a cancelled composition still removed the selected text.
    TextEditState t = field_edit_state("abc", 3);
    t.selected_range = {1, 3};
    TextReplacement over = replace_and_mark_text_range(t, {1, 3}, "x", std::nullopt);
    EXPECT_FALSE(report_composition_update(reporting, t, over, {{1, 3}, false}));
    TextReplacement gone = replace_and_mark_text_range(t, *t.marked_range, "", std::nullopt);
    // "abc" became "ax" and then "a". Against the start that is 1..3 replaced by nothing, which
    // the owner must hear about although the last step only took away the "x".
    const std::optional<TextFieldEdit> got =
        report_composition_update(reporting, t, gone, selection_before(t));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->start, 1u);
    EXPECT_EQ(got->old_end, 3u);
    EXPECT_EQ(got->inserted, "");
    // A plain replace that inserts nothing reports Deletion, but the end of a composition keeps
    // its own kind.
    EXPECT_EQ(got->kind, EditKind::Composition);

    TextEditState u = field_edit_state("", 0);
    TextReplacement open = replace_and_mark_text_range(u, {0, 0}, "y", std::nullopt);
    (void)report_composition_update(reporting, u, open, {{0, 0}, false});
    // Forgetting drops the remembered start without a report, so ending the composition afterwards
    // has nothing to describe, even though "y" is still in the text.
    forget_reported_composition(reporting);
    EXPECT_FALSE(reporting.composition);
    EXPECT_FALSE(report_composition_end(reporting, u));
}

// ----- Both fields in a window

// What the owner heard, in order: a report, or the field's own Changed (its text).
using FieldEditHeard = std::variant<TextFieldEdit, std::string>;

template <class Field, class FieldEvent>
struct FieldEditHost {
    Entity<Field> field;
    // Both event types go into one list, since two lists could not show that a report came before
    // its Changed event.
    std::vector<FieldEditHeard> heard;
    std::vector<uikit::Subscription> subscriptions;

    AnyElement render(Window&, Context<FieldEditHost>&) {
        return uikit::div().size_full().flex().flex_col().child(uikit::AnyView(field));
    }
};

// Runs one field in a window that is not shown. Input goes in through key(), type() and ime(), and
// take_heard() gives back what the host collected since the last call. A failed ASSERT in one of
// these helpers leaves only that helper, not the test.
template <class Field, class FieldEvent>
class FieldEditFixture {
public:
    using Host = FieldEditHost<Field, FieldEvent>;

    explicit FieldEditFixture(std::function<Field(App&)> make) {
        uikit::WindowOptions options;
        options.centered_size = {300, 240};
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<Host>(options, [&](Window&, App& app) {
            return app.make<Host>([&](Context<Host>& cx) {
                Host host{cx.app().template make<Field>([&](Context<Field>& fcx) {
                    Field f = make(fcx.app());
                    // Switched on while the field is being made, so that even the first edit is
                    // reported.
                    f.reporting.enabled = true;
                    return f;
                })};
                host.subscriptions.push_back(cx.template subscribe<TextFieldEdit>(
                    host.field, [](Host& h, const Entity<Field>&, const TextFieldEdit& e,
                                   Context<Host>&) { h.heard.emplace_back(e); }));
                host.subscriptions.push_back(cx.template subscribe<FieldEvent>(
                    host.field,
                    [](Host& h, const Entity<Field>&, const FieldEvent& e, Context<Host>&) {
                        // Other kinds of the field's event are left out, which keeps the expected
                        // lists to reports and changed texts.
                        if (e.kind == FieldEvent::Kind::Changed)
                            h.heard.emplace_back(e.text);
                    }));
                return host;
            });
        });
        EXPECT_TRUE(opened.has_value());
        window_ = *opened;
        // Fetched ahead of the update below, because field() runs an update on the same window
        // itself.
        const uikit::FocusHandle handle = field().focus_handle;
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            window.focus(handle);
            window.draw(app);
        });
    }

    const Field& field() {
        return app_.read(
            *window_.update(app_, [](Host& h, Window&, Context<Host>&) { return h.field; }));
    }
    // Exchanging the list for an empty one means a later call returns only newer entries, so a
    // test can throw away the events of its setup.
    std::vector<FieldEditHeard> take_heard() {
        return *window_.update(
            app_, [](Host& h, Window&, Context<Host>&) { return std::exchange(h.heard, {}); });
    }
    // The entity is fetched in an update of its own first. The second update then supplies the
    // window and the app, and the entity's update inside it supplies the context that the field's
    // functions take.
    void update_field(const std::function<void(Field&, Window&, Context<Field>&)>& fn) {
        auto entity =
            *window_.update(app_, [](Host& h, Window&, Context<Host>&) { return h.field; });
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            entity.update(app, [&](Field& f, Context<Field>& cx) { fn(f, window, cx); });
        });
    }
    void key(std::string_view keystroke) {
        auto parsed = uikit::parse_keystroke(keystroke);
        ASSERT_TRUE(parsed.has_value());
        dispatch(uikit::KeyDownEvent{*parsed, false});
    }
    // Builds the keystroke by hand with the character as both key and key_char, while key() leaves
    // it to the parser to fill in named keys and shortcuts.
    void type(std::string_view character) {
        uikit::Keystroke stroke;
        stroke.key = std::string(character);
        stroke.key_char = std::string(character);
        dispatch(uikit::KeyDownEvent{stroke, false});
    }
    // Talks to the focused field's input handler directly, as an input method would, and does not
    // draw afterwards. The handler is fetched anew for each call.
    void ime(const std::function<void(uikit::InputHandler&, Window&, App&)>& fn) {
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            auto handler = window.focused_input_handler();
            ASSERT_TRUE(handler != nullptr);
            fn(*handler, window, app);
        });
    }
    App& app() { return app_; }

private:
    void dispatch(const uikit::InputEvent& event) {
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(event, app);
            // Drawing after each event means the next one meets a frame that already shows the
            // result of this one.
            window.draw(app);
        });
    }

    // Members are destroyed in reverse order of declaration, so the window handle goes before the
    // app it belongs to.
    App app_;
    uikit::WindowHandle<Host> window_;
};

using MultilineEditFixture = FieldEditFixture<MultilineInput, MultilineInputEvent>;
using SearchEditFixture = FieldEditFixture<SearchInput, SearchInputEvent>;

template <class Fixture>
void expect_typing_deleting_and_pasting_are_reported(Fixture& f) {
    f.type("a");
    f.type("b");
    f.key("backspace");
    ASSERT_TRUE(f.app().clipboard().write_text("XY").has_value());
    f.key("ctrl-v");
    const std::vector<FieldEditHeard> heard = f.take_heard();
    // Each action gives a pair, the report first and then the whole text. The backspace reports
    // the removed range 1..2, but its selection before is the bare caret {2, 2}. The paste goes in
    // at 1 and ends at 3.
    const std::vector<FieldEditHeard> expected = {
        TextFieldEdit{0, 0, "a", EditKind::Typing, {0, 0}, false, {1, 1}, false},
        std::string("a"),
        TextFieldEdit{1, 1, "b", EditKind::Typing, {1, 1}, false, {2, 2}, false},
        std::string("ab"),
        TextFieldEdit{1, 2, "", EditKind::Deletion, {2, 2}, false, {1, 1}, false},
        std::string("a"),
        TextFieldEdit{1, 1, "XY", EditKind::Paste, {1, 1}, false, {3, 3}, false},
        std::string("aXY"),
    };
    EXPECT_EQ(heard, expected);
}

TEST(TextFieldEditFields, TheMultilineInputReportsEachChangeBeforeItsChangedEvent) {
    MultilineEditFixture f([](App& app) { return new_multiline_input(app); });
    expect_typing_deleting_and_pasting_are_reported(f);
}

TEST(TextFieldEditFields, TheSearchInputReportsEachChangeBeforeItsChangedEvent) {
    SearchEditFixture f([](App& app) { return new_search_input(app); });
    expect_typing_deleting_and_pasting_are_reported(f);
}

template <class Fixture>
void expect_a_composition_reported_once(Fixture& f) {
    f.type("a");
    (void)f.take_heard();
    // Without a range the first call marks at the caret and the second replaces the mark, so "an"
    // becomes "ani" and not "anni".
    f.ime([](uikit::InputHandler& h, Window& w, App& a) {
        h.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, w, a);
        h.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, w, a);
    });
    // Changed is held back as well as the report, so an owner never sees a half-composed text.
    EXPECT_TRUE(f.take_heard().empty());
    // Ending the mark keeps "ni" in the text without a further replace. This end must be reported
    // too, not only a commit that puts in new text.
    f.ime([](uikit::InputHandler& h, Window& w, App& a) { h.unmark_text(w, a); });
    const std::vector<FieldEditHeard> expected = {
        TextFieldEdit{1, 1, "ni", EditKind::Composition, {1, 1}, false, {3, 3}, false},
        std::string("ani"),
    };
    EXPECT_EQ(f.take_heard(), expected);
}

TEST(TextFieldEditFields, TheMultilineInputReportsACompositionOnceAtItsEnd) {
    MultilineEditFixture f([](App& app) { return new_multiline_input(app); });
    expect_a_composition_reported_once(f);
}

TEST(TextFieldEditFields, TheSearchInputReportsACompositionOnceAtItsEnd) {
    SearchEditFixture f([](App& app) { return new_search_input(app); });
    expect_a_composition_reported_once(f);
}

TEST(TextFieldEditFields, ARememberedStateComesBackQuietlyWithItsSelection) {
    MultilineEditFixture multi([](App& app) { return new_multiline_input(app); });
    multi.update_field([](MultilineInput& in, Window&, Context<MultilineInput>& cx) {
        // The first line with its break takes 9 bytes and "line" 4 more, so the last character
        // fills bytes 13..16 and offset 14 falls inside it.
        set_multiline_state(in, "line one\nline\xE4\xBD\xA0", {2, 14}, true, cx);
    });
    EXPECT_EQ(multi.field().text(), "line one\nline\xE4\xBD\xA0");
    // The end inside the last character moves back to its start.
    EXPECT_EQ(multi.field().edit.selected_range, (ByteRange{2, 13}));
    // A reversed selection has its caret at the start, which is why caret() gives 2 and not 13.
    EXPECT_TRUE(multi.field().edit.selection_reversed);
    EXPECT_EQ(multi.field().caret(), 2u);
    EXPECT_TRUE(multi.take_heard().empty());
    // The next keystroke is reported against the state put back.
    multi.type("X");
    const std::vector<FieldEditHeard> expected = {
        TextFieldEdit{2, 13, "X", EditKind::Typing, {2, 13}, true, {3, 3}, false},
        std::string("liX\xE4\xBD\xA0"),
    };
    EXPECT_EQ(multi.take_heard(), expected);

    SearchEditFixture single([](App& app) { return new_search_input(app); });
    single.update_field([](SearchInput& in, Window&, Context<SearchInput>& cx) {
        // The single-line field turns the line break into a space. Both are one byte long, so
        // offsets behind it stay valid.
        set_input_state(in, "a\nb", {0, 1}, false, cx);
    });
    EXPECT_EQ(single.field().text(), "a b");
    EXPECT_EQ(single.field().edit.selected_range, (ByteRange{0, 1}));
    EXPECT_TRUE(single.take_heard().empty());
}

TEST(TextFieldEditFields, AReadOnlySearchInputRefusesEditsButSelects) {
    SearchEditFixture f([](App& app) { return new_search_input(app); });
    f.update_field([](SearchInput& in, Window&, Context<SearchInput>& cx) {
        // The text is set before the field becomes read-only. The empty list at the end of the
        // test covers this call too, so setting the text is quiet.
        set_input_text(in, "fixed", cx);
        set_input_read_only(in, true, cx);
    });
    // Typing, deleting, pasting and composing are each tried, because a read-only field has to
    // refuse all four.
    f.type("x");
    f.key("backspace");
    ASSERT_TRUE(f.app().clipboard().write_text("XY").has_value());
    f.key("ctrl-v");
    f.ime([](uikit::InputHandler& h, Window& w, App& a) {
        h.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, w, a);
    });
    EXPECT_EQ(f.field().text(), "fixed");
    // The mark itself is refused, so no composition is left open that a later commit could
    // complete.
    EXPECT_FALSE(f.field().composing());
    f.key("ctrl-a");
    EXPECT_EQ(f.field().edit.selected_range, (ByteRange{0, 5}));
    EXPECT_TRUE(f.take_heard().empty());
}

}  // namespace
}  // namespace qm::widgets
