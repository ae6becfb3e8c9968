#pragma once
// The services around the host as host code calls them: each is an interface declared beside
// its callers, and a service this process does not have is that interface's "not available"
// implementation, so no member is ever null and no caller asks whether a service is there. The
// process's composition root (ui/app/composition_root.h) installs the real ones; tests install
// their fakes the same way.

#include <memory>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/clipboard_service.h"
#include "core/clipboard/clipboard_sessions.h"
#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/clipboard_paste.h"
#include "core/clipboard/write/gif_export.h"
#include "core/clipboard/write/paste_input.h"
#include "core/commands/command_runner.h"
#include "core/commands/menu_sessions.h"
#include "core/commands/quick_paste_row_actions.h"
#include "core/commands/surface_commands.h"
#include "core/commands/surface_dismissals.h"
#include "core/commands/text_action_runners.h"
#include "core/commands/verb_services.h"
#include "core/config/data_location_change.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/favorites_service.h"
#include "core/history/clip_paste.h"
#include "core/history/sequential_paste/sequential_paste_context.h"
#include "core/host/clipboard_change_actions.h"
#include "core/host/lan_clip_sends.h"
#include "core/host/process_lifecycle.h"
#include "core/input/input_runner.h"
#include "core/input/routing/input_router.h"
#include "core/input/text_prompt.h"
#include "core/lan/context/lan_context.h"
#include "core/launcher/context/launcher_link_context.h"
#include "core/launcher/launcher_actions.h"
#include "core/launcher/launcher_sessions.h"
#include "core/menu/super_menu_context.h"
#include "core/shell/context/shell_context.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/shell/icons/file_icons.h"
#include "core/shell/open_paths/shell_desktop.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/surface/surface_requests.h"
// The loopback API's surface routes.
#include "core/clipboard/clipboard_drags.h"
#include "core/commands/copy_toast_requests.h"
#include "core/util/guarded.h"

