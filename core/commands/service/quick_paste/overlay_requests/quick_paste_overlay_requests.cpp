#include "core/commands/service/quick_paste/overlay_requests/quick_paste_overlay_requests.h"

#include <spdlog/logger.h>

#include <cmath>
#include <limits>
#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_input_desktop.h"
#include "core/input/input_runner.h"
#include "core/input/simulated/simulated_input.h"
#include "core/model/clip_text_forms.h"
#include "core/surface/service/surface_typing.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

using namespace std::string_view_literals;

// The longest summary typed for a clip without a body.
constexpr std::size_t kTypingSummaryLimit = 4000;
constexpr std::int32_t kOverlayActionToastMs = 3000;

Json refusal(std::string_view reason) {
    return Json{{"ok", false}, {"reason", reason}};
}

bool has_key(const Json& object, std::string_view key) {
    return object.contains(key);
}

// ---- The identity check ----------------------------------------------------------------

// A handle as the overlay quotes it: any integer, negative ones by their bit pattern.
std::optional<std::uint64_t> window_handle_value(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer()) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

// ---- The placement report --------------------------------------------------------------

struct Cluster {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct Viewport {
    double width = 0;
    double height = 0;
};

// The overlay's geometry report, in CSS pixels with the ratio to device pixels.
struct PlacementReport {
    double ratio = 1.0;
    std::optional<Cluster> cluster;
    std::optional<Viewport> viewport;
};

bool fits_i32(double value) {
    return std::isfinite(value) && value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

bool fits_i32(std::int64_t value) {
    return std::in_range<std::int32_t>(value);
}

// Reads the numbers of a key group: all absent (none), all numbers, or broken.
template <std::size_t N>
Expected<std::optional<std::array<double, N>>, std::monostate> read_group(
    const Json& request, const std::array<std::string_view, N>& keys) {
    std::size_t present = 0;
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        if (!has_key(request, keys[i])) {
            continue;
        }
        const Json& value = request.at(keys[i]);
        if (!value.is_number()) {
            return std::unexpected(std::monostate{});
        }
        values[i] = value.get<double>();
        ++present;
    }
    if (present == 0) {
        return std::nullopt;
    }
    if (present != N) {
        return std::unexpected(std::monostate{});
    }
    return values;
}

// The report when its shape and numbers are usable; none otherwise ("invalid-placement").
std::optional<PlacementReport> read_placement_report(const Json& request) {
    PlacementReport report;
    if (has_key(request, "devicePixelRatio")) {
        const Json& ratio = request.at("devicePixelRatio");
        if (!ratio.is_number()) {
            return std::nullopt;
        }
        report.ratio = ratio.get<double>();
    }
    const auto cluster = read_group<4>(
        request, {"clusterLeft"sv, "clusterTop"sv, "clusterWidth"sv, "clusterHeight"sv});
    const auto viewport = read_group<2>(request, {"viewportWidth"sv, "viewportHeight"sv});
    if (!cluster || !viewport) {
        return std::nullopt;
    }
    const double ratio = report.ratio;
    if (!std::isfinite(ratio) || ratio <= 0) {
        return std::nullopt;
    }
    if (*viewport) {
        const auto [width, height] = **viewport;
        for (const double size : {width, height}) {
            if (!std::isfinite(size) || size <= 0 || !fits_i32(ratio * size)) {
                return std::nullopt;
            }
        }
        report.viewport = Viewport{.width = width, .height = height};
    }
    if (*cluster) {
        const auto [left, top, width, height] = **cluster;
        if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || width <= 0 ||
            !std::isfinite(height) || height <= 0) {
            return std::nullopt;
        }
        for (const double scaled : {ratio * width, ratio * height, ratio * left, ratio * top,
                                    ratio * (left + width), ratio * (top + height)}) {
            if (!fits_i32(scaled)) {
                return std::nullopt;
            }
        }
        report.cluster = Cluster{.left = left, .top = top, .width = width, .height = height};
    }
    return report;
}

