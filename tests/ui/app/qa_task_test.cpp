/*
 * Checks the periodic QA pass, which writes a small JSON snapshot and says whether the process
 * should exit, and the watcher that follows the UI language setting. Time is passed in as a value,
 * so a pass can be tried at half a second or at five hours without waiting. The pass returns true
 * when it is time to exit, whether or not the report could be written. The watcher reads its
 * setting from a host and the desktop's language from a simulated platform, stores both results
 * for the process and returns true when the language in effect has changed.
 */
#include "ui/app/qa_task.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/app/app_test_support.h"
#include "ui/app/command_line.h"

namespace qm {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Differs from the clock's epoch, so a start time left at its default value would not compare
// equal to it.
const TimePoint kStart = TimePoint() + std::chrono::hours(1);

using app_test::read_stream;

TEST(QaTask, SnapshotOfAWindowlessProcessIsAnErrorReportWithTheElapsedTime) {
    // 1234500 microseconds are 1234.5 ms; the half must survive, so the elapsed time cannot be cut
    // to whole milliseconds.
    const Json report = qa_report_snapshot(kStart, kStart + std::chrono::microseconds(1234500));
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report.size(), 2U);
    EXPECT_EQ(report.begin().key(), "error");
    EXPECT_EQ(report["error"], std::string(kNoHistoryWindowText));
    ASSERT_TRUE(report["elapsedMs"].is_number_float());
    EXPECT_DOUBLE_EQ(report["elapsedMs"].get<double>(), 1234.5);
    // One nanosecond is a millionth of a millisecond, the smallest step tried here.
    EXPECT_DOUBLE_EQ(elapsed_ms(kStart, kStart + std::chrono::nanoseconds(1)), 0.000001);
}

TEST(QaTask, RunsOnlyWhenAskedAndTakesItsSettingsFromTheCommandLine) {
    CommandLineOptions options;
    EXPECT_FALSE(wants_qa_task(options));
    options.report_path = "reports/qa.json";
    EXPECT_TRUE(wants_qa_task(options));
    // Clears the path again so that the exit time is tested by itself: either option is enough to
    // ask for the task.
    options.report_path.reset();
    options.exit_after_ms = 250;
    EXPECT_TRUE(wants_qa_task(options));
    options.report_path = "reports/qa.json";

    const QaTaskSettings settings = qa_task_settings(options, kStart);
    EXPECT_EQ(settings.exit_after_ms, 250U);
    EXPECT_EQ(settings.report_path, std::filesystem::path("reports/qa.json"));
    EXPECT_EQ(settings.start, kStart);
}

TEST(QaTask, WritesTheReportIntoNewFoldersAndNeverExitsWithoutAnExitTime) {
    test::TempFolder folder;
    QaTaskSettings settings;
    settings.report_path = folder / "deep" / "er" / "qa.json";
    settings.start = kStart;
    std::FILE* errors = std::tmpfile();

    // False means keep running. Without an exit time this holds for a pass after five hours as
    // well.
    EXPECT_FALSE(run_qa_pass(settings, kStart + milliseconds(500), errors));
    const auto first = parse_json_strict(test::read_test_file(*settings.report_path));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)["elapsedMs"], 500.0);
    EXPECT_EQ((*first)["error"], std::string(kNoHistoryWindowText));

    // Each pass rewrites the file with the newer snapshot.
    EXPECT_FALSE(run_qa_pass(settings, kStart + std::chrono::hours(5), errors));
    const auto later = parse_json_strict(test::read_test_file(*settings.report_path));
    ASSERT_TRUE(later.has_value());
    // Five hours are 18000000 ms, counted from the start and not from the previous pass.
    EXPECT_EQ((*later)["elapsedMs"], 5.0 * 3600 * 1000);
    EXPECT_EQ(read_stream(errors), "");
    std::fclose(errors);
}

TEST(QaTask, ExitsOnceTheExitTimeHasPassedWithoutWritingAFile) {
    test::TempFolder folder;
    QaTaskSettings settings;
    settings.exit_after_ms = 1000;
    settings.start = kStart;
    // The limit counts from settings.start and is inclusive: 999 ms is too early, 1000 ms is
    // enough, and a pass that comes late at 1500 ms still asks to exit.
    EXPECT_FALSE(run_qa_pass(settings, kStart + milliseconds(500)));
    EXPECT_FALSE(run_qa_pass(settings, kStart + milliseconds(999)));
    EXPECT_TRUE(run_qa_pass(settings, kStart + milliseconds(1000)));
    EXPECT_TRUE(run_qa_pass(settings, kStart + milliseconds(1500)));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(QaTask, AReportThatCannotBeWrittenIsPrintedAndTheExitStillHappens) {
    test::TempFolder folder;
    QaTaskSettings settings;
    settings.report_path = folder / "qa.json";
    // A folder cannot be replaced by the report file, so the write fails in both passes below.
    std::filesystem::create_directories(*settings.report_path);  // a folder of that name
    settings.exit_after_ms = 250;
    settings.start = kStart;
    std::FILE* errors = std::tmpfile();

    // 100 ms is before the limit of 250, so the failure is reported and the process goes on; at
    // 600 ms the same failure does not hold up the exit.
    EXPECT_FALSE(run_qa_pass(settings, kStart + milliseconds(100), errors));
    EXPECT_TRUE(run_qa_pass(settings, kStart + milliseconds(600), errors));
    const std::string printed = read_stream(errors);
    std::fclose(errors);
    const std::string line = "QA report failed: Is a directory (os error 21)\n";
    // One line per failed pass: the first failure does not silence the second.
    EXPECT_EQ(printed, line + line);
    // the failed writes left no temporary file behind
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
    }
    // The one entry is the folder that blocks the report path.
    EXPECT_EQ(entries, 1U);
}

