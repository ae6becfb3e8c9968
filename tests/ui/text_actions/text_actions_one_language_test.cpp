// What the text-actions page lays out is in one language: the list with an action of every type,
// the group filter, the delete confirmation, the route to a missing action, the editor of every
// type with its chips and toggles, the submit checks and the refused find text, the list after a
// save and a delete, the empty list, and a save and a delete into a read-only Configs folder; in
// English and in Chinese, and after a live switch of the UI language with the editor open.

#include <gtest/gtest.h>

#include <errno.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_actions/text_actions.h"
#include "core/util/atomic_file.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"
#include "tests/ui/text_actions/text_actions_test_support.h"
#include "ui/text_actions/text_actions_page.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

using text_actions_test::PageFixture;
using uikit::Context;
using uikit::Window;

// The texts this test stores (titles, group, data): every laid-out text holding one is content.
const std::vector<std::string> kContent = {"Alpha1",   "Bravo2", "Charlie3", "Delta4", "Echo5",
                                           "Foxtrot6", "Grp9",   "Hello9",   "Wrap7",  "foo9",
                                           "bar9",     "(pre9",  "post9)",   "act9",   "Golf8"};

struct OneLanguageRoot {
    uikit::Entity<TextActionsPage> page;

    uikit::AnyElement render(Window&, Context<OneLanguageRoot>&) {
        return uikit::div()
            .id("settings-content")
            .size_full()
            .p(uikit::px(16))
            .flex()
            .flex_col()
            .child(uikit::AnyView(page));
    }
};

