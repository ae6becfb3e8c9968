#pragma once
// A window of the tests, added to every composition of its test binary by one registration
// (stub_window.cpp): it serves the copy toast's hide (a kind no window of the process serves)
// and a kind of its own, and follows the batches that changed the configuration. It draws
// nothing; it only keeps what reached it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/surface/surface_queue.h"
#include "ui/windows/window_module.h"

namespace qm::stub_window {

// The stub window's own kind of request: its "text" payload member is what it is asked to show.
inline constexpr SurfaceRequestKind kStubShowKind{kFirstWindowRequestKind + 3};
// The window the kind asks for, as the code that pushes it names it.
inline constexpr std::string_view kStubWindowName = "The stub window";

class StubWindow final : public WindowModule {
public:
    std::string_view name() const override { return "stub"; }
    void register_requests(WindowRequestRegistry& registry) override;
    void follow_host_batch(uikit::App& app, const HostBatchFollow& batch) override;

    // The hides it applied, the texts of its own kind it was asked to show, in order, and the
    // batches with a configuration change it followed.
    std::size_t hides = 0;
    std::vector<std::string> shown;
    std::size_t settings_batches = 0;
};

}  // namespace qm::stub_window
