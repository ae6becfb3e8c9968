#pragma once
// The host start's step for a root-order journal that a drag or an undo left behind: the
// journal is looked for in the data root, where the drag's commit writes it, and recovery makes
// FavorConfig.json agree with the store before the host serves anything.
//
// The composition root installs it:
//   start.start.favorite_drag_journal = std::make_shared<const FavoriteDragJournalRecovery>();

#include <filesystem>
#include <optional>
#include <string>

#include "core/favorites/drag/favorite_drag_journal.h"

namespace qm {

class FavoriteDragJournalRecovery final : public FavoriteDragJournal {
public:
    std::optional<std::filesystem::path> find_journal(
        const std::filesystem::path& data_root) const override;
    Expected<void, std::string> recover_journal(StoreConnection& store, const DataLayout& layout,
                                                const std::filesystem::path& journal,
                                                FavorSettings& settings) const override;
};

}  // namespace qm
