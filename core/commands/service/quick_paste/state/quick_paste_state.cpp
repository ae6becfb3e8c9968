#include "core/commands/service/quick_paste/state/quick_paste_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "core/config/config_json.h"
#include "core/config/window_placement.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/input/routing/quick_paste_trigger.h"
#include "core/model/clipboard_item_dto.h"
#include "core/surface/surface_requests.h"
#include "core/util/time.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

constexpr std::string_view kKeyboardHint =
    "按 1/2 选择操作 · D 删除 · E 粘贴并回车 · Esc 取消 · 松开 Alt 执行 · 连按 ` 切换";
// The side buttons as the desktop names them: X1 is Back (button 8), X2 Forward (button 9).
constexpr std::string_view kX1Hint = "滚轮切换 · 松开后退键粘贴 · 右键 / Esc 取消";
constexpr std::string_view kX2Hint = "滚轮切换 · 松开前进键粘贴 · 右键 / Esc 取消";

// Without a monitor to lay the overlay out on.
constexpr WorkArea kFallbackWorkArea{0, 0, 1920, 1080};

std::string_view overlay_hint(std::uint8_t trigger_kind) {
    switch (trigger_kind) {
        case kQuickPasteTriggerX1:
            return kX1Hint;
        case kQuickPasteTriggerX2:
            return kX2Hint;
        default:
            return kKeyboardHint;
    }
}

Json finite_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

void queue_overlay_request(const SurfaceRequests& surfaces, HostState& state,
                           SurfaceRequestKind kind) {
    // Without a window layer nothing shows the overlay; the session stays the truth either way.
    (void)surfaces.push_surface_request(
        state, SurfaceRequest{.kind = kind_byte(kind),
                              .payload = Json(nullptr),
                              .name = kind == SurfaceRequestKind::ShowQuickPaste
                                          ? "The quick-paste show request"
                                          : "The quick-paste hide request"});
}

// Remembers the selected row for the next press, unless an armed sequential paste with clips
// left keeps the memory it has.
void remember_selection(const HostState& state, const SequentialPasteContext& paste,
                        QuickPasteSession& session, QuickPasteInstant now) {
    if (sequential_paste_items_left(paste)) {
        return;
    }
    const QuickPasteConfig& config = state.quick_paste_config;
    const auto index = static_cast<std::int32_t>(session.active_index);
    if (config.remember_selection && config.selection_memory_seconds > 0 &&
        !session.items.empty() && index >= 0 &&
        static_cast<std::size_t>(index) < session.items.size()) {
        session.selection_memory = SelectionMemory{.saved_at = now,
                                                   .index = static_cast<std::uint32_t>(index),
                                                   .session_revision = session.session_revision};
        return;
    }
    session.selection_memory.reset();
}

bool trigger_still_held(const InputRoutingState& routing, const KeyStateQuery& keys) {
    if (routing.quick_paste_mode != kQuickPasteSourceKeyboard || !keys) {
        return false;
    }
    return keys(routing.trigger_key) || are_hotkey_modifiers_held(routing, keys);
}

// The modifier keys a chord can need, generic and sided.
constexpr std::uint32_t kModifierKeys[] = {0x10, 0x11, 0x12, 0x5B, 0x5C, 0xA0,
                                           0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

}  // namespace

std::int32_t next_quick_paste_revision(std::int32_t revision) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(revision) + 1U);
}

Json quick_paste_items_json(std::span<const ClipRecord> items) {
    Json array = Json::array();
    for (const ClipRecord& item : items) {
        Json row = clipboard_item_dto_to_json(build_clipboard_item_dto(item, std::nullopt));
        row["contentRevision"] =
            Json::array({optional_text(item.storage_revision), format_rfc3339_utc(item.update_time),
                         item.content_hash});
        array.push_back(std::move(row));
    }
    return array;
}

