#include "core/surface/service/quick_paste_actions/quick_paste_row_actions_service.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "core/commands/service/quick_paste/quick_paste_commit.h"
#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_core.h"
#include "core/host/host_input_desktop.h"
#include "core/host/process_mode.h"
#include "core/input/service/paste_settle.h"
#include "core/input/target/paste_target.h"
#include "core/model/change_payloads.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/open_in_window.h"
#include "core/surface/service/pin/pin_tools.h"
#include "core/surface/service/surface_paste.h"
#include "core/surface/service/surface_typing.h"
#include "core/surface/surface_guard.h"
#include "core/util/json_params.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

std::optional<std::string_view> session_pin_tool(const QuickPasteSession& session) {
    if (session.snipaste_available) {
        return kSnipasteProvider;
    }
    if (session.pixpin_available) {
        return kPixpinProvider;
    }
    return std::nullopt;
}

ArmedRowAction armed_of(const std::string& item_id, const RowAction& action) {
    ArmedRowAction armed{.item_id = item_id, .kind = action.kind};
    if (action.kind == kRowActionPin) {
        armed.pin_provider = action.pin_provider;
    } else if (action.kind == kRowActionOpen) {
        armed.open_target_kind = action.open_target_kind;
        armed.open_target_value = action.open_target;
    }
    return armed;
}

bool matches_armed(const RowAction& action, const ArmedRowAction& armed) {
    if (action.kind != armed.kind) {
        return false;
    }
    if (action.kind == kRowActionPin && armed.pin_provider &&
        action.pin_provider != *armed.pin_provider) {
        return false;
    }
    if (action.kind == kRowActionOpen &&
        ((armed.open_target_kind && action.open_target_kind != *armed.open_target_kind) ||
         (armed.open_target_value && action.open_target != *armed.open_target_value))) {
        return false;
    }
    return true;
}

Json row_action_failure(std::string_view message) {
    return Json{{"ok", false}, {"reason", kNativeRowActionFailedReason}, {"error", message}};
}

SurfaceGuard session_guard(const QuickPasteActionContext& context) {
    auto shared = std::make_shared<const QuickPasteActionContext>(context);
    return [shared]() -> Expected<void, std::string> {
        return check_quick_paste_session_and_target(*shared);
    };
}

Expected<void, std::string> run_pin(const HostCore& host, const ClipRecord& item,
                                    const RowAction& action, const SurfaceGuard& guard,
                                    const PasteOptions& options) {
    if (!pin_provider_running(detect_pin_providers(host), action.pin_provider)) {
        return fail(pin_tool_unavailable_text());
    }
    const std::shared_ptr<const DataLayout> layout = host.layout;
    if (!has_pinnable_content(item, *layout)) {
        return fail(pin_image_unavailable_text());
    }
    QM_TRY(run_surface_guard(guard));
    QM_TRY(pin_item_through_clipboard(host, guard, item, options, action.pin_provider));
    record_clip_item_usage(host, item.id);
    return {};
}

Expected<void, std::string> run_simulate(const HostCore& host, const ClipRecord& item,
                                         const QuickPasteActionContext& context,
                                         const SurfaceGuard& guard) {
    const std::string text = clip_text_for_typing(item);
    if (text.empty()) {
        return fail(kNothingToTypeText);
    }
    if (!context.target) {
        return fail(quick_paste_no_target_text());
    }
    const InputTarget target = *context.target;
    QM_TRY(run_input_operation(host, [&]() -> Expected<void, std::string> {
        return prepare_target_for_typing(host, guard, target);
    }));
    QM_TRY(run_input_operation(host, [&]() -> Expected<void, std::string> {
        return type_text_into_target(host, text, guard, target);
    }));
    record_clip_item_usage(host, item.id);
    auto state = host.state->lock();
    auto session = host.quick_paste->lock();
    if (quick_paste_identity_unchanged(*state, *session, context)) {
        session->last_simulated_text = text;
    }
    return {};
}

