// The editor window speaks one language at a time: every item kind opened through the editor
// windows' opener, each content tab, the properties page, the bulk path panel, a save conflict
// and a missing item, in English and in Chinese, reading every text the window lays out; and a
// window opened in one language and redrawn after a switch to the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/history/service/item_patch.h"
#include "core/model/tables/favor_table.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/large_png.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_content.h"
#include "ui/editor/editor_events.h"
#include "ui/editor/editor_flow.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor/editor_path_import.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/editor_windows.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// The test's own texts: what the items hold, in ASCII.
const std::vector<std::string> kContent = {
    "plain body",    "plain title",  "rich body",  "rich title",
    "picture title", "files title",  "link title", "steps title",
    "command title", "action title", "chat title", "folder name",
    "child one",     "a.txt",        "b.txt",      "https://example.com/page",
    "echo hello",    "step data",    "param one",  "pic.png",
    "chat body",     "srcapp",
};

// SetUp fills one store with an item for each case, and the tests walk those items through the
// opener in `editors_`. The helpers act on the last window in the opener's list, so a test works
// on one window at a time. Text laid out by the draws gathers in `drawn_` until
// expect_one_language takes it, which makes the order draw, then check, part of every step.
class OneLanguageEditor : public ::testing::Test {
protected:
    // The ids given here are the keys the tests open. The titles, bodies and names are repeated in
    // kContent, which is handed to the language check as the test's own text, so a new string in a
    // record belongs in that list too.
    void SetUp() override {
        // Gives each clip item the same source process name, one that kContent lists, so that a
        // page showing the source adds no unknown word to the check.
        const auto test_clip = [](std::string id, ClipKind kind) {
            ClipRecord record = test::test_clip(std::move(id), kind);
            record.source_process_name = "srcapp";
            return record;
        };
        ClipRecord text = test_clip("text", ClipKind::TextClipItem);
        text.title = "plain title";
        text.body_text = "plain body";
        host_.insert(text);

        ClipRecord html = test_clip("html", ClipKind::HtmlClipItem);
        html.title = "rich title";
        html.html_data = "<html><body><p><b>rich body</b></p></body></html>";
        html.body_text = "rich body";
        html.html_source_url = "https://example.com/page";
        host_.insert(html);

        // The image item points at a real PNG of 64 x 32 pixels in the test root. The folder made
        // here is also the one save_picture writes to later.
        const std::filesystem::path picture =
            std::filesystem::path(test::test_root()) / "one-language-editor" / "pic.png";
        std::filesystem::create_directories(picture.parent_path());
        {
            // The inner block ends with the file closed, so the bytes are on disk before the
            // record that names them is inserted.
            std::FILE* file = std::fopen(picture.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            const std::string png = test::two_colour_png(64, 32);
            std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
        ClipRecord image = test_clip("image", ClipKind::ImageClipItem);
        image.title = "picture title";
        image.image_path = picture.string();
        host_.insert(image);

        // The two paths are plain data in the record and are not created here; kContent lists
        // their file names, a.txt and b.txt.
        ClipRecord files = test_clip("files", ClipKind::FileClipItem);
        files.title = "files title";
        files.file_paths = {"/tmp/a.txt", "/tmp/b.txt"};
        host_.insert(files);

        ClipRecord link = test_clip("link", ClipKind::LinkClipItem);
        link.title = "link title";
        link.body_text = "https://example.com/page";
        host_.insert(link);

        ClipRecord steps = test_clip("steps", ClipKind::StepClipItem);
        steps.title = "steps title";
        steps.body_text = "step data";
        host_.insert(steps);

        ClipRecord command = test_clip("command", ClipKind::CmdClipItem);
        command.title = "command title";
        command.body_text = "echo hello";
        host_.insert(command);

        ClipRecord action = test_clip("action", ClipKind::ActionClipItem);
        action.title = "action title";
        action.execute_param = "param one";
        host_.insert(action);

        ClipRecord chat = test_clip("chat", ClipKind::QQRichTextItem);
        chat.title = "chat title";
        chat.body_text = "chat body";
        host_.insert(chat);

        // Folder and child name each other: the child carries the folder's id as its parent and
        // the folder lists the child. The folder's row goes in first, so the parent exists when
        // the child is inserted.
        FavorRecord folder = test::favorite("folder", std::nullopt, true);
        folder.name = "folder name";
        FavorRecord child = test::favorite("child", std::string("folder"), false);
        child.name = "child one";
        child.body_text = "child one";
        folder.children = {"child"};
        ASSERT_TRUE(insert_favor_item_row(*host_.store->lock(), folder, -1).has_value());
        ASSERT_TRUE(insert_favor_item_row(*host_.store->lock(), child, -1).has_value());

        editors_ = std::make_shared<EditorWindows>(app_, core_editor_host(host_.core), nullptr);
    }
    // Also called in the middle of a test to close all windows. The run until idle lets the work
    // queued by the removals finish before the opener is replaced or the fixture ends. Callers in
    // the tests assign a new `editors_` afterwards, which the fixture's own final call then finds
    // without windows.
    void TearDown() override {
        for (const auto& window : editors_->windows())
            (void)window.any().update(app_, [](Window& w, App&) { w.remove_window(); });
        (void)app_.foreground().run_until_idle();
    }

    // Opens `key` through the opener and waits until the window has loaded it (or failed to).
    void open(EditorItemKey key) {
        ASSERT_EQ(editors_->open(key, tokens_, false), std::nullopt);
        ASSERT_TRUE(app_.foreground().run_until([&] {
            bool done = false;
            (void)with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
                // Both conditions are needed: a window left from the previous item may already be
                // loaded, and the right window may still be loading. A failed load also ends
                // `loading`, so the wait does not depend on success.
                done = e.item_key == key && !e.loading;
            });
            return done;
        }));
        draw();
    }
    // Runs `fn` on the last window of the opener. With no window the assertion fails and `fn` is
    // not run, so a flag the caller meant to set keeps its initial value. The notify after `fn`
    // marks the editor as changed, so callers can alter its state without doing that themselves.
    void with_editor(
        const std::function<void(EditorWindow&, Window&, Context<EditorWindow>&)>& fn) {
        auto windows = editors_->windows();
        ASSERT_FALSE(windows.empty());
        (void)windows.back().update(app_,
                                    [&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
                                        fn(e, w, cx);
                                        cx.notify();
                                    });
    }
    // Two frames: the second settles what the first restyled.
    void draw() {
        (void)app_.foreground().run_until_idle();
        // Queued work has run by now, so the frames below show its results, such as a finished
        // load or a switched page.
        auto windows = editors_->windows();
        ASSERT_FALSE(windows.empty());
        (void)windows.back().any().update(app_, [&](Window& w, App& a) {
            w.draw(a);
            w.draw(a);
        });
    }
    // Draws right after the switch, so the texts of the new page are collected before the caller
    // checks them.
    void page(EditorPage to) {
        with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            switch_editor_page(e, to, w, cx);
        });
        draw();
    }
    void tab(ContentTab to) {
        with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            switch_content_tab(e, to, w, cx);
        });
        draw();
    }
    // What the window lays out, checked against the UI language: the test's own texts and the
    // lines of the window's text canvases (the item's body, its source, its stored record) are
    // the item's, not the program's.
    void expect_one_language(const std::string& where) {
        // The texts are read at the time of the check, since a tab switch or an edit can change
        // what a canvas holds.
        std::vector<std::string> canvases;
        (void)with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
            for (const auto* canvas : {&e.content_canvas, &e.title_input, &e.link_title_input})
                canvases.push_back(canvas_text(cx.app(), *canvas));
        });
        std::vector<std::string> drawn = drawn_.take();
        // An empty list would pass the language check without having tested anything, so it counts
        // as a failure of its own.
        EXPECT_FALSE(drawn.empty()) << where << ": nothing was laid out";
        std::vector<std::string> texts;
        for (std::string& text : drawn) {
            // A drawn text may be just one piece of a canvas, so it is searched for inside the
            // whole canvas text. With the HTML source in the canvas, a drawn "rich body" is found
            // within the markup and left out of the check.
            const bool in_canvas = std::ranges::any_of(
                canvases, [&](const std::string& c) { return c.find(text) != std::string::npos; });
            if (!in_canvas)
                texts.push_back(std::move(text));
        }
        // The expected language is read from the process, not passed in, so the same call checks
        // against the new language once a test has switched it.
        const UiLanguageCode language =
            process_ui_is_chinese() ? UiLanguageCode::Chinese : UiLanguageCode::English;
        // Each stray text adds a non-fatal failure, so one run lists them all, with the place and
        // the UI language.
        for (const std::string& found : test::texts_outside_language(texts, language, kContent))
            ADD_FAILURE() << where << " ("
                          << (language == UiLanguageCode::English ? "English" : "Chinese")
                          << " UI) shows " << found;
    }

    // Writes the window's picture as NAME.png into the test root's "one-language-editor".
    void save_picture(const std::string& name) {
        auto windows = editors_->windows();
        ASSERT_FALSE(windows.empty());
        uikit::RgbaImage image;
        (void)windows.back().any().update(
            app_, [&](Window& w, App&) { image = w.render_to_image(); });
        const auto path =
            std::filesystem::path(test::test_root()) / "one-language-editor" / (name + ".png");
        EXPECT_TRUE(image.save_png(path.string()).has_value()) << path;
    }

    // Every page of the item `key`: its content (each tab in `tabs`) and its properties.
    void tour(std::string_view name, EditorItemKey key, std::vector<ContentTab> tabs = {}) {
        // The first check covers the tab the item opens on; `tabs` then names the ones to select
        // explicitly.
        open(key);
        const std::string where = "editor: " + std::string(name);
        expect_one_language(where + ", content");
        for (const ContentTab t : tabs) {
            tab(t);
            expect_one_language(where + ", tab " + std::string(content_tab_name(t)));
        }
        page(EditorPage::Properties);
        expect_one_language(where + ", properties");
        // Leaves the window on its content page, where the caller may go on, as the bulk panel
        // step does after the files item. That page has been checked already, so its texts are
        // dropped and do not count towards the next check.
        page(EditorPage::Content);
        (void)drawn_.take();
    }

    // Members are destroyed in reverse order: the opener, built on the app and the host's core,
    // goes before both of them.
    test::ClipItemTestHost host_;
    App app_;
    DesignTokens tokens_ = widgets_test::document_tokens();
    std::shared_ptr<EditorWindows> editors_;
    test::DrawnTexts drawn_;
};

