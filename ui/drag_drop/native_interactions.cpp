#include "ui/drag_drop/native_interactions.h"

#include "core/util/unavailable.h"
#include "ui/drag_drop/native_runtime.h"
#include "ui/hover/hover_owner_windows.h"

namespace qm {
namespace {

class UnavailableNativeInteractions final : public NativeInteractions {
public:
    bool attached() const override { return false; }
    void cancel_owner_hover() override {}
    std::optional<std::string> update_native_interaction_page(std::uint64_t, bool,
                                                              const NativePageKey&) override {
        return operation_unavailable_message("Rebinding the window's native interactions");
    }
    std::optional<HoverOwner> hover_owner() const override { return std::nullopt; }
    void set_hover_suppressed(bool) override {}
    std::vector<NativeInteractionEvent> poll_native_interaction_events() override { return {}; }
    void detach_native_interactions() override {}
};

class HoverInteractions final : public NativeInteractions {
public:
    HoverInteractions(std::shared_ptr<HoverRegistry> registry, WindowHandle window)
        : registry_(std::move(registry)), window_(window) {}

    bool attached() const override { return true; }
    void cancel_owner_hover() override {
        if (owner_)
            registry_->cancel_owner_hover(*owner_);
    }
    std::optional<std::string> update_native_interaction_page(std::uint64_t page_generation,
                                                              bool hover_allowed,
                                                              const NativePageKey&) override {
        if (!hover_allowed) {
            cancel_owner_hover();
            owner_.reset();
            return std::nullopt;
        }
        const auto token = static_cast<std::uintptr_t>(page_generation);
        if (owner_ && owner_->key().page_token == token && owner_->is_current())
            return std::nullopt;
        auto registered = registry_->register_hover_owner(window_, token);
        if (!registered) {
            owner_.reset();
            return std::move(registered.error());
        }
        owner_.emplace(std::move(*registered));
        return std::nullopt;
    }
    std::optional<HoverOwner> hover_owner() const override { return owner_; }
    void set_hover_suppressed(bool suppressed) override { suppressed_ = suppressed; }
    std::vector<NativeInteractionEvent> poll_native_interaction_events() override {
        std::vector<NativeInteractionEvent> events;
        if (owner_) {
            if (auto notice = registry_->take_hover_notice(*owner_))
                events.emplace_back(native_events::Message{std::move(notice->message)});
        }
        return events;
    }
    void detach_native_interactions() override {
        cancel_owner_hover();
        owner_.reset();
    }

private:
    bool suppressed_ = false;
    std::shared_ptr<HoverRegistry> registry_;
    WindowHandle window_;
    std::optional<HoverOwner> owner_;
};

// The App's page generation; only the UI thread draws from it.
struct PageGenerationCounter {
    std::uint64_t last = 0;
};

}  // namespace

std::shared_ptr<NativeInteractions> unavailable_native_interactions() {
    return std::make_shared<UnavailableNativeInteractions>();
}

Expected<std::shared_ptr<NativeInteractions>, std::string> attach_hover_interactions(
    std::shared_ptr<HoverRegistry> registry, const std::shared_ptr<UikitHoverOwnerWindows>& windows,
    uikit::Window& window) {
    auto added = windows->add_owner_window(window);
    if (!added)
        return std::unexpected(std::move(added.error()));
    return std::make_shared<HoverInteractions>(std::move(registry), *added);
}

NativeRuntime::~NativeRuntime() = default;

std::uint64_t next_page_generation(uikit::App& app) {
    if (!app.has_global<PageGenerationCounter>())
        app.set_global(PageGenerationCounter{});
    return ++app.global<PageGenerationCounter>().last;
}

}  // namespace qm
