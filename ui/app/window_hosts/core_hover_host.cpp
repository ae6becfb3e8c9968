#include "ui/app/window_hosts/core_hover_host.h"

#include <utility>

#include "core/favorites/service/favorite_item_methods.h"
#include "core/history/service/item_detail.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"
#include "core/host/service/item_images.h"
#include "core/shell/service/open_in_window.h"

namespace qm {
namespace {

class CoreHoverHost final : public HoverHost {
public:
    explicit CoreHoverHost(HostCore host) : host_(std::move(host)) {}

    OperationResult<Json> item_detail(const Json& params) const override {
        return get_clip_item_detail(host_, params);
    }
    OperationResult<Json> favorite_item(const Json& params) const override {
        return get_favor_item(favorites_context(host_), params);
    }

private:
    HostCore host_;
};

class CoreHoverPopupHost final : public HoverPopupHost {
public:
    explicit CoreHoverPopupHost(HostCore host) : host_(std::move(host)) {}

    std::uint16_t api_port() const override { return host_.api_port; }
    Expected<std::string, std::string> item_image_path(std::string_view id,
                                                       bool favorite) const override {
        auto resolved = resolve_item_image_path(host_, id, favorite);
        if (!resolved)
            return std::unexpected(std::move(resolved.error()));
        return std::move(resolved->path);
    }
    Expected<void, std::string> open_link(std::string_view url) const override {
        return open_checked_uri(*host_.services->shell, host_opener(host_), url);
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const HoverHost> core_hover_host(HostCore host) {
    return std::make_shared<const CoreHoverHost>(std::move(host));
}

std::shared_ptr<const HoverPopupHost> core_hover_popup_host(HostCore host) {
    return std::make_shared<const CoreHoverPopupHost>(std::move(host));
}

}  // namespace qm
