#include "core/menu/service/window_actions/super_menu_paste.h"

#include <utility>
#include <vector>

#include "core/clipboard/write/item_payloads.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/input/target/paste_target.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/surface/service/surface_typing.h"
#include "core/util/core_error.h"

namespace qm {

namespace {

// The checks every hub request starts with and repeats before it writes: the session, then the
// target rule with the foreground window now.
Expected<void, std::string> check_session_and_target(const HostCore& host,
                                                     const MenuSession& session) {
    return validate_menu_target(HostSuperMenuCalls(host), session,
                                read_menu_target_foreground_window(HostSuperMenuCalls(host)));
}

// The target a checked session has (the target rule fails without one).
Expected<InputTarget, std::string> session_target(const MenuSession& session) {
    if (!session.target) {
        return std::unexpected(std::string(kNoInputTargetText));
    }
    return *session.target;
}

Expected<ClipRecord, std::string> read_clip_item(const HostCore& host, std::string_view item_id) {
    Result<ClipRecord> item = [&] {
        auto store = host.store->lock();
        return select_clip_item_by_id(*store, item_id);
    }();
    if (!item) {
        return std::unexpected(describe_item_error(item.error()).message);
    }
    return std::move(*item);
}

// Brings the target forward: through the input hook (or directly), the guard, then the
// activation.
Expected<void, std::string> activate_guarded(const HostCore& host, const SurfaceGuard& guard,
                                             const InputTarget& target) {
    return run_input_operation(host, [&host, &guard, &target]() -> Expected<void, std::string> {
        QM_TRY(run_surface_guard(guard));
        return host.services->paste_input->activate_target(host, target);
    });
}

}  // namespace

std::string type_failure_message(std::string_view message) {
    if (message == kMenuSessionEndedText) {
        return std::string(message);
    }
    return process_ui_string("模拟输入失败：", "Typing failed: ") + std::string(message);
}

Expected<void, std::string> paste_item_payload_into_target(const HostCore& host,
                                                           const ClipRecord& item,
                                                           const PasteOptions& options,
                                                           const InputTarget& target,
                                                           const MenuActionGuard& guard) {
    const SurfaceGuard surface_guard = guard.as_session_guard();
    QM_TRY(run_surface_guard(surface_guard));
    QM_TRY(activate_guarded(host, surface_guard, target));
    QM_TRY(run_surface_guard(surface_guard));
    return write_and_paste_into_target(
        host, [&] { return build_host_item_payload(host, item, options); }, options, target,
        surface_guard);
}

Expected<void, std::string> paste_path_as_file_drop(const HostCore& host,
                                                    const PasteOptions& options,
                                                    const InputTarget& target,
                                                    const MenuActionContext& context,
                                                    std::string_view path) {
    const MenuActionGuard guard(context, MenuActionGuard::Mode::Target);
    const SurfaceGuard surface_guard = guard.as_session_guard();
    const MenuSession& session = context->session;
    QM_TRY(check_session_and_target(host, session));
    QM_TRY(activate_guarded(host, surface_guard, target));
    QM_TRY(check_session_and_target(host, session));
    return write_and_paste_into_target(
        host,
        [&] {
            return build_text_and_files_payload("", std::vector<std::string>{std::string(path)},
                                                host_is_headless(host));
        },
        options, target, surface_guard);
}

Expected<Json, std::string> paste_clip_item_for_menu(const HostCore& host, std::string_view item_id,
                                                     const MenuSession& session) {
    QM_TRY(check_session_and_target(host, session));
    if (item_id.empty()) {
        return std::unexpected(std::string("id is required."));
    }
    const PasteOptions options = read_host_paste_options(host);
    QM_ASSIGN_OR_RETURN(const ClipRecord item, read_clip_item(host, item_id));
    QM_TRY(check_session_and_target(host, session));
    QM_ASSIGN_OR_RETURN(const InputTarget target, session_target(session));
    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(host), session),
        MenuActionGuard::Mode::Target);
    QM_TRY(paste_item_payload_into_target(host, item, options, target, guard));
    record_clip_item_usage(host, item.id);
    return Json{{"ok", true}};
}

Expected<Json, std::string> type_clip_item_for_menu(const HostCore& host, std::string_view item_id,
                                                    const MenuSession& session) {
    QM_TRY(check_session_and_target(host, session));
    QM_ASSIGN_OR_RETURN(const ClipRecord item, read_clip_item(host, item_id));
    const std::string text = clip_text_for_typing(item);
    if (text.empty()) {
        return std::unexpected(std::string(kNothingToTypeText));
    }
    QM_TRY(check_session_and_target(host, session));
    QM_ASSIGN_OR_RETURN(const InputTarget target, session_target(session));
    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(host), session),
        MenuActionGuard::Mode::Target);
    const SurfaceGuard surface_guard = guard.as_session_guard();
    QM_TRY(activate_guarded(host, surface_guard, target));
    const auto typed = run_input_operation(host, [&host, &text, &surface_guard, &target]() {
        return type_text_into_target(host, text, surface_guard, target);
    });
    if (!typed) {
        return std::unexpected(type_failure_message(typed.error()));
    }
    record_clip_item_usage(host, item.id);
    return Json{{"ok", true}};
}

}  // namespace qm
