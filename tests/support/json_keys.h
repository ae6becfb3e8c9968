#pragma once
// The member names of a JSON object, for tests that check which members a writer sets.

#include <string>
#include <vector>

#include "core/util/json.h"

namespace qm::test {

// The member names of a JSON object in their order.
inline std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

}  // namespace qm::test
