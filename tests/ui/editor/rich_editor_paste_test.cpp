// Pastes into the rich editor: what a clipboard read gives for each kind of target, the
// background read and its landing on the UI thread, the ticket that drops a stale result, and
// the image and file reference commands.

#include "ui/editor/rich_editor_paste.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/editor/model/rich_paste_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/host/process_mode.h"
#include "platform/api/platform.h"
#include "platform/sim/sim_clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/editor/rich_editor_references.h"
#include "ui/html_document/html_canvas_text.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::rich {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;
using widgets::NativeCanvas;
using widgets::NativeCanvasEvent;

// Passing {} leaves a format absent, which the cases below keep apart from a format that is
// present but empty, such as the empty text the messenger refuses.
ClipboardSnapshot paste_snapshot(std::optional<std::string> text, std::optional<std::string> html) {
    ClipboardSnapshot snapshot;
    snapshot.text = std::move(text);
    snapshot.html = std::move(html);
    return snapshot;
}

// A clipboard HTML document with its header; the fragment between the markers.
std::string cf_html(std::string_view fragment) {
    // The offsets in the header are all -1 and so cannot locate anything; the fragment can only be
    // found by the two marker comments.
    return "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:-1\r\nEndFragment:-1\r\n"
           "<html><body><!--StartFragment-->" +
           std::string(fragment) + "<!--EndFragment--></body></html>";
}

TEST(ChooseRichPasteOutcome, PicksWhatTheTargetTakes) {
    struct Case {
        std::string name;
        // Nothing here stands for a read that failed, while a snapshot with both formats absent
        // stands for a clipboard that was read and held neither.
        std::optional<ClipboardSnapshot> snapshot;
        RichPasteRequest request;
        // Nothing when both are absent; plain text; or a fragment's text and whether its
        // breaks are preformatted.
        std::optional<std::string> plain;
        // Looked at only when plain is absent, so a case sets at most one of the two.
        std::optional<std::string> fragment_text;
        // Compared with the breaks of the fragment only. A one-line result such as "bold" has no
        // line break in its text, so this matters for cases like "x\ny".
        bool preformatted = false;
    };
    const RichPasteRequest html_target;
    const RichPasteRequest pre_target{.preformatted_target = true};
    const RichPasteRequest messenger{.messenger_mode = true};
    const RichPasteRequest pending{.pending_edit = true};
    // Trailing members left out of a case keep their defaults: no fragment text, not preformatted.
    // The line ending shows which path ran: "a\r\nb" becomes "a\nb" on the way into a fragment,
    // but stays "a\r\nb" for the messenger, which gets the raw text.
    const std::vector<Case> cases = {
        {"plain text as lines", paste_snapshot("a\r\nb", {}), html_target, {}, "a\nb"},
        {"markup wins over the text",
         paste_snapshot("plain", "<b>bold</b>"),
         html_target,
         {},
         "bold"},
        {"a clipboard HTML document gives its fragment",
         paste_snapshot("plain", cf_html("<i>it</i>")),
         html_target,
         {},
         "it"},
        {"a clipboard HTML document without a fragment is no markup",
         paste_snapshot("plain", "Version:0.9\r\nStartHTML:x\r\n"),
         html_target,
         {},
         "plain"},
        {"markup of only an image pastes nothing",
         paste_snapshot("text", "<img src=\"a.png\">"),
         html_target,
         {},
         {}},
        {"a preformatted target takes the text",
         paste_snapshot("x\r\ny", "<h1>head</h1>"),
         pre_target,
         {},
         "x\ny",
         true},
        {"a preformatted target takes the markup's text without a text",
         paste_snapshot({}, "<p><b>one</b></p><p>two</p>"),
         pre_target,
         {},
         "one\ntwo",
         true},
        {"the messenger takes the raw text",
         paste_snapshot("a\r\nb", "<b>x</b>"),
         messenger,
         "a\r\nb",
         {}},
        {"the messenger pastes nothing without text",
         paste_snapshot({}, "<b>x</b>"),
         messenger,
         {},
         {}},
        {"the messenger pastes nothing for an empty text",
         paste_snapshot("", {}),
         messenger,
         {},
         {}},
        {"a pending edit takes the raw text", paste_snapshot("t", "<b>x</b>"), pending, "t", {}},
        {"an unreadable clipboard pastes nothing", std::nullopt, html_target, {}, {}},
        {"an empty clipboard pastes nothing", paste_snapshot({}, {}), html_target, {}, {}},
    };
    // An ASSERT ends the whole test at the first outcome of the wrong kind, because the pointer is
    // used right after it. A wrong text is only an EXPECT, so the later cases still run, and
    // c.name tells which case failed.
    for (const Case& c : cases) {
        const RichPasteOutcome outcome = choose_rich_paste_outcome(c.snapshot, c.request);
        if (c.plain) {
            const auto* plain = std::get_if<RichPastePlainText>(&outcome);
            ASSERT_NE(plain, nullptr) << c.name;
            EXPECT_EQ(plain->text, *c.plain) << c.name;
        } else if (c.fragment_text) {
            const auto* fragment = std::get_if<RichPasteFragment>(&outcome);
            ASSERT_NE(fragment, nullptr) << c.name;
            EXPECT_EQ(fragment->text, *c.fragment_text) << c.name;
            for (const RichPasteBreak& line_break : fragment->breaks) {
                EXPECT_EQ(line_break.format.preformatted, c.preformatted) << c.name;
            }
        } else {
            // Pasting nothing has its own alternative, so an empty fragment or an empty plain text
            // would fail here. Markup holding only an image must end here too, and must not fall
            // back to the plain text beside it.
            EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome)) << c.name;
        }
    }
}

