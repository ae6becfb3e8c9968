#include "ui/app/run_flow.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/host/service/ui_language_service.h"
#include "platform/api/system_info.h"
#include "ui/app/api_port.h"
#include "ui/app/command_line.h"
#include "ui/app/host_tasks.h"
#include "ui/app/instance_guard.h"
#include "ui/app/native_host_service.h"
#include "ui/app/process_logging.h"
#include "ui/app/qa_task.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/preview_fixture.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = Expected<void, std::string>;

sigset_t exit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void write_line(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Waits at most `timeout` for SIGINT or SIGTERM; whether one arrived.
bool wait_for_exit_signal(const sigset_t& signals, Clock::duration timeout) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(timeout, Clock::duration::zero()));
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(nanos.count() / 1'000'000'000);
    wait.tv_nsec = static_cast<long>(nanos.count() % 1'000'000'000);
    return ::sigtimedwait(&signals, nullptr, &wait) > 0;
}

// The main thread's loop while the live host runs: the QA task every 500 ms (when asked for;
// it also says when the timed exit is due), the UI-language watcher every second, until a
// signal or the timed exit.
void run_until_exit(const CommandLineOptions& options, Clock::time_point start,
                    const NativeHostService& service) {
    const sigset_t signals = exit_signals();
    const bool qa = wants_qa_task(options);
    const QaTaskSettings qa_settings = qa_task_settings(options, start);
    std::optional<Clock::time_point> exit_at;
    if (options.exit_after_ms) {
        exit_at = start + std::chrono::milliseconds(*options.exit_after_ms);
    }
    UiLanguageWatcher watcher(process_resolved_ui_language());
    Clock::time_point next_qa = Clock::now() + kQaTaskInterval;
    Clock::time_point next_watch = Clock::now() + kUiLanguageWatchInterval;
    for (;;) {
        Clock::time_point wake = next_watch;
        if (qa) {
            wake = std::min(wake, next_qa);
        }
        if (exit_at) {
            wake = std::min(wake, *exit_at);
        }
        if (wait_for_exit_signal(signals, wake - Clock::now())) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (qa && (now >= next_qa || (exit_at && now >= *exit_at))) {
            if (run_qa_pass(qa_settings, now)) {
                return;
            }
            next_qa = now + kQaTaskInterval;
        }
        if (now >= next_watch) {
            // Without windows a change of the language needs no redraw.
            (void)watcher.run_pass(service.host);
            next_watch = now + kUiLanguageWatchInterval;
        }
    }
}

NativeHostOptions native_host_options(const CommandLineOptions& options) {
    NativeHostOptions host;
    if (options.data_root) {
        host.data_root = std::filesystem::path(*options.data_root);
    }
    host.api_port = options.api_port;
    host.headless = options.headless;
    host.background = options.background;
    host.isolated = options.test_instance;
    host.pipe_link_enabled = !options.test_instance && !options.headless;
    return host;
}

Outcome run_live(const CommandLineOptions& options, Clock::time_point start) {
    auto started = start_native_host(native_host_options(options));
    if (!started) {
        if (started.error().size() >= 18 && is_existing_instance_error(started.error())) {
            write_line(stdout, started.error());
            return {};
        }
        return std::unexpected(std::move(started.error()));
    }
    NativeHostHandle service = std::move(*started);
    const platform::SystemInfo* system =
        service->host.platform ? service->host.platform->system.get() : nullptr;
    store_process_ui_language(get_ui_language(service->host), system);
    // A verb given to the first start runs once the host is up, as it would had an instance
    // been running.
    if (!options.verb_words.empty()) {
        run_instance_verb(service->host, join_verb_words(options.verb_words));
    }
    // The theme and window-size reads and the tray belong to the windows, which this build
    // does not have.
    run_until_exit(options, start, *service);
    shutdown_native_host(*service);
    service.reset();
    return {};
}

}  // namespace

Outcome run_from_command_line(std::span<const std::string_view> args) {
    const Clock::time_point start = Clock::now();
    auto parsed = parse_command_line(args);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    if (!*parsed) {
        const std::string usage = usage_text();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        std::fflush(stdout);
        return {};
    }
    CommandLineOptions options = std::move(**parsed);
    const bool preview = is_design_preview(options);
    const auto system = platform::process_system_info();
    if (preview) {
        store_process_ui_language(options.language.value_or(UiLanguageCode::System), system.get());
    }
    if (!options.api_port_given) {
        options.api_port = api_port_from_env(*system);
    }

    auto tokens = load_design_tokens(assets::design_tokens_document());
    if (!tokens) {
        return std::unexpected(std::move(tokens.error()));
    }
    if (options.width) {
        tokens->window.width = *options.width;
    }
    if (options.height) {
        tokens->window.height = *options.height;
    }
    auto fixture = load_preview_fixture(assets::preview_fixture_document());
    if (!fixture) {
        return std::unexpected(std::move(fixture.error()));
    }
    if (options.stress) {
        if (auto expanded = rebuild_fixture_rows(*fixture, true, fixture->stress.count);
            !expanded) {
            return std::unexpected(std::move(expanded.error()));
        }
    }

    if (options.inspect) {
        return std::unexpected(std::string(kInspectUnavailable));
    }
    if (preview) {
        return std::unexpected(std::string(kDesignPreviewUnavailable));
    }
    return run_live(options, start);
}

int process_main(int argc, char** argv) {
    // Blocked before any thread exists, so every thread inherits the mask and only the main
    // loop takes these signals.
    const sigset_t signals = exit_signals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    install_stderr_logger();
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    auto outcome = run_from_command_line(args);
    if (!outcome) {
        std::string line(kProgramTitle);
        line += ": ";
        line += outcome.error();
        write_line(stderr, line);
        return 1;
    }
    return 0;
}

}  // namespace qm
