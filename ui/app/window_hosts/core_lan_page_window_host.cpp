#include "ui/app/window_hosts/core_lan_page_window_host.h"

#include <utility>

#include "core/host/host_core.h"
#include "core/host/host_services.h"

namespace qm {
namespace {

class CoreLanPageWindowHost final : public LanPageWindowHost {
public:
    explicit CoreLanPageWindowHost(HostCore host) : host_(std::move(host)) {}

    std::shared_ptr<const void> lan_worker_owner() const override { return host_.state; }
    bool management_window_shown(platform::WindowId owner) const override {
        if (!host_.state)
            return false;
        auto state = host_.state->lock();
        if (state->management_window != owner)
            return false;
        const auto facts = host_.services->surfaces->management_window_pick_state(*state);
        return facts.has_value() && facts->management_window_shown;
    }
    Expected<Json, std::string> pick_files(PagePickSession& session,
                                           PagePickKind kind) const override {
        return pick_for_page_session(*host_.services->shell, session, kind);
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const LanPageWindowHost> core_lan_page_window_host(HostCore host) {
    return std::make_shared<const CoreLanPageWindowHost>(std::move(host));
}

}  // namespace qm
