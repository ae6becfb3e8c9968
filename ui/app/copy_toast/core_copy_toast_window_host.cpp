/*
 * Answers the copy toast window's calls by passing them, with the stored host handle, to the
 * host's copy-toast service, input routing, desktop, theme, pin detection and item images. The
 * keyboard route methods work on leases: a lease number is compared with the one the host records
 * for the current route owner, so a call made for an outdated lease leaves a newer owner alone.
 * The object has no state beyond the handle; its methods are const, yet they change the host
 * through it.
 */
#include "ui/app/copy_toast/core_copy_toast_window_host.h"

#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/service/item_images.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/surface/service/copy_toast/copy_toast_host.h"
#include "core/surface/service/pin/pin_tools.h"
#include "platform/api/platform.h"
#include "platform/api/window_system.h"
#include "ui/app/window_hosts/core_context_menu_host.h"
#include "ui/context_menu/menu_route_lease.h"

namespace qm {
namespace {

class CoreCopyToastWindowHost final : public CopyToastWindowHost {
public:
    explicit CoreCopyToastWindowHost(HostCore host) : host_(std::move(host)) {}

    Json message(const Json& message) const override {
        return requests().handle_copy_toast_request(host_, message);
    }
    std::optional<std::string> register_presentation(
        WindowHandle window, const CopyToastFlag& presentation) const override {
        return requests().register_copy_toast_presentation(host_, window, presentation);
    }
    void store_deadline(WindowHandle window, bool has_deadline,
                        std::uint64_t milliseconds) const override {
        requests().store_copy_toast_deadline(host_, window, has_deadline, milliseconds);
    }
    Expected<std::shared_ptr<const CopyToastActionContext>, std::string> begin_action(
        WindowHandle window, const CopyToastFlag& flag, bool needs_target) const override {
        return requests().begin_copy_toast_action(host_, window, flag, needs_target);
    }
    Expected<Json, std::string> run_action(
        const Json& request,
        const std::shared_ptr<const CopyToastActionContext>& context) const override {
        return requests().run_toast_action_task(host_, request, context);
    }
    // The caller supplies the time, on the steady clock, which does not jump when the system's
    // wall clock is set.
    bool hide_expired(std::chrono::steady_clock::time_point now) const override {
        return hide_expired_copy_toast(host_, now);
    }
    void show_warning(std::string_view message, std::string_view title) const override {
        show_host_toast(host_, message, "warning", title, kAlertToastDurationMs, std::nullopt);
    }

    bool take_keyboard_route(std::uint64_t lease, std::string_view owner) const override {
        return set_input_route_owner(host_, lease, owner);
    }
    // Releases by lease through the context menu's host interface and makes no check here that the
    // toast is the owner; end_toast_keyboard_route does make that check.
    bool release_keyboard_route(std::uint64_t lease) const override {
        return release_input_route_lease(*core_context_menu_host(host_), lease);
    }
    // Accepts whichever surface owns the route. If lease 7 is recorded for a surface other than
    // the toast, this returns true while toast_holds_keyboard_route(7) returns false. With no
    // owning surface it is false even when the number matches.
    bool keyboard_route_held(std::uint64_t lease) const override {
        const auto state = host_.state->lock();
        const InputRoutingState& routing = state->input_routing;
        return routing.route_owner_surface && routing.route_owner_token == lease;
    }
    bool toast_holds_keyboard_route(std::uint64_t lease) const override {
        const auto state = host_.state->lock();
        const InputRoutingState& routing = state->input_routing;
        return routing.route_owner_surface == kCopyToastSurface &&
               routing.route_owner_token == lease;
    }
    // The check and the release run under one hold of the state lock, so the route cannot change
    // hands between them. The locked state itself is passed on to the release. When the toast does
    // not own the route under this lease, nothing happens.
    void end_toast_keyboard_route(std::uint64_t lease) const override {
        const auto state = host_.state->lock();
        const InputRoutingState& routing = state->input_routing;
        if (routing.route_owner_surface == kCopyToastSurface &&
            routing.route_owner_token == lease) {
            (void)release_input_route_owner(host_, *state, routing.route_owner_window);
        }
    }
    // The hit window is changed only while the toast still owns the route under this lease, so a
    // late call cannot redirect the input of another surface.
    void keep_keyboard_route_inside(std::uint64_t lease, WindowHandle window) const override {
        const auto state = host_.state->lock();
        InputRoutingState& routing = state->input_routing;
        if (routing.route_owner_surface == kCopyToastSurface &&
            routing.route_owner_token == lease) {
            set_route_owner_hit_window(routing, window);
        }
    }
    // The lines, the palette and the choice callback are handed over by move; the slot and the app
    // stay the caller's and are passed by reference.
    Expected<void, std::string> open_menu(ContextMenuSlot& slot, WindowHandle owner,
                                          std::uint64_t lease, std::int32_t x, std::int32_t y,
                                          std::vector<ContextMenuLine> lines,
                                          ContextMenuPalette palette, bool dark,
                                          ContextMenuChoice on_choose,
                                          uikit::App& app) const override {
        return open_context_menu_popup(slot, core_context_menu_host(host_), owner, lease, x, y,
                                       std::move(lines), std::move(palette), dark,
                                       std::move(on_choose), app);
    }

    // No desktop, or one without a window service, gives nullopt, which keeps an unknown position
    // distinct from a real one at 0,0.
    std::optional<ScreenPoint> cursor_position() const override {
        const platform::Platform* desktop = host_.platform.get();
        if (desktop == nullptr || !desktop->windows) {
            return std::nullopt;
        }
        return desktop->windows->cursor_position();
    }
    // The temporary lock lasts until the handle has been copied into the result, so the read is
    // guarded but the value may be outdated once returned.
    WindowHandle owner_window() const override { return host_.state->lock()->history_window; }
    std::optional<OverlayThemeUpdate> read_user_theme(OverlayThemeState& state, bool system_dark,
                                                      bool force) const override {
        return read_overlay_user_theme(state, host_, system_dark, force);
    }

    PinTools pin_tools() const override { return detect_pin_providers(host_); }
    // Null when the host has no services, so callers must be ready to have no loader.
    std::shared_ptr<const FileIconLoader> file_icons() const override {
        return host_.services ? host_.services->file_icons : nullptr;
    }
    Expected<std::string, std::string> item_image_path(std::string_view item_id) const override {
        Expected<ItemImagePath, std::string> stored =
            resolve_item_image_path(host_, item_id, false);
        if (!stored) {
            return std::unexpected(std::move(stored.error()));
        }
        // The path is a member of a local, which a return does not move by itself; without the
        // explicit move it would be copied.
        return std::move(stored->path);
    }

private:
    // Requires the services and their copy-toast entry to be set, since both are dereferenced
    // unchecked. They are looked up on each call, so the reference should not be kept across
    // calls.
    const CopyToastRequests& requests() const { return *host_.services->copy_toast_requests; }

    HostCore host_;
};

}  // namespace

std::shared_ptr<const CopyToastWindowHost> make_core_copy_toast_window_host(HostCore host) {
    return std::make_shared<const CoreCopyToastWindowHost>(std::move(host));
}

}  // namespace qm
