// The question box on a real X server (run under scripts/with-xvfb): a worker thread asks as
// the data-location change asks and waits; the test thread runs the UI; xdotool answers as the
// user. Nothing sleeps: every wait is a bounded loop of UI event processing.
#include <QGuiApplication>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ui/text_prompt/question_box_window.h"
#include "uikit/app.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

// Returns what the command wrote to standard output, or an empty string if the pipe can't be
// opened. pclose waits for the command to exit, so xdotool has finished before the caller goes on.
std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    return out;
}

class QuestionBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
    }

    // Handles UI events on the calling thread while it waits, so it must be called on the thread
    // that owns app_. The limit is ten seconds.
    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(10));
    }

    // The X11 id of the shown, active question box and the centre of one of its elements.
    struct Shown {
        std::uint32_t id = 0;
        std::optional<uikit::Bounds> element;
    };
    // Element ids are matched by their ending, so "yes" finds any id that ends in "yes", and the
    // last match in a window wins. With no active question box the result keeps id 0 and no
    // element.
    Shown shown(std::string_view element) {
        Shown found;
        for (const auto& handle : app_.windows()) {
            (void)handle.update(app_, [&](uikit::Window& window, uikit::App&) {
                bool is_box = false;
                std::optional<uikit::Bounds> bounds;
                for (const auto& inspected : window.inspect()) {
                    is_box = is_box || inspected.id.ends_with("question-box");
                    if (inspected.id.ends_with(element))
                        bounds = inspected.bounds;
                }
                // xdotool's keys go to the focused window, so a box that is drawn but not yet
                // active doesn't count as shown.
                if (is_box && window.is_window_active()) {
                    found.id = window.native().x11_window_id().value_or(0);
                    found.element = bounds;
                }
            });
        }
        return found;
    }

    // boxes_ takes its poster from app_, so app_ must be declared first. It also records the
    // thread that builds the fixture, which is the one that runs the UI.
    uikit::App app_;
    UikitMessageBoxes boxes_{app_.poster(), std::this_thread::get_id()};
};

struct AnswerCase {
    const char* name;
    // "click:<element>" clicks the element's centre; anything else is xdotool's arguments.
    const char* action;
    DialogAnswer expected;
};

// QuestionBoxTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class QuestionBoxAnswers : public QuestionBoxTest,
                           public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuestionBoxAnswers, TheAskingThreadGetsTheUsersAnswer) {
    const AnswerCase& c = GetParam();
    std::atomic<bool> done = false;
    DialogAnswer answer = DialogAnswer::NotAnswered;
    const QuestionBox box{0, "StowLark", "数据文件夹已修改。\n\n是否保存并立即重启？"};
    std::thread asking([&] {
        answer = boxes_.ask_yes_no(box);
        // Set before the empty task is posted: the task wakes the UI loop, which then checks done
        // again. In the other order the loop could wake, still see false and go back to waiting.
        done = true;
        (void)app_.poster().post([](uikit::App&) {});
    });
    const std::string action = c.action;
    // "click:yes" gives "yes"; a key action has no element of its own, so it waits for the box
    // itself.
    const std::string element = action.starts_with("click:") ? action.substr(6) : "question-box";
    ASSERT_TRUE(wait_until([&] { return shown(element).element.has_value(); }))
        << "the question box never showed";
    const Shown box_shown = shown(element);
    if (action.starts_with("click:")) {
        // An element at x 100 with width 60 is clicked at x 130, relative to the box's window.
        const uikit::Bounds b = *box_shown.element;
        run_command("xdotool mousemove --window " + std::to_string(box_shown.id) + " " +
                    std::to_string(int(b.origin.x + b.size.width / 2)) + " " +
                    std::to_string(int(b.origin.y + b.size.height / 2)) + " click 1");
    } else {
        run_command("xdotool " + action);
    }
    EXPECT_TRUE(wait_until([&] { return done.load(); })) << "the question was never answered";
    // answer is a plain variable written by the worker, so it is read only after the join.
    asking.join();
    EXPECT_EQ(answer, c.expected);
    EXPECT_FALSE(shown("question-box").element.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QuestionBoxAnswers,
    ::testing::Values(AnswerCase{"YesButton", "click:yes", DialogAnswer::Yes},
                      AnswerCase{"NoButton", "click:no", DialogAnswer::No},
                      AnswerCase{"EnterIsYes", "key Return", DialogAnswer::Yes},
                      AnswerCase{"EscapeIsNo", "key Escape", DialogAnswer::No},
                      AnswerCase{"CloseBoxIsNoAnswer", "key alt+F4", DialogAnswer::NotAnswered}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Waiting here would block the thread that has to draw the box, so the call returns at once and
// opens nothing.
TEST_F(QuestionBoxTest, AskedOnTheUiThreadItselfItIsNotAnswered) {
    EXPECT_EQ(boxes_.ask_yes_no(QuestionBox{0, "StowLark", "?"}), DialogAnswer::NotAnswered);
    EXPECT_FALSE(shown("question-box").element.has_value());
}

TEST(MessageBoxesSlotTest, AnswersThroughWhatIsInstalledOnly) {
    // Its Yes differs from the empty slot's NotAnswered, which shows who gave each answer.
    struct Always final : MessageBoxes {
        DialogAnswer ask_yes_no(const QuestionBox&) override { return DialogAnswer::Yes; }
    };
    MessageBoxesSlot slot;
    EXPECT_EQ(slot.ask_yes_no({}), DialogAnswer::NotAnswered);
    slot.install(std::make_shared<Always>());
    EXPECT_EQ(slot.ask_yes_no({}), DialogAnswer::Yes);
    slot.install(nullptr);
    EXPECT_EQ(slot.ask_yes_no({}), DialogAnswer::NotAnswered);
}

}  // namespace
}  // namespace qm
