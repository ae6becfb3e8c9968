#pragma once
// What the native hover popup asks of the host: the loopback port a relative image address is
// read against, the checked path of an item's stored picture, and the open of a clicked link.
// Declared here, with the popup; ui/app implements it over the host
// (ui/app/window_hosts/core_hover_host.h) and the start of the previews hands it to the popup
// service. The picture's path and the link's open block on the store or the desktop: the popup
// calls them from its blocking workers and its link threads only.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

class HoverPopupHost {
public:
    virtual ~HoverPopupHost() = default;

    // The loopback API port the host's service bound.
    virtual std::uint16_t api_port() const = 0;
    // The checked path of history item `id`'s stored picture (with `favorite`: the favorite's),
    // or the item image service's refusal.
    virtual Expected<std::string, std::string> item_image_path(std::string_view id,
                                                               bool favorite) const = 0;
    // Opens `url` as the shell's open-link request does.
    virtual Expected<void, std::string> open_link(std::string_view url) const = 0;
};

}  // namespace qm
