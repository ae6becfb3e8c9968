#pragma once
// What opening a path asks of the desktop: the file dialogs of other applications (recognising
// one, finding the one the user works in, sending it a path), the file manager (recognising its
// windows, having it show a folder) and the desktop's default opener. The composition root
// installs the desktop's; a process without one has UnavailableShellDesktop, whose answers make
// every caller fall back to the opener, which then fails with "... is not available in this
// process.".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// A path made ready for a file dialog: absolute, naming an existing file or folder.
struct DialogTarget {
    std::string path;
    bool names_file = false;  // true: an existing file; false: an existing folder

    bool operator==(const DialogTarget&) const = default;
};

// Why a file dialog stopped taking a path partway.
enum class DialogStop {
    Busy,         // it went away, lost the focus or did not answer
    NotAccepted,  // it did not take the path
    Unconfirmed,  // the path was sent, but the dialog could not be read to see that it took it
};

// The file verbs the desktop carries out beyond opening, revealing and the trash.
struct DesktopFileVerbs {
    bool item_properties = false;      // a file manager shows an item's properties
    bool application_chooser = false;  // a desktop portal asks which application opens a file

    bool operator==(const DesktopFileVerbs&) const = default;
};

class ShellDesktop {
public:
    virtual ~ShellDesktop();

    // Whether the window is a visible file open or save dialog of some application.
    virtual bool is_file_dialog_window(std::uint64_t window) const = 0;
    // The file dialog a path goes to when no window is named: the foreground window when it is
    // one, else the topmost visible one; none when no dialog is open.
    virtual std::optional<std::uint64_t> find_file_dialog() const = 0;
    // Brings the dialog forward and sends it the target: a folder is opened in the dialog, a
    // file's path is filled in without confirming the dialog. True when the dialog was seen to
    // take it, false when it could not be steered; why it stopped when it stopped partway or
    // could not be seen to take it.
    virtual Expected<bool, DialogStop> send_path_to_dialog(std::uint64_t dialog,
                                                           const DialogTarget& target) const = 0;
    // Whether the window belongs to the desktop's file manager.
    virtual bool is_file_manager_window(std::uint64_t window) const = 0;
    // Has the file manager show the folder (absolute, existing); false when it refused or there
    // is none.
    virtual bool show_folder_in_file_manager(std::string_view folder) const = 0;
    // Steers the given file manager window to the folder (absolute, existing) so that no new
    // window opens; true only when the window is seen showing the folder afterwards.
    virtual bool navigate_shell_window(std::uint64_t window, std::string_view folder) const = 0;
    // Opens a checked open target (an absolute existing path, a URL or a shell location) the way
    // the desktop opens it by default; the text for the user when it cannot.
    virtual Expected<void, std::string> open_target(std::string_view target) const = 0;
    // Has the file manager show the item (absolute, existing) selected in its folder; the
    // reason (for the caller to word) when it cannot.
    virtual Expected<void, std::string> reveal_item(std::string_view path) const = 0;
    // Moves the file or folder (absolute, existing) to the desktop's trash; the reason (for the
    // caller to word) when it cannot.
    virtual Expected<void, std::string> move_to_trash(std::string_view path) const = 0;
    // Has the file manager show the properties of the item (absolute, existing); the reason
    // (for the caller to word) when it cannot.
    virtual Expected<void, std::string> show_item_properties(std::string_view path) const = 0;
    // Has the desktop ask the user which application opens the file (absolute, existing) and
    // open it there; the reason (for the caller to word) when it cannot.
    virtual Expected<void, std::string> choose_application(std::string_view path) const = 0;
    // Which of those two the desktop has someone for now (asked of the session bus, which
    // answers from its own tables; nothing is started).
    virtual DesktopFileVerbs offered_file_verbs() const = 0;
};

// No desktop: no dialog or file manager window is recognised, nothing is found or steered, and
// opening, revealing, trashing, the properties and the application chooser fail with "Opening
// paths is not available in this process.", "Revealing paths ...", "Moving files to the trash
// ...", "Showing properties ..." and "Choosing an application ...", and no file verb is offered.
class UnavailableShellDesktop final : public ShellDesktop {
public:
    bool is_file_dialog_window(std::uint64_t window) const override;
    std::optional<std::uint64_t> find_file_dialog() const override;
    Expected<bool, DialogStop> send_path_to_dialog(std::uint64_t dialog,
                                                   const DialogTarget& target) const override;
    bool is_file_manager_window(std::uint64_t window) const override;
    bool show_folder_in_file_manager(std::string_view folder) const override;
    bool navigate_shell_window(std::uint64_t window, std::string_view folder) const override;
    Expected<void, std::string> open_target(std::string_view target) const override;
    Expected<void, std::string> reveal_item(std::string_view path) const override;
    Expected<void, std::string> move_to_trash(std::string_view path) const override;
    Expected<void, std::string> show_item_properties(std::string_view path) const override;
    Expected<void, std::string> choose_application(std::string_view path) const override;
    DesktopFileVerbs offered_file_verbs() const override;
};

}  // namespace qm
