#pragma once
// What the internal drag asks of the host of a page that takes part in it: the platform whose
// desktop the routing registry asks until the composition installs one, and the favorites drag
// revision a drag of history rows sends. A page's entry in the registry, the marks a drag places
// and a revision refresh running on the background executor hold it; the windows' typed hosts
// hand it out (ui/app implements it over the host's own operations).

#include <memory>
#include <string>

#include "core/util/expected.h"
#include "platform/api/platform.h"

namespace qm {

class DragHost {
public:
    virtual ~DragHost();

    // The host's platform (null for a host without one).
    virtual std::shared_ptr<platform::Platform> platform() const = 0;
    // The favorites drag revision of the host's tree; the failure's text.
    virtual Expected<std::string, std::string> read_drag_revision() const = 0;
};

}  // namespace qm
