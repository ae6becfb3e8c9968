/*
 * Builds the row previews of the live UI and ties their shutdown to one owning object.
 * start_live_hover_previews takes the async runtime from the host service, creates the owner
 * windows and the execution context, and hands them to a registry together with a callback that
 * starts the popup service. That callback leads to hover_popup_service_start, which supplies the
 * window opener, the host access and the job runner. The resulting LiveHoverPreviews shares the
 * owner windows with the registry and closes the registry when it is destroyed or assigned over.
 */
#include "ui/app/hover_previews.h"

#include <utility>

#include "core/runtime/async_runtime.h"
#include "platform/api/platform.h"
#include "platform/x11/x11_popup_window.h"
#include "ui/app/native_host_service.h"
#include "ui/app/window_hosts/core_hover_host.h"
#include "ui/hover/hover_execution.h"
#include "ui/native_popup/hover_popup.h"

namespace qm {

Expected<std::shared_ptr<HoverPopupService>, std::string> hover_popup_service_start(
    const HostCore& host, runtime::AsyncRuntime& runtime, std::shared_ptr<spdlog::logger> log,
    std::string display_name) {
    NativeHoverServiceParts parts;
    parts.open_window = [display_name =
                             std::move(display_name)](const platform::PopupWindowSpec& spec) {
        return platform::x11::open_x11_popup_window(display_name, spec);
    };
    parts.host = core_hover_popup_host(host);
    // The runtime outlives the service's jobs: the UI's services (the registry and with it the
    // service) go before the host shuts its runtime down, and a job posted after that is
    // refused, which the service answers as a failed show.
    parts.run_blocking = [&runtime](std::move_only_function<void()> job) {
        // A closure holding the move-only job itself could not be copied. Behind a shared_ptr it
        // can, and all copies refer to the same job.
        auto shared = std::make_shared<std::move_only_function<void()>>(std::move(job));
        return runtime.post_blocking([shared] { (*shared)(); });
    };
    parts.log = std::move(log);
    auto started = start_native_hover_service(std::move(parts));
    if (!started)
        return std::unexpected(std::move(started.error()));
    return std::shared_ptr<HoverPopupService>(std::move(*started));
}

LiveHoverPreviews::LiveHoverPreviews(std::shared_ptr<HoverRegistry> registry,
                                     std::shared_ptr<UikitHoverOwnerWindows> windows)
    : registry_(std::move(registry)), windows_(std::move(windows)) {}

// The source is left with null pointers, so its destructor's close() has no registry to close.
LiveHoverPreviews::LiveHoverPreviews(LiveHoverPreviews&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      windows_(std::exchange(other.windows_, nullptr)) {}

LiveHoverPreviews& LiveHoverPreviews::operator=(LiveHoverPreviews&& other) noexcept {
    // On self-assignment, close() would drop the very registry that is about to be taken over.
    if (this != &other) {
        close();
        registry_ = std::exchange(other.registry_, nullptr);
        windows_ = std::exchange(other.windows_, nullptr);
    }
    return *this;
}

LiveHoverPreviews::~LiveHoverPreviews() {
    close();
}

// The registry is closed while the owner windows are still held, and only then are both released.
// A second call finds null pointers and does nothing.
void LiveHoverPreviews::close() {
    if (registry_)
        registry_->close_hover_registry();
    registry_.reset();
    windows_.reset();
}

Expected<LiveHoverPreviews, std::string> start_live_hover_previews(NativeHostService& service) {
    runtime::AsyncRuntime* runtime = service.runtime.lock()->get();
    if (runtime == nullptr)
        return std::unexpected(std::string("The host's runtime has stopped."));
    const HostCore& host = service.host;
    auto windows = std::make_shared<UikitHoverOwnerWindows>();
    // The delay tasks run on the host's runtime, which outlives the registry: the UI's
    // services (and with them the registry) go before the host shuts its runtime down.
    auto execution = std::make_shared<const HoverExecution>(HoverExecution{
        .runtime = runtime,
        .host = core_hover_host(host),
        .log = host.log,
        .wait_until = nullptr,
    });
    // A missing platform, system or variable is no error here: each yields an empty name.
    const std::string display =
        host.platform && host.platform->system
            ? host.platform->system->environment_variable("DISPLAY").value_or("")
            : std::string();
    auto registry = create_hover_registry(
        HoverRegistryParts{
            .windows = windows,
            .clock = [] { return HoverClock::now(); },
            .log = host.log,
            .start_request = hover_request_start(execution),
        },
        [&host, runtime, log = host.log, display] {
            // The host is captured by reference and the runtime as a bare pointer, so both must be
            // alive whenever this runs; log and display are the callback's own copies.
            return hover_popup_service_start(host, *runtime, log, display);
        });
    if (!registry)
        return std::unexpected(std::move(registry.error()));
    return LiveHoverPreviews(std::move(*registry), std::move(windows));
}

}  // namespace qm
