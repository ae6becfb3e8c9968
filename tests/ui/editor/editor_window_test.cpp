// The editor window on the offscreen platform: the options it opens with, its theme and glass
// colours, and the opening flow: a blank id, a new window that loads its item, the reuse for
// another item, the same item asked twice, a closing window that is not reused, the owner's
// window count and the probe snapshot of the window it remembers.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/editor_windows.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

TEST(EditorWindowOptions, NewWindowSizesAndFrame) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    const uikit::WindowOptions options = editor_window_options();
    EXPECT_EQ(options.centered_size.width, 480);
    EXPECT_EQ(options.centered_size.height, 600);
    ASSERT_TRUE(options.min_size.has_value());
    EXPECT_EQ(options.min_size->width, 320);
    EXPECT_EQ(options.min_size->height, 250);
    EXPECT_FALSE(options.titlebar);
    // The window is created hidden although it asks for focus.
    EXPECT_FALSE(options.show);
    EXPECT_TRUE(options.focus);
    // With no fixed bounds, the centred size above decides where the window opens.
    EXPECT_FALSE(options.bounds.has_value());
    EXPECT_EQ(options.title, "Quillmarsh · Edit clipboard item");
    // The second guard sits inside the first one's scope; they are destroyed in reverse order, so
    // the languages unwind one by one. The options above were built earlier and keep their English
    // title.
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(editor_window_title(), "Quillmarsh · 编辑剪贴板");
}

// Glass is applied to the light and the dark set alike, so switching between them later needs no
// new calculation of the other set.
TEST(EditorGlassTheme, PictureTurnsBothSetsToGlass) {
    DesignTokens tokens = widgets_test::document_tokens();
    tokens.themes.light.surface = "#ffffff";
    tokens.themes.dark.surface = "#ffffff";
    struct Case {
        std::uint8_t blend;
        // The alpha is the last pair of hex digits: B8 is 184 and 1C is 28.
        const char* surface;
    };
    // alpha round(0.72 x 255) = 184 at blend 0; round(0.15 x 0.72 x 255) = 28 at blend 100.
    for (const Case& c : {Case{0, "#FFFFFFB8"}, Case{100, "#FFFFFF1C"}}) {
        const DesignTokens glass = editor_effective_theme(tokens, true, c.blend);
        EXPECT_EQ(glass.themes.light.background, "#00000000");
        EXPECT_EQ(glass.themes.dark.background, "#00000000");
        EXPECT_EQ(glass.themes.light.surface, c.surface);
        EXPECT_EQ(glass.themes.dark.surface, c.surface);
        // Colours that glass leaves alone.
        EXPECT_EQ(glass.themes.light.text, tokens.themes.light.text);
        // Glass changes colours only; the typography must come through as it was.
        EXPECT_EQ(glass.typography, tokens.typography);
    }
    // Without a picture the snapshot is the effective theme.
    EXPECT_EQ(editor_effective_theme(tokens, false, 0), tokens);
}

TEST(EditorGlassTheme, TransparentColourStaysTransparent) {
    DesignTokens tokens = widgets_test::document_tokens();
    tokens.themes.light.surface = "#12345600";
    // An alpha of 00 has to stay 00 at a middling blend, or a surface meant to be invisible would
    // turn into a tinted pane.
    const DesignTokens glass = editor_effective_theme(tokens, true, 40);
    EXPECT_EQ(glass.themes.light.surface, "#12345600");
}

// The offscreen App with a host holding two text clips and the editor windows' owner.
class EditorWindowTest : public ::testing::Test {
protected:
    // The clips go into the host before the windows' owner exists, so the first open already finds
    // its item.
    void SetUp() override {
        for (const char* id : {"t1", "t2"}) {
            ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
            record.body_text = std::string("body of ") + id;
            host_.insert(record);
        }
        editors_ = std::make_shared<EditorWindows>(app_, core_editor_host(host_.core), nullptr);
    }
    // Closes the windows and then drains the foreground queue while the app and the host are still
    // alive, because work left over from a window may still use both.
    void TearDown() override {
        for (const auto& window : editors_->windows())
            (void)window.any().update(app_, [](Window& w, App&) { w.remove_window(); });
        (void)app_.foreground().run_until_idle();
    }

