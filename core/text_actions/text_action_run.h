#pragma once
// Running one stored text action on a text. The type and data are read as every reader reads
// them (core/text_actions/text_action_types.h); Pair, Send and Internal run here, the kinds
// that reach further (an expression, a launcher action, the find-and-replace) through the
// runners the caller gives, so that every runner of text actions shares one dispatch.
// run_text_action is the runner that holds no host: it evaluates expressions itself only and
// starts launcher actions through the launcher's link.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/launcher/launcher_expressions.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// How the kinds that reach beyond the text run: a ZExpression's expression (the action's, or
// "$={text}") over the text, an UlvoranAction's launcher action (its non-empty "Id") with the
// text, and the SingleReplace find-and-replace with the action's data.
struct TextActionKindRunners {
    std::function<Expected<std::string, std::string>(std::string_view expression,
                                                     std::string_view text)>
        expression;
    std::function<Expected<void, std::string>(std::string_view action_id, std::string_view text)>
        launcher_action;
    std::function<Expected<std::string, std::string>(const Json& data, std::string_view text)>
        single_replace;
};

// The action's output: Pair the affix transform, Send the data's "Text" (a text, else empty),
// Internal the built-in operation, ZExpression and SingleReplace their runner's result,
// UlvoranAction the text unchanged once its launcher action started (its failure is the
// error; without an id nothing starts). An action that is no object runs as SingleReplace with
// that type's default data.
Expected<std::string, std::string> run_text_action_kind(const Json& action, std::string_view text,
                                                        const TextActionKindRunners& runners);

// Opens a link of the launcher's URL scheme; success or the text for the user.
using LauncherLinkOpener = std::function<Expected<void, std::string>(std::string_view link)>;

// Runs the launcher action through its link (launcher_action_url of the id and the parameters
// text): the link opened, "未设置 Ulvoran 动作 ID。" for a blank id (nothing opened), or the
// opener's error text.
Expected<std::string, std::string> open_launcher_action_link(std::string_view action_id,
                                                             std::string_view parameters,
                                                             const LauncherLinkOpener& open);
// The launcher action of a text action, started through its link with the text as its
// parameters: none once the link was opened, else the error text.
std::optional<std::string> run_launcher_action_for_text(std::string_view action_id,
                                                        std::string_view text,
                                                        const LauncherLinkOpener& open);

// Runs a stored action without the host: a ZExpression is evaluated by the program alone over
// text_action_variables (build_expression_parameters) and fails with "无法计算表达式：Ulvoran
// 插件未连接。" when it needs the launcher, whether or not one is connected; an UlvoranAction
// starts through the launcher's link; SingleReplace runs the regex dialect's find-and-replace.
// `clip_text` stands behind the "[cliptext]" variable.
Expected<std::string, std::string> run_text_action(const Json& action, std::string_view text,
                                                   const ClipTextReader& clip_text,
                                                   const LauncherLinkOpener& open_link);

}  // namespace qm
