#pragma once
// Docking an editor window beside its companion, the history window: while docked the editor
// sits flush against the companion's right edge, at its top and with its height, and follows it
// when it moves, resizes, changes screen, hides, is minimised or comes back; the docking ends
// when either window goes. Only the editor's right edge resizes it, and the width the user gives
// it becomes its preferred width. The companion keeps its place while the editor's minimum width
// fits on its right (the editor then takes the room there, up to its preferred width) or else on
// its left; only when neither side has room is it pushed left, and its earlier position is put
// back when the editor goes, unless the user moved or sized the companion in the meantime.
//
// X11 lets no window veto a move or resize before it happens, so the docking corrects after
// the fact: each change either window reports (its window-change observers and, for minimising,
// its X property changes) posts one coalesced layout pass as a native task of the editor, and
// the pass puts both windows where the layout says. The editor's own placements come back later
// as changes too; they are told apart from the user's by the rectangle the pass placed. Left
// presses on the editor reach the content except on its right border (and the right corners),
// where they start the window manager's resize.
//
// The companion is never pushed while the pointer is on it (the control just clicked would move
// away under it), while the history window is tucked at a screen edge, slides there or is being
// moved by the user: the editor then goes on the side with more room, inside the work area.
//
// The records of the dockings live in one object of the App (a uikit global), never in a
// thread-local; every access copies what it needs before a platform call, because placing or
// hiding a window can report changes synchronously. UI thread only.

#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "ui/editor/editor_host.h"
#include "ui/editor/model/editor_dock_layout.h"
#include "uikit/window.h"

namespace qm {

// The prefix of the log line of a failed layout pass run by a layout request.
inline constexpr std::string_view kEditorDockingLogPrefix = "StowLark editor docking: ";

// Texts of the docking.
inline constexpr std::string_view kDockingNeedsTwoWindowsText =
    "Editor docking requires two owned root windows on this UI thread.";
inline constexpr std::string_view kDockingHandlersFailedText =
    "Cannot register the editor companion's window handlers.";
inline constexpr std::string_view kDockingOwnerFailedText = "Cannot assign the editor owner: ";
inline constexpr std::string_view kDockingToolWindowFailedText =
    "Cannot configure the editor tool window: ";
inline constexpr std::string_view kDockingWorkAreaText =
    "Cannot read the editor companion's monitor work area.";

// The window of this App whose native handle is the host's `companion` (the history window as
// the host state records it); none when no window of ours has it.
std::optional<uikit::WindowId> find_companion_window(uikit::App& app, WindowHandle companion);

// The dock task of an editor window: docks `editor` beside the window with the native handle
// `companion` and runs the first layout pass. An editor already docked to that companion is only
// laid out again (and shown again when it was hidden with it). A companion that is hidden or
// minimised takes no editor: the editor is undocked and placed on its own, centred in the work
// area of the display under the pointer, so that the show that follows puts it in sight. Run as
// a native task of the editor (post_native_window_task), so that its error text is logged by the
// task runner.
Expected<void, std::string> dock_editor_beside_companion(uikit::Window& editor,
                                                         std::shared_ptr<const EditorHost> host,
                                                         WindowHandle companion);
// The same with the companion given as a window of this App.
Expected<void, std::string> dock_editor_beside_window(uikit::Window& editor,
                                                      std::shared_ptr<const EditorHost> host,
                                                      uikit::WindowId companion);

// The docking of an editor as a diagnostic copy; none when it is not docked.
std::optional<DockRecord> editor_dock_record(uikit::App& app, uikit::WindowId editor);
// Whether a companion waits to be put back at its home position.
std::optional<PendingCompanionRestore> pending_companion_restore(uikit::App& app,
                                                                 uikit::WindowId companion);

}  // namespace qm
