// Running the panel's items against a host with real favorites over the in-memory desktop: the
// paste target found, not found, or the panel's session gone stale; a folder entered; the checks
// before a run; and the removal that asks first when folders hold something.
#include "ui/panel/panel_invocation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/favorites/panel/service/panel_input_session.h"
#include "core/host/host_handle.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/panel/panel_command_test_host.h"
#include "ui/panel/panel_presentation.h"

namespace qm::test {
namespace {

Json row(const std::string& id, bool folder = false) {
    return Json{{"id", id}, {"title", "title of " + id}, {"isFolder", folder}};
}

class PanelInvocation : public PanelCommandTest {
protected:
    // "home" holds the text favorites a and b and the folder F (which holds f1).
    void SetUp() override {
        PanelCommandTest::SetUp();
        favorite(test::favorite("home", std::nullopt, true, 1000, {"a", "b", "F"}));
        FavorRecord a = test::favorite("a", "home", false, 2000);
        a.body_text = "alpha";
        favorite(a);
        FavorRecord b = test::favorite("b", "home", false, 3000);
        b.body_text = "beta";
        favorite(b);
        favorite(test::favorite("F", "home", true, 4000, {"f1"}));
        favorite(test::favorite("f1", "F", false, 5000));
    }

    // The favorites tree as the page holds it, with a counting walk over `children`.
    void hold_tree() {
        with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            p.page.tree = Json{{"items",
                                {{"a", {{"isFolder", false}, {"children", Json::array()}}},
                                 {"F", {{"isFolder", true}, {"children", {"f1"}}}},
                                 {"f1", {{"isFolder", false}, {"children", Json::array()}}}}}};
            p.command.handlers.collect_descendants = [](const Json& tree, const std::string& id,
                                                        std::set<std::string>& ids) {
                for (const Json& child : tree["items"][id]["children"])
                    ids.insert(child.get<std::string>());
            };
        });
    }

    // No window of another process is known: nothing remembered, the editor gone.
    void forget_editor() {
        core.foreground = std::make_shared<ForegroundTracker>();
        desktop.remove_window(kPanelEditor);
    }
};

TEST_F(PanelInvocation, ATextItemIsPastedIntoTheEditorWithoutReloading) {
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        activate_panel_item(p, row("a"), std::nullopt, w, cx);
        EXPECT_TRUE(p.command.in_flight);
    });
    settle();
    EXPECT_EQ(clipboard_text(), "alpha");
    EXPECT_FALSE(view().notice.has_value());
    EXPECT_EQ(calls_->reloads, 0);
    EXPECT_TRUE(calls_->navigations.empty());
}

TEST_F(PanelInvocation, AFolderItemIsEnteredInsideThePanelsFavorite) {
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        activate_panel_item(p, row("F", true), std::nullopt, w, cx);
    });
    settle();
    ASSERT_EQ(calls_->navigations.size(), 1U);
    EXPECT_EQ(calls_->navigations[0].first, "home");
    EXPECT_EQ(calls_->navigations[0].second, std::optional<std::string>("F"));
    EXPECT_EQ(calls_->reloads, 0);
}

TEST_F(PanelInvocation, AStaleSessionShowsItsTextAndRunsNothing) {
    // A routed Enter whose request the host no longer accepts.
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        activate_panel_item(p, row("a"), SurfaceRequestEnvelope{}, w, cx);
        EXPECT_FALSE(p.command.in_flight);
        EXPECT_EQ(p.notice, std::optional<std::string>(panel_session_stale_text()));
    });
    // A panel overlay open on the host ends the session for every activation.
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        p.notice.reset();
        tell_panel_window_state(p, "setSpaOverlayOpen", true);
        activate_panel_item(p, row("a"), std::nullopt, w, cx);
        EXPECT_EQ(p.notice, std::optional<std::string>(panel_session_stale_text()));
        EXPECT_FALSE(p.command.in_flight);
    });
    settle();
    EXPECT_NE(clipboard_text(), "alpha");
}

