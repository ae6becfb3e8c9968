/*
 * Puts a sequential paste panel entity behind the interface that the history window holds, and
 * supplies the objects that create it. The module registers an opener, the opener turns a request
 * into a new panel entity, and the caller receives a wrapper around that entity's handle. Input,
 * keyboard following and closing then run as updates of the entity, while the report and the open
 * query only read it. The shared host passes from the module to the opener and from there into the
 * panel's environment.
 */
#include "ui/sequential_paste_preview/sequential_paste_preview_module.h"

#include <string>
#include <utility>

#include "uikit/window.h"

namespace qm {

namespace {

// An open panel as the history window holds it.
class EntitySequentialPastePreview final : public SequentialPastePreviewPanel {
public:
    explicit EntitySequentialPastePreview(uikit::Entity<SequentialPastePanel> panel) : panel_(std::move(panel)) {}

    uikit::AnyElement render_sequential_paste_preview() override {
        return uikit::AnyElement(uikit::AnyView(panel_));
    }
    // The handler runs inside an update, which gives it a mutable panel together with the panel's
    // own context. Its bool comes back through update unchanged as the answer to the caller.
    bool sequential_paste_key_down(const uikit::KeyDownEvent& event, uikit::Window& window,
                       uikit::App& app) override {
        return panel_.update(app, [&](SequentialPastePanel& panel, uikit::Context<SequentialPastePanel>& cx) {
            return handle_sequential_paste_key_down(panel, event, window, cx);
        });
    }
    bool sequential_paste_key_up(const uikit::KeyUpEvent& event, uikit::Window& window,
                     uikit::App& app) override {
        return panel_.update(app, [&](SequentialPastePanel& panel, uikit::Context<SequentialPastePanel>& cx) {
            return handle_sequential_paste_key_up(panel, event, window, cx);
        });
    }
    void follow_sequential_paste_keyboard(uikit::Window& window, bool window_active, uikit::App& app) override {
        panel_.update(app, [&](SequentialPastePanel& panel, uikit::Context<SequentialPastePanel>& cx) {
            run_sequential_paste_keyboard_bridge(panel, window, window_active, cx);
        });
    }
    // The focus is worked out from the panel and the window at the time of the call, not taken
    // from a stored value. With the focus on row 2 the report has "focused" as "fifo-row.2".
    // "selectedRow" comes from the panel's own field, so it is reported whatever has the focus.
    Json sequential_paste_preview_report(const uikit::Window& window, const uikit::App& app) const override {
        const SequentialPastePanel& panel = panel_.read(app);
        const SequentialPasteTarget focus = sequential_paste_focus_target(panel, window);
        Json report = Json::object();
        switch (focus.kind) {
            case SequentialPasteTargetKind::Row:
                report["focused"] = "fifo-row." + std::to_string(focus.row);
                break;
            case SequentialPasteTargetKind::Retry:
                report["focused"] = "fifo-retry";
                break;
            case SequentialPasteTargetKind::Start:
                report["focused"] = "fifo-start";
                break;
            case SequentialPasteTargetKind::Cancel:
                report["focused"] = "fifo-cancel";
                break;
            case SequentialPasteTargetKind::Panel:
                report["focused"] = "fifo-preview-panel";
                break;
            // No focus is written as an explicit null, so a reader finds the "focused" key in this
            // case too.
            case SequentialPasteTargetKind::None:
                report["focused"] = nullptr;
                break;
        }
        report["selectedRow"] = panel.selected_start;
        return report;
    }
    bool sequential_paste_preview_open(const uikit::App& app) const override { return panel_.read(app).open; }
    // The open flag is tested inside the same update that closes, so a panel that is not open is
    // left untouched.
    void close_sequential_paste_preview(uikit::App& app) override {
        panel_.update(app, [](SequentialPastePanel& panel, uikit::Context<SequentialPastePanel>& cx) {
            if (panel.open)
                close_sequential_paste_panel(panel, cx);
        });
    }

private:
    // A strong handle: the panel entity lives at least as long as this wrapper.
    uikit::Entity<SequentialPastePanel> panel_;
};

class SequentialPastePanelOpener final : public SequentialPastePreviewOpener {
public:
    explicit SequentialPastePanelOpener(std::shared_ptr<const SequentialPastePanelHost> host) : host_(std::move(host)) {}

    // Consumes the request: its end callback, tokens and parameters are moved into the new panel.
    // The error side of the result belongs to the interface; no branch here returns one.
    Expected<std::shared_ptr<SequentialPastePreviewPanel>, std::string> open_sequential_paste_preview(
        SequentialPastePreviewRequest request, uikit::Window& window, uikit::App& app) override {
        SequentialPastePanelEnvironment environment{.host = host_, .on_end = std::move(request.on_end)};
        uikit::Entity<SequentialPastePanel> panel =
            create_sequential_paste_panel(std::move(environment), std::move(request.tokens), request.dark,
                              std::move(request.params), window, app);
        return std::make_shared<EntitySequentialPastePreview>(std::move(panel));
    }

private:
    std::shared_ptr<const SequentialPastePanelHost> host_;
};

class SequentialPastePreviewModule final : public WindowModule {
public:
    explicit SequentialPastePreviewModule(std::shared_ptr<const SequentialPastePanelHost> host)
        : host_(std::move(host)) {}
    std::string_view name() const override { return "fifo-preview"; }
    // Passes a copy of the host pointer, so the module keeps its own and a further call can build
    // another opener.
    void provide_openers(WindowOpeners& openers) override {
        openers.provide<SequentialPastePreviewOpener>(sequential_paste_panel_opener(host_));
    }

private:
    std::shared_ptr<const SequentialPastePanelHost> host_;
};

}  // namespace

std::shared_ptr<SequentialPastePreviewOpener> sequential_paste_panel_opener(std::shared_ptr<const SequentialPastePanelHost> host) {
    return std::make_shared<SequentialPastePanelOpener>(std::move(host));
}

std::shared_ptr<WindowModule> sequential_paste_preview_window_module(
    std::shared_ptr<const SequentialPastePanelHost> host) {
    return std::make_shared<SequentialPastePreviewModule>(std::move(host));
}

}  // namespace qm
