// The text-actions page inside the settings window as the program opens it (the history
// window's slot, the window's own size and content column): the list shows every stored action
// with its buttons, Add opens a form whose fields and buttons have room, and a save of an action
// whose find text could never run is refused with the reason while nothing is stored. Pictures of
// the list and the form are written under the test root in both themes and languages.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/host/host_handle.h"
#include "core/text_actions/regex_replace.h"
#include "core/text_actions/text_actions.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/settings/settings_window_test_support.h"
#include "ui/text_actions/text_actions_page.h"

namespace qm::settings_test {
namespace {

using uikit::Bounds;
using uikit::Context;
using uikit::Window;

class TextActionsPageInWindow : public SettingsWindowFixture {
protected:
    // Three stored actions, as the program loads them from its file.
    void store_three_actions() {
        std::vector<Json> actions;
        for (const char* title : {"Upper", "Quote", "Trim"}) {
            ASSERT_TRUE(
                upsert_text_action(
                    actions, Json{{"type", "Send"}, {"title", title}, {"data", {{"Text", title}}}})
                    .has_value());
        }
        ASSERT_TRUE(
            write_text_action_data(host_.config_file("TextActionData.json"), actions).has_value());
        test::set_host_text_actions(host_.core, std::move(actions));
    }

    const TextActionsPage* page() {
        const auto entity = form_entity("textAction");
        if (!entity)
            return nullptr;
        const SettingsForm& f = app().read(*entity);
        return f.text_actions_page ? &app().read(*f.text_actions_page) : nullptr;
    }
    template <class F>
    void with_page(F&& fn) {
        const auto entity = form_entity("textAction");
        ASSERT_TRUE(entity.has_value());
        const auto text_actions = *app().read(*entity).text_actions_page;
        (void)handle().any().update(app(), [&](Window&, uikit::App& a) {
            a.update(text_actions,
                     [&](TextActionsPage& p, Context<TextActionsPage>& cx) { fn(p, cx); });
        });
        draw();
    }

    // Opens the window on the page and waits for the page's list.
    void open_page(bool dark, UiLanguageCode language) {
        ASSERT_NO_FATAL_FAILURE(store_three_actions());
        ASSERT_NO_FATAL_FAILURE(open({.page = "textAction", .dark = dark, .language = language}));
        ASSERT_TRUE(wait_until([&] { return page() != nullptr && page()->loaded; }))
            << "the text-actions page never loaded";
        draw();
    }

    // The element's bounds, when it lies wholly inside the window's visible content area with
    // some height of its own; fails the test otherwise.
    void expect_visible(std::string_view id) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << "no element " << id;
        const auto content = element("settings-content");
        ASSERT_TRUE(content.has_value());
        const Bounds& b = found->bounds;
        const Bounds& c = content->bounds;
        EXPECT_GE(b.size.height, 12) << id << " has no height";
        EXPECT_GE(b.size.width, 12) << id << " has no width";
        EXPECT_GE(b.origin.y, c.origin.y) << id << " starts above the content";
        EXPECT_LE(b.origin.y, c.origin.y + c.size.height) << id << " starts below the content";
    }

    // Scrolls the window's content, as the wheel does, until the element lies inside it.
    void reveal(std::string_view id) {
        for (int turn = 0; turn < 20; ++turn) {
            const auto found = element(id);
            const auto content = element("settings-content");
            ASSERT_TRUE(found && content) << "no element " << id;
            const float below = found->bounds.origin.y + found->bounds.size.height -
                                (content->bounds.origin.y + content->bounds.size.height);
            if (below <= 0)
                return;
            with_window([&](SettingsWindow& s, Window&, Context<SettingsWindow>&) {
                const uikit::Point at = s.content_scroll.offset();
                s.content_scroll.set_offset(uikit::Point{at.x, at.y - below - 8});
            });
            draw();
        }
        FAIL() << id << " never came into view";
    }

