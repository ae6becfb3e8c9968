// The text prompt and the question box speak one language at a time: each opened through its
// opener, in English and in Chinese, reading every text they lay out (the caller's caption,
// question and initial text are the user's); an open prompt redrawn after a switch of the
// language; and the prompt's window title in both languages.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "ui/text_prompt/question_box_window.h"
#include "ui/text_prompt/text_prompt_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

const std::vector<std::string> kPromptContent = {"typed words", "Question caption",
                                                 "Question text"};

class OneLanguagePrompt : public ::testing::TestWithParam<UiLanguageCode> {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
    }
    void TearDown() override {
        for (const auto& handle : app.windows())
            (void)handle.update(app, [](uikit::Window& w, uikit::App&) { w.remove_window(); });
        (void)app.foreground().run_until_idle();
    }
    void draw(const uikit::AnyWindowHandle& handle) {
        (void)handle.update(app, [](uikit::Window& w, uikit::App& a) {
            w.refresh();
            w.draw(a);
        });
    }

    test::ScopedProcessLanguage language{GetParam()};
    uikit::App app;
    test::DrawnTexts drawn;
};

TEST_P(OneLanguagePrompt, ThePromptAndTheQuestionBox) {
    auto prompt = open_text_prompt_window(app, "typed words", std::nullopt, [](auto) {});
    ASSERT_TRUE(prompt.has_value()) << prompt.error();
    draw(*prompt);
    drawn.expect_one_language("text prompt", kPromptContent);

    const QuestionBox box{.caption = "Question caption", .text = "Question text"};
    auto question = open_question_box_window(app, box, [](DialogAnswer) {});
    ASSERT_TRUE(question.has_value()) << question.error();
    draw(*question);
    drawn.expect_one_language("question box", kPromptContent);

    // The settings change switches the language while both are open.
    const UiLanguageCode other =
        GetParam() == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English;
    store_process_ui_language(other, nullptr);
    draw(*prompt);
    drawn.expect_one_language("text prompt after a switch of the language", kPromptContent);
    draw(*question);
    drawn.expect_one_language("question box after a switch of the language", kPromptContent);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OneLanguagePrompt,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& param) {
                             return param.param == UiLanguageCode::English ? "English" : "Chinese";
                         });

TEST(TextPromptTexts, TitleAndButtonsInBothLanguages) {
    {
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(text_prompt_title(), "Enter text");
        EXPECT_EQ(text_prompt_ok_label(), "_Submit");
        EXPECT_EQ(text_prompt_cancel_label(), "_Cancel");
    }
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(text_prompt_title(), "输入文本");
    EXPECT_EQ(text_prompt_ok_label(), "确认(_S)");
    EXPECT_EQ(text_prompt_cancel_label(), "取消(_C)");
}

}  // namespace
}  // namespace qm
