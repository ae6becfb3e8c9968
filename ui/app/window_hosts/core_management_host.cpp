#include "ui/app/window_hosts/core_management_host.h"

#include <spdlog/logger.h>

#include <optional>
#include <utility>

#include "core/commands/command_runner.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/commands/surface_commands.h"
#include "core/config/service/settings_form_service.h"
#include "core/history/service/history_clear.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/service/data_location_report.h"
#include "core/host/service/log_export.h"
#include "core/host/service/runtime_status.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/pickers.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/util/operation_error.h"
#include "ui/app/window_hosts/core_lan_page_window_host.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/native/management_window_foreground.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

class CoreManagementHost final : public ManagementHost {
public:
    explicit CoreManagementHost(HostCore host) : host_(std::move(host)) {}

    Expected<void, std::string> present_window(uikit::Window& window) const override {
        if (window.native().is_x11())
            return post_host_focus_task(window, host_);
        return post_native_window_task(window, [](uikit::Window& target) -> NativeResult {
            return target.native().request_activation();
        });
    }
    Expected<void, std::string> start_caption_drag(uikit::Window& window) const override {
        return post_caption_drag_task(window, host_, "main");
    }
    void register_management_window(std::uint32_t xid) const override {
        if (host_.state)
            host_.state->lock()->management_window = xid;
    }
    void keep_main_surface(std::optional<std::uint32_t> xid) const override {
        auto state = host_.state->lock();
        if (xid)
            state->management_window = *xid;
        state->input_routing.management_window_visible = true;
    }
    bool close_exits_application() const override {
        return get_close_behavior(host_) == kCloseBehaviorExitApplication;
    }
    void hide_management_window() const override { qm::hide_management_window(host_); }
    void show_main_route(std::string_view route) const override {
        if (!host_.services || !host_.services->surface_commands)
            return;
        if (auto shown = host_.services->surface_commands->show_management_window(host_, route, false);
            !shown && host_.log) {
            host_.log->warn("Management window: showing {} failed: {}", route, shown.error());
        }
    }

    Json run_host_command(const Json& command) const override {
        return handle_host_command(host_, command);
    }
    void run_verb(const std::string& verb) const override {
        if (!host_.services || !host_.services->commands)
            return;
        (void)host_.services->commands->run_verb(host_, verb, std::nullopt);
    }

    Json host_status() const override { return build_host_status_json(host_); }
    Json pending_clear() const override { return get_pending_clear_status(host_); }
    std::optional<std::chrono::milliseconds> pending_clear_time_left(
        const std::string& clear_id) const override {
        return qm::pending_clear_time_left(host_, clear_id);
    }

    Json data_location() const override { return get_data_location_status(host_); }
    Json runtime_status() const override { return describe_runtime_status(host_); }
    Json pick_folder(const Json& request) const override {
        return qm::pick_folder(*host_.services->shell, request);
    }
    Expected<Json, std::string> update_settings_form(const Json& request) const override {
        return with_error_text(qm::update_settings_form(host_, request));
    }
    Expected<Json, std::string> start_clear(bool spare_pinned) const override {
        return with_error_text(start_clip_clear(host_, spare_pinned));
    }
    Expected<Json, std::string> cancel_clear(const Json& request) const override {
        return with_error_text(cancel_clip_clear(host_, request));
    }
    Expected<void, std::string> open_uri(const std::string& uri) const override {
        return open_checked_uri(*host_.services->shell, host_opener(host_), uri);
    }
    Expected<void, std::string> open_local_path(const std::string& path) const override {
        return open_external_target(*host_.services->shell, host_opener(host_), path);
    }
    std::optional<DataMoveProgress> data_move_progress() const override {
        return host_.data_move_progress->current();
    }
    Expected<Json, std::string> export_latest_log() const override {
        return qm::export_latest_log(host_);
    }

    uikit::Entity<LanManagementPage> make_lan_page(std::shared_ptr<const LanPageHost> lan,
                                                   uikit::Window& window, bool active,
                                                   const DesignTokens& tokens, bool dark,
                                                   uikit::App& app) const override {
        return create_lan_management_page(core_lan_page_window_host(host_), std::move(lan), window,
                                          active, tokens, dark, app);
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const ManagementHost> core_management_host(HostCore host) {
    return std::make_shared<const CoreManagementHost>(std::move(host));
}

}  // namespace qm
