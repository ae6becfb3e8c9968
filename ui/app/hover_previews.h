#pragma once
// The row previews of the live UI: the start of the popup service that shows them, and the one
// hover registry of the process with the owner windows it checks windows with. The registry is
// built once the UI application exists (its owner windows are uikit windows) and closed when the
// UI's services go, before the windows do. A process without windows (--headless) builds none.

#include <memory>
#include <string>

#include "core/util/expected.h"
#include "ui/hover/hover_owner_windows.h"
#include "ui/hover/hover_registry.h"

namespace spdlog {
class logger;
}

namespace qm {

namespace runtime {
class AsyncRuntime;
}
struct NativeHostService;
struct HostCore;

// Starts the popup service of the row previews: its thread and window on the X display
// `display_name` (empty: DISPLAY), its image jobs on the blocking pool of `runtime`, images and
// clicked links through `host`, its log through `log`. The popup thread's or window's error
// text when it cannot start; the live UI then builds no registry and its rows preview nothing.
Expected<std::shared_ptr<HoverPopupService>, std::string> hover_popup_service_start(
    const HostCore& host, runtime::AsyncRuntime& runtime, std::shared_ptr<spdlog::logger> log,
    std::string display_name);

// The registry of the live UI and its owner windows; closing the registry when it goes.
class LiveHoverPreviews {
public:
    LiveHoverPreviews() = default;
    LiveHoverPreviews(std::shared_ptr<HoverRegistry> registry,
                      std::shared_ptr<UikitHoverOwnerWindows> windows);
    LiveHoverPreviews(LiveHoverPreviews&& other) noexcept;
    LiveHoverPreviews& operator=(LiveHoverPreviews&& other) noexcept;
    LiveHoverPreviews(const LiveHoverPreviews&) = delete;
    LiveHoverPreviews& operator=(const LiveHoverPreviews&) = delete;
    ~LiveHoverPreviews();

    const std::shared_ptr<HoverRegistry>& registry() const { return registry_; }
    const std::shared_ptr<UikitHoverOwnerWindows>& windows() const { return windows_; }
    // Closes the registry (every registration retired, the popup asked to shut down).
    void close();

private:
    std::shared_ptr<HoverRegistry> registry_;
    std::shared_ptr<UikitHoverOwnerWindows> windows_;
};

// The registry of the live host's UI: owner windows on uikit windows, the steady clock, the
// host's log, and the delayed showing of each accepted request on the host's async runtime.
// The popup service's error text when it cannot start, or when the host's runtime is gone.
Expected<LiveHoverPreviews, std::string> start_live_hover_previews(NativeHostService& service);

}  // namespace qm