// The source is called straight away, so the lookup has to hand back something callable even for
// an app where none was installed.
TEST(RichPasteSource, WithoutAnInstalledSourceEveryReadIsNothing) {
    App app;
    const RichPasteSource source = rich_paste_source(app);
    EXPECT_FALSE(source().has_value());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        read_clipboard_for_rich_paste(source, RichPasteRequest{})));
}

// A host whose clipboard another program filled with text and a clipboard HTML document.
struct RichPasteClipboardHost {
    RichPasteClipboardHost() {
        auto platform = std::make_shared<platform::Platform>();
        platform->clipboard = clipboard;
        host.platform = platform;
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        // Both entries carry a terminator, while the read test compares with strings that have
        // none, so the reader has to drop it and turn the wide text into a narrow string.
        clipboard->copy_from(
            7, {{std::string(platform::kUnicodeTextFormat), test::wide_nul("plain")},
                {std::string(platform::kHtmlFormat), test::with_nul(cf_html("<b>b</b>"))}});
    }

    // The default initialiser has run before the constructor body puts this same object into the
    // platform. Since it is shared, a test can change the clipboard through this member after the
    // host is set up.
    std::shared_ptr<platform::SimClipboard> clipboard = std::make_shared<platform::SimClipboard>(1);
    HostCore host;
};

TEST(RichPasteSource, TheHostSourceReadsTextAndHtmlOnce) {
    RichPasteClipboardHost fixture;
    const std::optional<ClipboardSnapshot> snapshot =
        host_rich_paste_source(core_editor_host(fixture.host))();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->text, "plain");
    // The snapshot keeps the whole clipboard document, header and markers included. Cutting it
    // down to the fragment happens later, when the outcome is chosen, which is why the text below
    // is just "b".
    EXPECT_EQ(snapshot->html, cf_html("<b>b</b>"));
    const RichPasteOutcome outcome = read_clipboard_for_rich_paste(
        host_rich_paste_source(core_editor_host(fixture.host)), RichPasteRequest{});
    const auto* fragment = std::get_if<RichPasteFragment>(&outcome);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->text, "b");
    // The size is asserted first because the next line indexes the run.
    ASSERT_EQ(fragment->runs.size(), 1U);
    EXPECT_TRUE(fragment->runs[0].style.bold);
}

