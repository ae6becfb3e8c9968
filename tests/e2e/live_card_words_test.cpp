// The copy card's words in the real program on a private X server, at 96 and 144 dpi and in both
// languages: an address copied in the terminal is named a link on its card, a plain text a text.
// The card's line is read from the report's "copyToastControls" (each element with what it
// draws); screenshots are kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

class LiveCardWords : public LiveWindow, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(GetParam()));
    }

    // The item lines of the cards shown, newest last as the report lists them.
    static std::vector<std::string> item_lines(const Json& report) {
        std::vector<std::string> lines;
        const auto controls = report.find("copyToastControls");
        if (controls == report.end() || !controls->is_object())
            return lines;
        for (const auto& [name, control] : controls->items()) {
            if (name.starts_with("toast-item-line"))
                lines.push_back(control.value("text", ""));
        }
        return lines;
    }
    static bool shows_line_starting(const Json& report, const std::string& start) {
        for (const std::string& line : item_lines(report)) {
            if (line.starts_with(start))
                return true;
        }
        return false;
    }
};

TEST_P(LiveCardWords, ACopiedAddressIsNamedALinkAndAPlainTextAText) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    struct Case {
        std::string language;
        std::string link;
        std::string text;
    };
    const std::vector<Case> cases = {{"en", "Link", "Text"}, {"zh-CN", "链接", "文本"}};
    int copy = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + " at " + std::to_string(GetParam()) + " dpi");
        host_->ok("clip.config.update", {{"uiLanguage", c.language}});
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) { return r.value("language", "") == c.language; }, &last));

        const std::string address = "https://example.org/page/" + std::to_string(++copy);
        copy_text(address);
        ASSERT_TRUE(wait_for_first_item(address));
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) { return shows_line_starting(r, c.link + " · "); }, &last))
            << dump_json_compact(Json(item_lines(last)));
        screenshot("card-link-" + c.language);

        const std::string words = "plain words " + std::to_string(++copy);
        copy_text(words);
        ASSERT_TRUE(wait_for_first_item(words));
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) { return shows_line_starting(r, c.text + " · "); }, &last))
            << dump_json_compact(Json(item_lines(last)));
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, LiveCardWords, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& dpi) {
                             return "At" + std::to_string(dpi.param) + "Dpi";
                         });

}  // namespace
}  // namespace qm::test
