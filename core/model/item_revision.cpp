#include "core/model/item_revision.h"

#include "core/util/hash.h"

namespace qm {

std::string compute_item_revision(std::string_view bytes) {
    return "sha256:" + sha256_hex_upper(bytes);
}

}  // namespace qm
