#pragma once
// A window of the tests, added to every composition of its test binary by one registration
// (stub_window.cpp): it serves the copy toast's hide (a kind no window of the process serves)
// and a kind of its own, follows the batches that changed the configuration, and is opened by
// the other windows through an opener interface of its own. It draws nothing; it only keeps
// what reached it. The whole window is this folder, and its test target names its sources.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "ui/windows/window_module.h"

namespace qm::stub_window {

// The stub window's own kind of request: its "text" payload member is what it is asked to show.
inline constexpr SurfaceRequestKind kStubShowKind{kFirstWindowRequestKind + 3};
// The window the kind asks for, as the code that pushes it names it.
inline constexpr std::string_view kStubWindowName = "The stub window";

// The stub window as the windows that open it reach it (`openers.get<StubOpener>()`): declared
// here, beside the window, and nowhere in the process's openers.
class StubOpener {
public:
    // Refuses every open with "The stub window is not available in this process.".
    static std::shared_ptr<StubOpener> unavailable();

    virtual ~StubOpener() = default;
    // Opens the stub window on `text`.
    virtual Expected<void, std::string> open_stub(std::string text) = 0;
};

class StubWindow final : public WindowModule, public std::enable_shared_from_this<StubWindow> {
public:
    std::string_view name() const override { return "stub"; }
    void register_requests(WindowRequestRegistry& registry) override;
    void provide_openers(WindowOpeners& openers) override;
    void follow_host_batch(uikit::App& app, const HostBatchFollow& batch) override;

    // The hides it applied, the texts of its own kind it was asked to show, in order, the
    // batches with a configuration change it followed, and the texts it was opened on.
    std::size_t hides = 0;
    std::vector<std::string> shown;
    std::size_t settings_batches = 0;
    std::vector<std::string> opened;
};

}  // namespace qm::stub_window
