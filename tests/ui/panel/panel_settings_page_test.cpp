// Opening and leaving the panel's embedded settings page over a scripted form machinery.

#include "ui/panel/panel_settings_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/panel/panel_command_test_host.h"
#include "tests/ui/panel/panel_settings_double.h"
#include "uikit/ui_reply.h"

namespace qm {
namespace {

class PanelSettingsPage : public test::PanelCommandTest {
protected:
    void SetUp() override {
        test::PanelCommandTest::SetUp();
        with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            // The panel and the test share this one object, so refusals set on forms_ later in a
            // test take effect on the page's next request.
            p.settings.machinery = forms_;
        });
    }
    void open() {
        with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            open_panel_settings(p, w, cx);
        });
    }
    void leave() {
        with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            request_panel_settings_leave(p, w, cx);
        });
    }
    // Waits for the leaving flag to drop, which happens on failure as well as on success, then
    // runs the foreground until idle so that follow-up work has also finished.
    void settle_leave() {
        ASSERT_TRUE(app_.foreground().run_until([&] { return !view().settings.leaving; }));
        ASSERT_TRUE(app_.foreground().run_until_idle());
    }

    // The page's answer to the quit (settle_panel_settings_for_exit) once it came: outer none
    // while it has not answered.
    std::optional<std::optional<std::string>> settle_for_exit() {
        // Held in an optional because the receiver is made inside the callback and has to outlive
        // it.
        std::optional<uikit::UiReplyReceiver<std::optional<std::string>>> receiver;
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            receiver = settle_panel_settings_for_exit(p, w, cx);
        });
        // Shared between this function and the task, so the place for the answer stays valid
        // however long the task runs.
        auto heard = std::make_shared<std::optional<std::optional<std::string>>>();
        // The coroutine is a lambda without captures that gets its data as parameters. Parameters
        // are moved into the coroutine's frame, whereas captures would stay in the lambda object,
        // which may be gone when the coroutine resumes.
        app_.spawn([heard, r = std::move(*receiver)](uikit::AsyncApp&) mutable {
                return [](std::shared_ptr<std::optional<std::optional<std::string>>> out,
                          uikit::UiReplyReceiver<std::optional<std::string>> answer)
                           -> uikit::Task<void> {
                    // The received value has two layers: the outer one is empty if no answer
                    // arrived, the inner one if there was no failure text. A missing answer
                    // becomes the text "unanswered", so it can't pass for a successful none.
                    std::optional<std::optional<std::string>> value = co_await answer;
                    *out = value ? std::move(*value) : std::optional<std::string>("unanswered");
                }(heard, std::move(r));
            })
            .detach();
        EXPECT_TRUE(app_.foreground().run_until([&] { return heard->has_value(); }));
        return *heard;
    }

    std::shared_ptr<test::ScriptedSettingsForms> forms_ =
        std::make_shared<test::ScriptedSettingsForms>();
};

TEST_F(PanelSettingsPage, OpensBothFormsAndTellsTheHostAnOverlayIsOpen) {
    open();
    ASSERT_TRUE(view().settings.forms.has_value()) << view().notice.value_or("");
    // The order matters as well as the ids: the panel's form is asked for before the global one.
    EXPECT_EQ(forms_->config_ids, (std::vector<std::string>{"panel", "global"}));
    EXPECT_EQ(view().settings.forms->size(), 2u);
    EXPECT_TRUE(overlay_open());
    // The forms get the panel's appearance.
    for (const auto& form : *view().settings.forms)
        EXPECT_EQ(static_cast<test::PlainSettingsForm&>(*form).appearances, 1);
}

TEST_F(PanelSettingsPage, DoesNotOpenWhileADialogIsOpenOrACommandRuns) {
    const struct {
        const char* what;
        std::function<void(PanelWindow&)> busy;
    } cases[] = {
        {"dialog",
         [](PanelWindow& p) { p.command.dialog = PanelDialog{PanelDialog::AddFolder{}}; }},
        {"command", [](PanelWindow& p) { p.command.in_flight = true; }},
        {"not presenting", [](PanelWindow& p) { p.presentation.presenting = false; }},
    };
    for (const auto& c : cases) {
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            // Making the panel busy, trying to open and undoing the change happen in one update,
            // so each row starts from an idle, presenting panel.
            c.busy(p);
            open_panel_settings(p, w, cx);
            EXPECT_FALSE(p.settings.forms.has_value()) << c.what;
            p.command.dialog.reset();
            p.command.in_flight = false;
            p.presentation.presenting = true;
        });
        // No form was even asked for, so the refusal comes before the machinery is used. The list
        // is not cleared between rows.
        EXPECT_TRUE(forms_->config_ids.empty()) << c.what;
        EXPECT_FALSE(overlay_open()) << c.what;
    }
}