// Rounds half away from zero; the value is known to fit.
std::int64_t round_pixels(double value) {
    return static_cast<std::int64_t>(std::llround(value));
}

// The screen area of the overlay's visible content: none without a cluster and without an
// overlay rectangle; the overlay rectangle without a cluster; else the cluster, in device
// pixels and clipped to the viewport (or the overlay), moved to the overlay's corner. Broken
// geometry (no usable overlay rectangle, nothing left after clipping, a sum out of range) is
// the error.
Expected<std::optional<QuickPasteBounds>, std::monostate> content_bounds(
    const PlacementReport& report, const std::optional<QuickPasteBounds>& overlay) {
    const auto broken = std::unexpected(std::monostate{});
    if (!report.cluster && !overlay) {
        return std::nullopt;
    }
    if (!overlay || overlay->width < 1 || overlay->height < 1 ||
        !fits_i32(std::int64_t{overlay->x} + overlay->width) ||
        !fits_i32(std::int64_t{overlay->y} + overlay->height)) {
        return broken;
    }
    if (!report.cluster) {
        return overlay;
    }
    const Cluster& cluster = *report.cluster;
    const double ratio = report.ratio;
    const double limit_width = report.viewport ? ratio * report.viewport->width : overlay->width;
    const double limit_height = report.viewport ? ratio * report.viewport->height : overlay->height;
    const std::int64_t left = round_pixels(std::max(ratio * cluster.left, 0.0));
    const std::int64_t right =
        round_pixels(std::min(ratio * (cluster.left + cluster.width), limit_width));
    const std::int64_t top = round_pixels(std::max(ratio * cluster.top, 0.0));
    const std::int64_t bottom =
        round_pixels(std::min(ratio * (cluster.top + cluster.height), limit_height));
    const std::int64_t width = right - left;
    const std::int64_t height = bottom - top;
    if (width < 1 || height < 1) {
        return broken;
    }
    const std::int64_t x = std::int64_t{overlay->x} + left;
    const std::int64_t y = std::int64_t{overlay->y} + top;
    if (!fits_i32(x) || !fits_i32(y) || !fits_i32(width) || !fits_i32(height)) {
        return broken;
    }
    return QuickPasteBounds{.x = static_cast<std::int32_t>(x),
                            .y = static_cast<std::int32_t>(y),
                            .width = static_cast<std::int32_t>(width),
                            .height = static_cast<std::int32_t>(height)};
}

// ---- The requests ----------------------------------------------------------------------

Json armed_action_request(const HostCore& host, const Json& request) {
    std::optional<ArmedRowAction> armed;
    auto item_id = trimmed_string_member(request, "itemId");
    auto kind = trimmed_string_member(request, "armedKind");
    if (item_id && kind) {
        armed = ArmedRowAction{.item_id = std::move(*item_id),
                               .kind = std::move(*kind),
                               .pin_provider = string_member(request, "pinProvider"),
                               .open_target_kind = string_member(request, "openTargetKind"),
                               .open_target_value = string_member(request, "openTargetValue")};
    }
    Json reply{{"ok", true},
               {"armedItemId", armed ? Json(armed->item_id) : Json(nullptr)},
               {"armedKind", armed ? Json(armed->kind) : Json(nullptr)}};
    auto state = host.state->lock();
    auto session = host.quick_paste->lock();
    session->armed_action = std::move(armed);
    publish_quick_paste_session(*state, *host.services->sequential_paste, *session);
    return reply;
}

// Whether the window is one a row's text may be typed into: a visible window of another
// process that is not the overlay.
bool is_typing_candidate(const InputDesktop& desktop, platform::WindowId window,
                         WindowHandle overlay) {
    if (window == 0 || window == overlay || !desktop.target.windows) {
        return false;
    }
    const platform::WindowSystem& windows = *desktop.target.windows;
    if (!windows.is_window_visible(window)) {
        return false;
    }
    const auto owner = windows.window_owner(window);
    return owner && owner->process_id != desktop.target.own_process;
}

