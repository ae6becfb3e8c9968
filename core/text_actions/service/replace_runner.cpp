/*
 * Hands the runner interface's replace call to the dialect's free function.
 */
#include "core/text_actions/service/replace_runner.h"

#include "core/text_actions/regex_replace.h"

namespace qm {

Expected<std::string, std::string> DialectTextActionRunners::run_single_replace_action(
    const Json& data, std::string_view text) const {
    // Without the leading ::qm the name would resolve to this member, which would call itself.
    return ::qm::run_single_replace_action(data, text);
}

}  // namespace qm
