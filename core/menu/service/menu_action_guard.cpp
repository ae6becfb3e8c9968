#include "core/menu/service/menu_action_guard.h"

#include <utility>

#include "core/host/host_services.h"
#include "core/host/operation_hooks.h"
#include "core/host/process_mode.h"
#include "core/input/input_runner.h"
#include "core/input/service/paste_target_service.h"
#include "core/input/target/paste_target.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/shell/service/open_in_window.h"
#include "platform/api/clipboard.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

// The checks before the target is touched: the session, then the target rule with the
// foreground window now; the target on success.
Expected<InputTarget, std::string> checked_menu_target(const HostCore& host,
                                                       const MenuSession& session) {
    const WindowHandle foreground = read_menu_target_foreground_window(HostSuperMenuCalls(host));
    QM_TRY(validate_menu_session(HostSuperMenuCalls(host), session));
    QM_TRY(check_menu_paste_target(session, foreground));
    return *session.target;
}

// A clipboard-write or input hook that runs the guard first and refuses the operation unrun when
// it fails; else the operation, wrapped to run the guard once more right before it does its
// work, goes to the hook the source handle held, or runs.
std::shared_ptr<const OperationHook> guarded_operation_hook(
    MenuActionGuard guard, std::shared_ptr<const OperationHook> previous) {
    return std::make_shared<const OperationHook>(
        [guard = std::move(guard), previous = std::move(previous)](
            const OneShotOperation& operation) -> Expected<void, std::string> {
            QM_TRY(guard());
            const OneShotOperation wrapped = [&guard, &operation]() -> Expected<void, std::string> {
                QM_TRY(guard());
                return operation();
            };
            return previous ? (*previous)(wrapped) : wrapped();
        });
}

// The open hook of the same kind: the guard, then the source handle's open hook or the shell.
std::shared_ptr<const OpenHook> guarded_open_hook(MenuActionGuard guard,
                                                  std::shared_ptr<const OpenHook> previous,
                                                  HostCore host) {
    return std::make_shared<const OpenHook>(
        [guard = std::move(guard), previous = std::move(previous),
         host = std::move(host)](std::string_view target) -> Expected<void, std::string> {
            QM_TRY(guard());
            return previous ? (*previous)(target)
                            : shell_execute_open(*host.services->shell, target);
        });
}

}  // namespace

MenuActionGuard::MenuActionGuard(MenuActionContext context, Mode mode)
    : context_(std::move(context)), mode_(mode) {}

Expected<void, std::string> MenuActionGuard::operator()() const {
    return mode_ == Mode::Session ? run_menu_session_check(context_)
                                  : run_menu_target_check(context_);
}

SurfaceGuard MenuActionGuard::as_session_guard() const {
    return [guard = *this] { return guard(); };
}

Expected<void, std::string> run_menu_session_check(const MenuActionContext& context) {
    return validate_menu_session(*context->host, context->session);
}

Expected<void, std::string> run_menu_target_check(const MenuActionContext& context) {
    const WindowHandle foreground = read_menu_target_foreground_window(*context->host);
    QM_TRY(validate_menu_session(*context->host, context->session));
    return check_menu_paste_target(context->session, foreground);
}

HostCore guard_host_for_menu_action(const HostCore& host, const MenuSession& session) {
    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(clone_host_handle(host)), session),
        MenuActionGuard::Mode::Session);
    ActionHooks hooks{
        .clipboard_write =
            guarded_operation_hook(guard, host.operation_hooks.hooks().clipboard_write),
        .input = guarded_operation_hook(guard, host.operation_hooks.hooks().input),
        .open = guarded_open_hook(guard, host.operation_hooks.open(), clone_host_handle(host)),
    };
    return host_for_action(host, std::move(hooks));
}

Expected<InputTarget, std::string> activate_menu_target(const HostCore& host,
                                                        const MenuSession& session) {
    QM_ASSIGN_OR_RETURN(const InputTarget target, checked_menu_target(host, session));
    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(host), session),
        MenuActionGuard::Mode::Target);
    const InputDesktop desktop = host_input_desktop(host);
    const std::shared_ptr<const InputRunner> runner = host.services->input_runner;
    const auto activation = [guard, desktop, target]() -> Expected<void, std::string> {
        QM_TRY(guard());
        return activate_input_target(desktop.target, target);
    };
    QM_TRY(run_input_operation(host, [runner, activation] { return runner->run(activation); }));
    return target;
}

Expected<std::optional<CapturedSelection>, std::string> capture_selection_by_copy(
    const HostCore& host, platform::WindowId target_window, platform::ProcessId target_process,
    const MenuSession& session) {
    const MenuActionGuard guard(
        share_menu_action_context(share_host_super_menu_calls(host), session),
        MenuActionGuard::Mode::Target);
    return copy_selection_payload(host, InputTarget{target_window, target_process},
                                  guard.as_session_guard());
}

CapturedSelection stamp_clipboard_sequence(const HostCore& host, ClipboardSnapshot snapshot) {
    std::optional<std::uint32_t> sequence;
    if (!host_is_headless(host)) {
        sequence = host.platform->clipboard->sequence_number();
    }
    return CapturedSelection{std::move(snapshot), sequence};
}

}  // namespace qm