// The window a row's text goes to: the window the session was opened for, else the
// foreground window, else the window the user came from; none when none qualifies.
platform::WindowId choose_typing_window(const HostCore& host, const InputDesktop& desktop,
                                        WindowHandle trigger_window, WindowHandle overlay) {
    platform::WindowId fallback = 0;
    if (desktop.target.windows) {
        fallback = find_last_external_window(*host.foreground, overlay, *desktop.target.windows,
                                             desktop.target.own_process);
    }
    if (fallback == 0) {
        fallback = host.state->lock()->input_routing.last_external_window;
    }
    if (is_typing_candidate(desktop, trigger_window, overlay)) {
        return trigger_window;
    }
    const platform::WindowId foreground =
        desktop.target.windows ? desktop.target.windows->foreground_window() : 0;
    if (is_typing_candidate(desktop, foreground, overlay)) {
        return foreground;
    }
    if (fallback != 0 && fallback != overlay && desktop.target.windows &&
        desktop.target.windows->is_window_visible(fallback)) {
        return fallback;
    }
    return 0;
}

Expected<void, std::string> type_into_chosen_window(const HostCore& host, const ClipRecord& item,
                                                    WindowHandle trigger_window,
                                                    WindowHandle overlay) {
    const InputDesktop desktop = host_input_desktop(host);
    const platform::WindowId choice = choose_typing_window(host, desktop, trigger_window, overlay);
    if (overlay != 0 && choice == overlay) {
        return std::unexpected(std::string(typing_into_overlay_text()));
    }
    QM_ASSIGN_OR_RETURN(const InputTarget target, capture_input_target(desktop.target, choice));
    QM_TRY(host.services->input_runner->run([host, target]() {
        return prepare_typing_target(host, target, /*cancel_menu_mode=*/false);
    }));
    return simulate_quick_paste_text(host, item, target);
}

Json simulate_text_request(const HostCore& host, const Json& request) {
    const Json* id = has_key(request, "itemId") ? &request.at("itemId") : nullptr;
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) {
        return refusal(overlay_reason::kMissingItemId);
    }
    const std::string& item_id = id->get_ref<const std::string&>();
    std::optional<ClipRecord> item;
    WindowHandle trigger_window = 0;
    WindowHandle overlay = 0;
    {
        const auto state = host.state->lock();
        const auto session = host.quick_paste->lock();
        for (const ClipRecord& candidate : session->items) {
            if (candidate.id == item_id) {
                item = clone_clip_record(candidate);
                break;
            }
        }
        trigger_window = session->trigger_window;
        overlay = state->overlay_window;
    }
    if (!item) {
        return refusal(overlay_reason::kItemNotInSession);
    }
    const auto typed = type_into_chosen_window(host, *item, trigger_window, overlay);
    if (!typed) {
        return report_overlay_action_failure(host, simulate_action_title(),
                                             overlay_reason::kSimulateFailed, typed.error(),
                                             item->id);
    }
    return Json{{"ok", true}, {"itemId", item->id}};
}

Json placement_ready_request(const HostCore& host, const Json& request) {
    OverlayIdentity first;
    std::optional<QuickPasteBounds> overlay;
    {
        const auto state = host.state->lock();
        const auto session = host.quick_paste->lock();
        first = take_overlay_identity(*state, *session);
        if (auto refused = check_overlay_identity(request, first)) {
            return std::move(*refused);
        }
        if (!session->visible) {
            return refusal(overlay_reason::kSessionInactive);
        }
        overlay = first.placement_rect ? first.placement_rect : quick_paste_overlay_rect(*session);
    }
    const std::optional<PlacementReport> report = read_placement_report(request);
    if (!report) {
        return refusal(overlay_reason::kInvalidPlacement);
    }
    const auto bounds = content_bounds(*report, overlay);

    // The identity, the visibility check and the reveal at one instant of both locks, so that
    // the show request is queued only for the session that is visible.
    auto state = host.state->lock();
    auto locked_session = host.quick_paste->lock();
    QuickPasteSession& session = *locked_session;
    const OverlayIdentity second = take_overlay_identity(*state, session);
    if (auto refused = check_overlay_identity(request, second)) {
        return std::move(*refused);
    }
    if (!session.visible) {
        return refusal(overlay_reason::kSessionInactive);
    }
    if (second != first) {
        return refusal(overlay_reason::kSessionRetired);
    }
    if (!bounds) {
        return refusal(overlay_reason::kInvalidPlacement);
    }
    // The overlay is made visible when this report reveals it, or when an earlier reveal left
    // it transparent; a report for an overlay already shown only moves its bounds.
    const bool was_hidden = session.reveal_pending || !session.revealed || session.opacity <= 0.0;
    reveal_quick_paste_overlay(session);
    session.content_bounds = *bounds;
    if (was_hidden) {
        (void)host.services->surfaces->push_surface_request(
            *state, SurfaceRequest{.kind = kind_byte(SurfaceRequestKind::ShowQuickPaste),
                                   .name = "The quick-paste show request"});
    }
    return Json{{"ok", true}, {"overlayReady", true}};
}

}  // namespace

