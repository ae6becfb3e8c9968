/*
 * Finds a stored text action by its index, runs its transform, and types a result into the target
 * window while re-checking that the work may still go on. The link between the steps is the
 * clipboard sequence number: stamp_selected_text records it beside the copied text, and the typing
 * request carries it back to be compared before each character. Failures travel as message texts,
 * and the first one ends the step. Action settings are read leniently instead, so a missing or
 * mistyped member falls back to a default.
 */
#include "core/surface/service/text_actions/text_action_steps.h"

#include <limits>
#include <optional>
#include <utility>

#include "core/host/host_core.h"
#include "core/host/host_input_desktop.h"
#include "core/host/process_mode.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "core/launcher/launcher_expressions.h"
#include "core/launcher/service/launcher_calls.h"
#include "core/text_actions/text_action_run.h"
#include "core/text_actions/text_action_types.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "platform/api/clipboard.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// An unsigned decimal text with one optional leading "+", within 64 bits; none otherwise.
std::optional<std::uint64_t> parse_action_position(std::string_view text) {
    // Only one sign is dropped: "+3" reads as 3, "++3" fails in the digit loop, and "+" alone is
    // caught by the empty test below.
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
        // Tests before multiplying, because unsigned arithmetic would wrap silently and name
        // another action. With value 1844674407370955161 a digit 5 still fits and gives the 64-bit
        // maximum, while a digit 6 lowers the limit to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::uint32_t clipboard_sequence(const HostCore& host) {
    return host.platform->clipboard->sequence_number();
}

}  // namespace

Expected<Json, std::string> find_text_action(const HostCore& host, const Json& request) {
    if (!request.is_object()) {
        return fail(kTextActionNotFoundText);
    }
    const auto id = request.find("actionId");
    if (id == request.end() || !id->is_string()) {
        return fail(kTextActionNotFoundText);
    }
    // The id is a position counted from 0, so it names whichever action stands there now; after
    // the list is reordered the same id finds another one.
    const std::optional<std::uint64_t> position =
        parse_action_position(trim_unicode(id->get_ref<const std::string&>()));
    if (!position) {
        return fail(kTextActionNotFoundText);
    }
    // Held to the end of the function, so the list cannot shrink between the range test and the
    // indexing. The result is copied out before the lock goes, and the caller may use it without
    // the lock.
    const auto state = host.state->lock();
    if (*position >= state->text_actions.size()) {
        return fail(kTextActionNotFoundText);
    }
    return state->text_actions[*position];
}

Json text_action_data(const Json& action) {
    if (const Json* stored = first_member(action, "Data", "data")) {
        return *stored;
    }
    return default_text_action_data(text_action_type_of(action));
}

TextActionWriteBack text_action_write_back(const Json& action) {
    TextActionWriteBack mode;
    if (const Json* simulate = first_member(action, "Simulate", "simulate");
        simulate != nullptr && simulate->is_boolean()) {
        // Only a JSON boolean counts; a text "true" or a number 1 leaves simulate false.
        mode.simulate = simulate->get<bool>();
    }
    if (const Json* delay = first_member(action, "SimulateDelay", "simulateDelay");
        delay != nullptr && delay->is_number_integer()) {
        // A negative pause means none; a large one keeps its low 32 bits, as a 32-bit reader
        // of the stored number would see it.
        if (delay->is_number_unsigned()) {
            // The narrowing can end in zero or a negative number: 4294967296 becomes 0 and
            // 4294967295 becomes -1. type_action_text pauses only from 1 ms up, so both type
            // without a pause.
            mode.delay_ms =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(delay->get<std::uint64_t>()));
        } else if (delay->get<std::int64_t>() >= 0) {
            // Reached by non-negative values stored as signed integers, as when the JSON was built
            // from a signed number in code rather than parsed.
            mode.delay_ms =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(delay->get<std::int64_t>()));
        }
    }
    return mode;
}

