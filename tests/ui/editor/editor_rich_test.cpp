// The editor window's rich editor: its sizes from the editorDock tokens, the visual editor's two
// canvases as built, loading and resetting an item, its edits and refusals as the window sees
// them, Submit and Cancel, the theme, and its probe object.

#include "ui/editor/editor_rich.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/json.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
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
using RichKind = RichEditorEvent::Kind;
using widgets::NativeCanvas;

// The four expected numbers are, in order, the richPaddingX size, the richPaddingY size, the
// imContentPadding size and the height taken from controlHeight. Each row names only the tokens it
// is about, so the other numbers in that row show the fallbacks.
TEST(RichEditorSizes, TokensWithTheirFloorsAndFallbacks) {
    struct Case {
        const char* document;
        RichEditorSizes expected;
    };
    // A missing token gives its fallback: 15, 14, 14 and 30. A controlHeight that is present but
    // small is raised to the floor instead, so both 10 and 0 give 24, while 36.5 passes through
    // with its fraction. Negative paddings count as missing, but 0 is a real value and stays 0.
    // The string "8" is not read as a number, so that padding remains 14, and a controlHeight of
    // 50 outside editorDock changes nothing.
    const Case cases[] = {
        {R"({"editorDock":{}})", {15, 14, 14, 30}},
        {R"({"editorDock":{"controlHeight":10}})", {15, 14, 14, 24}},
        {R"({"editorDock":{"controlHeight":0}})", {15, 14, 14, 24}},
        {R"({"editorDock":{"controlHeight":36.5}})", {15, 14, 14, 36.5f}},
        {R"({"editorDock":{"richPaddingX":-1,"richPaddingY":-0.5}})", {15, 14, 14, 30}},
        {R"({"editorDock":{"richPaddingX":0,"richPaddingY":20,"imContentPadding":"8"}})",
         {0, 20, 14, 30}},
        {R"({"editorDock":{"imContentPadding":9}})", {15, 14, 9, 30}},
        {R"({"other":{"controlHeight":50}})", {15, 14, 14, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        auto document = parse_json_strict(c.document);
        // A fatal check, because the next line dereferences the parsed document.
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(rich_editor_sizes(*document), c.expected);
    }
}

// Each pair of braces ends one language object's life before the next one is made, so the two
// settings do not overlap. The placeholder is asked for again in each scope, which shows that it
// follows the current language and is not fixed at the first call.
TEST(RichEditorSizes, ThePlaceholderFollowsTheUiLanguage) {
    {
        test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(rich_metadata_placeholder(), "Color, link or image/file path");
    }
    {
        test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(rich_metadata_placeholder(), "颜色、链接或图片/文件路径");
    }
}

// The window's root view in these tests. It stands where the editor window would: it owns the
// editor entity and writes down each event the editor emits, in order, for the tests to compare.
struct RichHost {
    Entity<RichEditor> rich;
    std::vector<RichEditorEvent> events;
    // Held beside the list it fills, so that the subscription lives as long as the host does.
    uikit::Subscription subscription;

    // The editor gets a box of fixed height, 400 px inside a window 440 high, so the layout does
    // not depend on the editor's content.
    AnyElement render(Window&, Context<RichHost>&) {
        return uikit::div().id("host").size_full().flex().flex_col().child(
            uikit::div().w_full().h(uikit::px(400)).child(uikit::AnyView(rich)));
    }
};

class RichEditorTest : public ::testing::Test {
protected:
    // Builds from the outside in: the window makes the host, and the host makes the editor and
    // subscribes to it before it is returned, so events from the tests' first action on are
    // recorded. The window is neither shown nor focused, and the closing draw gives the canvases a
    // first layout.
    void SetUp() override {
        uikit::WindowOptions options;
        options.centered_size = {420, 440};
        options.show = false;
        options.focus = false;
        const DesignTokens tokens = widgets_test::document_tokens();
        auto opened = app_.open_window<RichHost>(options, [&](Window& window, App& app) {
            return app.make<RichHost>([&](Context<RichHost>& cx) {
                RichHost host{cx.app().make<RichEditor>([&](Context<RichEditor>& rcx) {
                    // The true selects the dark colours, which the first fixture test compares and
                    // the theme test later switches away from.
                    return new_rich_editor(tokens, true, window, rcx);
                })};
                // The handler receives the host as its argument h. It must not capture the local
                // host by reference, because that object is returned by value and its name ends
                // with this lambda.
                host.subscription = cx.subscribe<RichEditorEvent>(
                    host.rich, [](RichHost& h, const Entity<RichEditor>&, const RichEditorEvent& e,
                                  Context<RichHost>&) { h.events.push_back(e); });
                return host;
            });
        });
        // When this fails, GoogleTest skips the test body, so the helpers below never run with an
        // unset window handle.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    Entity<RichEditor> entity() {
        return *window_.update(app_,
                               [](RichHost& h, Window&, Context<RichHost>&) { return h.rich; });
    }
    // This and the two readers below look the entity up anew on each call, so a check placed after
    // an update sees the state as it is then.
    const RichEditor& rich() { return app_.read(entity()); }
    const NativeCanvas& document() { return app_.read(rich().document_canvas); }
    const NativeCanvas& value_input() { return app_.read(rich().value_input); }
    // Hands over the recorded events and leaves the list empty. Each comparison therefore covers
    // only what happened since the last call, and a test that skips a call carries the old events
    // into its next comparison.
    std::vector<RichEditorEvent> take_events() {
        return *window_.update(app_, [](RichHost& h, Window&, Context<RichHost>&) {
            return std::exchange(h.events, {});
        });
    }
    void update(const std::function<void(RichEditor&, Window&, Context<RichEditor>&)>& fn) {
        // The entity is fetched before the window update begins, because entity() runs a window
        // update of its own and would otherwise be nested inside this one.
        auto e = entity();
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            e.update(app, [&](RichEditor& r, Context<RichEditor>& cx) { fn(r, window, cx); });
        });
    }
    // The user's edit on the document canvas: select start..end and type `text` there.
    void edit(std::size_t start, std::size_t end, std::string_view text) {
        // The selection is set first because the replacement is given no range and so acts on the
        // selection. Equal offsets insert, and an empty text deletes: edit(2, 2, "x") turns "hi"
        // into "hix".
        rich().document_canvas.update(app_, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
            widgets::set_canvas_selection(c, start, end, false, cx);
            widgets::replace_canvas_text_in_range(c, std::nullopt, text, cx);
        });
        draw();
    }
    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App& app) { window.draw(app); });
    }
    void key(std::string_view keystroke) {
        auto parsed = uikit::parse_keystroke(keystroke);
        // A fatal check here leaves only this helper, not the calling test; the test goes on and
        // fails again at its event comparison.
        ASSERT_TRUE(parsed.has_value());
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(uikit::KeyDownEvent{*parsed, false}, app);
        });
        draw();
    }

    App app_;
    uikit::WindowHandle<RichHost> window_;
};

