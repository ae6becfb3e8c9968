// The panel's command runner against a host with real favorites: one command at a time, replies
// dropped once the panel was reset or re-presented, failures and `ok` false as the notice, a
// navigation reply entering the folder, reloads after the commands that ask for them, and the
// background halves of the add, open and paste commands.
#include "ui/panel/panel_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/panel/panel_command_test_host.h"
#include "ui/app/window_hosts/core_favorite_panel_host.h"
#include "ui/panel/panel_presentation.h"

namespace qm::test {
namespace {

PanelCommandWork host_reply(Json reply, bool reload = false) {
    return PanelHostWork{
        [reply = std::move(reply)](const FavoritePanelHost&) -> PanelReply { return reply; },
        reload};
}

using PanelCommands = PanelCommandTest;

TEST_F(PanelCommands, ASecondStartWhileOneRunsIsIgnoredAndNeverRunsLater) {
    root_with({"a", "b"});
    bool first = false;
    bool second = true;
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        first = start_panel_command(p, PanelDeleteItems{{"a"}}, w, cx);
        second = start_panel_command(p, PanelDeleteItems{{"b"}}, w, cx);
        EXPECT_TRUE(p.command.in_flight);
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    settle();
    EXPECT_FALSE(stored("a"));
    EXPECT_TRUE(stored("b"));
    EXPECT_EQ(calls_->reloads, 1);
    EXPECT_FALSE(view().notice.has_value());
}

TEST_F(PanelCommands, AStartWhileThePageLoadsOrThePanelIsHiddenLeavesNoTrace) {
    root_with({"a"});
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        p.notice = "earlier";
        p.page.page_loading = true;
        EXPECT_FALSE(start_panel_command(p, PanelDeleteItems{{"a"}}, w, cx));
        p.page.page_loading = false;
    });
    hide_panel();
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        EXPECT_FALSE(start_panel_command(p, PanelDeleteItems{{"a"}}, w, cx));
    });
    settle();
    EXPECT_TRUE(stored("a"));
    EXPECT_EQ(view().notice, "earlier");
    EXPECT_EQ(view().presentation.command_generation, 0U);
}

TEST_F(PanelCommands, AReplyAfterAResetOrANewShowIsDropped) {
    root_with({"a", "b"});
    // A reset raised the command generation: the reply is not the panel's any more, and the
    // in-flight flag belongs to whoever raised it.
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        ASSERT_TRUE(start_panel_command(p, PanelDeleteItems{{"missing"}}, w, cx));
        ++p.presentation.command_generation;
    });
    ASSERT_TRUE(app_.foreground().run_until_idle());
    EXPECT_TRUE(view().command.in_flight);
    EXPECT_FALSE(view().notice.has_value());

    // The panel was hidden and shown again meanwhile: in flight is cleared, nothing else.
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        p.command.in_flight = false;
        ASSERT_TRUE(start_panel_command(p, PanelDeleteItems{{"missing"}}, w, cx));
        ++p.presentation.reset_generation;
    });
    settle();
    EXPECT_FALSE(view().command.in_flight);
    EXPECT_FALSE(view().notice.has_value());
    EXPECT_EQ(calls_->reloads, 0);
}

TEST_F(PanelCommands, FailuresBecomeTheNoticeUnchangedAndOkFalseTheFixedText) {
    struct Case {
        UiLanguageCode language;
        PanelCommandWork (*work)();
        std::string notice;
    };
    const Case cases[] = {
        {UiLanguageCode::English, [] { return PanelCommandWork(PanelDeleteItems{{"missing"}}); },
         "Item not found."},
        {UiLanguageCode::English,
         [] {
             return host_reply(Json{{"ok", false}}, true);
         },
         "Operation did not complete"},
        {UiLanguageCode::Chinese,
         [] {
             return host_reply(Json{{"ok", false}}, true);
         },
         "操作未完成"},
        {UiLanguageCode::English,
         [] {
             return PanelCommandWork(PanelHostWork{
                 [](const FavoritePanelHost&) -> PanelReply {
                     return std::unexpected(std::string("WRITE_CONFLICT:收藏已在另一窗口中更改"));
                 },
                 true});
         },
         "WRITE_CONFLICT:收藏已在另一窗口中更改"},
    };
    for (const Case& c : cases) {
        set_process_resolved_ui_language(c.language);
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            p.notice = "cleared by the start";
            ASSERT_TRUE(start_panel_command(p, c.work(), w, cx));
            EXPECT_FALSE(p.notice.has_value());
        });
        settle();
        EXPECT_EQ(view().notice, c.notice);
    }
    // A failure does not reload, even for a command that reloads on success.
    EXPECT_EQ(calls_->reloads, 0);
}