Expected<std::string, std::string> run_text_action_transform(const HostCore& host,
                                                             const Json& action,
                                                             std::string_view input,
                                                             const TextActionCalls& calls) {
    // The runners hold references to host and calls, so they are good only during this call and
    // must not be stored.
    const TextActionKindRunners runners{
        .expression = [&host, &calls](std::string_view expression,
                                      std::string_view text) -> Expected<std::string, std::string> {
            // Runs right before the launcher is asked, so a session that ended earlier in the
            // action stops it here and no expression is evaluated.
            if (calls.before_launcher) {
                QM_TRY(calls.before_launcher());
            }
            QM_ASSIGN_OR_RETURN(const Json value,
                                evaluate_launcher_expression(
                                    *host.services->launcher_link, expression,
                                    build_expression_parameters(text), kTextActionExpressionLimit));
            return format_expression_result(value);
        },
        .launcher_action = [&calls](
                               std::string_view id,
                               std::string_view text) { return calls.launcher_action(id, text); },
        .single_replace =
            [&host](const Json& data, std::string_view text) {
                return host.services->text_action_runners->run_single_replace_action(data, text);
            },
    };
    return run_text_action_kind(action, input, runners);
}

// Call this right after reading the text. The number is taken now, so a clipboard change between
// the reading and this call would count as part of the copy.
SelectedText stamp_selected_text(const HostCore& host, std::string text) {
    return SelectedText{.text = std::move(text),
                        .check = !host_is_headless(host),
                        .sequence = clipboard_sequence(host)};
}

Expected<void, std::string> check_selection_clipboard_unchanged(const HostCore& host, bool check,
                                                                std::uint32_t sequence) {
    if (!check) {
        return {};
    }
    // A sequence of 0 fails even if the clipboard reports 0 too, since it identifies no particular
    // copy. Otherwise a text stamped at 41 is refused as soon as the clipboard stands at 42.
    if (sequence == 0 || host_is_headless(host) || clipboard_sequence(host) != sequence) {
        return fail(kSelectionChangedText);
    }
    return {};
}

Expected<void, std::string> type_action_text(const HostCore& host,
                                             const TypeActionTextRequest& request) {
    // The guard goes first, so when the session has ended and the clipboard has changed as well,
    // the caller gets the guard's message.
    const auto checks = [&]() -> Expected<void, std::string> {
        QM_TRY(run_surface_guard(request.guard));
        return check_selection_clipboard_unchanged(host, request.selection_check,
                                                   request.selection_sequence);
    };
    // Runs once ahead of everything else, so a stale request is reported even in headless mode or
    // with an empty text, where the loop below never runs.
    QM_TRY(checks());
    const InputDesktop desktop = host_input_desktop(host);
    if (desktop.target.headless) {
        return {};
    }
    std::string text;
    text.reserve(request.text.size());
    for (std::size_t i = 0; i < request.text.size(); ++i) {
        // Drops a CR only when an LF follows, so "a\r\nb" is typed with one line break instead of
        // two; a lone CR is kept.
        if (request.text[i] == '\r' && i + 1 < request.text.size() && request.text[i + 1] == '\n') {
            continue;
        }
        text.push_back(request.text[i]);
    }
    const InputTarget target{request.target_window, request.target_process};
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Char character = decode_utf8_at(text, offset);
        // Steps by the bytes of the decoded character, so a multi-byte character is sent whole:
        // "aé" is three bytes but takes two passes, at offsets 0 and 1.
        offset += character.length;
        // Repeated for each character because typing can be slow: 200 characters with a 50 ms
        // pause take at least 10 seconds, in which the user may copy something or switch windows.
        QM_TRY(checks());
        QM_TRY(ensure_target_focused(desktop.target, target));
        QM_TRY(send_unicode_char(desktop, character.code_point));
        if (request.delay_ms >= 1 && desktop.target.clock) {
            desktop.target.clock->sleep_for(std::chrono::milliseconds(request.delay_ms));
        }
    }
    return {};
}

OneShotOperation run_type_action_text_once(const HostCore& host, TypeActionTextRequest request) {
    // Captures host and request by value, so the operation does not depend on the arguments still
    // existing when it runs.
    return [host, request = std::move(request)] { return type_action_text(host, request); };
}

Expected<void, std::string> type_action_text_via_input_hook(const HostCore& host,
                                                            const TypeActionTextRequest& request) {
    return run_input_operation(host, run_type_action_text_once(host, request));
}

}  // namespace qm