TEST_F(PanelInvocation, WithoutAnyTargetAnActivationAndACopyRunButAPasteIsRefused) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    forget_editor();
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        paste_selected_panel_items(p, {"a", "b"}, w, cx);
        EXPECT_EQ(p.notice, std::optional<std::string>("找不到可接收输入的目标窗口。"));
        EXPECT_FALSE(p.command.in_flight);
        copy_selected_panel_items(p, {"b"}, w, cx);
        EXPECT_TRUE(p.command.in_flight);
    });
    settle();
    EXPECT_EQ(clipboard_text(), "beta");
    EXPECT_FALSE(view().notice.has_value());
}

TEST_F(PanelInvocation, APasteTargetFailureShowsEvenWhileACommandRuns) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    forget_editor();
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        p.command.in_flight = true;
        paste_selected_panel_items(p, {"a"}, w, cx);
        EXPECT_EQ(p.notice, std::optional<std::string>("找不到可接收输入的目标窗口。"));
        // An activation in the same state is dropped without a word.
        p.notice.reset();
        activate_panel_item(p, row("a"), std::nullopt, w, cx);
        EXPECT_FALSE(p.notice.has_value());
        p.command.in_flight = false;
    });
}

TEST_F(PanelInvocation, PastingTheSelectionPastesEachInTurn) {
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        paste_selected_panel_items(p, {"a", "b"}, w, cx);
        EXPECT_TRUE(p.command.in_flight);
        // Nothing happens for an empty selection, not even a notice.
        p.notice = "kept";
        paste_selected_panel_items(p, {}, w, cx);
        EXPECT_EQ(p.notice, std::optional<std::string>("kept"));
    });
    settle();
    EXPECT_EQ(clipboard_text(), "beta");
    EXPECT_EQ(view().notice, std::optional<std::string>("kept"));
}

TEST_F(PanelInvocation, EnterRunsTheCursorItemOnlyWhenItIsVisible) {
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        p.page.visible_items = {row("a"), row("b")};
        p.selection.cursor = 2;
        activate_cursor_item(p, std::nullopt, w, cx);
        EXPECT_FALSE(p.command.in_flight);
        p.selection.cursor.reset();
        activate_cursor_item(p, std::nullopt, w, cx);
        EXPECT_FALSE(p.command.in_flight);
        p.selection.cursor = 1;
        activate_cursor_item(p, std::nullopt, w, cx);
        EXPECT_TRUE(p.command.in_flight);
    });
    settle();
    EXPECT_EQ(clipboard_text(), "beta");
}

TEST_F(PanelInvocation, RemovingAFolderWithContentsAsksFirstAndPlainItemsGoAtOnce) {
    hold_tree();
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        remove_panel_items(p, {"a", "F"}, w, cx);
        ASSERT_TRUE(p.command.dialog.has_value());
        EXPECT_EQ(*p.command.dialog, (PanelDialog{PanelDialog::RemoveFolders{{"a", "F"}, 1}}));
        EXPECT_FALSE(p.command.in_flight);
    });
    EXPECT_TRUE(stored("a"));
    EXPECT_TRUE(overlay_open());

    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        p.command.dialog.reset();
        remove_panel_items(p, {"a"}, w, cx);
        EXPECT_TRUE(p.command.in_flight);
    });
    settle();
    EXPECT_FALSE(stored("a"));
    EXPECT_EQ(calls_->reloads, 1);
}

TEST_F(PanelInvocation, WithoutTheDescendantCountNothingIsRemoved) {
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        remove_panel_items(p, {"F"}, w, cx);
        EXPECT_FALSE(p.command.in_flight);
        EXPECT_FALSE(p.command.dialog.has_value());
        EXPECT_EQ(p.notice, std::optional<std::string>(kPanelStepUnavailableText));
    });
    settle();
    EXPECT_TRUE(stored("F"));
    EXPECT_TRUE(stored("f1"));
}

}  // namespace
}  // namespace qm::test