// Each half builds its own host, so the headless mode of the first cannot be what makes the second
// read nothing.
TEST(RichPasteSource, AHeadlessHostOrABusyClipboardReadsNothing) {
    {
        RichPasteClipboardHost fixture;
        fixture.host.process_mode->set_headless();
        EXPECT_FALSE(host_rich_paste_source(core_editor_host(fixture.host))().has_value());
    }
    {
        RichPasteClipboardHost fixture;
        fixture.clipboard->set_busy(true);
        EXPECT_FALSE(host_rich_paste_source(core_editor_host(fixture.host))().has_value());
        // A failed read goes through the same choice as any other and ends as a paste of nothing,
        // not as an error or an empty fragment.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(read_clipboard_for_rich_paste(
            host_rich_paste_source(core_editor_host(fixture.host)), RichPasteRequest{})));
    }
}

// The window's root: the document canvas of one rich editor.
struct RichPasteHost {
    Entity<RichEditor> editor;

    // The document canvas is the only child given to the root. The editor's value_input is not
    // placed here, yet tests still write to it and focus it through its handle.
    AnyElement render(Window&, Context<RichPasteHost>& cx) {
        return uikit::div().size_full().child(
            uikit::AnyView(cx.app().read(editor).document_canvas));
    }
};

// Opens a hidden window around one editor for each test. A test then loads content, sets the
// caret, and installs a source or writes a path before it sends the command. Loading also gives
// the focus that landing a paste depends on.
class RichEditorPasteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Time stands still at now_, which no test here moves, so whatever reads this clock sees
        // no time pass between two steps.
        app_.set_clock([this] { return now_; });
        uikit::WindowOptions options;
        options.centered_size = {500, 400};
        options.show = false;
        options.focus = false;
        const DesignTokens tokens = widgets_test::document_tokens();
        auto opened = app_.open_window<RichPasteHost>(options, [&](Window& window, App& app) {
            return app.make<RichPasteHost>([&](Context<RichPasteHost>& cx) {
                return RichPasteHost{cx.app().make<RichEditor>([&](Context<RichEditor>& ecx) {
                    return create_rich_editor(tokens, false, window.handle(), ecx);
                })};
            });
        });
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // empty window handle or editor.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        // The entity is copied out of the root so that tests can reach the editor without going
        // through the root view each time. The outer dereference unwraps the result of the update.
        editor_ = *window_.update(
            app_, [](RichPasteHost& h, Window&, Context<RichPasteHost>&) { return h.editor; });
    }

    // Valid only once SetUp has filled editor_. The state is read from the app on each call, so a
    // check made after an update sees the new text.
    const RichEditor& editor() { return app_.read(*editor_); }
    const NativeCanvas& canvas() { return app_.read(editor().document_canvas); }

    // Runs fn(RichEditor&, Window&, Context<RichEditor>&) inside an update of the editor.
    template <class F>
    void with_editor(F&& fn) {
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            (void)editor_->update(
                app, [&](RichEditor& e, Context<RichEditor>& cx) { fn(e, window, cx); });
        });
    }

    void load(RichContentMode mode, std::string_view text, ImRichFamily family = ImRichFamily::Qq) {
        with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
            load_rich_editor_content(e, mode, text, family, cx);
            // The window was opened without focus, and a paste result is applied only while the
            // document canvas has it, so every load sets it here.
            cx.app().read(e.document_canvas).focus_handle.focus(window);
        });
    }

    // Offsets count bytes of the canvas text, not of the stored markup. With "<p>ab</p>" loaded
    // the canvas holds "ab\n", so select(1, 1) puts a caret between a and b.
    void select(std::size_t start, std::size_t end) {
        with_editor([&](RichEditor& e, Window&, Context<RichEditor>& cx) {
            e.document_canvas.update(cx.app(), [&](NativeCanvas& c, Context<NativeCanvas>& ccx) {
                widgets::set_canvas_selection(c, start, end, false, ccx);
            });
        });
    }

    // insert_rich_reference takes no path argument; the path is whatever this second canvas holds.
    void set_value_text(std::string_view text) {
        with_editor([&](RichEditor& e, Window&, Context<RichEditor>& cx) {
            e.value_input.update(cx.app(), [&](NativeCanvas& c, Context<NativeCanvas>& ccx) {
                widgets::replace_canvas_text(c, text, ccx);
            });
        });
    }

    // Ctrl+V as the document canvas reports it, then the wait for the editor's text to change.
    bool paste_and_wait(std::string before) {
        with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
            handle_rich_canvas_event(e, NativeCanvasEvent{NativeCanvasEvent::Kind::PasteRequested},
                                     &window, cx);
        });
        // The request returns before the clipboard has been read, so the UI thread's tasks must be
        // run for the result to land. The wait ends on any change of the text and fails after ten
        // seconds, so it suits only pastes that are expected to change something.
        return app_.foreground().run_until([&] { return editor().text != before; },
                                           std::chrono::seconds(10));
    }

    // The callback holds its own copy of the snapshot and returns the same one on every read.
    // Installing again replaces the source for later pastes.
    void install(std::optional<ClipboardSnapshot> snapshot) {
        install_rich_paste_source(app_, [snapshot] { return snapshot; });
    }

    // Declared before app_, whose clock callback reads it, and so destroyed after it. The window
    // and editor handles follow app_ and are released before it.
    uikit::Instant now_{};
    App app_;
    uikit::WindowHandle<RichPasteHost> window_;
    std::optional<Entity<RichEditor>> editor_;
};

