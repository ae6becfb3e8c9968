#include "ui/app/window_hosts/core_quick_paste_host.h"

#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/commands/service/quick_paste/overlay_requests/quick_paste_overlay_requests.h"
#include "core/history/service/item_detail.h"
#include "core/host/service/item_images.h"
#include "core/host/service/ui_language_service.h"
#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "core/surface/service/quick_paste_actions/quick_paste_row_actions_service.h"

namespace qm {
namespace {

class CoreQuickPasteHost final : public QuickPasteHost {
public:
    explicit CoreQuickPasteHost(HostCore host) : host_(std::move(host)) {}

    Json state() const override { return snapshot_quick_paste_state(host_); }
    bool ui_language_is_chinese() const override { return host_ui_language_is_chinese(host_); }
    OperationResult<Json> item_detail(const Json& request) const override {
        return get_clip_item_detail(host_, request);
    }
    Expected<QuickPasteImageBytes, std::string> item_image(
        std::string_view item_id) const override {
        auto loaded = load_clip_image(host_, item_id);
        if (!loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
        return QuickPasteImageBytes{
            std::vector<std::uint8_t>(loaded->bytes.begin(), loaded->bytes.end()),
            std::move(loaded->mime_type)};
    }
    Json overlay_request(const Json& request) const override {
        return handle_quick_paste_overlay_request(host_, request);
    }
    Json row_action(const Json& request,
                    const std::shared_ptr<const std::atomic<bool>>& token) const override {
        return run_quick_paste_row_action(host_, request, token);
    }
    void show_toast(std::string_view message, std::string_view kind, std::string_view title,
                    std::int32_t duration_ms) const override {
        show_host_toast(host_, message, kind, title, duration_ms);
    }
    std::optional<OverlayThemeUpdate> read_user_theme(OverlayThemeState& state, bool system_dark,
                                                      bool force) const override {
        return read_overlay_user_theme(state, host_, system_dark, force);
    }

    uikit::WindowOptions window_options() const override {
        return quick_paste_window_options(host_);
    }
    Expected<void, std::string> present(QuickPasteOverlayPresenter& view, uikit::Window& window,
                                        const Json& state, bool dark) const override {
        return detail::present_quick_paste(view, window, host_, state, dark);
    }
    void follow(QuickPasteOverlayPresenter& view, uikit::Window& window,
                const Json& state) const override {
        detail::follow_quick_paste(view, window, host_, state);
    }
    void post_hide(uikit::Window& window) const override { post_quick_paste_hide(window, host_); }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const QuickPasteHost> core_quick_paste_host(HostCore host) {
    return std::make_shared<const CoreQuickPasteHost>(std::move(host));
}

}  // namespace qm
