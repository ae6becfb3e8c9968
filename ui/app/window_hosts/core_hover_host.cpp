#include "ui/app/window_hosts/core_hover_host.h"

#include <utility>

#include "core/favorites/service/favorite_item_methods.h"
#include "core/history/service/item_detail.h"
#include "core/host/host_favorites_context.h"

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

}  // namespace

std::shared_ptr<const HoverHost> core_hover_host(HostCore host) {
    return std::make_shared<const CoreHoverHost>(std::move(host));
}

}  // namespace qm