// The caret sits at 1 in "ab\n"; the one-byte X gives "aXb\n" and leaves the caret behind it at 2.
// The script element is gone, and the pasted b element is written back as strong.
TEST_F(RichEditorPasteTest, SanitisedHtmlLandsAtTheSelectionAsOneUndoStep) {
    load(RichContentMode::Html, "<p>ab</p>");
    select(1, 1);
    install(paste_snapshot("ignored", "<b>X</b><script>alert(1)</script>"));
    const std::string before = editor().text;
    ASSERT_TRUE(paste_and_wait(before));
    EXPECT_EQ(canvas().text(), "aXb\n");
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{2, 2}));
    EXPECT_EQ(editor().text.find("script"), std::string::npos) << editor().text;
    EXPECT_NE(editor().text.find("<strong>X</strong>"), std::string::npos) << editor().text;
    // The single undo entry holds the full markup from before the paste, so one undo takes back
    // the insertion and its bold style together.
    ASSERT_EQ(editor().history.undo.size(), 1U);
    EXPECT_EQ(editor().history.undo.back().text, before);
}

// The markup beside the text is not used. The pasted text joins the existing element instead of
// starting a new one, and its ampersand stays as it is because the text is written in a CDATA
// section.
TEST_F(RichEditorPasteTest, TheMessengerEditorTypesThePlainText) {
    load(RichContentMode::Im,
         "<QQRichEditFormat><EditElement "
         "type=\"0\"><![CDATA[ab]]></EditElement></QQRichEditFormat>");
    select(1, 1);
    install(paste_snapshot("x&y", "<b>html</b>"));
    const std::string before = editor().text;
    ASSERT_TRUE(paste_and_wait(before));
    EXPECT_EQ(canvas().text(), "ax&yb");
    EXPECT_EQ(editor().text,
              "<QQRichEditFormat><EditElement type=\"0\"><![CDATA[ax&yb]]></EditElement>"
              "</QQRichEditFormat>");
}

