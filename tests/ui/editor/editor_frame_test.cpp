// The editor window's frame in an offscreen window: the header's kind and target, the footer's
// status, count and buttons, which controls the state dims (as the last paint records them), the
// page tabs, the loading and empty placeholders, the notice row and the paint record.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/editor/editor_window_test_support.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor/model/editor_properties_model.h"

namespace qm {
namespace {

using editor_test::EditorWindowFixture;

// Opens an editor window through the fixture, puts it into a state and checks what it painted and
// how it reacts to clicks. A typical test calls open, then show_item with a detail and a draft,
// changes fields through edit, calls draw, and looks up texts, elements or control states by id.
// Fields changed through edit need that draw before the painted result is checked. The wording
// follows the process-wide UI language, which is English at the start of each test.
const EditorItemKey kFrameHistoryKey{false, "h1"};
// The first member marks a favorite. It decides the header badge, the wording of the footer button
// and whether a folder shows as the folder kind.
const EditorItemKey kFrameFavoriteKey{true, "f1"};

// The id stays "h1" even where a test shows this detail under the favorite key, so the target is
// taken from the key and not from the detail. The default body "ab" is the baseline for unsaved
// changes.
Json frame_text_detail(std::string body = "ab") {
    return Json{
        {"id", "h1"}, {"kind", "TextClipItem"}, {"revision", 3}, {"bodyText", body}, {"title", ""}};
}

// Only the body is set. An item counts as unsaved when its draft differs from its detail: "ab"
// against "ab" reads Saved, "changed" against "ab" reads Unsaved.
EditorDraft frame_body_draft(std::string body) {
    EditorDraft draft;
    draft.body_text = std::move(body);
    return draft;
}

class EditorFrame : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        // Set after the base set-up, so that the English texts expected below don't depend on the
        // language of the machine.
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    // Built before SetUp and destroyed after the test body, so the direct language changes made by
    // the tests all fall within its lifetime.
    test::ScopedProcessLanguage language_;
};

TEST_F(EditorFrame, TheHeaderNamesTheKindAndTheTargetInTheUiLanguage) {
    const struct {
        UiLanguageCode language;
        EditorItemKey key;
        Json detail;
        const char* kind;
        const char* edit;
        const char* badge;
    } cases[] = {
        {UiLanguageCode::English, kFrameHistoryKey, frame_text_detail(), "TextClipItem", "Edit",
         "History"},
        {UiLanguageCode::Chinese, kFrameHistoryKey, frame_text_detail(), "TextClipItem", "编辑",
         "历史"},
        {UiLanguageCode::English, kFrameFavoriteKey,
         Json{{"id", "f1"}, {"kind", "TextClipItem"}, {"isFolder", true}}, "FavoriteClipItem",
         "Edit", "Favorite"},
        {UiLanguageCode::Chinese, kFrameFavoriteKey, Json{{"id", "f1"}, {"kind", "LinkClipItem"}},
         "LinkClipItem", "编辑", "收藏"},
        // The same folder detail on a history target keeps its own kind.
        {UiLanguageCode::English, kFrameHistoryKey,
         Json{{"id", "h1"}, {"kind", "TextClipItem"}, {"isFolder", true}}, "TextClipItem", "Edit",
         "History"},
    };
    for (const auto& c : cases) {
        // The language is set before the window is opened and filled, so the header is painted in
        // it without a further draw.
        set_process_resolved_ui_language(c.language);
        open(c.key);
        show_item(c.key, c.detail, EditorDraft{});
        // The expected label comes from clip_kind_label in the same language. The row therefore
        // fixes which kind is named and how the title is put together, not the label's own
        // wording. For the favorite folder that is the label of "FavoriteClipItem", although the
        // detail says "TextClipItem".
        EXPECT_EQ(texts_in("editor-title"), std::string(c.edit) + " · " + clip_kind_label(c.kind))
            << c.kind;
        EXPECT_EQ(texts_in("editor-target"), c.badge) << c.kind;
    }
}

TEST_F(EditorFrame, OnlyATextItemCountsItsBodyCharactersInTheFooter) {
    open(kFrameHistoryKey);
    // The line ending counts as two characters: a, b, CR and LF make 4.
    show_item(kFrameHistoryKey, frame_text_detail("ab\r\n"), frame_body_draft("ab\r\n"));
    EXPECT_EQ(texts_in("editor-char-count"), "4 characters");
    show_item(kFrameHistoryKey, Json{{"id", "h1"}, {"kind", "HtmlClipItem"}, {"htmlData", ""}},
              frame_body_draft("ab"));
    // The draft has a body here too, so it is the kind that removes the count. A detail without a
    // kind, as in the next step, has none either.
    EXPECT_FALSE(element("editor-char-count").has_value());
    show_item(kFrameHistoryKey, Json{{"id", "h1"}}, frame_body_draft("ab"));
    EXPECT_FALSE(element("editor-char-count").has_value());
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    show_item(kFrameHistoryKey, frame_text_detail("你好"), frame_body_draft("你好"));
    // Characters are counted, not bytes: the two Chinese characters take six bytes in UTF-8 and
    // still count as 2.
    EXPECT_EQ(texts_in("editor-char-count"), "2 字符");
}

TEST_F(EditorFrame, TheStatusWordAndDotFollowTheWindowState) {
    open(kFrameHistoryKey);
    show_item(kFrameHistoryKey, frame_text_detail(), frame_body_draft("ab"));
    const ThemeTokens& light = tokens_.themes.light;
    const struct {
        const char* what;
        bool loading, saving, notice, dirty;
        const char* word;
        std::string dot;
    } cases[] = {
        {"clean", false, false, false, false, "Saved", light.text_muted},
        {"dirty", false, false, false, true, "Unsaved", light.accent},
        {"notice and dirty", false, false, true, true, "Needs attention", light.error},
        {"saving with a notice", false, true, true, false, "Saving…", light.error},
        {"loading and saving", true, true, false, false, "Loading…", light.text_muted},
    };
    for (const auto& c : cases) {
        edit([&](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>&) {
            // The rows share one window, so each round writes all four inputs. Otherwise saving,
            // set by the fourth row, could leak into a later one.
            e.saving = c.saving;
            e.notice = c.notice ? std::optional<std::string>("The store is busy.") : std::nullopt;
            // The detail's body is "ab", so putting "ab" back makes the draft clean again.
            e.draft.body_text = c.dirty ? "changed" : "ab";
            e.loading = c.loading;
        });
        draw();
        EXPECT_EQ(texts_in("editor-status-word"), c.word) << c.what;
        const auto dot = element("editor-status-dot");
        // Stops the test here if the dot or its colour is missing, because the next line
        // dereferences both.
        ASSERT_TRUE(dot && dot->background) << c.what;
        EXPECT_EQ(*dot->background, rgba(c.dot)) << c.what;
        // The row depends on the notice alone: it is there even while the word reads Saving.
        EXPECT_EQ(element("editor-notice").has_value(), c.notice) << c.what;
    }
}

TEST_F(EditorFrame, TheNoticeRowShowsTheTextInTheErrorColour) {
    open(kFrameHistoryKey);
    show_item(kFrameHistoryKey, frame_text_detail(), frame_body_draft("ab"));
    EXPECT_FALSE(element("editor-notice").has_value());
    edit([](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>&) {
        e.notice = "WRITE_CONFLICT:someone else changed it";
    });
    draw();
    // The text appears as it was stored, with the code before the colon kept.
    EXPECT_EQ(texts_in("editor-notice"), "WRITE_CONFLICT:someone else changed it");
    // The notice row sits between the body and the footer.
    const auto notice = element("editor-notice");
    const auto footer = element("editor-footer");
    ASSERT_TRUE(notice && footer);
    // The row has to end at or above the top of the footer. Touching is fine, and the half pixel
    // allows for layout rounding.
    EXPECT_LE(notice->bounds.origin.y + notice->bounds.size.height, footer->bounds.origin.y + 0.5f);
}

TEST_F(EditorFrame, TheStateDimsTheControlsItCannotRun) {
    const struct {
        const char* what;
        bool favorite, dirty, saving, closing, composing, rich_error;
        bool tabs, save, close, cancel;
        // The rich editor's error is that of a refused block command or key: the document and
        // the canvas are as they were, so nothing is held back.
        bool refused_command = false;
    } cases[] = {
        {"clean", false, false, false, false, false, false, true, false, true, true},
        {"dirty", false, true, false, false, false, false, true, true, true, true},
        {"saving", false, true, true, false, false, false, true, false, true, false},
        {"closing", false, true, false, true, false, false, false, false, false, false},
        {"composing", false, true, false, false, true, false, false, false, false, false},
        {"rich error, history", false, true, false, false, false, true, false, false, false, false},
        {"rich error, favorite", true, true, false, false, false, true, false, false, false, true},
        {"refused command, history", false, true, false, false, false, true, true, true, true, true,
         true},
        {"refused command, favorite", true, true, false, false, false, true, true, true, true, true,
         true},
    };
    for (const auto& c : cases) {
        // The target matters for the rich error rows: a favorite keeps Cancel enabled, a history
        // item doesn't.
        const EditorItemKey key = c.favorite ? kFrameFavoriteKey : kFrameHistoryKey;
        open(key);
        show_item(key, frame_text_detail(), frame_body_draft("ab"));
        edit([&](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>& cx) {
            e.draft.body_text = c.dirty ? "changed" : "ab";
            e.saving = c.saving;
            e.closing = c.closing;
            e.rich_editor.update(
                cx.app(), [&](rich::RichEditor& rich, uikit::Context<rich::RichEditor>&) {
                    // Both kinds of rich error set this message, but only a refused typed edit
                    // also sets pending_edit. The message alone leaves a dirty item's controls all
                    // enabled. With pending_edit as well, a history item has all of them dimmed
                    // and a favorite keeps just Cancel.
                    rich.error_message =
                        c.rich_error ? std::optional<std::string>("Invalid markup") : std::nullopt;
                    // A typed edit the document refused stays on the canvas until the next one.
                    rich.pending_edit =
                        c.rich_error && !c.refused_command ? rich.error_message : std::nullopt;
                });
        });
        // The composition runs in the title field here; the next test puts one in the content
        // canvas. Either dims the whole set of controls.
        set_composing(editor().title_input, c.composing);
        draw();
        // The two page tabs share one expected value, so a state dims both or neither.
        EXPECT_EQ(control_enabled("editor-content-page"), c.tabs) << c.what;
        EXPECT_EQ(control_enabled("editor-props"), c.tabs) << c.what;
        EXPECT_EQ(control_enabled("editor-save"), c.save) << c.what;
        EXPECT_EQ(control_enabled("editor-close"), c.close) << c.what;
        EXPECT_EQ(control_enabled("editor-cancel"), c.cancel) << c.what;
    }
}

TEST_F(EditorFrame, CommittingACompositionRestoresWhatItDimmed) {
    open(kFrameHistoryKey);
    // The draft differs from the detail's "ab", so Save starts enabled. Without that, its going
    // off and coming back could not be seen.
    show_item(kFrameHistoryKey, frame_text_detail(), frame_body_draft("changed"));
    EXPECT_TRUE(control_enabled("editor-save"));
    set_composing(editor().content_canvas, true);
    draw();
    EXPECT_FALSE(control_enabled("editor-save"));
    EXPECT_FALSE(control_enabled("editor-props"));
    EXPECT_FALSE(control_enabled("editor-close"));
    EXPECT_FALSE(control_enabled("editor-cancel"));
    // The draft is still unsaved when the composition ends, so Save comes back without another
    // edit.
    set_composing(editor().content_canvas, false);
    draw();
    EXPECT_TRUE(control_enabled("editor-save"));
    EXPECT_TRUE(control_enabled("editor-props"));
    EXPECT_TRUE(control_enabled("editor-close"));
    EXPECT_TRUE(control_enabled("editor-cancel"));
}

TEST_F(EditorFrame, TheFooterButtonSaysCancelForAFavoriteAndCloseForAHistoryItem) {
    // One button with one id serves both targets, and just its label changes. Save reads the same
    // for both.
    for (const auto& [key, english, chinese] : {std::tuple{kFrameFavoriteKey, "Cancel", "取消"},
                                                std::tuple{kFrameHistoryKey, "Close", "关闭"}}) {
        set_process_resolved_ui_language(UiLanguageCode::English);
        open(key);
        show_item(key, frame_text_detail(), frame_body_draft("ab"));
        EXPECT_EQ(texts_in("editor-cancel"), english);
        EXPECT_EQ(texts_in("editor-save"), "Save");
        set_process_resolved_ui_language(UiLanguageCode::Chinese);
        // The window is already open and filled when the language changes, so it is painted again
        // before the texts are read.
        draw();
        EXPECT_EQ(texts_in("editor-cancel"), chinese);
        EXPECT_EQ(texts_in("editor-save"), "保存");
    }
}

TEST_F(EditorFrame, WithoutAnItemTheBodySaysWhetherALoadRuns) {
    open(kFrameHistoryKey);
    EXPECT_EQ(texts_in("editor-placeholder"), "Select an item to edit");
    // A window with a target but no item has nothing unsaved, so the word is Saved although Save
    // itself is dimmed.
    EXPECT_EQ(texts_in("editor-status-word"), "Saved");
    EXPECT_FALSE(control_enabled("editor-props"));
    EXPECT_FALSE(control_enabled("editor-save"));
    EXPECT_FALSE(element("editor-scroll").has_value());
    // Setting the flag is enough to change both the placeholder and the status word; no item
    // arrives in this test.
    edit([](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>&) { e.loading = true; });
    draw();
    EXPECT_EQ(texts_in("editor-placeholder"), "Loading…");
    EXPECT_EQ(texts_in("editor-status-word"), "Loading…");
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(texts_in("editor-placeholder"), "加载中…");
}

TEST_F(EditorFrame, ThePageTabsSwitchPagesOnlyWhenTheWindowCan) {
    open(kFrameHistoryKey);
    // Nothing loaded: the Properties tab does nothing.
    click("editor-props");
    EXPECT_FALSE(editor().properties_shown);
    show_item(kFrameHistoryKey, frame_text_detail(), frame_body_draft("ab"));
    // The scroll area belongs to the content page: it is there while that page shows and gone
    // under Properties.
    ASSERT_TRUE(element("editor-scroll").has_value());
    EXPECT_TRUE(element("editor-content-page-indicator").has_value());
    click("editor-props");
    EXPECT_TRUE(editor().properties_shown);
    EXPECT_FALSE(element("editor-scroll").has_value());
    EXPECT_TRUE(element("editor-props-indicator").has_value());
    EXPECT_FALSE(element("editor-content-page-indicator").has_value());
    // A composition holds the switch back.
    set_composing(editor().title_input, true);
    click("editor-content-page");
    // The composition is in the title field, not on the page being left, and still blocks the
    // switch. Once it ends, the same click goes through.
    EXPECT_TRUE(editor().properties_shown);
    set_composing(editor().title_input, false);
    click("editor-content-page");
    EXPECT_FALSE(editor().properties_shown);
    // A typed edit the rich editor refused (still on its canvas) refuses it and becomes the
    // notice.
    edit([](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>& cx) {
        e.rich_editor.update(
            cx.app(), [](rich::RichEditor& rich, uikit::Context<rich::RichEditor>&) {
                // Both fields are set because a message without a pending edit is what a refused
                // command leaves, and that doesn't hold the tabs back.
                rich.error_message = "The visual editor could not apply the source.";
                rich.pending_edit = rich.error_message;
            });
    });
    click("editor-props");
    EXPECT_FALSE(editor().properties_shown);
    EXPECT_EQ(editor().notice, "The visual editor could not apply the source.");
}

// Counts the notifications of the editor entity.
struct FrameNotifyCounter {
    int count = 0;
    // Kept as a member so that the subscription outlives the callback that creates it.
    uikit::Subscription subscription;
    // An empty element will do, as the counter exists for its callback and not for anything it
    // draws.
    uikit::AnyElement render(uikit::Window&, uikit::Context<FrameNotifyCounter>&) {
        return uikit::AnyElement(uikit::div());
    }
};

TEST_F(EditorFrame, TheTabOfThePageShownChangesNothingAndDoesNotReRender) {
    open(kFrameHistoryKey);
    show_item(kFrameHistoryKey, frame_text_detail(), frame_body_draft("ab"));
    // The handle is obtained from the context inside the update and passed out as the callback's
    // result, so that the counter can observe it.
    const uikit::Entity<EditorWindow> entity =
        *window_.update(app_, [](EditorWindow&, uikit::Window&, uikit::Context<EditorWindow>& cx) {
            return cx.entity();
        });
    // Created after the item is shown, so notifications from opening and filling the window are
    // not counted.
    const uikit::Entity<FrameNotifyCounter> counter =
        app_.make<FrameNotifyCounter>([&](uikit::Context<FrameNotifyCounter>& cx) {
            FrameNotifyCounter c;
            c.subscription =
                cx.observe(entity, [](FrameNotifyCounter& self, const uikit::Entity<EditorWindow>&,
                                      uikit::Context<FrameNotifyCounter>&) { ++self.count; });
            return c;
        });
    (void)window_.update(app_,
                         [](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
                             // Content is the page already shown, so this switch has to end
                             // without notifying, and the count stays at 0.
                             switch_editor_page(e, EditorPage::Content, w, cx);
                         });
    // Runs the queued work first, so that a notification delivered late is counted before the
    // check.
    app_.foreground().run_until_idle();
    EXPECT_EQ(app_.read(counter).count, 0);
    (void)window_.update(app_,
                         [](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
                             switch_editor_page(e, EditorPage::Properties, w, cx);
                         });
    app_.foreground().run_until_idle();
    // A real switch notifies once. This also shows that the subscription works, so the 0 above is
    // not that of a counter nobody calls.
    EXPECT_EQ(app_.read(counter).count, 1);
}

TEST_F(EditorFrame, ThePaintRecordNamesTheKindAndWhatTheBodyShows) {
    open(kFrameHistoryKey);
    show_item(kFrameHistoryKey,
              Json{{"id", "h1"}, {"kind", "HtmlClipItem"}, {"htmlData", "<b>x</b>"}},
              EditorDraft{});
    // The record is copied out of the window and compared as it stood then, so it has to be taken
    // again after each click.
    EditorPaintRecord record = copy_paint_record(*editor().paint);
    EXPECT_EQ(record.document_kind, "HtmlClipItem");
    // An HTML item opens on its rich tab; the source tab is recorded under the longer name
    // "html-source".
    EXPECT_EQ(record.visible_tab, "rich");
    EXPECT_EQ(record.load_generation, editor().load_generation);
    EXPECT_TRUE(record.paint_completed);
    ASSERT_TRUE(record.bounds.has_value());
    EXPECT_NEAR(record.bounds->size.width, 480, 1.0f);  // inside the 1 px left border
    // The strip's tabs record themselves with the frame's controls.
    for (const char* id : {"editor-rich-tab", "editor-html-tab", "editor-text-tab", "editor-save",
                           "editor-cancel", "editor-close", "editor-props", "editor-content-page"})
        EXPECT_TRUE(record.controls.contains(id)) << id;
    click("editor-html-tab");
    record = copy_paint_record(*editor().paint);
    EXPECT_EQ(record.visible_tab, "html-source");
    click("editor-props");
    record = copy_paint_record(*editor().paint);
    EXPECT_EQ(record.visible_tab, "properties");
    // The strip is not drawn on the Properties page. Its tabs leave the record, so the controls
    // are those of the last paint and don't pile up from earlier ones.
    EXPECT_FALSE(record.controls.contains("editor-rich-tab"));
    const std::uint64_t before = record.frame_id;
    draw();
    // Asks for a larger id, not for exactly one more, so an additional paint in between does no
    // harm.
    EXPECT_GT(copy_paint_record(*editor().paint).frame_id, before);
}

TEST_F(EditorFrame, ABackgroundPictureLaysTheGlassColoursOverIt) {
    open(kFrameHistoryKey);
    show_item(kFrameHistoryKey, frame_text_detail(), frame_body_draft("ab"));
    // Taken halfway across the frame before any picture is set. The next check ties the point to
    // the theme's background, which gives the later comparison its baseline.
    const uikit::Rgba plain = picture().color_at(240, 590);
    EXPECT_EQ(plain, rgba(tokens_.themes.light.background));
    edit([&](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>&) {
        // One byte can't be decoded as a PNG, so the change of colour at the sampled point can't
        // come from picture content.
        e.background = std::make_shared<const LoadedBackground>(LoadedBackground{
            .path = "/tmp/picture.png",
            .image = uikit::Image(std::vector<std::uint8_t>{1}, uikit::ImageFormat::Png)});
        e.background_settings.image = "/tmp/picture.png";
        e.background_settings.blend = 0;
        // The edit writes fields directly, so the effective theme is worked out here to match the
        // picture and the blend of 0 set above.
        e.effective_theme = editor_effective_theme(e.theme_snapshot, true, 0);
    });
    draw();
    // The frosted surface layer covers the window: no longer the plain background.
    EXPECT_NE(picture().color_at(240, 590), plain);
    // The alpha is zero, so the window's own background no longer hides what lies beneath it.
    EXPECT_EQ(editor().palette().background, "#00000000");
}

}  // namespace
}  // namespace qm
