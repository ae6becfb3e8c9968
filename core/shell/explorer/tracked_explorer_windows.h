#pragma once
// The live file-manager tracking: the two listings the menus, the file menu and the folder
// history use, read from the cached snapshot and filtered with the bounded path probes.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/explorer/explorer_snapshot.h"
#include "core/shell/explorer/path_presence.h"
#include "core/shell/file_menu/explorer_windows.h"

namespace qm {

using PathProbe = std::function<PathPresence(std::string_view path)>;

// The snapshot's entries, in order, whose path is not blank and either is a shell location or
// is not reported Missing by `probe` (a probe without an answer keeps the entry).
std::vector<ExplorerWindowEntry> listed_explorer_windows(
    const std::vector<ExplorerWindowEntry>& snapshot, const PathProbe& probe);

// The snapshot's folder paths, trimmed, in order: blank ones and shell locations skipped; a
// path met before byte for byte (kept or not) skipped, so that folders whose names differ only in
// letter case stay apart; the rest kept unless
// `probe` reports it Missing.
std::vector<std::string> explorer_folder_paths(const std::vector<ExplorerWindowEntry>& snapshot,
                                               const PathProbe& probe);

class TrackedExplorerWindows final : public ExplorerWindows {
public:
    // `headless` is asked at each call: a headless process lists nothing and never touches the
    // snapshot (its worker is not started).
    TrackedExplorerWindows(std::shared_ptr<ExplorerSnapshot> snapshot,
                           std::function<bool()> headless);

    // Never fails.
    Expected<std::vector<ExplorerWindowEntry>, std::string> list_explorer_windows() const override;
    // Never fails.
    Expected<std::vector<std::string>, std::string> collect_explorer_folder_paths() const override;

private:
    std::shared_ptr<ExplorerSnapshot> snapshot_;
    std::function<bool()> headless_;
};

}  // namespace qm