std::string_view typing_into_overlay_text() {
    return process_ui_text("不能向便捷粘贴窗口自身发送输入。",
                           "Cannot type into the quick paste window itself.");
}

std::string_view simulate_failed_prefix() {
    return process_ui_text("模拟输入失败：", "Typing failed: ");
}

std::string_view simulate_action_title() {
    return process_ui_text("模拟输入", "Simulate typing");
}

OverlayIdentity take_overlay_identity(const HostState& state, const QuickPasteSession& session) {
    OverlayIdentity identity{.overlay_window = state.overlay_window,
                             .loaded_token = session.loaded_token,
                             .trigger_token = state.input_routing.trigger_token,
                             .retire_epoch = state.input_routing.retire_epoch,
                             .state_revision = session.state_revision,
                             .session_revision = session.session_revision};
    if (session.placement) {
        identity.placement_rect = QuickPasteBounds{.x = session.placement->x,
                                                   .y = session.placement->y,
                                                   .width = session.placement->width,
                                                   .height = session.placement->height};
    }
    return identity;
}

std::optional<Json> check_overlay_identity(const Json& request, const OverlayIdentity& identity) {
    if (!request.is_object()) {
        return std::nullopt;
    }
    const bool has_session = has_key(request, "sessionRevision");
    const bool has_source = has_key(request, "sourceHwnd");
    const bool has_state = has_key(request, "stateRevision");
    if (!has_session && !has_source && !has_state) {
        return std::nullopt;
    }
    if (!has_state) {
        return refusal(overlay_reason::kInvalidRevision);
    }
    const std::optional<std::int32_t> state_revision =
        integer_in_range<std::int32_t>(request.at("stateRevision"));
    if (!state_revision || ((has_session || has_source) && *state_revision < 1)) {
        return refusal(overlay_reason::kInvalidRevision);
    }
    if (*state_revision >= 1 && *state_revision != identity.state_revision) {
        Json reply = refusal(overlay_reason::kRevisionMismatch);
        reply["expected"] = identity.state_revision;
        reply["got"] = *state_revision;
        return reply;
    }
    if (!has_session && !has_source) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> session_revision =
        has_session ? integer_in_range<std::int32_t>(request.at("sessionRevision")) : std::nullopt;
    const std::optional<std::uint64_t> source =
        has_source ? window_handle_value(request.at("sourceHwnd")) : std::nullopt;
    if (!session_revision || *session_revision < 1 || !source || *source == 0) {
        return refusal(overlay_reason::kInvalidPlacementIdentity);
    }
    if (*session_revision != identity.session_revision) {
        return refusal(overlay_reason::kSessionMismatch);
    }
    if (*source != identity.overlay_window) {
        return refusal(overlay_reason::kSourceMismatch);
    }
    return std::nullopt;
}

