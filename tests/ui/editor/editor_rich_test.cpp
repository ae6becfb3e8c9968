// The editor window's rich editor: its sizes from the editorDock tokens, its two canvases as
// built, what the metadata input's events become, loading and resetting a source, and its probe
// object.

#include "ui/editor/editor_rich.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/json.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/html_document/html_scanner.h"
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

TEST(RichEditorSizes, TokensWithTheirFloorsAndFallbacks) {
    struct Case {
        const char* document;
        RichEditorSizes expected;
    };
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
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(rich_editor_sizes(*document), c.expected);
    }
}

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

struct RichHost {
    Entity<RichEditor> rich;
    std::vector<RichEditorEvent> events;
    uikit::Subscription subscription;

    AnyElement render(Window&, Context<RichHost>&) {
        return uikit::div().id("host").size_full().flex().flex_col().child(
            uikit::div().w_full().h(uikit::px(400)).child(uikit::AnyView(rich)));
    }
};

class RichEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        uikit::WindowOptions options;
        options.centered_size = {420, 440};
        options.show = false;
        options.focus = false;
        const DesignTokens tokens = widgets_test::document_tokens();
        auto opened = app_.open_window<RichHost>(options, [&](Window& window, App& app) {
            return app.make<RichHost>([&](Context<RichHost>& cx) {
                RichHost host{cx.app().make<RichEditor>([&](Context<RichEditor>& rcx) {
                    return new_rich_editor(tokens, true, window, rcx);
                })};
                host.subscription = cx.subscribe<RichEditorEvent>(
                    host.rich, [](RichHost& h, const Entity<RichEditor>&, const RichEditorEvent& e,
                                  Context<RichHost>&) { h.events.push_back(e); });
                return host;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    Entity<RichEditor> entity() {
        return *window_.update(app_,
                               [](RichHost& h, Window&, Context<RichHost>&) { return h.rich; });
    }
    const RichEditor& rich() { return app_.read(entity()); }
    const EditorCanvas& surface() { return app_.read(rich().surface); }
    const EditorCanvas& metadata() { return app_.read(rich().metadata_input); }
    std::vector<RichEditorEvent> take_events() {
        return *window_.update(app_, [](RichHost& h, Window&, Context<RichHost>&) {
            return std::exchange(h.events, {});
        });
    }
    void update(const std::function<void(RichEditor&, Window&, Context<RichEditor>&)>& fn) {
        auto e = entity();
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            e.update(app, [&](RichEditor& r, Context<RichEditor>& cx) { fn(r, window, cx); });
        });
    }
    void focus(const Entity<EditorCanvas>& canvas) {
        (void)window_.any().update(
            app_, [&](Window& window, App& app) { focus_editor_canvas(app, canvas, window); });
        draw();
    }
    void draw() {
        (void)window_.any().update(app_, [&](Window& window, App& app) { window.draw(app); });
    }
    void key(std::string_view keystroke) {
        auto parsed = uikit::parse_keystroke(keystroke);
        ASSERT_TRUE(parsed.has_value());
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(uikit::KeyDownEvent{*parsed, false}, app);
        });
        draw();
    }
    void type(std::string_view character) {
        uikit::Keystroke stroke;
        stroke.key = std::string(character);
        stroke.key_char = std::string(character);
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(uikit::KeyDownEvent{stroke, false}, app);
        });
        draw();
    }

    App app_;
    uikit::WindowHandle<RichHost> window_;
};

TEST_F(RichEditorTest, IsBuiltWithItsSurfaceAndItsOneRowMetadataInput) {
    const DesignTokens tokens = widgets_test::document_tokens();
    EXPECT_FALSE(surface().single_line);
    EXPECT_EQ(surface().padding_x, 15);
    EXPECT_EQ(surface().padding_y, 14);
    EXPECT_TRUE(metadata().single_line);
    EXPECT_EQ(metadata().min_height, 30);
    EXPECT_EQ(metadata().placeholder, rich_metadata_placeholder());
    // The dark set's input colours.
    EXPECT_EQ(metadata().colors, canvas_colors_from_theme(tokens.themes.dark));
    EXPECT_EQ(rich().metadata_revision, 0u);
    EXPECT_EQ(rich().document, make_html_document(""));
    EXPECT_FALSE(rich_error(rich()));
    EXPECT_FALSE(rich_composing(rich(), app_));
}