Expected<void, std::string> run_open(const HostCore& host, const ClipRecord& item,
                                     const RowAction& action,
                                     const QuickPasteActionContext& context) {
    std::string checked;
    if (action.open_target_kind == kOpenTargetUri) {
        QM_ASSIGN_OR_RETURN(checked, validate_uri(action.open_target));
    } else {
        if (item.kind == ClipKind::ImageClipItem || item.kind == ClipKind::FileClipItem) {
            std::error_code error;
            (void)std::filesystem::status(action.open_target, error);
            if (error) {
                return std::unexpected(std::string(row_path_missing_prefix()) + action.open_target);
            }
        }
        QM_ASSIGN_OR_RETURN(checked, validate_local_path(action.open_target));
    }
    QM_TRY(check_quick_paste_session_and_target(context));
    return open_external_target(*host.services->shell, host_opener(host), checked);
}

}  // namespace

std::vector<RowActionEntry> list_quick_paste_row_actions(const HostState& state,
                                                         const QuickPasteSession& session,
                                                         const ClipRecord& item) {
    const QuickPasteRowFields row = build_quick_paste_row_json(item);
    return resolve_row_actions(row, session_pin_tool(session),
                               state.quick_paste_config.shortcut1_action,
                               state.quick_paste_config.shortcut2_action);
}

std::optional<RowAction> pick_row_action_for_shortcut(std::span<const RowActionEntry> entries,
                                                      std::uint64_t shortcut) {
    for (const RowActionEntry& entry : entries) {
        if (entry.number == shortcut) {
            return entry.action;
        }
    }
    return std::nullopt;
}

void publish_quick_paste_row(const HostCore& host, std::uint64_t shortcut) {
    auto state = host.state->lock();
    auto locked_session = host.quick_paste->lock();
    QuickPasteSession& session = *locked_session;
    if (!session.visible || session.active_index >= session.items.size()) {
        return;
    }
    const ClipRecord& row = session.items[session.active_index];
    const auto entries = list_quick_paste_row_actions(*state, session, row);
    const auto action = pick_row_action_for_shortcut(entries, shortcut);
    session.armed_action =
        action ? std::optional<ArmedRowAction>(armed_of(row.id, *action)) : std::nullopt;
    session.state_revision = next_quick_paste_revision(session.state_revision);
    publish_quick_paste_session(*state, *host.services->sequential_paste, session);
}

bool quick_paste_identity_unchanged(const HostState& state, const QuickPasteSession& session,
                                    const QuickPasteActionContext& context) {
    if (context.presentation_token && !context.presentation_token->load()) {
        return false;
    }
    if (session.session_revision != context.session_revision ||
        session.loaded_token != context.loaded_token ||
        state.input_routing.retire_epoch != context.retire_epoch) {
        return false;
    }
    if (context.check_state_revision && session.state_revision != context.state_revision) {
        return false;
    }
    return !context.sequential_paste_generation ||
           read_sequential_paste_generation(*context.host.services->sequential_paste) ==
               *context.sequential_paste_generation;
}

Expected<void, std::string> check_quick_paste_session_and_target(
    const QuickPasteActionContext& context) {
    const HostCore& host = context.host;
    WindowHandle overlay = 0;
    {
        const auto state = host.state->lock();
        if (!quick_paste_identity_unchanged(*state, *host.quick_paste->lock(), context)) {
            return fail(quick_paste_action_ended_text());
        }
        overlay = state->overlay_window;
    }
    const WindowHandle foreground = read_host_foreground(host);
    const bool overlay_in_front =
        foreground == context.overlay_window || (overlay != 0 && foreground == overlay);
    if (context.target) {
        if (foreground != 0 && !overlay_in_front && foreground != context.target->window) {
            return fail(row_action_target_changed_text());
        }
        if (foreground == 0 || foreground == context.target->window) {
            return ensure_target_focused(host_input_desktop(host).target, *context.target);
        }
        return {};
    }
    if (foreground != 0 && !overlay_in_front && foreground != context.foreground) {
        return fail(row_action_foreground_changed_text());
    }
    return {};
}

Expected<void, std::string> execute_quick_paste_row_action(const HostCore& host,
                                                           const ClipRecord& item,
                                                           const RowAction& action,
                                                           const QuickPasteActionContext& context,
                                                           const PasteOptions& options) {
    QM_TRY(check_quick_paste_session_and_target(context));
    const SurfaceGuard guard = session_guard(context);
    if (action.kind == kRowActionPin) {
        return run_pin(host, item, action, guard, options);
    }
    if (action.kind == kRowActionSimulate) {
        return run_simulate(host, item, context, guard);
    }
    if (action.kind == kRowActionOpen) {
        return run_open(host, item, action, context);
    }
    return fail(row_action_unavailable_text());
}

