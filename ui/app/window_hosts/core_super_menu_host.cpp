#include "ui/app/window_hosts/core_super_menu_host.h"

#include <utility>

#include "bridge/copy_methods.h"
#include "bridge/shell_methods.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/util/operation_error.h"

namespace qm {
namespace {

// The operation's outcome as the hub reads it: its value, or its failure's message.
SuperMenuHostReply reply_of(OperationResult<Json> result) {
    if (!result)
        return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

Json ids_array(const std::vector<std::string>& ids) {
    Json array = Json::array();
    for (const std::string& id : ids)
        array.push_back(id);
    return array;
}

class CoreSuperMenuHostOperations final : public SuperMenuHostOperations {
public:
    explicit CoreSuperMenuHostOperations(HostCore host) : host_(std::move(host)) {}

    SuperMenuHostReply copy_items(const std::vector<std::string>& ids) const override {
        return reply_of(copy_clip_items(host_, Json{{"ids", ids_array(ids)}}));
    }
    SuperMenuHostReply pin_items(const std::vector<std::string>& ids,
                                 const std::string& provider) const override {
        return reply_of(
            pin_clip_items_overlay(host_, Json{{"ids", ids_array(ids)}, {"provider", provider}}));
    }
    SuperMenuHostReply open_uri(const std::string& uri) const override {
        return reply_of(
            open_shell_uri(*host_.services->shell, host_opener(host_), Json{{"uri", uri}}));
    }
    SuperMenuHostReply open_path(const std::string& path) const override {
        return reply_of(
            open_shell_path(*host_.services->shell, host_opener(host_), Json{{"path", path}}));
    }
    SuperMenuHostReply open_item_path(const std::string& id,
                                      const std::string& path) const override {
        return reply_of(open_clip_item_path(host_, Json{{"id", id}, {"path", path}}));
    }
    SuperMenuHostReply pin_tool_status() const override {
        return reply_of(get_pin_overlay_status(host_));
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const SuperMenuHostOperations> core_super_menu_host_operations(
    const HostCore& host) {
    return std::make_shared<const CoreSuperMenuHostOperations>(clone_host_handle(host));
}

}  // namespace qm