Json quick_paste_state_json_without_items(const HostState& state,
                                          const SequentialPasteContext& paste,
                                          const QuickPasteSession& session) {
    const QuickPasteConfig& config = state.quick_paste_config;
    const std::optional<ArmedRowAction>& armed = session.armed_action;

    // Without a placement the geometric keys describe nothing yet: sizes 0, scales 1. A visible
    // session keeps its remembered anchor; the desktop is not asked here, as the locks are held.
    QuickPastePlacement geometry;
    if (session.placement) {
        geometry = *session.placement;
    } else {
        geometry.work_area = WorkArea{0, 0, 0, 0};
        if (session.visible && session.anchor) {
            geometry.anchor_x = session.anchor->x;
            geometry.anchor_y = session.anchor->y;
        }
    }
    const auto armed_text = [&armed](auto field) -> Json {
        return armed ? optional_text(field(*armed)) : Json(nullptr);
    };

    Json json = Json::object();
    json["visible"] = session.visible;
    json["activeIndex"] = session.active_index;
    json["hoverCancel"] = false;
    json["items"] = Json::array();
    json["totalCount"] = session.items.size();
    json["stateRevision"] = session.state_revision;
    json["anchorScreenX"] = geometry.anchor_x;
    json["anchorScreenY"] = geometry.anchor_y;
    json["panelWidthPx"] = geometry.panel_width;
    json["panelHeightPx"] = geometry.list_height;
    json["previewWidthPx"] = geometry.preview_width;
    json["previewOnLeft"] = geometry.preview_on_left;
    json["listAnchorRight"] = false;
    json["clusterGapPx"] = geometry.gap;
    json["clusterOffsetLeftPx"] = geometry.padding_x;
    json["clusterOffsetTopPx"] = geometry.padding_y;
    json["workAreaLeftPx"] = finite_or_null(geometry.work_area.left);
    json["workAreaTopPx"] = finite_or_null(geometry.work_area.top);
    json["workAreaWidthPx"] = finite_or_null(geometry.work_area.width);
    json["workAreaHeightPx"] = finite_or_null(geometry.work_area.height);
    json["overlayLeftPx"] = static_cast<double>(geometry.x);
    json["overlayTopPx"] = static_cast<double>(geometry.y);
    json["overlayWidthPx"] = static_cast<double>(geometry.width);
    json["overlayHeightPx"] = static_cast<double>(geometry.height);
    json["hostDpiScaleX"] = finite_or_null(geometry.scale_x);
    json["hostDpiScaleY"] = finite_or_null(geometry.scale_y);
    json["shortcut1Action"] = config.shortcut1_action;
    json["shortcut2Action"] = config.shortcut2_action;
    json["enableDeleteShortcut"] = config.enable_delete_shortcut;
    json["enablePasteEnterShortcut"] = config.enable_paste_enter_shortcut;
    json["overlayHint"] = overlay_hint(session.trigger_kind);
    {
        const auto sequential_paste = paste.session->lock();
        json["fifoArmed"] = sequential_paste_items_left(*sequential_paste);
        json["fifoRemainingCount"] = sequential_paste->queue ? sequential_paste->queue->size() : std::size_t{0};
        json["fifoTotalCount"] = static_cast<std::int32_t>(sequential_paste->total_count);
    }
    json["armedItemId"] = armed ? Json(armed->item_id) : Json(nullptr);
    json["armedKind"] = armed ? Json(armed->kind) : Json(nullptr);
    json["pinProvider"] = armed_text([](const ArmedRowAction& a) { return a.pin_provider; });
    json["openTargetKind"] = armed_text([](const ArmedRowAction& a) { return a.open_target_kind; });
    json["openTargetValue"] =
        armed_text([](const ArmedRowAction& a) { return a.open_target_value; });
    // The pin tools were looked for when the session opened; a hidden session offers none.
    json["snipasteAvailable"] = session.visible && session.snipaste_available;
    json["pixPinAvailable"] = session.visible && session.pixpin_available;
    json["sessionRevision"] = session.session_revision;
    return json;
}

Json quick_paste_state_json(const HostState& state, const SequentialPasteContext& paste,
                            const QuickPasteSession& session) {
    Json json = quick_paste_state_json_without_items(state, paste, session);
    json["items"] = quick_paste_items_json(session.items);
    return json;
}

void publish_quick_paste_session(HostState& state, const SequentialPasteContext& paste,
                                 const QuickPasteSession& session) {
    push_host_event(*state.events, "quickPasteState",
                    quick_paste_state_json(state, paste, session));
}

OverlayGeometry read_overlay_geometry(const HostCore& host, std::optional<ScreenPoint> anchor) {
    OverlayGeometry geometry;
    const platform::Platform& platform = *host.platform;
    geometry.anchor = anchor;
    if (!geometry.anchor) {
        geometry.anchor = platform.windows->cursor_position();
    }
    // Without an anchor the monitor at the origin stands for the first one.
    const ScreenPoint at = geometry.anchor.value_or(ScreenPoint{});
    // The monitor's scale is the desktop's text scale (its DPI over 96), which the overlay's
    // text follows as the desktop's programs do.
    geometry.monitor = monitor_work_area_at(*platform.display, at.x, at.y);
    return geometry;
}

