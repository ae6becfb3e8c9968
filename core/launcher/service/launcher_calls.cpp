#include "core/launcher/service/launcher_calls.h"

#include <optional>
#include <utility>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/process_mode.h"
#include "core/launcher/context/launcher_host_calls.h"
#include "core/launcher/context/launcher_link_context.h"
#include "core/launcher/launcher_expressions.h"
#include "core/launcher/launcher_sessions.h"
#include "core/util/text.h"
#include "platform/api/clipboard.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

bool link_is_headless(const LauncherLinkContext& link) {
    return link.process_mode && link.process_mode->is_headless_mode();
}

}  // namespace

std::string_view expression_timed_out_text() {
    return process_ui_text("表达式计算超时。", "The expression took too long to evaluate.");
}

std::string_view expression_invalid_result_text() {
    return process_ui_text("表达式返回了无效结果。", "The expression returned an invalid result.");
}

std::string_view expression_no_result_text() {
    return process_ui_text("表达式未返回结果，请检查表达式及 Ulvoran 插件。",
                           "The expression returned no result; check the expression and the "
                           "Ulvoran launcher plug-in.");
}

std::string launcher_clip_text(const LauncherLinkContext& link) {
    if (link_is_headless(link)) {
        return {};
    }
    // The text as it is: a clipboard holding only white space gives that white space.
    return read_clipboard_unicode_text(*link.platform->clipboard, false);
}

Expected<Json, std::string> evaluate_launcher_expression(const LauncherLinkContext& link,
                                                         std::string_view expression,
                                                         const Json& parameters,
                                                         std::chrono::milliseconds limit) {
    if (std::optional<Json> local = evaluate_local_expression(
            expression, parameters, [&link] { return launcher_clip_text(link); })) {
        return std::move(*local);
    }
    if (limit <= std::chrono::milliseconds::zero()) {
        return fail(expression_timed_out_text());
    }
    const LauncherSessions& sessions = *link.sessions;
    const std::shared_ptr<LauncherSession> session = sessions.pick_launcher_session();
    if (!session) {
        return fail(expression_launcher_missing_text());
    }
    QM_ASSIGN_OR_RETURN(
        const Json answer,
        sessions.call_launcher_method(*session, kLauncherEvaluateExpressionMethod,
                                      launcher_expression_payload(expression, parameters), limit));
    if (!answer.is_string()) {
        return fail(expression_no_result_text());
    }
    auto value = parse_json(answer.get_ref<const std::string&>(), DuplicateKeys::KeepLast);
    if (!value) {
        return fail(expression_invalid_result_text());
    }
    if (value->is_null()) {
        return fail(expression_no_result_text());
    }
    return std::move(*value);
}

Expected<void, std::string> invoke_launcher_action(const LauncherLinkContext& link,
                                                   const Opener& opener, std::string_view action_id,
                                                   std::string_view input) {
    const std::string_view id = trim_unicode(action_id);
    if (id.empty()) {
        return fail(launcher_action_id_missing_text());
    }
    const LauncherSessions& sessions = *link.sessions;
    if (const std::shared_ptr<LauncherSession> session = sessions.pick_launcher_session()) {
        QM_TRY(sessions.call_launcher_method(*session, kLauncherInvokeActionMethod,
                                             launcher_action_payload(id, input),
                                             kLauncherActionLimit));
        return {};
    }
    std::optional<std::string> url = launcher_action_url(id, input);
    if (!url) {
        return fail(launcher_action_id_missing_text());
    }
    if (opener.hook && *opener.hook) {
        QM_TRY((*opener.hook)(*url));
    } else {
        QM_TRY(link.host->open_target(*url));
    }
    link.state->lock()->last_url = std::move(*url);
    return {};
}

HostLauncherActions::HostLauncherActions(std::shared_ptr<const LauncherLinkContext> link)
    : link_(std::move(link)) {}

Expected<void, std::string> HostLauncherActions::invoke_launcher_action(
    const Opener& opener, std::string_view action_id, std::string_view input) const {
    return qm::invoke_launcher_action(*link_, opener, action_id, input);
}

}  // namespace qm
