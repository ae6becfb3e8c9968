#pragma once
// The favorites folder an entry adds to, named in its payload: the object every "add to the
// favorites" entry carries, so that whichever of its two keys a receiver reads names the folder.

#include "core/util/json.h"

namespace qm {

// {"parentId": v, "favorId": v}, keys in this order, where v is the payload's "parentId" when
// that key is present, else its "favorId" when present, else null (also null when the payload is
// not an object). The value is copied unchanged: a string stays a string, a number a number.
Json favorite_target_payload(const Json& payload);

}  // namespace qm
