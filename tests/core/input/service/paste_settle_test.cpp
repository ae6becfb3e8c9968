// The history window after a paste (folded, hidden, or left alone), the failure texts of a
// paste, and where input jobs run.
#include "core/input/service/paste_settle.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>


#include "core/host/host_core.h"
#include "core/input/input_runner.h"
#include "core/input/simulated/simulated_input.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

struct SettleCase {
    const char* name;
    const char* dismiss_behavior;
    bool pinned;
    bool visible;
    bool collapsed;
    // What the window layer is asked: the fold request, a hide, or nothing.
    bool expect_fold_request;
    bool expect_hide;
};

class SettleWindowAfterPaste : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleWindowAfterPaste, FollowsTheDismissBehaviour) {
    const SettleCase& c = GetParam();
    test::InputTestHost t;
    std::vector<std::uint8_t> pushed;
    int hides = 0;
    t.fakes.surfaces->on_push_surface_request = [&](HostState&, std::uint8_t kind, Json, bool) {
        pushed.push_back(kind);
    };
    t.fakes.surfaces->on_hide_history_window = [&](HostState& state) {
        ++hides;
        state.input_routing.history_window_visible = false;
    };
    {
        auto state = t.host.state->lock();
        state->clip_config.dismiss_behavior = c.dismiss_behavior;
        state->input_routing.clipboard_pinned = c.pinned;
        state->input_routing.history_window_visible = c.visible;
        state->input_routing.clipboard_collapsed = c.collapsed;
    }

    settle_window_after_paste(t.host);

    EXPECT_EQ(pushed,
              c.expect_fold_request ? std::vector<std::uint8_t>{2} : std::vector<std::uint8_t>{});
    EXPECT_EQ(hides, c.expect_hide ? 1 : 0);
    if (c.expect_fold_request) {
        EXPECT_TRUE(t.host.state->lock()->input_routing.clipboard_collapsed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Behaviours, SettleWindowAfterPaste,
    ::testing::Values(
        SettleCase{"FoldQueuesTheFoldRequest", "fold", false, true, false, true, false},
        SettleCase{"FoldOfAFoldedWindowAsksNothing", "Fold", false, true, true, false, false},
        SettleCase{"HideInAnyCaseHides", "HIDE", false, true, false, false, true},
        // Whether the window sits at an edge is not known, so the tuck hides it.
        SettleCase{"EdgeHideHides", "EdgeHide", false, true, false, false, true},
        SettleCase{"UnknownBehaviourTucksAndSoHides", "slide", false, true, false, false, true},
        SettleCase{"PinnedWindowStays", "hide", true, true, false, false, false},
        SettleCase{"HiddenWindowStays", "fold", false, false, false, false, false}),
    [](const ::testing::TestParamInfo<SettleCase>& param) {
        return std::string(param.param.name);
    });

// The texts follow the UI language; a session's end passes unchanged in either language, also
// one made before the language changed.
TEST(PasteFailureTexts, NameTheCauseUnlessTheSessionEnded) {
    struct Case {
        UiLanguageCode language;
        std::string paste;
        std::string enter;
    };
    const std::vector<Case> cases = {
        {UiLanguageCode::Chinese, "粘贴失败：OpenClipboard failed",
         "粘贴已完成，但追加回车失败：SendInput incomplete (1/2 events)"},
        {UiLanguageCode::English, "Paste failed: OpenClipboard failed",
         "Pasted, but the Enter after it failed: SendInput incomplete (1/2 events)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paste);
        const test::ScopedProcessLanguage language(c.language);
        EXPECT_EQ(describe_paste_failure("OpenClipboard failed"), c.paste);
        EXPECT_EQ(describe_enter_failure("SendInput incomplete (1/2 events)"), c.enter);
        for (const UiTextPair& pair : {kQuickPasteSessionEndedText, kQuickPasteInputEndedText}) {
            for (const std::string_view ended : {pair.zh, pair.en}) {
                EXPECT_EQ(describe_paste_failure(ended), ended);
                EXPECT_EQ(describe_enter_failure(ended), ended);
            }
        }
    }
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    EXPECT_EQ(std::string_view(kModifiersStillHeldText),
              "A modifier key is still held, so the paste stopped; release it and try again.");
    EXPECT_EQ(std::string_view(kSequentialPasteEndedText), "The sequential paste has ended.");
}

TEST(InputRunner, JobsRunHereWithoutAnInputThread) {
    std::optional<std::thread::id> ran_on;
    auto job = [&]() -> Expected<void, std::string> {
        ran_on = std::this_thread::get_id();
        return std::unexpected(std::string("job failed"));
    };
    auto outcome = CallingThreadInputRunner().run(job);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(outcome, std::unexpected(std::string("job failed")));

    // A runner's thread runs the job and its outcome comes back.
    test::FakeInputRunner runner;
    runner.on_run = [](InputWork work) {
        Expected<void, std::string> result;
        std::thread([&] { result = work(); }).join();
        return result;
    };
    ran_on.reset();
    const InputRunner& input_thread = runner;
    outcome = input_thread.run(job);
    ASSERT_TRUE(ran_on.has_value());
    EXPECT_NE(*ran_on, std::this_thread::get_id());
    EXPECT_EQ(outcome, std::unexpected(std::string("job failed")));
}

}  // namespace
}  // namespace qm
