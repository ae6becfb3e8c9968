#pragma once
// What a selection text action asks of the text-action runners that live elsewhere: the
// find-and-replace runner over the program's regular-expression dialect, the built-in
// operations, and the launcher's expression evaluation. The "not available" form fails every
// call with a clear text, so an action of such a type ends with that error and writes nothing.

#include <chrono>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

class TextActionRunners {
public:
    virtual ~TextActionRunners();

    // The "SingleReplace" runner on `text` with the action's data; the output or the error text.
    virtual Expected<std::string, std::string> run_single_replace_action(
        const Json& data, std::string_view text) const = 0;
    // The "Internal" runner (the operation named by the data's "Type").
    virtual Expected<std::string, std::string> run_internal_text_action(
        const Json& data, std::string_view text) const = 0;
    // The launcher's value of `expression` with the parameters object, waiting at most `limit`.
    virtual Expected<Json, std::string> evaluate_launcher_expression(
        const HostCore& host, std::string_view expression, const Json& parameters,
        std::chrono::milliseconds limit) const = 0;
};

// No runners in this process: "Running a … text action is not available in this process." and
// "Evaluating a launcher expression is not available in this process.".
class UnavailableTextActionRunners final : public TextActionRunners {
public:
    Expected<std::string, std::string> run_single_replace_action(
        const Json& data, std::string_view text) const override;
    Expected<std::string, std::string> run_internal_text_action(
        const Json& data, std::string_view text) const override;
    Expected<Json, std::string> evaluate_launcher_expression(
        const HostCore& host, std::string_view expression, const Json& parameters,
        std::chrono::milliseconds limit) const override;
};

}  // namespace qm
