#include "core/commands/service/selection/selection_text_actions.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_input_desktop.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/foreground_tracking.h"
#include "core/input/target/paste_target.h"
#include "core/launcher/service/launcher_calls.h"
#include "core/shell/service/shell_file_operations.h"
#include "core/surface/service/text_actions/text_action_steps.h"
#include "core/text_actions/text_action_types.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/api/clipboard.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

std::string alert_title(const HostCore& host, std::string_view chinese, std::string_view english) {
    return std::string(host_ui_language_is_chinese(host) ? chinese : english);
}

Expected<void, std::string> write_back(const HostCore& host, const Json& action,
                                       const InputTarget& target, std::string output,
                                       std::optional<std::uint32_t> expected_sequence) {
    const TextActionWriteBack mode = text_action_write_back(action);
    if (mode.simulate) {
        SelectionTypingJob job{.text = std::move(output),
                               .expected_sequence = expected_sequence,
                               .target = target,
                               .delay_ms = mode.delay_ms};
        return dispatch_selection_typing_job(host, [host, job = std::move(job)]() mutable {
            return run_selection_typing_job(host, std::move(job));
        });
    }
    PasteOptions options;
    options.target = target;
    options.use_shift_insert_to_paste_proc =
        host.state->lock()->clip_config.use_shift_insert_to_paste_proc;
    options.paste_delay_ms = kSelectionPasteDelayMs;
    options.text_options = PasteTextOptions{};
    return write_back_selection_text(host, std::move(options), output, expected_sequence);
}

}  // namespace

Expected<InputTarget, std::string> resolve_selection_target(const HostCore& host,
                                                            platform::WindowId skip) {
    const InputDesktop desktop = host_input_desktop(host);
    platform::WindowId last_external = 0;
    {
        const auto state = host.state->lock();
        if (skip == 0) {
            skip = state->history_window;
        }
        last_external = state->input_routing.last_external_window;
    }
    const platform::WindowSystem* windows = desktop.target.windows.get();
    const platform::WindowId foreground = windows != nullptr ? windows->foreground_window() : 0;
    const auto is_own_window = [&](platform::WindowId window) {
        if (windows == nullptr || window == 0) {
            return false;
        }
        const auto owner = windows->window_owner(window);
        return owner && owner->process_id == desktop.target.own_process;
    };
    platform::WindowId candidate = 0;
    if ((skip == 0 || foreground != skip) && !is_own_window(foreground)) {
        candidate = foreground;
    } else {
        if (windows != nullptr) {
            candidate = find_last_external_window(*host.foreground, skip, *windows,
                                                  desktop.target.own_process);
        }
        if (candidate == 0) {
            candidate = last_external;
        }
    }
    QM_ASSIGN_OR_RETURN(const InputTarget target, capture_input_target(desktop.target, candidate));
    QM_TRY(host.services->input_runner->run(
        [desktop, target] { return activate_input_target(desktop.target, target); }));
    return target;
}

Expected<MenuActionResult, std::string> run_selection_text_action(const HostCore& host,
                                                                  const Json& params,
                                                                  platform::WindowId skip) {
    QM_ASSIGN_OR_RETURN(const Json action, find_text_action(host, params));
    QM_ASSIGN_OR_RETURN(const InputTarget target, resolve_selection_target(host, skip));

    SelectionText input;
    if (text_action_needs_selection(action)) {
        auto copied = copy_selection_text(host, target);
        if (!copied) {
            show_warning_toast(host, copied.error());
            return build_menu_action_result(true, kMenuRefreshNone, nullptr);
        }
        if (!*copied) {
            show_warning_toast(host, kSelectionTextMissingText);
            return build_menu_action_result(true, kMenuRefreshNone, nullptr);
        }
        input = std::move(**copied);
    }

    const TextActionCalls calls{
        .before_launcher = {},
        .launcher_action = [&host](std::string_view id, std::string_view text) {
            return invoke_launcher_action(*host.services->launcher_link, host_opener(host), id,
                                          text);
        }};
    QM_ASSIGN_OR_RETURN(std::string output,
                        run_text_action_transform(host, action, input.text, calls));
    if (output.empty()) {
        return build_menu_action_result(true, kMenuRefreshNone, nullptr);
    }
    if (input.expected_sequence) {
        QM_TRY(check_selection_clipboard_unchanged(host, true, *input.expected_sequence));
    }
    QM_TRY(write_back(host, action, target, std::move(output), input.expected_sequence));
    return build_menu_action_result(true, kMenuRefreshNone, nullptr);
}

Expected<void, std::string> move_selected_files_to_folder(const HostCore& host,
                                                          std::string_view folder,
                                                          platform::WindowId skip) {
    QM_ASSIGN_OR_RETURN(const InputTarget target, resolve_selection_target(host, skip));
    QM_ASSIGN_OR_RETURN(const std::optional<SelectionPayload> copied,
                        copy_selection_payload(host, target));
    if (!copied) {
        show_host_toast(host, kSelectedFilesMissingText, "error",
                        alert_title(host, "错误", "Error"), kSelectionFilesToastMs);
        return {};
    }
    for (const std::string& path : copied->snapshot.files) {
        QM_TRY(move_file_into_folder(*host.services->shell, path, folder));
    }
    return {};
}

Expected<void, std::string> run_selection_typing_job(const HostCore& host, SelectionTypingJob job) {
    return type_action_text(
        host, TypeActionTextRequest{.text = std::move(job.text),
                                    .selection_check = job.expected_sequence.has_value(),
                                    .selection_sequence = job.expected_sequence.value_or(0),
                                    .guard = {},
                                    .target_window = job.target.window,
                                    .target_process = job.target.process_id,
                                    .delay_ms = job.delay_ms});
}

}  // namespace qm
