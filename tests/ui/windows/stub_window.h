#pragma once
// A window of the tests, added to every composition of its test binary by one registration
// (stub_window.cpp): it serves the copy toast's hide (a kind no window of the process serves)
// and follows the batches that changed the configuration. It draws nothing; it only keeps what
// reached it.

#include <cstddef>
#include <string_view>

#include "ui/windows/window_module.h"

namespace qm::stub_window {

class StubWindow final : public WindowModule {
public:
    std::string_view name() const override { return "stub"; }
    void register_requests(WindowRequestRegistry& registry) override;
    void follow_host_batch(uikit::App& app, const HostBatchFollow& batch) override;

    // The hides it applied, and the batches with a configuration change it followed.
    std::size_t hides = 0;
    std::size_t settings_batches = 0;
};

}  // namespace qm::stub_window
