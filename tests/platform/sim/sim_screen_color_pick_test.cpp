// The scripted screen colour picker the form tests rely on: answers in order, a held pick that
// ends when abandoned, and a held pick that answers late when told to ignore the check.
#include "platform/sim/sim_screen_color_pick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::platform {
namespace {

TEST(SimScreenColorPicker, AnswersInOrderThenCancels) {
    SimScreenColorPicker picker;
    picker.queue_answer(std::optional<Rgb8>(Rgb8{1, 2, 3}));
    picker.queue_answer(std::unexpected(std::string("broken")));
    const auto first = picker.pick(7, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Rgb8{1, 2, 3}));
    const auto second = picker.pick(8, [] { return true; });
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "broken");
    const auto third = picker.pick(9, {});
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, std::nullopt);
    EXPECT_EQ(picker.owners(), (std::vector<WindowId>{7, 8, 9}));
}

TEST(SimScreenColorPicker, HeldPickEndsWithNothingOnceAbandoned) {
    SimScreenColorPicker picker;
    picker.hold_picks(true);
    picker.queue_answer(std::optional<Rgb8>(Rgb8{9, 9, 9}));
    std::atomic<bool> wanted = true;
    std::optional<ScreenColorPickResult> answer;
    std::thread worker([&] { answer = picker.pick(1, [&] { return wanted.load(); }); });
    ASSERT_TRUE(picker.wait_for_picks(1));
    wanted = false;
    ASSERT_TRUE(picker.wait_for_answers(1));
    worker.join();
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, std::nullopt);
    EXPECT_EQ(picker.last_still_current(), false);
    // The queued colour is still there for the next pick.
    picker.hold_picks(false);
    EXPECT_EQ(*picker.pick(2, {}), (Rgb8{9, 9, 9}));
}

TEST(SimScreenColorPicker, HeldPickCanAnswerAfterItWasAbandoned) {
    SimScreenColorPicker picker;
    picker.hold_picks(true, /*end_when_abandoned=*/false);
    picker.queue_answer(std::optional<Rgb8>(Rgb8{4, 5, 6}));
    std::atomic<bool> wanted = true;
    std::optional<ScreenColorPickResult> answer;
    std::thread worker([&] { answer = picker.pick(1, [&] { return wanted.load(); }); });
    ASSERT_TRUE(picker.wait_for_picks(1));
    wanted = false;
    picker.release();
    worker.join();
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, (Rgb8{4, 5, 6}));
    EXPECT_EQ(picker.last_still_current(), false);
}

// Every failure a user can meet has an English form without Chinese in it; a display server's
// error text after a failure's prefix stays as it is, and other texts pass through.
TEST(ScreenPickErrorEnglish, EveryFailureHasAnEnglishFormWithoutChinese) {
    const std::vector<std::string> failures = {
        kScreenPickBadBounds,
        kScreenPickNoScreen,
        kScreenPickNoBuffer,
        kScreenPickNoMemory,
        kScreenPickCaptureFailed,
        kScreenPickNoMagnifier,
        kScreenPickNoFocus,
        kScreenPickNoWindow,
        kScreenPickUnavailable,
        std::string(kScreenPickWindowFailed) + "BadMatch",
        std::string(kScreenPickShowFailed) + "BadWindow",
    };
    for (const std::string& failure : failures) {
        SCOPED_TRACE(failure);
        const std::string english = screen_pick_error_english(failure);
        EXPECT_NE(english, failure);
        EXPECT_TRUE(std::ranges::all_of(english, [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << english;
    }
    EXPECT_EQ(screen_pick_error_english(std::string(kScreenPickWindowFailed) + "BadMatch"),
              "Cannot create the screen color picker window: BadMatch");
    EXPECT_EQ(screen_pick_error_english("broken"), "broken");
}

}  // namespace
}  // namespace qm::platform
