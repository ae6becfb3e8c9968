#include "ui/history/native_interactions.h"

#include "core/util/unavailable.h"

namespace qm {
namespace {

class UnavailableNativeInteractions final : public NativeInteractions {
public:
    bool attached() const override { return false; }
    void cancel_owner_hover() override {}
    std::optional<std::string> update_native_interaction_page(
        std::uint64_t, bool, const InteractionPageRoute&) override {
        return operation_unavailable_message("Rebinding the window's native interactions");
    }
};

// The App's page generation; only the UI thread draws from it.
struct PageGenerationCounter {
    std::uint64_t last = 0;
};

}  // namespace

std::shared_ptr<NativeInteractions> unavailable_native_interactions() {
    return std::make_shared<UnavailableNativeInteractions>();
}

std::uint64_t next_page_generation(uikit::App& app) {
    if (!app.has_global<PageGenerationCounter>())
        app.set_global(PageGenerationCounter{});
    return ++app.global<PageGenerationCounter>().last;
}

}  // namespace qm
