#include "core/shell/file_menu/explorer_windows.h"

namespace qm {

ExplorerWindows::~ExplorerWindows() = default;

Expected<std::vector<ExplorerWindowEntry>, std::string>
UnavailableExplorerWindows::list_explorer_windows() const {
    return std::unexpected(
        std::string("Listing the file manager's windows is not available in this process."));
}

}  // namespace qm
