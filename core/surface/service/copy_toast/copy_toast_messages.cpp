// The messages of the copy toast's client (its window, and the loopback API's toast route):
// hover and unhover hold and release the toast, idle and dismiss hide it, contentBounds fits the
// window to its cards, and the three item operations open the copied item in the editor, type
// it, or paste it and press Enter.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clipboard/toast_placement.h"
#include "core/clipboard/write/service/paste_items.h"
#include "core/commands/service/quick_paste/overlay_requests/quick_paste_overlay_requests.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_core.h"
#include "core/input/service/paste_target_service.h"
#include "core/model/tables/clip_table.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/surface/service/copy_toast/copy_toast_host.h"
#include "core/surface/service/copy_toast/copy_toast_message_host.h"
#include "core/surface/service/surface_typing.h"
#include "core/util/text.h"
#include "platform/api/platform.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

namespace reason {
constexpr std::string_view kUnknownAction = "unknown-action";
constexpr std::string_view kMissingItemId = "missing-item-id";
constexpr std::string_view kItemNotFound = "item-not-found";
constexpr std::string_view kSimulateFailed = "simulate-failed";
constexpr std::string_view kPasteFailed = "paste-failed";
constexpr std::string_view kEnterFailed = "enter-failed";
}  // namespace reason

constexpr std::string_view kSimulateTitle = "模拟输入";
constexpr std::string_view kPasteTitle = "粘贴";
constexpr std::string_view kEditorRoutePrefix = "/quick-edit?id=";
// A window rectangle that moved or grew by less than this many pixels is left as it is.
constexpr std::int64_t kBoundsSlack = 8;

Json refusal(std::string_view code) {
    return Json{{"ok", false}, {"reason", code}};
}

