#pragma once
// The shell desktop of a live process, over the platform: file dialogs of other applications are
// recognised by how their windows describe themselves and are sent a path as the user would type
// it; the file manager is the process that owns the desktop's file-manager service, and the
// desktop's opener opens everything else.
//
// Sending a path to a dialog: Ctrl+L (GTK's file chooser shows and focuses its location field;
// Qt's dialog keeps the focus in its file-name field), Ctrl+A (the field's text is replaced),
// then the path pasted whole, and for a folder Enter, which opens the folder in the dialog; a
// file's path is only filled in. A path typed key by key would meet the field's completion,
// which puts the name it completes (selected) into the text whenever the field has read a
// folder: halfway through the typing it is spliced into the path. The paste is the program's
// own clipboard write (it waits for the capture of another program's copy, as every write of the
// program does, and being the program's own it is no copy to keep); the user's clipboard, every
// format of it, is read before and put back once the field has the path. A folder is pasted
// without its final "/": a field that completes a folder path ending in "/" puts the folder's
// only entry behind it, while a folder's own name completes to itself with a "/" at most. The
// typed file name of a save dialog cannot be read from outside the dialog, so it is not put back
// after a folder change. Each step waits for the dialog to have handled the keys sent before (a
// round trip it answers from its event loop, _NET_WM_PING on X11); a dialog that does not answer
// within a generous limit is taken as hung. The field is read back before Enter (its text
// selected and read from the PRIMARY selection it serves), again and again while the paste may
// be on its way, and the dialog is seen to take the Enter: the field lets its text go (GTK's
// empties it as it opens the folder) within a bounded wait, and no other window of its program
// (a message) comes up over it; a dialog that keeps the path (GTK's ignores an Enter that comes
// before it has read the folder) did not reach the folder, which is reported, never taken for
// success. Enter is never sent twice: in a field emptied by the first one it would answer the
// dialog.
// Steering a file manager window: the same keys into that window (Ctrl+L opens the location
// field of Thunar, PCManFM, Nautilus, Nemo, Caja and Dolphin), the folder and Enter; then the
// window's title must come to name the folder (its path, or its name as these file managers
// title their windows) within a bounded wait.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/clipboard_commit.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "core/shell/open_paths/shell_desktop.h"
#include "platform/api/clipboard.h"
#include "platform/api/desktop_opener.h"
#include "platform/api/handles.h"
#include "platform/api/input_sender.h"
#include "platform/api/window_answers.h"
#include "platform/api/window_descriptions.h"
#include "platform/api/window_system.h"

namespace qm {

// Whether a window's description is that of a file open or save dialog: GTK's file chooser (its
// role), a desktop portal's dialog (its class), or a dialog whose title is one of the file
// dialogs' usual titles (English or Chinese, ASCII letter case ignored).
bool is_file_dialog_description(const platform::WindowDescription& description);

// The text pasted into a dialog's field for the target: a file's path as it is, a folder's path
// without a "/" at the end ("/" itself stays).
std::string dialog_field_text(const DialogTarget& target);

// What the field may read back once it took that text: the text itself, and for a folder also
// the text with the "/" the field's completion adds to a folder's name.
std::vector<std::string> dialog_field_readings(const DialogTarget& target);

// Whether a window's description is that of a file manager's own window (not one of its
// dialogs): its class is a known file manager's (is_file_manager_window_class).
bool is_file_manager_description(const platform::WindowDescription& description);

// Whether a file manager window's title names the folder (absolute, without trailing "/"): its
// location name (file_manager_location_name: the title without the file manager's own name) is
// the path or the folder's name.
bool file_manager_title_shows(std::string_view title, std::string_view folder);

// How long the desktop shell waits for a file manager window to show the folder it was sent to,
// and how long a file dialog must stay in front after Enter.
inline constexpr std::chrono::milliseconds kFileManagerNavigationWait{1500};
inline constexpr std::chrono::milliseconds kFileDialogSettleWait{300};
// How long a location field is left, once it reads the path it was given, to read the folder it
// names before Enter (GTK's reads it in the background and only then takes Enter; no sign of it
// can be seen from outside). Without a round trip to the dialog, the time it is given to take
// the keys too.
inline constexpr std::chrono::milliseconds kLocationTypingSettle{400};
// How long a location field is given to serve its text once it was selected, where the dialog
// takes no round trip (a field that does not serve it by then cannot be read), and to come to
// hold a pasted path.
inline constexpr std::chrono::milliseconds kLocationFieldReadWait{1000};
// How long a dialog has to answer a round trip before it counts as hung.
inline constexpr std::chrono::milliseconds kDialogAnswerWait{5000};
// How long a dialog has to let the pasted path go after Enter before it counts as not having
// opened the folder.
inline constexpr std::chrono::milliseconds kDialogFolderWait{1500};
// How often those waits look.
inline constexpr std::chrono::milliseconds kShellPollInterval{20};

// What the desktop shell works with.
struct DesktopShellParts {
    std::shared_ptr<platform::WindowSystem> windows;
    std::shared_ptr<platform::InputSender> input;
    std::shared_ptr<const platform::WindowDescriptions> descriptions;
    std::shared_ptr<platform::DesktopOpener> opener;
    // The round trips to a dialog that tell when it has handled the keys sent to it. None: the
    // typing settle stands in for them.
    std::shared_ptr<platform::WindowAnswers> answers;
    // The desktop's selections: a pasted location is read back from the PRIMARY selection its
    // field serves once its text is selected. None: no field can be read back.
    std::shared_ptr<platform::Clipboard> clipboard;
    // The program's own clipboard writes, through which a path is pasted into a dialog and the
    // user's clipboard put back: asked for when a path is sent (the process installs its write
    // thread after the shell is made). None: no dialog is steered.
    std::function<ClipboardWriter()> clipboard_writer;
    // The program's own process: its windows are never dialogs to steer.
    platform::ProcessId own_process = 0;
    // The clock of the waits after typing (tests keep their own time).
    std::shared_ptr<const InputClock> clock = steady_input_clock();
    std::chrono::milliseconds navigation_wait = kFileManagerNavigationWait;
    std::chrono::milliseconds dialog_settle_wait = kFileDialogSettleWait;
    std::chrono::milliseconds typing_settle = kLocationTypingSettle;
    std::chrono::milliseconds field_read_wait = kLocationFieldReadWait;
    std::chrono::milliseconds answer_wait = kDialogAnswerWait;
    std::chrono::milliseconds folder_wait = kDialogFolderWait;
};

// What the user is told when `target` could not be opened for the opener's `reason`, in the UI
// language: "无法打开“T”：…" / "Could not open “T”: …", the reasons the opener words itself
// (no opener program, its exit status, a signal) in that language too.
std::string open_failure_text(std::string_view target, std::string_view reason);

class DesktopShell final : public ShellDesktop {
public:
    explicit DesktopShell(DesktopShellParts parts);

