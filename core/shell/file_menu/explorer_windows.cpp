#include "core/shell/file_menu/explorer_windows.h"

namespace qm {

namespace {

std::string unavailable_text() {
    return "Listing the file manager's windows is not available in this process.";
}

}  // namespace

ExplorerWindows::~ExplorerWindows() = default;

Expected<std::vector<std::string>, std::string> ExplorerWindows::collect_explorer_folder_paths()
    const {
    return std::unexpected(unavailable_text());
}

Expected<std::vector<ExplorerWindowEntry>, std::string>
UnavailableExplorerWindows::list_explorer_windows() const {
    return std::unexpected(unavailable_text());
}

}  // namespace qm