TEST_F(RichEditorTest, IsBuiltWithItsDocumentCanvasAndItsOneRowValueInput) {
    const DesignTokens tokens = widgets_test::document_tokens();
    EXPECT_FALSE(document().single_line);
    // The document canvas has no undo history of its own. The editor keeps it in rich().history,
    // and undo_redo_rich_editor steps through it, whereas the one-row input does have its own.
    EXPECT_FALSE(document().history.has_value());
    EXPECT_TRUE(document().terminal_newline);
    EXPECT_EQ(document().padding_x, 15);
    EXPECT_EQ(document().padding_y, 14);
    EXPECT_TRUE(value_input().single_line);
    EXPECT_TRUE(value_input().history.has_value());
    EXPECT_EQ(value_input().min_height, 30);
    EXPECT_EQ(value_input().placeholder, rich_metadata_placeholder());
    // The dark set's colours.
    EXPECT_EQ(value_input().colors, widgets::canvas_colors_from_palette(tokens.themes.dark));
    EXPECT_EQ(document().colors, widgets::canvas_colors_from_palette(tokens.themes.dark));
    // Before any load the editor already holds an HTML document with empty source, which is why
    // the HTML paddings 15 and 14 are expected above.
    EXPECT_TRUE(std::holds_alternative<HtmlEditDocument>(rich().content));
    EXPECT_EQ(rich().text, "");
    EXPECT_FALSE(rich_error(rich()));
    EXPECT_FALSE(rich_composing(rich(), app_));
}

