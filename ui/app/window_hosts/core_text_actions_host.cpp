/*
 * Serves the text-actions page by running the core's text-action operations on a stored host.
 * Saving and deleting hand a core error on as its text, while the catalogue comes back as plain
 * JSON with no error path.
 */
#include "ui/app/window_hosts/core_text_actions_host.h"

#include <utility>

#include "core/text_actions/service/text_action_methods.h"
#include "core/util/operation_error.h"

namespace qm {
namespace {

class CoreTextActionsHost final : public TextActionsHost {
public:
    explicit CoreTextActionsHost(HostCore host) : host_(std::move(host)) {}

    Json catalog() const override { return get_text_actions_catalog(host_); }
    Expected<Json, std::string> save_action(const Json& record) const override {
        return with_error_text(upsert_host_text_action(host_, record));
    }
    Expected<Json, std::string> delete_action(const Json& params) const override {
        return with_error_text(delete_host_text_action(host_, params));
    }

private:
    HostCore host_;
};

}  // namespace

// The constructor takes the host by value, so the new object holds its own copy and the caller's
// stays as it was.
std::shared_ptr<const TextActionsHost> core_text_actions_host(const HostCore& host) {
    return std::make_shared<CoreTextActionsHost>(host);
}

}  // namespace qm