TEST_F(RichEditorPasteTest, AStaleTicketDropsTheResult) {
    load(RichContentMode::Html, "<p>ab</p>");
    select(1, 1);
    RichEditTicket ticket;
    with_editor([&](RichEditor& e, Window&, Context<RichEditor>& cx) {
        // The ticket records the editor as it is now, with "ab" and the caret at 1; the edit below
        // is what makes it stale.
        ticket = take_rich_edit_ticket(e, cx.app());
    });
    // Typing between the request and the result.
    with_editor([&](RichEditor& e, Window&, Context<RichEditor>& cx) {
        e.document_canvas.update(cx.app(), [&](NativeCanvas& c, Context<NativeCanvas>& ccx) {
            // No range means the current selection, here the caret at 1, so "ab\n" becomes
            // "atb\n".
            widgets::replace_canvas_text_in_range(c, std::nullopt, "t", ccx);
        });
    });
    const std::string typed = editor().text;
    ASSERT_EQ(canvas().text(), "atb\n");
    with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
        // The focus is still on the document canvas from load, so the old ticket is the only thing
        // that can stop this fragment.
        apply_rich_paste_outcome(e, ticket, plain_text_paste_fragment("PASTE", false), window, cx);
    });
    EXPECT_EQ(editor().text, typed);
    EXPECT_EQ(canvas().text(), "atb\n");
    // A dropped result is silent: the user typed on, which is not an error to report.
    EXPECT_FALSE(editor().error_message.has_value());
}

TEST_F(RichEditorPasteTest, TypingDuringTheReadDropsThePaste) {
    load(RichContentMode::Html, "<p>ab</p>");
    select(1, 1);
    auto release = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the callback and waited on through a const copy, which a
    // plain std::future does not allow.
    std::shared_future<void> released = release->get_future().share();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    install_rich_paste_source(app_, [released, returned] {
        // The read blocks here until the test releases it, which happens only after the typing.
        // The paste request must therefore return without waiting for the source; if it read on
        // the UI thread, this test would hang.
        released.wait();
        returned->store(true);
        return std::optional<ClipboardSnapshot>(paste_snapshot("FIRST", {}));
    });
    with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
        handle_rich_canvas_event(e, NativeCanvasEvent{NativeCanvasEvent::Kind::PasteRequested},
                                 &window, cx);
    });
    // The user types while the clipboard is being read.
    with_editor([&](RichEditor& e, Window&, Context<RichEditor>& cx) {
        e.document_canvas.update(cx.app(), [&](NativeCanvas& c, Context<NativeCanvas>& ccx) {
            widgets::replace_canvas_text_in_range(c, std::nullopt, "t", ccx);
        });
    });
    ASSERT_EQ(canvas().text(), "atb\n");
    release->set_value();
    // The flag says only that the source got past its wait, not that its result has been handled.
    // The second paste is what shows the first was dropped.
    ASSERT_TRUE(
        app_.foreground().run_until([&] { return returned->load(); }, std::chrono::seconds(10)));
    // A second paste with nothing in between lands; the first one never does.
    install(paste_snapshot("SECOND", {}));
    // The typed t moved the caret to 2, so SECOND lands between t and b. Had the first result been
    // applied, FIRST would show up in the text.
    ASSERT_TRUE(paste_and_wait(editor().text));
    EXPECT_EQ(canvas().text(), "atSECONDb\n");
    EXPECT_EQ(editor().text.find("FIRST"), std::string::npos) << editor().text;
}

TEST_F(RichEditorPasteTest, AResultNeedsTheDocumentCanvasFocused) {
    load(RichContentMode::Html, "<p>ab</p>");
    select(1, 1);
    RichEditTicket ticket;
    with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
        ticket = take_rich_edit_ticket(e, cx.app());
        // Only the focus moves after the ticket is taken and the document is left alone. The focus
        // must therefore be checked when the result lands, not just when it is requested.
        cx.app().read(e.value_input).focus_handle.focus(window);
    });
    const std::string before = editor().text;
    with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
        apply_rich_paste_outcome(e, ticket, plain_text_paste_fragment("P", false), window, cx);
    });
    EXPECT_EQ(editor().text, before);
}