// Replaces the text view's test of the same flow: the document canvas now shows the content's
// visible text, and its edits reach the window as the rewritten XML or HTML.
TEST_F(RichEditorTest, LoadsAnItemVisuallyAndAnnouncesItsEdits) {
    const std::string xml =
        "<QQRichEditFormat><EditElement type='0'>hi</EditElement></QQRichEditFormat>";
    update([&](RichEditor& r, Window& window, Context<RichEditor>& cx) {
        load_rich_document(r, true, xml, ImRichFamily::Qq, window, cx);
    });
    EXPECT_EQ(rich().mode, rich::RichContentMode::Im);
    EXPECT_EQ(rich().im_family, ImRichFamily::Qq);
    // In this mode imContentPadding serves both directions, so the horizontal padding drops from
    // 15 to 14.
    EXPECT_EQ(document().padding_x, 14);
    EXPECT_EQ(document().padding_y, 14);
    EXPECT_EQ(document().text(), "hi");
    // A load raises no event, so the window cannot take it for an edit by the user.
    EXPECT_TRUE(take_events().empty());

    edit(2, 2, "x");
    const std::string edited =
        "<QQRichEditFormat><EditElement type='0'>hix</EditElement></QQRichEditFormat>";
    // The event carries the whole rewritten source, not the canvas text: the typed letter lands
    // inside the existing EditElement, and the markup around it is unchanged.
    EXPECT_EQ(take_events(), (std::vector<RichEditorEvent>{{RichKind::Changed, edited}}));
    EXPECT_EQ(rich().text, edited);

    Json probe = rich_editor_probe_snapshot(rich(), app_);
    std::vector<std::string> keys;
    for (auto it = probe.begin(); it != probe.end(); ++it)
        keys.push_back(it.key());
    // Comparing whole lists checks the order of the members as well as their names, and that no
    // other member is present.
    EXPECT_EQ(keys, (std::vector<std::string>{"documentKind", "documentValid", "composing",
                                              "unappliedError", "hasError", "errorText", "history",
                                              "canvas", "metadataInput"}));
    EXPECT_EQ(probe["documentKind"], "im");
    EXPECT_EQ(probe["documentValid"], true);
    // With no refused edit the member is still there and holds null, as the key list above has
    // shown.
    EXPECT_EQ(probe["unappliedError"], nullptr);
    EXPECT_EQ(probe["hasError"], false);
    EXPECT_EQ(probe["history"],
              (Json{{"canUndo", true}, {"canRedo", false}, {"undoDepth", 1}, {"redoDepth", 0}}));

    // An HTML load: the HTML paddings, the visible text, and the history starts over.
    update([](RichEditor& r, Window& window, Context<RichEditor>& cx) {
        load_rich_document(r, false, "<p>h<b>i</b></p>", ImRichFamily::Unknown, window, cx);
    });
    EXPECT_EQ(rich().mode, rich::RichContentMode::Html);
    EXPECT_EQ(document().padding_x, 15);
    EXPECT_EQ(document().padding_y, 14);
    // The paragraph contributes a line end to the visible text, which the message content above
    // did not do for its "hi".
    EXPECT_EQ(document().text(), "hi\n");
    EXPECT_TRUE(rich().history.undo.empty());
    EXPECT_EQ(rich_editor_probe_snapshot(rich(), app_)["documentKind"], "html");
    // Offset 0 lies before the h, so the new letter joins the plain text of the paragraph and
    // stays outside the bold element.
    edit(0, 0, "o");
    EXPECT_EQ(take_events(),
              (std::vector<RichEditorEvent>{{RichKind::Changed, "<p>oh<b>i</b></p>"}}));

    update([](RichEditor& r, Window&, Context<RichEditor>& cx) { reset_rich_editor(r, cx); });
    EXPECT_EQ(rich().text, "");
    // After a reset the source is empty, yet the canvas still holds one line end. Code that tests
    // for an empty editor cannot compare the two texts directly.
    EXPECT_EQ(document().text(), "\n");
    EXPECT_TRUE(rich().history.undo.empty());
}

