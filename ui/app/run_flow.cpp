#include "ui/app/run_flow.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "assets/embedded_assets.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/atomic_file.h"
#include "core/util/text.h"
#include "platform/api/system_info.h"
#include "platform/x11/x11_connection.h"
#include "ui/app/api_port.h"
#include "ui/app/command_line.h"
#include "ui/app/history_pages.h"
#include "ui/app/host_tasks.h"
#include "ui/app/instance_guard.h"
#include "ui/app/native_host_service.h"
#include "ui/app/preview_report.h"
#include "ui/app/process_logging.h"
#include "ui/app/qa_task.h"
#include "ui/app/restart_handoff.h"
#include "ui/app/tray.h"
#include "ui/app/ui_start.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/preview_fixture.h"
#include "uikit/app.h"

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

// Hands SIGINT and SIGTERM to the UI thread while its event loop runs: a thread waits for them
// on a signalfd (they stay blocked everywhere) and posts the App's quit, so the loop returns
// and the normal shut-down follows. Releasing it wakes the thread through an eventfd and joins
// it.
class ExitSignalForwarder {
    struct Key {
        explicit Key() = default;
    };

public:
    static Expected<std::unique_ptr<ExitSignalForwarder>, std::string> start(uikit::Poster poster) {
        const sigset_t signals = exit_signals();
        const int signal_fd = ::signalfd(-1, &signals, SFD_CLOEXEC);
        if (signal_fd < 0) {
            return std::unexpected(os_error_text(errno));
        }
        const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
        if (stop_fd < 0) {
            const int error = errno;
            ::close(signal_fd);
            return std::unexpected(os_error_text(error));
        }
        return std::make_unique<ExitSignalForwarder>(Key{}, signal_fd, stop_fd, std::move(poster));
    }

    ExitSignalForwarder(Key, int signal_fd, int stop_fd, uikit::Poster poster)
        : signal_fd_(signal_fd), stop_fd_(stop_fd) {
        thread_ = std::thread([this, poster = std::move(poster)] { wait(poster); });
    }

    ~ExitSignalForwarder() {
        const std::uint64_t one = 1;
        (void)!::write(stop_fd_, &one, sizeof one);
        thread_.join();
        ::close(signal_fd_);
        ::close(stop_fd_);
    }
    ExitSignalForwarder(const ExitSignalForwarder&) = delete;
    ExitSignalForwarder& operator=(const ExitSignalForwarder&) = delete;

private:
    void wait(const uikit::Poster& poster) const {
        pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                return;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                signalfd_siginfo info{};
                if (::read(signal_fd_, &info, sizeof info) == sizeof info) {
                    (void)poster.post([](uikit::App& app) { app.quit(); });
                }
            }
        }
    }

    int signal_fd_;
    int stop_fd_;
    std::thread thread_;
};

// Why the windows cannot open on this desktop; none when they can. Qt's X11 platform needs
// DISPLAY (a QT_QPA_PLATFORM naming another platform, such as offscreen, does not), and a
// DISPLAY nobody answers on is refused with the reason before Qt would abort on it. A live
// start always needs DISPLAY: its host works on the X server.
std::optional<std::string> ui_display_problem(const platform::SystemInfo& system, bool live) {
    const std::string display = system.environment_variable("DISPLAY").value_or("");
    const std::string qt_platform = system.environment_variable("QT_QPA_PLATFORM").value_or("");
    const bool needs_x11 = live || qt_platform.empty() || qt_platform.starts_with("xcb");
    if (!needs_x11) {
        return std::nullopt;
    }
    if (display.empty()) {
        return std::string(live ? kLiveNeedsDisplay : kPreviewNeedsDisplay);
    }
    if (!live) {
        // The live host opens the display itself and says why it could not.
        if (auto probe = platform::x11::X11Connection::open(); !probe) {
            return std::move(probe.error());
        }
    }
    return std::nullopt;
}

// Runs the UI application on this thread until it quits (a quit command, the timed exit, or
// SIGINT/SIGTERM through the forwarder). The App (and with it every window and task) is gone
// when it returns.
Outcome run_ui(UiStartValues values) {
    uikit::AppOptions app_options;
    app_options.application_name = std::string(kHistoryWindowClass);
    app_options.arguments = {std::string(kHistoryWindowClass)};
    uikit::App app(std::move(app_options));
    auto forwarder = ExitSignalForwarder::start(app.poster());
    if (!forwarder) {
        return std::unexpected(std::move(forwarder.error()));
    }
    auto started = start_ui_application(std::move(values), app);
    if (!started) {
        return std::unexpected(std::move(started.error()));
    }
    (void)app.run();
    return {};
}

