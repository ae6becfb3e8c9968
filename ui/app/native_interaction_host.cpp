#include "ui/app/native_interaction_host.h"

#include <string>
#include <utility>

#include "core/runtime/async_runtime.h"
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/drag_drop/native_runtime.h"

namespace qm {

namespace {

// The service's runtime, reached through the service for as long as it runs.
class ServiceRuntime final : public NativeRuntime {
public:
    explicit ServiceRuntime(std::weak_ptr<NativeHostService> service)
        : service_(std::move(service)) {}

    Expected<void, std::string> post_blocking(std::function<void()> job) const override {
        const auto service = service_.lock();
        if (!service)
            return std::unexpected(std::string(kNativeRuntimeStoppedText));
        auto runtime = service->runtime.lock();
        if (!*runtime || !(*runtime)->post_blocking(std::move(job)))
            return std::unexpected(std::string(kNativeRuntimeStoppedText));
        return {};
    }

private:
    std::weak_ptr<NativeHostService> service_;
};

}  // namespace

NativeInteractionHost live_native_interaction_host(const NativeHostHandle& service,
                                                   const LiveHoverPreviews& previews) {
    NativeInteractionHost out;
    out.host = core_drop_host(service->host);
    std::weak_ptr<NativeHostService> weak = service;
    out.runtime = [weak]() -> Expected<std::shared_ptr<NativeRuntime>, std::string> {
        const auto live = weak.lock();
        if (!live || live->stopped.load() || !*live->runtime.lock())
            return std::unexpected(std::string(kNativeRuntimeStoppedText));
        return std::make_shared<ServiceRuntime>(weak);
    };
    if (previews.registry()) {
        out.hover_service = [weak, registry = previews.registry()]()
            -> Expected<std::shared_ptr<HoverRegistry>, std::string> {
            const auto live = weak.lock();
            if (!live || live->stopped.load())
                return std::unexpected(
                    std::string("Native hover requires a running desktop host."));
            return registry;
        };
        out.hover_windows = previews.windows();
    }
    return out;
}

}  // namespace qm
