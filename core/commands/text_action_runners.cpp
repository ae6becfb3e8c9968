#include "core/commands/text_action_runners.h"

#include "core/util/unavailable.h"

namespace qm {

TextActionRunners::~TextActionRunners() = default;

Expected<std::string, std::string> UnavailableTextActionRunners::run_single_replace_action(
    const Json&, std::string_view) const {
    return std::unexpected(operation_unavailable_message("Running a replace text action"));
}

Expected<std::string, std::string> UnavailableTextActionRunners::run_internal_text_action(
    const Json&, std::string_view) const {
    return std::unexpected(operation_unavailable_message("Running a built-in text action"));
}

Expected<Json, std::string> UnavailableTextActionRunners::evaluate_launcher_expression(
    const HostCore&, std::string_view, const Json&, std::chrono::milliseconds) const {
    return std::unexpected(operation_unavailable_message("Evaluating a launcher expression"));
}

}  // namespace qm
