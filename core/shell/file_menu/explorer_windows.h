#pragma once
// What the menus, the file menu's folders and the folder history ask of the file-manager
// tracking: the folders open in file-manager windows now. A process without the tracking has
// UnavailableExplorerWindows, whose listings fail, so that callers tell "no folder is open" from
// "the open folders are not known".

#include <string>
#include <vector>

#include "core/shell/file_menu/explorer_window_entry.h"
#include "core/util/expected.h"

namespace qm {

class ExplorerWindows {
public:
    virtual ~ExplorerWindows();

    // The file-manager windows open now, each with the folder it shows, front-most first; only
    // entries whose path is not blank; empty in a headless process. The error text when the
    // windows cannot be listed.
    virtual Expected<std::vector<ExplorerWindowEntry>, std::string> list_explorer_windows()
        const = 0;

    // The folders open now, each once: paths trimmed, blank ones and shell locations left out,
    // a path met before in another letter case left out, folders known to be gone left out;
    // empty in a headless process. The error text when the windows cannot be listed (this
    // base answers as UnavailableExplorerWindows does).
    virtual Expected<std::vector<std::string>, std::string> collect_explorer_folder_paths() const;
};

// No file-manager tracking: both listings fail with "Listing the file manager's windows is not
// available in this process.".
class UnavailableExplorerWindows final : public ExplorerWindows {
public:
    Expected<std::vector<ExplorerWindowEntry>, std::string> list_explorer_windows() const override;
};

}  // namespace qm
