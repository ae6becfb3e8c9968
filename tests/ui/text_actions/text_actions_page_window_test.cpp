// The text-actions page hosted by a window (a stand-in for the settings window, which is not
// built yet): the title input takes the focus when a route opens a draft, and an action is
// added and saved with clicks on the drawn buttons, on a real host. Pictures of the editor with
// a validation message and of the list after the save are written under the test root.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_root.h"
#include "tests/ui/text_actions/text_actions_test_support.h"
#include "ui/text_actions/text_actions_page.h"
#include "uikit/div.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {
namespace {

using text_actions_test::PageFixture;
using uikit::Context;
using uikit::InspectedElement;
using uikit::Window;

// The window's root: the page, filling the window on the theme's background.
struct PageWindowRoot {
    uikit::Entity<TextActionsPage> page;

    uikit::AnyElement render(Window&, Context<PageWindowRoot>& cx) {
        const ThemeTokens& theme = text_actions_theme(page.read(cx.app()));
        return uikit::div()
            .id("settings-content")
            .size_full()
            .p(uikit::px(16))
            .bg(theme_color_hsla(theme.background))
            .text_color(theme_color_hsla(theme.text))
            .flex()
            .flex_col()
            .child(uikit::AnyView(page));
    }
};

class TextActionsPageWindow : public PageFixture,
                              public ::testing::WithParamInterface<bool /* dark */> {
protected:
    void SetUp() override {
        seed_actions();
        start_loaded_page(GetParam());
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{520, 640};
        options.show = false;
        options.focus = false;
        auto opened = app_->open_window<PageWindowRoot>(options, [&](Window&, uikit::App& app) {
            return app.make<PageWindowRoot>(
                [&](Context<PageWindowRoot>&) { return PageWindowRoot{*page_}; });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    void draw() {
        (void)window_->any().update(*app_, [](Window& w, uikit::App& app) { w.draw(app); });
    }
    // Runs the loop, drawing between turns, until no load, save or delete of the page is under
    // way (a focused input's caret keeps a timer, so the loop is never idle).
    void settle_drawn() {
        ASSERT_TRUE(app_->foreground().run_until([&] {
            draw();
            const TextActionsPage& p = page();
            return !p.loading && !p.deleting && !(p.draft && p.draft->saving) &&
                   app_->background().jobs_in_flight() == 0;
        }));
        draw();
    }
    std::vector<InspectedElement> elements() {
        return window_->any()
            .update(*app_, [](Window& w, uikit::App&) { return w.inspect(); })
            .value();
    }
    // The element whose own id (the last part of its global id) is `id`.
    std::optional<InspectedElement> element(std::string_view id) {
        for (InspectedElement& e : elements()) {
            if (e.id == id || (e.id.ends_with(id) && e.id[e.id.size() - id.size() - 1] == '/'))
                return e;
        }
        return std::nullopt;
    }
    // Whether any element draws exactly this text.
    bool shows_text(std::string_view text) {
        for (const InspectedElement& e : elements()) {
            if (e.text && e.text->find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    void click(std::string_view id) {
        const std::optional<InspectedElement> found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        for (const uikit::InputEvent& event :
             {uikit::InputEvent{uikit::MouseMoveEvent{p, std::nullopt, {}}},
              uikit::InputEvent{uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false}},
              uikit::InputEvent{uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1}}}) {
            (void)window_->any().update(
                *app_, [&](Window& w, uikit::App& app) { return w.dispatch_input(event, app); });
            draw();
        }
    }
    std::optional<uikit::FocusId> focused() {
        return window_->any()
            .update(*app_, [](Window& w, uikit::App&) { return w.focused_id(); })
            .value();
    }
    void save_picture(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "text-actions-page";
        std::filesystem::create_directories(folder);
        uikit::RgbaImage image;
        (void)window_->any().update(*app_,
                                    [&](Window& w, uikit::App&) { image = w.render_to_image(); });
        const std::string file = name + (GetParam() ? "-dark" : "-light") + ".png";
        EXPECT_TRUE(image.save_png((folder / file).string()).has_value()) << file;
    }

    std::optional<uikit::WindowHandle<PageWindowRoot>> window_;
};

TEST_P(TextActionsPageWindow, ARoutedDraftTakesTheFocusAndAClickedSaveAddsTheAction) {
    EXPECT_TRUE(element("add-action").has_value());
    route("textaction?create=1");
    draw();
    draw();
    const uikit::FocusId title = page().line_inputs.at("title").read(*app_).focus_handle.id();
    EXPECT_EQ(focused(), title);
    EXPECT_FALSE(page().focus_title_pending);

    // Saving without a title shows the message in the form and sends nothing.
    click("save-action");
    EXPECT_TRUE(shows_text("Enter a title."));
    save_picture("editor-title-missing");
    settle_drawn();
    EXPECT_EQ(host_titles().size(), 3u);

    type_line("title", "Wrap");
    draw();
    EXPECT_FALSE(shows_text("Enter a title."));
    click("save-action");
    EXPECT_TRUE(page().draft->saving);
    settle_drawn();
    EXPECT_FALSE(page().draft.has_value());
    EXPECT_TRUE(shows_text("Saved."));
    EXPECT_EQ(host_titles(), (std::vector<std::string>{"a", "b", "c", "Wrap"}));
    EXPECT_TRUE(element("edit:3").has_value());
    save_picture("list-after-save");
}

INSTANTIATE_TEST_SUITE_P(Themes, TextActionsPageWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& theme) {
                             return theme.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace qm
