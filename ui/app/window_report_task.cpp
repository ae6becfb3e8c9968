/*
 * Runs a timed loop as a coroutine: each round waits, builds a document, reads the clock and gives
 * both to run_qa_pass, whose true result quits the application and ends the loop. The settings
 * builder ties the document to the history window.
 */
#include "ui/app/window_report_task.h"

#include <utility>

#include "ui/history/clipboard_preview.h"
#include "ui/history/window_state_report.h"

namespace qm {

namespace {

// The settings are taken by value so that they live in the coroutine's frame across each wait. The
// context is only referenced and has to outlive the task.
uikit::Task<> run_window_report_task(WindowReportTaskSettings settings, uikit::AsyncApp& cx) {
    for (;;) {
        co_await cx.app().foreground().timer(settings.interval);
        uikit::App& app = cx.app();
        Json document = settings.document ? settings.document(app) : Json::object();
        const auto now = settings.clock ? settings.clock() : std::chrono::steady_clock::now();
        if (run_qa_pass(settings.qa, std::move(document), now, settings.errors)) {
            if (settings.quit) {
                settings.quit(app);
            } else {
                app.quit();
            }
            co_return;
        }
    }
}

}  // namespace

Json history_window_report(const uikit::WindowHandle<ClipboardPreview>& window, uikit::App& app) {
    auto report = window.update(
        app, [](ClipboardPreview& view, uikit::Window& w, uikit::Context<ClipboardPreview>& cx) {
            return build_window_state_report(view, w, cx.app());
        });
    // An unreachable window yields a document like any other, so the loop goes on and can still
    // reach its exit time.
    if (!report) {
        Json error = Json::object();
        error["error"] = report.error();
        return error;
    }
    return std::move(*report);
}

WindowReportTaskSettings window_report_task_settings(QaTaskSettings qa,
                                                     uikit::WindowHandle<ClipboardPreview> window) {
    WindowReportTaskSettings settings;
    settings.qa = std::move(qa);
    settings.document = [window](uikit::App& app) { return history_window_report(window, app); };
    return settings;
}

uikit::Task<> spawn_window_report_task(uikit::App& app, WindowReportTaskSettings settings) {
    // The lambda is mutable so that the captured settings can be moved out, which leaves them fit
    // for one call only.
    return app.spawn([settings = std::move(settings)](uikit::AsyncApp& cx) mutable {
        return run_window_report_task(std::move(settings), cx);
    });
}

}  // namespace qm
