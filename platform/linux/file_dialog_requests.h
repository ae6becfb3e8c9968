#pragma once
// What a file-open dialog request becomes for each way a Linux desktop can show it (the desktop
// portal's FileChooser, zenity, kdialog), and how their answers become dialog items. Pure text
// work, so every mapping is testable without a desktop.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/file_dialogs.h"

namespace qm::platform {

// The open request that shows the classic folder browser: one folder, opened in the preselected
// folder, so that accepting at once gives the preselected folder back.
OpenDialogRequest folder_browser_as_open_request(const FolderBrowserRequest& request);

// The glob patterns of a file-type filter: its ";"-separated patterns trimmed, empty ones
// dropped; "*.*" (every file on Windows, names without a dot included) becomes "*".
std::vector<std::string> filter_globs(const FileTypeFilter& filter);

// The glob with every ASCII letter as a bracket of both cases ("*.png" gives
// "*.[pP][nN][gG]"), since Windows matches file types without regard to case and GTK does not.
std::string case_blind_glob(std::string_view glob);

// One filter of a portal request: its name and its case-blind globs (all of kind 0, glob).
struct PortalFilter {
    std::string name;
    std::vector<std::string> globs;

    bool operator==(const PortalFilter&) const = default;
};

// The arguments of one org.freedesktop.portal.FileChooser.OpenFile call.
struct PortalOpenFileCall {
    std::string parent_window;  // "x11:<hex id>" of the owner; empty without one
    std::string title;
    std::string handle_token;
    bool modal = true;
    bool multiple = false;
    bool directory = false;
    std::vector<PortalFilter> filters;
    std::optional<std::string> current_folder;  // sent as NUL-terminated bytes

    bool operator==(const PortalOpenFileCall&) const = default;
};

// The OpenFile call of a request. OpenFile has no file name to fill in, so `file_name` is not
// sent; the dialog opens in the start folder.
PortalOpenFileCall portal_open_file_call(const OpenDialogRequest& request,
                                         std::string_view handle_token);

// The local path of a "file://" URI, percent-escapes decoded (bytes as they are, not
// necessarily UTF-8); none for another scheme, a host other than "localhost", or a bad escape.
DialogItem path_from_file_uri(std::string_view uri);

// The arguments (after the program name) of zenity for the request; a dialog with an owner is
// modal and attached to it (its X window id in decimal; zenity 3.44 makes only its message
// dialogs transient for it, not its file chooser). Several chosen items come back one per line.
std::vector<std::string> zenity_arguments(const OpenDialogRequest& request);

// The arguments (after the program name) of kdialog for the request; a dialog with an owner is
// attached to it (its X window id in decimal). kdialog chooses one folder at most; several files
// come back one per line. A start that begins with "-" goes as "./" and the start, never as an
// option.
std::vector<std::string> kdialog_arguments(const OpenDialogRequest& request);

// The items a dialog program printed: one per line, the final line break dropped; an empty
// output is no item.
std::vector<DialogItem> dialog_program_items(std::string_view output);

}  // namespace qm::platform