    // Returns the message for the user when the request is refused, and nothing when it is
    // accepted. The load itself goes on afterwards, so tests wait for it separately.
    std::optional<std::string> open(std::string id, bool dark = false) {
        return editors_->open(EditorItemKey{false, std::move(id)}, tokens_, dark);
    }
    // Runs fn(editor, window, cx) in an update of the only editor window.
    template <class F>
    auto with_editor(F&& fn) {
        // The newest window is last in the list, which is why this also reaches the right one when
        // a closing window is still listed before it.
        auto windows = editors_->windows();
        EXPECT_FALSE(windows.empty());
        return windows.back().update(app_, std::forward<F>(fn));
    }
    // Waits until the newest editor window has loaded its item.
    bool wait_until_loaded() {
        // Keeps the foreground running until the condition holds, since the load finishes in a
        // later turn and not inside open().
        return app_.foreground().run_until([&] {
            bool loaded = false;
            (void)with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
                // Both parts are needed: a window that is not loading but has no detail has not
                // received its item.
                loaded = !e.loading && e.item_detail.has_value();
            });
            return loaded;
        });
    }
    // The load counter of the newest window, which tells a repeated load from a request that was
    // ignored.
    std::uint64_t generation() {
        std::uint64_t value = 0;
        (void)with_editor(
            [&](EditorWindow& e, Window&, Context<EditorWindow>&) { value = e.load_generation; });
        return value;
    }

    test::ScopedProcessLanguage english_{UiLanguageCode::English};
    test::ClipItemTestHost host_;
    // Members are destroyed from the last to the first, so the owner of the windows goes before
    // the app, and the app before the host.
    App app_;
    DesignTokens tokens_ = widgets_test::document_tokens();
    std::shared_ptr<EditorWindows> editors_;
};

TEST_F(EditorWindowTest, BlankIdOpensNothing) {
    EXPECT_EQ(open("   "), "No item is selected");
    EXPECT_EQ(open(""), "No item is selected");
    EXPECT_EQ(editors_->open_count(), 0u);
    // There is no snapshot as long as no window was opened.
    EXPECT_FALSE(editors_->report().has_value());
}

TEST_F(EditorWindowTest, NewWindowLoadsItsItem) {
    ASSERT_EQ(open("t1"), std::nullopt);
    ASSERT_EQ(editors_->open_count(), 1u);
    ASSERT_TRUE(wait_until_loaded());
    (void)with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
        EXPECT_EQ(e.item_key, (EditorItemKey{false, "t1"}));
        // The first load of a new window counts as generation 1.
        EXPECT_EQ(e.load_generation, 1u);
        EXPECT_EQ(e.draft.body_text, "body of t1");
        // The text has to arrive in the draft and in the canvas, as the canvas holds its own copy
        // that is filled from the draft.
        EXPECT_EQ(canvas_text(cx.app(), e.content_canvas), "body of t1");
        EXPECT_NE(e.session, nullptr);
        EXPECT_NE(e.writer, nullptr);
    });
    const std::optional<Json> report = editors_->report();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ((*report)["schemaVersion"], 1);
    EXPECT_EQ((*report)["target"]["id"], "t1");
    EXPECT_EQ((*report)["documentKind"], "TextClipItem");
    EXPECT_EQ((*report)["saveState"], "editing");
}

