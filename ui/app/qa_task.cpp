#include "ui/app/qa_task.h"

#include <string>
#include <utility>

#include "core/host/host_handle.h"
#include "core/host/service/ui_language_service.h"
#include "platform/api/platform.h"
#include "ui/app/command_line.h"

namespace qm {

double elapsed_ms(std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point now) {
    return std::chrono::duration<double, std::milli>(now - start).count();
}

Json qa_report_snapshot(std::chrono::steady_clock::time_point start,
                        std::chrono::steady_clock::time_point now) {
    Json report = Json::object();
    report["error"] = std::string(kNoHistoryWindowText);
    stamp_elapsed_ms(report, start, now);
    return report;
}

void stamp_elapsed_ms(Json& report, std::chrono::steady_clock::time_point start,
                      std::chrono::steady_clock::time_point now) {
    report["elapsedMs"] = finite_number_or_null(elapsed_ms(start, now));
}

bool wants_qa_task(const CommandLineOptions& options) {
    return options.exit_after_ms.has_value() || options.report_path.has_value();
}

QaTaskSettings qa_task_settings(const CommandLineOptions& options,
                                std::chrono::steady_clock::time_point start) {
    QaTaskSettings settings;
    settings.exit_after_ms = options.exit_after_ms;
    if (options.report_path) {
        settings.report_path = std::filesystem::path(*options.report_path);
    }
    settings.start = start;
    return settings;
}

bool run_qa_pass(const QaTaskSettings& settings, std::chrono::steady_clock::time_point now,
                 std::FILE* errors) {
    Json report = Json::object();
    report["error"] = std::string(kNoHistoryWindowText);
    return run_qa_pass(settings, std::move(report), now, errors);
}

bool run_qa_pass(const QaTaskSettings& settings, Json report,
                 std::chrono::steady_clock::time_point now, std::FILE* errors) {
    stamp_elapsed_ms(report, settings.start, now);
    if (settings.report_path) {
        if (auto written = write_json_report_file(*settings.report_path, report); !written) {
            const std::string line = "QA report failed: " + written.error() + "\n";
            std::fwrite(line.data(), 1, line.size(), errors);
            std::fflush(errors);
        }
    }
    return settings.exit_after_ms &&
           now - settings.start >= std::chrono::milliseconds(*settings.exit_after_ms);
}

bool UiLanguageWatcher::run_pass(const HostCore& host) {
    const UiLanguageCode setting = get_ui_language(host);
    const platform::SystemInfo* system = host.platform->system.get();
    store_process_ui_language(setting, system);
    UiLanguageCode in_effect = process_resolved_ui_language();
    if (in_effect != UiLanguageCode::Chinese && in_effect != UiLanguageCode::English) {
        in_effect = resolve_ui_language(setting, system);
    }
    if (in_effect == language_in_effect_) {
        return false;
    }
    language_in_effect_ = in_effect;
    return true;
}

}  // namespace qm
