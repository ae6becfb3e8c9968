#include "ui/fifo_preview/fifo_preview_module.h"

#include <string>
#include <utility>

#include "uikit/window.h"

namespace qm {

namespace {

// An open panel as the history window holds it.
class EntityFifoPreview final : public FifoPreviewPanel {
public:
    explicit EntityFifoPreview(uikit::Entity<FifoPanel> panel) : panel_(std::move(panel)) {}

    uikit::AnyElement render_fifo_preview() override {
        return uikit::AnyElement(uikit::AnyView(panel_));
    }
    bool fifo_key_down(const uikit::KeyDownEvent& event, uikit::Window& window,
                       uikit::App& app) override {
        return panel_.update(app, [&](FifoPanel& panel, uikit::Context<FifoPanel>& cx) {
            return handle_fifo_key_down(panel, event, window, cx);
        });
    }
    bool fifo_key_up(const uikit::KeyUpEvent& event, uikit::Window& window,
                     uikit::App& app) override {
        return panel_.update(app, [&](FifoPanel& panel, uikit::Context<FifoPanel>& cx) {
            return handle_fifo_key_up(panel, event, window, cx);
        });
    }
    void follow_fifo_keyboard(uikit::Window& window, bool window_active, uikit::App& app) override {
        panel_.update(app, [&](FifoPanel& panel, uikit::Context<FifoPanel>& cx) {
            run_fifo_keyboard_bridge(panel, window, window_active, cx);
        });
    }
    Json fifo_preview_report(const uikit::Window& window, const uikit::App& app) const override {
        const FifoPanel& panel = panel_.read(app);
        const FifoTarget focus = fifo_focus_target(panel, window);
        Json report = Json::object();
        switch (focus.kind) {
            case FifoTargetKind::Row:
                report["focused"] = "fifo-row." + std::to_string(focus.row);
                break;
            case FifoTargetKind::Retry:
                report["focused"] = "fifo-retry";
                break;
            case FifoTargetKind::Start:
                report["focused"] = "fifo-start";
                break;
            case FifoTargetKind::Cancel:
                report["focused"] = "fifo-cancel";
                break;
            case FifoTargetKind::Panel:
                report["focused"] = "fifo-preview-panel";
                break;
            case FifoTargetKind::None:
                report["focused"] = nullptr;
                break;
        }
        report["selectedRow"] = panel.selected_start;
        return report;
    }
    bool fifo_preview_open(const uikit::App& app) const override { return panel_.read(app).open; }
    void close_fifo_preview(uikit::App& app) override {
        panel_.update(app, [](FifoPanel& panel, uikit::Context<FifoPanel>& cx) {
            if (panel.open)
                close_fifo_panel(panel, cx);
        });
    }

private:
    uikit::Entity<FifoPanel> panel_;
};

class FifoPanelOpener final : public FifoPreviewOpener {
public:
    explicit FifoPanelOpener(std::shared_ptr<const FifoPanelHost> host) : host_(std::move(host)) {}

    Expected<std::shared_ptr<FifoPreviewPanel>, std::string> open_fifo_preview(
        FifoPreviewRequest request, uikit::Window& window, uikit::App& app) override {
        FifoPanelEnvironment environment{.host = host_, .on_end = std::move(request.on_end)};
        uikit::Entity<FifoPanel> panel =
            create_fifo_panel(std::move(environment), std::move(request.tokens), request.dark,
                              std::move(request.params), window, app);
        return std::make_shared<EntityFifoPreview>(std::move(panel));
    }

private:
    std::shared_ptr<const FifoPanelHost> host_;
};

class FifoPreviewModule final : public WindowModule {
public:
    explicit FifoPreviewModule(std::shared_ptr<const FifoPanelHost> host)
        : host_(std::move(host)) {}
    std::string_view name() const override { return "fifo-preview"; }
    void provide_openers(WindowOpeners& openers) override {
        openers.provide<FifoPreviewOpener>(fifo_panel_opener(host_));
    }

private:
    std::shared_ptr<const FifoPanelHost> host_;
};

}  // namespace

std::shared_ptr<FifoPreviewOpener> fifo_panel_opener(std::shared_ptr<const FifoPanelHost> host) {
    return std::make_shared<FifoPanelOpener>(std::move(host));
}

std::shared_ptr<WindowModule> fifo_preview_window_module(
    std::shared_ptr<const FifoPanelHost> host) {
    return std::make_shared<FifoPreviewModule>(std::move(host));
}

}  // namespace qm
