#include "core/launcher/service/launcher_calls.h"

#include <optional>
#include <utility>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/launcher/launcher_expressions.h"
#include "core/shell/service/open_in_window.h"
#include "core/util/text.h"
#include "platform/api/clipboard.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

// The opener of a launcher URL: the host's open hook when one is installed, else the desktop.
Opener launcher_url_opener(const HostCore& host) {
    return host_opener(host);
}

}  // namespace

std::string launcher_clip_text(const HostCore& host) {
    if (host_is_headless(host)) {
        return {};
    }
    // The text as it is: a clipboard holding only white space gives that white space.
    return read_clipboard_unicode_text(*host.platform->clipboard, false);
}

Expected<Json, std::string> evaluate_launcher_expression(const HostCore& host,
                                                         std::string_view expression,
                                                         const Json& parameters,
                                                         std::chrono::milliseconds limit) {
    if (std::optional<Json> local = evaluate_local_expression(
            expression, parameters, [&host] { return launcher_clip_text(host); })) {
        return std::move(*local);
    }
    if (limit <= std::chrono::milliseconds::zero()) {
        return fail(kExpressionTimedOutText);
    }
    const LauncherSessions& link = *host.services->launcher_sessions;
    const std::shared_ptr<LauncherSession> session = link.pick_launcher_session(host);
    if (!session) {
        return fail(kExpressionLauncherMissingText);
    }
    QM_ASSIGN_OR_RETURN(
        const Json answer,
        link.call_launcher_method(host, *session, kLauncherEvaluateExpressionMethod,
                                  launcher_expression_payload(expression, parameters), limit));
    if (!answer.is_string()) {
        return fail(kExpressionNoResultText);
    }
    auto value = parse_json(answer.get_ref<const std::string&>(), DuplicateKeys::KeepLast);
    if (!value) {
        return fail(kExpressionInvalidResultText);
    }
    if (value->is_null()) {
        return fail(kExpressionNoResultText);
    }
    return std::move(*value);
}

Expected<void, std::string> invoke_launcher_action(const HostCore& host, std::string_view action_id,
                                                   std::string_view input) {
    const std::string_view id = trim_unicode(action_id);
    if (id.empty()) {
        return fail(kLauncherActionIdMissingText);
    }
    const LauncherSessions& link = *host.services->launcher_sessions;
    if (const std::shared_ptr<LauncherSession> session = link.pick_launcher_session(host)) {
        QM_TRY(link.call_launcher_method(host, *session, kLauncherInvokeActionMethod,
                                         launcher_action_payload(id, input), kLauncherActionLimit));
        return {};
    }
    std::optional<std::string> url = launcher_action_url(id, input);
    if (!url) {
        return fail(kLauncherActionIdMissingText);
    }
    QM_TRY(open_external_target(host, launcher_url_opener(host), *url));
    host.state->lock()->launcher_last_url = std::move(*url);
    return {};
}

Expected<void, std::string> HostLauncherActions::invoke_launcher_action(
    const HostCore& host, std::string_view action_id, std::string_view input) const {
    return qm::invoke_launcher_action(host, action_id, input);
}

}  // namespace qm
