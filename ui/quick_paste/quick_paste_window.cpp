#include "ui/quick_paste/quick_paste_window.h"

#include <utility>

#include "ui/content/image_holders.h"
#include "ui/native/overlay_window.h"
#include "uikit/platform_queries.h"

namespace qm {

QuickPasteWindow::QuickPasteWindow(uikit::App& app, std::shared_ptr<const QuickPasteHost> host,
                                   DesignTokens tokens)
    : app_(app), host_(std::move(host)), tokens_(std::move(tokens)) {}

Expected<void, std::string> QuickPasteWindow::show(bool dark) {
    if (slot_ && !slot_->is_open(app_)) {
        slot_.reset();  // closed from outside: the next show opens a new one
    }
    // Nothing while the host shows no session; the window opens on the first show and is kept.
    const Json snapshot = host_->state();
    if (!detail::snapshot_visible(snapshot)) {
        return {};
    }
    if (!slot_) {
        auto opened = app_.open_window<QuickPasteOverlay>(
            host_->window_options(), [this](uikit::Window&, uikit::App& app) {
                auto view =
                    app.make<QuickPasteOverlay>([this, &app](uikit::Context<QuickPasteOverlay>&) {
                        return QuickPasteOverlay(host_, tokens_, tokens_.typography.font_family,
                                                 holder_registry(app));
                    });
                view.update(app, [](QuickPasteOverlay& overlay, auto&) {
                    overlay.shape_to_cluster = !uikit::compositing_manager_running();
                });
                return view;
            });
        if (!opened) {
            return std::unexpected(std::move(opened.error()));
        }
        slot_ = *opened;
    }
    auto result = slot_->update(app_, [&](QuickPasteOverlay& view, uikit::Window& window, auto&) {
        return host_->present(view, window, snapshot, dark);
    });
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return *result;
}

void QuickPasteWindow::hide() {
    if (!slot_) {
        return;
    }
    (void)slot_->update(app_, [](QuickPasteOverlay& overlay, uikit::Window& window, auto&) {
        handle_quick_paste_hide_request(overlay, window);
    });
}

void QuickPasteWindow::follow() {
    if (slot_) {
        const Json snapshot = host_->state();
        (void)slot_->update(app_, [&](QuickPasteOverlay& view, uikit::Window& window, auto&) {
            host_->follow(view, window, snapshot);
        });
    }
}

void register_quick_paste_window_requests(WindowRequestRegistry& registry,
                                          std::shared_ptr<QuickPasteWindow> window) {
    registry.add(SurfaceRequestKind::ShowQuickPaste, "quick-paste",
                 [window](const SurfaceRequestEnvelope&, WindowRequestDrain& drain) {
                     auto shown = window->show(window->history_dark());
                     if (!shown) {
                         drain.notice(shown.error());
                     }
                 });
    registry.add(SurfaceRequestKind::HideQuickPaste, "quick-paste",
                 [window](const SurfaceRequestEnvelope&, WindowRequestDrain&) { window->hide(); });
}

namespace {

class QuickPasteWindowModule final : public WindowModule {
public:
    explicit QuickPasteWindowModule(std::shared_ptr<QuickPasteWindow> window)
        : window_(std::move(window)) {}

    std::string_view name() const override { return "quick-paste"; }
    void register_requests(WindowRequestRegistry& registry) override {
        register_quick_paste_window_requests(registry, window_);
    }
    void history_opened(bool dark) override { window_->set_history_dark(dark); }
    void follow_host_batch(uikit::App&, const HostBatchFollow& batch) override {
        window_->set_history_dark(batch.dark);
        window_->follow();
    }

private:
    std::shared_ptr<QuickPasteWindow> window_;
};

}  // namespace

std::shared_ptr<WindowModule> quick_paste_window_module(std::shared_ptr<QuickPasteWindow> window) {
    return std::make_shared<QuickPasteWindowModule>(std::move(window));
}

}  // namespace qm
