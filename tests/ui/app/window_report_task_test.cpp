#include "ui/app/window_report_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "assets/embedded_assets.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/app/app_test_support.h"
#include "ui/app/command_line.h"
#include "ui/history/clipboard_preview.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/preview_fixture.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

const TimePoint kReportStart = TimePoint() + std::chrono::hours(2);

using app_test::read_stream;

// A report task whose clock moves 500 ms per step and whose quit is only counted; the steps
// themselves wait 1 ms so the test needs no real half seconds.
struct SteppedTask {
    std::shared_ptr<int> steps = std::make_shared<int>(0);
    std::shared_ptr<int> quits = std::make_shared<int>(0);
    std::FILE* errors = std::tmpfile();

    WindowReportTaskSettings settings(std::optional<std::filesystem::path> report,
                                      std::optional<std::uint64_t> exit_after_ms) const {
        WindowReportTaskSettings task;
        task.qa.report_path = std::move(report);
        task.qa.exit_after_ms = exit_after_ms;
        task.qa.start = kReportStart;
        task.interval = 1ms;
        task.errors = errors;
        task.document = [steps = steps](uikit::App&) {
            Json document = Json::object();
            document["mode"] = "fixture";
            document["step"] = *steps;
            return document;
        };
        task.clock = [steps = steps] {
            ++*steps;
            return kReportStart + std::chrono::milliseconds(500 * *steps);
        };
        task.quit = [quits = quits](uikit::App&) { ++*quits; };
        return task;
    }
};

TEST(WindowReportTask, WritesEachStepAndQuitsAtTheFirstStepPastTheExitTime) {
    uikit::App app;
    test::TempFolder folder;
    const auto report = folder / "qa" / "report.json";
    SteppedTask stepped;
    auto task = spawn_window_report_task(app, stepped.settings(report, 1200));

    ASSERT_TRUE(app.foreground().run_until([&] { return *stepped.quits > 0; }));
    // 500 and 1000 ms went on; 1500 ms is the first step at least 1200 ms after the start.
    EXPECT_EQ(*stepped.steps, 3);
    EXPECT_EQ(*stepped.quits, 1);
    const auto written = parse_json_strict(test::read_test_file(report));
    ASSERT_TRUE(written.has_value());
    // The window's document with the run time appended as its last member.
    EXPECT_EQ(written->dump(), R"({"mode":"fixture","step":2,"elapsedMs":1500.0})");
    EXPECT_EQ(read_stream(stepped.errors), "");

    // The task ended: no further steps.
    EXPECT_TRUE(app.foreground().run_until_idle());
    EXPECT_EQ(*stepped.steps, 3);
}

TEST(WindowReportTask, AFailedWritePrintsOneLinePerStepAndTheDeadlineStillHolds) {
    uikit::App app;
    test::TempFolder folder;
    test::write_test_file(folder / "blocked", "a file where the folder should be");
    SteppedTask stepped;
    auto task = spawn_window_report_task(app, stepped.settings(folder / "blocked" / "r.json", 900));

    ASSERT_TRUE(app.foreground().run_until([&] { return *stepped.quits > 0; }));
    EXPECT_EQ(*stepped.steps, 2);
    const std::string errors = read_stream(stepped.errors);
    ASSERT_EQ(errors.rfind("QA report failed: ", 0), 0U) << errors;
    const auto second = errors.find("\nQA report failed: ");
    ASSERT_NE(second, std::string::npos) << errors;
    EXPECT_EQ(errors.back(), '\n');
    EXPECT_EQ(errors.find('\n', second + 1), errors.size() - 1);  // exactly two lines
}

TEST(WindowReportTask, WithoutAnExitTimeItNeverQuits) {
    uikit::App app;
    test::TempFolder folder;
    SteppedTask stepped;
    auto task = spawn_window_report_task(app, stepped.settings(folder / "r.json", std::nullopt));
    ASSERT_TRUE(app.foreground().run_until([&] { return *stepped.steps >= 5; }));
    EXPECT_EQ(*stepped.quits, 0);
    task = uikit::Task<>();  // dropping the task stops it
}

TEST(WindowReportTask, AClosedHistoryWindowGivesTheErrorDocument) {
    uikit::App app;
    ClipboardPreviewOptions options;
    options.tokens = load_design_tokens(assets::design_tokens_document()).value();
    options.fixture = std::make_shared<const FixtureSource>(
        load_preview_fixture(assets::preview_fixture_document()).value());
    uikit::WindowOptions window_options;
    window_options.show = false;
    auto opened = app.open_window<ClipboardPreview>(
        window_options, [&](uikit::Window& window, uikit::App& owner) {
            return owner.make<ClipboardPreview>([&](uikit::Context<ClipboardPreview>& cx) {
                return ClipboardPreview(options, window, cx);
            });
        });
    ASSERT_TRUE(opened.has_value()) << opened.error();

    const Json open_report = history_window_report(*opened, app);
    ASSERT_TRUE(open_report.is_object());
    EXPECT_TRUE(!open_report.contains("error") || open_report["error"].is_null());

    app.window_registry().remove(opened->window_id());
    const Json closed = history_window_report(*opened, app);
    EXPECT_EQ(closed.dump(), R"({"error":"window not found"})");
}

}  // namespace
}  // namespace qm