TEST_F(RichEditorTest, TheMetadataInputCountsItsChangesAndPassesSubmitAndCancel) {
    focus(rich().metadata_input);
    type("r");
    type("e");
    type("d");
    EXPECT_EQ(rich().metadata_revision, 3u);
    EXPECT_EQ(canvas_text(app_, rich().metadata_input), "red");
    // Typing in the metadata input is no edit of the document.
    EXPECT_TRUE(take_events().empty());
    EXPECT_EQ(canvas_text(app_, rich().surface), "");

    key("enter");
    EXPECT_EQ(take_events(), (std::vector<RichEditorEvent>{{RichKind::Submit, ""}}));
    key("escape");
    EXPECT_EQ(take_events(), (std::vector<RichEditorEvent>{{RichKind::Cancel, ""}}));
    EXPECT_EQ(canvas_text(app_, rich().metadata_input), "red");
}

TEST_F(RichEditorTest, LoadsASourceIntoTheSurfaceAndAnnouncesItsEdits) {
    update([](RichEditor& r, Window& window, Context<RichEditor>& cx) {
        load_rich_document(r, true, "<QQRichEditFormat/>", ImRichFamily::Wechat, window, cx);
    });
    EXPECT_TRUE(rich().messenger_mode);
    EXPECT_EQ(rich().origin, ImRichFamily::Wechat);
    EXPECT_EQ(surface().padding_x, 14);
    EXPECT_EQ(surface().padding_y, 14);
    EXPECT_EQ(canvas_text(app_, rich().surface), "<QQRichEditFormat/>");
    EXPECT_TRUE(take_events().empty());

    focus(rich().surface);
    key("ctrl-end");
    type("x");
    EXPECT_EQ(take_events(),
              (std::vector<RichEditorEvent>{{RichKind::Changed, "<QQRichEditFormat/>x"}}));
    key("escape");
    key("ctrl-s");
    EXPECT_EQ(take_events(),
              (std::vector<RichEditorEvent>{{RichKind::Cancel, ""}, {RichKind::Submit, ""}}));

    Json probe = rich_editor_probe_snapshot(rich(), app_);
    std::vector<std::string> keys;
    for (auto it = probe.begin(); it != probe.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"documentKind", "documentValid", "composing",
                                              "unappliedError", "hasError", "history", "canvas",
                                              "metadataInput"}));
    EXPECT_EQ(probe["documentKind"], "im");
    EXPECT_EQ(probe["documentValid"], true);
    EXPECT_EQ(probe["unappliedError"], nullptr);
    EXPECT_EQ(probe["hasError"], false);
    EXPECT_EQ(probe["history"],
              (Json{{"canUndo", true}, {"canRedo", false}, {"undoDepth", 1}, {"redoDepth", 0}}));
    EXPECT_EQ(probe["canvas"]["textLengthBytes"], 20);
    EXPECT_EQ(probe["metadataInput"]["inputMode"], "single-line");

    // An HTML load: the HTML paddings, and the history starts over.
    update([](RichEditor& r, Window& window, Context<RichEditor>& cx) {
        load_rich_document(r, false, "<p>hi</p>", ImRichFamily::Unknown, window, cx);
    });
    EXPECT_FALSE(rich().messenger_mode);
    EXPECT_EQ(surface().padding_x, 15);
    EXPECT_EQ(surface().padding_y, 14);
    EXPECT_EQ(surface().history->undo_stack.size(), 0u);
    EXPECT_EQ(rich_editor_probe_snapshot(rich(), app_)["documentKind"], "html");

    update([](RichEditor& r, Window&, Context<RichEditor>& cx) { reset_rich_editor(r, cx); });
    EXPECT_EQ(canvas_text(app_, rich().surface), "");
    EXPECT_EQ(rich().document, make_html_document(""));
    EXPECT_TRUE(take_events().empty());
}

TEST_F(RichEditorTest, TakesTheWindowTheme) {
    const DesignTokens tokens = widgets_test::document_tokens();
    update([&](RichEditor& r, Window&, Context<RichEditor>& cx) {
        set_rich_editor_theme(r, tokens, false, cx);
    });
    EXPECT_FALSE(rich().dark);
    EXPECT_EQ(metadata().colors, canvas_colors_from_theme(tokens.themes.light));
    EXPECT_EQ(surface().colors, canvas_colors_from_theme(tokens.themes.light));
}

}  // namespace
}  // namespace qm