Json handle_quick_paste_overlay_request(const HostCore& host, const Json& request) {
    if (!request.is_object() || !has_key(request, "action") || !request.at("action").is_string()) {
        return refusal(overlay_reason::kUnknownAction);
    }
    const std::string& action = request.at("action").get_ref<const std::string&>();
    if (action == "armedAction") {
        return armed_action_request(host, request);
    }
    if (action == "simulateText") {
        return simulate_text_request(host, request);
    }
    if (action == "nativeRowAction") {
        return host.services->quick_paste_row_actions->run_quick_paste_row_action(host, request);
    }
    if (action == "placementReady") {
        return placement_ready_request(host, request);
    }
    return refusal(overlay_reason::kUnknownAction);
}

Json report_overlay_action_failure(const HostCore& host, std::string_view title,
                                   std::string_view reason, std::string_view message,
                                   std::string_view item_id) {
    if (host.log) {
        host.log->warn("Overlay action failed: reason={} error={} item_id={}", reason,
                       capped_for_log(message), capped_for_log(item_id));
    }
    emit_toast_event(host, message, "error", title, kOverlayActionToastMs, "bottom-center",
                     std::nullopt);
    return Json{{"ok", false}, {"reason", reason}, {"message", message}, {"itemId", item_id}};
}

std::string quick_paste_typing_text(const ClipRecord& record) {
    if (record.kind == ClipKind::LinkClipItem) {
        if (record.body_text && !is_blank(*record.body_text)) {
            return *record.body_text;
        }
        return record.title.value_or(std::string());
    }
    if (record.body_text && !record.body_text->empty()) {
        return *record.body_text;
    }
    return item_display_title(record, kTypingSummaryLimit);
}

Expected<void, std::string> run_typing_job(TypingJob job) {
    const auto check_sequential = [&job]() -> Expected<void, std::string> {
        if (job.sequential_generation &&
            *job.sequential_generation !=
                read_sequential_paste_generation(*job.host.services->sequential_paste)) {
            return std::unexpected(std::string(kSequentialPasteEndedText));
        }
        return {};
    };
    QM_TRY(check_sequential());
    const InputDesktop desktop = host_input_desktop(job.host);
    if (desktop.target.headless) {
        return {};
    }
    InputTarget target;
    if (job.target) {
        target = *job.target;
    } else {
        const platform::WindowId foreground =
            desktop.target.windows ? desktop.target.windows->foreground_window() : 0;
        QM_TRY_ASSIGN(target, capture_input_target(desktop.target, foreground));
    }
    const std::string_view text = job.text;
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Char character = decode_utf8_at(text, offset);
        offset += character.length;
        // CR LF is one line break: the CR types it, the LF after it is dropped.
        if (character.code_point == U'\n' && offset >= 2 && text[offset - 2] == '\r') {
            continue;
        }
        QM_TRY(check_sequential());
        QM_TRY(ensure_target_focused(desktop.target, target));
        QM_TRY(send_unicode_char(desktop, character.code_point));
    }
    return {};
}

Expected<void, std::string> prepare_typing_target(const HostCore& host, const InputTarget& target,
                                                  bool cancel_menu_mode) {
    // The modifier wait of a paste without a session to guard: the same activation, wait and
    // menu close.
    return wait_for_modifier_release(
        host_input_desktop(host),
        InputJob{.guard = {}, .target = target, .cancel_menu_mode = cancel_menu_mode});
}

Expected<void, std::string> simulate_quick_paste_text(const HostCore& host, const ClipRecord& item,
                                                      const InputTarget& target) {
    std::string text = quick_paste_typing_text(item);
    if (text.empty()) {
        return std::unexpected(std::string(kNothingToTypeText));
    }
    const auto typed = host.services->input_runner->run([host, target, text]() {
        return run_typing_job(TypingJob{.target = target, .host = host, .text = text});
    });
    if (!typed) {
        if (typed.error() == kSequentialPasteEndedText) {
            return typed;
        }
        return std::unexpected(std::string(simulate_failed_prefix()) + typed.error());
    }
    host.quick_paste->lock()->last_simulated_text = std::move(text);
    record_clip_item_usage(host, item.id);
    return {};
}

}  // namespace qm