class OneLanguageTextActions : public PageFixture,
                               public ::testing::WithParamInterface<UiLanguageCode> {
protected:
    // One action of every type; the Send action in a group.
    void seed_every_type() {
        const std::vector<Json> requests = {
            {{"type", "Internal"}, {"title", "Alpha1"}, {"data", {{"Type", "FormatJson"}}}},
            {{"type", "SingleReplace"},
             {"title", "Bravo2"},
             {"simulate", true},
             {"data", {{"Pattern", "foo9"}, {"ReplaceMent", "bar9"}}}},
            {{"type", "ZExpression"}, {"title", "Charlie3"}},
            {{"type", "UlvoranAction"}, {"title", "Delta4"}, {"data", {{"Id", "act9"}}}},
            {{"type", "Pair"},
             {"title", "Echo5"},
             {"data", {{"Prefix", "(pre9"}, {"Suffix", "post9)"}}}},
            {{"type", "Send"},
             {"title", "Foxtrot6"},
             {"group", "Grp9"},
             {"data", {{"Text", "Hello9"}}}},
            // Untitled and without a description: the card shows the type label and summary.
            {{"type", "Internal"}, {"data", {{"Type", "ZipJson"}}}},
            {{"type", "SingleReplace"}},
        };
        std::vector<Json> actions;
        for (const Json& request : requests)
            ASSERT_TRUE(upsert_text_action(actions, request).has_value());
        ASSERT_TRUE(write_text_action_data(file(), actions).has_value());
        reload_host_list();
    }

    void open_window() {
        uikit::WindowOptions options;
        options.centered_size = uikit::Size{560, 720};
        options.show = false;
        options.focus = false;
        auto opened = app_->open_window<OneLanguageRoot>(options, [&](Window&, uikit::App& app) {
            return app.make<OneLanguageRoot>(
                [&](Context<OneLanguageRoot>&) { return OneLanguageRoot{*page_}; });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }
    void draw() {
        (void)window_->any().update(*app_, [](Window& w, uikit::App& app) { w.draw(app); });
    }
    // Waits for the page's load, save or delete, drawing between turns.
    void settle_drawn() {
        ASSERT_TRUE(app_->foreground().run_until([&] {
            draw();
            const TextActionsPage& p = page();
            return !p.loading && !p.deleting && !(p.draft && p.draft->saving) &&
                   app_->background().jobs_in_flight() == 0;
        }));
        draw();
    }
    // Switches the process's UI language as a change of the setting does: every window draws
    // again in it.
    void switch_language(UiLanguageCode language) {
        set_process_resolved_ui_language(language);
        for (const uikit::AnyWindowHandle& handle : app_->windows())
            (void)handle.update(*app_, [](Window& w, uikit::App&) { w.refresh(); });
        draw();
    }
    void check(std::string_view where) {
        draw();
        drawn_.expect_one_language(where, kContent);
    }
    // In English, a picture of the window under the test root (named by the scale, so that a
    // run with QT_SCALE_FACTOR=1.5 keeps its own).
    void picture(const std::string& name) {
        if (GetParam() != UiLanguageCode::English)
            return;
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "one-language";
        std::filesystem::create_directories(folder);
        uikit::RgbaImage image;
        float scale = 1;
        (void)window_->any().update(*app_, [&](Window& w, uikit::App&) {
            image = w.render_to_image();
            scale = w.scale_factor();
        });
        const std::string file =
            "text-actions-" + name + "-" + std::to_string(static_cast<int>(scale * 96)) + "dpi.png";
        EXPECT_TRUE(image.save_png((folder / file).string()).has_value()) << file;
        (void)drawn_.take();
    }
    // Opens the editor of a new action of `type`, every toggle of it switched on.
    void open_new_of_type(std::string_view type) {
        open_new();
        change_type(type);
        type_line("title", "Golf8");
        if (type == "SingleReplace") {
            set_field("data:UseRegex", true);
            set_field("data:Options", 1);
        }
        if (type == "Pair") {
            set_field("data:MultiLines", true);
            set_field("data:Trim", true);
        }
        if (type != "Send")
            set_field("simulate", true);
    }

    test::DrawnTexts drawn_;
    std::optional<uikit::WindowHandle<OneLanguageRoot>> window_;
};

TEST_P(OneLanguageTextActions, EveryStateOfThePageIsInTheUiLanguage) {
    test::ScopedProcessLanguage language(GetParam());
    seed_every_type();
    start_page();
    open_window();
    check("text actions: loading");
    settle_drawn();
    check("text actions: list of every type");
    picture("list");

    update([](TextActionsPage& p, TextActionsPageContext& cx) {
        set_text_actions_group_filter(p, "ungrouped", cx);
    });
    check("text actions: ungrouped filter");
    update([](TextActionsPage& p, TextActionsPageContext& cx) {
        set_text_actions_group_filter(p, "all", cx);
    });

    target_for_delete(5);
    check("text actions: delete confirmation");
    picture("delete-confirmation");
    update([](TextActionsPage& p, TextActionsPageContext& cx) {
        clear_text_action_delete_target(p, cx);
    });

    route("textaction?actionId=99");
    check("text actions: route to a missing action");
    route("");

    for (const std::string_view type :
         {"Internal", "SingleReplace", "ZExpression", "UlvoranAction", "Pair", "Send"}) {
        open_new_of_type(type);
        check("text actions: new " + std::string(type) + " action");
        picture("new-" + std::string(type));
        close_editor();
    }
    for (std::size_t i = 0; i < 6; ++i) {
        open_listed(i);
        check("text actions: editing " + page().actions.at(i).at("type").get<std::string>());
        close_editor();
    }

    // The submit checks.
    open_new();
    submit();
    check("text actions: title missing");
    type_line("title", "Wrap7");
    set_field("simulate", true);
    type_line("simulateDelay", "500");
    submit();
    check("text actions: delay out of range");
    picture("delay-out-of-range");
    type_line("simulateDelay", "5");
    submit();
    settle_drawn();
    check("text actions: empty find text refused");

    // A save and a delete that go through.
    type_multiline("data:Pattern", "foo9");
    submit();
    check("text actions: saving");
    settle_drawn();
    check("text actions: saved");
    target_for_delete(8);
    confirm_delete();
    settle_drawn();
    check("text actions: deleted");

    // The empty list.
    ASSERT_TRUE(write_text_action_data(file(), {}).has_value());
    reload_host_list();
    update([](TextActionsPage& p, TextActionsPageContext& cx) { reload_text_actions(p, cx); });
    settle_drawn();
    check("text actions: no actions");
}

TEST_P(OneLanguageTextActions, ASaveAndADeleteIntoAReadOnlyFolderAreInTheUiLanguage) {
    QM_REQUIRE_MOUNTS();
    test::ScopedProcessLanguage language(GetParam());
    seed_every_type();
    test::ReadOnlyFolder read_only(configs_);
    ASSERT_EQ(read_only.error(), "");
    start_page();  // after the mount: the background threads see it
    open_window();
    settle_drawn();
    (void)drawn_.take();
    open_listed(5);
    type_line("title", "Wrap7");
    submit();
    settle_drawn();
    ASSERT_TRUE(page().draft && page().draft->error);
    // The writer's text is the system's description of the error (its own language), which
    // the page shows as it is.
    const std::vector<std::string> with_system_text = [] {
        std::vector<std::string> texts = kContent;
        texts.push_back(os_error_text(EROFS));
        return texts;
    }();
    draw();
    drawn_.expect_one_language("text actions: save into a read-only folder", with_system_text);
    close_editor();
    target_for_delete(5);
    confirm_delete();
    settle_drawn();
    ASSERT_TRUE(page().notice.has_value());
    draw();
    drawn_.expect_one_language("text actions: delete in a read-only folder", with_system_text);
}

// The page drawn in one language, then the language switched as the setting switches it: the
// list, the editor with its chips and a message, and the notice are drawn in the new language.
TEST_P(OneLanguageTextActions, ALiveSwitchRedrawsThePageInTheOtherLanguage) {
    const UiLanguageCode other =
        GetParam() == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English;
    test::ScopedProcessLanguage language(GetParam());
    seed_every_type();
    start_page();
    open_window();
    settle_drawn();
    open_listed(1);
    type_line("simulateDelay", "500");
    submit();
    ASSERT_TRUE(page().draft && page().draft->error);
    (void)drawn_.take();
    switch_language(other);
    check("text actions: editor after a live switch");
    switch_language(GetParam());
    (void)drawn_.take();
    close_editor();
    route("textaction?actionId=99");
    draw();
    (void)drawn_.take();
    switch_language(other);
    check("text actions: list and notice after a live switch");
}

INSTANTIATE_TEST_SUITE_P(Languages, OneLanguageTextActions,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& language) {
                             return language.param == UiLanguageCode::English ? "English"
                                                                              : "Chinese";
                         });

}  // namespace
}  // namespace qm
