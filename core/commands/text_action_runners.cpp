#include "core/commands/text_action_runners.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

TextActionRunners::~TextActionRunners() = default;

Expected<std::string, std::string> UnavailableTextActionRunners::run_single_replace_action(
    const Json&, std::string_view) const {
    return std::unexpected(operation_unavailable_message("Running a replace text action"));
}

}  // namespace qm
