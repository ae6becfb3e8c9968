#include "core/commands/surface_commands.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

SurfaceCommands::~SurfaceCommands() = default;

Expected<void, std::string> UnavailableSurfaceCommands::remember_paste_target(const HostCore&, bool,
                                                                              bool,
                                                                              std::uint64_t) const {
    return std::unexpected(operation_unavailable_message("Showing the history window"));
}

Expected<bool, std::string> UnavailableSurfaceCommands::toggle_history_window(
    const HostCore&, bool, bool, bool, std::uint64_t) const {
    return std::unexpected(operation_unavailable_message("Toggling the history window"));
}

Expected<void, std::string> UnavailableSurfaceCommands::show_management_window(const HostCore&,
                                                                         std::string_view,
                                                                         bool) const {
    return std::unexpected(operation_unavailable_message("Showing the main window"));
}

Expected<Json, std::string> UnavailableSurfaceCommands::run_favorites_verb(
    const HostCore&, const verbs::Favor&, const std::optional<RunContext>&) const {
    return std::unexpected(operation_unavailable_message("The favorites verb"));
}

}  // namespace qm