namespace qm {

class OutgoingDragRunner;

struct HostServices {
    // The window layer's request queue, history-window hiding and pick-session state.
    std::shared_ptr<const SurfaceRequests> surfaces =
        std::make_shared<const UnavailableSurfaceRequests>();
    // The input router the hooks, the hotkeys and the settings call.
    std::shared_ptr<const InputRouter> input_router =
        std::make_shared<const UnavailableInputRouter>();
    // Start-at-sign-in, Win+V takeover, administrator mode, final window save, restart.
    std::shared_ptr<const ProcessLifecycle> lifecycle =
        std::make_shared<const UnavailableProcessLifecycle>();
    // Capture suppression and clipboard reading.
    std::shared_ptr<const ClipboardService> clipboard =
        std::make_shared<const UnavailableClipboardService>();
    // What a capture asks of other services: the launcher's payload decoders and its text
    // expressions, the messenger HTML import, the perceptual image hash. The clipboard monitor
    // takes the host's once the host exists (install_host_capture_hooks).
    std::shared_ptr<const CaptureServices> capture_services =
        std::make_shared<const UnavailableCaptureServices>();
    // The history window's session record and check for flows it starts.
    std::shared_ptr<const ClipboardSessions> clipboard_sessions =
        std::make_shared<const UnavailableClipboardSessions>();
    // The follow-up work on each captured clip.
    std::shared_ptr<const ClipboardChangeActions> clipboard_change_actions =
        std::make_shared<const UnavailableClipboardChangeActions>();
    // The paste target and pasting one history item.
    std::shared_ptr<const ClipPaste> paste = std::make_shared<const UnavailableClipPaste>();
    // Bringing a paste's target forward, its focus check and the paste key chord.
    std::shared_ptr<const PasteInput> paste_input = std::make_shared<const UnavailablePasteInput>();
    // An image written as a GIF file (the GIF copy).
    std::shared_ptr<const GifExport> gif_export = std::make_shared<const UnavailableGifExport>();
    // Command-line verbs and the super menu.
    std::shared_ptr<const CommandRunner> commands =
        std::make_shared<const UnavailableCommandRunner>();
    // Showing and toggling the windows as the verbs ask, and the favorites verb.
    std::shared_ptr<const SurfaceCommands> surface_commands =
        std::make_shared<const UnavailableSurfaceCommands>();
    // Hiding the favorite panel, the copy toast, the super menu and the quick-paste session.
    std::shared_ptr<const SurfaceDismissals> surface_dismissals =
        std::make_shared<const UnavailableSurfaceDismissals>();
    // The row actions of the quick-paste session's clips.
    std::shared_ptr<const QuickPasteRowActions> quick_paste_row_actions =
        std::make_shared<const UnavailableQuickPasteRowActions>();
    // The launcher session an outgoing launcher call would use.
    std::shared_ptr<const LauncherSessions> launcher_sessions =
        std::make_shared<const UnavailableLauncherSessions>();
    // Running one of the launcher's actions.
    std::shared_ptr<const LauncherActions> launcher_actions =
        std::make_shared<const UnavailableLauncherActions>();
    // One line of text asked of the user in a small prompt window: refused until the window layer
    // installs its prompt (the UI composition step, once the application exists).
    std::shared_ptr<TextPromptSlot> text_prompt = std::make_shared<TextPromptSlot>();
    // The favorites service: the panel's folder, showing and hiding the panel, collect drafts,
    // adding favorites, and the super menu's general node invocation.
    std::shared_ptr<const Favorites> favorites = std::make_shared<const UnavailableFavorites>();
    // The super menu the menu verb opens.
    std::shared_ptr<const SuperMenus> super_menus = std::make_shared<const UnavailableSuperMenus>();
    // The menu service: making, ending and looking up menu sessions.
    std::shared_ptr<const MenuSessions> menu_sessions =
        std::make_shared<const UnavailableMenuSessions>();
    // The selection, the browser page and the history window of the collect verb.
    std::shared_ptr<const CollectSources> collect_sources =
        std::make_shared<const UnavailableCollectSources>();
    // The text-action runners a selection text action hands its text to.
    std::shared_ptr<const TextActionRunners> text_action_runners =
        std::make_shared<const UnavailableTextActionRunners>();
    // Other applications' file dialogs, the file manager and the desktop's default opener.
    std::shared_ptr<const ShellDesktop> shell_desktop =
        std::make_shared<const UnavailableShellDesktop>();
    // The folders open in the file manager's windows, as the menus list them.
    std::shared_ptr<const ExplorerWindows> explorer_windows =
        std::make_shared<const UnavailableExplorerWindows>();
    // File, folder, type and process icons with their cache; without the desktop's icon theme
    // every request ends in "no icon".
    std::shared_ptr<const FileIconLoader> file_icons = std::make_shared<const FileIconLoader>(
        std::make_shared<const UnavailableFileIconRenderer>());
    // The shell integration's own context (core/shell/context/shell_context.h): its locks, the
    // store, layout, log, desktop, the three services above and its host calls; a context of no
    // shell until the start builds the host's.
    std::shared_ptr<const ShellContext> shell = std::make_shared<const ShellContext>();
    // The loopback API's surface routes: the copy toast's requests and dragging items out.
    std::shared_ptr<const CopyToastRequests> copy_toast_requests =
        std::make_shared<const UnavailableCopyToastRequests>();
    // The copy toast's own context (core/surface/copy_toast/copy_toast_context.h): its state,
    // the snapshot the routing reads and the log; a hidden toast of its own until the start
    // builds the host's.
    std::shared_ptr<const CopyToastContext> copy_toast = std::make_shared<const CopyToastContext>();
    std::shared_ptr<const ClipboardDrags> clipboard_drags =
        std::make_shared<const UnavailableClipboardDrags>();
    // The runner of the drag route's drags: empty until the window layer installs its own (the
    // UI composition step, once the application exists); never filled in a headless process.
    std::shared_ptr<Guarded<std::shared_ptr<OutgoingDragRunner>>> route_drag_runner =
        std::make_shared<Guarded<std::shared_ptr<OutgoingDragRunner>>>();
    // The guarded clipboard write followed by the paste chord, for every caller that pastes a
    // payload into a window.
    std::shared_ptr<const ClipboardPaste> clipboard_paste =
        std::make_shared<const UnavailableClipboardPaste>();
    // The clipboard-write thread through which every clipboard write of the host goes: the
    // calling thread until the composition root installs the process's dispatcher, and again
    // after the shut-down took it out.
    std::shared_ptr<ClipboardWriteThread> clipboard_write_thread =
        std::make_shared<ClipboardWriteThread>();
    // The thread the paste flows hand their units of input to: the calling thread in this
    // program.
    std::shared_ptr<const InputRunner> input_runner =
        std::make_shared<const CallingThreadInputRunner>();
    // The LAN's own context (core/lan/context/lan_context.h): its state, locks, outbox, store,
    // log, event sink and host calls; a context of no LAN until the start builds the host's.
    std::shared_ptr<const LanContext> lan = std::make_shared<const LanContext>();
    // The launcher link's own context (core/launcher/context/launcher_link_context.h): its
    // state, the sessions, the desktop, the log and its host calls; a context of no launcher
    // until the start builds the host's.
    std::shared_ptr<const LauncherLinkContext> launcher_link =
        std::make_shared<const LauncherLinkContext>();
    // The super menu's own context (core/menu/super_menu_context.h): its state, keyboard
    // session and the flags it publishes for the input router.
    std::shared_ptr<const SuperMenuContext> super_menu = std::make_shared<const SuperMenuContext>();
    // The favorites' own context (core/favorites/context/favorites_context.h): their records
    // cache, drafts, drag lock, panel state, store, log, event sink and host calls; a context of
    // no host until the start builds the host's.
    std::shared_ptr<const FavoritesContext> favorites_context =
        std::make_shared<const FavoritesContext>();
    // Sequential paste's own context (core/history/sequential_paste/sequential_paste_context.h):
    // the session behind its own lock and the snapshot it publishes for the input router.
    std::shared_ptr<const SequentialPasteContext> sequential_paste =
        std::make_shared<const SequentialPasteContext>();
    // Sending history items to the paired LAN devices (the history window's LAN share).
    std::shared_ptr<const LanClipSends> lan_clip_sends =
        std::make_shared<const UnavailableLanClipSends>();
    // The questions of a settings change.
    std::shared_ptr<MessageBoxes> message_boxes = std::make_shared<MessageBoxesSlot>();
};

}  // namespace qm