// A host whose language setting the test changes, on a desktop whose language it sets; the
// process-wide language values are put back afterwards.
class UiLanguageWatcherTest : public ::testing::Test {
protected:
    UiLanguageWatcherTest() {
        host_ = assemble_host_core(HostState{}, 0);
        // Replaces the platform with the simulated desktop's, so that the system language is the
        // one a test sets there.
        host_.platform = desktop_.platform();
    }

    void set_setting(std::string_view text) {
        // The lock lasts for this statement, so it is free again when run_pass reads the setting.
        host_.state->lock()->global_config.app.ui_language = std::string(text);
    }

    // Members are destroyed in reverse order: the language values are put back first, and the
    // desktop outlives the host that uses its platform.
    platform::SimDesktop desktop_;
    HostCore host_;
    app_test::ScopedProcessLanguage language_;
};

TEST_F(UiLanguageWatcherTest, ReportsOnlyChangesOfTheLanguageInEffect) {
    // The argument is the language already in effect, so a first pass that finds English reports
    // nothing.
    UiLanguageWatcher watcher(UiLanguageCode::English);
    set_setting("english");
    EXPECT_FALSE(watcher.run_pass(host_));
    EXPECT_EQ(process_ui_language(), UiLanguageCode::English);
    EXPECT_EQ(process_resolved_ui_language(), UiLanguageCode::English);

    set_setting("zh-CN");
    EXPECT_TRUE(watcher.run_pass(host_));
    EXPECT_EQ(watcher.language_in_effect(), UiLanguageCode::Chinese);
    EXPECT_EQ(process_ui_language(), UiLanguageCode::Chinese);
    EXPECT_EQ(process_resolved_ui_language(), UiLanguageCode::Chinese);
    // The same setting a second time is no change.
    EXPECT_FALSE(watcher.run_pass(host_));

    // Automatic on a Chinese desktop keeps Chinese in effect: nothing to redraw.
    desktop_.set_ui_language("zh-CN");
    set_setting("system");
    EXPECT_FALSE(watcher.run_pass(host_));
    // The two process values part here: one keeps the choice (automatic), the other the language
    // it leads to.
    EXPECT_EQ(process_ui_language(), UiLanguageCode::System);
    EXPECT_EQ(process_resolved_ui_language(), UiLanguageCode::Chinese);

    set_setting("english");
    EXPECT_TRUE(watcher.run_pass(host_));
    EXPECT_EQ(watcher.language_in_effect(), UiLanguageCode::English);

    // An unknown text counts as automatic; the desktop now says English.
    desktop_.set_ui_language("en-US");
    set_setting("klingon");
    EXPECT_FALSE(watcher.run_pass(host_));
    EXPECT_EQ(process_ui_language(), UiLanguageCode::System);
    // The setting stays as it is; a change of the desktop's language alone is enough for the next
    // pass to report one. zh-TW counts as Chinese, like zh-CN.
    desktop_.set_ui_language("zh-TW");
    EXPECT_TRUE(watcher.run_pass(host_));
    EXPECT_EQ(watcher.language_in_effect(), UiLanguageCode::Chinese);
}

TEST_F(UiLanguageWatcherTest, StoresTheSettingAndItsResolution) {
    desktop_.set_ui_language("zh-Hans-CN");
    // The return value is the resolved language, not the setting that was passed in.
    EXPECT_EQ(store_process_ui_language(UiLanguageCode::System, host_.platform->system.get()),
              UiLanguageCode::Chinese);
    EXPECT_EQ(process_ui_language(), UiLanguageCode::System);
    EXPECT_EQ(process_resolved_ui_language(), UiLanguageCode::Chinese);
    // With no system to ask, automatic falls back to English, while an explicit choice needs no
    // system.
    EXPECT_EQ(resolve_ui_language(UiLanguageCode::System, nullptr), UiLanguageCode::English);
    EXPECT_EQ(resolve_ui_language(UiLanguageCode::Chinese, nullptr), UiLanguageCode::Chinese);
    // An explicit choice also wins over the desktop, which is set to Chinese here.
    EXPECT_EQ(resolve_ui_language(UiLanguageCode::English, host_.platform->system.get()),
              UiLanguageCode::English);
}

}  // namespace
}  // namespace qm
