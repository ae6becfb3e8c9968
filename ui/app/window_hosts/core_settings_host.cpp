#include "ui/app/window_hosts/core_settings_host.h"

#include <utility>

#include <spdlog/logger.h>

#include "core/commands/command_runner.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/service/settings_form_service.h"
#include "core/config/service/window_state_recording.h"
#include "core/config/service/window_state_restore.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/recent_colors.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/service/keyboard_focus.h"
#include "core/surface/service/surface_queue_service.h"
#include "platform/api/platform.h"
#include "ui/app/window_hosts/core_category_tabs_host.h"
#include "ui/app/window_hosts/core_text_actions_host.h"
#include "ui/native/tool_window.h"

namespace qm {
namespace {

class CoreSettingsHost final : public SettingsHost {
public:
    explicit CoreSettingsHost(HostCore host)
        : host_(std::move(host)),
          category_tabs_(core_category_tabs_host(host_)),
          text_actions_(core_text_actions_host(host_)) {}

    OperationResult<Json> read_settings_form(const Json& request) const override {
        return get_settings_form(host_, request);
    }
    OperationResult<Json> update_settings_form(const Json& request) const override {
        return qm::update_settings_form(host_, request);
    }
    std::int64_t clips_beyond_history_limit(std::int64_t limit) const override {
        return qm::clips_beyond_history_limit(host_, limit);
    }
    void adopt_stored_ui_language() const override {
        store_process_ui_language(get_ui_language(host_), host_.platform->system.get());
        if (const std::shared_ptr<UiWaker> waker = surface_ui_waker(host_))
            waker->wake();
    }
    std::vector<std::string> recent_colors() const override { return get_recent_colors(host_); }
    Expected<void, std::string> remember_picked_color(std::string_view color) const override {
        return qm::remember_picked_color(host_, color);
    }
    Expected<void, std::string> open_super_menu() const override {
        return host_.services->commands->open_super_menu(host_);
    }

    platform::ScreenColorPickResult pick_screen_color(
        platform::WindowId owner, platform::PickStillCurrent still_current) const override {
        // A process that may not show native pickers answers at once with no colour, as its
        // file dialogs answer as cancelled.
        if (!host_.process_mode || !host_.process_mode->native_dialogs_enabled())
            return std::optional<platform::Rgb8>();
        return host_.platform->screen_color_picker->pick(owner, std::move(still_current));
    }
    std::optional<Expected<Json, std::string>> pick_field_path(
        FieldPickSession& session, std::string_view start_path,
        FieldPickerKind kind) const override {
        return pick_for_settings_field(*host_.services->shell, session, start_path, kind);
    }

    bool main_surface_shows(WindowHandle window) const override {
        return is_surface_window_visible(host_, kMainSurface, window);
    }
    bool history_window_shown() const override {
        if (!host_.state)
            return false;
        const auto state = host_.state->lock();
        return state->history_window != 0 && state->input_routing.history_window_visible;
    }
    void focus_main_surface() const override { request_host_keyboard_focus(host_, kMainSurface); }
    void register_management_window(std::uint64_t xid) const override {
        if (host_.state)
            host_.state->lock()->management_window = xid;
    }
    bool mark_management_window_visible(WindowHandle window) const override {
        return qm::mark_management_window_visible(host_, window);
    }
    void close_management_window(WindowHandle window, bool hide_main_surface) const override {
        if (hide_main_surface)
            hide_management_window_closed_by(host_, window);
        auto state = host_.state->lock();
        if (state->management_window == window)
            state->management_window = 0;
    }
    std::optional<SavedPlacement> restore_main_placement(WindowStateStore& store,
                                                         LogicalSize size) const override {
        if (!host_.state || !host_.platform || !host_.layout)
            return std::nullopt;
        return restore_surface_window_state(host_, store, kMainSurface, size);
    }
    void record_main_placement(WindowStateStore& store, double left, double top, double width,
                               double height) const override {
        record_window_placement(host_, store, kMainSurface, left, top, width, height, std::nullopt);
    }
    Expected<void, std::string> begin_caption_drag(uikit::Window& window) const override {
        return post_caption_drag_task(window, host_, "main");
    }
    bool close_exits_application() const override {
        return get_close_behavior(host_) == kCloseBehaviorExitApplication;
    }
    void exit_application() const override {
        (void)handle_host_command(host_, Json{{"kind", "mainHostCommand"}, {"command", "exit"}});
    }
    void log_warning(std::string_view text) const override {
        if (host_.log)
            host_.log->warn("{}", text);
    }

    std::shared_ptr<const CategoryTabsHost> category_tabs() const override {
        return category_tabs_;
    }
    std::shared_ptr<const TextActionsHost> text_actions() const override { return text_actions_; }

private:
    HostCore host_;
    std::shared_ptr<const CategoryTabsHost> category_tabs_;
    std::shared_ptr<const TextActionsHost> text_actions_;
};

}  // namespace

std::shared_ptr<const SettingsHost> core_settings_host(const HostCore& host) {
    return std::make_shared<CoreSettingsHost>(host);
}

}  // namespace qm
