/*
 * Declines each desktop request without acting on it or keeping any state. Window queries and
 * window requests get a plain negative, while opening, revealing, trashing and the like fail with
 * a message built from a phrase that names the action. Callers thus handle these refusals through
 * the same return types as real results.
 */
#include "core/shell/open_paths/shell_desktop.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {

// Defined outside the class, so the destructor's code is placed in this file.
ShellDesktop::~ShellDesktop() = default;

bool UnavailableShellDesktop::is_file_dialog_window(std::uint64_t) const {
    return false;
}

std::optional<std::uint64_t> UnavailableShellDesktop::find_file_dialog() const {
    return std::nullopt;
}

// The false fills the value side of the result, so the caller gets an ordinary answer and no
// DialogStop.
Expected<bool, DialogStop> UnavailableShellDesktop::send_path_to_dialog(std::uint64_t,
                                                                        const DialogTarget&) const {
    return false;
}

bool UnavailableShellDesktop::is_file_manager_window(std::uint64_t) const {
    return false;
}

bool UnavailableShellDesktop::show_folder_in_file_manager(std::string_view) const {
    return false;
}

bool UnavailableShellDesktop::navigate_shell_window(std::uint64_t, std::string_view) const {
    return false;
}

Expected<void, std::string> UnavailableShellDesktop::open_target(std::string_view) const {
    return std::unexpected(operation_unavailable_message("Opening paths"));
}

Expected<void, std::string> UnavailableShellDesktop::reveal_item(std::string_view) const {
    return std::unexpected(operation_unavailable_message("Revealing paths"));
}

Expected<void, std::string> UnavailableShellDesktop::move_to_trash(std::string_view) const {
    return std::unexpected(operation_unavailable_message("Moving files to the trash"));
}

Expected<void, std::string> UnavailableShellDesktop::show_item_properties(std::string_view) const {
    return std::unexpected(operation_unavailable_message("Showing properties"));
}

Expected<void, std::string> UnavailableShellDesktop::choose_application(std::string_view) const {
    return std::unexpected(operation_unavailable_message("Choosing an application"));
}

// The empty braces leave each member of the result at its default.
DesktopFileVerbs UnavailableShellDesktop::offered_file_verbs() const {
    return {};
}

}  // namespace qm
