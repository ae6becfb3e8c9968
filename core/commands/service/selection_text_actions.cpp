#include "core/commands/service/selection_text_actions.h"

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
#include "core/host/service/ui_language_service.h"
#include "core/input/service/paste_target_service.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/foreground_tracking.h"
#include "core/input/target/paste_target.h"
#include "core/launcher/launcher_expressions.h"
#include "core/launcher/service/launcher_calls.h"
#include "core/text_actions/internal_text_actions.h"
#include "core/shell/service/shell_file_operations.h"
#include "core/text_actions/text_action_types.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/api/clipboard.h"
#include "platform/api/window_system.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// An unsigned decimal text with one optional leading "+", within 64 bits; none otherwise.
std::optional<std::uint64_t> parse_action_position(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// A copy of the action the node names, taken under the HostState lock.
Expected<Json, std::string> find_selection_action(const HostCore& host, const Json& params) {
    if (!params.is_object()) {
        return fail(kTextActionNotFoundText);
    }
    const auto id = params.find("actionId");
    if (id == params.end() || !id->is_string()) {
        return fail(kTextActionNotFoundText);
    }
    const std::optional<std::uint64_t> position =
        parse_action_position(trim_unicode(id->get_ref<const std::string&>()));
    if (!position) {
        return fail(kTextActionNotFoundText);
    }
    const auto state = host.state->lock();
    if (*position >= state->text_actions.size()) {
        return fail(kTextActionNotFoundText);
    }
    return state->text_actions[*position];
}

bool is_headless(const InputDesktop& desktop) {
    return desktop.target.headless;
}

std::uint32_t clipboard_sequence(const HostCore& host) {
    return host.platform && host.platform->clipboard ? host.platform->clipboard->sequence_number()
                                                     : 0;
}

// Ok while the selection copy's number is still the clipboard's (never headless, never for 0).
Expected<void, std::string> check_selection_unchanged(const HostCore& host,
                                                      const InputDesktop& desktop,
                                                      std::uint32_t expected) {
    if (is_headless(desktop) || expected == 0 || clipboard_sequence(host) != expected) {
        return fail(kSelectionChangedText);
    }
    return {};
}

std::string alert_title(const HostCore& host, std::string_view chinese, std::string_view english) {
    return std::string(host_ui_language_is_chinese(host) ? chinese : english);
}

// "Simulate" (a boolean, else false) and "SimulateDelay" (an integer's low 32 bits, else 0).
struct WriteBackMode {
    bool simulate = false;
    std::int32_t delay_ms = 0;
};

WriteBackMode write_back_mode(const Json& action) {
    WriteBackMode mode;
    if (const Json* simulate = first_member(action, "Simulate", "simulate");
        simulate != nullptr && simulate->is_boolean()) {
        mode.simulate = simulate->get<bool>();
    }
    if (const Json* delay = first_member(action, "SimulateDelay", "simulateDelay");
        delay != nullptr && delay->is_number_integer()) {
        const std::uint64_t bits = delay->is_number_unsigned()
                                       ? delay->get<std::uint64_t>()
                                       : static_cast<std::uint64_t>(delay->get<std::int64_t>());
        mode.delay_ms = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    }
    return mode;
}

Expected<void, std::string> write_back(const HostCore& host, const Json& action,
                                       const InputTarget& target, std::string output,
                                       std::optional<std::uint32_t> expected_sequence) {
    const WriteBackMode mode = write_back_mode(action);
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
            skip = state->clipboard_window;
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
    QM_TRY(run_input_job(*host.input_runner, [desktop, target] {
        return activate_input_target(desktop.target, target);
    }));
    return target;
}

Expected<MenuActionResult, std::string> run_selection_text_action(const HostCore& host,
                                                                  const Json& params,
                                                                  platform::WindowId skip) {
    QM_ASSIGN_OR_RETURN(const Json action, find_selection_action(host, params));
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
            return invoke_launcher_action(host, id, text);
        }};
    QM_ASSIGN_OR_RETURN(std::string output,
                        run_text_action_transform(host, action, input.text, calls));
    if (output.empty()) {
        return build_menu_action_result(true, kMenuRefreshNone, nullptr);
    }
    if (input.expected_sequence) {
        QM_TRY(check_selection_unchanged(host, host_input_desktop(host), *input.expected_sequence));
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
        QM_TRY(move_file_into_folder(host, path, folder));
    }
    return {};
}

Expected<void, std::string> run_selection_typing_job(const HostCore& host, SelectionTypingJob job) {
    const InputDesktop desktop = host_input_desktop(host);
    if (job.expected_sequence) {
        QM_TRY(check_selection_unchanged(host, desktop, *job.expected_sequence));
    }
    return type_text_into_target(desktop, job.text, job.delay_ms, job.target);
}

Json text_action_data(const Json& action) {
    if (const Json* stored = first_member(action, "Data", "data")) {
        return *stored;
    }
    return default_text_action_data(text_action_type_of(action));
}

Expected<std::string, std::string> run_text_action_transform(const HostCore& host,
                                                             const Json& action,
                                                             std::string_view input,
                                                             const TextActionCalls& calls) {
    const std::string_view type = text_action_type_of(action);
    const Json data = text_action_data(action);
    if (type == kTextActionPair) {
        return apply_affix_text_action(data, input);
    }
    if (type == kTextActionSend) {
        const auto text = data.is_object() ? data.find("Text") : data.end();
        return data.is_object() && text != data.end() && text->is_string()
                   ? text->get<std::string>()
                   : std::string();
    }
    if (type == kTextActionInternal) {
        return run_internal_text_action(data, input);
    }
    if (type == kTextActionZExpression) {
        if (calls.before_launcher) {
            QM_TRY(calls.before_launcher());
        }
        QM_ASSIGN_OR_RETURN(const Json value,
                            evaluate_launcher_expression(host, text_action_expression(data),
                                                         build_expression_parameters(input),
                                                         kTextActionExpressionLimit));
        return format_expression_result(value);
    }
    if (type == kTextActionUlvoranAction) {
        const auto id = data.is_object() ? data.find("Id") : data.end();
        if (data.is_object() && id != data.end() && id->is_string() &&
            !id->get_ref<const std::string&>().empty()) {
            QM_TRY(calls.launcher_action(id->get_ref<const std::string&>(), input));
        }
        return std::string(input);
    }
    return host.services->text_action_runners->run_single_replace_action(data, input);
}

}  // namespace qm
