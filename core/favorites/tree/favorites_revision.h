#pragma once
// The drag revision: one text for the whole state a favorites drag can change (every record
// with its storage revision, and the top-level order of FavorConfig.json). A window reads it
// with its data and hands it back with a drag or an undo, which refuse to run on another one.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/model/favor_record.h"
#include "core/util/expected.h"

namespace qm {

// The lower-case hex SHA-256 of the compact JSON document
// {"schema":1,"items":{<id>:{"record":<record>,"storageRevision":<text or null>},...},
//  "roots":[...]}: items ordered by the bytes of the id, the last of several records with one
// id kept; the record in its 19-member JSON form; the root order as given. The order of
// `records` does not matter. Fails with the record writer's message.
Expected<std::string, std::string> compute_favorites_revision(
    std::span<const FavorRecord> records, std::span<const std::string> root_order);

// The items of that document for one set of records, each written once: a change of a few
// records writes only theirs again, and the revision of any root order hashes the kept texts.
class FavoritesRevisionItems {
public:
    // The items of `records` (any order, the last record of an id standing for it).
    static Expected<FavoritesRevisionItems, std::string> of(std::span<const FavorRecord> records);

    // The items of `records` when they differ from the records of these items only in the
    // records whose ids `ids` lists (changed, added or, when `records` has none, removed).
    Expected<FavoritesRevisionItems, std::string> changed(std::span<const FavorRecord> records,
                                                          std::span<const std::string> ids) const;

    // compute_favorites_revision of the records with `root_order`.
    std::string revision(std::span<const std::string> root_order) const;

private:
    struct Item {
        std::string id;
        std::string value;  // {"record":...,"storageRevision":...}
    };
    // By id ascending, one per id; shared between the item sets of successive states.
    std::vector<std::shared_ptr<const Item>> items_;

    static Expected<std::vector<std::shared_ptr<const Item>>, std::string> write_items(
        std::span<const FavorRecord* const> kept);
};

}  // namespace qm
