#include "core/favorites/service/favorite_drag_journal_recovery.h"

#include "core/favorites/drag/drag_journal.h"

namespace qm {

std::optional<std::filesystem::path> FavoriteDragJournalRecovery::find_journal(
    const std::filesystem::path& data_root) const {
    return favorite_drag_journal_path(data_root);
}

Expected<void, std::string> FavoriteDragJournalRecovery::recover_journal(
    StoreConnection& store, const DataLayout& layout, const std::filesystem::path&,
    FavorSettings& settings) const {
    // The journal's place follows from the layout; recovery reads it there.
    return recover_favorite_drag_journal(store, layout, settings);
}

}  // namespace qm
