// Pictures of every Content page of the editor window, in the light and the dark theme and in
// both UI languages (written to the test root's editor-frame folder), with the checks that hold
// for each: the window's background, the footer's primary button in the accent colour, the page
// texts in the UI language.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/editor/editor_window_test_support.h"
#include "tests/uikit/rgba_near.h"
#include "ui/editor/editor_content.h"

namespace qm {
namespace {

using editor_test::EditorWindowFixture;

// One page to picture: the item, how the window stands, and a text each language must show.
struct RenderPage {
    // Becomes the start of the picture's name and of the failure messages, so it must differ from
    // row to row.
    const char* name;
    EditorItemKey key;
    std::optional<Json> detail;  // none: nothing loaded
    // Used only together with a detail; rows without one never hand it to the window.
    EditorDraft draft;
    std::vector<Json> children;
    // Runs after the item is shown and before drawing. Null leaves the window as it stands after
    // loading, including its initial tab.
    std::function<void(EditorWindow&, uikit::Window&, uikit::Context<EditorWindow>&)> arrange;
    // Searched for as a substring of all the window's texts, so part of a longer label is enough.
    const char* english;
    const char* chinese;
};

// Gives every loaded page the same title. The callback is called without a check, so a page with
// nothing to add passes an empty lambda; an empty std::function would throw.
EditorDraft render_draft(std::function<void(EditorDraft&)> fill) {
    EditorDraft draft;
    draft.title = "Quarterly notes";
    fill(draft);
    return draft;
}

// The same kind can appear under both keys, because the page depends on where the item lives: a
// link among the favorites shows its link name hint, while the one in the history offers title
// edits only.
std::vector<RenderPage> render_pages() {
    const EditorItemKey history{false, "h1"};
    const EditorItemKey favorite{true, "f1"};
    // Builds an arrange step that switches tabs. The inner lambda captures the tab by value
    // because it runs long after this call has returned.
    const auto tab = [](ContentTab t) {
        return [t](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
            switch_content_tab(e, t, w, cx);
        };
    };
    // The three HTML pages share this record and draft and differ only in the tab, so their
    // pictures can be compared directly.
    const Json html{
        {"id", "h1"}, {"kind", "HtmlClipItem"}, {"htmlData", "<p>Hello <b>world</b></p>"}};
    const EditorDraft html_draft = render_draft([](EditorDraft& d) {
        d.html_data = "<p>Hello <b>world</b></p>";
        d.body_text = "Hello world";
    });
    // Shared in the same way by the rich and the source page of the messenger item.
    const Json im{{"id", "h1"}, {"kind", "QQRichTextItem"}, {"imRichOrigin", "qq"}};
    const EditorDraft im_draft = render_draft([](EditorDraft& d) {
        d.qq_rich_text = "<QQRichEditFormat><Text>hi there</Text></QQRichEditFormat>";
        d.body_text = "hi there";
    });
    // Expected texts are chosen to appear only when the right page is up, and some are computed:
    // the step page's JSON array has two elements, which gives "2 steps". The text page mixes
    // "\r\n" and "\n" line endings in one body.
    return {
        {"text",
         history,
         Json{{"id", "h1"}, {"kind", "TextClipItem"}},
         render_draft([](EditorDraft& d) { d.body_text = "First line\r\nSecond line\n"; }),
         {},
         nullptr,
         "Text content",
         "文本内容"},
        {"html-visual", history, html, html_draft, {}, nullptr, "Visual", "可视化"},
        {"html-source",
         history,
         html,
         html_draft,
         {},
         tab(ContentTab::HtmlSource),
         "HTML source",
         "HTML 源码"},
        {"html-plain",
         history,
         html,
         html_draft,
         {},
         tab(ContentTab::Plain),
         "Editing plain text removes HTML formatting and its source page.",
         "修改纯文本后，将不再保留 HTML 格式与来源页面。"},
        {"im-rich", history, im, im_draft, {}, nullptr, "Rich content", "图文"},
        {"im-source",
         history,
         im,
         im_draft,
         {},
         tab(ContentTab::XmlSource),
         "XML source",
         "XML 源码"},
        {"link-favorite",
         favorite,
         Json{{"id", "f1"}, {"kind", "LinkClipItem"}},
         render_draft([](EditorDraft& d) { d.link_url = "https://example.org/docs"; }),
         {},
         nullptr,
         "The title above is used as the link name.",
         "上方标题用作链接名称。"},
        {"cmd-favorite",
         favorite,
         Json{{"id", "f1"}, {"kind", "CmdClipItem"}},
         render_draft([](EditorDraft& d) { d.command = "git status --short"; }),
         {},
         nullptr,
         "Command",
         "命令"},
        {"step-favorite",
         favorite,
         Json{{"id", "f1"}, {"kind", "StepClipItem"}},
         render_draft([](EditorDraft& d) { d.step_data = "[{\"a\": 1}, {\"b\": 2}]"; }),
         {},
         nullptr,
         "2 steps",
         "2 个步骤"},
        {"action-favorite",
         favorite,
         Json{{"id", "f1"}, {"kind", "ActionClipItem"}, {"actionTitle", ""}},
         render_draft([](EditorDraft& d) { d.execute_param = "--fast"; }),
         {},
         nullptr,
         "Ulvoran action",
         "Ulvoran 动作"},
        {"link-history",
         history,
         Json{{"id", "h1"}, {"kind", "LinkClipItem"}, {"rawJson", ""}},
         render_draft([](EditorDraft&) {}),
         {},
         nullptr,
         "This type currently supports title edits only.",
         "此类型当前仅支持修改标题。"},
        {"raw-data",
         history,
         Json{{"id", "h1"}, {"kind", "ColorClipItem"}, {"rawJson", "{\"color\": \"#336699\"}"}},
         render_draft([](EditorDraft&) {}),
         {},
         nullptr,
         "Original data · Read only",
         "原始信息 · 只读"},
        {"folder-empty",
         favorite,
         Json{{"id", "f1"}, {"kind", "FavoriteClipItem"}, {"isFolder", true}},
         render_draft([](EditorDraft&) {}),
         {},
         nullptr,
         "This folder is empty",
         "收藏夹为空"},
        {"folder-children",
         favorite,
         Json{{"id", "f1"},
              {"kind", "FavoriteClipItem"},
              {"isFolder", true},
              {"children", {"a", "b", "c"}}},
         render_draft([](EditorDraft&) {}),
         {Json{{"id", "a"}, {"title", "Deploy script"}, {"kind", "Cmd"}},
          Json{{"id", "b"}, {"name", "Docs"}, {"kind", "Link"}},
          Json{{"id", "c"}, {"title", "Nested"}, {"isFolder", true}}},
         nullptr,
         "Folder contents",
         "收藏夹内容"},
        {"no-item",
         history,
         std::nullopt,
         EditorDraft{},
         {},
         nullptr,
         "Select an item to edit",
         "选择一个条目开始编辑"},
        {"loading",
         history,
         std::nullopt,
         EditorDraft{},
         {},
         [](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>&) { e.loading = true; },
         "Loading…",
         "加载中…"},
        {"notice",
         history,
         Json{{"id", "h1"}, {"kind", "TextClipItem"}},
         render_draft([](EditorDraft& d) { d.body_text = "edited"; }),
         {},
         [](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>&) {
             // The row looks for the translated "Needs attention" label, not for this message,
             // which is the same in both languages.
             e.notice = "WRITE_CONFLICT:the item changed in another window.";
         },
         "Needs attention",
         "需处理"},
        {"composing",
         history,
         Json{{"id", "h1"}, {"kind", "TextClipItem"}},
         render_draft([](EditorDraft& d) { d.body_text = "typing"; }),
         {},
         [](EditorWindow& e, uikit::Window&, uikit::Context<EditorWindow>& cx) {
             // The draft is not edited here; marking the title input as composing is all that this
             // row does before it expects "Unsaved".
             editor_test::mark_composing(cx.app(), e.title_input, true);
         },
         "Unsaved",
         "未保存"},
        {"properties",
         history,
         Json{{"id", "h1"}, {"kind", "TextClipItem"}, {"createdAt", "2024-01-02T03:04:05Z"}},
         render_draft([](EditorDraft& d) { d.body_text = "some text"; }),
         {},
         [](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
             (void)w;
             // Written straight into the window's state, so the picture does not depend on a click
             // on a control.
             e.properties_shown = true;
             cx.notify();
         },
         "Properties",
         "属性"},
    };
}

class EditorRender : public EditorWindowFixture {};

// Runs each page in two themes and two languages: 19 pages give 76 pictures. Within a round the
// order is fixed: set the language, open, show the item, arrange, draw, and only then read pixels,
// texts and bounds.
TEST_F(EditorRender, EveryPageInBothThemesAndLanguages) {
    // The loops change the language of the whole process. The guard stands outside them and lives
    // until the test returns, also when an ASSERT ends it early, so that later tests are not left
    // in the last language used.
    test::ScopedProcessLanguage restore;
    for (const RenderPage& page : render_pages()) {
        for (const bool dark : {false, true}) {
            for (const UiLanguageCode language :
                 {UiLanguageCode::English, UiLanguageCode::Chinese}) {
                // Comes before the window is opened, so that texts produced while opening are
                // already in the wanted language.
                set_process_resolved_ui_language(language);
                const bool english = language == UiLanguageCode::English;
                const std::string name = std::string(page.name) + (dark ? "-dark" : "-light") +
                                         (english ? "-en" : "-zh");
                open(page.key, dark);
                if (page.detail) {
                    // The stored title is the draft's, so that only the pages that say so are
                    // unsaved.
                    Json detail = *page.detail;
                    // The rows leave the title out of their records; it is added to a copy because
                    // the page is const and serves four rounds.
                    detail["title"] = page.draft.title;
                    show_item(page.key, detail, page.draft, page.children);
                }
                // Must follow show_item: a tab switch needs the loaded item, and loading after it
                // could undo what the step set.
                if (page.arrange)
                    edit(page.arrange);
                // The item and the arrange step have changed the state since opening, so a fresh
                // frame is needed before anything is measured.
                draw();
                save_picture(name);
                const ThemeTokens& set = dark ? tokens_.themes.dark : tokens_.themes.light;
                const uikit::RgbaImage image = picture();
                // The root's background right of its left border, below the header's texts.
                EXPECT_TRUE(test::rgba_near(image.color_at(4, 2), rgba(set.background), 2.0f / 255))
                    << name;
                const std::string wanted = english ? page.english : page.chinese;
                // On failure the message prints all the texts found, which shows which page came
                // up instead.
                EXPECT_NE(all_texts().find(wanted), std::string::npos)
                    << name << ": " << wanted << " in " << all_texts();
                // The primary button: the accent colour, at half opacity while it cannot save.
                const auto save = element("editor-save");
                // An ASSERT, because the bounds are dereferenced just below. It ends the whole
                // test, so the pages after this one are not pictured.
                ASSERT_TRUE(save.has_value()) << name;
                // Samples 4 pixels in from the button's top left corner, past its edge; the centre
                // could hit the label instead of the fill.
                const uikit::Rgba inside =
                    image.color_at(static_cast<int>(save->bounds.origin.x + 4),
                                   static_cast<int>(save->bounds.origin.y + 4));
                const uikit::Rgba accent = rgba(set.accent);
                // Read from the control itself, so the table does not have to say which pages can
                // be saved; what is checked is that the colour agrees with the state.
                const bool enabled = control_enabled("editor-save");
                if (enabled) {
                    EXPECT_TRUE(test::rgba_near(inside, accent, 2.0f / 255)) << name;
                } else {
                    const uikit::Rgba bg = rgba(set.background);
                    // Half opacity over an opaque background is the mean of both colours per
                    // channel: an accent channel of 0.2 over a background of 1.0 gives 0.6. The
                    // result is opaque, hence the alpha of 1.
                    const uikit::Rgba half{(accent.r + bg.r) / 2, (accent.g + bg.g) / 2,
                                           (accent.b + bg.b) / 2, 1};
                    // Allows one colour step more than the enabled case, since blending adds a
                    // rounding of its own.
                    EXPECT_TRUE(test::rgba_near(inside, half, 3.0f / 255)) << name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qm
