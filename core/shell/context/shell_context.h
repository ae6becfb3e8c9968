#pragma once
// The shell integration's own context: everything the file-menu folders, the pickers, the
// background images, the pick sessions, opening and revealing paths, the file operations and
// the process icons touch, handed to them by the composition root instead of the whole host.
// Copies share every part; copy it freely into workers and tasks.
//
// Lock order: the settings write lock, then the file-menu edit lock, then what the host calls
// take (the HostState lock, held only for a copy or a replacement); the store lock is never
// taken while either of the first two is held, and no lock is held across a dialog, the
// desktop's open or a toast.

#include <memory>
#include <mutex>

#include "core/store/shared_store.h"

namespace spdlog {
class logger;
}

namespace qm {

namespace platform {
struct Platform;
}  // namespace platform

struct DataLayout;
class ExplorerWindows;
class FileIconLoader;
class ProcessMode;
class ShellDesktop;
class ShellHostCalls;

struct ShellContext {
    // A context of no shell: every desktop service unavailable (the other programs' file
    // dialogs, the file manager, the default opener, the folder tracking, the icon theme), the
    // process mode unknown (not headless, no native dialogs), no store, an empty data layout, no
    // log, fresh locks and host calls that are not available.
    ShellContext();

    // Held by every read-modify-write of the file menu's lines from the copies to the change
    // event, so that two edits never interleave; taken after the settings write lock.
    std::shared_ptr<std::mutex> file_menu_edit_lock;
    // Held by every writer of a configuration file (the host's settings write lock).
    std::shared_ptr<std::mutex> settings_write_lock;
    // The store behind its own lock (the process icon table, the folder history), the data
    // root's layout and the log.
    SharedStore store;
    std::shared_ptr<const DataLayout> layout;
    std::shared_ptr<spdlog::logger> log;
    // The desktop (its windows, processes, file dialogs and system) and the process mode.
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<ProcessMode> process_mode;
    // Other applications' file dialogs, the file manager and the desktop's default opener.
    std::shared_ptr<const ShellDesktop> desktop;
    // The folders open in the file manager's windows.
    std::shared_ptr<const ExplorerWindows> explorer_windows;
    // File, folder, type and process icons with their cache.
    std::shared_ptr<const FileIconLoader> file_icons;
    // What the shell asks of the rest of the host.
    std::shared_ptr<const ShellHostCalls> host;
};

}  // namespace qm
