#pragma once
// Launcher expressions as far as the program evaluates them itself, and the texts of the calls
// it sends the launcher otherwise. An expression is plain text (standing for itself), "$=" and
// an expression of the launcher's language, or "$$" and a template whose placeholders (a
// variable name in braces) are filled from the variables. Pure: the one outside read, the
// clipboard text behind the reserved variable "[cliptext]", is handed in by the caller.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The pipe methods of the two launcher calls.
inline constexpr std::string_view kLauncherEvaluateExpressionMethod = "ulvoran.evaluateExpression";
inline constexpr std::string_view kLauncherInvokeActionMethod = "ulvoran.invokeAction";
// The failure of format_expression_result, in the UI language.
std::string_view expression_result_kind_text();
// An expression that needs the launcher, where none answers (or none may be asked), in the UI
// language.
std::string_view expression_launcher_missing_text();
// A launcher action without an id, in the UI language.
std::string_view launcher_action_id_missing_text();
// At most this many bytes of the input go into a launcher action URL.
inline constexpr std::size_t kLauncherActionUrlInputBytes = 1800;

// The clipboard's current plain text (empty when there is none or in a headless process).
using ClipTextReader = std::function<std::string()>;

// The variables of an expression over a text: {"text": the text, "list": its non-empty pieces
// between CR and LF characters, untrimmed}.
Json build_expression_parameters(std::string_view text);

// The value of a variable: "[cliptext]" is always the clipboard text (never looked up among the
// variables); any other name a copy of the member of exactly that name, none when absent.
std::optional<Json> resolve_expression_variable(std::string_view name, const Json& variables,
                                                const ClipTextReader& clip_text);

// The expression's value when the program can find it without the launcher: plain text as
// itself, "$=" with a literal (boolean, number, JSON string) or one braced variable, any "$$"
// template; none when the launcher must be asked.
std::optional<Json> evaluate_local_expression(std::string_view expression, const Json& variables,
                                              const ClipTextReader& clip_text);

// The text of an expression's value: a text as it is, a number in its JSON form, "True" or
// "False", an array of texts joined with CR LF; anything else fails with
// expression_result_kind_text().
Expected<std::string, std::string> format_expression_result(const Json& value);

// The payload of "ulvoran.evaluateExpression": {"Expression", "ParametersJson": the parameters
// as compact JSON}.
Json launcher_expression_payload(std::string_view expression, const Json& parameters);
// The payload of "ulvoran.invokeAction": {"ActionId": the trimmed id, "UlvoranInParams"}.
Json launcher_action_payload(std::string_view action_id, std::string_view input);

// "ulvoran:runaction:" + the trimmed id + "?" + the input cut to at most 1800 bytes at a
// character boundary (nothing percent-encoded); none for a blank id.
std::optional<std::string> launcher_action_url(std::string_view action_id, std::string_view input);

}  // namespace qm
