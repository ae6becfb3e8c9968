/*
 * Requests and host batches update the window's counters and lists directly, while other windows
 * reach it through an opener that holds it weakly. The window must already be owned by a
 * shared_ptr when provide_openers runs, which the factory registered at the end ensures with
 * make_shared.
 */
#include "tests/ui/windows/stub_window.h"

#include <memory>
#include <string>
#include <utility>

namespace qm::stub_window {

namespace {

class UnavailableStub final : public StubOpener {
public:
    Expected<void, std::string> open_stub(std::string) override {
        return std::unexpected(std::string("The stub window is not available in this process."));
    }
};

// The opener the window provides: it opens the window while the window is there.
class StubWindowOpener final : public StubOpener {
public:
    explicit StubWindowOpener(std::weak_ptr<StubWindow> window) : window_(std::move(window)) {}
    Expected<void, std::string> open_stub(std::string text) override {
        const std::shared_ptr<StubWindow> window = window_.lock();
        if (!window)
            return std::unexpected(std::string("The stub window is gone."));
        window->opened.push_back(std::move(text));
        return {};
    }

private:
    // Weak, so a kept opener does not keep the window alive; open_stub locks it for one call.
    std::weak_ptr<StubWindow> window_;
};

}  // namespace

std::shared_ptr<StubOpener> StubOpener::unavailable() {
    // One shared instance, so callers can recognise the refusing opener by comparing pointers.
    static const std::shared_ptr<StubOpener> opener = std::make_shared<UnavailableStub>();
    return opener;
}

void StubWindow::register_requests(WindowRequestRegistry& registry) {
    // Both handlers capture a bare this, so the window must outlive any call to them.
    registry.add(SurfaceRequestKind::HideCopyToast, name(),
                 [this](const SurfaceRequestEnvelope&, WindowRequestDrain&) { ++hides; });
    registry.add(kStubShowKind, name(),
                 [this](const SurfaceRequestEnvelope& envelope, WindowRequestDrain&) {
                     // A payload object without "text" still adds an entry, an empty string.
                     shown.push_back(envelope.request.payload.value("text", std::string()));
                 });
}

void StubWindow::provide_openers(WindowOpeners& openers) {
    openers.provide<StubOpener>(std::make_shared<StubWindowOpener>(weak_from_this()));
}

void StubWindow::follow_host_batch(uikit::App&, const HostBatchFollow& batch) {
    if (batch.settings_changed)
        ++settings_batches;
}

namespace {

// Nothing refers to this object by name; constructing it is what registers the factory.
const WindowModuleRegistration kRegistration{
    [](const WindowModuleContext&) { return std::make_shared<StubWindow>(); }};

}  // namespace

}  // namespace qm::stub_window
