#pragma once
// The history window's report task: with --report or --exit-after-ms, every 500 ms it asks the
// window for its state report (or, once the window cannot be reached, the error document
// {"error": text}), appends "elapsedMs", rewrites the report file when one was given ("QA report
// failed: " + the error on standard error otherwise, and it goes on), and quits the application
// at the first step at which the exit time has passed. It runs on the UI thread between events.

#include <chrono>
#include <cstdio>
#include <functional>

#include "core/util/json.h"
#include "ui/app/qa_task.h"
#include "uikit/app.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// What the task is started with. `document` gives the report of one step; `clock` and `quit`
// stand for the steady clock and App::quit unless set (tests step time and watch the quit).
struct WindowReportTaskSettings {
    QaTaskSettings qa;
    std::chrono::milliseconds interval = kQaTaskInterval;
    std::function<Json(uikit::App&)> document;
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::function<void(uikit::App&)> quit;
    std::FILE* errors = stderr;
};

// The report of the history window: build_window_state_report inside an update of its root
// view, or {"error": the framework's text} when the window cannot be updated any more.
Json history_window_report(const uikit::WindowHandle<ClipboardPreview>& window, uikit::App& app);

// The settings for the history window `window` from the command line's QA settings.
WindowReportTaskSettings window_report_task_settings(QaTaskSettings qa,
                                                     uikit::WindowHandle<ClipboardPreview> window);

// Starts the task on the App's UI-thread executor; dropping the returned task stops it. It ends
// after it quit the application.
uikit::Task<> spawn_window_report_task(uikit::App& app, WindowReportTaskSettings settings);

}  // namespace qm
