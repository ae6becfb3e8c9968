#include "core/favorites/panel/service/panel_menu_verbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/shell/service/files_test_host.h"

namespace qm {
namespace {

// A host whose favorites service resolves every id to `folder_`, records hides and shows, and
// whose super menu records what it was asked to open.
class PanelMenuVerbs : public ::testing::Test {
protected:
    PanelMenuVerbs() {
        auto& favorites = *files_.fakes.favorites;
        favorites.on_resolve_panel_folder_for_verb = [this](std::string_view) { return folder_; };
        favorites.on_hide_favor_panel = [this]() -> Expected<void, std::string> {
            log_.push_back("hide");
            files_.host.panel->lock()->window_visible = false;
            return {};
        };
        favorites.on_show_panel_for_verb =
            [this](std::string_view id) -> Expected<Json, std::string> {
            log_.push_back("show " + std::string(id));
            if (show_error_) {
                return std::unexpected(*show_error_);
            }
            return Json{{"shown", true}, {"favorId", "f"}};
        };
        files_.fakes.super_menus->on_open_super_menu =
            [this](const HostCore&, std::string_view kind, std::string_view roots,
                   std::uint64_t source, std::uint64_t) -> Expected<Json, std::string> {
            log_.push_back("menu " + std::string(kind) + " [" + std::string(roots) + "] " +
                           std::to_string(source));
            return Json{{"sessionId", "s1"}};
        };
        auto state = files_.host.state->lock();
        state->global_config.panel.show_window_location1 = "MouseLeftTop";
        state->global_config.panel.show_window_location2 = "ScreenCenter";
    }

    void panel_visible_on(std::optional<std::string> folder) {
        auto state = files_.host.state->lock();
        files_.host.panel->lock()->window_visible = true;
        files_.host.panel->lock()->folder_id = std::move(folder);
    }

    Expected<Json, std::string> panel(VerbAction action, std::string id,
                                      std::optional<RunContext> context = std::nullopt) {
        return run_panel_verb(files_.host, verbs::Panel{action, std::move(id)}, context);
    }
    Expected<Json, std::string> menu(std::string line) {
        return run_menu_verb(files_.host, verbs::Menu{std::move(line)}, std::nullopt);
    }

    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const auto& event : files_.events()) {
            names.push_back(event.name);
        }
        return names;
    }

    test::FilesHost files_;
    std::string folder_ = "7";
    std::vector<std::string> log_;
    std::optional<std::string> show_error_;
};

TEST_F(PanelMenuVerbs, ToggleHidesOnlyAPanelOnTheSameFolder) {
    panel_visible_on("7");
    auto hidden = panel(VerbAction::Toggle, "");
    ASSERT_TRUE(hidden.has_value()) << hidden.error();
    EXPECT_EQ(hidden->dump(), R"({"ok":true,"action":"toggle","id":"","visible":false})");
    EXPECT_EQ(log_, (std::vector<std::string>{"hide"}));

    log_.clear();
    panel_visible_on("9");
    auto shown = panel(VerbAction::ShowOrHide, "");
    ASSERT_TRUE(shown.has_value()) << shown.error();
    EXPECT_EQ(shown->dump(), R"({"ok":true,"action":"show_or_hide","id":"","shown":true})");
    EXPECT_EQ(log_, (std::vector<std::string>{"show "}));

    // No default folder: a visible panel on any folder is hidden.
    log_.clear();
    folder_ = "";
    panel_visible_on("9");
    ASSERT_TRUE(panel(VerbAction::Toggle, ""));
    EXPECT_EQ(log_, (std::vector<std::string>{"hide"}));
}

TEST_F(PanelMenuVerbs, AutomaticToggleAlwaysShows) {
    panel_visible_on("7");
    auto shown = panel(VerbAction::Toggle, "7", RunContext{.automatic_run = true});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    EXPECT_EQ(log_, (std::vector<std::string>{"show 7"}));
    EXPECT_EQ(files_.host.panel->lock()->pending_location, "NA");
    EXPECT_EQ(event_names(), (std::vector<std::string>{"hostShow"}));
}

TEST_F(PanelMenuVerbs, HideLeavesAPanelOnAnotherFolder) {
    folder_ = "9";
    panel_visible_on("7");
    auto kept = panel(VerbAction::Hide, "9");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->dump(), R"({"ok":true,"action":"hide","id":"9","visible":true})");
    EXPECT_TRUE(log_.empty());

    folder_ = "";
    auto closed = panel(VerbAction::Close, "x");
    ASSERT_TRUE(closed.has_value()) << closed.error();
    EXPECT_EQ(closed->dump(), R"({"ok":true,"action":"close","id":"x","visible":false})");
    EXPECT_EQ(log_, (std::vector<std::string>{"hide"}));
}

