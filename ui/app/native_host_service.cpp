#include "ui/app/native_host_service.h"

#include <stdlib.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/spdlog.h>

#include "core/config/data_root.h"
#include "core/config/files/ui_preferences_file.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/history/service/history_clear.h"
#include "core/history/service/history_retention.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/host/service/start/clipboard_capture_start.h"
#include "core/input/service/ll_hooks.h"
#include "core/lan/service/lan_outbox.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"
#include "core/util/path.h"
#include "core/util/utf.h"
#include "http/loopback/api_server.h"
#include "http/server/server_options.h"
#include "platform/api/environment.h"
#include "platform/api/known_folders.h"
#include "platform/api/system_info.h"
#include "ui/app/composition_root.h"
#include "ui/app/host_tasks.h"
#include "ui/app/lan_link_start.h"
#include "ui/app/launcher_link_start.h"
#include "ui/app/process_logging.h"

namespace qm {

namespace {

namespace asio = boost::asio;
using Started = Expected<NativeHostHandle, std::string>;

constexpr std::string_view kNeedsDataRootError =
    "An isolated/headless native host requires an explicit data root.";
constexpr std::string_view kTestRootMissingError =
    "The isolated test parent directory must already exist.";
constexpr std::string_view kTraversalError =
    "An isolated test path cannot contain parent traversal.";
constexpr std::string_view kUnresolvableError = "Cannot resolve isolated test path.";
constexpr std::string_view kHeadlessNeedsIsolationError =
    "A headless process must use explicit isolated native-host options.";
constexpr std::string_view kRelativeDataRootError = "The native host data root must be absolute.";
constexpr std::string_view kNoSessionError = "Core did not create a native UI session.";
constexpr std::string_view kVerbRpcStartupError = "Native Verb RPC startup failed: ";

// The test root: the variable when set, else the checkout's .tmp folder fixed at build time.
std::filesystem::path test_root() {
    if (const char* value = ::getenv(kTestRootVariable.data())) {
        return std::filesystem::path(value);
    }
    return std::filesystem::path(QM_TEST_ROOT);
}

// Whether the path's metadata can be read (it exists, whatever its kind).
bool metadata_readable(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

// `path` lies strictly inside `parent` (both canonical: compared component by component).
bool strictly_inside(const std::filesystem::path& path, const std::filesystem::path& parent) {
    auto p = path.begin();
    for (auto q = parent.begin(); q != parent.end(); ++q, ++p) {
        if (q->empty()) {
            continue;  // a trailing separator of the parent
        }
        if (p == path.end() || *p != *q) {
            return false;
        }
    }
    for (; p != path.end(); ++p) {
        if (!p->empty()) {
            return true;
        }
    }
    return false;
}

void set_variable(std::string_view name, std::string_view value) {
    ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

// The loopback server's task: `ended` is told once serving has ended (its requests under way
// answered), or once the runtime destroyed the task unfinished.
asio::awaitable<void> serve_api(std::shared_ptr<asio::ip::tcp::acceptor> acceptor,
                                runtime::ApiServerState state, runtime::UiEventSender ui_events,
                                runtime::AsyncRuntime& runtime,
                                std::shared_ptr<WindowStateStore> window_states,
                                std::shared_ptr<std::promise<void>> ended) {
    const std::shared_ptr<void> tell_end(nullptr, [ended](void*) { ended->set_value(); });
    co_await http::serve_loopback_api(std::move(*acceptor), std::move(state), std::move(ui_events),
                                      runtime, std::move(window_states));
}

// Spawns the service's tasks in their fixed order; the handles in that order.
Expected<std::vector<runtime::TaskHandle>, std::string> spawn_service_tasks(
    runtime::AsyncRuntime& runtime, const HostCore& host, LoopbackListener listener,
    const runtime::EventTextSender& events, const runtime::UiEventSender& ui_events,
    ActivationReceiver activations, const std::shared_ptr<WindowStateStore>& window_states,
    bool isolated, const std::shared_ptr<std::promise<void>>& loopback_end) {
    std::vector<runtime::TaskHandle> tasks;
    const runtime::ApiServerState server_state{host, events};

    // The bridge's receiver exists before any event can be sent.
    auto bridge_receiver = std::make_shared<runtime::EventTextReceiver>(events.subscribe());
    tasks.push_back(spawn_host_task(runtime, [bridge_receiver, ui_events] {
        return runtime::run_event_bridge(std::move(*bridge_receiver), ui_events);
    }));

    std::shared_ptr<asio::ip::tcp::acceptor> acceptor;
    try {
        acceptor = std::make_shared<asio::ip::tcp::acceptor>(runtime.io_context(),
                                                             asio::ip::tcp::v4(), listener.fd());
        listener.release();
    } catch (const boost::system::system_error& error) {
        return std::unexpected(error.code().message());
    }
    tasks.push_back(spawn_host_task(runtime, [acceptor, server_state, ui_events, window_states,
                                              loopback_end, &runtime] {
        return serve_api(acceptor, server_state, ui_events, runtime, window_states, loopback_end);
    }));

    auto receiver = std::make_shared<ActivationReceiver>(std::move(activations));
    tasks.push_back(spawn_host_task(runtime, [server_state, receiver, &runtime] {
        return run_tick_task(runtime, server_state, receiver, {}, TickWaits::ForActivations);
    }));
    // Beside the tick, which then waits for activations alone: this one publishes as soon as an
    // event is queued.
    tasks.push_back(spawn_host_task(
        runtime, [server_state, &runtime] { return run_publish_task(runtime, server_state); }));

    if (host.log) {
        host.log->debug("Native host task skipped: the input-routing pump is not built");
    }

    tasks.push_back(spawn_host_task(runtime, [host, window_states, &runtime] {
        return run_maintenance_task(runtime, host, window_states);
    }));

    // An isolated instance never opens the LAN port.
    if (!isolated) {
        tasks.push_back(spawn_lan_listener_task(runtime, *host.services->lan));
    }
    return tasks;
}

// Takes the dispatcher out of the host's clipboard-write thread: later writes run on the
// calling thread.
void take_clipboard_writer(const HostCore& host) {
    host.services->clipboard_write_thread->remove();
}

// Waits until the loopback server has answered its requests under way (a restart's client gets
// its reply from the process that ends). The server's drain bound ends it; this bound only
// guards against a runtime that no longer runs the server. Not on a thread of the runtime,
// which the server needs.
void wait_for_loopback_end(NativeHostService& service) {
    if (!service.loopback_ended.valid()) {
        return;
    }
    {
        const auto runtime = service.runtime.lock();
        if (!*runtime || (*runtime)->running_in_this_runtime()) {
            return;
        }
    }
    (void)service.loopback_ended.wait_for(http::kDefaultDrainTimeout + kRuntimeShutdownBound);
}

// Takes the runtime out of the service and shuts it down. On one of its own threads it cannot
// wait for itself, so another thread ends it.
void stop_runtime(NativeHostService& service) {
    std::unique_ptr<runtime::AsyncRuntime> taken = std::move(*service.runtime.lock());
    if (!taken) {
        return;
    }
    if (taken->running_in_this_runtime()) {
        taken->shutdown(std::chrono::milliseconds(0));
        std::thread([ending = std::move(taken)]() mutable { ending.reset(); }).detach();
        return;
    }
    taken->shutdown(kRuntimeShutdownBound);
}

// The paths made private, relative to the data root (the root itself as "."), for the log.
std::string private_paths_text(const std::filesystem::path& root,
                               const std::vector<std::filesystem::path>& paths) {
    std::string text = json_quote(path_utf8_text(root));
    for (const std::filesystem::path& path : paths) {
        const std::filesystem::path relative = path.lexically_relative(root);
        text += " ";
        text += json_quote(path_utf8_text(relative.empty() ? path : relative));
    }
    return text;
}

// Makes the language the user chose in `layout`'s settings the process's, read before the
// settings are loaded, so that a start refused for a broken file speaks it too.
void speak_chosen_language(const DataLayout& layout, const platform::Platform& platform) {
    store_process_ui_language(read_chosen_ui_language(layout.configs), platform.system.get());
}

}  // namespace

NativeHostService::NativeHostService(HostCore host_core, std::string session_id,
                                     runtime::UiEventSender ui_event_sender, bool isolated_flag)
    : web_session_id(std::move(session_id)),
      host(std::move(host_core)),
      ui_events(std::move(ui_event_sender)),
      isolated(isolated_flag) {}

NativeHostService::~NativeHostService() {
    shutdown_native_host(*this);
}

Expected<std::filesystem::path, std::string> resolve_isolated_data_root(
    const std::filesystem::path& data_root, const std::filesystem::path& test_root_path,
    const std::filesystem::path& cwd) {
    if (!metadata_readable(test_root_path)) {
        return std::unexpected(std::string(kTestRootMissingError));
    }
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(test_root_path, error);
    if (error) {
        return std::unexpected(error.message());
    }
    const std::filesystem::path absolute = data_root.is_absolute() ? data_root : cwd / data_root;
    for (const auto& component : absolute) {
        if (component == "..") {
            return std::unexpected(std::string(kTraversalError));
        }
    }
    // The nearest existing ancestor, resolved by the system, with the missing names appended.
    std::filesystem::path existing = absolute.lexically_normal();
    std::vector<std::filesystem::path> missing;
    while (!metadata_readable(existing)) {
        if (existing.has_filename()) {
            missing.push_back(existing.filename());
        }
        const std::filesystem::path parent = existing.parent_path();
        if (parent == existing || parent.empty()) {
            return std::unexpected(std::string(kUnresolvableError));
        }
        existing = parent;
    }
    std::filesystem::path resolved = std::filesystem::canonical(existing, error);
    if (error) {
        return std::unexpected(error.message());
    }
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        resolved /= *name;
    }
    if (!strictly_inside(resolved, root)) {
        return std::unexpected("Isolated data must be in a child directory of " + root.string() +
                               ".");
    }
    return resolved;
}

std::string data_location_error_text(const DataLocationError& error) {
    return display_data_location_error(error);
}

void set_history_window_active(const HostCore& host, bool active) {
    auto state = host.state->lock();
    state->history_window_active = active;
    if (active) {
        return;
    }
    end_no_focus_keyboard_session(host, *state);
}

void save_final_window_state(const HostCore& host, WindowStateStore& window_states) {
    const std::filesystem::path data_root = host.layout->root;
    const auto failure =
        flush_window_states(window_states, data_root, true, std::chrono::steady_clock::now());
    if (failure && host.log) {
        host.log->warn("Final window state save failed; keeping previous files error={}", *failure);
    }
    run_history_retention(host, true);
}

Started start_native_host(NativeHostOptions options) {
    // 1-2. Isolation.
    options.isolated = options.isolated || options.headless;
    std::shared_ptr<platform::Platform> platform = process_platform();
    auto process_mode = std::make_shared<ProcessMode>(platform->system);
    if (options.isolated) {
        if (!options.data_root) {
            return std::unexpected(std::string(kNeedsDataRootError));
        }
        std::filesystem::path cwd;
        if (!options.data_root->is_absolute()) {
            std::error_code error;
            cwd = std::filesystem::current_path(error);
            if (error) {
                return std::unexpected(error.message());
            }
        }
        auto resolved = resolve_isolated_data_root(*options.data_root, test_root(), cwd);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        options.data_root = std::move(*resolved);
        options.pipe_link_enabled = false;
        // The data root is known: what fails from here on speaks the language of its settings.
        speak_chosen_language(make_data_layout(*options.data_root), *platform);
    } else if (process_mode->is_headless_mode()) {
        return std::unexpected(std::string(kHeadlessNeedsIsolationError));
    }
    if (!options.headless) {
        auto live = live_platform(*platform);
        if (!live) {
            return std::unexpected(std::move(live.error()));
        }
        platform = std::move(*live);
    }

    // 3. Port rules.
    if (auto valid = validate_api_port(options.api_port, options.isolated); !valid) {
        return std::unexpected(std::move(valid.error()));
    }

    // 4. Single instance.
    const std::string identifier =
        instance_identifier(options.isolated ? options.data_root : std::nullopt);
    // A headless instance listens too, so that a later start can hand it a verb.
    auto guard = acquire_single_instance(identifier, true, options.background);
    if (!guard) {
        return std::unexpected(std::move(guard.error()));
    }

    // 5. Data root and layout.
    DataLocationSettings data_location = data_location_settings_from_env(
        platform::process_environment(), platform::running_executable_path());
    data_location.command_line_root = options.data_root;
    DataLayout layout;
    if (!options.data_root) {
        auto resolved = resolve_data_root(data_location);
        if (!resolved) {
            return std::unexpected(data_location_error_text(resolved.error()));
        }
        layout = std::move(*resolved);
    } else {
        if (!options.data_root->is_absolute()) {
            return std::unexpected(std::string(kRelativeDataRootError));
        }
        layout = make_data_layout(*options.data_root);
    }
    speak_chosen_language(layout, *platform);

    // 6. Native dialogs are allowed outside isolated runs; this build has no administrator
    // step, so the guard stays held.
    if (!options.isolated) {
        // A value that is not valid text is left as it is.
        const char* current = std::getenv(std::string(kAllowDialogsVariable).c_str());
        if (current == nullptr || is_valid_utf8(current)) {
            set_variable(kAllowDialogsVariable, "1");
        }
        spdlog::debug("Native host start step skipped: the administrator step is not built");
    }

    // 7-8. Port rules again, then the listener; from here on the port is the bound one.
    if (auto valid = validate_api_port(options.api_port, options.isolated); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    auto listener = open_api_listener(options.api_port, options.isolated);
    if (!listener) {
        return std::unexpected(std::move(listener.error()));
    }

    // 9. Process markers.
    if (options.isolated) {
        set_variable(kIsolatedMarkerVariable, "1");
    }
    set_variable(kRendererVariable, kRendererName);
    if (options.headless) {
        process_mode->set_headless();
    }

    // 10-11. Folders and log.
    auto created = create_data_folders(layout);
    if (!created) {
        return std::unexpected(data_location_error_text(created.error()));
    }
    std::shared_ptr<spdlog::logger> log = init_native_host_logging(layout.logs);
    if (!created->empty()) {
        log->warn(
            "Data folder was open to other users; made private (no rights for group and "
            "others): {}",
            private_paths_text(layout.root, *created));
    }

    // 12. Runtime.
    auto runtime = runtime::AsyncRuntime::start();
    if (!runtime) {
        return std::unexpected(std::move(runtime.error()));
    }

    // 13. Host core.
    auto window_states = std::make_shared<WindowStateStore>();
    auto launcher_link = std::make_shared<LauncherLink>();
    auto built = build_process_host(ProcessHostParts{
        .layout = layout,
        .data_location = data_location,
        .api_port = listener->port(),
        .platform = std::move(platform),
        .process_mode = process_mode,
        .log = log,
        .window_states = window_states,
        .launcher_link = launcher_link,
        .live = !options.headless,
    });
    if (!built) {
        return std::unexpected(std::move(built.error()));
    }
    HostCore host = std::move(*built);
    // A clear the last run confirmed but was killed before finishing is finished before anything
    // is served, so no window or client sees its items again.
    commit_journaled_clear_at_start(host);

    // 14. History window state.
    set_history_window_active(host, false);
    if (options.background || options.history_hidden) {
        (void)hide_history_window(host);
    }

    // 15. Web session.
    const Json session = create_web_session(host);
    const auto session_id = session.find("sessionId");
    if (session_id == session.end() || !session_id->is_string()) {
        return std::unexpected(std::string(kNoSessionError));
    }

    // 16. The clipboard write thread, through which the host's clipboard writes go. Should a
    // later step fail, it is taken out again and releasing the last handle stops the thread.
    auto dispatcher = install_process_clipboard_writer(host, !options.headless);
    if (!dispatcher) {
        return std::unexpected(std::move(dispatcher.error()));
    }
    std::shared_ptr<ClipboardDispatcher> clipboard_writer = std::move(*dispatcher);

    // 17. The launcher pipe link (its switch: the variable, else neither isolated nor headless).
    {
        auto runtime_folder = instance_runtime_folder();
        Expected<void, std::string> piped =
            runtime_folder ? start_host_pipe_rpc(host, launcher_link, *runtime_folder, identifier,
                                                 options.pipe_link_enabled)
                           : std::unexpected(runtime_folder.error());
        if (!piped) {
            take_clipboard_writer(host);
            return std::unexpected(std::string(kVerbRpcStartupError) + piped.error());
        }
    }

    // 18-19. Channels and tasks.
    const runtime::EventTextSender events = runtime::create_host_event_channel();
    const runtime::UiEventSender ui_events = runtime::create_ui_event_channel();
    const auto loopback_end = std::make_shared<std::promise<void>>();
    std::shared_future<void> loopback_ended = loopback_end->get_future().share();
    auto tasks = spawn_service_tasks(**runtime, host, std::move(*listener), events, ui_events,
                                     guard->take_activation_receiver(), window_states,
                                     options.isolated, loopback_end);
    if (!tasks) {
        stop_host_pipe_rpc(*launcher_link);
        take_clipboard_writer(host);
        return std::unexpected(std::move(tasks.error()));
    }

    // 20. The service.
    auto service = std::make_shared<NativeHostService>(host, session_id->get<std::string>(),
                                                       ui_events, options.isolated);
    service->instance_guard.emplace(std::move(*guard));
    service->window_states = window_states;
    service->clipboard_writer = std::move(clipboard_writer);
    service->launcher_link = launcher_link;
    *service->runtime.lock() = std::move(*runtime);
    *service->tasks.lock() = std::move(*tasks);
    service->loopback_ended = std::move(loopback_ended);
    log->info("Native host service started port={} isolated={} headless={}", host.api_port,
              options.isolated, options.headless);
    return service;
}

void shutdown_native_host(NativeHostService& service) {
    if (service.stopped.exchange(true)) {
        return;
    }
    const HostCore& host = service.host;
    if (!host.state) {
        return;
    }
    set_history_window_active(host, false);
    // The launcher link: the server is told to stop and its sessions closed; nothing waits
    // for its thread.
    if (service.launcher_link) {
        stop_host_pipe_rpc(*service.launcher_link);
    }
    // No capture after this point: the monitor's thread has ended before the final saves.
    stop_clipboard_monitor(host);
    // The outbox ends its exchanges under way at once; their deliveries are sent again at the
    // next start.
    stop_lan_outbox(*host.services->lan);
    // The folder history ends at its next tick; nothing waits for it.
    if (const auto history_stop = host.state->lock()->explorer_tracker_stop) {
        history_stop->store(true);
    }
    std::vector<runtime::TaskHandle> tasks = std::move(*service.tasks.lock());
    for (runtime::TaskHandle& task : tasks) {
        task.cancel();
    }
    tasks.clear();
    wait_for_loopback_end(service);
    take_clipboard_writer(host);
    if (service.clipboard_writer) {
        stop_clipboard_dispatcher(*service.clipboard_writer);
    }
    (void)delete_web_session(host, service.web_session_id);
    // Ending the program inside a clear's undo time ends the undo, not the clear.
    commit_pending_clear_at_exit(host);
    save_final_window_state(host, *service.window_states);
    stop_runtime(service);
    // Last, when nothing can write any more: what the process copied outlives it when the
    // desktop's clipboard manager takes it over.
    host.platform->clipboard->hand_over_at_exit();
}

}  // namespace qm