// A number member as a 64-bit float; none when missing or not a number.
std::optional<double> number_member(const Json& message, std::string_view key) {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

std::string item_id_of(const Json& message) {
    const auto found = message.find("itemId");
    if (found == message.end() || !found->is_string()) {
        return {};
    }
    return std::string(trim_unicode(found->get_ref<const std::string&>()));
}

Json dismiss(const HostCore& host, HostState& state, std::string_view why,
             const CopyToastOperations& operations) {
    return dismiss_copy_toast(host, state, why, operations);
}

bool rectangle_moved(const ToastPlacement& before, const ToastPlacement& after) {
    const auto far = [](std::int32_t a, std::int32_t b) {
        return std::abs(static_cast<std::int64_t>(a) - b) >= kBoundsSlack;
    };
    return far(before.x, after.x) || far(before.y, after.y) || far(before.width, after.width) ||
           far(before.height, after.height);
}

// The foreground window, when it is not one of ours, becomes the window a later paste goes back
// to.
void remember_foreground_target(const HostCore& host) {
    const platform::Platform* desktop = host.platform.get();
    if (desktop == nullptr || !desktop->windows || !desktop->system) {
        return;
    }
    const platform::WindowId foreground = desktop->windows->foreground_window();
    if (foreground == 0) {
        return;
    }
    const auto owner = desktop->windows->window_owner(foreground);
    if (!owner || owner->process_id == desktop->system->current_process_id()) {
        return;
    }
    host.state->lock()->input_routing.last_external_window = foreground;
}

Json open_toast_item_editor(const HostCore& host, const Json& message,
                            const CopyToastOperations& operations) {
    const std::string id = item_id_of(message);
    if (id.empty()) {
        return refusal(reason::kMissingItemId);
    }
    std::string route = std::string(kEditorRoutePrefix) + percent_encode_component(id);
    {
        const auto state = host.state->lock();
        operations.finish_copy_toast_operation(host, *state);
        {
            const auto toast = copy_toast_of(host).state->lock();
            toast->visible = false;
            toast->hovered = false;
            toast->hide_deadline.reset();
            toast->last_event = "openEdit";
            toast->pending_item_id = id;
            toast->editor_route = route;
            toast->layout.reset();
        }
        (void)host.services->surfaces->push_surface_request(
            *state, {.kind = kind_byte(SurfaceRequestKind::OpenCopyToastEditor),
                     .name = "The item editor"});
    }
    remember_foreground_target(host);
    return Json{{"ok", true}, {"route", std::move(route)}};
}

Result<ClipRecord> load_item(const HostCore& host, std::string_view id) {
    auto store = host.store->lock();
    return select_clip_item_by_id(*store, id);
}

Json simulate_toast_item_text(const HostCore& host, const Json& message,
                              const CopyToastOperations& operations) {
    const std::string id = item_id_of(message);
    if (id.empty()) {
        return refusal(reason::kMissingItemId);
    }
    Result<ClipRecord> item = load_item(host, id);
    {
        const auto state = host.state->lock();
        (void)dismiss(host, *state, "simulateText", operations);
    }
    if (!item) {
        return refusal(reason::kItemNotFound);
    }
    const auto typed = [&]() -> Expected<void, std::string> {
        QM_ASSIGN_OR_RETURN(const InputTarget target, resolve_paste_target(host));
        QM_TRY(run_input_operation(host, [&]() -> Expected<void, std::string> {
            return activate_input_target(host_input_desktop(host).target, target);
        }));
        const std::string text = clip_text_for_typing(*item);
        if (text.empty()) {
            return std::unexpected(std::string(kNothingToTypeText));
        }
        return run_input_operation(host, [&]() -> Expected<void, std::string> {
            return type_text_into_target(host, text, SurfaceGuard{}, target);
        });
    }();
    if (!typed) {
        return report_overlay_action_failure(host, kSimulateTitle, reason::kSimulateFailed,
                                             typed.error(), id);
    }
    record_clip_item_usage(host, id);
    return Json{{"ok", true}, {"itemId", id}};
}

Json paste_toast_item_with_enter(const HostCore& host, const Json& message,
                                 const CopyToastOperations& operations) {
    const std::string id = item_id_of(message);
    if (id.empty()) {
        return refusal(reason::kMissingItemId);
    }
    ItemPasteRequest request;
    {
        const auto state = host.state->lock();
        (void)dismiss(host, *state, "pasteEnter", operations);
        request = paste_request_from_settings(state->clip_config);
    }
    auto target = resolve_paste_target(host);
    if (!target) {
        return report_overlay_action_failure(host, kPasteTitle, reason::kPasteFailed,
                                             target.error(), id);
    }
    const auto pasted = [&]() -> Expected<void, std::string> {
        Result<ClipRecord> item = load_item(host, id);
        if (!item) {
            return std::unexpected(copy_toast_item_error(item.error()));
        }
        QM_TRY(run_input_operation(host, [&]() -> Expected<void, std::string> {
            return activate_input_target(host_input_desktop(host).target, *target);
        }));
        std::vector<ClipRecord> items;
        items.push_back(std::move(*item));
        QM_TRY(paste_items_into_target(host, items, *target, request));
        record_clip_item_usage(host, id);
        return {};
    }();
    if (!pasted) {
        return report_overlay_action_failure(host, kPasteTitle, reason::kPasteFailed,
                                             pasted.error(), id);
    }
    const auto entered = run_input_operation(host, [&]() -> Expected<void, std::string> {
        return press_enter_in_target(host, kPasteEnterPause, *target);
    });
    if (!entered) {
        return report_overlay_action_failure(
            host, kPasteTitle, reason::kEnterFailed,
            std::string(kCopyToastEnterFailedPrefix) + entered.error(), id);
    }
    return Json{{"ok", true}, {"itemId", id}};
}

// The toast messages' host steps over this host; `state` is the HostState the caller locked.
class HostCopyToastLocked final : public CopyToastLockedHost {
public:
    HostCopyToastLocked(const HostCore& host, HostState& state,
                        const CopyToastOperations& operations)
        : host_(host), state_(state), operations_(operations) {}

    const InputRoutingState& input_routing() const override { return state_.input_routing; }
    const std::string& configured_placement() const override {
        return state_.clip_config.copy_toast_placement;
    }
    void request_show() override {
        (void)host_.services->surfaces->push_surface_request(
            state_,
            {.kind = kind_byte(SurfaceRequestKind::ShowCopyToast), .name = "The copy toast"});
    }
    Json dismiss(std::string_view why) override {
        return qm::dismiss(host_, state_, why, operations_);
    }

private:
    const HostCore& host_;
    HostState& state_;
    const CopyToastOperations& operations_;
};

class HostCopyToastMessages final : public CopyToastMessageHost {
public:
    HostCopyToastMessages(const HostCore& host, const CopyToastOperations& operations)
        : host_(host), operations_(operations) {}

    ToastMonitor find_monitor() const override { return find_toast_monitor(host_.platform.get()); }
    Json with_host_locked(const std::function<Json(CopyToastLockedHost&)>& step) const override {
        const auto state = host_.state->lock();
        HostCopyToastLocked locked(host_, *state, operations_);
        return step(locked);
    }

private:
    const HostCore& host_;
    const CopyToastOperations& operations_;
};

}  // namespace

CopyToastLockedHost::~CopyToastLockedHost() = default;
CopyToastMessageHost::~CopyToastMessageHost() = default;