NativeHostOptions native_host_options(const CommandLineOptions& options) {
    NativeHostOptions host;
    if (options.data_root) {
        host.data_root = std::filesystem::path(*options.data_root);
    }
    host.api_port = options.api_port;
    host.headless = options.headless;
    host.background = options.background;
    host.history_hidden = history_starts_hidden(options);
    host.isolated = options.test_instance;
    host.pipe_link_enabled = !options.test_instance && !options.headless;
    return host;
}

// The saved theme unless --theme was given ("dark", "light", else the desktop's appearance)
// and the saved main-window size, each side unless the command line gave it.
void settle_live_appearance(CommandLineOptions& options, const HostCore& host,
                            DesignTokens& tokens) {
    const auto state = host.state->lock();
    if (!options.theme_given) {
        const std::string mode = ascii_lower(state->global_config.app.ui_theme_mode);
        if (mode == "dark") {
            options.dark_theme = true;
        } else if (mode == "light") {
            options.dark_theme = false;
        } else {
            options.follow_system_theme = true;
        }
    }
    if (!options.width) {
        tokens.window.width = static_cast<float>(state->initial_history_window_width);
    }
    if (!options.height) {
        tokens.window.height = static_cast<float>(state->initial_history_window_height);
    }
}

Outcome run_live(CommandLineOptions options, Clock::time_point start, DesignTokens tokens,
                 const platform::SystemInfo& system) {
    // Until the start knows the data root, the terminal hears the desktop's language; from then
    // on (start_native_host reads the setting before it loads anything) the chosen one.
    store_process_ui_language(UiLanguageCode::System, &system);
    if (!options.headless) {
        if (auto problem = ui_display_problem(system, true)) {
            return std::unexpected(std::move(*problem));
        }
    }
    auto started = start_native_host(native_host_options(options));
    if (!started) {
        if (is_existing_instance_error(started.error())) {
            // Finding the program running is no failure: the guard's text goes to the log, the
            // terminal gets a plain sentence.
            spdlog::info("{}", started.error());
            write_line(stdout, existing_instance_notice(options.background));
            return {};
        }
        return std::unexpected(std::move(started.error()));
    }
    NativeHostHandle service = std::move(*started);
    const HostCore& host = service->host;
    if (!options.headless && ::geteuid() == 0 && host.log) {
        host.log->warn("{}", kRootDesktopWarning);
    }
    store_process_ui_language(get_ui_language(host), host.platform->system.get());
    // A verb given to the first start runs once the host is up, as it would had an instance
    // been running.
    if (!options.verb_words.empty()) {
        run_instance_verb(host, join_verb_words(options.verb_words));
    }
    if (options.headless) {
        // No windows and no tray: the main thread waits for the end itself.
        run_until_exit(options, start, *service);
        shutdown_native_host(*service);
        service.reset();
        return {};
    }
    settle_live_appearance(options, host, tokens);
    std::optional<TrayHandle> tray;
    if (!service->isolated) {
        auto started_tray = start_tray(host);
        if (!started_tray) {
            return std::unexpected(std::move(started_tray.error()));
        }
        tray.emplace(std::move(*started_tray));
    }
    Outcome ran = run_ui(UiStartValues{
        .options = options,
        .start = start,
        .tokens = std::move(tokens),
        .mode = LiveUiMode{service},
    });
    shutdown_native_host(*service);
    tray.reset();
    service.reset();
    return ran;
}

}  // namespace

Outcome run_from_command_line(std::span<const std::string_view> args) {
    const Clock::time_point start = Clock::now();
    // The arguments choose the data root, so no setting can be read before they are: their
    // errors and the usage text speak the desktop's language.
    const auto system = platform::process_system_info();
    store_process_ui_language(UiLanguageCode::System, system.get());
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
    if (!preview) {
        // A restarted instance takes over its predecessor's environment and waits for it to be
        // gone before it reads anything of that environment or touches the data root.
        if (auto waited = wait_for_restart_parent(args, kRestartParentWait, "/proc"); !waited) {
            return std::unexpected(std::move(waited.error()));
        }
    }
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
        return run_preview_report(options, *fixture, *tokens);
    }
    if (preview) {
        if (auto problem = ui_display_problem(*system, false)) {
            return std::unexpected(std::move(*problem));
        }
        return run_ui(UiStartValues{
            .options = std::move(options),
            .start = start,
            .tokens = std::move(*tokens),
            .mode = PreviewUiMode{std::make_shared<const FixtureSource>(std::move(*fixture))},
        });
    }
    return run_live(std::move(options), start, std::move(*tokens), *system);
}

int process_main(int argc, char** argv) {
    // Blocked before any thread exists, so every thread inherits the mask and only the headless
    // main loop or the UI's signal forwarder takes these signals.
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
        line += process_ui_text("：", ": ");
        line += outcome.error();
        write_line(stderr, line);
        return 1;
    }
    return 0;
}

}  // namespace qm
