#pragma once
// The drag revision: one text for the whole state a favorites drag can change (every record
// with its storage revision, and the top-level order of FavorConfig.json). A window reads it
// with its data and hands it back with a drag or an undo, which refuse to run on another one.

#include <span>
#include <string>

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

}  // namespace qm
