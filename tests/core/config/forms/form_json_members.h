#pragma once
// Shared by the settings form tests: the member names of a JSON object.

#include <string>
#include <vector>

#include "core/util/json.h"

namespace qm::test {

// The member names of `object` in their order.
inline std::vector<std::string> member_names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items()) {
        names.push_back(name);
    }
    return names;
}

}  // namespace qm::test