TEST_F(PanelCommands, ANavigationReplyEntersTheFolderWithoutReloading) {
    const Json replies[] = {
        Json{{"action", "navigate"}, {"navigateFolderId", "F"}},
        Json{{"action", "navigate"}},
        Json{{"action", "navigate"}, {"navigateFolderId", 3}},
    };
    for (const Json& reply : replies) {
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            ASSERT_TRUE(start_panel_command(p, host_reply(reply, true), w, cx));
        });
        settle();
    }
    ASSERT_EQ(calls_->navigations.size(), 1U);
    EXPECT_EQ(calls_->navigations[0].first, "home");
    EXPECT_EQ(calls_->navigations[0].second, std::optional<std::string>("F"));
    EXPECT_EQ(calls_->reloads, 0);
    EXPECT_FALSE(view().notice.has_value());
}

TEST_F(PanelCommands, ACancelledPickerSucceedsReloadsAndClosesTheOverlay) {
    favorite(test::favorite("home", std::nullopt, true));
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        // What the add menu did before the start.
        tell_panel_window_state(p, "setSpaOverlayOpen", true);
        p.command.overlay_mark = true;
        auto work = panel_add_command("add-files", "home");
        ASSERT_TRUE(work.has_value());
        ASSERT_TRUE(start_panel_command(p, std::move(*work), w, cx));
    });
    EXPECT_TRUE(overlay_open());
    settle();
    EXPECT_FALSE(view().command.overlay_mark);
    EXPECT_FALSE(overlay_open());
    EXPECT_FALSE(view().notice.has_value());
    EXPECT_EQ(calls_->reloads, 1);
}

TEST_F(PanelCommands, AddingFromAnEmptyClipboardStillAsksTheFavorites) {
    favorite(test::favorite("home", std::nullopt, true));
    with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        auto work = panel_add_command("clipboard-files", "home");
        ASSERT_TRUE(work.has_value());
        ASSERT_TRUE(start_panel_command(p, std::move(*work), w, cx));
    });
    settle();
    // The files option finds nothing: {"ok": false}.
    EXPECT_EQ(view().notice, "Operation did not complete");
    EXPECT_EQ(calls_->reloads, 0);
}

TEST_F(PanelCommands, PastingStopsAtTheFirstFailure) {
    favorite(test::favorite("home", std::nullopt, true, 1000, {"a", "c"}));
    FavorRecord a = test::favorite("a", "home", false, 2000);
    a.body_text = "first";
    favorite(a);
    FavorRecord c = test::favorite("c", "home", false, 3000);
    c.body_text = "third";
    favorite(c);
    auto target = resolve_panel_paste_target(core, std::nullopt, true);
    ASSERT_TRUE(target.has_value()) << target.error();
    const PanelReply reply = run_panel_command_work(
        *core_favorite_panel_host(core), PanelPasteItems{{"a", "missing", "c"}, *target});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "Item not found.");
    EXPECT_EQ(clipboard_text(), "first");

    const PanelReply copied = run_panel_command_work(*core_favorite_panel_host(core),
                                                     PanelCopyItems{{"a", "c"}, *target});
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(*copied, (Json{{"ok", true}}));
    EXPECT_EQ(clipboard_text(), "third");
}

TEST(PanelCommandTable, MenuIdsBuildTheirWorkAndReloadFlag) {
    const auto add = [](std::string_view id) { return panel_add_command(id, "P"); };
    ASSERT_TRUE(add("add-directories").has_value());
    EXPECT_EQ(std::get<PanelAddPaths>(*add("add-directories")).picker,
              PanelAddPaths::Picker::Directories);
    EXPECT_EQ(std::get<PanelAddFromClipboard>(*add("clipboard-text")).option_key,
              std::optional<std::string>("text"));
    EXPECT_EQ(std::get<PanelAddFromClipboard>(*add("clipboard-action")).option_key,
              std::optional<std::string>("action"));
    EXPECT_EQ(std::get<PanelAddFromClipboard>(*add("add-clipboard")).option_key, std::nullopt);
    EXPECT_EQ(std::get<PanelAddLink>(*add("add-link")).parent_id, "P");
    EXPECT_FALSE(add("open-file").has_value());
    for (const char* id : {"add-files", "add-clipboard", "clipboard-files", "add-link"})
        EXPECT_TRUE(panel_command_reloads(*add(id))) << id;

    const auto path = panel_shell_path_command("reveal-folder", "/a/b.txt");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(std::get<PanelShellPath>(*path).action, PanelShellPath::Action::RevealFolder);
    EXPECT_FALSE(panel_command_reloads(*path));
    EXPECT_FALSE(panel_shell_path_command("paste", "/a").has_value());
    EXPECT_TRUE(panel_command_reloads(PanelDeleteItems{{"x"}}));
    EXPECT_FALSE(panel_command_reloads(PanelPasteItems{}));
}

}  // namespace
}  // namespace qm::test
