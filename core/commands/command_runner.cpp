#include "core/commands/command_runner.h"

#include "core/config/ui_language/unavailable.h"
#include "core/util/expected.h"

namespace qm {

CommandRunner::~CommandRunner() = default;

Expected<Json, std::string> UnavailableCommandRunner::run_verb(
    const HostCore&, std::string_view, const std::optional<RunContext>&) const {
    return std::unexpected(operation_unavailable_message("The command-line verb"));
}

Expected<void, std::string> UnavailableCommandRunner::open_super_menu(const HostCore&) const {
    return std::unexpected(operation_unavailable_message("The super menu"));
}

}  // namespace qm