Json hold_hovered_copy_toast(const CopyToastContext& toast_context,
                             const CopyToastMessageHost& host) {
    return host.with_host_locked([&](CopyToastLockedHost&) {
        const auto toast = toast_context.state->lock();
        toast->hovered = true;
        toast->hide_deadline.reset();
        toast->last_event = "hover";
        return Json{{"ok", true}, {"hovered", true}};
    });
}

Json release_hovered_copy_toast(const CopyToastContext& toast_context,
                                const CopyToastMessageHost& host) {
    return host.with_host_locked([&](CopyToastLockedHost& locked) {
        const auto toast = toast_context.state->lock();
        toast->hovered = false;
        toast->last_event = "unhover";
        if (toast->visible) {
            toast->hide_deadline = copy_toast_hide_deadline(*toast, locked.input_routing(),
                                                            std::chrono::steady_clock::now());
        }
        return Json{{"ok", true}, {"hovered", false}};
    });
}

Json copy_toast_went_idle(const CopyToastContext& toast, const CopyToastMessageHost& host) {
    return host.with_host_locked([&](CopyToastLockedHost& locked) {
        if (copy_toast_hovered(toast) ||
            locked.input_routing().route_owner_surface == kCopyToastSurface) {
            toast.state->lock()->last_event = "idle-deferred";
            return Json{{"ok", true}, {"deferred", true}};
        }
        return locked.dismiss("idle");
    });
}

Json fit_copy_toast_to_content(const CopyToastContext& context, const CopyToastMessageHost& host,
                               const Json& message) {
    const std::optional<double> height = number_member(message, "height");
    if (!height || !(*height >= 1.0)) {
        context.state->lock()->last_event = "contentBounds";
        return Json{{"ok", true}};
    }
    const double ratio = number_member(message, "devicePixelRatio").value_or(0.0);
    const auto fit_member = message.find("fitContent");
    const bool fit =
        fit_member != message.end() && fit_member->is_boolean() && fit_member->get<bool>();
    const double width = number_member(message, "width").value_or(0.0);
    // The monitor is asked before the lock, in case the toast has no layout yet.
    std::optional<ToastMonitor> monitor;
    if (!context.state->lock()->layout) {
        monitor = host.find_monitor();
    }
    return host.with_host_locked([&](CopyToastLockedHost& locked) {
        ToastPlacement next;
        {
            const auto toast = context.state->lock();
            toast->last_event = "contentBounds";
            if (!toast->visible) {
                return Json{{"ok", true}};
            }
            if (!toast->layout && monitor) {
                resolve_toast_monitor(*toast, locked.configured_placement(), *monitor, false);
            }
            if (!toast->layout) {
                return Json{{"ok", true}};
            }
            const ToastPlacement& stored = *toast->layout;
            bool changed = false;
            if (fit) {
                next = fit_toast_to_content(stored, width, *height, ratio);
                changed = !(next == stored);
            } else {
                next = grow_toast_height(stored, *height, ratio);
                changed = rectangle_moved(stored, next);
            }
            if (!changed) {
                return Json{{"ok", true}};
            }
            toast->layout = next;
        }
        locked.request_show();
        return Json{{"ok", true}, {"resized", true}, {"height", next.height}};
    });
}

Json handle_copy_toast_message(const HostCore& host, const Json& message,
                               const CopyToastOperations& operations) {
    if (!message.is_object()) {
        return refusal(reason::kUnknownAction);
    }
    const auto found = message.find("action");
    if (found == message.end() || !found->is_string()) {
        return refusal(reason::kUnknownAction);
    }
    const std::string& action = found->get_ref<const std::string&>();
    const HostCopyToastMessages calls(host, operations);
    if (action == "hover") {
        return hold_hovered_copy_toast(copy_toast_of(host), calls);
    }
    if (action == "unhover") {
        return release_hovered_copy_toast(copy_toast_of(host), calls);
    }
    if (action == "idle") {
        return copy_toast_went_idle(copy_toast_of(host), calls);
    }
    if (action == "dismiss") {
        const auto state = host.state->lock();
        return dismiss(host, *state, "dismiss", operations);
    }
    if (action == "contentBounds") {
        return fit_copy_toast_to_content(copy_toast_of(host), calls, message);
    }
    if (action == "openEdit") {
        return open_toast_item_editor(host, message, operations);
    }
    if (action == "simulateText") {
        return simulate_toast_item_text(host, message, operations);
    }
    if (action == "pasteEnter") {
        return paste_toast_item_with_enter(host, message, operations);
    }
    return refusal(reason::kUnknownAction);
}

}  // namespace qm
