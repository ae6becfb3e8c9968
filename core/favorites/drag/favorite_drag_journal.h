#pragma once
// The favorites drag journal as the host start asks it: the unfinished drag the previous run
// left, found in the data root and recovered before the host serves anything.

#include <filesystem>
#include <optional>
#include <string>

#include "core/config/data_layout.h"
#include "core/config/records/favor_settings.h"
#include "core/util/expected.h"

namespace qm {

struct StoreConnection;

// The favorites drag journal: the unfinished drag the previous run left.
class FavoriteDragJournal {
public:
    virtual ~FavoriteDragJournal();
    // The journal's path when the journal file exists in the data root (beside the database,
    // where the drag's commit writes it).
    virtual std::optional<std::filesystem::path> find_journal(
        const std::filesystem::path& data_root) const = 0;
    // Makes FavorConfig.json agree with the store for the unfinished drag of the journal (the
    // legacy cache is up to date) and gives `settings`, the FavorSettings just loaded, the
    // record the file holds afterwards; the error text stops the start.
    virtual Expected<void, std::string> recover_journal(StoreConnection& store,
                                                        const DataLayout& layout,
                                                        const std::filesystem::path& journal,
                                                        FavorSettings& settings) const = 0;
};

}  // namespace qm