TEST_F(RichEditorTest, ARefusedEditRefusesTheWindowsCommandsUntilUndone) {
    const std::string html = "<div>a<p>b</p>c</div><p>d</p>";
    update([&](RichEditor& r, Window& window, Context<RichEditor>& cx) {
        load_rich_document(r, false, html, ImRichFamily::Unknown, window, cx);
    });
    // The visible text is "a\nb\nc\nd\n", so offsets 5 to 6 cover the line end between c and d.
    // Deleting it would join the tail of the div with the paragraph after it, and the editor
    // refuses that edit.
    edit(5, 6, "");
    const auto events = take_events();
    // Checked fatally because events[0] is read next.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, RichKind::EditFailed);
    ASSERT_TRUE(rich_error(rich()).has_value());
    EXPECT_EQ(*rich_error(rich()), events[0].text);
    EXPECT_EQ(rich_editor_probe_snapshot(rich(), app_)["unappliedError"],
              "source-edit-not-applied");
    // The source stays at the last HTML that was applied; a refused edit is reported but does not
    // get into it.
    EXPECT_EQ(rich().text, html);

    update([](RichEditor& r, Window& window, Context<RichEditor>& cx) {
        // The false asks for undo, not redo. Undoing clears the error and sends Changed with the
        // same HTML as before, so the window hears that the content is valid again although the
        // source never moved.
        rich::undo_redo_rich_editor(r, false, &window, cx);
    });
    EXPECT_FALSE(rich_error(rich()).has_value());
    EXPECT_EQ(document().text(), "a\nb\nc\nd\n");
    EXPECT_EQ(take_events(), (std::vector<RichEditorEvent>{{RichKind::Changed, html}}));
}

TEST_F(RichEditorTest, CtrlSAndEscapeInTheDocumentCanvasAreSubmitAndCancel) {
    update([](RichEditor& r, Window& window, Context<RichEditor>& cx) {
        // Focus comes first and a draw follows, so that the keys are dispatched to a window laid
        // out with its document canvas focused.
        focus_rich_editor(r, cx.app(), window);
    });
    draw();
    key("ctrl-s");
    key("escape");
    EXPECT_EQ(take_events(),
              (std::vector<RichEditorEvent>{{RichKind::Submitted, ""}, {RichKind::Cancelled, ""}}));
}

TEST_F(RichEditorTest, TheValueInputsTextIsNoEditAndItsEnterAndEscapeAreTheEditors) {
    update([](RichEditor& r, Window& window, Context<RichEditor>& cx) {
        // Focuses the value input directly, since focus_rich_editor would lead to the document
        // canvas and the keys below would test the wrong one.
        cx.app().read(r.value_input).focus_handle.focus(window);
    });
    draw();
    rich().value_input.update(app_, [](NativeCanvas& c, Context<NativeCanvas>& cx) {
        widgets::replace_canvas_text_in_range(c, std::nullopt, "red", cx);
    });
    draw();
    EXPECT_EQ(value_input().text(), "red");
    // Typing in the value input is no edit of the document.
    EXPECT_TRUE(take_events().empty());
    EXPECT_EQ(rich().text, "");

    key("enter");
    EXPECT_EQ(take_events(), (std::vector<RichEditorEvent>{{RichKind::Submitted, ""}}));
    key("escape");
    EXPECT_EQ(take_events(), (std::vector<RichEditorEvent>{{RichKind::Cancelled, ""}}));
    // Neither Enter nor Escape clears the typed value; both only send their event, and what
    // follows is left to the window.
    EXPECT_EQ(value_input().text(), "red");
}

TEST_F(RichEditorTest, TakesTheWindowTheme) {
    const DesignTokens tokens = widgets_test::document_tokens();
    update([&](RichEditor& r, Window&, Context<RichEditor>& cx) {
        set_rich_editor_theme(r, tokens, false, cx);
    });
    EXPECT_FALSE(rich().dark);
    // Both canvases are checked because each holds its own copy of the colours, and a theme change
    // has to reach the two of them.
    EXPECT_EQ(value_input().colors, widgets::canvas_colors_from_palette(tokens.themes.light));
    EXPECT_EQ(document().colors, widgets::canvas_colors_from_palette(tokens.themes.light));
}

}  // namespace
}  // namespace qm