    std::string draft_error() {
        const TextActionsPage* p = page();
        return p != nullptr && p->draft && p->draft->error ? *p->draft->error : std::string();
    }
    // Clicks Save (scrolled into view) and waits for the save's end: its result on the draft, or
    // the form closed and the list reloaded.
    void save() {
        ASSERT_NO_FATAL_FAILURE(reveal("save-action"));
        ASSERT_NO_FATAL_FAILURE(click("save-action"));
        ASSERT_TRUE(page()->draft && page()->draft->saving) << "the click started no save";
        ASSERT_TRUE(wait_until([&] {
            const TextActionsPage* p = page();
            return p->draft ? !p->draft->saving : !p->loading;
        })) << "the save never ended";
    }
    // Types at the end of the form's input of `key` after a click on it.
    void type_into(std::string_view key, std::string_view text) {
        const std::string field = "text-action-field:" + std::string(key);
        ASSERT_NO_FATAL_FAILURE(reveal(field));
        const auto found = element(field);
        ASSERT_TRUE(found.has_value());
        click_at(uikit::Point{found->bounds.origin.x + 40, found->bounds.origin.y + 12});
        press("end", uikit::Modifiers{.control = true});
        type_keys(text);
    }
};

struct Look {
    bool dark;
    UiLanguageCode language;
    const char* name;
};

class TextActionsPageLooks : public TextActionsPageInWindow,
                             public ::testing::WithParamInterface<Look> {};

TEST_P(TextActionsPageLooks, TheListShowsEveryActionAndAddOpensAFormWithItsFields) {
    const Look look = GetParam();
    ASSERT_NO_FATAL_FAILURE(open_page(look.dark, look.language));
    expect_visible("text-action-list");
    for (const char* id : {"text-action:0", "text-action:1", "text-action:2", "edit:0", "delete:2"})
        expect_visible(id);
    EXPECT_TRUE(shows_text("Upper"));
    save_picture(std::string("text-actions-list-") + look.name);

    ASSERT_NO_FATAL_FAILURE(click("add-action"));
    ASSERT_TRUE(page()->draft.has_value());
    for (const char* id : {"text-action-editor-body", "text-action-field:title",
                           "text-action-field:group", "text-action-kinds"})
        expect_visible(id);
    save_picture(std::string("text-actions-form-") + look.name);
    // The rest of the form is a scroll away, as on any other page.
    for (const char* id : {"text-action-field:data:Pattern", "save-action", "cancel-action"}) {
        ASSERT_NO_FATAL_FAILURE(reveal(id));
        expect_visible(id);
    }
    save_picture(std::string("text-actions-form-end-") + look.name);
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, TextActionsPageLooks,
                         ::testing::Values(Look{false, UiLanguageCode::English, "light-en"},
                                           Look{true, UiLanguageCode::Chinese, "dark-zh"}),
                         [](const ::testing::TestParamInfo<Look>& look) {
                             std::string name = look.param.name;
                             std::erase(name, '-');
                             return name;
                         });

// An action without a find text is refused at the save with the reason the run would give, and
// the file keeps the three actions; a pattern is stored as written (the run checks it).
TEST_F(TextActionsPageInWindow, ASaveIsRefusedForAnEmptyFindText) {
    ASSERT_NO_FATAL_FAILURE(open_page(false, UiLanguageCode::English));
    ASSERT_NO_FATAL_FAILURE(click("add-action"));
    // The title input has the keyboard once the form opens.
    type_keys("Find");

    ASSERT_NO_FATAL_FAILURE(save());
    EXPECT_EQ(draft_error(), empty_find_text());
    expect_visible("text-action-error");
    EXPECT_TRUE(shows_text(empty_find_text()));
    EXPECT_TRUE(page()->draft.has_value()) << "the form closed on a refused save";
    save_picture("text-actions-refused-find-text");
    EXPECT_EQ(stored_file("TextActionData.json").at("Actions").size(), 3u);

    ASSERT_NO_FATAL_FAILURE(type_into("data:Pattern", "(unclosed["));
    ASSERT_NO_FATAL_FAILURE(reveal("UseRegex"));
    ASSERT_NO_FATAL_FAILURE(click("UseRegex"));
    ASSERT_NO_FATAL_FAILURE(save());
    EXPECT_EQ(draft_error(), "");
    EXPECT_FALSE(page()->draft.has_value());
    const Json stored = stored_file("TextActionData.json").at("Actions");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.at(3).at("Data").at("Pattern"), "(unclosed[");
}

}  // namespace
}  // namespace qm::settings_test
