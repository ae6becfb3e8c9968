#pragma once
// The root-order journal: the pending change of the top-level order that a drag or an undo
// writes beside the database before it changes FavorConfig.json, and removes once its store
// transaction has committed. Recovery asks the store whether the operation committed and makes
// FavorConfig.json agree with it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/data_layout.h"
#include "core/config/records/favor_settings.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct StoreConnection;

inline constexpr std::string_view kFavoriteDragJournalFile = "stow-lark-favorite-drag-journal.json";

struct RootJournal {
    std::string operation_id;
    std::vector<std::string> before;
    std::vector<std::string> after;

    bool operator==(const RootJournal&) const = default;
};

// The journal's place: directly in the data root, beside the database.
std::filesystem::path favorite_drag_journal_file(const std::filesystem::path& data_root);
// The journal's path when the file exists there.
std::optional<std::filesystem::path> favorite_drag_journal_path(
    const std::filesystem::path& data_root);

// The journal object: operation_id, before, after in that order.
Json root_journal_to_json(const RootJournal& journal);
// All three keys required, in any order; other keys ignored; nothing but white space after it.
Expected<RootJournal, std::string> parse_root_journal(std::string_view text);

// The refusal of a journal whose FavorConfig.json holds neither of its orders, in the UI language.
std::string root_order_changed_after_drag_text();
// The way out that every refusal of a journal ends with (followed by the journal's path).
std::string journal_way_out_text();

// Resolves a journal left behind (nothing to do without one): FavorConfig.json gets `after`
// when the operation's receipt is in the store, `before` when not, and the journal goes. A
// FavorConfig.json at a third order, or a damaged journal, is refused and the journal kept; the
// refusal names the two ways out and the journal's path. On success `settings` is the record
// FavorConfig.json holds afterwards (unchanged when there was no journal).
Expected<void, std::string> recover_favorite_drag_journal(StoreConnection& store,
                                                          const DataLayout& layout,
                                                          FavorSettings& settings);

// What every writer of a new top-level order does first: the journal is resolved as recovery
// resolves it; one that recovery refuses is removed, since the order about to be written
// replaces both of its orders. On success `settings` is the record FavorConfig.json holds now
// (unchanged when there was no journal); a file or the store failing is the error.
Expected<void, std::string> settle_favorite_drag_journal_for_new_order(StoreConnection& store,
                                                                       const DataLayout& layout,
                                                                       FavorSettings& settings);

}  // namespace qm