void place_quick_paste_overlay(const HostState& state, QuickPasteSession& session,
                               const OverlayGeometry& geometry) {
    if (!session.anchor) {
        session.anchor = geometry.anchor;
    }
    const WindowLocation location = parse_window_location(state.clip_config.show_window_location)
                                        .value_or(WindowLocation::MouseRightBottom);
    WorkArea area = kFallbackWorkArea;
    double scale_x = 1.0;
    double scale_y = 1.0;
    if (geometry.monitor) {
        area = WorkArea{geometry.monitor->left, geometry.monitor->top, geometry.monitor->width,
                        geometry.monitor->height};
        scale_x = geometry.monitor->scale_x;
        scale_y = geometry.monitor->scale_y;
    }
    session.placement = layout_quick_paste_overlay(session.items.size(), location, session.anchor,
                                                   area, scale_x, scale_y);
}

void reveal_quick_paste_overlay(QuickPasteSession& session) {
    if (!session.visible) {
        return;
    }
    session.reveal_pending = false;
    session.reveal_deadline.reset();
    session.revealed = true;
    session.opacity = 1.0;
    if (session.placement) {
        session.content_bounds =
            QuickPasteBounds{session.placement->x, session.placement->y, session.placement->width,
                             session.placement->height};
    }
}

std::optional<QuickPasteBounds> quick_paste_overlay_rect(const QuickPasteSession& session) {
    if (!session.visible || !session.placement) {
        return std::nullopt;
    }
    const QuickPastePlacement& p = *session.placement;
    return QuickPasteBounds{p.x, p.y, std::max(p.width, 1), std::max(p.height, 1)};
}

KeyStateQuery read_trigger_key_state(const HostCore& host) {
    const std::uint32_t trigger_key = host.state->lock()->input_routing.trigger_key;
    const platform::InputHooks& hooks = *host.platform->input_hooks;
    auto down = std::make_shared<std::array<bool, 256>>();
    for (const std::uint32_t key : kModifierKeys) {
        (*down)[key] = hooks.is_key_down(key);
    }
    if (trigger_key < down->size()) {
        (*down)[trigger_key] = hooks.is_key_down(trigger_key);
    }
    return [down](std::uint32_t key) { return key < down->size() && (*down)[key]; };
}

bool end_quick_paste_session(const SurfaceRequests& surfaces, const SequentialPasteContext& paste,
                             HostState& state, QuickPasteSession& session, bool retire,
                             bool check_epoch, std::uint64_t epoch, const KeyStateQuery& keys) {
    InputRoutingState& routing = state.input_routing;
    if (check_epoch && epoch != routing.retire_epoch) {
        return false;
    }
    if (retire) {
        session.target.reset();
        retire_quick_paste_inputs(routing);
    }
    routing.released_sessions.erase(session.loaded_token);
    remember_selection(state, paste, session, std::chrono::steady_clock::now());
    if (retire || session.loaded_token == routing.trigger_token) {
        const bool held = trigger_still_held(routing, keys);
        reset_trigger_state(routing);
        routing.swallow_guard = held;
    }

    session.placement.reset();
    session.anchor.reset();
    session.visible = false;
    session.revealed = false;
    session.reveal_pending = false;
    session.reveal_deadline.reset();
    session.opacity = 0.0;
    session.trigger_window = 0;
    session.placed_at.reset();
    session.opened_at.reset();
    session.armed_action.reset();
    session.list_is_sequential = false;
    session.sequential_view = false;
    session.content_bounds.reset();
    session.items.clear();

    session.state_revision = next_quick_paste_revision(session.state_revision);
    queue_overlay_request(surfaces, state, SurfaceRequestKind::HideQuickPaste);
    publish_quick_paste_session(state, paste, session);
    return true;
}

bool finish_quick_paste_session(const HostCore& host, bool retire, bool check_epoch,
                                std::uint64_t epoch) {
    // The overlay window is the window layer's: the queued hide request makes it let go of the
    // pointer and leave the top of the stack.
    const KeyStateQuery keys = read_trigger_key_state(host);
    auto state = host.state->lock();
    auto session = host.quick_paste->lock();
    return end_quick_paste_session(*host.services->surfaces, *host.services->sequential_paste,
                                   *state, *session, retire, check_epoch, epoch, keys);
}

bool is_same_quick_paste_session(const HostCore& host,
                                 const std::optional<QuickPasteInstant>& opened_at,
                                 std::uint64_t epoch) {
    auto state = host.state->lock();
    auto session = host.quick_paste->lock();
    return session->visible && session->opened_at == opened_at &&
           state->input_routing.retire_epoch == epoch;
}

}  // namespace qm
