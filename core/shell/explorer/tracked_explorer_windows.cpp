#include "core/shell/explorer/tracked_explorer_windows.h"

#include <set>
#include <utility>

#include "core/shell/open_paths/open_targets.h"
#include "core/util/text.h"

namespace qm {

std::vector<ExplorerWindowEntry> listed_explorer_windows(
    const std::vector<ExplorerWindowEntry>& snapshot, const PathProbe& probe) {
    std::vector<ExplorerWindowEntry> listed;
    for (const ExplorerWindowEntry& entry : snapshot) {
        if (is_blank(entry.path)) {
            continue;
        }
        if (is_shell_namespace_path(entry.path) || probe(entry.path) != PathPresence::Missing) {
            listed.push_back(entry);
        }
    }
    return listed;
}

std::vector<std::string> explorer_folder_paths(const std::vector<ExplorerWindowEntry>& snapshot,
                                               const PathProbe& probe) {
    std::vector<std::string> kept;
    std::set<std::string> met;
    for (const ExplorerWindowEntry& entry : snapshot) {
        const std::string_view path = trim_unicode(entry.path);
        if (path.empty() || is_shell_namespace_path(path)) {
            continue;
        }
        // Linux paths name folders byte for byte: "Work" and "work" are two folders.
        if (!met.emplace(path).second) {
            continue;
        }
        if (probe(path) != PathPresence::Missing) {
            kept.emplace_back(path);
        }
    }
    return kept;
}

TrackedExplorerWindows::TrackedExplorerWindows(std::shared_ptr<ExplorerSnapshot> snapshot,
                                               std::function<bool()> headless)
    : snapshot_(std::move(snapshot)), headless_(std::move(headless)) {}

Expected<std::vector<ExplorerWindowEntry>, std::string>
TrackedExplorerWindows::list_explorer_windows() const {
    if (headless_ && headless_()) {
        return std::vector<ExplorerWindowEntry>{};
    }
    const PathProbe probe = [](std::string_view path) { return probe_path_presence(path); };
    return listed_explorer_windows(snapshot_->get_explorer_snapshot(), probe);
}

Expected<std::vector<std::string>, std::string>
TrackedExplorerWindows::collect_explorer_folder_paths() const {
    if (headless_ && headless_()) {
        return std::vector<std::string>{};
    }
    const PathProbe probe = [](std::string_view path) { return probe_folder_presence(path); };
    return explorer_folder_paths(snapshot_->get_explorer_snapshot(), probe);
}

}  // namespace qm