TEST_F(EditorWindowTest, AnotherItemReusesTheWindowAndTheSameItemLoadsOnce) {
    ASSERT_EQ(open("t1"), std::nullopt);
    ASSERT_TRUE(wait_until_loaded());
    // The window's id is kept to show later that the item changed but the window did not.
    const auto first = editors_->windows().front().window_id();
    // The same item again: no second load.
    ASSERT_EQ(open("t1"), std::nullopt);
    (void)app_.foreground().run_until_idle();
    // A second load would have raised the counter to 2 and could have overwritten text typed since
    // the first.
    EXPECT_EQ(generation(), 1u);
    // Another item: the same window loads it.
    ASSERT_EQ(open("t2"), std::nullopt);
    // Waits for the counter first: right after the request the window may still show t1 as loaded,
    // and waiting for the load alone could end too early.
    ASSERT_TRUE(app_.foreground().run_until([&] { return generation() == 2; }));
    ASSERT_TRUE(wait_until_loaded());
    ASSERT_EQ(editors_->open_count(), 1u);
    EXPECT_EQ(editors_->windows().front().window_id(), first);
    (void)with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>&) {
        EXPECT_EQ(e.item_key.id, "t2");
        EXPECT_EQ(e.draft.body_text, "body of t2");
    });
}

// The flag alone keeps a window from being reused, even while it is still listed and has its item
// loaded.
TEST_F(EditorWindowTest, ClosingWindowIsNotReused) {
    ASSERT_EQ(open("t1"), std::nullopt);
    ASSERT_TRUE(wait_until_loaded());
    const auto first = editors_->windows().front().window_id();
    (void)with_editor([](EditorWindow& e, Window&, Context<EditorWindow>&) { e.closing = true; });
    ASSERT_EQ(open("t2"), std::nullopt);
    const auto windows = editors_->windows();
    ASSERT_EQ(windows.size(), 2u);
    // The newer window comes last, so the helpers that take the last one now work on t2.
    EXPECT_NE(windows.back().window_id(), first);
    // The owner remembers the new one.
    ASSERT_TRUE(wait_until_loaded());
    EXPECT_EQ((*editors_->report())["target"]["id"], "t2");
    // The closing window takes no theme any more.
    (void)windows.front().update(app_, [&](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
        // The window was opened light, so a dark theme that was applied would show in its flag;
        // the flag must stay false.
        apply_editor_theme(e, tokens_, true, cx);
        EXPECT_FALSE(e.dark);
    });
}

TEST_F(EditorWindowTest, InputsFollowTheDarkFlag) {
    ASSERT_EQ(open("t1", true), std::nullopt);
    ASSERT_TRUE(wait_until_loaded());
    // Gives the colour an input should have for a token set, in the same form as the input stores
    // it.
    const auto input_background = [&](const ThemeTokens& colors) {
        return theme_color_hsla(colors.search_background);
    };
    (void)with_editor([&](EditorWindow& e, Window&, Context<EditorWindow>& cx) {
        // The content canvas is checked for its text colour along with the two line inputs; the
        // field background is checked on the title alone.
        for (const auto* input : {&e.title_input, &e.link_title_input, &e.content_canvas}) {
            EXPECT_EQ(input->read(cx.app()).colors.text,
                      theme_color_hsla(tokens_.themes.dark.text));
        }
        EXPECT_EQ(e.title_input.read(cx.app()).colors.search_background,
                  input_background(tokens_.themes.dark));
        // Switches to light inside the same update, so the inputs have to be restyled at once and
        // not at the next frame.
        apply_editor_theme(e, tokens_, false, cx);
        EXPECT_EQ(e.title_input.read(cx.app()).colors.search_background,
                  input_background(tokens_.themes.light));
        for (const auto* input : {&e.title_input, &e.link_title_input, &e.content_canvas}) {
            EXPECT_EQ(input->read(cx.app()).colors.text,
                      theme_color_hsla(tokens_.themes.light.text));
        }
        // Restyling must leave the placeholder in place; its wording comes from the fixture's
        // English scope.
        EXPECT_EQ(e.title_input.read(cx.app()).placeholder, "Add an item title");
    });
}

}  // namespace
}  // namespace qm