TEST_F(PanelSettingsPage, ARefusedFormKeepsThePageClosedWithTheReason) {
    forms_->form_refusal = "The forms could not be made";
    open();
    EXPECT_FALSE(view().settings.forms.has_value());
    EXPECT_EQ(view().notice, "The forms could not be made");
    EXPECT_FALSE(overlay_open());
}

TEST_F(PanelSettingsPage, AGrantedLeaveClosesThePageOnceTheWritesSettled) {
    open();
    ASSERT_TRUE(view().settings.forms.has_value());
    // Kept from before the leave, to show that closing starts a fresh load.
    const std::uint64_t loads = view().presentation.load_generation;
    leave();
    // The settle has not had its turn yet, so this is the state in between: leaving is set and the
    // forms are still there.
    EXPECT_TRUE(view().settings.leaving);
    EXPECT_TRUE(view().settings.forms.has_value()) << "closed before the writes settled";
    settle_leave();
    EXPECT_EQ(forms_->settles, 1);
    EXPECT_FALSE(view().settings.forms.has_value());
    EXPECT_FALSE(overlay_open());
    // Back on the folder, which is loaded afresh.
    EXPECT_GT(view().presentation.load_generation, loads);
}

TEST_F(PanelSettingsPage, AFailedSettleKeepsThePageWithItsText) {
    forms_->settle_failure = "A write failed";
    open();
    leave();
    // The helper returns because a failed settle also clears the leaving flag. The page then stays
    // open and can be left again.
    settle_leave();
    EXPECT_TRUE(view().settings.forms.has_value());
    EXPECT_EQ(view().notice, "A write failed");
}

TEST_F(PanelSettingsPage, ARefusedLeaveKeepsThePageAndDropsThePendingClose) {
    open();
    forms_->leave_refusal = "Fix the highlighted field";
    // The pending close carries the panel's current generations, so it is not stale. Its
    // disappearance below is therefore due to the refused leave.
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        p.settings.close_after_settings = PanelSettingsState::ClosePending{
            p.presentation.reset_generation, p.presentation.load_generation,
            p.presentation.presentation_generation};
    });
    leave();
    EXPECT_TRUE(view().settings.forms.has_value());
    // Checked without running the foreground: a refusal is dealt with inside the request itself,
    // and no settle is started.
    EXPECT_FALSE(view().settings.leaving);
    EXPECT_FALSE(view().settings.close_after_settings.has_value());
    EXPECT_EQ(view().notice, "Fix the highlighted field");
    EXPECT_TRUE(overlay_open());
}

// The quit asks the page to write what was typed in it: a closed page answers none at once; a
// form that refuses to leave answers its text and keeps the page; otherwise the answer comes
// once the forms' writes settled, a failure shown as the notice as well.
TEST_F(PanelSettingsPage, TheQuitWaitsForThePagesWritesOrHearsItsRefusal) {
    // std::in_place builds an outer value holding an inner none, which means "answered, no
    // failure". A plain std::nullopt would be the outer none, which means no answer.
    EXPECT_EQ(settle_for_exit(), std::optional<std::optional<std::string>>(std::in_place));
    EXPECT_EQ(forms_->leave_requests, 0);

    open();
    forms_->leave_refusal = "Fix the highlighted field";
    EXPECT_EQ(settle_for_exit(), std::optional<std::string>("Fix the highlighted field"));
    // A refused leave must not go on to the writes.
    EXPECT_EQ(forms_->settles, 0);
    EXPECT_TRUE(view().settings.forms.has_value());

    // The page is still open after the refusal, so the next quit works on the same forms without
    // another open().
    forms_->leave_refusal.reset();
    forms_->settle_failure = "A write failed";
    EXPECT_EQ(settle_for_exit(), std::optional<std::string>("A write failed"));
    EXPECT_EQ(forms_->settles, 1);
    EXPECT_EQ(view().notice, "A write failed");

    forms_->settle_failure.reset();
    EXPECT_EQ(settle_for_exit(), std::optional<std::optional<std::string>>(std::in_place));
    // The count runs over the whole test: one failed settle and one good one. That it reached 2
    // also shows that the failure had kept the page open, since a closed page answers without
    // asking the forms.
    EXPECT_EQ(forms_->settles, 2);
}

TEST_F(PanelSettingsPage, TwoQuickBacksStartOneLeave) {
    open();
    leave();
    // The second request comes before the UI thread has had a turn, so the first leave is still
    // unsettled and the second must find it under way.
    leave();
    settle_leave();
    EXPECT_EQ(forms_->leave_requests, 1);
    EXPECT_EQ(forms_->settles, 1);
    EXPECT_FALSE(view().settings.forms.has_value());
}

}  // namespace
}  // namespace qm
