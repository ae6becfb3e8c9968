/*
 * Supplies the failing answers: the base's folder collection and the unavailable class's window
 * list return one shared text in the UI language, so a subclass that overrides only the window
 * list still fails for folder paths.
 */
#include "core/shell/file_menu/explorer_windows.h"

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

namespace {

std::string unavailable_text() {
    return process_ui_string("此进程无法列出文件管理器的窗口。",
                             "Listing the file manager's windows is not available in this process.");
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