Expected<void, std::string> run_quick_paste_item_action(
    const HostCore& host, const ArmedRowAction& armed, const ClipRecord& item,
    WindowHandle target_window, std::optional<std::uint64_t> sequential_paste_generation,
    std::int32_t session_revision, std::uint64_t loaded_token, std::uint64_t retire_epoch) {
    std::optional<RowAction> action;
    QuickPasteActionContext context;
    PasteOptions options;
    {
        auto state = host.state->lock();
        const auto session = host.quick_paste->lock();
        for (const RowActionEntry& entry : list_quick_paste_row_actions(*state, *session, item)) {
            if (matches_armed(entry.action, armed)) {
                action = entry.action;
                break;
            }
        }
        if (!action) {
            return fail(row_action_unavailable_text());
        }
        const std::optional<InputTarget>& recorded = session->target;
        std::optional<InputTarget> target;
        if (recorded && recorded->window == target_window) {
            target = recorded;
        }
        context.target = target;
        context.sequential_paste_generation = sequential_paste_generation;
        context.overlay_window = state->overlay_window;
        context.loaded_token = loaded_token;
        context.retire_epoch = retire_epoch;
        context.session_revision = session_revision;
        options = read_quick_paste_paste_options(*state);
    }
    // Captured outside the lock: in headless mode the window is taken as it is.
    if (!context.target) {
        context.target = quick_paste_target(host, std::nullopt, target_window);
    }
    context.foreground = read_host_foreground(host);
    context.host = host;
    QM_TRY(check_quick_paste_session_and_target(context));
    {
        auto state = host.state->lock();
        auto session = host.quick_paste->lock();
        if (!quick_paste_identity_unchanged(*state, *session, context)) {
            return fail(quick_paste_action_ended_text());
        }
        session->last_run_action_kind = armed.kind;
    }
    QM_TRY(execute_quick_paste_row_action(host, item, *action, context, options));
    if (action->kind == kRowActionOpen) {
        record_clip_item_usage(host, item.id);
    }
    return {};
}

Json run_quick_paste_row_action(
    const HostCore& host, const Json& request,
    const std::shared_ptr<const std::atomic<bool>>& presentation_token) {
    const auto ended = [] { return row_action_failure(quick_paste_action_ended_text()); };
    if (presentation_token && !presentation_token->load()) {
        return ended();
    }
    if (!request.is_object()) {
        return ended();
    }
    const auto item_id = request.find("itemId");
    const auto shortcut = request.find("shortcut");
    if (item_id == request.end() || !item_id->is_string() || shortcut == request.end() ||
        !(shortcut->is_number_unsigned() ||
          (shortcut->is_number_integer() && shortcut->get<std::int64_t>() >= 0))) {
        return ended();
    }
    const std::string id = item_id->get<std::string>();
    const std::uint64_t number = shortcut->is_number_unsigned()
                                     ? shortcut->get<std::uint64_t>()
                                     : static_cast<std::uint64_t>(shortcut->get<std::int64_t>());
    const WindowHandle foreground = read_host_foreground(host);
    const bool is_headless = host_is_headless(host);

    QuickPasteActionContext context;
    ClipRecord item;
    std::optional<RowAction> action;
    PasteOptions options;
    WindowHandle recorded_window = 0;
    {
        auto state = host.state->lock();
        const auto locked_session = host.quick_paste->lock();
        const QuickPasteSession& session = *locked_session;
        if (!session.visible || session.commit_in_progress) {
            return ended();
        }
        const auto session_revision = integer_member<std::int64_t>(request, "sessionRevision");
        const auto state_revision = integer_member<std::int64_t>(request, "stateRevision");
        const auto source = integer_member<std::int64_t>(request, "sourceHwnd");
        if (!session_revision || *session_revision != session.session_revision || !state_revision ||
            *state_revision != session.state_revision || !source ||
            static_cast<WindowHandle>(*source) != state->overlay_window ||
            (state->overlay_window == 0 && !is_headless)) {
            return ended();
        }
        if (session.active_index >= session.items.size() ||
            session.items[session.active_index].id != id) {
            return ended();
        }
        item = session.items[session.active_index];
        action = pick_row_action_for_shortcut(list_quick_paste_row_actions(*state, session, item),
                                              number);
        if (!action) {
            return row_action_failure(row_action_unavailable_text());
        }
        context.target = session.target;
        recorded_window = session.trigger_window;
        context.sequential_paste_generation =
            session.list_is_sequential ? std::optional(session.list_sequential_paste_generation) : std::nullopt;
        context.check_state_revision = true;
        context.state_revision = session.state_revision;
        context.presentation_token = presentation_token;
        context.overlay_window = state->overlay_window;
        context.foreground = foreground;
        context.loaded_token = session.loaded_token;
        context.retire_epoch = state->input_routing.retire_epoch;
        context.session_revision = session.session_revision;
        options = read_quick_paste_paste_options(*state);
    }
    if (!context.target && is_headless) {
        context.target = quick_paste_target(host, std::nullopt, recorded_window);
    }
    if (action->kind == kRowActionSimulate && !context.target) {
        return row_action_failure(quick_paste_no_target_text());
    }
    if (context.target && foreground != 0 && foreground != context.overlay_window &&
        foreground != context.target->window) {
        return row_action_failure(row_action_target_changed_text());
    }
    context.host = host;
    if (auto done = execute_quick_paste_row_action(host, item, *action, context, options); !done) {
        return row_action_failure(done.error());
    }
    return Json{{"ok", true}, {"itemId", id}, {"actionKind", action->kind}};
}

