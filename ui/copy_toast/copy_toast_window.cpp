#include "ui/copy_toast/copy_toast_window.h"

#include <chrono>
#include <optional>
#include <tuple>
#include <utility>

#include "core/surface/copy_toast/toast_state.h"
#include "core/surface/surface_queue.h"
#include "ui/widgets/element_report.h"

namespace qm {
namespace {

std::string pending_toast_message(const CopyToastContext& toast) {
    const auto state = toast.state->lock();
    if (!state->pending_payload || !state->pending_payload->is_object()) {
        return {};
    }
    const auto found = state->pending_payload->find("message");
    return found != state->pending_payload->end() && found->is_string() ? found->get<std::string>()
                                                                        : std::string();
}

class CopyToastWindowModule final : public WindowModule {
public:
    CopyToastWindowModule(std::shared_ptr<CopyToastWindow> window,
                          std::function<std::shared_ptr<ItemEditorOpener>()> editor)
        : window_(std::move(window)), editor_(std::move(editor)) {}

    std::string_view name() const override { return "copy-toast"; }
    void register_requests(WindowRequestRegistry& registry) override {
        register_copy_toast_window_requests(registry, window_, editor_);
    }
    void history_opened(bool dark) override { window_->set_look(nullptr, dark); }
    void follow_host_batch(uikit::App&, const HostBatchFollow& batch) override {
        window_->set_look(batch.tokens, batch.dark);
        // The host hides a toast whose window went quiet past its deadline (one that could not
        // show, or stopped reporting).
        (void)window_->host().hide_expired(std::chrono::steady_clock::now());
    }
    void report(Json& document, uikit::App& app) override {
        if (!window_->window()) {
            return;
        }
        // The state, the cards' elements by id (screen rectangles) for a test to click, and
        // the entries of a card's open context menu.
        const auto snapshot = window_->window()->update(
            app, [&app](CopyToastOverlay& overlay, uikit::Window& window, auto&) {
                const std::optional<uikit::WindowHandle<ContextMenuPopup>>& popup =
                    overlay.menu_popup.window;
                const bool menu_shown = overlay.menu_lease.has_value() && popup.has_value();
                return std::tuple{
                    copy_toast_state_snapshot(overlay),
                    element_controls(window, [](std::string_view id) { return !id.empty(); }),
                    menu_popup_controls(
                        menu_shown,
                        menu_shown ? std::optional<uikit::AnyWindowHandle>(*popup) : std::nullopt,
                        app)};
            });
        if (snapshot && document.is_object()) {
            document["toast"] = std::get<0>(*snapshot);
            document["copyToastControls"] = std::get<1>(*snapshot);
            document["copyToastMenu"] = std::get<2>(*snapshot);
        }
    }

private:
    std::shared_ptr<CopyToastWindow> window_;
    std::function<std::shared_ptr<ItemEditorOpener>()> editor_;
};

}  // namespace

CopyToastWindowHost::~CopyToastWindowHost() = default;

CopyToastWindow::CopyToastWindow(uikit::App& app, std::shared_ptr<const CopyToastContext> toast,
                                 std::shared_ptr<const CopyToastWindowHost> host,
                                 DesignTokens tokens)
    : app_(app), toast_(std::move(toast)), host_(std::move(host)), tokens_(std::move(tokens)) {}

std::optional<std::string> CopyToastWindow::show() {
    return show_copy_toast(slot_, toast_, host_, tokens_, dark_, kCopyToastMainTitle, app_);
}

void CopyToastWindow::hide() {
    if (slot_) {
        hide_copy_toast(*slot_, app_);
    }
}

void CopyToastWindow::set_look(const DesignTokens* tokens, bool dark) {
    if (tokens != nullptr) {
        tokens_ = *tokens;
    }
    dark_ = dark;
}

void register_copy_toast_window_requests(
    WindowRequestRegistry& registry, std::shared_ptr<CopyToastWindow> window,
    std::function<std::shared_ptr<ItemEditorOpener>()> editor) {
    registry.add(SurfaceRequestKind::ShowCopyToast, "copy-toast",
                 [window](const SurfaceRequestEnvelope&, WindowRequestDrain& drain) {
                     // Read before the show takes the payload: a toast that cannot show still
                     // tells its text.
                     const std::string message = pending_toast_message(window->toast());
                     if (auto failed = window->show()) {
                         drain.notice(message.empty() ? *failed : message);
                     }
                 });
    registry.add(SurfaceRequestKind::HideCopyToast, "copy-toast",
                 [window](const SurfaceRequestEnvelope&, WindowRequestDrain&) { window->hide(); });
    registry.add(
        SurfaceRequestKind::OpenCopyToastEditor, "copy-toast",
        [window, editor](const SurfaceRequestEnvelope&, WindowRequestDrain&) {
            // The host ended the toast when it handed the item on: its window goes
            // as a hide request would take it (this request brings no hide of its own).
            window->hide();
            const std::optional<std::string> id = window->toast().state->lock()->pending_item_id;
            if (!id || id->empty() || !editor) {
                return;
            }
            // The editor opens after the drain, outside the draining window's update.
            window->app().defer([window, editor, item = *id](uikit::App& app) {
                const std::shared_ptr<ItemEditorOpener> opener = editor();
                if (!opener) {
                    return;
                }
                (void)opener->open_item_editor(ItemEditorRequest{.is_favorite = false,
                                                                 .item_id = item,
                                                                 .tokens = window->tokens(),
                                                                 .dark = window->history_dark()},
                                               app);
            });
        });
}

std::shared_ptr<WindowModule> copy_toast_window_module(
    std::shared_ptr<CopyToastWindow> window,
    std::function<std::shared_ptr<ItemEditorOpener>()> editor) {
    return std::make_shared<CopyToastWindowModule>(std::move(window), std::move(editor));
}

}  // namespace qm