    bool is_file_dialog_window(std::uint64_t window) const override;
    std::optional<std::uint64_t> find_file_dialog() const override;
    Expected<bool, DialogStop> send_path_to_dialog(std::uint64_t dialog,
                                                   const DialogTarget& target) const override;
    // A window of the process that owns the file manager service on the bus, or one whose class
    // is a file manager's.
    bool is_file_manager_window(std::uint64_t window) const override;
    bool show_folder_in_file_manager(std::string_view folder) const override;
    bool navigate_shell_window(std::uint64_t window, std::string_view folder) const override;
    // A folder goes to the file manager, else (and for everything else) to the default opener.
    Expected<void, std::string> open_target(std::string_view target) const override;
    // The file manager's ShowItems; when it fails, the item's folder opened by the default
    // opener; the reasons of both when neither worked.
    Expected<void, std::string> reveal_item(std::string_view path) const override;
    // The desktop's trash; the reason when the file stayed.
    Expected<void, std::string> move_to_trash(std::string_view path) const override;
    // The file manager's ShowItemProperties.
    Expected<void, std::string> show_item_properties(std::string_view path) const override;
    // The desktop portal's application chooser; without a portal on the bus, a text in the UI
    // language that says so.
    Expected<void, std::string> choose_application(std::string_view path) const override;
    // Whether the file manager and the portal have a name on the bus (running or startable).
    DesktopFileVerbs offered_file_verbs() const override;

private:
    // The desktop the dialog keys go to: the windows and the key sender (no clipboard).
    InputDesktop input_desktop() const;
    // Activates the window and sends Ctrl+L and Ctrl+A, checking before each that it is still in
    // front; the target, or none when it could not be captured or went away.
    std::optional<InputTarget> open_location_field(std::uint64_t window) const;
    // The same, then the text typed and (with `enter`, after the typing settle) Enter, checking
    // before each step that the window is still in front; the target typed into, or none when it
    // could not be captured or went away.
    std::optional<InputTarget> type_location(std::uint64_t window, std::string_view text,
                                             bool enter) const;
    // Waits for the typed-into window to have handled what was sent to it: its answer to a
    // round trip, or where it takes none, the typing settle. Busy when it did not answer.
    enum class Answer { Answered, Paused, Busy };
    platform::WindowAnswer ask_window(const InputTarget& typed) const;
    Answer catch_up(const InputTarget& typed) const;
    // What the focused location field of the typed-into window holds: its text selected (Ctrl+A)
    // and read from the PRIMARY selection its process then serves, once it has handled the
    // Ctrl+A (without a round trip: read again until it is one of `accepted` or the read wait is
    // over); Matches and Differs come with the text read.
    enum class FieldCheck { Matches, Differs, Unreadable, Busy };
    struct FieldReading {
        FieldCheck check = FieldCheck::Unreadable;
        std::string text;
    };
    FieldReading check_location_field(const InputTarget& typed,
                                      std::span<const std::string> accepted) const;
    // check_location_field until the field holds one of `accepted`, the dialog does not answer,
    // or the read wait is over (a paste arrives after the dialog had the clipboard's answer).
    FieldReading await_location_field(const InputTarget& typed,
                                      std::span<const std::string> accepted) const;
    // Whether the typed-into window's process still serves `text` as the PRIMARY selection (its
    // field still holds the selected path); none when it cannot be read.
    std::optional<bool> serves_text(const InputTarget& typed, std::string_view text) const;

    DesktopShellParts parts_;
};

}  // namespace qm
