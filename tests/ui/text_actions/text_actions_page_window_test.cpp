// The text-actions page hosted by a window of its own that gives it the whole window (the page
// inside the settings window is tests/ui/settings/text_actions_page_in_window_test.cpp): the
// title input takes the focus when a route opens a draft, and an action is added and saved with
// clicks on the drawn buttons, on a real host. A click on a type chip keeps the keys going to the
// field the user was in (or to the title when the new type has no such field), and leaves a
// focus outside the draft where it was. Pictures of the editor with a validation message and of
// the list after the save are written under the test root.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_actions/regex_replace.h"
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

// The window's root: the page, filling the window on the theme's background, below a small
// focusable field of the window's own (as the settings window has controls outside the page).
struct PageWindowRoot {
    uikit::Entity<TextActionsPage> page;
    uikit::FocusHandle own_field;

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
            .child(uikit::div().id("window-field").track_focus(own_field).h(uikit::px(4)))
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
            return app.make<PageWindowRoot>([&](Context<PageWindowRoot>&) {
                return PageWindowRoot{*page_, uikit::FocusHandle(app)};
            });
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
    // Types text through the window's key path, one key press per character.
    void type_keys(std::string_view text) {
        for (const char c : text) {
            const uikit::InputEvent event{
                uikit::KeyDownEvent{uikit::Keystroke{{}, std::string(1, c), std::string(1, c)}}};
            (void)window_->any().update(
                *app_, [&](Window& w, uikit::App& app) { return w.dispatch_input(event, app); });
            draw();
        }
    }
    void focus(const uikit::FocusHandle& handle) {
        (void)window_->any().update(*app_, [&](Window& w, uikit::App&) { w.focus(handle); });
        draw();
    }
    // The focus handle of the draft's input of the key (single- or multi-line).
    uikit::FocusHandle input_focus(const std::string& key) {
        const TextActionsPage& p = page();
        if (const auto line = p.line_inputs.find(key); line != p.line_inputs.end())
            return line->second.read(*app_).focus_handle;
        return p.multiline_inputs.at(key).read(*app_).focus_handle;
    }
    std::string input_text(const std::string& key) {
        return page().line_inputs.contains(key) ? line_text(key) : multiline_text(key);
    }
    // A member of the draft's value by field key: a string's text, else its JSON.
    std::string draft_text(std::string_view key) {
        const Json& value = page().draft->value;
        const Json& member = key.starts_with(kDraftDataKeyPrefix)
                                 ? value.at("data").at(std::string(key.substr(5)))
                                 : value.at(std::string(key));
        return member.is_string() ? member.get<std::string>() : member.dump();
    }
    // The window's own field outside the page.
    uikit::FocusHandle window_field() {
        return window_
            ->update(*app_, [](PageWindowRoot& root, Window&,
                               Context<PageWindowRoot>&) { return root.own_field; })
            .value();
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
    EXPECT_FALSE(page().pending_focus_key.has_value());

    // Saving without a title shows the message in the form and sends nothing.
    click("save-action");
    EXPECT_TRUE(shows_text("Enter a title."));
    save_picture("editor-title-missing");
    settle_drawn();
    EXPECT_EQ(host_titles().size(), 3u);

    type_line("title", "Wrap");
    draw();
    EXPECT_FALSE(shows_text("Enter a title."));
    // Nor with a find text the action could never run with: the run's own message.
    click("save-action");
    settle_drawn();
    EXPECT_TRUE(shows_text(empty_find_text()));
    EXPECT_EQ(host_titles().size(), 3u);

    type_multiline("data:Pattern", "w");
    draw();
    click("save-action");
    EXPECT_TRUE(page().draft->saving);
    settle_drawn();
    EXPECT_FALSE(page().draft.has_value());
    EXPECT_TRUE(shows_text("Saved."));
    EXPECT_EQ(host_titles(), (std::vector<std::string>{"a", "b", "c", "Wrap"}));
    EXPECT_TRUE(element("edit:3").has_value());
    save_picture("list-after-save");
}

// A type change rebuilds every input of the draft. The keys typed after it reach the new input
// of the field the user was in, at the caret they left (the title and the fields every type
// has); a field the new type lacks or does not show hands the keys to the title, as does the
// delay field hidden by switching simulated input off.
TEST_P(TextActionsPageWindow, ATypeChangeKeepsTheKeysInTheFieldTheUserWasIn) {
    struct Case {
        std::string start;     // the draft's type before (simulated input on unless Send)
        std::string focused;   // the input that has the focus
        std::string click;     // the element clicked
        std::string receiver;  // the input the keys typed after the click reach
    };
    const std::vector<Case> cases = {
        {"Send", "title", "text-action-kind:SingleReplace", "title"},
        {"Send", "group", "text-action-kind:Pair", "group"},
        {"Send", "description", "text-action-kind:Pair", "description"},
        {"Send", "data:Text", "text-action-kind:Pair", "title"},
        {"Internal", "simulateDelay", "text-action-kind:ZExpression", "simulateDelay"},
        {"Internal", "simulateDelay", "text-action-kind:Send", "title"},
        {"Internal", "simulateDelay", "simulate", "title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + " " + c.focused + " -> " + c.click);
        open_listed(0);  // "a", a Send action with the text "a"
        if (c.start != "Send") {
            change_type(c.start);
            set_field("simulate", true);
        }
        draw();
        const std::string before = input_text(c.receiver);
        focus(input_focus(c.focused));
        type_keys("12");
        EXPECT_EQ(input_text(c.focused), draft_text(c.focused));
        EXPECT_NE(input_text(c.focused).find("12"), std::string::npos);

        click(c.click);
        EXPECT_EQ(focused(), input_focus(c.receiver).id());
        type_keys("3");
        const std::string expected = c.receiver == c.focused ? before + "123" : before + "3";
        EXPECT_EQ(draft_text(c.receiver), expected);
        EXPECT_EQ(input_text(c.receiver), expected);
        close_editor();
        draw();
    }
}

// A focus outside the draft's inputs (the window's own field, or none at all) stays where it is
// when the type changes; the draft's fields get no keys.
TEST_P(TextActionsPageWindow, ATypeChangeLeavesAFocusOutsideTheDraftWhereItIs) {
    for (const bool window_field_focused : {true, false}) {
        SCOPED_TRACE(window_field_focused ? "window field" : "no focus");
        open_listed(0);
        draw();
        (void)window_->any().update(*app_, [&](Window& w, uikit::App&) { w.blur(); });
        if (window_field_focused)
            focus(window_field());
        const std::optional<uikit::FocusId> before = focused();

        click("text-action-kind:Pair");
        ASSERT_EQ(page().draft->value.at("type"), "Pair");
        EXPECT_EQ(focused(), before);
        type_keys("3");
        EXPECT_EQ(draft_text("title"), "a");
        EXPECT_EQ(draft_text("data:Prefix"), "");
        close_editor();
        draw();
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, TextActionsPageWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& theme) {
                             return theme.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace qm