TEST_F(PanelMenuVerbs, ShowPlacesThePanelByTriggerAndReportsAFailure) {
    struct Case {
        std::optional<RunContext> context;
        std::string location;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "MouseLeftTop"},
        {RunContext{.trigger_type = 1}, "MouseLeftTop"},
        {RunContext{.trigger_type = 2}, "ScreenCenter"},
        {RunContext{.automatic_run = true, .trigger_type = 2}, "NA"},
    };
    for (const Case& c : cases) {
        auto shown = panel(VerbAction::None, "12", c.context);
        ASSERT_TRUE(shown.has_value()) << shown.error();
        EXPECT_EQ(shown->dump(), R"({"ok":true,"action":"none","id":"12","shown":true})");
        EXPECT_EQ(files_.host.panel->lock()->pending_location, c.location);
    }
    (void)files_.events();

    show_error_ = "页面不存在";
    files_.host.panel->lock()->pending_location.reset();
    auto failed = panel(VerbAction::Show, "12", RunContext{.trigger_type = 2});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "页面不存在");
    EXPECT_TRUE(event_names().empty());
    EXPECT_EQ(files_.host.panel->lock()->pending_location, "ScreenCenter");
}

TEST_F(PanelMenuVerbs, WithoutAFavoritesServiceThePanelVerbFails) {
    HostCore host = files_.host;
    test::replace_service(host, &HostServices::favorites,
                          std::make_shared<const UnavailableFavorites>());
    auto failed = run_panel_verb(host, verbs::Panel{VerbAction::Show, "1"}, std::nullopt);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Showing the favorite panel is not available in this process.");
}

TEST_F(PanelMenuVerbs, MenuNamesAndOptions) {
    struct Case {
        std::string line;
        std::string opened;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"menu", "menu window [] 0",
         R"({"ok":true,"executed":true,"action":"window","sessionId":"s1","visible":true,"show":null,"autorun":null})"},
        {"menu Bookmarks -f \"a;b\" --files c", "menu bookmarks [c] 0",
         R"({"ok":true,"executed":true,"action":"bookmarks","sessionId":"s1","visible":true,"show":null,"autorun":null})"},
        {"menu --show no -f", "menu window [] 0",
         R"({"ok":true,"executed":true,"action":"window","sessionId":"s1","visible":true,"show":false,"autorun":null})"},
        {"menu reopen --show --autorun NO", "menu reopen [] 0",
         R"({"ok":true,"executed":true,"action":"reopen","sessionId":"s1","visible":true,"show":true,"autorun":false})"},
    };
    for (const Case& c : cases) {
        log_.clear();
        auto reply = menu(c.line);
        ASSERT_TRUE(reply.has_value()) << c.line << ": " << reply.error();
        EXPECT_EQ(reply->dump(), c.reply) << c.line;
        EXPECT_EQ(log_, (std::vector<std::string>{c.opened})) << c.line;
    }
}

TEST_F(PanelMenuVerbs, ReopenMenuSkipsAutorunsAndOtherwiseReopensTheFolder) {
    auto skipped = menu("menu reopen --autorun");
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->dump(),
              R"({"ok":true,"executed":false,"action":"reopen","skipped":"autorun"})");

    // No closed folder is recorded (no store): the reopening answers so, without a menu.
    auto reopened = menu("menu reopen --autorun no");
    ASSERT_TRUE(reopened.has_value()) << reopened.error();
    EXPECT_EQ(
        reopened->dump(),
        R"({"ok":true,"executed":false,"action":"reopen","reason":"no-closed-folder","visible":false})");
    EXPECT_TRUE(log_.empty());
}

TEST_F(PanelMenuVerbs, UnknownMenuNameWarns) {
    auto reply = menu("menu Gadgets --show");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->dump(), R"({"ok":true,"executed":false,"action":"Gadgets"})");
    EXPECT_TRUE(log_.empty());
    const auto toasts = files_.toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]["kind"], "warning");
    EXPECT_EQ(toasts[0]["message"], "The menu command's argument is not valid:\r\nGadgets");
    EXPECT_EQ(toasts[0]["durationMs"], 4200);
}

TEST(VerbFlags, FlagValuesAndKnownNames) {
    struct Case {
        std::vector<std::string> words;
        bool value;
        std::size_t next;
    };
    const std::vector<Case> cases = {
        {{"--show"}, true, 1},      {{"--show", "-f"}, true, 1},  {{"--show", "YES"}, true, 2},
        {{"--show", "1"}, true, 2}, {{"--show", "no"}, false, 2}, {{"--show", ""}, false, 2},
    };
    for (const Case& c : cases) {
        std::size_t position = 0;
        EXPECT_EQ(read_verb_flag_value(c.words, position), c.value);
        EXPECT_EQ(position, c.next);
    }
    EXPECT_TRUE(is_known_menu_name("ClipBoard"));
    EXPECT_FALSE(is_known_menu_name(""));
    EXPECT_FALSE(is_known_menu_name("windows"));
}

}  // namespace
}  // namespace qm