// The store is not refilled between the two languages, so the second pass loads the "text" item
// with the title patched during the first.
TEST_F(OneLanguageEditor, EveryKindPageAndMessageInEitherLanguage) {
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        test::ScopedProcessLanguage scoped(language);
        SCOPED_TRACE(language == UiLanguageCode::English ? "English" : "Chinese");
        tour("text", {false, "text"});
        tour("html", {false, "html"},
             {ContentTab::Rich, ContentTab::HtmlSource, ContentTab::Plain});
        tour("image", {false, "image"});
        tour("files", {false, "files"});
        with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            toggle_bulk_panel(e, w, cx);
        });
        draw();
        expect_one_language("editor: files, bulk paths panel");
        // The second toggle undoes the first, so the panel does not stay open behind the items
        // that follow.
        with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            toggle_bulk_panel(e, w, cx);
        });
        tour("link", {false, "link"});
        tour("steps", {false, "steps"});
        tour("command", {false, "command"});
        tour("action", {false, "action"});
        tour("chat rich text", {false, "chat"}, {ContentTab::Rich, ContentTab::XmlSource});
        // The first member of the key picks the store's side: true for the favorites inserted in
        // SetUp, false for the clip items.
        tour("favorite folder", {true, "folder"});
        tour("favorite text", {true, "child"});

        // A save that meets a change made elsewhere: the conflict and what leaving will do.
        open({false, "text"});
        // The patch goes straight to the core while the window already holds the loaded item, so
        // the draft is based on an older state than the store's. Patching before the open would
        // leave nothing to conflict with.
        ASSERT_TRUE(
            patch_clip_item(host_.core, Json{{"id", "text"}, {"title", "changed elsewhere"}})
                .has_value());
        with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
            // Assigning the draft's field tells the editor nothing, so the edit is reported by the
            // call that follows.
            e.draft.body_text = "plain body typed";
            note_editor_draft_edit(e, cx);
        });
        with_editor([&](EditorWindow& e, Window& w, Context<EditorWindow>& cx) {
            start_editor_save(e, w, cx);
        });
        ASSERT_TRUE(app_.foreground().run_until([&] {
            bool settled = false;
            (void)with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
                // Not saving is also the state before a save begins, so the wait asks for the
                // notice as well.
                settled = !e.saving && e.notice.has_value();
            });
            return settled;
        }));
        draw();

        expect_one_language("editor: save conflict");
        save_picture(std::string("conflict-") +
                     (language == UiLanguageCode::English ? "english" : "chinese"));
        // An item gone before it loads: the load's failure.
        TearDown();
        editors_ = std::make_shared<EditorWindows>(app_, core_editor_host(host_.core), nullptr);
        // Calls the opener directly because the wait differs from the helper's: it needs the
        // notice of the failed load. The opener itself reports no error for an id without a row;
        // the failure appears in the window.
        ASSERT_EQ(editors_->open({false, "missing"}, tokens_, false), std::nullopt);
        ASSERT_TRUE(app_.foreground().run_until([&] {
            bool settled = false;
            (void)with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
                settled = !e.loading && e.notice.has_value();
            });
            return settled;
        }));
        draw();
        expect_one_language("editor: missing item");
        TearDown();
        // The next language starts without windows laid out in the previous one.
        editors_ = std::make_shared<EditorWindows>(app_, core_editor_host(host_.core), nullptr);
    }
}

// The checks before the switch are the baseline: when they pass and a later one fails, the window
// has kept text from the language it was opened in. Both directions are tried.
TEST_F(OneLanguageEditor, AnOpenWindowFollowsASwitchOfTheLanguage) {
    for (const UiLanguageCode from : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        test::ScopedProcessLanguage scoped(from);
        const UiLanguageCode to =
            from == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English;
        open({false, "html"});
        page(EditorPage::Properties);
        expect_one_language("editor before the switch: properties");
        page(EditorPage::Content);
        expect_one_language("editor before the switch: rich tab");
        // Changes the language of the process while the window stays open; nothing is reopened or
        // reloaded by the test.
        store_process_ui_language(to, nullptr);
        // The empty function is there for the notify that with_editor sends after it. The previous
        // check emptied `drawn_`, so the next one sees text laid out since then.
        with_editor([](EditorWindow&, Window&, Context<EditorWindow>&) {});
        draw();
        expect_one_language("editor after the switch: rich tab");
        page(EditorPage::Properties);
        expect_one_language("editor after the switch: properties");
        TearDown();
        editors_ = std::make_shared<EditorWindows>(app_, core_editor_host(host_.core), nullptr);
    }
}

}  // namespace
}  // namespace qm
