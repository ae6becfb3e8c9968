#pragma once
// Two small periodic steps of the process (the headless main loop, or tasks of the UI thread):
// - the QA task (only with --exit-after-ms or --report): every 500 ms it takes a snapshot (the
//   history window's report; a windowless process has none), stamps it with the time since the
//   process started, rewrites the report file, and says when the timed exit is due;
// - the UI-language watcher (live mode): every second it reads the host's language setting,
//   stores the process-wide language values and says when the language in effect changed.
// The caller owns the clock and the waits; every step takes the current time, so tests need none.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/config/records/ui_preferences.h"
#include "core/util/json.h"

namespace qm {

struct CommandLineOptions;
struct HostCore;

// The wait before each QA pass, and between two passes of the language watcher.
inline constexpr std::chrono::milliseconds kQaTaskInterval{500};
inline constexpr std::chrono::milliseconds kUiLanguageWatchInterval{1000};

// The error text of the QA snapshot in a process that has no history window.
inline constexpr std::string_view kNoHistoryWindowText =
    "The history window does not exist in this process.";

// Milliseconds from `start` to `now`, with the nanoseconds as the fraction.
double elapsed_ms(std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point now);

// The QA report of a process without a history window:
// {"error": kNoHistoryWindowText, "elapsedMs": elapsed_ms(start, now)}.
Json qa_report_snapshot(std::chrono::steady_clock::time_point start,
                        std::chrono::steady_clock::time_point now);

// Sets "elapsedMs" in the report (appended last when it is not there yet): elapsed_ms(start,
// now), null when not finite.
void stamp_elapsed_ms(Json& report, std::chrono::steady_clock::time_point start,
                      std::chrono::steady_clock::time_point now);

// Whether the options ask for the QA task (--exit-after-ms or --report given).
bool wants_qa_task(const CommandLineOptions& options);

// The QA task's state: what the command line asked for and when the process started.
struct QaTaskSettings {
    std::optional<std::uint64_t> exit_after_ms;  // already clamped
    std::optional<std::filesystem::path> report_path;
    std::chrono::steady_clock::time_point start;
};
QaTaskSettings qa_task_settings(const CommandLineOptions& options,
                                std::chrono::steady_clock::time_point start);

// One pass of the QA task at `now`: takes the snapshot, writes it to the report path when one is
// given (printing "QA report failed: " + error and a line break to `errors` on failure), and
// returns whether the exit time has passed (the caller then quits; never without an exit time).
bool run_qa_pass(const QaTaskSettings& settings, std::chrono::steady_clock::time_point now,
                 std::FILE* errors = stderr);
// The same pass over a report taken elsewhere (the history window's): stamps it with
// "elapsedMs", writes it when a report path is given, and says whether the exit time has passed.
bool run_qa_pass(const QaTaskSettings& settings, Json report,
                 std::chrono::steady_clock::time_point now, std::FILE* errors = stderr);

// The UI-language watcher's state: the language in effect (Chinese or English).
class UiLanguageWatcher {
public:
    explicit UiLanguageWatcher(UiLanguageCode language_in_effect)
        : language_in_effect_(language_in_effect) {}

    // One pass: reads the host's setting under its state lock, stores it and its resolution as
    // the process-wide values, and returns whether the language in effect changed (it is then
    // remembered, so the next pass reports no change until it changes again).
    bool run_pass(const HostCore& host);

    UiLanguageCode language_in_effect() const { return language_in_effect_; }

private:
    UiLanguageCode language_in_effect_;
};

}  // namespace qm
