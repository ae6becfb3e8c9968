#pragma once
// What the category-tab editor and its saves ask of the host: the stored categories, the data
// root a save is made for, and the write of the "clip" configuration's categories through the
// settings form. Declared here, with the editor; ui/app implements it over the host's own
// operations and the windows that embed the editor hand it over. Every call may take the host's
// locks itself, and the write runs on the save worker's thread: call it without locks held.

#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class CategoryTabsHost {
public:
    virtual ~CategoryTabsHost() = default;

    // The stored "FilterItems" of the "clip" configuration, as the settings read them.
    virtual Json stored_filter_items() const = 0;
    // The host's data root as UTF-8 text (bytes that are not UTF-8 become U+FFFD).
    virtual std::string data_root_text() const = 0;
    // The settings-form update with `request` ({"configId", "values"}); its reply, or its
    // failure's text.
    virtual Expected<Json, std::string> update_settings_form(const Json& request) const = 0;
};

}  // namespace qm
