#include "tests/ui/windows/stub_window.h"

#include <memory>
#include <string>

namespace qm::stub_window {

void StubWindow::register_requests(WindowRequestRegistry& registry) {
    registry.add(SurfaceRequestKind::HideCopyToast, name(),
                 [this](const SurfaceRequestEnvelope&, WindowRequestDrain&) { ++hides; });
    registry.add(kStubShowKind, name(),
                 [this](const SurfaceRequestEnvelope& envelope, WindowRequestDrain&) {
                     shown.push_back(envelope.request.payload.value("text", std::string()));
                 });
}

void StubWindow::follow_host_batch(uikit::App&, const HostBatchFollow& batch) {
    if (batch.settings_changed)
        ++settings_batches;
}

namespace {

const WindowModuleRegistration kRegistration{
    [](const WindowModuleContext&) { return std::make_shared<StubWindow>(); }};

}  // namespace

}  // namespace qm::stub_window
