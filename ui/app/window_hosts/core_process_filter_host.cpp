#include "ui/app/window_hosts/core_process_filter_host.h"

#include <utility>

#include "core/history/service/source_processes.h"

namespace qm {
namespace {

class CoreProcessFilterHost final : public ProcessFilterHost {
public:
    explicit CoreProcessFilterHost(HostCore host) : host_(std::move(host)) {}

    Expected<Json, std::string> source_processes() const override {
        auto reply = list_clip_source_processes(host_, Json());
        if (!reply)
            return std::unexpected(std::move(reply.error().message));
        return std::move(*reply);
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const ProcessFilterHost> core_process_filter_host(const HostCore& host) {
    return std::make_shared<CoreProcessFilterHost>(host);
}

}  // namespace qm