Expected<void, std::string> HostQuickPasteRowActions::arm_row_action(const HostCore& host,
                                                                     std::uint64_t shortcut) const {
    publish_quick_paste_row(host, shortcut);
    return {};
}

Expected<void, std::string> HostQuickPasteRowActions::run_row_action(
    const HostCore& host, const ArmedRowAction& action, const ClipRecord& clip,
    WindowHandle target_window, std::optional<std::uint64_t> sequential_paste_generation,
    std::int32_t session_revision, std::uint64_t loaded_token, std::uint64_t retire_epoch) const {
    return run_quick_paste_item_action(host, action, clip, target_window, sequential_paste_generation,
                                       session_revision, loaded_token, retire_epoch);
}

Expected<PinTools, std::string> HostQuickPasteRowActions::detect_pin_providers(
    const HostCore& host) const {
    return qm::detect_pin_providers(host);
}

Json HostQuickPasteRowActions::run_quick_paste_row_action(const HostCore& host,
                                                          const Json& request) const {
    return qm::run_quick_paste_row_action(host, request, nullptr);
}

std::string_view row_action_unavailable_text() {
    return process_ui_text("此快捷操作当前不可用。", "This shortcut action is not available now.");
}

namespace {

// A stop message in both languages.
struct RowActionStop {
    std::string_view chinese;
    std::string_view english;
};

constexpr RowActionStop kTargetChanged{
    "便捷粘贴目标已变化，已停止操作。",
    "The quick paste's target window changed; the action was stopped."};
constexpr RowActionStop kForegroundChanged{"操作目标已变化，已停止操作。",
                                           "The window in front changed; the action was stopped."};

}  // namespace

std::string_view row_action_target_changed_text() {
    return process_ui_text(kTargetChanged.chinese, kTargetChanged.english);
}

std::string_view row_action_foreground_changed_text() {
    return process_ui_text(kForegroundChanged.chinese, kForegroundChanged.english);
}

bool row_action_failure_is_silent(std::string_view message) {
    for (const RowActionStop& stop : {kTargetChanged, kForegroundChanged}) {
        if (message == stop.chinese || message == stop.english) {
            return true;
        }
    }
    return is_quick_paste_action_ended_text(message) ||
           is_quick_paste_target_changed_text(message) || message == kQuickPasteSessionEndedText ||
           message == kQuickPasteInputEndedText || message == kPasteTargetChangedText;
}

std::string_view pin_tool_unavailable_text() {
    return process_ui_text("贴图程序当前不可用。", "The pinning program is not available now.");
}

std::string_view pin_image_unavailable_text() {
    return process_ui_text("图片文件不可用。", "The picture file is not available.");
}

std::string_view row_path_missing_prefix() {
    return process_ui_text("路径在磁盘上不存在或无法访问：",
                           "The path does not exist on disk or cannot be reached: ");
}

}  // namespace qm
