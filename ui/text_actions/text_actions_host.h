#pragma once
// What the text-actions page asks of the host: the catalogue it lists, and the save and the
// delete of one action. Declared here, with the page; ui/app implements it over the host's
// text-action operations and the window that embeds the page hands it over. Every call may take
// the host's locks itself and runs on the background executor: call it without locks held.

#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class TextActionsHost {
public:
    virtual ~TextActionsHost() = default;

    // The catalogue: {"actions", "types", "internalTypes", "regexOptions"}, built under the
    // host-state lock.
    virtual Json catalog() const = 0;
    // The host's upsert of the save record; its reply, or its failure's text.
    virtual Expected<Json, std::string> save_action(const Json& record) const = 0;
    // The host's delete with {"id": ...}; its reply, or its failure's text.
    virtual Expected<Json, std::string> delete_action(const Json& params) const = 0;
};

}  // namespace qm
