#include "ui/drag_drop/native_interactions.h"

#include "core/config/ui_language/unavailable.h"
#include "ui/drag_drop/native_runtime.h"
#include "ui/drag_drop/window_native_interactions.h"
#include "ui/hover/hover_owner_windows.h"

namespace qm {
namespace {

class UnavailableNativeInteractions final : public NativeInteractions {
public:
    bool attached() const override { return false; }
    void cancel_owner_hover() override {}
    std::optional<std::string> update_native_interaction_page(std::uint64_t, bool,
                                                              const NativePageKey&) override {
        // An engaged optional means failure here, so a caller that tries to rebind gets a text and
        // not a silent success.
        return operation_unavailable_message("Rebinding the window's native interactions");
    }
    std::optional<HoverOwner> hover_owner() const override { return std::nullopt; }
    void set_hover_suppressed(bool) override {}
    std::vector<NativeInteractionEvent> poll_native_interaction_events() override { return {}; }
    void detach_native_interactions() override {}
};

// The App's page generation; only the UI thread draws from it.
struct PageGenerationCounter {
    std::uint64_t last = 0;
};

}  // namespace

std::shared_ptr<NativeInteractions> unavailable_native_interactions() {
    return std::make_shared<UnavailableNativeInteractions>();
}

NativeRuntime::~NativeRuntime() = default;

Expected<std::shared_ptr<NativeInteractions>, std::string> attach_native_interactions(
    const NativeInteractionHost& native_host, uikit::Window& window, std::uint64_t generation,
    const NativePageKey& key) {
    return attach_window_interactions(native_host, window, generation, key, {});
}

namespace {
// A type of its own, because App globals are looked up by type.
struct InstalledInteractionHost {
    NativeInteractionHost native_host;
};
}  // namespace

void install_native_interaction_host(uikit::App& app, NativeInteractionHost native_host) {
    app.set_global(InstalledInteractionHost{std::move(native_host)});
}

bool native_interaction_host_installed(uikit::App& app) {
    return app.has_global<InstalledInteractionHost>();
}

Expected<std::shared_ptr<NativeInteractions>, std::string> attach_native_interactions(
    uikit::Window& window, std::uint64_t generation, const NativePageKey& key) {
    uikit::App& app = window.app();
    if (!app.has_global<InstalledInteractionHost>())
        return std::unexpected(operation_unavailable_message("Attaching native interactions"));
    // Copied out of the App's globals, since attaching can add a global of its own (the table of
    // attached records) while the host is still in use.
    const NativeInteractionHost native_host = app.global<InstalledInteractionHost>().native_host;
    return attach_native_interactions(native_host, window, generation, key);
}

std::uint64_t next_page_generation(uikit::App& app) {
    if (!app.has_global<PageGenerationCounter>())
        app.set_global(PageGenerationCounter{});
    // Incremented before it is returned: a new counter holds 0, so the first call gives 1 and the
    // second 2.
    return ++app.global<PageGenerationCounter>().last;
}

}  // namespace qm
