#pragma once
// The system's modal file dialogs: the file-open dialog (files or folders, one or several) and
// the classic folder browser. A call blocks the calling thread until the user closes the dialog.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm::platform {

// One entry of a dialog's file-type list: a display name and patterns joined by ";"
// ("*.png;*.jpg").
struct FileTypeFilter {
    std::string name;
    std::string pattern;

    bool operator==(const FileTypeFilter&) const = default;
};

// What a file-open dialog shows. Only file-system items can be chosen.
struct OpenDialogRequest {
    std::string title;
    std::vector<FileTypeFilter> file_types;  // in the order shown; empty: no file-type list
    bool pick_folders = false;               // choose folders instead of files
    bool multiple_selection = false;
    std::optional<std::string> start_folder;  // the folder it opens in; none: its default
    std::optional<std::string> file_name;     // the file name filled in at the start
    WindowId owner = 0;                       // the window the dialog is modal to; 0: none

    bool operator==(const OpenDialogRequest&) const = default;
};

// What the classic folder browser shows.
struct FolderBrowserRequest {
    std::string title;
    std::optional<std::string> selected_folder;  // preselected folder; none: nothing selected
    WindowId owner = 0;

    bool operator==(const FolderBrowserRequest&) const = default;
};

// One chosen item of a file-open dialog, raw: its file-system path text as the system gives it
// (not trimmed, not checked, not necessarily UTF-8), or none when the item has no readable
// file-system path.
using DialogItem = std::optional<std::string>;

// Why a file-open dialog was not shown.
struct FileDialogFailure {
    enum class Kind : std::uint8_t {
        NoDialog,  // nothing here can show a file dialog (no portal, no dialog program)
        Failed,    // a dialog was asked for and failed
    };
    Kind kind = Kind::Failed;
    std::string message;  // what went wrong, in English, for the log

    bool operator==(const FileDialogFailure&) const = default;
};

// The answer of a file-open dialog that tells a dialog that could not be shown from one the user
// cancelled (no items).
using OpenDialogOutcome = Expected<std::optional<std::vector<DialogItem>>, FileDialogFailure>;

// The system's file dialogs. The dialog is modal to the request's owner and stays above it.
class FileDialogs {
public:
    virtual ~FileDialogs();

    // Shows a file-open dialog: the chosen items, none when the user cancelled, or why no dialog
    // could be shown. The default is show_open_dialog's answer (a backend that always shows
    // one).
    virtual OpenDialogOutcome open_dialog(const OpenDialogRequest& request);

    // Shows a file-open dialog. The chosen items in the dialog's order; none when the user
    // cancelled or the dialog could not be created or shown.
    virtual std::optional<std::vector<DialogItem>> show_open_dialog(
        const OpenDialogRequest& request) = 0;
    // Shows the folder browser. The chosen folder's file-system path, raw; none when the user
    // cancelled, the browser could not be shown, or the choice has no file-system path.
    virtual std::optional<std::string> browse_for_folder(const FolderBrowserRequest& request) = 0;
};

}  // namespace qm::platform