TEST_F(RichEditorPasteTest, AFragmentTheDocumentRefusesBecomesTheErrorMessage) {
    load(RichContentMode::Html, "<p>ab</p>");
    select(1, 1);
    RichPasteFragment with_cr;
    // Built by hand because the usual way in already turns "\r\n" into "\n". A lone carriage
    // return gets as far as the document, which refuses it.
    with_cr.text = "a\rb";
    with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
        // The ticket is taken in the same call, so it is fresh and the refusal comes from the
        // fragment itself.
        apply_rich_paste_outcome(e, take_rich_edit_ticket(e, cx.app()), with_cr, window, cx);
    });
    EXPECT_EQ(editor().error_message, html_edit_error_message(HtmlEditError::InvalidTextSelection));
    EXPECT_EQ(editor().text, "<p>ab</p>");
    // A refused paste leaves no undo step, so undo never offers a step that changes nothing.
    EXPECT_TRUE(editor().history.undo.empty());
}

TEST_F(RichEditorPasteTest, AnImageReferenceSplitsTheMessengerText) {
    load(RichContentMode::Im,
         "<QQRichEditFormat><EditElement "
         "type=\"0\"><![CDATA[abcd]]></EditElement></QQRichEditFormat>");
    select(2, 2);
    set_value_text("C:\\p.png");
    with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
        // The true asks for an image, which is written as an element of type 3 between the two
        // halves of the text: "abcd" cut at 2 gives "ab" and "cd".
        insert_rich_reference(e, true, &window, cx);
    });
    EXPECT_EQ(editor().text,
              "<QQRichEditFormat><EditElement type=\"0\"><![CDATA[ab]]></EditElement>"
              "<EditElement type=\"3\" filepath=\"C:\\p.png\" /><EditElement type=\"0\">"
              "<![CDATA[cd]]></EditElement></QQRichEditFormat>");
    // The image shows in the canvas as U+FFFC, three bytes in UTF-8. The literal is split because
    // c and d are hex digits and would otherwise be read as part of the last escape.
    EXPECT_EQ(canvas().text(),
              "ab\xEF\xBF\xBC"
              "cd");
    // The caret lands after the image: two bytes for "ab" plus three for the placeholder make 5.
    EXPECT_EQ(canvas().edit.selected_range, (widgets::ByteRange{5, 5}));
    EXPECT_EQ(editor().history.undo.size(), 1U);
    EXPECT_FALSE(editor().error_message.has_value());
}

TEST_F(RichEditorPasteTest, AReferenceCommandReportsItsRefusal) {
    struct Case {
        std::string name;
        RichContentMode mode;
        std::string text;
        bool is_image;
        std::string path;
        std::optional<std::string> error;  // none: nothing happens at all
    };
    const std::string im =
        "<QQRichEditFormat><EditElement type=\"0\">ab</EditElement></QQRichEditFormat>";
    // A blank path is refused in both modes but with different messages: the messenger names the
    // empty path, while HTML gives the same message as for an unsafe scheme.
    const std::vector<Case> cases = {
        {"blank messenger path", RichContentMode::Im, im, true, "  ",
         "Image/file path cannot be empty"},
        {"blank HTML path", RichContentMode::Html, "<p>ab</p>", true, " ",
         "HTML reference uses an unsafe scheme or contains control characters"},
        {"unsafe HTML scheme", RichContentMode::Html, "<p>cd</p>", true, "javascript:alert(1)",
         "HTML reference uses an unsafe scheme or contains control characters"},
        {"a file on HTML content does nothing", RichContentMode::Html, "<p>file</p>", false,
         "f.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        // All cases share one editor, so each load has to start with an empty undo history. The
        // last case expects no message although the one before it left one.
        load(c.mode, c.text);
        select(1, 1);
        set_value_text(c.path);
        // Read after the path has been written, so the comparison covers only what the command
        // itself does to the document.
        const std::string before = editor().text;
        with_editor([&](RichEditor& e, Window& window, Context<RichEditor>& cx) {
            insert_rich_reference(e, c.is_image, &window, cx);
        });
        EXPECT_EQ(editor().text, before) << c.name;
        EXPECT_EQ(editor().error_message, c.error) << c.name;
        EXPECT_TRUE(editor().history.undo.empty()) << c.name;
    }
}

}  // namespace
}  // namespace qm::rich
