#pragma once
// The category-tab editor's host over the host's own operations: the stored "FilterItems" as
// the settings read them, the data root, and the settings-form update the category saves write
// through (the calls the editor made before, so the replies are the same).

#include <memory>

#include "core/host/host_handle.h"
#include "ui/filters/category_tabs_host.h"

namespace qm {

// The category tabs of `host`; built by the composition and by the settings host.
std::shared_ptr<const CategoryTabsHost> core_category_tabs_host(const HostCore& host);

}  // namespace qm
